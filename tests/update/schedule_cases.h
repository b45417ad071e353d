#pragma once
// The two-day schedule around one fixed "now": whether a check is due after
// a last check at `lastCheckTime`.

#include <cstdint>

struct ScheduleCase {
    const char* what;
    int64_t lastCheckTime;
    bool due;
};

inline constexpr int64_t kScheduleNow = 1765500000;  // December 2025
inline constexpr int64_t kDay = 86400;

inline constexpr ScheduleCase kScheduleCases[] = {
    {"never checked (0)", 0, true},
    {"just now", kScheduleNow, false},
    {"one second ago", kScheduleNow - 1, false},
    {"172799 s ago", kScheduleNow - 172799, false},
    {"172800 s ago", kScheduleNow - 172800, true},
    {"172801 s ago", kScheduleNow - 172801, true},
    {"a year ago", kScheduleNow - 365 * kDay, true},
    {"one day in the future", kScheduleNow + kDay, false},
    {"172799 s in the future", kScheduleNow + 172799, false},
    {"172800 s in the future", kScheduleNow + 172800, true},
    {"three days in the future", kScheduleNow + 3 * kDay, true},
    {"the largest 32-bit time", 0xFFFFFFFFLL, true},
};
