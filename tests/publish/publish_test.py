"""Tests of tools/publish, run directly under CTest (see CMakeLists.txt).

They run the real command as a publisher would, with keys they make
themselves, on release stand-ins the build made, against loopback servers
they start and stop themselves.
"""

import base64
import hashlib
import http.server
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
from urllib.parse import urlsplit

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa, utils

sys.dont_write_bytecode = True
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "publish.d"))

import checker_rules  # noqa: E402
import version_resource  # noqa: E402

PUBLISH = os.path.join(ROOT, "tools", "publish")
CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "manifest_cases")
FIXTURES = os.environ.get("RUZ_QUORVEL_FIXTURE_DIR", os.path.join(ROOT, "build", "tests", "fixtures", "quorvel"))
PACKAGE = os.environ.get("RUZ_PACKAGE_DIR", os.path.join(ROOT, "build", "package"))
RELEASE = os.path.join(FIXTURES, "Quorvel_3_1_0_7.exe")  # file version 3.1.0.7
NO_VERSION = os.path.join(FIXTURES, "Quorvel_none.exe")
VERSION_NOT_ONE = os.path.join(os.environ.get("RUZ_PUBLISH_FIXTURE_DIR", os.path.join(ROOT, "build", "tests", "publish",
                                                                                     "fixtures")), "VersionNotOne.exe")
CHECK_HOST = "updates.quorvel.example"


def content(path):
    with open(path, "rb") as f:
        return f.read()


def publish(*args, env=None, umask=None):
    return subprocess.run([PUBLISH, *args], capture_output=True, text=True, timeout=60, env=env,
                          preexec_fn=(lambda: os.umask(umask)) if umask is not None else None)


class TempDirTest(unittest.TestCase):
    def setUp(self):
        base = os.environ.get("RUZ_TEST_TEMP")
        if base:
            os.makedirs(base, exist_ok=True)
        self.dir = tempfile.mkdtemp(dir=base)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def keygen(self, name="keys"):
        result = publish("keygen", self.path(name))
        self.assertEqual(0, result.returncode, result.stderr)
        return self.path(name, "release-private.pem"), self.path(name, "release-public.pem")


def public_point(public_pem):
    key = serialization.load_pem_public_key(content(public_pem))
    return key.public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)[1:]


def signature_valid(public_pem, version_text, data, signature):
    """Checked here with cryptography alone, apart from the kit's own code."""
    key = serialization.load_pem_public_key(content(public_pem))
    digest = hashlib.sha256(b"RUZoridi release\n" + version_text + b"\n" + data).digest()
    der = utils.encode_dss_signature(int.from_bytes(signature[:32], "big"), int.from_bytes(signature[32:], "big"))
    try:
        key.verify(der, digest, ec.ECDSA(utils.Prehashed(hashes.SHA256())))
        return True
    except InvalidSignature:
        return False


