/*
 * Tests ReadUpdateManifest, which fills an UpdateInfo from manifest text and says whether the text
 * has the shape it needs. Most tests are tables of documents, each passed through ReadManifest,
 * which copies the result out of the record and then checks that every pool block the reader took
 * has been given back. Separate tests cover version splitting, the 8-bit test-ver, ANSI conversion
 * of strings, the largest document, nesting depth, text ending at a guard page, running out of
 * heap, and the sample files on disk.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/block_pool.h"
#include "tests/support/guard_page.h"
#include "tests/support/heap_exhaustion.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wide_text.h"
#include "update/manifest_reader.h"

namespace {

// Taken as a difference of two counters, so each test compares the value before and after one
// read, and blocks held before the measurement cancel out.
long long OutstandingBlocks() {
    const PoolStats s = GetPoolStats();
    return s.handedOut - s.takenBack;
}

// A manifest with one QuorvelPro whose attributes and file element vary.
std::string Manifest(const std::string& proAttributes, const std::string& fileElement) {
    // For example, Manifest("", kFile) gives a start tag that ends in a space before '>', which is
    // still well-formed, so the empty-attribute cases need no special form.
    return "<?xml version=\"1.0\"?>\n<QuorvelNews>\n <product>\n  <QuorvelPro " + proAttributes + ">\n   " +
           fileElement + "\n  </QuorvelPro>\n </product>\n</QuorvelNews>\n";
}

// A valid file element of size 123; tests that only vary the product attributes expect this
// address and size back.
const char kFile[] = "<file size=\"123\">http://dl.example/q.exe</file>";

// Plain copies of the UpdateInfo fields, taken while the record still exists, so they can be
// compared after it and its string blocks are gone.
struct Read {
    bool accepted = false;
    int major = 0, minor = 0, build = 0, testVer = 0, fileSize = 0;
    std::wstring fileUrl, name;
};

// Reads `document`, and checks that every string block the reader took went
// back once its record is gone.
Read ReadManifest(const std::string& document) {
    // Measured before the record is built, so blocks taken by the record as well as by the reader
    // must all come back.
    const long long blocksBefore = OutstandingBlocks();
    Read read;
    {
        UpdateInfo info;
        // Fields are copied whether or not the document was accepted; the refusing tests look only
        // at the returned flag.
        read.accepted = ReadUpdateManifest(document.c_str(), info);
        read.major = info.VersionMajor;
        read.minor = info.VersionMinor;
        read.build = info.VersionBuild;
        read.testVer = info.TestVer;
        read.fileSize = info.FileSize;
        read.fileUrl = Text(info.FileUrl);
        read.name = Text(info.Name);
    }
    // An EXPECT, not an ASSERT, so a leak is reported and the read is still returned for the
    // caller's checks.
    EXPECT_EQ(OutstandingBlocks(), blocksBefore) << "every string block goes back to the pool";
    return read;
}

TEST(ReadUpdateManifest, ReadsTheFieldsOfAcceptedDocuments) {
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
        Expected expected;
    };
    // Only the first element of a given name counts, whatever its bits attribute says, so a 64-bit
    // file listed first wins. The address is the first child node's text, so a comment's text "c"
    // becomes the address. An XML error or a cut after the needed elements still leaves the
    // document accepted, and a size that is not a number leaves FileSize at 0.
    const Case cases[] = {
        {"a full manifest",
         Manifest("latest-version=\"3.1.7\" test-ver=\"2\" name=\"Quorvel Pro\"",
                  "<file size=\"5242880\" bits=\"32\">http://dl.example/q317.exe</file>"),
         {3, 1, 7, 2, 5242880, L"http://dl.example/q317.exe", L"Quorvel Pro"}},
        {"only the required elements: every field keeps its default", "<QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>",
         {0, 0, 0, 0, 0, L"u", L""}},
        {"comments and a declaration before the root",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><!-- news --><QuorvelNews><product><QuorvelPro "
         "latest-version=\"1.2.3\"><file>u</file></QuorvelPro></product></QuorvelNews>",
         {1, 2, 3, 0, 0, L"u", L""}},
        {"other elements, attributes and text are ignored",
         "<QuorvelNews x=\"1\">hello<other/><product a=\"b\"><note>n</note><QuorvelPro latest-version=\"2.0.1\" "
         "extra=\"e\">text<x/><file bits=\"64\" size=\"9\">u</file></QuorvelPro></product><product/></QuorvelNews>",
         {2, 0, 1, 0, 9, L"u", L""}},

        // Of several elements with one name only the first counts.
        {"two QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"1.0.0\" name=\"first\"><file>one</file></QuorvelPro>"
         "<QuorvelPro latest-version=\"9.9.9\" name=\"second\"><file>two</file></QuorvelPro></product></QuorvelNews>",
         {1, 0, 0, 0, 0, L"one", L"first"}},
        {"two file, 32 bit first",
         Manifest("latest-version=\"4.0.0\"", "<file bits=\"32\" size=\"1\">x86</file><file bits=\"64\" size=\"2\">x64</file>"),
         {4, 0, 0, 0, 1, L"x86", L""}},
        {"two file, 64 bit first",
         Manifest("latest-version=\"4.0.0\"", "<file bits=\"64\" size=\"2\">x64</file><file bits=\"32\" size=\"1\">x86</file>"),
         {4, 0, 0, 0, 2, L"x64", L""}},

        // The address as it stands in the document.
        {"white space around the address is kept", Manifest("", "<file>\n      http://dl.example/q.exe\n   </file>"),
         {0, 0, 0, 0, 0, L"\n      http://dl.example/q.exe\n   ", L""}},
        {"&amp; is decoded", Manifest("", "<file>http://dl.example/get?a=1&amp;b=2</file>"),
         {0, 0, 0, 0, 0, L"http://dl.example/get?a=1&b=2", L""}},
        {"the first child node counts, even a comment", Manifest("", "<file><!--c-->u</file>"), {0, 0, 0, 0, 0, L"c", L""}},
        {"an XML error after QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"3.2.1\"><file>u</file></QuorvelPro><broken a=></product>",
         {3, 2, 1, 0, 0, L"u", L""}},
        {"a document cut short after QuorvelPro",
         "<QuorvelNews><product><QuorvelPro latest-version=\"3.2.1\"><file>u</file></QuorvelPro><pro",
         {3, 2, 1, 0, 0, L"u", L""}},
        {"an XML error inside file", Manifest("", "<file>u<x a=></file>"), {0, 0, 0, 0, 0, L"u", L""}},
        {"size not a number", Manifest("", "<file size=\"big\">u</file>"), {0, 0, 0, 0, 0, L"u", L""}},
    };
    // SCOPED_TRACE names the case; the ASSERT stops the whole test at the first refused document,
    // since its fields would mean nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = ReadManifest(c.document);
        ASSERT_TRUE(read.accepted);
        EXPECT_EQ(read.major, c.expected.major);
        EXPECT_EQ(read.minor, c.expected.minor);
        EXPECT_EQ(read.build, c.expected.build);
        EXPECT_EQ(read.testVer, c.expected.testVer);
        EXPECT_EQ(read.fileSize, c.expected.fileSize);
        EXPECT_EQ(read.fileUrl, c.expected.fileUrl);
        EXPECT_EQ(read.name, c.expected.name);
    }
}

TEST(ReadUpdateManifest, RefusesDocumentsWithoutTheRequiredShape) {
    struct Case {
        const char* what;
        std::string document;
    };
    // Names are matched with their exact letter case, only the first product is searched, the root
    // must be the first element, and the file text must hold something other than white space.
    // Unlike an error after the file element, an XML error before it refuses the document.
    const Case cases[] = {
        {"empty document", ""},
        {"no element at all", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"plain text", "not xml"},
        {"a 404 page", "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>"},
        {"wrong root", "<QuorvelNewz><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNewz>"},
        {"wrapper element around the root",
         "<wrap><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews></wrap>"},
        {"an element before the root",
         "<first/><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>"},
        {"root in other letter case",
         "<quorvelnews><product><QuorvelPro><file>u</file></QuorvelPro></product></quorvelnews>"},
        {"product in other letter case",
         "<QuorvelNews><Product><QuorvelPro><file>u</file></QuorvelPro></Product></QuorvelNews>"},
        {"QuorvelPro in other letter case",
         "<QuorvelNews><product><QuorvelPRO><file>u</file></QuorvelPRO></product></QuorvelNews>"},
        {"file in other letter case",
         "<QuorvelNews><product><QuorvelPro><File>u</File></QuorvelPro></product></QuorvelNews>"},
        {"root without children", "<QuorvelNews/>"},
        {"root with white space only", "<QuorvelNews>\n  \n</QuorvelNews>"},
        {"no product", "<QuorvelNews><other/></QuorvelNews>"},
        {"product without children", "<QuorvelNews><product/></QuorvelNews>"},
        {"no QuorvelPro in the first product",
         "<QuorvelNews><product><other/></product><product><QuorvelPro><file>u</file></QuorvelPro></product></QuorvelNews>"},
        {"no file", Manifest("latest-version=\"3.1.7\"", "<other>u</other>")},
        {"empty file", Manifest("latest-version=\"3.1.7\"", "<file></file>")},
        {"file written empty", Manifest("latest-version=\"3.1.7\"", "<file size=\"1\"/>")},
        {"file with white space only", Manifest("latest-version=\"3.1.7\"", "<file>  \n </file>")},
        {"an XML error before file", Manifest("", "<x a=><file>u</file>")},
    };
    // An EXPECT with the case name, so every case runs even after one fails.
    for (const Case& c : cases) EXPECT_FALSE(ReadManifest(c.document).accepted) << c.what;
}

TEST(ReadUpdateManifest, ReadsLatestVersionPieceByPiece) {
    struct Case {
        const char* value;
        bool accepted;
        int major, minor, build;
    };
    // The value is split on '.', and an empty piece reads as 0, so "3..1" gives 3, 0, 1. A
    // non-digit, a sign or a space in any of the first three pieces refuses the whole document. A
    // piece too large for 32 bits is refused rather than wrapped: 4294967300 minus 4294967296
    // would leave the 4 that the comment mentions.
    const Case cases[] = {
        {"2.10.3", true, 2, 10, 3},
        {"3..1", true, 3, 0, 1},
        {".5.1", true, 0, 5, 1},
        {"", true, 0, 0, 0},
        {".", true, 0, 0, 0},
        {"3", true, 3, 0, 0},
        {"3.1", true, 3, 1, 0},
        {"3.1.", true, 3, 1, 0},           // a trailing separator adds no piece
        {"1.2.3.4", true, 1, 2, 3},        // pieces after the third are ignored
        {"1.2.3.x", true, 1, 2, 3},        // and not checked
        {"3&#46;4.5", true, 3, 4, 5},      // an entity is decoded first
        {"2.x.1", false, 0, 0, 0},
        {"2.0.1b", false, 0, 0, 0},
        {"-2.0.1", false, 0, 0, 0},
        {"2. 0.1", false, 0, 0, 0},
        {"2147483647.0.0", true, 2147483647, 0, 0},
        {"0.4294967300.0", false, 0, 0, 0},  // atoi would read 4
        {"1.2.3.99999999999", true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value is placed in a latest-version attribute next to kFile, so the address and
        // size are checked on every accepted case.
        const Read read = ReadManifest(Manifest(std::string("latest-version=\"") + c.value + "\"", kFile));
        ASSERT_EQ(read.accepted, c.accepted);
        // For refused cases only the returned flag is checked.
        if (!c.accepted) continue;
        EXPECT_EQ(read.major, c.major);
        EXPECT_EQ(read.minor, c.minor);
        EXPECT_EQ(read.build, c.build);
        EXPECT_EQ(read.fileUrl, L"http://dl.example/q.exe");
        EXPECT_EQ(read.fileSize, 123);
    }
}

TEST(ReadUpdateManifest, KeepsTheLow8BitsOfTestVer) {
    struct Case {
        const char* value;
        int testVer;
    };
    // Only the low byte is kept: 256 gives 0 and -1 gives 255, that is 0xFF. A value that is not a
    // number gives 0 and, unlike a bad version, does not refuse the document.
    const Case cases[] = {{"7", 7}, {"256", 0}, {"-1", 255}, {"beta", 0}};
    for (const Case& c : cases) {
        const Read read = ReadManifest(Manifest(std::string("test-ver=\"") + c.value + "\"", kFile));
        ASSERT_TRUE(read.accepted) << c.value;
        EXPECT_EQ(read.testVer, c.testVer) << c.value;
    }
}

TEST(ReadUpdateManifest, ConvertsNameAndAddressFromTheAnsiCodePage) {
    // The bytes are taken as ANSI text whatever the document says it is.
    const std::string name = "Quorvel \xC9" "dition \xA9";
    const std::string address = "http://dl.example/\xE9t\xE9.exe";
    // The UTF-8 declaration is put in front to show that it changes nothing.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                 Manifest("name=\"" + name + "\"", "<file>" + address + "</file>");
    // The expected wide strings are made at run time with the same CP_ACP conversion, so the test
    // holds whatever the machine's ANSI code page is; 64 characters is more than either string
    // needs.
    wchar_t expectedName[64] = {};
    wchar_t expectedAddress[64] = {};
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, expectedName, 64);
    MultiByteToWideChar(CP_ACP, 0, address.c_str(), -1, expectedAddress, 64);
    UpdateInfo info;
    ASSERT_TRUE(ReadUpdateManifest(document.c_str(), info));
    EXPECT_STREQ(info.Name, expectedName);
    EXPECT_STREQ(info.FileUrl, expectedAddress);
}

TEST(ReadUpdateManifest, ReadsTheLargestManifestTheDownloadAccepts) {
    // 1048575 bytes: a real manifest padded with a long comment.
    std::string document = Manifest("latest-version=\"5.6.7\"", kFile);
    document += "<!--";
    // The padding is 1048575 less the text so far, which already includes "<!--", less 3 for the
    // "-->" still to come.
    document.append(1048575 - document.size() - 3, 'x');
    document += "-->";
    ASSERT_EQ(document.size(), 1048575u);
    UpdateInfo info;
    ASSERT_TRUE(ReadUpdateManifest(document.c_str(), info));
    // The minor version shows that the reader reached the entry element despite the padding.
    EXPECT_EQ(info.VersionMinor, 6);
}

// Joins `times` copies of `piece`; a count of zero or less gives an empty string.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ReadUpdateManifest, RefusesOnlyDocumentsThatNestDeeperThanTheStackAllows) {
    // QuorvelNews and product are open where the extra markup stands.
    const std::string head = "<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro>";
    const std::string tail = "</product></QuorvelNews>";
    const std::string manifest = head + tail;
    struct Case {
        const char* what;
        std::string document;
        bool accepted;
    };
    // The head leaves the root and product open, so 1022 more <n> make 1024 open at once, which is
    // accepted, and 1023 make 1025, which is refused, even though every needed element has already
    // been read. Comments, CDATA, attribute values, processing instructions and a document type do
    // not count toward the depth, however many tags they hold.
    const Case cases[] = {
        {"1024 elements open at once", head + Repeated("<n>", 1022) + Repeated("</n>", 1022) + tail, true},
        {"1025 elements open at once", head + Repeated("<n>", 1023) + Repeated("</n>", 1023) + tail, false},
        {"100000 elements opened and never closed", head + Repeated("<a>", 100000), false},
        {"5000 elements side by side", head + Repeated("<n/><m>x</m>", 5000) + tail, true},
        // Markup that opens no element.
        {"a comment full of tags", manifest + "<!--" + Repeated("<li>", 2000) + "-->", true},
        {"a CDATA block full of tags", manifest + "<![CDATA[" + Repeated("<br>", 2000) + "]]>", true},
        {"CDATA inside an element", head + "<x><![CDATA[" + Repeated("<br>", 2000) + "]]></x>" + tail, true},
        {"an attribute value full of tags", head + "<x a=\"" + Repeated("<b>", 2000) + "\"/>" + tail, true},
        {"a declaration and processing instructions", manifest + Repeated("<?pi x?>", 2000), true},
        {"a document type", manifest + "<!DOCTYPE QuorvelNews [" + Repeated("<!ENTITY e 'v'>", 2000) + "]>", true},
        {"end tags and comments", head + Repeated("</n><!--c-->", 5000) + tail, true},
        // A UTF-8 lead byte takes the next three bytes along, a quote among
        // them: the value goes on, and what looks like a comment is not one.
        {"nesting behind a quote that a lead byte takes along",
         head + "<x a=\"\xF0\"><!--\">" + Repeated("<n>", 2000) + "-->" + tail, false},
    };
    // Only the acceptance flag is compared, with the case name, so every case runs.
    for (const Case& c : cases) EXPECT_EQ(ReadManifest(c.document).accepted, c.accepted) << c.what;
}

TEST(ReadUpdateManifest, NeverReadsPastTheEndOfTheText) {
    // A UTF-8 lead byte as the last byte announces bytes beyond the terminator.
    struct Case {
        const char* document;
        bool accepted;
    };
    // The first two documents end after the file text has started and are accepted. The third ends
    // inside an attribute value before any file element and is refused.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro><file>u</file></QuorvelPro></product>\xF0", true},
        {"<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro><file>u\xF0", true},
        {"<?xml version=\"1.0\"?><QuorvelNews><product><QuorvelPro name=\"\xF0", false},
    };
    for (const Case& c : cases) {
        // Each document is read from TextBeforeAGuardPage rather than from a std::string; a null
        // pointer from it ends the test.
        const TextBeforeAGuardPage<char> text(c.document);
        ASSERT_NE(text.get(), nullptr);
        UpdateInfo info;
        EXPECT_EQ(ReadUpdateManifest(text.get(), info), c.accepted) << c.document;
    }
}

TEST(ReadUpdateManifest, RunningOutOfMemoryRefusesTheManifest) {
    // The copy the parser reads needs room for the whole text; with the heap
    // out of room for it, the reader says no instead of failing on its own.
    const std::string document = Manifest("latest-version=\"5.6.7\"", kFile) + "<!--" + std::string(200000, 'x') + "-->";
    const long long blocksBefore = OutstandingBlocks();
    bool accepted = true;
    {
        // The exhaustion lasts only for this scope, so the pool check and the second read below
        // run with memory back.
        HeapExhaustion exhausted(64 * 1024);
        UpdateInfo info;
        accepted = ReadUpdateManifest(document.c_str(), info);
    }
    EXPECT_FALSE(accepted);
    // The pool balance must also hold on the failing path.
    EXPECT_EQ(OutstandingBlocks(), blocksBefore);
    UpdateInfo info;
    // The same text read again must now be accepted, so the refusal came from memory alone.
    EXPECT_TRUE(ReadUpdateManifest(document.c_str(), info)) << "and reads it once memory is back";
}

// The files under tests/update/manifests seed the fuzz driver; their names say
// whether the reader takes them.
TEST(ReadUpdateManifest, ReadsTheSampleManifestsAsTheirNamesSay) {
    const std::wstring folder = RUZ_MANIFEST_DIR;
    WIN32_FIND_DATAW data;
    // Only *.xml files in the folder are read, and a folder with none of them fails here.
    HANDLE find = FindFirstFileW((folder + L"\\*.xml").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        const std::wstring name = data.cFileName;
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(folder + L"\\" + name, bytes));
        // rfind with position 0 matches only at the start, so it acts as a prefix test.
        const bool accept = name.rfind(L"accept-", 0) == 0;
        ASSERT_TRUE(accept || name.rfind(L"reject-", 0) == 0) << "name a sample accept-* or reject-*";
        UpdateInfo info;
        // The wide name is narrowed one character at a time, only to label the failure message.
        EXPECT_EQ(ReadUpdateManifest(bytes.c_str(), info), accept) << std::string(name.begin(), name.end());
        ++files;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // At least 4 files, so an empty or mostly misnamed folder cannot pass the test.
    EXPECT_GE(files, 4);
}

}  // namespace
