#include <gtest/gtest.h>

#include <string>

#include "app/new_checker.h"
#include "base/block_pool.h"
#include "tests/support/test_http_server.h"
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
    const HttpRequest r = server.Requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "http://updates.quorvel.example/go.php?type=check&update=Quorvel");
    EXPECT_EQ(r.Header("user-agent"), "Quorvel Checker");
}

TEST(CheckForUpdate, MakesNoRequestWithinTwoDaysOfTheLastCheck) {
    TestHttpServer server(ManifestReply);
    UseProxy proxy(server.Address());
    CQVNewChecker checker;
    EXPECT_FALSE(checker.CheckForUpdate(CurrentTime() - 3600));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(RunUpdateCheck, FollowsTheTwoDaySchedule) {
    const int64_t now = 1765500000;
    const int64_t day = 86400;
    struct Case {
        const char* what;
        int64_t lastCheckTime;
        bool request;
    };
    const Case cases[] = {
        {"172799 s ago", now - 172799, false},
        {"172800 s ago", now - 172800, true},
        {"three days in the future", now + 3 * day, true},
        {"one day in the future", now + day, false},
        {"never checked", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server(ManifestReply);
        UseProxy proxy(server.Address());
        EXPECT_EQ(RunUpdateCheck(c.lastCheckTime, now, kCheckAddress, 5000), c.request);
        EXPECT_EQ(server.RequestCount(), c.request ? 1u : 0u);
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
    std::string address;
    {
        TestHttpServer gone(ManifestReply);
        address = gone.Address();
    }
    UseProxy proxy(address);
    EXPECT_TRUE(RunUpdateCheck(0, CurrentTime(), kCheckAddress, 1500));
}

}  // namespace
