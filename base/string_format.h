#pragma once
#include <cstdarg>

// Upper bound, in characters, of what a printf-style wide format writes with
// the given arguments. Exact for the conversions this program uses ("%s",
// "%d", "%c", "%%"); the formatting itself still never writes past the room
// it reserved, so a low estimate only costs a second pass. The argument list
// is consumed.
int EstimateFormatLength(const wchar_t* format, va_list args);

// True when the format holds a "%n" conversion, which would write through an
// argument. Such formats are refused.
bool FormatWritesThroughArgument(const wchar_t* format);
