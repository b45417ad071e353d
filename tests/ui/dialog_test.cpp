/*
 * Exercises ChbDialog through ProbeDialog on live windows: how DialogProc routes single messages,
 * how a modal run goes and the ways it ends, which owner windows a run disables and gives back,
 * and where a template is loaded from. Each test opens a dialog with DoModal and acts from onInit
 * or onMessage, ending the run with EndModalLoop or a posted command. The probe's log lists the
 * operations that ran, each followed by a semicolon. Most runs are bounded by a ModalLoopWatchdog
 * and end by checking that ModalDialogStack holds no dialog, so a failing case leaves nothing for
 * the next.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/ui/dialog_probe.h"
#include "ui/modal_dialog_stack.h"
#include "ui/resource_module.h"

namespace {

// Four names over the same DialogTest fixture group the tests by subject in their output.
class ChbDialogRouter : public DialogTest {};
class ChbDialogRun : public DialogTest {};
class ChbDialogOwner : public DialogTest {};
class ChbDialogTemplate : public DialogTest {};

std::wstring ControlText(HWND dialog, int id) {
    wchar_t text[256] = {};
    // The buffer starts zeroed and takes at most 255 characters plus the terminator, so a missing
    // control reads as an empty string.
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// --- The router, called through the real dialog procedure of a live window ---

enum class Answer { Yes, No };

TEST_F(ChbDialogRouter, RoutesEachMessageToItsOperation) {
    // An accepted OK sets the result to 0 and an accepted Cancel to 1, each followed by Close and
    // Destroy; a refusal leaves 7 and the run going. Notification codes 1 and 2 go to their own
    // operations even with the IDOK or IDCANCEL identifier, and any other code logs nothing.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        Answer answer;          // what OnOK / OnCancel say
        INT_PTR returned;       // the dialog procedure's result
        const char* log;        // operations run, in order
        bool stillRunning;      // the modal run goes on afterwards
        int32_t result;         // DoModal's result (the dialog starts at 7)
    };
    // Worked values: SIZE_MAXIMIZED is 2, so a maximize to 640 by 480 logs "Size 2 640 480"; 40000
    // and 50000 exceed a signed 16-bit half, so that row proves the size halves are read unsigned.
    // Mouse coordinates are signed, so -5 and -7 come back negative. The hex wParam 0x1234 logs as
    // 4660 and the lParam 0x5678 as 22136.
    const Case cases[] = {
        {"size", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(640, 480), Answer::Yes, 0, "Size 2 640 480;", true, 7},
        {"size halves are unsigned", WM_SIZE, SIZE_RESTORED, MAKELPARAM(40000, 50000), Answer::Yes, 0,
         "Size 0 40000 50000;", true, 7},
        {"paint", WM_PAINT, 0, 0, Answer::Yes, 0, "Paint;", true, 7},
        {"erase background gives the operation's answer", WM_ERASEBKGND, 0x1234, 0, Answer::Yes, 5, "Erase 4660;",
         true, 7},
        {"timer", WM_TIMER, 7, 0, Answer::Yes, 1, "Timer 7;", true, 7},
        {"mouse move", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 20), Answer::Yes, 1, "MouseMove 1 10 20;", true, 7},
        {"mouse move left of and above the client area", WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, -7), Answer::Yes,
         1, "MouseMove 1 -5 -7;", true, 7},
        {"button down", WM_LBUTTONDOWN, MK_SHIFT, MAKELPARAM(-1, 300), Answer::Yes, 1, "LButtonDown 4 -1 300;",
         true, 7},
        {"button up", WM_LBUTTONUP, 0, MAKELPARAM(3, -4), Answer::Yes, 1, "LButtonUp 0 3 -4;", true, 7},
        {"private message", 0x720, 3, 4, Answer::Yes, 0, "Private 3 4;", true, 7},
        {"other message", WM_MOVE, 0, 0, Answer::Yes, 0, "", true, 7},
        {"destroy ends the run", WM_DESTROY, 0, 0, Answer::Yes, 0, "Close;Destroy;", false, 7},
        {"quit ends the run", WM_QUIT, 0, 0, Answer::Yes, 0, "Close;Destroy;", false, 7},
        {"OK accepted", WM_COMMAND, MAKEWPARAM(IDOK, 0), 0, Answer::Yes, 1, "OK;Close;Destroy;", false, 0},
        {"OK refused", WM_COMMAND, MAKEWPARAM(IDOK, 0), 0, Answer::No, 1, "OK;", true, 7},
        {"cancel accepted", WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0, Answer::Yes, 1, "Cancel;Close;Destroy;", false,
         1},
        {"cancel refused", WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0, Answer::No, 1, "Cancel;", true, 7},
        {"other identifier", WM_COMMAND, MAKEWPARAM(IDC_PROBE_OTHER, 0), 0, Answer::Yes, 1, "Command 1234;", true, 7},
        {"code 1 carries the control", WM_COMMAND, MAKEWPARAM(IDC_PROBE_OTHER, 1), 0x5678, Answer::Yes, 1,
         "Code1 1234 22136;", true, 7},
        {"code 1 with the OK identifier", WM_COMMAND, MAKEWPARAM(IDOK, 1), 0, Answer::Yes, 1, "Code1 1 0;", true, 7},
        {"code 2", WM_COMMAND, MAKEWPARAM(IDC_PROBE_OTHER, 2), 0, Answer::Yes, 1, "Code2 1234;", true, 7},
        {"code 2 with the cancel identifier", WM_COMMAND, MAKEWPARAM(IDCANCEL, 2), 0, Answer::Yes, 1, "Code2 2;", true,
         7},
        {"other code", WM_COMMAND, MAKEWPARAM(IDOK, 5), 0, Answer::Yes, 1, "", true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        ProbeDialog dialog;
        // 7 is neither 0 nor 1, so a row can tell a run ended by OK or Cancel from one whose
        // result was never touched.
        dialog.SetResult(7);
        dialog.eraseResult = 5;
        dialog.logPainting = true;
        // One lambda serves both, so each row's Answer applies to whichever of OnOK and OnCancel
        // its message reaches.
        dialog.onOK = dialog.onCancel = [&] { return c.answer == Answer::Yes; };
        INT_PTR returned = -1;
        std::string log;
        bool running = false;
        dialog.onInit = [&] {
            // Clears whatever creation and showing logged, so only the operations of this one
            // DialogProc call are compared.
            dialog.log.clear();
            // The static procedure is called directly on the live window: the message takes the
            // routing path of a delivered one, but synchronously, with its return value visible.
            returned = ChbDialog::DialogProc(dialog.GetWindow(), c.message, c.wParam, c.lParam);
            log = dialog.log;
            // Read before EndModalLoop, which would make every row look ended.
            running = dialog.IsRunning();
            dialog.EndModalLoop();
            return INT_PTR{0};
        };
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(returned, c.returned);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(running, c.stillRunning);
    }
}

TEST_F(ChbDialogRouter, MessagesBeforeInitDialogGetDefaultHandling) {
    // A window of the dialog class not created by DoModal carries no object.
    HWND plain = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    // Both calls expect 0: with no property tying the window to an object, not even WM_INITDIALOG
    // is taken as the start of a run.
    EXPECT_EQ(ChbDialog::DialogProc(plain, WM_COMMAND, IDOK, 0), 0);
    EXPECT_EQ(ChbDialog::DialogProc(plain, WM_INITDIALOG, 0, 0), 0);
    // The procedure attaches nothing to a window that DoModal did not create.
    EXPECT_EQ(GetPropW(plain, L"hbDialogBoxThisPointer"), nullptr);
    DestroyWindow(plain);
}

TEST_F(ChbDialogRouter, WindowPropertyTiesTheWindowToItsObjectWhileItLives) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    HWND window = nullptr;
    void* property = nullptr;
    dialog.onInit = [&] {
        window = dialog.GetWindow();
        property = GetPropW(window, L"hbDialogBoxThisPointer");
        dialog.EndModalLoop();
        return INT_PTR{0};
    };
    dialog.DoModal();
    EXPECT_NE(window, nullptr);
    // The property holds the ChbDialog base pointer, so the probe is converted to that base before
    // comparing.
    EXPECT_EQ(property, static_cast<ChbDialog*>(&dialog));
    // Once DoModal returns, the window is destroyed and the object no longer reports it.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.GetWindow(), nullptr);
}

// --- Runs ended the ways a user ends them ---

TEST_F(ChbDialogRun, EndsAsTheUserClosesIt) {
    enum class OnOther { PostOK, DestroyWindow };
    struct Case {
        const char* name;
        int control;  // 0: the dialog window itself
        UINT message;
        WPARAM wParam;
        bool firstCancelRefused;
        OnOther onOther;
        int32_t result;  // the dialog starts at 7
        const char* log;
    };
    // A click and a command end the run the same way; the close box and WM_CLOSE go through Cancel
    // and return 1. When the first Cancel is refused, onCancel posts a click on the other button,
    // whose command posts IDOK, so that run returns 0 with the refusal logged before the command.
    // When the command destroys the window instead, neither OK nor Cancel runs and the result
    // stays 7.
    const Case cases[] = {
        {"OK button clicked", IDOK, BM_CLICK, 0, false, OnOther::PostOK, 0, "OK;Close;Destroy;Close;Destroy;"},
        {"Cancel button clicked", IDCANCEL, BM_CLICK, 0, false, OnOther::PostOK, 1,
         "Cancel;Close;Destroy;Close;Destroy;"},
        {"OK command", 0, WM_COMMAND, IDOK, false, OnOther::PostOK, 0, "OK;Close;Destroy;Close;Destroy;"},
        {"cancel command", 0, WM_COMMAND, IDCANCEL, false, OnOther::PostOK, 1, "Cancel;Close;Destroy;Close;Destroy;"},
        {"close box", 0, WM_SYSCOMMAND, SC_CLOSE, false, OnOther::PostOK, 1, "Cancel;Close;Destroy;Close;Destroy;"},
        {"close request", 0, WM_CLOSE, 0, false, OnOther::PostOK, 1, "Cancel;Close;Destroy;Close;Destroy;"},
        {"close box refused keeps the dialog", 0, WM_SYSCOMMAND, SC_CLOSE, true, OnOther::PostOK, 0,
         "Cancel;Command 1234;OK;Close;Destroy;Close;Destroy;"},
        {"other button keeps the dialog", IDC_PROBE_OTHER, BM_CLICK, 0, false, OnOther::PostOK, 0,
         "Command 1234;OK;Close;Destroy;Close;Destroy;"},
        {"window destroyed by the dialog itself", IDC_PROBE_OTHER, BM_CLICK, 0, false, OnOther::DestroyWindow, 7,
         "Command 1234;Close;Destroy;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        ProbeDialog dialog;
        dialog.SetResult(7);
        // Cleared on first use, so only the first Cancel is refused and any later one goes to
        // BaseCancel.
        bool refuse = c.firstCancelRefused;
        bool openAtOther = false;
        dialog.onCancel = [&] {
            if (!refuse) return dialog.BaseCancel();
            refuse = false;
            // Still open: show that with a click on the other button.
            PostMessageW(GetDlgItem(dialog.GetWindow(), IDC_PROBE_OTHER), BM_CLICK, 0, 0);
            return false;
        };
        dialog.onCommand = [&](WORD) {
            // Records that the dialog was still running and visible when the other button's
            // command came; checked below only for rows whose log shows that command.
            openAtOther = dialog.IsRunning() && IsWindowVisible(dialog.GetWindow());
            if (c.onOther == OnOther::PostOK)
                PostMessageW(dialog.GetWindow(), WM_COMMAND, IDOK, 0);
            else
                DestroyWindow(dialog.GetWindow());
        };
        dialog.onInit = [&] {
            HWND target = c.control ? GetDlgItem(dialog.GetWindow(), c.control) : dialog.GetWindow();
            // Posted from onInit, so the message is handled by the modal loop once the dialog is
            // up, not during creation.
            PostMessageW(target, c.message, c.wParam, 0);
            return INT_PTR{0};
        };
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.log, c.log);
        if (std::string(c.log).find("Command") != std::string::npos) {
            EXPECT_TRUE(openAtOther);
        }
        // Each way of ending leaves ModalDialogStack with no entries.
        EXPECT_EQ(ModalDialogStack::Instance().Count(), 0u);
    }
}

// Posts `key` to a window of the running dialog, then, once the queue has
// settled, reads what became of it.
struct KeyOutcome {
    // True only when the dialog's own routing saw the very message and key that were posted.
    bool dialogSawKey = false;
    std::wstring editText;
    std::string log;
    int32_t result = 0;
};

// filterPassesAll installs a preTranslate that returns false for every message; with false,
// preTranslate is left as the probe has it. The run ends only through the callback given to
// AfterQueueSettles.
KeyOutcome PressKey(int control, UINT message, WPARAM key, bool filterPassesAll) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    // Preset to 7, so a key that ended the run through OK or Cancel would change the result.
    dialog.SetResult(7);
    KeyOutcome outcome;
    if (filterPassesAll) dialog.preTranslate = [](HWND, UINT, WPARAM, LPARAM) { return false; };
    dialog.onMessage = [&](UINT routed, WPARAM wParam, LPARAM) {
        // Only the exact message and key count, so kSettled or a character produced from the key
        // does not set this.
        if (routed == message && wParam == key) outcome.dialogSawKey = true;
        // Every routed message is passed to AfterQueueSettles with kSettled; the test relies on it
        // to call the callback once that marker comes through, which reads the edit box and ends
        // the run.
        return AfterQueueSettles(dialog.GetWindow(), routed, kSettled, [&] {
            outcome.editText = ControlText(dialog.GetWindow(), IDC_PROBE_EDIT);
            dialog.EndModalLoop();
        });
    };
    dialog.onInit = [&] {
        HWND window = dialog.GetWindow();
        HWND target = control ? GetDlgItem(window, control) : window;
        // The edit box has the focus in every case, including those whose key is posted to the
        // dialog window.
        SetFocus(GetDlgItem(window, IDC_PROBE_EDIT));
        // lParam 1 is a repeat count of 1, as a single key press carries.
        PostMessageW(target, message, key, 1);
        // Posted after the key, so kSettled is queued behind it.
        PostMessageW(window, kSettled, 0, 0);
        return INT_PTR{0};
    };
    outcome.result = dialog.DoModal();
    outcome.log = dialog.log;
    return outcome;
}

TEST_F(ChbDialogRun, DropsEscapeAndReturnKeyPressesForEveryWindow) {
    struct Case {
        const char* name;
        int control;  // 0: the dialog window itself
        UINT message;
        WPARAM key;
        bool dialogSawKey;
        const wchar_t* editText;
    };
    // Escape and Return are dropped whichever window they are posted to: the dialog never sees
    // them and the edit box stays empty. Other keys pass: Tab posted to the dialog reaches it, the
    // virtual key 'A' posted to the edit box is typed as a lower-case "a" since no Shift is down,
    // and releasing Escape reaches the dialog.
    const Case cases[] = {
        {"Escape to the dialog", 0, WM_KEYDOWN, VK_ESCAPE, false, L""},
        {"Return to the dialog", 0, WM_KEYDOWN, VK_RETURN, false, L""},
        {"Escape to the edit box", IDC_PROBE_EDIT, WM_KEYDOWN, VK_ESCAPE, false, L""},
        {"Return to the edit box", IDC_PROBE_EDIT, WM_KEYDOWN, VK_RETURN, false, L""},
        {"another key to the dialog", 0, WM_KEYDOWN, VK_TAB, true, L""},
        {"another key to the edit box", IDC_PROBE_EDIT, WM_KEYDOWN, 'A', false, L"a"},
        {"Escape released", 0, WM_KEYUP, VK_ESCAPE, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOutcome outcome = PressKey(c.control, c.message, c.key, false);
        EXPECT_EQ(outcome.dialogSawKey, c.dialogSawKey);
        EXPECT_EQ(outcome.editText, c.editText);
        EXPECT_EQ(outcome.result, 7) << "the key must not end the dialog";
        // Neither operation may run for a dropped key; the log would name it otherwise.
        EXPECT_EQ(outcome.log.find("Cancel"), std::string::npos);
        EXPECT_EQ(outcome.log.find("OK"), std::string::npos);
    }
}

TEST_F(ChbDialogRun, TranslatesAndDispatchesWhatTheFilterLetsThrough) {
    // The same presses as above, with a filter that drops nothing: they reach
    // their windows, translated into characters.
    KeyOutcome toDialog = PressKey(0, WM_KEYDOWN, VK_ESCAPE, true);
    EXPECT_TRUE(toDialog.dialogSawKey);
    KeyOutcome returnToEdit = PressKey(IDC_PROBE_EDIT, WM_KEYDOWN, VK_RETURN, true);
    // Return in the edit box arrives as a line break, read back as carriage return and line feed.
    EXPECT_EQ(returnToEdit.editText, L"\r\n");
}

TEST_F(ChbDialogRun, InitDialogThatEndsTheRunShowsAndDestroysAtOnce) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    HWND window = nullptr;
    bool loopDispatched = false;
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message == kStep) loopDispatched = true;
        return false;
    };
    dialog.onInit = [&] {
        window = dialog.GetWindow();
        PostMessageW(window, kStep, 0, 0);
        // The run is ended after kStep was posted but before the loop starts, so the test expects
        // the loop never to dispatch it.
        dialog.EndModalLoop();
        return INT_PTR{0};
    };
    // Without SetResult the run returns 1, and onInit runs exactly once even though the run ends
    // inside it.
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.initCalls, 1);
    EXPECT_TRUE(dialog.sawShowWindow);
    EXPECT_FALSE(loopDispatched);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.log, "Close;Destroy;");
    int leftInQueue = 0;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) leftInQueue += message.hwnd == window;
    EXPECT_EQ(leftInQueue, 0) << "neither the wake-up nor the step is left for an outer loop";
    EXPECT_EQ(ModalDialogStack::Instance().Count(), 0u);
    EXPECT_FALSE(dialog.IsRunning());
}

TEST_F(ChbDialogRun, EndModalLoopTwicePostsOneWakeUp) {
    struct Case {
        const char* name;
        bool fromInitDialog;
    };
    const Case cases[] = {{"while the window is created", true}, {"while the loop runs", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        ProbeDialog dialog;
        int wakeUps = -1;
        // Two calls, then a drain of this window's messages only: WM_NULL ones are counted as
        // wake-ups and the rest dispatched. It runs either during creation or from inside the
        // running loop, and both places must see exactly one wake-up.
        auto endTwice = [&] {
            dialog.EndModalLoop();
            dialog.EndModalLoop();
            wakeUps = 0;
            MSG message;
            while (PeekMessageW(&message, dialog.GetWindow(), 0, 0, PM_REMOVE)) {
                if (message.message == WM_NULL)
                    ++wakeUps;
                else
                    DispatchMessageW(&message);
            }
        };
        dialog.onMessage = [&](UINT message, WPARAM, LPARAM) {
            if (message != kStep) return false;
            endTwice();
            return true;
        };
        dialog.onInit = [&] {
            if (c.fromInitDialog)
                endTwice();
            else
                PostMessageW(dialog.GetWindow(), kStep, 0, 0);
            return INT_PTR{0};
        };
        dialog.DoModal();
        EXPECT_EQ(wakeUps, 1);
    }
}

TEST_F(ChbDialogRun, QuitMessageEndsTheRunAndIsConsumed) {
    struct Case {
        const char* name;
        bool fromOtherThread;
    };
    const Case cases[] = {{"posted by the dialog's thread", false}, {"posted by another thread", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        ProbeDialog dialog;
        dialog.SetResult(7);
        // Taken on the UI thread, so the other thread posts WM_QUIT to this thread's queue rather
        // than to a window.
        const DWORD uiThread = GetCurrentThreadId();
        // A manual-reset event set from onInit; the posting thread waits on it, for at most 20000
        // ms, so WM_QUIT arrives only once the run has started.
        HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread poster;
        if (c.fromOtherThread) {
            poster = std::thread([&] {
                if (WaitForSingleObject(shown, 20000) == WAIT_OBJECT_0) PostThreadMessageW(uiThread, WM_QUIT, 9, 0);
            });
        }
        dialog.onInit = [&] {
            if (c.fromOtherThread)
                SetEvent(shown);
            else
                PostQuitMessage(9);
            return INT_PTR{0};
        };
        // WM_QUIT with exit code 9 ends the run, but the result stays 7: neither OK nor Cancel
        // runs and the code is not used as the result.
        EXPECT_EQ(dialog.DoModal(), 7);
        if (poster.joinable()) poster.join();
        CloseHandle(shown);
        EXPECT_EQ(dialog.log, "Close;Destroy;") << "only the window's destruction is routed";
        MSG left;
        // No WM_QUIT remains for this thread: the run removed it instead of leaving it to end a
        // loop outside.
        EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
}

TEST_F(ChbDialogRun, ServesMessagesSentFromAnotherThreadWhileIdle) {
    // The download worker sends its progress and waits for each send; the
    // loop must answer them while it has nothing else to do.
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    std::atomic<int> answered{0};
    std::thread sender;
    dialog.onMessage = [&](UINT message, WPARAM wParam, LPARAM) {
        if (message == kStep) answered += static_cast<int>(wParam);
        return message == kStep;
    };
    dialog.onInit = [&] {
        HWND window = dialog.GetWindow();
        sender = std::thread([window] {
            for (int i = 0; i < 200; ++i) {
                // Each send blocks until the UI thread answers; SetDlgItemTextW also sends
                // WM_SETTEXT to a control of the UI thread, so every iteration makes two waits
                // that only the idle loop can serve.
                SendMessageW(window, kStep, 1, 0);
                SetDlgItemTextW(window, IDC_PROBE_PERCENT, L"50%");
            }
            // IDOK is posted only after all 200 sends were answered, so the run ends with 0 and
            // the count is final.
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        });
        return INT_PTR{0};
    };
    EXPECT_EQ(dialog.DoModal(), 0);
    sender.join();
    // Read after join, when all 200 increments of 1 are done.
    EXPECT_EQ(answered, 200);
}

// --- Owners ---

TEST_F(ChbDialogOwner, FirstDialogHasNoOwnerAndNestedOneDisablesTheRunningDialog) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog outer;
    ProbeDialog inner;
    HWND outerWindow = nullptr;
    // -1 so an onInit that never ran cannot pass the check that the first dialog has no owner.
    HWND outerOwner = reinterpret_cast<HWND>(-1);
    HWND innerOwner = nullptr, innerWindowOwner = nullptr, topSeenByInner = nullptr, topDuringInnerRun = nullptr;
    bool outerEnabledDuringInner = true, outerEnabledAfter = false;
    size_t stackDuringInnerRun = 0, stackAfterInner = 0;
    HWND activeAfterInner = nullptr;
    HWND innerOwnerAfter = reinterpret_cast<HWND>(-1);

    outer.onInit = [&] {
        outerWindow = outer.GetWindow();
        outerOwner = ::GetWindow(outer.GetWindow(), GW_OWNER);
        PostMessageW(outer.GetWindow(), kStep, 0, 0);
        return INT_PTR{0};
    };
    outer.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != kStep) return false;
        // The inner dialog runs nested inside the outer one's handler; the expectations below
        // require that it takes the outer window as owner, disables it while running and raises
        // the stack to 2.
        EXPECT_EQ(inner.DoModal(), 0);
        outerEnabledAfter = IsWindowEnabled(outer.GetWindow()) != FALSE;
        activeAfterInner = GetActiveWindow();
        // Read after the inner run returns: the outer window is enabled and active again, the
        // inner dialog no longer reports an owner and the stack is back to 1.
        innerOwnerAfter = inner.GetOwner();
        stackAfterInner = ModalDialogStack::Instance().Count();
        outer.EndModalLoop();
        return true;
    };
    inner.onInit = [&] {
        innerOwner = inner.GetOwner();
        innerWindowOwner = ::GetWindow(inner.GetWindow(), GW_OWNER);
        // Read in the inner onInit, TopWindow still answers the outer window; by the time the
        // inner loop runs, a different window is on top.
        topSeenByInner = ModalDialogStack::Instance().TopWindow();
        outerEnabledDuringInner = IsWindowEnabled(outer.GetWindow()) != FALSE;
        PostMessageW(inner.GetWindow(), kStep, 0, 0);
        return INT_PTR{0};
    };
    inner.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != kStep) return false;
        stackDuringInnerRun = ModalDialogStack::Instance().Count();
        topDuringInnerRun = ModalDialogStack::Instance().TopWindow();
        PostMessageW(inner.GetWindow(), WM_COMMAND, IDOK, 0);
        return true;
    };
    // The outer run ends through EndModalLoop with no SetResult, which gives 1.
    EXPECT_EQ(outer.DoModal(), 1);
    EXPECT_EQ(outerOwner, nullptr);
    EXPECT_EQ(innerOwner, outerWindow);
    EXPECT_EQ(innerWindowOwner, outerWindow);
    EXPECT_EQ(topSeenByInner, outerWindow);
    EXPECT_FALSE(outerEnabledDuringInner);
    EXPECT_EQ(stackDuringInnerRun, 2u);
    EXPECT_NE(topDuringInnerRun, nullptr);
    EXPECT_NE(topDuringInnerRun, outerWindow);
    EXPECT_TRUE(outerEnabledAfter);
    EXPECT_EQ(activeAfterInner, outerWindow);
    EXPECT_EQ(innerOwnerAfter, nullptr);
    EXPECT_EQ(stackAfterInner, 1u);
    EXPECT_EQ(ModalDialogStack::Instance().Count(), 0u);
}

TEST_F(ChbDialogOwner, OwnerGivenBeforeTheRunIsDisabledOnlyWhenItWasEnabled) {
    enum class Kind { EnabledWindow, DisabledWindow, Desktop };
    // The desktop is never this thread's active window: where the owner is
    // not activated again, the check is that no window of the thread is
    // active once the dialog is gone.
    enum class ActiveAfter { Owner, NoWindow };
    struct Case {
        const char* name;
        Kind kind;
        bool disabledDuringRun;
        bool enabledAfter;
        ActiveAfter activeAfter;
    };
    // An enabled owner is disabled during the run, then enabled and activated; an owner that was
    // already disabled stays disabled and no window of the thread is active afterwards; the
    // desktop is never disabled.
    const Case cases[] = {
        {"enabled window", Kind::EnabledWindow, true, true, ActiveAfter::Owner},
        {"window already disabled", Kind::DisabledWindow, true, false, ActiveAfter::NoWindow},
        {"desktop window", Kind::Desktop, false, true, ActiveAfter::NoWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        HWND plain = nullptr;
        // For the desktop case plain stays null, so the GW_OWNER check expects the dialog window
        // to have no owner although SetOwner got the desktop.
        HWND owner = GetDesktopWindow();
        if (c.kind != Kind::Desktop) {
            plain = CreatePlainWindow();
            ASSERT_NE(plain, nullptr);
            owner = plain;
            if (c.kind == Kind::DisabledWindow) EnableWindow(plain, FALSE);
        }
        ProbeDialog dialog;
        dialog.SetOwner(owner);
        bool disabledDuringRun = false;
        HWND windowOwner = nullptr;
        dialog.onInit = [&] {
            // Read during onInit, while the run holds the owner.
            disabledDuringRun = !IsWindowEnabled(owner);
            windowOwner = ::GetWindow(dialog.GetWindow(), GW_OWNER);
            PostMessageW(dialog.GetWindow(), WM_COMMAND, IDCANCEL, 0);
            return INT_PTR{0};
        };
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(disabledDuringRun, c.disabledDuringRun);
        EXPECT_EQ(IsWindowEnabled(owner) != FALSE, c.enabledAfter);
        EXPECT_EQ(GetActiveWindow(), c.activeAfter == ActiveAfter::Owner ? owner : nullptr);
        EXPECT_EQ(windowOwner, plain);
        // The owner is forgotten once the run ends, whichever kind it was.
        EXPECT_EQ(dialog.GetOwner(), nullptr);
        if (plain) DestroyWindow(plain);
    }
}

// --- Templates ---

TEST_F(ChbDialogTemplate, MissingTemplateReturnsTheResultWithoutAWindow) {
    struct Case {
        const char* name;
        bool nullModule;
        UINT templateId;
        int32_t resultBefore;
    };
    // With the language module, IDD_ONLY_IN_EXECUTABLE is absent; with no module neither template
    // is found, even the one the executable holds. The last row presets 0 to show DoModal returns
    // the result as it was instead of resetting it.
    const Case cases[] = {
        {"template absent from the language DLL", false, IDD_ONLY_IN_EXECUTABLE, 1},
        {"no module: the executable's own template is not used", true, IDD_ONLY_IN_EXECUTABLE, 1},
        {"no module", true, IDD_PROBE, 1},
        {"the result of an earlier run is kept", false, IDD_ONLY_IN_EXECUTABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        HWND owner = CreatePlainWindow();
        ASSERT_NE(owner, nullptr);
        HINSTANCE module = c.nullModule ? nullptr : CResourceModule::Instance()->GetHandle();
        ProbeDialog dialog(c.templateId, module);
        dialog.SetResult(c.resultBefore);
        dialog.SetOwner(owner);
        // No window is created: onInit never runs and DoModal returns the preset result.
        EXPECT_EQ(dialog.DoModal(), c.resultBefore);
        EXPECT_EQ(dialog.initCalls, 0);
        EXPECT_EQ(dialog.GetWindow(), nullptr);
        EXPECT_FALSE(dialog.IsRunning());
        EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is given back";
        EXPECT_EQ(ModalDialogStack::Instance().Count(), 0u);
        DestroyWindow(owner);
    }
}

TEST_F(ChbDialogTemplate, TemplateComesFromTheLanguageModuleHeldAtConstruction) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    CResourceModule* module = CResourceModule::Instance();
    HMODULE executable = GetModuleHandleW(nullptr);
    // Proves IDD_ONLY_IN_EXECUTABLE really is in the executable, so its failures below come from
    // where the template is looked up.
    ASSERT_NE(FindResourceW(executable, MAKEINTRESOURCEW(IDD_ONLY_IN_EXECUTABLE), RT_DIALOG), nullptr);

    // Counts a run as having had a window when onInit ran exactly once.
    auto runs = [](UINT templateId) {
        ProbeDialog dialog(templateId);
        dialog.onInit = [&] {
            dialog.EndModalLoop();
            return INT_PTR{0};
        };
        dialog.DoModal();
        return dialog.initCalls == 1;
    };
    EXPECT_TRUE(runs(IDD_PROBE));
    EXPECT_FALSE(runs(IDD_ONLY_IN_EXECUTABLE));

    // Loading null leaves no language module, and nothing is then found, IDD_PROBE included.
    module->Load(nullptr);
    EXPECT_FALSE(runs(IDD_PROBE));
    EXPECT_FALSE(runs(IDD_ONLY_IN_EXECUTABLE)) << "without a language DLL nothing falls back to the executable";
    // Puts the language module back, after which IDD_PROBE is found again.
    module->Load(L"DialogFixture.dll");
    EXPECT_TRUE(runs(IDD_PROBE));
}

}  // namespace
