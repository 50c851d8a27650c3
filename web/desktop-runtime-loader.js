// The editor page's start-up loader: publishes the page configuration and the
// JSON file hooks, installs the in-page dialogs, learns the signed-in account,
// fetches what the editor runtime needs, then loads the runtime and after it
// the font bridge.
(function () {
  "use strict";

  var FNV_OFFSET = 2166136261;
  var FNV_PRIME = 16777619;

  function invoke(name, args) {
    try {
      return window.TLDesktop.invoke(name, args);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // 32-bit FNV-1a over the UTF-16 code units of the lower-cased e-mail; 0
  // without an e-mail (no account).
  function currentUserIdFor(email) {
    var text = typeof email === "string" ? email.toLowerCase() : "";
    if (!text) return 0;
    var hash = FNV_OFFSET;
    for (var i = 0; i < text.length; i++) {
      hash = Math.imul((hash ^ text.charCodeAt(i)) >>> 0, FNV_PRIME) >>> 0;
    }
    return hash >>> 0;
  }

  function isRecord(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  function isEqualSymmetricList(list) {
    return Array.isArray(list) && list.every(function (entry) {
      return isRecord(entry) && Array.isArray(entry.glyphs) && entry.glyphs.length === 3 &&
        entry.glyphs.every(function (glyph) {
          return typeof glyph === "string" && glyph.trim() !== "";
        });
    });
  }

  function loadScript(src) {
    return new Promise(function (resolve, reject) {
      var script = document.createElement("script");
      script.src = src;
      script.onload = function () { resolve(); };
      script.onerror = function () { reject(new Error("The script " + src + " could not be loaded.")); };
      document.body.appendChild(script);
    });
  }

  window.TL_DESKTOP_APP = true;
  window.TL_VANTORIN_CONFIG = { csrfToken: "", currentUserId: 0, pythonBinary: "Bundled" };
  window.TL_SAVE_JSON_FILE = function (suggestedName, contents) {
    return invoke("save_json_file", { suggestedName: suggestedName, contents: contents });
  };
  window.TL_LOAD_JSON_FILE = function () {
    return invoke("load_json_file");
  };

  loadScript("desktop-alert.js")
    .then(function () { return invoke("current_account"); })
    .then(function (account) {
      if (!isRecord(account)) throw new Error("The account answer is not a record.");
      window.TL_VANTORIN_CONFIG.currentUserId = currentUserIdFor(account.email);
    })
    .catch(function () {
      // Without the dialogs or the account the editor starts as nobody's.
    })
    .then(function () {
      var adjustments = invoke("load_pair_adjustments").then(null, function () { return []; });
      var symmetrics = fetch("assets/equal-symmetrics.json").then(function (response) {
        return response.json();
      });
      return Promise.all([adjustments, symmetrics]);
    })
    .then(function (answers) {
      window.TL_EQUAL_SYMMETRICS_DEFAULTS = isEqualSymmetricList(answers[1]) ? answers[1] : [];
      window.TL_PAIR_ADJUSTMENTS_DATA = Array.isArray(answers[0]) ? answers[0] : [];
      return loadScript("assets/vantorin/runtime.js");
    })
    .then(function () { return loadScript("local-font-bridge.js"); })
    .catch(function (error) {
      console.error("Tessolume editor could not be initialized", error);
    });
})();
