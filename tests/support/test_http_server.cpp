/*
 * Runs a loopback HTTP server for tests. The constructor binds a free port and starts an accept
 * thread, which starts one thread per connection to run Serve. Serve reads the request head,
 * parses it into an HttpRequest and records it under m_mutex. It then asks the handler for an
 * HttpResponse and writes it out, shaped by the response's length mode, cut point, hold flag and
 * stall flag. Two manual-reset events coordinate the threads: the stop event ends stalls and holds
 * when the server is destroyed, and the gate event releases held bodies. UseProxy sets http_proxy
 * in each environment copy the process keeps.
 */
#include "tests/support/test_http_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/window_wait.h"

namespace {

struct WinsockStartup {
    // Built as a function-level static in the constructor, so Winsock is started once per process,
    // before the first socket is made.
    WinsockStartup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

std::string Lower(std::string text) {
    // The char goes through unsigned char because tolower on a negative value is undefined.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        // Each send is capped at 64 KiB so the size fits in an int; partial sends advance the
        // pointer, and the loop continues.
        const int sent = send(s, data, static_cast<int>(std::min<size_t>(size, 65536)), 0);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ParseRequest(const std::string& head, HttpRequest& request) {
    const size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    const size_t sp1 = request.requestLine.find(' ');
    // The method comes before the first space and the target lies between the first and last
    // spaces; a line with only one space gives sp2 == sp1 and is rejected.
    const size_t sp2 = request.requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return false;
    request.method = request.requestLine.substr(0, sp1);
    std::string target = request.requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        const size_t end = head.find("\r\n", pos);
        const std::string line = head.substr(pos, end - pos);
        pos = end == std::string::npos ? head.size() : end + 2;
        const size_t colon = line.find(':');
        // Lines without a colon, such as the blank line that ends the head, are skipped.
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // Names are lower-cased so Header lookups ignore case; only leading spaces are trimmed
        // from values, and a repeated header keeps its last value.
        request.headers[Lower(line.substr(0, colon))] = value;
    }
    if (target.rfind("http://", 0) == 0) {
        const size_t slash = target.find('/', 7);
        std::string host = target.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
        // Only the default port is dropped; "h:8080" keeps its port, so url can be matched exactly
        // against routed addresses.
        if (host.size() > 3 && host.compare(host.size() - 3, 3, ":80") == 0) host.resize(host.size() - 3);
        request.host = host;
        request.pathAndQuery = slash == std::string::npos ? "/" : target.substr(slash);
    } else {
        // An origin-form target such as "/a" takes its host from the Host header, including any
        // port.
        request.host = request.Header("host");
        request.pathAndQuery = target;
    }
    request.url = "http://" + request.host + request.pathAndQuery;
    return true;
}

}  // namespace

std::string HttpRequest::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

HttpResponse HttpResponse::Ok(std::string body, std::string contentType) {
    HttpResponse r;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

HttpResponse HttpResponse::Status(int status, std::string reason, std::string body) {
    HttpResponse r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "text/html");
    return r;
}

HttpResponse HttpResponse::Redirect(const std::string& location) {
    // A redirect has an empty body and keeps Status's text/html Content-Type; Location is appended
    // after it.
    HttpResponse r = Status(302, "Found");
    r.headers.emplace_back("Location", location);
    return r;
}

HttpResponse HttpResponse::Stalled() {
    HttpResponse r;
    r.stall = true;
    return r;
}

HttpResponse HttpResponse::WithLength(Length how) const {
    // Each builder copies *this and changes one field, so a base response stays reusable across
    // cases.
    HttpResponse r = *this;
    r.length = how;
    return r;
}

HttpResponse HttpResponse::AnnouncingLength(long long bytes) const {
    HttpResponse r = WithLength(Length::Announce);
    r.announcedLength = bytes;
    return r;
}

HttpResponse HttpResponse::WithLengthText(std::string text) const {
    HttpResponse r = WithLength(Length::Text);
    r.lengthText = std::move(text);
    return r;
}

HttpResponse HttpResponse::CutAfter(size_t bytes) const {
    HttpResponse r = *this;
    r.cutAfter = bytes;
    // The hold flag is reset here, so CutAfter on a response built by HeldAfter closes plainly.
    r.holdAfterCut = false;
    return r;
}

HttpResponse HttpResponse::HeldAfter(size_t bytes) const {
    HttpResponse r = CutAfter(bytes);
    r.holdAfterCut = true;
    return r;
}

std::string AddressWithNoServer() {
    // The temporary server is destroyed on return, which closes its listener, so connecting to
    // that port is refused unless the system hands the port out again.
    TestHttpServer gone([](const HttpRequest&) { return HttpResponse::Status(500, "Unused"); });
    return gone.Address();
}

TestHttpServer::Handler AnswerEveryRequest(HttpResponse response) {
    // The response is captured by value, and each call returns a copy of it.
    return [response](const HttpRequest&) { return response; };
}

std::string PatternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // With seed 1, bytes 0, 1 and 2 are 7, 138 and 13 (269 & 0xFF). Because 131 is odd, any 256
    // consecutive offsets get distinct values, and i >> 10 shifts the pattern every 1024 bytes.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 10)) & 0xFF);
    return bytes;
}

