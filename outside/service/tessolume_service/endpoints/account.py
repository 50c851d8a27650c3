"""The member's own account, "desktop-app/account.php".

GET answers the profile {firstName, lastName, company, email, forumNickname,
forumNicknameLocked, minimumPasswordLength}. POST takes a JSON object with
`action`:

- "update_profile" {firstName, lastName, company, forumNickname}: first and
  last name required; a nickname of 3 to 30 characters, unique (in any letter
  case), and permanent once set (the same nickname may be sent again).
  Answers {message, account}.
- "change_password" {currentPassword, newPassword, passwordConfirmation}: the
  current password must match, the new one must have the account's minimum
  length (12 unless seeded) and equal its confirmation. A change ends every
  other session of the account. Answers {message}.

Member session cookie and "X-Tessolume-Desktop: 1" required. Every refusal is
{"error": sentence} with a 4xx status.
"""

from __future__ import annotations

import sqlite3

from .. import accounts, sessions
from ..messages import Reply, Request, json_reply
from ..passwords import verify_password
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS password_policies (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    minimum_length INTEGER NOT NULL
);
"""

DEFAULT_MINIMUM = 12
NICKNAME_MIN = 3
NICKNAME_MAX = 30

REFUSALS = {
    "desktop_header_required": (403, "This address answers the Tessolume desktop application only."),
    "not_signed_in": (401, "Sign in to manage your account."),
    "session_expired": (401, "Your session has expired. Sign in again."),
}


def _error(status: int, sentence: str) -> Reply:
    return json_reply(status, {"error": sentence})


def minimum_length(db: sqlite3.Connection, account_id: int) -> int:
    row = db.execute("SELECT minimum_length FROM password_policies WHERE account_id = ?", (account_id,)).fetchone()
    return int(row["minimum_length"]) if row else DEFAULT_MINIMUM


def profile(db: sqlite3.Connection, account_id: int) -> dict:
    account = accounts.account_by_id(db, account_id)
    return {
        "firstName": account["first_name"],
        "lastName": account["last_name"],
        "company": account["company"],
        "email": account["email"],
        "forumNickname": account["forum_nickname"],
        "forumNicknameLocked": account["forum_nickname"] != "",
        "minimumPasswordLength": minimum_length(db, account_id),
    }


def _texts(body: dict, keys: tuple[str, ...]) -> dict | None:
    values = {key: body.get(key) for key in keys}
    return values if all(isinstance(value, str) for value in values.values()) else None


def _update_profile(db: sqlite3.Connection, account_id: int, body: dict) -> Reply:
    values = _texts(body, ("firstName", "lastName", "company", "forumNickname"))
    if values is None:
        return _error(400, "The profile fields are missing.")
    first, last = values["firstName"].strip(), values["lastName"].strip()
    if not first or not last:
        return _error(422, "Enter your first and last name.")
    account = accounts.account_by_id(db, account_id)
    nickname = values["forumNickname"].strip()
    current = account["forum_nickname"]
    if current:
        if nickname != current:
            return _error(409, "Your forum nickname is permanent and cannot be changed.")
    elif nickname:
        if not NICKNAME_MIN <= len(nickname) <= NICKNAME_MAX:
            return _error(422, f"A forum nickname has {NICKNAME_MIN} to {NICKNAME_MAX} characters.")
        taken = db.execute(
            "SELECT 1 FROM accounts WHERE forum_nickname = ? COLLATE NOCASE AND id != ?", (nickname, account_id)
        ).fetchone()
        if taken:
            return _error(409, "This forum nickname is already taken.")
    db.execute(
        "UPDATE accounts SET first_name = ?, last_name = ?, company = ?, forum_nickname = ? WHERE id = ?",
        (first, last, values["company"].strip(), nickname or current, account_id),
    )
    return json_reply(200, {"message": "Your account was updated.", "account": profile(db, account_id)})


def _change_password(db: sqlite3.Connection, account_id: int, request: Request, body: dict, now: float) -> Reply:
    values = _texts(body, ("currentPassword", "newPassword", "passwordConfirmation"))
    if values is None:
        return _error(400, "The password fields are missing.")
    account = accounts.account_by_id(db, account_id)
    if not verify_password(values["currentPassword"], account["password_hash"]):
        return _error(403, "The current password is not correct.")
    minimum = minimum_length(db, account_id)
    if len(values["newPassword"]) < minimum:
        return _error(422, f"Use at least {minimum} characters for your new password.")
    if values["newPassword"] != values["passwordConfirmation"]:
        return _error(422, "The new passwords do not match.")
    accounts.set_password(db, account_id, values["newPassword"])
    own = request.cookies().get(sessions.COOKIE_NAME)
    db.execute(
        "UPDATE sessions SET expires_at = ? WHERE account_id = ? AND id != ? AND expires_at > ?",
        (now, account_id, sessions.session_id(own or ""), now),
    )
    return json_reply(200, {"message": "Your password was changed. Your other sessions were signed out."})


def _member(db: sqlite3.Connection, request: Request, now: float) -> tuple[int | None, Reply | None]:
    account_id, reason = desktop.desktop_member(db, request, now)
    if account_id is None:
        return None, _error(*REFUSALS[reason])
    return account_id, None


def get_account(service: Service, request: Request) -> Reply:
    with service.store.transaction() as db:
        account_id, refusal = _member(db, request, service.now())
        if refusal:
            return refusal
        return json_reply(200, profile(db, account_id))


def post_account(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id, refusal = _member(db, request, now)
        if refusal:
            return refusal
        body = desktop.json_object_body(request)
        action = body.get("action") if body is not None else None
        if action == "update_profile":
            return _update_profile(db, account_id, body)
        if action == "change_password":
            return _change_password(db, account_id, request, body, now)
        return _error(400, "Unknown account action.")


def seed_policy(db: sqlite3.Connection, item, now: float) -> dict:
    """Control seed: {email, minimumPasswordLength}."""
    if not isinstance(item, dict):
        raise ValueError("each password policy is a JSON object")
    account = accounts.find_account(db, str(item.get("email", "")))
    if account is None:
        raise ValueError("a password policy needs the e-mail of an existing account")
    minimum = item.get("minimumPasswordLength")
    if not desktop.is_unsigned(minimum, desktop.MAX_U32):
        raise ValueError("minimumPasswordLength must be a whole number")
    db.execute(
        "INSERT INTO password_policies (account_id, minimum_length) VALUES (?, ?)"
        " ON CONFLICT (account_id) DO UPDATE SET minimum_length = excluded.minimum_length",
        (account["id"], minimum),
    )
    return {"email": account["email"], "minimumPasswordLength": minimum}


ROUTES = {"desktop-app/account.php": {"GET": get_account, "POST": post_account}}

SEEDS = {"passwordPolicies": seed_policy}
