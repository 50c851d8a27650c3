// The user menu with the application's settings and the shortcuts guide.
// Settings live in local storage under "orlimetAppSettings"; the page reads
// them through window.OrlimetAppSettings and the "orlimetsettingschange" event.
(function () {
  "use strict";

  var STORAGE_KEY = "orlimetAppSettings";
  var PREVIEW_SIZE_RATIO = 0.79;
  var DEFAULTS = {
    darkMode: false,
    showValues: true,
    kernValueSize: 10,
    smallControls: true,
    showFocusPreview: true,
    focusPreviewSize: 54,
    focusPreviewHeight: 76,
    hideKernedPairs: false,
    onePerGroup: true,
    makeMirror: true,
    mirrorPairsAlternated: false,
    contextualSuffixes: true,
    whiteSpacesBetweenWords: true,
    wordSpaceCount: 3,
    exportFormat: "glyphs",
    prepareForExport: true
  };
  var CONTROLS = [
    { key: "darkMode", id: "enable-dark-mode", kind: "checkbox" },
    { key: "showValues", id: "show-values", kind: "checkbox" },
    { key: "kernValueSize", id: "kern-value-size", kind: "number", min: 8, max: 30 },
    { key: "showFocusPreview", id: "show-focus-preview", kind: "checkbox" },
    { key: "hideKernedPairs", id: "hide-kerned-pairs", kind: "checkbox" },
    { key: "onePerGroup", id: "one-per-group", kind: "checkbox" },
    { key: "makeMirror", id: "make-mirror", kind: "checkbox" },
    { key: "mirrorPairsAlternated", id: "mirror-pairs-alternated", kind: "checkbox" },
    { key: "contextualSuffixes", id: "contextual-suffixes", kind: "checkbox" },
    { key: "whiteSpacesBetweenWords", id: "white-spaces-between-words", kind: "checkbox" },
    { key: "wordSpaceCount", id: "word-space-count", kind: "number", min: 1, max: 10 },
    { key: "exportFormat", id: "export-format", kind: "select" },
    { key: "prepareForExport", id: "prepare-for-export", kind: "checkbox" }
  ];
  // Keys as pressed on this platform: Ctrl stands for the Command key. In a
  // keys text a space separates key caps and " / " alternatives; a list names
  // its caps one by one (a cap whose text holds a space).
  var SHORTCUTS = [
    ["Ctrl O", "Open font"],
    ["Shift Ctrl E", "Export working copy"],
    ["Ctrl W", "Close project"],
    ["Ctrl ,", "Open settings"],
    ["F11", "Enter or exit full screen"],
    ["Ctrl K", "Run Autokern"],
    ["Ctrl ↑", "Previous master"],
    ["Ctrl ↓", "Next master"],
    ["Ctrl →", "Increase kern value 1 unit"],
    ["Ctrl ←", "Decrease kern value 1 unit"],
    ["Alt →", "Increase kern value 10 units"],
    ["Alt ←", "Decrease kern value 10 units"],
    ["Alt ↑", "Previous member of the second glyph group"],
    ["Alt ↓", "Next member of the second glyph group"],
    ["Ctrl Alt ↑", "Previous member of the first glyph group"],
    ["Ctrl Alt ↓", "Next member of the first glyph group"],
    ["Ctrl E", "Make or delete pair exception"],
    ["Ctrl Z", "Undo last autokern"],
    ["H", "Temporarily hide kern cursor"],
    ["↑ / ↓", "Move through the active groups or kerning list"],
    [["Double click"], "Hide pair"],
    ["↑ / ↓", "Move cursor to the previous or next text row"],
    ["← / →", "Move cursor one character"],
    ["Ctrl A", "Select all pairs or kerning records"],
    ["Ctrl C / Ctrl V", "Copy or paste selected kerning pairs"],
    ["Delete", "Delete the current selection"],
    ["Enter", "Insert a line break or apply the active value"],
    ["Esc", "Close the active window or menu"]
  ];

  function clamp(value, min, max) {
    return Math.min(max, Math.max(min, value));
  }

  function copy(record) {
    var out = {};
    for (var key in record) {
      if (Object.prototype.hasOwnProperty.call(record, key)) out[key] = record[key];
    }
    return out;
  }

  function isRecord(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  // 0, an empty text or no number at all gives the fallback.
  function normaliseNumber(value, fallback, min, max) {
    var number = Number(value);
    if (value === "" || !number) number = fallback;
    return clamp(number, min, max);
  }

  function maximumPreviewHeight() {
    return clamp(Math.round(window.innerHeight * 0.55), 76, 360);
  }

  function normalisePreviewHeight(value) {
    var height = Number(value);
    if (!height) height = DEFAULTS.focusPreviewHeight;
    return clamp(height, 52, maximumPreviewHeight());
  }

  function previewSizeFor(height) {
    return clamp(Math.round((height - 8) * PREVIEW_SIZE_RATIO), 18, 300);
  }

  function readSettings() {
    var settings = copy(DEFAULTS);
    try {
      var text = localStorage.getItem(STORAGE_KEY);
      var stored = JSON.parse(text === null ? "{}" : text);
      if (isRecord(stored)) {
        for (var key in stored) {
          if (Object.prototype.hasOwnProperty.call(stored, key)) settings[key] = stored[key];
        }
        var has = function (name) { return Object.prototype.hasOwnProperty.call(stored, name); };
        if (has("focusPreviewSize") && !has("focusPreviewHeight")) {
          var size = Number(stored.focusPreviewSize) || DEFAULTS.focusPreviewSize;
          settings.focusPreviewHeight = Math.round(size / PREVIEW_SIZE_RATIO + 8);
        }
      }
    } catch (error) {
      settings = copy(DEFAULTS);
    }
    settings.smallControls = true;
    return settings;
  }

  function writeSettings(record) {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify(record));
    } catch (error) {
      // The change still applies until the page is reloaded.
    }
  }

  var settings = readSettings();

  function applySettings() {
    var body = document.body;
    var root = document.documentElement;
    body.classList.toggle("dark-mode", !!settings.darkMode);
    root.style.colorScheme = settings.darkMode ? "dark" : "light";
    body.classList.toggle("small-controls", !!settings.smallControls);
    body.classList.toggle("hide-focus-preview", !settings.showFocusPreview);
    settings.focusPreviewHeight = normalisePreviewHeight(settings.focusPreviewHeight);
    settings.focusPreviewSize = previewSizeFor(settings.focusPreviewHeight);
    root.style.setProperty("--focus-preview-height", settings.focusPreviewHeight + "px");
    root.style.setProperty("--focus-preview-size", settings.focusPreviewSize + "px");
  }

  function exportFormatShown(value) {
    return value === "glyphs" ? "glyphs" : "ufo";
  }

  function syncControls() {
    CONTROLS.forEach(function (control) {
      var element = document.getElementById(control.id);
      if (!element) return;
      var value = settings[control.key];
      if (control.kind === "checkbox") {
        element.checked = !!value;
      } else if (control.kind === "number") {
        var number = normaliseNumber(value, DEFAULTS[control.key], control.min, control.max);
        settings[control.key] = number;
        element.value = String(number);
      } else {
        element.value = exportFormatShown(value);
      }
    });
  }

  function controlValue(control, element) {
    if (control.kind === "checkbox") return element.checked;
    if (control.kind === "number") {
      return normaliseNumber(element.value, DEFAULTS[control.key], control.min, control.max);
    }
    return element.value;
  }

  function saveChange(control, element, syncAfter) {
    settings = readSettings();
    settings[control.key] = controlValue(control, element);
    writeSettings(settings);
    applySettings();
    if (syncAfter) syncControls();
    var detail = copy(settings);
    detail.changedSetting = control.key;
    document.dispatchEvent(new CustomEvent("orlimetsettingschange", { detail: detail }));
  }

  function wireControls() {
    CONTROLS.forEach(function (control) {
      var element = document.getElementById(control.id);
      if (!element) return;
      element.addEventListener("change", function () { saveChange(control, element, true); });
      if (control.kind === "number") {
        element.addEventListener("input", function () { saveChange(control, element, false); });
      }
    });
  }

  // ---- the user menu ----
  var containers = [];

  function closeMenus() {
    containers.forEach(function (menu) {
      menu.dropdown.hidden = true;
      if (menu.settings) menu.settings.hidden = true;
      if (menu.guide) menu.guide.hidden = true;
      menu.trigger.setAttribute("aria-expanded", "false");
    });
  }

  function buildGuide() {
    var guide = document.createElement("section");
    guide.className = "app-shortcuts-popover";
    guide.hidden = true;
    guide.setAttribute("role", "dialog");
    guide.setAttribute("aria-label", "Shortcuts guide");
    var head = document.createElement("div");
    head.className = "app-panel-head";
    var title = document.createElement("h2");
    title.textContent = "Shortcuts Guide";
    var close = document.createElement("button");
    close.type = "button";
    close.className = "app-panel-close";
    close.setAttribute("data-close-shortcuts-guide", "");
    close.setAttribute("aria-label", "Close shortcuts guide");
    close.textContent = "×";
    head.appendChild(title);
    head.appendChild(close);
    guide.appendChild(head);

    var table = document.createElement("table");
    table.className = "app-shortcuts-table";
    var headRow = table.createTHead().insertRow();
    ["Keys", "Action"].forEach(function (label) {
      var cell = document.createElement("th");
      cell.scope = "col";
      cell.textContent = label;
      headRow.appendChild(cell);
    });
    var rows = table.createTBody();
    SHORTCUTS.forEach(function (shortcut) {
      var row = rows.insertRow();
      var keys = row.insertCell();
      var alternatives = Array.isArray(shortcut[0]) ? [shortcut[0]] :
        shortcut[0].split(" / ").map(function (alternative) { return alternative.split(" "); });
      alternatives.forEach(function (caps, index) {
        if (index > 0) keys.appendChild(document.createTextNode(" / "));
        caps.forEach(function (cap, capIndex) {
          if (capIndex > 0) keys.appendChild(document.createTextNode(" "));
          var kbd = document.createElement("kbd");
          kbd.textContent = cap;
          keys.appendChild(kbd);
        });
      });
      row.insertCell().textContent = shortcut[1];
    });
    guide.appendChild(table);
    return { element: guide, close: close };
  }

  function wireMenu(container) {
    var trigger = container.querySelector("[data-user-trigger]");
    var dropdown = container.querySelector("[data-user-dropdown]");
    if (!trigger || !dropdown) return;
    var menu = { trigger: trigger, dropdown: dropdown, settings: null, guide: null };
    containers.push(menu);
    trigger.addEventListener("click", function () {
      var wasHidden = dropdown.hidden;
      closeMenus();
      if (wasHidden) {
        dropdown.hidden = false;
        trigger.setAttribute("aria-expanded", "true");
      }
    });

    var openSettings = container.querySelector("[data-open-app-settings]");
    var popover = container.querySelector("[data-app-settings]");
    var closeSettings = popover && popover.querySelector("[data-close-app-settings]");
    if (!openSettings || !popover || !closeSettings) return;
    menu.settings = popover;

    var guide = buildGuide();
    container.appendChild(guide.element);
    menu.guide = guide.element;

    openSettings.addEventListener("click", function () {
      dropdown.hidden = true;
      popover.hidden = false;
      closeSettings.focus();
    });
    closeSettings.addEventListener("click", function () {
      popover.hidden = true;
      trigger.focus();
    });
    var openGuide = container.querySelector("[data-open-shortcuts-guide]");
    if (openGuide) {
      openGuide.addEventListener("click", function () {
        dropdown.hidden = true;
        guide.element.hidden = false;
        guide.close.focus();
      });
    }
    guide.close.addEventListener("click", function () {
      guide.element.hidden = true;
      trigger.focus();
    });
  }

  applySettings();
  syncControls();
  Array.prototype.forEach.call(document.querySelectorAll("[data-app-user-menu]"), wireMenu);
  wireControls();

  document.addEventListener("click", function (event) {
    var target = event.target;
    if (target && target.closest && target.closest("[data-app-user-menu]")) return;
    closeMenus();
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") closeMenus();
  });
  window.addEventListener("storage", function (event) {
    if (event.key !== null && event.key !== STORAGE_KEY) return;
    settings = readSettings();
    applySettings();
    syncControls();
  });

  window.OrlimetAppSettings = {
    get: function () {
      return copy(settings);
    },
    setFocusPreviewHeight: function (height) {
      settings = readSettings();
      settings.focusPreviewHeight = normalisePreviewHeight(height);
      applySettings();
      writeSettings(settings);
      return settings.focusPreviewHeight;
    }
  };
})();
