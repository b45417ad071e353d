#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <set>
#include <string>

#include "tests/support/program_under_test.h"

namespace {

std::wstring ShippedExe() { return PackageDir() + L"\\RUZoridi.exe"; }

// Runs RUZoridi.exe from the program folder as its debugger and collects the
// modules it loads, by lower-case file name, as the debug events report
// them. A DLL loaded as a data file is no module and is not reported.
bool RunAndCollectModules(const ProgramFolder& program, DWORD timeoutMs, std::set<std::wstring>& modules,
                          DWORD& exitCode) {
    std::wstring commandLine = L"\"" + (program / L"RUZoridi.exe") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        program.path().c_str(), &startup, &info))
        return false;
    CloseHandle(info.hThread);
    const DWORD deadline = GetTickCount() + timeoutMs;
    bool exited = false;
    while (!exited) {
        const DWORD now = GetTickCount();
        DEBUG_EVENT event{};
        if (static_cast<LONG>(deadline - now) <= 0 || !WaitForDebugEvent(&event, deadline - now)) break;
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT: {
            wchar_t path[MAX_PATH + 8] = {};
            if (event.u.LoadDll.hFile) {
                if (GetFinalPathNameByHandleW(event.u.LoadDll.hFile, path, MAX_PATH, 0) == 0) path[0] = 0;
                CloseHandle(event.u.LoadDll.hFile);
            }
            std::wstring name = path[0] ? path : L"<unnamed module>";
            name = name.substr(name.find_last_of(L"\\/") + 1);
            std::transform(name.begin(), name.end(), name.begin(), towlower);
            modules.insert(name);
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to pass; any other exception is the program's own.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            exited = true;
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    if (!exited) TerminateProcess(info.hProcess, 1);
    DebugActiveProcessStop(info.dwProcessId);
    CloseHandle(info.hProcess);
    return exited;
}

// Most starts end at the two-day rule. Such a run reads Config.ini, loads the
// language DLL as a data file and ends: it must load no window, network, COM
// or version DLL, which would cost many times the run itself.
TEST(Package, RunSkippedByTheTwoDayRuleLoadsOnlyKernelAndRuntime) {
    ProgramFolder program;
    const std::string checkedAnHourAgo = std::to_string(_time64(nullptr) - 3600);
    ASSERT_TRUE(WriteFileBytes(program.ConfigPath(),
                               "[App]\r\nResourceDLL=QVRes_ENU.dll\r\nLastCheckTime=" + checkedAnHourAgo + "\r\n"));
    std::set<std::wstring> modules;
    DWORD exitCode = 1;
    ASSERT_TRUE(RunAndCollectModules(program, 60000, modules, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(modules.count(L"kernel32.dll"), 1u) << "the debug events name the modules";
    // The C runtime's clock reads the time zone, whose names Wine keeps in
    // tzres.dll, a module of resources only.
    const std::set<std::wstring> needed = {L"ntdll.dll", L"kernelbase.dll", L"kernel32.dll", L"msvcrt.dll",
                                           L"tzres.dll"};
    for (const std::wstring& module : modules) EXPECT_EQ(needed.count(module), 1u) << module;
}

TEST(Package, ExecutableCarriesItsApplicationManifest) {
    HMODULE exe = LoadLibraryExW(ShippedExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    const std::string manifest(data, SizeofResource(exe, found));
    FreeLibrary(exe);
    for (const char* needed : {"level=\"asInvoker\"", "uiAccess=\"false\"", "Microsoft.Windows.Common-Controls",
                               "version=\"6.0.0.0\"", "processorArchitecture=\"x86\""})
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
}

TEST(Package, ExecutableCarriesAVersionBlock) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(ShippedExe().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(ShippedExe().c_str(), 0, size, &block[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
