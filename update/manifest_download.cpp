#include "update/manifest_download.h"

#include <cstdlib>
#include <new>

#include "base/http_get.h"

namespace {

// The announced body length, or 0 when there is none or it cannot be read.
DWORD QueryContentLength(HINTERNET request) {
    // 64 zeroed bytes: a length text that does not fit fails the query, and
    // whatever fits stays terminated.
    wchar_t text[32] = {};
    DWORD size = sizeof text;
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return 0;
    const int length = _wtoi(text);
    return length > 0 ? static_cast<DWORD>(length) : 0;
}

}  // namespace

bool CManifestDownload::Fetch(const wchar_t* address, DWORD timeoutMs) {
    if (!SendRequest(address, timeoutMs)) return false;

    const DWORD length = QueryContentLength(m_request.get());
    if (length < 1 || length > MAX_MANIFEST_SIZE) return false;

    m_body.reset(new (std::nothrow) char[length + 1]);
    if (!m_body) return false;
    m_length = length;
    if (!ReadBody()) {
        m_body.reset();
        m_length = 0;
        return false;
    }
    m_body[length] = 0;
    return true;
}

// Without time-outs a server that accepts and never answers would hold the
// check, and with it the whole process, for good.
bool CManifestDownload::SendRequest(const wchar_t* address, DWORD timeoutMs) {
    m_internet.reset(InternetOpenW(kCheckAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!m_internet) return false;
    SetInternetTimeouts(m_internet.get(), timeoutMs);
    // RELOAD: neither the local cache nor a proxy may hand us an old manifest.
    return SendHttpGet(m_internet.get(), address, INTERNET_FLAG_RELOAD, timeoutMs, m_connection, m_request);
}

// Reads exactly m_length bytes. Never asks for more than is missing: bytes
// past the announced length are not the manifest's and are left unread.
bool CManifestDownload::ReadBody() {
    DWORD received = 0;
    while (received < m_length) {
        const DWORD missing = m_length - received;
        const DWORD want = missing < MANIFEST_READ_CHUNK ? missing : MANIFEST_READ_CHUNK;
        DWORD got = 0;
        if (!InternetReadFile(m_request.get(), m_body.get() + received, want, &got) || got == 0) return false;
        received += got;
    }
    return true;
}
