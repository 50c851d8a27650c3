// The adjusted pairs window: the list of pairs whose Autokern target is
// raised or lowered, edited in place and saved on every edit.
(function () {
  "use strict";

  var MAX_PERCENT = 1000;
  var NEW_PERCENT = 15;
  var SUGGESTED_NAME = "Tessolume-adjusted-pairs.json";
  var EMPTY_ARRAY = "The adjusted pairs JSON must contain a non-empty array.";
  var INVALID_ENTRY = "The adjusted pairs JSON contains an invalid entry.";
  var RESTORE_QUESTION = "Replace the current adjusted pairs with the bundled defaults?";
  var RESTORE_TITLE = "Restore defaults";
  var RESTORE_FAILED = "Adjusted pair defaults could not be restored.";
  var SAVE_FAILED = "Adjusted pairs could not be saved.";
  var LOAD_FAILED = "Adjusted pairs could not be loaded.";

  var entries = [];
  var rowSerial = 0;

  function $(id) { return document.getElementById(id); }

  function invoke(name, args) {
    var desktop = window.TLDesktop;
    if (!desktop || typeof desktop.invoke !== "function") {
      return Promise.reject("The desktop bridge is unavailable.");
    }
    return desktop.invoke(name, args);
  }

  function showAlert(text) {
    if (typeof window.TL_ALERT === "function") window.TL_ALERT(text);
    else window.alert(text);
  }

  function askConfirm(text, title) {
    if (typeof window.TL_CONFIRM === "function") return Promise.resolve(window.TL_CONFIRM(text, "Restore", title));
    return Promise.resolve(window.confirm(text));
  }

  function errorText(error, fallback) {
    if (typeof error === "string" && error) return error;
    if (error && typeof error.message === "string" && error.message) return error.message;
    return fallback;
  }

  function cleanEntry(entry) {
    var source = entry && typeof entry === "object" ? entry : {};
    var percent = typeof source.percent === "number" && !isNaN(source.percent) ? Math.round(source.percent) : 0;
    return {
      left: typeof source.left === "string" ? source.left.trim() : "",
      right: typeof source.right === "string" ? source.right.trim() : "",
      direction: source.direction === "decrease" ? "decrease" : "increase",
      percent: Math.min(MAX_PERCENT, Math.max(0, percent)),
      positiveKern: Boolean(source.positiveKern)
    };
  }

  function blankText(value) {
    return typeof value !== "string" || value.trim() === "";
  }

  function importedAdjustments(value) {
    if (!Array.isArray(value) || value.length === 0) throw new Error(EMPTY_ARRAY);
    value.forEach(function (entry) {
      if (!entry || typeof entry !== "object" || Array.isArray(entry) ||
          blankText(entry.left) || blankText(entry.right) ||
          (entry.direction !== "increase" && entry.direction !== "decrease") ||
          typeof entry.percent !== "number" || !isFinite(entry.percent)) {
        throw new Error(INVALID_ENTRY);
      }
    });
    return value.map(cleanEntry);
  }

  function newEntry() {
    return { left: "", right: "", direction: "decrease", percent: NEW_PERCENT, positiveKern: false };
  }

  // The cleaned entries with both sides, as they are stored.
  function storedList() {
    return entries.map(cleanEntry).filter(function (entry) { return entry.left && entry.right; });
  }

  function save() {
    return invoke("update_pair_adjustments", { adjustments: JSON.stringify(storedList()) })
      .then(null, function (error) { console.error(error); });
  }

  // ---- filters --------------------------------------------------------------

  function query(id) {
    return $(id).value.toLocaleLowerCase();
  }

  function passesFilters(entry) {
    var first = query("filter-first");
    var second = query("filter-second");
    var left = typeof entry.left === "string" ? entry.left.toLocaleLowerCase() : "";
    var right = typeof entry.right === "string" ? entry.right.toLocaleLowerCase() : "";
    return (!first || left.indexOf(first) !== -1) && (!second || right.indexOf(second) !== -1);
  }

  function updateClearButtons() {
    Array.prototype.forEach.call(document.querySelectorAll(".filter-clear"), function (button) {
      button.hidden = $(button.getAttribute("data-clear")).value === "";
    });
  }

  function clearFilters() {
    $("filter-first").value = "";
    $("filter-second").value = "";
    updateClearButtons();
  }

  // ---- rows -----------------------------------------------------------------

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function glyphField(className, label, value) {
    var field = element("input", className);
    field.type = "text";
    field.maxLength = 128;
    field.spellcheck = false;
    field.autocomplete = "off";
    field.setAttribute("aria-label", label);
    field.title = label;
    field.value = value;
    return field;
  }

  function iconButton(className, label, icon) {
    var button = element("button", className);
    button.type = "button";
    button.title = label;
    button.setAttribute("aria-label", label);
    if (icon) {
      var image = element("img");
      image.src = icon;
      image.alt = "";
      button.appendChild(image);
    }
    return button;
  }

  function updatePositiveKernButton(button, on) {
    var label = on ? "Disable positive kern" : "Enable positive kern";
    button.title = label;
    button.setAttribute("aria-label", label);
    button.setAttribute("aria-pressed", on ? "true" : "false");
    button.classList.toggle("on", on);
  }

  function directionButton(name, value, symbol, label, checked) {
    var wrap = element("label", "direction direction-" + value);
    wrap.title = label;
    var radio = element("input");
    radio.type = "radio";
    radio.name = name;
    radio.value = value;
    radio.checked = checked;
    radio.setAttribute("aria-label", label);
    wrap.appendChild(radio);
    wrap.appendChild(element("span", "direction-symbol", symbol));
    return wrap;
  }

  function typedNumber(field) {
    var text = field.value.trim();
    return text === "" ? NaN : Number(text);
  }

  function commitField(field, index) {
    var entry = entries[index];
    if (!entry) return;
    if (field.classList.contains("percent")) {
      entry.percent = typedNumber(field);
      save();
      render(false);
      return;
    }
    entry[field.classList.contains("left-glyph") ? "left" : "right"] = field.value.trim();
    save();
  }

  function rowFor(index) {
    return $("pair-rows").querySelector('.pair-row[data-index="' + index + '"]');
  }

  function focusField(field) {
    if (!field) return;
    field.focus();
    if (typeof field.select === "function") field.select();
  }

  function moveAfterEnter(field, index) {
    var kind = field.classList.contains("left-glyph") ? "left" : field.classList.contains("right-glyph") ? "right" : "percent";
    commitField(field, index);
    var row = rowFor(index);
    if (kind === "left") return focusField(row && row.querySelector(".right-glyph"));
    if (kind === "right") return focusField(row && row.querySelector(".percent"));
    var next = row ? row.nextElementSibling : null;
    if (next) focusField(next.querySelector(".left-glyph"));
    else $("add-pair").focus();
  }

  function buildRow(entry, index) {
    var shown = cleanEntry(entry);
    var row = element("div", "pair-row");
    row.setAttribute("data-index", String(index));
    row.appendChild(element("span", "pair-label", "Pair"));

    var left = glyphField("left-glyph", "Left glyph", typeof entry.left === "string" ? entry.left : "");
    var right = glyphField("right-glyph", "Right glyph", typeof entry.right === "string" ? entry.right : "");
    row.appendChild(left);
    row.appendChild(right);

    var name = "direction-" + (++rowSerial);
    var directions = element("span", "directions");
    directions.appendChild(directionButton(name, "increase", "+", "Increase White Area", shown.direction === "increase"));
    directions.appendChild(directionButton(name, "decrease", "−", "Decrease White Area", shown.direction === "decrease"));
    row.appendChild(directions);

    var percent = element("input", "percent");
    percent.type = "number";
    percent.min = "0";
    percent.max = String(MAX_PERCENT);
    percent.step = "1";
    percent.value = String(shown.percent);
    percent.title = "Adjustment percentage";
    percent.setAttribute("aria-label", "Adjustment percentage");
    row.appendChild(percent);
    row.appendChild(element("span", "percent-sign", "%"));

    var duplicate = iconButton("duplicate", "Duplicate pair", "assets/duplicate-pair.svg");
    var positive = iconButton("positive-kern", "", "assets/positive-kern.svg");
    updatePositiveKernButton(positive, shown.positiveKern);
    var remove = iconButton("delete", "Delete pair");
    remove.textContent = "×";
    row.appendChild(duplicate);
    row.appendChild(positive);
    row.appendChild(remove);

    [left, right, percent].forEach(function (field) {
      field.addEventListener("change", function () {
        if (field.isConnected) commitField(field, index);
      });
      field.addEventListener("keydown", function (event) {
        if (event.key !== "Enter" || event.isComposing || event.keyCode === 229) return;
        event.preventDefault();
        moveAfterEnter(field, index);
      });
    });
    directions.addEventListener("change", function (event) {
      if (event.target && event.target.checked) {
        entries[index].direction = event.target.value;
        save();
      }
    });
    duplicate.addEventListener("click", function () {
      var copy = cleanEntry(entries[index]);
      copy.left = entries[index].left;
      copy.right = entries[index].right;
      entries.splice(index + 1, 0, copy);
      save();
      render(false);
      var copyRow = rowFor(index + 1);
      focusField(copyRow && copyRow.querySelector(".left-glyph"));
    });
    positive.addEventListener("click", function () {
      entries[index].positiveKern = !cleanEntry(entries[index]).positiveKern;
      updatePositiveKernButton(positive, entries[index].positiveKern);
      save();
    });
    remove.addEventListener("click", function () {
      entries.splice(index, 1);
      save();
      render(false);
    });
    return row;
  }

  function render(focusLast) {
    var list = $("pair-rows");
    list.textContent = "";
    entries.forEach(function (entry, index) {
      if (passesFilters(entry)) list.appendChild(buildRow(entry, index));
    });
    if (focusLast) {
      var rows = list.querySelectorAll(".pair-row");
      if (rows.length) focusField(rows[rows.length - 1].querySelector(".left-glyph"));
    }
  }

  // ---- the menu -------------------------------------------------------------

  function menuOpen() {
    return !$("view-menu").hidden;
  }

  function setMenuOpen(open) {
    $("view-menu").hidden = !open;
    $("view-menu-trigger").setAttribute("aria-expanded", open ? "true" : "false");
    if (open) {
      var first = $("view-menu").querySelector(".view-item");
      if (first) first.focus();
    }
  }

  function restoreDefaults() {
    return askConfirm(RESTORE_QUESTION, RESTORE_TITLE).then(function (consent) {
      if (!consent) return;
      return invoke("restore_pair_adjustments_defaults").then(function (list) {
        entries = importedAdjustments(list);
        clearFilters();
        render(false);
      }).then(null, function (error) {
        showAlert(errorText(error, RESTORE_FAILED));
      });
    });
  }

  function saveJson() {
    var contents = JSON.stringify(storedList(), null, 2) + "\n";
    return invoke("save_json_file", { suggestedName: SUGGESTED_NAME, contents: contents })
      .then(null, function (error) { showAlert(errorText(error, SAVE_FAILED)); });
  }

  function loadJson() {
    return invoke("load_json_file").then(function (text) {
      if (text === null || text === undefined) return;
      var loaded = importedAdjustments(JSON.parse(text));
      entries = loaded;
      clearFilters();
      return Promise.resolve(save()).then(function () { render(false); });
    }).then(null, function (error) {
      showAlert(errorText(error, LOAD_FAILED));
    });
  }

  // ---- start ----------------------------------------------------------------

  window.TL_LOAD_PAIR_ADJUSTMENTS = function (value) {
    entries = Array.isArray(value) ? value.map(cleanEntry) : [];
    if (entries.length === 0) entries.push(newEntry());
    render(true);
  };

  function start() {
    $("add-pair").addEventListener("click", function () {
      clearFilters();
      entries.push(newEntry());
      render(true);
    });
    ["filter-first", "filter-second"].forEach(function (id) {
      $(id).addEventListener("input", function () {
        updateClearButtons();
        render(false);
      });
    });
    Array.prototype.forEach.call(document.querySelectorAll(".filter-clear"), function (button) {
      button.addEventListener("click", function (event) {
        event.preventDefault();
        var field = $(button.getAttribute("data-clear"));
        field.value = "";
        updateClearButtons();
        render(false);
        field.focus();
      });
    });
    $("view-menu-trigger").addEventListener("click", function () { setMenuOpen(!menuOpen()); });
    document.addEventListener("mousedown", function (event) {
      if (menuOpen() && !event.target.closest(".view-menu-area")) setMenuOpen(false);
    });
    document.addEventListener("keydown", function (event) {
      if (event.key === "Escape" && menuOpen()) {
        setMenuOpen(false);
        $("view-menu-trigger").focus();
      }
    });
    Array.prototype.forEach.call(document.querySelectorAll(".view-item"), function (item) {
      item.addEventListener("click", function () {
        setMenuOpen(false);
        invoke("show_adjusted_pairs", { mode: item.getAttribute("data-mode") })
          .then(null, function (error) { console.error(error); });
      });
    });
    $("restore-defaults").addEventListener("click", function () { setMenuOpen(false); restoreDefaults(); });
    $("save-json").addEventListener("click", function () { setMenuOpen(false); saveJson(); });
    $("load-json").addEventListener("click", function () { setMenuOpen(false); loadJson(); });

    invoke("get_pair_adjustments").then(function (text) {
      window.TL_LOAD_PAIR_ADJUSTMENTS(JSON.parse(text || "[]"));
    }).then(null, function () {
      window.TL_LOAD_PAIR_ADJUSTMENTS([]);
    });
  }

  window.TL_ADJUST_PAIR = { cleanEntry: cleanEntry, importedAdjustments: importedAdjustments, save: save, render: render };

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
