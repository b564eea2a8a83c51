# A mail sink for the SMTP client tests: accepts every sender and recipient except addresses
# that begin with "refuse", and stores each message as a numbered file in the given folder:
# "MAIL FROM:<addr>", one "RCPT TO:<addr>" line per recipient, an empty line, the content.
import asyncio
import os
import sys

from aiosmtpd.controller import Controller

port, folder = int(sys.argv[1]), sys.argv[2]


class Sink:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        number = len(os.listdir(folder))
        with open(os.path.join(folder, "%03d.eml" % number), "wb") as f:
            f.write(b"MAIL FROM:<%s>\n" % envelope.mail_from.encode())
            for rcpt in envelope.rcpt_tos:
                f.write(b"RCPT TO:<%s>\n" % rcpt.encode())
            f.write(b"\n")
            f.write(envelope.original_content)
        return "250 Message accepted for delivery"


controller = Controller(Sink(), hostname="127.0.0.1", port=port, decode_data=False)
controller.start()
try:
    asyncio.get_event_loop().run_until_complete(asyncio.Event().wait())
except KeyboardInterrupt:
    pass
finally:
    controller.stop()
