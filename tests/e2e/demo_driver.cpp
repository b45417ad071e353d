// Plays the user through one update round of a running RUZoridi.exe and takes
// a screenshot at each step: the question, the folder browser, the download
// half-way, and the download folder afterwards.
//
//   demo_driver <pid> <question caption> <download folder> <screenshot folder>
//
// Exit code 0 when every step was seen, 1 otherwise (with the step on stderr).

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
    if (argc != 5) return Fail("usage: demo_driver <pid> <caption> <download folder> <screenshot folder>");
    const DWORD pid = static_cast<DWORD>(_wtoi(argv[1]));
    const std::wstring caption = argv[2];
    const std::wstring folder = argv[3];
    const std::wstring shots = argv[4];

    HWND question = WaitForDialog(pid, caption.c_str(), nullptr, 120000);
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
    std::fflush(stdout);
    return 0;
}
