/*
 * Tests CSettings against a real Config.ini beside the test program: each test starts and ends
 * with no file there, writes raw ini text, loads it into a new CSettings and checks either the
 * fields or the text a Save writes back. Together the cases fix the defaults, how loaded values
 * are clamped or normalised, the 32-bit storage of LastCheckTime, the cut on long texts, the
 * survival of other keys and sections, and quiet failure when the path cannot be used as a file.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_folder.h"

namespace {

// Config.ini beside this test program: the file CSettings reads and writes.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = ModuleFolder() + L"\\Config.ini";
        // DeleteFileW fails on a read-only file, so the attribute is cleared first; otherwise a
        // file a previous run left read-only would leak into this test.
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_path.c_str());
    }
    void TearDown() override {
        SetFileAttributesW(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(m_path.c_str());
    }
    void Write(const std::string& text) { ASSERT_TRUE(WriteFileBytes(m_path, text)); }
    std::wstring Value(const wchar_t* key) { return ReadIniValue(m_path, key); }
    // Each call loads a new object, so what it returns reflects only what is on disk at that
    // moment.
    static CSettings Loaded() {
        CSettings s;
        s.Load(GetModuleHandleW(nullptr));
        return s;
    }
    std::wstring m_path;
};

TEST_F(SettingsFile, PathIsBesideTheModule) {
    EXPECT_STREQ(GetConfigFilePath(GetModuleHandleW(nullptr)), m_path.c_str());
}

TEST_F(SettingsFile, MissingFileGivesDefaultsAndASaveWritesAllKeys) {
    CSettings s = Loaded();
    EXPECT_TRUE(s.DefaultCopying);
    EXPECT_FALSE(s.PlayFinishedSound);
    EXPECT_TRUE(s.TopMost);
    EXPECT_STREQ(s.FinishedSoundFile, L"Done.wav");
    EXPECT_STREQ(s.ResourceDLL, L"QVRes_ENU.dll");
    EXPECT_EQ(s.UI, 0);
    EXPECT_EQ(s.CopyBufSize, 32);
    EXPECT_TRUE(s.MinimumToTray);
    EXPECT_EQ(s.MaxIgnoreFailedFiles, 1000);
    EXPECT_FALSE(s.WriteLog);
    EXPECT_TRUE(s.CloseWindowAfterDone);
    EXPECT_TRUE(s.AutoUpdate);
    EXPECT_EQ(s.LastCheckTime, 0);

    s.Save();
    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } written[] = {
        {L"DefaultCopying", L"1"}, {L"PlayFinishedSound", L"0"}, {L"TopMost", L"1"},
        {L"FinishedSoundFile", L"Done.wav"}, {L"ResourceDLL", L"QVRes_ENU.dll"}, {L"UI", L"0"},
        {L"MinimumToTray", L"1"}, {L"WriteLog", L"0"}, {L"CloseWindowAfterDone", L"1"},
        {L"MaxIgnoreFailedFiles", L"1000"}, {L"CopyBufSize", L"32"}, {L"LastCheckTime", L"0"},
        {L"AutoUpdate", L"1"},
    };
    // A Save on defaults writes every one of these thirteen keys: booleans as 1 or 0, numbers in
    // decimal, texts as they stand.
    for (const auto& w : written) EXPECT_EQ(Value(w.key), w.value) << w.key;
}

TEST_F(SettingsFile, ValuesAreCheckedAndNormalisedOnTheWayThrough) {
    struct Case {
        const char* line;
        const wchar_t* key;
        const wchar_t* savedAs;
    };
    // Worked cases: CopyBufSize 16 and 2 are kept, but 3 and 64 come back as the default 32;
    // TopMost=5 and UI=7 both become 1, WriteLog=abc becomes 0; the lower-case key topmost still
    // sets TopMost.
    const Case cases[] = {
        {"CopyBufSize=16", L"CopyBufSize", L"16"},
        {"CopyBufSize=2", L"CopyBufSize", L"2"},
        {"CopyBufSize=3", L"CopyBufSize", L"32"},
        {"CopyBufSize=32", L"CopyBufSize", L"32"},
        {"CopyBufSize=64", L"CopyBufSize", L"32"},
        {"TopMost=5", L"TopMost", L"1"},
        {"UI=7", L"UI", L"1"},
        {"WriteLog=abc", L"WriteLog", L"0"},
        {"topmost=0", L"TopMost", L"0"},
        {"MaxIgnoreFailedFiles=-5", L"MaxIgnoreFailedFiles", L"-5"},
        {"LastCheckTime=1700000000", L"LastCheckTime", L"1700000000"},
        {"LastCheckTime=4000000000", L"LastCheckTime", L"4000000000"},
        {"ResourceDLL=", L"ResourceDLL", L""},
        {"FinishedSoundFile=C:\\Sounds\\ding.wav", L"FinishedSoundFile", L"C:\\Sounds\\ding.wav"},
    };
    for (const Case& c : cases) {
        // The whole file is rewritten for each case, so the case's line is the only setting
        // present and every other key is saved with its default.
        Write(std::string("[App]\r\n") + c.line + "\r\n");
        Loaded().Save();
        EXPECT_EQ(Value(c.key), c.savedAs) << c.line;
    }
}

// Save keeps only the low 32 bits: 2^32 + 1234 is written as 1234. Loading reads the digits as
// unsigned 32-bit, so 4000000000 comes back positive.
TEST_F(SettingsFile, LastCheckTimeKeepsItsLow32Bits) {
    Write("[App]\r\nLastCheckTime=1700000000\r\n");
    EXPECT_EQ(Loaded().LastCheckTime, 1700000000);
    CSettings s = Loaded();
    s.LastCheckTime = (1LL << 32) + 1234;
    s.Save();
    EXPECT_EQ(Value(L"LastCheckTime"), L"1234");
    Write("[App]\r\nLastCheckTime=4000000000\r\n");
    EXPECT_EQ(Loaded().LastCheckTime, 4000000000LL) << "read as unsigned, high half zero";
}

TEST_F(SettingsFile, EmptyResourceDllIsNotTheDefault) {
    Write("[App]\r\nResourceDLL=\r\n");
    EXPECT_STREQ(Loaded().ResourceDLL, L"");
}

TEST_F(SettingsFile, OtherProgramsKeysAndSectionsSurviveASave) {
    Write("[App]\r\nTopMost=0\r\nWindowLeft=120\r\n[Recent]\r\nFile1=C:\\a.txt\r\n");
    Loaded().Save();
    EXPECT_EQ(Value(L"TopMost"), L"0");
    EXPECT_EQ(Value(L"WindowLeft"), L"120");
    EXPECT_EQ(ReadIniValueIn(m_path, L"Recent", L"File1"), L"C:\\a.txt");
}

TEST_F(SettingsFile, LongTextsAreCutNotOverrun) {
    const std::string longName(3000, 'x');
    Write("[App]\r\nFinishedSoundFile=" + longName + "\r\n");
    CSettings s = Loaded();
    // Of 3000 characters only 2079 are loaded: the value is cut at a fixed length.
    EXPECT_EQ(s.FinishedSoundFile.GetLength(), 2079);
}

TEST_F(SettingsFile, UnwritableFileGivesDefaultsAndSavesFailQuietly) {
    // A folder in the file's place fails every read and write, even for root,
    // which ignores read-only attributes.
    ASSERT_TRUE(CreateDirectoryW(m_path.c_str(), nullptr));
    CSettings s = Loaded();
    EXPECT_EQ(s.LastCheckTime, 0);
    EXPECT_STREQ(s.ResourceDLL, L"QVRes_ENU.dll");
    s.LastCheckTime = 99;
    s.Save();
    // The path is still a folder after Save, so the failed write replaced nothing and raised
    // nothing; RemoveDirectoryW is needed because TearDown's DeleteFileW cannot remove a folder.
    EXPECT_TRUE(GetFileAttributesW(m_path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryW(m_path.c_str());
}

}  // namespace
