/*
 * Reads a module's fixed file version by sizing, copying and querying its version resource, and
 * folds three components into one 64-bit comparable number.
 */
#include "update/file_version.h"

#include <windows.h>

#include <vector>

#include "base/program_directory.h"

bool GetFileVersion(const wchar_t* path, FileVersion& version) {
    // Declared outside the branch so the string that path takes from it lasts until return.
    CWideString ownPath;
    if (!path) {
        ownPath = GetModulePath(nullptr);
        if (ownPath.IsEmpty()) return false;
        path = ownPath;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return false;
    if (length != sizeof(VS_FIXEDFILEINFO) || !fixed) return false;
    // The MS word carries major and minor, the LS word build and revision, 16 bits each.
    version.Major = HIWORD(fixed->dwFileVersionMS);
    version.Minor = LOWORD(fixed->dwFileVersionMS);
    version.Build = HIWORD(fixed->dwFileVersionLS);
    version.Revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}

int64_t ComparableVersion(int32_t first, int32_t second, int32_t third) {
    return (int64_t{first} * 100 + second) * 100 + third;
}
