"""The website's public forms: registration ("register.php") and password reset
("forgot-password.php"), with the pages their e-mails link to.

GET shows a form with its anti-forgery token (and starts a session cookie).
A POST that the website refuses answers the form again (status 200) with the
refusal sentence; one it accepts leaves a notice for the form's session and
answers 303 See Other to the same page, whose next GET shows the notice once
(post, redirect, get, as a browser expects).
No e-mail leaves this machine: each message goes to the outbox, which tests
read through the control interface ("__control/outbox").
"""

from __future__ import annotations

import hashlib
import secrets
import sqlite3
import urllib.parse

from .. import accounts, forms, sessions
from ..passwords import hash_password
from ..messages import Reply, Request, escape, html_reply, json_reply, page, redirect
from ..service import Service

SCHEMA = """
CREATE TABLE IF NOT EXISTS outbox (
    id INTEGER PRIMARY KEY,
    kind TEXT NOT NULL,
    recipient TEXT NOT NULL,
    subject TEXT NOT NULL,
    link TEXT NOT NULL,
    created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS account_links (
    token_hash TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('verify', 'reset')),
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at REAL NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS form_notices (
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    page TEXT NOT NULL,
    message TEXT NOT NULL,
    PRIMARY KEY (session_id, page)
);
"""

MINIMUM_PASSWORD = 12

ACCOUNT_CREATED = "Account created. Check your email to verify it."
RESET_CREATED = "If an active account uses that email, a reset link has been created."
ENTER_VALID_EMAIL = "Enter a valid email address."
ACCEPT_TERMS = "You must accept the terms and privacy notice."
ACCOUNT_EXISTS = "An account with this email already exists."
NOT_CREATED = "The account could not be created."
INVALID_INVITATION = "This invitation is invalid or has expired."
PASSWORD_TOO_SHORT = f"Use at least {MINIMUM_PASSWORD} characters for your password."
INVALID_LINK = "This link is invalid or has expired."


def _token_hash(token: str) -> str:
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


def _send_link(service: Service, db: sqlite3.Connection, kind: str, account, now: float) -> None:
    token = secrets.token_urlsafe(24)
    db.execute(
        "INSERT INTO account_links (token_hash, kind, account_id, expires_at) VALUES (?, ?, ?, ?)",
        (_token_hash(token), kind, account["id"], now + service.settings.link_lifetime),
    )
    target, subject = {
        "verify": ("verify-email.php", "Verify your Tessolume account"),
        "reset": ("reset-password.php", "Reset your Tessolume password"),
    }[kind]
    link = service.root_url + target + "?" + urllib.parse.urlencode({"token": token})
    db.execute(
        "INSERT INTO outbox (kind, recipient, subject, link, created_at) VALUES (?, ?, ?, ?, ?)",
        (kind, account["email"], subject, link, now),
    )


def _take_link(db: sqlite3.Connection, kind: str, token: str | None, now: float, use: bool):
    """The account of an unused, unexpired link of this kind, else None."""
    if not token:
        return None
    row = db.execute(
        "SELECT * FROM account_links WHERE token_hash = ? AND kind = ?", (_token_hash(token), kind)
    ).fetchone()
    if row is None or row["used"] or row["expires_at"] <= now:
        return None
    if use:
        db.execute("UPDATE account_links SET used = 1 WHERE token_hash = ?", (row["token_hash"],))
    return accounts.account_by_id(db, row["account_id"])


def _leave_notice(db: sqlite3.Connection, session, page_path: str, message: str) -> Reply:
    """Keeps the outcome for the session's next GET of the page and redirects there."""
    db.execute(
        "INSERT OR REPLACE INTO form_notices (session_id, page, message) VALUES (?, ?, ?)",
        (session["id"], page_path, message),
    )
    return redirect("/" + page_path, 303)


def _take_notice(db: sqlite3.Connection, session, page_path: str) -> str | None:
    """The notice left for this session and page, removed as it is read."""
    row = db.execute(
        "SELECT message FROM form_notices WHERE session_id = ? AND page = ?", (session["id"], page_path)
    ).fetchone()
    if row is None:
        return None
    db.execute("DELETE FROM form_notices WHERE session_id = ? AND page = ?", (session["id"], page_path))
    return row["message"]


