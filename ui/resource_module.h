#pragma once
// The process-wide holder of the language resource DLL. Every text the program
// shows and its dialog template come from that DLL, loaded as a data file so
// none of its code ever runs. Only the user-interface thread uses it.

#include <windows.h>

#include "base/shared_string.h"

class CResourceModule {
public:
    // The one object; created (and `fileName` loaded from the Language folder)
    // on the first call. Later calls ignore the name.
    static CResourceModule* Instance(const wchar_t* fileName = nullptr);
    // Frees the DLL and the object; Instance creates a fresh one afterwards.
    static void Release();

    // Frees the DLL in use, then loads Language\<fileName> beside the
    // executable. A null name loads nothing, and so does a name that is not a
    // bare file name. Failure shows only as a null handle.
    void Load(const wchar_t* fileName);
    // String table entry `id`, at most 512 characters; empty when missing.
    CWideString LoadString(UINT id) const;
    HINSTANCE GetHandle() const { return m_module; }

    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;

private:
    CResourceModule() = default;
    ~CResourceModule();
    void UnloadModule();

    HMODULE m_module = nullptr;
};

// The Language folder beside the executable at `modulePath`: its folder,
// which keeps its backslash, followed by "Language". "C:\Tools\RUZoridi.exe"
// gives "C:\Tools\Language", "D:\RUZoridi.exe" gives "D:\Language". Empty
// when the path holds no backslash.
CWideString LanguageFolderOf(const wchar_t* modulePath);

// The Language folder of the running executable; empty when its path does
// not fit MAX_PATH.
CWideString GetLanguageFolder();

// True for a name that stays inside the folder it is appended to: not empty
// and free of "\" and "/".
bool IsBareFileName(const wchar_t* name);

// `folder` + "\" + `fileName`, or empty when no file may be loaded from
// there: an empty folder, a name that is not bare, or a path that would not
// fit MAX_PATH with its terminator.
CWideString LanguageFilePath(const CWideString& folder, const wchar_t* fileName);

// Loads the file at `path` as a data file, or returns null. The file must
// hold every section that its headers announce: Windows maps a data file as
// it lies on disk, so a cut-off copy would send resource lookups past the
// end of the mapping.
HMODULE LoadResourceDataFile(const wchar_t* path);
