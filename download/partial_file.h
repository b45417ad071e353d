#pragma once
// A release while it is being written: a fresh temporary file in the target
// folder that takes the target's name only once the whole body is in it. An
// earlier file of that name is therefore untouched by a download that is
// cancelled or fails, and is replaced in one step by one that completes.

#include <windows.h>

#include "base/handle.h"
#include "base/shared_string.h"

class CPartialFile {
public:
    CPartialFile() = default;
    // Deletes the temporary file unless Commit moved it into place.
    ~CPartialFile() { Discard(); }
    CPartialFile(const CPartialFile&) = delete;
    CPartialFile& operator=(const CPartialFile&) = delete;

    // Creates a temporary file with a name of its own in `folder`. False when
    // the folder is missing or not writable.
    bool Create(const wchar_t* folder);
    // False unless all `size` bytes were written (a full disk, for instance).
    bool Write(const void* data, DWORD size);
    // Flushes and closes the file, then renames it to `target`, replacing a
    // file of that name. On failure the temporary file is deleted.
    bool Commit(const wchar_t* target);
    // Closes and deletes the temporary file, if there is one.
    void Discard();

    // In its long form ("\\?\..."); empty while there is no temporary file.
    const wchar_t* TempPath() const { return m_tempPath; }

private:
    CFileHandle m_file;
    CWideString m_tempPath;
};
