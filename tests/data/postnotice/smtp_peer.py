"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the e-mail alert tests.

usage: smtp_peer.py PORT MODE MAILDIR [CERT KEY]
MODE: plain (no AUTH), auth (AUTH required, no TLS), tls (STARTTLS and AUTH required).
Each accepted mail is written to MAILDIR as N.eml (the DATA bytes) and N.env (envelope lines);
every EHLO adds a line to MAILDIR/sessions, so a test sees whether a client came at all.
Recipients whose address starts with "refuse" get a 550.
"""
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# The prompts most servers send for AUTH LOGIN.
SMTP.AuthLoginUsernameChallenge = "Username:"
SMTP.AuthLoginPasswordChallenge = "Password:"

USER, PASSWORD = b"alice", b"s3cret"


class Handler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        with open(os.path.join(self.maildir, "sessions"), "a") as f:
            f.write("EHLO %s\n" % hostname)
        session.host_name = hostname
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.maildir, str(self.count))
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w") as f:
            f.write("from:%s\n" % envelope.mail_from)
            for r in envelope.rcpt_tos:
                f.write("to:%s\n" % r)
            f.write("tls:%d\n" % (1 if session.ssl else 0))
        os.rename(base + ".tmp", base + ".eml")
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login == USER and auth_data.password == PASSWORD:
        return AuthResult(success=True)
    # handled=False makes the server answer 535 itself.
    return AuthResult(success=False, handled=False)


def main():
    port, mode, maildir = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    kwargs = {}
    if mode == "auth":
        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    elif mode == "tls":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(sys.argv[4], sys.argv[5])
        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=True,
                      tls_context=ctx, require_starttls=True)
    controller = Controller(Handler(maildir), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