def read_table():
    rows = []
    for number, line in enumerate(content(os.path.join(CASES, "cases.txt")).decode().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if words:
            padded = int(words[3][len("pad="):]) if len(words) > 3 else 0
            rows.append((number, words[0], words[1] == "accept", words[2] == "accept", padded))
    return rows


class ReleaseKeySettingTest(TempDirTest):
    """RUZ_RELEASE_KEY: the PEM public key the build embeds."""

    def convert(self, pem_path):
        header = self.path("release_key.h")
        if os.path.exists(header):
            os.remove(header)
        result = subprocess.run(["cmake", "-DPEM=" + pem_path, "-DOUT=" + header,
                                 "-P", os.path.join(ROOT, "cmake", "release_key.cmake")],
                                capture_output=True, text=True, timeout=60)
        return result, header

    @staticmethod
    def header_bytes(header):
        return bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", content(header).decode()))

    def test_embeds_the_point_of_a_key_from_keygen(self):
        _, public_pem = self.keygen()
        result, header = self.convert(public_pem)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(public_point(public_pem), self.header_bytes(header))

    def test_refuses_anything_but_a_p256_public_key(self):
        p256 = ec.generate_private_key(ec.SECP256R1())
        spki = serialization.PublicFormat.SubjectPublicKeyInfo
        good = p256.public_key().public_bytes(serialization.Encoding.PEM, spki)
        der = p256.public_key().public_bytes(serialization.Encoding.DER, spki)
        x = der[-64:-32]
        compressed_der = bytes.fromhex("3039301306072a8648ce3d020106082a8648ce3d030107032200") + b"\x02" + x

        def pem(der_bytes):
            return b"-----BEGIN PUBLIC KEY-----\n" + base64.encodebytes(der_bytes) + b"-----END PUBLIC KEY-----\n"

        def public_of(key):
            return key.public_key().public_bytes(serialization.Encoding.PEM, spki)

        body = good.split(b"\n")[1:-2]
        # The character before "==" carries four bits of padding, which
        # must be zero.
        alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        last = body[-1]
        stray = alphabet[alphabet.index(last[-3:-2]) | 1:][:1]
        stray_bits = good.replace(last, last[:-3] + stray + b"==")
        cases = [
            ("a private key", p256.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                 serialization.NoEncryption()), "private key"),
            ("a P-384 key", public_of(ec.generate_private_key(ec.SECP384R1())), "another curve"),
            ("a secp256k1 key", public_of(ec.generate_private_key(ec.SECP256K1())), "another curve"),
            ("an RSA key", public_of(rsa.generate_private_key(65537, 2048)), "not an elliptic-curve key"),
            ("a compressed point", pem(compressed_der), "uncompressed"),
            ("two keys", good + good, "not one PEM public key"),
            ("text around the key", b"Public key:\n" + good, "not one PEM public key"),
            ("a character outside base64", good.replace(body[0], b"*" + body[0][1:]), "not one PEM public key"),
            ("a line cut short", good.replace(body[0], body[0][:-1]), "not valid base64"),
            ("stray bits before the padding", stray_bits, "base64"),
            ("an empty file", b"", "not one PEM public key"),
        ]
        self.assertNotEqual(stray_bits, good)
        for what, content, reason in cases:
            with self.subTest(what):
                pem_path = self.path("key.pem")
                with open(pem_path, "wb") as f:
                    f.write(content)
                result, header = self.convert(pem_path)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(reason, " ".join(result.stderr.split()))
                self.assertFalse(os.path.exists(header))
        result, _ = self.convert(self.path("missing.pem"))
        self.assertIn("no such file", " ".join(result.stderr.split()))

    def test_configure_embeds_the_key_only_when_one_is_set(self):
        _, public_pem = self.keygen()
        private_pem = self.path("keys", "release-private.pem")
        build = self.path("build")
        os.makedirs(build)
        # The configure needs TinyXML's source, where the real build finds it.
        third_party = os.environ.get("RUZ_THIRD_PARTY_DIR", os.path.join(ROOT, "build", "third_party"))
        toolchain = os.path.join(ROOT, "cmake", "toolchain-i686-mingw.cmake")
        header = os.path.join(build, "release_key", "release_key.h")
        flags = os.path.join(build, "app", "CMakeFiles", "RUZoridi.dir", "flags.make")

        def configure(key):
            return subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                                   "-DRUZ_THIRD_PARTY_DIR=" + third_party, "-DRUZ_RELEASE_KEY=" + key],
                                  capture_output=True, text=True, timeout=300)

        result = configure(public_pem)
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(public_point(public_pem), self.header_bytes(header))
        self.assertIn("RUZ_HAS_RELEASE_KEY", content(flags).decode())

        result = configure(private_pem)
        self.assertNotEqual(0, result.returncode)
        self.assertIn("this is a private key", " ".join(result.stderr.split()))

        result = configure("")
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertFalse(os.path.exists(header))
        self.assertNotIn("RUZ_HAS_RELEASE_KEY", content(flags).decode())


