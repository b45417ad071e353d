#pragma once
// Runs the shipped RUZoridi.exe, unchanged, from a scratch program folder:
// the package's executable and Language folder are copied in, with whatever
// Config.ini and Quorvel.exe a test puts beside them.

#include <windows.h>

#include <string>

#include "tests/support/temp_folder.h"

// build/package as a Windows path.
std::wstring PackageDir();

class ProgramFolder {
public:
    // withLanguages: copy build/package/Language too.
    explicit ProgramFolder(bool withLanguages = true);

    const std::wstring& path() const { return m_folder.path(); }
    std::wstring operator/(const std::wstring& name) const { return m_folder / name; }
    std::wstring ConfigPath() const { return m_folder / L"Config.ini"; }

    // Starts RUZoridi.exe (environment inherited) and returns at once.
    bool Start(const std::wstring& arguments = L"");
    // Waits for the started process; false on time-out (the process is then killed).
    bool Wait(DWORD timeoutMs, DWORD* exitCode);
    // Start + Wait.
    bool Run(DWORD timeoutMs, DWORD* exitCode, const std::wstring& arguments = L"");
    DWORD ProcessId() const { return m_processId; }
    HANDLE Process() const { return m_process; }

    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    TempFolder m_folder;
    HANDLE m_process = nullptr;
    DWORD m_processId = 0;
};

// Reads one key of section "App" from an INI file; `fallback` when missing.
std::wstring ReadIniValue(const std::wstring& file, const wchar_t* key, const wchar_t* fallback = L"<missing>");
std::wstring ReadIniValueIn(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* fallback = L"<missing>");
