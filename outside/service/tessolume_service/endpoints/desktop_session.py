"""The account reply of "desktop-app/session.php".

GET with a member session cookie answers {name, email, role, validatedAt};
without one (none, unknown, expired or anonymous) it answers 401.
"""

from __future__ import annotations

import time

from .. import accounts, sessions
from ..messages import Reply, Request, json_reply
from ..service import Service


def validated_at_text(now: float) -> str:
    """The service's own text for the moment it validated a session (UTC, ISO 8601)."""
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now))


def account_reply(account, now: float) -> dict:
    return {
        "name": accounts.display_name(account),
        "email": account["email"],
        "role": account["role"],
        "validatedAt": validated_at_text(now),
    }


def not_signed_in(request: Request) -> Reply:
    code = "session_expired" if sessions.COOKIE_NAME in request.cookies() else "not_signed_in"
    return json_reply(401, {"error": "Sign in to continue.", "code": code})


def show_session(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id = sessions.member_account_id(db, request, now)
        account = accounts.account_by_id(db, account_id) if account_id is not None else None
    if account is None:
        return not_signed_in(request)
    return json_reply(200, account_reply(account, now))


ROUTES = {"desktop-app/session.php": {"GET": show_session}}
