// The community forum page.
(function () {
  "use strict";
})();
