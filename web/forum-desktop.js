// The community forum page: categories, topic lists with search and paging,
// topics with their posts, votes and deletion, and the composers for topics
// and replies. Every value from the service is set as text; post bodies go
// through sanitizePostBody, which builds new nodes from an inert parse.
(function () {
  "use strict";

  var MAX_IMAGES = 3;
  var MAX_IMAGE_BYTES = 614400;
  var SEARCH_DELAY = 300;
  var IMAGE_TYPES = ["image/jpeg", "image/png"];

  var state = {
    category: "",
    categoryItems: [],
    search: "",
    offset: 0,
    limit: 10,
    hasMore: false,
    topicId: null,
    view: "topics"
  };
  // Each load takes a new token; an answer whose token is no longer the
  // latest is dropped, so the view shown is the one asked for last.
  var loadToken = 0;

  var content = document.getElementById("forum-content");
  var categoriesList = document.getElementById("forum-categories");
  var searchField = document.getElementById("forum-search");
  var writeButton = document.getElementById("write-post");

  function invoke(name, args) {
    return window.TLDesktop.invoke(name, args);
  }

  function errorText(error) {
    if (error && typeof error === "object" && error.message) return String(error.message);
    return String(error);
  }

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function element(tag, className, value) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (value !== undefined) node.textContent = value;
    return node;
  }

  function button(className, label, onClick) {
    var node = element("button", className, label);
    node.type = "button";
    if (onClick) node.addEventListener("click", onClick);
    return node;
  }

  function newLoad() {
    loadToken += 1;
    return loadToken;
  }

  function current(token) {
    return token === loadToken;
  }

  function showMessage(message) {
    content.textContent = "";
    content.appendChild(element("p", "forum-message", message));
  }

  // ---- post bodies ------------------------------------------------------------

  var HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
  var KEPT = { b: true, i: true, strong: true, em: true, ul: true, ol: true, li: true, p: true, div: true, span: true, br: true };
  var DROPPED = { script: true, style: true };

  function localName(node) {
    return String(node.localName || "").toLowerCase();
  }

  // The text of an element that is not kept, without script and style content.
  function plainText(node) {
    var out = "";
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3) out += child.nodeValue;
      else if (child.nodeType === 1 && !DROPPED[localName(child)]) out += plainText(child);
    }
    return out;
  }

  // One bare element of each kept name, made in this page; copies of it are
  // new elements without attributes.
  var blanks = {};
  Object.keys(KEPT).forEach(function (name) { blanks[name] = document.createElement(name); });

  function copyInto(source, target) {
    for (var node = source.firstChild; node; node = node.nextSibling) {
      var type = node.nodeType;
      if (type === 3) {
        target.appendChild(document.createTextNode(node.data));
      } else if (type === 1) {
        var name = localName(node);
        if (DROPPED[name]) continue;
        if (KEPT[name] && node.namespaceURI === HTML_NAMESPACE) {
          var made = blanks[name].cloneNode(false);
          copyInto(node, made);
          target.appendChild(made);
        } else {
          var words = plainText(node);
          if (words) target.appendChild(document.createTextNode(words));
        }
      }
      // Comments, processing instructions and the rest are skipped.
    }
  }

  // Appends the member-written HTML to `target` as new nodes: the formatting
  // elements above without any attribute, and text.
  function sanitizePostBody(html, target) {
    var parsed = new DOMParser().parseFromString(text(html), "text/html");
    if (parsed.body) copyInto(parsed.body, target);
    return target;
  }

  // ---- dates --------------------------------------------------------------------

  var longDate = new Intl.DateTimeFormat("en-US", { month: "long", day: "numeric", year: "numeric", timeZone: "UTC" });

  function formatDate(value) {
    var raw = text(value);
    var iso = raw.replace(" ", "T");
    if (iso.indexOf("Z") < 0) iso += "Z";
    var date = new Date(iso);
    if (!raw || isNaN(date.getTime())) return raw;
    return longDate.format(date);
  }

  // ---- header and search ------------------------------------------------------

  Array.prototype.forEach.call(document.querySelectorAll("[data-projects]"), function (node) {
    node.addEventListener("click", function () { invoke("open_projects").catch(function () {}); });
  });
  document.querySelector("[data-learning]").addEventListener("click", function () {
    window.location.href = "learning.html";
  });
  document.querySelector("[data-account]").addEventListener("click", function () {
    invoke("open_member_account").catch(function () {});
  });

  var searchTimer = null;
  searchField.addEventListener("input", function () {
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = setTimeout(function () {
      searchTimer = null;
      state.search = searchField.value.trim();
      loadTopics(false);
    }, SEARCH_DELAY);
  });

  writeButton.addEventListener("click", openWriter);

  // ---- topic lists ----------------------------------------------------------------

  function renderCategories() {
    categoriesList.textContent = "";
    state.categoryItems.forEach(function (category) {
      var item = button("forum-category", text(category.name) + " (" + text(category.topic_count) + ")", function () {
        state.category = text(category.slug);
        state.search = "";
        searchField.value = "";
        loadTopics(false);
      });
      if (text(category.slug) === state.category) item.classList.add("active");
      categoriesList.appendChild(item);
    });
  }

  function listHeading() {
    if (state.search) return "Search results";
    for (var i = 0; i < state.categoryItems.length; i++) {
      if (text(state.categoryItems[i].slug) === state.category) return text(state.categoryItems[i].name);
    }
    return "Community forum";
  }

  function topicCard(topic) {
    var card = element("article", "forum-card");
    var meta = element("p", "forum-meta");
    meta.appendChild(element("span", "", "Post by: " + text(topic.author)));
    meta.appendChild(element("span", "", "Date: " + formatDate(topic.createdAt)));
    meta.appendChild(element("span", "", "Replies: " + text(topic.replyCount)));
    card.appendChild(meta);
    var open = button("forum-card-open", undefined, function () { loadTopic(topic.id); });
    open.appendChild(element("span", "forum-card-subject", text(topic.subject)));
    open.appendChild(element("span", "forum-card-excerpt", text(topic.excerpt)));
    open.appendChild(element("span", "forum-card-read", "Read post"));
    card.appendChild(open);
    return card;
  }

  function loadTopics(append) {
    var token = newLoad();
    state.view = "topics";
    state.topicId = null;
    writeButton.hidden = false;
    if (!append) {
      state.offset = 0;
      showMessage("Loading forum…");
    }
    invoke("forum_get", {
      view: "topics",
      parameters: { category: state.category, search: state.search, offset: state.offset, limit: state.limit }
    }).then(function (reply) {
      if (!current(token)) return;
      reply = reply || {};
      state.categoryItems = Array.isArray(reply.categories) ? reply.categories : [];
      if (reply.selectedCategory !== undefined && reply.selectedCategory !== null) {
        state.category = text(reply.selectedCategory);
      }
      state.hasMore = reply.hasMore === true;
      renderCategories();
      var list;
      if (append) {
        list = content.querySelector(".forum-topics");
        var more = content.querySelector(".forum-more");
        if (more) more.remove();
      }
      if (!list) {
        content.textContent = "";
        content.appendChild(element("h2", "forum-list-title", listHeading()));
        list = element("div", "forum-topics");
        content.appendChild(list);
      }
      (Array.isArray(reply.topics) ? reply.topics : []).forEach(function (topic) {
        list.appendChild(topicCard(topic || {}));
      });
      if (!list.children.length) list.appendChild(element("p", "forum-empty", "No posts found."));
      if (state.hasMore) {
        var row = element("div", "forum-more");
        row.appendChild(button("forum-more-button", "More posts", function () {
          state.offset += state.limit;
          loadTopics(true);
        }));
        content.appendChild(row);
      }
    }, function (error) {
      if (!current(token)) return;
      showMessage(errorText(error));
    });
  }

  // ---- a topic ----------------------------------------------------------------------

  function backButton() {
    return button("forum-back", "↩ Back to topics", function () { loadTopics(false); });
  }

  function voteButton(post, value) {
    var good = value === 1;
    var node = button(good ? "forum-vote forum-vote-good" : "forum-vote forum-vote-bad", undefined, function () {
      invoke("forum_action", { payload: { action: "vote", postId: post.id, vote: value } }).then(function () {
        loadTopic(state.topicId);
      }, function () {});
    });
    var icon = element("img");
    icon.src = good ? "assets/good-post.svg" : "assets/bad-post.svg";
    icon.alt = good ? "Positive vote" : "Negative vote";
    node.appendChild(icon);
    node.appendChild(element("span", "forum-vote-count", text(good ? post.goodVotes : post.badVotes)));
    node.disabled = post.canVote !== true;
    return node;
  }

  function deleteButton(post) {
    return button("forum-delete", "Delete", function () {
      window.TL_CONFIRM("Delete this message? This operation cannot be undone.", "Delete").then(function (confirmed) {
        if (!confirmed) return;
        invoke("forum_action", { payload: { action: "deletePost", postId: post.id } }).then(function (reply) {
          if (reply && reply.topicDeleted) loadTopics(false);
          else loadTopic(state.topicId);
        }, function () {});
      });
    });
  }

  function postArticle(post, topic, first) {
    var article = element("article", first ? "forum-post original" : "forum-post");
    var meta = element("p", "forum-meta");
    meta.appendChild(element("span", "", (first ? "Post" : "Reply") + " by: " + text(post.author)));
    meta.appendChild(element("span", "", "Date: " + formatDate(post.createdAt)));
    if (first) meta.appendChild(element("span", "", "Replies: " + text(topic.replyCount)));
    article.appendChild(meta);
    var body = element("div", "forum-post-content");
    if (first) body.appendChild(element("h3", "forum-post-subject", text(topic.subject)));
    body.appendChild(sanitizePostBody(post.bodyHtml, element("div", "forum-post-body")));
    (Array.isArray(post.images) ? post.images : []).forEach(function (image) {
      var img = element("img", "forum-post-image");
      img.loading = "lazy";
      img.alt = "Image shared by " + text(post.author);
      img.src = text(image && image.url);
      body.appendChild(img);
    });
    article.appendChild(body);
    var actions = element("div", "forum-post-actions");
    actions.appendChild(voteButton(post, 1));
    actions.appendChild(voteButton(post, -1));
    if (post.isOwner === true && post.deleted !== true) actions.appendChild(deleteButton(post));
    article.appendChild(actions);
    return article;
  }

  function loadTopic(topicId) {
    var token = newLoad();
    state.view = "topic";
    state.topicId = topicId;
    writeButton.hidden = false;
    showMessage("Loading post…");
    invoke("forum_get", { view: "topic", parameters: { topicId: topicId } }).then(function (reply) {
      if (!current(token)) return;
      reply = reply || {};
      var topic = reply.topic || {};
      content.textContent = "";
      var head = element("div", "forum-topic-head");
      head.appendChild(element("h2", "forum-list-title", text(topic.subject)));
      head.appendChild(backButton());
      content.appendChild(head);
      (Array.isArray(reply.posts) ? reply.posts : []).forEach(function (post, index) {
        content.appendChild(postArticle(post || {}, topic, index === 0));
      });
      if (topic.status === "open") {
        if (reply.canPost === true) {
          content.appendChild(composer("reply", topic.id));
        } else if (reply.nicknameRequired === true) {
          content.appendChild(element("p", "forum-notice",
            "Choose your permanent Forum Nickname in Member account before replying."));
        } else {
          content.appendChild(element("p", "forum-notice", "Your forum access is suspended."));
        }
      }
    }, function (error) {
      if (!current(token)) return;
      showMessage(errorText(error));
    });
  }

  // ---- writing ------------------------------------------------------------------------

  function openWriter() {
    var token = newLoad();
    invoke("get_member_account").then(function (account) {
      if (!current(token)) return;
      if (!text(account && account.forumNickname).trim()) {
        window.alert("Choose your permanent Forum Nickname in Member account before publishing a post.");
        return;
      }
      state.view = "write";
      writeButton.hidden = true;
      content.textContent = "";
      var head = element("div", "forum-topic-head");
      head.appendChild(element("h2", "forum-list-title", "Write in community forum"));
      head.appendChild(backButton());
      content.appendChild(head);
      content.appendChild(composer("topic", null));
    }, function (error) {
      if (!current(token)) return;
      window.alert(errorText(error));
    });
  }

  function readImage(file) {
    return new Promise(function (resolve, reject) {
      if (file.size > MAX_IMAGE_BYTES) {
        reject("Images must be no larger than 600 KB.");
        return;
      }
      var reader = new FileReader();
      reader.onload = function () {
        var url = String(reader.result || "");
        resolve({ name: file.name, base64: url.slice(url.indexOf(",") + 1) });
      };
      reader.onerror = function () { reject("The image could not be read."); };
      reader.readAsDataURL(file);
    });
  }

  function imageZone() {
    var zone = element("div", "forum-images");
    zone.appendChild(element("span", "forum-images-title", "Images"));
    zone.appendChild(element("span", "forum-images-rules",
      "Format: JPG or PNG · Max 3 files · Max file size 600 KB · drag or"));
    var upload = element("label", "forum-upload", "Upload");
    var input = element("input", "forum-image-input");
    input.type = "file";
    input.multiple = true;
    input.accept = "image/jpeg,image/png,.jpg,.jpeg,.png";
    upload.appendChild(input);
    zone.appendChild(upload);
    var names = element("p", "forum-image-names", "No images selected");
    zone.appendChild(names);

    function showNames() {
      var files = Array.prototype.slice.call(input.files || []);
      names.textContent = files.length ? files.map(function (f) { return f.name; }).join(", ") : "No images selected";
    }
    function clearChoice() {
      input.value = "";
      showNames();
    }

    input.addEventListener("change", function () {
      if (input.files && input.files.length > MAX_IMAGES) {
        window.alert("Upload a maximum of 3 images.");
        clearChoice();
        return;
      }
      showNames();
    });
    zone.addEventListener("dragover", function (event) {
      event.preventDefault();
      zone.classList.add("dragging");
    });
    zone.addEventListener("dragleave", function () { zone.classList.remove("dragging"); });
    zone.addEventListener("drop", function (event) {
      event.preventDefault();
      zone.classList.remove("dragging");
      var dropped = Array.prototype.slice.call((event.dataTransfer && event.dataTransfer.files) || []);
      var images = dropped.filter(function (f) { return IMAGE_TYPES.indexOf(f.type) >= 0; }).slice(0, MAX_IMAGES);
      var transfer = new DataTransfer();
      images.forEach(function (f) { transfer.items.add(f); });
      input.files = transfer.files;
      showNames();
    });
    return { zone: zone, input: input };
  }

  function composer(kind, topicId) {
    var form = element("form", "forum-composer");
    var subject = null;
    if (kind === "topic") {
      var choices = element("fieldset", "forum-composer-categories");
      choices.appendChild(element("legend", "", "Category"));
      var selected = state.categoryItems.some(function (c) { return text(c.slug) === state.category; });
      state.categoryItems.forEach(function (category, index) {
        var label = element("label", "forum-category-choice");
        var radio = element("input");
        radio.type = "radio";
        radio.name = "forum-category";
        radio.value = String(index);
        radio.checked = selected ? text(category.slug) === state.category : index === 0;
        label.appendChild(radio);
        label.appendChild(document.createTextNode(text(category.name)));
        choices.appendChild(label);
      });
      form.appendChild(choices);
      var subjectLabel = element("label", "forum-subject", "Subject");
      subject = element("input");
      subject.type = "text";
      subject.maxLength = 180;
      subjectLabel.appendChild(subject);
      form.appendChild(subjectLabel);
    }
    var editor = element("div", "forum-editor");
    editor.contentEditable = "true";
    editor.setAttribute("role", "textbox");
    editor.setAttribute("aria-multiline", "true");
    var toolbar = element("div", "forum-toolbar");
    [["B", "bold", "Bold"], ["I", "italic", "Italic"], ["☷", "insertUnorderedList", "Bulleted list"]].forEach(function (tool) {
      var node = button("forum-tool", tool[0], function () {
        document.execCommand(tool[1], false, null);
        editor.focus();
      });
      node.setAttribute("aria-label", tool[2]);
      node.addEventListener("mousedown", function (event) { event.preventDefault(); });
      toolbar.appendChild(node);
    });
    form.appendChild(toolbar);
    form.appendChild(editor);
    var images = imageZone();
    form.appendChild(images.zone);
    var publish = element("button", "forum-publish", kind === "topic" ? "Publish" : "Reply");
    publish.type = "submit";
    form.appendChild(publish);

    form.addEventListener("submit", function (event) {
      event.preventDefault();
      publish.disabled = true;
      var files = Array.prototype.slice.call(images.input.files || []).slice(0, MAX_IMAGES);
      files.reduce(function (chain, file) {
        return chain.then(function (read) {
          return readImage(file).then(function (image) { return read.concat([image]); });
        });
      }, Promise.resolve([])).then(function (read) {
        var payload;
        if (kind === "topic") {
          var checked = form.querySelector("input[name=forum-category]:checked");
          var category = checked ? state.categoryItems[Number(checked.value)] : null;
          payload = {
            action: "createTopic", bodyHtml: editor.innerHTML, images: read, subject: subject.value,
            categoryId: category && category.id !== undefined ? category.id : null
          };
        } else {
          payload = { action: "createReply", bodyHtml: editor.innerHTML, images: read, topicId: topicId };
        }
        return invoke("forum_action", { payload: payload });
      }).then(function (reply) {
        loadTopic(reply && reply.topicId);
      }, function (error) {
        window.alert(errorText(error));
      }).then(function () {
        publish.disabled = false;
      });
    });
    return form;
  }

  // ---- start -------------------------------------------------------------------

  invoke("current_account").then(function (status) {
    document.getElementById("forum-user").textContent = text(status && (status.name || status.email));
  }, function () {});
  loadTopics(false);
})();
