  // ---- Feature parsing, pair generation and editor rendering ----
