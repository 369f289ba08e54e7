#!/usr/bin/env python3
"""Local stand-in for the account service, used only by bench/run.sh.

Listens on 127.0.0.1 on free ports chosen by the kernel: one plain HTTP
listener and, when --cert/--key are given, one HTTPS listener with the same
routes. Once both listen, writes "HTTP_PORT HTTPS_PORT" (0 when there is no
HTTPS listener) to --ready and then serves until killed.

Routes (every body is built once at start-up and served from memory):
  GET  /api/servers       a short server list (--small servers)
  GET  /big/servers       a long server list (--big servers, about 200 bytes each)
  GET  /api/user/profile  a profile (requires "Authorization: Bearer tok")
  POST /api/auth/login    a successful sign-in
  POST /api/vpn/session   a tunnel session
Hostile answers, each about 100 MB, past the client's 64 MiB cap:
  GET  /small/servers, /small/user/profile, POST /small/auth/login,
       POST /small/vpn/session (status 500): a list of {"id":"x"} entries
  GET  /empty/servers      a list of empty objects
  POST /refuse/auth/login  status 401 with a 100 MB text body
  GET  /nolength/servers   the 100 MB list of {"id":"x"} entries without a
                           Content-Length (close-delimited)
"""

import argparse
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading

COUNTRIES = [
    ("in", "mum", "India", "Mumbai", "\U0001F1EE\U0001F1F3"),
    ("sg", "sin", "Singapore", "Jurong", "\U0001F1F8\U0001F1EC"),
    ("de", "fra", "Germany", "Frankfurt", "\U0001F1E9\U0001F1EA"),
    ("us", "nyc", "USA", "New York", "\U0001F1FA\U0001F1F8"),
    ("jp", "tyo", "Japan", "Tokyo", "\U0001F1EF\U0001F1F5"),
    ("ch", "zrh", "Switzerland", "Zurich", "\U0001F1E8\U0001F1ED"),
]


def server_list(count):
    servers = []
    for i in range(count):
        cc, city_code, country, city, flag = COUNTRIES[i % len(COUNTRIES)]
        sid = "%s-%s-%02d" % (cc, city_code, i // len(COUNTRIES) + 1)
        servers.append({
            "id": sid,
            "country": country,
            "city": city,
            "flag": flag,
            "host": sid + ".edge.example",
            "endpoint": "10.%d.%d.%d:51820" % ((i >> 16) & 255, (i >> 8) & 255, i & 255),
            "base_ping_ms": 5 + (i * 7) % 200,
            "current_load": (i * 13) % 100,
            "status": "online",
        })
    return json.dumps({"count": count, "servers": servers},
                      ensure_ascii=False).encode("utf-8")


PROFILE = json.dumps({"user": {
    "name": "Ana", "email": "ana@example.com", "plan": "pro",
    "plan_expires_at": "2026-01-01", "max_devices": 5, "remaining_days": 30,
    "effective_status": "active", "active_sessions_count": 1,
    "plan_details": {"name": "Pro", "price": 9.99, "speed_mbps": 1000}}}).encode()
LOGIN = json.dumps({"user": {"name": "Ana", "plan": "pro"},
                    "tokens": {"accessToken": "tok"}}).encode()
SESSION = json.dumps({"clientVirtualIp": "10.8.0.7/32",
                      "assignedServer": "gw.example"}).encode()


HOSTILE_BYTES = 100 * 1000 * 1000


def hostile_bodies():
    small = b'{"count":1,"servers":[' + b'{"id":"x"},' * (HOSTILE_BYTES // 11)
    empty = b'{"servers":[' + b'{},' * (HOSTILE_BYTES // 3)
    refusal = b"<html>" + b"refused " * (HOSTILE_BYTES // 8)
    return {"small": small, "empty": empty, "refusal": refusal}


def make_handler(bodies):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):  # quiet: the benchmark prints its own table
            pass

        def reply(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading at its cap
            self.close_connection = True

        def reply_unframed(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True

        def do_GET(self):
            if self.path == "/nolength/servers":
                self.reply_unframed(200, bodies["hostile_small"])
            elif self.path == "/api/servers":
                self.reply(200, bodies["small"])
            elif self.path == "/big/servers":
                self.reply(200, bodies["big"])
            elif self.path in ("/small/servers", "/small/user/profile"):
                self.reply(200, bodies["hostile_small"])
            elif self.path == "/empty/servers":
                self.reply(200, bodies["hostile_empty"])
            elif self.path == "/api/user/profile":
                if self.headers.get("Authorization") == "Bearer tok":
                    self.reply(200, PROFILE)
                else:
                    self.reply(401, b'{"error":"unauthorized"}')
            else:
                self.reply(404, b'{"error":"not found"}')

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            if self.path == "/api/auth/login":
                self.reply(200, LOGIN)
            elif self.path == "/small/auth/login":
                self.reply(200, bodies["hostile_small"])
            elif self.path == "/small/vpn/session":
                self.reply(500, bodies["hostile_small"])
            elif self.path == "/refuse/auth/login":
                self.reply(401, bodies["hostile_refusal"])
            elif self.path == "/api/vpn/session":
                self.reply(200, SESSION)
            else:
                self.reply(404, b'{"error":"not found"}')

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--small", type=int, default=6)
    ap.add_argument("--big", type=int, default=100000)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--ready", required=True)
    ap.add_argument("--dump-big", help="also write the long list to this file")
    args = ap.parse_args()

    bodies = {"small": server_list(args.small), "big": server_list(args.big)}
    bodies.update({"hostile_" + k: v for k, v in hostile_bodies().items()})
    if args.dump_big:
        with open(args.dump_big, "wb") as f:
            f.write(bodies["big"])
    handler = make_handler(bodies)

    plain = Server(("127.0.0.1", 0), handler)
    servers = [plain]
    https_port = 0
    if args.cert and args.key:
        secure = Server(("127.0.0.1", 0), handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        secure.socket = ctx.wrap_socket(secure.socket, server_side=True)
        servers.append(secure)
        https_port = secure.server_address[1]

    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    tmp = args.ready + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d %d\n" % (plain.server_address[1], https_port))
    os.replace(tmp, args.ready)
    try:
        plain.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
