/*
 * Tests CResourceModule and LanguageFilePath: which names become a path inside the Language
 * folder, how Instance, Load and Release share one object and free the DLL in use, how strings are
 * cut or left empty, and which files are refused. Each ResourceModule test gets a fresh Language
 * folder through its member; TearDown runs before that member is destroyed, so the DLL is freed
 * before the folder is removed. The last test redirects kernel32's LoadLibraryExW import to act
 * between the module's check of a file and its load.
 */
#include "ui/resource_module.h"

#include <psapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/handle.h"
#include "resources/languages/language_ids.h"
#include "tests/support/import_slot.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "tests/ui/resource_module_fixture.h"

using LoadLibraryExWFunction = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
// The asm name binds to the import address entry through which this 32-bit program calls
// LoadLibraryExW; the @12 is the stdcall decoration for three 4-byte arguments. Writing another
// address there redirects those calls.
extern "C" LoadLibraryExWFunction g_loadLibraryExWSlot __asm__("__imp__LoadLibraryExW@12");

namespace {

// What the fixture english.dll holds as string 300.
std::wstring Alphabet(int length) {
    std::wstring text;
    // Letters cycle through the alphabet, so a length of 28 gives A to Z followed by AB.
    for (int i = 0; i < length; ++i) text += static_cast<wchar_t>(L'A' + i % 26);
    return text;
}

// True while the view that a data-file module handle stands for still maps
// the file `name`. The name counts because a freed address may at once be
// reused for the next DLL.
bool IsMapped(HMODULE module, const std::wstring& name) {
    // A handle from loading a file as a data file carries flag bits in its low two bits; clearing
    // them gives the base address of the view.
    auto base = reinterpret_cast<void*>(reinterpret_cast<ULONG_PTR>(module) & ~static_cast<ULONG_PTR>(3));
    wchar_t mapped[MAX_PATH * 2] = {};
    // Returns 0 when nothing is mapped at base, which leaves file empty and makes the result
    // false. The name comes back as a device path, so only its tail is compared.
    const DWORD length = K32GetMappedFileNameW(GetCurrentProcess(), base, mapped, MAX_PATH * 2);
    const std::wstring file(mapped, length);
    return file.size() >= name.size() && file.compare(file.size() - name.size(), name.size(), name) == 0;
}

// Calls `before` ahead of every call that this program makes to kernel32's
// LoadLibraryExW while the object lives, by swapping the import address the
// calls go through. A test acts through it at the one moment that matters:
// after a file was checked and before the loader maps it.
class BeforeLoadLibrary {
public:
    // s_original is saved before the slot is redirected because Hook forwards through it once the
    // slot points at Hook.
    explicit BeforeLoadLibrary(std::function<void(const wchar_t*)> before) {
        s_before = std::move(before);
        s_original = g_loadLibraryExWSlot;
        RedirectImport(g_loadLibraryExWSlot, &Hook);
    }
    // The import is restored before the callback is cleared, so no call reaches Hook after
    // s_before is gone.
    ~BeforeLoadLibrary() {
        RedirectImport(g_loadLibraryExWSlot, s_original);
        s_before = nullptr;
    }
    BeforeLoadLibrary(const BeforeLoadLibrary&) = delete;
    BeforeLoadLibrary& operator=(const BeforeLoadLibrary&) = delete;
    // Asserted by the test so that a redirect that did not take cannot let it pass without the
    // hook ever running.
    bool active() const { return g_loadLibraryExWSlot == &Hook; }

private:
    // Must match LoadLibraryExWFunction, WINAPI included, so the stack is cleaned up as the caller
    // expects.
    static HMODULE WINAPI Hook(LPCWSTR path, HANDLE file, DWORD flags) {
        if (s_before) s_before(path);
        return s_original(path, file, flags);
    }

