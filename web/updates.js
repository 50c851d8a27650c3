// The update window: checks the signed release channel, shows what it offers
// and installs it, following the native side's progress hooks.
(function () {
  "use strict";

  var CHECKING_NOTES = "Tessolume is checking the signed release channel.";

  function element(id) {
    return document.getElementById(id);
  }

  function show(id, visible) {
    element(id).hidden = !visible;
  }

  function setText(id, text) {
    element(id).textContent = text;
  }

  function setService(text, state) {
    var service = element("update-service");
    service.textContent = text;
    if (state) {
      service.classList.remove("pending", "ok", "error");
      service.classList.add(state);
    }
  }

  function formatSize(bytes) {
    if (bytes < 1048576) return Math.max(1, Math.round(bytes / 1024)) + " KB";
    return (bytes / 1048576).toFixed(1) + " MB";
  }

  // The calendar day a hyphenated date begins with is read as a local date,
  // so a release published late in the evening behind the user's time zone
  // keeps its day.
  function formatPublished(text) {
    if (!text) return "—";
    var day = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
    if (day) {
      var local = new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
      if (!isNaN(local.getTime())) return local.toLocaleDateString();
    }
    var parsed = new Date(text);
    if (!isNaN(parsed.getTime())) return parsed.toLocaleDateString();
    return text;
  }

  function errorText(error) {
    if (error && typeof error.message === "string" && error.message) return error.message;
    if (error !== undefined && error !== null && String(error)) return String(error);
    return "Unknown update error";
  }

  function invoke(name) {
    var desktop = window.TLDesktop;
    if (!desktop || typeof desktop.invoke !== "function") {
      return Promise.reject(new Error("The desktop bridge is unavailable."));
    }
    return desktop.invoke(name, {});
  }

  function resetInstallButton() {
    var button = element("install-update");
    button.disabled = false;
    button.textContent = "Install and Relaunch";
  }

  function check() {
    setService("Connecting…", "pending");
    setText("available-version", "Checking…");
    setText("update-notes", CHECKING_NOTES);
    show("install-update", false);
    show("check-again", false);
    show("update-progress", false);
    return invoke("check_for_update").then(function (status) {
      setText("installed-version", status.installedVersion);
      show("check-again", true);
      if (!status.available) {
        setText("available-version", "None");
        setText("published-at", "—");
        setService("Up to date", "ok");
        setText("update-notes", "You are using the latest version of Tessolume.");
        return;
      }
      setText("available-version", status.version);
      setText("published-at", formatPublished(status.publishedAt));
      setService("Update available", "pending");
      setText("update-notes", status.notes || "A new signed version of Tessolume is ready.");
      resetInstallButton();
      show("install-update", true);
    }, function (error) {
      setText("available-version", "Unavailable");
      setService("Connection failed", "error");
      setText("update-notes", errorText(error));
      show("check-again", true);
    });
  }

  function showProgress(value, stage, amount) {
    show("update-progress", true);
    var bar = element("download-progress");
    if (value === null) bar.removeAttribute("value");
    else bar.value = value;
    setText("download-stage", stage);
    setText("download-amount", amount);
  }

  function install() {
    var button = element("install-update");
    button.disabled = true;
    button.textContent = "Installing…";
    show("check-again", false);
    setService("Downloading signed update…");
    setText("update-notes", "Tessolume will close and reopen from its current location.");
    showProgress(0, "Preparing download…", "0%");
    return invoke("install_update_and_relaunch").then(null, function (error) {
      resetInstallButton();
      setService("Installation failed", "error");
      setText("update-notes", errorText(error));
      show("update-progress", false);
      show("check-again", true);
    });
  }

  window.TL_UPDATE_PROGRESS = function (downloaded, total) {
    if (total > 0) {
      showProgress(Math.min(1, downloaded / total), "Downloading update…",
        Math.round(Math.min(1, downloaded / total) * 100) + "% · " + formatSize(downloaded) + " / " +
        formatSize(total));
    } else {
      showProgress(null, "Downloading update…", formatSize(downloaded));
    }
  };

  window.TL_UPDATE_INSTALLING = function () {
    showProgress(1, "Installing update…", "100%");
    setService("Installing signed update…");
  };

  element("check-again").addEventListener("click", function () {
    check();
  });
  element("install-update").addEventListener("click", function () {
    install();
  });

  check();
})();
