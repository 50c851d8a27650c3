// The editor's desktop font bridge.
(function () {
  "use strict";
})();
