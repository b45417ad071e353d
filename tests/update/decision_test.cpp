// The decision runs for real: Quorvel.exe stand-ins beside this test program,
// the shipped English language DLL, the real message box, folder browser and
// download dialog, answered from helper threads.
#include "tests/support/test_http_server.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <thread>

#include "tests/support/dialog_driver.h"
#include "tests/support/program_under_test.h"
#include "tests/e2e/user_driver.h"
#include "tests/support/temp_folder.h"
#include "ui/resource_module.h"
#include "update/file_version.h"
#include "update/folder_choice.h"
#include "update/update_decision.h"
#include "update/update_question.h"

namespace {

std::wstring Fixture(const wchar_t* name) { return std::wstring(QUORVEL_FIXTURE_DIR) + L"\\" + name; }
std::wstring InstalledPath() { return ModuleFolder() + L"\\Quorvel.exe"; }

void Install(const wchar_t* fixture) {
    DeleteFileW(InstalledPath().c_str());
    if (fixture) {
        ASSERT_TRUE(CopyFileW(Fixture(fixture).c_str(), InstalledPath().c_str(), FALSE));
    }
}

UpdateInfo Announce(int major, int minor, int build, uint8_t testVer = 0) {
    UpdateInfo info;
    info.VersionMajor = major;
    info.VersionMinor = minor;
    info.VersionBuild = build;
    info.TestVer = testVer;
    info.Name = L"Quorvel Pro";
    info.FileUrl = L"http://downloads.quorvel.example/files/QuorvelSetup.exe";
    return info;
}

const DWORD kPid = GetCurrentProcessId();

class Decision : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::wstring language = ModuleFolder() + L"\\Language";
        CreateDirectoryW(language.c_str(), nullptr);
        CopyFileW((PackageDir() + L"\\Language\\QVRes_ENU.dll").c_str(), (language + L"\\QVRes_ENU.dll").c_str(),
                  FALSE);
        CResourceModule::Instance(L"QVRes_ENU.dll");
    }
    static void TearDownTestSuite() { CResourceModule::Release(); }
    void TearDown() override { DeleteFileW(InstalledPath().c_str()); }
};

TEST(FileVersionTest, ReadsTheFixedVersionOfAModule) {
    struct Case {
        const wchar_t* fixture;
        bool readable;
        FileVersion expected;
    };
    const Case cases[] = {
        {L"Quorvel_3_1_0_7.exe", true, {3, 1, 0, 7}},
        {L"Quorvel_2_0_150_0.exe", true, {2, 0, 150, 0}},
        {L"Quorvel_none.exe", false, {}},
        {L"missing.exe", false, {}},
    };
    for (const Case& c : cases) {
        FileVersion v;
        EXPECT_EQ(GetFileVersion(Fixture(c.fixture).c_str(), v), c.readable) << c.fixture;
        EXPECT_EQ(v.Major, c.expected.Major) << c.fixture;
        EXPECT_EQ(v.Minor, c.expected.Minor) << c.fixture;
        EXPECT_EQ(v.Build, c.expected.Build) << c.fixture;
        EXPECT_EQ(v.Revision, c.expected.Revision) << c.fixture;
    }
    FileVersion own;
    EXPECT_FALSE(GetFileVersion(nullptr, own)) << "this test program carries no version block";
}

TEST(FileVersionTest, ComparableNumberCarriesLargeComponents) {
    EXPECT_EQ(ComparableVersion(3, 1, 0), 30100);
    EXPECT_EQ(ComparableVersion(2, 0, 150), 20150);
    EXPECT_GT(ComparableVersion(2, 0, 150), ComparableVersion(2, 1, 0));
    EXPECT_EQ(ComparableVersion(0, 0, 0), 0);
}

TEST(FolderChoice, NetworkSharesKeepTheirPathOtherLeadingBackslashesGo) {
    struct Case {
        const wchar_t* chosen;
        const wchar_t* handedOver;
    };
    const Case cases[] = {
        {L"C:\\Downloads", L"C:\\Downloads"},
        {L"\\\\server\\share\\setup", L"\\\\server\\share\\setup"},
        {L"\\Downloads", L"Downloads"},
        {L"\\", L"\\"},
    };
    for (const Case& c : cases) EXPECT_STREQ(TargetFolder(c.chosen), c.handedOver) << c.chosen;
}

