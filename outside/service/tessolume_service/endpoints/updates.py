"""The update feed: the release manifest "assets/latest.json" and the release
files under "assets/releases/".

By default the manifest offers 1.0.5, the version every build carries, so no
application sees an update. Tests script it through the control interface:

- POST __control/updates/manifest {"manifest": {…}} serves that manifest;
  {"status": N, "body"?: text} answers with that status and text instead;
  {} goes back to the default.
- POST __control/updates/release {"name", "file" (a path on this machine) |
  "bodyBase64", "status"? (200), "noLength"? (chunked, no Content-Length),
  "chunkSize"? (bytes, 65536), "chunkDelay"? (seconds between pieces)}
  serves the release at "assets/releases/<name>" → {"ok", "url"}.
- GET __control/updates → {"manifest", "releases": [names]}.
"""

from __future__ import annotations

import base64
import os
import threading
import time

from ..messages import Reply, Request, json_reply, not_found
from ..service import Service

MANIFEST_PATH = "assets/latest.json"
RELEASES_PREFIX = "assets/releases/"
PLATFORM = "linux-x86_64"


def default_manifest(service: Service) -> dict:
    return {
        "version": "1.0.5",
        "notes": "Tessolume 1.0.5.",
        "publishedAt": "2026-01-15T10:00:00+00:00",
        "platforms": {
            PLATFORM: {"url": f"{service.root_url}{RELEASES_PREFIX}tessolume-1.0.5-{PLATFORM}.zip", "signature": ""},
        },
    }


class Channel:
    def __init__(self):
        self.lock = threading.Lock()
        self.manifest = None  # None: the default
        self.failure = None  # (status, text)
        self.releases: dict[str, dict] = {}


_CHANNELS_LOCK = threading.Lock()


def channel(service: Service) -> Channel:
    with _CHANNELS_LOCK:
        found = getattr(service, "update_channel", None)
        if found is None:
            found = Channel()
            service.update_channel = found
        return found


def reset(service: Service) -> None:
    c = channel(service)
    with c.lock:
        c.manifest = None
        c.failure = None
        c.releases.clear()


RESET = reset


def latest(service: Service, request: Request) -> Reply:
    c = channel(service)
    with c.lock:
        failure = c.failure
        manifest = c.manifest
    if failure is not None:
        status, text = failure
        return Reply(status, [("Content-Type", "application/json"), ("Cache-Control", "no-store")],
                     text.encode("utf-8"))
    return json_reply(200, manifest if manifest is not None else default_manifest(service))


def _pieces(release: dict):
    size = release["chunkSize"]
    delay = release["chunkDelay"]

    def generate():
        if release["file"] is not None:
            with open(release["file"], "rb") as handle:
                while True:
                    piece = handle.read(size)
                    if not piece:
                        return
                    yield piece
                    if delay:
                        time.sleep(delay)
        else:
            data = release["body"]
            for start in range(0, len(data), size):
                yield data[start:start + size]
                if delay:
                    time.sleep(delay)

    return generate


def release_file(service: Service, request: Request) -> Reply:
    name = request.path[len(RELEASES_PREFIX):]
    c = channel(service)
    with c.lock:
        release = c.releases.get(name)
    if release is None:
        return not_found()
    headers = [("Content-Type", "application/zip"), ("Cache-Control", "no-store")]
    if release["status"] != 200:
        return Reply(release["status"], headers, b"The release is not available.")
    length = None
    if not release["noLength"]:
        length = os.path.getsize(release["file"]) if release["file"] is not None else len(release["body"])
    return Reply(200, headers, b"", stream=_pieces(release), stream_length=length)


def control_manifest(service: Service, request: Request) -> Reply:
    try:
        body = request.json_body() if request.body.strip() else {}
    except ValueError:
        return json_reply(400, {"error": "the body is not JSON"})
    if not isinstance(body, dict):
        return json_reply(400, {"error": "the body must be a JSON object"})
    c = channel(service)
    with c.lock:
        c.manifest = None
        c.failure = None
        if "status" in body:
            if not isinstance(body["status"], int) or not isinstance(body.get("body", ""), str):
                return json_reply(400, {"error": "status must be a number and body a text"})
            c.failure = (body["status"], body.get("body", ""))
        elif "manifest" in body:
            c.manifest = body["manifest"]
    return json_reply(200, {"ok": True})


def control_release(service: Service, request: Request) -> Reply:
    try:
        body = request.json_body()
    except ValueError:
        return json_reply(400, {"error": "the body is not JSON"})
    name = body.get("name") if isinstance(body, dict) else None
    if not isinstance(name, str) or not name or "/" in name:
        return json_reply(400, {"error": "name must be a file name"})
    release = {
        "file": None,
        "body": b"",
        "status": body.get("status", 200),
        "noLength": bool(body.get("noLength", False)),
        "chunkSize": body.get("chunkSize", 65536),
        "chunkDelay": body.get("chunkDelay", 0),
    }
    if "file" in body:
        if not isinstance(body["file"], str) or not os.path.isfile(body["file"]):
            return json_reply(400, {"error": "file must name a file on this machine"})
        release["file"] = body["file"]
    elif "bodyBase64" in body:
        try:
            release["body"] = base64.b64decode(body["bodyBase64"], validate=True)
        except (ValueError, TypeError):
            return json_reply(400, {"error": "bodyBase64 is not Base64"})
    if not isinstance(release["status"], int) or not isinstance(release["chunkSize"], int) \
            or release["chunkSize"] < 1 or not isinstance(release["chunkDelay"], (int, float)):
        return json_reply(400, {"error": "status, chunkSize or chunkDelay is invalid"})
    c = channel(service)
    with c.lock:
        c.releases[name] = release
    return json_reply(200, {"ok": True, "url": f"{service.root_url}{RELEASES_PREFIX}{name}"})


def control_state(service: Service, request: Request) -> Reply:
    c = channel(service)
    with c.lock:
        manifest = c.manifest if c.manifest is not None else default_manifest(service)
        names = sorted(c.releases)
    return json_reply(200, {"manifest": manifest, "releases": names})


ROUTES = {MANIFEST_PATH: {"GET": latest}}
PREFIX_ROUTES = {RELEASES_PREFIX: {"GET": release_file}}
CONTROL_ROUTES = {
    "updates": {"GET": control_state},
    "updates/manifest": {"POST": control_manifest},
    "updates/release": {"POST": control_release},
}
