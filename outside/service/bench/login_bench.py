#!/usr/bin/python3
"""Logins per second and their latency with many clients signing in at once.

Starts a stand-in service of its own (as the tests do), then lets CLIENTS
threads each sign the demo account in LOGINS times: a fresh form page, then
the form sent.  Prints logins/s over the whole run and the p50/p90 of the
form submissions.  Usage: login_bench.py [clients] [logins per client]
"""

import os
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from tests.support import Client, control, csrf_token, running_service  # noqa: E402


def main(argv):
    clients = int(argv[0]) if argv else 20
    logins = int(argv[1]) if len(argv) > 1 else 10
    service = running_service()
    demo = control("POST", "reset").json()["demo"]
    latencies, failures, lock = [], [], threading.Lock()

    def sign_in_repeatedly():
        for _ in range(logins):
            client = Client(service)
            token = csrf_token(client.get("login.php").text)
            started = time.monotonic()
            reply = client.post(
                "login.php", form={"csrf_token": token, "email": demo["email"], "password": demo["password"]}
            )
            elapsed = time.monotonic() - started
            with lock:
                (latencies if reply.status == 302 else failures).append(elapsed)

    threads = [threading.Thread(target=sign_in_repeatedly) for _ in range(clients)]
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    total = time.monotonic() - started
    latencies.sort()
    p90 = latencies[int(0.9 * (len(latencies) - 1))] if latencies else float("nan")
    print(
        "%d clients: %d logins in %.1f s = %.1f logins/s; p50 %.0f ms, p90 %.0f ms; %d refused"
        % (
            clients,
            len(latencies),
            total,
            len(latencies) / total,
            1000 * statistics.median(latencies) if latencies else float("nan"),
            1000 * p90,
            len(failures),
        )
    )
    service.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
