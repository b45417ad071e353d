/*
 * Checks the two path helpers behind the settings and Language paths, DirectoryOfPath and
 * PathInFolder.
 */
#include <gtest/gtest.h>

#include "base/program_directory.h"

namespace {

TEST(ProgramDirectory, DropsTheFileNameAndKeepsADriveRoot) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    };
    // Both separators count; a drive root keeps its backslash ("D:\"), while a name with no folder
    // or only a leading backslash gives an empty result.
    const Case cases[] = {
        {L"C:\\Tools\\RUZoridi.exe", L"C:\\Tools"},
        {L"D:\\RUZoridi.exe", L"D:\\"},
        {L"D:/RUZoridi.exe", L"D:\\"},
        {L"C:\\a/b\\c.exe", L"C:\\a/b"},
        {L"RUZoridi.exe", L""},
        {L"\\RUZoridi.exe", L""},
        {L"\\\\server\\share\\x.exe", L"\\\\server\\share"},
        {L"\\\\?\\C:\\Tools\\RUZoridi.exe", L"\\\\?\\C:\\Tools"},
    };
    for (const Case& c : cases) EXPECT_STREQ(DirectoryOfPath(c.path), c.expected) << c.path;
}

TEST(ProgramDirectory, NamesJoinTheFolderByOneBackslash) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* path;
    };
    // A folder already ending in a backslash gets none added, and an empty folder gives an empty
    // path rather than a bare name.
    const Case cases[] = {
        {L"C:\\Tools", L"Language", L"C:\\Tools\\Language"},
        {L"D:\\", L"Language", L"D:\\Language"},
        {L"D:\\", L"Config.ini", L"D:\\Config.ini"},
        {L"\\\\server\\share\\Quorvel", L"Quorvel.exe", L"\\\\server\\share\\Quorvel\\Quorvel.exe"},
        {L"", L"Config.ini", L""},
    };
    for (const Case& c : cases) EXPECT_STREQ(PathInFolder(c.folder, c.name), c.path) << c.folder;
}

}  // namespace
