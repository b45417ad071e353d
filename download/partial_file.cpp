#include "download/partial_file.h"

#include <cwchar>
#include <vector>

namespace {

// Marks the open file for deletion when its last handle closes, or takes the
// mark back.
bool SetDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool StartsWith(const wchar_t* text, const wchar_t* start) {
    return std::wcsncmp(text, start, std::wcslen(start)) == 0;
}

// The long form of `folder` ("\\?\C:\...", "\\?\UNC\server\share\...")
// without a separator at its end; empty when it has none. A path in that
// form may run past the 259 characters of a plain one, so the partial
// file's name, which may be longer than the release's, never decides
// whether a download fits into a folder.
CWideString LongFolderPath(const wchar_t* folder) {
    const DWORD room = GetFullPathNameW(folder, 0, nullptr, nullptr);
    if (room == 0) return CWideString();
    std::vector<wchar_t> full(room);
    DWORD length = GetFullPathNameW(folder, room, full.data(), nullptr);
    if (length == 0 || length >= room) return CWideString();
    if (full[length - 1] == L'\\') full[--length] = 0;
    const wchar_t* path = full.data();
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
    if (StartsWith(path, L"\\\\")) return CWideString(L"\\\\?\\UNC\\") + (path + 2);
    return CWideString(L"\\\\?\\") + path;
}

}  // namespace

bool CPartialFile::Create(const wchar_t* folder) {
    Discard();
    const CWideString base = LongFolderPath(folder);
    if (base.IsEmpty()) return false;
    // Named as GetTempFileNameW would, "ruz" and up to four hex digits, but
    // without its limit on the folder's length. CREATE_NEW takes only a name
    // that is free, so no file that was there before is ever opened here.
    const DWORD start = GetTickCount();
    for (DWORD attempt = 0; attempt < 0x10000 && !m_file; ++attempt) {
        const DWORD unique = (start + attempt) & 0xFFFF;
        if (unique == 0) continue;
        CWideString path;
        path.Format(L"%s\\ruz%x.tmp", base.c_str(), static_cast<unsigned>(unique));
        HANDLE file = CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
            continue;
        }
        m_file.reset(file);
        m_tempPath = path;
    }
    // Until the body is complete the file goes with its handle, so a process
    // that ends in the middle (the user cancelled while the server stalled,
    // and the dialog stopped waiting) leaves no part of it in the folder.
    if (!m_file || !SetDeleteOnClose(m_file.get(), true)) {
        Discard();
        return false;
    }
    return true;
}

bool CPartialFile::Write(const void* data, DWORD size) {
    DWORD written = 0;
    return m_file && WriteFile(m_file.get(), data, size, &written, nullptr) && written == size;
}

bool CPartialFile::Commit(const wchar_t* target) {
    // The data must be on the disk before the name points at them, or a crash
    // right after the rename could leave an empty file in place of the old one.
    const bool flushed = m_file && FlushFileBuffers(m_file.get()) && SetDeleteOnClose(m_file.get(), false);
    m_file.reset();
    if (flushed && MoveFileExW(m_tempPath, target, MOVEFILE_REPLACE_EXISTING)) {
        m_tempPath = CWideString();
        return true;
    }
    Discard();
    return false;
}

void CPartialFile::Discard() {
    m_file.reset();
    if (!m_tempPath.IsEmpty()) {
        DeleteFileW(m_tempPath);
        m_tempPath = CWideString();
    }
}
