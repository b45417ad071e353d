#include "tests/support/wininet_spy.h"

#include <windows.h>
#include <wininet.h>

#include <mutex>

#include "tests/support/import_slot.h"

using CloseFunction = BOOL(WINAPI*)(HINTERNET);
using ReadFunction = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);

// The program's import slots: every call made by this program, its static
// libraries included, goes through them.
extern "C" CloseFunction g_internetCloseSlot __asm__("__imp__InternetCloseHandle@4");
extern "C" ReadFunction g_internetReadSlot __asm__("__imp__InternetReadFile@16");

namespace {

std::mutex g_mutex;
bool g_recording = false;
std::string g_closes;
size_t g_reads = 0;
CloseFunction g_close = nullptr;
ReadFunction g_read = nullptr;

char KindOf(HINTERNET handle) {
    DWORD type = 0;
    DWORD size = sizeof type;
    if (!InternetQueryOptionW(handle, INTERNET_OPTION_HANDLE_TYPE, &type, &size)) return 'x';
    switch (type) {
    case INTERNET_HANDLE_TYPE_INTERNET: return 'i';
    case INTERNET_HANDLE_TYPE_CONNECT_HTTP: return 'c';
    case INTERNET_HANDLE_TYPE_HTTP_REQUEST: return 'r';
    default: return '?';
    }
}

BOOL WINAPI RecordingClose(HINTERNET handle) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_recording) g_closes += KindOf(handle);
    }
    return g_close(handle);
}

BOOL WINAPI RecordingRead(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD read) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_recording) ++g_reads;
    }
    return g_read(handle, buffer, size, read);
}

// Installed once and left in place, so a worker thread that calls after the
// spy has gone still finds a function in each slot.
void Install() {
    if (g_close) return;
    // A delay-loaded import fills its slot at the first call; those calls
    // are made here, so the slots hold WinINet's own functions when read.
    InternetCloseHandle(nullptr);
    DWORD read = 0;
    InternetReadFile(nullptr, nullptr, 0, &read);
    g_close = g_internetCloseSlot;
    g_read = g_internetReadSlot;
    RedirectImport(g_internetCloseSlot, &RecordingClose);
    RedirectImport(g_internetReadSlot, &RecordingRead);
}

}  // namespace

WinInetSpy::WinInetSpy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Install();
    g_closes.clear();
    g_reads = 0;
    g_recording = true;
}

WinInetSpy::~WinInetSpy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recording = false;
}

std::string WinInetSpy::Closes() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_closes;
}

size_t WinInetSpy::ReadsStarted() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reads;
}
