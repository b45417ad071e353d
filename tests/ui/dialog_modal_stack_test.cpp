/*
 * Tests ModalDialogStack with ProbeDialog. The stack is one instance shared by all threads.
 * Removing a dialog that is absent changes nothing. A dialog is on top only while its modal loop
 * runs, not during OnInitDialog. Another thread can read the stack while the loop waits. Each
 * running test bounds the modal run with a ModalLoopWatchdog.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/dialog_probe.h"
#include "ui/modal_dialog_stack.h"

namespace {

class ModalDialogStackTest : public DialogTest {};

TEST_F(ModalDialogStackTest, IsOneEmptyStackForEveryThreadWhileNoDialogRuns) {
    ModalDialogStack* fromAnotherThread = nullptr;
    // The other thread runs to completion first, so the address it stored is read only after join.
    std::thread([&] { fromAnotherThread = &ModalDialogStack::Instance(); }).join();
    ModalDialogStack& stack = ModalDialogStack::Instance();
    EXPECT_EQ(&stack, fromAnotherThread);
    EXPECT_EQ(stack.Count(), 0u);
    EXPECT_EQ(stack.TopWindow(), nullptr);
}

TEST_F(ModalDialogStackTest, RemovesOnlyTheNamedDialog) {
    ModalDialogStack& stack = ModalDialogStack::Instance();
    ProbeDialog first, second, neverPushed;
    stack.Push(&first);
    stack.Push(&second);
    // Removing a dialog that was never pushed, or one already removed, leaves the count unchanged.
    stack.Remove(&neverPushed);
    EXPECT_EQ(stack.Count(), 2u);
    stack.Remove(&first);
    EXPECT_EQ(stack.Count(), 1u);
    stack.Remove(&first);
    EXPECT_EQ(stack.Count(), 1u);
    stack.Remove(&second);
    EXPECT_EQ(stack.Count(), 0u);
}

TEST_F(ModalDialogStackTest, TopIsTheRunningDialogUntilItsRunEnds) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    HWND topDuringRun = nullptr;
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != kStep) return false;
        topDuringRun = ModalDialogStack::Instance().TopWindow();
        dialog.EndModalLoop();
        return true;
    };
    HWND window = nullptr;
    // Starts at -1 so that a null reading proves the init handler ran and saw an empty stack.
    HWND topDuringInit = reinterpret_cast<HWND>(-1);
    dialog.onInit = [&] {
        window = dialog.GetWindow();
        topDuringInit = ModalDialogStack::Instance().TopWindow();
        // The posted step is handled only once the modal loop pumps messages, which is when the
        // dialog is expected on top.
        PostMessageW(window, kStep, 0, 0);
        return INT_PTR{0};
    };
    dialog.DoModal();
    EXPECT_EQ(topDuringInit, nullptr) << "the dialog joins the stack once its window exists";
    EXPECT_EQ(topDuringRun, window);
    EXPECT_EQ(ModalDialogStack::Instance().TopWindow(), nullptr);
}

TEST_F(ModalDialogStackTest, AnswersAnotherThreadWhileADialogRuns) {
    // The lock is not held while the loop waits, so another thread reading the
    // stack is answered; it then ends the dialog through the window it read.
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    HANDLE looping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND seenByReader = nullptr;
    size_t countSeen = 0;
    std::thread reader([&] {
        // The reader waits until the loop handles kStep, so it reads while the dialog runs and not
        // before.
        if (WaitForSingleObject(looping, 20000) != WAIT_OBJECT_0) return;
        ModalDialogStack& stack = ModalDialogStack::Instance();
        countSeen = stack.Count();
        seenByReader = stack.TopWindow();
        // IDOK arrives as WM_COMMAND through the window's own queue, which ends the dialog on its
        // thread; DoModal is then expected to return 0.
        if (seenByReader) PostMessageW(seenByReader, WM_COMMAND, IDOK, 0);
    });
    HWND window = nullptr;
    dialog.onInit = [&] {
        window = dialog.GetWindow();
        PostMessageW(window, kStep, 0, 0);
        return INT_PTR{0};
    };
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == kStep) SetEvent(looping);
        return message == kStep;
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    // Sets the event again so that, if kStep never arrived, the reader stops waiting at once and
    // join does not take the full 20 seconds.
    SetEvent(looping);
    reader.join();
    CloseHandle(looping);
    EXPECT_EQ(countSeen, 1u);
    EXPECT_EQ(seenByReader, window);
}

}  // namespace
