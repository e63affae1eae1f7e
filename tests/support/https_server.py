#!/usr/bin/env python3
"""A small HTTPS server for the HTTP client's and the updater's tests.

https_server.py CERT KEY ROOT [PORT]: serves on 127.0.0.1 at PORT (a free one when not given), prints the port on the first
line of standard output, and ends when standard input closes (so it never outlives its test).

Routes:
  /channel/bytes        200, every byte value 0..255 then CR LF CR LF; repeated and mixed-case
                        headers
  /channel/missing      404 Not Found
  /channel/redirect     302 to /channel/bytes
  /channel/slow         200 announcing 1,000,000 bytes, sends 1,000, then waits for the client
                        to go away
  /channel/big/N        200, N bytes of "b" with their length
  /channel/big-nolength/N  the same without a length (the connection closes at the end)
  /channel/keys         the file ROOT/keys.json (404 while there is none)
  /channel/manifest     the file ROOT/manifest.json, its X-Manifest-Signature the text of
                        ROOT/manifest.sig
  /updates/korvel/stable/latest.json   the file ROOT/latest.json
  /files/NAME           the file ROOT/NAME with its length
  /files-nolength/NAME  the same without a length (the connection closes at the end)
  /files-short/NAME     announces the full length, sends half and closes
  /files-held/NAME      announces the full length, sends half, and the rest once the file
                        ROOT/NAME.release exists (or two minutes have passed)

The path of every request is appended to ROOT/requests.log, one a line, once its answer has been
sent.
"""

import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[3]
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, headers=(), length=True):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length is True:
            self.send_header("Content-Length", str(len(body)))
        elif length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        self.close_connection = True

    def big(self, size, with_length):
        """size bytes, sent a piece at a time; the client may end the transfer early."""
        self.send_response(200)
        if with_length:
            self.send_header("Content-Length", str(size))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = b"b" * 65536
        try:
            while size > 0:
                self.wfile.write(piece[:size])
                size -= min(size, len(piece))
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            pass  # the client went away
        self.close_connection = True

    def file(self, prefix):
        name = os.path.basename(self.path[len(prefix):])
        with open(os.path.join(ROOT, name), "rb") as f:
            return f.read()

    def do_GET(self):
        try:
            self.answer(self.path)
        finally:
            with LOG_LOCK, open(os.path.join(ROOT, "requests.log"), "a") as log:
                log.write(self.path + "\n")

    def answer(self, path):
        if path == "/channel/bytes":
            self.send(200, bytes(range(256)) + b"\r\n\r\n",
                      [("X-Manifest-Signature", "hdr..sig"), ("x-dup", "one"),
                       ("X-Dup", "two"), ("Content-Type", "application/json")])
        elif path == "/channel/missing":
            self.send(404, b"nope")
        elif path == "/channel/redirect":
            self.send(302, b"", [("Location", "/channel/bytes")])
        elif path == "/channel/slow":
            self.send(200, b"s" * 1000, length=1000000)
            # Nothing more comes; the client ends the transfer (or a minute passes).
            self.connection.settimeout(60)
            try:
                self.connection.recv(1)
            except (OSError, ssl.SSLError):
                pass
        elif path.startswith(("/channel/big/", "/channel/big-nolength/")):
            self.big(int(path.rsplit("/", 1)[1]), with_length=path.startswith("/channel/big/"))
        elif path in ("/channel/keys", "/channel/manifest"):
            name = path.rsplit("/", 1)[1]
            if not os.path.exists(os.path.join(ROOT, name + ".json")):
                self.send(404, b"no " + name.encode())
                return
            with open(os.path.join(ROOT, name + ".json"), "rb") as f:
                body = f.read()
            headers = [("Content-Type", "application/json")]
            if name == "manifest":
                with open(os.path.join(ROOT, "manifest.sig")) as f:
                    headers.append(("X-Manifest-Signature", f.read().strip()))
            self.send(200, body, headers)
        elif path == "/updates/korvel/stable/latest.json":
            self.send(200, self.file("/updates/korvel/stable/"))
        elif path.startswith("/files/"):
            self.send(200, self.file("/files/"))
        elif path.startswith("/files-nolength/"):
            self.send(200, self.file("/files-nolength/"), length=None)
        elif path.startswith("/files-short/"):
            data = self.file("/files-short/")
            self.send(200, data[: len(data) // 2], length=len(data))
        elif path.startswith("/files-held/"):
            data = self.file("/files-held/")
            release = os.path.join(ROOT, os.path.basename(path) + ".release")
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            deadline = time.monotonic() + 120
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.wfile.write(data[len(data) // 2 :])
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send(404, b"no such route")


def main():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # until the test closes our input


if __name__ == "__main__":
    main()
