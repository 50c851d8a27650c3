"""Website sessions: an opaque cookie value, stored only as its SHA-256, with an expiry.

A session starts anonymous when a form page is first shown (it carries the
form's anti-forgery token) and is replaced by a member session on sign-in.
"""

from __future__ import annotations

import hashlib
import hmac
import secrets
import sqlite3

from .messages import Request, set_cookie_header

COOKIE_NAME = "tessolume_session"

SCHEMA = """
CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    account_id INTEGER REFERENCES accounts(id) ON DELETE CASCADE,
    csrf_token TEXT NOT NULL,
    created_at REAL NOT NULL,
    expires_at REAL NOT NULL
);
"""


def session_id(cookie_value: str) -> str:
    return hashlib.sha256(cookie_value.encode("utf-8")).hexdigest()


def create_session(
    db: sqlite3.Connection, account_id: int | None, lifetime: int, now: float
) -> tuple[str, sqlite3.Row]:
    """A new session; answers the cookie value (never stored) and the session row."""
    value = secrets.token_urlsafe(32)
    db.execute(
        "INSERT INTO sessions (id, account_id, csrf_token, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
        (session_id(value), account_id, secrets.token_urlsafe(24), now, now + lifetime),
    )
    db.execute("DELETE FROM sessions WHERE expires_at <= ?", (now - 86400,))
    row = db.execute("SELECT * FROM sessions WHERE id = ?", (session_id(value),)).fetchone()
    return value, row


def find_session(db: sqlite3.Connection, cookie_value: str | None, now: float) -> sqlite3.Row | None:
    """The unexpired session of this cookie value, else None."""
    if not cookie_value:
        return None
    row = db.execute("SELECT * FROM sessions WHERE id = ?", (session_id(cookie_value),)).fetchone()
    if row is None or row["expires_at"] <= now:
        return None
    return row


def request_session(db: sqlite3.Connection, request: Request, now: float) -> sqlite3.Row | None:
    return find_session(db, request.cookies().get(COOKIE_NAME), now)


def member_account_id(db: sqlite3.Connection, request: Request, now: float) -> int | None:
    """The account of the request's unexpired member session, else None."""
    session = request_session(db, request, now)
    if session is None or session["account_id"] is None:
        return None
    return int(session["account_id"])


def delete_session(db: sqlite3.Connection, cookie_value: str) -> None:
    db.execute("DELETE FROM sessions WHERE id = ?", (session_id(cookie_value),))


def expire_sessions(
    db: sqlite3.Connection, now: float, *, account_id: int | None = None, cookie_value: str | None = None
) -> int:
    """Ends the named sessions at once (all of them when neither is given); answers how many."""
    if cookie_value is not None:
        cursor = db.execute(
            "UPDATE sessions SET expires_at = ? WHERE id = ? AND expires_at > ?",
            (now, session_id(cookie_value), now),
        )
    elif account_id is not None:
        cursor = db.execute(
            "UPDATE sessions SET expires_at = ? WHERE account_id = ? AND expires_at > ?",
            (now, account_id, now),
        )
    else:
        cursor = db.execute("UPDATE sessions SET expires_at = ? WHERE expires_at > ?", (now, now))
    return cursor.rowcount


def csrf_matches(session: sqlite3.Row | None, submitted: str | None) -> bool:
    if session is None or submitted is None:
        return False
    return hmac.compare_digest(session["csrf_token"].encode("utf-8"), submitted.encode("utf-8"))


def session_cookie(value: str, session: sqlite3.Row, now: float) -> tuple[str, str]:
    return set_cookie_header(COOKIE_NAME, value, max(0, int(session["expires_at"] - now)), now)
