  // ---- Sessions, working copies and their restoration ----
