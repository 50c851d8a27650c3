"""What the member endpoints of the desktop application share: who is asking, and JSON checks."""

from __future__ import annotations

import sqlite3
import uuid

from .. import sessions
from ..messages import Request

DESKTOP_HEADER = "X-Tessolume-Desktop"
MAX_U64 = 2**64 - 1
MAX_U32 = 2**32 - 1


def desktop_member(db: sqlite3.Connection, request: Request, now: float) -> tuple[int | None, str | None]:
    """(account id, None) for a member request of the desktop application, else (None, reason):
    "desktop_header_required", "not_signed_in" or "session_expired"."""
    if request.header(DESKTOP_HEADER) != "1":
        return None, "desktop_header_required"
    account_id = sessions.member_account_id(db, request, now)
    if account_id is None:
        return None, "session_expired" if sessions.COOKIE_NAME in request.cookies() else "not_signed_in"
    return account_id, None


def json_object_body(request: Request) -> dict | None:
    try:
        value = request.json_body()
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def is_unsigned(value, maximum: int = MAX_U64) -> bool:
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= maximum


def is_uuid(value) -> bool:
    if not isinstance(value, str):
        return False
    try:
        return str(uuid.UUID(value)) == value.lower()
    except ValueError:
        return False
