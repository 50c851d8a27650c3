"""The engine's own health record: its version, Python's, and whether every
library it needs can be loaded."""

import importlib
import platform

from . import ENGINE_NAME, __version__

# Module to import, and the name the user knows the library by.
REQUIRED_LIBRARIES = (
    ("fontTools", "fontTools"),
    ("ufoLib2", "ufoLib2"),
    ("glyphsLib", "glyphsLib"),
    ("ufo2ft", "ufo2ft"),
    ("numpy", "numpy"),
)


def missing_libraries(required=REQUIRED_LIBRARIES):
    missing = []
    for module, label in required:
        try:
            importlib.import_module(module)
        except Exception:  # a broken installation fails in many ways
            missing.append(label)
    return missing


def missing_sentence(missing):
    if len(missing) == 1:
        return "The Python library %s is missing." % missing[0]
    return "The Python libraries %s and %s are missing." % (", ".join(missing[:-1]), missing[-1])


def health_record(required=REQUIRED_LIBRARIES):
    """(record, error sentence or None)."""
    missing = missing_libraries(required)
    record = {
        "ok": not missing,
        "engine": "%s %s" % (ENGINE_NAME, __version__),
        "python": platform.python_version(),
    }
    return record, (missing_sentence(missing) if missing else None)
