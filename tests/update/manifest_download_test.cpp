#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "base/handle.h"
#include "tests/support/test_http_server.h"
#include "tests/support/update_server.h"
#include "tests/support/wininet_spy.h"
#include "update/manifest_download.h"

namespace {

// Short enough to keep a stalled server from slowing the suite, long enough
// for a loopback answer under a loaded machine.
constexpr DWORD kTestTimeoutMs = 1500;
// A time-out no test here waits for.
constexpr DWORD kNoTimeoutMs = 600000;
// Longer than any fetch here takes, its time-outs included: a fetch still
// running by then waits for something that will not come.
constexpr DWORD kFetchBoundMs = 40000;

// A manifest's reply, whatever its body.
HttpResponse Xml(std::string body) { return HttpResponse::Ok(std::move(body), "text/xml"); }

struct Outcome {
    bool fetched = false;
    std::string text;
    ULONGLONG elapsedMs = 0;
    std::vector<HttpRequest> requests;
};

// Serves `respond` on a loopback server reached as WinINet's proxy, and
// fetches the check address from it on a thread of its own, so that a fetch
// that never ends fails the test instead of holding it. Whatever the fetch
// got, its three handles must be closed, request first, and its bytes kept
// only on success. Once the download object is gone, an answering server
// sees its connections closed; stopping the server frees a fetch that still
// waits.
Outcome FetchFrom(TestHttpServer::Handler respond, DWORD timeoutMs = kTestTimeoutMs, bool serverAnswers = true) {
    auto server = std::make_unique<TestHttpServer>(std::move(respond));
    UseProxy proxy(server->Address());
    WinInetSpy wininet;
    Outcome o;
    bool zeroAfterBytes = false;
    bool bytesOnlyOnSuccess = false;
    CKernelHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread fetcher([&] {
        const ULONGLONG start = GetTickCount64();
        {
            CManifestDownload download;
            o.fetched = download.Fetch(kCheckAddress, timeoutMs);
            bytesOnlyOnSuccess = o.fetched == (download.Text() != nullptr);
            if (o.fetched) {
                o.text.assign(download.Text(), download.Length());
                zeroAfterBytes = download.Text()[download.Length()] == '\0';
            }
        }
        o.elapsedMs = GetTickCount64() - start;
        SetEvent(done.get());
    });
    const bool finished = WaitForSingleObject(done.get(), kFetchBoundMs) == WAIT_OBJECT_0;
    const bool connectionsClosed = finished && serverAnswers && server->WaitForConnectionsClosed(5000);
    o.requests = server->Requests();
    server.reset();
    fetcher.join();

    EXPECT_TRUE(finished) << "the fetch still waited after " << kFetchBoundMs << " ms";
    EXPECT_EQ(wininet.Closes(), "rci") << "request, connection, internet handle: each closed once, in that order";
    EXPECT_TRUE(bytesOnlyOnSuccess) << "a failed fetch keeps no bytes";
    if (o.fetched) {
        EXPECT_TRUE(zeroAfterBytes) << "a zero byte follows the bytes";
    }
    if (serverAnswers) {
        EXPECT_TRUE(connectionsClosed) << "the server saw its connections closed";
    }
    return o;
}

TEST(ManifestDownload, AsksForTheCheckAddressAsTheChecker) {
    const Outcome o = FetchFrom(AnswerEveryRequest(Xml("<x/>")));
    ASSERT_TRUE(o.fetched);
    ASSERT_EQ(o.requests.size(), 1u);
    ExpectCheckRequest(o.requests[0]);
}

TEST(ManifestDownload, AcceptsOnlyWhatTheContentLengthRulesAllow) {
    const std::string big = PatternBytes(1048575);
    const std::string tooBig = PatternBytes(1048576);
    struct Case {
        const char* what;
        HttpResponse response;
        bool fetched;
        std::string text;  // when fetched
    };
    const Case cases[] = {
        {"a small manifest", HttpResponse::Ok("<QuorvelNews/>"), true, "<QuorvelNews/>"},
        {"one byte", HttpResponse::Ok("x"), true, "x"},
        {"length 0", HttpResponse::Ok(""), false, ""},
        {"length 1048575, read in pieces", HttpResponse::Ok(big), true, big},
        {"length 1048576", HttpResponse::Ok(tooBig), false, ""},
        {"length 1048576 announced, fewer sent", Xml("abc").AnnouncingLength(1048576), false, ""},
        {"no Content-Length, body until close", Xml("<QuorvelNews/>").WithLength(HttpResponse::Length::None), false,
         ""},
        {"chunked", Xml("<QuorvelNews/>").WithLength(HttpResponse::Length::Chunked), false, ""},
        {"length text not a number", Xml("abc").WithLengthText("abc"), false, ""},
        {"negative length", Xml("abc").WithLengthText("-3"), false, ""},
        {"length text too long for 64 bytes", Xml("abc").WithLengthText(std::string(40, '0') + "3"), false, ""},
        {"a 404 page with a length", HttpResponse::Status(404, "Not Found", "<html>gone</html>"), true,
         "<html>gone</html>"},
        {"a 500 page with a length", HttpResponse::Status(500, "Server Error", "oops"), true, "oops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = FetchFrom(AnswerEveryRequest(c.response));
        EXPECT_EQ(o.fetched, c.fetched);
        if (o.fetched && c.fetched) {
            EXPECT_TRUE(o.text == c.text) << "got " << o.text.size() << " bytes";
        }
        EXPECT_EQ(o.requests.size(), 1u);
    }
}

TEST(ManifestDownload, ReadsNoFurtherThanTheAnnouncedLength) {
    // WinINet ends a plain body at its Content-Length by itself, but not a
    // chunked one. This server announces 10 bytes, sends 15 in one chunk and
    // holds back that chunk's end: a fetch that asked for more than the 10
    // would wait for it.
    HttpResponse more =
        Xml("0123456789extra").WithLength(HttpResponse::Length::Chunked).HeldAfter(std::strlen("f\r\n0123456789extra"));
    more.headers.emplace_back("Content-Length", "10");
    const Outcome o = FetchFrom(AnswerEveryRequest(more), kNoTimeoutMs, false);
    EXPECT_TRUE(o.fetched);
    EXPECT_EQ(o.text, "0123456789");
}

TEST(ManifestDownload, EndsWhenTheServerClosesBeforeTheAnnouncedLength) {
    const Outcome o = FetchFrom(AnswerEveryRequest(Xml(PatternBytes(5000)).AnnouncingLength(20000)), 30000);
    EXPECT_FALSE(o.fetched);
    EXPECT_LT(o.elapsedMs, 10000u) << "a closed connection ends the check at once, not after the time-out";
}

TEST(ManifestDownload, EndsWithinTheTimeOutWhenTheServerFallsSilent) {
    struct Case {
        const char* what;
        HttpResponse response;
    };
    const Case cases[] = {{"no answer at all", HttpResponse::Stalled()},
                          {"silent in the middle of the body", HttpResponse::Ok(PatternBytes(20000)).HeldAfter(3000)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = FetchFrom(AnswerEveryRequest(c.response), kTestTimeoutMs, false);
        EXPECT_FALSE(o.fetched);
        EXPECT_EQ(o.requests.size(), 1u);
        EXPECT_LT(o.elapsedMs, 4 * kTestTimeoutMs) << "took " << o.elapsedMs << " ms";
    }
}

TEST(ManifestDownload, FollowsARedirect) {
    const Outcome o = FetchFrom([](const HttpRequest& r) {
        if (r.url == kCheckUrl) return HttpResponse::Redirect("http://mirror.quorvel.example/news.xml");
        return Xml("<QuorvelNews/>");
    });
    EXPECT_TRUE(o.fetched);
    EXPECT_EQ(o.text, "<QuorvelNews/>");
    ASSERT_EQ(o.requests.size(), 2u);
    EXPECT_EQ(o.requests[1].url, "http://mirror.quorvel.example/news.xml");
    EXPECT_EQ(o.requests[1].Header("user-agent"), kCheckUserAgent);
}

TEST(ManifestDownload, FailsWhenNothingListens) {
    UseProxy proxy(AddressWithNoServer());
    WinInetSpy wininet;
    {
        CManifestDownload download;
        EXPECT_FALSE(download.Fetch(kCheckAddress, kTestTimeoutMs));
        EXPECT_EQ(download.Text(), nullptr);
    }
    EXPECT_EQ(wininet.Closes(), "rci");
}

}  // namespace
