// The in-page dialog: replaces window.alert with a queued message that returns
// at once, and offers TL_CONFIRM (text, confirmLabel, title) → Promise<boolean>.
// Dialogs are shown one after another. window.confirm is left alone.
(function () {
  "use strict";

  var DEFAULT_TITLE = "Tessolume";
  var DEFAULT_CONFIRM = "Continue";
  var FONT = 'Avenir, "Avenir Next", Helvetica, Arial, sans-serif';
  var BUTTON_FONT = 'Avenir, "Avenir Next", sans-serif';
  var RULES = [
    ".tl-alert { position: fixed; inset: 0; z-index: 20000; display: grid; place-items: center;" +
      " padding: 24px; background: rgba(0, 0, 0, 0.3); }",
    ".tl-alert[hidden] { display: none; }",
    ".tl-alert-card { width: min(520px, 100%); overflow: hidden; border: 1px solid #aaa;" +
      " border-radius: 13px; background: #fff; box-shadow: 0 16px 50px rgba(0, 0, 0, 0.28);" +
      " font-family: " + FONT + "; }",
    ".tl-alert-title { padding: 18px 21px 12px; font-size: 15px; font-weight: 600; }",
    ".tl-alert-message { margin: 0; padding: 0 21px 22px; color: #222; font-size: 14px;" +
      " line-height: 1.5; white-space: pre-line; max-height: min(55vh, 440px); overflow: auto; }",
    ".tl-alert-actions { display: flex; justify-content: flex-end; gap: 10px; padding: 13px 18px;" +
      " border-top: 1px solid #ddd; background: #f6f6f6; }",
    ".tl-alert-ok, .tl-alert-cancel { width: auto; min-width: 86px; height: 38px; margin: 0;" +
      " padding: 0 19px; border: 0; border-radius: 19px; font-family: " + BUTTON_FONT + ";" +
      " font-size: 13px; font-weight: 600; cursor: pointer; }",
    ".tl-alert-ok { background: #e20714; color: #fff; }",
    ".tl-alert-ok:hover { background: #c9000c; }",
    ".tl-alert-cancel { background: #ddd; color: #222; }",
    ".tl-alert-cancel[hidden] { display: none; }"
  ];

  var queue = [];
  var visible = false;
  var shown = null;
  var overlay, titleElement, messageElement, cancelButton, okButton;

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A page whose policy allows inline styles only by nonce (the forum page)
  // gives the dialog's style element the nonce of its own inline style.
  function pageStyleNonce() {
    var styled = document.querySelector("style[nonce]");
    return styled ? styled.nonce || styled.getAttribute("nonce") || "" : "";
  }

  function build() {
    var style = document.createElement("style");
    var nonce = pageStyleNonce();
    if (nonce) style.nonce = nonce;
    style.textContent = RULES.join("\n");
    (document.head || document.documentElement).appendChild(style);

    overlay = element("div", "tl-alert");
    overlay.hidden = true;
    overlay.setAttribute("role", "alertdialog");
    overlay.setAttribute("aria-modal", "true");
    overlay.setAttribute("aria-labelledby", "tl-alert-title");
    overlay.setAttribute("aria-describedby", "tl-alert-message");
    var card = element("section", "tl-alert-card");
    titleElement = element("div", "tl-alert-title", DEFAULT_TITLE);
    titleElement.id = "tl-alert-title";
    messageElement = element("p", "tl-alert-message");
    messageElement.id = "tl-alert-message";
    var actions = element("div", "tl-alert-actions");
    cancelButton = element("button", "tl-alert-cancel", "Cancel");
    cancelButton.type = "button";
    cancelButton.hidden = true;
    okButton = element("button", "tl-alert-ok", "OK");
    okButton.type = "button";
    actions.appendChild(cancelButton);
    actions.appendChild(okButton);
    card.appendChild(titleElement);
    card.appendChild(messageElement);
    card.appendChild(actions);
    overlay.appendChild(card);
    document.body.appendChild(overlay);

    okButton.addEventListener("click", function () { close(true); });
    cancelButton.addEventListener("click", function () { close(false); });
    overlay.addEventListener("click", function (event) {
      if (event.target === overlay && shown && !shown.confirm) close(true);
    });
    document.addEventListener("keydown", function (event) {
      if (!visible || (event.key !== "Enter" && event.key !== "Escape")) return;
      event.preventDefault();
      close(event.key === "Enter");
    }, true);
  }

  function showNext() {
    if (queue.length === 0) {
      visible = false;
      shown = null;
      overlay.hidden = true;
      return;
    }
    shown = queue.shift();
    titleElement.textContent = shown.title || DEFAULT_TITLE;
    messageElement.textContent = shown.text;
    cancelButton.hidden = !shown.confirm;
    okButton.textContent = shown.confirm ? shown.label : "OK";
    overlay.hidden = false;
    visible = true;
    setTimeout(function () { okButton.focus(); }, 0);
  }

  function close(result) {
    var request = shown;
    shown = null;
    if (request && request.settle) request.settle(result);
    showNext();
  }

  function enqueue(request) {
    queue.push(request);
    if (!visible) showNext();
  }

  function asText(value) {
    return value === null || value === undefined ? "" : String(value);
  }

  function alert(text) {
    enqueue({ text: asText(text), confirm: false });
  }

  function confirmInPage(text, confirmLabel, title) {
    return new Promise(function (resolve) {
      enqueue({
        text: asText(text),
        confirm: true,
        label: asText(confirmLabel) || DEFAULT_CONFIRM,
        title: asText(title) || DEFAULT_TITLE,
        settle: resolve
      });
    });
  }

  function install() {
    build();
    window.alert = alert;
    window.TL_ALERT = alert;
    window.TL_CONFIRM = confirmInPage;
  }

  if (document.body) install();
  else document.addEventListener("DOMContentLoaded", install);
})();
