#include <gtest/gtest.h>

#include "update/check_schedule.h"

namespace {

TEST(IsCheckDue, NeedsTwoDaysInEitherDirection) {
    const int64_t now = 1765500000;  // December 2025
    const int64_t day = 86400;
    struct Case {
        const char* what;
        int64_t lastCheckTime;
        bool due;
    };
    const Case cases[] = {
        {"never checked (0)", 0, true},
        {"just now", now, false},
        {"one second ago", now - 1, false},
        {"172799 s ago", now - 172799, false},
        {"172800 s ago", now - 172800, true},
        {"172801 s ago", now - 172801, true},
        {"a year ago", now - 365 * day, true},
        {"one day in the future", now + day, false},
        {"172799 s in the future", now + 172799, false},
        {"172800 s in the future", now + 172800, true},
        {"three days in the future", now + 3 * day, true},
        {"the largest 32-bit time", 0xFFFFFFFFLL, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCheckDue(c.lastCheckTime, now), c.due) << c.what;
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
