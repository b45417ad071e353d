"""Writes the update manifest for one release."""

import os
import re
from urllib.parse import urlsplit

import checker_rules
import release_signing
import version_resource

MAX_PIECE = 65535  # a file version holds each piece in 16 bits


class Refusal(Exception):
    pass


def _attribute(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def _printable_ascii(what, text):
    # The checker turns these bytes into text with each user's ANSI code
    # page; only ASCII reads the same on every Windows.
    if not re.fullmatch(r"[\x20-\x7e]*", text):
        raise Refusal("%s %r has characters outside printable ASCII, which Windows with other code pages "
                      "would read differently" % (what, text))


def announced_version(given, own):
    """The version text to announce: `given`, or `own`, the file version of the
    release's own version resource."""
    if given is None:
        return own
    if not re.fullmatch(r"[0-9]+\.[0-9]+\.[0-9]+", given):
        raise Refusal("--version %s is not major.minor.build in decimal digits" % given)
    for piece in given.split("."):
        if int(piece) > MAX_PIECE:
            raise Refusal("a version piece out of range: %s is above %d, the most a file version holds, so an "
                          "installed release could never reach this version" % (piece, MAX_PIECE))
    return given


def check_address(url):
    _printable_ascii("--url", url)
    if " " in url:
        raise Refusal("--url %r has a space in it; escape it as %%20" % url)
    parts = urlsplit(url)
    if parts.scheme.lower() not in ("http", "https") or not parts.hostname:
        raise Refusal("--url %s is not an http:// or https:// address with a host" % url)
    if parts.path.rsplit("/", 1)[-1] == "":
        raise Refusal("--url %s names no file: its path must end in the release's file name" % url)
    if not checker_rules.file_name_from_address(url):
        raise Refusal("--url %s: its last piece is not a safe file name, and the checker would refuse "
                      "to store the release" % url)


def build_manifest(release, url, version=None, name=None, test_ver=0, private_key=None):
    """The manifest's bytes, what it announces, and the release's own version
    ("major.minor.build", None when it has no version resource). Raises
    Refusal with the reason for anything the checker would refuse or misread."""
    check_address(url)
    if not 0 <= test_ver <= 255:
        raise Refusal("--test-ver %d is outside 0 to 255 (the checker keeps 8 bits of it)" % test_ver)
    try:
        (major, minor, build, _), strings = version_resource.read_version(release)
        own_version = "%d.%d.%d" % (major, minor, build)
    except version_resource.NoVersion as reason:
        if version is None:
            raise Refusal("%s: %s; give the version with --version" % (release, reason))
        own_version, strings = None, {}
    version_text = announced_version(version, own_version)
    if name is None:
        name = strings.get("ProductName") or "Quorvel"
    _printable_ascii("--name", name)
    size = os.path.getsize(release)
    attributes = ' size="%d"' % size
    if private_key is not None:
        digest = release_signing.message_digest(version_text.encode("ascii"), release_signing.file_chunks(release))
        signature = release_signing.sign_digest(private_key, digest)
        attributes += ' signature="%s"' % release_signing.encode_signature(signature)
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<QuorvelNews>\n"
            "  <product>\n"
            '    <QuorvelPro latest-version="%s" test-ver="%d" name="%s">\n'
            "      <file%s>%s</file>\n"
            "    </QuorvelPro>\n"
            "  </product>\n"
            "</QuorvelNews>\n") % (version_text, test_ver, _attribute(name), attributes, _attribute(url))
    data = text.encode("ascii")
    info, reason = checker_rules.verdict(data, signed=private_key is not None)
    if info is None:
        raise Refusal("the checker would refuse this manifest: " + reason)
    return data, info, own_version