class KeygenTest(TempDirTest):
    def test_writes_a_private_key_for_its_owner_and_the_public_key(self):
        result = publish("keygen", self.path("keys"), umask=0)
        self.assertEqual(0, result.returncode, result.stderr)
        private_pem, public_pem = self.path("keys", "release-private.pem"), self.path("keys", "release-public.pem")
        self.assertEqual(0o600, stat.S_IMODE(os.stat(private_pem).st_mode))
        private = serialization.load_pem_private_key(content(private_pem), password=None)
        self.assertIsInstance(private.curve, ec.SECP256R1)
        self.assertEqual(public_point(public_pem),
                         private.public_key().public_bytes(serialization.Encoding.X962,
                                                           serialization.PublicFormat.UncompressedPoint)[1:])
        self.assertIn(public_pem, result.stdout)

    def test_never_overwrites_a_key(self):
        private_pem, public_pem = self.keygen()
        before = content(private_pem), content(public_pem)
        result = publish("keygen", self.path("keys"))
        self.assertEqual(1, result.returncode)
        self.assertIn("never overwritten", result.stderr)
        os.remove(private_pem)
        result = publish("keygen", self.path("keys"))
        self.assertEqual(1, result.returncode, "a lone public key is not replaced either")
        self.assertFalse(os.path.exists(private_pem))
        self.assertEqual(before[1], content(public_pem))


class VersionResourceTest(TempDirTest):
    def test_reads_the_file_version_the_checker_compares(self):
        cases = [
            (RELEASE, (3, 1, 0, 7), None),
            (os.path.join(FIXTURES, "Quorvel_2_0_150_0.exe"), (2, 0, 150, 0), None),
            (os.path.join(PACKAGE, "RUZoridi.exe"), (1, 0, 0, 0), "RUZoridi"),
        ]
        for path, version, product in cases:
            with self.subTest(os.path.basename(path)):
                got, strings = version_resource.read_version(path)
                self.assertEqual(version, got)
                self.assertEqual(product, strings.get("ProductName"))

    def test_reads_a_64_bit_image_too(self):
        # The same image with a PE32+ optional header: 16 bytes longer, the
        # data directories 16 bytes further on, taken from header padding.
        data = bytearray(content(RELEASE))
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        optional = pe + 24
        size = struct.unpack_from("<H", data, pe + 20)[0]
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        headers_end = optional + size + 40 * sections
        self.assertTrue(all(b == 0 for b in data[headers_end:headers_end + 16]), "no room in the header padding")
        new = data[:optional] + b"\x0b\x02" + data[optional + 2:optional + 92] + bytes(16) + \
            data[optional + 92:headers_end] + data[headers_end + 16:]
        struct.pack_into("<H", new, pe + 20, size + 16)
        path = self.path("wide.exe")
        with open(path, "wb") as f:
            f.write(new)
        self.assertEqual((3, 1, 0, 7), version_resource.read_version(path)[0])

    def test_says_why_there_is_no_version(self):
        text = self.path("readme.txt")
        with open(text, "w") as f:
            f.write("not a program\n")
        cut = self.path("cut.exe")
        with open(cut, "wb") as f:
            f.write(content(RELEASE)[:400])
        cases = [(NO_VERSION, "no version resource"), (VERSION_NOT_ONE, "no version resource"),
                 (text, "not a Windows program"), (cut, "truncated"),
                 (self.path("missing.exe"), "No such file")]
        for path, reason in cases:
            with self.subTest(os.path.basename(path)):
                with self.assertRaises(version_resource.NoVersion) as raised:
                    version_resource.read_version(path)
                self.assertIn(reason, str(raised.exception))


class ManifestCasesTest(unittest.TestCase):
    def test_verdicts_agree_with_the_checker_on_every_row(self):
        rows = read_table()
        self.assertGreaterEqual(len(rows), 20)
        for number, name, without_key, with_key, padded in rows:
            data = content(os.path.join(CASES, name))
            if padded:
                data = data.ljust(padded, b" ")
            for signed, expected in ((False, without_key), (True, with_key)):
                with self.subTest(line=number, file=name, signed=signed):
                    info, reason = checker_rules.verdict(data, signed)
                    self.assertEqual(expected, info is not None, reason)


