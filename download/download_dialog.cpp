#include "download/download_dialog.h"

#include <commctrl.h>
#include <process.h>

#include "download/download_worker.h"
#include "resources/languages/language_ids.h"
#include "ui/resource_module.h"

namespace {

constexpr DWORD kWorkerWaitMs = 3000;

// On the percentage control. The worker sets its text after every 1 KiB
// chunk and waits for each of these sends; a hundred chunks in a row carry the
// same text. Setting the same text again is answered at once, without storing
// it anew and repainting the control. The control's own procedure is kept in
// its GWLP_USERDATA, which static controls leave to the program: reading it
// costs nothing, where a window property would cost a trip to the window
// server on every message.
LRESULT CALLBACK SkipSameText(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_USERDATA));
    if (message == WM_SETTEXT && lParam) {
        wchar_t shown[32] = {};
        const LRESULT length = CallWindowProcW(original, control, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(shown));
        if (length < 31 && lstrcmpW(shown, reinterpret_cast<const wchar_t*>(lParam)) == 0) return TRUE;
    }
    return CallWindowProcW(original, control, message, wParam, lParam);
}

void InstallSkipSameText(HWND control) {
    if (!control || GetWindowLongPtrW(control, GWLP_USERDATA)) return;
    SetWindowLongPtrW(control, GWLP_USERDATA, GetWindowLongPtrW(control, GWLP_WNDPROC));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SkipSameText));
}

// Waits for the worker thread, serving the messages that it sends meanwhile.
// An update it sent just before the window went away would otherwise keep
// it waiting for this thread, and this thread for it, for the whole time.
void WaitForWorker(HANDLE thread, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return;
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &thread, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        if (woken != WAIT_OBJECT_0 + 1) return;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

CQVDownloadDlg::CQVDownloadDlg() : ChbDialog(IDD_DOWNLOAD) {
    // The template's progress bar needs its window class before DoModal.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
}

CQVDownloadDlg::~CQVDownloadDlg() { LetGoOfWorker(); }

void CQVDownloadDlg::SetDownloadInfo(CWideString url, CWideString folder) {
    m_strUrl = url;
    m_strFolder = folder;
}

INT_PTR CQVDownloadDlg::OnInitDialog() {
    // The size comes from the template; the window keeps its place in the Z
    // order and is not made top-most.
    SetWindowPos(m_hWnd, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    InstallSkipSameText(GetDlgItem(m_hWnd, IDC_DOWNLOAD_PERCENT));

    LetGoOfWorker();
    m_state = std::make_shared<CDownloadState>(m_strUrl, m_strFolder);
    m_state->m_timeoutMs = m_timeoutMs;
#ifdef RUZ_HAS_RELEASE_KEY
    m_state->m_signed = m_signed;
#endif
    m_state->m_hWindow.store(m_hWnd);
    // Set before the thread exists: a worker that ends at once must find it
    // set, to clear it before its end notice.
    m_state->m_bRunning.store(true);
    auto* handed = new std::shared_ptr<CDownloadState>(m_state);
    const uintptr_t thread = _beginthreadex(nullptr, 0, DownloadThreadProc, handed, 0, nullptr);
    if (thread) {
        m_state->m_hThread.reset(reinterpret_cast<HANDLE>(thread));
    } else {
        // Nothing runs: closing the dialog later asks nothing.
        m_state->m_bRunning.store(false);
        delete handed;
    }
    // 0: the focus is not moved to a default control.
    return 0;
}

bool CQVDownloadDlg::OnCancel() {
    // The worker's own end notice arrives here with m_bRunning already clear.
    if (!m_state || !m_state->m_bRunning.load(std::memory_order_acquire)) return true;
    // A second cancel while the question is up would stack a second question.
    if (m_bAsking) return false;
    m_bAsking = true;

    const std::shared_ptr<CDownloadState> state = m_state;
    state->m_bPause.store(true);
    CResourceModule* resources = CResourceModule::Instance(nullptr);
    const CWideString caption = resources->LoadString(IDS_CANCEL_DOWNLOAD_CAPTION);
    const CWideString prompt = resources->LoadString(IDS_CANCEL_DOWNLOAD_PROMPT);
    // No owner: the dialog stays enabled behind the question, and the
    // question's own message loop keeps serving the worker's updates.
    bool close = false;
    if (MessageBoxW(nullptr, prompt, caption, MB_YESNO) == IDYES) {
        state->m_bCancel.store(true);
        if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
        close = true;
    }
    // After the answer is stored: a worker that sees the hold end also sees
    // the cancel, and reads nothing more.
    state->m_bPause.store(false, std::memory_order_release);
    m_bAsking = false;
    return close;
}

void CQVDownloadDlg::LetGoOfWorker() {
    if (!m_state) return;
    m_state->m_hWindow.store(nullptr);
    if (m_state->m_bRunning.load(std::memory_order_acquire)) {
        // Nothing will show the rest of this download any more, and a file
        // that turned up after the program had moved on would surprise the
        // user: the worker stops and keeps nothing.
        m_state->m_bCancel.store(true);
        WaitForWorker(m_state->m_hThread.get(), kWorkerWaitMs);
    }
    m_state.reset();
}