    // Static because Hook is a plain function with no object to reach, so only one
    // BeforeLoadLibrary can be in effect at a time.
    static inline std::function<void(const wchar_t*)> s_before;
    static inline LoadLibraryExWFunction s_original = nullptr;
};

struct ResourceModule : ::testing::Test {
    LanguageFolder language;
    void TearDown() override { CResourceModule::Release(); }
};

TEST(ResourceModulePaths, OnlyBareFileNamesThatFitMaxPathGiveAPath) {
    // The limit is MAX_PATH, 260 characters with the terminator: 253 + 1 backslash + 5 gives 259
    // and fits, while a 6-character name gives 260 and is refused.
    const std::wstring longFolder = L"C:\\" + std::wstring(250, L'f');  // 253 characters
    struct Case {
        std::wstring folder;
        const wchar_t* name;
        std::wstring path;
    };
    const Case cases[] = {
        {L"D:\\Language", L"QVRes_ENU.dll", L"D:\\Language\\QVRes_ENU.dll"},
        {L"C:\\Tools\\Language", L"QVRes_DEU.dll", L"C:\\Tools\\Language\\QVRes_DEU.dll"},
        {L"C:\\Tools\\Language", L"..\\QVRes_ENU.dll", L""},
        {L"C:\\Tools\\Language", L"../QVRes_ENU.dll", L""},
        {L"C:\\Tools\\Language", L"sub\\QVRes_ENU.dll", L""},
        {L"C:\\Tools\\Language", L"C:\\Other\\QVRes_ENU.dll", L""},
        {L"C:\\Tools\\Language", L"", L""},
        {L"C:\\Tools\\Language", nullptr, L""},
        {L"C:\\Tools\\Language", L"NUL.dll", L""},
        {L"C:\\Tools\\Language", L"COM1.dll", L""},
        {L"C:\\Tools\\Language", L"QVRES_~1.DLL", L""},
        {L"", L"QVRes_ENU.dll", L""},
        {longFolder, L"abcde", longFolder + L"\\abcde"},  // 259 characters and the terminator fit
        {longFolder, L"abcdef", L""},                     // 260 do not
    };
    // The name is streamed so a failure shows which case broke; a null name prints as (null).
    for (const Case& c : cases)
        EXPECT_EQ(Text(LanguageFilePath(CWideString(c.folder.c_str()), c.name)), c.path)
            << (c.name ? c.name : L"(null)");
}

TEST_F(ResourceModule, InstanceLoadsTheNamedFileFromTheLanguageFolder) {
    ASSERT_TRUE(language.Add(L"english.dll"));
    CResourceModule* module = CResourceModule::Instance(L"english.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->GetHandle(), nullptr);
    EXPECT_EQ(Text(module->LoadString(IDS_LANGUAGE_NAME)), L"English");
    EXPECT_EQ(Text(module->LoadString(IDS_UPDATE_CAPTION)), L"English fixture");
}

TEST_F(ResourceModule, SecondInstanceReturnsTheSameObjectAndIgnoresTheName) {
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.Add(L"french.dll"));
    CResourceModule* first = CResourceModule::Instance(L"english.dll");
    const HINSTANCE handle = first->GetHandle();
    CResourceModule* second = CResourceModule::Instance(L"french.dll");
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->GetHandle(), handle);
    EXPECT_EQ(Text(second->LoadString(IDS_LANGUAGE_NAME)), L"English");
    EXPECT_EQ(CResourceModule::Instance(), first);
}

// String 300 holds 600 characters and comes back cut to 512. Id 4000 lies in a string block the
// DLL lacks altogether, unlike the single missing entry before it.
TEST_F(ResourceModule, StringsAreCutTo512CharactersAndMissingOnesAreEmpty) {
    ASSERT_TRUE(language.Add(L"english.dll"));
    CResourceModule* module = CResourceModule::Instance(L"english.dll");
    EXPECT_EQ(Text(module->LoadString(300)), Alphabet(512)) << "600 characters in the DLL";
    EXPECT_EQ(Text(module->LoadString(IDS_CANCEL_DOWNLOAD_CAPTION)), L"") << "an entry the DLL lacks";
    EXPECT_EQ(Text(module->LoadString(4000)), L"") << "a whole string block the DLL lacks";
}

TEST_F(ResourceModule, WithoutADllEveryStringIsEmpty) {
    struct Case {
        const wchar_t* what;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"no name", nullptr},
        {L"a file that does not exist", L"missing.dll"},
        {L"an empty name", L""},
    };
    ASSERT_TRUE(language.Add(L"english.dll"));
    for (const Case& c : cases) {
        // Each case needs a fresh object, since a second Instance ignores the name; the Release at
        // the end of the loop gives it one.
        CResourceModule* module = CResourceModule::Instance(c.name);
        EXPECT_EQ(module->GetHandle(), nullptr) << c.what;
        // None of these ids yields text without a DLL, including 300, which the fixture holds.
        for (UINT id : {109u, 117u, 122u, 189u, 190u, 191u, 300u}) EXPECT_EQ(Text(module->LoadString(id)), L"") << c.what;
        CResourceModule::Release();
    }
}

// IsMapped checks the old handle by file name, because the freed address may already hold the next
// DLL.
TEST_F(ResourceModule, LoadFreesTheDllInUseBeforeTryingTheNextOne) {
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.Add(L"french.dll"));
    CResourceModule* module = CResourceModule::Instance(L"english.dll");
    const HMODULE english = module->GetHandle();
    ASSERT_TRUE(IsMapped(english, L"english.dll"));

    module->Load(L"french.dll");
    EXPECT_FALSE(IsMapped(english, L"english.dll"));
    EXPECT_EQ(Text(module->LoadString(IDS_LANGUAGE_NAME)), L"Fran\u00e7ais");

    const HMODULE french = module->GetHandle();
    ASSERT_TRUE(IsMapped(french, L"french.dll"));
    // A failed Load still frees french.dll first, leaving the handle null.
    module->Load(L"missing.dll");
    EXPECT_FALSE(IsMapped(french, L"french.dll"));
    EXPECT_EQ(module->GetHandle(), nullptr) << "a failed load leaves no DLL loaded";
    EXPECT_EQ(Text(module->LoadString(IDS_LANGUAGE_NAME)), L"");

    module->Load(nullptr);
    EXPECT_EQ(module->GetHandle(), nullptr);
}

