#pragma once
// The HTTP fetch of the update manifest into memory over WinINet.

#include <windows.h>

#include <memory>

#include "base/http_request.h"

// The check address: plain HTTP, the path and query fixed, the host a build
// setting (RUZ_UPDATE_HOST).
inline constexpr wchar_t kCheckAddress[] = L"http://" RUZ_UPDATE_HOST L"/go.php?type=check&update=Quorvel";

// Agent text of the manifest request (the release download uses its own).
inline constexpr wchar_t kCheckAgent[] = L"Quorvel Checker";

// Bounds of an accepted manifest: 1 to 0xFFFFF bytes, read in pieces of at
// most 8192 bytes.
inline constexpr DWORD MAX_MANIFEST_SIZE = 1048575;
inline constexpr DWORD MANIFEST_READ_CHUNK = 8192;

// One manifest request. The object owns the request and the manifest bytes
// until it goes away; the bytes go first, then the request's handles.
class CManifestDownload {
public:
    CManifestDownload() = default;
    CManifestDownload(const CManifestDownload&) = delete;
    CManifestDownload& operator=(const CManifestDownload&) = delete;

    // Fetches the plain-HTTP `address` with a GET. `timeoutMs` bounds
    // connecting, sending and every wait for the server. True when exactly
    // the announced number of bytes (1 to MAX_MANIFEST_SIZE) arrived; the
    // HTTP status is not examined. Call once per object.
    bool Fetch(const wchar_t* address, DWORD timeoutMs);

    // The received bytes with a zero byte after them; null before a
    // successful Fetch.
    const char* Text() const { return m_body.get(); }
    DWORD Length() const { return m_length; }

private:
    bool ReadBody();

    CHttpGet m_request;
    std::unique_ptr<char[]> m_body;
    DWORD m_length = 0;
};
