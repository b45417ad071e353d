"""Release keys and signatures.

A release is signed with ECDSA P-256 and SHA-256 over one message: the text
"RUZoridi release", a line feed, the manifest's latest-version exactly as
written, a line feed, then the release file's bytes. The checker, built with
the public key, checks the same message as the file arrives.
"""

import base64
import hashlib
import os

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, utils

PRIVATE_NAME = "release-private.pem"
PUBLIC_NAME = "release-public.pem"
HEADING = b"RUZoridi release\n"
CHUNK = 1024 * 1024


class KeyProblem(Exception):
    """A key file that cannot serve: missing, unreadable, of another kind."""


def message_hash(version_text):
    """SHA-256 under way over the signed message, up to the release's bytes."""
    return hashlib.sha256(HEADING + version_text + b"\n")


def message_digest(version_text, chunks):
    """SHA-256 of the signed message, from the release's bytes in chunks."""
    digest = message_hash(version_text)
    for chunk in chunks:
        digest.update(chunk)
    return digest.digest()


def file_chunks(path):
    with open(path, "rb") as f:
        while True:
            chunk = f.read(CHUNK)
            if not chunk:
                return
            yield chunk


def sign_digest(private_key, digest):
    """The 64-byte signature, r then s, big-endian."""
    der = private_key.sign(digest, ec.ECDSA(utils.Prehashed(hashes.SHA256())))
    r, s = utils.decode_dss_signature(der)
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def verify_digest(public_key, digest, signature):
    r = int.from_bytes(signature[:32], "big")
    s = int.from_bytes(signature[32:], "big")
    try:
        public_key.verify(utils.encode_dss_signature(r, s), digest, ec.ECDSA(utils.Prehashed(hashes.SHA256())))
        return True
    except InvalidSignature:
        return False


def encode_signature(signature):
    return base64.b64encode(signature).decode("ascii")


def _read_pem(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as error:
        raise KeyProblem("%s: %s" % (path, error.strerror))


def _p256(key, path):
    if not isinstance(getattr(key, "curve", None), ec.SECP256R1):
        raise KeyProblem("%s: not an ECDSA P-256 key" % path)
    return key


def load_private_key(path):
    data = _read_pem(path)
    if b"PRIVATE KEY" not in data:
        raise KeyProblem("%s: not a private key (sign with %s, not the public key)" % (path, PRIVATE_NAME))
    try:
        return _p256(serialization.load_pem_private_key(data, password=None), path)
    except TypeError:
        raise KeyProblem("%s: the key is protected by a passphrase, which publish does not take" % path)
    except ValueError:
        raise KeyProblem("%s: not a readable PEM private key" % path)


def load_public_key(path):
    data = _read_pem(path)
    if b"PRIVATE KEY" in data:
        raise KeyProblem("%s: a private key; check with the public key (%s)" % (path, PUBLIC_NAME))
    try:
        return _p256(serialization.load_pem_public_key(data), path)
    except ValueError:
        raise KeyProblem("%s: not a readable PEM public key" % path)


def generate_keys(folder):
    """Writes a new key pair into `folder`: the private key readable by its
    owner only, and the public key the build takes. Refuses to replace
    either file. Returns the two paths."""
    private_path = os.path.join(folder, PRIVATE_NAME)
    public_path = os.path.join(folder, PUBLIC_NAME)
    for path in (private_path, public_path):
        if os.path.lexists(path):
            raise KeyProblem("%s exists; a release key is never overwritten (move it away first)" % path)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    key = ec.generate_private_key(ec.SECP256R1())
    private_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption())
    public_pem = key.public_key().public_bytes(serialization.Encoding.PEM,
                                               serialization.PublicFormat.SubjectPublicKeyInfo)
    # Created readable by its owner only (a umask can only take rights away),
    # and O_EXCL: a file that appeared since the test above is not replaced.
    descriptor = os.open(private_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(descriptor, "wb") as f:
        f.write(private_pem)
    descriptor = os.open(public_path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    with os.fdopen(descriptor, "wb") as f:
        f.write(public_pem)
    return private_path, public_path
