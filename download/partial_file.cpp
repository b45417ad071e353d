#include "download/partial_file.h"

bool CPartialFile::Create(const wchar_t* folder) {
    Discard();
    // The name is unique in the folder and the file is created by this call,
    // so no file that was there before can be opened here.
    if (!GetTempFileNameW(folder, L"ruz", 0, m_tempPath)) {
        m_tempPath[0] = 0;
        return false;
    }
    m_file.reset(CreateFileW(m_tempPath, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) {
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
    const bool flushed = m_file && FlushFileBuffers(m_file.get());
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
