/*
 * Scripts one update round and then judges it. Start sets the server's announcement and routes,
 * installs the program, writes its config and launches it. ExpectCleanEnd and ExpectRequests then
 * check the exit, the config stamp and the requests seen, and CancelAt plays the user as far as
 * the cancel question. Start must run first, because ExpectCleanEnd compares against the time it
 * records.
 */
#include "tests/e2e/update_round.h"

#include <gtest/gtest.h>

#include <ctime>

const char kMirrorUrl[] = "http://mirror.quorvel.example/pub/Quorvel-3.2.0.exe";

void Round::Start(const char* version, HttpResponse release, const char* language, const std::string& signature) {
    m_server.Announce(version, signature);
    m_server.Route(kReleaseUrl, std::move(release));
    m_server.Route(kMirrorUrl, HttpResponse::Ok(PatternBytes(70000)));
    ASSERT_TRUE(m_program.InstallQuorvel(L"Quorvel_3_1_0_0.exe"));
    ASSERT_TRUE(WriteFileBytes(m_program.ConfigPath(),
                               std::string("[App]\r\nLastCheckTime=0\r\nResourceDLL=") + language + "\r\n"));
    // Recorded just before launch, so any stamp the program writes during the round counts as
    // later than this.
    m_started = _time64(nullptr);
    ASSERT_TRUE(m_program.Start());
}

void Round::ExpectCleanEnd() {
    DWORD exitCode = 1;
    ASSERT_TRUE(m_program.Wait(kRoundMs, &exitCode)) << "the program did not end";
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(StampedSince(m_program.ConfigPath(), m_started));
}

void Round::ExpectRequests(size_t releaseRequests) {
    const auto requests = m_server.Requests();
    // ASSERT rather than EXPECT, so that requests[0] below exists; ExpectRequests(1) wants two
    // requests in all, the check and one download.
    ASSERT_EQ(requests.size(), 1 + releaseRequests);
    ExpectCheckRequest(requests[0]);
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].Header("user-agent"), kDownloadUserAgent);
}

HWND Round::CancelAt(int percent, HWND& dialog) {
    const UserDriver user = User();
    dialog = user.AgreeAndChooseFolder(Downloads()) ? user.WaitForDownloadDialog() : nullptr;
    if (!dialog || !user.WaitForPercent(dialog, percent)) return nullptr;
    PressButton(dialog, IDCANCEL);
    return user.WaitForMessageBox();
}
