import unittest

from tessolume_service.passwords import hash_password, verify_password


class PasswordHashes(unittest.TestCase):
    def test_verification(self):
        stored = hash_password("correct horse ü")
        cases = [
            ("correct horse ü", stored, True),
            ("correct horse u", stored, False),
            ("correct horse ü ", stored, False),
            ("", stored, False),
            ("correct horse ü", None, False),
            ("correct horse ü", "", False),
            ("correct horse ü", "plain text", False),
            ("correct horse ü", stored.replace("scrypt$", "bcrypt$"), False),
            ("correct horse ü", stored.rsplit("$", 1)[0] + "$!!notbase64", False),
            ("correct horse ü", "scrypt$3$8$1$AAAA$AAAA", False),  # N not a power of two
            ("correct horse ü", "scrypt$16384$8$1$AAAA$", False),
        ]
        for password, hashed, expected in cases:
            with self.subTest(password=password, hashed=hashed):
                self.assertIs(verify_password(password, hashed), expected)

    def test_hash_is_salted_and_holds_no_clear_text(self):
        first, second = hash_password("same password"), hash_password("same password")
        self.assertNotEqual(first, second)
        self.assertTrue(first.startswith("scrypt$"))
        self.assertNotIn("same password", first)
        self.assertTrue(verify_password("same password", second))


if __name__ == "__main__":
    unittest.main()
