#!/usr/bin/env python3
"""A small HTTP/1.1 server for the client's request tests.

Listens on 127.0.0.1 on a free port, prints the port on its first line, serves the paths
below and stops on /quit or after 60 seconds, whichever comes first.

POST /arena/<case>/<request> answers as the arena web service would in that case (see ARENA);
case "check" looks at the request itself and names what is wrong in its X-Request-Id.
"""
import http.server
import json
import sys
import threading
import time

OK_LOGIN = {"result": 0, "arenaID": 7, "otp": 123456, "serverIP": 2130706433, "serverPort": 27015}
JSON = "application/json"
# case -> (status, request id or None, content type, body)
ARENA = {
    "login": (200, "rid-login", JSON, json.dumps(OK_LOGIN)),
    "charset": (200, "rid-charset", JSON + "; charset=utf-8", json.dumps(OK_LOGIN)),
    "portstring": (200, "rid-port", JSON, json.dumps(dict(OK_LOGIN, serverPort="27015"))),
    "noarena": (200, "rid-noarena", JSON, json.dumps({"result": 0, "otp": 123456})),
    "result0": (200, "rid-0", JSON, json.dumps({"result": 0})),
    "result3": (200, "rid-3", JSON, json.dumps({"result": 3})),
    "result15": (200, "rid-15", JSON, json.dumps({"result": 15})),
    "negative": (200, "rid-neg", JSON, json.dumps({"result": -1})),
    "array": (200, "rid-array", JSON, "[1, 2]"),
    "garbage": (200, "rid-garbage", JSON, "otp=123456"),
    "status500": (500, "rid-500", JSON, "{}"),
    "noid": (200, None, JSON, json.dumps(OK_LOGIN)),
}


def check_arena(headers, request, body):
    """What a login, sign-up or e-mail request must look like."""
    if headers.get("Content-Type") != JSON:
        return "content-type"
    if headers.get("X-MorvZoduve-Client-Version") != "1.38.4.2":
        return "version"
    try:
        fields = json.loads(body)
    except ValueError:
        return "json"
    if " " in body or "\n" in body:
        return "not-compact"
    if fields.get("steam_ticket") != "00017fff80fe":
        return "ticket"
    wanted = {"login": {"steam_ticket", "arena_id", "app_version", "app_platform"},
              "signup": {"steam_ticket", "callsign", "email"},
              "email": {"steam_ticket", "email"}}.get(request)
    if wanted is None or set(fields) != wanted:
        return "members"
    if request == "login" and (fields["arena_id"] != 12 or fields["app_version"] != 0x01260402
                               or fields["app_platform"] != 1):
        return "login-values"
    return "ok"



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
        parts = self.path.split("/")
        if len(parts) == 4 and parts[1] == "arena":
            case, request = parts[2], parts[3]
            if case == "check":
                verdict = check_arena(self.headers, request, body.decode())
                self.reply(200, json.dumps({"result": 0}).encode(), [("X-Request-Id", verdict),
                                                                     ("Content-Type", JSON)])
                return
            status, rid, ctype, text = ARENA[case]
            headers = [("Content-Type", ctype)]
            if rid:
                headers.append(("X-Request-Id", rid))
            self.reply(status, text.encode(), headers)
            return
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
