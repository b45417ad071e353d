#pragma once
// Bounded waits for what a test cannot be told about directly: a window that
// another thread or process opens or closes, a text that changes. Every wait
// in the test-support kit goes through WaitUntil, so the polling rule (how
// often, how a wait ends early) lives here alone.

#include <windows.h>

#include <functional>
#include <vector>

// True once `condition` holds. False when `timeoutMs` has passed, or when
// `stop` (a process, thread or event handle; may be null) is signalled first:
// what is waited for can then no longer come. The condition is looked at once
// more after the stop, so something that came just before it still counts.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, HANDLE stop = nullptr);

// Whose top-level windows to look at. Thread ids are unique across the
// system, so a thread alone names its process too.
struct WindowOwner {
    DWORD processId = 0;  // 0: any process
    DWORD threadId = 0;   // 0: any thread of the process
    static WindowOwner Process(DWORD id) { return {id, 0}; }
    static WindowOwner Thread(DWORD id) { return {0, id}; }
};

// Which windows count. Hidden windows never do: a dialog class may keep
// hidden windows around, and a closed dialog may linger hidden for a moment.
struct WindowQuery {
    WindowOwner owner;
    const wchar_t* className = nullptr;  // null: any class
    std::function<bool(HWND)> accept;     // null: any window of that class

    // Dialogs (#32770) of `owner` that `accept` takes.
    static WindowQuery Dialogs(WindowOwner owner, std::function<bool(HWND)> accept = nullptr);
};

// The matching visible top-level windows, in the system's Z order.
std::vector<HWND> VisibleWindows(const WindowQuery& query);
// The first matching window; null after `timeoutMs` or once `stop` is set.
HWND WaitForWindow(const WindowQuery& query, DWORD timeoutMs, HANDLE stop = nullptr);
// True once `window` is destroyed or hidden; false after `timeoutMs`.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

// Window kinds, as a user tells them apart.
// A message box: a dialog whose text is the static control 0xFFFF.
bool IsMessageBox(HWND dialog);
// A window with a child (at any depth) of class `childClass`.
bool HasChildOfClass(HWND window, const wchar_t* childClass);
// That child, or null.
HWND ChildOfClass(HWND window, const wchar_t* childClass);
