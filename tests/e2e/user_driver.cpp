#include "tests/e2e/user_driver.h"

#include <shlobj.h>

#include "tests/support/dialog_driver.h"

#include <cwchar>
#include <vector>

namespace user_driver {
namespace {

struct ChildSearch {
    DWORD pid;
    const wchar_t* childClass;
    HWND found;
};

BOOL CALLBACK HasChildOfClass(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (wcscmp(name, search->childClass) != 0) return TRUE;
    search->found = child;
    return FALSE;
}

BOOL CALLBACK MatchDialog(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (pid != search->pid || !IsWindowVisible(window) || wcscmp(name, L"#32770") != 0) return TRUE;
    ChildSearch children{pid, search->childClass, nullptr};
    EnumChildWindows(window, HasChildOfClass, reinterpret_cast<LPARAM>(&children));
    if (!children.found) return TRUE;
    search->found = window;
    return FALSE;
}

// Looks again every 20 ms until `ready` holds or the time runs out.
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

HWND WaitForDialogWithChild(DWORD pid, const wchar_t* childClass, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(timeoutMs, [&] {
        ChildSearch search{pid, childClass, nullptr};
        EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        found = search.found;
        return found != nullptr;
    });
    return found;
}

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
        if (ok) PressButton(browser, IDOK);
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
        const std::wstring text = DialogItemText(dialog, 1129);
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
