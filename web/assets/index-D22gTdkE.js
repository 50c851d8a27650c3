// The sign-in page: resumes a stored session, signs in with a password or
// with Google, asks for a password-reset link and creates accounts.
(function () {
  "use strict";

  var PROJECTS_PAGE = "/projects.html";

  function byId(id) {
    return document.getElementById(id);
  }

  // A command call as a promise; a rejection carries the error sentence.
  function invoke(name, args) {
    try {
      return Promise.resolve(window.TLDesktop.invoke(name, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function errorText(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }

  function messageOf(result) {
    return result && result.message != null ? String(result.message) : "";
  }

  function show(element, visible) {
    element.hidden = !visible;
  }

  function goToProjects() {
    window.location.assign(PROJECTS_PAGE);
  }

  var signInForm = byId("sign-in-form");
  var forgotForm = byId("forgot-form");
  var registerForm = byId("register-form");
  var registerSuccess = byId("register-success");
  var art = document.querySelector("[data-sign-in-art]");
  var privacyFrame = document.querySelector("[data-privacy-policy]");

  var emailInput = byId("email");
  var passwordInput = byId("password");
  var signInFeedback = byId("sign-in-feedback");
  var signInButton = signInForm.querySelector('button[type="submit"]');
  var googleButton = byId("google-sign-in");
  var googleContent = Array.prototype.slice.call(googleButton.childNodes);

  var forgotEmail = byId("forgot-email");
  var forgotFeedback = byId("forgot-feedback");
  var forgotButton = forgotForm.querySelector('button[type="submit"]');

  var registerEmail = byId("register-email");
  var registerPassword = byId("register-password");
  var repeatPassword = byId("repeat-password");
  var registerFeedback = byId("register-feedback");
  var registerButton = registerForm.querySelector('button[type="submit"]');

  // ---- views ----------------------------------------------------------------

  function showView(view) {
    show(signInForm, view === "signin");
    show(forgotForm, view === "forgot");
    show(registerForm, view === "register");
    show(registerSuccess, false);
    show(art, view !== "register");
    show(privacyFrame, view === "register");
    if (view === "forgot") {
      if (!forgotEmail.value) forgotEmail.value = emailInput.value;
      forgotEmail.focus();
    } else if (view === "register") {
      if (!registerEmail.value) registerEmail.value = emailInput.value;
      byId("first-name").focus();
    } else if (view === "signin") {
      emailInput.focus();
    }
  }

  document.addEventListener("click", function (event) {
    var trigger = event.target.closest ? event.target.closest("[data-auth-view]") : null;
    if (!trigger) return;
    event.preventDefault();
    showView(trigger.getAttribute("data-auth-view"));
  });

  // ---- at load: remembered credentials and the session check, side by side ----

  invoke("remembered_credentials").then(function (credentials) {
    if (!credentials) return;
    if (!emailInput.value && typeof credentials.email === "string") emailInput.value = credentials.email;
    if (!passwordInput.value && typeof credentials.password === "string") passwordInput.value = credentials.password;
  }, function () {});

  signInFeedback.textContent = "Checking your secure session…";
  invoke("resume_session").then(function (result) {
    if (result && result.onlineAuthenticated === true) {
      goToProjects();
      return;
    }
    signInFeedback.textContent = messageOf(result);
  }, function () {
    signInFeedback.textContent = "Sign in to continue.";
  });

  // ---- password sign-in ------------------------------------------------------

  // The answer of a sign-in command: on to the projects page, or its verdict
  // (or error sentence) in the status line. `beforeProjects` runs once before
  // moving on and may return a promise; its outcome does not stop the move.
  function settleSignIn(call, beforeProjects) {
    return call.then(function (result) {
      if (result && result.authenticated === true) {
        var step = beforeProjects ? Promise.resolve().then(beforeProjects) : Promise.resolve();
        return step.then(goToProjects, goToProjects);
      }
      signInFeedback.textContent = messageOf(result);
    }, function (error) {
      signInFeedback.textContent = errorText(error);
    });
  }

  signInForm.addEventListener("submit", function (event) {
    event.preventDefault();
    var email = emailInput.value.trim();
    var password = passwordInput.value;
    if (!email || !password) return;
    signInButton.disabled = true;
    signInButton.textContent = "Signing in…";
    signInFeedback.textContent = "Connecting securely…";
    settleSignIn(invoke("sign_in", { email: email, password: password })).then(function () {
      passwordInput.value = "";
      signInButton.disabled = false;
      signInButton.textContent = "Sign in";
    });
  });

  // ---- Google sign-in --------------------------------------------------------

  googleButton.addEventListener("click", function () {
    googleButton.disabled = true;
    googleButton.textContent = "Waiting for Google…";
    signInFeedback.textContent = "Complete sign-in in your browser.";
    // Google sign-in leaves the account status to the service: read it once so
    // that the projects page opens signed in.
    settleSignIn(invoke("google_sign_in"), function () {
      return invoke("resume_session");
    }).then(function () {
      googleButton.disabled = false;
      googleButton.replaceChildren.apply(googleButton, googleContent);
    });
  });

  // ---- password reset --------------------------------------------------------

  forgotForm.addEventListener("submit", function (event) {
    event.preventDefault();
    var email = forgotEmail.value.trim();
    forgotButton.disabled = true;
    forgotFeedback.textContent = "Requesting reset link…";
    invoke("request_password_reset", { email: email }).then(function (result) {
      forgotFeedback.textContent = messageOf(result);
    }, function (error) {
      forgotFeedback.textContent = errorText(error);
    }).then(function () {
      forgotButton.disabled = false;
    });
  });

  // ---- account creation ------------------------------------------------------

  registerForm.addEventListener("submit", function (event) {
    event.preventDefault();
    registerButton.disabled = true;
    registerFeedback.textContent = "Creating account…";
    if (registerPassword.value !== repeatPassword.value) {
      registerFeedback.textContent = "The passwords do not match.";
      registerButton.disabled = false;
      repeatPassword.focus();
      return;
    }
    var fields = registerForm.elements;
    invoke("create_account", {
      firstName: fields.namedItem("firstName").value.trim(),
      lastName: fields.namedItem("lastName").value.trim(),
      email: registerEmail.value.trim(),
      password: registerPassword.value,
      terms: fields.namedItem("terms").checked === true
    }).then(function (result) {
      registerFeedback.textContent = messageOf(result);
      if (result && result.success === true) {
        registerForm.reset();
        show(registerForm, false);
        show(registerSuccess, true);
      }
    }, function (error) {
      registerFeedback.textContent = errorText(error);
    }).then(function () {
      registerButton.disabled = false;
    });
  });
})();