TestHttpServer::TestHttpServer(Handler handler) : m_handler(std::move(handler)) {
    static WinsockStartup startup;
    // The events are manual-reset, so once set they release every waiting thread and every later
    // wait.
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_gateEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reads back the one it chose.
    address.sin_port = 0;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 16);
    int size = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // The accept thread starts last, after the listener and m_port are ready, since AcceptLoop
    // uses them at once.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    // The stop event is set first so stalled and held Serve threads and AcceptLoop see it. Closing
    // the listener makes a blocked accept return INVALID_SOCKET. Joining the accept thread before
    // swapping m_clients ensures no thread is added afterwards.
    SetEvent(m_stopEvent);
    closesocket(m_listener);
    m_acceptThread.join();
    std::vector<std::thread> clients;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // shutdown unblocks Serve threads waiting in recv without closing sockets that Serve
        // closes itself.
        for (SOCKET s : m_openSockets) shutdown(s, SD_BOTH);
        clients.swap(m_clients);
    }
    // Threads are joined outside the lock, because Serve takes m_mutex at its end.
    for (std::thread& t : clients) t.join();
    CloseHandle(m_stopEvent);
    CloseHandle(m_gateEvent);
}

std::string TestHttpServer::Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<HttpRequest> TestHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t TestHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

void TestHttpServer::OpenGate() { SetEvent(m_gateEvent); }

size_t TestHttpServer::OpenConnectionCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openSockets.size();
}

bool TestHttpServer::WaitForConnectionsClosed(DWORD timeoutMs) const {
    // Polls OpenConnectionCount through WaitUntil until it reaches zero or the time runs out.
    return WaitUntil([this] { return OpenConnectionCount() == 0; }, timeoutMs);
}

void TestHttpServer::AcceptLoop() {
    for (;;) {
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the mutex, so a connection accepted while the destructor runs is closed
        // instead of adding a thread after m_clients was swapped out.
        if (WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) {
            closesocket(client);
            return;
        }
        m_openSockets.push_back(client);
        m_clients.emplace_back([this, client] { Serve(client); });
    }
}