class ManifestTest(TempDirTest):
    URL = "http://%s/dl/Quorvel-3.1.0.exe" % CHECK_HOST

    def test_writes_a_signed_manifest_the_checker_accepts(self):
        private_pem, public_pem = self.keygen()
        out = self.path("manifest.xml")
        result = publish("manifest", "--release", RELEASE, "--url", self.URL, "--key", private_pem, "--out", out)
        self.assertEqual(0, result.returncode, result.stderr)
        data = content(out)
        info = checker_rules.read_update_manifest(data)
        self.assertEqual(b"3.1.0", info.version_text, "the release's own file version")
        self.assertEqual(self.URL, info.file_url)
        self.assertEqual(os.path.getsize(RELEASE), info.file_size)
        self.assertEqual(0, info.test_ver)
        signature = checker_rules.decode_signature(info.signature_text)
        release = content(RELEASE)
        self.assertTrue(signature_valid(public_pem, b"3.1.0", release, signature))
        self.assertFalse(signature_valid(public_pem, b"3.1.1", release, signature))
        self.assertEqual((info.version, info.file_url), (checker_rules.verdict(data, True)[0].version, self.URL))

    def test_takes_version_name_and_test_release_as_given(self):
        result = publish("manifest", "--release", RELEASE, "--url", self.URL, "--version", "3.2.0",
                         "--name", 'Quorvel & "Co"', "--test-ver", "3")
        self.assertEqual(0, result.returncode, result.stderr)
        info = checker_rules.read_update_manifest(result.stdout.encode())
        self.assertEqual((b"3.2.0", 'Quorvel & "Co"', 3, None),
                         (info.version_text, info.name, info.test_ver, info.signature_text))
        self.assertIn("3.1.0", result.stderr, "says that the release's own version differs")
        result = publish("manifest", "--release", os.path.join(PACKAGE, "RUZoridi.exe"), "--url", self.URL)
        self.assertEqual("RUZoridi", checker_rules.read_update_manifest(result.stdout.encode()).name,
                         "the release's ProductName")

    def test_refuses_what_the_checker_would_refuse_and_says_why(self):
        private_pem, public_pem = self.keygen()
        cases = [
            ("no version resource", ["--release", NO_VERSION], "no version resource"),
            ("a piece beyond a file version", ["--version", "3.1.70000"], "out of range"),
            ("a version of two pieces", ["--version", "3.1"], "major.minor.build"),
            ("a version with a suffix", ["--version", "3.1.0-beta"], "major.minor.build"),
            ("an address of a folder", ["--url", "http://h/dl/"], "names no file"),
            ("a device name", ["--url", "http://h/dl/CON.exe"], "not a safe file name"),
            ("a name ending in a dot", ["--url", "http://h/dl/q.exe."], "not a safe file name"),
            ("another scheme", ["--url", "ftp://h/q.exe"], "http://"),
            ("a space in the address", ["--url", "http://h/a b.exe"], "space"),
            ("a non-ASCII name", ["--name", "Quorvel\u2122"], "ASCII"),
            ("test-ver beyond 8 bits", ["--test-ver", "256"], "0 to 255"),
            ("signing with the public key", ["--key", public_pem], "not a private key"),
        ]
        for number, (what, args, reason) in enumerate(cases):
            with self.subTest(what):
                out = self.path("manifest-%d.xml" % number)
                options = {"--release": RELEASE, "--url": self.URL, **dict(zip(args[::2], args[1::2]))}
                argv = [item for pair in options.items() for item in pair]
                result = publish("manifest", *argv, "--out", out)
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertFalse(os.path.exists(out), "nothing written")


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class LoopbackServer:
    """An HTTP server on 127.0.0.1, reached as the proxy, as the checker's
    requests reach the tests' servers. `routes` maps a path to (status,
    body, how): how is "length", "chunked", or a redirect's target."""

    def __init__(self, routes):
        self.routes = routes
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                parts = urlsplit(self.path)
                target = parts.path + ("?" + parts.query if parts.query else "")
                owner.requests.append((self.path, self.headers.get("User-Agent")))
                status, body, how = owner.routes.get(target, (404, b"<html>Not Found</html>", "length"))
                self.send_response(status)
                if how == "chunked":
                    self.send_header("Transfer-Encoding", "chunked")
                    self.end_headers()
                    for start in range(0, len(body), 100):
                        piece = body[start:start + 100]
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.write(b"0\r\n\r\n")
                    return
                if how not in ("length", "chunked"):
                    self.send_header("Location", how)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = _Server(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)

    @property
    def proxy(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]


