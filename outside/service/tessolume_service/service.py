"""What every endpoint handler receives: the store, the clock, the settings and the test hooks."""

from __future__ import annotations

import threading
import time
from dataclasses import dataclass

from .requestlog import RequestLog
from .scripted import ScriptedReplies
from .store import Store


@dataclass
class Settings:
    # Lifetime of a signed-in session, in seconds.
    session_lifetime: int = 30 * 24 * 3600
    # Lifetime of the anonymous session that a form page starts, in seconds.
    form_session_lifetime: int = 2 * 3600
    # How long a Google sign-in request stays open, in seconds.
    google_lifetime: int = 600
    # How long a password-reset or e-mail verification link works, in seconds.
    link_lifetime: int = 3600


class Clock:
    """Wall-clock time plus an offset that the control interface can move forward."""

    def __init__(self):
        self._lock = threading.Lock()
        self._offset = 0.0

    def now(self) -> float:
        with self._lock:
            return time.time() + self._offset

    def advance(self, seconds: float) -> None:
        with self._lock:
            self._offset += seconds

    def reset(self) -> None:
        with self._lock:
            self._offset = 0.0


class Service:
    def __init__(self, store: Store, settings: Settings, demo: dict, data_dir: str):
        self.store = store
        self.settings = settings
        self.demo = demo
        self.data_dir = data_dir
        self.clock = Clock()
        self.requests = RequestLog()
        self.scripted = ScriptedReplies()
        self.port = 0
        # Where the payment provider's invoice documents live (its stand-in, when one runs).
        self.provider_root = "https://localhost:47445/"

    @property
    def root_url(self) -> str:
        return f"https://localhost:{self.port}/"

    def now(self) -> float:
        return self.clock.now()
