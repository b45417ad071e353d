/*
 * Runs the real download dialog modally on the calling thread while a scripted user thread drives
 * it, then gathers what happened into a DownloadOutcome. ObservedDownloadDlg subclasses the dialog
 * to record, into RunContext, the shared worker state, the window's position, every key that
 * reaches the dialog or its controls, and the controls' texts at WM_DESTROY. DownloadUser waits
 * and acts through the UserDriver and notes failures in a list instead of asserting.
 * RunDownloadDialog builds the dialog in storage of its own, poisons it after destruction, lets a
 * test act while the worker may still run, then waits for the worker; ExpectClosedQuietly turns
 * the outcome into expectations.
 */
#include "tests/download/download_harness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "download/download_dialog.h"
#include "resources/languages/language_ids.h"
#include "tests/support/dialog_creation_log.h"
#include "tests/support/modal_loop_watchdog.h"
#include "tests/support/user_driver.h"
#include "tests/support/wininet_spy.h"
#include "ui/resource_module.h"

// The resource module loaded for every run; the texts below are compared with what its dialog and
// question show, and the percent and file name texts are what those controls hold until the worker
// writes to them.
const wchar_t kFixtureDllName[] = L"DownloadFixture.dll";
const wchar_t kFixtureDialogCaption[] = L"Download fixture";
const wchar_t kFixtureQuestionCaption[] = L"Fixture: stop downloading?";
const wchar_t kFixtureQuestionText[] = L"Fixture: do you want to stop the download?";
const wchar_t kFixturePercentText[] = L"(percent)";
const wchar_t kFixtureFileNameText[] = L"(file name)";

// What the dialog's own thread saw of the run.
struct RunContext {
    // Guards state, topLeft and keysReached, which the user thread reads through State and
    // KeysReached while the dialog thread writes them.
    std::mutex mutex;
    std::shared_ptr<CDownloadState> state;
    // Stays at -1,-1 until OnInitDialog runs; ExpectClosedQuietly requires 20,20.
    POINT topLeft{-1, -1};
    std::wstring fileNameText;
    std::wstring percentText;
    // Stays -1 unless WM_DESTROY read the bar.
    int progress = -1;
    // Keys that reached the window procedure of the dialog or of one of its
    // controls, in order.
    std::vector<WPARAM> keysReached;

