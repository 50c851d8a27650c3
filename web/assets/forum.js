// The forum's full-size image viewer: every image in a post's content opens
// it; the gallery is the images of that post, in document order.
(function () {
  "use strict";

  var IMAGES = ".forum-post-content img";
  var backdrop, dialog, closeButton, previousButton, nextButton, stage, counter;
  var gallery = [];
  var index = 0;
  var opener = null;

  function element(tag, className, label) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (label) node.setAttribute("aria-label", label);
    return node;
  }

  function build() {
    backdrop = element("div", "forum-lightbox");
    backdrop.hidden = true;
    dialog = element("div", "forum-lightbox-dialog", "Full-size attached images");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    closeButton = element("button", "forum-lightbox-close", "Close image viewer");
    closeButton.type = "button";
    closeButton.textContent = "×";
    previousButton = element("button", "forum-lightbox-previous", "Previous image");
    previousButton.type = "button";
    previousButton.textContent = "‹";
    nextButton = element("button", "forum-lightbox-next", "Next image");
    nextButton.type = "button";
    nextButton.textContent = "›";
    stage = element("div", "forum-lightbox-stage");
    stage.setAttribute("aria-live", "polite");
    counter = element("p", "forum-lightbox-counter");
    dialog.appendChild(closeButton);
    dialog.appendChild(previousButton);
    dialog.appendChild(stage);
    dialog.appendChild(nextButton);
    dialog.appendChild(counter);
    backdrop.appendChild(dialog);
    document.body.appendChild(backdrop);

    closeButton.addEventListener("click", close);
    previousButton.addEventListener("click", function () { show(index - 1); });
    nextButton.addEventListener("click", function () { show(index + 1); });
    backdrop.addEventListener("click", function (event) {
      if (event.target === backdrop) close();
    });
  }

  function isOpen() {
    return backdrop && !backdrop.hidden;
  }

  function label(image) {
    return (image.getAttribute("alt") || "Attached image") + ". Open full-size viewer.";
  }

  function prepare(image) {
    if (image.getAttribute("data-viewer") === "1") return;
    image.setAttribute("data-viewer", "1");
    image.tabIndex = 0;
    image.setAttribute("role", "button");
    image.setAttribute("aria-label", label(image));
  }

  function prepareAll(root) {
    if (root.nodeType !== 1) return;
    if (root.matches && root.matches(IMAGES)) prepare(root);
    Array.prototype.forEach.call(root.querySelectorAll(IMAGES), prepare);
  }

  function show(position) {
    var count = gallery.length;
    index = ((position % count) + count) % count;
    var source = gallery[index];
    stage.textContent = "";
    var big = element("img", "forum-lightbox-image");
    big.src = source.currentSrc || source.src;
    big.alt = source.getAttribute("alt") || "Attached image";
    stage.appendChild(big);
    var several = count >= 2;
    previousButton.hidden = !several;
    nextButton.hidden = !several;
    counter.hidden = !several;
    counter.textContent = (index + 1) + " / " + count;
    dialog.scrollTop = 0;
  }

  function open(image) {
    var content = image.closest(".forum-post-content");
    gallery = Array.prototype.slice.call((content || image.parentNode).querySelectorAll("img"));
    if (gallery.indexOf(image) < 0) gallery = [image];
    opener = image;
    backdrop.hidden = false;
    document.body.classList.add("forum-lightbox-open");
    show(gallery.indexOf(image));
    closeButton.focus();
  }

  function close() {
    if (!isOpen()) return;
    backdrop.hidden = true;
    stage.textContent = "";
    counter.textContent = "";
    document.body.classList.remove("forum-lightbox-open");
    gallery = [];
    var back = opener;
    opener = null;
    if (back && typeof back.focus === "function") back.focus();
  }

  function imageOf(target) {
    return target && target.closest ? target.closest(IMAGES) : null;
  }

  function install() {
    build();
    prepareAll(document.body);
    new MutationObserver(function (records) {
      records.forEach(function (record) {
        Array.prototype.forEach.call(record.addedNodes, prepareAll);
      });
    }).observe(document.body, { childList: true, subtree: true });

    document.addEventListener("click", function (event) {
      var image = imageOf(event.target);
      if (image && !backdrop.contains(image)) open(image);
    });
    document.addEventListener("keydown", function (event) {
      if (isOpen()) {
        if (event.key === "Escape") {
          event.preventDefault();
          close();
        } else if (gallery.length >= 2 && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
          event.preventDefault();
          show(index + (event.key === "ArrowRight" ? 1 : -1));
        }
        return;
      }
      var image = imageOf(event.target);
      if (image && (event.key === "Enter" || event.key === " ")) {
        event.preventDefault();
        open(image);
      }
    });
  }

  if (document.body) install();
  else document.addEventListener("DOMContentLoaded", install);
})();
