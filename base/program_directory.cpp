#include "base/program_directory.h"

CWideString GetModulePath(HMODULE module) {
    // GetModuleFileNameW cuts a path that does not fit silently, so a
    // buffer as long as any Windows path can be is tried before giving up.
    constexpr DWORD kLongestPath = 32768;
    for (const DWORD size : {static_cast<DWORD>(MAX_PATH), kLongestPath}) {
        CWideString path;
        wchar_t* buffer = path.Prepare(static_cast<int>(size * sizeof(wchar_t)));
        const DWORD length = GetModuleFileNameW(module, buffer, size);
        if (length == 0) return CWideString();
        if (length < size) {
            path.SetByteLength(static_cast<int>(length * sizeof(wchar_t)));
            return path;
        }
    }
    return CWideString();
}

CWideString GetModuleDirectory(HMODULE module) { return DirectoryOfPath(GetModulePath(module)); }

CWideString GetProgramDirectory() { return GetModuleDirectory(nullptr); }

CWideString DirectoryOfPath(const wchar_t* path) {
    const wchar_t* separator = nullptr;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') separator = p;
    if (!separator || separator == path) return CWideString();
    const int length = static_cast<int>(separator - path);
    // A drive root keeps its backslash: "C:" alone would mean the current
    // folder on drive C.
    if (separator[-1] == L':') return CWideString(path).Mid(0, length) + L"\\";
    return CWideString(path).Mid(0, length);
}

CWideString PathInFolder(const CWideString& folder, const wchar_t* name) {
    const int length = folder.GetLength();
    if (length == 0) return CWideString();
    if (folder.c_str()[length - 1] == L'\\') return folder + name;
    return folder + L"\\" + name;
}
