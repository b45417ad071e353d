"""`publish check`: fetches the check address the way the checker does, then
the release it announces, and gives one verdict per step."""

import http.client
import os
import re
from urllib.parse import urljoin, urlsplit

import checker_rules
import release_signing

CHECK_PATH = "/go.php?type=check&update=Quorvel"
CHECK_AGENT = "Quorvel Checker"
RELEASE_AGENT = "hollow-brook Checker"
TIMEOUT_SECONDS = 30
MAX_REDIRECTS = 10
REDIRECTS = (301, 302, 303, 307, 308)


class Report:
    def __init__(self, out):
        self.out = out
        self.failed = False

    def ok(self, step, text):
        self.out.write("ok    %-15s %s\n" % (step, text))

    def note(self, step, text):
        self.out.write("note  %-15s %s\n" % (step, text))

    def fail(self, step, text):
        self.failed = True
        self.out.write("FAIL  %-15s %s\n" % (step, text))


def check_address(address):
    """The checker's check address on the host that `address` names (a host,
    host:port, or any address on that host)."""
    host = urlsplit(address).netloc if "://" in address else address.split("/", 1)[0]
    if not host:
        raise ValueError("no host in %r" % address)
    return "http://%s%s" % (host, CHECK_PATH)


def _proxy():
    # Windows' system proxy setting; Wine's WinINet takes it from http_proxy.
    value = os.environ.get("http_proxy") or os.environ.get("HTTP_PROXY")
    if not value:
        return None
    parts = urlsplit(value if "://" in value else "http://" + value)
    return parts.hostname, parts.port or 80


def _open(url, agent):
    """Sends a GET for `url`: (connection, response with its head read)."""
    parts = urlsplit(url)
    secure = parts.scheme.lower() == "https"
    default_port = 443 if secure else 80
    port = parts.port or default_port
    target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
    proxy = _proxy()
    connection_type = http.client.HTTPSConnection if secure else http.client.HTTPConnection
    if proxy and secure:
        connection = connection_type(proxy[0], proxy[1], timeout=TIMEOUT_SECONDS)
        connection.set_tunnel(parts.hostname, port)
    elif proxy:
        connection = connection_type(proxy[0], proxy[1], timeout=TIMEOUT_SECONDS)
        target = "http://%s%s%s" % (parts.hostname, "" if port == 80 else ":%d" % port, target)
    else:
        connection = connection_type(parts.hostname, port, timeout=TIMEOUT_SECONDS)
    host = parts.hostname if port == default_port else "%s:%d" % (parts.hostname, port)
    connection.putrequest("GET", target, skip_host=True, skip_accept_encoding=True)
    for name, value in (("Host", host), ("User-Agent", agent), ("Cache-Control", "no-cache"),
                        ("Pragma", "no-cache")):
        connection.putheader(name, value)
    connection.endheaders()
    return connection, connection.getresponse()


def _is_chunked(response):
    return "chunked" in (response.getheader("Transfer-Encoding") or "").lower()


def _wtoi(text):
    match = re.match(r"[ \t\n\v\f\r]*([+-]?[0-9]+)", text or "")
    return int(match.group(1)) if match else 0


def _read_exactly(response, length, sink):
    """Reads up to `length` body bytes into `sink`; returns how many came."""
    received = 0
    while received < length:
        chunk = response.read(min(64 * 1024, length - received))
        if not chunk:
            break
        sink(chunk)
        received += len(chunk)
    return received


