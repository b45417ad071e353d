#pragma once
// Plays the user against the dialogs that one thread of the test process
// shows, from another thread: finds that thread's dialogs and message boxes,
// and records which dialogs it created. Texts and buttons: dialog_driver.h.
// Every wait is bounded.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// True once `condition` holds, polling until `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// The visible top-level dialogs (class "#32770") of thread `threadId`.
std::vector<HWND> VisibleThreadDialogs(DWORD threadId);
// Waits for a visible dialog of the thread that `match` accepts; null after
// the time-out.
HWND WaitForThreadDialog(DWORD threadId, const std::function<bool(HWND)>& match, DWORD timeoutMs);

// Message boxes are dialogs whose text is the static control 0xFFFF.
bool IsMessageBox(HWND dialog);

// Records the title of every dialog window created on the calling thread
// while it lives (a thread-local CBT hook). One at a time per thread.
class DialogCreationLog {
public:
    DialogCreationLog();
    ~DialogCreationLog();
    DialogCreationLog(const DialogCreationLog&) = delete;
    DialogCreationLog& operator=(const DialogCreationLog&) = delete;

    const std::vector<std::wstring>& Titles() const { return m_titles; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::vector<std::wstring> m_titles;
};
