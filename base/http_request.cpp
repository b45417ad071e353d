#include "base/http_request.h"

#include <cwchar>

namespace {

// The time-outs go on every handle on the way: Windows hands those of the
// internet handle down to the connection and the request, but Wine's WinINet
// keeps only the connect time-out of an internet handle and takes send and
// receive time-outs from the connection. InternetOpenUrlW would leave no
// handle to set them on before it waits for the server, so the request is
// made in its three steps.
void SetTimeouts(HINTERNET handle, DWORD timeoutMs) {
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options) InternetSetOptionW(handle, option, &timeoutMs, sizeof timeoutMs);
}

}  // namespace

bool CHttpGet::Open(const wchar_t* agent, const wchar_t* address, DWORD flags, DWORD timeoutMs) {
    m_internet.reset(InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!m_internet) return false;
    SetTimeouts(m_internet.get(), timeoutMs);
    return Send(address, flags, timeoutMs);
}

bool CHttpGet::Send(const wchar_t* address, DWORD flags, DWORD timeoutMs) {
    wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    wchar_t user[INTERNET_MAX_USER_NAME_LENGTH + 1] = {};
    wchar_t password[INTERNET_MAX_PASSWORD_LENGTH + 1] = {};
    wchar_t path[INTERNET_MAX_PATH_LENGTH + 1] = {};
    wchar_t extra[INTERNET_MAX_PATH_LENGTH + 1] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH + 1;
    parts.lpszUserName = user;
    parts.dwUserNameLength = INTERNET_MAX_USER_NAME_LENGTH + 1;
    parts.lpszPassword = password;
    parts.dwPasswordLength = INTERNET_MAX_PASSWORD_LENGTH + 1;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = INTERNET_MAX_PATH_LENGTH + 1;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = INTERNET_MAX_PATH_LENGTH + 1;
    if (!InternetCrackUrlW(address, 0, 0, &parts) || !host[0]) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    // The fragment belongs to the reader of the address, never to the server.
    if (wchar_t* fragment = wcschr(extra, L'#')) *fragment = 0;

    m_connection.reset(InternetConnectW(m_internet.get(), host, parts.nPort, user[0] ? user : nullptr,
                                        password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!m_connection) return false;
    SetTimeouts(m_connection.get(), timeoutMs);

    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    const CWideString target = CWideString(path[0] ? path : L"/") + extra;
    m_request.reset(HttpOpenRequestW(m_connection.get(), L"GET", target, nullptr, nullptr, nullptr, flags, 0));
    if (!m_request) return false;
    SetTimeouts(m_request.get(), timeoutMs);
    return HttpSendRequestW(m_request.get(), nullptr, 0, nullptr, 0) != FALSE;
}

DWORD CHttpGet::StatusCode() const {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(m_request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

bool CHttpGet::ContentLengthText(wchar_t (&text)[kLengthTextUnits]) const {
    // Zeroed first, so whatever fits stays terminated.
    for (wchar_t& unit : text) unit = 0;
    DWORD size = sizeof text;
    return HttpQueryInfoW(m_request.get(), HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr) != FALSE;
}

CWideString CHttpGet::FinalAddress() const {
    wchar_t address[kAddressBytes / sizeof(wchar_t)] = {};
    DWORD size = sizeof address;
    if (!InternetQueryOptionW(m_request.get(), INTERNET_OPTION_URL, address, &size)) return CWideString();
    return address;
}

bool CHttpGet::Read(void* buffer, DWORD most, DWORD& got) {
    got = 0;
    return InternetReadFile(m_request.get(), buffer, most, &got) != FALSE;
}