void TestHttpServer::Serve(SOCKET client) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head; any body bytes arriving in the same reads
    // stay in head, and the body is not read further.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    HttpRequest request;
    // A connection that closes or fails before a complete, parsable head gets no answer and is not
    // recorded.
    const bool parsed = head.find("\r\n\r\n") != std::string::npos && ParseRequest(head, request);
    HttpResponse response;
    if (parsed) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The request is recorded before the handler runs, so a test sees it even while the
            // response stalls.
            m_requests.push_back(request);
        }
        response = m_handler(request);
    }
    if (parsed && response.stall) {
        // A stalled connection stays open and silent until the destructor sets the stop event.
        WaitForSingleObject(m_stopEvent, INFINITE);
    } else if (parsed) {
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
        for (const auto& h : response.headers) out += h.first + ": " + h.second + "\r\n";
        switch (response.length) {
        case HttpResponse::Length::Exact: out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n"; break;
        // The announced length may differ from the body actually sent, so a client can be shown a
        // short or long transfer.
        case HttpResponse::Length::Announce: out += "Content-Length: " + std::to_string(response.announcedLength) + "\r\n"; break;
        case HttpResponse::Length::Text: out += "Content-Length: " + response.lengthText + "\r\n"; break;
        case HttpResponse::Length::None: break;
        case HttpResponse::Length::Chunked: out += "Transfer-Encoding: chunked\r\n"; break;
        }
        // One response per connection, so every reply says it closes.
        out += "Connection: close\r\n\r\n";
        std::string body = response.body;
        if (response.length == HttpResponse::Length::Chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", body.size());
            // The whole body goes as one chunk followed by the zero chunk; for example, 300 bytes
            // become "12c\r\n", the body, then "\r\n0\r\n\r\n".
            body = body.empty() ? std::string("0\r\n\r\n") : size + body + "\r\n0\r\n\r\n";
        }
        // cutAfter defaults to npos, so min keeps the whole body; for chunked replies the cut
        // counts the framing bytes too.
        const size_t cut = std::min(response.cutAfter, body.size());
        bool ok = SendAll(client, out.data(), out.size()) && SendAll(client, body.data(), cut);
        // The hold applies only when bytes were actually held back. The rest is sent only when the
        // gate, index 0, fires; the stop event ends the wait without sending.
        if (ok && cut < body.size() && response.holdAfterCut) {
            HANDLE events[2] = {m_gateEvent, m_stopEvent};
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0)
                SendAll(client, body.data() + cut, body.size() - cut);
        }
        // The half-close marks the end of a body sent with Length::None.
        shutdown(client, SD_SEND);
        // Drain until the client closes, so it sees the whole reply.
        while (recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The socket is removed under the lock, which is how OpenConnectionCount falls once the client
    // has closed.
    m_openSockets.erase(std::remove(m_openSockets.begin(), m_openSockets.end(), client), m_openSockets.end());
    closesocket(client);
}

namespace {

// Wine's WinINet reads http_proxy with ucrtbase's getenv, whose copy of the
// environment is taken at its first use and never again from the process's
// block: without this, every proxy after the first of a process would be
// ignored and requests would go to a server that has gone.
void SetUcrtEnvironment(const char* name, const char* value) {
    // Does nothing unless ucrtbase.dll is already loaded in the process.
    HMODULE ucrt = GetModuleHandleW(L"ucrtbase.dll");
    if (!ucrt) return;
    using PutEnv = int(__cdecl*)(const char*, const char*);
    FARPROC put = GetProcAddress(ucrt, "_putenv_s");
    // The FARPROC is cast through void (*)() to call it with _putenv_s's signature.
    if (put) reinterpret_cast<PutEnv>(reinterpret_cast<void (*)()>(put))(name, value);
}

}  // namespace

UseProxy::UseProxy(const std::string& address) {
    // The variable is set in three places: the process environment block, which started programs
    // inherit; this CRT's copy through _putenv_s; and ucrtbase's own copy.
    SetEnvironmentVariableA("http_proxy", address.c_str());
    _putenv_s("http_proxy", address.c_str());
    SetUcrtEnvironment("http_proxy", address.c_str());
}

UseProxy::~UseProxy() {
    SetEnvironmentVariableA("http_proxy", nullptr);
    // With an empty value, _putenv_s removes the variable from that CRT's environment.
    _putenv_s("http_proxy", "");
    SetUcrtEnvironment("http_proxy", "");
}
