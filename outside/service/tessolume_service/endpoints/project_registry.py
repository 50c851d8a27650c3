"""The account's project registry, "desktop-app/project-registry.php" (metadata only).

GET lists {projects: [record…]} in the order the projects were first
published, deleted ones included. POST publishes one project:
{advance, baseRevision, claimExisting, deviceId, format, name, projectId}.
DELETE {projectId} takes a project off the active list (it stays, marked
deleted). Member session cookie and "X-Tessolume-Desktop: 1" required.

Revision rules of this service:
- a project the registry does not know is created at revision
  max(baseRevision + advance, 1);
- a publish whose baseRevision is behind the registry's revision is refused
  with 409 "revision_conflict" (currentRevision, latestDeviceId), except that
  claimExisting with baseRevision 0 takes over the existing record;
- otherwise the revision becomes max(baseRevision, revision) + advance; an
  advancing publish also sets contentUpdatedAt and latestDeviceId;
- every accepted publish puts the project back on the active list.
Errors answer {error, code, diagnostic?, currentRevision?, latestDeviceId?}.
"""

from __future__ import annotations

import sqlite3

from .. import accounts
from ..messages import Reply, Request, json_reply
from ..service import Service
from . import desktop

SCHEMA = """
CREATE TABLE IF NOT EXISTS registry_projects (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    project_id TEXT NOT NULL,
    name TEXT NOT NULL,
    format TEXT NOT NULL,
    revision INTEGER NOT NULL,
    content_updated_at INTEGER NOT NULL,
    latest_device_id TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, project_id)
);
"""

REFUSALS = {
    "desktop_header_required": (403, "This address answers only the Tessolume desktop app."),
    "not_signed_in": (401, "Sign in again to manage your account."),
    "session_expired": (401, "Sign in again to manage your account."),
}

PUBLISH_KEYS = {
    "advance": lambda v: isinstance(v, bool),
    "baseRevision": desktop.is_unsigned,
    "claimExisting": lambda v: isinstance(v, bool),
    "deviceId": lambda v: isinstance(v, str),
    "format": lambda v: isinstance(v, str),
    "name": lambda v: isinstance(v, str) and v != "",
    "projectId": desktop.is_uuid,
}


def record_json(row: sqlite3.Row) -> dict:
    return {
        "id": row["project_id"],
        "name": row["name"],
        "format": row["format"],
        "revision": row["revision"],
        "contentUpdatedAt": row["content_updated_at"],
        "latestDeviceId": row["latest_device_id"],
        "createdAt": row["created_at"],
        "updatedAt": row["updated_at"],
        "deleted": bool(row["deleted"]),
    }


def _error(status: int, error: str, code: str, **extra) -> Reply:
    return json_reply(status, {"error": error, "code": code, **extra})


def _invalid(diagnostic: str) -> Reply:
    return _error(400, "The project registry request is invalid.", "invalid_request", diagnostic=diagnostic)


def _find(db: sqlite3.Connection, account_id: int, project_id: str) -> sqlite3.Row | None:
    return db.execute(
        "SELECT * FROM registry_projects WHERE account_id = ? AND project_id = ?", (account_id, project_id)
    ).fetchone()


def _member(service: Service, request: Request, db: sqlite3.Connection, now: float):
    account_id, reason = desktop.desktop_member(db, request, now)
    if account_id is None:
        status, sentence = REFUSALS[reason]
        return None, _error(status, sentence, reason)
    return account_id, None


