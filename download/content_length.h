#pragma once
// The announced size of a release, from the Content-Length header's text.

// True, with `value`, for a plain decimal count: optional white space and an
// optional "+" before the digits, optional white space after them, and a
// value below 2^31 (sizes are held in 32 bits). False for anything else: a
// negative number, an empty or non-numeric text, trailing characters or an
// overflow, so that a garbled header can never replace a file with a
// truncated or empty one.
bool ParseContentLength(const wchar_t* text, int& value);
