#!/usr/bin/env python3
"""A local HTTPS server for the update tests and benchmark.

    https_server.py --certs DIR [--files DIR]

Makes a certificate authority and a server certificate for 127.0.0.1 in DIR
(ca.pem is what a client trusts) unless they exist, listens on a free port of
127.0.0.1, prints the port on one line, and serves until killed:

    /bytes/N             N bytes with Content-Length
    /chunked/N           N bytes, chunked, no declared length
    /truncated/N         declares N bytes, sends half, closes
    /redirect/K/REST     302 to /redirect/K-1/REST ... and finally to /REST
    /to?URL              302 to URL
    /status/CODE         an empty answer with that status
    /files/NAME          a file of --files DIR
    /gated/NAME          like /files/NAME, but holds the second half back
                         until /open-gate is requested
"""
import argparse
import os
import ssl
import subprocess
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 1 << 20
gate = threading.Event()


def make_certificates(directory):
    ca, server = os.path.join(directory, "ca.pem"), os.path.join(directory, "server.pem")
    if os.path.exists(ca) and os.path.exists(server):
        return
    os.makedirs(directory, exist_ok=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=directory, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=morvik test authority " + os.path.basename(os.path.abspath(directory)),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(directory, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "server.ext", "-out", "server.pem")


# Byte i of every generated body is i % 251, so a test can check what arrived.
PATTERN = bytes(i % 251 for i in range(CHUNK + 251))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        try:
            route = getattr(self, "route_" + parts[0].replace("-", "_"), None)
            if route is None:
                return self.empty(404)
            route(parts[1:], urllib.parse.unquote(query))
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def empty(self, status, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_body(self, size, length=True, stop_at=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        end = size if stop_at is None else stop_at
        sent = 0
        while sent < end:
            n = min(CHUNK, end - sent)
            piece = PATTERN[sent % 251:sent % 251 + n]
            self.wfile.write(piece if length else b"%x\r\n%s\r\n" % (n, piece))
            sent += n
        if not length:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        if stop_at is not None:
            self.close_connection = True

    def route_bytes(self, rest, _):
        self.send_body(int(rest[0]))

    def route_chunked(self, rest, _):
        self.send_body(int(rest[0]), length=False)

    def route_truncated(self, rest, _):
        self.send_body(int(rest[0]), stop_at=int(rest[0]) // 2)

    def route_redirect(self, rest, _):
        hops = int(rest[0])
        target = "/redirect/%d/%s" % (hops - 1, "/".join(rest[1:])) if hops > 1 else "/" + "/".join(rest[1:])
        self.empty(302, [("Location", target)])

    def route_to(self, _, query):
        self.empty(302, [("Location", query)])

    def route_status(self, rest, _):
        self.empty(int(rest[0]))

    def serve_file(self, name, gated):
        path = os.path.join(self.files or "", os.path.basename(name))
        if not self.files or not os.path.isfile(path):
            return self.empty(404)
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as f:
            if gated:
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                gate.wait()
            while piece := f.read(CHUNK):
                self.wfile.write(piece)

    def route_files(self, rest, _):
        self.serve_file(rest[0], gated=False)

    def route_gated(self, rest, _):
        self.serve_file(rest[0], gated=not rest[0].endswith(".sig"))

    def route_open_gate(self, rest, _):
        gate.set()
        self.empty(204)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True)
    parser.add_argument("--files")
    args = parser.parse_args()
    make_certificates(args.certs)
    Handler.files = args.files
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
