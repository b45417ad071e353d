#include "base/string_format.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "base/shared_string.h"

namespace {

// Any estimate at or above this is beyond what a string can hold; the walk
// stops counting there, so no sum can wrap.
constexpr long long kBeyondAnyString = static_cast<long long>(CWideString::kMaxLength) + 1;

long long Larger(long long a, long long b) { return a > b ? a : b; }

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsIntegerConversion(wchar_t c) { return c != 0 && std::wcschr(L"diouxX", c) != nullptr; }

// The conversion characters the runtime's formatter knows ("F" is a size
// prefix to it). It reads any other character as plain text again, a "%"
// included.
bool IsKnownConversion(wchar_t c) { return c != 0 && std::wcschr(L"sScCpndiouxXaAeEfgG", c) != nullptr; }

// Decimal digits at `p`, passed over. The value stops growing once it is
// beyond any string's length, so it never overflows.
long long ReadNumber(const wchar_t*& p) {
    long long value = 0;
    for (; IsDigit(*p); ++p)
        if (value < kBeyondAnyString) value = value * 10 + (*p - L'0');
    return value;
}

// One conversion behind a "%", read the way the runtime's formatter reads
// it: flags, a width ("*", then digits), a precision, a run of size
// prefixes and the conversion character.
struct Conversion {
    int alternates = 0;  // "#" flags
    bool widthFromArgument = false;
    long long writtenWidth = 0;
    bool hasPrecision = false;
    bool precisionFromArgument = false;
    long long writtenPrecision = 0;
    const wchar_t* prefixes = nullptr;  // the first size prefix, if any
    bool longInteger = false;           // "ll", "I64", "j": a 64-bit integer argument
    wchar_t integerLength = 0;          // the last "l" or "h"
    bool wideText = false;              // "w"
    const wchar_t* at = nullptr;        // the conversion character
};

Conversion ReadConversion(const wchar_t* p) {
    Conversion c;
    for (;; ++p) {
        if (*p == L'#') ++c.alternates;
        else if (*p != L'+' && *p != L' ' && *p != L'-' && *p != L'0') break;
    }
    if (*p == L'*') {
        c.widthFromArgument = true;
        ++p;
    }
    c.writtenWidth = ReadNumber(p);
    if (*p == L'.') {
        c.hasPrecision = true;
        ++p;
        if (*p == L'*') {
            c.precisionFromArgument = true;
            ++p;
        } else {
            c.writtenPrecision = ReadNumber(p);
        }
    }
    c.prefixes = p;
    for (;; ++p) {
        if (p[0] == L'l' && p[1] == L'l') {
            c.longInteger = true;
            ++p;
        } else if (*p == L'l' || *p == L'h') {
            c.integerLength = *p;
        } else if (*p == L'I') {
            if (p[1] == L'6' && p[2] == L'4') {
                c.longInteger = true;
                p += 2;
            } else if (p[1] == L'3' && p[2] == L'2') {
                p += 2;
            } else if (!IsIntegerConversion(p[1])) {
                break;
            }
        } else if (*p == L'w') {
            c.wideText = true;
        } else if (*p == L'j') {
            c.longInteger = true;
        } else if ((*p == L'z' || *p == L't') && IsIntegerConversion(p[1])) {
            // pointer-sized, which is 32 bits here
        } else if (*p != L'L' && *p != L'F' && *p != L'N') {
            break;
        }
    }
    c.at = p;
    return c;
}

// Where the walk goes on after a conversion: behind a known conversion
// character, at an unknown one.
const wchar_t* After(const Conversion& c) { return IsKnownConversion(*c.at) ? c.at + 1 : c.at; }

// "h" makes a text 8-bit, "l" or "w" wide; without them "%S" is the 8-bit one.
bool IsNarrowText(const Conversion& c) {
    if (c.wideText || c.integerLength == L'l') return false;
    if (c.integerLength == L'h') return true;
    return *c.at == L'S';
}

// The text's length as far as the formatter will read it: with a precision,
// never past that many characters, since the text need not be terminated.
long long TextLength(const Conversion& c, const void* text, long long precision) {
    const bool limited = c.hasPrecision && precision >= 0;
    const size_t limit = static_cast<size_t>(precision < kBeyondAnyString ? precision : kBeyondAnyString);
    if (IsNarrowText(c)) {
        const char* narrow = static_cast<const char*>(text);
        return limited ? static_cast<long long>(strnlen(narrow, limit)) : lstrlenA(narrow);
    }
    const wchar_t* wide = static_cast<const wchar_t*>(text);
    return static_cast<long long>(limited ? wcsnlen(wide, limit) : std::wcslen(wide));
}

// Formats into `out`, which is empty. False when there is nothing to keep:
// the formatter wrote no characters or failed, or the text would be longer
// than a string can hold.
bool FormatInto(CWideString& out, const wchar_t* format, va_list args) {
    va_list walk;
    va_copy(walk, args);
    long long room = EstimateFormatLength(format, walk);
    va_end(walk);
    for (int pass = 0; pass < 2; ++pass) {
        if (room > CWideString::kMaxLength) return false;
        if (room > 0) {
            wchar_t* buffer = out.Prepare(2 * static_cast<int>(room));
            va_list use;
            va_copy(use, args);
            // Bounded: at most `room` characters, and the block holds room + 1.
            const int written = _vsnwprintf(buffer, static_cast<size_t>(room), format, use);
            va_end(use);
            if (written >= 0 && written <= room) {
                if (written == 0) return false;
                buffer[written] = 0;
                out.SetByteLength(2 * written);
                return true;
            }
        }
        // The estimate was too low for this format, 0 included: measure exactly.
        va_list use;
        va_copy(use, args);
        room = _vscwprintf(format, use);
        va_end(use);
        if (room <= 0) return false;
    }
    return false;
}

}  // namespace

