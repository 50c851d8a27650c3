"""Parsed fonts kept between the requests of one worker process.

The autokern worker gets the same font again and again (every batch of one
run, and every run until the font changes), each time named by its font key:
the SHA-256 of its bytes.  Parsing a large source takes seconds, so a worker
keeps the few most recent ones.  A one-shot run uses a fresh cache.
"""

import os
from collections import OrderedDict

from .sources import open_source

DEFAULT_CAPACITY = 4


class SourceCache:
    def __init__(self, capacity=DEFAULT_CAPACITY):
        self.capacity = max(1, capacity)
        self._entries = OrderedDict()

    def _key(self, path, font_key):
        if font_key:
            return ("key", font_key)
        try:
            stat = os.stat(path)
            return ("path", os.path.realpath(path), stat.st_size, stat.st_mtime_ns)
        except OSError:
            return ("path", path)

    def source(self, path, font_key=None):
        """The FontSource of `path`, parsed once per font key (or, without a
        key, per file path, size and modification time)."""
        key = self._key(path, font_key)
        entry = self._entries.get(key)
        if entry is not None:
            self._entries.move_to_end(key)
            return entry
        entry = open_source(path)
        self._entries[key] = entry
        while len(self._entries) > self.capacity:
            self._entries.popitem(last=False)
        return entry

    def master(self, path, master_id="", font_key=None):
        return self.source(path, font_key).master(master_id)

    def __len__(self):
        return len(self._entries)
