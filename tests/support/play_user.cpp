// Starts RUZoridi.exe and plays its user through one update round: answers
// the question with Yes, chooses the download folder, and either lets the
// download finish or cancels it once it has reached a percentage and confirms.
// With --shots it asks for a picture at each step (see RequestPicture): the
// question, the folder browser, the download under way, and, once the
// program has ended, the download folder in Wine's file browser.
//
//   play_user <RUZoridi.exe> <download folder> [--shots <folder>] [--cancel-at <percent>]
//
// Exit code 0 when every step was seen, every picture taken and the program
// ended by itself with 0; 1 otherwise, with the step on stderr. It never
// returns while the program still runs: a program that did not end is ended.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "resources/languages/language_ids.h"
#include "tests/support/program_process.h"
#include "tests/support/user_driver.h"

namespace {

// The download of the demo and the reliability run is throttled; it takes
// well under these.
constexpr DWORD kQuestionWaitMs = 120000;
constexpr DWORD kDownloadWaitMs = 300000;
constexpr DWORD kPictureWaitMs = 15000;
constexpr DWORD kEndWaitMs = 60000;

const wchar_t kUsage[] = L"usage: play_user <RUZoridi.exe> <folder> [--shots <folder>] [--cancel-at <percent>]";

int Fail(const std::wstring& step) {
    std::fwprintf(stderr, L"play_user: %ls\n", step.c_str());
    return 1;
}

// Asks for a picture of the whole display to be written to `path` (a PNG)
// and waits until it is there. The picture is taken outside Wine, from the X
// display itself: this writes `path` + ".request", and the caller's watcher
// (tools/demo) takes the picture and removes the request, or writes
// `path` + ".failed" in its place when it could not.
bool RequestPicture(const std::wstring& path) {
    const std::wstring request = path + L".request";
    HANDLE file = CreateFileW(request.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    const auto exists = [](const std::wstring& name) {
        return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    return WaitUntil([&] { return !exists(request); }, kPictureWaitMs) && exists(path);
}

// Opens `folder` in Wine's file browser, waits until its window is on the
// screen and drawn, lets `takePicture` run and closes the browser again.
bool ShowFolder(const std::wstring& folder, const std::function<void()>& takePicture) {
    ProgramProcess browser;
    if (!browser.Start(L"explorer.exe", L"\"" + folder + L"\"", L"")) return false;
    const std::wstring leaf = folder.substr(folder.find_last_of(L"\\/") + 1);
    WindowQuery query;
    query.owner = WindowOwner::Process(browser.Id());
    query.accept = [&leaf](HWND window) { return WindowText(window) == leaf; };
    HWND window = WaitForWindow(query, kWindowWaitMs, browser.Handle());
    if (!window) return false;
    // Drawn before this returns: the browser's thread paints while this waits.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    takePicture();
    PostMessageW(window, WM_CLOSE, 0, 0);
    browser.Wait(kEndWaitMs, nullptr);
    return true;
}

struct Options {
    std::wstring program;
    std::wstring folder;
    std::wstring shots;
    int cancelAt = -1;
};

bool ReadOptions(int argc, wchar_t** argv, Options& options) {
    if (argc < 3 || argc % 2 == 0) return false;
    options.program = argv[1];
    options.folder = argv[2];
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name == L"--shots") options.shots = argv[i + 1];
        else if (name == L"--cancel-at") options.cancelAt = _wtoi(argv[i + 1]);
        else return false;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) return Fail(kUsage);

    std::vector<std::wstring> missingPictures;
    const auto picture = [&](const wchar_t* name) {
        if (options.shots.empty()) return;
        if (!RequestPicture(options.shots + L"\\" + name)) missingPictures.push_back(name);
    };

    ProgramProcess program;
    const std::wstring programFolder = options.program.substr(0, options.program.find_last_of(L"\\/"));
    if (!program.Start(options.program, L"", programFolder)) return Fail(L"RUZoridi.exe could not be started");
    // Every wait ends at once when the program has ended.
    const UserDriver user(WindowOwner::Process(program.Id()), program.Handle());
    const UserDriver userAtStart(WindowOwner::Process(program.Id()), program.Handle(), kQuestionWaitMs);

    HWND question = userAtStart.WaitForMessageBox();
    if (!question) return Fail(L"the question did not appear");
    std::wprintf(L"question: %ls\n", MessageBoxText(question).c_str());
    picture(L"1-question.png");
    PressButton(question, IDYES);

    HWND browser = user.WaitForFolderBrowser();
    if (!browser) return Fail(L"the folder browser did not appear");
    if (!user.SelectFolder(browser, options.folder)) return Fail(L"the folder could not be chosen");
    picture(L"2-folder-browser.png");
    PressButton(browser, IDOK);

    HWND download = user.WaitForDownloadDialog();
    if (!download) return Fail(L"the download dialog did not appear");
    std::wstring fileName;
    user.Await([&] { return !(fileName = DialogItemText(download, IDC_DOWNLOAD_FILENAME)).empty(); });
    std::wprintf(L"downloading: %ls\n", fileName.c_str());
    if (options.cancelAt >= 0) {
        if (!user.WaitForPercent(download, options.cancelAt, kDownloadWaitMs))
            return Fail(L"the download ended before the cancel");
        PressButton(download, IDCANCEL);
        HWND confirm = user.WaitForMessageBox();
        if (!confirm) return Fail(L"the cancel question did not appear");
        std::wprintf(L"cancel question: %ls\n", MessageBoxText(confirm).c_str());
        PressButton(confirm, IDYES);
    } else if (user.WaitForPercent(download, 40, kDownloadWaitMs)) {
        picture(L"3-download.png");
    }
    if (!WaitForWindowGone(download, kDownloadWaitMs)) return Fail(L"the download did not end");
    DWORD exitCode = 1;
    if (!program.Wait(kEndWaitMs, &exitCode)) return Fail(L"the program did not end by itself; it was ended");
    std::wprintf(L"RUZoridi.exe ended with exit code %lu\n", exitCode);
    std::fflush(stdout);
    if (!options.shots.empty() && !ShowFolder(options.folder, [&] { picture(L"4-finished-folder.png"); }))
        missingPictures.push_back(L"4-finished-folder.png (the folder did not open)");
    for (const std::wstring& name : missingPictures) Fail(L"no picture " + name);
    if (!missingPictures.empty()) return 1;
    return exitCode == 0 ? 0 : Fail(L"the program's exit code was not 0");
}
