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
) -> int:
    """Creates an account and answers its id; a None password makes it sign in only with Google."""
    if find_account(db, email) is not None:
        raise AccountExists(email)
    cursor = db.execute(
        "INSERT INTO accounts (email, password_hash, first_name, last_name, company, forum_nickname,"
        " role, verified, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (
            email,
            hash_password(password) if password is not None else None,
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


def check_credentials(db: sqlite3.Connection, email: str, password: str) -> sqlite3.Row | None:
    """The verified account with this e-mail and password, else None."""
    account = find_account(db, email)
    if account is None or not account["verified"]:
        return None
    if not verify_password(password, account["password_hash"]):
        return None
    return account


def set_password(db: sqlite3.Connection, account_id: int, password: str) -> None:
    db.execute("UPDATE accounts SET password_hash = ? WHERE id = ?", (hash_password(password), account_id))


def display_name(account: sqlite3.Row) -> str:
    return f"{account['first_name']} {account['last_name']}".strip()
