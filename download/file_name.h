#pragma once
// The name under which a downloaded release is stored. It comes from the
// address the server finally answered from, so it is checked before use: no
// address, redirect or hostile server may steer the write out of the folder
// the user chose, onto a device, into a stream of another file or, through
// a short name, over an unrelated file.

#include "base/shared_string.h"

// The last "/"-separated piece of `address`, after query and fragment have
// been cut off; escapes are left as they are. Empty when that piece is not
// a bare file name (IsBareFileName).
CWideString FileNameFromAddress(const CWideString& address);
