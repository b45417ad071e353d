#include "settings/language_catalogue.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "base/handle.h"
#include "resources/languages/language_ids.h"
#include "settings/settings.h"
#include "ui/resource_module.h"

namespace {

constexpr int kMaxLanguageNameChars = 128;

// A configured DLL counts as present only when it is a file inside the
// Language folder. An empty name would otherwise name the folder itself, a
// folder called "x.dll" would pass for a file, "..\x.dll" would reach
// outside, and "NUL.dll" or "COM1.dll" would open a device (a serial port can
// block start-up): in each case no texts could be loaded, and the user would
// get questions with empty captions and texts instead of the fallback
// language.
bool IsPresentLanguageFile(const CWideString& folder, const CWideString& fileName) {
    const CWideString path = LanguageFilePath(folder, fileName);
    if (path.IsEmpty()) return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool LanguageNameLess::operator()(const CWideString& left, const CWideString& right) const {
    const wchar_t* l = left.c_str();
    const wchar_t* r = right.c_str();
    return std::lexicographical_compare(l, l + left.GetLength(), r, r + right.GetLength(),
                                        [](wchar_t a, wchar_t b) {
                                            return static_cast<uint16_t>(a) < static_cast<uint16_t>(b);
                                        });
}

void BuildLanguageCatalogue(const CWideString& folder, CLanguageCatalogue& catalogue) {
    catalogue.clear();
    // Without a folder the pattern would search the root of the current drive.
    if (folder.IsEmpty()) return;
    WIN32_FIND_DATAW entry;
    CFindHandle search(FindFirstFileW(folder + L"\\*.dll", &entry));
    if (!search) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const CWideString path = LanguageFilePath(folder, entry.cFileName);
        if (path.IsEmpty()) continue;
        CLibraryHandle module(LoadResourceDataFile(path));
        if (!module) continue;
        wchar_t name[kMaxLanguageNameChars + 1] = {};
        LoadStringW(module.get(), IDS_LANGUAGE_NAME, name, kMaxLanguageNameChars + 1);
        // emplace keeps an existing entry, so the first file listed wins.
        if (name[0]) catalogue.emplace(CWideString(name), CWideString(entry.cFileName));
    } while (FindNextFileW(search.get(), &entry));
}

bool ChooseResourceFile(CSettings& settings) {
    const CWideString folder = GetLanguageFolder();
    if (!IsPresentLanguageFile(folder, settings.ResourceDLL)) {
        CLanguageCatalogue catalogue;
        BuildLanguageCatalogue(folder, catalogue);
        if (catalogue.empty()) {
            // The one message the program shows on its own. It cannot come from
            // a language DLL, since there is none, so it is fixed English.
            MessageBoxW(nullptr, L"Can't load resource file !", nullptr, MB_OK);
            return false;
        }
        settings.ResourceDLL = catalogue.begin()->second;
        settings.Save();
    }
    CResourceModule::Instance(settings.ResourceDLL);
    return true;
}
