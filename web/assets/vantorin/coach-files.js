  // ---- Previews, the Glyphs bridge and font import and update ----