# Registration


def _register_page(session, fields: dict[str, str] | None = None, message: str | None = None) -> str:
    fields = fields or {}
    value = lambda key: escape(fields.get(key, ""))  # noqa: E731
    return page(
        "Create account",
        forms.message_block(message)
        + '\n<form method="post" action="register.php">\n'
        + forms.token_field(session)
        + f'\n<input type="hidden" name="invite" value="{value("invite")}">\n'
        + f'<label>First name <input name="first_name" value="{value("first_name")}" required></label>\n'
        + f'<label>Last name <input name="last_name" value="{value("last_name")}" required></label>\n'
        + f'<label>Email <input type="email" name="email" value="{value("email")}" required></label>\n'
        + f'<label>Password <input type="password" name="password" minlength="{MINIMUM_PASSWORD}" required></label>\n'
        + '<label><input type="checkbox" name="terms" value="1" required> I accept the terms and privacy notice.</label>\n'
        + '<button type="submit">Create account</button>\n</form>',
    )


def registration_refusal(db: sqlite3.Connection, fields: dict[str, str]) -> str | None:
    """The website's sentence for a registration it refuses, in the order it checks; None to accept."""
    email = fields.get("email", "").strip()
    if fields.get("terms") != "1":
        return ACCEPT_TERMS
    if not accounts.valid_email(email):
        return ENTER_VALID_EMAIL
    if len(fields.get("password", "")) < MINIMUM_PASSWORD:
        return PASSWORD_TOO_SHORT
    if fields.get("invite", ""):
        return INVALID_INVITATION
    if not fields.get("first_name", "").strip() or not fields.get("last_name", "").strip():
        return NOT_CREATED
    if accounts.find_account(db, email) is not None:
        return ACCOUNT_EXISTS
    return None


