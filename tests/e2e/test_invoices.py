"""The invoices section in the real application against both stand-ins: the
demo's invoices, a PDF saved through the real GTK save dialog byte for byte,
and the failure sentences that stay in the status line."""

import os
import time

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, INDEX, ROOT, AppTest

ACCOUNT = "tessolume://app/account.html"
ENDPOINT = "desktop-app/invoices.php"
ARTIFACTS = os.path.join(ROOT, "build", "e2e-artifacts")


class InvoicesTest(AppTest):
    start_page = None

    def text(self, css):
        return self.s.execute("var e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def rows(self):
        return self.s.execute("return [...document.querySelectorAll('#invoice-rows tr')]"
                              ".map(r => [...r.cells].map(c => c.textContent));")

    def show(self, address):
        self.s.navigate(address)
        self.assertTrue(self.s.wait_for(lambda: self.s.url() == address), self.s.url())

    def setUp(self):
        s = self.s
        self.demo = SERVICE.reset()
        if s.url().startswith("tessolume://app/"):
            s.invoke("sign_out")
        self.show(INDEX)
        self.assertTrue(s.invoke("sign_in", {"email": self.demo["email"], "password": self.demo["password"]})[1]
                        ["authenticated"])

    def test_the_list_and_a_pdf_saved_through_the_dialog(self):
        s = self.s
        self.assertEqual(s.invoke("open_invoices"), ["ok", None])
        self.assertTrue(s.wait_for(lambda: s.url() == ACCOUNT + "#invoices"))
        self.assertTrue(s.wait_for(lambda: len(self.rows()) == 3), self.text("#invoice-status"))
        rows = self.rows()
        self.assertEqual([r[5] for r in rows], ["Processing", "PDF · TL-2026-0001", "PDF"])
        self.assertEqual(rows[2][0], "Payment")
        os.makedirs(ARTIFACTS, exist_ok=True)
        time.sleep(0.3)
        s.screenshot(os.path.join(ARTIFACTS, "account-invoices-list.png"))

        target = os.path.join(self.home.path, "saved-invoice.pdf")
        s.click("#invoice-rows tr:nth-child(2) .invoice-link")
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows("^Save Tessolume invoice$"), timeout=15),
                        "the save dialog did not appear")
        self.assertTrue(s.execute("return document.querySelector('#invoice-rows tr:nth-child(2) .invoice-link')"
                                  ".disabled"))
        DISPLAY.press_in("^Save Tessolume invoice$", "ctrl+a")
        DISPLAY.xdotool("type", "--delay", "10", target)
        time.sleep(0.3)
        DISPLAY.press_in("^Save Tessolume invoice$", "Return")
        self.assertTrue(s.wait_for(lambda: os.path.exists(target), timeout=15))
        self.assertTrue(s.wait_for(lambda: not s.execute(
            "return document.querySelector('#invoice-rows tr:nth-child(2) .invoice-link').disabled")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), SERVICE.provider_document("invoices/TL-2026-0001.pdf"))
        [fetched] = [r for r in SERVICE.provider("GET", "requests")["requests"]
                     if r["path"] == "invoices/TL-2026-0001.pdf"][:1]
        self.assertNotIn("cookie", [k.lower() for k, _ in fetched["headers"]])
        self.assertIsNone(self.text(".tl-alert:not([hidden])"))

        # Dismissing the dialog saves nothing and shows nothing.
        s.click("#invoice-rows tr:nth-child(3) .invoice-link")
        self.assertTrue(s.wait_for(lambda: DISPLAY.visible_windows("^Save Tessolume invoice$"), timeout=15))
        DISPLAY.press_in("^Save Tessolume invoice$", "Escape")
        self.assertTrue(s.wait_for(lambda: not DISPLAY.visible_windows("^Save Tessolume invoice$")))
        self.assertTrue(s.wait_for(lambda: not s.execute(
            "return document.querySelector('#invoice-rows tr:nth-child(3) .invoice-link').disabled")))
        self.assertIsNone(self.text(".tl-alert:not([hidden])"))

    def test_refusals_stay_in_the_status_line(self):
        s = self.s
        for status, sentence in [(401, "Sign in again to view your invoices."),
                                 (500, "Your invoices could not be loaded.")]:
            SERVICE.control("POST", "script", {"path": ENDPOINT, "status": status, "json": {"error": "x"}})
            self.show(ACCOUNT + "#invoices")
            self.assertTrue(s.wait_for(lambda: self.text("#invoice-status") == sentence),
                            self.text("#invoice-status"))
            asked = len(SERVICE.requests(ENDPOINT))
            s.execute("location.hash = '#member';")
            s.execute("location.hash = '#invoices';")
            time.sleep(0.5)
            self.assertEqual(self.text("#invoice-status"), sentence)
            self.assertEqual(len(SERVICE.requests(ENDPOINT)), asked, "showing the section again asks nothing")
