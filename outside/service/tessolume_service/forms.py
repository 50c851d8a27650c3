"""Website form pages: the session that carries the anti-forgery token, and the token field."""

from __future__ import annotations

import sqlite3

from .messages import Request, escape
from .sessions import create_session, csrf_matches, request_session, session_cookie

SESSION_EXPIRED = "Your session expired. Please try again."


def form_session(db: sqlite3.Connection, request: Request, lifetime: int, now: float):
    """The request's unexpired session, or a new anonymous one.

    Answers (session row, headers to add): a Set-Cookie header only when the
    session is new, so a page shown again keeps the same token.
    """
    session = request_session(db, request, now)
    if session is not None:
        return session, []
    value, session = create_session(db, None, lifetime, now)
    return session, [session_cookie(value, session, now)]


def token_field(session: sqlite3.Row) -> str:
    return f'<input type="hidden" name="csrf_token" value="{escape(session["csrf_token"])}">'


def submitted_session(db: sqlite3.Connection, request: Request, fields: dict[str, str], now: float):
    """The session whose token the form carried, else None."""
    session = request_session(db, request, now)
    return session if csrf_matches(session, fields.get("csrf_token")) else None


def message_block(message: str | None, kind: str = "error") -> str:
    if not message:
        return ""
    return f'<p class="form-{kind}" role="alert">{escape(message)}</p>'
