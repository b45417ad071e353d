#include <gtest/gtest.h>

#include <string>

#include "resources/languages/language_ids.h"
#include "tests/download/download_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http_server.h"
#include "tests/support/update_server.h"

namespace {

const std::string kHost = "http://downloads.quorvel.example";
const std::string kRelease = kHost + "/files/setup.exe";
const std::string kEarlier = "the release downloaded last time";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Where most runs take place: a loopback server answering with `respond`,
// reached as WinINet's proxy, and a fresh folder that already holds a
// setup.exe from an earlier download.
struct Scene {
    explicit Scene(TestHttpServer::Handler respond) : server(std::move(respond)), proxy(server.Address()) {
        EXPECT_TRUE(WriteFileBytes(folder / L"setup.exe", kEarlier));
    }
    // A run of the dialog that downloads kRelease into the folder.
    DownloadRun Run(DWORD timeoutMs = 10000) const {
        DownloadRun run;
        run.url = Wide(kRelease);
        run.folder = folder.path();
        run.timeoutMs = timeoutMs;
        return run;
    }
    FolderListing Left() const { return ListFolder(folder.path()); }

    TestHttpServer server;
    UseProxy proxy;
    TempFolder folder;
};

TEST(DownloadDialog, SavesTheReleaseUnderTheLastPieceOfTheFinalAddress) {
    struct Case {
        const char* label;
        std::wstring address;
        std::string firstRequest;  // path and query the server sees first
        std::wstring savedAs;
        bool earlierFile;          // a file of that name is there before
    };
    const Case cases[] = {
        {"plain address", Wide(kRelease), "/files/setup.exe", L"setup.exe", false},
        {"spaces around it", Wide("   " + kRelease + "  "), "/files/setup.exe", L"setup.exe", false},
        {"ends in a slash", Wide(kHost + "/files/setup-3.1/"), "/files/setup-3.1/", L"setup-3.1", false},
        {"query part", Wide(kHost + "/files/setup.exe?channel=beta&from=/x/y.zip"),
         "/files/setup.exe?channel=beta&from=/x/y.zip", L"setup.exe", false},
        {"escapes kept", Wide(kHost + "/files/Quorvel%20Setup.exe"), "/files/Quorvel%20Setup.exe",
         L"Quorvel%20Setup.exe", false},
        {"redirect", Wide(kHost + "/files/latest"), "/files/latest", L"setup-3.2.exe", false},
        {"two redirects, query at the end", Wide(kHost + "/files/chain"), "/files/chain", L"Quorvel-3.2.exe", false},
        {"earlier file replaced", Wide(kRelease), "/files/setup.exe", L"setup.exe", true},
        {"empty release replaces too", Wide(kHost + "/files/empty.exe"), "/files/empty.exe", L"empty.exe", true},
    };
    const std::string body = PatternBytes(150 * 1024 + 77);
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
        EXPECT_EQ(outcome.internetCloses, "rci");
        const bool empty = c.savedAs == L"empty.exe";
        EXPECT_EQ(ListFolder(folder.path()), (FolderListing{{c.savedAs, empty ? "" : body}}));
        const std::vector<HttpRequest> requests = server.Requests();
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests[before].pathAndQuery, c.firstRequest);
        EXPECT_EQ(requests[before].host, "downloads.quorvel.example");
        EXPECT_EQ(requests[before].Header("user-agent"), kDownloadUserAgent);
        EXPECT_EQ(outcome.finalFileNameText, c.savedAs);
        // An empty release has no chunk: the percentage keeps the template's text.
        EXPECT_EQ(outcome.finalPercentText, empty ? kFixturePercentText : L"100%");
        EXPECT_EQ(outcome.finalProgressPosition, empty ? 0 : 100);
    }
}

