/*
 * Sends range and position messages to one dialog control, skipping them while none is attached.
 */
#include "ui/progress_bar.h"

#include <commctrl.h>

void ChbProgressBar::Attach(HWND dialog, int id) {
    m_hWnd = dialog ? GetDlgItem(dialog, id) : nullptr;
}

void ChbProgressBar::SetRange(WORD low, WORD high) {
    // Each bound travels in 16 bits.
    if (m_hWnd) SendMessageW(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void ChbProgressBar::SetPos(int position) {
    if (m_hWnd) SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}
