"""What the checker accepts, as the checker decides it.

Each rule here follows the checker's own code: the manifest's size limit,
its nesting guard and reader (on the tree that tinyxml_tree builds as
TinyXML does), the numbers its decision ranks versions by, the file name it
stores a release under, and the form of a release signature. tests/publish runs these rules
and the checker's C++ code on one table of manifests; they must agree.
"""

import base64
import re
import sys

import tinyxml_tree

MAX_MANIFEST_SIZE = 1048575
MAX_NESTING = 1024
INT_MAX = 2**31 - 1


class Refused(Exception):
    """The checker would refuse, or misread, what it was given."""


def c_string(value):
    return value.split(b"\0", 1)[0]


def split(text, separator):
    """The checker's Split: empty pieces between separators are kept, a
    separator at the very end adds no empty last piece."""
    if not text or not separator:
        return []
    pieces, p = [], 0
    while p <= len(text):
        found = text.find(separator, p)
        if found < 0:
            break
        pieces.append(text[p:found])
        p = found + len(separator)
    if p != len(text):
        pieces.append(text[p:])
    return pieces


def atoi(text):
    """The C runtime's atoi as the checker's runtime has it: leading white
    space, a sign, the digits that follow; 32-bit wrapping on overflow."""
    match = re.match(rb"[ \t\n\v\f\r]*([+-]?)([0-9]*)", text)
    value = int(match.group(2) or b"0")
    if match.group(1) == b"-":
        value = -value
    value &= 0xFFFFFFFF
    return value - 2**32 if value > INT_MAX else value


def from_ansi(text):
    """Bytes to text the way the checker converts them (code page 1252 here;
    on other Windows the user's ANSI code page, which only matters for bytes
    from 0x80 up). Bytes that 1252 leaves undefined map to the same code."""
    return "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b) for b in text)


class UpdateInfo:
    def __init__(self):
        self.test_ver = 0
        self.file_size = 0
        self.file_url = ""
        self.version = (0, 0, 0)
        self.version_text = None  # latest-version as written, or None
        self.name = ""
        self.signature_text = None  # the signature attribute of <file>, or None


def leading_number(piece):
    match = re.match(rb"[0-9]*", piece)
    return int(match.group(0) or b"0")


def to_int(piece):
    """The checker's ToInt: digits and "." anywhere, "-" anywhere but first,
    and leading digits whose number fits in an int (atoi would wrap a larger
    one, 4294967300 reading as 4)."""
    for i, c in enumerate(piece):
        if not (48 <= c <= 57 or c == ord(".") or (c == ord("-") and i > 0)):
            raise Refused("latest-version has the piece %r, which is not a number" % piece.decode("latin-1"))
    if leading_number(piece) > INT_MAX:
        raise Refused("a version piece out of range: %s is above %d, which the checker does not read"
                      % (piece.decode("latin-1"), INT_MAX))
    return atoi(piece)


def read_update_manifest(data):
    """The checker's ReadUpdateManifest on the manifest's bytes."""
    text = c_string(data)
    if not tinyxml_tree.nests_no_deeper_than(text, MAX_NESTING):
        raise Refused("more than %d elements open at once" % MAX_NESTING)
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, 8 * MAX_NESTING))
    try:
        document = tinyxml_tree.parse(text)
    finally:
        sys.setrecursionlimit(limit)
    info = UpdateInfo()
    root = document.first_child_element()
    if root is None:
        raise Refused("no XML element")
    if root.value != b"QuorvelNews":
        raise Refused("the first element is <%s>, not <QuorvelNews>" % root.value.decode("latin-1"))
    if not root.children:
        raise Refused("<QuorvelNews> is empty")
    product = root.first_child_element(b"product")
    if product is None or not product.children:
        raise Refused("no <product> with content in <QuorvelNews>")
    release = product.first_child_element(b"QuorvelPro")
    if release is None:
        raise Refused("no <QuorvelPro> in <product>")
    version = release.attribute(b"latest-version")
    if version is not None:
        info.version_text = version
        pieces = split(version, b".")
        if pieces:
            info.version = tuple(to_int(pieces[i]) if i < len(pieces) else 0 for i in range(3))
    test_ver = release.attribute(b"test-ver")
    if test_ver is not None:
        info.test_ver = atoi(test_ver) & 0xFF
    name = release.attribute(b"name")
    if name is not None:
        info.name = from_ansi(name)
    file = release.first_child_element(b"file")
    if file is None:
        raise Refused("no <file> in <QuorvelPro>")
    size = file.attribute(b"size")
    if size is not None:
        info.file_size = atoi(size)
    if not file.children:
        raise Refused("<file> is empty")
    info.file_url = from_ansi(c_string(file.children[0].value))
    info.signature_text = file.attribute(b"signature")
    return info