TEST(DownloadDialog, FailedDownloadLeavesNothingNewAndKeepsTheEarlierFile) {
    const std::string body = PatternBytes(80 * 1024 + 5);
    const HttpResponse release = HttpResponse::Ok(body);
    struct Case {
        const char* label;
        HttpResponse response;  // to the release address
        bool nameShown;         // the file had been created when it failed
    };
    const Case cases[] = {
        {"not found page", HttpResponse::Status(404, "Not Found", "<p>gone</p>"), false},
        {"server error page", HttpResponse::Status(500, "Internal Server Error", "<p>oops</p>"), false},
        {"redirect to a missing file", HttpResponse::Redirect(kHost + "/gone.exe"), false},
        {"no length", release.WithLength(HttpResponse::Length::None), false},
        {"chunked, no length", release.WithLength(HttpResponse::Length::Chunked), false},
        {"negative length", release.WithLengthText("-20"), false},
        {"length not a number", release.WithLengthText("twenty"), false},
        {"length beyond 32 bits", release.WithLengthText("4294967296"), false},
        {"body cut short", release.CutAfter(body.size() / 2), true},
        {"shorter than announced", release.AnnouncingLength(static_cast<long long>(body.size()) + 5000), true},
        {"redirect to a device name", HttpResponse::Redirect(kHost + "/files/CON"), false},
        {"redirect to another file's stream", HttpResponse::Redirect(kHost + "/files/setup.exe:payload"), false},
        {"redirect to a name Windows would shorten", HttpResponse::Redirect(kHost + "/files/setup.exe."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene([&](const HttpRequest& request) {
            if (request.pathAndQuery == "/files/setup.exe") return c.response;
            if (request.pathAndQuery == "/gone.exe") return HttpResponse::Status(404, "Not Found", "<p>gone</p>");
            // Whatever a redirect leads to would be a fine release.
            return release;
        });
        const DownloadOutcome outcome = RunDownloadDialog(scene.Run());

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(outcome.internetCloses, "rci");
        EXPECT_GE(scene.server.RequestCount(), 1u);
        EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", kEarlier}}));
        EXPECT_EQ(outcome.finalFileNameText, c.nameShown ? L"setup.exe" : kFixtureFileNameText);
    }
}

TEST(DownloadDialog, WorkerThatFailsAtOnceClosesTheDialogWithoutAMessage) {
    const std::wstring addresses[] = {
        Wide(AddressWithNoServer() + "/files/setup.exe"),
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
        EXPECT_TRUE(ListFolder(folder.path()).empty());
        EXPECT_EQ(outcome.finalFileNameText, kFixtureFileNameText);
    }
}

TEST(DownloadDialog, SecureAddressIsFetchedOnlyThroughAnEncryptedTunnel) {
    TestHttpServer server(AnswerEveryRequest(HttpResponse::Status(502, "Bad Gateway")));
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
    EXPECT_TRUE(ListFolder(folder.path()).empty());
}

// Creates `path` and the folders above it that are missing. The long form
// of the path lifts the usual limit of 248 characters for a new folder.
bool CreateFolders(const std::wstring& path) {
    const size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos && cut > 2 && !FileExists(path.substr(0, cut)) && !CreateFolders(path.substr(0, cut)))
        return false;
    return CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) != FALSE;
}

// A path of exactly `length` characters below `parent`, in pieces short
// enough for any file system.
std::wstring PathOfLength(const std::wstring& parent, size_t length) {
    std::wstring path = parent;
    while (path.size() < length) {
        const size_t piece = std::min<size_t>(100, length - path.size() - 1);
        path += L"\\" + std::wstring(piece ? piece : 1, L'd');
        if (path.size() > length) path.resize(length);
    }
    return path;
}

TEST(DownloadDialog, ReleaseLandsInAnyFolderThatCanHoldIt) {
    // The release's full name, folder and "\q.exe", stays within the 259
    // characters of a Windows path in each of these.
    struct Case {
        const char* label;
        size_t folderLength;  // 0: the temporary folder itself
    };
    const Case cases[] = {{"a short folder", 0}, {"a folder of 247 characters", 247},
                          {"a folder of 248 characters", 248}, {"a folder of 253 characters", 253}};
    const std::string body = PatternBytes(20 * 1024 + 3, 13);
    TestHttpServer server(AnswerEveryRequest(HttpResponse::Ok(body)));
    UseProxy proxy(server.Address());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder parent;
        const std::wstring folder = c.folderLength ? PathOfLength(parent.path(), c.folderLength) : parent.path();
        ASSERT_TRUE(c.folderLength == 0 || CreateFolders(folder));
        ASSERT_TRUE(c.folderLength == 0 || folder.size() == c.folderLength);
        DownloadRun run;
        run.url = Wide(kHost + "/files/q.exe");
        run.folder = folder;
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(ListFolder(folder), (FolderListing{{L"q.exe", body}}));
    }
}