TEST_F(ResourceModule, ReleaseFreesTheDllAndInstanceThenStartsAfresh) {
    // Release with no object in place does nothing; a second Release after the first is likewise
    // harmless.
    CResourceModule::Release();  // without an object: nothing to do
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.Add(L"french.dll"));
    const HMODULE english = CResourceModule::Instance(L"english.dll")->GetHandle();
    ASSERT_TRUE(IsMapped(english, L"english.dll"));

    CResourceModule::Release();
    EXPECT_FALSE(IsMapped(english, L"english.dll"));
    CResourceModule::Release();

    CResourceModule* fresh = CResourceModule::Instance(L"french.dll");
    EXPECT_EQ(Text(fresh->LoadString(IDS_LANGUAGE_NAME)), L"Fran\u00e7ais") << "the fresh object loads the name it is given";
}

TEST_F(ResourceModule, NamesThatLeaveTheLanguageFolderLoadNothing) {
    // outside.dll sits one level above the Language folder; each name reaches it by a parent
    // reference with either slash, by its absolute path, or by a round trip through Language.
    const std::wstring outside = ModuleFolder() + L"\\outside.dll";
    ASSERT_TRUE(CopyFileW(LanguageFixturePath(L"english.dll").c_str(), outside.c_str(), FALSE));
    const std::wstring names[] = {L"..\\outside.dll", L"../outside.dll", outside, L"..\\Language\\..\\outside.dll"};
    for (const std::wstring& name : names) {
        CResourceModule* module = CResourceModule::Instance(name.c_str());
        EXPECT_EQ(module->GetHandle(), nullptr) << name;
        CResourceModule::Release();
    }
    DeleteFileW(outside.c_str());
}

TEST_F(ResourceModule, FilesThatAreNotWholeModulesLoadNothing) {
    // broken.dll is rewritten each round, and Release between rounds makes the next Instance try
    // the new bytes.
    for (const BrokenLanguageFile& file : BrokenLanguageFiles()) {
        ASSERT_TRUE(language.AddBytes(L"broken.dll", file.bytes));
        CResourceModule* module = CResourceModule::Instance(L"broken.dll");
        EXPECT_EQ(module->GetHandle(), nullptr) << file.what;
        EXPECT_EQ(Text(module->LoadString(IDS_LANGUAGE_NAME)), L"") << file.what;
        CResourceModule::Release();
    }
    // A folder with a DLL name is refused as well.
    ASSERT_TRUE(language.AddFolder(L"folder.dll"));
    EXPECT_EQ(CResourceModule::Instance(L"folder.dll")->GetHandle(), nullptr) << "a folder named like a DLL";
}

TEST_F(ResourceModule, TheUncutCopyOfTheCutFixtureLoads) {
    // The broken files above are cut from this DLL; whole, it serves.
    ASSERT_TRUE(language.Add(L"padded.dll"));
    // Serves as the control for the previous test: the whole file loads, so those failures come
    // from the cuts alone.
    EXPECT_EQ(Text(CResourceModule::Instance(L"padded.dll")->LoadString(IDS_LANGUAGE_NAME)), L"Padded");
}

TEST_F(ResourceModule, TheFileThatIsCheckedIsTheFileThatIsLoaded) {
    // Between the check and the load, an installer (the hook) tries to write
    // into the file, to delete it and to put a cut-off copy in its place.
    ASSERT_TRUE(language.Add(L"padded.dll"));
    const std::wstring cutCopy = ModuleFolder() + L"\\cut.dll";
    // The same 0x2000-byte cut as the broken file cut inside the resource data.
    ASSERT_TRUE(WriteFileBytes(cutCopy, LanguageFixtureBytes(L"padded.dll").substr(0, 0x2000)));
    int calls = 0;
    bool written = false, deleted = false, replaced = false;
    CResourceModule* module = nullptr;
    {
        // Runs inside the module's single LoadLibraryExW call, after its check. The test expects
        // writing, deleting and replacing all to fail, so the module must hold the file open
        // against them until it is mapped.
        BeforeLoadLibrary hook([&](const wchar_t* path) {
            ++calls;
            CFileHandle writer(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
            written = writer.valid();
            writer.reset();
            deleted = DeleteFileW(path) != FALSE;
            replaced = MoveFileExW(cutCopy.c_str(), path, MOVEFILE_REPLACE_EXISTING) != FALSE;
        });
        ASSERT_TRUE(hook.active());
        // The hook's scope ends right after this call, so the import is restored before the
        // assertions run.
        module = CResourceModule::Instance(L"padded.dll");
    }
    DeleteFileW(cutCopy.c_str());
    // Exactly one load attempt is expected.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(written);
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(replaced);
    // Reading the name string proves the whole checked file, not the cut copy, is in use.
    EXPECT_EQ(Text(module->LoadString(IDS_LANGUAGE_NAME)), L"Padded") << "the whole file that was checked is the one in use";
}

}  // namespace
