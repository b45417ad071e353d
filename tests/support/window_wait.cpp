/*
 * Polls for window conditions at a fixed short interval until a deadline passes or a stop handle
 * is signalled. WaitUntil holds that loop. VisibleWindows enumerates top-level windows through
 * CollectMatching and filters them by owner, class and the accept callback, and WaitForWindow
 * polls that list. The child helpers walk descendants with FindChild and stop at the first class
 * match.
 */
#include "tests/support/window_wait.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace {

// Between two looks; short against every bound, long enough to leave the
// cores to the program under test.
constexpr DWORD kPollMs = 20;
constexpr int kMessageBoxTextId = 0xFFFF;

bool HasClass(HWND window, const wchar_t* className) {
    wchar_t name[64] = {};
    // Names longer than 63 characters are cut short and never equal a shorter class name.
    GetClassNameW(window, name, 64);
    return std::wcscmp(name, className) == 0;
}

bool OwnedBy(HWND window, const WindowOwner& owner) {
    DWORD processId = 0;
    const DWORD threadId = GetWindowThreadProcessId(window, &processId);
    // A zero id in the owner matches anything, so Process(p) checks only the process and Thread(t)
    // only the thread.
    if (owner.processId && processId != owner.processId) return false;
    return !owner.threadId || threadId == owner.threadId;
}

struct Collect {
    const WindowQuery* query;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectMatching(HWND window, LPARAM param) {
    Collect& collect = *reinterpret_cast<Collect*>(param);
    const WindowQuery& query = *collect.query;
    // The callback returns TRUE on every path so enumeration visits every window.
    if (!IsWindowVisible(window) || !OwnedBy(window, query.owner)) return TRUE;
    if (query.className && !HasClass(window, query.className)) return TRUE;
    if (query.accept && !query.accept(window)) return TRUE;
    collect.found.push_back(window);
    return TRUE;
}

struct ChildSearch {
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindChild(HWND child, LPARAM param) {
    ChildSearch& search = *reinterpret_cast<ChildSearch*>(param);
    if (!HasClass(child, search.className)) return TRUE;
    search.found = child;
    // FALSE stops the enumeration at the first match; EnumChildWindows also visits grandchildren,
    // so the match may be at any depth.
    return FALSE;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs, HANDLE stop) {
    // GetTickCount64 does not wrap, so the deadline compares correctly for any timeout.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // Sleeps never pass the deadline: with 50 ms, looks happen at 0, 20, 40, then after 10 ms
        // at 50, and the wait ends there.
        const DWORD pause = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kPollMs));
        if (!stop) {
            Sleep(pause);
        } else if (WaitForSingleObject(stop, pause) != WAIT_TIMEOUT) {
            return condition();
        }
    }
}

WindowQuery WindowQuery::Dialogs(WindowOwner owner, std::function<bool(HWND)> accept) {
    WindowQuery query;
    query.owner = owner;
    query.className = L"#32770";
    query.accept = std::move(accept);
    return query;
}

std::vector<HWND> VisibleWindows(const WindowQuery& query) {
    Collect collect{&query, {}};
    // With a thread given, only that thread's windows are enumerated; otherwise every top-level
    // window is, and OwnedBy filters them.
    if (query.owner.threadId)
        EnumThreadWindows(query.owner.threadId, CollectMatching, reinterpret_cast<LPARAM>(&collect));
    else
        EnumWindows(CollectMatching, reinterpret_cast<LPARAM>(&collect));
    return collect.found;
}

HWND WaitForWindow(const WindowQuery& query, DWORD timeoutMs, HANDLE stop) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const std::vector<HWND> windows = VisibleWindows(query);
            // The first window in enumeration order wins when several match.
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        timeoutMs, stop);
    return found;
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    return WaitUntil([window] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

bool IsMessageBox(HWND dialog) { return GetDlgItem(dialog, kMessageBoxTextId) != nullptr; }

HWND ChildOfClass(HWND window, const wchar_t* childClass) {
    ChildSearch search{childClass, nullptr};
    EnumChildWindows(window, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HasChildOfClass(HWND window, const wchar_t* childClass) { return ChildOfClass(window, childClass) != nullptr; }
