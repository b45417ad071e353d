/*
 * Implements the dialog log with a CBT hook on the constructing thread; the hook finds the live
 * log through a thread-local pointer, so it writes only into the log of its own thread.
 */
#include "tests/support/dialog_creation_log.h"

namespace {

thread_local DialogCreationLog* t_log = nullptr;

bool HasDialogClass(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return lstrcmpW(name, L"#32770") == 0;
}

}  // namespace

DialogCreationLog::DialogCreationLog() {
    t_log = this;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

DialogCreationLog::~DialogCreationLog() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_log = nullptr;
}

LRESULT CALLBACK DialogCreationLog::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_log) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // A null title or one given as a resource ordinal is recorded as an empty string, so every
        // dialog still gets one entry.
        if (HasDialogClass(reinterpret_cast<HWND>(wParam)))
            t_log->m_titles.push_back(create->lpszName && !IS_INTRESOURCE(create->lpszName) ? create->lpszName : L"");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
