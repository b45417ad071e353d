#include <climits>

#include "base/shared_string.h"

template <>
int CSharedString<char>::ToInt() const {
    const char* text = c_str();
    for (int i = 0; text[i]; ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (digit || c == '.') continue;
        if (c == '-' && i > 0) continue;
        throw 0;
    }
    // The number of the leading digits, as atoi reads it (the scan leaves it
    // no sign and no white space). Beyond INT_MAX the runtime's atoi wraps, so
    // 4294967300 would read as 4 and the caller would take another number
    // than the one written: such a text is refused like one that is no number.
    long long value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) throw 0;
    }
    return static_cast<int>(value);
}
