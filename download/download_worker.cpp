#include "download/download_worker.h"

#include <memory>

#include "base/http_request.h"
#include "download/content_length.h"
#include "download/file_name.h"
#include "download/partial_file.h"
#include "resources/languages/language_ids.h"
#include "ui/progress_bar.h"
#ifdef RUZ_HAS_RELEASE_KEY
#include "base/release_signature.h"
#include "release_key.h"
#endif

namespace {

constexpr DWORD kChunkBytes = 1024;
constexpr DWORD kHoldPollMs = 50;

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

// Sends the request for the release and reads its head: a 2xx answer, the
// name from the address that finally answered, and the announced length.
// False, with nothing created, when any of them is missing or unusable.
bool OpenRelease(CHttpGet& release, CWideString address, DWORD timeoutMs, CWideString& name, int& total) {
    address.TrimLeft();
    address.TrimRight();
    // RELOAD: the release comes from the server itself, never from a cache.
    // NO_CACHE_WRITE: nor is a copy of it left in the WinINet cache.
    if (!release.Open(kReleaseAgent, address, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, timeoutMs))
        return false;
    // An error page is not a release, whatever length it announces.
    const DWORD status = release.StatusCode();
    if (status < 200 || status > 299) return false;
    // After redirections this is the address of the last one.
    name = FileNameFromAddress(release.FinalAddress());
    if (name.IsEmpty()) return false;
    wchar_t lengthText[CHttpGet::kLengthTextUnits];
    if (!release.ContentLengthText(lengthText)) return false;
    // Strictly decimal and below 2^31, unlike the manifest's: a garbled
    // length must never replace the earlier file with a cut one.
    return ParseContentLength(lengthText, total);
}

// Copies the body into a partial file in `folder` in chunks of 1024 bytes,
// showing the progress after each, and puts it in place as `name` once all
// `total` bytes are in. False, with nothing kept, when the user cancelled, a
// write failed, or the body does not match its length: a failed or empty read
// before the end means nothing more will come, and more than announced means
// the length was wrong.
bool SaveRelease(const CDownloadState& state, CHttpGet& release, const CWideString& folder, const CWideString& name,
                 int total) {
    CWideString target;
    target.Format(L"%s\\%s", folder.c_str(), name.c_str());
    CPartialFile file;
    if (!file.Create(folder)) return false;
#ifdef RUZ_HAS_RELEASE_KEY
    // The first call into bcrypt.dll, which is loaded here: only a download
    // needs it, never a start that offers nothing.
    CReleaseVerifier verifier;
    if (!verifier.Begin(kReleasePublicKey, state.m_signed.VersionText)) return false;
#endif
    CProgressDisplay progress(state, name);

    // Every byte that is kept passes through `chunk` here, once and in order.
    char chunk[kChunkBytes];
    int remaining = total;
    while (remaining > 0) {
        if (state.m_bCancel.load()) return false;
        DWORD got = 0;
        if (!release.Read(chunk, kChunkBytes, got) || got == 0 || got > static_cast<DWORD>(remaining)) return false;
        if (!file.Write(chunk, got)) return false;
#ifdef RUZ_HAS_RELEASE_KEY
        if (!verifier.Add(chunk, got)) return false;
#endif
        remaining -= static_cast<int>(got);
        progress.Show(Percent(total, remaining));
        HoldWhilePaused(state);
    }
    // A question on the screen gets its answer before anything is kept: a
    // Yes given after the last chunk still discards the download.
    HoldWhilePaused(state);
    if (state.m_bCancel.load()) return false;
#ifdef RUZ_HAS_RELEASE_KEY
    // Kept only when it is the file its publisher signed for the version
    // announced, whatever the server or anyone on the way sent.
    if (!verifier.Verify(state.m_signed.Signature)) return false;
#endif
    return file.Commit(target);
}

}  // namespace

bool DownloadFile(const CDownloadState& state, CWideString address, CWideString folder, DWORD timeoutMs) {
    CHttpGet release;
    CWideString name;
    int total = 0;
    if (!OpenRelease(release, address, timeoutMs, name, total)) return false;
    return SaveRelease(state, release, folder, name, total);
}

unsigned __stdcall DownloadThreadProc(void* argument) {
    std::shared_ptr<CDownloadState> state;
    {
        std::unique_ptr<std::shared_ptr<CDownloadState>> handed(static_cast<std::shared_ptr<CDownloadState>*>(argument));
        state = std::move(*handed);
    }
    // Memory running out (a string that cannot grow throws) ends the download
    // like any other failure: the partial file goes with the unwinding, and
    // an exception must never leave a thread, which would end the program.
    try {
        DownloadFile(*state, state->m_strUrl, state->m_strFolder, state->m_timeoutMs);
    } catch (...) {
    }
    // Cleared first, so that the dialog, handling the notice below, finds no
    // worker and closes without a question.
    state->m_bRunning.store(false, std::memory_order_release);
    if (HWND window = state->m_hWindow.load()) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return 0;
}
