#pragma once
// The range in which the checker ranks an announced version as announced.

// True when the latest-version text `text` lies in that range: each piece
// the reader takes (the first three, split at ".") has a value below 2^31,
// and so does (major x 100 + minor) x 100 + build. Beyond it the runtime's
// atoi wraps (4294967297 reads as 1) and so does the 32-bit number that is
// compared, and an old release could rank above a new one. A piece's value
// is that of its leading digits, as atoi reads it; missing pieces are 0.
bool IsVersionInRange(const char* text);
