"""The community forum in the real application against the stand-in service:
search, paging, topics with and without a composer, images chosen, dropped
and too large, deletion, the image viewer, a hostile post body and the
newest load winning; screenshots under build/e2e-artifacts/, and the time
to show a long topic printed."""

import base64
import os
import struct
import time
import zlib

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import INDEX, ROOT, AppTest

FORUM = "tessolume://app/forum.html"
API = "desktop-app/forum-api.php"
ARTIFACTS = os.path.join(ROOT, "build", "e2e-artifacts")
WRITER = {"email": "writer@tessolume.test", "password": "writer password 1", "forumNickname": "Writer",
          "firstName": "Wendy", "lastName": "Writer"}


def png(width, height, padding=0):
    """A real PNG of one colour; `padding` adds an ancillary chunk to reach a size."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xd0\x20\x30" * width for _ in range(height))
    extra = chunk(b"tEXt", b"note\x00" + b"x" * padding) if padding else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + extra
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class ForumPageTest(AppTest):
    start_page = None

    def text(self, css):
        return self.s.execute("var e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def texts(self, css):
        return self.s.execute("return [...document.querySelectorAll(arguments[0])].map(e => e.textContent);", css)

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)
        self.s.screenshot(os.path.join(ARTIFACTS, name))

    def sign_in(self, account):
        """Signs out (the start page moves a signed-in member on), then in from the start page."""
        s = self.s
        if s.url().startswith("tessolume://app/"):
            s.invoke("sign_out")
        s.navigate(INDEX)
        s.wait_for(lambda: s.url() == INDEX)
        self.assertTrue(s.invoke("sign_in", {"email": account["email"], "password": account["password"]})[1]
                        ["authenticated"])

    def open_forum(self):
        s = self.s
        self.assertEqual(s.invoke("open_community_forum"), ["ok", None])
        self.assertTrue(s.wait_for(lambda: s.url() == FORUM))
        self.assertTrue(s.wait_for(lambda: self.text(".forum-card") or self.text(".forum-empty")),
                        self.text("#forum-content"))

    def open_topic(self, subject):
        s = self.s
        s.execute("[...document.querySelectorAll('.forum-card-open')].find(b => "
                  "b.querySelector('.forum-card-subject').textContent === arguments[0]).click();", subject)
        self.assertTrue(s.wait_for(lambda: self.text(".forum-topic-head h2") == subject), self.text("#forum-content"))
        self.assertTrue(s.wait_for(lambda: self.text(".forum-post")))

    def alert_text(self):
        return self.s.execute("var a = document.querySelector('.tl-alert');"
                              "return a && !a.hidden ? document.querySelector('.tl-alert-message').textContent : null;")

    def dismiss_alert(self):
        self.s.click(".tl-alert-ok")

    def forum_gets(self):
        return [r["query"] for r in SERVICE.requests(API, "GET")]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        SERVICE.reset()
        seeded = SERVICE.control("POST", "seed", {"accounts": [WRITER], "forum": [{
            "categories": [{"slug": "general", "name": "General"}, {"slug": "kerning", "name": "Kerning"}],
            "topics": [{"category": "kerning", "subject": "Kerning %02d" % i, "createdAt": 1700000000 + i,
                        "posts": [{"email": WRITER["email"], "bodyHtml": "<p>Pair %d</p>" % i}]} for i in range(12)]
            + [{"category": "general", "subject": "Closed topic", "status": "closed", "createdAt": 1700001000,
                "posts": [{"author": "Moderator", "bodyHtml": "<p>No more replies.</p>"}]},
               {"category": "general", "subject": "Hostile", "createdAt": 1700001001,
                "posts": [{"author": "Mallory", "bodyHtml": "<p>Hello <img src=x onerror=\"window.tlFlag = 1\">"
                           "<script>window.tlFlag = 2</script><b onclick=\"window.tlFlag = 3\">there</b></p>"}]},
               {"category": "general", "subject": "Welcome", "createdAt": 1700001002,
                "posts": [{"author": "Tessolume Team", "bodyHtml": "<p>Say <i>hello</i>.</p>"}]}]}]})
        cls.seeded = seeded
        cls.files = os.path.join(cls.home.path, "images")
        os.makedirs(cls.files)
        for i in range(5):
            with open(os.path.join(cls.files, "small-%d.png" % i), "wb") as f:
                f.write(png(40 + 30 * i, 30 + 20 * i))
        with open(os.path.join(cls.files, "large.png"), "wb") as f:
            f.write(png(8, 8, padding=700 * 1024))

    def read_file(self, name):
        with open(os.path.join(self.files, name), "rb") as f:
            return f.read()

    def choose_files(self, css, names):
        self.s.execute("document.querySelector(arguments[0]).value = '';", css)
        paths = "\n".join(os.path.join(self.files, n) for n in names)
        self.s.cmd("POST", "/element/%s/value" % self.s.find(css), {"text": paths})

    def test_1_reading_as_a_member_without_a_nickname(self):
        s = self.s
        self.sign_in(SERVICE.demo())
        self.open_forum()
        self.assertEqual(self.text(".forum-list-title"), "General")
        self.assertEqual(self.texts(".forum-category"), ["General (3)", "Kerning (12)"])
        self.screenshot("forum-list.png")

        # Five characters typed at once send one search.
        SERVICE.control("DELETE", "requests")
        s.type("#forum-search", "Welco")
        self.assertTrue(s.wait_for(lambda: self.texts(".forum-card-subject") == ["Welcome"]),
                        self.texts(".forum-card-subject"))
        time.sleep(0.5)
        self.assertEqual([q.get("search") for q in self.forum_gets()], [["Welco"]])
        self.assertEqual(self.text(".forum-list-title"), "Search results")

        # "More posts" appends the next ten.
        s.execute("document.querySelectorAll('.forum-category')[1].click();")
        self.assertTrue(s.wait_for(lambda: len(self.texts(".forum-card")) == 10 and self.text(".forum-more-button")))
        self.assertEqual(s.execute("return document.getElementById('forum-search').value"), "")
        s.click(".forum-more-button")
        self.assertTrue(s.wait_for(lambda: len(self.texts(".forum-card")) == 12))
        self.assertIsNone(self.text(".forum-more-button"))
        self.assertEqual(self.texts(".forum-card-subject")[0], "Kerning 11")

        # The nickname message, then a closed topic with neither composer nor message.
        self.open_topic("Kerning 03")
        self.assertEqual(self.text(".forum-notice"),
                         "Choose your permanent Forum Nickname in Member account before replying.")
        self.assertIsNone(self.text(".forum-composer"))
        s.click(".forum-back")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-card")))
        s.execute("document.querySelectorAll('.forum-category')[0].click();")
        self.assertTrue(s.wait_for(lambda: "Closed topic" in self.texts(".forum-card-subject")))
        self.open_topic("Closed topic")
        self.assertIsNone(self.text(".forum-notice"))
        self.assertIsNone(self.text(".forum-composer"))

        # A hostile body shows its text and runs nothing.
        s.click(".forum-back")
        self.assertTrue(s.wait_for(lambda: "Hostile" in self.texts(".forum-card-subject")))
        self.open_topic("Hostile")
        time.sleep(0.5)
        self.assertEqual(self.text(".forum-post-body"), "Hello there")
        self.assertEqual(s.execute("return [window.tlFlag, document.querySelectorAll('.forum-post-body *').length,"
                                   " document.querySelector('.forum-post-body').innerHTML]"),
                         [None, 2, "<p>Hello <b>there</b></p>"])

        # Writing without a nickname is refused before any composer.
        s.click("#write-post")
        self.assertTrue(s.wait_for(self.alert_text))
        self.assertEqual(self.alert_text(),
                         "Choose your permanent Forum Nickname in Member account before publishing a post.")
        self.dismiss_alert()
        self.assertIsNone(self.text(".forum-composer"))

    def test_2_the_newest_load_wins(self):
        s = self.s
        self.sign_in(SERVICE.demo())
        self.open_forum()
        SERVICE.control("POST", "script", {"path": API, "method": "GET", "delay": 1.5})
        s.execute("document.querySelectorAll('.forum-category')[1].click();")
        time.sleep(0.2)
        s.execute("document.querySelectorAll('.forum-category')[0].click();")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-list-title") == "General"))
        time.sleep(2)
        self.assertEqual(self.text(".forum-list-title"), "General")
        self.assertIn("Welcome", self.texts(".forum-card-subject"))

    def test_3_writing_images_viewer_and_deletion(self):
        s = self.s
        self.sign_in(WRITER)
        self.open_forum()
        s.click("#write-post")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-composer")))
        self.assertEqual(self.text(".forum-list-title"), "Write in community forum")

        # Four chosen images are refused and cleared.
        self.choose_files(".forum-image-input", ["small-0.png", "small-1.png", "small-2.png", "small-3.png"])
        self.assertTrue(s.wait_for(self.alert_text))
        self.assertEqual(self.alert_text(), "Upload a maximum of 3 images.")
        self.dismiss_alert()
        self.assertEqual(self.text(".forum-image-names"), "No images selected")
        self.assertEqual(s.execute("return document.querySelector('.forum-image-input').files.length"), 0)

        # Five PNGs dropped on the zone attach the first three.
        s.execute_async("""
            var done = arguments[arguments.length - 1];
            var files = arguments[0].map(function (pair) {
              var bytes = Uint8Array.from(atob(pair[1]), function (c) { return c.charCodeAt(0); });
              return new File([bytes], pair[0], {type: 'image/png'});
            });
            var transfer = new DataTransfer();
            files.forEach(function (f) { transfer.items.add(f); });
            var zone = document.querySelector('.forum-images');
            zone.dispatchEvent(new DragEvent('dragover', {dataTransfer: transfer, bubbles: true, cancelable: true}));
            zone.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
            done();
        """, [["small-%d.png" % i, base64.b64encode(self.read_file("small-%d.png" % i)).decode()] for i in range(5)])
        self.assertEqual(self.text(".forum-image-names"), "small-0.png, small-1.png, small-2.png")

        s.click(".forum-subject input")
        s.type(".forum-subject input", "Three pictures")
        s.click(".forum-editor")
        s.type(".forum-editor", "Look at these spacings")
        s.click(".forum-publish")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-topic-head h2") == "Three pictures", timeout=15),
                        self.text("#forum-content"))
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return [...document.querySelectorAll('.forum-post-content img')].every(i => i.complete && i.naturalWidth > 0)"
            " && document.querySelectorAll('.forum-post-content img').length === 3")))
        self.assertEqual(self.text(".forum-post-body"), "Look at these spacings")

        # A 700 KB image fails the reply; one small image is replied.
        self.choose_files(".forum-composer .forum-image-input", ["large.png"])
        s.click(".forum-editor")
        s.type(".forum-editor", "Too large")
        s.click(".forum-publish")
        self.assertTrue(s.wait_for(self.alert_text))
        self.assertEqual(self.alert_text(), "Images must be no larger than 600 KB.")
        self.dismiss_alert()
        self.assertFalse(s.execute("return document.querySelector('.forum-publish').disabled"))
        self.choose_files(".forum-composer .forum-image-input", ["small-4.png"])
        s.click(".forum-publish")
        self.assertTrue(s.wait_for(lambda: len(self.texts(".forum-post")) == 2, timeout=15))
        self.assertTrue(s.wait_for(lambda: s.execute(
            "return [...document.querySelectorAll('.forum-post-content img')].every(i => i.complete && i.naturalWidth > 0)")))
        self.screenshot("forum-topic.png")

        # The viewer: one image shows no arrows; three wrap; Escape gives the focus back.
        s.click(".forum-post:not(.original) .forum-post-content img")
        self.assertTrue(s.execute("return document.body.classList.contains('forum-lightbox-open')"))
        self.assertEqual(s.execute("return [document.querySelector('.forum-lightbox-next').hidden,"
                                   " document.querySelector('.forum-lightbox-counter').hidden]"), [True, True])
        s.click(".forum-lightbox-close")
        s.click(".forum-post.original .forum-post-content img:nth-of-type(3)")
        self.assertEqual(self.text(".forum-lightbox-counter"), "3 / 3")
        self.assertEqual(s.execute("return document.querySelector('.forum-lightbox-stage img').naturalWidth"), 100)
        s.click(".forum-lightbox-next")
        self.assertEqual(self.text(".forum-lightbox-counter"), "1 / 3")
        self.assertTrue(s.wait_for(lambda: s.execute(
            "var i = document.querySelector('.forum-lightbox-stage img'); return i.complete && i.naturalWidth === 40;")))
        self.screenshot("forum-viewer.png")
        s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": "\uE00C"}, {"type": "keyUp", "value": "\uE00C"}]}]})
        self.assertTrue(s.wait_for(lambda: s.execute("return document.querySelector('.forum-lightbox').hidden")))
        self.assertTrue(s.execute("return document.activeElement === "
                                  "document.querySelectorAll('.forum-post.original .forum-post-content img')[2]"))

        # Deleting the only post of a topic returns to the list.
        s.execute("document.querySelector('.forum-back').click();")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-card")))
        s.click("#write-post")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-composer")))
        s.type(".forum-subject input", "Short lived")
        s.click(".forum-editor")
        s.type(".forum-editor", "Gone soon")
        s.click(".forum-publish")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-topic-head h2") == "Short lived", timeout=15))
        s.click(".forum-delete")
        self.assertTrue(s.wait_for(self.alert_text))
        self.assertEqual(self.alert_text(), "Delete this message? This operation cannot be undone.")
        s.click(".tl-alert-ok")
        self.assertTrue(s.wait_for(lambda: self.text(".forum-card")))
        self.assertNotIn("Short lived", self.texts(".forum-card-subject"))

    def test_4_time_to_show_a_long_topic(self):
        s = self.s
        self.sign_in(WRITER)
        piece = "<p>Kerning <b>pairs</b> and <i>spacing</i> <span>notes</span></p><ul><li>one</li><li>two</li></ul>"
        body = piece * (20 * 1024 // len(piece) + 1)
        seeded = SERVICE.control("POST", "seed", {"forum": [{"topics": [{
            "category": "general", "subject": "Long topic", "createdAt": 1800000000,
            "posts": [{"email": WRITER["email"], "bodyHtml": body} for _ in range(100)]}]}]})
        topic_id = seeded["forum"][0]["topics"][0]["id"]
        self.open_forum()
        timings, fetches = [], []
        for _ in range(3):
            elapsed = s.execute_async("""
                var done = arguments[arguments.length - 1];
                var content = document.getElementById('forum-content');
                var start = performance.now();
                var watch = new MutationObserver(function () {
                  if (content.querySelectorAll('.forum-post').length === 100) {
                    watch.disconnect();
                    var shown = performance.now() - start;
                    requestAnimationFrame(function () { done([shown, performance.now() - start]); });
                  }
                });
                watch.observe(content, {childList: true});
                [...document.querySelectorAll('.forum-card-open')].find(function (b) {
                  return b.querySelector('.forum-card-subject').textContent === 'Long topic'; }).click();
            """)
            timings.append(elapsed)
            fetched = s.execute_async("""
                var done = arguments[arguments.length - 1];
                var start = performance.now();
                window.TLDesktop.invoke('forum_get', {view: 'topic', parameters: {topicId: arguments[0]}})
                  .then(function () { done(performance.now() - start); });
            """, topic_id)
            fetches.append(fetched)
            s.click(".forum-back")
            self.assertTrue(s.wait_for(lambda: self.text(".forum-card")))
        timings.sort()
        fetches.sort()
        print("\nforum topic of 100 posts of 20 KB in the application: median %.0f ms from the click to the last "
              "post in the page, %.0f ms to the next frame; the forum_get request alone takes %.0f ms "
              "(target 150 ms)" % (timings[1][0], timings[1][1], fetches[1]))
