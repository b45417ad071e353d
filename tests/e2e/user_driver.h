#pragma once
// Plays the user of RUZoridi from another process: finds the program's
// windows by process, reads their texts and presses their buttons the way a
// person would, through messages to the real windows. Every wait is bounded.

#include <windows.h>

#include <string>

namespace user_driver {

// A visible top-level dialog (class #32770) of process `pid` whose caption
// equals `caption` (any caption when null) and, when `childClass` is given,
// that has a child window of that class. Null after `timeoutMs`.
HWND WaitForDialog(DWORD pid, const wchar_t* caption, const wchar_t* childClass, DWORD timeoutMs);
// A visible message box of process `pid` (a dialog with a 0xFFFF static text).
HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs);
// True once `window` is gone or hidden, false after `timeoutMs`.
bool WaitUntilGone(HWND window, DWORD timeoutMs);

std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);
// The text of a message box (its static control 0xFFFF).
std::wstring MessageBoxText(HWND box);
// Clicks a button of a dialog, as a person would (WM_COMMAND posted).
void Press(HWND dialog, int id);

// The shell folder browser of process `pid`: selects `folder` in it and
// confirms with OK. The path is placed in the program's own memory, since the
// browser reads it from there.
bool ChooseFolder(HWND browser, DWORD pid, const std::wstring& folder);

// Waits until the download dialog's percentage text (control 1129) reads at
// least `percent`; false when the dialog went away first or on time-out.
bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs);

// The screen as a 24-bit BMP file.
bool SaveScreenshot(const std::wstring& path);

}  // namespace user_driver
