#pragma once
// A dialog for the framework's tests: it records which operations the base
// routes to it, and lets each test replace single operations.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/modal_loop_watchdog.h"
#include "tests/ui/fixtures/dialog_fixture.h"
#include "ui/dialog.h"

class ProbeDialog : public ChbDialog {
public:
    // Template from the language DLL that CResourceModule holds.
    explicit ProbeDialog(UINT templateId = IDD_PROBE) : ChbDialog(templateId) {}
    ProbeDialog(UINT templateId, HINSTANCE module) : ChbDialog(templateId, module) {}

    // When set, these run in place of the base's operation.
    std::function<INT_PTR()> onInit;
    std::function<bool()> onOK;
    std::function<bool()> onCancel;
    std::function<void(WORD)> onCommand;
    std::function<bool(HWND, UINT, WPARAM, LPARAM)> preTranslate;
    // Runs before the base's router for every routed message; true ends the
    // routing there with result 0.
    std::function<bool(UINT, WPARAM, LPARAM)> onMessage;

    INT_PTR eraseResult = 0;
    // Painting comes and goes with the display; logged only when asked for.
    bool logPainting = false;
    // "OK;Close;Destroy;": the routed operations in the order they ran.
    std::string log;
    int initCalls = 0;
    bool sawShowWindow = false;

    void SetResult(int32_t result) { m_nResult = result; }
    bool BaseCancel() { return ChbDialog::OnCancel(); }

protected:
    INT_PTR OnInitDialog() override;
    void OnPaint() override;
    INT_PTR OnEraseBackground(HDC dc) override;
    void OnClose() override;
    void OnDestroy() override;
    void OnCommand(WORD id) override;
    void OnCommandCode2(WORD id) override;
    void OnCommandCode1(WORD id, HWND control) override;
    void OnPrivateMessage(WPARAM wParam, LPARAM lParam) override;
    bool OnOK() override;
    bool OnCancel() override;
    void OnTimer(WPARAM id) override;
    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(WPARAM type, WORD width, WORD height) override;
    void OnLButtonDown(WPARAM keys, POINT* point) override;
    void OnLButtonUp(WPARAM keys, POINT* point) override;
    void OnMouseMove(WPARAM keys, POINT* point) override;
    bool PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Loads the fixture DLL into CResourceModule and registers the common
// controls the fixture's template uses.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Far beyond a modal run of these tests; only a run that never ends reaches
// it, and the kit's watchdog then ends it and fails the test.
constexpr DWORD kModalRunBoundMs = 20000;

// Posts `marker` to `window` again until no other posted message waits in the
// thread's queue, then calls `then`: everything posted before has been handled.
// Returns true when `message` was the marker (and was consumed).
bool AfterQueueSettles(HWND window, UINT message, UINT marker, const std::function<void()>& then);

// Message numbers the tests post to their own dialogs.
constexpr UINT kStep = WM_APP + 1;
constexpr UINT kSettled = WM_APP + 2;

// Top-level window of a plain class, used as an owner.
HWND CreatePlainWindow();
