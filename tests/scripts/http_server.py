#!/usr/bin/env python3
"""HTTP server of the tests, on 127.0.0.1 and a free port (HTTPS with --tls).

Prints "PORT <n>" on its first output line once it listens. Every request is
appended to the --log file as one JSON line (request line, path, query,
headers, the request line and header block as received, the number of the
TCP connection it came on and, with --tls, whether that connection resumed an
earlier TLS session) before it is answered. --connections FILE gets
one line per connection accepted (after the TLS handshake with --tls).

Connections: by default every reply is HTTP/1.0 and the server closes the
connection after it. --keepalive answers HTTP/1.1 and keeps the connection
open for the next request. --delay MS holds every reply back that long.
--fail N:HOW answers the N-th request (1-based, counted over the server's
life; may be given more than once) not at all: "close" closes the
connection, "reset" resets it, "stall" waits 3 seconds and then closes.

The first path segment picks the reply:

  /ok1/...      200 "<s>OK</s>"            /ok2/...      200 "[OK]"
  /both/...     200 "<s>OK</s>[OK]"        /lower/...    200 "[ok] <s>ok</s>"
  /nomarker/... 200 "ERROR"                /empty/...    200, empty body
  /echo/...     200 with the request target as body, then "[OK]"
  /echo/FORM/.. 200 with the query echoed in another form, then "[OK]":
                bytes (percent-decoded, the bytes as sent), utf8 (each value
                re-encoded from UTF-8, lower-case hex, "+" for a blank), html
                (decoded values HTML-escaped), json (decoded values as a JSON
                object, non-ASCII as \\u escapes), words ("key: value" lines)
  /echoerror/.. 200 with the request target as body, then "ERROR" (no marker)
  /lines/...    200 "Line one\\r\\nline\\ttwo\\x01 ERROR" (no marker)
  /404/...      404 with body "[OK]"       /500/...      500 with body "<s>OK</s>"
  /302/...      302 "[OK]<s>OK</s>" and a Location header
  /301/...      301 "[OK]" and a Location header
  /big/...      200, 10,000 bytes: "0123456789" repeated, "[OK]" at the end
  /zero/...     200, "AB\\0CD" then 4095-byte pieces (see zero_body)
  /slow/S/...   sleeps S seconds (float), then 200 "[OK]<s>OK</s>"
  /early/...    200 with Content-Length 100, sends "partial", closes
  /cutoff/...   closes the connection without a reply
  /garbage/...  answers bytes that are no HTTP
  /drip/...     200, then "xxxxxxxx[OK]<s>OK</s>" one byte per second
  /huge/...     200, 50 MB body with Content-Length, "[OK]<s>OK</s>" at the end
  /hugeclose/.. the same without Content-Length (ends when the server closes)
  /bigheader/.. 200 "[OK]<s>OK</s>" after one header line of 110,000 bytes
  /close/...    200 "[OK]<s>OK</s>" with "Connection: close", then closes
  anything else 200 "[OK]<s>OK</s>"
"""
import argparse
import html
import json
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qsl, quote_plus, unquote_to_bytes, urlsplit

LOG_LOCK = threading.Lock()
BOTH = b"[OK]<s>OK</s>"


def zero_body():
    # Piece 1 (4095 bytes): "AB", a zero byte, then filler that must be dropped.
    # Piece 2 (4095 bytes): "CD" then filler kept whole.
    first = b"AB\x00" + b"x" * (4095 - 3)
    second = b"CD" + b"y" * (4095 - 2)
    return first + second + b"[OK]"


def echo_body(target, form):
    query = urlsplit(target).query
    if form == "bytes":
        return unquote_to_bytes(target)
    pairs = parse_qsl(query, keep_blank_values=True, encoding="cp1254")
    if form == "utf8":
        text = "&".join(k + "=" + quote_plus(v, encoding="utf-8") for k, v in pairs)
        return re.sub(r"%[0-9A-F]{2}", lambda m: m.group(0).lower(), text).encode("ascii")
    if form == "html":
        return "".join("<p>%s=%s</p>" % (html.escape(k), html.escape(v)) for k, v in pairs).encode("utf-8")
    if form == "json":
        return json.dumps(dict(pairs)).encode("ascii")
    if form == "words":
        return "".join("%s: %s\n" % (k, v) for k, v in pairs).encode("utf-8")
    return target.encode("utf-8", "replace")


