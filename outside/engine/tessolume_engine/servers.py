"""Worker modes: one JSON request per line on standard input, one answer line
per request on standard output, until standard input closes.

Request lines are JSON objects with a text `id`.  Answers carry the same
`id` and either `ok` true (with `result` for autokern) or `error` (one
sentence).  Every answer is written whole and flushed at once.  Output that
a library prints while a request runs goes to standard error, so no stray
text can land on an answer's line; diagnostic lines go to standard error too.
"""

import contextlib
import json
import os
import sys
import traceback

from .cache import SourceCache
from .provided import OperationError, provider
from .sources import SourceError

AUTOKERN_FAILED = "Local Autokern failed."
PREVIEW_FAILED = "The local preview could not be generated."
NOT_A_REQUEST = "The request line is not a JSON object with a text id."
AUTOKERN_BAD_REQUEST = "The Autokern request is incomplete."
PREVIEW_BAD_REQUEST = "The preview request is incomplete."
UNKNOWN_PREVIEW = "Unsupported local preview format."

PREVIEW_OPERATIONS = ("preview-binary", "preview-ufo", "preview-glyphs")


def _log(text):
    try:
        sys.stderr.write("[Tessolume Engine] " + text.rstrip("\n") + "\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass


def _user_sentence(exc, fallback):
    if isinstance(exc, (OperationError, SourceError)):
        text = str(exc).strip()
        return text or fallback
    return fallback


def handle_autokern(request, cache):
    source = request.get("source")
    master = request.get("master", "")
    data = request.get("data")
    if not isinstance(source, str) or not source:
        return {"error": AUTOKERN_BAD_REQUEST}
    if not isinstance(master, str):
        master = ""
    run_autokern = provider("autokern")
    font_key = request.get("fontKey") if isinstance(request.get("fontKey"), str) else None
    result = run_autokern(source, master, data, _KeyedCache(cache, font_key))
    return {"ok": True, "result": result}


def handle_preview(request, cache):
    operation = request.get("operation")
    arguments = request.get("arguments")
    if not isinstance(arguments, list) or not all(isinstance(a, str) for a in arguments):
        return {"error": PREVIEW_BAD_REQUEST}
    if operation not in PREVIEW_OPERATIONS:
        return {"error": UNKNOWN_PREVIEW}
    run_preview = provider("preview")
    run_preview(operation, list(arguments), cache)
    return {"ok": True}


class _KeyedCache:
    """A SourceCache view that files the request's font under its font key."""

    def __init__(self, cache, font_key):
        self._cache = cache
        self._font_key = font_key

    def source(self, path, font_key=None):
        return self._cache.source(path, font_key or self._font_key)

    def master(self, path, master_id="", font_key=None):
        return self.source(path, font_key).master(master_id)

    def __len__(self):
        return len(self._cache)


def serve(handler, fallback, stdin=None, stdout=None):
    """Answer request lines until the input ends; returns the exit status."""
    stdin = stdin if stdin is not None else sys.stdin.buffer
    if stdout is None:
        # Answers go to a private copy of standard output; the descriptor
        # itself then points at standard error, so whatever else writes to
        # it (Python code or a native library) cannot break an answer line.
        sys.stdout.flush()
        stdout = os.fdopen(os.dup(1), "wb", buffering=0)
        os.dup2(2, 1)
        sys.stdout = sys.stderr
    cache = SourceCache()
    while True:
        try:
            line = stdin.readline()
        except (OSError, ValueError):
            return 0
        if not line:
            return 0
        if not line.strip():
            continue
        data = answer_line(line, handler, fallback, cache)
        try:
            stdout.write(data)
            stdout.flush()
        except (BrokenPipeError, OSError, ValueError):
            return 0


def answer_line(line, handler, fallback, cache):
    """The answer line (UTF-8, ending in a newline) to one request line."""
    try:
        request = json.loads(line.decode("utf-8") if isinstance(line, bytes) else line)
    except (UnicodeDecodeError, ValueError):
        request = None
    request_id = request.get("id") if isinstance(request, dict) else None
    if not isinstance(request_id, str):
        _log(NOT_A_REQUEST)
        return _line_of({"id": request_id if isinstance(request_id, (int, float)) else None, "error": NOT_A_REQUEST})
    try:
        with contextlib.redirect_stdout(sys.stderr):
            answer = handler(request, cache)
        ordered = {"id": request_id}
        ordered.update((k, v) for k, v in answer.items() if k != "id")
        # Written once; a result that cannot be written as JSON is a
        # failure of the request.
        return _line_of(ordered)
    except Exception as exc:  # every failure of one request is that request's answer
        if not isinstance(exc, (OperationError, SourceError)):
            _log("request %s failed:\n%s" % (request_id, traceback.format_exc()))
        return _line_of({"id": request_id, "error": _user_sentence(exc, fallback)})


def _line_of(answer):
    text = json.dumps(answer, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    try:
        data = text.encode("utf-8")
    except UnicodeEncodeError:
        # Half of a surrogate pair (in a glyph name as the page sent it) has
        # no UTF-8 form; JSON's escapes carry it back unchanged.
        data = json.dumps(answer, separators=(",", ":"), allow_nan=False).encode("ascii")
    return data + b"\n"


def autokern_server():
    return serve(handle_autokern, AUTOKERN_FAILED)


def preview_server():
    return serve(handle_preview, PREVIEW_FAILED)