TEST(UpdateQuestionFormat, OnlyPlainTextConversionsAreUsed) {
    struct Case {
        const wchar_t* format;
        bool usable;
    };
    const Case cases[] = {
        {L"%s %s %s", true},    {L"100%% %s", true}, {L"no conversion", true}, {L"%s%s%s%s", false},
        {L"%d %s", false},      {L"%n", false},      {L"%ls", false},          {L"%", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTextOnlyFormat(c.format), c.usable) << c.format;
}

TEST_F(Decision, AsksOnlyWhenTheAnnouncedRegularReleaseIsNewer) {
    struct Case {
        const wchar_t* installed;  // stand-in copied in as Quorvel.exe; null: none there
        UpdateInfo announced;
        bool asks;
    };
    const Case cases[] = {
        {L"Quorvel_3_1_0_0.exe", Announce(3, 1, 0), false},
        {L"Quorvel_3_1_0_0.exe", Announce(3, 1, 1), true},
        {L"Quorvel_2_0_150_0.exe", Announce(2, 1, 0), false},
        {L"Quorvel_3_1_0_7.exe", Announce(3, 1, 0), false},
        {L"Quorvel_3_1_0_0.exe", Announce(0, 0, 0), false},
        {L"Quorvel_3_1_0_0.exe", Announce(3, 1, 1, 2), false},
        {L"Quorvel_none.exe", Announce(9, 0, 0), false},
        {nullptr, Announce(9, 0, 0), false},
    };
    for (const Case& c : cases) {
        Install(c.installed);
        // A box that should not come is waited for briefly; OfferUpdate has
        // returned long before when nothing is shown.
        MessageBoxAnswerer answerer(kPid, IDNO, c.asks ? 20000 : 1500);
        OfferUpdate(c.announced);
        EXPECT_EQ(answerer.Finish(), c.asks) << (c.installed ? c.installed : L"(none)") << " vs "
                                             << c.announced.VersionMajor << "." << c.announced.VersionMinor << "."
                                             << c.announced.VersionBuild;
    }
}

TEST_F(Decision, QuestionNamesProductVersionAndEdition) {
    Install(L"Quorvel_3_1_0_0.exe");
    MessageBoxAnswerer answerer(kPid, IDNO, 20000);
    OfferUpdate(Announce(3, 1, 1));
    ASSERT_TRUE(answerer.Finish());
    EXPECT_EQ(answerer.Caption(), L"Update Available");
    EXPECT_EQ(answerer.Text(),
              L"A new version of Quorvel Pro is available: 3.1.1 (final version).\n\nDo you want to download it now?");
}

// Answers the question with Yes, then handles the folder browser: cancels it,
// or selects `folder` and confirms.
class QuestionAndBrowser {
public:
    explicit QuestionAndBrowser(std::wstring folder)
        : m_folder(std::move(folder)), m_thread([this] {
              HWND box = WaitForMessageBox(kPid, 20000);
              if (!box || !PressButton(box, IDYES)) return;
              HWND browser = user_driver::WaitForDialogWithChild(kPid, L"SysTreeView32", 20000);
              if (!browser) return;
              m_browserSeen = true;
              if (m_folder.empty()) {
                  PressButton(browser, IDCANCEL);
              } else {
                  user_driver::ChooseFolder(browser, kPid, m_folder);
              }
          }) {}
    ~QuestionAndBrowser() { Finish(); }
    bool Finish() {
        if (m_thread.joinable()) m_thread.join();
        return m_browserSeen;
    }

private:
    std::wstring m_folder;
    bool m_browserSeen = false;
    std::thread m_thread;
};

TEST_F(Decision, CancelledFolderBrowserDownloadsNothing) {
    Install(L"Quorvel_3_1_0_0.exe");
    TestHttpServer server([](const HttpRequest&) { return HttpResponse::Ok("release"); });
    UseProxy proxy(server.Address());
    QuestionAndBrowser user(L"");
    OfferUpdate(Announce(3, 1, 1));
    EXPECT_TRUE(user.Finish());
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(Decision, ChosenFolderReceivesTheRelease) {
    Install(L"Quorvel_3_1_0_0.exe");
    const std::string release(200000, 'r');
    TestHttpServer server([&](const HttpRequest&) { return HttpResponse::Ok(release); });
    UseProxy proxy(server.Address());
    TempFolder folder;
    QuestionAndBrowser user(folder.path());
    OfferUpdate(Announce(3, 1, 1));
    ASSERT_TRUE(user.Finish());
    std::string got;
    ASSERT_EQ(server.RequestCount(), 1u);
    ASSERT_TRUE(ReadFileBytes(folder / L"QuorvelSetup.exe", got));
    EXPECT_EQ(got, release);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].url, "http://downloads.quorvel.example/files/QuorvelSetup.exe");
}

}  // namespace
