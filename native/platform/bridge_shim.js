(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.tessolume;
  if (!channel) return;
  // Taken before any page script runs, so that nothing the page replaces
  // later sees the token of this page load.
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var token = "__TL_BRIDGE_TOKEN__";
  function invoke(name, args) {
    // No prototype: a page's Object.prototype.toJSON never sees the token.
    var message = Object.create(null);
    message.token = token;
    message.name = String(name);
    message.args = args === undefined ? {} : args;
    return post(stringify(message)).then(function (text) {
      var envelope = parse(text);
      if (envelope.ok) return envelope.value;
      throw envelope.error;
    });
  }
  Object.defineProperty(window, "TLDesktop", {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
