#pragma once
// One started Windows program, owned: the process handle is closed, and a
// program that still runs is ended, when the owner goes away, so no test or
// tool leaves a process behind on any path.

#include <windows.h>

#include <string>

#include "base/handle.h"

class ProgramProcess {
public:
    ProgramProcess() = default;
    ~ProgramProcess() { End(); }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Starts `executable` with `arguments` in `folder` (environment
    // inherited) and returns at once. A program started before is ended.
    bool Start(const std::wstring& executable, const std::wstring& arguments, const std::wstring& folder);
    // Waits for the program to end; false when it did not within `timeoutMs`
    // (it is then ended) or none was started.
    bool Wait(DWORD timeoutMs, DWORD* exitCode);
    // Ends the program if it still runs; true when it had to.
    bool End();
    bool Running() const;

    HANDLE Handle() const { return m_process.get(); }
    DWORD Id() const { return m_id; }

private:
    CKernelHandle m_process;
    DWORD m_id = 0;
};
