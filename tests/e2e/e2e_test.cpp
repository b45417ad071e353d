// Whole update rounds of the shipped RUZoridi.exe, unchanged, from a scratch
// program folder, against a scripted update server on loopback. This test
// program plays the user from outside, through the program's real windows.
#include "tests/support/test_http_server.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/e2e/user_driver.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"

using namespace user_driver;

namespace {

const char kCheckUrl[] = "http://updates.quorvel.example/go.php?type=check&update=Quorvel";
const char kReleaseUrl[] = "http://downloads.quorvel.example/files/QuorvelSetup.exe";
const DWORD kWindowWait = 30000;

std::string Manifest(const char* version) {
    return std::string("<?xml version=\"1.0\"?>\n<QuorvelNews><product><QuorvelPro latest-version=\"") + version +
           "\" name=\"Quorvel Pro\"><file size=\"1\">" + kReleaseUrl + "</file></QuorvelPro></product></QuorvelNews>";
}

std::string ReleaseBytes(size_t size) {
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// One round: the program folder with Quorvel 3.1.0 installed, a server that
// announces `version` and answers the release address with `release`.
class UpdateRound : public ::testing::Test {
protected:
    void Serve(const char* version, HttpResponse release, const char* language = "QVRes_ENU.dll") {
        m_manifest = Manifest(version);
        m_release = std::move(release);
        ASSERT_TRUE(CopyFileW((std::wstring(QUORVEL_FIXTURE_DIR) + L"\\Quorvel_3_1_0_0.exe").c_str(),
                              (m_program / L"Quorvel.exe").c_str(), FALSE));
        ASSERT_TRUE(WriteFileBytes(m_program.ConfigPath(),
                                   std::string("[App]\r\nLastCheckTime=0\r\nResourceDLL=") + language + "\r\n"));
        m_started = _time64(nullptr);
        ASSERT_TRUE(m_program.Start());
    }

    DWORD Pid() const { return m_program.ProcessId(); }

    // The program ended by itself with exit code 0 and stamped the check.
    void ExpectCleanEnd() {
        DWORD exitCode = 1;
        ASSERT_TRUE(m_program.Wait(90000, &exitCode)) << "the program did not end";
        EXPECT_EQ(exitCode, 0u);
        const long long stamped = _wtoi64(ReadIniValue(m_program.ConfigPath(), L"LastCheckTime").c_str());
        EXPECT_GE(stamped, m_started);
        EXPECT_LE(stamped, _time64(nullptr));
    }

    void ExpectRequests(size_t count) {
        const auto requests = m_server.Requests();
        ASSERT_EQ(requests.size(), count);
        EXPECT_EQ(requests[0].url, kCheckUrl);
        EXPECT_EQ(requests[0].Header("user-agent"), "Quorvel Checker");
        for (size_t i = 1; i < count; ++i) EXPECT_EQ(requests[i].Header("user-agent"), "hollow-brook Checker");
    }

    // Answers the question with Yes and chooses the download folder.
    bool AgreeAndChooseFolder() {
        HWND question = WaitForMessageBox(Pid(), kWindowWait);
        if (!question || !PressButton(question, IDYES)) return false;
        HWND browser = WaitForDialogWithChild(Pid(), L"SysTreeView32", kWindowWait);
        return browser && ChooseFolder(browser, Pid(), m_downloads.path());
    }
    // The same, then the download dialog that opens; null if none was seen.
    HWND AgreeAndWatchDownload() {
        if (!AgreeAndChooseFolder()) return nullptr;
        return WaitForDialogWithChild(Pid(), L"msctls_progress32", kWindowWait);
    }

    // Agrees, and presses the download dialog's Cancel once its percentage
    // reaches `percent`. Returns the cancel question; null when a step was not
    // seen. The dialog goes to `dialog`.
    HWND CancelAt(int percent, HWND& dialog) {
        dialog = AgreeAndWatchDownload();
        if (!dialog || !WaitForPercent(dialog, percent, kWindowWait)) return nullptr;
        PressButton(dialog, IDCANCEL);
        return WaitForMessageBox(Pid(), kWindowWait);
    }

    void ExpectFolder(const std::wstring& name, const std::string& content) {
        std::string got;
        ASSERT_TRUE(ReadFileBytes(m_downloads / name, got)) << "no file " << std::string(name.begin(), name.end());
        EXPECT_TRUE(got == content) << "content differs: " << got.size() << " bytes, expected " << content.size();
        EXPECT_EQ(FileCount(), 1) << "only the release is in the folder";
    }

    int FileCount() {
        int count = 0;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((m_downloads / L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return 0;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return count;
    }

    std::string m_manifest;
    HttpResponse m_release;
    TestHttpServer m_server{[this](const HttpRequest& request) {
        if (request.url == kCheckUrl) return HttpResponse::Ok(m_manifest, "text/xml");
        if (request.url == kReleaseUrl) return m_release;
        if (request.url == "http://mirror.quorvel.example/pub/Quorvel-3.2.0.exe") return HttpResponse::Ok(ReleaseBytes(70000));
        return HttpResponse::Status(404, "Not Found", "<html>not here</html>");
    }};
    UseProxy m_proxy{m_server.Address()};
    ProgramFolder m_program;
    TempFolder m_downloads;
    long long m_started = 0;
};

TEST_F(UpdateRound, UpToDateAsksNothing) {
    Serve("3.1.0", HttpResponse::Ok("unused"));
    ExpectCleanEnd();
    ExpectRequests(1);
    EXPECT_EQ(WaitForMessageBox(Pid(), 0), nullptr);
}

TEST_F(UpdateRound, NewerReleaseDeclinedDownloadsNothing) {
    Serve("3.2.0", HttpResponse::Ok("unused"));
    HWND question = WaitForMessageBox(Pid(), kWindowWait);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(WindowText(question), L"Update Available");
    EXPECT_EQ(MessageBoxText(question),
              L"A new version of Quorvel Pro is available: 3.2.0 (final version).\n\nDo you want to download it now?");
    PressButton(question, IDNO);
    ExpectCleanEnd();
    ExpectRequests(1);
}

TEST_F(UpdateRound, NewerReleaseAcceptedIsDownloadedWhole) {
    const std::string release = ReleaseBytes(300000);
    Serve("3.2.0", HttpResponse::Ok(release));
    HWND dialog = AgreeAndWatchDownload();
    ASSERT_NE(dialog, nullptr);
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.left, 20);
    EXPECT_EQ(frame.top, 20);
    ExpectCleanEnd();
    ExpectRequests(2);
    ExpectFolder(L"QuorvelSetup.exe", release);
}

TEST_F(UpdateRound, CancelledFolderBrowserDownloadsNothing) {
    Serve("3.2.0", HttpResponse::Ok("unused"));
    HWND question = WaitForMessageBox(Pid(), kWindowWait);
    ASSERT_TRUE(question && PressButton(question, IDYES));
    HWND browser = WaitForDialogWithChild(Pid(), L"SysTreeView32", kWindowWait);
    ASSERT_TRUE(browser && PressButton(browser, IDCANCEL));
    ExpectCleanEnd();
    ExpectRequests(1);
    EXPECT_EQ(FileCount(), 0);
}

// The release is held half-way until the test opens the gate, so the cancel
// question meets a download that is surely still running.
HttpResponse HeldHalfWay(const std::string& body) {
    HttpResponse response = HttpResponse::Ok(body);
    response.cutAfter = body.size() / 2;
    response.holdAfterCut = true;
    return response;
}

TEST_F(UpdateRound, CancelAnsweredNoLetsTheDownloadFinish) {
    const std::string release = ReleaseBytes(200000);
    Serve("3.2.0", HeldHalfWay(release));
    HWND dialog = nullptr;
    HWND confirm = CancelAt(40, dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(DialogItemText(dialog, 1130), L"QuorvelSetup.exe");
    EXPECT_EQ(WindowText(confirm), L"Cancel Download");
    PressButton(confirm, IDNO);
    ASSERT_TRUE(WaitForWindowGone(confirm, kWindowWait));
    m_server.OpenGate();
    ExpectCleanEnd();
    ExpectRequests(2);
    ExpectFolder(L"QuorvelSetup.exe", release);
}

TEST_F(UpdateRound, CancelAnsweredYesKeepsTheEarlierFile) {
    ASSERT_TRUE(WriteFileBytes(m_downloads / L"QuorvelSetup.exe", "the copy the user had"));
    Serve("3.2.0", HeldHalfWay(ReleaseBytes(200000)));
    HWND dialog = nullptr;
    HWND confirm = CancelAt(40, dialog);
    ASSERT_NE(confirm, nullptr);
    PressButton(confirm, IDYES);
    EXPECT_TRUE(WaitForWindowGone(dialog, kWindowWait)) << "the dialog vanishes at the answer";
    m_server.OpenGate();
    ExpectCleanEnd();
    ExpectFolder(L"QuorvelSetup.exe", "the copy the user had");
}

TEST_F(UpdateRound, CancelWhileTheServerStallsLeavesNoPartOfTheRelease) {
    // The worker is stuck in a read when the user cancels; the program stops
    // waiting for it and ends. What it had written must go with it.
    ASSERT_TRUE(WriteFileBytes(m_downloads / L"QuorvelSetup.exe", "the copy the user had"));
    Serve("3.2.0", HeldHalfWay(ReleaseBytes(200000)));
    // Half the body is all the server sends: short of 50 % the worker waits in
    // a read that will not end before the program does.
    HWND dialog = nullptr;
    HWND confirm = CancelAt(49, dialog);
    ASSERT_NE(confirm, nullptr);
    PressButton(confirm, IDYES);
    ExpectCleanEnd();
    ExpectFolder(L"QuorvelSetup.exe", "the copy the user had");
}

TEST_F(UpdateRound, RedirectNamesTheFileAfterTheFinalAddress) {
    Serve("3.2.0", HttpResponse::Redirect("http://mirror.quorvel.example/pub/Quorvel-3.2.0.exe"));
    ASSERT_TRUE(AgreeAndChooseFolder());
    ExpectCleanEnd();
    ExpectRequests(3);
    ExpectFolder(L"Quorvel-3.2.0.exe", ReleaseBytes(70000));
}

TEST_F(UpdateRound, MissingReleaseLeavesNoFile) {
    ASSERT_TRUE(WriteFileBytes(m_downloads / L"QuorvelSetup.exe", "older release"));
    Serve("3.2.0", HttpResponse::Status(404, "Not Found", "<html>gone</html>"));
    ASSERT_TRUE(AgreeAndChooseFolder());
    ExpectCleanEnd();
    ExpectRequests(2);
    ExpectFolder(L"QuorvelSetup.exe", "older release");
}

TEST_F(UpdateRound, ReleaseServerThatStallsEndsTheDownloadWithoutAFile) {
    // Never let go: the program's receive time-out has to end it.
    Serve("3.2.0", HeldHalfWay(ReleaseBytes(200000)));
    HWND dialog = AgreeAndWatchDownload();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitForWindowGone(dialog, 90000));
    ExpectCleanEnd();
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(UpdateRound, AnotherLanguageAsksInThatLanguage) {
    Serve("3.2.0", HttpResponse::Ok("unused"), "QVRes_DEU.dll");
    HWND question = WaitForMessageBox(Pid(), kWindowWait);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(WindowText(question), L"Update verfügbar");
    EXPECT_EQ(MessageBoxText(question), L"Eine neue Version von Quorvel Pro ist verfügbar: 3.2.0 (finale "
                                        L"Version).\n\nMöchten Sie sie jetzt herunterladen?");
    PressButton(question, IDNO);
    ExpectCleanEnd();
    EXPECT_EQ(ReadIniValue(m_program.ConfigPath(), L"ResourceDLL"), L"QVRes_DEU.dll");
}

}  // namespace
