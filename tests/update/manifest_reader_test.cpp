#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/block_pool.h"
#include "tests/support/temp_folder.h"
#include "update/manifest_reader.h"

namespace {

long long OutstandingBlocks() {
    const PoolStats s = GetPoolStats();
    return s.handedOut - s.takenBack;
}

// A manifest with one QuorvelPro whose attributes and file element vary.
std::string Manifest(const std::string& proAttributes, const std::string& fileElement) {
    return "<?xml version=\"1.0\"?>\n<QuorvelNews>\n <product>\n  <QuorvelPro " + proAttributes + ">\n   " +
           fileElement + "\n  </QuorvelPro>\n </product>\n</QuorvelNews>\n";
}

const char kFile[] = "<file size=\"123\">http://dl.example/q.exe</file>";

struct Expected {
    int major, minor, build;
    int testVer;
    int fileSize;
    const wchar_t* fileUrl;
    const wchar_t* name;
};

struct Case {
    const char* what;
    std::string document;
    bool accepted;
    Expected expected;  // checked only when accepted
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"a full manifest",
         Manifest("latest-version=\"3.1.7\" test-ver=\"2\" name=\"Quorvel Pro\"",
                  "<file size=\"5242880\" bits=\"32\">http://dl.example/q317.exe</file>"),
         true, {3, 1, 7, 2, 5242880, L"http://dl.example/q317.exe", L"Quorvel Pro"}},
        {"only the required elements", "<QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>",
         true, {0, 0, 0, 0, 0, L"u", L""}},
        {"comments and a declaration before the root",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- news --><QuorvelNews><product><QuorvelPro "
         "latest-version=\"1.2.3\"><file>u</file></QuorvelPro></product></QuorvelNews>",
         true, {1, 2, 3, 0, 0, L"u", L""}},
        {"other elements, attributes and text are ignored",
         "<QuorvelNews x=\"1\">hello<other/><product a=\"b\"><note>n</note><QuorvelPro latest-version=\"2.0.1\" "
         "extra=\"e\">text<x/><file bits=\"64\" size=\"9\">u</file></QuorvelPro></product><product/></QuorvelNews>",
         true, {2, 0, 1, 0, 9, L"u", L""}},

        // The root and the path to QuorvelPro.
        {"empty document", "", false, {}},
        {"no element at all", "<?xml version=\"1.0\"?><!-- nothing -->", false, {}},
        {"plain text", "not xml", false, {}},
        {"a 404 page", "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>", false, {}},
        {"wrong root", "<QuorvelNewz><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNewz>", false, {}},
        {"wrapper element around the root",
         "<wrap><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews></wrap>", false, {}},
        {"an element before the root",
         "<first/><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>", false, {}},
        {"root in other letter case",
         "<quorvelnews><product><QuorvelPro><file>u</file></QuorvelPro></product></quorvelnews>", false, {}},
        {"product in other letter case",
         "<QuorvelNews><Product><QuorvelPro><file>u</file></QuorvelPro></Product></QuorvelNews>", false, {}},
        {"QuorvelPro in other letter case",
         "<QuorvelNews><product><QuorvelPRO><file>u</file></QuorvelPRO></product></QuorvelNews>", false, {}},
        {"file in other letter case",
         "<QuorvelNews><product><QuorvelPro><File>u</File></QuorvelPro></product></QuorvelNews>", false, {}},
        {"root without children", "<QuorvelNews/>", false, {}},
        {"root with white space only", "<QuorvelNews>\n  \n</QuorvelNews>", false, {}},
        {"no product", "<QuorvelNews><other/></QuorvelNews>", false, {}},
        {"product without children", "<QuorvelNews><product/></QuorvelNews>", false, {}},
        {"no QuorvelPro in the first product",
         "<QuorvelNews><product><other/></product><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>",
         false, {}},
        {"no file", Manifest("latest-version=\"3.1.7\"", "<other>u</other>"), false, {}},
        {"empty file", Manifest("latest-version=\"3.1.7\"", "<file></file>"), false, {}},
        {"file written empty", Manifest("latest-version=\"3.1.7\"", "<file size=\"1\"/>"), false, {}},
        {"file with white space only", Manifest("latest-version=\"3.1.7\"", "<file>  \n </file>"), false, {}},

