/*
 * Polling helpers for the download tests: WaitUntil retries a condition every 5 ms up to a
 * deadline, and WaitForThreadDialog uses it to scan one thread's visible #32770 windows for one
 * that a caller's predicate accepts. It also defines DialogCreationLog with a CBT hook that finds
 * the live log through a thread-local pointer.
 */
#include "tests/support/download_driver.h"

namespace {

constexpr DWORD kPollMs = 5;
constexpr int kMessageBoxTextId = 0xFFFF;

thread_local DialogCreationLog* t_log = nullptr;

bool HasDialogClass(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpW(name, L"#32770") == 0;
}

BOOL CALLBACK CollectVisibleDialog(HWND window, LPARAM list) {
    if (IsWindowVisible(window) && HasDialogClass(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

}  // namespace

// The condition is tried before the deadline is looked at, so a time-out of 0 still gives it one
// try.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
}

std::vector<HWND> VisibleThreadDialogs(DWORD threadId) {
    std::vector<HWND> found;
    EnumThreadWindows(threadId, CollectVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// found stays null on time-out, because the lambda sets it only on a match; WaitUntil's own result
// is not needed.
HWND WaitForThreadDialog(DWORD threadId, const std::function<bool(HWND)>& match, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : VisibleThreadDialogs(threadId)) {
                if (match(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// A dialog counts as a message box when it has the child that holds message box text.
bool IsMessageBox(HWND dialog) { return GetDlgItem(dialog, kMessageBoxTextId) != nullptr; }

DialogCreationLog::DialogCreationLog() {
    t_log = this;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

DialogCreationLog::~DialogCreationLog() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_log = nullptr;
}

// Null titles and titles given as resource ordinals become empty strings; CallNextHookEx passes
// each event on.
LRESULT CALLBACK DialogCreationLog::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_log) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (HasDialogClass(reinterpret_cast<HWND>(wParam)))
            t_log->m_titles.push_back(create->lpszName && !IS_INTRESOURCE(create->lpszName) ? create->lpszName : L"");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
