#pragma once
// What the download dialog and its worker thread share. Both hold a
// reference (std::shared_ptr); either may let go first and the last one frees
// it. So a worker that outlives its dialog, held in a network call when the
// dialog stopped waiting for it, still has everything it reads, and touches
// nothing that belonged to the dialog.

#include <windows.h>

#include <atomic>

#include "base/handle.h"
#include "base/shared_string.h"
#ifdef RUZ_HAS_RELEASE_KEY
#include "base/release_signature.h"
#endif

struct CDownloadState {
    CDownloadState(CWideString url, CWideString folder) : m_strUrl(url), m_strFolder(folder) {}
    CDownloadState(const CDownloadState&) = delete;
    CDownloadState& operator=(const CDownloadState&) = delete;

    // Set before the worker starts and never changed while it runs.
    const CWideString m_strUrl;
    const CWideString m_strFolder;
    // Connect, send and receive time-out of the worker's requests.
    DWORD m_timeoutMs = RUZ_NET_TIMEOUT_MS;
#ifdef RUZ_HAS_RELEASE_KEY
    // What the release must verify against before it is kept.
    SignedRelease m_signed;
#endif

    // Set once the user has confirmed cancelling; the worker stops at its next
    // test and keeps nothing of the download.
    std::atomic<bool> m_bCancel{false};
    // Set while the cancel question is on the screen; the worker holds between
    // chunks. Cleared with a release store after `m_bCancel` has been set, and
    // tested with an acquire load, so a worker that sees it clear also sees the
    // answer.
    std::atomic<bool> m_bPause{false};
    // True from just before the worker starts until it has finished its work;
    // cleared (release) before the worker posts its end notice, so the dialog,
    // reading it for that notice, closes without a question.
    std::atomic<bool> m_bRunning{false};
    // The dialog window while the dialog still wants the worker's updates; null
    // once the dialog has let go. The worker reads it afresh before each use.
    std::atomic<HWND> m_hWindow{nullptr};

    // The worker's thread handle, stored by the dialog when it starts the
    // worker. The worker never uses it; it is closed once, with the state, by
    // whichever owner lets go last, so no one can close it while another owner
    // still waits on it.
    CKernelHandle m_hThread;
};