TEST(DownloadDialog, FolderThatDoesNotExistGetsNothing) {
    const std::string body = PatternBytes(4096);
    TestHttpServer server(AnswerEveryRequest(HttpResponse::Ok(body)));
    UseProxy proxy(server.Address());
    TempFolder parent;
    DownloadRun run;
    run.url = Wide(kRelease);
    run.folder = parent / L"missing";
    const DownloadOutcome outcome = RunDownloadDialog(run);
    ExpectClosedQuietly(outcome);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_FALSE(FileExists(parent / L"missing"));
    EXPECT_TRUE(ListFolder(parent.path()).empty());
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
    const std::string body = PatternBytes(400 * 1024, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene(AnswerEveryRequest(HttpResponse::Ok(body).HeldAfter(100 * 1024)));
        DownloadRun run = scene.Run();
        run.user = [&](DownloadUser& user) {
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"25%")) return;
            if (user.Text(IDC_DOWNLOAD_FILENAME) != L"setup.exe") user.Fail("file name not shown");
            if (user.ProgressPosition() != 25) user.Fail("bar not at 25");
            // Return would end the dialog with result 0 and leave the worker
            // running; Escape would ask before the question below.
            user.PressDroppedKeys({VK_RETURN, VK_ESCAPE});
            if (c.closeBox) PostMessageW(user.Dialog(), WM_CLOSE, 0, 0);
            else user.PressCancel();
            HWND question = user.WaitForQuestion();
            // One question at a time: this press is ignored, not asked again.
            if (c.pressAgain) user.PressCancel();
            scene.server.OpenGate();
            user.Answer(question, c.answer);
            if (c.answer == IDYES) user.WaitUntilHidden();
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, 1);
        if (c.answer == IDYES) {
            EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", kEarlier}}));
        } else {
            EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", body}}));
            EXPECT_EQ(outcome.finalPercentText, L"100%");
            EXPECT_EQ(outcome.finalProgressPosition, 100);
        }
    }
}

TEST(DownloadDialog, PercentageShowsZeroForATinyFirstChunkAndReachesHundredOnlyAtTheEnd) {
    // 100 KiB and one byte: one byte short of the end it is still 99%. The
    // cancel question is up while the last byte arrives: the worker shows
    // 100% and holds before keeping anything, and the answer decides. A
    // first chunk of 1 KiB out of 300 KiB is 0%, not the template's text.
    const std::string last = PatternBytes(100 * 1024 + 1, 5);
    const std::string large = PatternBytes(300 * 1024, 6);
    struct Case {
        const char* label;
        const std::string& body;
        size_t heldAfter;
        const wchar_t* shownWhileHeld;
        int answer;  // 0: no question
    };
    const Case cases[] = {
        {"Yes after the last chunk", last, last.size() - 1, L"99%", IDYES},
        {"No after the last chunk", last, last.size() - 1, L"99%", IDNO},
        {"a first chunk of 1 KiB", large, 1024, L"0%", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene(AnswerEveryRequest(HttpResponse::Ok(c.body).HeldAfter(c.heldAfter)));
        DownloadRun run = scene.Run();
        run.user = [&](DownloadUser& user) {
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, c.shownWhileHeld)) return;
            if (std::to_wstring(user.ProgressPosition()) + L"%" != c.shownWhileHeld) user.Fail("bar not in step");
            if (!c.answer) {
                scene.server.OpenGate();
                return;
            }
            user.PressCancel();
            HWND question = user.WaitForQuestion();
            scene.server.OpenGate();
            if (user.WaitForText(IDC_DOWNLOAD_PERCENT, L"100%") && user.ProgressPosition() != 100)
                user.Fail("bar not at 100");
            // Complete, but not yet in place while the question is open.
            if (scene.Left()[L"setup.exe"] != kEarlier) user.Fail("release kept before the answer");
            user.Answer(question, c.answer);
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, c.answer ? 1 : 0);
        EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", c.answer == IDYES ? kEarlier : c.body}}));
        if (c.answer != IDYES) {
            EXPECT_EQ(outcome.finalPercentText, L"100%");
        }
    }
}

