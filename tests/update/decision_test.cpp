// The decision runs for real: Quorvel.exe stand-ins beside this test program,
// the shipped English language DLL, the real message box, folder browser and
// download dialog, answered from a helper thread while this thread runs the
// decision.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/modal_loop_watchdog.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_server.h"
#include "tests/support/user_driver.h"
#include "ui/resource_module.h"
#include "update/file_version.h"
#include "update/folder_choice.h"
#include "update/update_decision.h"
#include "update/update_question.h"

namespace {

// Fixtures are copied to this path, in this test program's own folder, before a decision runs;
// every test's TearDown deletes it again.
std::wstring InstalledPath() { return ModuleFolder() + L"\\Quorvel.exe"; }

// Deleting first means a null fixture leaves no program there and no copy lands on one from an
// earlier case; the ASSERT returns only from this helper, so the calling test runs on.
void Install(const wchar_t* fixture) {
    DeleteFileW(InstalledPath().c_str());
    if (fixture) {
        ASSERT_TRUE(CopyFileW(QuorvelFixture(fixture).c_str(), InstalledPath().c_str(), FALSE));
    }
}

// Name and release address are fixed, so cases differ only in version and TestVer; the default
// TestVer 0 is the release the question calls the final version.
UpdateInfo Announce(int major, int minor, int build, uint8_t testVer = 0) {
    UpdateInfo info;
    info.VersionMajor = major;
    info.VersionMinor = minor;
    info.VersionBuild = build;
    info.TestVer = testVer;
    info.Name = L"Quorvel Pro";
    info.FileUrl = kReleaseUrl;
    return info;
}

// Far beyond a decision whose user answers at once; only a window that never
// closes reaches it.
constexpr DWORD kDecisionBoundMs = 60000;

// Runs the decision as the program does, on this thread, while `script` plays
// the user on a thread of its own. Returns once both are done: the user's
// waits end as soon as the decision has returned, so a window that was not
// shown is not waited for.
void DecideWhileUserPlays(const UpdateInfo& info, std::function<void(const UserDriver&)> script) {
    // Armed before the user thread starts and released only after OfferUpdate returns, so every
    // dialog the decision opens falls within the bound.
    ModalLoopWatchdog watchdog(kDecisionBoundMs);
    UserThread user(std::move(script));
    OfferUpdate(info);
    watchdog.Release();
    user.Finish();
}

// Shares one resource module across the suite: the English DLL is copied beside this test program
// once, loaded before the first test and released after the last.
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

// Besides the four parts, the table expects all zeros whenever reading fails, for a file without a
// version block or one that does not exist, so a failed read must leave v at its default.
TEST(FileVersionTest, ReadsTheFixedVersionOfAModule) {
    struct Case {
        const wchar_t* fixture;
        bool readable;
        FileVersion expected;
    };
    const Case cases[] = {
        {L"Quorvel_3_1_0_7.exe", true, {3, 1, 0, 7}},
        {L"Quorvel_3_1_0_150.exe", true, {3, 1, 0, 150}},
        {L"Quorvel_2_0_150_0.exe", true, {2, 0, 150, 0}},
        {L"Quorvel_none.exe", false, {}},
        {L"missing.exe", false, {}},
    };
    for (const Case& c : cases) {
        FileVersion v;
        EXPECT_EQ(GetFileVersion(QuorvelFixture(c.fixture).c_str(), v), c.readable) << c.fixture;
        EXPECT_EQ(v.Major, c.expected.Major) << c.fixture;
        EXPECT_EQ(v.Minor, c.expected.Minor) << c.fixture;
        EXPECT_EQ(v.Build, c.expected.Build) << c.fixture;
        EXPECT_EQ(v.Revision, c.expected.Revision) << c.fixture;
    }
    FileVersion own;
    EXPECT_FALSE(GetFileVersion(nullptr, own)) << "this test program carries no version block";
}

// The cases fit major * 10000 + minor * 100 + build: 2.0.150 gives 20000 + 0 + 150 = 20150, above
// 2.1.0 at 20100, because a build over 99 spills into the minor digits.
TEST(FileVersionTest, ComparableNumberCarriesLargeComponents) {
    EXPECT_EQ(ComparableVersion(3, 1, 0), 30100);
    EXPECT_EQ(ComparableVersion(2, 0, 150), 20150);
    EXPECT_GT(ComparableVersion(2, 0, 150), ComparableVersion(2, 1, 0));
    EXPECT_EQ(ComparableVersion(0, 0, 0), 0);
}

// Two leading backslashes, a network share, are kept; a single one is dropped, so \Downloads
// becomes Downloads, unless it is the whole path and would leave nothing.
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

// Three %s and a literal %% pass; a fourth %s, any other conversion such as %d, %n or %ls, and a
// lone trailing % are refused.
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

// asked is true only when a box appeared and pressing No on it succeeded, so a decision that shows
// nothing leaves it false.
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
        {L"Quorvel_3_1_0_150.exe", Announce(3, 1, 1), true},
        {L"Quorvel_3_1_0_0.exe", Announce(0, 0, 0), false},
        {L"Quorvel_3_1_0_0.exe", Announce(214748, 36, 47), true},  // 2^31 - 1, the greatest number ranked
        {L"Quorvel_3_1_0_0.exe", Announce(429500, 72, 96), false},  // 2^32 + 40000: as 32 bits, 4.0.0
        {L"Quorvel_3_1_0_0.exe", Announce(3, 1, 1, 2), false},
        {L"Quorvel_none.exe", Announce(9, 0, 0), false},
        {nullptr, Announce(9, 0, 0), false},
    };
    for (const Case& c : cases) {
        Install(c.installed);
        bool asked = false;
        DecideWhileUserPlays(c.announced, [&](const UserDriver& user) {
            HWND box = user.WaitForMessageBox();
            asked = box && PressButton(box, IDNO);
        });
        EXPECT_EQ(asked, c.asks) << (c.installed ? c.installed : L"(none)") << " vs " << c.announced.VersionMajor << "."
                                 << c.announced.VersionMinor << "." << c.announced.VersionBuild;
    }
}

