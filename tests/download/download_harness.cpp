#include "tests/download/download_harness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <thread>

#include "download/download_dialog.h"
#include "resources/languages/language_ids.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/download_driver.h"
#include "tests/support/wininet_spy.h"
#include "tests/support/temp_folder.h"
#include "ui/resource_module.h"

const wchar_t kFixtureDllName[] = L"DownloadFixture.dll";
const wchar_t kFixtureDialogCaption[] = L"Download fixture";
const wchar_t kFixtureQuestionCaption[] = L"Fixture: stop downloading?";
const wchar_t kFixtureQuestionText[] = L"Fixture: do you want to stop the download?";
const wchar_t kFixturePercentText[] = L"(percent)";
const wchar_t kFixtureFileNameText[] = L"(file name)";

// What the dialog's own thread saw of the run.
struct RunContext {
    std::mutex mutex;
    std::shared_ptr<CDownloadState> state;
    POINT topLeft{-1, -1};
    std::wstring fileNameText;
    std::wstring percentText;
    int progress = -1;
    // Keys that reached the window procedure of the dialog or of one of its
    // controls, in order.
    std::vector<WPARAM> keysReached;

    std::shared_ptr<CDownloadState> State() {
        std::lock_guard<std::mutex> lock(mutex);
        return state;
    }
    void KeyReached(UINT message, WPARAM key) {
        if (message != WM_KEYDOWN) return;
        std::lock_guard<std::mutex> lock(mutex);
        keysReached.push_back(key);
    }
    std::vector<WPARAM> KeysReached() {
        std::lock_guard<std::mutex> lock(mutex);
        return keysReached;
    }
};

namespace {

constexpr DWORD kWindowTimeoutMs = 15000;
constexpr DWORD kCloseTimeoutMs = 30000;
constexpr DWORD kWorkerEndTimeoutMs = 60000;
constexpr unsigned char kPoison = 0xA5;
// Pressed after the keys under test: it is not dropped, so once it reaches
// the focused window, the keys before it have been dealt with.
constexpr WPARAM kMarkerKey = VK_SHIFT;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

LRESULT CALLBACK RecordControlKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR context) {
    reinterpret_cast<RunContext*>(context)->KeyReached(message, wParam);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, RecordControlKeys, id);
    return DefSubclassProc(control, message, wParam, lParam);
}

BOOL CALLBACK WatchControlKeys(HWND control, LPARAM context) {
    SetWindowSubclass(control, RecordControlKeys, 0, static_cast<DWORD_PTR>(context));
    return TRUE;
}

// The dialog as the program uses it, reporting what a test needs to know
// from inside: the shared state once the worker was started, where the
// window went, and its controls at the moment it was destroyed.
class ObservedDownloadDlg : public CQVDownloadDlg {
public:
    explicit ObservedDownloadDlg(RunContext& context) : m_context(context) {}

protected:
    INT_PTR OnInitDialog() override {
        const INT_PTR result = CQVDownloadDlg::OnInitDialog();
        EnumChildWindows(GetWindow(), WatchControlKeys, reinterpret_cast<LPARAM>(&m_context));
        RECT rect{};
        ::GetWindowRect(GetWindow(), &rect);
        std::lock_guard<std::mutex> lock(m_context.mutex);
        m_context.state = GetState();
        m_context.topLeft = {rect.left, rect.top};
        return result;
    }

    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        m_context.KeyReached(message, wParam);
        if (message == WM_DESTROY) {
            wchar_t text[256] = {};
            GetDlgItemTextW(window, IDC_DOWNLOAD_FILENAME, text, 256);
            m_context.fileNameText = text;
            GetDlgItemTextW(window, IDC_DOWNLOAD_PERCENT, text, 256);
            m_context.percentText = text;
            m_context.progress =
                static_cast<int>(SendDlgItemMessageW(window, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0));
        }
        return CQVDownloadDlg::HandleMessage(window, message, wParam, lParam);
    }

private:
    RunContext& m_context;
};

}  // namespace

bool DownloadUser::WaitForDialog() {
    m_dialog = WaitForThreadDialog(
        m_uiThread, [](HWND window) { return GetDlgItem(window, IDC_DOWNLOAD_PROGRESS) != nullptr; },
        kWindowTimeoutMs);
    if (!m_dialog) Fail("the download dialog did not appear");
    return m_dialog != nullptr;
}

