/*
 * Tests formatting, slicing, splitting, trimming and integer parsing of the shared strings. Format
 * sizes its block from EstimateFormatLength. The tests check that estimate's counts directly, then
 * compare Format's output with the runtime's own formatter in several cases: where the estimate
 * falls short, where arguments of different widths must be stepped over, where the string's own
 * text is an argument, and where the length is more than any block holds. Estimate and RuntimeText
 * turn variadic arguments into the va_list those functions take.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/shared_string.h"
#include "base/string_format.h"
#include "tests/support/guard_page.h"
#include "tests/support/wide_text.h"

namespace {

// EstimateFormatLength takes a va_list, so this wrapper lets the tests pass arguments directly.
int Estimate(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int e = EstimateFormatLength(format, args);
    va_end(args);
    return e;
}

TEST(Format, ProducesTheTextsThisProgramFormats) {
    CWideString s;
    s.Format(L"%d%%", 50);
    EXPECT_STREQ(s, L"50%");
    s.Format(L"%s\\%s", L"C:\\Downloads", L"setup.exe");
    EXPECT_STREQ(s, L"C:\\Downloads\\setup.exe");
    s.Format(L"%d.%d.%d", 3, 10, 0);
    EXPECT_STREQ(s, L"3.10.0");
    s.Format(L"%c-%s", L'x', L"");
    EXPECT_STREQ(s, L"x-");
    CWideString folder(L"C:\\f");
    s.Format(L"%s/Quorvel.exe", folder.c_str());
    EXPECT_STREQ(s, L"C:\\f/Quorvel.exe");
    // The folder gives 4 characters and the text after "%s" gives 12.
    EXPECT_EQ(s.GetLength(), 16);
}

TEST(Format, EstimateIsNeverBelowTheResultForOwnConversions) {
    // "%d" counts 32, "%s" its length (at least 1), "%c" 2, "%%" 1.
    EXPECT_EQ(Estimate(L"%d%%", 50), 33);
    // 2 + 1 for the backslash + 3 = 6.
    EXPECT_EQ(Estimate(L"%s\\%s", L"ab", L"cde"), 6);
    EXPECT_EQ(Estimate(L"%s", L""), 1);
    EXPECT_EQ(Estimate(L"%s", static_cast<const wchar_t*>(nullptr)), 6);
    EXPECT_EQ(Estimate(L"%c", L'a'), 2);
    // A width above the text's length takes the width's place: 10 rather than 2.
    EXPECT_EQ(Estimate(L"%10s", L"ab"), 10);
    // A precision caps the text's count, 2 of "abcd".
    EXPECT_EQ(Estimate(L"%.2s", L"abcd"), 2);
    // The width comes from the first argument, 40, and the 1 is the value printed.
    EXPECT_EQ(Estimate(L"%*d", 40, 1), 40);
    EXPECT_EQ(Estimate(L"%#x", 1), 34);
    EXPECT_EQ(Estimate(L"%f", 1.0), 312);
    EXPECT_EQ(Estimate(L"abc%"), 3) << "a format cut short adds nothing";
}

// What the runtime's own formatter writes for the same format and arguments.
std::wstring RuntimeText(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = _vscwprintf(format, measure);
    va_end(measure);
    std::wstring text(length > 0 ? static_cast<size_t>(length) : 0, L'\0');
    if (length > 0) _vsnwprintf(&text[0], text.size(), format, args);
    va_end(args);
    return text;
}

// Formats into a string that already holds a text, as the runtime would,
// and within the block.
template <typename... Args>
void ExpectRuntimeText(const wchar_t* format, Args... args) {
    // Starting with text makes Format replace a held block rather than fill the empty one.
    CWideString s(L"an earlier text");
    s.Format(format, args...);
    EXPECT_EQ(Text(s), RuntimeText(format, args...)) << static_cast<const void*>(format);
    // A length within Capacity shows the result fits the block it was written into.
    EXPECT_LE(s.GetLength(), s.Capacity());
}

TEST(Format, NeverWritesPastItsRoomWhateverTheFormat) {
    // Rows whose estimate is below the result: the text is measured again.
    ExpectRuntimeText(L"%*s|", -300, L"x");  // a negative width counts as below the text's length
    ExpectRuntimeText(L"%E", 1.0);           // no estimate at all for %E
    ExpectRuntimeText(L"x%E", 1.0);
    ExpectRuntimeText(L"%*5d", 3, 7);        // the digits after "*" continue the width
    // Rows the estimate covers.
    ExpectRuntimeText(L"%I64d", 1234567890123456789LL);
    // (A precision above about 20 on an integer makes Wine's wide formatter
    // write past a heap block of its own, so the row stays below that.)
    ExpectRuntimeText(L"%.20d", 7);
    // A left-aligned width of 300 pads "x" with 299 spaces before the "|", 301 characters in all.
    ExpectRuntimeText(L"%-300s|", L"x");
}

TEST(Format, StepsOverEachArgumentAsTheRuntimeReadsIt) {
    // A 64-bit or floating-point argument is two slots wide, and a "%" that
    // ends a conversion the runtime does not know begins the next one: the
    // estimate must take the same arguments as the runtime, or a later "%s"
    // reads part of a number as a text address.
    ExpectRuntimeText(L"%I64d %s", 1LL << 40, L"x");
    ExpectRuntimeText(L"%lld %s", -(1LL << 40), L"x");
    ExpectRuntimeText(L"%jd %s", 1LL << 40, L"x");
    ExpectRuntimeText(L"%I32d %s", 5, L"x");
    ExpectRuntimeText(L"%E %s", 0.1, L"x");
    ExpectRuntimeText(L"%a %s", 0.1, L"x");
    ExpectRuntimeText(L"%-%d%s", 7, L"x");
    // %hs reads a narrow text in a wide format.
    ExpectRuntimeText(L"%hs|%s", "narrow", L"wide");
    // %S, like %hs, takes a narrow text here, while %ws and %ls take wide ones.
    ExpectRuntimeText(L"%S|%ws|%ls", "narrow", L"wide", L"long");
    // With a precision the runtime reads no further than that many characters.
    TextBeforeAGuardPage<wchar_t> unterminated(L"abc");
    ASSERT_NE(unterminated.get(), nullptr);
    ExpectRuntimeText(L"%.2s|", unterminated.get());
}

TEST(Format, WritingAStringsOwnTextIntoItKeepsThatText) {
    CWideString s(L"abc");
    // The argument points into s itself, so "abc" must be read before the old text is overwritten
    // or freed.
    s.Format(L"%s!", s.c_str());
    EXPECT_EQ(Text(s), L"abc!");

    const std::wstring long300(300, L'q');
    // 300 wide characters need more than 512 bytes, more than the largest class holds.
    s = long300.c_str();
    s.Format(L"%s%s", s.c_str(), s.c_str());
    EXPECT_EQ(Text(s), long300 + long300) << "a heap block";

    // A short text in a roomy block of its own, which a write could reuse.
    s.Format(L"%-100s", L"");
    s.Format(L"%s", L"abc");
    // The second argument starts one character into the block, so "abc" and "bc" give "abc-bc".
    s.Format(L"%s-%s", s.c_str(), s.c_str() + 1);
    EXPECT_EQ(Text(s), L"abc-bc") << "a reused block";
}

TEST(Format, LengthsNoBlockCanHoldGiveTheEmptyString) {
    struct Case {
        const char* what;
        const wchar_t* before;
        void (*format)(CWideString&);
    };
    const Case cases[] = {
        {"a width of 2^30, into the empty string", L"", [](CWideString& s) { s.Format(L"%*d", 0x40000000, 1); }},
        {"a width of 2^30", L"some text", [](CWideString& s) { s.Format(L"%*d", 0x40000000, 1); }},
        {"widths whose sum passes 2^32", L"some text",
         [](CWideString& s) { s.Format(L"%*d%*d%*d", 0x7fffffff, 1, 0x7fffffff, 1, 5, 1); }},
        {"written widths whose sum passes 2^32", L"",
         [](CWideString& s) { s.Format(L"%2147483647d%2147483647d%d", 1, 2, 3); }},
        {"a written width beyond 32 bits", L"some text", [](CWideString& s) { s.Format(L"%99999999999d", 1); }},
        {"a precision of 2^30", L"", [](CWideString& s) { s.Format(L"%.*f", 0x40000000, 1.0); }},
        // Measuring this text takes the runtime a few seconds.
        {"an estimate of 1 for a text of 2^30", L"some text",
         [](CWideString& s) { s.Format(L"%*s", -0x40000000, L"x"); }},
    };
    // Each case asks for more characters than a block can hold, or a sum that overflows 32 bits.
    // The string ends on the empty representation, even when it held "some text" before.
    for (const Case& c : cases) {
        CWideString s(c.before);
        c.format(s);
        EXPECT_EQ(s.GetLength(), 0) << c.what;
        EXPECT_EQ(s.Block(), &GetEmptyRepresentation()->header) << c.what;
    }
    // The failed cases left the shared empty representation as it was: refs 1, length 0, one unit
    // of block and its terminator.
    const EmptyRepresentation* empty = GetEmptyRepresentation();
    EXPECT_EQ(empty->header.refs, 1);
    EXPECT_EQ(empty->header.length, 0);
    EXPECT_EQ(empty->header.blockSize, 1);
    EXPECT_EQ(empty->emptyText, L'\0');
    EXPECT_STREQ(CWideString(L"the pool still serves"), L"the pool still serves");
}

TEST(Format, RefusesWritesThroughArgumentsWhateverThePrefixes) {
    const wchar_t* const formats[] = {
        L"abc%n", L"%hn%s", L"%ln", L"%wn", L"%lln", L"%hhn", L"%I32n", L"%I64n", L"%In", L"%Fhn", L"%Nn",
        L"%Ln", L"%jn", L"%zn", L"%tn", L"%-5n", L"%05.2hn", L"%lwn",
    };
    for (const wchar_t* format : formats) {
        CWideString s(L"before");
        int written = 12345;
        // The &written argument is what %n would write through; L"x" serves formats that also hold
        // %s. An empty result with written unchanged shows the whole format was refused.
        s.Format(format, &written, L"x");
        EXPECT_EQ(s.GetLength(), 0) << static_cast<const void*>(format);
        EXPECT_EQ(written, 12345) << static_cast<const void*>(format);
    }
}

TEST(Format, EmptyResultsAndANullFormat) {
    CWideString s(L"before");
    s.Format(L"%s", L"");
    EXPECT_EQ(s.Block(), &GetEmptyRepresentation()->header) << "no characters make the string empty";
    s = L"before";
    // A null format is skipped without touching the block.
    s.Format(nullptr);
    EXPECT_STREQ(s, L"before") << "a null format leaves the string alone";
}

TEST(Mid, CutsAndSharesByTheRules) {
    struct Case {
        const wchar_t* text;
        int start, count;
        const wchar_t* expected;
    };
    // A negative start counts as 0 with the count kept, so -3, 2 gives "ab". A start at or past
    // the end, or a negative count, gives empty text.
    const Case cases[] = {
        {L"abcd", 2, 100, L"cd"}, {L"abcd", 5, 1, L""},     {L"abcd", 4, 1, L""},
        {L"abcd", 1, 2, L"bc"},   {L"abcd", -3, 2, L"ab"},  {L"abcd", 1, -1, L""},
        {L"abcd", 0, 4, L"abcd"}, {L"abcd", 0, 0x7fffffff, L"abcd"},
        // start + count passes what 32 bits hold
        {L"abcd", 1, 0x7fffffff, L"bcd"}, {L"abcd", 3, 0x7fffffff, L"d"}, {L"abcd", 0x7fffffff, 0x7fffffff, L""},
    };
    for (const Case& c : cases) {
        CWideString s(c.text);
        EXPECT_STREQ(s.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
    }
    CWideString s(L"abcd");
    // A slice covering the whole text returns the same block rather than a copy.
    EXPECT_EQ(s.Mid(0, 4).c_str(), s.c_str()) << "the whole text shares the block";
    EXPECT_EQ(CNarrowString("xyz").Mid(1, 1), CNarrowString("y"));
}

TEST(Split, KeepsEmptyPiecesBetweenSeparatorsButNoneAtTheEnd) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"1.2.3", ".", {"1", "2", "3"}},
        {"1..3", ".", {"1", "", "3"}},
        {"1.2.", ".", {"1", "2"}},
        {".5", ".", {"", "5"}},
        {"", ".", {}},
        {"abc", "", {}},
        {"abc", ".", {"abc"}},
        {"a::b::", "::", {"a", "b"}},
        {".", ".", {""}},
    };
    for (const Case& c : cases) {
        // The vector starts with one stale entry; piece 0 matching shows Split fills from the
        // front instead of appending. A result of 0 checks only the count.
        std::vector<CNarrowString> parts{CNarrowString("stale")};
        const int n = CNarrowString::Split(c.text, c.separator, parts);
        ASSERT_EQ(n, static_cast<int>(c.pieces.size())) << c.text;
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_STREQ(parts[i], c.pieces[i].c_str()) << c.text;
    }
    std::vector<CWideString> wide;
    // "http:", then the empty piece between the two slashes, "host", "dir" and "file.exe" make 5.
    EXPECT_EQ(CWideString::Split(L"http://host/dir/file.exe", L"/", wide), 5);
    EXPECT_STREQ(wide.back(), L"file.exe");
    EXPECT_STREQ(wide[1], L"");
}

TEST(Trim, RemovesOnlyTheNamedCharacters) {
    struct Case {
        const wchar_t* text;
        // Each trim returns how many characters it removed.
        int (CWideString::*trim)();
        int removed;
        const wchar_t* expected;
    };
    // Only spaces are trimmed, not tabs. A lone leading backslash stays, while a pair goes.
    const Case cases[] = {
        {L"ab  ", &CWideString::TrimRight, 2, L"ab"},
        {L"   ", &CWideString::TrimRight, 3, L""},
        {L"ab", &CWideString::TrimRight, 0, L"ab"},
        {L"ab\t", &CWideString::TrimRight, 0, L"ab\t"},
        {L"", &CWideString::TrimRight, 0, L""},
        {L"  ab", &CWideString::TrimLeft, 2, L"ab"},
        {L"   ", &CWideString::TrimLeft, 3, L""},
        {L"\tab", &CWideString::TrimLeft, 0, L"\tab"},
        {L"\\\\a", &CWideString::TrimLeadingBackslashes, 2, L"a"},
        {L"\\", &CWideString::TrimLeadingBackslashes, 0, L"\\"},
        {L"\\\\", &CWideString::TrimLeadingBackslashes, 2, L""},
        {L"C:\\x", &CWideString::TrimLeadingBackslashes, 0, L"C:\\x"},
    };
    for (const Case& c : cases) {
        CWideString s(c.text);
        EXPECT_EQ((s.*c.trim)(), c.removed) << static_cast<const wchar_t*>(c.text);
        EXPECT_STREQ(s, c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.expected)));
    }
}

TEST(ToInt, AcceptsDigitsDotsAndInnerMinusOnly) {
    struct Case {
        const char* text;
        bool throws;
        int value;
    };
    // Reading stops at a dot or at a minus after a digit, so "1-2" gives 1 and "7.99999999999"
    // gives 7. A leading minus, a space or a letter throws, and empty text gives 0.
    const Case cases[] = {{"12", false, 12}, {"-1", true, 0},  {"1-2", false, 1}, {"1a", true, 0},
                          {"3.0", false, 3}, {"", false, 0},   {"7.1", false, 7}, {" 1", true, 0},
                          {"0010", false, 10}, {"x", true, 0},
                          // atoi would wrap these: 4294967300 would read as 4.
                          {"2147483647", false, 2147483647}, {"2147483648", true, 0}, {"4294967300", true, 0},
                          {"7.99999999999", false, 7}};
    for (const Case& c : cases) {
        CNarrowString s(c.text);
        if (c.throws) {
            // ToInt throws a plain int, not an exception class.
            EXPECT_THROW(s.ToInt(), int) << c.text;
        } else {
            EXPECT_EQ(s.ToInt(), c.value) << c.text;
        }
    }
}

}  // namespace
