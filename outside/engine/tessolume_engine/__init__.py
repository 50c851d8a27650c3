"""Tessolume's autokern engine: inspections, autokern, previews and exports
of font sources, as one command-line program with worker modes."""

__version__ = "1.0.5"
ENGINE_NAME = "Tessolume Engine"