        // Of several elements with one name only the first counts.
        {"two QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"1.0.0\" name=\"first\"><file>one</file></QuorvelPro>"
         "<QuorvelPro latest-version=\"9.9.9\" name=\"second\"><file>two</file></QuorvelPro></product></QuorvelNews>",
         true, {1, 0, 0, 0, 0, L"one", L"first"}},
        {"two file, 32 bit first",
         Manifest("latest-version=\"4.0.0\"", "<file bits=\"32\" size=\"1\">x86</file><file bits=\"64\" size=\"2\">x64</file>"),
         true, {4, 0, 0, 0, 1, L"x86", L""}},
        {"two file, 64 bit first",
         Manifest("latest-version=\"4.0.0\"", "<file bits=\"64\" size=\"2\">x64</file><file bits=\"32\" size=\"1\">x86</file>"),
         true, {4, 0, 0, 0, 2, L"x64", L""}},

        // The address as it stands in the document.
        {"white space around the address is kept",
         Manifest("", "<file>\n      http://dl.example/q.exe\n   </file>"), true,
         {0, 0, 0, 0, 0, L"\n      http://dl.example/q.exe\n   ", L""}},
        {"&amp; is decoded", Manifest("", "<file>http://dl.example/get?a=1&amp;b=2</file>"), true,
         {0, 0, 0, 0, 0, L"http://dl.example/get?a=1&b=2", L""}},
        {"the first child node counts, even a comment", Manifest("", "<file><!--c-->u</file>"), true,
         {0, 0, 0, 0, 0, L"c", L""}},
        {"an XML error after QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"3.2.1\"><file>u</file></QuorvelPro><broken a=></product>",
         true, {3, 2, 1, 0, 0, L"u", L""}},
        {"a document cut short after QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"3.2.1\"><file>u</file></QuorvelPro><pro", true,
         {3, 2, 1, 0, 0, L"u", L""}},
        {"an XML error inside file", Manifest("", "<file>u<x a=></file>"), true, {0, 0, 0, 0, 0, L"u", L""}},
        {"an XML error before file", Manifest("", "<x a=><file>u</file>"), false, {}},

        // test-ver keeps its low 8 bits.
        {"test-ver 256", Manifest("test-ver=\"256\"", kFile), true, {0, 0, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"test-ver -1", Manifest("test-ver=\"-1\"", kFile), true, {0, 0, 0, 255, 123, L"http://dl.example/q.exe", L""}},
        {"test-ver 7", Manifest("test-ver=\"7\"", kFile), true, {0, 0, 0, 7, 123, L"http://dl.example/q.exe", L""}},
        {"test-ver not a number", Manifest("test-ver=\"beta\"", kFile), true,
         {0, 0, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"size not a number", Manifest("", "<file size=\"big\">u</file>"), true, {0, 0, 0, 0, 0, L"u", L""}},

        // latest-version.
        {"version 2.10.3", Manifest("latest-version=\"2.10.3\"", kFile), true,
         {2, 10, 3, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 3..1", Manifest("latest-version=\"3..1\"", kFile), true,
         {3, 0, 1, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version .5.1", Manifest("latest-version=\".5.1\"", kFile), true,
         {0, 5, 1, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 2.x.1", Manifest("latest-version=\"2.x.1\"", kFile), false, {}},
        {"version with a letter in the last piece", Manifest("latest-version=\"2.0.1b\"", kFile), false, {}},
        {"version with a leading minus", Manifest("latest-version=\"-2.0.1\"", kFile), false, {}},
        {"version with blanks", Manifest("latest-version=\"2. 0.1\"", kFile), false, {}},
        {"empty version", Manifest("latest-version=\"\"", kFile), true, {0, 0, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 3 (one piece)", Manifest("latest-version=\"3\"", kFile), true,
         {3, 0, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 3.1 (two pieces)", Manifest("latest-version=\"3.1\"", kFile), true,
         {3, 1, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 3.1. (trailing separator adds no piece)", Manifest("latest-version=\"3.1.\"", kFile), true,
         {3, 1, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 1.2.3.4 (pieces after the third ignored)", Manifest("latest-version=\"1.2.3.4\"", kFile), true,
         {1, 2, 3, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version 1.2.3.x (an ignored piece is not checked)", Manifest("latest-version=\"1.2.3.x\"", kFile), true,
         {1, 2, 3, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version \".\"", Manifest("latest-version=\".\"", kFile), true, {0, 0, 0, 0, 123, L"http://dl.example/q.exe", L""}},
        {"version from an entity", Manifest("latest-version=\"3&#46;4.5\"", kFile), true,
         {3, 4, 5, 0, 123, L"http://dl.example/q.exe", L""}},
    };
    return cases;
}

TEST(ReadUpdateManifest, ReadsEachCaseOfTheTable) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const long long blocksBefore = OutstandingBlocks();
        {
            UpdateInfo info;
            const bool accepted = ReadUpdateManifest(c.document.c_str(), info);
            EXPECT_EQ(accepted, c.accepted);
            if (accepted && c.accepted) {
                EXPECT_EQ(info.VersionMajor, c.expected.major);
                EXPECT_EQ(info.VersionMinor, c.expected.minor);
                EXPECT_EQ(info.VersionBuild, c.expected.build);
                EXPECT_EQ(info.TestVer, c.expected.testVer);
                EXPECT_EQ(info.FileSize, c.expected.fileSize);
                EXPECT_STREQ(info.FileUrl, c.expected.fileUrl);
                EXPECT_STREQ(info.Name, c.expected.name);
            }
        }
        EXPECT_EQ(OutstandingBlocks(), blocksBefore) << "every string block goes back to the pool";
    }
}

