#pragma once
#include <cstdint>

// One update check per process: the two-day schedule, the manifest fetch,
// the decision and, on the user's word, the download.
class CQVNewChecker {
public:
    virtual ~CQVNewChecker() = default;

    // Returns true when the check went past the two-day schedule, whether it
    // then succeeded or failed; only then is the check time stamped, so a
    // checker started every day still reaches the server every two days.
    bool CheckForUpdate(int64_t lastCheckTime);
};

// CheckForUpdate with its clock, check address and network time-out handed
// in, so that tests can pin the time and keep a stalled server short.
bool RunUpdateCheck(int64_t lastCheckTime, int64_t now, const wchar_t* checkAddress, uint32_t timeoutMs);
