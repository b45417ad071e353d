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
    explicit ChbDialog(UINT templateId);
    virtual ~ChbDialog();
    ChbDialog(const ChbDialog&) = delete;
    ChbDialog& operator=(const ChbDialog&) = delete;

    // Creates the window, runs the modal loop until the running bit clears,
    // destroys the window and returns the result (0 after OK, 1 after cancel,
    // 1 when the template or window is missing).
    int32_t DoModal();
    // Clears the running bit and wakes the loop with WM_NULL; a second call
    // posts nothing.
    void EndModalLoop();
    // OnClose then OnDestroy, when the window exists.
    void Close();

    HWND GetWindow() const { return m_hWnd; }
    HWND GetOwner() const { return m_hOwner; }
    void SetOwner(HWND owner) { m_hOwner = owner; }
    bool IsRunning() const { return (m_flags & kRunning) != 0; }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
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
    virtual void OnLButtonDown(WPARAM, POINT*) {}
    virtual void OnLButtonUp(WPARAM, POINT*) {}
    virtual void OnMouseMove(WPARAM, POINT*) {}
    // True drops the message: Escape and Return key presses, for every window
    // of the thread, so neither can end a dialog behind the user's back.
    virtual bool PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    static constexpr uint32_t kRunning = 0x10;

    int32_t m_nResult = 1;
    HWND m_hWnd = nullptr;
    HWND m_hOwner = nullptr;
    UINT m_nTemplateId;
    uint32_t m_flags = 0;
    HINSTANCE m_hResource;
};
