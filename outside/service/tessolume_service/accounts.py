"""Member accounts: the table, creation with a hashed password, look-up by e-mail."""

from __future__ import annotations

import re
import sqlite3

from .passwords import hash_password, verify_password

SCHEMA = """
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT,
    first_name TEXT NOT NULL DEFAULT '',
    last_name TEXT NOT NULL DEFAULT '',
    company TEXT NOT NULL DEFAULT '',
    forum_nickname TEXT NOT NULL DEFAULT '',
    role TEXT NOT NULL DEFAULT 'member',
    verified INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
);
"""

ROLES = ("member", "admin")

_EMAIL = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


class AccountExists(Exception):
    pass


def valid_email(text: str) -> bool:
    return bool(_EMAIL.match(text)) and len(text) <= 254


def create_account(
    db: sqlite3.Connection,
    *,
    email: str,
    password: str | None,
    now: float,
    first_name: str = "",
    last_name: str = "",
    company: str = "",
    forum_nickname: str = "",
    role: str = "member",
    verified: bool = True,
    password_hash: str | None = None,
) -> int:
    """Creates an account and answers its id; a None password makes it sign in only with Google.
    A hash made beforehand (hash_password, outside the transaction) may stand for the password."""
    if find_account(db, email) is not None:
        raise AccountExists(email)
    if password_hash is None and password is not None:
        password_hash = hash_password(password)
    cursor = db.execute(
        "INSERT INTO accounts (email, password_hash, first_name, last_name, company, forum_nickname,"
        " role, verified, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (
            email,
            password_hash,
            first_name,
            last_name,
            company,
            forum_nickname,
            role,
            1 if verified else 0,
            int(now),
        ),
    )
    return int(cursor.lastrowid)


def find_account(db: sqlite3.Connection, email: str) -> sqlite3.Row | None:
    return db.execute("SELECT * FROM accounts WHERE email = ?", (email.strip(),)).fetchone()


def account_by_id(db: sqlite3.Connection, account_id: int) -> sqlite3.Row | None:
    return db.execute("SELECT * FROM accounts WHERE id = ?", (account_id,)).fetchone()


def login_candidate(db: sqlite3.Connection, email: str) -> sqlite3.Row | None:
    """The verified account with this e-mail, whose password is still to be checked."""
    account = find_account(db, email)
    if account is None or not account["verified"]:
        return None
    return account


def password_matches(account: sqlite3.Row | None, password: str) -> bool:
    """Checks the password against the account's hash. It takes tens of
    milliseconds on purpose, so callers run it outside a store transaction."""
    return account is not None and verify_password(password, account["password_hash"])


def still_the_same(db: sqlite3.Connection, account: sqlite3.Row) -> bool:
    """The account read before (outside this transaction) is still there,
    verified, with the same password hash."""
    current = account_by_id(db, account["id"])
    return (
        current is not None
        and bool(current["verified"])
        and current["password_hash"] == account["password_hash"]
    )


def set_password(db: sqlite3.Connection, account_id: int, password: str) -> None:
    set_password_hash(db, account_id, hash_password(password))


def set_password_hash(db: sqlite3.Connection, account_id: int, password_hash: str) -> None:
    """Stores a hash made by hash_password (made before the transaction)."""
    db.execute("UPDATE accounts SET password_hash = ? WHERE id = ?", (password_hash, account_id))


def display_name(account: sqlite3.Row) -> str:
    return f"{account['first_name']} {account['last_name']}".strip()
