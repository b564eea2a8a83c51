"""A scripted SMTP peer on 127.0.0.1 that offers STARTTLS, completes the handshake and then goes
away, for reply shapes a stock server does not produce.

usage: smtp_tls_closing_peer.py PORT MODE CERT KEY
MODE: 421 (answers the EHLO after STARTTLS with "421 ... closing" and closes),
      drop (closes right after the handshake without a reply).
Neither closes the TLS session: the socket is closed under it.
"""
import socket
import ssl
import sys


def read_line(conn):
    line = b""
    while not line.endswith(b"\r\n"):
        c = conn.recv(1)
        if not c:
            raise EOFError
        line += c
    return line


def serve(conn, mode, ctx):
    conn.sendall(b"220 peer.example.test ESMTP\r\n")
    read_line(conn)
    conn.sendall(b"250-peer.example.test\r\n250 STARTTLS\r\n")
    read_line(conn)
    conn.sendall(b"220 go ahead\r\n")
    tls = ctx.wrap_socket(conn, server_side=True)
    if mode == "421":
        read_line(tls)
        tls.sendall(b"421 4.3.2 peer.example.test closing\r\n")
    # Closing without unwrap sends no close_notify: the client meets a vanished peer.
    tls.close()


def main():
    port, mode, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn, mode, ctx)
        except (EOFError, OSError, ssl.SSLError):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
