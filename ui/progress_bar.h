#pragma once
#include <windows.h>

// A progress bar control of a dialog. Its messages are sent, so from another
// thread each call waits until the dialog's thread has handled it. The control
// belongs to the dialog window; this wrapper never destroys it.
class ChbProgressBar {
public:
    virtual ~ChbProgressBar() = default;
    // Takes control `id` of `dialog`; with a null dialog the bar stays without
    // a control and every call below does nothing.
    void Attach(HWND dialog, int id);
    void SetRange(WORD low, WORD high);
    void SetPos(int position);
    HWND GetHandle() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};
