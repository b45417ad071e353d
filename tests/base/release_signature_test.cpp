// The release verifier under Wine's CNG. The fixture's keys and signatures
// come from tools/publish (see tests/fixtures/signing.cmake), so these
// tests also hold the publisher's kit and the checker to one message.
#include "base/release_signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "release_signature_fixture.h"
#include "test_key_a.h"
#include "test_key_b.h"

namespace {

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::vector<uint8_t> Release() { return std::vector<uint8_t>(kRelease, kRelease + sizeof kRelease); }

void Decode(const char* text, ReleaseSignature& signature) {
    ASSERT_TRUE(DecodeReleaseSignature(text, signature)) << text;
}

// Runs the whole check as the download does: begin, every chunk, verify.
bool Check(const ReleaseKey& key, const char* version, const std::vector<uint8_t>& data, const char* signatureText,
           size_t chunk = 1024) {
    ReleaseSignature signature;
    if (!DecodeReleaseSignature(signatureText, signature)) return false;
    CReleaseVerifier verifier;
    if (!verifier.Begin(key, version)) return false;
    for (size_t at = 0; at < data.size(); at += chunk) {
        if (!verifier.Add(data.data() + at, std::min(chunk, data.size() - at))) return false;
    }
    return verifier.Verify(signature);
}

std::string Encode(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned a = bytes[i], b = i + 1 < bytes.size() ? bytes[i + 1] : 0u,
                       c = i + 2 < bytes.size() ? bytes[i + 2] : 0u;
        const unsigned group = a << 16 | b << 8 | c;
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

}  // namespace

TEST(ReleaseSignature, Verify_AcceptsTheSignedReleaseInAnyChunking) {
    for (size_t chunk : {size_t{1}, size_t{1024}, sizeof kRelease}) {
        EXPECT_TRUE(Check(kTestKeyA, kSignedVersion, Release(), kGoodSignature, chunk)) << "chunks of " << chunk;
    }
    EXPECT_TRUE(Check(kTestKeyA, kSignedVersion, {}, kEmptyReleaseSignature));
}

TEST(ReleaseSignature, Verify_RefusesAnyOtherReleaseVersionOrKey) {
    struct Case {
        const char* what;
        const ReleaseKey& key;
        const char* version;
        long flippedBit;  // in the release's bytes, -1 for none
        const char* signature;
    };
    const long lastBit = static_cast<long>(sizeof kRelease * 8 - 1);
    const Case cases[] = {
        {"first bit of the release flipped", kTestKeyA, kSignedVersion, 0, kGoodSignature},
        {"a bit in the middle flipped", kTestKeyA, kSignedVersion, lastBit / 2, kGoodSignature},
        {"last bit of the release flipped", kTestKeyA, kSignedVersion, lastBit, kGoodSignature},
        {"signed for 3.1.8, announced as 3.1.7", kTestKeyA, kSignedVersion, -1, kOtherVersionSignature},
        {"signed for 3.1.7, announced as 3.1.8", kTestKeyA, "3.1.8", -1, kGoodSignature},
        {"the version text spelled otherwise", kTestKeyA, "3.1.07", -1, kGoodSignature},
        {"signed with another key", kTestKeyA, kSignedVersion, -1, kOtherKeySignature},
        {"checked against another key", kTestKeyB, kSignedVersion, -1, kGoodSignature},
        {"the empty release's signature", kTestKeyA, kSignedVersion, -1, kEmptyReleaseSignature},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = Release();
        if (c.flippedBit >= 0) data[static_cast<size_t>(c.flippedBit / 8)] ^= static_cast<uint8_t>(1u << (c.flippedBit % 8));
        EXPECT_FALSE(Check(c.key, c.version, data, c.signature)) << c.what;
    }
}

TEST(ReleaseSignature, Verify_RefusesAChangedSignature) {
    ReleaseSignature good;
    Decode(kGoodSignature, good);
    const std::vector<uint8_t> bytes(good, good + sizeof good);
    struct Case {
        const char* what;
        size_t byte;
        uint8_t mask;
    };
    const Case cases[] = {{"r's first bit", 0, 0x80}, {"r's last bit", 31, 0x01},
                          {"s's first bit", 32, 0x80}, {"s's last bit", 63, 0x01}};
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = bytes;
        changed[c.byte] ^= c.mask;
        EXPECT_FALSE(Check(kTestKeyA, kSignedVersion, Release(), Encode(changed).c_str())) << c.what;
    }
    std::vector<uint8_t> swapped(bytes.begin() + 32, bytes.end());
    swapped.insert(swapped.end(), bytes.begin(), bytes.begin() + 32);
    EXPECT_FALSE(Check(kTestKeyA, kSignedVersion, Release(), Encode(swapped).c_str())) << "s then r";
    EXPECT_FALSE(Check(kTestKeyA, kSignedVersion, Release(), Encode(std::vector<uint8_t>(64, 0)).c_str())) << "zeros";
}

