"""The account's backup secret, "desktop-app/backup-key.php".

GET answers {key, owner, email}: `key` is the account's 32-byte backup secret
in standard Base64, `owner` a stable owner text of the account that is not
its e-mail, `email` the account's e-mail. Both are made on the first request
and kept in the store. Member session cookie and "X-Tessolume-Desktop: 1"
required (403 desktop_header_required, 401 not_signed_in / session_expired).

Control: GET "__control/backup-key?email=ADDRESS" answers the same record for
that account (made when missing), so tests can open what the desktop sealed.
"""

from __future__ import annotations

import base64
import secrets
import sqlite3

from .. import accounts
from ..messages import Reply, Request, json_reply
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS backup_keys (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    secret BLOB NOT NULL,
    owner TEXT NOT NULL UNIQUE
);
"""

REFUSALS = {
    "desktop_header_required": 403,
    "not_signed_in": 401,
    "session_expired": 401,
}


def backup_record(db: sqlite3.Connection, account: sqlite3.Row) -> dict:
    row = db.execute("SELECT * FROM backup_keys WHERE account_id = ?", (account["id"],)).fetchone()
    if row is None:
        db.execute(
            "INSERT INTO backup_keys (account_id, secret, owner) VALUES (?, ?, ?)",
            (account["id"], secrets.token_bytes(32), "acct_" + secrets.token_hex(12)),
        )
        row = db.execute("SELECT * FROM backup_keys WHERE account_id = ?", (account["id"],)).fetchone()
    return {
        "key": base64.b64encode(bytes(row["secret"])).decode("ascii"),
        "owner": row["owner"],
        "email": account["email"],
    }


def backup_key(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id, reason = desktop.desktop_member(db, request, now)
        if account_id is None:
            return json_reply(REFUSALS[reason], {"error": reason})
        account = db.execute("SELECT * FROM accounts WHERE id = ?", (account_id,)).fetchone()
        return json_reply(200, backup_record(db, account))


def control_backup_key(service: Service, request: Request) -> Reply:
    email = request.query_value("email") or service.demo["email"]
    with service.store.transaction() as db:
        account = accounts.find_account(db, email)
        if account is None:
            raise ValueError("no account with that e-mail")
        return json_reply(200, backup_record(db, account))


ROUTES = {"desktop-app/backup-key.php": {"GET": backup_key}}

CONTROL_ROUTES = {"backup-key": {"GET": control_backup_key}}
