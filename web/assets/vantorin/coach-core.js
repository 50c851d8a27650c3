(function () {
  "use strict";

  // ---- Shared editor state and interface foundations ----
