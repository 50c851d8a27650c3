"""Opens a backup with the independent reader of tlbackup.py, for the native
tests: the secret in standard Base64 on standard input, the plain archive
written to OUTPUT, the header printed as JSON; a refusal prints "refused: "
and the reason and exits with status 1.

    /usr/bin/python3 tests/backup/open_backup.py BACKUP OUTPUT OWNER
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tlbackup  # noqa: E402


def main():
    secret = base64.b64decode(sys.stdin.read().strip(), validate=True)
    try:
        plain, header = tlbackup.read_backup_file(sys.argv[1], secret, sys.argv[3])
    except Exception as error:  # noqa: BLE001 - any refusal is the answer
        print("refused: %r" % (error,))
        sys.exit(1)
    with open(sys.argv[2], "wb") as out:
        out.write(plain)
    json.dump(header, sys.stdout)


if __name__ == "__main__":
    main()
