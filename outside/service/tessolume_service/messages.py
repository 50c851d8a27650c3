"""Plain request and reply records, and the small helpers every endpoint uses."""

from __future__ import annotations

import email.utils
import html
import json
import urllib.parse
from dataclasses import dataclass, field

JSON_TYPE = "application/json"
HTML_TYPE = "text/html; charset=utf-8"
FORM_TYPE = "application/x-www-form-urlencoded"


@dataclass
class Request:
    method: str
    path: str  # without the leading "/" and without the query
    query: dict[str, list[str]]
    headers: list[tuple[str, str]]
    body: bytes
    peer: str
    target: str = ""  # the request target exactly as it arrived

    def header(self, name: str) -> str | None:
        wanted = name.lower()
        for key, value in self.headers:
            if key.lower() == wanted:
                return value
        return None

    def query_value(self, name: str) -> str | None:
        values = self.query.get(name)
        return values[0] if values else None

    def cookies(self) -> dict[str, str]:
        """The cookies of every Cookie header; the first of a repeated name wins."""
        found: dict[str, str] = {}
        for key, value in self.headers:
            if key.lower() != "cookie":
                continue
            for piece in value.split(";"):
                name, sep, text = piece.strip().partition("=")
                if sep and name and name not in found:
                    found[name] = text
        return found

    def form(self) -> dict[str, str]:
        """A URL-encoded body as a mapping; the first of a repeated field wins."""
        return first_values(parse_form(self.body))

    def json_body(self):
        """The body as JSON, or raises ValueError."""
        return json.loads(self.body.decode("utf-8"))


@dataclass
class Reply:
    status: int
    headers: list[tuple[str, str]] = field(default_factory=list)
    body: bytes = b""
    # Close the connection without answering (a transport failure for the client).
    drop: bool = False
    # Announce the whole body but send only this many bytes of it, then close
    # the connection (a reply whose body cannot be read).
    cut_short: int | None = None
    # A body sent in pieces instead of `body`: a callable giving an iterator of
    # bytes, and the Content-Length to announce (None: chunked, no length).
    stream: object = None
    stream_length: int | None = None

    def header(self, name: str) -> str | None:
        wanted = name.lower()
        for key, value in self.headers:
            if key.lower() == wanted:
                return value
        return None


def parse_form(body: bytes) -> list[tuple[str, str]]:
    text = body.decode("utf-8", errors="replace")
    return urllib.parse.parse_qsl(text, keep_blank_values=True)


def first_values(pairs: list[tuple[str, str]]) -> dict[str, str]:
    found: dict[str, str] = {}
    for key, value in pairs:
        found.setdefault(key, value)
    return found


def compact_json(value) -> bytes:
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def json_reply(status: int, value, headers: list[tuple[str, str]] | None = None) -> Reply:
    return Reply(
        status,
        [("Content-Type", JSON_TYPE), ("Cache-Control", "no-store")] + list(headers or []),
        compact_json(value),
    )


def html_reply(status: int, page: str, headers: list[tuple[str, str]] | None = None) -> Reply:
    return Reply(
        status,
        [("Content-Type", HTML_TYPE), ("Cache-Control", "no-store")] + list(headers or []),
        page.encode("utf-8"),
    )


def redirect(location: str, status: int = 302, headers: list[tuple[str, str]] | None = None) -> Reply:
    return Reply(
        status,
        [("Location", location), ("Content-Type", HTML_TYPE), ("Cache-Control", "no-store")]
        + list(headers or []),
        b"",
    )


def not_found() -> Reply:
    return html_reply(404, page("Not found", "<p>There is no page at this address.</p>"))


def method_not_allowed(allowed: list[str]) -> Reply:
    reply = html_reply(405, page("Method not allowed", "<p>This address does not take that method.</p>"))
    reply.headers.append(("Allow", ", ".join(sorted(allowed))))
    return reply


def escape(text: str) -> str:
    return html.escape(text, quote=True)


def page(title: str, body_html: str) -> str:
    """A complete, small HTML page of the website."""
    return (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        f"<title>{escape(title)} · Tessolume</title>\n</head>\n<body>\n"
        f"<main>\n<h1>{escape(title)}</h1>\n{body_html}\n</main>\n</body>\n</html>\n"
    )


def set_cookie_header(name: str, value: str, max_age: int, now: float) -> tuple[str, str]:
    """A Secure, HttpOnly, host-only cookie for the whole site with both expiry forms."""
    expires = email.utils.formatdate(now + max_age, usegmt=True)
    return (
        "Set-Cookie",
        f"{name}={value}; Path=/; Max-Age={max_age}; Expires={expires}; Secure; HttpOnly; SameSite=Lax",
    )

