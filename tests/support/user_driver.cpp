/*
 * Drives dialogs the way a user would, by sending and posting ordinary window messages. Free
 * helpers read window texts and click buttons. UserDriver builds each step on WaitForWindow and
 * WaitUntil, all bounded by one wait time and one stop handle. For the folder browser,
 * RemoteBuffer places message arguments in the browser's process so that tree and browser messages
 * with pointer arguments work there too. UserThread runs a script against a UserDriver on its own
 * thread, and MessageBoxAnswerer is a one-box script whose results can be read after Finish joins
 * that thread.
 */
#include "tests/support/user_driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "resources/languages/language_ids.h"

namespace {

// Control id of a message box's static text; window_wait.cpp checks for the same id to tell a
// message box apart.
constexpr int kMessageBoxTextId = 0xFFFF;
// A window that does not answer a text query within this is hung.
constexpr UINT kTextQueryMs = 5000;

// Memory in the process that owns a window, for messages whose arguments
// point at data. In this process too, the same way.
class RemoteBuffer {
public:
    // When VirtualAllocEx fails, m_address stays null, and every later Write and Read then returns
    // false without touching the process.
    RemoteBuffer(HANDLE process, SIZE_T bytes)
        : m_process(process),
          m_address(VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    void* get() const { return m_address; }
    // `offset` counts bytes from the start of the block, so one allocation can hold a struct
    // followed by the buffer it points to.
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

// The text of the tree item that the folder browser shows as selected.
std::wstring SelectedItemText(HWND browser, HANDLE process) {
    HWND tree = ChildOfClass(browser, WC_TREEVIEWW);
    if (!tree) return L"";
    // TVGN_CARET gives the selected item; 0 means the tree has no selection yet, for example while
    // it is still being filled.
    const LRESULT item = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return L"";
    constexpr int kChars = 260;
    RemoteBuffer remote(process, sizeof(TVITEMW) + kChars * sizeof(wchar_t));
    TVITEMW query = {};
    query.mask = TVIF_TEXT;
    query.hItem = reinterpret_cast<HTREEITEM>(item);
    // The text buffer sits right after the TVITEMW in the same remote block, so the pointer is
    // valid inside the browser's process.
    query.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.get()) + sizeof(TVITEMW));
    query.cchTextMax = kChars;
    wchar_t text[kChars] = {};
    // The read stops one character short of the local array, so its last element stays zero and
    // `text` is terminated even when the item fills all 260 characters.
    if (!remote.Write(&query, sizeof query) || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.get())) ||
        !remote.Read(text, sizeof text - sizeof(wchar_t), sizeof(TVITEMW)))
        return L"";
    return text;
}

}  // namespace

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    // SMTO_ABORTIFHUNG with a timeout makes a hung or gone window yield an empty string rather
    // than block the test.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextQueryMs, &length)) return L"";
    // One extra character holds the terminator that WM_GETTEXT writes.
    std::vector<wchar_t> text(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             kTextQueryMs, &copied))
        return L"";
    // `copied` counts characters without the terminator, so the string takes exactly the copied
    // text.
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
    // Posted rather than sent, so the caller returns at once even when the click opens a modal
    // loop. A missing control still posts, with a null handle.
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(controlId, BN_CLICKED), reinterpret_cast<LPARAM>(control)) !=
           FALSE;
}

HWND UserDriver::WaitForDialog(std::function<bool(HWND)> accept) const {
    return WaitForWindow(WindowQuery::Dialogs(m_owner, std::move(accept)), m_waitMs, m_stop);
}

HWND UserDriver::WaitForMessageBox() const { return WaitForDialog(IsMessageBox); }

HWND UserDriver::WaitForFolderBrowser() const {
    // Only the folder browser among the expected dialogs holds a tree view.
    return WaitForDialog([](HWND dialog) { return HasChildOfClass(dialog, WC_TREEVIEWW); });
}

HWND UserDriver::WaitForDownloadDialog() const {
    return WaitForDialog([](HWND dialog) { return GetDlgItem(dialog, IDC_DOWNLOAD_PROGRESS) != nullptr; });
}

// No class and no filter, so any visible top-level window of the owner counts.
HWND UserDriver::WaitForAnyWindow() const {
    WindowQuery query;
    query.owner = m_owner;
    return WaitForWindow(query, m_waitMs, m_stop);
}

