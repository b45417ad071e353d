#include <gtest/gtest.h>

#include "base/program_directory.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ProgramDirectory, DropsTheFileNameAndKeepsADriveRoot) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\Tools\\RUZoridi.exe", L"C:\\Tools"},
        {L"D:\\RUZoridi.exe", L"D:\\"},
        {L"D:/RUZoridi.exe", L"D:\\"},
        {L"C:\\a/b\\c.exe", L"C:\\a/b"},
        {L"RUZoridi.exe", L""},
        {L"\\RUZoridi.exe", L""},
        {L"\\\\server\\share\\x.exe", L"\\\\server\\share"},
    };
    for (const Case& c : cases) EXPECT_STREQ(DirectoryOfPath(c.path), c.expected) << c.path;
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram) {
    EXPECT_STREQ(GetProgramDirectory(), ModuleFolder().c_str());
}

}  // namespace
