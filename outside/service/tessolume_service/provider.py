"""The payment provider's file service, as a second HTTPS listener of the stand-in.

GET "invoices/<name>.pdf" answers a small real PDF document naming the
invoice; any other path 404. Like the service, it has its own request log
and scripted replies (status, headers such as Location for redirects, body,
delay, drop), driven through its own control interface on its own port:
health, reset (log and scripts), script, requests. No cookies are read and
none are set.
"""

from __future__ import annotations

import re
import zlib

from . import control
from .messages import Reply, Request, json_reply, method_not_allowed, not_found
from .requestlog import RequestLog
from .scripted import ScriptedReplies

_NAME = re.compile(r"^invoices/([A-Za-z0-9._-]{1,80})\.pdf$")


class Provider:
    def __init__(self):
        self.requests = RequestLog()
        self.scripted = ScriptedReplies()
        self.port = 0

    @property
    def root_url(self) -> str:
        return f"https://localhost:{self.port}/"


def invoice_pdf(title: str) -> bytes:
    """A one-page PDF 1.4 with the title as its text, with a correct cross-reference table."""
    text = re.sub(r"[^A-Za-z0-9 .-]", "-", title)
    stream = zlib.compress(f"BT /F1 18 Tf 72 720 Td (Tessolume invoice {text}) Tj ET".encode("ascii"))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>"
        b" /Contents 4 0 R >>",
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def get_invoice(provider: Provider, request: Request) -> Reply:
    if request.method not in ("GET", "HEAD"):
        return method_not_allowed(["GET", "HEAD"])
    match = _NAME.match(request.path)
    if not match:
        return not_found()
    return Reply(200, [("Content-Type", "application/pdf"), ("Cache-Control", "no-store")],
                 invoice_pdf(match.group(1)))


def _reset(provider: Provider, request: Request) -> Reply:
    provider.requests.clear()
    provider.scripted.clear()
    return json_reply(200, {"ok": True})


def _health(provider: Provider, request: Request) -> Reply:
    return json_reply(200, {"ok": True, "port": provider.port, "root": provider.root_url})


CONTROL = {
    "health": {"GET": _health},
    "reset": {"POST": _reset},
    "script": {"GET": control.list_scripts, "POST": control.add_script, "DELETE": control.clear_scripts},
    "requests": {"GET": control.list_requests, "DELETE": control.clear_requests},
}

# Every path goes to the invoice handler, which answers 404 for the others.
ROUTES = {"*": {"GET": get_invoice, "HEAD": get_invoice, "POST": get_invoice}}


def handle_control(provider: Provider, request: Request) -> Reply:
    return control.handle(provider, request, CONTROL)
