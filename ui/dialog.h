#pragma once
// Base of every dialog: the window comes from a template in the language DLL,
// is tied to its object through a window property, and is kept modal by the
// framework's own loop (not DialogBox), which disables the owner meanwhile.
// Everything here runs on the user-interface thread; other threads reach a
// dialog only through messages to its window.

#include <windows.h>

#include <cstdint>

class ChbDialog {
public:
    // The template is looked up in the language DLL held by CResourceModule.
    explicit ChbDialog(UINT templateId);
    virtual ~ChbDialog();
    ChbDialog(const ChbDialog&) = delete;
    ChbDialog& operator=(const ChbDialog&) = delete;

    // Creates the window, runs the modal loop until the running bit clears,
    // destroys the window and returns the result (0 after OK, 1 after cancel,
    // unchanged when the template or window is missing: 1 for a new dialog).
    int32_t DoModal();
    // Clears the running bit and wakes the loop with WM_NULL; a second call
    // posts nothing.
    void EndModalLoop();
    // OnClose then OnDestroy, when the window exists.
    void Close();

    // The dialog window: set when WM_INITDIALOG arrives, null again once
    // DoModal has returned. Subclasses calling the Win32 GetWindow must write
    // ::GetWindow, as this member hides it.
    HWND GetWindow() const { return m_hWnd; }
    // Null lets DoModal take the window of the running modal dialog, if any.
    HWND GetOwner() const { return m_hOwner; }
    void SetOwner(HWND owner) { m_hOwner = owner; }
    bool IsRunning() const { return (m_flags & kRunning) != 0; }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // For a template kept in another module than the language DLL. A null
    // module holds no templates: DoModal then fails, it never falls back to
    // the executable's own resources.
    ChbDialog(UINT templateId, HINSTANCE resourceModule);

    virtual INT_PTR OnInitDialog() { return 0; }
    virtual void OnPaint() {}
    virtual INT_PTR OnEraseBackground(HDC) { return 0; }
    virtual void OnClose() { EndModalLoop(); }
    virtual void OnDestroy() { EndModalLoop(); }
    virtual void OnCommand(WORD) {}
    virtual void OnCommandCode2(WORD) {}
    virtual void OnCommandCode1(WORD, HWND) {}
    virtual void OnPrivateMessage(WPARAM, LPARAM) {}
    virtual bool OnOK();
    virtual bool OnCancel();
    virtual void OnTimer(WPARAM) {}
    virtual INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnSize(WPARAM, WORD, WORD) {}
    // Mouse points are client coordinates; both may be negative while the
    // mouse is captured outside the client area.
    virtual void OnLButtonDown(WPARAM, POINT*) {}
    virtual void OnLButtonUp(WPARAM, POINT*) {}
    virtual void OnMouseMove(WPARAM, POINT*) {}
    // True drops the message: Escape and Return key presses, for every window
    // of the thread, so neither can end a dialog behind the user's back.
    virtual bool PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static constexpr uint32_t kRunning = 0x10;
    // Message routed to OnPrivateMessage.
    static constexpr UINT kPrivateMessage = 0x720;

    int32_t m_nResult = 1;
    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;
    UINT m_nTemplateId;
    uint32_t m_flags = 0;
    HINSTANCE m_hResource;

private:
    const DLGTEMPLATE* FindTemplate() const;
    void RunModalLoop();
};
