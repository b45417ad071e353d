#pragma once
// One HTTP GET through WinINet, from opening the internet handle to the last
// read, with the three handles it needs and the time-outs that keep a silent
// server from holding the caller for good.

#include <windows.h>
#include <wininet.h>

#include "base/handle.h"
#include "base/shared_string.h"

class CHttpGet {
public:
    // The Content-Length text is read into 64 bytes, its terminating zero
    // included: a longer text fails the query.
    static constexpr DWORD kLengthTextUnits = 32;
    // The final address is read into 1024 bytes, its terminating zero
    // included: a longer one is not given.
    static constexpr DWORD kAddressBytes = 1024;

    CHttpGet() = default;
    CHttpGet(const CHttpGet&) = delete;
    CHttpGet& operator=(const CHttpGet&) = delete;

    // Opens an internet handle with `agent` and the system's proxy settings,
    // sends a GET for `address` (http or https; anything else is refused) and
    // waits for the answer's head; redirections are followed. `flags` are the
    // request's (INTERNET_FLAG_RELOAD and so on); INTERNET_FLAG_SECURE is
    // added for https. `timeoutMs` bounds connecting, sending and every wait
    // for the server. False when any of it fails; the handles opened so far
    // stay with the object, which closes them. Call once per object.
    bool Open(const wchar_t* agent, const wchar_t* address, DWORD flags, DWORD timeoutMs);

    // The answer's status code; 0 when there is none.
    DWORD StatusCode() const;
    // The Content-Length header's value as sent, in `text`; false when the
    // header is missing or its text does not fit.
    bool ContentLengthText(wchar_t (&text)[kLengthTextUnits]) const;
    // The address that answered, after redirections; empty when it is not
    // known or does not fit kAddressBytes.
    CWideString FinalAddress() const;
    // Reads the next bytes of the body, at most `most` of them, into
    // `buffer`; `got` says how many came (0 at the end of the body).
    bool Read(void* buffer, DWORD most, DWORD& got);

private:
    bool Send(const wchar_t* address, DWORD flags, DWORD timeoutMs);

    // Declared parent first, so the request closes first and the internet
    // handle last.
    CInternetHandle m_internet;
    CInternetHandle m_connection;
    CInternetHandle m_request;
};
