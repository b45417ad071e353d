/*
 * Checks IsBareFileName against a table of names: ordinary names with any extension, leading dots
 * or non-ASCII letters pass, while empty and dot-only names, path separators, drive colons,
 * reserved and control characters, trailing dots or spaces, device names and names shaped like
 * short-name aliases fail.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/bare_file_name.h"

namespace {

TEST(IsBareFileName, AcceptsPlainNamesOnly) {
    struct Case {
        const wchar_t* name;
        bool bare;
    };
    // Device names are refused with any extension, even with a space before it ("nul .txt"), but
    // not when the number goes past 9 ("COM10.txt") or is missing ("LPT.txt").
    const Case cases[] = {
        {L"setup.exe", true},
        {L"QVRes_ENU.dll", true},
        {L"Quorvel-3.2.0 (x86).exe", true},
        {L".hidden", true},
        {L"...x", true},
        {L"console.exe", true},
        {L"COM10.txt", true},
        {L"LPT.txt", true},
        {L"n\u00e4me.exe", true},
        {L"", false},
        {L".", false},
        {L"..", false},
        {L"a\\b", false},
        {L"a/b", false},
        {L"c:x", false},
        {L"a<b", false},
        {L"a>b", false},
        {L"a\"b", false},
        {L"a|b", false},
        {L"a?b", false},
        {L"a*b", false},
        {L"tab\there", false},
        {L"line\nbreak", false},
        {L"trailing.", false},
        {L"trailing ", false},
        // Devices, whatever the extension.
        {L"CON", false},
        {L"con.txt", false},
        {L"Nul", false},
        {L"NUL.dll", false},
        {L"nul .txt", false},
        {L"AUX.tar.gz", false},
        {L"PRN", false},
        {L"COM1", false},
        {L"COM1.dll", false},
        {L"lpt9.bin", false},
        {L"COM\u00b9", false},
        {L"CONIN$", false},
        // Short-name aliases: 1 to 6 characters, "~", digits, an extension of up to 3.
        {L"QUORVE~1.EXE", false},
        {L"quorve~1.exe", false},
        {L"Q~1", false},
        {L"QUORV~12.EXE", false},
        {L"QU1A2B~1.EXE", false},
        {L"SETUP~2", false},
        {L"QVRES_~1.DLL", false},
        // Names that could never be a short name.
        {L"QUORVEL~1.EXE", true},   // 7 characters before "~"
        {L"QUORVE~1.EXEC", true},   // an extension of 4
        {L"~1.EXE", true},          // nothing before "~"
        {L"QUORVE~.EXE", true},     // no digits
        {L"QUORVE~1a.EXE", true},   // not only digits
        {L"a.b~1.exe", true},       // a dot before "~"
        {L"Quorvel~Setup.exe", true},
    };
    for (const Case& c : cases) {
        // The name is printed on failure so the failing case can be told apart.
        EXPECT_EQ(IsBareFileName(c.name), c.bare) << testing::PrintToString(std::wstring(c.name));
    }
    // A null pointer is refused rather than read.
    EXPECT_FALSE(IsBareFileName(nullptr));
}

}  // namespace
