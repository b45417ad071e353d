#include "download/file_name.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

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
        return (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    }
    return false;
}

}  // namespace

bool IsUsableFileName(const wchar_t* name) {
    if (!name || !*name) return false;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) return false;
    size_t length = 0;
    for (const wchar_t* p = name; *p; ++p, ++length) {
        if (*p < 0x20 || std::wcschr(L"<>:\"/\\|?*", *p)) return false;
    }
    if (name[length - 1] == L'.' || name[length - 1] == L' ') return false;
    return !IsDeviceName(name);
}

CWideString FileNameFromAddress(const CWideString& address) {
    // The query and fragment are not part of the path: a "/" inside them must
    // not choose the name.
    const int length = address.GetLength();
    int end = 0;
    while (end < length && address[end] != L'?' && address[end] != L'#') ++end;
    std::vector<CWideString> pieces;
    if (CWideString::Split(address.Mid(0, end), L"/", pieces) == 0) return CWideString();
    const CWideString& name = pieces.back();
    return IsUsableFileName(name) ? name : CWideString();
}
