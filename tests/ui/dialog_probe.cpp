/*
 * Implements ProbeDialog's overrides, each adding an entry to `log` in the form built by Entry,
 * such as "Command 5;". When a test has set a hook, the override calls it in place of the
 * ChbDialog base; otherwise it calls the base. Every message passes through HandleMessage, which
 * notes a show and offers the message to onMessage before the base routes it. It also holds the
 * fixture's setup and two helpers for queue timing and owner windows.
 */
#include "tests/ui/dialog_probe.h"

#include <commctrl.h>

#include <initializer_list>

#include "ui/resource_module.h"

namespace {
// "Name a b c;"
std::string Entry(const char* name, std::initializer_list<long long> values) {
    std::string text = name;
    // Each value is preceded by a space, so Entry("Size", {0, 10, 20}) gives "Size 0 10 20;".
    for (long long value : values) text += " " + std::to_string(value);
    return text + ";";
}
}  // namespace

INT_PTR ProbeDialog::OnInitDialog() {
    // Counted even when onInit replaces the base, so tests can check that init ran exactly once.
    ++initCalls;
    return onInit ? onInit() : ChbDialog::OnInitDialog();
}

void ProbeDialog::OnPaint() {
    // Only a log entry is made; the base's painting is not called.
    if (logPainting) log += "Paint;";
}

INT_PTR ProbeDialog::OnEraseBackground(HDC dc) {
    if (logPainting) log += Entry("Erase", {reinterpret_cast<INT_PTR>(dc)});
    return eraseResult;
}

void ProbeDialog::OnClose() {
    log += "Close;";
    ChbDialog::OnClose();
}

void ProbeDialog::OnDestroy() {
    log += "Destroy;";
    ChbDialog::OnDestroy();
}

void ProbeDialog::OnCommand(WORD id) {
    log += Entry("Command", {id});
    if (onCommand) onCommand(id);
}

void ProbeDialog::OnCommandCode2(WORD id) { log += Entry("Code2", {id}); }

void ProbeDialog::OnCommandCode1(WORD id, HWND control) {
    log += Entry("Code1", {id, reinterpret_cast<INT_PTR>(control)});
}

void ProbeDialog::OnPrivateMessage(WPARAM wParam, LPARAM lParam) {
    log += Entry("Private", {static_cast<long long>(wParam), lParam});
}

bool ProbeDialog::OnOK() {
    log += "OK;";
    return onOK ? onOK() : ChbDialog::OnOK();
}

bool ProbeDialog::OnCancel() {
    log += "Cancel;";
    return onCancel ? onCancel() : ChbDialog::OnCancel();
}

void ProbeDialog::OnTimer(WPARAM id) { log += Entry("Timer", {static_cast<long long>(id)}); }

INT_PTR ProbeDialog::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is nonzero only when the window is being shown, so a hide leaves the flag unchanged.
    if (message == WM_SHOWWINDOW && wParam) sawShowWindow = true;
    // A hook that returns true skips the base router entirely, and the dialog procedure sees a
    // result of 0.
    if (onMessage && onMessage(message, wParam, lParam)) return 0;
    return ChbDialog::HandleMessage(window, message, wParam, lParam);
}

void ProbeDialog::OnSize(WPARAM type, WORD width, WORD height) {
    log += Entry("Size", {static_cast<long long>(type), width, height});
}

void ProbeDialog::OnLButtonDown(WPARAM keys, POINT* point) {
    log += Entry("LButtonDown", {static_cast<long long>(keys), point->x, point->y});
}

void ProbeDialog::OnLButtonUp(WPARAM keys, POINT* point) {
    log += Entry("LButtonUp", {static_cast<long long>(keys), point->x, point->y});
}

void ProbeDialog::OnMouseMove(WPARAM keys, POINT* point) {
    log += Entry("MouseMove", {static_cast<long long>(keys), point->x, point->y});
}

bool ProbeDialog::PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return preTranslate ? preTranslate(window, message, wParam, lParam)
                        : ChbDialog::PreTranslateMessage(window, message, wParam, lParam);
}

void DialogTest::SetUp() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    // Instance keeps one module per name, so the DLL is loaded only when an earlier test has not
    // already loaded it.
    CResourceModule* module = CResourceModule::Instance(L"DialogFixture.dll");
    if (!module->GetHandle()) module->Load(L"DialogFixture.dll");
    ASSERT_NE(module->GetHandle(), nullptr) << "Language\\DialogFixture.dll beside the test program";
}

bool AfterQueueSettles(HWND window, UINT message, UINT marker, const std::function<void()>& then) {
    if (message != marker) return false;
    MSG pending;
    // PM_QS_POSTMESSAGE with a null window looks only at posted messages for any window of this
    // thread. When one waits, the marker is posted again behind it: with A queued, the marker
    // comes back after A, finds the queue empty, and only then calls `then`.
    if (PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE))
        PostMessageW(window, marker, 0, 0);
    else
        then();
    return true;
}

HWND CreatePlainWindow() {
    // The STATIC class is already registered, so this needs no window class of its own; WS_VISIBLE
    // shows the window at once.
    return CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}
