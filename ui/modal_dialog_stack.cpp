#include "ui/modal_dialog_stack.h"

#include <algorithm>

#include "ui/dialog.h"

namespace {
// Binding this reference during static construction creates the stack, and
// its lock, before the entry routine runs; it is destroyed at process exit.
[[maybe_unused]] ModalDialogStack& g_stackAtStartUp = ModalDialogStack::Instance();
}  // namespace

ModalDialogStack& ModalDialogStack::Instance() {
    static ModalDialogStack stack;
    return stack;
}

ModalDialogStack::ModalDialogStack() { InitializeCriticalSection(&m_lock); }

ModalDialogStack::~ModalDialogStack() { DeleteCriticalSection(&m_lock); }

void ModalDialogStack::Push(ChbDialog* dialog) {
    Guard guard(m_lock);
    m_dialogs.push_back(dialog);
}

void ModalDialogStack::Remove(ChbDialog* dialog) {
    Guard guard(m_lock);
    auto found = std::find(m_dialogs.rbegin(), m_dialogs.rend(), dialog);
    if (found != m_dialogs.rend()) m_dialogs.erase(std::next(found).base());
}

HWND ModalDialogStack::TopWindow() const {
    Guard guard(m_lock);
    // GetWindow only reads the dialog's field: no window-system call under the lock.
    return m_dialogs.empty() ? nullptr : m_dialogs.back()->GetWindow();
}

size_t ModalDialogStack::Count() const {
    Guard guard(m_lock);
    return m_dialogs.size();
}
