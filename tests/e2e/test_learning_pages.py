"""The learning page and the four legal pages in the real application."""

import unittest

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import APP, DISPLAY, AppTest

LESSON_IDS = ["start-project", "workspace", "kerning-groups", "pair-generator", "autokern",
              "manual-refinement", "exceptions", "masters", "positive-mode", "update-font",
              "exclusion-filters", "export", "new-functions"]

LEGAL_PAGES = [  # page, heading, kicker, sections
    ("legal-notice.html", "Legal notice", "Legal information", 5),
    ("privacy-policy.html", "Privacy policy", "Data protection", 7),
    ("terms-of-service.html", "Terms of service", "Service agreement", 9),
    ("licences.html", "Licences", "Rights and acknowledgements", 5),
]

window_titles = DISPLAY.window_titles


class LearningAndLegalPagesTest(AppTest):
    def setUp(self):
        self.demo = SERVICE.reset()
        self.s.cmd("POST", "/window", {"handle": self.main})

    def show_learning(self):
        s = self.s
        s.navigate(APP + "learning.html")
        self.assertTrue(s.wait_for(lambda: s.execute("return document.querySelectorAll('.lesson-card').length") == 13))

    def user_label(self):
        return self.s.execute("return document.querySelector('[data-learning-user]').textContent")

    # ---- learning ----

    def test_thirteen_lessons_in_order(self):
        s = self.s
        self.show_learning()
        self.assertEqual(s.title(), "Learning · Tessolume")
        cards = s.execute(
            "return [...document.querySelectorAll('[data-lesson-grid] > article')].map(a => {"
            "  const b = a.querySelector('button[data-play]');"
            "  return [a.id, b.dataset.play, b.getAttribute('aria-label'),"
            "          a.querySelector('.lesson-number').textContent, a.querySelector('.lesson-meta').textContent,"
            "          new URL(a.querySelector('img').src).pathname];"
            "});")
        self.assertEqual([c[0] for c in cards], ["lesson-" + i for i in LESSON_IDS])
        self.assertEqual([c[1] for c in cards], LESSON_IDS)
        self.assertEqual([c[3] for c in cards], ["%02d" % n for n in range(1, 14)])
        self.assertEqual(cards[0][2], "Play Start a Tessolume project")
        self.assertEqual(cards[6][4], "2:43 · Video lesson")
        self.assertEqual(cards[12][5], "/assets/learning/video-13.jpg")
        self.assertEqual(s.execute("return document.querySelector('.learning-start').dataset.play"), "start-project")

    def test_a_lesson_opens_its_video_window_titled_after_it(self):
        s = self.s
        self.show_learning()
        before = set(s.window_handles())
        s.click("#lesson-start-project button")
        video = s.new_window(before)
        self.assertTrue(video, s.window_handles())
        first = "Tessolume Learning · Start a Tessolume project"
        self.assertTrue(s.wait_for(lambda: first in window_titles()), window_titles())
        s.cmd("POST", "/window", {"handle": video})
        self.assertEqual(s.url(), "https://www.youtube.com/watch?v=tessolume-lesson-01")

        # "Start learning" plays the same lesson in the same window; another card retitles it.
        s.cmd("POST", "/window", {"handle": self.main})
        s.click(".learning-start")
        s.click("#lesson-exceptions button")
        other = "Tessolume Learning · Kerning groups, members, and exceptions"
        self.assertTrue(s.wait_for(lambda: other in window_titles()), window_titles())
        self.assertEqual(set(s.window_handles()), before | {video})
        s.cmd("POST", "/window", {"handle": video})
        self.assertTrue(s.wait_for(lambda: s.url() == "https://www.youtube.com/watch?v=tessolume-lesson-07"), s.url())
        s.cmd("DELETE", "/window")

    def test_the_user_label_names_the_account(self):
        s = self.s
        self.show_learning()
        self.assertEqual(self.user_label(), "")
        SERVICE.control("POST", "seed", {"accounts": [
            {"email": "nameless@example.test", "password": "a long password", "firstName": "", "lastName": ""}]})
        for email, password, label in [
                (self.demo["email"], self.demo["password"], self.demo["firstName"] + " " + self.demo["lastName"]),
                ("nameless@example.test", "a long password", "nameless@example.test")]:
            with self.subTest(email=email):
                answer = s.invoke("sign_in", {"email": email, "password": password})
                self.assertEqual(answer[0], "ok", answer)
                self.assertTrue(answer[1]["authenticated"], answer)
                self.show_learning()
                self.assertTrue(s.wait_for(lambda: self.user_label() == label), self.user_label())
                s.invoke("sign_out")
                self.assertTrue(s.wait_for(lambda: s.url() == APP + "index.html"), s.url())

    def test_the_forum_button_and_the_projects_link(self):
        s = self.s
        self.show_learning()
        s.click("[data-open-community]")
        self.assertTrue(s.wait_for(lambda: s.url() == APP + "forum.html"), s.url())
        self.show_learning()
        s.click(".learning-nav a[href='projects.html']")
        self.assertTrue(s.wait_for(lambda: s.url() == APP + "projects.html"), s.url())

    # ---- legal ----

    def test_legal_pages_share_one_frame(self):
        s = self.s
        for page, heading, kicker, sections in LEGAL_PAGES:
            with self.subTest(page=page):
                s.navigate(APP + page)
                self.assertEqual(s.title(), heading + " · Tessolume")
                facts = s.execute(
                    "const q = (c) => [...document.querySelectorAll(c)];"
                    "return {"
                    "  heading: document.querySelector('h1').textContent,"
                    "  kicker: document.querySelector('.legal-kicker').textContent,"
                    "  date: document.querySelector('.legal-date').textContent,"
                    "  nav: q('.legal-nav a').map(a => [a.textContent, a.getAttribute('href'),"
                    "                                  a.getAttribute('aria-current')]),"
                    "  footer: q('.legal-footer nav a').map(a => [a.textContent, a.getAttribute('href'),"
                    "                                             a.getAttribute('aria-current')]),"
                    "  back: q('a[aria-label=\"Back to App\"], a.legal-back').map(a => a.getAttribute('href')),"
                    "  sections: q('.legal-section h2').map(h => h.textContent),"
                    "  scripts: q('script').length,"
                    "  sticky: getComputedStyle(document.querySelector('.legal-header')).position"
                    "};")
                self.assertEqual(facts["heading"], heading)
                self.assertEqual(facts["kicker"], kicker)
                self.assertIn("Effective and last updated: ", facts["date"])
                expected = [[label, href, "page" if href == page else None] for href, label in
                            [("legal-notice.html", "Legal notice"), ("privacy-policy.html", "Privacy"),
                             ("terms-of-service.html", "Terms"), ("licences.html", "Licences")]]
                self.assertEqual(facts["nav"], expected)
                self.assertEqual(facts["footer"], expected)
                self.assertEqual(facts["back"], ["projects.html", "projects.html"])
                self.assertEqual(len(facts["sections"]), sections)
                for number, title in enumerate(facts["sections"], start=1):
                    self.assertTrue(title.startswith("%d. " % number), title)
                self.assertEqual(facts["scripts"], 0)
                self.assertEqual(facts["sticky"], "sticky")
        s.click("a.legal-back")
        self.assertTrue(s.wait_for(lambda: s.url() == APP + "projects.html"), s.url())

    def test_privacy_table_and_licences_list(self):
        s = self.s
        s.navigate(APP + "privacy-policy.html")
        self.assertEqual(s.execute("return [...document.querySelectorAll('.legal-table th')].map(t => t.textContent)"),
                         ["Data", "Purpose", "Legal basis"])
        self.assertTrue(s.execute("return document.querySelector('.legal-date').textContent.startsWith('Version ')"))
        s.navigate(APP + "licences.html")
        components = s.execute(
            "return Object.fromEntries([...document.querySelectorAll('.legal-section li')].map(li =>"
            "  [li.querySelector('a').textContent, li.textContent]));")
        for name, licence in [("GTK", "GNU Lesser General Public License 2.1 or later"),
                              ("WebKitGTK", "BSD 2-Clause"), ("libsoup", "GNU Lesser General Public License"),
                              ("fontTools", "MIT License"), ("ufoLib2", "Apache License 2.0"),
                              ("glyphsLib", "Apache License 2.0"), ("ufo2ft", "MIT License"),
                              ("NumPy", "BSD 3-Clause License")]:
            self.assertIn(licence, components.get(name, ""), name)


if __name__ == "__main__":
    unittest.main()