class RecordingReader:
    """The connection's reader, keeping a copy of every line read from it."""

    def __init__(self, inner):
        self.inner = inner
        self.seen = b""

    def readline(self, *args):
        line = self.inner.readline(*args)
        self.seen += line
        return line

    def __getattr__(self, name):
        return getattr(self.inner, name)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "TestServer/1.0"
    # The header block and the body go out in separate writes: without this,
    # the body of a reply on a kept connection waits for the client's delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile)
        self.connection_number = self.server.count_connection()

    def handle_one_request(self):
        # Only the lines of this request: a kept connection carries many.
        self.rfile.seen = b""
        super().handle_one_request()

    def record(self):
        parts = urlsplit(self.path)
        entry = {
            "line": self.requestline,
            "path": parts.path,
            "query": parts.query,
            "target": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "raw": self.rfile.seen.decode("latin-1"),
            "connection": self.connection_number,
            "resumed": bool(getattr(self.connection, "session_reused", False)),
        }
        with LOG_LOCK:
            with open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def reply(self, code, body, extra=None):
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        segments = urlsplit(self.path).path.strip("/").split("/")
        mode = segments[0] if segments else ""
        failure = self.server.failure_of_next_request()
        try:
            if failure:
                self.fail(failure)
                return
            if self.server.delay > 0:
                time.sleep(self.server.delay)
            self.answer(mode, segments)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def fail(self, how):
        self.close_connection = True
        if how == "stall":
            time.sleep(3.0)
        elif how == "reset":
            # Closing with a zero linger time sends RST instead of FIN.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()

    def answer(self, mode, segments):
        if mode == "ok1":
            self.reply(200, b"<s>OK</s>")
        elif mode == "ok2":
            self.reply(200, b"[OK]")
        elif mode == "both":
            self.reply(200, BOTH)
        elif mode == "lower":
            self.reply(200, b"[ok] <s>ok</s>")
        elif mode == "nomarker":
            self.reply(200, b"ERROR")
        elif mode == "empty":
            self.reply(200, b"")
        elif mode == "echo":
            form = segments[1] if len(segments) > 1 else "raw"
            self.reply(200, echo_body(self.path, form) + b"[OK]")
        elif mode == "echoerror":
            self.reply(200, self.path.encode() + b"ERROR")
        elif mode == "lines":
            self.reply(200, b"Line one\r\nline\ttwo\x01 ERROR")
        elif mode == "close":
            self.reply(200, BOTH, {"Connection": "close"})
            self.close_connection = True
        elif mode == "bigheader":
            self.reply(200, BOTH, {"X-Padding": "p" * 110000})
        elif mode == "404":
            self.reply(404, b"[OK]")
        elif mode == "500":
            self.reply(500, b"<s>OK</s>")
        elif mode == "302":
            self.reply(302, BOTH, {"Location": "/nomarker/"})
        elif mode == "301":
            self.reply(301, BOTH, {"Location": "/ok2/"})
        elif mode == "big":
            self.reply(200, b"0123456789" * 999 + b"[OK]56789")
        elif mode == "zero":
            self.reply(200, zero_body())
        elif mode == "slow":
            time.sleep(float(segments[1]) if len(segments) > 1 else 5.0)
            self.reply(200, BOTH)
        elif mode == "early":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            self.close_connection = True
        elif mode == "cutoff":
            self.close_connection = True
        elif mode == "garbage":
            self.wfile.write(b"\x00\xffNOT HTTP AT ALL [OK]<s>OK</s>\r\n\r\n")
            self.close_connection = True
        elif mode == "drip":
            self.send_response(200)
            body = b"xxxxxxxx" + BOTH
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.flush()
            for b in body:
                self.wfile.write(bytes([b]))
                self.wfile.flush()
                time.sleep(1.0)
        elif mode in ("huge", "hugeclose"):
            size = 50 * 1024 * 1024
            self.send_response(200)
            if mode == "huge":
                self.send_header("Content-Length", str(size))
            self.end_headers()
            block = b"z" * 65536
            sent = 0
            while sent < size - len(BOTH):
                n = min(len(block), size - len(BOTH) - sent)
                self.wfile.write(block[:n])
                sent += n
            self.wfile.write(BOTH)
        else:
            self.reply(200, BOTH)


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    connections_path = None
    delay = 0.0
    failures = {}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.lock = threading.Lock()
        self.connections = 0
        self.requests = 0

    def count_connection(self):
        with self.lock:
            self.connections += 1
            number = self.connections
            if self.connections_path:
                with open(self.connections_path, "a", encoding="utf-8") as f:
                    f.write("%d\n" % number)
        return number

    def failure_of_next_request(self):
        with self.lock:
            self.requests += 1
            return self.failures.get(self.requests)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS with this certificate")
    parser.add_argument("--connections", help="file that gets one line per connection accepted")
    parser.add_argument("--keepalive", action="store_true", help="answer HTTP/1.1 and keep connections open")
    parser.add_argument("--delay", type=int, default=0, metavar="MS", help="hold every reply back this long")
    parser.add_argument("--fail", action="append", default=[], metavar="N:HOW",
                        help="answer the N-th request not at all: close, reset or stall")
    args = parser.parse_args()
    if args.keepalive:
        Handler.protocol_version = "HTTP/1.1"
    server = Server(("127.0.0.1", args.port), Handler)
    server.connections_path = args.connections
    server.delay = args.delay / 1000.0
    server.failures = {}
    for item in args.fail:
        number, how = item.split(":", 1)
        server.failures[int(number)] = how
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.log_path = args.log
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.05)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
