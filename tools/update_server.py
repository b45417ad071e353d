#!/usr/bin/env python3
"""A local update server for the demo and the benchmarks.

It listens on 127.0.0.1 only and is reached as the proxy of the program
under test (Wine takes http_proxy as the system proxy), so the program's own
addresses arrive unchanged as absolute request lines. It answers the manifest
request with a manifest announcing --version and the release file with
--release (bytes served as they are, optionally throttled so a person or a
screenshot can see the progress). With --manifest it serves that file as the
manifest instead, as written (one that tools/publish wrote, for instance).
Every request line and agent is appended to --log. It prints its port on the
first line of stdout and serves until killed.
"""
import argparse
import http.server
import os
import socketserver
import sys
import time
from urllib.parse import urlsplit

MANIFEST = """<?xml version="1.0" encoding="windows-1252"?>
<QuorvelNews>
  <product>
    <QuorvelPro latest-version="{version}" test-ver="0" name="{name}">
      <file size="{size}" bits="32">{url}</file>
    </QuorvelPro>
  </product>
</QuorvelNews>
"""


def make_handler(args):
    release_size = os.path.getsize(args.release)
    if args.manifest:
        with open(args.manifest, "rb") as f:
            manifest = f.read()
    else:
        manifest = MANIFEST.format(version=args.version, name=args.name, size=release_size,
                                   url=args.release_url).encode("cp1252")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            parts = urlsplit(self.path)
            path = parts.path + ("?" + parts.query if parts.query else "")
            if args.log:
                with open(args.log, "a") as log:
                    log.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))
            if path == "/go.php?type=check&update=Quorvel":
                self.send_bytes(manifest, "text/xml")
            elif self.path == args.release_url or path == urlsplit(args.release_url).path:
                self.send_file(args.release)
            else:
                self.send_error(404)

        def send_bytes(self, data, kind):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def send_file(self, name):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(release_size))
            self.end_headers()
            chunk = 64 * 1024
            started = time.monotonic()
            sent = 0
            with open(name, "rb") as f:
                while True:
                    data = f.read(chunk)
                    if not data:
                        break
                    try:
                        self.wfile.write(data)
                    except (BrokenPipeError, ConnectionResetError):
                        return
                    sent += len(data)
                    if args.rate:
                        ahead = sent / args.rate - (time.monotonic() - started)
                        if ahead > 0:
                            time.sleep(ahead)

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", default="9.1.0")
    parser.add_argument("--name", default="Quorvel")
    parser.add_argument("--release", required=True, help="file served as the release")
    parser.add_argument("--release-url", default="http://downloads.quorvel.example/files/QuorvelSetup.exe")
    parser.add_argument("--manifest", help="file served as the manifest, in place of one made from the options")
    parser.add_argument("--rate", type=float, default=0, help="bytes per second, 0 for unthrottled")
    parser.add_argument("--log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), make_handler(args))
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
