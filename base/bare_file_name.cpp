/*
 * Decides whether a name from outside may be joined to a chosen folder as a plain file.
 * IsBareFileName rejects empty names, the dot names, refused characters and a trailing dot or
 * space, then passes the rest to two shape tests: one for device stems and one for tilde short
 * names.
 */
#include "base/bare_file_name.h"

#include <cwchar>

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The stem is the text before the first dot, with trailing spaces trimmed. For "com1 .log" the
// stem is "com1", four long with '1' at index 3, so it is a device.
bool IsDeviceName(const wchar_t* name) {
    // Windows opens these devices whatever extension follows, and ignores
    // spaces before the dot: "nul .txt" is the NUL device too.
    size_t stem = 0;
    while (name[stem] && name[stem] != L'.') ++stem;
    while (stem > 0 && name[stem - 1] == L' ') --stem;
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kPlain) {
        if (std::wcslen(device) == stem && _wcsnicmp(name, device, stem) == 0) return true;
    }
    if (stem == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0)) {
        const wchar_t digit = name[3];
        // Superscript one to three count as digits for these devices too.
        return IsDigit(digit) || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    }
    return false;
}

bool IsShortNameAlias(const wchar_t* name) {
    const wchar_t* dot = std::wcschr(name, L'.');
    const size_t stem = dot ? static_cast<size_t>(dot - name) : std::wcslen(name);
    if (stem > 8) return false;
    if (dot && (std::wcschr(dot + 1, L'.') || std::wcslen(dot + 1) > 3)) return false;
    size_t tilde = stem;
    for (size_t i = 0; i < stem; ++i)
        if (name[i] == L'~') tilde = i;
    // The last tilde counts. It must sit at index 1 to 6 with at least one character after it:
    // "QUORVE~1" has it at 6 with "1" after, while "~1" and "AB~" fail.
    if (tilde < 1 || tilde > 6 || tilde + 1 >= stem) return false;
    for (size_t i = tilde + 1; i < stem; ++i)
        if (!IsDigit(name[i])) return false;
    return true;
}

}  // namespace

bool IsBareFileName(const wchar_t* name) {
    if (!name || !*name) return false;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
    size_t length = 0;
    for (const wchar_t* p = name; *p; ++p, ++length) {
        if (*p < 0x20 || std::wcschr(L"<>:\"/\\|?*", *p)) return false;
    }
    // The loop above ran at least once, so length is at least 1 here.
    if (name[length - 1] == L'.' || name[length - 1] == L' ') return false;
    return !IsDeviceName(name) && !IsShortNameAlias(name);
}
