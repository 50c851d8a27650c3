  // ---- The current user's working-record identity ----
