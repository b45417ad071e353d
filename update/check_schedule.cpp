/*
 * Reads the 64-bit clock in seconds and decides from the absolute gap whether a new check is due.
 */
#include "update/check_schedule.h"

#include <ctime>

int64_t CurrentTime() { return _time64(nullptr); }

bool IsCheckDue(int64_t lastCheckTime, int64_t now) {
    int64_t difference = now - lastCheckTime;
    if (difference < 0) difference = -difference;
    return difference >= CHECK_INTERVAL_SECONDS;
}