class CheckTest(TempDirTest):
    CHECK = "/go.php?type=check&update=Quorvel"
    LATEST = "/dl/latest"
    FILE = "/dl/Quorvel-3.1.0.exe"

    def setUp(self):
        super().setUp()
        self.private_pem, self.public_pem = self.keygen()
        out = self.path("manifest.xml")
        result = publish("manifest", "--release", RELEASE, "--url", "http://%s%s" % (CHECK_HOST, self.LATEST),
                         "--key", self.private_pem, "--out", out)
        self.assertEqual(0, result.returncode, result.stderr)
        self.manifest = content(out)
        self.release = content(RELEASE)

    def routes(self, **changes):
        routes = {self.CHECK: (200, self.manifest, "length"),
                  self.LATEST: (302, b"", "http://%s%s" % (CHECK_HOST, self.FILE)),
                  self.FILE: (200, self.release, "length")}
        routes.update({getattr(self, name): value for name, value in changes.items()})
        return routes

    def check(self, routes, *args):
        server = LoopbackServer(routes)
        self.addCleanup(server.close)
        env = dict(os.environ, http_proxy=server.proxy)
        env.pop("HTTP_PROXY", None)
        result = publish("check", CHECK_HOST, "--key", self.public_pem, *args, env=env)
        return result, server.requests

    @staticmethod
    def verdicts(output):
        verdicts = {}
        for verdict, step in re.findall(r"^(ok|note|FAIL) +(\S+(?: \S+)?) ", output, re.M):
            verdicts.setdefault(step, verdict)
        return verdicts

    def test_happy_path_fetches_as_the_checker_and_verifies_the_release(self):
        result, requests = self.check(self.routes())
        self.assertEqual(0, result.returncode, result.stdout + result.stderr)
        verdicts = self.verdicts(result.stdout)
        for step in ("status", "content length", "manifest", "release status", "file name", "release length",
                     "signature"):
            self.assertEqual("ok", verdicts.get(step), "%s in\n%s" % (step, result.stdout))
        self.assertIn("Quorvel-3.1.0.exe", result.stdout, "the name comes from the final address")
        self.assertEqual([("http://%s%s" % (CHECK_HOST, self.CHECK), "Quorvel Checker"),
                          ("http://%s%s" % (CHECK_HOST, self.LATEST), "hollow-brook Checker"),
                          ("http://%s%s" % (CHECK_HOST, self.FILE), "hollow-brook Checker")], requests)

    def test_names_each_failure_at_its_step(self):
        changed = bytearray(self.release)
        changed[len(changed) // 2] ^= 0x01
        cases = [
            ("a chunked manifest", {"CHECK": (200, self.manifest, "chunked")}, "content length", "chunked"),
            ("a missing release", {"FILE": (404, b"<html>Not Found</html>", "length")}, "release status", "404"),
            ("a changed release", {"FILE": (200, bytes(changed), "length")}, "signature", "does not match"),
            ("a chunked release", {"FILE": (200, self.release, "chunked")}, "release length", "chunked"),
        ]
        for what, changes, step, reason in cases:
            with self.subTest(what):
                result, _ = self.check(self.routes(**changes))
                self.assertEqual(1, result.returncode, result.stdout + result.stderr)
                self.assertEqual("FAIL", self.verdicts(result.stdout).get(step), result.stdout)
                line = [text for text in result.stdout.splitlines() if text.startswith("FAIL") and step in text]
                self.assertIn(reason, line[0])

    def test_a_signature_from_another_key_or_version_fails(self):
        other_private, _ = self.keygen("other")
        for what, args in (("another key", ["--key", other_private]), ("another version", ["--version", "3.1.1"])):
            with self.subTest(what):
                out = self.path("other.xml")
                result = publish("manifest", "--release", RELEASE, "--url", "http://%s%s" % (CHECK_HOST, self.FILE),
                                 "--key", self.private_pem, *args, "--out", out)
                self.assertEqual(0, result.returncode, result.stderr)
                manifest = content(out)
                if what == "another version":
                    # The signature for 3.1.1 announced as 3.1.0.
                    manifest = manifest.replace(b'latest-version="3.1.1"', b'latest-version="3.1.0"')
                result, _ = self.check(self.routes(CHECK=(200, manifest, "length")))
                self.assertEqual(1, result.returncode, result.stdout)
                self.assertEqual("FAIL", self.verdicts(result.stdout).get("signature"), result.stdout)


if __name__ == "__main__":
    unittest.main()
