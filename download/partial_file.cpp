#include "download/partial_file.h"

namespace {

// Marks the open file for deletion when its last handle closes, or takes the
// mark back.
bool SetDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

bool CPartialFile::Create(const wchar_t* folder) {
    Discard();
    // The name is unique in the folder and the file is created by this call,
    // so no file that was there before can be opened here.
    if (!GetTempFileNameW(folder, L"ruz", 0, m_tempPath)) {
        m_tempPath[0] = 0;
        return false;
    }
    m_file.reset(CreateFileW(m_tempPath, GENERIC_WRITE | DELETE, 0, nullptr, TRUNCATE_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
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
        m_tempPath[0] = 0;
        return true;
    }
    Discard();
    return false;
}

void CPartialFile::Discard() {
    m_file.reset();
    if (m_tempPath[0]) {
        DeleteFileW(m_tempPath);
        m_tempPath[0] = 0;
    }
}
