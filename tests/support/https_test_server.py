#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the tests of the HTTPS client and the cloud client.

Usage: https_test_server.py CERT KEY REPLIES LOG

Serves GET and POST requests over TLS with CERT/KEY on a free port of 127.0.0.1, and the same
replies over plain HTTP on a second free port (so a test can tell that nothing went there), and
prints "PORT=<https port> PLAIN=<http port>" once both listen. Each request is appended to LOG as
one JSON line {"scheme": ..., "method": ..., "path": ..., "body": ...} (the body decoded as UTF-8).

The reply is read from REPLIES, a JSON object read afresh for every request: its member named
after the method and the whole path ("HEAD /a/b"), else after the whole path, else after the last path segment (the API name), else "*", else "Success".
A reply is a text (the body, status 200) or an object with any of:
  status       the HTTP status (200)
  body         the body text ("")
  base64       the body as base64 (binary bodies), in place of body
  repeat       the body is sent this many times over (1)
  headers      more response headers, {"Location": "..."}
  length       the Content-Length to announce (the body's length); with a longer value the
               connection is closed after the body, a reply cut short
  delay        seconds to wait before answering at all
  stall        seconds to wait after the headers, before the body
  chunk        send the body in pieces of this many bytes ...
  chunk_delay  ... with this many seconds between them
  endless      true: no Content-Length, and the body is sent over and over until the client
               goes away
"""
import base64
import http.server
import json
import socket
import ssl
import sys
import threading
import time


def main():
    cert, key, replies_path, log_path = sys.argv[1:5]
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        scheme = "https"

        def log_message(self, *args):
            pass

        def do_GET(self):
            self.answer()

        def do_POST(self):
            self.answer()

        def do_HEAD(self):
            self.answer()

        def answer(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            api = self.path.rstrip("/").rsplit("/", 1)[-1]
            with lock:
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps({"scheme": self.scheme, "method": self.command,
                                          "path": self.path, "body": body}) + "\n")
                try:
                    with open(replies_path, encoding="utf-8") as f:
                        replies = json.load(f)
                except (OSError, ValueError):
                    replies = {}
            reply = replies.get(self.command + " " + self.path,
                                replies.get(self.path, replies.get(api, replies.get("*", "Success"))))
            if not isinstance(reply, dict):
                reply = {"body": reply}
            if "base64" in reply:
                data = base64.b64decode(reply["base64"]) * int(reply.get("repeat", 1))
            else:
                data = reply.get("body", "").encode("utf-8") * int(reply.get("repeat", 1))
            announced = int(reply.get("length", len(data)))
            time.sleep(float(reply.get("delay", 0)))
            self.send_response(int(reply.get("status", 200)))
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            if reply.get("endless"):
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                if self.command == "HEAD":
                    return
                piece = (data or b"x") * max(1, 65536 // max(len(data), 1))
                try:
                    while True:
                        self.wfile.write(piece)
                except (ConnectionError, ssl.SSLError, OSError):
                    return
            self.send_header("Content-Length", str(announced))
            for name, value in reply.get("headers", {}).items():
                self.send_header(name, value)
            self.end_headers()
            self.wfile.flush()
            if self.command == "HEAD":
                return
            time.sleep(float(reply.get("stall", 0)))
            chunk = int(reply.get("chunk", 0)) or max(len(data), 1)
            for start in range(0, len(data), chunk):
                self.wfile.write(data[start:start + chunk])
                self.wfile.flush()
                time.sleep(float(reply.get("chunk_delay", 0)))
            if announced != len(data):
                self.close_connection = True

    class PlainHandler(Handler):
        scheme = "http"

    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            # A client that gave up (a time-out, a stop, a refused certificate) is what the
            # tests provoke; only other errors are worth a trace.
            if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, socket.timeout)):
                super().handle_error(request, client_address)

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    plain = Server(("127.0.0.1", 0), PlainHandler)
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    print("PORT=%d PLAIN=%d" % (server.server_address[1], plain.server_address[1]), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
