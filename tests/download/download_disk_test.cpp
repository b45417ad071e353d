#include <gtest/gtest.h>

#include <string>

#include "tests/download/download_harness.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_http_server.h"

namespace {

const std::string kAddress = "http://downloads.quorvel.example/files/setup.exe";
const std::string kEarlier = "the release downloaded last time";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string SkipReason() {
    std::string reason;
    ReadFileBytes(std::wstring(RUZ_DOWNLOAD_DRIVES_DIR) + L"\\skip-reason", reason);
    return reason;
}

// The drive is the small scratch file system, not some other folder.
bool IsSmallDrive(const wchar_t* root) {
    ULARGE_INTEGER available{}, total{}, free{};
    return GetDiskFreeSpaceExW(root, &available, &total, &free) && total.QuadPart > 0 &&
           total.QuadPart <= 1024 * 1024;
}

TEST(DownloadDisk, DiskThatFillsUpKeepsTheEarlierFileAndNoPartOfTheNewOne) {
    if (!SkipReason().empty() || !IsSmallDrive(L"V:\\")) GTEST_SKIP() << "no small scratch drive V:: " << SkipReason();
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
        const std::string body = PatternBody(c.size, 11);
        TestHttpServer server([&](const HttpRequest&) { return HttpResponse::Ok(body); });
        UseProxy proxy(server.Address());
        ASSERT_TRUE(WriteFileBytes(L"V:\\setup.exe", kEarlier));
        DownloadRun run;
        run.url = Wide(kAddress);
        run.folder = L"V:\\";
        const DownloadOutcome outcome = RunDownloadDialog(run);

        ExpectClosedQuietly(outcome);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(FolderFiles(L"V:"), (Files{{L"setup.exe", c.fits ? body : kEarlier}}));
        DeleteFileW(L"V:\\setup.exe");
    }
}

TEST(DownloadDisk, ReadOnlyFolderGetsNothing) {
    if (!SkipReason().empty()) GTEST_SKIP() << SkipReason();
    HANDLE probe = CreateFileW(L"W:\\probe", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        DeleteFileW(L"W:\\probe");
        GTEST_SKIP() << "W: is writable here, so it cannot stand for a read-only folder";
    }
    const std::string body = PatternBody(4096, 12);
    TestHttpServer server([&](const HttpRequest&) { return HttpResponse::Ok(body); });
    UseProxy proxy(server.Address());
    DownloadRun run;
    run.url = Wide(kAddress);
    run.folder = L"W:\\";
    const DownloadOutcome outcome = RunDownloadDialog(run);

    ExpectClosedQuietly(outcome);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(FolderFiles(L"W:").empty());
    EXPECT_EQ(outcome.finalFileNameText, kFixtureFileNameText);
}

}  // namespace
