"""The demo account: made up on the first start of a data folder, kept in it, seeded into the store.

Its e-mail and password live in "demo-account.json" (mode 0600) in the data
folder, so every start and every reset seeds the same account and the start-up
lines can show it; the store itself keeps only the password's hash.
"""

from __future__ import annotations

import json
import os
import secrets
import sqlite3
import string

from . import accounts

DEMO_FILE = "demo-account.json"
_ALPHABET = string.ascii_letters + string.digits


def _new_demo(email: str | None) -> dict:
    tag = "".join(secrets.choice(string.ascii_lowercase + string.digits) for _ in range(6))
    return {
        "email": email or f"demo-{tag}@tessolume.test",
        "password": "".join(secrets.choice(_ALPHABET) for _ in range(20)),
        "firstName": "Demo",
        "lastName": "Designer",
    }


def _valid(demo) -> bool:
    return (
        isinstance(demo, dict)
        and all(isinstance(demo.get(key), str) for key in ("email", "password", "firstName", "lastName"))
        and accounts.valid_email(demo["email"])
        and len(demo["password"]) >= 12
    )


def load_or_create_demo(data_dir: str, email: str | None = None) -> dict:
    """The data folder's demo account; a missing or unreadable file is made anew."""
    path = os.path.join(data_dir, DEMO_FILE)
    try:
        with open(path, encoding="utf-8") as handle:
            demo = json.load(handle)
        if _valid(demo) and (email is None or demo["email"] == email):
            return demo
    except (OSError, ValueError):
        pass
    demo = _new_demo(email)
    temporary = f"{path}.{secrets.token_hex(8)}.tmp"
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as handle:
        json.dump(demo, handle, indent=2)
        handle.write("\n")
    os.replace(temporary, path)
    return demo


def seed_demo(db: sqlite3.Connection, demo: dict, now: float) -> None:
    """Makes the demo account when the store does not have it; its password is reset to the demo's."""
    account = accounts.find_account(db, demo["email"])
    if account is None:
        accounts.create_account(
            db,
            email=demo["email"],
            password=demo["password"],
            first_name=demo["firstName"],
            last_name=demo["lastName"],
            now=now,
        )
    else:
        accounts.set_password(db, account["id"], demo["password"])
