/*
 * Checks that a ChbProgressBar forwards SetRange and SetPos to the dialog's progress control it is
 * attached to, and that a bar attached to a null window or a missing control changes nothing. Each
 * run opens a ProbeDialog modally and does its work in onInit while the window exists. It then
 * reads the real control back with ReadBar and ends the run before DoModal returns. A second test
 * drives the bar from a worker thread while the modal loop runs.
 */
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/ui/dialog_probe.h"
#include "ui/progress_bar.h"

namespace {

class ChbProgressBarTest : public DialogTest {};

struct BarState {
    // The -1 defaults mark a state that was never read; a fresh progress control reports range 0
    // to 100 and position 0, which the unattached cases expect.
    int low = -1, high = -1, position = -1;
};

BarState ReadBar(HWND bar) {
    PBRANGE range{};
    // The bounds come back through the PBRANGE structure; wParam only picks which bound is also
    // returned as the result, so FALSE is enough here.
    SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    BarState state;
    state.low = range.iLow;
    state.high = range.iHigh;
    state.position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
    return state;
}

TEST_F(ChbProgressBarTest, DrivesTheAttachedControlAndNothingWithoutOne) {
    enum class Attach { NullDialog, MissingControl, ProgressControl };
    struct Case {
        const char* name;
        Attach attach;
        bool hasHandle;
        BarState after;  // the dialog's bar after SetRange(0, 50) and SetPos(30)
    };
    const Case cases[] = {
        {"null dialog window", Attach::NullDialog, false, {0, 100, 0}},
        {"control not in the dialog", Attach::MissingControl, false, {0, 100, 0}},
        {"the dialog's progress bar", Attach::ProgressControl, true, {0, 50, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalLoopWatchdog watchdog(kModalRunBoundMs);
        ProbeDialog dialog;
        HWND expectedHandle = nullptr;
        // Starts at -1 rather than null, so a run whose onInit never ran cannot pass the cases
        // that expect a null handle.
        HWND handle = reinterpret_cast<HWND>(-1);
        BarState after;
        dialog.onInit = [&] {
            HWND window = dialog.GetWindow();
            ChbProgressBar bar;
            if (c.attach == Attach::NullDialog) bar.Attach(nullptr, IDC_PROBE_PROGRESS);
            if (c.attach == Attach::MissingControl) bar.Attach(window, 9999);
            if (c.attach == Attach::ProgressControl) bar.Attach(window, IDC_PROBE_PROGRESS);
            bar.SetRange(0, 50);
            bar.SetPos(30);
            handle = bar.GetHandle();
            expectedHandle = GetDlgItem(window, IDC_PROBE_PROGRESS);
            // The dialog's own control is read in every case, so the unattached rows show it kept
            // 0, 100 and 0 while the attached row shows 0, 50 and 30.
            after = ReadBar(expectedHandle);
            dialog.EndModalLoop();
            return INT_PTR{0};
        };
        dialog.DoModal();
        EXPECT_EQ(handle, c.hasHandle ? expectedHandle : nullptr);
        EXPECT_EQ(after.low, c.after.low);
        EXPECT_EQ(after.high, c.after.high);
        EXPECT_EQ(after.position, c.after.position);
    }
}

TEST_F(ChbProgressBarTest, SendsFromAnotherThreadThroughTheRunningLoop) {
    ModalLoopWatchdog watchdog(kModalRunBoundMs);
    ProbeDialog dialog;
    std::thread worker;
    BarState seen;
    dialog.onMessage = [&](UINT message, WPARAM, LPARAM) {
        if (message != kStep) return false;
        seen = ReadBar(GetDlgItem(dialog.GetWindow(), IDC_PROBE_PROGRESS));
        dialog.EndModalLoop();
        return true;
    };
    dialog.onInit = [&] {
        HWND window = dialog.GetWindow();
        // The worker attaches its own bar and calls SetPos 43 times, for 0 through 42, before
        // posting kStep; the handler for kStep reads the control, so the test expects the bar to
        // show 42 within 0 to 100 by then.
        worker = std::thread([window] {
            ChbProgressBar bar;
            bar.Attach(window, IDC_PROBE_PROGRESS);
            bar.SetRange(0, 100);
            for (int position = 0; position <= 42; ++position) bar.SetPos(position);
            PostMessageW(window, kStep, 0, 0);
        });
        return INT_PTR{0};
    };
    dialog.DoModal();
    // Joined only after DoModal returns; the run ends when the UI thread handles the kStep that
    // the worker posts last.
    worker.join();
    EXPECT_EQ(seen.low, 0);
    EXPECT_EQ(seen.high, 100);
    EXPECT_EQ(seen.position, 42);
}

}  // namespace
