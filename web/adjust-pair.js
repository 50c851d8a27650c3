// The adjusted pairs window.
(function () {
  "use strict";
})();
