#pragma once
// Plays RUZoridi's user through its real windows, as a person would: reads
// texts, presses buttons, answers message boxes, chooses a folder in the
// shell's folder browser and follows the download dialog. Works on another
// process's windows (the shipped program) as well as, from a helper thread,
// on the windows of the thread that runs the code under test.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/handle.h"
#include "tests/support/window_wait.h"

// How long a driver waits for a window, unless told otherwise: generous, since
// the bound only matters when something is wrong.
constexpr DWORD kWindowWaitMs = 30000;

// Texts through WM_GETTEXT, which also works across processes.
std::wstring WindowText(HWND window);
std::wstring DialogItemText(HWND dialog, int controlId);
// The text of a message box (its control 0xFFFF).
std::wstring MessageBoxText(HWND box);

// Clicks the button `controlId` of `dialog` (WM_COMMAND with BN_CLICKED,
// posted so the caller never waits for the dialog). False when the dialog is
// gone.
bool PressButton(HWND dialog, int controlId);

class UserDriver {
public:
    // Plays the user of the windows of `owner`. Every wait is bounded by
    // `windowWaitMs` and ends at once when `stop` is signalled: pass the
    // program's process handle, or an event set when the code under test has
    // returned, so that a window that can no longer come is not waited for.
    explicit UserDriver(WindowOwner owner, HANDLE stop = nullptr, DWORD windowWaitMs = kWindowWaitMs)
        : m_owner(owner), m_stop(stop), m_waitMs(windowWaitMs) {}

    // The next visible window of each kind; null when none came.
    HWND WaitForMessageBox() const;
    HWND WaitForFolderBrowser() const;
    HWND WaitForDownloadDialog() const;
    // Any visible window at all: a test that expects nothing to be shown waits
    // with this until the code under test has returned (`stop`).
    HWND WaitForAnyWindow() const;

    // Selects `folder` in the folder browser and waits until the browser's
    // tree shows it as its selection: a browser still filling its tree may
    // drop a selection, and OK would then return another folder. The folder
    // must be one the browser lists (a drive letter the shell shows, such as
    // C:). OK is not pressed.
    bool SelectFolder(HWND browser, const std::wstring& folder) const;
    // SelectFolder, then OK.
    bool ChooseFolder(HWND browser, const std::wstring& folder) const;
    // Answers the update question with Yes; the folder browser that follows,
    // or null when a step was not seen.
    HWND AgreeToDownload() const;
    // AgreeToDownload, then ChooseFolder.
    bool AgreeAndChooseFolder(const std::wstring& folder) const;

    // Waits until the download dialog's percentage reads at least `percent`;
    // false when the dialog went away first or on time-out.
    bool WaitForPercent(HWND dialog, int percent, DWORD timeoutMs) const;
    bool WaitForPercent(HWND dialog, int percent) const { return WaitForPercent(dialog, percent, m_waitMs); }
    // Waits until control `controlId` of `dialog` reads `text`.
    bool WaitForText(HWND dialog, int controlId, const std::wstring& text) const;
    // Waits until `condition` holds, with the bound and the stop of every
    // other wait of this driver: for what the user sees in other ways.
    bool Await(const std::function<bool()>& condition) const;

    DWORD WindowWaitMs() const { return m_waitMs; }

private:
    HWND WaitForDialog(std::function<bool(HWND)> accept) const;

    WindowOwner m_owner;
    HANDLE m_stop;
    DWORD m_waitMs;
};

// Plays `script` on a thread of its own against the windows of the thread
// that creates it, while that thread runs the code under test, which blocks in
// the windows' modal loops. Once the code under test has returned, Finish ends
// every wait the script is still in and joins it: a window that has not
// appeared by then never will, so nothing is waited for by the clock.
class UserThread {
public:
    explicit UserThread(std::function<void(const UserDriver&)> script);
    UserThread(WindowOwner owner, std::function<void(const UserDriver&)> script, DWORD windowWaitMs = kWindowWaitMs);
    ~UserThread();
    UserThread(const UserThread&) = delete;
    UserThread& operator=(const UserThread&) = delete;

    void Finish();

private:
    CKernelHandle m_returned;
    std::thread m_thread;
};

// Answers the first message box of process `processId` with `button`, from a
// thread of its own, recording the box's text and caption first. Call Finish
// once the code under test has returned.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer(DWORD processId, int button, DWORD timeoutMs = kWindowWaitMs);
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Stops waiting and joins; true when a box was answered.
    bool Finish();
    const std::wstring& Text() const { return m_text; }
    const std::wstring& Caption() const { return m_caption; }

private:
    std::atomic<bool> m_answered{false};
    std::wstring m_text;
    std::wstring m_caption;
    // Last, so the thread starts only once the members it writes exist.
    UserThread m_user;
};
