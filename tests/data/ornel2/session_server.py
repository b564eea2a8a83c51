# An HTTP server for the kit's session tests: keeps a connection open where the client asks
# for it, and writes every request it reads to "requests.log" in the given folder, before it
# answers: a line "#<connection number>" (1 for the first connection it accepted), then the
# request line and header lines as they came, then an empty line.
#   /setcookie  sets the cookie kit=1 for the whole server
#   /auth       401 with a Basic challenge unless the request carries an Authorization header
#   anything    200 with a short body
import http.server
import itertools
import os
import sys
import threading

port, folder = int(sys.argv[1]), sys.argv[2]
log_lock = threading.Lock()
connection_numbers = itertools.count(1)


class Handler(http.server.BaseHTTPRequestHandler):
    # Persistent connections where the request asks for them (an HTTP/1.0 request with
    # "Connection: keep-alive", or HTTP/1.1 without "Connection: close").
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.connection_number = next(connection_numbers)

    def log_message(self, format, *args):
        pass

    def record(self):
        with log_lock, open(os.path.join(folder, "requests.log"), "ab") as log:
            log.write(b"#%d\r\n" % self.connection_number)
            log.write(self.requestline.encode("latin-1") + b"\r\n")
            for name, value in self.headers.items():
                log.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))
            log.write(b"\r\n")
            log.flush()

    def answer(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if self.headers.get("Connection", "").lower() == "keep-alive":
            self.send_header("Connection", "keep-alive")
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length:
            self.rfile.read(length)
        self.record()
        if self.path.startswith("/setcookie"):
            self.answer(200, b"cookie set\n", [("Set-Cookie", "kit=1; Path=/")])
        elif self.path.startswith("/auth") and "Authorization" not in self.headers:
            self.answer(401, b"who are you\n", [("WWW-Authenticate", 'Basic realm="kit"')])
        else:
            self.answer(200, b"ok\n")

    do_POST = do_GET
    do_HEAD = do_GET
    do_PUT = do_GET


server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
server.daemon_threads = True
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
