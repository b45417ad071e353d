#pragma once
// What playing RUZoridi's user takes beyond finding, reading and pressing
// windows (tests/support/dialog_driver.h): recognising the folder browser and
// the download dialog, choosing a folder in another process's browser,
// following the download's percentage, and screenshots. Every wait is bounded.

#include <windows.h>

#include <string>

namespace user_driver {

// A visible dialog (#32770) of process `pid` that has a child of class
// `childClass`: "SysTreeView32" finds the folder browser,
// "msctls_progress32" the download dialog. Null after `timeoutMs`.
HWND WaitForDialogWithChild(DWORD pid, const wchar_t* childClass, DWORD timeoutMs);

// Selects `folder` in the shell folder browser of process `pid` and confirms
// with OK. The path is placed in that process's memory, where the browser
// reads it.
bool ChooseFolder(HWND browser, DWORD pid, const std::wstring& folder);

// Waits until the download dialog's percentage (control 1129) reads at least
// `percent`; false when the dialog went away first or on time-out.
bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs);

// The whole screen as a 24-bit BMP file.
bool SaveScreenshot(const std::wstring& path);

}  // namespace user_driver
