#pragma once
// Ends the modal loops of a test's thread when the code under test has not
// returned within a generous bound, so a loop that never ends fails its test
// instead of hanging the whole run until CTest kills it.

#include <windows.h>

#include <atomic>
#include <thread>

#include "base/handle.h"

class ModalLoopWatchdog {
public:
    // Watches the calling thread. After `boundMs` it posts WM_QUIT to that
    // thread, again and again, since one quit message ends only the innermost
    // loop, until Release.
    explicit ModalLoopWatchdog(DWORD boundMs);
    ~ModalLoopWatchdog();
    ModalLoopWatchdog(const ModalLoopWatchdog&) = delete;
    ModalLoopWatchdog& operator=(const ModalLoopWatchdog&) = delete;

    // Call on the watched thread once the code under test has returned. Stops
    // the watchdog and removes any quit message it left in the thread's
    // queue, so the next modal loop of the test is not ended by it. When the
    // watchdog had to step in, the running test fails, once, whichever
    // release notices it. True when it had to step in.
    bool Release();

private:
    const DWORD m_thread;
    const DWORD m_boundMs;
    CKernelHandle m_released;
    std::atomic<bool> m_fired{false};
    bool m_reported = false;
    std::thread m_watcher;
};
