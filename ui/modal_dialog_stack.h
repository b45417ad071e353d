#pragma once
// The dialogs whose modal loops are running, oldest first. A dialog started
// from inside another takes the top one's window as its owner.
//
// The list is guarded by its own lock because it is process-wide state, but the
// lock is only ever held for the list operation itself: never across a call
// into the window system or into a dialog's virtual operations, where a sent
// message from another thread could otherwise wait on a thread that waits on us.

#include <windows.h>

#include <cstddef>
#include <vector>

class ChbDialog;

class ModalDialogStack {
public:
    // The one stack of the process. It is created during static construction,
    // before the entry routine, and destroyed at process exit.
    static ModalDialogStack& Instance();

    void Push(ChbDialog* dialog);
    // Removes the entry of `dialog` nearest the top; runs nest, so that is the
    // top entry. Nothing happens when the dialog is not on the stack.
    void Remove(ChbDialog* dialog);
    // The window of the top dialog, or null when no modal loop runs.
    HWND TopWindow() const;
    size_t Count() const;

    ModalDialogStack(const ModalDialogStack&) = delete;
    ModalDialogStack& operator=(const ModalDialogStack&) = delete;

private:
    ModalDialogStack();
    ~ModalDialogStack();

    // Holds m_lock for the lifetime of one list operation.
    class Guard {
    public:
        explicit Guard(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
        ~Guard() { LeaveCriticalSection(&m_lock); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CRITICAL_SECTION& m_lock;
    };

    mutable CRITICAL_SECTION m_lock;
    std::vector<ChbDialog*> m_dialogs;  // not owned
};
