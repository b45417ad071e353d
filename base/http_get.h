#pragma once
// A GET request through WinINet that a silent server cannot hold for good.

#include <windows.h>
#include <wininet.h>

#include "base/handle.h"

// Connect, send and receive time-outs, in milliseconds, on one handle.
void SetInternetTimeouts(HINTERNET handle, DWORD timeoutMs);

// Sends a GET for `address` (http or https; anything else is refused) through
// the open internet handle and waits for the answer's head; redirections are
// followed. `flags` are the request's (INTERNET_FLAG_RELOAD and so on);
// INTERNET_FLAG_SECURE is added for https. On false the handles opened so
// far are in `connection` and `request`, whose owners close them.
//
// The time-outs go on every handle on the way: Windows hands those of the
// internet handle down to the connection and the request, but Wine's WinINet
// keeps only the connect time-out of an internet handle and takes send and
// receive time-outs from the connection. InternetOpenUrlW would leave no
// handle to set them on before it waits for the server, so a server that
// accepts and then stays silent would hold the caller for good.
bool SendHttpGet(HINTERNET internet, const wchar_t* address, DWORD flags, DWORD timeoutMs,
                 CInternetHandle& connection, CInternetHandle& request);
