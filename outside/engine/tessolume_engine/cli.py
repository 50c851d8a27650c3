"""The engine's command line: `tessolume-engine <operation> <arguments…>`.

Arguments are positional.  One argument of a one-shot operation may be the
marker "--stdin": it stands for the whole of standard input as UTF-8 text, so
that a caller never puts text of unbounded length (a selection, a master id)
on the command line.  The result is UTF-8 JSON on standard output (or
the file an operation writes) and exit status 0; a failure is one plain
sentence on standard error and exit status 1.  Library chatter (warnings,
log records) is silenced so that standard error holds only that sentence.
"""

import contextlib
import io
import json
import logging
import os
import sys
import traceback
import warnings

USAGE = "Unknown engine operation."
WRONG_ARGUMENTS = "The engine operation was called with the wrong arguments."
INSPECTION_FAILED = "The font could not be inspected."
UNREADABLE_REQUEST = "The Autokern request data could not be read."
AUTOKERN_FAILED = "Local Autokern failed."
PREVIEW_FAILED = "The local preview could not be generated."
EXPORT_FAILED = "The export failed."


class Failure(Exception):
    """Ends the run with the sentence as the reason."""


def _quiet_libraries():
    logging.disable(logging.CRITICAL)
    warnings.simplefilter("ignore")


# The real standard output; while an operation runs, text that library code
# prints is collected apart, so that the output holds only the result.
_RESULT_STREAM = None


def _write_json(value):
    data = json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    out = _RESULT_STREAM if _RESULT_STREAM is not None else sys.stdout.buffer
    out.write(data.encode("utf-8"))
    out.write(b"\n")
    out.flush()


STDIN_ARGUMENT = "--stdin"


def _with_stdin_argument(args):
    """The arguments with the one "--stdin" marker replaced by standard input."""
    if STDIN_ARGUMENT not in args:
        return args
    if args.count(STDIN_ARGUMENT) != 1:
        raise Failure(WRONG_ARGUMENTS)
    try:
        text = sys.stdin.buffer.read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as exc:
        raise Failure(WRONG_ARGUMENTS) from exc
    return [text if arg == STDIN_ARGUMENT else arg for arg in args]


def _sentence(exc, fallback):
    from .provided import OperationError
    from .sources import SourceError

    if isinstance(exc, (OperationError, SourceError, Failure)):
        return str(exc).strip() or fallback
    return fallback


def op_health(args):
    from .health import health_record

    if args:
        raise Failure(WRONG_ARGUMENTS)
    record, error = health_record()
    _write_json(record)
    if error:
        raise Failure(error)


def op_inspect_binary(args):
    from .inspect import inspect_font, instances_of

    if len(args) == 2 and args[1] == "--instances-only":
        _write_json(instances_of(args[0]))
        return
    if len(args) not in (1, 2):
        raise Failure(WRONG_ARGUMENTS)
    _write_json(inspect_font(args[0], args[1] if len(args) == 2 else ""))


def op_inspect_ufo(args):
    from .inspect import inspect_font

    if len(args) != 1:
        raise Failure(WRONG_ARGUMENTS)
    _write_json(inspect_font(args[0], ""))


def op_autokern(args):
    from .cache import SourceCache
    from .provided import provider

    if len(args) != 3:
        raise Failure(WRONG_ARGUMENTS)
    font_path, master, request_path = args
    run_autokern = provider("autokern")
    try:
        with open(request_path, "rb") as handle:
            request = json.loads(handle.read().decode("utf-8"))
    except (OSError, UnicodeDecodeError, ValueError) as exc:
        raise Failure(UNREADABLE_REQUEST) from exc
    _write_json(run_autokern(font_path, master, request, SourceCache()))


def _preview_operation(name, count):
    def run(args):
        from .cache import SourceCache
        from .provided import provider

        if len(args) != count:
            raise Failure(WRONG_ARGUMENTS)
        provider("preview")(name, list(args), SourceCache())

    return run


def op_export(args):
    from .provided import provider

    if len(args) != 7:
        raise Failure(WRONG_ARGUMENTS)
    provider("export")(list(args))


def op_autokern_server(args):
    from .servers import autokern_server

    if args:
        raise Failure(WRONG_ARGUMENTS)
    return autokern_server()


def op_preview_server(args):
    from .servers import preview_server

    if args:
        raise Failure(WRONG_ARGUMENTS)
    return preview_server()


# operation -> (function, sentence for an unexpected failure)
OPERATIONS = {
    "health": (op_health, "The engine health could not be read."),
    "inspect-binary": (op_inspect_binary, INSPECTION_FAILED),
    "inspect-ufo": (op_inspect_ufo, INSPECTION_FAILED),
    "autokern": (op_autokern, AUTOKERN_FAILED),
    "preview-binary": (_preview_operation("preview-binary", 3), PREVIEW_FAILED),
    "preview-ufo": (_preview_operation("preview-ufo", 2), PREVIEW_FAILED),
    "preview-glyphs": (_preview_operation("preview-glyphs", 3), PREVIEW_FAILED),
    "export": (op_export, EXPORT_FAILED),
    "autokern-server": (op_autokern_server, AUTOKERN_FAILED),
    "preview-server": (op_preview_server, PREVIEW_FAILED),
}


def main(argv):
    _quiet_libraries()
    if not argv or argv[0] not in OPERATIONS:
        sys.stderr.write(USAGE + "\n")
        return 1
    function, fallback = OPERATIONS[argv[0]]
    global _RESULT_STREAM
    _RESULT_STREAM = sys.stdout.buffer
    printed = io.StringIO()
    try:
        if argv[0].endswith("-server"):
            status = function(list(argv[1:]))
        else:
            with contextlib.redirect_stdout(printed):
                status = function(_with_stdin_argument(list(argv[1:])))
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        return 1
    except BaseException as exc:  # the one sentence is the only report
        if isinstance(exc, SystemExit):
            raise
        sentence = _sentence(exc, fallback)
        if not isinstance(exc, Failure) and _debugging():
            traceback.print_exc()
        sys.stderr.write(sentence + "\n")
        sys.stderr.flush()
        return 1
    return status or 0


def _debugging():
    """Developers may ask for the traceback behind a fixed sentence."""
    return os.environ.get("TESSOLUME_ENGINE_DEBUG") == "1"
