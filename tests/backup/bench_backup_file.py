"""Benchmark: sealing and opening 256 MiB through tessolume-backup-file.
Prints MiB/s for each direction and the peak resident memory above the
program's own baseline (an empty archive). Not a test: nothing is timed
against a limit.

    /usr/bin/python3 tests/backup/bench_backup_file.py [MiB]
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_backup_format as t  # noqa: E402


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    with tempfile.TemporaryDirectory() as tmp:
        p = lambda name: os.path.join(tmp, name)  # noqa: E731
        open(p("empty.zip"), "wb").close()
        _, _, base_seal = t.run("seal", p("empty.zip"), p("empty.tlbackup"))
        _, _, base_open = t.run("open", p("empty.tlbackup"), p("empty.out"))
        with open(p("big.zip"), "wb") as f:
            for _ in range(size):
                f.write(os.urandom(t.MiB))
        start = time.monotonic()
        status, out, peak_seal = t.run("seal", p("big.zip"), p("big.tlbackup"))
        seal_s = time.monotonic() - start
        assert status == 0, out
        start = time.monotonic()
        status, out, peak_open = t.run("open", p("big.tlbackup"), p("big.out"))
        open_s = time.monotonic() - start
        assert status == 0, out
        assert os.path.getsize(p("big.out")) == size * t.MiB
        print("seal %d MiB: %.2f s, %.0f MiB/s, peak RSS %.1f MiB above baseline (%.1f MiB)"
              % (size, seal_s, size / seal_s, (peak_seal - base_seal) / 1024, base_seal / 1024))
        print("open %d MiB: %.2f s, %.0f MiB/s, peak RSS %.1f MiB above baseline (%.1f MiB)"
              % (size, open_s, size / open_s, (peak_open - base_open) / 1024, base_open / 1024))


if __name__ == "__main__":
    main()
