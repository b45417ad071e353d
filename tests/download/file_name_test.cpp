/*
 * Checks FileNameFromAddress against tables of addresses. The name is the last non-empty path
 * piece, with the query and the fragment cut off and kept as written, without decoding. Any piece
 * that is not a plain file name comes back empty, which callers can tell apart from a real name.
 * Each table is walked in a loop, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "download/file_name.h"

namespace {

TEST(FileNameFromAddress, TakesTheLastPathPieceWithoutQueryOrFragment) {
    struct Case {
        const wchar_t* address;
        const wchar_t* name;
    };
    // A trailing slash falls back to the piece before it, so ".../setup-3.1/" gives "setup-3.1".
    // Slashes after '?' or '#' never count, so "setup.exe?from=/mirror/other.zip" still gives
    // "setup.exe". An empty query, as in "setup.exe?", is cut all the same.
    const Case cases[] = {
        {L"http://downloads.quorvel.example/files/setup.exe", L"setup.exe"},
        {L"http://downloads.quorvel.example/files/setup-3.1/", L"setup-3.1"},
        {L"http://downloads.quorvel.example/files/setup.exe?channel=beta", L"setup.exe"},
        {L"http://downloads.quorvel.example/files/setup.exe#top", L"setup.exe"},
        {L"http://downloads.quorvel.example/files/setup.exe?from=/mirror/other.zip", L"setup.exe"},
        {L"http://downloads.quorvel.example/files/setup.exe#/a/b", L"setup.exe"},
        {L"http://downloads.quorvel.example/files/Quorvel%20Setup.exe", L"Quorvel%20Setup.exe"},
        {L"http://downloads.quorvel.example/files/..%5C..%5Cevil.exe", L"..%5C..%5Cevil.exe"},
        {L"https://downloads.quorvel.example/a//b.zip", L"b.zip"},
        {L"http://downloads.quorvel.example/files/setup.exe?", L"setup.exe"},
        // As with a trailing slash, the piece before it names the file.
        {L"http://downloads.quorvel.example/files/?id=7", L"files"},
    };
    // Streaming the address adds it to the failure message, since one test covers every row.
    for (const Case& c : cases) {
        EXPECT_STREQ(FileNameFromAddress(c.address), c.name) << c.address;
    }
}

// Every rule of IsBareFileName applies; its table is in tests/base.
TEST(FileNameFromAddress, RefusesPiecesThatCouldLeaveTheFolderOrAreNoPlainFile) {
    // Each address must give an empty name: empty input, a bare slash, dot pieces, backslash
    // paths, a drive letter, a colon suffix, device names even with an extension, a trailing dot,
    // and the short form with a tilde, also when a query follows it.
    const wchar_t* const addresses[] = {
        L"",
        L"/",
        L"http://downloads.quorvel.example/files/..",
        L"http://downloads.quorvel.example/files/.",
        L"http://downloads.quorvel.example/files/..\\..\\evil.exe",
        L"http://downloads.quorvel.example/files/C:\\Windows\\evil.exe",
        L"http://downloads.quorvel.example/files/setup.exe:hidden",
        L"http://downloads.quorvel.example/files/CON",
        L"http://downloads.quorvel.example/files/nul.exe",
        L"http://downloads.quorvel.example/files/setup.exe.",
        L"http://downloads.quorvel.example/files/QUORVE~1.EXE",
        L"http://downloads.quorvel.example/files/QUORVE~1.EXE?mirror=2",
    };
    for (const wchar_t* address : addresses) {
        EXPECT_STREQ(FileNameFromAddress(address), L"") << address;
    }
}

}  // namespace
