#include "update/manifest_reader.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sets the version from "major.minor.build". Pieces after the third are
// ignored; missing ones count as 0, so "3" reads as 3.0.0 and "3.1" as 3.1.0.
// A piece that is not a number throws (ToInt).
void ReadVersion(const char* text, UpdateInfo& info) {
    std::vector<CNarrowString> pieces;
    const int count = CNarrowString::Split(CNarrowString(text), CNarrowString("."), pieces);
    if (count == 0) return;
    int32_t* const fields[3] = {&info.VersionMajor, &info.VersionMinor, &info.VersionBuild};
    for (int i = 0; i < 3; ++i) *fields[i] = i < count ? pieces[static_cast<size_t>(i)].ToInt() : 0;
}

// TinyXML parses nested elements recursively and frees them the same way, at
// about 140 bytes of stack a level in this build, and the main thread has
// 2 MB: 15000 nested elements, 45 KB of "<a>", overflow it. Every level
// begins with a '<' that opens an element, so a document with few of them
// cannot nest deep. A real manifest has about ten.
constexpr int kMaxElementTags = 1024;

bool HasFewElementTags(const char* text) {
    int tags = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '<' || p[1] == '/' || p[1] == '!' || p[1] == '?') continue;
        if (++tags > kMaxElementTags) return false;
    }
    return true;
}

bool ReadDocument(const char* text, UpdateInfo& info) {
    if (!HasFewElementTags(text)) return false;

    // The address in <file> is taken as it stands, so condensing must be off
    // before the parse: it would fold line breaks inside the value.
    TiXmlBase::SetCondenseWhiteSpace(false);
    TiXmlDocument document;
    // The parser's error state is not consulted: a broken tail after the
    // part we read does not spoil the manifest.
    document.Parse(text);

    // RootElement is the first element of the document; a wrapper around
    // QuorvelNews is therefore a wrong root, not a place to search.
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "QuorvelNews") != 0 || root->NoChildren()) return false;
    const TiXmlElement* product = root->FirstChildElement("product");
    if (!product || product->NoChildren()) return false;
    const TiXmlElement* release = product->FirstChildElement("QuorvelPro");
    if (!release) return false;

    if (const char* version = release->Attribute("latest-version")) ReadVersion(version, info);
    // Only the low 8 bits count: 256 reads as a regular release, -1 as 255.
    if (const char* testVer = release->Attribute("test-ver")) info.TestVer = static_cast<uint8_t>(std::atoi(testVer));
    if (const char* name = release->Attribute("name")) info.Name = name;

    const TiXmlElement* file = release->FirstChildElement("file");
    if (!file) return false;
    if (const char* size = file->Attribute("size")) info.FileSize = std::atoi(size);
    const TiXmlNode* address = file->FirstChild();
    if (!address) return false;
    info.FileUrl = address->Value();
    return true;
}

}  // namespace

bool ReadUpdateManifest(const char* text, UpdateInfo& info) {
    // ToInt throws on a piece that is not a number, and any allocation may
    // throw; the document is unwound either way and the manifest rejected.
    try {
        return ReadDocument(text, info);
    } catch (...) {
        return false;
    }
}
