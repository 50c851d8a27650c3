"""The native menu bar in the real application, driven through the X server
with real key presses (WebDriver's own key actions go straight to the page
and never reach the window's accelerators or its menu bar)."""

import time
import unittest

from standin import ROOT_URL, StandInService
from tldriver import DISPLAY, AppTest, Home, Session
from tldriver import setUpModule, tearDownModule  # noqa: F401 (module fixtures)

visible_windows = DISPLAY.visible_windows


class MenuSession:
    """Menu and key presses in the window titled `title`."""

    def __init__(self, session, title="^Tessolume$"):
        self.s = session
        self.title = title

    def keys(self, *keys):
        DISPLAY.press_in(self.title, *keys)
        time.sleep(0.3)

    def choose(self, menu, item):
        """Chooses an item by keyboard: `menu` counts menus from the first,
        `item` enabled items from the first of that menu (both from 0)."""
        self.keys("F10", *(["Right"] * menu), *(["Down"] * (item + 1)), "Return")


# Menus and the positions of their enabled items.
APP, FILE = 0, 1
ABOUT, CHECK_UPDATES, SETTINGS, SIGN_OUT = 0, 1, 2, 3
OPEN_FONT, CLOSE_PROJECT, EXPORT, IMPORT_BACKUP, EXPORT_ALL = 0, 1, 2, 3, 4
HELP = 5

TEST_PAGE = """
document.body.textContent = '';
window.tlClicks = {settings: 0, exporting: 0};
var settings = document.createElement('button');
settings.setAttribute('data-open-app-settings', '');
settings.addEventListener('click', function () { window.tlClicks.settings++; });
var exporting = document.createElement('button');
exporting.id = 'export-working-copy-trigger';
exporting.addEventListener('click', function () { window.tlClicks.exporting++; });
var field = document.createElement('input');
field.id = 'field';
field.value = 'kerning pairs';
window.tlKeys = [];
document.addEventListener('keydown', function (e) { if (e.ctrlKey) window.tlKeys.push(e.key); });
document.body.append(settings, exporting, field);
"""


