// Whole update rounds of the shipped RUZoridi.exe, unchanged, from a scratch
// program folder, against the scripted update server on loopback. This test
// program plays the user from outside, through the program's real windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/languages/language_ids.h"
#include "tests/e2e/update_round.h"

namespace {

// The release is held half-way until the test opens the gate, so the cancel
// question meets a download that is surely still running.
HttpResponse HeldHalfWay(const std::string& body) { return HttpResponse::Ok(body).HeldAfter(body.size() / 2); }

// The server offers 3.1.0: the program must show no window, send no request, and end cleanly.
TEST(UpdateRound, UpToDateShowsNothing) {
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.1.0", HttpResponse::Ok("unused")));
    ASSERT_EQ(round.User().WaitForAnyWindow(), nullptr) << "a window was shown while the program ran";
    round.ExpectCleanEnd();
    round.ExpectRequests(0);
}

TEST(UpdateRound, NewerReleaseDeclinedDownloadsNothing) {
    struct Case {
        const char* language;
        const wchar_t* caption;
        const wchar_t* text;
    };
    // Each language DLL supplies its own caption and text for the question, checked word for word.
    const Case cases[] = {
        {"QVRes_ENU.dll", L"Update Available",
         L"A new version of Quorvel Pro is available: 3.2.0 (final version).\n\nDo you want to download it now?"},
        {"QVRes_DEU.dll", L"Update verfügbar",
         L"Eine neue Version von Quorvel Pro ist verfügbar: 3.2.0 (finale Version).\n\nMöchten Sie sie jetzt "
         L"herunterladen?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Round round;
        ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Ok("unused"), c.language));
        HWND question = round.User().WaitForMessageBox();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(WindowText(question), c.caption);
        EXPECT_EQ(MessageBoxText(question), c.text);
        // Answering No must end the round with no request and no file.
        PressButton(question, IDNO);
        round.ExpectCleanEnd();
        round.ExpectRequests(0);
        EXPECT_TRUE(round.Downloaded().empty());
        // The DLL name is ASCII, so widening each char gives the wide string that is compared with
        // the ResourceDLL value left in the config file.
        const std::wstring language(c.language, c.language + strlen(c.language));
        EXPECT_EQ(ReadIniValue(round.Program().ConfigPath(), L"ResourceDLL"), language);
    }
}

TEST(UpdateRound, NewerReleaseAcceptedIsDownloadedWhole) {
    const std::string release = PatternBytes(300000);
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Ok(release)));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    HWND dialog = round.User().WaitForDownloadDialog();
    ASSERT_NE(dialog, nullptr);
    // The download dialog's outer frame must sit at (20, 20) on the screen.
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 20);
    round.ExpectCleanEnd();
    // One request, for the release itself, and all 300000 bytes are written under the name taken
    // from the address.
    round.ExpectRequests(1);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", release}}));
}

TEST(UpdateRound, CancelledFolderBrowserDownloadsNothing) {
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Ok("unused")));
    HWND browser = round.User().AgreeToDownload();
    // Cancelling the folder browser must end the round before any request is made.
    ASSERT_TRUE(browser && PressButton(browser, IDCANCEL));
    round.ExpectCleanEnd();
    round.ExpectRequests(0);
    EXPECT_TRUE(round.Downloaded().empty());
}

TEST(UpdateRound, CancelAnsweredNoLetsTheDownloadFinish) {
    const std::string release = PatternBytes(200000);
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HeldHalfWay(release)));
    HWND dialog = nullptr;
    // CancelAt is given 40; it returns the question window and fills dialog with the download
    // dialog's handle.
    HWND confirm = round.CancelAt(40, dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(DialogItemText(dialog, IDC_DOWNLOAD_FILENAME), L"QuorvelSetup.exe");
    EXPECT_EQ(WindowText(confirm), L"Cancel Download");
    PressButton(confirm, IDNO);
    // The question must be gone before the gate opens, so the rest of the body arrives only after
    // the No was taken.
    ASSERT_TRUE(WaitForWindowGone(confirm, kWindowWaitMs));
    round.Server().OpenGate();
    round.ExpectCleanEnd();
    round.ExpectRequests(1);
    // After No, the download runs to its end: one request and the full release under its name.
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", release}}));
}

TEST(UpdateRound, CancelAnsweredYesKeepsTheEarlierFile) {
    struct Case {
        const char* what;
        int cancelAt;
        bool serverResumes;
    };
    // Half the body is all the server sends until it resumes: short of 50 %
    // the worker waits in a read that does not end before the program does,
    // and what it had written must go with it.
    const Case cases[] = {
        {"download under way", 40, true},
        {"worker stuck in a read", 49, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Round round;
        // An earlier copy sits under the target name, and answering Yes must leave it unchanged in
        // both cases.
        ASSERT_TRUE(WriteFileBytes(round.Downloads() + L"\\QuorvelSetup.exe", "the copy the user had"));
        ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HeldHalfWay(PatternBytes(200000))));
        HWND dialog = nullptr;
        HWND confirm = round.CancelAt(c.cancelAt, dialog);
        ASSERT_NE(confirm, nullptr);
        PressButton(confirm, IDYES);
        // The dialog must close at the answer without waiting for the worker, which in the second
        // case is still blocked in its read.
        EXPECT_TRUE(WaitForWindowGone(dialog, kWindowWaitMs)) << "the dialog vanishes at the answer";
        if (c.serverResumes) round.Server().OpenGate();
        round.ExpectCleanEnd();
        EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", "the copy the user had"}}));
    }
}

TEST(UpdateRound, RedirectNamesTheFileAfterTheFinalAddress) {
    Round round;
    // The first request is redirected to kMirrorUrl, so two requests are made, and the file takes
    // the last path piece of the final address.
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Redirect(kMirrorUrl)));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    round.ExpectCleanEnd();
    round.ExpectRequests(2);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"Quorvel-3.2.0.exe", PatternBytes(70000)}}));
}

TEST(UpdateRound, MissingReleaseLeavesNoFile) {
    Round round;
    ASSERT_TRUE(WriteFileBytes(round.Downloads() + L"\\QuorvelSetup.exe", "older release"));
    // A 404 with an HTML body: none of it may land in the folder, and the older file must survive.
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Status(404, "Not Found", "<html>gone</html>")));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    round.ExpectCleanEnd();
    round.ExpectRequests(1);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", "older release"}}));
}

TEST(UpdateRound, ReleaseServerThatStallsEndsTheDownloadWithoutAFile) {
    // Never let go: the program's receive time-out has to end it.
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HeldHalfWay(PatternBytes(200000))));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    HWND dialog = round.User().WaitForDownloadDialog();
    ASSERT_NE(dialog, nullptr);
    // The wait allows a whole round's time, because only the program's receive time-out ends the
    // held read.
    EXPECT_TRUE(WaitForWindowGone(dialog, kRoundMs));
    round.ExpectCleanEnd();
    // Empty, since no earlier file was placed here and the partial one must not remain.
    EXPECT_TRUE(round.Downloaded().empty());
}

}  // namespace
