/*
 * Tests how the language catalogue is built from a folder of DLLs and how language names are
 * ordered. Each test fills a temporary LanguageFolder with fixture DLLs or raw bytes. Build then
 * turns the resulting catalogue into name and file pairs, which are compared in order with an
 * expected list. ListingOrder reports the order the directory listing gives, for the case where
 * two files carry the same name.
 */
#include "settings/language_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/ui/resource_module_fixture.h"

namespace {

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Returns the entries in the catalogue's own iteration order, which is the order the expected
// lists spell out.
Entries Build(const std::wstring& folder) {
    CLanguageCatalogue catalogue;
    catalogue.emplace(CWideString(L"Stale"), CWideString(L"stale.dll"));  // must be emptied first
    BuildLanguageCatalogue(CWideString(folder.c_str()), catalogue);
    Entries entries;
    for (const auto& entry : catalogue) entries.push_back({Text(entry.first), Text(entry.second)});
    return entries;
}

// The order in which the directory listing delivers the folder's DLLs.
std::vector<std::wstring> ListingOrder(const std::wstring& folder) {
    // The listing order depends on the file system, so the test asks for it instead of assuming
    // alphabetical order.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*.dll").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

TEST(LanguageNameOrder, ComparesUtf16CodeUnitsAsUnsignedNumbers) {
    struct Case {
        const wchar_t* left;
        const wchar_t* right;
        bool less;
    };
    const Case cases[] = {
        {L"English", L"Fran\u00e7ais", true},   // E (U+0045) before F (U+0046)
        {L"Zulu", L"dansk", true},              // capitals before small letters
        {L"dansk", L"Zulu", false},
        {L"Eng", L"English", true},             // a prefix first
        {L"English", L"Eng", false},
        {L"English", L"English", false},
        {L"", L"A", true},
        {L"zzz", L"\u00e9", true},              // no locale: U+00E9 sorts after every ASCII letter
        {L"\u00e9", L"\u0420\u0443\u0441", true},
        {L"\U00010000", L"\ue000", true},     // code units, not code points: U+10000 before U+E000
        {L"\uffff", L"\xd800", false},          // unsigned: U+FFFF is the largest unit
    };
    const LanguageNameLess less;
    // In UTF-16, U+10000 is the surrogate pair D800 DC00, so its first unit D800 is below E000 and
    // it sorts first.
    for (const Case& c : cases)
        EXPECT_EQ(less(CWideString(c.left), CWideString(c.right)), c.less) << c.left << " < " << c.right;
}

struct LanguageCatalogue : ::testing::Test {
    LanguageFolder language;
};

TEST_F(LanguageCatalogue, ListsEachDllUnderItsOwnLanguageNameInCodeUnitOrder) {
    // The expected order differs from file-name order (lower_d.dll comes before upper_z.dll), so
    // it can only come from the language names: Zulu before dansk.
    for (const wchar_t* fixture : {L"french.dll", L"english.dll", L"lower_d.dll", L"upper_z.dll"})
        ASSERT_TRUE(language.Add(fixture));
    const Entries expected = {{L"English", L"english.dll"},
                              {L"Fran\u00e7ais", L"french.dll"},
                              {L"Zulu", L"upper_z.dll"},
                              {L"dansk", L"lower_d.dll"}};
    EXPECT_EQ(Build(language.path()), expected);
}

TEST_F(LanguageCatalogue, FirstFileInTheListingKeepsARepeatedName) {
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.Add(L"english_again.dll"));
    ASSERT_TRUE(language.Add(L"french.dll"));
    std::wstring first;
    for (const std::wstring& name : ListingOrder(language.path()))
        if (name != L"french.dll" && first.empty()) first = name;
    ASSERT_FALSE(first.empty());
    const Entries expected = {{L"English", first}, {L"Fran\u00e7ais", L"french.dll"}};
    EXPECT_EQ(Build(language.path()), expected);
}

TEST_F(LanguageCatalogue, LongLanguageNamesAreReadUpTo128Characters) {
    ASSERT_TRUE(language.Add(L"long_name.dll"));
    std::wstring name;
    // Cycles a to z: 128 = 4 × 26 + 24, so the name ends in x after four full alphabets.
    for (int i = 0; i < 128; ++i) name += static_cast<wchar_t>(L'a' + i % 26);
    const Entries expected = {{name, L"long_name.dll"}};
    EXPECT_EQ(Build(language.path()), expected);
}

TEST(LanguageCatalogueEntries, LeavesOutFilesThatCannotServeWithoutAMessage) {
    struct Case {
        std::string what;
        std::wstring name;
        std::string bytes;  // the fixture's bytes when empty and `fixture` is set
        const wchar_t* fixture;
    };
    std::vector<Case> cases = {
        {"language name empty", L"empty_name.dll", "", L"empty_name.dll"},
        {"language name missing", L"no_name.dll", "", L"no_name.dll"},
        {"not named .dll", L"english.txt", "", L"english.dll"},
    };
    // Each broken file is written as broken.dll from its raw bytes.
    for (const BrokenLanguageFile& file : BrokenLanguageFiles())
        cases.push_back({file.what, L"broken.dll", file.bytes, nullptr});
    for (const Case& c : cases) {
        LanguageFolder fresh;
        ASSERT_TRUE(c.fixture ? fresh.Add(c.fixture, c.name) : fresh.AddBytes(c.name, c.bytes)) << c.what;
        EXPECT_EQ(Build(fresh.path()), Entries{}) << c.what;
        // A good DLL beside the bad one must still be listed, so one bad file does not empty the
        // catalogue.
        ASSERT_TRUE(fresh.Add(L"french.dll"));
        const Entries onlyFrench = {{L"Fran\u00e7ais", L"french.dll"}};
        EXPECT_EQ(Build(fresh.path()), onlyFrench) << c.what << " beside a good DLL";
    }
}

TEST_F(LanguageCatalogue, AFolderNamedLikeADllIsLeftOut) {
    ASSERT_TRUE(language.AddFolder(L"folder.dll"));
    // english.dll sits inside the folder named folder.dll; neither the folder nor the file inside
    // it is listed.
    ASSERT_TRUE(language.Add(L"english.dll", L"folder.dll\\english.dll"));
    EXPECT_EQ(Build(language.path()), Entries{});
}

TEST(LanguageCatalogueFolder, MissingOrEmptyFolderGivesAnEmptyCatalogue) {
    {
        LanguageFolder empty;
        EXPECT_EQ(Build(empty.path()), Entries{});
        // A path below the folder that does not exist also gives an empty catalogue.
        EXPECT_EQ(Build(empty.path() + L"\\missing"), Entries{});
    }
    {
        // With false, the folder itself is not created.
        LanguageFolder missing(false);
        EXPECT_EQ(Build(missing.path()), Entries{});
    }
}

}  // namespace
