#include <gtest/gtest.h>

#include <string>

#include "resources/languages/language_ids.h"
#include "tests/download/download_harness.h"
#include "tests/support/download_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http_server.h"

namespace {

const std::string kHost = "http://downloads.quorvel.example";
const std::string kEarlier = "the release downloaded last time";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(DownloadDialog, SavesTheReleaseUnderTheLastPieceOfTheFinalAddress) {
    struct Case {
        const char* label;
        std::wstring address;
        std::string firstRequest;  // path and query the server sees first
        std::wstring savedAs;
        bool earlierFile;          // a file of that name is there before
    };
    const Case cases[] = {
        {"plain address", Wide(kHost + "/files/setup.exe"), "/files/setup.exe", L"setup.exe", false},
        {"spaces around it", Wide("   " + kHost + "/files/setup.exe  "), "/files/setup.exe", L"setup.exe", false},
        {"ends in a slash", Wide(kHost + "/files/setup-3.1/"), "/files/setup-3.1/", L"setup-3.1", false},
        {"query part", Wide(kHost + "/files/setup.exe?channel=beta&from=/x/y.zip"),
         "/files/setup.exe?channel=beta&from=/x/y.zip", L"setup.exe", false},
        {"escapes kept", Wide(kHost + "/files/Quorvel%20Setup.exe"), "/files/Quorvel%20Setup.exe",
         L"Quorvel%20Setup.exe", false},
        {"redirect", Wide(kHost + "/files/latest"), "/files/latest", L"setup-3.2.exe", false},
        {"two redirects, query at the end", Wide(kHost + "/files/chain"), "/files/chain", L"Quorvel-3.2.exe", false},
        {"earlier file replaced", Wide(kHost + "/files/setup.exe"), "/files/setup.exe", L"setup.exe", true},
        {"empty release replaces too", Wide(kHost + "/files/empty.exe"), "/files/empty.exe", L"empty.exe", true},
    };
    const std::string body = PatternBody(150 * 1024 + 77);
    TestHttpServer server([&](const HttpRequest& request) {
        if (request.pathAndQuery == "/files/latest") return HttpResponse::Redirect(kHost + "/files/setup-3.2.exe");
        if (request.pathAndQuery == "/files/chain") return HttpResponse::Redirect(kHost + "/mirror/pick?file=quorvel");
        if (request.pathAndQuery == "/mirror/pick?file=quorvel")
            return HttpResponse::Redirect(kHost + "/pub/Quorvel-3.2.exe?sig=a/b");
        if (request.pathAndQuery == "/files/empty.exe") return HttpResponse::Ok("");
        return HttpResponse::Ok(body);
    });
    UseProxy proxy(server.Address());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        if (c.earlierFile) {
            ASSERT_TRUE(WriteFileBytes(folder / c.savedAs, kEarlier));
        }
        const size_t before = server.RequestCount();
        DownloadRun run;
        run.url = c.address;
        run.folder = folder.path();
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome);
        const bool empty = c.savedAs == L"empty.exe";
        EXPECT_EQ(FolderFiles(folder.path()), (Files{{c.savedAs, empty ? "" : body}}));
        const std::vector<HttpRequest> requests = server.Requests();
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].pathAndQuery, c.firstRequest);
        EXPECT_EQ(requests[before].host, "downloads.quorvel.example");
        EXPECT_EQ(requests[before].Header("user-agent"), "hollow-brook Checker");
        EXPECT_EQ(outcome.finalFileNameText, c.savedAs);
        // An empty release has no chunk: the percentage keeps the template's text.
        EXPECT_EQ(outcome.finalPercentText, empty ? kFixturePercentText : L"100%");
        EXPECT_EQ(outcome.finalProgressPosition, empty ? 0 : 100);
    }
}

// A release answered with the given kind of length header.
HttpResponse WithLength(const std::string& body, HttpResponse::Length length) {
    HttpResponse r = HttpResponse::Ok(body);
    r.length = length;
    return r;
}

HttpResponse WithLengthText(const std::string& body, const char* text) {
    HttpResponse r = WithLength(body, HttpResponse::Length::Text);
    r.lengthText = text;
    return r;
}

