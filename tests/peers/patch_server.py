#!/usr/bin/env python3
"""An HTTPS server of patch files for the launcher's download tests.

Serves the files of --root over TLS (--cert and --key, a certificate the test's own CA signed)
on 127.0.0.1, prints "PORT <n>" and then "GET <path>" for every request, and stops after
--lifetime seconds. The first part of a path says how a file is answered; the rest names it:

  /ok/<file>         the file with its Content-Length
  /short/<file>      Content-Length of the whole file, half of it, then the connection closes
  /nolength/<file>   no Content-Length; the end of the connection ends the file
  /zero/<file>       Content-Length 0
  /slow/<file>       the file in 64 KiB pieces 250 ms apart
  /corrupt/<file>    the file with one byte changed
  /redirect/<file>   302 to /ok/<file> on this server
  /tohttp/<file>     302 to http://127.0.0.1:<port>/ok/<file>
  /missing/<file>    404
  /refused/<file>    400 with a Location of /ok/<file> and a page (not a redirect: never followed)
  /emptylocation/<file>  302 with an empty Location and a page (nowhere to go: the final reply)

A signature "<file>.sig" is answered whole whatever the mode, except under /missing/ and
/unsigned/ (404; /unsigned/<file> itself is answered as /ok/).
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        print("GET %s" % self.path, flush=True)
        parts = self.path.lstrip("/").split("/", 1)
        if len(parts) != 2 or "/" in parts[1] or parts[1].startswith("."):
            return self.status(404)
        mode, name = parts
        path = os.path.join(self.server.root, name)
        if name.endswith(".sig"):
            if mode in ("missing", "unsigned") or not os.path.isfile(path):
                return self.status(404)
            return self.whole(open(path, "rb").read())
        if mode == "missing" or not os.path.isfile(path):
            return self.status(404)
        data = open(path, "rb").read()
        if mode in ("ok", "unsigned"):
            return self.whole(data)
        if mode == "corrupt":
            return self.whole(data[:-1] + bytes([data[-1] ^ 0x55]))
        if mode == "short":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        if mode == "zero":
            return self.whole(b"")
        if mode == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for at in range(0, len(data), 65536):
                self.wfile.write(data[at:at + 65536])
                self.wfile.flush()
                time.sleep(0.25)
            return
        if mode == "emptylocation":
            page = b"<p>moved</p>"
            self.send_response(302)
            self.send_header("Location", "")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        if mode in ("redirect", "tohttp", "refused"):
            base = "http" if mode == "tohttp" else "https"
            self.send_response(400 if mode == "refused" else 302)
            self.send_header("Location", "%s://127.0.0.1:%d/ok/%s" % (base, self.server.server_address[1], name))
            page = b"<p>refused</p>" if mode == "refused" else b""
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        self.status(404)

    def whole(self, data):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def status(self, code):
        self.send_response(code)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--lifetime", type=float, default=60.0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.root = args.root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