TEST_F(Decision, QuestionNamesProductVersionAndEdition) {
    Install(L"Quorvel_3_1_0_0.exe");
    std::wstring caption, text;
    DecideWhileUserPlays(Announce(3, 1, 1), [&](const UserDriver& user) {
        HWND box = user.WaitForMessageBox();
        // Without a box both strings stay empty, so the expectations below report the missing
        // question.
        if (!box) return;
        caption = WindowText(box);
        text = MessageBoxText(box);
        PressButton(box, IDNO);
    });
    EXPECT_EQ(caption, L"Update Available");
    EXPECT_EQ(text, L"A new version of Quorvel Pro is available: 3.1.1 (final version).\n\nDo you want to download it now?");
}

// Agreeing opens the folder browser; cancelling it must end the decision before anything is
// requested, which the zero request count checks.
TEST_F(Decision, CancelledFolderBrowserDownloadsNothing) {
    Install(L"Quorvel_3_1_0_0.exe");
    ScriptedUpdateServer server;
    server.Route(kReleaseUrl, HttpResponse::Ok("release"));
    bool browserSeen = false;
    DecideWhileUserPlays(Announce(3, 1, 1), [&](const UserDriver& user) {
        HWND browser = user.AgreeToDownload();
        browserSeen = browser && PressButton(browser, IDCANCEL);
    });
    EXPECT_TRUE(browserSeen);
    EXPECT_EQ(server.RequestCount(), 0u);
}

// The whole body must land in the chosen folder under the setup file name, from one request to the
// announced release address.
TEST_F(Decision, ChosenFolderReceivesTheRelease) {
    Install(L"Quorvel_3_1_0_0.exe");
    const std::string release = PatternBytes(200000);
    ScriptedUpdateServer server;
    server.Route(kReleaseUrl, HttpResponse::Ok(release));
    TempFolder folder;
    bool chosen = false;
    DecideWhileUserPlays(Announce(3, 1, 1),
                         [&](const UserDriver& user) { chosen = user.AgreeAndChooseFolder(folder.path()); });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(ListFolder(folder.path()), (FolderListing{{L"QuorvelSetup.exe", release}}));
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].url, kReleaseUrl);
}

}  // namespace
