/*
 * Scripts the update service as a table that maps absolute addresses to responses. A mutex guards
 * the table because the server's connection threads read it through Answer while the test writes
 * routes. The constructor builds the HTTP server with Answer as its handler, then points the proxy
 * at the server's address.
 */
#include "tests/support/update_server.h"

#include <gtest/gtest.h>

const char kCheckUrl[] = "http://updates.quorvel.example/go.php?type=check&update=Quorvel";
const char kReleaseUrl[] = "http://downloads.quorvel.example/files/QuorvelSetup.exe";
const char kCheckUserAgent[] = "Quorvel Checker";
const char kDownloadUserAgent[] = "hollow-brook Checker";

void ExpectCheckRequest(const HttpRequest& request) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, kCheckUrl);
    EXPECT_EQ(request.host, "updates.quorvel.example");
    EXPECT_EQ(request.pathAndQuery, "/go.php?type=check&update=Quorvel");
    EXPECT_EQ(request.Header("user-agent"), kCheckUserAgent);
}

std::string UpdateManifest(const std::string& version, const std::string& fileUrl, const std::string& name,
                           const std::string& signature) {
    // The attribute is added only when a signature is given, so an unsigned manifest has no
    // signature attribute at all.
    const std::string signatureAttribute = signature.empty() ? "" : " signature=\"" + signature + "\"";
    return "<?xml version=\"1.0\"?>\n<QuorvelNews><product><QuorvelPro latest-version=\"" + version + "\" name=\"" +
           name + "\"><file size=\"1\"" + signatureAttribute + ">" + fileUrl +
           "</file></QuorvelPro></product></QuorvelNews>";
}

// Member order matters. m_mutex and m_routes exist before m_http starts threads that call Answer,
// and m_http exists before m_proxy reads its address. On destruction, the proxy goes first and
// m_http joins its threads before the table is destroyed.
ScriptedUpdateServer::ScriptedUpdateServer()
    : m_http([this](const HttpRequest& request) { return Answer(request); }), m_proxy(m_http.Address()) {}

void ScriptedUpdateServer::Announce(const std::string& version, const std::string& signature) {
    Route(kCheckUrl, HttpResponse::Ok(UpdateManifest(version, kReleaseUrl, "Quorvel Pro", signature), "text/xml"));
}

void ScriptedUpdateServer::Route(const std::string& url, HttpResponse response) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second route for the same address replaces the first.
    m_routes[url] = std::move(response);
}

HttpResponse ScriptedUpdateServer::Answer(const HttpRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto route = m_routes.find(request.url);
    // A copy is returned under the lock, so Route can change the table while that response is
    // being sent.
    if (route != m_routes.end()) return route->second;
    return HttpResponse::Status(404, "Not Found", "<html>not here</html>");
}
