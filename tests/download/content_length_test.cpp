/*
 * Checks ParseContentLength on decimal header texts. Surrounding spaces and one leading plus are
 * accepted. Any other character, a lone sign, values above 2147483647 or a null text fail.
 */
#include <gtest/gtest.h>

#include "download/content_length.h"

namespace {

TEST(ParseContentLength, ReadsPlainDecimalCountsBelowTwoToTheThirtyFirst) {
    struct Case {
        const wchar_t* text;
        bool valid;
        int value;
    };
    const Case cases[] = {
        {L"0", true, 0},
        {L"1", true, 1},
        {L"67108864", true, 67108864},
        {L"  42", true, 42},
        {L"42 ", true, 42},
        {L"+42", true, 42},
        {L"007", true, 7},
        {L"2147483647", true, 2147483647},
        {L"2147483648", false, 0},
        {L"4294967296", false, 0},
        {L"99999999999999999999", false, 0},
        {L"-1", false, 0},
        {L"-0", false, 0},
        {L"", false, 0},
        {L" ", false, 0},
        {L"abc", false, 0},
        {L"12abc", false, 0},
        {L"1 2", false, 0},
        {L"0x10", false, 0},
        {L"+", false, 0},
        {L"1.5", false, 0},
    };
    for (const Case& c : cases) {
        // The value -7 cannot be parsed from any case, so finding it after a failure shows that
        // nothing was written.
        int value = -7;
        EXPECT_EQ(ParseContentLength(c.text, value), c.valid) << '"' << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(value, c.valid ? c.value : -7) << testing::PrintToString(std::wstring(c.text));
    }
    int value = 0;
    EXPECT_FALSE(ParseContentLength(nullptr, value));
}

}  // namespace
