#pragma once
// Finds the real windows that a process shows (message boxes, dialogs),
// reads their texts and presses their buttons through messages, as a person
// would. Works on this process's windows from a helper thread as well as on
// another process's windows. Every wait is bounded.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

// A visible top-level window of process `processId` whose class is
// `className` and whose caption is `caption` (either may be null: any).
// Hidden windows are passed over, since a dialog class may keep hidden
// windows around. Null when none appeared within `timeoutMs`.
HWND WaitForVisibleWindow(DWORD processId, const wchar_t* className, const wchar_t* caption, DWORD timeoutMs);

// A visible message box of process `processId`: a "#32770" dialog that holds
// the static text control 0xFFFF. Null after `timeoutMs`.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs);

// True once `window` is destroyed or hidden; false after `timeoutMs`.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

// Texts through WM_GETTEXT, which also works across processes.
std::wstring WindowText(HWND window);
std::wstring DialogItemText(HWND dialog, int controlId);
// The text of a message box (its control 0xFFFF).
std::wstring MessageBoxText(HWND box);

// Clicks the button `controlId` of `dialog` (WM_COMMAND with BN_CLICKED,
// posted so a caller on another thread never waits for the dialog). False
// when the dialog is gone.
bool PressButton(HWND dialog, int controlId);

// Answers the first message box that process `processId` shows within
// `timeoutMs`, on a thread of its own, so a test can call code that blocks
// in MessageBoxW. Records the box's text and caption before pressing.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer(DWORD processId, int button, DWORD timeoutMs);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Waits for the helper thread to finish; true when it answered a box.
    bool Finish();
    const std::wstring& Text() const { return m_text; }
    const std::wstring& Caption() const { return m_caption; }

private:
    std::atomic<bool> m_answered{false};
    std::wstring m_text;
    std::wstring m_caption;
    // Last, so the thread starts only once the members it writes exist.
    std::thread m_thread;
};
