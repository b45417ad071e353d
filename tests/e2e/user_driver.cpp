#include "tests/e2e/user_driver.h"

#include <shlobj.h>

#include <cwchar>
#include <vector>

namespace user_driver {
namespace {

struct Search {
    DWORD pid;
    const wchar_t* caption;
    const wchar_t* childClass;
    HWND found;
};

BOOL CALLBACK HasChildOfClass(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (wcscmp(name, search->childClass) == 0) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"#32770") != 0) return TRUE;
    if (search->caption && WindowText(window) != search->caption) return TRUE;
    if (search->childClass) {
        Search children{pid, nullptr, search->childClass, nullptr};
        EnumChildWindows(window, HasChildOfClass, reinterpret_cast<LPARAM>(&children));
        if (!children.found) return TRUE;
    }
    search->found = window;
    return FALSE;
}

// Polls `ready` until it holds or the time runs out; the short pause between
// looks gives the program under test the processor.
template <typename Ready>
bool WaitFor(DWORD timeoutMs, Ready ready) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (ready()) return true;
        if (GetTickCount64() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

}  // namespace

HWND WaitForDialog(DWORD pid, const wchar_t* caption, const wchar_t* childClass, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(timeoutMs, [&] {
        Search search{pid, caption, childClass, nullptr};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        found = search.found;
        return found != nullptr;
    });
    return found;
}

HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(timeoutMs, [&] {
        Search search{pid, nullptr, nullptr, nullptr};
        EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
        found = search.found && GetDlgItem(search.found, 0xFFFF) ? search.found : nullptr;
        return found != nullptr;
    });
    return found;
}

bool WaitUntilGone(HWND window, DWORD timeoutMs) {
    return WaitFor(timeoutMs, [&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    // WM_GETTEXT works across processes; GetWindowTextW would not ask them.
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

std::wstring ControlText(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    return control ? WindowText(control) : std::wstring();
}

std::wstring MessageBoxText(HWND box) { return ControlText(box, 0xFFFF); }

void Press(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

bool ChooseFolder(HWND browser, DWORD pid, const std::wstring& folder) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool ok = remote && WriteProcessMemory(process, remote, folder.c_str(), bytes, nullptr);
    if (ok) {
        DWORD_PTR result = 0;
        ok = SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote),
                                 SMTO_ABORTIFHUNG, 10000, &result) != 0;
        if (ok) Press(browser, IDOK);
    }
    // The browser has read the path by the time the send returned.
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs) {
    bool reached = false;
    WaitFor(timeoutMs, [&] {
        if (!IsWindow(dialog)) return true;
        const std::wstring text = ControlText(dialog, 1129);
        reached = !text.empty() && text.back() == L'%' && _wtoi(text.c_str()) >= percent;
        return reached;
    });
    return reached;
}

bool SaveScreenshot(const std::wstring& path) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
        const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + imageBytes;
        HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ok = WriteFile(out, &file, sizeof file, &written, nullptr) &&
                 WriteFile(out, &info.bmiHeader, sizeof(BITMAPINFOHEADER), &written, nullptr) &&
                 WriteFile(out, bits, imageBytes, &written, nullptr);
            CloseHandle(out);
        }
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

}  // namespace user_driver
