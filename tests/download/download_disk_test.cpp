#include <gtest/gtest.h>

#include <string>

#include "tests/download/download_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http_server.h"

namespace {

const std::wstring kAddress = L"http://downloads.quorvel.example/files/setup.exe";
const std::string kEarlier = "the release downloaded last time";

std::string SkipReason() {
    std::string reason;
    ReadFileBytes(std::wstring(RUZ_DOWNLOAD_DRIVES_DIR) + L"\\skip-reason", reason);
    return reason;
}

// Why the scratch drive `root` cannot stand for the drive a test needs; empty
// when it can. It must be the small file system that scratch_drives.sh
// mounts there, not a folder of some other disk, and refuse writes exactly
// when it is to be read-only.
std::string ScratchDriveProblem(const wchar_t* root, bool readOnly) {
    const std::string reason = SkipReason();
    if (!reason.empty()) return reason;
    const std::string name(root, root + 2);
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(root, &available, &total, &free) || total.QuadPart == 0 ||
        total.QuadPart > 1024 * 1024)
        return name + " is not the small scratch file system (was download_drives_mount run?)";
    const std::wstring probe = std::wstring(root) + L"probe";
    const bool writable = WriteFileBytes(probe, "x");
    DeleteFileW(probe.c_str());
    if (writable == readOnly) return name + (readOnly ? " takes writes" : " refuses writes");
    return std::string();
}

// Downloads `body` as setup.exe into `folder`; the server counts the requests.
DownloadOutcome DownloadInto(const std::wstring& folder, const std::string& body, size_t& requests) {
    TestHttpServer server(AnswerEveryRequest(HttpResponse::Ok(body)));
    UseProxy proxy(server.Address());
    DownloadRun run;
    run.url = kAddress;
    run.folder = folder;
    const DownloadOutcome outcome = RunDownloadDialog(run);
    requests = server.RequestCount();
    return outcome;
}

TEST(DownloadDisk, DiskThatFillsUpKeepsTheEarlierFileAndNoPartOfTheNewOne) {
    const std::string problem = ScratchDriveProblem(L"V:\\", false);
    if (!problem.empty()) GTEST_SKIP() << problem;
    struct Case {
        const char* label;
        size_t size;
        bool fits;
    };
    // 64 KiB in all, of which the earlier file takes its share.
    const Case cases[] = {{"fits beside the earlier file", 20 * 1024, true},
                          {"larger than the disk", 256 * 1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string body = PatternBytes(c.size, 11);
        ASSERT_TRUE(WriteFileBytes(L"V:\\setup.exe", kEarlier));
        size_t requests = 0;
        const DownloadOutcome outcome = DownloadInto(L"V:\\", body, requests);

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(requests, 1u);
        EXPECT_EQ(ListFolder(L"V:"), (FolderListing{{L"setup.exe", c.fits ? body : kEarlier}}));
        DeleteFileW(L"V:\\setup.exe");
    }
}

TEST(DownloadDisk, ReadOnlyFolderGetsNothing) {
    const std::string problem = ScratchDriveProblem(L"W:\\", true);
    if (!problem.empty()) GTEST_SKIP() << problem;
    size_t requests = 0;
    const DownloadOutcome outcome = DownloadInto(L"W:\\", PatternBytes(4096, 12), requests);

    ExpectClosedQuietly(outcome);
    EXPECT_EQ(requests, 1u);
    EXPECT_TRUE(ListFolder(L"W:").empty());
    EXPECT_EQ(outcome.finalFileNameText, kFixtureFileNameText);
}

}  // namespace
