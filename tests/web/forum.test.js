// The forum page (forum.html): the post sanitiser, loading and the newest
// load winning, search, paging, topics, writing and the image viewer,
// against the recording bridge double.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { openPage, loaded, until } = require("./harness");

const KEPT = new Set(["B", "I", "STRONG", "EM", "UL", "OL", "LI", "P", "DIV", "SPAN", "BR"]);
const CATEGORIES = [{ id: 1, slug: "general", name: "General", topic_count: 2 },
  { id: 2, slug: "kerning", name: "Kerning", topic_count: 12 }];

function listing(topics, extra = {}) {
  return Object.assign({ categories: CATEGORIES, selectedCategory: "general", hasMore: false, topics }, extra);
}

function topicCard(id, subject) {
  return { id, subject, excerpt: "About " + subject, author: "Writer", createdAt: "2026-03-01 10:00:00", replyCount: 0 };
}

function post(id, bodyHtml, extra = {}) {
  return Object.assign({ id, author: "Writer", createdAt: "2026-03-02 09:30:00", bodyHtml, images: [], goodVotes: 1,
    badVotes: 0, canVote: true, isOwner: false, deleted: false }, extra);
}

function topicReply(posts, extra = {}) {
  return Object.assign({ topic: { id: 7, subject: "Figures", replyCount: posts.length - 1, status: "open" }, posts,
    canPost: true, nicknameRequired: false }, extra);
}

async function forum(commands) {
  const page = openPage("forum.html", { commands: Object.assign({ current_account: { name: "Ada", email: "a@x" } }, commands) });
  await loaded(page.dom);
  return page;
}

function forumCalls(page) {
  return page.calls.filter((c) => c.name === "forum_get").map((c) => JSON.parse(JSON.stringify(c.args)));
}

function content(page) {
  return page.document.getElementById("forum-content");
}

async function openTopic(page) {
  await until(() => page.document.querySelector(".forum-card-open"), "a topic card");
  page.document.querySelector(".forum-card-open").click();
  await until(() => page.document.querySelector(".forum-post"), "the posts");
}

test("the sanitiser keeps formatting without attributes and turns everything else into text", async () => {
  const cases = [
    ["<script>window.flag = 1</script>ok", "ok"],
    ["<style>body { display: none }</style>styled", "styled"],
    ["<img src=x onerror=\"window.flag = 2\">image", "image"],
    ["<a href=\"javascript:window.flag = 3\">link</a>", "link"],
    ["<svg onload=\"window.flag = 4\"><text>drawn</text><script>window.flag = 5</script></svg>", "drawn"],
    ["<iframe srcdoc=\"<script>parent.flag = 6</script>\">frame</iframe>", "frame"],
    ["<b onclick=\"window.flag = 7\" style=\"color: red\" class=\"x\">bold</b>", "bold"],
    ["<p>one <marquee>moving <i>words</i></marquee> two</p>", "one moving words two"],
    ["<!-- hidden -->shown<!-- also -->", "shown"],
    ["&lt;script&gt;window.flag = 8&lt;/script&gt;", "<script>window.flag = 8</script>"],
    ["<ul><li>a</li><li><strong>b</strong><br>c</li></ul><ol><li><em>d</em></li></ol><div><span>e</span></div>", "abcde"],
    ["<form><input value=typed><button formaction=\"javascript:x\">press</button></form>", "press"],
    ["<math><mi onclick=\"x\">m</mi></math><template><b>never</b></template>", "m"]
  ];
  const page = await forum({
    forum_get: (args) => (args.view === "topics" ? listing([topicCard(7, "Figures")])
      : topicReply(cases.map(([html], i) => post(i + 1, html))))
  });
  await openTopic(page);
  const bodies = [...page.document.querySelectorAll(".forum-post-body")];
  assert.equal(bodies.length, cases.length);
  bodies.forEach((body, i) => {
    assert.equal(body.textContent, cases[i][1], cases[i][0]);
    for (const node of body.querySelectorAll("*")) {
      assert.ok(KEPT.has(node.tagName), cases[i][0] + " left " + node.tagName);
      assert.equal(node.attributes.length, 0, cases[i][0] + " left attributes on " + node.tagName);
    }
  });
  // The kept structure survives.
  assert.equal(bodies[6].innerHTML, "<b>bold</b>");
  assert.equal(bodies[7].innerHTML, "<p>one moving words two</p>");
  assert.equal(bodies[10].innerHTML,
    "<ul><li>a</li><li><strong>b</strong><br>c</li></ul><ol><li><em>d</em></li></ol><div><span>e</span></div>");
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(page.window.flag, undefined);
  assert.equal(page.failures.length, 0, page.failures.join("\n"));
});

