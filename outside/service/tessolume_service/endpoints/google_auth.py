"""Google sign-in for the desktop application.

"desktop-app/google-auth-start.php" (POST, empty body) opens a request and
answers {authorizationUrl, requestId, secret}. The designer finishes it in the
system browser at the authorisation address ("google-auth.php", which stands
in for Google's consent screen here) or a test finishes it through the control
interface. "desktop-app/google-auth-status.php" (POST request_id, secret)
answers {"status": "pending"} until then; once complete it answers
{"status": "complete", "email": …} with a new member session cookie, after
which the request is used up and answers 410 like an expired one. A wrong
secret or an unknown request answers 403.
"""

from __future__ import annotations

import hashlib
import hmac
import secrets
import sqlite3
import urllib.parse

from .. import accounts, forms, sessions
from ..messages import Reply, Request, escape, html_reply, json_reply, page
from ..service import Service

SCHEMA = """
CREATE TABLE IF NOT EXISTS google_requests (
    id TEXT PRIMARY KEY,
    secret_hash TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'complete', 'denied', 'used')),
    account_id INTEGER REFERENCES accounts(id) ON DELETE CASCADE,
    created_at REAL NOT NULL,
    expires_at REAL NOT NULL
);
"""

OUTCOMES = ("complete", "denied", "expired")


class GoogleRequestError(ValueError):
    pass


def _secret_hash(secret: str) -> str:
    return hashlib.sha256(secret.encode("utf-8")).hexdigest()


def open_request(db: sqlite3.Connection, lifetime: int, now: float) -> tuple[str, str]:
    """A new pending request; answers its identifier and its secret (only the hash is kept)."""
    request_id = secrets.token_urlsafe(16)
    secret = secrets.token_urlsafe(32)
    db.execute(
        "INSERT INTO google_requests (id, secret_hash, state, created_at, expires_at) VALUES (?, ?, 'pending', ?, ?)",
        (request_id, _secret_hash(secret), now, now + lifetime),
    )
    return request_id, secret


def finish_request(db: sqlite3.Connection, request_id: str, outcome: str, email: str, now: float) -> None:
    """Ends a pending request as "complete" (for the account of this e-mail, made when
    missing, without a password), "denied", or "expired"."""
    if outcome not in OUTCOMES:
        raise GoogleRequestError(f"outcome must be one of {', '.join(OUTCOMES)}")
    row = db.execute("SELECT * FROM google_requests WHERE id = ?", (request_id,)).fetchone()
    if row is None:
        raise GoogleRequestError("no such Google sign-in request")
    if row["state"] != "pending" or row["expires_at"] <= now:
        raise GoogleRequestError("the Google sign-in request is no longer pending")
    if outcome == "expired":
        db.execute("UPDATE google_requests SET expires_at = ? WHERE id = ?", (now, request_id))
        return
    if outcome == "denied":
        db.execute("UPDATE google_requests SET state = 'denied' WHERE id = ?", (request_id,))
        return
    email = email.strip()
    if not accounts.valid_email(email):
        raise GoogleRequestError("a complete sign-in needs a valid e-mail address")
    account = accounts.find_account(db, email)
    account_id = account["id"] if account is not None else accounts.create_account(db, email=email, password=None, now=now)
    db.execute(
        "UPDATE google_requests SET state = 'complete', account_id = ? WHERE id = ?", (account_id, request_id)
    )


def latest_pending_request(db: sqlite3.Connection, now: float) -> str | None:
    row = db.execute(
        "SELECT id FROM google_requests WHERE state = 'pending' AND expires_at > ? ORDER BY created_at DESC, rowid DESC LIMIT 1",
        (now,),
    ).fetchone()
    return row["id"] if row else None


def list_requests(db: sqlite3.Connection, now: float) -> list[dict]:
    rows = db.execute(
        "SELECT g.*, a.email FROM google_requests g LEFT JOIN accounts a ON a.id = g.account_id ORDER BY g.rowid"
    ).fetchall()
    return [
        {
            "requestId": row["id"],
            "state": "expired" if row["state"] in ("pending", "complete") and row["expires_at"] <= now else row["state"],
            "email": row["email"] or "",
            "expiresAt": row["expires_at"],
        }
        for row in rows
    ]


def authorization_url(service: Service, request_id: str) -> str:
    return service.root_url + "google-auth.php?" + urllib.parse.urlencode({"request": request_id})


def start(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        request_id, secret = open_request(db, service.settings.google_lifetime, now)
    return json_reply(
        200,
        {
            "authorizationUrl": authorization_url(service, request_id),
            "requestId": request_id,
            "secret": secret,
            "expiresIn": service.settings.google_lifetime,
        },
    )


def status(service: Service, request: Request) -> Reply:
    fields = request.form()
    request_id = fields.get("request_id")
    secret = fields.get("secret")
    if not request_id or not secret:
        return json_reply(400, {"status": "invalid", "error": "request_id and secret are required."})
    now = service.now()
    with service.store.transaction() as db:
        row = db.execute("SELECT * FROM google_requests WHERE id = ?", (request_id,)).fetchone()
        if row is None or not hmac.compare_digest(row["secret_hash"], _secret_hash(secret)):
            return json_reply(403, {"status": "invalid", "error": "The Google sign-in request is not known."})
        if row["state"] == "used" or row["expires_at"] <= now:
            return json_reply(410, {"status": "expired", "error": "The Google sign-in request expired."})
        if row["state"] == "pending":
            return json_reply(200, {"status": "pending"})
        if row["state"] == "denied":
            return json_reply(200, {"status": "denied"})
        account = accounts.account_by_id(db, row["account_id"])
        db.execute("UPDATE google_requests SET state = 'used' WHERE id = ?", (request_id,))
        value, session = sessions.create_session(db, account["id"], service.settings.session_lifetime, now)
    return json_reply(
        200, {"status": "complete", "email": account["email"]}, [sessions.session_cookie(value, session, now)]
    )


def _consent_page(session, request_id: str, message: str | None = None) -> str:
    return page(
        "Sign in with Google",
        forms.message_block(message)
        + '\n<form method="post" action="google-auth.php">\n'
        + forms.token_field(session)
        + f'\n<input type="hidden" name="request" value="{escape(request_id)}">\n'
        + '<label>Google account email <input type="email" name="email" required></label>\n'
        + '<button type="submit" name="outcome" value="complete">Continue</button>\n'
        + '<button type="submit" name="outcome" value="denied" formnovalidate>Cancel</button>\n</form>',
    )


def show_consent(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
    return html_reply(200, _consent_page(session, request.query_value("request") or ""), cookies)


def submit_consent(service: Service, request: Request) -> Reply:
    fields = request.form()
    request_id = fields.get("request", "")
    now = service.now()
    with service.store.transaction() as db:
        session = forms.submitted_session(db, request, fields, now)
        if session is None:
            session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
            return html_reply(200, _consent_page(session, request_id, forms.SESSION_EXPIRED), cookies)
        try:
            finish_request(db, request_id, fields.get("outcome", ""), fields.get("email", ""), now)
        except GoogleRequestError as error:
            return html_reply(400, _consent_page(session, request_id, str(error).capitalize() + "."))
    return html_reply(200, page("Sign in with Google", "<p>You can return to the Tessolume app now.</p>"))


ROUTES = {
    "desktop-app/google-auth-start.php": {"POST": start},
    "desktop-app/google-auth-status.php": {"POST": status},
    "google-auth.php": {"GET": show_consent, "POST": submit_consent},
}