TEST(DownloadDialog, FailedDownloadLeavesNothingNewAndKeepsTheEarlierFile) {
    struct Case {
        const char* label;
        std::function<HttpResponse(const std::string& body)> respond;
        bool nameShown;  // the file had been created when it failed
    };
    const Case cases[] = {
        {"not found page", [](const std::string&) { return HttpResponse::Status(404, "Not Found", "<p>gone</p>"); },
         false},
        {"server error page",
         [](const std::string&) { return HttpResponse::Status(500, "Internal Server Error", "<p>oops</p>"); }, false},
        {"redirect to a missing file", [](const std::string&) { return HttpResponse::Redirect(kHost + "/gone.exe"); },
         false},
        {"no length",
         [](const std::string& body) { return WithLength(body, HttpResponse::Length::None); },
         false},
        {"chunked, no length",
         [](const std::string& body) { return WithLength(body, HttpResponse::Length::Chunked); },
         false},
        {"negative length",
         [](const std::string& body) { return WithLengthText(body, "-20"); },
         false},
        {"length not a number",
         [](const std::string& body) { return WithLengthText(body, "twenty"); },
         false},
        {"length beyond 32 bits",
         [](const std::string& body) { return WithLengthText(body, "4294967296"); },
         false},
        {"body cut short",
         [](const std::string& body) {
             HttpResponse r = HttpResponse::Ok(body);
             r.cutAfter = body.size() / 2;
             return r;
         },
         true},
        {"shorter than announced",
         [](const std::string& body) {
             HttpResponse r = HttpResponse::Ok(body);
             r.length = HttpResponse::Length::Announce;
             r.announcedLength = static_cast<long long>(body.size()) + 5000;
             return r;
         },
         true},
        {"redirect to a device name",
         [](const std::string&) { return HttpResponse::Redirect(kHost + "/files/CON"); }, false},
        {"redirect to another file's stream",
         [](const std::string&) { return HttpResponse::Redirect(kHost + "/files/setup.exe:payload"); }, false},
        {"redirect to a name Windows would shorten",
         [](const std::string&) { return HttpResponse::Redirect(kHost + "/files/setup.exe."); }, false},
    };
    const std::string body = PatternBody(80 * 1024 + 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHttpServer server([&](const HttpRequest& request) {
            if (request.pathAndQuery == "/files/setup.exe") return c.respond(body);
            if (request.pathAndQuery == "/gone.exe") return HttpResponse::Status(404, "Not Found", "<p>gone</p>");
            // Whatever a redirect leads to would be a fine release.
            return HttpResponse::Ok(body);
        });
        UseProxy proxy(server.Address());
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kHost + "/files/setup.exe");
        run.folder = folder.path();
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome);
        EXPECT_GE(server.RequestCount(), 1u);
        EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
        EXPECT_EQ(outcome.finalFileNameText, c.nameShown ? L"setup.exe" : kFixtureFileNameText);
    }
}

TEST(DownloadDialog, WorkerThatFailsAtOnceClosesTheDialogWithoutAMessage) {
    int closedPort = 0;
    {
        TestHttpServer gone([](const HttpRequest&) { return HttpResponse::Ok("x"); });
        closedPort = gone.Port();
    }
    const std::wstring addresses[] = {
        Wide("http://127.0.0.1:" + std::to_string(closedPort) + "/files/setup.exe"),
        L"setup.exe",
        L"ftp://downloads.quorvel.example/files/setup.exe",
        L"",
        L"   ",
    };
    for (const std::wstring& address : addresses) {
        SCOPED_TRACE(testing::PrintToString(address));
        TempFolder folder;
        DownloadRun run;
        run.url = address;
        run.folder = folder.path();
        const DownloadOutcome outcome = RunDownloadDialog(run);
        ExpectClosedQuietly(outcome);
        EXPECT_TRUE(FolderFiles(folder.path()).empty());
        EXPECT_EQ(outcome.finalFileNameText, kFixtureFileNameText);
    }
}

TEST(DownloadDialog, SecureAddressIsFetchedOnlyThroughAnEncryptedTunnel) {
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::Status(502, "Bad Gateway"); });
    UseProxy proxy(server.Address());
    TempFolder folder;
    DownloadRun run;
    run.url = L"https://downloads.quorvel.example/files/setup.exe";
    run.folder = folder.path();
    const DownloadOutcome outcome = RunDownloadDialog(run);

    ExpectClosedQuietly(outcome);
    // The proxy is asked for a tunnel to port 443; nothing goes out in plain text.
    const std::vector<HttpRequest> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "CONNECT");
        EXPECT_NE(request.requestLine.find("downloads.quorvel.example:443"), std::string::npos) << request.requestLine;
    }
    EXPECT_TRUE(FolderFiles(folder.path()).empty());
}

TEST(DownloadDialog, FolderThatDoesNotExistGetsNothing) {
    const std::string body = PatternBody(4096);
    TestHttpServer server([&](const HttpRequest&) { return HttpResponse::Ok(body); });
    UseProxy proxy(server.Address());
    TempFolder parent;
    DownloadRun run;
    run.url = Wide(kHost + "/files/setup.exe");
    run.folder = parent / L"missing";
    const DownloadOutcome outcome = RunDownloadDialog(run);
    ExpectClosedQuietly(outcome);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(FileExists(parent / L"missing"));
    EXPECT_TRUE(FolderFiles(parent.path()).empty());
}

