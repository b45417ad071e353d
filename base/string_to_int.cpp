#include <cstdlib>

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
    return std::atoi(text);
}
