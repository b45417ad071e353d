/*
 * Owns one child process: Start launches it after ending any earlier one, Wait waits for it and
 * reads its exit code, and End terminates it with exit code 1. A Wait that times out ends the
 * process, so no process is left running past a failed wait.
 */
#include "tests/support/program_process.h"

namespace {

// TerminateProcess only starts the end; the process is gone once its handle
// is signalled, well within this.
constexpr DWORD kEndWaitMs = 10000;

}  // namespace

bool ProgramProcess::Start(const std::wstring& executable, const std::wstring& arguments, const std::wstring& folder) {
    End();
    // The executable is quoted so spaces in its path do not split it; CreateProcessW may write
    // into the command line, so a writable buffer is passed.
    std::wstring commandLine = L"\"" + executable + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return false;
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    m_process.reset(info.hProcess);
    m_id = info.dwProcessId;
    return true;
}

bool ProgramProcess::Running() const {
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

bool ProgramProcess::Wait(DWORD timeoutMs, DWORD* exitCode) {
    if (!m_process) return false;
    // A failed wait is treated like a time-out: the process is ended and false returned.
    if (WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) {
        End();
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_process.get(), &code);
    if (exitCode) *exitCode = code;
    return true;
}

bool ProgramProcess::End() {
    // False when nothing runs, including a process that has already exited.
    if (!Running()) return false;
    TerminateProcess(m_process.get(), 1);
    WaitForSingleObject(m_process.get(), kEndWaitMs);
    return true;
}