def show_register(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
        notice = _take_notice(db, session, "register.php")
    if notice is not None:
        return html_reply(200, page("Create account", forms.message_block(notice, "success")), cookies)
    return html_reply(200, _register_page(session), cookies)


def submit_register(service: Service, request: Request) -> Reply:
    fields = request.form()
    kept = {key: fields.get(key, "") for key in ("invite", "first_name", "last_name", "email")}
    now = service.now()
    # Hashed before the transaction: the hash is slow and the store has one lock.
    password_hash = hash_password(fields.get("password", ""))
    with service.store.transaction() as db:
        if forms.submitted_session(db, request, fields, now) is None:
            session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
            return html_reply(200, _register_page(session, kept, forms.SESSION_EXPIRED), cookies)
        session = sessions.request_session(db, request, now)
        refusal = registration_refusal(db, fields)
        if refusal is not None:
            return html_reply(200, _register_page(session, kept, refusal))
        account_id = accounts.create_account(
            db,
            email=fields["email"].strip(),
            password=fields["password"],
            password_hash=password_hash,
            first_name=fields["first_name"].strip(),
            last_name=fields["last_name"].strip(),
            verified=False,
            now=now,
        )
        _send_link(service, db, "verify", accounts.account_by_id(db, account_id), now)
        return _leave_notice(db, session, "register.php", ACCOUNT_CREATED)


def verify_email(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account = _take_link(db, "verify", request.query_value("token"), now, use=True)
        if account is None:
            return html_reply(400, page("Verify email", forms.message_block(INVALID_LINK)))
        db.execute("UPDATE accounts SET verified = 1 WHERE id = ?", (account["id"],))
    return html_reply(200, page("Verify email", "<p>Your email is verified. You can sign in now.</p>"))


# Password reset


def _forgot_page(session, email: str = "", message: str | None = None, kind: str = "error") -> str:
    return page(
        "Reset password",
        forms.message_block(message, kind)
        + '\n<form method="post" action="forgot-password.php">\n'
        + forms.token_field(session)
        + f'\n<label>Email <input type="email" name="email" value="{escape(email)}" required></label>\n'
        + '<button type="submit">Create reset link</button>\n</form>',
    )


def show_forgot(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
        notice = _take_notice(db, session, "forgot-password.php")
    if notice is not None:
        return html_reply(200, _forgot_page(session, "", notice, "success"), cookies)
    return html_reply(200, _forgot_page(session), cookies)


def submit_forgot(service: Service, request: Request) -> Reply:
    fields = request.form()
    email = fields.get("email", "").strip()
    now = service.now()
    with service.store.transaction() as db:
        if forms.submitted_session(db, request, fields, now) is None:
            session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
            return html_reply(200, _forgot_page(session, email, forms.SESSION_EXPIRED), cookies)
        session = sessions.request_session(db, request, now)
        if not accounts.valid_email(email):
            return html_reply(200, _forgot_page(session, email, ENTER_VALID_EMAIL))
        account = accounts.find_account(db, email)
        # The same words whether or not the account exists: the page tells no one who has one.
        if account is not None and account["verified"]:
            _send_link(service, db, "reset", account, now)
        return _leave_notice(db, session, "forgot-password.php", RESET_CREATED)


def _reset_page(session, token: str, message: str | None = None) -> str:
    return page(
        "Choose a new password",
        forms.message_block(message)
        + '\n<form method="post" action="reset-password.php">\n'
        + forms.token_field(session)
        + f'\n<input type="hidden" name="token" value="{escape(token)}">\n'
        + f'<label>New password <input type="password" name="password" minlength="{MINIMUM_PASSWORD}" required></label>\n'
        + '<button type="submit">Change password</button>\n</form>',
    )


def show_reset(service: Service, request: Request) -> Reply:
    token = request.query_value("token") or ""
    now = service.now()
    with service.store.transaction() as db:
        if _take_link(db, "reset", token, now, use=False) is None:
            return html_reply(400, page("Choose a new password", forms.message_block(INVALID_LINK)))
        session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
    return html_reply(200, _reset_page(session, token), cookies)


def submit_reset(service: Service, request: Request) -> Reply:
    fields = request.form()
    token = fields.get("token", "")
    now = service.now()
    password = fields.get("password", "")
    password_hash = hash_password(password) if len(password) >= MINIMUM_PASSWORD else None
    with service.store.transaction() as db:
        if forms.submitted_session(db, request, fields, now) is None:
            session, cookies = forms.form_session(db, request, service.settings.form_session_lifetime, now)
            return html_reply(200, _reset_page(session, token, forms.SESSION_EXPIRED), cookies)
        session = sessions.request_session(db, request, now)
        if len(fields.get("password", "")) < MINIMUM_PASSWORD:
            if _take_link(db, "reset", token, now, use=False) is None:
                return html_reply(400, page("Choose a new password", forms.message_block(INVALID_LINK)))
            return html_reply(200, _reset_page(session, token, PASSWORD_TOO_SHORT))
        account = _take_link(db, "reset", token, now, use=True)
        if account is None:
            return html_reply(400, page("Choose a new password", forms.message_block(INVALID_LINK)))
        accounts.set_password_hash(db, account["id"], password_hash)
        sessions.expire_sessions(db, now, account_id=account["id"])
    return html_reply(200, page("Choose a new password", "<p>Your password was changed. You can sign in now.</p>"))


def control_outbox(service: Service, request: Request) -> Reply:
    with service.store.transaction() as db:
        rows = db.execute("SELECT * FROM outbox ORDER BY id").fetchall()
    return json_reply(
        200,
        {
            "messages": [
                {
                    "kind": row["kind"],
                    "to": row["recipient"],
                    "subject": row["subject"],
                    "link": row["link"],
                    "createdAt": row["created_at"],
                }
                for row in rows
            ]
        },
    )


ROUTES = {
    "register.php": {"GET": show_register, "POST": submit_register},
    "verify-email.php": {"GET": verify_email},
    "forgot-password.php": {"GET": show_forgot, "POST": submit_forgot},
    "reset-password.php": {"GET": show_reset, "POST": submit_reset},
}

CONTROL_ROUTES = {"outbox": {"GET": control_outbox}}
