"""The service's SQLite store: one connection, one lock, one transaction at a time.

Each feature module declares the tables it owns as a SCHEMA text; the store
creates them all at start and empties them all on reset.
"""

from __future__ import annotations

import contextlib
import os
import sqlite3
import threading
from typing import Iterator


class Store:
    def __init__(self, path: str, schemas: list[str]):
        self._lock = threading.RLock()
        self._connection = sqlite3.connect(path, check_same_thread=False, isolation_level=None)
        self._connection.row_factory = sqlite3.Row
        self._connection.execute("PRAGMA foreign_keys = ON")
        self._connection.execute("PRAGMA journal_mode = WAL")
        if path != ":memory:":
            with contextlib.suppress(OSError):
                os.chmod(path, 0o600)
        with self._lock:
            # executescript commits on its own, so it runs outside transaction().
            for schema in schemas:
                self._connection.executescript(schema)

    @contextlib.contextmanager
    def transaction(self) -> Iterator[sqlite3.Connection]:
        """The connection inside BEGIN IMMEDIATE … COMMIT (ROLLBACK on an exception)."""
        with self._lock:
            self._connection.execute("BEGIN IMMEDIATE")
            try:
                yield self._connection
            except BaseException:
                self._connection.execute("ROLLBACK")
                raise
            self._connection.execute("COMMIT")

    def reset(self) -> None:
        """Deletes every row of every table (children before parents)."""
        with self.transaction() as db:
            tables = [
                row["name"]
                for row in db.execute(
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"
                )
            ]
            db.execute("PRAGMA defer_foreign_keys = ON")
            for table in tables:
                db.execute(f'DELETE FROM "{table}"')

    def close(self) -> None:
        with self._lock:
            self._connection.close()