// The server sends the first part of the body and then waits for the gate,
// so the user acts while the download is surely under way.
HttpResponse HeldAfter(const std::string& body, size_t cut) {
    HttpResponse response = HttpResponse::Ok(body);
    response.cutAfter = cut;
    response.holdAfterCut = true;
    return response;
}

TEST(DownloadDialog, CancelAsksFirstAndYesKeepsNothingWhileNoGoesOn) {
    struct Case {
        const char* label;
        bool closeBox;       // the title bar's close box rather than the Cancel button
        bool pressAgain;     // Cancel pressed again while the question is open
        int answer;
    };
    const Case cases[] = {
        {"button, Yes", false, false, IDYES},
        {"close box, Yes", true, false, IDYES},
        {"button, No", false, false, IDNO},
        {"close box, No", true, false, IDNO},
        {"pressed twice, No", false, true, IDNO},
    };
    const std::string body = PatternBody(400 * 1024, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHttpServer server([&](const HttpRequest&) { return HeldAfter(body, 100 * 1024); });
        UseProxy proxy(server.Address());
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kHost + "/files/setup.exe");
        run.folder = folder.path();
        run.user = [&](DownloadUser& user) {
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"25%")) return;
            if (user.Text(IDC_DOWNLOAD_FILENAME) != L"setup.exe") user.Fail("file name not shown");
            if (user.ProgressPosition() != 25) user.Fail("bar not at 25");
            // Return and Escape are dropped: neither ends nor cancels the
            // download (Return would end the dialog with result 0, Escape would
            // ask a question before the one asked below).
            HWND focus = GetDlgItem(user.Dialog(), IDCANCEL);
            PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
            if (c.closeBox) PostMessageW(user.Dialog(), WM_CLOSE, 0, 0);
            else user.PressCancel();
            HWND question = user.WaitForQuestion();
            // One question at a time: this press is ignored, not asked again.
            if (c.pressAgain) user.PressCancel();
            server.OpenGate();
            user.Answer(question, c.answer);
            if (c.answer == IDYES) user.WaitUntilHidden();
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, 1);
        if (c.answer == IDYES) {
            EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
        } else {
            EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", body}}));
            EXPECT_EQ(outcome.finalPercentText, L"100%");
            EXPECT_EQ(outcome.finalProgressPosition, 100);
        }
    }
}

TEST(DownloadDialog, PercentageShowsZeroForATinyFirstChunkAndReachesHundredOnlyAtTheEnd) {
    struct Case {
        const char* label;
        int answer;
    };
    // The cancel question is up while the last byte arrives: the worker
    // shows 100% and holds before keeping anything, and the answer decides.
    const Case cases[] = {{"Yes after the last chunk", IDYES}, {"No after the last chunk", IDNO}};
    // 100 KiB and one byte: one byte short of the end it is still 99%.
    const std::string body = PatternBody(100 * 1024 + 1, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHttpServer server([&](const HttpRequest&) { return HeldAfter(body, body.size() - 1); });
        UseProxy proxy(server.Address());
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kHost + "/files/setup.exe");
        run.folder = folder.path();
        run.user = [&](DownloadUser& user) {
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"99%")) return;
            if (user.ProgressPosition() != 99) user.Fail("bar not at 99");
            user.PressCancel();
            HWND question = user.WaitForQuestion();
            server.OpenGate();
            if (user.WaitForText(IDC_DOWNLOAD_PERCENT, L"100%") && user.ProgressPosition() != 100)
                user.Fail("bar not at 100");
            // Complete, but not yet in place while the question is open.
            if (FolderFiles(run.folder)[L"setup.exe"] != kEarlier) user.Fail("release kept before the answer");
            user.Answer(question, c.answer);
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, 1);
        EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", c.answer == IDYES ? kEarlier : body}}));
    }

    // A first chunk of 1 KiB out of 300 KiB is 0%, not the template's text.
    const std::string large = PatternBody(300 * 1024, 6);
    TestHttpServer server([&](const HttpRequest&) { return HeldAfter(large, 1024); });
    UseProxy proxy(server.Address());
    TempFolder folder;
    DownloadRun run;
    run.url = Wide(kHost + "/files/setup.exe");
    run.folder = folder.path();
    run.user = [&](DownloadUser& user) {
        if (user.WaitForDialog() && user.WaitForText(IDC_DOWNLOAD_PERCENT, L"0%") && user.ProgressPosition() != 0)
            user.Fail("bar not at 0");
        server.OpenGate();
    };
    const DownloadOutcome outcome = RunDownloadDialog(run);
    ExpectClosedQuietly(outcome);
    EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", large}}));
    EXPECT_EQ(outcome.finalPercentText, L"100%");
}

