#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_http_server.h"
#include "update/manifest_download.h"

namespace {

// Short enough to keep a stalled server from slowing the suite, long enough
// for a loopback answer under a loaded machine.
constexpr DWORD kTestTimeoutMs = 1500;

std::string Bytes(size_t count) {
    std::string s(count, 'x');
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

struct Outcome {
    bool fetched;
    std::string text;
    ULONGLONG elapsedMs;
};

// Fetches through the server as WinINet's proxy. Once the download object
// is gone its handles are closed, which the server sees as its connections
// closing (a server that holds its answer back sees nothing until it stops).
Outcome FetchFrom(TestHttpServer& server, const wchar_t* address = kCheckAddress, DWORD timeoutMs = kTestTimeoutMs,
                  bool serverAnswers = true) {
    UseProxy proxy(server.Address());
    Outcome o{};
    const ULONGLONG start = GetTickCount64();
    {
        CManifestDownload download;
        o.fetched = download.Fetch(address, timeoutMs);
        if (o.fetched) {
            o.text.assign(download.Text(), download.Length());
            EXPECT_EQ(download.Text()[download.Length()], '\0') << "a zero byte follows the bytes";
        } else {
            EXPECT_EQ(download.Text(), nullptr) << "a failed fetch keeps no bytes";
        }
    }
    o.elapsedMs = GetTickCount64() - start;
    if (serverAnswers) {
        EXPECT_TRUE(server.WaitForConnectionsClosed(5000)) << "the handles are closed";
    }
    return o;
}

HttpResponse Announcing(const std::string& body, long long announced) {
    HttpResponse r = HttpResponse::Ok(body, "text/xml");
    r.length = HttpResponse::Length::Announce;
    r.announcedLength = announced;
    return r;
}

HttpResponse LengthText(const std::string& body, const std::string& text) {
    HttpResponse r = HttpResponse::Ok(body, "text/xml");
    r.length = HttpResponse::Length::Text;
    r.lengthText = text;
    return r;
}

HttpResponse Unannounced(const std::string& body, HttpResponse::Length how) {
    HttpResponse r = HttpResponse::Ok(body, "text/xml");
    r.length = how;
    return r;
}

TEST(ManifestDownload, AsksForTheCheckAddressAsTheChecker) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::Ok("<x/>", "text/xml"); });
    ASSERT_TRUE(FetchFrom(server).fetched);
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpRequest r = server.Requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url, "http://updates.quorvel.example/go.php?type=check&update=Quorvel");
    EXPECT_EQ(r.host, "updates.quorvel.example");
    EXPECT_EQ(r.pathAndQuery, "/go.php?type=check&update=Quorvel");
    EXPECT_EQ(r.Header("user-agent"), "Quorvel Checker");
}

TEST(ManifestDownload, AcceptsOnlyWhatTheContentLengthRulesAllow) {
    const std::string big = Bytes(1048575);
    const std::string tooBig = Bytes(1048576);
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
        {"length 1048576 announced, fewer sent", Announcing("abc", 1048576), false, ""},
        {"no Content-Length, body until close", Unannounced("<QuorvelNews/>", HttpResponse::Length::None), false, ""},
        {"chunked", Unannounced("<QuorvelNews/>", HttpResponse::Length::Chunked), false, ""},
        {"length text not a number", LengthText("abc", "abc"), false, ""},
        {"negative length", LengthText("abc", "-3"), false, ""},
        {"length text too long for 64 bytes", LengthText("abc", std::string(40, '0') + "3"), false, ""},
        {"more bytes than announced", Announcing("0123456789extra", 10), true, "0123456789"},
        {"a 404 page with a length", HttpResponse::Status(404, "Not Found", "<html>gone</html>"), true,
         "<html>gone</html>"},
        {"a 500 page with a length", HttpResponse::Status(500, "Server Error", "oops"), true, "oops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResponse response = c.response;
        TestHttpServer server([response](const HttpRequest&) { return response; });
        const Outcome o = FetchFrom(server);
        EXPECT_EQ(o.fetched, c.fetched);
        if (o.fetched && c.fetched) {
            EXPECT_TRUE(o.text == c.text) << "got " << o.text.size() << " bytes";
        }
        EXPECT_EQ(server.RequestCount(), 1u);
    }
}

TEST(ManifestDownload, EndsWhenTheServerClosesBeforeTheAnnouncedLength) {
    TestHttpServer server([](const HttpRequest&) { return Announcing(Bytes(5000), 20000); });
    const Outcome o = FetchFrom(server, kCheckAddress, 30000);
    EXPECT_FALSE(o.fetched);
    EXPECT_LT(o.elapsedMs, 10000u) << "a closed connection ends the check at once, not after the time-out";
}

TEST(ManifestDownload, EndsWithinTheTimeOutWhenTheServerNeverAnswers) {
    TestHttpServer server([](const HttpRequest&) {
        HttpResponse r;
        r.stall = true;
        return r;
    });
    const Outcome o = FetchFrom(server, kCheckAddress, kTestTimeoutMs, false);
    EXPECT_FALSE(o.fetched);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_LT(o.elapsedMs, 4 * kTestTimeoutMs) << "took " << o.elapsedMs << " ms";
}

TEST(ManifestDownload, EndsWithinTheTimeOutWhenTheBodyStalls) {
    TestHttpServer server([](const HttpRequest&) {
        HttpResponse r = HttpResponse::Ok(Bytes(20000));
        r.cutAfter = 3000;
        r.holdAfterCut = true;
        return r;
    });
    const Outcome o = FetchFrom(server, kCheckAddress, kTestTimeoutMs, false);
    EXPECT_FALSE(o.fetched);
    EXPECT_LT(o.elapsedMs, 4 * kTestTimeoutMs) << "took " << o.elapsedMs << " ms";
}

TEST(ManifestDownload, FollowsARedirect) {
    TestHttpServer server([](const HttpRequest& r) {
        if (r.pathAndQuery == "/go.php?type=check&update=Quorvel")
            return HttpResponse::Redirect("http://mirror.quorvel.example/news.xml");
        return HttpResponse::Ok("<QuorvelNews/>", "text/xml");
    });
    const Outcome o = FetchFrom(server);
    EXPECT_TRUE(o.fetched);
    EXPECT_EQ(o.text, "<QuorvelNews/>");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].url, "http://mirror.quorvel.example/news.xml");
    EXPECT_EQ(requests[1].Header("user-agent"), "Quorvel Checker");
}

TEST(ManifestDownload, FailsWhenNothingListens) {
    std::string address;
    {
        TestHttpServer gone([](const HttpRequest&) { return HttpResponse::Ok("x"); });
        address = gone.Address();
    }
    UseProxy proxy(address);
    CManifestDownload download;
    EXPECT_FALSE(download.Fetch(kCheckAddress, kTestTimeoutMs));
    EXPECT_EQ(download.Text(), nullptr);
}

}  // namespace
