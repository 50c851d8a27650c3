// The learning page: the catalogue of video lessons. Choosing a lesson opens
// its video in the video window; the page itself plays nothing.
(function () {
  "use strict";

  // Lesson order is the teaching order. `youtubeId` names the lesson's video
  // on the video site (letters, digits, "_" and "-" only).
  var LESSONS = [
    ["01", "start-project", "Start a Tessolume project", "0:58",
      "Import a font safely and open its private working copy.", "tessolume-lesson-01"],
    ["02", "workspace", "Understand the workspace", "1:29",
      "Find the tools and understand the order of a kerning session.", "tessolume-lesson-02"],
    ["03", "kerning-groups", "Build and refine kerning groups", "2:15",
      "Create groups, generate Autogroups, and review LSB and RSB assignments.", "tessolume-lesson-03"],
    ["04", "pair-generator", "Build kerning pair sets", "1:46",
      "Create contextual, mirrored, and filtered pair sets for review.", "tessolume-lesson-04"],
    ["05", "autokern", "Autokern and refine kerning pairs", "2:04",
      "Calculate a consistent starting point and refine the generated pairs.", "tessolume-lesson-05"],
    ["06", "manual-refinement", "Refine kerning manually", "2:03",
      "Navigate pairs, compare spacing, and adjust kerning values manually.", "tessolume-lesson-06"],
    ["07", "exceptions", "Kerning groups, members, and exceptions", "2:43",
      "Review group members, create exceptions, and control special cases.", "tessolume-lesson-07"],
    ["08", "masters", "Reuse kerning between masters", "1:37",
      "Transfer useful kerning values between compatible masters.", "tessolume-lesson-08"],
    ["09", "positive-mode", "Work in Positive Mode", "1:36",
      "Find and correct positive kerning progressively with Autokern.", "tessolume-lesson-09"],
    ["10", "update-font", "Update a font without losing kerning", "1:47",
      "Refresh outlines and metrics while preserving groups and kerning values.", "tessolume-lesson-10"],
    ["11", "exclusion-filters", "Use exclusion filters", "1:54",
      "Focus Pair Generator and Kern Engine on the pairs that need attention.", "tessolume-lesson-11"],
    ["12", "export", "Export and prepare your font", "1:33",
      "Export an editable copy with kerning, axes, and production metrics prepared.", "tessolume-lesson-12"],
    ["13", "new-functions", "Use new precision tools", "3:04",
      "Link symmetrical pairs, automate special adjustments, and resize the fullscreen workspace.",
      "tessolume-lesson-13"]
  ].map(function (row) {
    return { code: row[0], id: row[1], title: row[2], duration: row[3], description: row[4], youtubeId: row[5] };
  });

  function invoke(name, args) {
    try {
      return Promise.resolve(window.TLDesktop.invoke(name, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text != null) node.textContent = text;
    return node;
  }

  function lessonCard(lesson) {
    var card = element("article", "lesson-card");
    card.id = "lesson-" + lesson.id;

    var button = element("button", "lesson-play");
    button.type = "button";
    button.setAttribute("data-play", lesson.id);
    button.setAttribute("aria-label", "Play " + lesson.title);

    var picture = element("span", "lesson-picture");
    var thumbnail = element("img", "lesson-thumbnail");
    thumbnail.src = "assets/learning/video-" + lesson.code + ".jpg";
    thumbnail.alt = "";
    thumbnail.loading = "lazy";
    // A thumbnail that cannot be loaded leaves the dark picture area.
    thumbnail.addEventListener("error", function () {
      thumbnail.hidden = true;
    });
    picture.append(thumbnail, element("span", "lesson-number", lesson.code),
      element("span", "lesson-badge", "▶"));

    var text = element("span", "lesson-text");
    text.append(element("span", "lesson-meta", lesson.duration + " · Video lesson"),
      element("strong", "lesson-title", lesson.title),
      element("span", "lesson-description", lesson.description));

    button.append(picture, text);
    card.append(button);
    return card;
  }

  var grid = document.querySelector("[data-lesson-grid]");
  LESSONS.forEach(function (lesson) {
    grid.append(lessonCard(lesson));
  });

  var forum = document.querySelector("[data-open-community]");
  if (forum) {
    forum.addEventListener("click", function () {
      invoke("open_community_forum").catch(function () {});
    });
  }

  var userLabel = document.querySelector("[data-learning-user]");
  invoke("current_account").then(function (account) {
    if (!userLabel || !account) return;
    userLabel.textContent = account.name || account.email || "";
  }, function () {});

  document.addEventListener("click", function (event) {
    var trigger = event.target.closest ? event.target.closest("[data-play]") : null;
    if (!trigger) return;
    event.preventDefault();
    var id = trigger.getAttribute("data-play");
    var lesson = LESSONS.find(function (candidate) {
      return candidate.id === id;
    });
    if (!lesson) return;
    invoke("open_learning_video", { videoId: lesson.youtubeId, title: lesson.title }).catch(function () {});
  });
})();
