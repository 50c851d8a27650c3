// The projects page.
(function () {
  "use strict";
})();
