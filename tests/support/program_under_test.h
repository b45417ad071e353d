#pragma once
// Runs the shipped RUZoridi.exe, unchanged, from a scratch program folder:
// the package's executable and Language folder are copied in, with whatever
// Config.ini and Quorvel.exe a test puts beside them.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_driver.h"

// The one message the program ever shows on its own: no language DLL could
// be loaded.
extern const wchar_t kNoLanguageMessage[];

// build/package as a Windows path.
std::wstring PackageDir();
// A stand-in for the installed Quorvel.exe, built by the build:
// "Quorvel_3_1_0_0.exe" carries file version 3.1.0.0, "Quorvel_none.exe" no
// version block.
std::wstring QuorvelFixture(const wchar_t* name);

class ProgramFolder {
public:
    // The executable of `package` (a folder laid out as build/package);
    // withLanguages: its Language folder too.
    explicit ProgramFolder(bool withLanguages = true, const std::wstring& package = PackageDir());

    const std::wstring& path() const { return m_folder.path(); }
    std::wstring operator/(const std::wstring& name) const { return m_folder / name; }
    std::wstring ConfigPath() const { return m_folder / L"Config.ini"; }
    // Puts QuorvelFixture(fixture) beside the program as Quorvel.exe.
    bool InstallQuorvel(const wchar_t* fixture) const;

    // Starts RUZoridi.exe (environment inherited) and returns at once.
    bool Start(const std::wstring& arguments = L"");
    // Waits for the started process; false on time-out (the process is then ended).
    bool Wait(DWORD timeoutMs, DWORD* exitCode);
    // Start + Wait.
    bool Run(DWORD timeoutMs, DWORD* exitCode, const std::wstring& arguments = L"");
    DWORD ProcessId() const { return m_process.Id(); }
    // Signalled once the program has ended: a UserDriver's stop.
    HANDLE Process() const { return m_process.Handle(); }
    // Plays the user of the started program; every wait ends once it has ended.
    UserDriver User() const { return UserDriver(WindowOwner::Process(ProcessId()), Process()); }

private:
    TempFolder m_folder;
    ProgramProcess m_process;
};

// Reads one key of section "App" from an INI file; `fallback` when missing.
std::wstring ReadIniValue(const std::wstring& file, const wchar_t* key, const wchar_t* fallback = L"<missing>");
std::wstring ReadIniValueIn(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* fallback = L"<missing>");

// The LastCheckTime that an INI file holds; -1 when the key is missing.
long long StoredCheckTime(const std::wstring& configFile);
// Passes when the file holds a LastCheckTime of `since` or later and not
// later than now: the check was stamped by the run that began at `since`.
::testing::AssertionResult StampedSince(const std::wstring& configFile, long long since);
