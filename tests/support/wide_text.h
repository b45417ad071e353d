#pragma once
// A string of the program as a std::wstring, so that tests compare and print
// it with the standard library's own operators.

#include <string>

#include "base/shared_string.h"

inline std::wstring Text(const CWideString& text) {
    return std::wstring(text.c_str(), static_cast<size_t>(text.GetLength()));
}
