// Whole update rounds of the keyed package: the shipped program built with
// the test key "a" as its release key. It keeps a release only when the
// signature in the manifest, made with that key over the announced version
// and the release's bytes, verifies once the last byte is in; it does not
// offer a release whose manifest has no well-formed signature. The release
// and its signatures come from the signing fixture.
#include <gtest/gtest.h>

#include <string>

#include "release_signature_fixture.h"
#include "tests/e2e/update_round.h"

namespace {

std::wstring KeyedPackageDir() { return RUZ_KEYED_PACKAGE_DIR; }

std::string Release() { return std::string(reinterpret_cast<const char*>(kRelease), sizeof kRelease); }

const char kEarlierCopy[] = "the copy the user had";

TEST(SignedRound, KeepsTheReleaseOnlyWhenItsSignatureVerifies) {
    const std::string release = Release();
    std::string flipped = release;
    flipped[flipped.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        const char* announced;
        const char* signature;
        std::string served;
        bool kept;
    };
    const Case cases[] = {
        {"the signed release", kSignedVersion, kGoodSignature, release, true},
        {"one byte of the release flipped", kSignedVersion, kGoodSignature, flipped, false},
        {"signed for 3.1.8, announced as 3.1.7", kSignedVersion, kOtherVersionSignature, release, false},
        {"signed for 3.1.7, announced as 3.1.8", "3.1.8", kGoodSignature, release, false},
        {"signed with another key", kSignedVersion, kOtherKeySignature, release, false},
        {"a garbled signature", kSignedVersion, kGarbledSignature, release, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Round round(KeyedPackageDir());
        ASSERT_TRUE(WriteFileBytes(round.Downloads() + L"\\QuorvelSetup.exe", kEarlierCopy));
        ASSERT_NO_FATAL_FAILURE(round.Start(c.announced, HttpResponse::Ok(c.served), "QVRes_ENU.dll", c.signature));
        const UserDriver user = round.User();
        ASSERT_TRUE(user.AgreeAndChooseFolder(round.Downloads()));
        EXPECT_EQ(user.WaitForMessageBox(), nullptr) << "a message was shown after the download";
        round.ExpectCleanEnd();
        round.ExpectRequests(1);
        // Nothing else in the folder: the partial file went too.
        EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", c.kept ? c.served : kEarlierCopy}}));
    }
}

TEST(SignedRound, ManifestWithoutAWellFormedSignatureAsksNothing) {
    const std::string good = kGoodSignature;
    const std::string signatures[] = {"", good.substr(0, good.size() - 2)};
    for (const std::string& signature : signatures) {
        SCOPED_TRACE(signature.empty() ? "no signature" : "no padding");
        Round round(KeyedPackageDir());
        ASSERT_NO_FATAL_FAILURE(round.Start(kSignedVersion, HttpResponse::Ok(Release()), "QVRes_ENU.dll", signature));
        EXPECT_EQ(round.User().WaitForAnyWindow(), nullptr) << "a window was shown while the program ran";
        round.ExpectCleanEnd();
        round.ExpectRequests(0);
    }
}

// Checkers built without a key read past the attribute, as the ones already
// installed do.
TEST(SignedRound, ProgramWithoutAKeyIgnoresTheSignature) {
    Round round;
    ASSERT_NO_FATAL_FAILURE(
        round.Start(kSignedVersion, HttpResponse::Ok(Release()), "QVRes_ENU.dll", kGarbledSignature));
    ASSERT_TRUE(round.User().AgreeAndChooseFolder(round.Downloads()));
    round.ExpectCleanEnd();
    round.ExpectRequests(1);
    EXPECT_EQ(round.Downloaded(), (FolderListing{{L"QuorvelSetup.exe", Release()}}));
}

}  // namespace
