// Throughput of a release download, for tools/bench download.
//
//   download_bench dialog <address> <folder> <expected bytes> [<version> <signature>]
//     the program's own path: CQVDownloadDlg with the shipped English
//     language DLL, its worker and the sent updates after every chunk; timed
//     from DoModal until the worker's end notice reaches the dialog. Built
//     with a release key, the worker also hashes every chunk and keeps the
//     file only when it verifies: give the version text and the signature
//     (base64) it was signed for.
//   download_bench bare <address> <folder> <expected bytes>
//     the reference: 1024-byte InternetReadFile calls and file writes in a
//     loop on this thread, with no window.
//   download_bench hash <address> <folder> <expected bytes> <version> <signature>
//     (built with a release key) what hashing adds to the worker's loop: the
//     file <folder>\<last piece of address>, the served release itself, read
//     into memory first, then fed to the verifier in 1024-byte chunks from
//     Begin to a Verify that must succeed. The file stays.
//
// Prints "<bytes> <milliseconds>" and exits 0 when the file arrived whole
// (for hash: when it verified).

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/handle.h"
#include "download/download_dialog.h"
#include "download/download_worker.h"
#include "ui/resource_module.h"
#ifdef RUZ_HAS_RELEASE_KEY
#include "release_key.h"
#endif

namespace {

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Notes when the worker's end notice arrives: the download is over then, and
// what follows (taking the window down) is no part of it.
class TimedDownloadDlg : public CQVDownloadDlg {
public:
    double endMs = 0;

protected:
    bool OnCancel() override {
        const std::shared_ptr<CDownloadState> state = GetState();
        if (endMs == 0 && state && !state->m_bRunning.load()) endMs = Now();
        return CQVDownloadDlg::OnCancel();
    }
};

long long FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The dialog's own download, with what a keyed build verifies the release
// against: `signedFor` holds the version text and the signature, or nothing.
bool RunDialog(const wchar_t* address, const wchar_t* folder, const std::vector<std::string>& signedFor,
               double& elapsedMs) {
    CResourceModule::Instance(L"QVRes_ENU.dll");
    if (!CResourceModule::Instance()->GetHandle()) return false;
    TimedDownloadDlg dialog;
    dialog.SetDownloadInfo(address, folder);
#ifdef RUZ_HAS_RELEASE_KEY
    SignedRelease expected;
    if (signedFor.size() != 2 || !DecodeReleaseSignature(signedFor[1].c_str(), expected.Signature)) return false;
    expected.VersionText = signedFor[0].c_str();
    dialog.SetSignedRelease(expected);
#else
    if (!signedFor.empty()) return false;
#endif
    const double start = Now();
    dialog.DoModal();
    elapsedMs = dialog.endMs - start;
    return dialog.endMs != 0;
}

bool RunBare(const wchar_t* address, const std::wstring& path, double& elapsedMs) {
    const double start = Now();
    CInternetHandle internet(InternetOpenW(kReleaseAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet) return false;
    CInternetHandle request(InternetOpenUrlW(internet.get(), address, nullptr, 0,
                                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) return false;
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    char buffer[1024];
    DWORD got = 0;
    while (InternetReadFile(request.get(), buffer, sizeof buffer, &got) && got > 0) {
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer, got, &written, nullptr) || written != got) return false;
    }
    file.reset();
    elapsedMs = Now() - start;
    return true;
}

#ifdef RUZ_HAS_RELEASE_KEY
bool RunHash(const std::wstring& path, const std::vector<std::string>& signedFor, double& elapsedMs) {
    std::vector<char> release(static_cast<size_t>(FileSize(path)));
    CFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), release.data(), static_cast<DWORD>(release.size()), &got, nullptr) ||
        got != release.size())
        return false;
    ReleaseSignature signature;
    if (signedFor.size() != 2 || !DecodeReleaseSignature(signedFor[1].c_str(), signature)) return false;

    const double start = Now();
    CReleaseVerifier verifier;
    if (!verifier.Begin(kReleasePublicKey, signedFor[0].c_str())) return false;
    for (size_t at = 0; at < release.size(); at += 1024) {
        if (!verifier.Add(release.data() + at, std::min<size_t>(1024, release.size() - at))) return false;
    }
    const bool verified = verifier.Verify(signature);
    elapsedMs = Now() - start;
    return verified;
}
#endif

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: download_bench dialog|bare|hash <address> <folder> <expected bytes> "
                             "[<version> <signature>]\n");
        return 2;
    }
    // ASCII texts: a version and a base64 signature.
    std::vector<std::string> signedFor;
    for (int i = 5; i < argc; ++i) signedFor.emplace_back(argv[i], argv[i] + std::wcslen(argv[i]));
    const std::wstring mode = argv[1];
    const wchar_t* address = argv[2];
    const std::wstring folder = argv[3];
    const long long expected = _wtoi64(argv[4]);
    const wchar_t* name = std::wcsrchr(address, L'/');
    const std::wstring path = folder + L"\\" + (name ? name + 1 : L"release.bin");

    double elapsedMs = 0;
    bool ok = false;
#ifdef RUZ_HAS_RELEASE_KEY
    if (mode == L"hash") {
        const long long size = FileSize(path);
        if (size != expected || !RunHash(path, signedFor, elapsedMs)) {
            std::fprintf(stderr, "download_bench hash: %ls of %lld bytes did not verify\n", path.c_str(), size);
            return 1;
        }
        std::printf("%lld %.1f\n", size, elapsedMs);
        return 0;
    }
#endif
    if (mode == L"dialog") ok = RunDialog(address, folder.c_str(), signedFor, elapsedMs);
    else if (mode == L"bare") ok = RunBare(address, path, elapsedMs);
    const long long size = FileSize(path);
    DeleteFileW(path.c_str());
    if (!ok || size != expected) {
        std::fprintf(stderr, "download_bench %ls: failed (file of %lld bytes, expected %lld)\n", mode.c_str(), size,
                     expected);
        return 1;
    }
    std::printf("%lld %.1f\n", size, elapsedMs);
    return 0;
}
