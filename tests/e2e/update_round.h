#pragma once
// One update round of a shipped RUZoridi.exe, unchanged, from a scratch
// program folder with Quorvel 3.1.0 installed, against the scripted update
// server on loopback; the test plays the user from outside, through the
// program's real windows.

#include <windows.h>

#include <string>

#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_server.h"
#include "tests/support/user_driver.h"

// A second release address, served in every round: where a redirect leads.
extern const char kMirrorUrl[];
// The whole round ends well within this, the stalled release included (the
// program's receive time-out is 30 s).
constexpr DWORD kRoundMs = 90000;

class Round {
public:
    // Runs the program of `package` (a folder laid out as build/package).
    explicit Round(const std::wstring& package = PackageDir()) : m_program(true, package) {}

    // The server announces `version` (with `signature` as the file's
    // signature attribute when one is given) and answers the release address
    // with `release`; the program starts with `language` configured.
    void Start(const char* version, HttpResponse release, const char* language = "QVRes_ENU.dll",
               const std::string& signature = "");

    // Plays the user; every wait ends once the program has ended.
    UserDriver User() const { return m_program.User(); }

    // The program ended by itself with exit code 0 and stamped the check.
    void ExpectCleanEnd();
    // The check, then `releaseRequests` requests by the download worker.
    void ExpectRequests(size_t releaseRequests);

    // Agrees, and presses the download dialog's Cancel once its percentage
    // reaches `percent`. Returns the cancel question; null when a step was not
    // seen. The dialog goes to `dialog`.
    HWND CancelAt(int percent, HWND& dialog);

    const std::wstring& Downloads() const { return m_downloads.path(); }
    FolderListing Downloaded() const { return ListFolder(m_downloads.path()); }
    ScriptedUpdateServer& Server() { return m_server; }
    const ProgramFolder& Program() const { return m_program; }

private:
    ScriptedUpdateServer m_server;
    ProgramFolder m_program;
    TempFolder m_downloads;
    long long m_started = 0;
};
