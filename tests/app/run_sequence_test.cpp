// The run sequence of the shipped program: one check per start, then the
// stamp of the check time into a freshly read Config.ini.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/program_under_test.h"
#include "tests/support/update_server.h"
#include "tests/support/user_driver.h"

namespace {

long long Now() { return _time64(nullptr); }

// The update server answers nothing useful unless a test says otherwise: the
// run goes past the schedule, fails quietly, and must still end cleanly.
struct RunSequence : ::testing::Test {
    ScriptedUpdateServer server;
    ProgramFolder program;
};

TEST_F(RunSequence, FirstRunChecksStampsTheTimeAndWritesEveryKey) {
    ASSERT_TRUE(WriteFileBytes(program.ConfigPath(), "[App]\r\nWindowLeft=77\r\nTopMost=0\r\n"));
    DWORD exitCode = 1;
    const long long before = Now();
    ASSERT_TRUE(program.Run(60000, &exitCode, L"--unknown /x ignored"));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u);

    EXPECT_TRUE(StampedSince(program.ConfigPath(), before));
    for (const wchar_t* key : {L"DefaultCopying", L"PlayFinishedSound", L"TopMost", L"FinishedSoundFile",
                               L"ResourceDLL", L"UI", L"MinimumToTray", L"WriteLog", L"CloseWindowAfterDone",
                               L"MaxIgnoreFailedFiles", L"CopyBufSize", L"LastCheckTime", L"AutoUpdate"})
        EXPECT_NE(ReadIniValue(program.ConfigPath(), key), L"<missing>") << key;
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"TopMost"), L"0");
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"WindowLeft"), L"77") << "a key the checker does not know stays";
}

TEST_F(RunSequence, RunWithinTwoDaysLeavesServerAndStampAlone) {
    const std::string recent = std::to_string(Now() - 3600);
    ASSERT_TRUE(WriteFileBytes(program.ConfigPath(), "[App]\r\nLastCheckTime=" + recent + "\r\n"));
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"LastCheckTime"), std::wstring(recent.begin(), recent.end()));
}

// The main program shares Config.ini and may save it at any time, also while
// the checker's question waits for an answer. The stamp must not put back
// what the checker read at its start.
TEST_F(RunSequence, ValuesWrittenByAnotherProgramDuringTheCheckSurviveTheStamp) {
    struct Change {
        const wchar_t* key;
        const wchar_t* atStart;
        const wchar_t* meanwhile;
    };
    const Change changes[] = {
        {L"MaxIgnoreFailedFiles", L"1000", L"77"},
        {L"TopMost", L"1", L"0"},
        {L"ResourceDLL", L"QVRes_ENU.dll", L"QVRes_DEU.dll"},
    };
    ASSERT_TRUE(program.InstallQuorvel(L"Quorvel_3_1_0_0.exe"));
    for (const Change& change : changes)
        ASSERT_TRUE(WritePrivateProfileStringW(L"App", change.key, change.atStart, program.ConfigPath().c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"App", L"LastCheckTime", L"0", program.ConfigPath().c_str()));
    server.Announce("3.2.0");
    const long long before = Now();
    ASSERT_TRUE(program.Start());

    const UserDriver user = program.User();
    HWND question = user.WaitForMessageBox();
    ASSERT_NE(question, nullptr);
    for (const Change& change : changes)
        ASSERT_TRUE(WritePrivateProfileStringW(L"App", change.key, change.meanwhile, program.ConfigPath().c_str()));
    // Written through to the file now, not when this process's profile cache is flushed.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, program.ConfigPath().c_str());
    PressButton(question, IDNO);

    DWORD exitCode = 1;
    ASSERT_TRUE(program.Wait(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(StampedSince(program.ConfigPath(), before));
    for (const Change& change : changes)
        EXPECT_EQ(ReadIniValue(program.ConfigPath(), change.key), change.meanwhile) << change.key;
}

}  // namespace
