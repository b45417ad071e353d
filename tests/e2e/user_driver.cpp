/*
 * Drives another process's windows from outside. The enumeration callbacks share a ChildSearch
 * record to find a visible dialog that has a child of a given class, and WaitFor polls such
 * searches until a deadline. RemoteBuffer places data in the other process so that messages
 * carrying pointers can cross over. ChooseFolder combines these and keeps re-checking the
 * browser's selected tree item until it names the folder.
 */
#include "tests/e2e/user_driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include "tests/support/dialog_driver.h"

#include <cwchar>
#include <vector>

namespace user_driver {
namespace {

// Passed to the enumeration callbacks through LPARAM; found stays null until a match stops the
// enumeration.
struct ChildSearch {
    DWORD pid;
    const wchar_t* childClass;
    HWND found;
};

BOOL CALLBACK HasChildOfClass(HWND child, LPARAM lParam) {
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    // Returning TRUE keeps the enumeration going; returning FALSE after a match ends it.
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
    // A separate record is used, so that search->found only ever receives the dialog and never the
    // matching child.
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
        // ready is tested before the deadline is, so a timeout of 0 still tests it once.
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

namespace {

// Memory in another process, for messages whose arguments point at data.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, SIZE_T bytes)
        : m_process(process), m_address(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    void* get() const { return m_address; }
    bool Write(const void* data, SIZE_T bytes, SIZE_T offset = 0) const {
        return m_address && WriteProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, bytes, nullptr);
    }
    bool Read(void* data, SIZE_T bytes, SIZE_T offset = 0) const {
        return m_address && ReadProcessMemory(m_process, static_cast<char*>(m_address) + offset, data, bytes, nullptr);
    }

private:
    HANDLE m_process;
    void* m_address;
};

// The text of the tree item that the browser has selected.
std::wstring SelectedItemText(HWND browser, HANDLE process) {
    ChildSearch search{0, L"SysTreeView32", nullptr};
    EnumChildWindows(browser, HasChildOfClass, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return L"";
    const LRESULT item = SendMessageW(search.found, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return L"";
    constexpr int kChars = 260;
    // One allocation holds the TVITEMW followed by room for 260 characters. pszText points into
    // that remote space because the tree control writes the text inside its own process.
    RemoteBuffer remote(process, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
    TVITEMW query = {};
    query.mask = TVIF_TEXT;
    query.hItem = reinterpret_cast<HTREEITEM>(item);
    query.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.get()) + sizeof(TVITEMW));
    query.cchTextMax = kChars;
    wchar_t text[kChars] = {};
    if (!remote.Write(&query, sizeof query) ||
        !SendMessageW(search.found, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.get())) ||
        !remote.Read(text, sizeof text - sizeof(wchar_t), sizeof(TVITEMW)))
        return L"";
    return text;
}

}  // namespace

bool ChooseFolder(HWND browser, DWORD pid, const std::wstring& folder, bool confirm) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return false;
    // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, which keeps the
    // whole string; for C:\dl\new the leaf is new.
    const std::wstring leaf = folder.substr(folder.find_last_of(L"\\/") + 1);
    bool selected = false;
    {
        // The inner scope frees the remote path while the process handle is still open;
        // CloseHandle comes only after it.
        RemoteBuffer path(process, (folder.size() + 1) * sizeof(wchar_t));
        if (path.Write(folder.c_str(), (folder.size() + 1) * sizeof(wchar_t))) {
            // A browser that is still filling its tree may let the first
            // selection go; ask again until the tree shows the folder.
            selected = WaitFor(15000, [&] {
                DWORD_PTR result = 0;
                // SMTO_ABORTIFHUNG with a 10 s limit keeps a hung browser from blocking any single
                // attempt for longer than that.
                SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.get()),
                                    SMTO_ABORTIFHUNG, 10000, &result);
                // Success is judged by what the tree shows, compared case-insensitively with the
                // folder's last name, and not by the message's result.
                return lstrcmpiW(SelectedItemText(browser, process).c_str(), leaf.c_str()) == 0;
            });
        }
    }
    CloseHandle(process);
    if (selected && confirm) PressButton(browser, IDOK);
    return selected;
}

bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs) {
    bool reached = false;
    WaitFor(timeoutMs, [&] {
        // A closed dialog ends the wait at once, with reached still false.
        if (!IsWindow(dialog)) return true;
        const std::wstring text = DialogItemText(dialog, 1129);
        // The text needs a trailing percent sign; _wtoi reads the leading number, so 45% satisfies
        // a percent of 40.
        reached = !text.empty() && text.back() == L'%' && _wtoi(text.c_str()) >= percent;
        return reached;
    });
    return reached;
}

bool RequestScreenshot(const std::wstring& path, DWORD timeoutMs) {
    const std::wstring request = path + L".request";
    HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return WaitFor(timeoutMs, [&] {
        // Done only once the watcher has removed the request and the picture exists.
        return GetFileAttributesW(request.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}

}  // namespace user_driver
