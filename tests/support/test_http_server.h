#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1, started and stopped by a test.
// It answers every request through the test's handler, one response per
// connection, and records what it received. Used as the proxy that WinINet
// sends everything to (see UseProxy), so the program's own addresses, host
// names included, reach it unchanged as absolute request lines.

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
    std::string requestLine;  // as received
    std::string method;
    std::string url;          // absolute address, ":80" dropped ("http://host/path?q")
    std::string host;         // host of that address
    std::string pathAndQuery; // "/go.php?type=check&update=Quorvel"
    std::map<std::string, std::string> headers;  // names in lower case
    std::string Header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    enum class Length {
        Exact,    // Content-Length: body size
        Announce, // Content-Length: announcedLength (may differ from the body)
        Text,     // Content-Length: lengthText, as written
        None,     // no length; the body ends when the connection closes
        Chunked,  // Transfer-Encoding: chunked
    };
    Length length = Length::Exact;
    long long announcedLength = 0;
    std::string lengthText;

    // Stop sending after this many body bytes: then close, or, with
    // holdAfterCut, keep the connection open without a word until the gate
    // opens (OpenGate) or the server stops.
    size_t cutAfter = std::string::npos;
    bool holdAfterCut = false;
    // Accept the request and never answer (until the server stops).
    bool stall = false;

    static HttpResponse Ok(std::string body, std::string contentType = "application/octet-stream");
    static HttpResponse Status(int status, std::string reason, std::string body = "");
    static HttpResponse Redirect(const std::string& location);
    // Accepts the request and never answers.
    static HttpResponse Stalled();

    // Copies with one thing changed, so a table of cases reads as what
    // differs between them.
    HttpResponse WithLength(Length how) const;
    // Content-Length: `bytes`, whatever the body holds.
    HttpResponse AnnouncingLength(long long bytes) const;
    // Content-Length: `text`, as written.
    HttpResponse WithLengthText(std::string text) const;
    // Sends the head and `bytes` of the body, then closes.
    HttpResponse CutAfter(size_t bytes) const;
    // Sends the head and `bytes` of the body, then holds the rest back until
    // the gate opens (OpenGate) or the server stops: the client acts while
    // its transfer is surely under way.
    HttpResponse HeldAfter(size_t bytes) const;
};

// An address where nothing listens: a loopback port that a server of ours
// had until it stopped, so a connection is refused at once.
std::string AddressWithNoServer();

// `size` bytes that differ from their neighbours at every offset, so a piece
// lost, repeated or moved shows in a comparison.
std::string PatternBytes(size_t size, unsigned seed = 1);

class TestHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Address() const;  // "http://127.0.0.1:<port>"

    std::vector<HttpRequest> Requests() const;
    size_t RequestCount() const;
    // Lets responses held with holdAfterCut send the rest of their body.
    void OpenGate();
    // Connections accepted and not yet closed by the client (stalled ones
    // stay open until the server stops).
    size_t OpenConnectionCount() const;
    // Waits until every connection has been closed by the client, or the
    // time-out: how a test sees that the program closed its handles.
    bool WaitForConnectionsClosed(DWORD timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(SOCKET client);

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    HANDLE m_stopEvent;
    HANDLE m_gateEvent;
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_clients;
    std::vector<SOCKET> m_openSockets;
    std::vector<HttpRequest> m_requests;
};

// A handler that answers every request with `response`.
TestHttpServer::Handler AnswerEveryRequest(HttpResponse response);

// Points WinINet's system proxy setting of this process at `address` for
// plain HTTP, for as long as the object lives.
class UseProxy {
public:
    explicit UseProxy(const std::string& address);
    ~UseProxy();
    UseProxy(const UseProxy&) = delete;
    UseProxy& operator=(const UseProxy&) = delete;
};