def comparable_version(version):
    """The number by which the checker's decision ranks the version triple
    `version`, (major x 100 + minor) x 100 + build. Refused where the
    decision ranks it above nothing: a number beyond 32 bits, which compared
    in 32 bits would wrap, and 0.0.0 (or no version)."""
    number = (version[0] * 100 + version[1]) * 100 + version[2]
    if not -2**31 <= number <= INT_MAX:
        raise Refused("a version piece out of range: (%d x 100 + %d) x 100 + %d is beyond 32 bits, and the "
                      "checker does not rank it" % version)
    if number <= 0:
        raise Refused("the version is 0.0.0 (or missing), which is never newer than an installed version")
    return number


_DEVICES = ("CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$")


_ASCII_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")


def is_device_name(name):
    # Windows opens these devices whatever extension follows, and ignores
    # spaces before the dot. Letters compare without case, in ASCII only.
    stem = name.split(".", 1)[0].rstrip(" ").translate(_ASCII_UPPER)
    if stem in _DEVICES:
        return True
    return len(stem) == 4 and stem[:3] in ("COM", "LPT") and stem[3] in "0123456789\u00b9\u00b2\u00b3"


def is_short_name_alias(name):
    # 1 to 6 characters, "~", digits, then no more than one extension of up
    # to 3: on volumes that keep short names it may stand for another file.
    dot = name.find(".")
    stem = dot if dot >= 0 else len(name)
    if stem > 8:
        return False
    if dot >= 0 and ("." in name[dot + 1:] or len(name) - dot - 1 > 3):
        return False
    tilde = name.rfind("~", 0, stem)
    if tilde < 1 or tilde > 6 or tilde + 1 >= stem:
        return False
    return all(c in "0123456789" for c in name[tilde + 1:stem])


def is_usable_file_name(name):
    """The checker's bare-file-name rule."""
    if not name or name in (".", ".."):
        return False
    if any(ord(c) < 0x20 or c in '<>:"/\\|?*' for c in name):
        return False
    if name[-1] in ". ":
        return False
    return not is_device_name(name) and not is_short_name_alias(name)


def file_name_from_address(address):
    """The name the download is stored under: the last "/"-separated piece
    of the address before any query or fragment; empty when unusable."""
    end = min([i for i in (address.find("?"), address.find("#")) if i >= 0] or [len(address)])
    pieces = split(address[:end], "/")
    if not pieces:
        return ""
    return pieces[-1] if is_usable_file_name(pieces[-1]) else ""


def decode_signature(text):
    """The 64 signature bytes of the attribute's text (bytes), accepted only
    in the one canonical base64 spelling; None for anything else."""
    if text is None or not re.fullmatch(rb"[A-Za-z0-9+/]{86}==", text):
        return None
    signature = base64.b64decode(text, validate=True)
    return signature if base64.b64encode(signature) == text else None


def verdict(data, signed):
    """The checker's verdict on a manifest's bytes: (info, None) when it
    offers the release (to an installed version older than it) and stores
    it under a usable name, else (None, reason). `signed`: the checker was
    built with a release key, and then needs a well-formed signature."""
    try:
        if not 1 <= len(data) <= MAX_MANIFEST_SIZE:
            raise Refused("the manifest is %d bytes; the checker takes 1 to %d" % (len(data), MAX_MANIFEST_SIZE))
        info = read_update_manifest(data)
        comparable_version(info.version)
        address = info.file_url.strip(" ")
        if not file_name_from_address(address):
            raise Refused("the last piece of the address %r is not a usable file name" % address)
        if signed and decode_signature(info.signature_text) is None:
            raise Refused("<file> has no well-formed signature (the base64 of 64 bytes)")
        return info, None
    except Refused as refused:
        return None, str(refused)
