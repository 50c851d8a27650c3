"""The account's load history, "desktop-app/load-history.php".

GET answers {history: [entry…]}; POST {entries: [entry…]} stores the entries
(by their id: a known id is updated, its loadedAt included) and answers the
same list as GET. The list holds the newest entry of each project, newest
first (equal times by id, descending). Member session cookie and
"X-Tessolume-Desktop: 1" required. Every reply carries its own
"X-Tessolume-Diagnostic" identifier; errors answer {"error": code} with the
codes "desktop_header_required", "not_signed_in", "session_expired" and
"invalid_request".
"""

from __future__ import annotations

import sqlite3
import uuid

from .. import accounts
from ..messages import Reply, Request, json_reply
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS load_history (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    id TEXT NOT NULL,
    project_id TEXT NOT NULL,
    name TEXT NOT NULL,
    format TEXT NOT NULL,
    master_count INTEGER NOT NULL,
    loaded_at INTEGER NOT NULL,
    project_exists INTEGER NOT NULL,
    PRIMARY KEY (account_id, id)
);
"""

DIAGNOSTIC_HEADER = "X-Tessolume-Diagnostic"
# Entries kept per account; older ones are forgotten.
CAPACITY = 1000

ENTRY_KEYS = {
    "id": lambda v: isinstance(v, str) and v != "",
    "projectId": lambda v: isinstance(v, str) and v != "",
    "name": lambda v: isinstance(v, str),
    "format": lambda v: isinstance(v, str),
    "masterCount": lambda v: desktop.is_unsigned(v, desktop.MAX_U32),
    "loadedAt": desktop.is_unsigned,
}


def entry_problem(entry) -> str | None:
    """Why an uploaded entry cannot be stored, or None."""
    if not isinstance(entry, dict):
        return "an entry is not a JSON object"
    for key, check in ENTRY_KEYS.items():
        if key not in entry or not check(entry[key]):
            return f"{key} is missing or of the wrong type"
    if "projectExists" in entry and not isinstance(entry["projectExists"], bool):
        return "projectExists is not true or false"
    if entry["loadedAt"] > 2**63 - 1:
        return "loadedAt is too large"
    return None


def store_entry(db: sqlite3.Connection, account_id: int, entry: dict) -> None:
    db.execute(
        "INSERT INTO load_history (account_id, id, project_id, name, format, master_count, loaded_at, project_exists)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, id) DO UPDATE SET project_id = excluded.project_id,"
        " name = excluded.name, format = excluded.format, master_count = excluded.master_count,"
        " loaded_at = excluded.loaded_at, project_exists = excluded.project_exists",
        (account_id, entry["id"], entry["projectId"], entry["name"], entry["format"], entry["masterCount"],
         entry["loadedAt"], 1 if entry.get("projectExists", False) else 0),
    )


def account_history(db: sqlite3.Connection, account_id: int) -> list[dict]:
    rows = db.execute(
        "SELECT * FROM load_history WHERE account_id = ? ORDER BY loaded_at DESC, id DESC", (account_id,)
    ).fetchall()
    seen: set[str] = set()
    history = []
    for row in rows:
        if row["project_id"] in seen:
            continue
        seen.add(row["project_id"])
        history.append(
            {
                "id": row["id"],
                "projectId": row["project_id"],
                "name": row["name"],
                "format": row["format"],
                "masterCount": row["master_count"],
                "loadedAt": row["loaded_at"],
                "projectExists": bool(row["project_exists"]),
            }
        )
    return history


def _forget_oldest(db: sqlite3.Connection, account_id: int) -> None:
    db.execute(
        "DELETE FROM load_history WHERE account_id = ? AND id NOT IN (SELECT id FROM load_history WHERE account_id = ?"
        " ORDER BY loaded_at DESC, id DESC LIMIT ?)",
        (account_id, account_id, CAPACITY),
    )


def _answer(service: Service, request: Request, upload: bool) -> Reply:
    diagnostic = [(DIAGNOSTIC_HEADER, str(uuid.uuid4()))]
    now = service.now()
    with service.store.transaction() as db:
        account_id, reason = desktop.desktop_member(db, request, now)
        if account_id is None:
            return json_reply(403 if reason == "desktop_header_required" else 401, {"error": reason}, diagnostic)
        if upload:
            body = desktop.json_object_body(request)
            entries = body.get("entries") if body is not None else None
            if not isinstance(entries, list):
                return json_reply(400, {"error": "invalid_request", "detail": "entries must be a list"}, diagnostic)
            for entry in entries:
                problem = entry_problem(entry)
                if problem:
                    return json_reply(400, {"error": "invalid_request", "detail": problem}, diagnostic)
            for entry in entries:
                store_entry(db, account_id, entry)
            _forget_oldest(db, account_id)
        history = account_history(db, account_id)
    return json_reply(200, {"history": history}, diagnostic)


def list_history(service: Service, request: Request) -> Reply:
    return _answer(service, request, upload=False)


def upload_history(service: Service, request: Request) -> Reply:
    return _answer(service, request, upload=True)


def seed_entry(db: sqlite3.Connection, item, now: float) -> dict:
    """Control seed: {email, id, projectId, name, format, masterCount, loadedAt, projectExists?}."""
    if not isinstance(item, dict):
        raise ValueError("each load-history entry is a JSON object")
    account = accounts.find_account(db, str(item.get("email", "")))
    if account is None:
        raise ValueError("a load-history entry needs the e-mail of an existing account")
    entry = {key: value for key, value in item.items() if key != "email"}
    problem = entry_problem(entry)
    if problem:
        raise ValueError(problem)
    store_entry(db, account["id"], entry)
    return {"id": entry["id"], "projectId": entry["projectId"]}


ROUTES = {"desktop-app/load-history.php": {"GET": list_history, "POST": upload_history}}

SEEDS = {"loadHistory": seed_entry}
