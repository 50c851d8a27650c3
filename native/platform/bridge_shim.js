(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.tessolume;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var token = "__TL_BRIDGE_TOKEN__";
  function invoke(name, args) {
    var message = JSON.stringify({ token: token, name: String(name), args: args === undefined ? {} : args });
    return post(message).then(function (text) {
      var envelope = JSON.parse(text);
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