def check_manifest(report, address, signed):
    """The check address, its answer and the manifest it serves. Returns the
    manifest's UpdateInfo, or None."""
    url = check_address(address)
    proxy = _proxy()
    report.ok("address", url + ("  (through the proxy %s:%d)" % proxy if proxy else ""))
    try:
        connection, response = _open(url, CHECK_AGENT)
    except (OSError, http.client.HTTPException) as error:
        report.fail("status", "no answer from %s: %s" % (url, error))
        return None
    if 200 <= response.status <= 299:
        report.ok("status", "%d %s" % (response.status, response.reason))
    else:
        report.fail("status", "%d %s: an error page is no manifest (the checker reads its body all the same)"
                    % (response.status, response.reason))

    length_text = response.getheader("Content-Length")
    body = bytearray()
    if _is_chunked(response):
        report.fail("content length", "the server answers chunked (Transfer-Encoding: chunked) and sends no "
                    "Content-Length: every checker skips the update silently. Send the manifest with a "
                    "Content-Length (in PHP, build it in a string and send header('Content-Length: ' . "
                    "strlen($manifest)) before it)")
        body += response.read()
    elif length_text is None:
        report.fail("content length", "the answer has no Content-Length: every checker skips the update silently")
        body += response.read()
    else:
        length = _wtoi(length_text)
        if not 1 <= length <= checker_rules.MAX_MANIFEST_SIZE:
            report.fail("content length", "%s; the checker takes 1 to %d bytes"
                        % (length_text, checker_rules.MAX_MANIFEST_SIZE))
            return None
        received = _read_exactly(response, length, body.extend)
        if received < length:
            report.fail("content length", "announced %d bytes, the connection ended after %d" % (length, received))
            return None
        report.ok("content length", "%d bytes" % length)
    connection.close()

    info, reason = checker_rules.verdict(bytes(body), signed)
    if info is None:
        report.fail("manifest", reason)
        return None
    version = info.version_text.decode("latin-1")
    report.ok("manifest", "%s %s%s, release %s" % (info.name, version,
                                                   " (test release %d)" % info.test_ver if info.test_ver else "",
                                                   info.file_url.strip(" ")))
    if info.test_ver:
        report.note("manifest", "test-ver is %d: this checker offers regular releases only" % info.test_ver)
    if any(v >= 100 for v in info.version[1:]):
        report.note("manifest", "a piece of 100 or more carries into the one before it: the checker ranks "
                    "2.0.150 above 2.1.0")
    return info


def check_release(report, info, public_key):
    """The release the manifest announces: its status, length, name and signature."""
    url = info.file_url.strip(" ")
    try:
        parts = urlsplit(url)
        if parts.scheme.lower() not in ("http", "https") or not parts.hostname:
            report.fail("release", "%r is not an http:// or https:// address; the checker fetches nothing" % url)
            return
        for _ in range(MAX_REDIRECTS + 1):
            connection, response = _open(url, RELEASE_AGENT)
            location = response.getheader("Location")
            if response.status not in REDIRECTS or not location:
                break
            connection.close()
            url = urljoin(url, location)
        else:
            report.fail("release", "more than %d redirections" % MAX_REDIRECTS)
            return
    except (OSError, http.client.HTTPException, ValueError) as error:
        report.fail("release", "%s: %s" % (url, error))
        return

    if not 200 <= response.status <= 299:
        report.fail("release status", "%d %s from %s: the checker keeps nothing" % (response.status, response.reason, url))
        connection.close()
        return
    report.ok("release status", "%d %s from %s" % (response.status, response.reason, url))
    name = checker_rules.file_name_from_address(url)
    if name:
        report.ok("file name", name)
    else:
        report.fail("file name", "the last piece of %s is not a usable file name; the checker keeps nothing" % url)

    length_text = response.getheader("Content-Length")
    if _is_chunked(response) or length_text is None:
        report.fail("release length", "no Content-Length (%s): the checker keeps nothing"
                    % ("chunked" if _is_chunked(response) else "none given"))
        connection.close()
        return
    if not re.fullmatch(r"[ \t\r\n]*\+?[0-9]+[ \t\r\n]*", length_text) or int(length_text) > checker_rules.INT_MAX:
        report.fail("release length", "Content-Length %r is not a count the checker takes" % length_text)
        connection.close()
        return
    length = int(length_text)
    digest = release_signing.message_hash(info.version_text)
    received = _read_exactly(response, length, digest.update)
    connection.close()
    if received < length:
        report.fail("release length", "announced %d bytes, the connection ended after %d" % (length, received))
        return
    report.ok("release length", "%d bytes" % length)
    if info.file_size and info.file_size != length:
        report.note("release length", "the manifest's size says %d" % info.file_size)

    signature = checker_rules.decode_signature(info.signature_text)
    if public_key is None:
        if signature is None:
            report.note("signature", "none in the manifest (a checker built with a release key offers nothing)")
        else:
            report.note("signature", "present, not checked: give the public key with --key")
        return
    if signature is None:
        return  # the manifest step has already said why
    if release_signing.verify_digest(public_key, digest.digest(), signature):
        report.ok("signature", "valid for %s %s under the given key"
                  % (name or "the release", info.version_text.decode("latin-1")))
    else:
        report.fail("signature", "does not match: the release, its version or the key is not the one signed")


def run(address, public_key, out):
    """Runs every step; True when none failed."""
    report = Report(out)
    try:
        info = check_manifest(report, address, signed=public_key is not None)
    except ValueError as error:
        report.fail("address", str(error))
        return False
    if info is not None:
        check_release(report, info, public_key)
    return not report.failed
