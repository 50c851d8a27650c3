  // ---- The kerning list, its changes and the export preparation ----
