// The account page: member profile, invoices and backups.
(function () {
  "use strict";
})();
