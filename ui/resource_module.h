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
    // executable. A null name loads nothing. Failure shows only as a null handle.
    void Load(const wchar_t* fileName);
    // String table entry `id`, at most 512 characters; empty when missing.
    CWideString LoadString(UINT id) const;
    HINSTANCE GetHandle() const { return m_module; }

    CResourceModule(const CResourceModule&) = delete;
    CResourceModule& operator=(const CResourceModule&) = delete;

private:
    CResourceModule() = default;
    ~CResourceModule();

    HMODULE m_module = nullptr;
};
