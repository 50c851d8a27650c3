"""The health record, from the real executable and with a library missing."""

import json
import os
import platform
import shutil
import subprocess
import tempfile
import unittest

from tests import derived
from tessolume_engine import health


class HealthTest(unittest.TestCase):
    def test_record(self):
        done = derived.run_engine("health")
        self.assertEqual(0, done.returncode, done.stderr)
        record = json.loads(done.stdout)
        self.assertIs(True, record["ok"])
        self.assertRegex(record["engine"], r"^Tessolume Engine \d+\.\d+\.\d+$")
        self.assertEqual(platform.python_version(), record["python"])

    def test_missing_libraries_are_named(self):
        present = ("json", "json")
        cases = [
            ((present,), True, None),
            ((present, ("tessolume_no_such_a", "Alpha")), False, "The Python library Alpha is missing."),
            (
                (("tessolume_no_such_a", "Alpha"), present, ("tessolume_no_such_b", "Beta")),
                False,
                "The Python libraries Alpha and Beta are missing.",
            ),
        ]
        for required, ok, sentence in cases:
            with self.subTest(required=required):
                record, error = health.health_record(required)
                self.assertIs(ok, record["ok"])
                self.assertEqual(sentence, error)

    def test_engine_reports_a_broken_library(self):
        # A library that fails to import, shadowing the installed one.
        with tempfile.TemporaryDirectory() as shadow:
            os.mkdir(os.path.join(shadow, "ufo2ft"))
            with open(os.path.join(shadow, "ufo2ft", "__init__.py"), "w") as handle:
                handle.write("raise ImportError('not installed')\n")
            env = dict(os.environ, PYTHONPATH=shadow)
            done = subprocess.run([derived.ENGINE, "health"], capture_output=True, env=env, timeout=120)
        self.assertEqual(1, done.returncode)
        self.assertIs(False, json.loads(done.stdout)["ok"])
        self.assertEqual(b"The Python library ufo2ft is missing.\n", done.stderr)

    def test_entry_finds_its_package_where_it_is_installed(self):
        # The build copies the entry under the target's name with the package
        # beside it; a link to the entry must work as well.
        installed_name = "tessolume-engine-x86_64-unknown-linux-gnu"
        package = os.path.join(derived.ENGINE_DIR, "tessolume_engine")

        def copied(folder):
            target = os.path.join(folder, installed_name)
            shutil.copy2(derived.ENGINE, target)
            shutil.copytree(package, os.path.join(folder, "tessolume_engine"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            return target

        def linked(folder):
            target = os.path.join(folder, installed_name)
            os.symlink(derived.ENGINE, target)
            return target

        for layout in (copied, linked):
            with self.subTest(layout=layout.__name__), tempfile.TemporaryDirectory() as folder:
                entry = layout(folder)
                done = subprocess.run([entry, "health"], capture_output=True, cwd="/", timeout=120)
                self.assertEqual(0, done.returncode, done.stderr)
                self.assertTrue(json.loads(done.stdout)["ok"])


if __name__ == "__main__":
    unittest.main()
