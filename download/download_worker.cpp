#include "download/download_worker.h"

#include <wininet.h>

#include <cwchar>
#include <memory>

#include "base/handle.h"
#include "base/http_get.h"
#include "download/content_length.h"
#include "download/file_name.h"
#include "download/partial_file.h"
#include "resources/languages/language_ids.h"
#include "ui/progress_bar.h"

namespace {

constexpr DWORD kChunkBytes = 1024;
constexpr DWORD kHoldPollMs = 50;

bool IsSuccessStatus(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    return HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
           status >= 200 && status <= 299;
}

void HoldWhilePaused(const CDownloadState& state) {
    while (state.m_bPause.load(std::memory_order_acquire)) Sleep(kHoldPollMs);
}

int Percent(int total, int remaining) {
    const double done = static_cast<unsigned>(total - remaining);
    return static_cast<int>(done / static_cast<unsigned>(total) * 100.0);
}

// The dialog's view of the download. Every update is a sent message, so the
// worker goes on only once the dialog's thread has handled it; each is
// skipped once the dialog has let go of the worker.
class CProgressDisplay {
public:
    CProgressDisplay(const CDownloadState& state, const wchar_t* fileName) : m_state(state) {
        if (HWND window = m_state.m_hWindow.load()) SetDlgItemTextW(window, IDC_DOWNLOAD_FILENAME, fileName);
        // Looked up once: a control lookup from this thread costs more than
        // the update itself, and both controls live as long as the window.
        const HWND window = m_state.m_hWindow.load();
        m_bar.Attach(window, IDC_DOWNLOAD_PROGRESS);
        m_percentControl = window ? GetDlgItem(window, IDC_DOWNLOAD_PERCENT) : nullptr;
        if (m_state.m_hWindow.load()) m_bar.SetRange(0, 100);
    }

    // Sets the percentage text and the bar after every chunk, also when the
    // value has not changed since the last one.
    void Show(int percent) {
        if (percent != m_formatted) {
            m_text.Format(L"%d%%", percent);
            m_formatted = percent;
        }
        if (!m_state.m_hWindow.load()) return;
        if (m_percentControl) SendMessageW(m_percentControl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(m_text.c_str()));
        m_bar.SetPos(percent);
    }

private:
    const CDownloadState& m_state;
    ChbProgressBar m_bar;
    HWND m_percentControl = nullptr;
    CWideString m_text;
    int m_formatted = -1;
};

// Copies the body into `file` in chunks of 1024 bytes. False when the
// user cancelled, a write failed, or the body does not match its announced
// length: a failed read or an empty one before the end means nothing more
// will come, and more than announced means the length was wrong.
bool Transfer(const CDownloadState& state, HINTERNET request, int total, CPartialFile& file,
              CProgressDisplay& progress) {
    char buffer[kChunkBytes];
    int remaining = total;
    while (remaining > 0) {
        if (state.m_bCancel.load()) return false;
        DWORD chunk = 0;
        if (!InternetReadFile(request, buffer, kChunkBytes, &chunk) || chunk == 0 ||
            chunk > static_cast<DWORD>(remaining))
            return false;
        if (!file.Write(buffer, chunk)) return false;
        remaining -= static_cast<int>(chunk);
        progress.Show(Percent(total, remaining));
        HoldWhilePaused(state);
    }
    return true;
}

}  // namespace

bool DownloadFile(const CDownloadState& state, CWideString address, CWideString folder, DWORD timeoutMs) {
    CInternetHandle internet(InternetOpenW(L"hollow-brook Checker", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet) return false;
    SetInternetTimeouts(internet.get(), timeoutMs);

    address.TrimLeft();
    address.TrimRight();
    CInternetHandle connection;
    CInternetHandle request;
    // RELOAD: the release comes from the server itself, never from a cache.
    // NO_CACHE_WRITE: nor is a copy of it left in the WinINet cache.
    if (!SendHttpGet(internet.get(), address, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, timeoutMs,
                     connection, request))
        return false;
    // An error page is not a release, whatever length it announces.
    if (!IsSuccessStatus(request.get())) return false;

    // After redirections this is the address of the last one; the name
    // comes from there.
    wchar_t finalAddress[kChunkBytes / sizeof(wchar_t)] = {};
    DWORD addressBytes = sizeof finalAddress;
    if (!InternetQueryOptionW(request.get(), INTERNET_OPTION_URL, finalAddress, &addressBytes)) return false;
    const CWideString name = FileNameFromAddress(finalAddress);
    if (name.IsEmpty()) return false;

    wchar_t lengthText[32] = {};
    DWORD lengthBytes = sizeof lengthText;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH, lengthText, &lengthBytes, nullptr)) return false;
    int total = 0;
    if (!ParseContentLength(lengthText, total)) return false;

    CWideString target;
    target.Format(L"%s\\%s", folder.c_str(), name.c_str());
    CPartialFile file;
    if (!file.Create(folder)) return false;

    CProgressDisplay progress(state, name);
    if (!Transfer(state, request.get(), total, file, progress)) return false;
    // A question on the screen gets its answer before anything is kept: a
    // Yes given after the last chunk still discards the download.
    HoldWhilePaused(state);
    if (state.m_bCancel.load()) return false;
    return file.Commit(target);
}

unsigned __stdcall DownloadThreadProc(void* argument) {
    std::shared_ptr<CDownloadState> state;
    {
        std::unique_ptr<std::shared_ptr<CDownloadState>> handed(static_cast<std::shared_ptr<CDownloadState>*>(argument));
        state = std::move(*handed);
    }
    DownloadFile(*state, state->m_strUrl, state->m_strFolder, state->m_timeoutMs);
    // Cleared first, so that the dialog, handling the notice below, finds no
    // worker and closes without a question.
    state->m_bRunning.store(false, std::memory_order_release);
    if (HWND window = state->m_hWindow.load()) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return 0;
}