std::wstring DownloadUser::Text(int controlId) const { return DialogItemText(m_dialog, controlId); }

bool DownloadUser::WaitForText(int controlId, const std::wstring& text) {
    if (WaitUntil([&] { return Text(controlId) == text; }, kWindowTimeoutMs)) return true;
    Fail("control " + std::to_string(controlId) + " never showed \"" + Narrow(text) + "\", last \"" +
         Narrow(Text(controlId)) + "\"");
    return false;
}

bool DownloadUser::WaitUntilReading(size_t count) {
    if (WaitUntil([&] { return m_wininet.ReadsStarted() >= count; }, kWindowTimeoutMs)) return true;
    Fail("the worker never began read " + std::to_string(count));
    return false;
}

int DownloadUser::ProgressPosition() const {
    DWORD_PTR position = 0;
    if (!SendMessageTimeoutW(GetDlgItem(m_dialog, IDC_DOWNLOAD_PROGRESS), PBM_GETPOS, 0, 0, SMTO_NORMAL,
                             kWindowTimeoutMs, &position))
        return -1;
    return static_cast<int>(position);
}

void DownloadUser::PressCancel() {
    if (!PressButton(m_dialog, IDCANCEL)) Fail("the Cancel button could not be pressed");
}

void DownloadUser::PressDroppedKeys(std::initializer_list<WPARAM> keys) {
    GUITHREADINFO focus = {};
    focus.cbSize = sizeof focus;
    const HWND target = GetGUIThreadInfo(m_uiThread, &focus) && focus.hwndFocus ? focus.hwndFocus : m_dialog;
    const size_t before = m_context.KeysReached().size();
    std::vector<WPARAM> pressed(keys);
    pressed.push_back(kMarkerKey);
    for (WPARAM key : pressed) {
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
    const auto markerReached = [&] {
        const std::vector<WPARAM> reached = m_context.KeysReached();
        return reached.size() > before && reached.back() == kMarkerKey;
    };
    if (!WaitUntil(markerReached, kWindowTimeoutMs)) {
        Fail("the key presses were never taken");
        return;
    }
    const std::vector<WPARAM> reached = m_context.KeysReached();
    for (size_t i = before; i + 1 < reached.size(); ++i)
        Fail("a dropped key reached a window of the dialog: " + std::to_string(reached[i]));
    if (!IsWindowVisible(m_dialog)) Fail("a key press closed the dialog");
    for (HWND window : VisibleThreadDialogs(m_uiThread))
        if (IsMessageBox(window)) Fail("a key press asked a question");
}

HWND DownloadUser::WaitForQuestion() {
    HWND question = WaitForThreadDialog(m_uiThread, IsMessageBox, kWindowTimeoutMs);
    if (!question) {
        Fail("the cancel question did not appear");
        return nullptr;
    }
    if (WindowText(question) != kFixtureQuestionCaption) Fail("question caption: " + Narrow(WindowText(question)));
    if (MessageBoxText(question) != kFixtureQuestionText) Fail("question text: " + Narrow(MessageBoxText(question)));
    return question;
}

void DownloadUser::Answer(HWND question, int id) {
    if (question && !PressButton(question, id)) Fail("the question could not be answered");
}

bool DownloadUser::WaitUntilHidden() {
    if (WaitUntil([&] { return !IsWindowVisible(m_dialog); }, kWindowTimeoutMs)) return true;
    Fail("the dialog stayed visible");
    return false;
}

bool DownloadUser::WaitForWorkerEnd() {
    const std::shared_ptr<CDownloadState> state = State();
    if (state && state->m_hThread && WaitForSingleObject(state->m_hThread.get(), kWorkerEndTimeoutMs) == WAIT_OBJECT_0)
        return true;
    Fail("the worker did not end");
    return false;
}

std::shared_ptr<CDownloadState> DownloadUser::State() const { return m_context.State(); }

void DownloadUser::Fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.push_back(what);
}

std::vector<std::string> DownloadUser::Failures() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failures;
}

