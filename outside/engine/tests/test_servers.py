"""The worker line protocol: one request per line, the answer carries the
request's id, other lines never break the exchange, and the worker ends when
its input closes.  Run against the real executable, and in-process for the
dispatch to the operations other modules provide."""

import io
import json
import os
import subprocess
import sys
import types
import unittest

from tests import derived
from tessolume_engine import servers
from tessolume_engine.cache import SourceCache


def start(operation):
    return subprocess.Popen(
        [derived.ENGINE, operation],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait()
    for stream in (process.stdin, process.stdout):
        if not stream.closed:
            stream.close()


def send(process, value):
    line = value if isinstance(value, bytes) else json.dumps(value).encode() + b"\n"
    process.stdin.write(line)
    process.stdin.flush()


def answer_for(process, request_id):
    """Reads answer lines until the one with the id; fails on a bad line."""
    while True:
        line = process.stdout.readline()
        if not line:
            raise AssertionError("the worker ended before answering %s" % request_id)
        answer = json.loads(line)
        if answer.get("id") == request_id:
            return answer


class WorkerProcessTest(unittest.TestCase):
    def test_autokern_worker_answers_each_request_by_id(self):
        font = derived.compiled("Karla-Roman", "ttf", 1)
        process = start("autokern-server")
        try:
            cases = [
                ("missing-font", {"source": "/nonexistent/font.ttf", "master": "", "fontKey": "0" * 64,
                                  "data": {"pairs": [{"left": "A", "right": "V"}]}}, False),
                ("no-source", {"master": "", "data": {}}, False),
                ("karla", {"source": font, "master": "", "fontKey": "1" * 64,
                           "data": {"pairs": [{"left": "T", "right": "o"}, {"left": "H", "right": "H"}],
                                    "target": 80}}, None),
                ("karla-again", {"source": font, "master": "", "fontKey": "1" * 64,
                                 "data": {"pairs": [{"left": "A", "right": "V"}], "target": 80}}, None),
            ]
            send(process, b"this line is not JSON\n")
            send(process, b"\n")
            send(process, {"no": "id"})
            for request_id, body, success in cases:
                send(process, dict(body, id=request_id))
                with self.subTest(request=request_id):
                    answer = answer_for(process, request_id)
                    if success is False:
                        self.assertNotEqual(True, answer.get("ok"))
                        self.assertIsInstance(answer["error"], str)
                        self.assertTrue(answer["error"].endswith("."))
                    else:
                        # Whether Autokern itself succeeds is its own test's
                        # matter; here the answer must be one or the other.
                        if answer.get("ok") is True:
                            self.assertIn("result", answer)
                        else:
                            self.assertIsInstance(answer["error"], str)
            process.stdin.close()
            self.assertEqual(0, process.wait(timeout=60))
        finally:
            stop(process)

    def test_preview_worker_answers_and_ends_with_its_input(self):
        process = start("preview-server")
        try:
            requests = [
                ("unknown", {"operation": "preview-nothing", "arguments": []}),
                ("bad-arguments", {"operation": "preview-ufo", "arguments": "not a list"}),
                ("missing", {"operation": "preview-ufo", "arguments": ["/nonexistent.zip", "/nonexistent.ttf"]}),
            ]
            for request_id, body in requests:
                send(process, dict(body, id=request_id))
            for request_id, _ in requests:
                with self.subTest(request=request_id):
                    answer = answer_for(process, request_id)
                    self.assertNotEqual(True, answer.get("ok"))
                    self.assertTrue(answer["error"].strip())
            process.stdin.close()
            self.assertEqual(0, process.wait(timeout=60))
            self.assertEqual(b"", process.stdout.read())
        finally:
            stop(process)


class OneShotAutokernTest(unittest.TestCase):
    def test_unreadable_request_data(self):
        bad_json = os.path.join(derived.work_dir(), "request-bad.json")
        with open(bad_json, "w") as handle:
            handle.write("{not json")
        font = derived.compiled("Karla-Roman", "ttf", 1)
        for request in (bad_json, os.path.join(derived.work_dir(), "request-missing.json")):
            with self.subTest(request=os.path.basename(request)):
                done = derived.run_engine("autokern", font, "", request)
                self.assertEqual(1, done.returncode)
                self.assertEqual(b"", done.stdout)
                self.assertEqual(b"The Autokern request data could not be read.\n", done.stderr)


class DispatchTest(unittest.TestCase):
    """The workers call the provided operations and keep fonts by key."""

    def setUp(self):
        self.calls = []
        calls = self.calls

        def run_autokern(font_path, master, request, cache):
            calls.append((font_path, master, request))
            if request.get("explode"):
                raise RuntimeError("internal detail")
            if request.get("nan"):
                return {"value": float("nan")}
            if "echo" in request:
                return {"echo": request["echo"]}
            print("chatter from a library")  # must not reach the answer stream
            source = cache.source(font_path)
            return {"glyphs": len(source.master(master).glyph_order), "cached": len(cache)}

        module = types.ModuleType("tessolume_engine.autokern")
        module.run_autokern = run_autokern
        self.saved = sys.modules.get("tessolume_engine.autokern")
        sys.modules["tessolume_engine.autokern"] = module

    def tearDown(self):
        if self.saved is not None:
            sys.modules["tessolume_engine.autokern"] = self.saved
        else:
            sys.modules.pop("tessolume_engine.autokern", None)

    def serve(self, requests):
        stdin = io.BytesIO(b"".join(json.dumps(r).encode() + b"\n" for r in requests))
        stdout = io.BytesIO()
        saved = sys.stdout, sys.stderr
        sys.stdout, sys.stderr = io.StringIO(), io.StringIO()
        try:
            status = servers.serve(servers.handle_autokern, servers.AUTOKERN_FAILED, stdin, stdout)
            chatter = sys.stdout.getvalue() + "|" + sys.stderr.getvalue()
        finally:
            sys.stdout, sys.stderr = saved
        lines = stdout.getvalue().decode().splitlines()
        return status, [json.loads(line) for line in lines], chatter

    def test_results_errors_and_the_font_cache(self):
        font = derived.CFF_OTF
        status, answers, _ = self.serve([
            {"id": "1", "source": font, "master": "", "fontKey": "k", "data": {"pairs": []}},
            {"id": "2", "source": font, "master": "", "fontKey": "k", "data": {"pairs": []}},
            {"id": "3", "source": font, "master": "", "fontKey": "k", "data": {"explode": True}},
            {"id": "4", "source": font, "master": "", "fontKey": "k", "data": {"nan": True}},
        ])
        self.assertEqual(0, status)
        self.assertEqual(["1", "2", "3", "4"], [a["id"] for a in answers])
        glyphs = len(SourceCache().master(font).glyph_order)
        self.assertEqual({"id": "1", "ok": True, "result": {"glyphs": glyphs, "cached": 1}}, answers[0])
        self.assertEqual({"glyphs": glyphs, "cached": 1}, answers[1]["result"], "the font is parsed once")
        # An unexpected failure answers the fixed sentence, not its details.
        self.assertEqual({"id": "3", "error": servers.AUTOKERN_FAILED}, answers[2])
        self.assertEqual(servers.AUTOKERN_FAILED, answers[3]["error"])
        self.assertEqual([{"pairs": []}, {"pairs": []}, {"explode": True}, {"nan": True}],
                         [c[2] for c in self.calls])

    def test_names_without_a_utf8_form_come_back_escaped(self):
        # Half of a surrogate pair, as a page may send in a glyph name: the
        # answer carries it back and the worker goes on to the next request.
        status, answers, _ = self.serve([
            {"id": "1", "source": derived.CFF_OTF, "master": "", "data": {"echo": "\ud800a\u00e9"}},
            {"id": "2", "source": derived.CFF_OTF, "master": "", "data": {"echo": "\u00e9"}},
        ])
        self.assertEqual(0, status)
        self.assertEqual([{"id": "1", "ok": True, "result": {"echo": "\ud800a\u00e9"}},
                          {"id": "2", "ok": True, "result": {"echo": "\u00e9"}}], answers)

    def test_printed_text_goes_to_standard_error(self):
        _, answers, chatter = self.serve([
            {"id": "a", "source": derived.CFF_OTF, "master": "", "fontKey": "k", "data": {}},
        ])
        self.assertEqual(1, len(answers))
        self.assertTrue(answers[0]["ok"])
        stdout_text, stderr_text = chatter.split("|", 1)
        self.assertEqual("", stdout_text)
        self.assertIn("chatter from a library", stderr_text)

    def test_missing_provider_answers_an_error(self):
        sys.modules["tessolume_engine.autokern"] = types.ModuleType("tessolume_engine.autokern")
        _, answers, _ = self.serve([{"id": "x", "source": derived.CFF_OTF, "master": "", "data": {}}])
        self.assertEqual("x", answers[0]["id"])
        self.assertEqual("Local Autokern is not available in this engine.", answers[0]["error"])


if __name__ == "__main__":
    unittest.main()
