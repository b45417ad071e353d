/*
 * Lets the user pick a folder through the shell browser within a COM apartment and prepares the
 * chosen path for the download.
 */
#include "update/folder_choice.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

// The new-style browser needs an apartment on this thread; undone only when
// this call set it up.
class ComApartment {
public:
    // SUCCEEDED covers S_FALSE from an apartment already set up, which also needs a matching
    // CoUninitialize.
    ComApartment() : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (m_initialised) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised;
};

}  // namespace

bool SelectFolder(std::vector<CWideString>& folders) {
    folders.clear();
    ComApartment apartment;
    BROWSEINFOW info = {};
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return false;
    wchar_t path[2080] = {};
    const BOOL hasPath = SHGetPathFromIDListW(chosen, path);
    // Freed before the path check so every later return leaves no item list behind.
    CoTaskMemFree(chosen);
    if (!hasPath || !path[0]) return false;
    folders.push_back(CWideString(path));
    return true;
}

CWideString TargetFolder(const CWideString& chosen) {
    CWideString folder(chosen);
    // Both of the first two characters must be backslashes; a path with a single leading one is
    // trimmed.
    const bool networkShare = folder.GetLength() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
    if (!networkShare) folder.TrimLeadingBackslashes();
    return folder;
}
