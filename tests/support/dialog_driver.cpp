/*
 * Finds and operates the windows of another process by polling: WaitFor enumerates the top-level
 * windows through Inspect until one passes the Search filter or the time-out passes, and the text
 * and button helpers read or press those windows by message. MessageBoxAnswerer runs the wait,
 * read and press on its own thread, so the test thread can keep driving the program meanwhile;
 * Finish joins that thread and reports whether the button was posted.
 */
#include "tests/support/dialog_driver.h"

#include <vector>

namespace {

// Message boxes are told apart from other #32770 dialogs by a child control with this ID.
constexpr int kMessageBoxTextId = 0xFFFF;
// Between two looks at the window list; the wait as a whole is bounded by
// the caller's time-out.
constexpr DWORD kPollMs = 20;

// A null className or caption means no filter on it; found is where Inspect puts the match.
struct Search {
    DWORD processId;
    const wchar_t* className;
    const wchar_t* caption;
    bool needsMessageText;
    HWND found;
};

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

BOOL CALLBACK Inspect(HWND window, LPARAM param) {
    Search& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Returning TRUE goes on to the next window; the FALSE below stops at the first match
    // EnumWindows reaches.
    if (owner != search.processId || !IsWindowVisible(window)) return TRUE;
    if (search.className && ClassOf(window) != search.className) return TRUE;
    if (search.caption && WindowText(window) != search.caption) return TRUE;
    if (search.needsMessageText && !GetDlgItem(window, kMessageBoxTextId)) return TRUE;
    search.found = window;
    return FALSE;
}

HWND WaitFor(Search search, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        search.found = nullptr;
        EnumWindows(Inspect, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // The check comes after a look, so a time-out of 0 still makes one full pass.
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(kPollMs);
    }
}

}  // namespace

HWND WaitForVisibleWindow(DWORD processId, const wchar_t* className, const wchar_t* caption, DWORD timeoutMs) {
    return WaitFor(Search{processId, className, caption, false, nullptr}, timeoutMs);
}

HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    return WaitFor(Search{processId, L"#32770", nullptr, true, nullptr}, timeoutMs);
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // A destroyed window and a hidden one both count as gone.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(kPollMs);
    }
    return true;
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    // SMTO_ABORTIFHUNG with a 5 s bound makes a hung window yield empty text instead of blocking
    // the test. The length leaves out the terminator, hence the extra slot.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
    std::vector<wchar_t> text(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             5000, &copied))
        return L"";
    // copied is what WM_GETTEXT actually returned, which can be shorter than length if the text
    // changed between the two messages.
    return std::wstring(text.data(), copied);
}

std::wstring DialogItemText(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    return control ? WindowText(control) : L"";
}

std::wstring MessageBoxText(HWND box) { return DialogItemText(box, kMessageBoxTextId); }

bool PressButton(HWND dialog, int controlId) {
    if (!IsWindow(dialog)) return false;
    HWND control = GetDlgItem(dialog, controlId);
    // Posted rather than sent, so a click that opens a modal loop in the program does not block
    // the caller; true means only that the message was queued.
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), reinterpret_cast<LPARAM>(control)) !=
           FALSE;
}

// m_text, m_caption and m_answered are written on the worker thread; read them only after Finish
// has joined it.
MessageBoxAnswerer::MessageBoxAnswerer(DWORD processId, int button, DWORD timeoutMs)
    : m_thread([this, processId, button, timeoutMs] {
          HWND box = WaitForMessageBox(processId, timeoutMs);
          if (!box) return;
          m_text = MessageBoxText(box);
          m_caption = WindowText(box);
          m_answered = PressButton(box, button);
      }) {}

MessageBoxAnswerer::~MessageBoxAnswerer() { Finish(); }

// A second call finds the thread already joined and just returns the stored result.
bool MessageBoxAnswerer::Finish() {
    if (m_thread.joinable()) m_thread.join();
    return m_answered;
}