class MenuTest(AppTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.menu = MenuSession(cls.s)

    def setUp(self):
        self.s.cmd("POST", "/window", {"handle": self.main})

    def show(self, address):
        self.s.navigate(address)
        self.assertTrue(self.s.wait_for(lambda: self.s.url() == address), self.s.url())

    def new_window(self, before):
        handle = self.s.new_window(before)
        self.assertTrue(handle, self.s.window_handles())
        return handle

    def test_close_project_from_any_page(self):
        s = self.s
        for page in ["tessolume://app/index.html", "tessolume://app/learning.html", "about:blank",
                     "data:text/html,<p>elsewhere</p>"]:
            self.show(page)
            self.menu.keys("ctrl+w")
            self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/projects.html"), (page, s.url()))
        self.assertEqual(s.window_handles(), [self.main])

    def test_settings_and_export_click_their_elements(self):
        s = self.s
        self.show("tessolume://app/index.html")
        s.execute(TEST_PAGE)
        self.menu.keys("ctrl+comma")
        self.menu.keys("ctrl+shift+e")
        self.menu.choose(FILE, EXPORT)
        self.menu.choose(APP, SETTINGS)
        self.assertTrue(s.wait_for(lambda: s.execute("return window.tlClicks") == {"settings": 2, "exporting": 2}),
                        s.execute("return window.tlClicks"))
        # On a page without them nothing happens.
        self.show("tessolume://app/learning.html")
        self.menu.keys("ctrl+comma")
        self.menu.keys("ctrl+shift+e")
        self.assertEqual(s.url(), "tessolume://app/learning.html")

    def test_editing_keys_reach_the_page_and_its_text_fields(self):
        s = self.s
        self.show("tessolume://app/index.html")
        s.execute(TEST_PAGE + "field.focus();")
        self.menu.keys("ctrl+a", "ctrl+c", "ctrl+x")
        self.assertTrue(s.wait_for(lambda: s.execute("return field.value") == ""))
        self.menu.keys("ctrl+v", "ctrl+v")
        self.assertTrue(s.wait_for(lambda: s.execute("return field.value") == "kerning pairskerning pairs"),
                        s.execute("return field.value"))
        self.menu.keys("ctrl+z")
        self.assertTrue(s.wait_for(lambda: s.execute("return field.value") == "kerning pairs"),
                        s.execute("return field.value"))
        self.assertEqual(s.execute("return window.tlKeys.filter(function (k) { return k !== 'Control'; })"),
                         ["a", "c", "x", "v", "v", "z"])

    def test_the_page_sees_keys_before_the_menu(self):
        s = self.s
        self.show("tessolume://app/index.html")
        s.execute(TEST_PAGE + "field.focus(); field.select();"
                  "document.addEventListener('keydown', function (e) {"
                  "  if (e.ctrlKey && (e.key === 'w' || e.key === 'z')) e.preventDefault(); });")
        self.menu.keys("BackSpace", "ctrl+z", "ctrl+w")
        time.sleep(0.5)
        self.assertEqual(s.url(), "tessolume://app/index.html")
        self.assertEqual(s.execute("return field.value"), "")

    def test_page_items_of_file_and_help(self):
        s = self.s
        for menu, item, address in [
                (FILE, IMPORT_BACKUP, "tessolume://app/account.html?action=import#backup"),
                (FILE, EXPORT_ALL, "tessolume://app/account.html?action=export#backup"),
                (FILE, CLOSE_PROJECT, "tessolume://app/projects.html"),
                (HELP, 0, "tessolume://app/learning.html")]:
            self.show("tessolume://app/index.html")
            self.menu.choose(menu, item)
            self.assertTrue(s.wait_for(lambda: s.url() == address), (address, s.url()))
            if item == IMPORT_BACKUP:
                # The account page starts the import, whose open dialog comes first.
                self.assertTrue(s.wait_for(lambda: visible_windows("^Import Tessolume project backup$"),
                                           timeout=20))
                MenuSession(s, "^Import Tessolume project backup$").keys("Escape")
                self.assertTrue(s.wait_for(lambda: not visible_windows("^Import Tessolume project backup$")))
                self.assertTrue(s.wait_for(lambda: s.execute(
                    "var b = document.querySelector('[data-import-backup]'); return b && !b.disabled;")))
            elif item == EXPORT_ALL:
                # Signed out, the export stops before its save dialog.
                time.sleep(1.0)
                self.assertEqual(visible_windows("^Export all Tessolume projects$"), [])

    def test_open_font_shows_the_open_dialog_and_a_dismissal_changes_nothing(self):
        s = self.s
        self.show("tessolume://app/projects.html")
        for open_font in (lambda: self.menu.keys("ctrl+o"), lambda: self.menu.choose(FILE, OPEN_FONT)):
            open_font()
            self.assertTrue(s.wait_for(lambda: visible_windows("^Open Font$")))
            MenuSession(s, "^Open Font$").keys("Escape")
            self.assertTrue(s.wait_for(lambda: not visible_windows("^Open Font$")))
        self.assertEqual(s.url(), "tessolume://app/projects.html")
        self.assertEqual(s.window_handles(), [self.main])

    def test_about_panel(self):
        self.menu.choose(APP, ABOUT)
        self.assertTrue(self.s.wait_for(lambda: visible_windows("^About Tessolume$")))
        MenuSession(self.s, "^About Tessolume$").keys("Escape")
        self.assertTrue(self.s.wait_for(lambda: not visible_windows("^About Tessolume$")))

    def test_check_for_updates_opens_one_update_window(self):
        s = self.s
        before = set(s.window_handles())
        self.menu.choose(APP, CHECK_UPDATES)
        update = self.new_window(before)
        self.assertTrue(s.wait_for(lambda: visible_windows("^Tessolume Updates$")))
        self.menu.choose(APP, CHECK_UPDATES)
        time.sleep(0.5)
        self.assertEqual(set(s.window_handles()), before | {update})

        s.cmd("POST", "/window", {"handle": update})
        self.assertEqual(s.url(), "tessolume://app/updates.html")
        self.assertEqual(s.execute("return [innerWidth, innerHeight]"), [520, 560])
        # The application's pages in this window have the bridge; an outside
        # page shown there never gets it.
        self.assertEqual(s.invoke("no_such_command"), ["error", "Command no_such_command not found", "string"])
        s.navigate("data:text/html,<p>outside</p>")
        self.assertTrue(s.wait_for(lambda: s.url().startswith("data:")))
        self.assertEqual(s.execute("return typeof window.TLDesktop"), "undefined")
        s.cmd("DELETE", "/window")


class MenuSignOutTest(AppTest):
    """Sign Out against the stand-in service, which sets the session cookie."""

    @classmethod
    def setUpClass(cls):
        cls.service = StandInService().start()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.service.stop()

    def service_cookies(self, window):
        s = self.s
        s.cmd("POST", "/window", {"handle": window})
        names = sorted(c["name"] for c in s.cmd("GET", "/cookie"))
        s.cmd("POST", "/window", {"handle": self.main})
        return names

    def test_sign_out_removes_the_service_cookies_and_shows_sign_in(self):
        s = self.s
        before = set(s.window_handles())
        # An outside window takes the service's session cookie into the shared store.
        self.assertEqual(s.invoke("open_admin_page", {"page": "administration"}), ["ok", None])
        admin = s.new_window(before)
        self.assertTrue(admin)
        s.cmd("POST", "/window", {"handle": admin})
        s.navigate(ROOT_URL + "login.php")
        self.assertTrue(s.wait_for(lambda: "tessolume_session" in self.service_cookies(admin)),
                        self.service_cookies(admin))

        s.navigate("tessolume://app/projects.html")
        MenuSession(s).choose(APP, SIGN_OUT)
        self.assertTrue(s.wait_for(lambda: s.url() == "tessolume://app/index.html"), s.url())
        self.assertEqual(self.service_cookies(admin), [])
        # Secondary windows stay open.
        self.assertEqual(set(s.window_handles()), before | {admin})


class MenuWithoutMainTest(unittest.TestCase):
    def test_items_do_nothing_once_main_is_closed(self):
        home = Home()
        s = Session(DISPLAY.number, home)
        try:
            s.wait_for(lambda: s.url() == "tessolume://app/index.html")
            self.assertEqual(s.invoke("open_learning_video", {"videoId": "menu", "title": "Menu"}), ["ok", None])
            self.assertTrue(s.wait_for(lambda: len(s.window_handles()) == 2))
            main = s.cmd("GET", "/window")
            video = [h for h in s.window_handles() if h != main][0]
            s.cmd("DELETE", "/window")
            self.assertTrue(s.wait_for(lambda: s.window_handles() == [video]))
            menu = MenuSession(s, "^Tessolume Learning · Menu$")
            menu.keys("ctrl+w")
            menu.choose(APP, CHECK_UPDATES)
            menu.choose(FILE, IMPORT_BACKUP)
            time.sleep(0.5)
            self.assertEqual(s.window_handles(), [video])
            s.cmd("POST", "/window", {"handle": video})
            self.assertEqual(s.url(), "https://www.youtube.com/watch?v=menu")
        finally:
            s.close()
            home.remove()


if __name__ == "__main__":
    unittest.main()
