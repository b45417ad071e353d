/*
 * Parses a length text by skipping blanks and an optional plus sign, then summing digits in 64
 * bits so that a value above INT_MAX is caught before the narrowing cast.
 */
#include "download/content_length.h"

#include <climits>

namespace {
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
}  // namespace

bool ParseContentLength(const wchar_t* text, int& value) {
    if (!text) return false;
    const wchar_t* p = text;
    while (IsBlank(*p)) ++p;
    if (*p == L'+') ++p;
    if (*p < L'0' || *p > L'9') return false;
    long long number = 0;
    while (*p >= L'0' && *p <= L'9') {
        number = number * 10 + (*p - L'0');
        // Tested after each digit, so the sum never passes INT_MAX*10+9 and cannot overflow long
        // long.
        if (number > INT_MAX) return false;
        ++p;
    }
    while (IsBlank(*p)) ++p;
    // Anything left after the trailing blanks, as in "1 2" or "12a", rejects the whole text.
    if (*p) return false;
    value = static_cast<int>(number);
    return true;
}
