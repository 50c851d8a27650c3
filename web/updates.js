// The update window.
(function () {
  "use strict";
})();
