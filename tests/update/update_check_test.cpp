/*
 * Tests the update check against ScriptedUpdateServer: the schedule decides whether any request is
 * made, and a check that does run ends quietly whatever reply comes back. Each case builds its own
 * server and counts the requests it received; the schedule table comes from schedule_cases.h, and
 * the pool balance shows that no string block is left behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/new_checker.h"
#include "base/block_pool.h"
#include "tests/support/test_http_server.h"
#include "tests/support/update_server.h"
#include "tests/update/schedule_cases.h"
#include "update/check_schedule.h"
#include "update/manifest_download.h"

namespace {

// The same pool difference as in the manifest reader tests.
long long OutstandingBlocks() {
    const PoolStats s = GetPoolStats();
    return s.handedOut - s.takenBack;
}

TEST(CheckForUpdate, AsksTheUpdateServerThroughTheSystemProxy) {
    ScriptedUpdateServer server;
    server.Announce("3.1.7");
    CQVNewChecker checker;
    // A last check time of 0 means never checked, so the check is due.
    EXPECT_TRUE(checker.CheckForUpdate(0)) << "a first check goes past the schedule";
    ASSERT_EQ(server.RequestCount(), 1u);
    ExpectCheckRequest(server.Requests()[0]);
}

TEST(CheckForUpdate, MakesNoRequestWithinTwoDaysOfTheLastCheck) {
    ScriptedUpdateServer server;
    server.Announce("3.1.7");
    CQVNewChecker checker;
    // An hour ago is within two days, so no request is made.
    EXPECT_FALSE(checker.CheckForUpdate(CurrentTime() - 3600));
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(RunUpdateCheck, FollowsTheTwoDaySchedule) {
    for (const ScheduleCase& c : kScheduleCases) {
        SCOPED_TRACE(c.what);
        ScriptedUpdateServer server;
        server.Announce("3.1.7");
        // The fixed kScheduleNow keeps the results independent of the clock; 172800 s, two days of
        // 86400, is the first due offset, in the past and in the future alike.
        EXPECT_EQ(RunUpdateCheck(c.lastCheckTime, kScheduleNow, kCheckAddress, 5000), c.due);
        EXPECT_EQ(server.RequestCount(), c.due ? 1u : 0u);
    }
}

TEST(RunUpdateCheck, EndsSilentlyWhateverTheServerSendsAndCountsAsACheck) {
    const HttpResponse manifest = HttpResponse::Ok(UpdateManifest("3.1.7"), "text/xml");
    struct Case {
        const char* what;
        HttpResponse response;
    };
    const Case cases[] = {
        {"a valid manifest", manifest},
        {"a 404 page", HttpResponse::Status(404, "Not Found", "<html><body>Not Found</body></html>")},
        {"a manifest with a bad version", HttpResponse::Ok("<QuorvelNews><product><QuorvelPro latest-version=\"2.x.1\">"
                                                           "<file>u</file></QuorvelPro></product></QuorvelNews>")},
        {"a chunked reply", manifest.WithLength(HttpResponse::Length::Chunked)},
        {"a reply cut short", manifest.CutAfter(40)},
        {"a server that never answers", HttpResponse::Stalled()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUpdateServer server;
        server.Route(kCheckUrl, c.response);
        const long long blocksBefore = OutstandingBlocks();
        const ULONGLONG start = GetTickCount64();
        // True for every reply, including a stalled one, which must still end within the 6000 ms
        // checked next.
        EXPECT_TRUE(RunUpdateCheck(0, CurrentTime(), kCheckAddress, 1500));
        EXPECT_LT(GetTickCount64() - start, 6000u);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(OutstandingBlocks(), blocksBefore);
    }
}

TEST(RunUpdateCheck, EndsSilentlyWhenTheServerCannotBeReached) {
    // The proxy points where nothing listens, yet the check still counts as done.
    UseProxy proxy(AddressWithNoServer());
    EXPECT_TRUE(RunUpdateCheck(0, CurrentTime(), kCheckAddress, 1500));
}

}  // namespace
