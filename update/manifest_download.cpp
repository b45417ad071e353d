#include "update/manifest_download.h"

#include <cstdlib>
#include <new>

#include "base/shared_string.h"

namespace {

void SetTimeouts(HINTERNET handle, DWORD timeoutMs) {
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options) InternetSetOptionW(handle, option, &timeoutMs, sizeof timeoutMs);
}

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
// check, and with it the whole process, for good. They are set on the
// internet handle, which Windows hands down to the connection and the
// request, and again on the connection: Wine's WinINet keeps only the
// connect time-out of an internet handle and takes the send and receive
// time-outs from the connection. That is why the request is made with
// InternetConnectW and HttpOpenRequestW rather than InternetOpenUrlW, which
// leaves no handle to set them on before it waits for the server.
bool CManifestDownload::SendRequest(const wchar_t* address, DWORD timeoutMs) {
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    wchar_t path[INTERNET_MAX_PATH_LENGTH + 1] = {};
    wchar_t query[INTERNET_MAX_PATH_LENGTH + 1] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH + 1;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = INTERNET_MAX_PATH_LENGTH + 1;
    parts.lpszExtraInfo = query;
    parts.dwExtraInfoLength = INTERNET_MAX_PATH_LENGTH + 1;
    if (!InternetCrackUrlW(address, 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTP) return false;

    m_internet.reset(InternetOpenW(kCheckAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!m_internet) return false;
    SetTimeouts(m_internet.get(), timeoutMs);

    m_connection.reset(
        InternetConnectW(m_internet.get(), host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!m_connection) return false;
    SetTimeouts(m_connection.get(), timeoutMs);

    // RELOAD: neither the local cache nor a proxy may hand us an old manifest.
    const CWideString target = CWideString(path) + query;
    m_request.reset(HttpOpenRequestW(m_connection.get(), L"GET", target, nullptr, nullptr, nullptr,
                                     INTERNET_FLAG_RELOAD, 0));
    if (!m_request) return false;
    return HttpSendRequestW(m_request.get(), nullptr, 0, nullptr, 0) != FALSE;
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