TEST(DownloadDialog, DialogThatLetsGoOfAWorkerStuckInTheNetworkKeepsNothingOfIt) {
    struct Case {
        const char* label;
        bool answerYes;  // the user cancels; otherwise the thread's quit message ends the dialog
    };
    const Case cases[] = {{"cancel answered Yes", true}, {"dialog ended from outside", false}};
    const std::string body = PatternBytes(64 * 1024, 7);
    const DWORD uiThread = GetCurrentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene(AnswerEveryRequest(HttpResponse::Ok(body).HeldAfter(8 * 1024)));
        // Longer than the test may take: only the gate frees the worker.
        DownloadRun run = scene.Run(600000);
        run.user = [&](DownloadUser& user) {
            // Eight chunks of 1 KiB are in; the ninth is held back.
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"12%") || !user.WaitUntilReading(9))
                return;
            if (!c.answerYes) {
                PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
                return;
            }
            user.PressCancel();
            user.Answer(user.WaitForQuestion(), IDYES);
            // Hidden at the answer, while the worker still waits for data.
            user.WaitUntilHidden();
        };
        bool workerStillRan = false;
        size_t filesMeanwhile = 0;
        run.whileWorkerMayRun = [&](const std::shared_ptr<CDownloadState>& state) {
            workerStillRan = state && WaitForSingleObject(state->m_hThread.get(), 0) == WAIT_TIMEOUT;
            filesMeanwhile = scene.Left().size();
            // The rest of the body arrives only after the dialog is gone.
            scene.server.OpenGate();
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, c.answerYes ? 1 : 0);
        EXPECT_TRUE(workerStillRan) << "the dialog did not have to give up on its worker";
        // Meanwhile: the earlier file and the worker's unfinished partial file.
        EXPECT_EQ(filesMeanwhile, 2u);
        // Once freed, the worker found itself let go of and kept nothing.
        EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", kEarlier}}));
    }
}

TEST(DownloadDialog, StalledServerEndsTheWorkerAfterItsTimeOut) {
    struct Case {
        const char* label;
        bool beforeAnswer;  // silent from the start, or after part of the body
        bool nameShown;
    };
    const Case cases[] = {{"no answer at all", true, false}, {"silent in the middle of the body", false, true}};
    const std::string body = PatternBytes(64 * 1024, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Scene scene(AnswerEveryRequest(c.beforeAnswer ? HttpResponse::Stalled()
                                                      : HttpResponse::Ok(body).HeldAfter(16 * 1024)));
        const DownloadOutcome outcome = RunDownloadDialog(scene.Run(1000));

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(scene.server.RequestCount(), 1u);
        EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", kEarlier}}));
        EXPECT_EQ(outcome.finalFileNameText, c.nameShown ? L"setup.exe" : kFixtureFileNameText);
    }
}

TEST(DownloadDialog, WorkerEndingUnderTheQuestionClosesTheDialogOnceAnswered) {
    const int answers[] = {IDYES, IDNO};
    const std::string body = PatternBytes(64 * 1024, 9);
    for (int answer : answers) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Scene scene(AnswerEveryRequest(HttpResponse::Ok(body).HeldAfter(16 * 1024)));
        // The held body runs into this while the question is open.
        DownloadRun run = scene.Run(1500);
        run.user = [&](DownloadUser& user) {
            // In the read of the held seventeenth chunk, not between chunks,
            // where the question would hold it.
            if (!user.WaitForDialog() || !user.WaitForText(IDC_DOWNLOAD_PERCENT, L"25%") || !user.WaitUntilReading(17))
                return;
            user.PressCancel();
            HWND question = user.WaitForQuestion();
            user.WaitForWorkerEnd();
            if (!IsWindowVisible(question)) user.Fail("the question went away by itself");
            user.Answer(question, answer);
        };
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome, 1);
        EXPECT_EQ(scene.Left(), (FolderListing{{L"setup.exe", kEarlier}}));
    }
}

}  // namespace
