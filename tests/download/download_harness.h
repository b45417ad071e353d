#pragma once
// Runs the download dialog the way the program does (construct,
// SetDownloadInfo, DoModal, destroy) on the test's thread, while the kit's
// user thread plays a script against it and the kit's watchdog ends a dialog
// that never closes. Afterwards it waits for the worker and reports
// everything a test checks about how the run ended.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "download/download_state.h"

// Texts of the fixture language DLL (tests/download/download_fixture.rc).
extern const wchar_t kFixtureDllName[];
extern const wchar_t kFixtureDialogCaption[];
extern const wchar_t kFixtureQuestionCaption[];
extern const wchar_t kFixtureQuestionText[];
extern const wchar_t kFixturePercentText[];
extern const wchar_t kFixtureFileNameText[];

struct RunContext;
class UserDriver;
class WinInetSpy;

// The user of one run: the kit's user driver for what is on the screen, and
// what only a test inside the process sees or does (the worker's reads, keys
// that reach the dialog, the shared state). Every step that does not come
// about is noted as a failure of the run.
class DownloadUser {
public:
    DownloadUser(const UserDriver& driver, RunContext& context, const WinInetSpy& wininet,
                 std::vector<std::string>& failures)
        : m_driver(driver), m_context(context), m_wininet(wininet), m_failures(failures) {}

    // Waits for the download dialog to be on the screen.
    bool WaitForDialog();
    HWND Dialog() const { return m_dialog; }
    std::wstring Text(int controlId) const;
    bool WaitForText(int controlId, const std::wstring& text);
    // Waits until the worker has begun its `count`-th read of the body: a
    // read of bytes that the server holds back keeps it there.
    bool WaitUntilReading(size_t count);
    int ProgressPosition() const;
    // Presses the dialog's Cancel button.
    void PressCancel();
    // Presses `keys` as the keyboard does: each goes to the window of the
    // dialog that has the keyboard focus. Returns once the dialog's thread
    // has taken them all, after which none of them may have reached any
    // window of the dialog nor asked the question.
    void PressDroppedKeys(std::initializer_list<WPARAM> keys);
    // Waits for the cancel question; checks its caption and text.
    HWND WaitForQuestion();
    void Answer(HWND question, int id);
    // Waits until the dialog is no longer visible.
    bool WaitUntilHidden();
    // Waits until the worker has ended.
    bool WaitForWorkerEnd();

    void Fail(const std::string& what);

private:
    const UserDriver& m_driver;
    RunContext& m_context;
    const WinInetSpy& m_wininet;
    std::vector<std::string>& m_failures;
    HWND m_dialog = nullptr;
};

struct DownloadRun {
    std::wstring url;
    std::wstring folder;
    DWORD timeoutMs = 10000;
    // Played on the user thread while the dialog runs; may be empty. Its
    // waits end once the dialog has returned.
    std::function<void(DownloadUser&)> user;
    // Called on the test's thread right after the dialog object is gone,
    // before the wait for the worker, with the worker possibly still running,
    // and the state it shares (null if none was started).
    std::function<void(const std::shared_ptr<CDownloadState>&)> whileWorkerMayRun;
};

struct DownloadOutcome {
    int32_t modalResult = -1;
    // Dialog windows created on the test's thread: the download dialog first,
    // then one per question or message box.
    std::vector<std::wstring> dialogsCreated;
    bool dialogLeftOnScreen = true;
    bool dialogPlacedAt20x20 = false;
    // The dialog's controls as they were when its window was destroyed.
    std::wstring finalFileNameText;
    std::wstring finalPercentText;
    int finalProgressPosition = -1;
    bool workerEnded = false;
    DWORD workerExitCode = STILL_ACTIVE;
    // The dialog object's memory, overwritten after its destruction, was
    // never touched again by the worker.
    bool dialogMemoryUntouched = false;
    // The WinINet handles closed meanwhile (see WinInetSpy).
    std::string internetCloses;
    std::vector<std::string> userFailures;
};

DownloadOutcome RunDownloadDialog(const DownloadRun& run);

// What every run must show, whatever became of the download: the dialog
// opened at (20, 20), closed with result 1, showed no message besides the
// expected cancel questions and left none behind; the worker ended with code
// 0, closed the WinINet handles it had opened, each child before its parent,
// and never touched the dialog once the dialog had let go of it.
void ExpectClosedQuietly(const DownloadOutcome& outcome, size_t questions = 0);
