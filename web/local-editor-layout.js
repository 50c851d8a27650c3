// Desktop layout of the editor page: the tool sidebar, the resizable kerning
// list, horizontal panning of the text canvas and caret-following scrolling.
// Runs once, synchronously, when it is loaded; exposes nothing.
(function () {
  "use strict";

  var WIDTH_KEY = "tessolumeDesktopKernListWidth";
  var MIN_WIDTH = 176;
  var MAX_WIDTH = 420;
  var PAN_THRESHOLD = 4;
  var CARET_MARGIN_X = 12;
  var CARET_MARGIN_Y = 8;

  var app = document.querySelector("main.app");
  var fontBlock = document.getElementById("file-row");
  var pairsBlock = document.querySelector('.pairs-panel[data-tool-block="pairs"]');
  var engineBlock = document.querySelector('.engine-row[data-tool-block="engine"]');
  var wordsBlock = document.querySelector('.test-words-row[data-tool-block="words"]');
  var cursorPanel = document.getElementById("cursor-glyph-panel");
  if (!app || !fontBlock || !pairsBlock || !engineBlock || !wordsBlock) return;

  // ---- tool sidebar ----
  var sidebar = document.createElement("aside");
  sidebar.className = "desktop-tool-sidebar";
  sidebar.setAttribute("aria-label", "Font and kerning tools");
  var heading = document.createElement("h2");
  heading.className = "desktop-sidebar-title desktop-font-title";
  heading.textContent = "Font info";
  sidebar.appendChild(heading);
  [fontBlock, pairsBlock, engineBlock, wordsBlock, cursorPanel].forEach(function (block) {
    if (block) sidebar.appendChild(block);
  });
  app.insertBefore(sidebar, app.firstChild);

  function storeWidth(width) {
    try {
      localStorage.setItem(WIDTH_KEY, String(Math.round(width)));
    } catch (error) {
      // The width then lasts only for this page's life.
    }
  }

  // ---- kerning list width ----
  var drawer = document.getElementById("kerning-drawer");
  if (drawer) {
    var clampWidth = function (width) {
      return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, width));
    };
    var resizer = document.createElement("div");
    resizer.className = "desktop-kern-list-resizer";
    resizer.setAttribute("role", "separator");
    resizer.setAttribute("aria-label", "Resize kerning list");
    resizer.setAttribute("aria-orientation", "vertical");
    resizer.setAttribute("aria-valuemin", String(MIN_WIDTH));
    resizer.setAttribute("aria-valuemax", String(MAX_WIDTH));
    resizer.tabIndex = 0;
    drawer.appendChild(resizer);

    var currentWidth = MIN_WIDTH;
    var setWidth = function (width) {
      currentWidth = clampWidth(width);
      document.documentElement.style.setProperty("--desktop-kern-list-width", currentWidth + "px");
      resizer.setAttribute("aria-valuenow", String(Math.round(currentWidth)));
      return currentWidth;
    };

    var stored;
    try {
      stored = Number(localStorage.getItem(WIDTH_KEY) || 0);
    } catch (error) {
      stored = 0;
    }
    setWidth(isFinite(stored) ? stored : MIN_WIDTH);

    var dragPointer = null;
    var onMove = function (event) {
      if (event.pointerId !== dragPointer) return;
      setWidth(event.clientX);
    };
    var onEnd = function (event) {
      if (event.pointerId !== dragPointer) return;
      dragPointer = null;
      resizer.removeEventListener("pointermove", onMove);
      resizer.removeEventListener("pointerup", onEnd);
      resizer.removeEventListener("pointercancel", onEnd);
      try {
        resizer.releasePointerCapture(event.pointerId);
      } catch (error) {
        // Already released.
      }
      document.body.classList.remove("resizing-kern-list");
      storeWidth(currentWidth);
    };
    resizer.addEventListener("pointerdown", function (event) {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      dragPointer = event.pointerId;
      try {
        resizer.setPointerCapture(event.pointerId);
      } catch (error) {
        // Capture is a convenience; moves over the resizer still work.
      }
      document.body.classList.add("resizing-kern-list");
      resizer.addEventListener("pointermove", onMove);
      resizer.addEventListener("pointerup", onEnd);
      resizer.addEventListener("pointercancel", onEnd);
    });
    resizer.addEventListener("keydown", function (event) {
      var step = event.key === "ArrowRight" ? 10 : event.key === "ArrowLeft" ? -10 : 0;
      if (!step) return;
      event.preventDefault();
      var width = setWidth(drawer.getBoundingClientRect().width + step);
      storeWidth(width);
    });
  }

  var workspace = document.getElementById("workspace");
  if (!workspace) return;

  // ---- horizontal panning ----
  var pan = null;
  var swallowClick = false;
  var NOT_PANNABLE = "textarea, input, button, select, a";

  workspace.addEventListener("pointerdown", function (event) {
    if (event.button !== 0) return;
    if (event.target.closest && event.target.closest(NOT_PANNABLE)) return;
    pan = {
      pointer: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      startScroll: workspace.scrollLeft,
      active: false
    };
  });
  workspace.addEventListener("pointermove", function (event) {
    if (!pan || event.pointerId !== pan.pointer) return;
    var dx = event.clientX - pan.startX;
    var dy = event.clientY - pan.startY;
    if (!pan.active) {
      if (Math.abs(dx) < PAN_THRESHOLD || Math.abs(dx) <= Math.abs(dy)) return;
      pan.active = true;
      try {
        workspace.setPointerCapture(event.pointerId);
      } catch (error) {
        // Panning goes on while the pointer stays over the workspace.
      }
      workspace.classList.add("is-panning");
    }
    event.preventDefault();
    workspace.scrollLeft = pan.startScroll - dx;
  });
  var endPan = function (event) {
    if (!pan || event.pointerId !== pan.pointer) return;
    var wasActive = pan.active;
    pan = null;
    if (!wasActive) return;
    try {
      workspace.releasePointerCapture(event.pointerId);
    } catch (error) {
      // Already released.
    }
    workspace.classList.remove("is-panning");
    if (event.type === "pointerup") swallowClick = true;
  };
  workspace.addEventListener("pointerup", endPan);
  workspace.addEventListener("pointercancel", endPan);
  workspace.addEventListener("click", function (event) {
    if (!swallowClick) return;
    swallowClick = false;
    event.preventDefault();
    event.stopPropagation();
  }, true);

  // ---- caret following ----
  var scheduled = false;
  function caretRect(selection) {
    var range = selection.getRangeAt(0);
    var rect = range.getBoundingClientRect();
    if (rect && rect.height) return rect;
    var node = range.startContainer;
    var element = node.nodeType === 1 ? node : node.parentElement;
    if (!element) return null;
    rect = element.getBoundingClientRect();
    return rect.height ? rect : null;
  }
  function followCaret() {
    scheduled = false;
    var grid = document.getElementById("pair-grid");
    var selection = window.getSelection();
    if (!grid || !selection || selection.rangeCount === 0 || !selection.isCollapsed) return;
    var anchor = selection.anchorNode;
    if (!anchor || !grid.contains(anchor)) return;
    var rect = caretRect(selection);
    if (!rect) return;

    var bounds = workspace.getBoundingClientRect();
    var leftLimit = bounds.left + CARET_MARGIN_X;
    var rightLimit = bounds.right - CARET_MARGIN_X;
    if (rect.left < leftLimit) workspace.scrollLeft -= leftLimit - rect.left;
    else if (rect.right > rightLimit) workspace.scrollLeft += rect.right - rightLimit;

    var sticky = document.querySelector(".sticky-controls");
    var preview = document.getElementById("focus-preview");
    var top = Math.max(CARET_MARGIN_Y, sticky ? sticky.getBoundingClientRect().bottom + CARET_MARGIN_Y : 0);
    var bottom = window.innerHeight - CARET_MARGIN_Y;
    if (preview) bottom = Math.min(bottom, preview.getBoundingClientRect().top - CARET_MARGIN_Y);
    if (rect.top < top) window.scrollBy(0, rect.top - top);
    else if (rect.bottom > bottom) window.scrollBy(0, rect.bottom - bottom);
  }
  function scheduleFollow() {
    if (scheduled) return;
    scheduled = true;
    window.requestAnimationFrame(followCaret);
  }
  document.addEventListener("selectionchange", scheduleFollow);
  workspace.addEventListener("keyup", scheduleFollow);
})();
