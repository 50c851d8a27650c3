// The forum's image viewer.
(function () {
  "use strict";
})();