    std::shared_ptr<CDownloadState> State() {
        std::lock_guard<std::mutex> lock(mutex);
        return state;
    }
    void KeyReached(UINT message, WPARAM key) {
        // Only key-down is kept, so each posted press counts once although its key-up is posted as
        // well.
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

// Far beyond a run whose user does each step at once; only a dialog that
// never closes reaches it.
constexpr DWORD kDialogBoundMs = 60000;
constexpr DWORD kWorkerEndTimeoutMs = 60000;
constexpr unsigned char kPoison = 0xA5;
// Pressed after the keys under test: it is not dropped, so once it reaches
// the focused window, the keys before it have been dealt with.
constexpr WPARAM kMarkerKey = VK_SHIFT;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Records keys for one child control; it removes itself at WM_NCDESTROY, the control's last
// message, so the subclass never outlives the control.
LRESULT CALLBACK RecordControlKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR context) {
    reinterpret_cast<RunContext*>(context)->KeyReached(message, wParam);
    if (message == WM_NCDESTROY) RemoveWindowSubclass(control, RecordControlKeys, id);
    return DefSubclassProc(control, message, wParam, lParam);
}

BOOL CALLBACK WatchControlKeys(HWND control, LPARAM context) {
    // EnumChildWindows also visits children of children, so every nested control is watched;
    // returning TRUE keeps the enumeration going.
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
        // The base runs first, so the controls exist to be subclassed and GetState has the state
        // to record.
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
        // The controls still exist at WM_DESTROY, so this is the last point where their final
        // texts and bar position can be read.
        if (message == WM_DESTROY) {
            // Texts longer than 255 characters are cut.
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
    // Every later method works on m_dialog, so a script calls this first and stops if it fails.
    m_dialog = m_driver.WaitForDownloadDialog();
    if (!m_dialog) Fail("the download dialog did not appear");
    return m_dialog != nullptr;
}

std::wstring DownloadUser::Text(int controlId) const { return DialogItemText(m_dialog, controlId); }

bool DownloadUser::WaitForText(int controlId, const std::wstring& text) {
    if (m_driver.WaitForText(m_dialog, controlId, text)) return true;
    Fail("control " + std::to_string(controlId) + " never showed \"" + Narrow(text) + "\", last \"" +
         Narrow(Text(controlId)) + "\"");
    return false;
}

bool DownloadUser::WaitUntilReading(size_t count) {
    // Counts reads the spy saw begin; WaitUntilReading(9) succeeds once the ninth read has
    // started, even while it is still waiting for data.
    if (m_driver.Await([&] { return m_wininet.ReadsStarted() >= count; })) return true;
    Fail("the worker never began read " + std::to_string(count));
    return false;
}

int DownloadUser::ProgressPosition() const {
    DWORD_PTR position = 0;
    // A timeout keeps a busy dialog thread from blocking the user thread; -1 then stands for no
    // answer.
    if (!SendMessageTimeoutW(GetDlgItem(m_dialog, IDC_DOWNLOAD_PROGRESS), PBM_GETPOS, 0, 0, SMTO_NORMAL,
                             m_driver.WindowWaitMs(), &position))
        return -1;
    return static_cast<int>(position);
}

void DownloadUser::PressCancel() {
    if (!PressButton(m_dialog, IDCANCEL)) Fail("the Cancel button could not be pressed");
}

// Posts each key to the focused control, then the marker; posted messages are handled in order, so
// once the marker is the last key recorded, any key recorded between the count taken before and
// the marker reached a window. For {VK_RETURN, VK_ESCAPE} the only new entry expected is VK_SHIFT.
void DownloadUser::PressDroppedKeys(std::initializer_list<WPARAM> keys) {
    const DWORD dialogThread = GetWindowThreadProcessId(m_dialog, nullptr);
    GUITHREADINFO focus = {};
    focus.cbSize = sizeof focus;
    const HWND target = GetGUIThreadInfo(dialogThread, &focus) && focus.hwndFocus ? focus.hwndFocus : m_dialog;
    const size_t before = m_context.KeysReached().size();
    std::vector<WPARAM> pressed(keys);
    pressed.push_back(kMarkerKey);
    for (WPARAM key : pressed) {
        // lParam 1 is a repeat count of one; 0xC0000001 adds the previous-state and transition
        // bits a real key-up carries.
        PostMessageW(target, WM_KEYDOWN, key, 1);
        PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    }
    const auto markerReached = [&] {
        const std::vector<WPARAM> reached = m_context.KeysReached();
        return reached.size() > before && reached.back() == kMarkerKey;
    };
    if (!m_driver.Await(markerReached)) {
        Fail("the key presses were never taken");
        return;
    }
    const std::vector<WPARAM> reached = m_context.KeysReached();
    // Walks every new entry but the last, which is the marker.
    for (size_t i = before; i + 1 < reached.size(); ++i)
        Fail("a dropped key reached a window of the dialog: " + std::to_string(reached[i]));
    if (!IsWindowVisible(m_dialog)) Fail("a key press closed the dialog");
    if (!VisibleWindows(WindowQuery::Dialogs(WindowOwner::Thread(dialogThread), IsMessageBox)).empty())
        Fail("a key press asked a question");
}

HWND DownloadUser::WaitForQuestion() {
    HWND question = m_driver.WaitForMessageBox();
    if (!question) {
        Fail("the cancel question did not appear");
        return nullptr;
    }
    if (WindowText(question) != kFixtureQuestionCaption) Fail("question caption: " + Narrow(WindowText(question)));
    if (MessageBoxText(question) != kFixtureQuestionText) Fail("question text: " + Narrow(MessageBoxText(question)));
    return question;
}

void DownloadUser::Answer(HWND question, int id) {
    // A null question, from a WaitForQuestion that already failed, adds no second failure.
    if (question && !PressButton(question, id)) Fail("the question could not be answered");
}

bool DownloadUser::WaitUntilHidden() {
    if (m_driver.Await([&] { return !IsWindowVisible(m_dialog); })) return true;
    Fail("the dialog stayed visible");
    return false;
}

bool DownloadUser::WaitForWorkerEnd() {
    const std::shared_ptr<CDownloadState> state = m_context.State();
    // Fails when the worker was never started as well as when it runs past the timeout.
    if (state && state->m_hThread && WaitForSingleObject(state->m_hThread.get(), kWorkerEndTimeoutMs) == WAIT_OBJECT_0)
        return true;
    Fail("the worker did not end");
    return false;
}

void DownloadUser::Fail(const std::string& what) { m_failures.push_back(what); }

DownloadOutcome RunDownloadDialog(const DownloadRun& run) {
    CResourceModule::Instance(kFixtureDllName);
    DownloadOutcome outcome;
    RunContext context;
    WinInetSpy wininet;

    // The dialog lives in storage of its own, overwritten once it is gone: a
    // worker that still wrote to it would show there.
    alignas(ObservedDownloadDlg) unsigned char storage[sizeof(ObservedDownloadDlg)];
    {
        // Notes the title of each dialog created in this scope, including message boxes, for
        // ExpectClosedQuietly's count.
        DialogCreationLog log;
        auto* dialog = new (storage) ObservedDownloadDlg(context);
        dialog->SetDownloadInfo(run.url.c_str(), run.folder.c_str());
        dialog->SetNetworkTimeout(run.timeoutMs);
        {
            ModalLoopWatchdog watchdog(kDialogBoundMs);
            // Only the user thread notes failures until Finish has joined it.
            UserThread user([&](const UserDriver& driver) {
                DownloadUser script(driver, context, wininet, outcome.userFailures);
                if (run.user) run.user(script);
            });
            outcome.modalResult = dialog->DoModal();
            watchdog.Release();
            user.Finish();
        }
        // Checked before the destructor, so a window the dialog left visible still counts.
        outcome.dialogLeftOnScreen =
            !VisibleWindows(WindowQuery::Dialogs(WindowOwner::Thread(GetCurrentThreadId()))).empty();
        // Placement new needs an explicit destructor call; the storage itself is never freed.
        dialog->~ObservedDownloadDlg();
        outcome.dialogsCreated = log.Titles();
    }
    std::memset(storage, kPoison, sizeof storage);
    // Called after the dialog is gone but before the wait for the worker, so a test can see what a
    // worker still running has done.
    if (run.whileWorkerMayRun) run.whileWorkerMayRun(context.State());

    const std::shared_ptr<CDownloadState> state = context.State();
    // No state or no thread handle means no worker was started; workerEnded then stays as
    // DownloadOutcome set it.
    if (state && state->m_hThread) {
        outcome.workerEnded = WaitForSingleObject(state->m_hThread.get(), kWorkerEndTimeoutMs) == WAIT_OBJECT_0;
        GetExitCodeThread(state->m_hThread.get(), &outcome.workerExitCode);
    }
    outcome.dialogMemoryUntouched = true;
    // Any byte that differs from kPoison marks a write after destruction.
    for (unsigned char byte : storage) outcome.dialogMemoryUntouched = outcome.dialogMemoryUntouched && byte == kPoison;
    outcome.dialogPlacedAt20x20 = context.topLeft.x == 20 && context.topLeft.y == 20;
    outcome.finalFileNameText = context.fileNameText;
    outcome.finalPercentText = context.percentText;
    outcome.finalProgressPosition = context.progress;
    outcome.internetCloses = wininet.Closes();
    return outcome;
}

void ExpectClosedQuietly(const DownloadOutcome& outcome, size_t questions) {
    EXPECT_EQ(outcome.modalResult, 1);
    ASSERT_FALSE(outcome.dialogsCreated.empty()) << "the dialog never opened";
    EXPECT_EQ(outcome.dialogsCreated.front(), kFixtureDialogCaption);
    // Each expected cancel question adds one created dialog to the download dialog itself.
    EXPECT_EQ(outcome.dialogsCreated.size(), 1 + questions) << "message boxes were shown";
    EXPECT_FALSE(outcome.dialogLeftOnScreen);
    EXPECT_TRUE(outcome.dialogPlacedAt20x20);
    EXPECT_TRUE(outcome.workerEnded);
    EXPECT_EQ(outcome.workerExitCode, 0u);
    EXPECT_TRUE(outcome.dialogMemoryUntouched);
    const std::string closes = outcome.internetCloses;
    // Handles close as request, connection, internet; shorter strings fit a worker that failed
    // before opening the request or the connection.
    EXPECT_TRUE(closes == "rci" || closes == "ci" || closes == "i")
        << "WinINet handles closed: \"" << closes << "\" (r request, c connection, i internet, x already gone)";
    std::string failures;
    for (const std::string& failure : outcome.userFailures) failures += failure + "\n";
    EXPECT_TRUE(outcome.userFailures.empty()) << failures;
}
