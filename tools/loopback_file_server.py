#!/usr/bin/env python3
"""Serves the files of one folder over HTTP on 127.0.0.1 for benchmarks.

    loopback_file_server.py FOLDER

Picks a free port, prints it on the first line of its output, and serves
until it is stopped. Every answer carries a Content-Length."""

import functools
import http.server
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: loopback_file_server.py FOLDER")
    handler = functools.partial(QuietHandler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
