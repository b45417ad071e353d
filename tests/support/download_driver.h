#pragma once
// The names the download tests use for the kit's window waits and dialog
// log; each forwards to the one place that holds the rule.

#include <functional>
#include <vector>

#include "tests/support/dialog_creation_log.h"
#include "tests/support/window_wait.h"

// The visible dialogs of thread `threadId`.
inline std::vector<HWND> VisibleThreadDialogs(DWORD threadId) {
    return VisibleWindows(WindowQuery::Dialogs(WindowOwner::Thread(threadId)));
}

// A visible dialog of thread `threadId` that `match` accepts; null after
// `timeoutMs`.
inline HWND WaitForThreadDialog(DWORD threadId, const std::function<bool(HWND)>& match, DWORD timeoutMs) {
    return WaitForWindow(WindowQuery::Dialogs(WindowOwner::Thread(threadId), match), timeoutMs);
}
