#pragma once
// The fixed file version of a module's version resource, and the number by
// which an installed program and an announced release are compared.

#include <cstdint>

struct FileVersion {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Build = 0;
    int32_t Revision = 0;  // read, never compared
};

// Reads the root block of `path`'s version resource (the running executable
// when null). False when there is no version resource or the root block is
// not exactly a VS_FIXEDFILEINFO.
bool GetFileVersion(const wchar_t* path, FileVersion& version);

// (first x 100 + second) x 100 + third: a component of 100 or more carries
// into the next one, so 2.0.150 ranks above 2.1.0. Worked out in 64 bits, so
// the number of any three components is the true one; a version resource's
// 16-bit components always give a number that fits in 32 bits.
int64_t ComparableVersion(int32_t first, int32_t second, int32_t third);
