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

  // ---- Kerning groups panel ----

  function groupElement(id) {
    return document.getElementById(id);
  }

  function onGroupElement(id, type, handler) {
    var element = groupElement(id);
    if (element) element.addEventListener(type, handler);
  }

  function groupCardOf(event) {
    var target = event.target;
    return target && target.closest ? target.closest(".glyph-card") : null;
  }

  function groupMemberOf(event) {
    var target = event.target;
    return target && target.closest ? target.closest(".group-member") : null;
  }

  // A stored size within its range, else the field's own value.
  function bindGroupSize(id, storageKey, property, low, high, after) {
    var field = groupElement(id);
    if (!field) return;
    var stored = Number(readStored(storageKey));
    if (readStored(storageKey) !== null && isFinite(stored) && stored >= low && stored <= high) field.value = String(stored);
    function apply(store) {
      var value = Number(field.value);
      if (!isFinite(value)) return;
      root.style.setProperty(property, value + "px");
      if (store) writeStored(storageKey, String(value));
      if (after) after();
    }
    apply(false);
    field.addEventListener("input", function () { apply(true); });
  }

  function showGroupTab(stack) {
    var members = groupElement("group-members-panel");
    var stackPanel = groupElement("group-stack-panel");
    var membersTab = groupElement("group-members-tab");
    var stackTab = groupElement("group-stack-tab");
    if (members) members.hidden = stack;
    if (stackPanel) stackPanel.hidden = !stack;
    if (membersTab) {
      membersTab.classList.toggle("active", !stack);
      membersTab.setAttribute("aria-selected", String(!stack));
    }
    if (stackTab) {
      stackTab.classList.toggle("active", stack);
      stackTab.setAttribute("aria-selected", String(stack));
    }
    if (stack) renderGroupStack();
  }

  function openGroupsPanel() {
    resetGroupConsolidation();
    document.body.classList.add("groups-open");
    showCurrentEditorSavedStatus();
    persistKerningSession("open-groups");
    ensureGlyphData().then(function () {
      renderGlyphBrowser();
      renderGroupMembers();
    }, function (error) {
      showGroupSummary(error && error.message ? error.message : String(error));
    });
  }

  function closeGroupsPanel() {
    document.body.classList.remove("groups-open");
    showCurrentEditorSavedStatus();
    persistKerningSession("close-groups");
  }

  function bindGroupsPanel() {
    onGroupElement("open-groups", "click", openGroupsPanel);
    onGroupElement("close-groups", "click", closeGroupsPanel);
    onGroupElement("group-search", "input", renderGlyphBrowser);
    onGroupElement("group-list-search", "input", renderGroupDirectory);
    bindGroupSize("glyph-size", "orlimetGlyphSize", "--glyph-browser-size", 18, 60);
    bindGroupSize("group-member-size", "orlimetGroupMemberSize", "--group-member-size", 24, 70, function () {
      var stack = groupElement("group-stack-panel");
      if (stack && !stack.hidden) renderGroupStack();
    });
    onGroupElement("group-members-tab", "click", function () { showGroupTab(false); });
    onGroupElement("group-stack-tab", "click", function () { showGroupTab(true); });
    onGroupElement("save-group", "click", saveCurrentGroup);
    onGroupElement("delete-group", "click", deleteCurrentGroup);
    onGroupElement("delete-groups", "click", deleteAllGroups);
    onGroupElement("clear-members", "click", function () {
      state.groupMembers = [];
      renderGroupMembers();
    });
    onGroupElement("group-name", "input", groupNameChanged);
    Array.prototype.forEach.call(document.querySelectorAll('input[name="group-side"]'), function (radio) {
      radio.addEventListener("change", loadNamedGroup);
    });

    var list = groupElement("glyph-list");
    if (list) {
      list.addEventListener("click", function (event) {
        var card = groupCardOf(event);
        if (card) clickGlyphCard(card.dataset.glyph, event);
      });
      list.addEventListener("keydown", function (event) {
        var card = groupCardOf(event);
        if (!card || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        card.click();
      });
      list.addEventListener("dblclick", function (event) {
        var card = groupCardOf(event);
        if (card) createOrLoadGlyphGroup(card.dataset.glyph);
      });
      list.addEventListener("dragstart", function (event) {
        var card = groupCardOf(event);
        if (card) startGlyphCardDrag(card.dataset.glyph, event);
      });
      list.addEventListener("contextmenu", function (event) {
        var card = groupCardOf(event);
        if (card && typeof openGlyphContextMenu === "function") openGlyphContextMenu(event, card.dataset.glyph);
      });
    }

    var zone = groupElement("group-drop");
    if (zone) {
      zone.addEventListener("dragover", function (event) {
        event.preventDefault();
        if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
        zone.classList.add("dragover");
      });
      zone.addEventListener("dragleave", function () { zone.classList.remove("dragover"); });
      zone.addEventListener("drop", function (event) {
        event.preventDefault();
        zone.classList.remove("dragover");
        var transfer = event.dataTransfer;
        if (transfer && Array.prototype.indexOf.call(transfer.types || [], GROUP_MEMBER_TYPE) >= 0) return;
        var names = droppedGlyphNames(transfer);
        if (names.length) addGroupMembers(names);
      });
    }

    var members = groupElement("group-members");
    if (members) {
      members.addEventListener("click", function (event) {
        var target = event.target;
        var member = groupMemberOf(event);
        if (member && target.closest(".group-member-remove")) removeGroupMember(Number(member.dataset.index));
      });
      members.addEventListener("dragstart", function (event) {
        var member = groupMemberOf(event);
        if (!member || !event.dataTransfer) return;
        event.stopPropagation();
        event.dataTransfer.setData(GROUP_MEMBER_TYPE, member.dataset.index);
        event.dataTransfer.effectAllowed = "move";
      });
      members.addEventListener("drop", function (event) {
        var member = groupMemberOf(event);
        var transfer = event.dataTransfer;
        var from = transfer ? transfer.getData(GROUP_MEMBER_TYPE) : "";
        if (!member || from === "") return;
        event.preventDefault();
        event.stopPropagation();
        var zoneElement = groupElement("group-drop");
        if (zoneElement) zoneElement.classList.remove("dragover");
        var box = member.getBoundingClientRect();
        moveGroupMember(Number(from), Number(member.dataset.index), event.clientX > box.left + box.width / 2);
      });
    }

    var directory = groupElement("group-list");
    if (directory) {
      directory.addEventListener("click", function (event) {
        var button = event.target && event.target.closest ? event.target.closest("button") : null;
        if (button && button.dataset.name) showGroupInPanel(button.dataset.side, button.dataset.name);
      });
      directory.addEventListener("keydown", groupDirectoryKey);
    }
  }

  bindGroupsPanel();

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