def list_projects(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id, refusal = _member(service, request, db, now)
        if refusal:
            return refusal
        rows = db.execute(
            "SELECT * FROM registry_projects WHERE account_id = ? ORDER BY created_at, rowid", (account_id,)
        ).fetchall()
    return json_reply(200, {"projects": [record_json(row) for row in rows]})


def publish(db: sqlite3.Connection, account_id: int, body: dict, now: int) -> Reply:
    """Applies one publish request (already checked) under the revision rules above."""
    project_id, base, advance = body["projectId"], body["baseRevision"], 1 if body["advance"] else 0
    row = _find(db, account_id, project_id)
    if row is None:
        revision = max(base + advance, 1)
        db.execute(
            "INSERT INTO registry_projects (account_id, project_id, name, format, revision, content_updated_at,"
            " latest_device_id, created_at, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
            (account_id, project_id, body["name"], body["format"], revision, now if advance else 0,
             body["deviceId"], now, now),
        )
    else:
        current = row["revision"]
        if base < current and not (body["claimExisting"] and base == 0):
            return _error(
                409,
                "The project registry holds a newer revision of this project.",
                "revision_conflict",
                diagnostic=f"baseRevision {base} is behind revision {current}",
                currentRevision=current,
                latestDeviceId=row["latest_device_id"],
            )
        revision = max(base, current) + advance
        db.execute(
            "UPDATE registry_projects SET name = ?, format = ?, revision = ?, content_updated_at = ?,"
            " latest_device_id = ?, updated_at = ?, deleted = 0 WHERE account_id = ? AND project_id = ?",
            (body["name"], body["format"], revision, now if advance else row["content_updated_at"],
             body["deviceId"] if advance else row["latest_device_id"], now, account_id, project_id),
        )
    row = _find(db, account_id, project_id)
    return json_reply(200, {"projectId": project_id, **{k: v for k, v in record_json(row).items() if k != "id"}})


def publish_project(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id, refusal = _member(service, request, db, now)
        if refusal:
            return refusal
        body = desktop.json_object_body(request)
        if body is None:
            return _invalid("the body is not a JSON object")
        for key, check in PUBLISH_KEYS.items():
            if key not in body or not check(body[key]):
                return _invalid(f"{key} is missing or of the wrong type")
        if body["baseRevision"] >= desktop.MAX_U64:
            return _invalid("baseRevision is too large")
        return publish(db, account_id, body, int(now))


def delete_project(service: Service, request: Request) -> Reply:
    now = service.now()
    with service.store.transaction() as db:
        account_id, refusal = _member(service, request, db, now)
        if refusal:
            return refusal
        body = desktop.json_object_body(request)
        if body is None or not desktop.is_uuid(body.get("projectId")):
            return _invalid("projectId is missing or not a UUID")
        # Taking a project the registry does not know off the list succeeds: it is not on it.
        db.execute(
            "UPDATE registry_projects SET deleted = 1, updated_at = ? WHERE account_id = ? AND project_id = ?",
            (int(now), account_id, body["projectId"]),
        )
    return json_reply(200, {"projectId": body["projectId"], "deleted": True})


def seed_record(db: sqlite3.Connection, item, now: float) -> dict:
    """Control seed: {email, id, name, format, revision?, contentUpdatedAt?, latestDeviceId?,
    createdAt?, updatedAt?, deleted?}."""
    if not isinstance(item, dict):
        raise ValueError("each registry record is a JSON object")
    account = accounts.find_account(db, str(item.get("email", "")))
    if account is None:
        raise ValueError("a registry record needs the e-mail of an existing account")
    if not desktop.is_uuid(item.get("id")):
        raise ValueError("a registry record's id must be a UUID")
    for key in ("name", "format"):
        if not isinstance(item.get(key), str):
            raise ValueError(f"a registry record's {key} must be a text")
    numbers = {
        key: item.get(key, default)
        for key, default in (
            ("revision", 1),
            ("contentUpdatedAt", int(now)),
            ("createdAt", int(now)),
            ("updatedAt", int(now)),
        )
    }
    if not all(desktop.is_unsigned(value) for value in numbers.values()):
        raise ValueError("revision and times must be whole numbers, at least 0")
    deleted = item.get("deleted", False)
    device = item.get("latestDeviceId", "")
    if not isinstance(deleted, bool) or not isinstance(device, str):
        raise ValueError("deleted must be true or false and latestDeviceId a text")
    db.execute(
        "INSERT OR REPLACE INTO registry_projects (account_id, project_id, name, format, revision,"
        " content_updated_at, latest_device_id, created_at, updated_at, deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (account["id"], item["id"], item["name"], item["format"], numbers["revision"], numbers["contentUpdatedAt"],
         device, numbers["createdAt"], numbers["updatedAt"], 1 if deleted else 0),
    )
    return record_json(_find(db, account["id"], item["id"]))


ROUTES = {
    "desktop-app/project-registry.php": {"GET": list_projects, "POST": publish_project, "DELETE": delete_project}
}

SEEDS = {"registry": seed_record}
