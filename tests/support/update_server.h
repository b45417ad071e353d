#pragma once
// The update server as the program meets it: a scripted loopback server set
// as WinINet's proxy for as long as the object lives, so the program's own
// addresses reach it unchanged. Every address answers 404 until a test gives
// it a response; Announce makes the check address answer with a manifest.
// Programs started while it lives inherit the proxy.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/test_http_server.h"

// The manifest request every check makes.
extern const char kCheckUrl[];
// The release address that Announce's manifests name.
extern const char kReleaseUrl[];
// How the program names itself: the manifest request and the release
// download each carry their own User-Agent.
extern const char kCheckUserAgent[];
extern const char kDownloadUserAgent[];

// What every manifest request looks like on the wire, whoever makes it.
void ExpectCheckRequest(const HttpRequest& request);

// A manifest announcing the regular release `version` ("3.2.0") of `name`,
// to be fetched from `fileUrl`, with `signature` as the file's signature
// attribute unless it is empty.
std::string UpdateManifest(const std::string& version, const std::string& fileUrl = kReleaseUrl,
                           const std::string& name = "Quorvel Pro", const std::string& signature = "");

class ScriptedUpdateServer {
public:
    ScriptedUpdateServer();
    ScriptedUpdateServer(const ScriptedUpdateServer&) = delete;
    ScriptedUpdateServer& operator=(const ScriptedUpdateServer&) = delete;

    // The check address answers with UpdateManifest(version), signed with
    // `signature` when one is given.
    void Announce(const std::string& version, const std::string& signature = "");
    // `url` (absolute, without ":80") answers with `response`.
    void Route(const std::string& url, HttpResponse response);

    std::vector<HttpRequest> Requests() const { return m_http.Requests(); }
    size_t RequestCount() const { return m_http.RequestCount(); }
    // Lets responses held with HeldAfter send the rest of their body.
    void OpenGate() { m_http.OpenGate(); }

private:
    HttpResponse Answer(const HttpRequest& request);

    mutable std::mutex m_mutex;
    std::map<std::string, HttpResponse> m_routes;
    TestHttpServer m_http;
    UseProxy m_proxy;
};