DownloadOutcome RunDownloadDialog(const DownloadRun& run) {
    CResourceModule::Instance(kFixtureDllName);
    DownloadOutcome outcome;
    RunContext context;
    const DWORD uiThread = GetCurrentThreadId();
    WinInetSpy wininet;
    DownloadUser user(uiThread, context, wininet);
    HANDLE modalDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    std::thread userThread([&] {
        if (run.user) run.user(user);
        // The dialog has to close by itself by now. If it does not, the run
        // is ended from outside, so the test reports instead of hanging.
        if (WaitForSingleObject(modalDone, kCloseTimeoutMs) != WAIT_OBJECT_0) {
            user.Fail("the dialog did not close");
            do {
                PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
            } while (WaitForSingleObject(modalDone, 1000) == WAIT_TIMEOUT);
        }
    });

    // The dialog lives in storage of its own, overwritten once it is gone: a
    // worker that still wrote to it would show there.
    alignas(ObservedDownloadDlg) unsigned char storage[sizeof(ObservedDownloadDlg)];
    {
        DialogCreationLog log;
        auto* dialog = new (storage) ObservedDownloadDlg(context);
        dialog->SetDownloadInfo(run.url.c_str(), run.folder.c_str());
        dialog->SetNetworkTimeout(run.timeoutMs);
        outcome.modalResult = dialog->DoModal();
        SetEvent(modalDone);
        outcome.dialogLeftOnScreen = !VisibleThreadDialogs(uiThread).empty();
        dialog->~ObservedDownloadDlg();
        outcome.dialogsCreated = log.Titles();
    }
    std::memset(storage, kPoison, sizeof storage);
    if (run.whileWorkerMayRun) run.whileWorkerMayRun(context.State());
    userThread.join();
    CloseHandle(modalDone);
    // A quit message posted just as the dialog closed must not end the next run.
    MSG stray;
    while (PeekMessageW(&stray, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (run.afterDialog) run.afterDialog();

    const std::shared_ptr<CDownloadState> state = context.State();
    if (state && state->m_hThread) {
        outcome.workerEnded = WaitForSingleObject(state->m_hThread.get(), kWorkerEndTimeoutMs) == WAIT_OBJECT_0;
        GetExitCodeThread(state->m_hThread.get(), &outcome.workerExitCode);
    }
    outcome.dialogMemoryUntouched = true;
    for (unsigned char byte : storage) outcome.dialogMemoryUntouched = outcome.dialogMemoryUntouched && byte == kPoison;
    outcome.dialogPlacedAt20x20 = context.topLeft.x == 20 && context.topLeft.y == 20;
    outcome.finalFileNameText = context.fileNameText;
    outcome.finalPercentText = context.percentText;
    outcome.finalProgressPosition = context.progress;
    outcome.userFailures = user.Failures();
    outcome.internetCloses = wininet.Closes();
    return outcome;
}

void ExpectClosedQuietly(const DownloadOutcome& outcome, size_t questions) {
    EXPECT_EQ(outcome.modalResult, 1);
    ASSERT_FALSE(outcome.dialogsCreated.empty()) << "the dialog never opened";
    EXPECT_EQ(outcome.dialogsCreated.front(), kFixtureDialogCaption);
    EXPECT_EQ(outcome.dialogsCreated.size(), 1 + questions) << "message boxes were shown";
    EXPECT_FALSE(outcome.dialogLeftOnScreen);
    EXPECT_TRUE(outcome.dialogPlacedAt20x20);
    EXPECT_TRUE(outcome.workerEnded);
    EXPECT_EQ(outcome.workerExitCode, 0u);
    EXPECT_TRUE(outcome.dialogMemoryUntouched);
    const std::string closes = outcome.internetCloses;
    EXPECT_TRUE(closes == "rci" || closes == "ci" || closes == "i")
        << "WinINet handles closed: \"" << closes << "\" (r request, c connection, i internet, x already gone)";
    std::string failures;
    for (const std::string& failure : outcome.userFailures) failures += failure + "\n";
    EXPECT_TRUE(outcome.userFailures.empty()) << failures;
}

void PrintTo(const Content& content, std::ostream* out) {
    if (content.bytes.size() <= 64) {
        *out << '"' << content.bytes << '"';
        return;
    }
    uint32_t hash = 2166136261u;
    for (unsigned char byte : content.bytes) hash = (hash ^ byte) * 16777619u;
    *out << content.bytes.size() << " bytes, FNV-1a " << std::hex << hash << std::dec;
}

Files FolderFiles(const std::wstring& folder) {
    Files files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        std::string content;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ReadFileBytes(folder + L"\\" + name, content);
        files[name] = Content(content);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return files;
}

std::string PatternBody(size_t size, unsigned seed) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 10)) & 0xFF);
    return body;
}
