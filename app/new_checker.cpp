#include "app/new_checker.h"

#include "update/check_schedule.h"

bool CQVNewChecker::CheckForUpdate(int64_t lastCheckTime) {
    return IsCheckDue(lastCheckTime, CurrentTime());
}
