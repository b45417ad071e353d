#pragma once
// The start-up choice of the language resource DLL. The DLL named in
// "Config.ini" is used when it is there; otherwise every DLL in the Language
// folder is listed under the language name it carries (IDS_LANGUAGE_NAME),
// and the first of that list becomes the setting.

#include <map>

#include "base/shared_string.h"

class CSettings;

// Orders language names by their UTF-16 code units taken as unsigned numbers,
// a prefix first: exact, case-sensitive and the same on every system, so the
// fallback never depends on the user's locale.
struct LanguageNameLess {
    bool operator()(const CWideString& left, const CWideString& right) const;
};

// Language name -> file name of its DLL (no folder).
using CLanguageCatalogue = std::map<CWideString, CWideString, LanguageNameLess>;

// Empties `catalogue` and fills it from the "*.dll" files in `folder` (no
// trailing backslash). A file that does not load as a data file, or whose
// string 122 is missing or empty, is left out; of two files with the same
// language name, the one the directory listing gives first is kept. Names
// are read up to 128 characters.
void BuildLanguageCatalogue(const CWideString& folder, CLanguageCatalogue& catalogue);

// Keeps settings.ResourceDLL when that file is in the Language folder;
// otherwise takes the catalogue's first DLL and saves the settings at once.
// Then hands the name to CResourceModule, which loads it. With no usable DLL
// at all, shows "Can't load resource file !" and returns false; the caller
// then runs no check.
bool ChooseResourceFile(CSettings& settings);
