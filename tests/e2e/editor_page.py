"""What several tests read from the editor page, and how they read fixtures."""

import logging

# The font bridge's debug lines, without their time of day.
DEBUG_LINES = """
var element = document.getElementById('local-font-debug');
return element ? element.textContent.split('\\n').map(function (line) {
  return line.replace(/^\\d\\d:\\d\\d:\\d\\d · /, ''); }) : [];"""


def quiet_font(path):
    """The fixture read by glyphsLib, without its warnings."""
    import glyphsLib

    logging.disable(logging.WARNING)
    try:
        return glyphsLib.GSFont(path)
    finally:
        logging.disable(logging.NOTSET)