test("the list: categories, search after a pause, and More posts appends", async () => {
  const page = await forum({
    forum_get: (args) => {
      const p = args.parameters;
      if (p.search) return listing([topicCard(40, "Found " + p.search)], { selectedCategory: "" });
      if (p.offset === 0) return listing([topicCard(1, "First"), topicCard(2, "Second")], { hasMore: true });
      return listing([topicCard(3, "Third")], { hasMore: false });
    }
  });
  const doc = page.document;
  await until(() => doc.querySelector(".forum-more-button"), "More posts");
  assert.equal(doc.querySelector(".forum-list-title").textContent, "General");
  assert.deepEqual([...doc.querySelectorAll(".forum-category")].map((b) => [b.textContent, b.classList.contains("active")]),
    [["General (2)", true], ["Kerning (12)", false]]);
  assert.deepEqual(forumCalls(page)[0], { view: "topics", parameters: { category: "", search: "", offset: 0, limit: 10 } });
  doc.querySelector(".forum-more-button").click();
  await until(() => doc.querySelectorAll(".forum-card").length === 3, "the appended card");
  assert.equal(doc.querySelector(".forum-more"), null);
  assert.deepEqual(forumCalls(page)[1].parameters, { category: "general", search: "", offset: 10, limit: 10 });

  const field = doc.getElementById("forum-search");
  for (const value of ["a", "ab", "abc", "abcd", " abcde "]) {
    field.value = value;
    field.dispatchEvent(new page.window.Event("input"));
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
  await until(() => doc.querySelector(".forum-card-subject")?.textContent === "Found abcde", "the search");
  const searches = forumCalls(page).filter((c) => c.parameters.search);
  assert.deepEqual(searches.map((c) => c.parameters), [{ category: "general", search: "abcde", offset: 0, limit: 10 }]);
  assert.equal(doc.querySelector(".forum-list-title").textContent, "Search results");

  doc.querySelectorAll(".forum-category")[1].click();
  await until(() => forumCalls(page).length === 4, "the category list");
  assert.deepEqual(forumCalls(page)[3].parameters, { category: "kerning", search: "", offset: 0, limit: 10 });
  assert.equal(field.value, "");
});

test("the newest load wins over a slower earlier one", async () => {
  const pending = [];
  const page = await forum({
    forum_get: (args) => new Promise((resolve) => pending.push({ args, resolve }))
  });
  const doc = page.document;
  const field = doc.getElementById("forum-search");
  const search = async (value, count) => {
    field.value = value;
    field.dispatchEvent(new page.window.Event("input"));
    await until(() => pending.length === count, "the search for " + value, 1000);
  };
  await until(() => pending.length === 1, "the first list");
  pending[0].resolve(listing([topicCard(1, "Figures")]));
  await until(() => doc.querySelector(".forum-card-open"), "the card");

  // Results for "ab" that arrive after those for "abc" are dropped.
  await search("ab", 2);
  await search("abc", 3);
  pending[2].resolve(listing([topicCard(3, "abc result")], { selectedCategory: "" }));
  await until(() => doc.querySelector(".forum-card-subject")?.textContent === "abc result", "the abc results");
  pending[1].resolve(listing([topicCard(2, "ab result")], { selectedCategory: "" }));
  await new Promise((resolve) => setTimeout(resolve, 30));
  assert.deepEqual([...doc.querySelectorAll(".forum-card-subject")].map((n) => n.textContent), ["abc result"]);

  // A topic asked for, then a category: the slow topic never replaces the list.
  doc.querySelector(".forum-card-open").click();
  await until(() => pending.length === 4, "the topic load");
  doc.querySelectorAll(".forum-category")[1].click();
  await until(() => pending.length === 5, "the category list");
  pending[4].resolve(listing([topicCard(5, "Kerning topic")], { selectedCategory: "kerning" }));
  await until(() => doc.querySelector(".forum-list-title")?.textContent === "Kerning", "the kerning list");
  pending[3].resolve(topicReply([post(1, "slow")]));
  await new Promise((resolve) => setTimeout(resolve, 30));
  assert.equal(doc.querySelector(".forum-post"), null);
  assert.equal(doc.querySelector(".forum-card-subject").textContent, "Kerning topic");
});

test("a topic: the composer, the nickname message, suspension and a closed topic", async () => {
  const cases = [
    [{ canPost: true }, "open", "composer"],
    [{ canPost: false, nicknameRequired: true }, "open", "Choose your permanent Forum Nickname in Member account before replying."],
    [{ canPost: false, nicknameRequired: false }, "open", "Your forum access is suspended."],
    [{ canPost: true }, "closed", null]
  ];
  for (const [flags, status, expected] of cases) {
    const page = await forum({
      forum_get: (args) => (args.view === "topics" ? listing([topicCard(7, "Figures")])
        : topicReply([post(1, "<p>first</p>"), post(2, "second", { canVote: false, isOwner: true })],
          Object.assign({ topic: { id: 7, subject: "Figures", replyCount: 1, status } }, flags)))
    });
    await openTopic(page);
    const doc = page.document;
    const composer = doc.querySelector(".forum-composer");
    const notice = doc.querySelector(".forum-notice");
    if (expected === "composer") {
      assert.ok(composer);
      assert.equal(composer.querySelector(".forum-publish").textContent, "Reply");
      assert.equal(notice, null);
    } else {
      assert.equal(composer, null, status);
      if (expected === null) assert.equal(notice, null, status);
      else assert.equal(notice.textContent, expected, status);
    }
    const [first, second] = doc.querySelectorAll(".forum-post");
    assert.ok(first.classList.contains("original"));
    assert.deepEqual([...first.querySelectorAll(".forum-meta span")].map((s) => s.textContent),
      ["Post by: Writer", "Date: March 2, 2026", "Replies: 1"]);
    assert.deepEqual([...second.querySelectorAll(".forum-meta span")].map((s) => s.textContent),
      ["Reply by: Writer", "Date: March 2, 2026"]);
    assert.equal(first.querySelector(".forum-post-subject").textContent, "Figures");
    assert.equal(first.querySelector(".forum-delete"), null);
    assert.ok(second.querySelector(".forum-delete"));
    assert.deepEqual([...second.querySelectorAll(".forum-vote")].map((b) => b.disabled), [true, true]);
    assert.deepEqual([...first.querySelectorAll(".forum-vote img")].map((i) => i.alt), ["Positive vote", "Negative vote"]);
  }
});

test("votes reload the topic; deleting the only post returns to the list", async () => {
  let deleted = false;
  const page = await forum({
    forum_get: (args) => (args.view === "topics" ? listing(deleted ? [] : [topicCard(7, "Figures")])
      : topicReply([post(1, "mine", { isOwner: true })])),
    forum_action: (args) => {
      if (args.payload.action === "deletePost") { deleted = true; return { topicDeleted: true }; }
      return {};
    }
  });
  const doc = page.document;
  await openTopic(page);
  doc.querySelector(".forum-vote-bad").click();
  await until(() => page.calls.filter((c) => c.name === "forum_get").length === 3, "the reload");
  doc.querySelector(".forum-delete").click();
  await until(() => !doc.querySelector(".tl-alert").hidden, "the confirmation");
  assert.equal(doc.querySelector(".tl-alert-message").textContent, "Delete this message? This operation cannot be undone.");
  doc.querySelector(".tl-alert-ok").click();
  await until(() => doc.querySelector(".forum-empty"), "the list again");
  assert.equal(doc.querySelector(".forum-empty").textContent, "No posts found.");
  const actions = page.calls.filter((c) => c.name === "forum_action").map((c) => JSON.parse(JSON.stringify(c.args.payload)));
  assert.deepEqual(actions, [{ action: "vote", postId: 1, vote: -1 }, { action: "deletePost", postId: 1 }]);
});

test("writing needs a nickname; a topic is published with its category and subject", async () => {
  let nickname = " ";
  const page = await forum({
    forum_get: (args) => (args.view === "topics" ? listing([topicCard(7, "Figures")], { selectedCategory: "kerning" })
      : topicReply([post(1, "new")])),
    get_member_account: () => ({ forumNickname: nickname }),
    forum_action: () => ({ topicId: 99 })
  });
  const doc = page.document;
  await until(() => doc.querySelector(".forum-card"), "the list");
  doc.getElementById("write-post").click();
  await until(() => !doc.querySelector(".tl-alert").hidden, "the alert");
  assert.equal(doc.querySelector(".tl-alert-message").textContent,
    "Choose your permanent Forum Nickname in Member account before publishing a post.");
  assert.equal(doc.querySelector(".forum-composer"), null);
  doc.querySelector(".tl-alert-ok").click();

  nickname = "Writer";
  doc.getElementById("write-post").click();
  await until(() => doc.querySelector(".forum-composer"), "the composer");
  assert.equal(doc.getElementById("write-post").hidden, true);
  assert.equal(doc.querySelector(".forum-list-title").textContent, "Write in community forum");
  const radios = [...doc.querySelectorAll("input[name=forum-category]")];
  assert.deepEqual(radios.map((r) => r.checked), [false, true]);
  assert.equal(doc.querySelector(".forum-subject input").maxLength, 180);
  assert.equal(doc.querySelector(".forum-image-names").textContent, "No images selected");
  doc.querySelector(".forum-subject input").value = "Spacing";
  doc.querySelector(".forum-editor").innerHTML = "<b>Hello</b>";
  doc.querySelector(".forum-publish").click();
  await until(() => doc.querySelector(".forum-post"), "the new topic");
  const [sent] = page.calls.filter((c) => c.name === "forum_action").map((c) => JSON.parse(JSON.stringify(c.args.payload)));
  assert.deepEqual(sent, { action: "createTopic", bodyHtml: "<b>Hello</b>", images: [], subject: "Spacing", categoryId: 2 });
  assert.deepEqual(forumCalls(page).at(-1), { view: "topic", parameters: { topicId: 99 } });
});

test("the viewer: one image has no arrows, three wrap, Escape gives the focus back", async () => {
  const images = (n) => Array.from({ length: n }, (_, i) => ({ url: "https://service.test/i" + i + ".png" }));
  const page = await forum({
    forum_get: (args) => (args.view === "topics" ? listing([topicCard(7, "Figures")])
      : topicReply([post(1, "one", { images: images(1) }), post(2, "three", { images: images(3) })]))
  });
  const doc = page.document;
  await openTopic(page);
  const [single, ...three] = doc.querySelectorAll(".forum-post-content img");
  assert.equal(single.getAttribute("role"), "button");
  assert.equal(single.tabIndex, 0);
  assert.equal(single.getAttribute("aria-label"), "Image shared by Writer. Open full-size viewer.");
  const box = doc.querySelector(".forum-lightbox");
  const counter = doc.querySelector(".forum-lightbox-counter");
  single.click();
  assert.equal(box.hidden, false);
  assert.ok(doc.body.classList.contains("forum-lightbox-open"));
  assert.equal(doc.querySelector(".forum-lightbox-next").hidden, true);
  assert.equal(counter.hidden, true);
  doc.querySelector(".forum-lightbox-close").click();
  assert.equal(box.hidden, true);
  assert.equal(doc.activeElement, single);

  three[2].focus();
  three[2].dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  assert.equal(counter.textContent, "3 / 3");
  doc.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
  assert.equal(counter.textContent, "1 / 3");
  assert.equal(doc.querySelector(".forum-lightbox-stage img").src, "https://service.test/i0.png");
  doc.querySelector(".forum-lightbox-previous").click();
  assert.equal(counter.textContent, "3 / 3");
  doc.dispatchEvent(new page.window.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  assert.equal(box.hidden, true);
  assert.equal(doc.querySelector(".forum-lightbox-stage").children.length, 0);
  assert.equal(doc.body.classList.contains("forum-lightbox-open"), false);
  assert.equal(doc.activeElement, three[2]);
});

test("a failed load shows its sentence in the content", async () => {
  const page = await forum({ forum_get: () => { throw "The community forum could not be reached."; } });
  await until(() => content(page).textContent !== "Loading forum…", "the failure");
  assert.equal(content(page).textContent, "The community forum could not be reached.");
  assert.equal(page.document.getElementById("forum-user").textContent, "Ada");
  assert.equal(page.document.title, "Tessolume · Community forum");
});
