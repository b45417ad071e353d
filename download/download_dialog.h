#pragma once
// The small modal window that stands while a release file is downloaded: the
// file's name, a progress bar and a percentage, all updated by the worker
// thread that the dialog starts when its window opens. Cancelling asks first.
// When the worker ends, for whatever reason, the dialog closes by itself and
// shows no message.
//
// Use: construct, SetDownloadInfo, DoModal, destroy.

#include <windows.h>

#include <memory>

#include "base/shared_string.h"
#include "download/download_state.h"
#include "ui/dialog.h"

class CQVDownloadDlg : public ChbDialog {
public:
    CQVDownloadDlg();
    // Waits at most 3000 ms for a worker that still runs, after telling it to
    // stop. A worker that is still held in a network call after that finishes
    // on its own, with the state it shares, and keeps no file.
    ~CQVDownloadDlg() override;

    // The release file's address and the folder to write it into.
    void SetDownloadInfo(CWideString url, CWideString folder);
    // Connect, send and receive time-out of the worker's requests, for the
    // next DoModal; RUZ_NET_TIMEOUT_MS unless set.
    void SetNetworkTimeout(DWORD timeoutMs) { m_timeoutMs = timeoutMs; }
#ifdef RUZ_HAS_RELEASE_KEY
    // The version text and signature the release must verify against, for
    // the next DoModal. Without them nothing the worker fetches is kept.
    void SetSignedRelease(const SignedRelease& expected) { m_signed = expected; }
#endif
    // The state shared with the worker of the current or last run; null
    // before the first. Holding it keeps the worker's thread handle open.
    std::shared_ptr<CDownloadState> GetState() const { return m_state; }

protected:
    // Moves the window to (20, 20) and starts the worker.
    INT_PTR OnInitDialog() override;
    // Without a worker: true, the dialog closes. With one: asks, holding the
    // worker meanwhile; true (and the window hidden at once) on Yes.
    bool OnCancel() override;

private:
    void LetGoOfWorker();

    CWideString m_strUrl;
    CWideString m_strFolder;
    DWORD m_timeoutMs = RUZ_NET_TIMEOUT_MS;
#ifdef RUZ_HAS_RELEASE_KEY
    SignedRelease m_signed;
#endif
    std::shared_ptr<CDownloadState> m_state;
    bool m_bAsking = false;
};
