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

// Selects `folder` in the shell folder browser of process `pid` and, with
// `confirm`, presses OK. The path is placed in that process's memory, where
// the browser reads it. The folder must be one the browser can show (a drive
// letter the shell lists, such as C:).
bool ChooseFolder(HWND browser, DWORD pid, const std::wstring& folder, bool confirm = true);

// Waits until the download dialog's percentage (control 1129) reads at least
// `percent`; false when the dialog went away first or on time-out.
bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs);

// Asks for a screenshot of the whole display to be written to `path` (a PNG)
// and waits until it is there. The picture is taken outside Wine, from the X
// display itself: the driver writes `path` + ".request", and the caller's
// watcher (tools/demo) takes the picture and removes the request.
bool RequestScreenshot(const std::wstring& path, DWORD timeoutMs);

}  // namespace user_driver
