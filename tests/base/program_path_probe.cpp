// Started from program folders of every length by long_program_folder.sh:
// checks the paths this program derives from its own location against the
// folder it was copied into, given on its command line as Windows sees it.
// Prints each path that differs and exits 1; 0 when all agree.

#include <windows.h>

#include <cstdio>

#include "base/program_directory.h"
#include "settings/settings.h"
#include "ui/resource_module.h"

namespace {

bool Check(const char* what, const CWideString& actual, const CWideString& expected) {
    if (actual == expected) return true;
    std::wprintf(L"%hs: %ls\n  expected %ls\n", what, actual.c_str(), expected.c_str());
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::wprintf(L"usage: program_path_probe <the folder this copy lies in>\n");
        return 2;
    }
    const CWideString folder(argv[1]);
    // A drive root keeps its backslash; every other folder has none at its end.
    const CWideString inFolder = folder.c_str()[folder.GetLength() - 1] == L'\\' ? folder : folder + L"\\";
    bool same = Check("program folder", GetProgramDirectory(), folder);
    same = Check("settings file", GetConfigFilePath(GetModuleHandleW(nullptr)), inFolder + L"Config.ini") && same;
    same = Check("Language folder", GetLanguageFolder(), inFolder + L"Language") && same;
    return same ? 0 : 1;
}
