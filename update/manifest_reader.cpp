#include "update/manifest_reader.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "update/manifest_nesting.h"

namespace {

// Sets the version from "major.minor.build". Pieces after the third are
// ignored; missing ones count as 0, so "3" reads as 3.0.0 and "3.1" as 3.1.0.
// A piece that is not a number, or whose number an int cannot hold, throws
// (ToInt).
void ReadVersion(const char* text, UpdateInfo& info) {
    std::vector<CNarrowString> pieces;
    const int count = CNarrowString::Split(CNarrowString(text), CNarrowString("."), pieces);
    if (count == 0) return;
    int32_t* const fields[3] = {&info.VersionMajor, &info.VersionMinor, &info.VersionBuild};
    for (int i = 0; i < 3; ++i) *fields[i] = i < count ? pieces[static_cast<size_t>(i)].ToInt() : 0;
}

// A real manifest nests four elements deep.
constexpr int kMaxNesting = 1024;

bool ReadDocument(const char* manifest, UpdateInfo& info) {
    // In UTF-8 TinyXML steps over a lead byte and the bytes it announces
    // without looking at them, so a text that ends in a lead byte sends it up
    // to three bytes past the terminator. The copy it reads ends in four
    // zero bytes (the text's own terminator among them).
    const size_t length = std::strlen(manifest);
    std::vector<char> padded(length + 4, '\0');
    std::memcpy(padded.data(), manifest, length);
    const char* text = padded.data();

    // The address in <file> is taken as it stands, so condensing must be off
    // before the parse: it would fold line breaks inside the value.
    TiXmlBase::SetCondenseWhiteSpace(false);
    if (!NestsNoDeeperThan(text, kMaxNesting)) return false;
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

    if (const char* version = release->Attribute("latest-version")) {
        ReadVersion(version, info);
#ifdef RUZ_HAS_RELEASE_KEY
        info.VersionText = version;
#endif
    }
    // Only the low 8 bits count: 256 reads as a regular release, -1 as 255.
    if (const char* testVer = release->Attribute("test-ver")) info.TestVer = static_cast<uint8_t>(std::atoi(testVer));
    if (const char* name = release->Attribute("name")) info.Name = name;

    const TiXmlElement* file = release->FirstChildElement("file");
    if (!file) return false;
    if (const char* size = file->Attribute("size")) info.FileSize = std::atoi(size);
#ifdef RUZ_HAS_RELEASE_KEY
    if (const char* signature = file->Attribute("signature")) info.Signature = signature;
#endif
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