bool UserDriver::SelectFolder(HWND browser, const std::wstring& folder) const {
    DWORD processId = 0;
    GetWindowThreadProcessId(browser, &processId);
    // Only memory rights are needed, which are enough for RemoteBuffer's allocate, write and read.
    CKernelHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId));
    if (!process) return false;
    // When there is no separator, find_last_of returns npos and npos + 1 wraps to 0, so the whole
    // string is the leaf; for example "D:\\a\\b" gives "b".
    const std::wstring leaf = folder.substr(folder.find_last_of(L"\\/") + 1);
    // The byte count includes the terminator, so the browser reads a terminated path.
    const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
    RemoteBuffer path(process.get(), bytes);
    if (!path.Write(folder.c_str(), bytes)) return false;
    // The selection is sent again on every poll, because a browser still filling its tree may drop
    // an earlier one.
    return WaitUntil(
        [&] {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(path.get()),
                                SMTO_ABORTIFHUNG, m_waitMs, &ignored);
            // The check compares without regard to case.
            return _wcsicmp(SelectedItemText(browser, process.get()).c_str(), leaf.c_str()) == 0;
        },
        m_waitMs, m_stop);
}

bool UserDriver::ChooseFolder(HWND browser, const std::wstring& folder) const {
    return SelectFolder(browser, folder) && PressButton(browser, IDOK);
}

HWND UserDriver::AgreeToDownload() const {
    HWND question = WaitForMessageBox();
    if (!question || !PressButton(question, IDYES)) return nullptr;
    return WaitForFolderBrowser();
}

bool UserDriver::AgreeAndChooseFolder(const std::wstring& folder) const {
    HWND browser = AgreeToDownload();
    return browser && ChooseFolder(browser, folder);
}

bool UserDriver::WaitForPercent(HWND dialog, int percent, DWORD timeoutMs) const {
    bool reached = false;
    WaitUntil(
        [&] {
            // Returning true ends the wait at once when the dialog is gone; `reached` then keeps
            // its last value, false.
            if (!IsWindow(dialog)) return true;
            const std::wstring text = DialogItemText(dialog, IDC_DOWNLOAD_PERCENT);
            // The text counts only when it ends in '%': "45%" gives 45, which reaches 40; "45"
            // alone never counts.
            reached = !text.empty() && text.back() == L'%' && _wtoi(text.c_str()) >= percent;
            return reached;
        },
        timeoutMs, m_stop);
    return reached;
}

bool UserDriver::WaitForText(HWND dialog, int controlId, const std::wstring& text) const {
    return Await([&] { return DialogItemText(dialog, controlId) == text; });
}

bool UserDriver::Await(const std::function<bool()>& condition) const { return WaitUntil(condition, m_waitMs, m_stop); }

UserThread::UserThread(std::function<void(const UserDriver&)> script)
    : UserThread(WindowOwner::Thread(GetCurrentThreadId()), std::move(script)) {}

UserThread::UserThread(WindowOwner owner, std::function<void(const UserDriver&)> script, DWORD windowWaitMs)
    : m_returned(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_thread([this, owner, windowWaitMs, script = std::move(script)] {
          // The driver's stop is the event that Finish sets, so a script still waiting ends as
          // soon as Finish runs.
          script(UserDriver(owner, m_returned.get(), windowWaitMs));
      }) {}

UserThread::~UserThread() { Finish(); }

void UserThread::Finish() {
    // Setting the event first makes every wait of the script return before the join. A second call
    // finds the thread no longer joinable and only sets the event again.
    SetEvent(m_returned.get());
    if (m_thread.joinable()) m_thread.join();
}

MessageBoxAnswerer::MessageBoxAnswerer(DWORD processId, int button, DWORD timeoutMs)
    : m_user(
          WindowOwner::Process(processId),
          [this, button](const UserDriver& user) {
              HWND box = user.WaitForMessageBox();
              if (!box) return;
              // Text and caption are stored before m_answered, and Finish joins the thread before
              // anyone can read them.
              m_text = MessageBoxText(box);
              m_caption = WindowText(box);
              m_answered = PressButton(box, button);
          },
          timeoutMs) {}

bool MessageBoxAnswerer::Finish() {
    m_user.Finish();
    return m_answered;
}
