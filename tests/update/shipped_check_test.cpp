// The shipped RUZoridi.exe, unchanged, run from a scratch folder with WinINet's
// proxy pointing at the scripted server: what the server receives and what
// lands in Config.ini are all a test can see of a check, since it fails
// silently.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/support/program_under_test.h"
#include "tests/support/update_server.h"

namespace {

TEST(ShippedChecker, ChecksOnceAndStampsThenStaysQuietForTwoDays) {
    ScriptedUpdateServer server;  // before Start: the program inherits its proxy
    // A release older than anything installed: the decision shows nothing (and
    // there is no Quorvel.exe in the scratch folder either).
    server.Announce("0.0.1");
    ProgramFolder program;

    const long long before = _time64(nullptr);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    ASSERT_EQ(server.RequestCount(), 1u);
    ExpectCheckRequest(server.Requests()[0]);
    EXPECT_TRUE(StampedSince(program.ConfigPath(), before));
    const std::wstring stamp = ReadIniValue(program.ConfigPath(), L"LastCheckTime");

    exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u) << "the second run, within two days, makes no request";
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"LastCheckTime"), stamp) << "and leaves the stamp alone";
}

TEST(ShippedChecker, EndsTheCheckWhenTheServerNeverAnswers) {
    ScriptedUpdateServer server;
    server.Route(kCheckUrl, HttpResponse::Stalled());
    ProgramFolder program;

    const ULONGLONG start = GetTickCount64();
    const long long before = _time64(nullptr);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(3 * RUZ_NET_TIMEOUT_MS, &exitCode)) << "the process must end on its own";
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_GE(elapsed, static_cast<ULONGLONG>(RUZ_NET_TIMEOUT_MS) - 1000) << "it waited for the time-out";
    EXPECT_TRUE(StampedSince(program.ConfigPath(), before)) << "a failed check still counts as a check";
}

}  // namespace
