#include "ui/dialog.h"

#include <windowsx.h>

#include "ui/modal_dialog_stack.h"
#include "ui/resource_module.h"

namespace {
// Ties a dialog window to its object from WM_INITDIALOG on.
const wchar_t kThisProperty[] = L"hbDialogBoxThisPointer";
}  // namespace

ChbDialog::ChbDialog(UINT templateId) : ChbDialog(templateId, CResourceModule::Instance(nullptr)->GetHandle()) {}

ChbDialog::ChbDialog(UINT templateId, HINSTANCE resourceModule)
    : m_nTemplateId(templateId), m_hResource(resourceModule) {}

// DoModal has destroyed the window before it returned; nothing is left to free.
ChbDialog::~ChbDialog() = default;

bool ChbDialog::OnOK() {
    m_nResult = 0;
    EndModalLoop();
    return true;
}

bool ChbDialog::OnCancel() {
    m_nResult = 1;
    EndModalLoop();
    return true;
}

void ChbDialog::EndModalLoop() {
    if (!(m_flags & kRunning)) return;
    m_flags &= ~kRunning;
    // Wakes a loop that waits for input, so it re-tests the running bit now.
    if (m_hWnd) PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

void ChbDialog::Close() {
    if (!m_hWnd) return;
    OnClose();
    OnDestroy();
}

bool ChbDialog::PreTranslateMessage(HWND, UINT message, WPARAM wParam, LPARAM) {
    return message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN);
}

INT_PTR CALLBACK ChbDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* dialog = static_cast<ChbDialog*>(GetPropW(window, kThisProperty))) {
        const INT_PTR result = dialog->HandleMessage(window, message, wParam, lParam);
        // Properties must be gone before the window is; nothing is routed later.
        if (message == WM_NCDESTROY) RemovePropW(window, kThisProperty);
        return result;
    }
    if (message == WM_INITDIALOG && lParam) {
        auto* dialog = reinterpret_cast<ChbDialog*>(lParam);
        SetPropW(window, kThisProperty, dialog);
        dialog->m_hWnd = window;
        return dialog->OnInitDialog();
    }
    return 0;
}

INT_PTR ChbDialog::HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
    case WM_QUIT:
        OnClose();
        OnDestroy();
        return 0;
    case WM_SIZE:
        OnSize(wParam, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        return OnEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        switch (HIWORD(wParam)) {
        case 0:
            if (id == IDOK) {
                if (OnOK()) {
                    m_nResult = 0;
                    Close();
                }
            } else if (id == IDCANCEL) {
                if (OnCancel()) {
                    m_nResult = 1;
                    Close();
                }
            } else {
                OnCommand(id);
            }
            break;
        case 1:
            OnCommandCode1(id, reinterpret_cast<HWND>(lParam));
            break;
        case 2:
            OnCommandCode2(id);
            break;
        default:
            break;
        }
        return 1;
    }
    case WM_TIMER:
        OnTimer(wParam);
        return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // Both halves are signed: with the mouse captured, a point left of or
        // above the client area has negative coordinates.
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (message == WM_MOUSEMOVE)
            OnMouseMove(wParam, &point);
        else if (message == WM_LBUTTONDOWN)
            OnLButtonDown(wParam, &point);
        else
            OnLButtonUp(wParam, &point);
        return 1;
    }
    case kPrivateMessage:
        OnPrivateMessage(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

const DLGTEMPLATE* ChbDialog::FindTemplate() const {
    // A null module would make FindResourceW search the executable itself.
    if (!m_hResource) return nullptr;
    HRSRC resource = FindResourceW(m_hResource, MAKEINTRESOURCEW(static_cast<WORD>(m_nTemplateId)), RT_DIALOG);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(m_hResource, resource);
    if (!loaded) return nullptr;
    return static_cast<const DLGTEMPLATE*>(LockResource(loaded));
}

void ChbDialog::RunModalLoop() {
    MSG message;
    while (m_flags & kRunning) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // Sleeping here would leave messages sent by the download worker
            // waiting for the whole sleep; this wait ends as soon as any input,
            // sent messages included, arrives, and after 1 ms at the latest so
            // the running bit is still re-tested.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
            continue;
        }
        // PeekMessageW saw a message, so this does not block.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The thread's WM_QUIT ends this run and is not posted again.
            EndModalLoop();
        } else if (got > 0) {
            if (!PreTranslateMessage(m_hWnd, message.message, message.wParam, message.lParam)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
}

int32_t ChbDialog::DoModal() {
    ModalDialogStack& stack = ModalDialogStack::Instance();
    bool ownerDisabledHere = false;

    if (!m_hOwner) m_hOwner = stack.TopWindow();
    if (m_hOwner && m_hOwner != GetDesktopWindow() && IsWindowEnabled(m_hOwner)) {
        EnableWindow(m_hOwner, FALSE);
        ownerDisabledHere = true;
    }

    // Set before the window exists, so that OnInitDialog can already end the run.
    m_flags |= kRunning;

    HWND window = nullptr;
    if (const DLGTEMPLATE* dialogTemplate = FindTemplate())
        window = CreateDialogIndirectParamW(m_hResource, dialogTemplate, m_hOwner, DialogProc,
                                            reinterpret_cast<LPARAM>(this));
    if (window) {
        stack.Push(this);
        ShowWindow(window, SW_SHOWNORMAL);
        RunModalLoop();
        // Posted messages for the window die with it, so the WM_NULL that woke
        // the loop is not left for an outer loop.
        DestroyWindow(window);
        stack.Remove(this);
    }
    // A run that never got a window must not look as if it were still going.
    m_flags &= ~kRunning;

    if (ownerDisabledHere) {
        EnableWindow(m_hOwner, TRUE);
        SetActiveWindow(m_hOwner);
        BringWindowToTop(m_hOwner);
    }
    m_hOwner = nullptr;
    m_hWnd = nullptr;
    return m_nResult;
}
