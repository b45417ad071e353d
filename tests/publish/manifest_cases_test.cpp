// The checker's own rules on the table of manifests in manifest_cases/,
// which tools/publish's verdicts are run on too (publish_test.py): the two
// must agree on every row. A manifest is accepted when it is within the
// size limit, the reader takes it, the decision ranks its version above
// nothing installed, and the release would be stored
// under a usable name; with a release key it must also carry a well-formed
// signature.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/release_signature.h"
#include "download/file_name.h"
#include "tests/support/temp_folder.h"
#include "update/file_version.h"
#include "update/manifest_download.h"
#include "update/manifest_reader.h"
#include "update/update_decision.h"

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
    ReadFileBytes(CasePath(file), bytes);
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

// The file's signature attribute as a keyed checker's reader takes it, from
// the elements the reader read; empty when absent.
std::string SignatureAttribute(const char* text) {
    TiXmlDocument document;
    document.Parse(text);
    const TiXmlElement* release = document.RootElement()->FirstChildElement("product")->FirstChildElement("QuorvelPro");
    const char* signature = release->FirstChildElement("file")->Attribute("signature");
    return signature ? signature : "";
}

bool Accepts(const std::string& bytes, bool withKey) {
    if (bytes.size() < 1 || bytes.size() > MAX_MANIFEST_SIZE) return false;
    UpdateInfo info;
    if (!ReadUpdateManifest(bytes.c_str(), info)) return false;
    // Newer than nothing installed: 0.0.0, or a number the decision does not rank.
    if (!IsNewerThanInstalled(info, FileVersion{})) return false;
    // The download trims spaces off the address before it asks for it.
    CWideString address = info.FileUrl;
    address.TrimLeft();
    address.TrimRight();
    if (FileNameFromAddress(address).IsEmpty()) return false;
    ReleaseSignature signature;
    return !withKey || DecodeReleaseSignature(SignatureAttribute(bytes.c_str()).c_str(), signature);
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
