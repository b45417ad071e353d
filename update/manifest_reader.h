#pragma once
// The update manifest: a small XML document with root QuorvelNews that
// announces the latest release. Only the shape read here counts; anything
// else in the document is ignored.

#include <cstdint>

#include "base/shared_string.h"

// The latest release as the manifest announces it. The defaults stand for
// "nothing announced"; a field whose attribute is missing keeps its default.
struct UpdateInfo {
    uint8_t TestVer = 0;  // 0: a regular release
    int32_t FileSize = 0; // announced size of the release file; informative only
    CWideString FileUrl;  // address of the release file
    int32_t VersionMajor = 0;
    int32_t VersionMinor = 0;
    int32_t VersionBuild = 0;
    CWideString Name;     // product name shown in the question
#ifdef RUZ_HAS_RELEASE_KEY
    CNarrowString VersionText;  // latest-version exactly as written: the signed message holds it
    CNarrowString Signature;    // the signature attribute of file: base64 of the release's signature
#endif
};

// Reads the zero-terminated manifest `text` into `info`, which holds its
// defaults. Returns true when the document had the required shape; on false
// `info` may be partly filled and is to be discarded. Never throws. A
// document that would have more than 1024 elements open at once is refused
// unparsed: nested that deep it would overflow the stack.
bool ReadUpdateManifest(const char* text, UpdateInfo& info);
