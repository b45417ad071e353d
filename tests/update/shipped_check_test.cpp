// The shipped RUZoridi.exe, unchanged, run from a scratch folder with WinINet's
// proxy pointing at the scripted server: what the server receives and what
// lands in Config.ini are all a test can see of a check, since it fails
// silently.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "tests/support/program_under_test.h"
#include "tests/support/test_http_server.h"
#include "tests/update/check_request.h"

namespace {

// A release older than anything installed: the decision shows nothing (and
// there is no Quorvel.exe in the scratch folder either).
const char kManifest[] =
    "<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro latest-version=\"0.0.1\" name=\"Quorvel Pro\">"
    "<file size=\"5\">http://updates.quorvel.example/dl/q.exe</file></QuorvelPro></product></QuorvelNews>";

long long StampIn(const ProgramFolder& program) {
    return _wtoi64(ReadIniValue(program.ConfigPath(), L"LastCheckTime", L"-1").c_str());
}

TEST(ShippedChecker, ChecksOnceAndStampsThenStaysQuietForTwoDays) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::Ok(kManifest, "text/xml"); });
    UseProxy proxy(server.Address());  // before Start: the program inherits it
    ProgramFolder program;

    const long long before = _time64(nullptr);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode));
    const long long after = _time64(nullptr);
    EXPECT_EQ(exitCode, 0u);
    ASSERT_EQ(server.RequestCount(), 1u);
    ExpectCheckRequest(server.Requests()[0]);
    const std::wstring stamp = ReadIniValue(program.ConfigPath(), L"LastCheckTime");
    EXPECT_GE(StampIn(program), before);
    EXPECT_LE(StampIn(program), after);

    exitCode = 1;
    ASSERT_TRUE(program.Run(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u) << "the second run, within two days, makes no request";
    EXPECT_EQ(ReadIniValue(program.ConfigPath(), L"LastCheckTime"), stamp) << "and leaves the stamp alone";
}

TEST(ShippedChecker, EndsTheCheckWhenTheServerNeverAnswers) {
    TestHttpServer server([](const HttpRequest&) {
        HttpResponse r;
        r.stall = true;
        return r;
    });
    UseProxy proxy(server.Address());
    ProgramFolder program;

    const ULONGLONG start = GetTickCount64();
    const long long before = _time64(nullptr);
    DWORD exitCode = 1;
    ASSERT_TRUE(program.Run(3 * RUZ_NET_TIMEOUT_MS, &exitCode)) << "the process must end on its own";
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_GE(elapsed, static_cast<ULONGLONG>(RUZ_NET_TIMEOUT_MS) - 1000) << "it waited for the time-out";
    EXPECT_GE(StampIn(program), before) << "a failed check still counts as a check";
}

}  // namespace
