/*
 * A watcher thread waits on a manual-reset event for the bound; if it is not set in time, the
 * watcher marks itself fired and posts WM_QUIT to the watched thread every 200 ms until Release
 * sets the event. Release joins the watcher, drains leftover quit messages and reports the failure
 * at most once.
 */
#include "tests/support/modal_loop_watchdog.h"

#include <gtest/gtest.h>

namespace {

// Between two quit messages while the loops unwind.
constexpr DWORD kRepostMs = 200;

}  // namespace

ModalLoopWatchdog::ModalLoopWatchdog(DWORD boundMs)
    : m_thread(GetCurrentThreadId()),
      m_boundMs(boundMs),
      m_released(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_watcher([this, boundMs] {
          // A set event, or a failed wait, ends the watcher without acting.
          if (WaitForSingleObject(m_released.get(), boundMs) != WAIT_TIMEOUT) return;
          m_fired = true;
          do {
              PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
          } while (WaitForSingleObject(m_released.get(), kRepostMs) == WAIT_TIMEOUT);
      }) {}

ModalLoopWatchdog::~ModalLoopWatchdog() { Release(); }

bool ModalLoopWatchdog::Release() {
    SetEvent(m_released.get());
    if (m_watcher.joinable()) m_watcher.join();
    MSG leftover;
    // PeekMessageW reads only the calling thread's queue, so draining is done only on the watched
    // thread.
    while (m_fired && GetCurrentThreadId() == m_thread && PeekMessageW(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (m_fired && !m_reported) {
        m_reported = true;
        ADD_FAILURE() << "the modal loops of the test did not end by themselves within " << m_boundMs
                      << " ms; the watchdog ended them";
    }
    return m_fired;
}
