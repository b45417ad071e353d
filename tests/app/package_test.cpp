#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
#ifdef RUZ_CHECKED_BUILD
    GTEST_SKIP() << "the checked build's stack protector loads ADVAPI32 at start; the release build ships";
#endif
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

// The executable's manifest as Windows reads it: an activation context made
// from the manifest resource, asked for each setting. A manifest Windows
// cannot read fails here as it would stop the program from starting.
class ManifestContext {
public:
    ManifestContext() {
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = m_exe.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);
        m_context = CreateActCtxW(&request);
    }
    ~ManifestContext() {
        if (valid()) ReleaseActCtx(m_context);
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    bool valid() const { return m_context != INVALID_HANDLE_VALUE; }
    // A windowsSettings value; "<absent>" when that namespace has no such element.
    std::wstring Setting(const wchar_t* ns, const wchar_t* name) const {
        wchar_t value[256] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, m_context, ns, name, value, 256, &written)) return L"<absent>";
        return value;
    }
    // The raw answer of QueryActCtxW for one class of information.
    std::string Query(ULONG infoClass, DWORD index = 0) const {
        std::string info(4096, '\0');
        SIZE_T written = 0;
        if (!QueryActCtxW(0, m_context, index ? &index : nullptr, infoClass, &info[0], info.size(), &written))
            return "";
        info.resize(written);
        return info;
    }

private:
    std::wstring m_exe = ShippedExe();
    HANDLE m_context = INVALID_HANDLE_VALUE;
};

TEST(Package, ManifestAsksForTheInvokersRightsOnly) {
    ManifestContext manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    const std::string info = manifest.Query(RunlevelInformationInActivationContext);
    ASSERT_GE(info.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
    const auto* level = reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(info.data());
    EXPECT_EQ(level->RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level->UiAccess, 0u);
}

TEST(Package, ManifestBindsVersion6OfTheCommonControls) {
    ManifestContext manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    // Assembly 1 is the program itself, 2 its one dependency.
    const std::string info = manifest.Query(AssemblyDetailedInformationInActivationContext, 2);
    ASSERT_GE(info.size(), sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION));
    const auto* assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(info.data());
    ASSERT_NE(assembly->lpAssemblyEncodedAssemblyIdentity, nullptr);
    const std::wstring identity = assembly->lpAssemblyEncodedAssemblyIdentity;
    EXPECT_EQ(identity.rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u) << identity;
    EXPECT_NE(identity.find(L"version=\"6."), std::wstring::npos) << identity;
    EXPECT_NE(identity.find(L"processorArchitecture=\"x86\""), std::wstring::npos) << identity;
}

TEST(Package, ManifestNamesWindows7To11AsSupported) {
    ManifestContext manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    const std::string info = manifest.Query(CompatibilityInformationInActivationContext);
    ASSERT_GE(info.size(), sizeof(DWORD));
    DWORD count = 0;
    std::memcpy(&count, info.data(), sizeof count);
    EXPECT_EQ(count, 4u);
    // The element layout differs between SDKs (a later one added a field),
    // so each system's identifier is looked for in the whole answer.
    struct Case {
        const char* system;
        GUID id;
    };
    const Case cases[] = {
        {"Windows 7", {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
        {"Windows 8", {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
        {"Windows 8.1", {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
        {"Windows 10 and 11", {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
    };
    for (const Case& c : cases) {
        const std::string id(reinterpret_cast<const char*>(&c.id), sizeof c.id);
        EXPECT_NE(info.find(id), std::string::npos) << c.system;
    }
}

TEST(Package, ManifestAsksForPerMonitorV2DpiAndSystemDpiBeforeThat) {
    ManifestContext manifest;
    ASSERT_TRUE(manifest.valid()) << GetLastError();
    struct Case {
        const wchar_t* ns;
        const wchar_t* name;
        const wchar_t* value;
    };
    // Windows 10 1607 and later read dpiAwareness and take the first value
    // they know; earlier ones read dpiAware.
    const Case cases[] = {
        {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2, System"},
        {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true"},
    };
    for (const Case& c : cases) EXPECT_EQ(manifest.Setting(c.ns, c.name), c.value) << c.name;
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
