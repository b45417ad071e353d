// Starts RUZoridi.exe and plays its user through one update round: answers
// the question with Yes, chooses the download folder, and either lets the
// download finish or cancels it half-way and confirms. With --shots it takes a
// screenshot at each step (see RequestScreenshot): the question, the folder
// browser, the download half-way.
//
//   play_user <RUZoridi.exe> <download folder> [--shots <folder>] [--cancel-at <percent>]
//
// Exit code 0 when every step was seen and the program ended with 0, 1
// otherwise (with the step on stderr).

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/user_driver.h"
#include "tests/support/dialog_driver.h"

using namespace user_driver;

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "play_user: %s\n", step);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return Fail("usage: play_user <RUZoridi.exe> <folder> [--shots <folder>] [--cancel-at <percent>]");
    const std::wstring program = argv[1];
    const std::wstring folder = argv[2];
    std::wstring shots;
    int cancelAt = -1;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::wstring(argv[i]) == L"--shots") shots = argv[i + 1];
        else if (std::wstring(argv[i]) == L"--cancel-at") cancelAt = _wtoi(argv[i + 1]);
    }
    auto shoot = [&](const wchar_t* name) {
        if (!shots.empty()) RequestScreenshot(shots + L"\\" + name, 15000);
    };

    std::wstring commandLine = L"\"" + program + L"\"";
    const std::wstring programFolder = program.substr(0, program.find_last_of(L"\\/"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, programFolder.c_str(),
                        &startup, &process))
        return Fail("RUZoridi.exe could not be started");
    CloseHandle(process.hThread);
    const DWORD pid = process.dwProcessId;

    // The question box is the first Yes/No box of the program: a message box
    // has its text in control 0xFFFF and a Yes button.
    HWND question = WaitForMessageBox(pid, 120000);
    if (!question) return Fail("the question did not appear");
    std::wprintf(L"question: %ls\n", MessageBoxText(question).c_str());
    shoot(L"1-question.png");
    PressButton(question, IDYES);

    HWND browser = WaitForDialogWithChild(pid, L"SysTreeView32", 30000);
    if (!browser) return Fail("the folder browser did not appear");
    if (!ChooseFolder(browser, pid, folder, false)) return Fail("the folder could not be chosen");
    shoot(L"2-folder-browser.png");
    PressButton(browser, IDOK);

    HWND download = WaitForDialogWithChild(pid, L"msctls_progress32", 30000);
    if (!download) return Fail("the download dialog did not appear");
    std::wprintf(L"downloading: %ls\n", DialogItemText(download, 1130).c_str());
    if (cancelAt >= 0) {
        if (!WaitForPercent(download, cancelAt, 120000)) return Fail("the download ended before the cancel");
        PressButton(download, IDCANCEL);
        HWND confirm = WaitForMessageBox(pid, 30000);
        if (!confirm) return Fail("the cancel question did not appear");
        std::wprintf(L"cancel question: %ls\n", MessageBoxText(confirm).c_str());
        PressButton(confirm, IDYES);
    } else if (WaitForPercent(download, 40, 120000)) {
        shoot(L"3-download.png");
    }
    if (!WaitForWindowGone(download, 300000)) return Fail("the download did not end");
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return Fail("the program did not end");
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    std::wprintf(L"RUZoridi.exe ended with exit code %lu\n", exitCode);
    std::fflush(stdout);
    return exitCode == 0 ? 0 : Fail("the program's exit code was not 0");
}
