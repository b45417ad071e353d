#include <gtest/gtest.h>

#include <string>

#include "app/new_checker.h"
#include "base/block_pool.h"
#include "tests/support/test_http_server.h"
#include "tests/update/check_request.h"
#include "tests/update/schedule_cases.h"
#include "update/check_schedule.h"
#include "update/manifest_download.h"

namespace {

const char kManifest[] =
    "<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro latest-version=\"3.1.7\" name=\"Quorvel Pro\">"
    "<file size=\"5242880\">http://updates.quorvel.example/dl/q.exe</file></QuorvelPro></product></QuorvelNews>";

HttpResponse ManifestReply(const HttpRequest&) { return HttpResponse::Ok(kManifest, "text/xml"); }

long long OutstandingBlocks() {
    const PoolStats s = GetPoolStats();
    return s.handedOut - s.takenBack;
}

TEST(CheckForUpdate, AsksTheUpdateServerThroughTheSystemProxy) {
    TestHttpServer server(ManifestReply);
    UseProxy proxy(server.Address());
    CQVNewChecker checker;
    EXPECT_TRUE(checker.CheckForUpdate(0)) << "a first check goes past the schedule";
    ASSERT_EQ(server.RequestCount(), 1u);
    ExpectCheckRequest(server.Requests()[0]);
}

TEST(CheckForUpdate, MakesNoRequestWithinTwoDaysOfTheLastCheck) {
    TestHttpServer server(ManifestReply);
    UseProxy proxy(server.Address());
    CQVNewChecker checker;
    EXPECT_FALSE(checker.CheckForUpdate(CurrentTime() - 3600));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(RunUpdateCheck, FollowsTheTwoDaySchedule) {
    for (const ScheduleCase& c : kScheduleCases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server(ManifestReply);
        UseProxy proxy(server.Address());
        EXPECT_EQ(RunUpdateCheck(c.lastCheckTime, kScheduleNow, kCheckAddress, 5000), c.due);
        EXPECT_EQ(server.RequestCount(), c.due ? 1u : 0u);
    }
}

TEST(RunUpdateCheck, EndsSilentlyWhateverTheServerSendsAndCountsAsACheck) {
    struct Case {
        const char* what;
        HttpResponse response;
    };
    HttpResponse chunked = HttpResponse::Ok(kManifest, "text/xml");
    chunked.length = HttpResponse::Length::Chunked;
    HttpResponse cut = HttpResponse::Ok(kManifest, "text/xml");
    cut.cutAfter = 40;
    HttpResponse stall;
    stall.stall = true;
    const Case cases[] = {
        {"a valid manifest", HttpResponse::Ok(kManifest, "text/xml")},
        {"a 404 page", HttpResponse::Status(404, "Not Found", "<html><body>Not Found</body></html>")},
        {"a manifest with a bad version", HttpResponse::Ok("<QuorvelNews><product><QuorvelPro latest-version=\"2.x.1\">"
                                                           "<file>u</file></QuorvelPro></product></QuorvelNews>")},
        {"a chunked reply", chunked},
        {"a reply cut short", cut},
        {"a server that never answers", stall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse response = c.response;
        TestHttpServer server([response](const HttpRequest&) { return response; });
        UseProxy proxy(server.Address());
        const long long blocksBefore = OutstandingBlocks();
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(RunUpdateCheck(0, CurrentTime(), kCheckAddress, 1500));
        EXPECT_LT(GetTickCount64() - start, 6000u);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(OutstandingBlocks(), blocksBefore);
    }
}

TEST(RunUpdateCheck, EndsSilentlyWhenTheServerCannotBeReached) {
    UseProxy proxy(TestHttpServer::GoneAddress());
    EXPECT_TRUE(RunUpdateCheck(0, CurrentTime(), kCheckAddress, 1500));
}

}  // namespace
