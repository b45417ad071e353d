/*
 * Tests ChooseResourceFile, which picks the language DLL named in the settings, loads it into the
 * CResourceModule singleton, and falls back or shows a message when it cannot. Each test writes
 * Config.ini beside the test program, loads CSettings from it and fills a temporary Language
 * folder with fixtures. It then calls ChooseResourceFile and checks the chosen name, the loaded
 * language name and the config bytes. The singleton is shared across tests, so each one releases
 * it, and the fixture deletes Config.ini before and after every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/languages/language_ids.h"
#include "settings/language_catalogue.h"
#include "settings/settings.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_driver.h"
#include "tests/support/wide_text.h"
#include "tests/ui/resource_module_fixture.h"
#include "ui/resource_module.h"

namespace {

// "Config.ini" beside the test program, where CSettings reads and writes.
std::wstring ConfigPath() { return ModuleFolder() + L"\\Config.ini"; }

std::string ConfigBytes() {
    std::string bytes;
    // A marker that cannot equal any expected file contents, so a missing file fails the
    // comparison visibly.
    if (!ReadFileBytes(ConfigPath(), bytes)) return "<no file>";
    return bytes;
}

CSettings LoadedSettings() {
    CSettings settings;
    settings.Load(GetModuleHandleW(nullptr));
    return settings;
}

// The language name of the DLL that the resource module holds now.
std::wstring LoadedLanguage() { return Text(CResourceModule::Instance()->LoadString(IDS_LANGUAGE_NAME)); }

struct ResourceFileChoice : ::testing::Test {
    void SetUp() override { DeleteFileW(ConfigPath().c_str()); }
    void TearDown() override {
        // Released first, so the next test's Instance call loads afresh instead of reusing this
        // test's DLL.
        CResourceModule::Release();
        DeleteFileW(ConfigPath().c_str());
    }
};

TEST_F(ResourceFileChoice, ConfiguredDllThatIsPresentIsLoadedAndNothingIsSaved) {
    LanguageFolder language;
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.Add(L"french.dll"));
    // A comment line and an extra key: comparing the bytes at the end proves the file was not
    // rewritten.
    const std::string config = "; kept exactly as it is\r\n[App]\r\nResourceDLL=french.dll\r\nLastCheckTime=42\r\n";
    ASSERT_TRUE(WriteFileBytes(ConfigPath(), config));
    CSettings settings = LoadedSettings();

    EXPECT_TRUE(ChooseResourceFile(settings));
    EXPECT_EQ(Text(settings.ResourceDLL), L"french.dll");
    EXPECT_EQ(LoadedLanguage(), L"Fran\u00e7ais");
    // The bytes are unchanged: a configured DLL that is present causes no save.
    EXPECT_EQ(ConfigBytes(), config);
}

TEST_F(ResourceFileChoice, ConfiguredFileThatIsNoModuleIsKeptAndGivesEmptyTexts) {
    LanguageFolder language;
    ASSERT_TRUE(language.Add(L"english.dll"));
    ASSERT_TRUE(language.AddBytes(L"broken.dll", "not a module"));
    const std::string config = "[App]\r\nResourceDLL=broken.dll\r\n";
    ASSERT_TRUE(WriteFileBytes(ConfigPath(), config));
    CSettings settings = LoadedSettings();

    EXPECT_TRUE(ChooseResourceFile(settings));
    // A file that is not a module leaves a null handle, yet the choice still succeeds and keeps
    // the setting.
    EXPECT_EQ(CResourceModule::Instance()->GetHandle(), nullptr);
    EXPECT_EQ(LoadedLanguage(), L"");
    EXPECT_EQ(ConfigBytes(), config);
}

TEST_F(ResourceFileChoice, UnusableSettingFallsBackToTheFirstLanguageByNameAndSavesItAtOnce) {
    struct Case {
        const char* what;
        const char* config;  // null: no Config.ini, so the default QVRes_ENU.dll is configured
        std::vector<const wchar_t*> fixtures;
        const wchar_t* folder;  // a folder to create inside Language, or null
        const wchar_t* chosen;
        const wchar_t* language;
    };
    // The fallback takes the first language in name order: English before Français, and Zulu
    // before dansk because capitals come first. The order in which fixtures are listed here does
    // not matter.
    const Case cases[] = {
        {"configured file missing", "[App]\r\nResourceDLL=missing.dll\r\n", {L"french.dll", L"english.dll"}, nullptr,
         L"english.dll", L"English"},
        {"no Config.ini, default missing", nullptr, {L"lower_d.dll", L"upper_z.dll"}, nullptr, L"upper_z.dll", L"Zulu"},
        {"empty name", "[App]\r\nResourceDLL=\r\n", {L"french.dll", L"english.dll"}, nullptr, L"english.dll",
         L"English"},
        {"name of a folder", "[App]\r\nResourceDLL=folder.dll\r\n", {L"french.dll"}, L"folder.dll", L"french.dll",
         L"Fran\u00e7ais"},
        {"name that leaves the folder", "[App]\r\nResourceDLL=..\\outside.dll\r\n", {L"french.dll"}, nullptr,
         L"french.dll", L"Fran\u00e7ais"},
        {"name with a path inside the folder", "[App]\r\nResourceDLL=.\\english.dll\r\n", {L"french.dll", L"english.dll"},
         nullptr, L"english.dll", L"English"},
        // Windows opens a device whatever folder and extension the name has.
        {"the NUL device", "[App]\r\nResourceDLL=NUL.dll\r\n", {L"french.dll"}, nullptr, L"french.dll",
         L"Fran\u00e7ais"},
        {"the NUL device with a blank", "[App]\r\nResourceDLL=nul .dll\r\n", {L"french.dll"}, nullptr, L"french.dll",
         L"Fran\u00e7ais"},
        {"a serial port", "[App]\r\nResourceDLL=COM1.dll\r\n", {L"french.dll"}, nullptr, L"french.dll",
         L"Fran\u00e7ais"},
        {"the console", "[App]\r\nResourceDLL=CON\r\n", {L"french.dll"}, nullptr, L"french.dll", L"Fran\u00e7ais"},
    };
    // A real language DLL right outside the Language folder, under the name
    // that one case points at: it must never be loaded.
    const std::wstring outside = ModuleFolder() + L"\\outside.dll";
    // Loaded by mistake, outside.dll would show dansk, which no case expects.
    ASSERT_TRUE(CopyFileW(LanguageFixturePath(L"lower_d.dll").c_str(), outside.c_str(), FALSE));

    for (const Case& c : cases) {
        LanguageFolder language;
        for (const wchar_t* fixture : c.fixtures) ASSERT_TRUE(language.Add(fixture)) << c.what;
        if (c.folder) {
            ASSERT_TRUE(language.AddFolder(c.folder));
        }
        // Deleted on every pass, because the previous case saved its own Config.ini.
        DeleteFileW(ConfigPath().c_str());
        if (c.config) {
            ASSERT_TRUE(WriteFileBytes(ConfigPath(), c.config));
        }
        CSettings settings = LoadedSettings();

        EXPECT_TRUE(ChooseResourceFile(settings)) << c.what;
        EXPECT_EQ(Text(settings.ResourceDLL), c.chosen) << c.what;
        // Read back from disk, so the value must already be written when ChooseResourceFile
        // returns.
        EXPECT_EQ(ReadIniValue(ConfigPath(), L"ResourceDLL"), c.chosen) << c.what << ": saved before returning";
        // None of the case configs sets LastCheckTime, so finding it shows that the save writes
        // all keys, not just ResourceDLL.
        EXPECT_NE(ReadIniValue(ConfigPath(), L"LastCheckTime"), L"<missing>") << c.what << ": every key saved";
        EXPECT_EQ(LoadedLanguage(), c.language) << c.what;
        // Released for each case, because the fixture's TearDown runs only after the whole loop.
        CResourceModule::Release();
    }
    DeleteFileW(outside.c_str());
}

TEST_F(ResourceFileChoice, NoUsableDllShowsTheFixedMessageAndChangesNothing) {
    struct Case {
        const char* what;
        bool folder;
        std::vector<const wchar_t*> fixtures;
        bool oddFiles;
    };
    const Case cases[] = {
        {"no Language folder", false, {}, false},
        {"empty Language folder", true, {}, false},
        {"only files that cannot serve", true, {L"empty_name.dll", L"no_name.dll"}, true},
    };
    const std::string config = "[App]\r\nResourceDLL=missing.dll\r\nLastCheckTime=42\r\n";
    for (const Case& c : cases) {
        // When c.folder is false, the Language folder is left uncreated.
        LanguageFolder language(c.folder);
        for (const wchar_t* fixture : c.fixtures) ASSERT_TRUE(language.Add(fixture)) << c.what;
        if (c.oddFiles) {
            // A file that is not a module and a folder named like a DLL, neither of which may
            // count as usable.
            ASSERT_TRUE(language.AddBytes(L"text.dll", "not a module"));
            ASSERT_TRUE(language.AddFolder(L"folder.dll"));
        }
        ASSERT_TRUE(WriteFileBytes(ConfigPath(), config));
        CSettings settings = LoadedSettings();

        // Set up before the call, because the message box holds this thread until it is answered;
        // the answerer presses OK within 30 s.
        MessageBoxAnswerer answerer(GetCurrentProcessId(), IDOK, 30000);
        EXPECT_FALSE(ChooseResourceFile(settings)) << c.what;
        ASSERT_TRUE(answerer.Finish()) << c.what << ": a message box was shown and answered";
        EXPECT_EQ(answerer.Text(), kNoLanguageMessage) << c.what;
        EXPECT_EQ(ConfigBytes(), config) << c.what;
        // The setting in memory keeps the missing name; nothing was put in its place.
        EXPECT_EQ(Text(settings.ResourceDLL), L"missing.dll") << c.what;

        // The resource module was never created: a first Instance call now
        // still takes its file name.
        if (!c.folder) {
            // Without a folder, Create makes one so that english.dll can be added.
            ASSERT_TRUE(language.Create());
        }
        ASSERT_TRUE(language.Add(L"english.dll"));
        EXPECT_EQ(Text(CResourceModule::Instance(L"english.dll")->LoadString(IDS_LANGUAGE_NAME)), L"English") << c.what;
        CResourceModule::Release();
    }
}

}  // namespace