TEST(ReadUpdateManifest, ConvertsNameAndAddressFromTheAnsiCodePage) {
    // The bytes are taken as ANSI text whatever the document says it is.
    const std::string name = "Quorvel \xC9" "dition \xA9";
    const std::string address = "http://dl.example/\xE9t\xE9.exe";
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                 Manifest("name=\"" + name + "\"", "<file>" + address + "</file>");
    wchar_t expectedName[64] = {};
    wchar_t expectedAddress[64] = {};
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, expectedName, 64);
    MultiByteToWideChar(CP_ACP, 0, address.c_str(), -1, expectedAddress, 64);
    UpdateInfo info;
    ASSERT_TRUE(ReadUpdateManifest(document.c_str(), info));
    EXPECT_STREQ(info.Name, expectedName);
    EXPECT_STREQ(info.FileUrl, expectedAddress);
}

TEST(ReadUpdateManifest, KeepsDefaultsForMissingAttributes) {
    UpdateInfo info;
    ASSERT_TRUE(ReadUpdateManifest(Manifest("", "<file>u</file>").c_str(), info));
    EXPECT_EQ(info.TestVer, 0);
    EXPECT_EQ(info.FileSize, 0);
    EXPECT_EQ(info.VersionMajor, 0);
    EXPECT_EQ(info.VersionMinor, 0);
    EXPECT_EQ(info.VersionBuild, 0);
    EXPECT_TRUE(info.Name.IsEmpty());
    EXPECT_STREQ(info.FileUrl, L"u");
}

TEST(ReadUpdateManifest, ReadsTheLargestManifestTheDownloadAccepts) {
    // 1048575 bytes: a real manifest padded with a long comment.
    std::string document = Manifest("latest-version=\"5.6.7\"", kFile);
    document += "<!--";
    document.append(1048575 - document.size() - 3, 'x');
    document += "-->";
    ASSERT_EQ(document.size(), 1048575u);
    UpdateInfo info;
    ASSERT_TRUE(ReadUpdateManifest(document.c_str(), info));
    EXPECT_EQ(info.VersionMinor, 6);
}

TEST(ReadUpdateManifest, RefusesDocumentsThatCouldNestDeeperThanTheStack) {
    // 100000 nested elements after a valid manifest overflowed the stack
    // while TinyXML parsed them; such a document is refused unparsed.
    std::string deep = "<QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    UpdateInfo info;
    EXPECT_FALSE(ReadUpdateManifest(deep.c_str(), info));

    struct TagCase {
        const char* what;
        int extraTags;
        const char* tag;
        bool accepted;
    };
    const TagCase cases[] = {
        {"1024 element tags in all", 1024 - 4, "<n/>", true},
        {"1025 element tags in all", 1025 - 4, "<n/>", false},
        {"comments, declarations and end tags do not count", 5000, "<!--c--><?p?></n>", true},
    };
    for (const TagCase& c : cases) {
        std::string document = "<QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro>";
        for (int i = 0; i < c.extraTags; ++i) document += c.tag;
        document += "</product></QuorvelNews>";
        UpdateInfo read;
        EXPECT_EQ(ReadUpdateManifest(document.c_str(), read), c.accepted) << c.what;
    }
}

// The files under tests/update/manifests seed the fuzz driver; their names say
// whether the reader takes them.
TEST(ReadUpdateManifest, ReadsTheSampleManifestsAsTheirNamesSay) {
    const std::wstring folder = RUZ_MANIFEST_DIR;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*.xml").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        const std::wstring name = data.cFileName;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(folder + L"\\" + name, bytes));
        const bool accept = name.rfind(L"accept-", 0) == 0;
        ASSERT_TRUE(accept || name.rfind(L"reject-", 0) == 0) << "name a sample accept-* or reject-*";
        UpdateInfo info;
        EXPECT_EQ(ReadUpdateManifest(bytes.c_str(), info), accept) << std::string(name.begin(), name.end());
        ++files;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_GE(files, 4);
}

}  // namespace
