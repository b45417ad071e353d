#pragma once
#include <cstdint>

// Two days, in seconds: the least time between two contacts with the server.
constexpr int64_t CHECK_INTERVAL_SECONDS = 172800;

int64_t CurrentTime();

// True when at least two days lie between now and the last check, in either
// direction: a stored time far in the future (a clock set back) must not
// silence the checker for good.
bool IsCheckDue(int64_t lastCheckTime, int64_t now);
