#pragma once
// The process-wide holder of the language resource DLL. Every text the program
// shows and its dialog template come from that DLL, loaded as a data file so
// none of its code ever runs. Only the user-interface thread uses it.

#include <windows.h>

#include "base/handle.h"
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
    HINSTANCE GetHandle() const { return m_module.get(); }

    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;

private:
    CResourceModule() = default;
    ~CResourceModule() = default;

    CLibraryHandle m_module;
};

// The Language folder beside the running executable; empty when the
// program's folder cannot be read.
CWideString GetLanguageFolder();

// `folder` + "\" + `fileName`, or empty when no file may be loaded from
// there: an empty folder, a name that is not a bare file name
// (IsBareFileName), or a path that would not fit MAX_PATH with its
// terminator, the limit of LoadLibraryExW.
CWideString LanguageFilePath(const CWideString& folder, const wchar_t* fileName);

// Loads the file at `path` as a data file, or returns no module. The file
// must hold every section that its headers announce: Windows maps a data file
// as it lies on disk, so a cut-off copy would send resource lookups past the
// end of the mapping. The file that is checked is the one that is loaded.
CLibraryHandle LoadResourceDataFile(const wchar_t* path);
