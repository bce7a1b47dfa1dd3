#!/usr/bin/env python3
"""A small HTTP/1.1 server for the client's request tests.

Listens on 127.0.0.1 on a free port, prints the port on its first line, serves the paths
below and stops on /quit or after 60 seconds, whichever comes first.
"""
import http.server
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/plain":
            self.reply(200, b"hello, plain", [("X-Request-Id", "   abc-123  "), ("X-Time", "10:20:30"),
                                              ("X-Twice", "one"), ("X-Twice", "two")])
        elif self.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"first part, ", b"second part, ", b"last"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif self.path == "/redirect":
            self.reply(302, b"", [("Location", "/plain")])
        elif self.path == "/redirect-ftp":
            self.reply(302, b"", [("Location", "ftp://127.0.0.1:%d/plain" % self.server.server_port)])
        elif self.path == "/missing":
            self.reply(404, b"no such page", [("X-Why", "gone")])
        elif self.path == "/slow":
            time.sleep(10)
            self.reply(200, b"late")
        elif self.path == "/quit":
            self.reply(200, b"bye")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        else:
            self.reply(400, b"unknown path")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        text = "%s %s %s %s %s" % (self.command, self.path, self.headers.get("X-Token", ""),
                                   self.headers.get("User-Agent", ""), body.decode())
        self.reply(200, text.encode())


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_port, flush=True)
    timer = threading.Timer(60, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
