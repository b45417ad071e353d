// The language step as the shipped program takes it at start-up.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "resources/languages/language_ids.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_server.h"
#include "tests/support/user_driver.h"

namespace {

// Whatever the program might send goes to the scripted update server, so a
// run that wrongly went on to the update check shows up in its requests.
struct ShippedProgram : ::testing::Test {
    ScriptedUpdateServer server;
};

TEST_F(ShippedProgram, WithoutLanguageFolderShowsTheFixedMessageAndEndsWithoutCheck) {
    struct Case {
        const char* what;
        const char* config;  // null: no Config.ini
    };
    const Case cases[] = {
        {"an old stamp in Config.ini", "[App]\r\nResourceDLL=QVRes_ENU.dll\r\nLastCheckTime=1234567\r\n"},
        {"no Config.ini", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder program(false);
        if (c.config) {
            ASSERT_TRUE(WriteFileBytes(program.ConfigPath(), c.config));
        }
        ASSERT_TRUE(program.Start());

        const UserDriver user = program.User();
        HWND box = user.WaitForMessageBox();
        ASSERT_NE(box, nullptr) << "the message box appears";
        EXPECT_EQ(MessageBoxText(box), kNoLanguageMessage);
        EXPECT_TRUE(PressButton(box, IDOK));

        DWORD exitCode = 1;
        ASSERT_TRUE(program.Wait(30000, &exitCode)) << "ends once the message is dismissed";
        EXPECT_EQ(exitCode, 0u);
        std::string config;
        if (c.config) {
            ASSERT_TRUE(ReadFileBytes(program.ConfigPath(), config));
            EXPECT_EQ(config, c.config) << "no stamp, no other change";
        } else {
            EXPECT_FALSE(FileExists(program.ConfigPath())) << "nothing written";
        }
    }
    EXPECT_EQ(server.RequestCount(), 0u) << "no update check ran";
}

// The language that sorts first among the shipped DLLs, by code units.
std::wstring FirstShippedLanguageFile() {
    std::wstring firstName, firstFile;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((PackageDir() + L"\\Language\\*.dll").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return L"";
    do {
        HMODULE module = LoadLibraryExW((PackageDir() + L"\\Language\\" + entry.cFileName).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE);
        if (!module) continue;
        wchar_t name[129] = {};
        LoadStringW(module, IDS_LANGUAGE_NAME, name, 129);
        FreeLibrary(module);
        // std::wstring compares wchar_t, an unsigned 16-bit unit here.
        if (name[0] && (firstFile.empty() || std::wstring(name) < firstName)) {
            firstName = name;
            firstFile = entry.cFileName;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return firstFile;
}

TEST_F(ShippedProgram, MissingConfiguredDllFallsBackToTheFirstLanguageWithoutAMessage) {
    const std::wstring expected = FirstShippedLanguageFile();
    ASSERT_FALSE(expected.empty());
    ProgramFolder program;
    // Checked an hour ago: the run stays inside the two-day schedule.
    const long long recent = _time64(nullptr) - 3600;
    ASSERT_TRUE(WriteFileBytes(program.ConfigPath(), "[App]\r\nResourceDLL=QVRes_Missing.dll\r\nLastCheckTime=" +
                                                         std::to_string(recent) + "\r\n"));
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode)) << "ends on its own: no message box waits for an answer";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"ResourceDLL"), expected);
    EXPECT_EQ(StoredCheckTime(program.ConfigPath()), recent) << "the fallback is saved with the stamp as it was";
    EXPECT_EQ(server.RequestCount(), 0u) << "no update check ran";
}

}  // namespace
