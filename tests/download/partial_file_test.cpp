/*
 * Tests CPartialFile, which writes a download under a temporary name beside its target so that the
 * earlier file stays in place until Commit replaces it. The first test runs the same writes
 * through three endings: commit, discard, and plain destruction. The others check that two files
 * in one folder get distinct temporary names, and that a failed Create or Commit leaves the folder
 * as it was.
 */
#include <gtest/gtest.h>

#include "download/partial_file.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(PartialFile, TargetShowsTheEarlierFileUntilTheCommitReplacesItInOneStep) {
    enum class End { Commit, Discard, Destruction };
    struct Case {
        const char* label;
        End end;
        const char* left;  // under the target's name afterwards
    };
    const Case cases[] = {{"committed", End::Commit, "new release"},
                          {"discarded", End::Discard, "old release"},
                          {"gone unfinished", End::Destruction, "old release"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        ASSERT_TRUE(WriteFileBytes(folder / L"setup.exe", "old release"));
        {
            CPartialFile file;
            ASSERT_TRUE(file.Create(folder.path().c_str()));
            ASSERT_TRUE(file.Write("new ", 4));
            ASSERT_TRUE(file.Write("release", 7));
            // Two entries while writing: the target with its old bytes and the temporary file
            // beside it, so the new bytes never show under the target's name.
            EXPECT_EQ(ListFolder(folder.path()).size(), 2u);
            EXPECT_EQ(ListFolder(folder.path())[L"setup.exe"], "old release");
            if (c.end == End::Commit) {
                EXPECT_TRUE(file.Commit((folder / L"setup.exe").c_str()));
            }
            if (c.end == End::Discard) {
                file.Discard();
                // Once discarded, the file takes no more writes.
                EXPECT_FALSE(file.Write("x", 1));
            }
            // Commit and Discard both clear TempPath; the destruction case is judged only by the
            // listing once the scope ends.
            if (c.end != End::Destruction) {
                EXPECT_STREQ(file.TempPath(), L"");
            }
        }
        // The file object is gone here, and in every case only the target remains, holding c.left,
        // so no temporary file outlives it.
        EXPECT_EQ(ListFolder(folder.path()), (FolderListing{{L"setup.exe", c.left}}));
    }
}

TEST(PartialFile, EachDownloadGetsATemporaryNameOfItsOwn) {
    TempFolder folder;
    CPartialFile first;
    CPartialFile second;
    ASSERT_TRUE(first.Create(folder.path().c_str()));
    ASSERT_TRUE(second.Create(folder.path().c_str()));
    EXPECT_STRNE(first.TempPath(), second.TempPath());
}

TEST(PartialFile, FailsWithoutTouchingAnythingWhereItCannotWrite) {
    TempFolder folder;
    // A directory named setup.exe stands exactly where the commit will aim.
    ASSERT_TRUE(CreateDirectoryW((folder / L"setup.exe").c_str(), nullptr));
    CPartialFile file;
    // A folder that does not exist: Create fails and leaves TempPath empty.
    EXPECT_FALSE(file.Create((folder / L"missing").c_str()));
    EXPECT_STREQ(file.TempPath(), L"");
    // A folder in the way of the target: the commit fails and cleans up.
    ASSERT_TRUE(file.Create(folder.path().c_str()));
    ASSERT_TRUE(file.Write("data", 4));
    EXPECT_FALSE(file.Commit((folder / L"setup.exe").c_str()));
    // Only the directory is listed, with empty content, so the temporary file was removed after
    // the failed commit.
    EXPECT_EQ(ListFolder(folder.path()), (FolderListing{{L"setup.exe", ""}}));
    EXPECT_TRUE(GetFileAttributesW((folder / L"setup.exe").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
