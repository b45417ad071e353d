#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/shared_string.h"
#include "base/string_format.h"

namespace {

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
    EXPECT_EQ(s.GetLength(), 16);
}

TEST(Format, EstimateIsNeverBelowTheResultForOwnConversions) {
    struct Case {
        const wchar_t* format;
        int expectedEstimate;
    };
    // "%d" counts 32, "%s" its length (at least 1), "%c" 2, "%%" 1.
    EXPECT_EQ(Estimate(L"%d%%", 50), 33);
    EXPECT_EQ(Estimate(L"%s\\%s", L"ab", L"cde"), 6);
    EXPECT_EQ(Estimate(L"%s", L""), 1);
    EXPECT_EQ(Estimate(L"%s", static_cast<const wchar_t*>(nullptr)), 6);
    EXPECT_EQ(Estimate(L"%c", L'a'), 2);
    EXPECT_EQ(Estimate(L"%10s", L"ab"), 10);
    EXPECT_EQ(Estimate(L"%.2s", L"abcd"), 2);
    EXPECT_EQ(Estimate(L"%*d", 40, 1), 40);
    EXPECT_EQ(Estimate(L"%#x", 1), 34);
    EXPECT_EQ(Estimate(L"%f", 1.0), 312);
    EXPECT_EQ(Estimate(L"abc%"), 3) << "a format cut short adds nothing";
}

TEST(Format, NeverWritesPastItsRoomWhateverTheFormat) {
    // Conversions the estimate undercounts or does not know still come out
    // whole and within the block.
    CWideString s;
    s.Format(L"%I64d", 1234567890123456789LL);
    EXPECT_STREQ(s, L"1234567890123456789");
    EXPECT_LE(s.GetLength(), s.Capacity());
    s.Format(L"%.100d", 7);
    EXPECT_EQ(s.GetLength(), 100);
    EXPECT_LE(s.GetLength(), s.Capacity());
    s.Format(L"%-300s|", L"x");
    EXPECT_EQ(s.GetLength(), 301);
    EXPECT_LE(s.GetLength(), s.Capacity());
}

TEST(Format, RefusesWritesThroughArgumentsAndEmptyResults) {
    CWideString s(L"before");
    int written = 12345;
    s.Format(L"abc%n", &written);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(written, 12345);
    s = L"before";
    s.Format(L"%hn%s", &written, L"x");
    EXPECT_EQ(s.GetLength(), 0);
    s = L"before";
    s.Format(L"%s", L"");
    EXPECT_EQ(s.GetLength(), 0) << "no characters make the string empty";
    s = L"before";
    s.Format(nullptr);
    EXPECT_STREQ(s, L"before") << "a null format leaves the string alone";
}

TEST(Mid, CutsAndSharesByTheRules) {
    struct Case {
        const wchar_t* text;
        int start, count;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"abcd", 2, 100, L"cd"}, {L"abcd", 5, 1, L""},     {L"abcd", 4, 1, L""},
        {L"abcd", 1, 2, L"bc"},   {L"abcd", -3, 2, L"ab"},  {L"abcd", 1, -1, L""},
        {L"abcd", 0, 4, L"abcd"}, {L"abcd", 0, 0x7fffffff, L"abcd"},
    };
    for (const Case& c : cases) {
        CWideString s(c.text);
        EXPECT_STREQ(s.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
    }
    CWideString s(L"abcd");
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
        std::vector<CNarrowString> parts{CNarrowString("stale")};
        const int n = CNarrowString::Split(c.text, c.separator, parts);
        ASSERT_EQ(n, static_cast<int>(c.pieces.size())) << c.text;
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_STREQ(parts[i], c.pieces[i].c_str()) << c.text;
    }
    std::vector<CWideString> wide;
    EXPECT_EQ(CWideString::Split(L"http://host/dir/file.exe", L"/", wide), 5);
    EXPECT_STREQ(wide.back(), L"file.exe");
    EXPECT_STREQ(wide[1], L"");
}

TEST(Trim, RemovesOnlyTheNamedCharacters) {
    struct Case {
        const wchar_t* text;
        int (CWideString::*trim)();
        int removed;
        const wchar_t* expected;
    };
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
    const Case cases[] = {{"12", false, 12}, {"-1", true, 0},  {"1-2", false, 1}, {"1a", true, 0},
                          {"3.0", false, 3}, {"", false, 0},   {"7.1", false, 7}, {" 1", true, 0},
                          {"0010", false, 10}, {"x", true, 0}};
    for (const Case& c : cases) {
        CNarrowString s(c.text);
        if (c.throws) {
            EXPECT_THROW(s.ToInt(), int) << c.text;
        } else {
            EXPECT_EQ(s.ToInt(), c.value) << c.text;
        }
    }
}

}  // namespace
