  // ---- The small-caps transfer ----
