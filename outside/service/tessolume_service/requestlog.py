"""In-memory log of the requests the endpoints received, for tests to read back.

It lives in memory only (never on disk, never on standard error) and keeps
the most recent entries.  Of a body it keeps at most the first BODY_KEPT
bytes; `bodySize` is the whole body's length and `bodyCut` says whether the
rest was left out.
"""

from __future__ import annotations

import base64
import collections
import threading
import time

from .messages import Request

CAPACITY = 2000
BODY_KEPT = 64 * 1024


class RequestLog:
    def __init__(self, capacity: int = CAPACITY):
        self._lock = threading.Lock()
        self._entries: collections.deque[dict] = collections.deque(maxlen=capacity)
        self._next = 1

    def record(self, request: Request) -> dict:
        kept = request.body[:BODY_KEPT]
        cut = len(kept) < len(request.body)
        entry = {
            "seq": 0,
            "time": time.time(),
            "method": request.method,
            "path": request.path,
            "target": request.target,
            "query": {key: list(values) for key, values in request.query.items()},
            "headers": [[key, value] for key, value in request.headers],
            "bodyBase64": base64.b64encode(kept).decode("ascii"),
            "bodyText": _text_or_none(kept, cut),
            "bodySize": len(request.body),
            "bodyCut": cut,
            "status": None,
            "scripted": False,
        }
        with self._lock:
            entry["seq"] = self._next
            self._next += 1
            self._entries.append(entry)
        return entry

    def finish(self, entry: dict, status: int | None, scripted: bool) -> None:
        with self._lock:
            entry["status"] = status
            entry["scripted"] = scripted

    def entries(self, *, path: str | None = None, method: str | None = None, since: int = 0) -> list[dict]:
        with self._lock:
            return [
                dict(entry)
                for entry in self._entries
                if entry["seq"] > since
                and (path is None or entry["path"] == path)
                and (method is None or entry["method"] == method.upper())
            ]

    def clear(self) -> None:
        with self._lock:
            self._entries.clear()


def _text_or_none(body: bytes, cut: bool = False) -> str | None:
    """The body as UTF-8 text; a cut body may end inside a character, which
    is then left out."""
    for drop in range(4 if cut else 1):
        try:
            return body[: len(body) - drop].decode("utf-8")
        except UnicodeDecodeError:
            continue
    return None
