// Starts RUZoridi.exe, plays its user through one update round and takes a
// screenshot at each step: the question, the folder browser and the download
// half-way.
//
//   demo_driver <RUZoridi.exe> <download folder> <screenshot folder>
//
// Exit code 0 when every step was seen and the program ended with 0, 1
// otherwise (with the step on stderr).

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/e2e/user_driver.h"

using namespace user_driver;

namespace {

int Fail(const char* step) {
    std::fprintf(stderr, "demo driver: %s\n", step);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return Fail("usage: demo_driver <RUZoridi.exe> <download folder> <screenshot folder>");
    const std::wstring program = argv[1];
    const std::wstring folder = argv[2];
    const std::wstring shots = argv[3];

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
    SaveScreenshot(shots + L"\\1-question.bmp");
    Press(question, IDYES);

    HWND browser = WaitForDialog(pid, nullptr, L"SysTreeView32", 30000);
    if (!browser) return Fail("the folder browser did not appear");
    SaveScreenshot(shots + L"\\2-folder-browser.bmp");
    if (!ChooseFolder(browser, pid, folder)) return Fail("the folder could not be chosen");

    HWND download = WaitForDialog(pid, nullptr, L"msctls_progress32", 30000);
    if (!download) return Fail("the download dialog did not appear");
    if (WaitForPercent(download, 40, 120000)) SaveScreenshot(shots + L"\\3-download.bmp");
    std::wprintf(L"downloading: %ls\n", ControlText(download, 1130).c_str());
    if (!WaitUntilGone(download, 300000)) return Fail("the download did not end");
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return Fail("the program did not end");
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    std::wprintf(L"RUZoridi.exe ended with exit code %lu\n", exitCode);
    std::fflush(stdout);
    return exitCode == 0 ? 0 : Fail("the program's exit code was not 0");
}
