// Prints how long the forum page takes to show a topic of 100 posts of
// about 20 KB of formatted HTML each, from the command's answer to the last
// post in the page (jsdom, the page's own scripts).
//   node tests/web/bench/forum_topic.js
"use strict";

const { openPage, loaded, until } = require("../harness");

const POSTS = 100;
const BODY_BYTES = 20 * 1024;

function body(seed) {
  const piece = "<p>Kerning <b>pair " + seed + "</b> with <i>italic</i> and <span>spans</span>" +
    "<img src=x onerror=alert(1)><script>bad()</script></p><ul><li>one</li><li>two</li></ul>";
  let html = "";
  while (html.length < BODY_BYTES) html += piece;
  return html;
}

async function once() {
  const posts = Array.from({ length: POSTS }, (_, i) => ({
    id: i + 1, author: "Writer", createdAt: "2026-03-02 09:30:00", bodyHtml: body(i), images: [],
    goodVotes: 0, badVotes: 0, canVote: true, isOwner: false, deleted: false
  }));
  let started = 0;
  const page = openPage("forum.html", {
    commands: {
      current_account: { name: "Bench" },
      forum_get: (args) => {
        if (args.view === "topics") {
          return { categories: [], selectedCategory: "", hasMore: false,
            topics: [{ id: 1, subject: "Long", excerpt: "", author: "W", createdAt: "", replyCount: 99 }] };
        }
        started = performance.now();
        return { topic: { id: 1, subject: "Long", replyCount: 99, status: "open" }, posts, canPost: true, nicknameRequired: false };
      }
    }
  });
  await loaded(page.dom);
  await until(() => page.document.querySelector(".forum-card-open"), "the list");
  page.document.querySelector(".forum-card-open").click();
  await until(() => page.document.querySelectorAll(".forum-post").length === POSTS, "the posts", 30000);
  const elapsed = performance.now() - started;
  page.window.close();
  return elapsed;
}

(async () => {
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push(await once());
  runs.sort((a, b) => a - b);
  console.log("forum topic of " + POSTS + " posts of " + BODY_BYTES / 1024 + " KB: median " +
    runs[2].toFixed(1) + " ms, best " + runs[0].toFixed(1) + " ms (target 150 ms)");
})();
