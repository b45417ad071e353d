#include "tests/support/test_http_server.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/program_under_test.h"

namespace {

long long Now() { return _time64(nullptr); }

// The update server answers nothing useful: the run goes past the schedule,
// fails quietly, and must still end cleanly.
struct RunSequence : ::testing::Test {
    TestHttpServer server{[](const HttpRequest&) { return HttpResponse::Status(404, "Not Found", "<html/>"); }};
    UseProxy proxy{server.Address()};
    ProgramFolder program;
};

TEST_F(RunSequence, FirstRunChecksStampsTheTimeAndWritesEveryKey) {
    ASSERT_TRUE(WriteFileBytes(program.ConfigPath(), "[App]\r\nWindowLeft=77\r\nTopMost=0\r\n"));
    DWORD exitCode = 1;
    const long long before = Now();
    ASSERT_TRUE(program.Run(60000, &exitCode, L"--unknown /x ignored"));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u);

    const long long stamped = _wtoi64(ReadIniValue(program.ConfigPath(), L"LastCheckTime").c_str());
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, Now());
    for (const wchar_t* key : {L"DefaultCopying", L"PlayFinishedSound", L"TopMost", L"FinishedSoundFile",
                               L"ResourceDLL", L"UI", L"MinimumToTray", L"WriteLog", L"CloseWindowAfterDone",
                               L"MaxIgnoreFailedFiles", L"CopyBufSize", L"LastCheckTime", L"AutoUpdate"})
        EXPECT_NE(ReadIniValue(program.ConfigPath(), key), L"<missing>") << key;
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"TopMost"), L"0");
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"WindowLeft"), L"77") << "another program's key survives";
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

}  // namespace
