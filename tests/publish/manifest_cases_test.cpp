// The checker's own rules on the table of manifests in manifest_cases/,
// which tools/publish's verdicts are run on too (publish_test.py): the two
// must agree on every row. A manifest is accepted when it is within the
// size limit, the reader takes it, its version is in the range the checker
// ranks rightly and newer than nothing, and the release would be stored
// under a usable name; with a release key it must also carry a well-formed
// signature.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/release_signature.h"
#include "download/file_name.h"
#include "update/announced_version.h"
#include "update/file_version.h"
#include "update/manifest_download.h"
#include "update/manifest_reader.h"

namespace {

struct Row {
    std::string file;
    bool acceptedWithoutKey = false;
    bool acceptedWithKey = false;
    size_t paddedTo = 0;  // 0: the file as it is
    int line = 0;
};

std::wstring CasePath(const std::string& file) {
    return std::wstring(RUZ_MANIFEST_CASES_DIR) + L"\\" + std::wstring(file.begin(), file.end());
}

std::string ReadCase(const std::string& file) {
    std::string bytes;
    FILE* f = _wfopen(CasePath(file).c_str(), L"rb");
    if (!f) return bytes;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, got);
    std::fclose(f);
    return bytes;
}

bool ParseVerdict(const std::string& word, bool& accepted) {
    if (word != "accept" && word != "refuse") return false;
    accepted = word == "accept";
    return true;
}

// cases.txt: "<file> <without key> <with key> [pad=<bytes>]" per row,
// "accept" or "refuse"; "#" begins a comment.
std::vector<Row> ReadTable() {
    std::vector<Row> rows;
    std::istringstream table(ReadCase("cases.txt"));
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Row row;
        row.line = number;
        std::string without, with, extra;
        if (!(words >> row.file)) continue;
        const bool wellFormed = words >> without >> with && ParseVerdict(without, row.acceptedWithoutKey) &&
                                ParseVerdict(with, row.acceptedWithKey);
        EXPECT_TRUE(wellFormed) << "cases.txt:" << number << ": " << line;
        if (words >> extra) {
            EXPECT_EQ(0u, extra.rfind("pad=", 0)) << "cases.txt:" << number;
            row.paddedTo = std::stoul(extra.substr(4));
        }
        rows.push_back(row);
    }
    return rows;
}

// The attributes the checker reads beside the record: the version as the
// manifest wrote it and the file's signature, on the elements the reader
// took. Null when absent.
struct RawAttributes {
    std::string version;
    bool hasVersion = false;
    std::string signature;
    bool hasSignature = false;
};

RawAttributes ReadRawAttributes(const char* text) {
    RawAttributes raw;
    TiXmlDocument document;
    document.Parse(text);
    const TiXmlElement* release = document.RootElement()->FirstChildElement("product")->FirstChildElement("QuorvelPro");
    if (const char* version = release->Attribute("latest-version")) {
        raw.version = version;
        raw.hasVersion = true;
    }
    if (const char* signature = release->FirstChildElement("file")->Attribute("signature")) {
        raw.signature = signature;
        raw.hasSignature = true;
    }
    return raw;
}

bool Accepts(const std::string& bytes, bool withKey) {
    if (bytes.size() < 1 || bytes.size() > MAX_MANIFEST_SIZE) return false;
    UpdateInfo info;
    if (!ReadUpdateManifest(bytes.c_str(), info)) return false;
    const RawAttributes raw = ReadRawAttributes(bytes.c_str());
    if (raw.hasVersion && !IsVersionInRange(raw.version.c_str())) return false;
    if (ComparableVersion(info.VersionMajor, info.VersionMinor, info.VersionBuild) <= 0) return false;
    // The download trims spaces off the address before it asks for it.
    CWideString address = info.FileUrl;
    address.TrimLeft();
    address.TrimRight();
    if (FileNameFromAddress(address).IsEmpty()) return false;
    ReleaseSignature signature;
    return !withKey || (raw.hasSignature && DecodeReleaseSignature(raw.signature.c_str(), signature));
}

}  // namespace

TEST(ManifestCases, CheckerRulesGiveEveryRowItsVerdict) {
    const std::vector<Row> rows = ReadTable();
    ASSERT_GE(rows.size(), 20u) << "cases.txt not found or cut short";
    for (const Row& row : rows) {
        std::string bytes = ReadCase(row.file);
        ASSERT_TRUE(!bytes.empty() || row.file == "empty.xml") << row.file << " not found";
        if (row.paddedTo) {
            ASSERT_LE(bytes.size(), row.paddedTo) << row.file;
            bytes.resize(row.paddedTo, ' ');
        }
        EXPECT_EQ(row.acceptedWithoutKey, Accepts(bytes, false))
            << "cases.txt:" << row.line << " " << row.file << " without a key";
        EXPECT_EQ(row.acceptedWithKey, Accepts(bytes, true))
            << "cases.txt:" << row.line << " " << row.file << " with a key";
    }
}

TEST(ManifestCases, VersionRangeEndsWhereTheCheckerWouldWrap) {
    struct Case {
        const char* text;
        bool inRange;
    };
    const Case cases[] = {
        {"3.1.7", true},
        {"", true},
        {"3..1", true},
        {"2147483647", false},          // 2147483647 x 10000 wraps
        {"214748.36.47", true},         // exactly 2^31 - 1
        {"214748.36.48", false},        // one more
        {"0.0.2147483647", true},
        {"0.0.2147483648", false},      // atoi wraps this piece
        {"4294967297.0.0", false},      // which atoi reads as 1
        {"1.2.3.99999999999", true},    // pieces after the third are not read
        {"1.2-99999999999.3", true},    // nor is anything after a piece's digits
        {"00000000000000000001.0.0", true},
        {"0.0.18446744073709551617", false},  // 2^64 + 1, which 64 bits would wrap to 1
    };
    for (const Case& c : cases) EXPECT_EQ(c.inRange, IsVersionInRange(c.text)) << c.text;
}
