/*
 * Sends one GET through WinINet in three steps, so time-outs sit on each handle before any wait.
 * The address is split into parts, a connection is opened to its host and port, then a request for
 * its path and query is opened and sent.
 */
#include "base/http_get.h"

#include <cwchar>

#include "base/shared_string.h"

void SetInternetTimeouts(HINTERNET handle, DWORD timeoutMs) {
    const DWORD options[] = {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                             INTERNET_OPTION_RECEIVE_TIMEOUT};
    for (DWORD option : options) InternetSetOptionW(handle, option, &timeoutMs, sizeof timeoutMs);
}

bool SendHttpGet(HINTERNET internet, const wchar_t* address, DWORD flags, DWORD timeoutMs,
                 CInternetHandle& connection, CInternetHandle& request) {
    // Each part gets a buffer one unit past its largest length. The length fields give
    // InternetCrackUrlW that room, so it copies each part out with its terminator.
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

    // An empty user or password goes as null, so no credentials are sent for an address without
    // them.
    connection.reset(InternetConnectW(internet, host, parts.nPort, user[0] ? user : nullptr,
                                      password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return false;
    SetInternetTimeouts(connection.get(), timeoutMs);

    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    const CWideString target = CWideString(path[0] ? path : L"/") + extra;
    request.reset(HttpOpenRequestW(connection.get(), L"GET", target, nullptr, nullptr, nullptr, flags, 0));
    if (!request) return false;
    SetInternetTimeouts(request.get(), timeoutMs);
    return HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0) != FALSE;
}
