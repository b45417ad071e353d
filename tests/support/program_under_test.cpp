#include "tests/support/program_under_test.h"

namespace {

void CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CopyTree(from + L"\\" + name, to + L"\\" + name);
        else CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

}  // namespace

std::wstring PackageDir() { return RUZ_PACKAGE_DIR; }

ProgramFolder::ProgramFolder(bool withLanguages) {
    CopyFileW((PackageDir() + L"\\RUZoridi.exe").c_str(), (m_folder / L"RUZoridi.exe").c_str(), FALSE);
    if (withLanguages) CopyTree(PackageDir() + L"\\Language", m_folder / L"Language");
}

ProgramFolder::~ProgramFolder() {
    if (m_process) {
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process, 1);
            WaitForSingleObject(m_process, 10000);
        }
        CloseHandle(m_process);
    }
}

bool ProgramFolder::Start(const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + (m_folder / L"RUZoridi.exe") + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, m_folder.path().c_str(),
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    if (m_process) CloseHandle(m_process);
    m_process = info.hProcess;
    m_processId = info.dwProcessId;
    return true;
}

bool ProgramFolder::Wait(DWORD timeoutMs, DWORD* exitCode) {
    if (!m_process) return false;
    if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 10000);
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    if (exitCode) *exitCode = code;
    return true;
}

bool ProgramFolder::Run(DWORD timeoutMs, DWORD* exitCode, const std::wstring& arguments) {
    return Start(arguments) && Wait(timeoutMs, exitCode);
}

std::wstring ReadIniValue(const std::wstring& file, const wchar_t* key, const wchar_t* fallback) {
    return ReadIniValueIn(file, L"App", key, fallback);
}

std::wstring ReadIniValueIn(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* fallback) {
    wchar_t buffer[4096] = {};
    GetPrivateProfileStringW(section, key, fallback, buffer, 4096, file.c_str());
    return buffer;
}
