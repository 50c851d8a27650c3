import os
import socket
import ssl
import stat
import subprocess
import tempfile
import unittest
import shutil

from .support import MAKE_CERTIFICATES, running_service

FILES = ("ca.pem", "ca.key", "server.pem", "server.key")


def contents(folder):
    result = {}
    for name in FILES:
        with open(os.path.join(folder, name), "rb") as handle:
            result[name] = handle.read()
    return result


class MakeCertificates(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tessolume-certificates-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.target = os.path.join(self.folder, "nested", "service-ca")

    def make(self, *arguments):
        return subprocess.run([MAKE_CERTIFICATES, *arguments], capture_output=True, text=True)

    def test_makes_the_four_files_with_private_keys(self):
        self.assertEqual(self.make(self.target).returncode, 0)
        for name in FILES:
            mode = stat.S_IMODE(os.stat(os.path.join(self.target, name)).st_mode)
            with self.subTest(name=name):
                if name.endswith(".key"):
                    self.assertEqual(mode, 0o600)
                else:
                    self.assertEqual(mode & 0o022, 0)

    def test_is_idempotent_and_keeps_the_authority_when_the_server_certificate_is_renewed(self):
        self.make(self.target)
        first = contents(self.target)
        self.make(self.target)
        self.assertEqual(contents(self.target), first)
        for lost in ("server.pem", "server.key"):
            with self.subTest(lost=lost):
                os.remove(os.path.join(self.target, lost))
                self.assertEqual(self.make(self.target).returncode, 0)
                renewed = contents(self.target)
                self.assertEqual(renewed["ca.pem"], first["ca.pem"])
                self.assertNotEqual(renewed["server.pem"], first["server.pem"])
                first = renewed

    def test_a_broken_authority_is_made_anew_with_a_new_server_certificate(self):
        self.make(self.target)
        first = contents(self.target)
        with open(os.path.join(self.target, "ca.key"), "w") as handle:
            handle.write("not a key\n")
        self.assertEqual(self.make(self.target).returncode, 0)
        renewed = contents(self.target)
        self.assertNotEqual(renewed["ca.pem"], first["ca.pem"])
        self.assertNotEqual(renewed["server.pem"], first["server.pem"])
        verified = subprocess.run(["openssl", "verify", "-CAfile", os.path.join(self.target, "ca.pem"),
                                   os.path.join(self.target, "server.pem")], capture_output=True)
        self.assertEqual(verified.returncode, 0)

    def test_needs_exactly_one_folder(self):
        for arguments in ((), ("a", "b"), ("",)):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.make(*arguments).returncode, 2)


class ServerCertificateNames(unittest.TestCase):
    def test_the_service_is_trusted_by_name_and_by_address_and_refused_otherwise(self):
        service = running_service()
        for name in ("localhost", "127.0.0.1"):
            with self.subTest(name=name):
                with socket.create_connection(("127.0.0.1", service.port), timeout=10) as raw:
                    with service.tls.wrap_socket(raw, server_hostname=name) as tls:
                        self.assertGreaterEqual(tls.version(), "TLSv1.2")
        with socket.create_connection(("127.0.0.1", service.port), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                service.tls.wrap_socket(raw, server_hostname="example.test")
        untrusting = ssl.create_default_context()
        with socket.create_connection(("127.0.0.1", service.port), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                untrusting.wrap_socket(raw, server_hostname="localhost")


if __name__ == "__main__":
    unittest.main()
