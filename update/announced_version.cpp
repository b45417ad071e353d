/*
 * Reads up to three dot-separated pieces by their leading digits, and bounds each piece and their
 * combined number by the 32-bit limit.
 */
#include "update/announced_version.h"

#include <cstdint>

namespace {
constexpr int64_t kLimit = INT32_MAX;
}  // namespace

bool IsVersionInRange(const char* text) {
    if (!text) return true;
    int64_t pieces[3] = {};
    const char* p = text;
    for (int64_t& piece : pieces) {
        for (; *p >= '0' && *p <= '9'; ++p) {
            piece = piece * 10 + (*p - '0');
            // Checked after every digit, so piece never overflows its 64 bits.
            if (piece > kLimit) return false;
        }
        while (*p && *p != '.') ++p;
        if (!*p) break;
        ++p;
    }
    return (pieces[0] * 100 + pieces[1]) * 100 + pieces[2] <= kLimit;
}
