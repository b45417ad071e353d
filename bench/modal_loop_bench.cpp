// Round trips per second of messages sent from a second thread into a running
// modal loop. Two kinds of sends: a bare message that the dialog ignores, and
// the download worker's progress report, which per 1024-byte chunk sets the
// percentage text and the bar position and waits for both (the controls then
// repaint on the dialog's thread).
//
// Two loops run the same dialog in one process: the framework's own loop,
// which waits for input between polls, and a loop that sleeps 1 ms between
// polls instead. A send into a sleeping thread waits for the sleep to end.
//
//   bench_modal_loop.exe [seconds per loop, default 2]

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "ui/dialog.h"

namespace {

constexpr UINT kTemplate = 100;
constexpr int kProgress = 1128;
constexpr int kPercent = 1129;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

enum class Load { Bare, Progress };

class BenchDialog : public ChbDialog {
public:
    BenchDialog(Load load, double seconds)
        : ChbDialog(kTemplate, GetModuleHandleW(nullptr)), m_load(load), m_seconds(seconds) {}

    // The framework's loop.
    void RunFramework() { DoModal(); }

    // The same run with a loop that polls and sleeps 1 ms when the queue is
    // empty; otherwise it follows DoModal step by step.
    void RunSleepPolling() {
        HINSTANCE module = GetModuleHandleW(nullptr);
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(kTemplate), RT_DIALOG);
        auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, resource)));
        m_flags |= kRunning;
        HWND window = CreateDialogIndirectParamW(module, dialogTemplate, nullptr, DialogProc,
                                                 reinterpret_cast<LPARAM>(this));
        if (!window) return;
        ShowWindow(window, SW_SHOWNORMAL);
        MSG message;
        while (m_flags & kRunning) {
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
                Sleep(1);
                continue;
            }
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                EndModalLoop();
            } else if (got > 0 && !PreTranslateMessage(m_hWnd, message.message, message.wParam, message.lParam)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        DestroyWindow(window);
        m_hWnd = nullptr;
    }

    long long Sends() const { return m_sends; }
    double Elapsed() const { return m_elapsed; }

    ~BenchDialog() override {
        if (m_sender.joinable()) m_sender.join();
    }

protected:
    INT_PTR OnInitDialog() override {
        HWND window = GetWindow();
        m_sender = std::thread([this, window] { Send(window); });
        return 0;
    }

private:
    void Send(HWND window) {
        HWND bar = GetDlgItem(window, kProgress);
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        long long sends = 0;
        do {
            if (m_load == Load::Bare) {
                SendMessageW(window, WM_NULL, 0, 0);
                ++sends;
            } else {
                wchar_t text[16];
                const int percent = static_cast<int>(sends / 2 % 101);
                swprintf(text, 16, L"%d%%", percent);
                SetDlgItemTextW(window, kPercent, text);
                SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
                sends += 2;
            }
            QueryPerformanceCounter(&now);
        } while (Seconds(start, now) < m_seconds);
        m_sends = sends;
        m_elapsed = Seconds(start, now);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }

    Load m_load;
    double m_seconds;
    std::thread m_sender;
    long long m_sends = 0;
    double m_elapsed = 0;
};

// Round trips per second, or 0 when the dialog could not be shown.
double Measure(Load load, bool sleepPolling, double seconds) {
    BenchDialog dialog(load, seconds);
    if (sleepPolling)
        dialog.RunSleepPolling();
    else
        dialog.RunFramework();
    return dialog.Elapsed() > 0 ? static_cast<double>(dialog.Sends()) / dialog.Elapsed() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) seconds = 2.0;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    std::printf("Messages sent from a second thread into a running modal loop, %.1f s per measurement.\n", seconds);
    std::printf("Round trips per second:\n");
    std::printf("  %-30s %14s %14s %8s\n", "", "framework loop", "Sleep(1) loop", "ratio");
    const struct {
        const char* name;
        Load load;
    } loads[] = {{"bare message", Load::Bare}, {"progress report (text + bar)", Load::Progress}};
    double waiting = 0, polling = 0;
    for (const auto& load : loads) {
        waiting = Measure(load.load, false, seconds);
        polling = Measure(load.load, true, seconds);
        if (waiting <= 0 || polling <= 0) {
            std::fprintf(stderr, "the dialog could not be shown (is DISPLAY set?)\n");
            return 1;
        }
        std::printf("  %-30s %14.0f %14.0f %8.2f\n", load.name, waiting, polling, waiting / polling);
    }
    // The last row is the progress report: two sends per 1024-byte chunk.
    std::printf("Most a download can reach with its progress reports: %.0f KiB/s (framework loop), "
                "%.0f KiB/s (Sleep(1) loop)\n",
                waiting / 2, polling / 2);
    return 0;
}
