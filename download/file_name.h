#pragma once
// The name under which a downloaded release is stored. It comes from the
// address the server finally answered from, so it is checked before use: no
// address, redirect or hostile server may steer the write out of the folder
// the user chose, onto a device or into a stream of another file.

#include "base/shared_string.h"

// The last "/"-separated piece of `address`, after query and fragment have
// been cut off; escapes are left as they are. Empty when that piece is not
// a usable file name (see IsUsableFileName).
CWideString FileNameFromAddress(const CWideString& address);

// True when `name` names a plain file directly inside a folder: not empty,
// not "." or "..", no character Windows refuses in a name (control
// characters and < > : " / \ | ? *), no trailing dot or space (Windows would
// drop them and write to another name), and not a device name such as CON,
// NUL, COM1 or LPT1, with or without an extension.
bool IsUsableFileName(const wchar_t* name);
