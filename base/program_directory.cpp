#include "base/program_directory.h"

#include <windows.h>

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

CWideString GetProgramDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return DirectoryOfPath(path);
}
