  // ---- Glyphs source reading, kerning groups and automatic grouping ----
