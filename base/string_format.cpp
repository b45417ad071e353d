#include "base/string_format.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "base/shared_string.h"

namespace {

int Larger(int a, int b) { return a > b ? a : b; }

// Walks one conversion after a "%"; returns the position behind it, or null
// when the format ends inside the conversion.
struct ConversionScan {
    const wchar_t* next;
    wchar_t conversion;
};

ConversionScan ScanConversion(const wchar_t* p) {
    // flags, width, precision and size prefix, without touching arguments
    while (*p == L'#' || *p == L'-' || *p == L'+' || *p == L'0' || *p == L' ' || *p == L'*') ++p;
    while (std::iswdigit(*p)) ++p;
    if (*p == L'.') {
        ++p;
        if (*p == L'*') ++p;
        while (std::iswdigit(*p)) ++p;
    }
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') p += 3;
    else if (*p == L'F' || *p == L'L' || *p == L'N' || *p == L'h' || *p == L'l') ++p;
    return {*p ? p + 1 : nullptr, *p};
}

}  // namespace

bool FormatWritesThroughArgument(const wchar_t* format) {
    for (const wchar_t* p = format; *p;) {
        if (*p++ != L'%') continue;
        if (*p == L'%') {
            ++p;
            continue;
        }
        const ConversionScan scan = ScanConversion(p);
        if (!scan.next) return false;
        if (scan.conversion == L'n') return true;
        p = scan.next;
    }
    return false;
}

int EstimateFormatLength(const wchar_t* format, va_list args) {
    int estimate = 0;
    const wchar_t* p = format;
    while (*p) {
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
        int width = 0;
        for (;; ++p) {
            if (*p == L'#') estimate += 2;
            else if (*p == L'*') width = va_arg(args, int);
            else if (*p != L'-' && *p != L'+' && *p != L'0' && *p != L' ') break;
        }
        if (width == 0) {
            width = _wtoi(p);
            while (std::iswdigit(*p)) ++p;
        }
        int precision = 0;
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                precision = _wtoi(p);
                while (std::iswdigit(*p)) ++p;
            }
        }
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') p += 3;
        else if (*p == L'F' || *p == L'L' || *p == L'N' || *p == L'h' || *p == L'l') ++p;
        if (!*p) break;

        int item = 0;
        bool textRule = false;
        switch (*p) {
        case L'c':
        case L'C':
            (void)va_arg(args, int);
            item = 2;
            textRule = true;
            break;
        case L's': {
            const wchar_t* text = va_arg(args, const wchar_t*);
            item = text ? Larger(static_cast<int>(wcslen(text)), 1) : 6;
            textRule = true;
            break;
        }
        case L'S': {
            const char* text = va_arg(args, const char*);
            item = text ? Larger(lstrlenA(text), 1) : 6;
            textRule = true;
            break;
        }
        case L'd': case L'i': case L'o': case L'u': case L'x': case L'X': case L'p':
            (void)va_arg(args, int);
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
        case L'n':
            (void)va_arg(args, int*);
            break;
        default:
            break;
        }
        if (textRule) {
            if (precision != 0 && item >= precision) item = precision;
            item = Larger(item, width);
        }
        estimate += item;
        ++p;
    }
    return estimate;
}

template <>
void CSharedString<wchar_t>::Format(const wchar_t* format, ...) {
    if (!format) return;
    if (FormatWritesThroughArgument(format)) {
        MakeEmpty();
        return;
    }
    va_list args;
    va_start(args, format);
    va_list walk;
    va_copy(walk, args);
    int room = EstimateFormatLength(format, walk);
    va_end(walk);

    for (int pass = 0; pass < 2; ++pass) {
        if (room <= 0) break;
        wchar_t* buffer = Prepare(2 * room);
        va_list use;
        va_copy(use, args);
        // Bounded: at most `room` characters, the block holds room + 1.
        const int written = _vsnwprintf(buffer, static_cast<size_t>(room), format, use);
        va_end(use);
        if (written >= 0 && written <= room) {
            va_end(args);
            if (written == 0) {
                MakeEmpty();
            } else {
                buffer[written] = 0;
                SetByteLength(2 * written);
            }
            return;
        }
        // The estimate was too low for this format: measure exactly, once.
        va_copy(use, args);
        room = _vscwprintf(format, use);
        va_end(use);
    }
    va_end(args);
    MakeEmpty();
}
