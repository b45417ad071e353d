#pragma once
#include <cstdarg>

// Upper bound, in characters, of what a printf-style wide format writes with
// the given arguments. Exact for the conversions this program uses ("%s",
// "%d", "%c", "%%"); others may be estimated too low (a negative width from
// "*", "%E" at 0), which only costs Format a second, exact measurement.
// Arguments are stepped over exactly as the runtime's formatter takes them,
// so a text pointer is only ever read where the formatter reads one. A sum
// past what any string can hold comes back as some value above that limit,
// never wrapped. The argument list is consumed.
long long EstimateFormatLength(const wchar_t* format, va_list args);

// True when the format holds a conversion that writes through an argument
// ("%n", with any size prefixes). Such formats are refused.
bool FormatWritesThroughArgument(const wchar_t* format);
