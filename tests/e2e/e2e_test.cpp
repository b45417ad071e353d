// Whole update rounds of the shipped RUZoridi.exe, unchanged, from a scratch
// program folder, against the scripted update server on loopback. This test
// program plays the user from outside, through the program's real windows.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "resources/languages/language_ids.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_server.h"
#include "tests/support/user_driver.h"

namespace {

const char kMirrorUrl[] = "http://mirror.quorvel.example/pub/Quorvel-3.2.0.exe";
// The whole round ends well within this, the stalled release included
// (the program's receive time-out is 30 s).
const DWORD kRoundMs = 90000;

// One round: the program folder with Quorvel 3.1.0 installed, a server that
// announces `version` and answers the release address with `release`, and a
// download folder the user chooses.
class Round {
public:
    void Start(const char* version, HttpResponse release, const char* language = "QVRes_ENU.dll") {
        m_server.Announce(version);
        m_server.Route(kReleaseUrl, std::move(release));
        m_server.Route(kMirrorUrl, HttpResponse::Ok(PatternBytes(70000)));
        ASSERT_TRUE(m_program.InstallQuorvel(L"Quorvel_3_1_0_0.exe"));
        ASSERT_TRUE(WriteFileBytes(m_program.ConfigPath(),
                                   std::string("[App]\r\nLastCheckTime=0\r\nResourceDLL=") + language + "\r\n"));
        m_started = _time64(nullptr);
        ASSERT_TRUE(m_program.Start());
    }

    // Plays the user; every wait ends once the program has ended.
    UserDriver User() const { return UserDriver(WindowOwner::Process(m_program.ProcessId()), m_program.Process()); }

    // The program ended by itself with exit code 0 and stamped the check.
    void ExpectCleanEnd() {
        DWORD exitCode = 1;
        ASSERT_TRUE(m_program.Wait(kRoundMs, &exitCode)) << "the program did not end";
        EXPECT_EQ(exitCode, 0u);
        EXPECT_TRUE(StampedSince(m_program.ConfigPath(), m_started));
    }

    // The check, then `releaseRequests` requests by the download worker.
    void ExpectRequests(size_t releaseRequests) {
        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), 1 + releaseRequests);
        ExpectCheckRequest(requests[0]);
        for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Header("user-agent"), kDownloadUserAgent);
    }

    // Agrees, and presses the download dialog's Cancel once its percentage
    // reaches `percent`. Returns the cancel question; null when a step was not
    // seen. The dialog goes to `dialog`.
    HWND CancelAt(int percent, HWND& dialog) {
        const UserDriver user = User();
        dialog = user.AgreeAndChooseFolder(Downloads()) ? user.WaitForDownloadDialog() : nullptr;
        if (!dialog || !user.WaitForPercent(dialog, percent)) return nullptr;
        PressButton(dialog, IDCANCEL);
        return user.WaitForMessageBox();
    }

    const std::wstring& Downloads() const { return m_downloads.path(); }
    FolderListing Downloaded() const { return ListFolder(m_downloads.path()); }
    ScriptedUpdateServer& Server() { return m_server; }
    const ProgramFolder& Program() const { return m_program; }

private:
    ScriptedUpdateServer m_server;
    ProgramFolder m_program;
    TempFolder m_downloads;
    long long m_started = 0;
};

// The release is held half-way until the test opens the gate, so the cancel
// question meets a download that is surely still running.
HttpResponse HeldHalfWay(const std::string& body) { return HttpResponse::Ok(body).HeldAfter(body.size() / 2); }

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
        PressButton(question, IDNO);
        round.ExpectCleanEnd();
        round.ExpectRequests(0);
        EXPECT_TRUE(round.Downloaded().empty());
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
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 20);
    round.ExpectCleanEnd();
    round.ExpectRequests(1);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", release}}));
}

TEST(UpdateRound, CancelledFolderBrowserDownloadsNothing) {
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Ok("unused")));
    HWND browser = round.User().AgreeToDownload();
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
    HWND confirm = round.CancelAt(40, dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(DialogItemText(dialog, IDC_DOWNLOAD_FILENAME), L"QuorvelSetup.exe");
    EXPECT_EQ(WindowText(confirm), L"Cancel Download");
    PressButton(confirm, IDNO);
    ASSERT_TRUE(WaitForWindowGone(confirm, kWindowWaitMs));
    round.Server().OpenGate();
    round.ExpectCleanEnd();
    round.ExpectRequests(1);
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
        ASSERT_TRUE(WriteFileBytes(round.Downloads() + L"\\QuorvelSetup.exe", "the copy the user had"));
        ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HeldHalfWay(PatternBytes(200000))));
        HWND dialog = nullptr;
        HWND confirm = round.CancelAt(c.cancelAt, dialog);
        ASSERT_NE(confirm, nullptr);
        PressButton(confirm, IDYES);
        EXPECT_TRUE(WaitForWindowGone(dialog, kWindowWaitMs)) << "the dialog vanishes at the answer";
        if (c.serverResumes) round.Server().OpenGate();
        round.ExpectCleanEnd();
        EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", "the copy the user had"}}));
    }
}

TEST(UpdateRound, RedirectNamesTheFileAfterTheFinalAddress) {
    Round round;
    ASSERT_NO_FATAL_FAILURE(round.Start("3.2.0", HttpResponse::Redirect(kMirrorUrl)));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    round.ExpectCleanEnd();
    round.ExpectRequests(2);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"Quorvel-3.2.0.exe", PatternBytes(70000)}}));
}

TEST(UpdateRound, MissingReleaseLeavesNoFile) {
    Round round;
    ASSERT_TRUE(WriteFileBytes(round.Downloads() + L"\\QuorvelSetup.exe", "older release"));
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
    EXPECT_TRUE(WaitForWindowGone(dialog, kRoundMs));
    round.ExpectCleanEnd();
    EXPECT_TRUE(round.Downloaded().empty());
}

}  // namespace
