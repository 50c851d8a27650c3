"""Operations that other modules of the engine provide.

The command line and the workers look these up when they are asked for, so
that the engine runs (and answers with a plain sentence) also while one of
them is not there:

    autokern   tessolume_engine.autokern.run_autokern(font_path, master, request, cache)
               -> the autokern result object (a dict)
    preview    tessolume_engine.preview.run_preview(operation, arguments, cache)
               -> None once the output file named in the arguments is written;
               operation is "preview-binary", "preview-ufo" or "preview-glyphs"
               and arguments are that operation's command-line arguments
    export     tessolume_engine.export.run_export(arguments) -> None

`cache` is a tessolume_engine.cache.SourceCache.  A provider signals a
failure the user should read by raising OperationError (or SourceError) with
one sentence; anything else is reported as the operation's fixed sentence.
"""

import importlib

PROVIDERS = {
    "autokern": ("tessolume_engine.autokern", "run_autokern"),
    "preview": ("tessolume_engine.preview", "run_preview"),
    "export": ("tessolume_engine.export", "run_export"),
}

UNAVAILABLE = {
    "autokern": "Local Autokern is not available in this engine.",
    "preview": "Local previews are not available in this engine.",
    "export": "Export is not available in this engine.",
}

BROKEN = {
    "autokern": "Local Autokern could not be loaded.",
    "preview": "The local preview could not be loaded.",
    "export": "Export could not be loaded.",
}


class OperationError(Exception):
    """A failure whose text is one sentence for the user."""


def provider(kind):
    """The function that does `kind`; raises OperationError when the module
    or function is not there."""
    module_name, function_name = PROVIDERS[kind]
    try:
        module = importlib.import_module(module_name)
    except ModuleNotFoundError as exc:
        if exc.name == module_name:
            raise OperationError(UNAVAILABLE[kind]) from exc
        raise OperationError(BROKEN[kind]) from exc
    except Exception as exc:
        raise OperationError(BROKEN[kind]) from exc
    function = getattr(module, function_name, None)
    if not callable(function):
        raise OperationError(UNAVAILABLE[kind])
    return function