TEST(ReleaseSignature, Decode_TakesOnlyTheCanonicalBase64OfSixtyFourBytes) {
    ReleaseSignature good;
    Decode(kGoodSignature, good);
    const std::string text = kGoodSignature;
    const std::vector<uint8_t> bytes(good, good + sizeof good);
    ASSERT_EQ(Encode(bytes), text);

    // The last character's low four bits are padding; set one.
    std::string stray = text;
    stray[85] = kAlphabet[kAlphabet.find(text[85]) | 1];
    std::string urlAlphabet = Encode(std::vector<uint8_t>(64, 0xFB));  // "+" and "/" throughout
    for (char& c : urlAlphabet) c = c == '+' ? '-' : c == '/' ? '_' : c;

    const std::string refused[] = {
        "",
        text.substr(0, 86),                       // no padding
        text.substr(0, 87),                       // one "=" only
        text + "=",                               // three "="
        text + "A",                               // a character more
        " " + text,                               // white space before
        text + "\n",                              // a line feed after
        text.substr(0, 44) + "\n" + text.substr(44),  // a line break inside
        text.substr(0, 84) + "A===",               // "=" where data belongs
        stray,                                    // padding bits not zero
        urlAlphabet,                              // the URL-safe alphabet
        Encode(std::vector<uint8_t>(63, 1)),      // 63 bytes
        Encode(std::vector<uint8_t>(65, 1)),      // 65 bytes
        text.substr(0, 40) + "*" + text.substr(41),  // a character outside the alphabet
    };
    ReleaseSignature signature;
    for (const std::string& candidate : refused) {
        EXPECT_FALSE(DecodeReleaseSignature(candidate.c_str(), signature)) << "'" << candidate << "'";
    }
    EXPECT_FALSE(DecodeReleaseSignature(nullptr, signature));

    // Every byte value decodes to itself, at every position.
    std::vector<uint8_t> all(64);
    for (int shift = 0; shift < 4; ++shift) {
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 4 + static_cast<size_t>(shift));
        ASSERT_TRUE(DecodeReleaseSignature(Encode(all).c_str(), signature));
        EXPECT_EQ(0, std::memcmp(signature, all.data(), all.size())) << "shift " << shift;
    }
}

TEST(ReleaseSignature, Verify_FailsClosedWhenCngCannotCheck) {
    ReleaseSignature good;
    Decode(kGoodSignature, good);
    const std::vector<uint8_t> data = Release();

    // The point (0, 0) is no key: CNG refuses it at the import, and the
    // refusal carries through to the verdict.
    const ReleaseKey zero = {};
    CReleaseVerifier refusedKey;
    EXPECT_FALSE(refusedKey.Begin(zero, kSignedVersion));
    EXPECT_FALSE(refusedKey.Add(data.data(), data.size()));
    EXPECT_FALSE(refusedKey.Verify(good));
    // A point off the curve: Wine's CNG takes it in, Windows' does not;
    // either way nothing verifies under it.
    ReleaseKey offCurve;
    std::memcpy(offCurve, kTestKeyA, sizeof offCurve);
    offCurve[63] ^= 0x01;
    EXPECT_FALSE(Check(offCurve, kSignedVersion, data, kGoodSignature));

    CReleaseVerifier notBegun;
    EXPECT_FALSE(notBegun.Add(data.data(), data.size()));
    EXPECT_FALSE(notBegun.Verify(good));

    // The message ends with its verdict: a second Verify has nothing to check.
    CReleaseVerifier once;
    ASSERT_TRUE(once.Begin(kTestKeyA, kSignedVersion));
    ASSERT_TRUE(once.Add(data.data(), data.size()));
    EXPECT_TRUE(once.Verify(good));
    EXPECT_FALSE(once.Verify(good));

    // A verifier begun again starts a new message.
    ASSERT_TRUE(once.Begin(kTestKeyA, kSignedVersion));
    ASSERT_TRUE(once.Add(data.data(), data.size()));
    EXPECT_TRUE(once.Verify(good));
}
