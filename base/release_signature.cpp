/*
 * Checks a release's ECDSA P-256 signature over a SHA-256 digest with Windows CNG.
 * DecodeReleaseSignature turns 88 base64 characters into 64 raw bytes. CReleaseVerifier is used in
 * order: Begin imports the public key and starts a hash with the fixed heading, the version text
 * and a newline. Add feeds further bytes, and Verify finishes the digest and checks it. Any failed
 * step drops the hash, so Verify refuses until Begin runs again.
 */
#include "base/release_signature.h"

#include <cstring>

namespace {

constexpr char kMessageHeading[] = "RUZoridi release\n";
constexpr ULONG kDigestBytes = 32;
constexpr size_t kSignatureTextLength = 88;  // 21 groups of four for 63 bytes, then "xx=="

// The value of one character of the standard base64 alphabet, or -1.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Only a status of exactly zero counts as success here.
bool Succeeded(NTSTATUS status) { return status == 0; }

}  // namespace

bool DecodeReleaseSignature(const char* text, ReleaseSignature& signature) {
    if (!text || std::strlen(text) != kSignatureTextLength) return false;
    // The last four characters carry one byte, so the text must end in two padding signs.
    if (text[86] != '=' || text[87] != '=') return false;
    size_t out = 0;
    for (size_t group = 0; group < 21; ++group) {
        unsigned bits = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int value = Base64Value(text[group * 4 + i]);
            if (value < 0) return false;
            // Four characters give 24 bits, split into three bytes: "AAAB" gives 0, 0 and 1.
            bits = bits << 6 | static_cast<unsigned>(value);
        }
        signature[out++] = static_cast<uint8_t>(bits >> 16);
        signature[out++] = static_cast<uint8_t>(bits >> 8);
        signature[out++] = static_cast<uint8_t>(bits);
    }
    const int high = Base64Value(text[84]);
    const int low = Base64Value(text[85]);
    // The last byte takes two bits of the second character; the other four
    // must be zero, or a second spelling of the same signature would pass.
    if (high < 0 || low < 0 || (low & 0x0F) != 0) return false;
    // With '/' (63) and 'w' (48) the byte is 63 << 2 | 48 >> 4 = 255.
    signature[out] = static_cast<uint8_t>(high << 2 | low >> 4);
    return true;
}

bool CReleaseVerifier::Begin(const ReleaseKey& publicKey, const char* versionText) {
    m_hash.reset();
    m_key.reset();
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // Providers opened by an earlier Begin are kept and reused; the key and the hash start afresh
    // each time.
    if (!m_hashAlgorithm) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
        m_hashAlgorithm.reset(algorithm);
    }
    if (!m_signatureAlgorithm) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0)))
            return false;
        m_signatureAlgorithm.reset(algorithm);
    }

    struct {
        BCRYPT_ECCKEY_BLOB header;
        uint8_t point[kReleaseKeyBytes];
    } blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // The public point follows the header as X then Y, each half of kReleaseKeyBytes long.
    blob.header.cbKey = kReleaseKeyBytes / 2;
    std::memcpy(blob.point, publicKey, kReleaseKeyBytes);
    static_assert(sizeof blob == sizeof(BCRYPT_ECCKEY_BLOB) + kReleaseKeyBytes, "the blob is the header and the point");
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!Succeeded(BCryptImportKeyPair(m_signatureAlgorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                       reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0)))
        return false;
    m_key.reset(key);

    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Succeeded(BCryptCreateHash(m_hashAlgorithm.get(), &hash, nullptr, 0, nullptr, 0, 0))) return false;
    m_hash.reset(hash);
    // A null version text is hashed the same as an empty one.
    if (AddText(kMessageHeading) && AddText(versionText ? versionText : "") && AddText("\n")) return true;
    m_hash.reset();
    return false;
}

bool CReleaseVerifier::AddText(const char* text) { return Add(text, std::strlen(text)); }

bool CReleaseVerifier::Add(const void* data, size_t bytes) {
    if (!m_hash) return false;
    static_assert(sizeof bytes <= sizeof(ULONG), "a 32-bit program hands any length to CNG in one call");
    // CNG takes the input as non-const; it only reads it.
    if (Succeeded(BCryptHashData(m_hash.get(), static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(bytes), 0)))
        return true;
    m_hash.reset();
    return false;
}

bool CReleaseVerifier::Verify(const ReleaseSignature& signature) {
    if (!m_hash || !m_key) return false;
    UCHAR digest[kDigestBytes];
    const bool finished = Succeeded(BCryptFinishHash(m_hash.get(), digest, kDigestBytes, 0));
    // A finished hash handle takes no more data, so it is dropped whatever the outcome, and
    // another check needs a new Begin.
    m_hash.reset();
    if (!finished) return false;
    // True only when the signature matches the digest under the key Begin imported.
    return Succeeded(BCryptVerifySignature(m_key.get(), nullptr, digest, kDigestBytes,
                                           const_cast<PUCHAR>(signature), kReleaseSignatureBytes, 0));
}