bool FormatWritesThroughArgument(const wchar_t* format) {
    const wchar_t* p = format;
    while (*p) {
        if (*p++ != L'%') continue;
        if (*p == L'%') {
            ++p;
            continue;
        }
        const Conversion c = ReadConversion(p);
        // Any run of prefix letters and digits before an "n" counts, also one
        // that this runtime reads otherwise: the write must never happen.
        const wchar_t* q = c.prefixes;
        while (*q && std::wcschr(L"hlLwIFNztj0123456789", *q)) ++q;
        if (*q == L'n') return true;
        if (!*c.at) return false;
        p = After(c);
    }
    return false;
}

long long EstimateFormatLength(const wchar_t* format, va_list args) {
    long long estimate = 0;
    const wchar_t* p = format;
    while (*p && estimate < kBeyondAnyString) {
        if (*p != L'%') {
            ++estimate;
            ++p;
            continue;
        }
        ++p;
        if (*p == L'%') {
            ++estimate;
            ++p;
            continue;
        }
        const Conversion c = ReadConversion(p);
        long long width = c.widthFromArgument ? va_arg(args, int) : 0;
        if (width == 0) width = c.writtenWidth;
        long long precision = 0;
        if (c.hasPrecision) precision = c.precisionFromArgument ? va_arg(args, int) : c.writtenPrecision;
        if (!*c.at) break;

        long long item = 0;
        bool textRule = false;
        switch (*c.at) {
        case L'c':
        case L'C':
            (void)va_arg(args, int);
            item = 2;
            textRule = true;
            break;
        case L's':
        case L'S': {
            const void* text = va_arg(args, const void*);
            item = text ? Larger(TextLength(c, text, precision), 1) : 6;
            textRule = true;
            break;
        }
        case L'd': case L'i': case L'o': case L'u': case L'x': case L'X':
            if (c.longInteger) (void)va_arg(args, long long);
            else (void)va_arg(args, int);
            item = Larger(32, width + precision);
            break;
        case L'p':
            (void)va_arg(args, void*);
            item = Larger(32, width + precision);
            break;
        case L'e': case L'g': case L'G':
            (void)va_arg(args, double);
            item = Larger(128, width + precision);
            break;
        case L'f':
            (void)va_arg(args, double);
            item = Larger(128, precision + 312);
            break;
        case L'E': case L'a': case L'A':
            // Not estimated; Format measures the text instead.
            (void)va_arg(args, double);
            break;
        case L'n':
            (void)va_arg(args, void*);
            break;
        default:
            break;
        }
        if (textRule) {
            if (precision != 0 && item >= precision) item = precision;
            item = Larger(item, width);
        }
        estimate += 2 * c.alternates + item;
        p = After(c);
    }
    return estimate < kBeyondAnyString ? estimate : kBeyondAnyString;
}

template <>
void CSharedString<wchar_t>::Format(const wchar_t* format, ...) {
    if (!format) return;
    if (FormatWritesThroughArgument(format)) {
        MakeEmpty();
        return;
    }
    // The text goes into a block of its own and replaces this string's only
    // once it is complete: an argument may be this string's own text, which
    // writing into its block would free or wipe before it is read.
    CWideString result;
    va_list args;
    va_start(args, format);
    bool formatted = false;
    try {
        formatted = FormatInto(result, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    if (formatted) *this = static_cast<CWideString&&>(result);
    else MakeEmpty();
}
