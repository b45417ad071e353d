/*
 * Checks IsCheckDue against the shared schedule cases and at times past 32 bits, where a gap of
 * 172800 seconds is the first one due, and checks that CurrentTime lies between two _time64
 * readings.
 */
#include <gtest/gtest.h>

#include "tests/update/schedule_cases.h"
#include "update/check_schedule.h"

namespace {

TEST(IsCheckDue, NeedsTwoDaysInEitherDirection) {
    for (const ScheduleCase& c : kScheduleCases) EXPECT_EQ(IsCheckDue(c.lastCheckTime, kScheduleNow), c.due) << c.what;
}

TEST(IsCheckDue, MeasuresBeyondThirtyTwoBits) {
    // The difference is taken in 64 bits: times after 2038 still compare.
    const int64_t now = 0x100000000LL + 1000;
    EXPECT_FALSE(IsCheckDue(now - 172799, now));
    EXPECT_TRUE(IsCheckDue(now - 172800, now));
    EXPECT_TRUE(IsCheckDue(1000, now));
}

TEST(CurrentTime, IsTheRuntimeClock) {
    const int64_t before = _time64(nullptr);
    const int64_t now = CurrentTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, _time64(nullptr));
}

}  // namespace
