// Throughput of a release download, for tools/bench download.
//
//   download_bench dialog <address> <folder> <expected bytes>
//     the program's own path: CQVDownloadDlg with the shipped English
//     language DLL, its worker and the sent updates after every chunk; timed
//     from DoModal until the worker's end notice reaches the dialog.
//   download_bench bare <address> <folder> <expected bytes>
//     the reference: 1024-byte InternetReadFile calls and file writes in a
//     loop on this thread, with no window.
//
// Prints "<bytes> <milliseconds>" and exits 0 when the file arrived whole.

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/handle.h"
#include "download/download_dialog.h"
#include "download/download_worker.h"
#include "ui/resource_module.h"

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

bool RunDialog(const wchar_t* address, const wchar_t* folder, double& elapsedMs) {
    CResourceModule::Instance(L"QVRes_ENU.dll");
    if (!CResourceModule::Instance()->GetHandle()) return false;
    TimedDownloadDlg dialog;
    dialog.SetDownloadInfo(address, folder);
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: download_bench dialog|bare <address> <folder> <expected bytes>\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    const wchar_t* address = argv[2];
    const std::wstring folder = argv[3];
    const long long expected = _wtoi64(argv[4]);
    const wchar_t* name = std::wcsrchr(address, L'/');
    const std::wstring path = folder + L"\\" + (name ? name + 1 : L"release.bin");

    double elapsedMs = 0;
    bool ok = false;
    if (mode == L"dialog") ok = RunDialog(address, folder.c_str(), elapsedMs);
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
