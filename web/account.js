// The account page: its frame (header, section links, message line, section
// routing), the member profile and password, the invoices, the load history
// and the backup section. Every text from the service or a project is set as
// text.
(function () {
  "use strict";

  var SECTIONS = ["member", "invoices", "history", "backup"];
  var DEFAULT_MINIMUM = 12;

  // The page's state for its life.
  var minimum = DEFAULT_MINIMUM;
  var invoicesLoaded = false;
  var historyLoaded = false;

  var message = document.getElementById("account-message");
  var userName = document.getElementById("account-user-name");

  function invoke(name, args) {
    return window.TLDesktop.invoke(name, args);
  }

  // ---- message line --------------------------------------------------------

  function show(text, success) {
    message.textContent = text;
    message.className = success ? "message success" : "message";
    message.hidden = false;
    if (typeof message.scrollIntoView === "function") {
      message.scrollIntoView({ behavior: "smooth", block: "nearest" });
    }
  }

  function clearMessage() {
    message.hidden = true;
  }

  function errorText(error) {
    if (error && typeof error === "object" && error.message) return String(error.message);
    return String(error);
  }

  // ---- header ---------------------------------------------------------------

  function setUserName(status) {
    userName.textContent = (status && (status.name || status.email)) || "";
  }

  Array.prototype.forEach.call(document.querySelectorAll("[data-projects]"), function (button) {
    button.addEventListener("click", function () {
      invoke("open_projects").catch(function (error) { show(errorText(error), false); });
    });
  });
  document.querySelector("[data-learning]").addEventListener("click", function () {
    window.location.href = "learning.html";
  });
  document.querySelector("[data-community]").addEventListener("click", function () {
    invoke("open_community_forum").catch(function (error) { show(errorText(error), false); });
  });

  // ---- section routing -----------------------------------------------------

  function sectionName() {
    var name = window.location.hash.replace(/^#/, "");
    return SECTIONS.indexOf(name) >= 0 ? name : "member";
  }

  function renderSection() {
    var name = sectionName();
    Array.prototype.forEach.call(document.querySelectorAll("[data-section]"), function (section) {
      section.hidden = section.getAttribute("data-section") !== name;
    });
    Array.prototype.forEach.call(document.querySelectorAll("[data-section-link]"), function (link) {
      link.classList.toggle("active", link.getAttribute("data-section-link") === name);
    });
    clearMessage();
    if (name === "invoices" && !invoicesLoaded) loadInvoices();
    if (name === "history") loadHistory(false);
  }

  // ---- member section ------------------------------------------------------

  var profileForm = document.getElementById("profile-form");
  var passwordForm = document.getElementById("password-form");
  var field = function (id) { return document.getElementById(id); };
  var LOCKED_HELP = "This public nickname is permanent.";
  var OPEN_HELP = "Optional. A public nickname is only required to publish in the forum and cannot be changed once chosen.";

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function applyMember(account) {
    account = account || {};
    field("first-name").value = text(account.firstName);
    field("last-name").value = text(account.lastName);
    field("company").value = text(account.company);
    field("email").value = text(account.email);
    var nickname = field("forum-nickname");
    nickname.value = text(account.forumNickname);
    nickname.readOnly = account.forumNicknameLocked === true;
    nickname.required = false;
    field("nickname-help").textContent = account.forumNicknameLocked === true ? LOCKED_HELP : OPEN_HELP;
    var length = Number(account.minimumPasswordLength);
    minimum = length === 0 || isNaN(length) ? DEFAULT_MINIMUM : length;
    field("new-password").minLength = minimum;
    field("password-copy").textContent =
      "Use at least " + minimum + " characters. Changing it will sign out your other sessions.";
  }

  profileForm.addEventListener("submit", function (event) {
    event.preventDefault();
    clearMessage();
    var button = profileForm.querySelector("button[type=submit]");
    button.disabled = true;
    invoke("update_member_account", {
      firstName: field("first-name").value,
      lastName: field("last-name").value,
      company: field("company").value,
      forumNickname: field("forum-nickname").value
    }).then(function (reply) {
      applyMember(reply && reply.account);
      show((reply && reply.message) || "Account updated.", true);
    }, function (error) {
      show(errorText(error), false);
    }).then(function () {
      button.disabled = false;
    });
  });

  passwordForm.addEventListener("submit", function (event) {
    event.preventDefault();
    clearMessage();
    var fresh = field("new-password").value;
    if (fresh.length < minimum) {
      show("Use at least " + minimum + " characters for your new password.", false);
      return;
    }
    if (fresh !== field("repeat-password").value) {
      show("The new passwords do not match.", false);
      return;
    }
    var button = passwordForm.querySelector("button[type=submit]");
    button.disabled = true;
    invoke("change_member_password", {
      currentPassword: field("current-password").value,
      newPassword: fresh,
      passwordConfirmation: field("repeat-password").value
    }).then(function (answer) {
      passwordForm.reset();
      show(text(answer) || "Password changed.", true);
    }, function (error) {
      show(errorText(error), false);
    }).then(function () {
      button.disabled = false;
    });
  });

  // ---- invoices ----------------------------------------------------------------

  // The rows, cells, dates and amounts come from invoices.js (shared with the
  // standalone invoices page).
  var invoiceList = window.TL_INVOICE_LIST;

  // Once per page life (until an import clears the flag); a failure is not retried.
  function loadInvoices() {
    invoicesLoaded = true;
    invoiceList.load(document.getElementById("invoice-status"), document.getElementById("invoice-table-wrap"),
      document.getElementById("invoice-rows"));
  }

  // ---- load history --------------------------------------------------------

  var historyStatus = document.getElementById("history-status");
  var historyWrap = document.getElementById("history-table-wrap");
  var historyRows = document.getElementById("history-rows");

  function historyDate(loadedAt) {
    var date = new Date((typeof loadedAt === "number" ? loadedAt : 0) * 1000);
    if (isNaN(date.getTime())) return "—";
    return date.toLocaleString(undefined, {
      year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit"
    });
  }

  function textCell(value, className) {
    var node = invoiceList.cell(value);
    if (className) node.className = className;
    return node;
  }

  function deleteProject(entry, button) {
    var name = entry.name || "this font";
    window.TL_CONFIRM("Delete the project associated with “" + name + "”?", "Delete project").then(function (confirmed) {
      if (!confirmed) return;
      button.disabled = true;
      invoke("delete_local_project", { projectId: entry.projectId }).then(function () {
        loadHistory(true);
      }, function (error) {
        window.alert(errorText(error));
        button.disabled = false;
      });
    });
  }

  function historyRow(entry) {
    var row = document.createElement("tr");
    row.appendChild(textCell(entry.name || "Untitled font", "history-file"));
    row.appendChild(textCell(entry.format || "—"));
    row.appendChild(textCell(Number(entry.masterCount) ? String(Number(entry.masterCount)) : "—"));
    row.appendChild(textCell(historyDate(entry.loadedAt)));
    var project = document.createElement("td");
    if (entry.projectExists) {
      var button = document.createElement("button");
      button.type = "button";
      button.className = "history-delete";
      button.textContent = "Delete project";
      button.addEventListener("click", function () { deleteProject(entry, button); });
      project.appendChild(button);
    } else {
      var status = document.createElement("span");
      status.className = "history-project-status";
      status.textContent = "Deleted";
      project.appendChild(status);
    }
    row.appendChild(project);
    return row;
  }

  function loadHistory(force) {
    if (historyLoaded && !force) return;
    historyLoaded = true;
    historyStatus.textContent = "Loading history…";
    historyStatus.hidden = false;
    historyWrap.hidden = true;
    historyRows.textContent = "";
    invoke("list_load_history").then(function (list) {
      if (!Array.isArray(list) || list.length === 0) {
        historyStatus.textContent = "No font files have been loaded yet.";
        return;
      }
      historyStatus.hidden = true;
      list.forEach(function (entry) { historyRows.appendChild(historyRow(entry || {})); });
      historyWrap.hidden = false;
    }, function (error) {
      historyStatus.textContent = errorText(error);
    });
  }

  // ---- backup and transfer ---------------------------------------------------

  var exportButton = document.querySelector("[data-export-backup]");
  var importButton = document.querySelector("[data-import-backup]");

  function runBackup(button, command, busyText) {
    clearMessage();
    var label = button.textContent;
    button.disabled = true;
    button.textContent = busyText;
    return invoke(command).then(function (result) {
      window.alert(result && result.message);
      if (command === "import_project_backup") invoicesLoaded = false;
    }, function (error) {
      var failure = errorText(error);
      if (failure !== "cancelled") show(failure, false);
    }).then(function () {
      button.textContent = label;
      button.disabled = false;
    });
  }

  exportButton.addEventListener("click", function () {
    runBackup(exportButton, "export_project_backup", "Creating encrypted backup…");
  });
  importButton.addEventListener("click", function () {
    runBackup(importButton, "import_project_backup", "Verifying and importing…");
  });

  // ---- start ------------------------------------------------------------------

  renderSection();
  window.addEventListener("hashchange", renderSection);

  var action = new URLSearchParams(window.location.search).get("action");
  if (action === "import") importButton.click();
  else if (action === "export") exportButton.click();

  invoke("current_account").then(setUserName, function (error) { show(errorText(error), false); });
  invoke("get_member_account").then(applyMember, function (error) { show(errorText(error), false); });

  window.addEventListener("focus", function () {
    invoke("resume_session").catch(function () {}).then(function () {
      return invoke("current_account");
    }).then(setUserName, function () {});
  });
})();
