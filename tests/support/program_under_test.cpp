/*
 * Builds a scratch program folder for each test. The constructor copies the packaged executable,
 * and optionally its Language tree, into a TempFolder. The folder's ProgramProcess then starts
 * that copy with the folder as its working directory. The INI readers inspect what a run left in
 * Config.ini, and StampedSince checks that the stored check time lies between a caller's start
 * time and the moment of the check.
 */
#include "tests/support/program_under_test.h"

#include <ctime>

namespace {

// Copies depth-first, so every subfolder is created before its files are copied into it; a failed
// single copy is not reported, and a missing source leaves only the created target folder.
void CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        // FindFirstFileW lists "." and ".." too; recursing into them would loop.
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CopyTree(from + L"\\" + name, to + L"\\" + name);
        else CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

const wchar_t kNoLanguageMessage[] = L"Can't load resource file !";

std::wstring PackageDir() { return RUZ_PACKAGE_DIR; }

std::wstring QuorvelFixture(const wchar_t* name) { return std::wstring(RUZ_QUORVEL_FIXTURE_DIR) + L"\\" + name; }

ProgramFolder::ProgramFolder(bool withLanguages, const std::wstring& package) {
    // m_folder is a member, so it is built before this body runs and the fresh folder exists when
    // the copies target it.
    CopyFileW((package + L"\\RUZoridi.exe").c_str(), (m_folder / L"RUZoridi.exe").c_str(), FALSE);
    if (withLanguages) CopyTree(package + L"\\Language", m_folder / L"Language");
}

bool ProgramFolder::InstallQuorvel(const wchar_t* fixture) const {
    // The FALSE argument lets a second install overwrite the first; comparing the BOOL result with
    // FALSE turns it into a plain bool.
    return CopyFileW(QuorvelFixture(fixture).c_str(), (m_folder / L"Quorvel.exe").c_str(), FALSE) != FALSE;
}

bool ProgramFolder::Start(const std::wstring& arguments) {
    // Running in the program folder makes relative paths the program opens resolve inside the
    // scratch folder.
    return m_process.Start(m_folder / L"RUZoridi.exe", arguments, m_folder.path());
}

bool ProgramFolder::Wait(DWORD timeoutMs, DWORD* exitCode) { return m_process.Wait(timeoutMs, exitCode); }

bool ProgramFolder::Run(DWORD timeoutMs, DWORD* exitCode, const std::wstring& arguments) {
    // The && short-circuits: when Start fails, Wait is not reached and Run returns false.
    return Start(arguments) && Wait(timeoutMs, exitCode);
}

std::wstring ReadIniValue(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
    return ReadIniValueIn(file, L"App", key, fallback);
}

std::wstring ReadIniValueIn(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* fallback) {
    wchar_t buffer[4096] = {};
    // GetPrivateProfileStringW copies `fallback` when the file or key is missing; values longer
    // than the 4096-character buffer come back truncated.
    GetPrivateProfileStringW(section, key, fallback, buffer, 4096, file.c_str());
    return buffer;
}

long long StoredCheckTime(const std::wstring& configFile) {
    const std::wstring text = ReadIniValue(configFile, L"LastCheckTime", L"-1");
    // The "-1" fallback parses to -1; non-numeric text gives 0.
    return _wtoi64(text.c_str());
}

::testing::AssertionResult StampedSince(const std::wstring& configFile, long long since) {
    const long long stamped = StoredCheckTime(configFile);
    const long long now = _time64(nullptr);
    // For example, since 1000, stamped 1005 and now 1010 passes, while a missing key (-1) or a
    // stamp from an earlier run fails.
    if (stamped >= since && stamped <= now) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "LastCheckTime is " << stamped << ", not between the start " << since
                                         << " and now " << now;
}
