  // ---- Event bindings and start-up ----

  // ---- Per-master kerning state ----

  function rememberActiveMasterKerningState(masterId) {
    if (!masterId) return;
    state.masterKerningStates[masterId] = {
      sourceKerning: copiedEntries(state.sourceKerning),
      liveKerning: liveKerningEntries().map(function (record) {
        return { left: record.left, right: record.right, value: numericValue(record.value), exception: !!record.exception, source: true };
      }),
      values: Object.assign({}, state.values),
      exceptions: Object.assign({}, state.exceptions),
      exceptionValues: Object.assign({}, state.exceptionValues),
      deletedKerningRecords: Object.assign({}, state.deletedKerningRecords),
      autokernResultKeys: copiedEntries(state.autokernResultKeys)
    };
  }

  // A saved state with an empty record list reads the master's kerning
  // from the Glyphs text again (none for other sources).
  function loadMasterKerningState(masterId) {
    var saved = hasOwn(state.masterKerningStates, masterId) ? state.masterKerningStates[masterId] : null;
    if (saved && Array.isArray(saved.sourceKerning) && saved.sourceKerning.length) {
      state.sourceKerning = copiedEntries(saved.sourceKerning);
    } else {
      state.sourceKerning = parseKerningEntries(state.glyphsText || "", masterId);
    }
    state.values = Object.assign({}, saved && saved.values);
    state.exceptions = Object.assign({}, saved && saved.exceptions);
    state.exceptionValues = Object.assign({}, saved && saved.exceptionValues);
    state.deletedKerningRecords = Object.assign({}, saved && saved.deletedKerningRecords);
    state.autokernResultKeys = copiedEntries(saved && saved.autokernResultKeys);
    state.autokernUndoStack = [];
    state.kerningListUndoStack = [];
    state.selectedKerningRecords = [];
    state.kerningSelectionAnchor = "";
    resetSourceKerningLookup();
  }

  bindPairGenerator();
  bindPreviewRendering();
  bindPreviewEditing();
  bindPreviewTextEditing();
  bindCursorPanelAndContext();
  bindKerningList();
  bindFontImport();
  bindAutokern();
  bindExportControl();
  bindWindowControls();

  // ---- Global shortcuts ----
  // One key-down handler decides in table order; the first rule that matches
  // ends the handling. On this platform the Command key of the shortcuts is
  // Ctrl (the Meta key counts too), Option is Alt, and Control is Ctrl: the
  // only rule that asks for Control as such is Ctrl+Alt with Up or Down.
  // A rule whose runtime function has not been defined by its module yet
  // does nothing beyond its default-action rule.

  var AUTOKERN_RETRY_MS = 500;
  var autokernShortcutPending = false;
  var autokernShortcutTimer = null;

  function isFieldTarget(target) {
    var tag = target && target.tagName;
    return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
  }

  function editablePreviewOf(target) {
    return target && target.closest ? target.closest('[contenteditable="true"]') : null;
  }

  function isTextTarget(target) {
    return isFieldTarget(target) || !!editablePreviewOf(target);
  }

  function selectNeighbourMaster(step) {
    var select = document.getElementById("master");
    if (!select || select.disabled || select.options.length < 2) return;
    var count = select.options.length;
    var from = select.selectedIndex < 0 ? 0 : select.selectedIndex;
    select.selectedIndex = (from + step + count) % count;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function autokernButtonReady() {
    var button = document.getElementById("apply-kern");
    return button && !button.disabled ? button : null;
  }

  function retryAutokernShortcut() {
    autokernShortcutTimer = null;
    if (!autokernShortcutPending) return;
    var button = autokernButtonReady();
    if (button) {
      autokernShortcutPending = false;
      button.click();
    } else {
      autokernShortcutTimer = setTimeout(retryAutokernShortcut, AUTOKERN_RETRY_MS);
    }
  }

  function requestAutokernByShortcut() {
    var button = autokernButtonReady();
    if (button) {
      autokernShortcutPending = false;
      button.click();
      return;
    }
    autokernShortcutPending = true;
    if (autokernShortcutTimer === null) {
      autokernShortcutTimer = setTimeout(retryAutokernShortcut, AUTOKERN_RETRY_MS);
    }
  }

  function changeValueByShortcut(amount, editable) {
    if (typeof adjust !== "function") return;
    if (editable) {
      var pair = typeof updateActiveKerningPair === "function"
        ? updateActiveKerningPair(editable) : null;
      adjust(amount, true, pair);
    } else {
      adjust(amount, false, null);
    }
  }

  function handleGlobalShortcut(event) {
    var key = event.key || "";
    var letter = key.length === 1 ? key.toLowerCase() : "";
    var command = event.ctrlKey || event.metaKey;
    var option = event.altKey;
    var shift = event.shiftKey;
    var anyModifier = command || option || shift;
    var vertical = key === "ArrowUp" || key === "ArrowDown";
    var horizontal = key === "ArrowLeft" || key === "ArrowRight";
    var target = event.target;

    // 1. Previous or next master.
    if (command && vertical && !option && !shift) {
      event.preventDefault();
      if (!event.repeat) selectNeighbourMaster(key === "ArrowUp" ? -1 : 1);
      return;
    }
    // 2. Delete group in the kerning groups view.
    if ((key === "Backspace" || key === "Delete") && !anyModifier &&
        document.body.classList.contains("groups-open") && !isTextTarget(target)) {
      event.preventDefault();
      event.stopImmediatePropagation();
      var deleteButton = document.getElementById("delete-group");
      var groupName = typeof currentGroupName === "function"
        ? currentGroupName() : "";
      if (groupName && deleteButton && !deleteButton.disabled) deleteButton.click();
      return;
    }
    // 3. Autokern: exactly one of Ctrl and Meta.
    if (letter === "k" && event.ctrlKey !== event.metaKey && !option && !shift) {
      event.preventDefault();
      if (!event.repeat) requestAutokernByShortcut();
      return;
    }
    // 4. Undo the last Autokern outside fields.
    if (letter === "z" && command && !option && !shift && !isFieldTarget(target)) {
      if (typeof undoLastAutokern === "function" &&
          undoLastAutokern() === true) {
        event.preventDefault();
      }
      return;
    }
    // 5. Hide the kern bars while H is held.
    if (letter === "h" && !anyModifier && !isTextTarget(target)) {
      event.preventDefault();
      document.body.classList.add("hide-kern-bars");
      return;
    }
    // 6. Inputs and selects keep their keys.
    if (target && (target.tagName === "INPUT" || target.tagName === "SELECT")) return;

    var editable = editablePreviewOf(target);
    if (editable) {
      // 7. Pair exception at the caret.
      if (letter === "e" && command && !option && !shift) {
        var pair = typeof pairAtCaret === "function"
          ? pairAtCaret(editable) : null;
        if (pair && typeof togglePairException === "function" &&
            togglePairException(pair, false, true) === true) {
          event.preventDefault();
        }
        return;
      }
      // 8. Member of the first glyph's group.
      if (vertical && event.ctrlKey && option && !event.metaKey && !shift) {
        if (typeof cycleLeftGlyphAtCaret === "function" &&
            cycleLeftGlyphAtCaret(key === "ArrowDown" ? 1 : -1) === true) {
          event.preventDefault();
        }
        return;
      }
      // 9. Member of the second glyph's group.
      if (vertical && option && !command && !shift) {
        if (typeof cycleRightGlyphAtCaret === "function" &&
            cycleRightGlyphAtCaret(key === "ArrowDown" ? 1 : -1) === true) {
          event.preventDefault();
        }
        return;
      }
      // 10. The preview's own editing takes every other key.
      if (!(horizontal && (command || option))) return;
    }
    // 11. Change the value: Option steps by 10, Command by 1.
    if (horizontal && (command || option)) {
      event.preventDefault();
      var amount = option ? 10 : 1;
      changeValueByShortcut(key === "ArrowRight" ? amount : -amount, editable);
    }
  }

  document.addEventListener("keydown", handleGlobalShortcut);
  document.addEventListener("keyup", function (event) {
    if ((event.key || "").toLowerCase() === "h") document.body.classList.remove("hide-kern-bars");
  });
  window.addEventListener("blur", function () {
    document.body.classList.remove("hide-kern-bars");
  });

  // ---- Start-up ----
  if (typeof generate === "function") generate();
  if (typeof updateHeaderControls === "function") updateHeaderControls();
  if (typeof loadMyPairsLibrary === "function") loadMyPairsLibrary();
  if (typeof loadTestWordCollections === "function") loadTestWordCollections();
  if (typeof purgeLegacyLocalPreviewCache === "function") purgeLegacyLocalPreviewCache();
  if (typeof restoreWorkingCopy === "function") {
    window.TLDesktopRestoreWorkingCopy = restoreWorkingCopy;
    if (!new URLSearchParams(window.location.search).has("desktop_local")) restoreWorkingCopy();
  }
})();
