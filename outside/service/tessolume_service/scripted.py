"""Scripted replies: the next request(s) to one endpoint get a reply the test chose.

A scripted reply may only delay the real endpoint (no status given), replace
its answer (status, headers, body), or drop the connection unanswered.
"""

from __future__ import annotations

import base64
import threading
from dataclasses import dataclass, field

from .messages import Reply, compact_json


class ScriptError(ValueError):
    pass


@dataclass
class ScriptedReply:
    path: str
    method: str | None = None
    status: int | None = None
    headers: list[tuple[str, str]] = field(default_factory=list)
    body: bytes = b""
    delay: float = 0.0
    drop: bool = False
    times: int = 1
    cut_short: int | None = None

    def reply(self) -> Reply | None:
        """The reply to send, or None when the real endpoint answers (after the delay)."""
        if self.drop:
            return Reply(0, drop=True)
        if self.status is None:
            return None
        return Reply(self.status, list(self.headers), self.body, cut_short=self.cut_short)

    def describe(self) -> dict:
        return {
            "path": self.path,
            "method": self.method,
            "status": self.status,
            "headers": [[k, v] for k, v in self.headers],
            "bodyBase64": base64.b64encode(self.body).decode("ascii"),
            "delay": self.delay,
            "drop": self.drop,
            "times": self.times,
            "cutShort": self.cut_short,
        }


def normalise_path(path: str) -> str:
    return path.split("?", 1)[0].lstrip("/")


def scripted_reply_from_json(script) -> ScriptedReply:
    """Reads {path, method?, status?, headers?, body? | bodyBase64? | json?, delay?, drop?, times?, cutShort?}."""
    if not isinstance(script, dict):
        raise ScriptError("a scripted reply is a JSON object")
    path = script.get("path")
    if not isinstance(path, str) or not normalise_path(path):
        raise ScriptError("path must name an endpoint")
    method = script.get("method")
    if method is not None and (not isinstance(method, str) or not method):
        raise ScriptError("method must be a text")
    status = script.get("status")
    if status is not None and (isinstance(status, bool) or not isinstance(status, int) or not 100 <= status <= 999):
        raise ScriptError("status must be a number from 100 to 999")
    headers = _headers(script.get("headers", []))
    bodies = [key for key in ("body", "bodyBase64", "json") if key in script]
    if len(bodies) > 1:
        raise ScriptError("give at most one of body, bodyBase64 and json")
    body = b""
    if "body" in script:
        if not isinstance(script["body"], str):
            raise ScriptError("body must be a text")
        body = script["body"].encode("utf-8")
    elif "bodyBase64" in script:
        try:
            body = base64.b64decode(script["bodyBase64"], validate=True)
        except (TypeError, ValueError) as error:
            raise ScriptError("bodyBase64 is not Base64") from error
    elif "json" in script:
        body = compact_json(script["json"])
        if not any(k.lower() == "content-type" for k, _ in headers):
            headers.append(("Content-Type", "application/json"))
    delay = script.get("delay", 0)
    if isinstance(delay, bool) or not isinstance(delay, (int, float)) or not 0 <= delay <= 600:
        raise ScriptError("delay must be seconds from 0 to 600")
    drop = script.get("drop", False)
    if not isinstance(drop, bool):
        raise ScriptError("drop must be true or false")
    times = script.get("times", 1)
    if isinstance(times, bool) or not isinstance(times, int) or times < 1:
        raise ScriptError("times must be a whole number of at least 1")
    if status is None and not drop and (headers or body):
        raise ScriptError("headers and body need a status")
    cut_short = script.get("cutShort")
    if cut_short is not None:
        if isinstance(cut_short, bool) or not isinstance(cut_short, int) or cut_short < 0:
            raise ScriptError("cutShort must be a whole number of bytes")
        if status is None or drop or cut_short >= len(body):
            raise ScriptError("cutShort needs a status and a longer body")
    return ScriptedReply(
        path=normalise_path(path),
        method=method.upper() if method else None,
        status=status,
        headers=headers,
        body=body,
        delay=float(delay),
        drop=drop,
        times=times,
        cut_short=cut_short,
    )


def _headers(value) -> list[tuple[str, str]]:
    if isinstance(value, dict):
        value = list(value.items())
    if not isinstance(value, list):
        raise ScriptError("headers must be a list of [name, value] pairs or an object")
    headers = []
    for pair in value:
        if (
            not isinstance(pair, (list, tuple))
            or len(pair) != 2
            or not all(isinstance(part, str) for part in pair)
            or not pair[0]
            or any(c in part for part in pair for c in "\r\n")
        ):
            raise ScriptError("each header is a [name, value] pair of texts on one line")
        headers.append((pair[0], pair[1]))
    return headers


class ScriptedReplies:
    """First-in, first-out per endpoint; each entry serves `times` requests."""

    def __init__(self):
        self._lock = threading.Lock()
        self._queue: list[ScriptedReply] = []

    def add(self, scripted: ScriptedReply) -> int:
        with self._lock:
            self._queue.append(scripted)
            return len(self._queue)

    def take(self, method: str, path: str) -> ScriptedReply | None:
        with self._lock:
            for index, scripted in enumerate(self._queue):
                if scripted.path == path and (scripted.method is None or scripted.method == method):
                    scripted.times -= 1
                    if scripted.times == 0:
                        del self._queue[index]
                    return scripted
        return None

    def pending(self) -> list[dict]:
        with self._lock:
            return [scripted.describe() for scripted in self._queue]

    def clear(self) -> None:
        with self._lock:
            self._queue.clear()

