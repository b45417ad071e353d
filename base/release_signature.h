#pragma once
// The proof that a release file is the one its publisher released: an ECDSA
// P-256 signature with SHA-256 over one message, the text
// "RUZoridi release", a line feed, the announced version text exactly as
// the manifest wrote it, a line feed, and then the file's bytes. The version
// is part of the message so that a validly signed old release cannot be
// announced as a newer one. Checked with Windows' own cryptography (CNG).

#include <cstddef>
#include <cstdint>

#include "base/cng_handle.h"
#include "base/shared_string.h"

constexpr size_t kReleaseKeyBytes = 64;        // the public point: X, then Y, big-endian
constexpr size_t kReleaseSignatureBytes = 64;  // r, then s, big-endian

using ReleaseKey = uint8_t[kReleaseKeyBytes];
using ReleaseSignature = uint8_t[kReleaseSignatureBytes];

// What one release is checked against before it is kept: the version text
// exactly as the manifest wrote it, which is part of the signed message, and
// the publisher's signature.
struct SignedRelease {
    CNarrowString VersionText;
    ReleaseSignature Signature = {};
};

// Decodes the manifest's signature text: the base64 of exactly 64 bytes and
// nothing else, in its one canonical form (88 characters of the standard
// alphabet ending in "==", the unused bits zero, no white space). False for
// any other text, so that one signature has exactly one spelling.
bool DecodeReleaseSignature(const char* text, ReleaseSignature& signature);

// Checks one release against a public key while it arrives, chunk by chunk.
// Any failure of CNG on the way counts as "not verified", never as success.
class CReleaseVerifier {
public:
    CReleaseVerifier() = default;
    CReleaseVerifier(const CReleaseVerifier&) = delete;
    CReleaseVerifier& operator=(const CReleaseVerifier&) = delete;

    // Starts the message for `versionText` under `publicKey`. False when CNG
    // is not available or refuses the key (not a point on the curve).
    bool Begin(const ReleaseKey& publicKey, const char* versionText);
    // Adds the next bytes of the file. False once anything has failed.
    bool Add(const void* data, size_t bytes);
    // True only when `signature` is valid for the version and every byte
    // added since Begin. Ends the message: a second call is false.
    bool Verify(const ReleaseSignature& signature);

private:
    bool AddText(const char* text);

    // Declared before what they create, so that they close last.
    CBCryptAlgorithm m_hashAlgorithm;
    CBCryptAlgorithm m_signatureAlgorithm;
    CBCryptKey m_key;
    CBCryptHash m_hash;
};
