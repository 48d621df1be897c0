#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the cloud client tests.

Usage: https_test_server.py CERT KEY REPLIES LOG

Serves POST requests over TLS with CERT/KEY on a free port of 127.0.0.1 and prints "PORT=<n>"
once it listens. Each request is appended to LOG as one JSON line {"path": ..., "body": ...}
(the body decoded as UTF-8). The reply body is read from REPLIES, a JSON object read afresh for
every request: its member named after the last path segment (the API name), else "*", else
"Success". A reply given as an object {"status": n, "body": text} answers with that HTTP status.
"""
import http.server
import json
import ssl
import sys
import threading


def main():
    cert, key, replies_path, log_path = sys.argv[1:5]
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8")
            api = self.path.rstrip("/").rsplit("/", 1)[-1]
            with lock:
                with open(log_path, "a", encoding="utf-8") as log:
                    log.write(json.dumps({"path": self.path, "body": body}) + "\n")
                try:
                    with open(replies_path, encoding="utf-8") as f:
                        replies = json.load(f)
                except (OSError, ValueError):
                    replies = {}
            reply = replies.get(api, replies.get("*", "Success"))
            status = 200
            if isinstance(reply, dict):
                status = int(reply.get("status", 200))
                reply = reply.get("body", "")
            data = reply.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT=%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
