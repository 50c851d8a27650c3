  // ---- The current user's working-record identity ----

  // Read once from the page configuration the loader publishes.
  var vantorinConfig = isPlainRecord(window.TL_VANTORIN_CONFIG) ? window.TL_VANTORIN_CONFIG : {};
  var csrfToken = typeof vantorinConfig.csrfToken === "string" ? vantorinConfig.csrfToken : "";
  // The page user identity: 0 when no account is known.
  var currentUserId = typeof vantorinConfig.currentUserId === "number" && isFinite(vantorinConfig.currentUserId)
    ? vantorinConfig.currentUserId : 0;
  var pythonBinary = typeof vantorinConfig.pythonBinary === "string" ? vantorinConfig.pythonBinary : "";

  function currentWorkingRecordKey() {
    return "current:" + currentUserId;
  }

  function projectWorkingRecordKey(name) {
    return "project:" + currentUserId + ":" + name;
  }
