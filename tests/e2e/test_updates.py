"""Software updates end to end: an installed copy of the real application
(cmake --install into a temporary prefix), the stand-in service's update feed
over HTTPS, releases signed at test time with the checkout's update key."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from standin import SERVICE, setUpModule, tearDownModule  # noqa: F401 (module fixtures)
from tldriver import DISPLAY, ROOT, Home, Session

BUILD = os.path.join(ROOT, "build")
UPDATE_KEY = os.path.join(BUILD, "update-key", "minisign.key")
RECORD_PATH = "e2e-update-hooks"
# Wraps the page's hooks so that each call also reaches the stand-in's request
# log at once (the application quits right after the last one).
RECORD_HOOKS = """
  const record = (text) => {
    try {
      const x = new XMLHttpRequest();
      x.open("POST", "https://localhost:47443/%s", false);
      x.setRequestHeader("Content-Type", "text/plain");
      x.send(text);
    } catch (e) {}
  };
  const progress = window.TL_UPDATE_PROGRESS, installing = window.TL_UPDATE_INSTALLING;
  window.TL_UPDATE_PROGRESS = (d, t) => { record("progress " + d + " " + t); progress(d, t); };
  window.TL_UPDATE_INSTALLING = () => { record("installing"); installing(); };
""" % RECORD_PATH


def run(*args):
    subprocess.run(args, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def install_copy(folder):
    prefix = os.path.join(folder, "Tessolume")
    run("cmake", "--install", BUILD, "--prefix", prefix)
    return prefix


def tree(prefix):
    found = {}
    for folder, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, prefix)] = f.read()
    return found


def release_zip(path, marker, filler=0):
    """A release whose bin/tessolume is a script that writes `marker`."""
    with zipfile.ZipFile(path, "w") as archive:
        script = zipfile.ZipInfo("bin/tessolume")
        script.external_attr = 0o100755 << 16
        archive.writestr(script, "#!/bin/sh\necho relaunched > '%s'\n" % marker)
        data = zipfile.ZipInfo("share/tessolume/release.txt")
        data.external_attr = 0o100644 << 16
        archive.writestr(data, "1.0.6\n" + "x" * filler)


def sign(path, key, version):
    signature = path + ".minisig"
    run("minisign", "-S", "-s", key, "-m", path, "-x", signature, "-t", "version:%s file:%s" % (version, os.path.basename(path)))
    with open(signature, encoding="utf-8") as f:
        return f.read()


class UpdateTest(unittest.TestCase):
    def setUp(self):
        SERVICE.reset()
        self.folder = tempfile.mkdtemp(prefix="tl-e2e-update-")
        self.home = Home()
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        self.home.remove()
        shutil.rmtree(self.folder, ignore_errors=True)

    def offer(self, key=UPDATE_KEY, notes="Faster kerning.", signed_version="1.0.6", **release):
        """Publishes 1.0.6 on the stand-in; the path of the release's marker."""
        marker = os.path.join(self.folder, "relaunched")
        archive = os.path.join(self.folder, "tessolume-1.0.6-linux-x86_64.zip")
        release_zip(archive, marker, release.pop("filler", 0))
        answer = SERVICE.control("POST", "updates/release", dict(name=os.path.basename(archive), file=archive, **release))
        manifest = {"version": "1.0.6", "publishedAt": "2026-03-01T23:30:00-05:00",
                    "platforms": {"linux-x86_64": {"url": answer["url"],
                                                   "signature": sign(archive, key, signed_version)}}}
        if notes is not None:
            manifest["notes"] = notes
        SERVICE.control("POST", "updates/manifest", {"manifest": manifest})
        return marker

    def start(self, binary=None):
        self.session = Session(DISPLAY.number, self.home, binary=binary)
        return self.session

    def update_window(self):
        """Switches to the window "update-info" that the start-up check opened."""
        s = self.session
        s.wait_for(lambda: len(s.window_handles()) == 2, timeout=20)
        handles = s.window_handles()
        self.assertEqual(len(handles), 2, "no update window opened")
        main = s.cmd("GET", "/window")
        s.cmd("POST", "/window", {"handle": [h for h in handles if h != main][0]})
        self.assertEqual(s.url(), "tessolume://app/updates.html")
        self.assertTrue(s.wait_for(lambda: s.execute("return !document.getElementById('check-again').hidden")))
        return s

    def text(self, element):
        return self.session.execute("return document.getElementById(arguments[0]).textContent", element)

    def test_the_start_up_check_opens_the_window_only_for_a_newer_release(self):
        s = self.start()
        self.assertTrue(s.wait_for(lambda: SERVICE.requests("assets/latest.json"), timeout=20))
        time.sleep(1.5)
        self.assertEqual(len(s.window_handles()), 1)
        s.close()

        self.offer()
        self.home = Home()
        s = self.start()
        self.update_window()
        self.assertEqual(self.text("installed-version"), "1.0.5")
        self.assertEqual(self.text("available-version"), "1.0.6")
        self.assertEqual(self.text("update-notes"), "Faster kerning.")
        self.assertEqual(self.text("published-at"), s.execute("return new Date(2026, 2, 1).toLocaleDateString()"))
        self.assertEqual(self.text("update-service"), "Update available")
        self.assertTrue(s.execute("return !document.getElementById('install-update').hidden"))

    def test_a_good_signature_installs_the_release_and_starts_it(self):
        prefix = install_copy(self.folder)
        marker = self.offer(filler=400000, chunkDelay=0.02)
        s = self.start(os.path.join(prefix, "bin", "tessolume"))
        self.update_window()
        s.execute(RECORD_HOOKS)
        s.click("#install-update")
        deadline = time.time() + 60
        while not os.path.exists(marker) and time.time() < deadline:
            time.sleep(0.2)
        self.assertTrue(os.path.exists(marker), "the release's executable did not start")
        with open(marker) as f:
            self.assertEqual(f.read(), "relaunched\n")
        self.assertEqual(set(tree(prefix)), {"bin/tessolume", "share/tessolume/release.txt"})
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(["Tessolume", "relaunched", "tessolume-1.0.6-linux-x86_64.zip",
                                 "tessolume-1.0.6-linux-x86_64.zip.minisig"]))

        hooks = [e["bodyText"] for e in SERVICE.requests(RECORD_PATH, "POST")]
        size = os.path.getsize(os.path.join(self.folder, "tessolume-1.0.6-linux-x86_64.zip"))
        self.assertEqual(hooks[-1], "installing")
        progress = [tuple(int(n) for n in h.split()[1:]) for h in hooks[:-1]]
        self.assertGreaterEqual(len(progress), 2, hooks)
        self.assertTrue(all(total == size for _, total in progress), progress)
        self.assertEqual([d for d, _ in progress], sorted(d for d, _ in progress))
        self.assertEqual(progress[-1][0], size)

    def test_a_bad_signature_installs_nothing_and_the_page_stays_usable(self):
        prefix = install_copy(self.folder)
        before = tree(prefix)
        other = os.path.join(self.folder, "other")
        os.makedirs(other)
        run("minisign", "-G", "-W", "-p", os.path.join(other, "k.pub"), "-s", os.path.join(other, "k.key"))
        # No length announced and slow pieces: the bar has no value meanwhile.
        self.offer(key=os.path.join(other, "k.key"), noLength=True, chunkSize=16384, chunkDelay=0.15,
                   filler=200000)
        s = self.start(os.path.join(prefix, "bin", "tessolume"))
        self.update_window()
        s.click("#install-update")
        self.assertTrue(s.wait_for(lambda: self.text("download-stage") == "Downloading update…", timeout=20))
        self.assertFalse(s.execute("return document.getElementById('download-progress').hasAttribute('value')"))
        self.assertRegex(self.text("download-amount"), r"^\d+ KB$|^\d+\.\d MB$")
        self.assertTrue(s.wait_for(lambda: self.text("update-service") == "Installation failed", timeout=30))
        self.assertEqual(self.text("update-notes"), "The update's signature could not be verified.")
        self.assertEqual(s.execute("var b = document.getElementById('install-update'); return [b.disabled, b.textContent]"),
                         [False, "Install and Relaunch"])
        self.assertTrue(s.execute("return document.getElementById('update-progress').hidden"))
        self.assertEqual(tree(prefix), before)
        self.assertEqual(sorted(os.listdir(os.path.join(self.home.path, "tmp", "tessolume-%d" % os.getuid()))), [])

    def test_nothing_newer_is_up_to_date(self):
        s = self.start()
        s.navigate("tessolume://app/updates.html")
        self.assertTrue(s.wait_for(lambda: self.text("update-service") == "Up to date", timeout=20))
        self.assertEqual(self.text("available-version"), "None")
        self.assertEqual(self.text("update-notes"), "You are using the latest version of Tessolume.")
        self.assertEqual(s.invoke("install_update_and_relaunch"),
                         ["error", "Tessolume is already up to date.", "string"])


if __name__ == "__main__":
    unittest.main()