TEST(DownloadDialog, GivesUpOnAWorkerStuckInTheNetworkWhichThenEndsWithoutTouchingIt) {
    const std::string body = PatternBody(64 * 1024, 7);
    TestHttpServer server([&](const HttpRequest&) { return HeldAfter(body, 8 * 1024); });
    UseProxy proxy(server.Address());
    TempFolder folder;
    ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
    DownloadRun run;
    run.url = Wide(kHost + "/files/setup.exe");
    run.folder = folder.path();
    // Longer than the test may take: only the gate frees the worker.
    run.timeoutMs = 600000;
    run.user = [&](DownloadUser& user) {
        if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"12%")) return;
        user.PressCancel();
        user.Answer(user.WaitForQuestion(), IDYES);
        // Hidden at the answer, while the worker still waits for data.
        user.WaitUntilHidden();
    };
    bool workerStillRan = false;
    size_t filesMeanwhile = 0;
    run.whileWorkerMayRun = [&](const std::shared_ptr<CDownloadState>& state) {
        workerStillRan = state && WaitForSingleObject(state->m_hThread.get(), 0) == WAIT_TIMEOUT;
        filesMeanwhile = FolderFiles(folder.path()).size();
    };
    run.afterDialog = [&] { server.OpenGate(); };
    const DownloadOutcome outcome = RunDownloadDialog(run);

    ExpectClosedQuietly(outcome, 1);
    EXPECT_TRUE(workerStillRan) << "the dialog did not have to give up on its worker";
    // Meanwhile: the earlier file and the worker's unfinished temporary file.
    EXPECT_EQ(filesMeanwhile, 2u);
    // Once freed, the worker found itself let go of and kept nothing.
    EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
}

TEST(DownloadDialog, DialogEndedFromOutsideStopsItsWorkerWhichKeepsNothing) {
    const std::string body = PatternBody(64 * 1024, 10);
    TestHttpServer server([&](const HttpRequest&) { return HeldAfter(body, 8 * 1024); });
    UseProxy proxy(server.Address());
    TempFolder folder;
    ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
    DownloadRun run;
    run.url = Wide(kHost + "/files/setup.exe");
    run.folder = folder.path();
    run.timeoutMs = 600000;
    const DWORD uiThread = GetCurrentThreadId();
    run.user = [&](DownloadUser& user) {
        // No question, no answer: the thread's quit message ends the dialog.
        if (user.WaitForDialog() && user.WaitForText(IDC_DOWNLOAD_PERCENT, L"12%"))
            PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
    };
    // The rest of the body arrives only after the dialog is gone.
    run.afterDialog = [&] { server.OpenGate(); };
    const DownloadOutcome outcome = RunDownloadDialog(run);

    ExpectClosedQuietly(outcome);
    EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
}

TEST(DownloadDialog, StalledServerEndsTheWorkerAfterItsTimeOut) {
    struct Case {
        const char* label;
        bool beforeAnswer;  // silent from the start, or after part of the body
        bool nameShown;
    };
    const Case cases[] = {{"no answer at all", true, false}, {"silent in the middle of the body", false, true}};
    const std::string body = PatternBody(64 * 1024, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestHttpServer server([&](const HttpRequest&) {
            HttpResponse response = HeldAfter(body, 16 * 1024);
            response.stall = c.beforeAnswer;
            return response;
        });
        UseProxy proxy(server.Address());
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kHost + "/files/setup.exe");
        run.folder = folder.path();
        run.timeoutMs = 1000;
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
        EXPECT_EQ(outcome.finalFileNameText, c.nameShown ? L"setup.exe" : kFixtureFileNameText);
    }
}

TEST(DownloadDialog, WorkerEndingUnderTheQuestionClosesTheDialogOnceAnswered) {
    const int answers[] = {IDYES, IDNO};
    const std::string body = PatternBody(64 * 1024, 9);
    for (int answer : answers) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TestHttpServer server([&](const HttpRequest&) { return HeldAfter(body, 16 * 1024); });
        UseProxy proxy(server.Address());
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kHost + "/files/setup.exe");
        run.folder = folder.path();
        // The held body runs into this while the question is open.
        run.timeoutMs = 1500;
        run.user = [&](DownloadUser& user) {
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"25%")) return;
            user.PressCancel();
            HWND question = user.WaitForQuestion();
            user.WaitForWorkerEnd();
            if (!IsWindowVisible(question)) user.Fail("the question went away by itself");
            user.Answer(question, answer);
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, 1);
        EXPECT_EQ(FolderFiles(folder.path()), (Files{{L"setup.exe", kEarlier}}));
    }
}

}  // namespace
