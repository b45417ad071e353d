"""The tree that the checker's XML parser builds from a manifest.

The checker parses the manifest with TinyXML 2.6.2 (Debian's build) with
white-space condensing off and reads whatever tree the parser built, also
after an error. A strict XML parser would refuse manifests that the checker
reads, and read some that it refuses, so this module walks the bytes the way
TinyXML does: the same node kinds, the same entity rules, the same places
where a parse error ends the walk and leaves the tree built so far.

Only the tree matters here; TinyXML's error texts and positions are not kept.
"""

UNKNOWN, UTF8, LEGACY = "unknown", "utf-8", "legacy"

_ENTITIES = ((b"&amp;", b"&"), (b"&lt;", b"<"), (b"&gt;", b">"), (b"&quot;", b'"'), (b"&apos;", b"'"))
_WHITE = frozenset(b" \t\n\v\f\r")


def _utf8_length(lead):
    if lead < 0xC2:
        return 1
    if lead < 0xE0:
        return 2
    if lead < 0xF0:
        return 3
    if lead < 0xF5:
        return 4
    return 1


def _is_alpha(c):
    # TinyXML counts every byte from 127 up as a letter.
    return c >= 127 or (65 <= c <= 90) or (97 <= c <= 122)


def _is_alnum(c):
    return _is_alpha(c) or 48 <= c <= 57


def _utf32_to_utf8(value):
    if value < 0x80:
        length = 1
    elif value < 0x800:
        length = 2
    elif value < 0x10000:
        length = 3
    elif value < 0x200000:
        length = 4
    else:
        return b""
    out = bytearray(length)
    for i in range(length - 1, 0, -1):
        out[i] = (value | 0x80) & 0xBF
        value >>= 6
    out[0] = (value | (0x00, 0x00, 0xC0, 0xE0, 0xF0)[length]) & 0xFF
    return bytes(out)


class Node:
    """A node as TinyXML keeps it. `value` is the element's name, the text of
    a text node (CDATA or not), or what stands between the delimiters of a
    comment or an unknown node; a declaration's value is empty."""

    def __init__(self, kind):
        self.kind = kind  # "document", "element", "text", "comment", "unknown", "declaration"
        self.value = b""
        self.attributes = {}
        self.children = []
        self.cdata = False
        self.encoding = b""  # a declaration's encoding attribute

    def attribute(self, name):
        """The attribute's value as the checker sees it (a C string: cut at
        its first zero byte), or None."""
        value = self.attributes.get(name)
        return None if value is None else value.split(b"\0", 1)[0]

    def first_child_element(self, name=None):
        for child in self.children:
            if child.kind == "element" and (name is None or child.value == name):
                return child
        return None


class _Parser:
    def __init__(self, text):
        # The checker hands TinyXML a zero-terminated text: nothing after the
        # first zero byte exists for it.
        self.s = text.split(b"\0", 1)[0]
        self.n = len(self.s)

    def at(self, p):
        return self.s[p] if p is not None and p < self.n else 0

    def skip_white(self, p, encoding):
        if p is None or not self.at(p):
            return None
        while self.at(p):
            if encoding == UTF8 and self.at(p) == 0xEF and (
                    (self.at(p + 1) == 0xBB and self.at(p + 2) == 0xBF)
                    or (self.at(p + 1) == 0xBF and self.at(p + 2) in (0xBE, 0xBF))):
                p += 3
            elif self.at(p) in _WHITE:
                p += 1
            else:
                break
        return p

    def equal(self, p, tag, ignore_case=False):
        if p is None or not self.at(p):
            return False
        for i, want in enumerate(tag):
            have = self.at(p + i)
            if not have:
                return False
            if ignore_case and have < 128:
                have, want = (bytes([have]).lower()[0], bytes([want]).lower()[0])
            if have != want:
                return False
        return True

    def read_name(self, p):
        c = self.at(p)
        if not c or not (_is_alpha(c) or c == ord("_")):
            return None, b""
        start = p
        while self.at(p) and (_is_alnum(self.at(p)) or self.at(p) in b"_-.:"):
            p += 1
        return p, self.s[start:p]

    def entity(self, p, encoding):
        """(position after the entity or None, its bytes)."""
        if self.at(p + 1) == ord("#") and self.at(p + 2):
            hexadecimal = self.at(p + 2) == ord("x")
            if hexadecimal and not self.at(p + 3):
                return None, b""
            end = self.s.find(b";", p + (3 if hexadecimal else 2))
            if end < 0:
                return None, b""
            stop, base = (ord("x"), 16) if hexadecimal else (ord("#"), 10)
            value, multiplier, q = 0, 1, end - 1
            while self.at(q) != stop:
                digit = bytes([self.at(q)]).decode("latin-1")
                if not digit.isascii() or not digit.isalnum() or int(digit, 36) >= base:
                    return None, b""
                # unsigned long and unsigned arithmetic: 32 bits on Windows.
                value = (value + multiplier * int(digit, 36)) & 0xFFFFFFFF
                multiplier = (multiplier * base) & 0xFFFFFFFF
                q -= 1
            if encoding == UTF8:
                return end + 1, _utf32_to_utf8(value)
            return end + 1, bytes([value & 0xFF])
        for name, char in _ENTITIES:
            if self.s.startswith(name, p):
                return p + len(name), char
        # An unknown entity: TinyXML passes over the ampersand and keeps nothing of it.
        return p + 1, b""

    def char(self, p, encoding):
        length = _utf8_length(self.at(p)) if encoding == UTF8 else 1
        if length == 1:
            if self.at(p) == ord("&"):
                return self.entity(p, encoding)
            return p + 1, bytes([self.at(p)])
        value = bytearray(length)
        for i in range(length):
            if not self.at(p + i):
                break
            value[i] = self.at(p + i)
        return p + length, bytes(value)

    def read_text(self, p, end_tag, encoding):
        """Text up to `end_tag`, entities decoded, all white space kept.
        (position after the end tag, or None when the text runs out; text)."""
        text = bytearray()
        while p is not None and self.at(p) and not self.equal(p, end_tag):
            p, value = self.char(p, encoding)
            text += value
        if p is not None and self.at(p):
            p += len(end_tag)
        return (p if self.at(p) else None), bytes(text)

    def identify(self, p, encoding):
        p = self.skip_white(p, encoding)
        if p is None or self.at(p) != ord("<"):
            return None
        if self.equal(p, b"<?xml", ignore_case=True):
            return Node("declaration")
        if self.equal(p, b"<!--"):
            return Node("comment")
        if self.equal(p, b"<![CDATA["):
            node = Node("text")
            node.cdata = True
            return node
        if self.equal(p, b"<!"):
            return Node("unknown")
        if _is_alpha(self.at(p + 1)) or self.at(p + 1) == ord("_"):
            return Node("element")
        return Node("unknown")

    def parse(self, node, p, encoding):
        return getattr(self, "parse_" + node.kind)(node, p, encoding)

    def parse_attribute(self, p, encoding):
        """(position after it or None, name, value); the value read so far
        also when the attribute breaks off."""
        p = self.skip_white(p, encoding)
        if p is None or not self.at(p):
            return None, b"", b""
        p, name = self.read_name(p)
        if p is None or not self.at(p):
            return None, name, b""
        p = self.skip_white(p, encoding)
        if p is None or self.at(p) != ord("="):
            return None, name, b""
        p = self.skip_white(p + 1, encoding)
        if p is None or not self.at(p):
            return None, name, b""
        quote = self.at(p)
        if quote in b"'\"":
            p, value = self.read_text(p + 1, bytes([quote]), encoding)
            return p, name, value
        # Unquoted values are read up to white space or the tag's end.
        value = bytearray()
        while self.at(p) and self.at(p) not in _WHITE and self.at(p) not in b"/>":
            if self.at(p) in b"'\"":
                return None, name, bytes(value)
            value.append(self.at(p))
            p += 1
        return p, name, bytes(value)

    def parse_element(self, node, p, encoding):
        p = self.skip_white(p, encoding)
        if p is None or self.at(p) != ord("<"):
            return None
        p, node.value = self.read_name(self.skip_white(p + 1, encoding))
        if p is None or not self.at(p):
            return None
        end_tag = b"</" + node.value
        while p is not None and self.at(p):
            p = self.skip_white(p, encoding)
            if p is None or not self.at(p):
                return None
            if self.at(p) == ord("/"):
                return p + 2 if self.at(p + 1) == ord(">") else None
            if self.at(p) == ord(">"):
                p = self.read_value(node, p + 1, encoding)
                if p is None or not self.at(p) or not self.equal(p, end_tag):
                    return None
                p = self.skip_white(p + len(end_tag), encoding)
                return p + 1 if self.at(p) == ord(">") else None
            p, name, value = self.parse_attribute(p, encoding)
            if p is None or not self.at(p) or name in node.attributes:
                return None
            node.attributes[name] = value
        return p

    def read_value(self, node, p, encoding):
        with_white = p
        p = self.skip_white(p, encoding)
        while p is not None and self.at(p):
            if self.at(p) != ord("<"):
                text = Node("text")
                # Condensing is off: the text begins where the white space did.
                p = self.parse_text(text, with_white, encoding)
                if any(c not in _WHITE for c in text.value):
                    node.children.append(text)
            elif self.equal(p, b"</"):
                return p
            else:
                child = self.identify(p, encoding)
                p = self.parse(child, p, encoding)
                node.children.append(child)
            with_white = p
            p = self.skip_white(p, encoding)
        return p

    def parse_text(self, node, p, encoding):
        if node.cdata or self.equal(p, b"<![CDATA["):
            node.cdata = True
            if not self.equal(p, b"<![CDATA["):
                return None
            p += 9
            start = p
            while self.at(p) and not self.equal(p, b"]]>"):
                p += 1
            node.value = self.s[start:p]
            return self.read_text(p, b"]]>", encoding)[0]
        p, node.value = self.read_text(p, b"<", encoding)
        return p - 1 if p is not None and self.at(p) else None

    def parse_comment(self, node, p, encoding):
        p = self.skip_white(p, encoding)
        if not self.equal(p, b"<!--"):
            return None
        p += 4
        start = p
        while self.at(p) and not self.equal(p, b"-->"):
            p += 1
        node.value = self.s[start:p]
        return p + 3 if self.at(p) else p

    def parse_unknown(self, node, p, encoding):
        p = self.skip_white(p, encoding)
        if p is None or self.at(p) != ord("<"):
            return None
        start = p = p + 1
        while self.at(p) and self.at(p) != ord(">"):
            p += 1
        node.value = self.s[start:p]
        return p + 1 if self.at(p) == ord(">") else p

    def parse_declaration(self, node, p, encoding):
        p = self.skip_white(p, encoding)
        if p is None or not self.equal(p, b"<?xml", ignore_case=True):
            return None
        p += 5
        while p is not None and self.at(p):
            if self.at(p) == ord(">"):
                return p + 1
            p = self.skip_white(p, encoding)
            if p is None or not self.at(p):
                break
            if self.equal(p, b"encoding", ignore_case=True):
                p, _, node.encoding = self.parse_attribute(p, encoding)
            elif self.equal(p, b"version", ignore_case=True) or self.equal(p, b"standalone", ignore_case=True):
                p = self.parse_attribute(p, encoding)[0]
            else:
                while self.at(p) and self.at(p) != ord(">") and self.at(p) not in _WHITE:
                    p += 1
        return None

    def parse_document(self):
        document = Node("document")
        encoding = UNKNOWN
        if self.s.startswith(b"\xef\xbb\xbf"):
            encoding = UTF8
        p = self.skip_white(0, encoding)
        while p is not None and self.at(p):
            node = self.identify(p, encoding)
            if node is None:
                break
            p = self.parse(node, p, encoding)
            document.children.append(node)
            if encoding == UNKNOWN and node.kind == "declaration":
                encoding = _encoding_after(node)
            p = self.skip_white(p, encoding)
        return document

    def read_start_tag(self, p, encoding):
        """A start tag at `p` (a "<") as the element's parse reads it:
        (position after it or None, whether it ended in ">" and so opened
        the element rather than closing it at once with "/>")."""
        p = self.read_name(self.skip_white(p + 1, encoding))[0]
        while p is not None and self.at(p):
            p = self.skip_white(p, encoding)
            if p is None or not self.at(p):
                return None, False
            if self.at(p) == ord("/"):
                return (p + 2 if self.at(p + 1) == ord(">") else None), False
            if self.at(p) == ord(">"):
                return p + 1, True
            p = self.parse_attribute(p, encoding)[0]
        return None, False

    def nests_no_deeper_than(self, limit):
        """The checker's guard before it parses: the document walked as the
        parser walks it, without recursion, counting the elements open at
        once. Where the parser would stop at an error the walk goes on; it
        then counts elements the parser never reaches."""
        encoding = UTF8 if self.s.startswith(b"\xef\xbb\xbf") else UNKNOWN
        depth = 0
        p = 0
        while p is not None:
            with_white = p
            p = self.skip_white(p, encoding)
            if p is None or not self.at(p):
                break
            if self.at(p) != ord("<"):
                # Outside every element the parser takes only markup.
                if depth == 0:
                    break
                p = self.parse_text(Node("text"), with_white, encoding)
                continue
            if depth > 0 and self.equal(p, b"</"):
                # A matching end tag ends at its first ">"; any other stops the parser.
                end = self.s.find(b">", p)
                p = end + 1 if end >= 0 else None
                depth -= 1
                continue
            node = self.identify(p, encoding)
            if node.kind == "element":
                p, opened = self.read_start_tag(p, encoding)
                if opened:
                    depth += 1
                    if depth > limit:
                        return False
            elif node.kind == "declaration" and depth == 0 and encoding == UNKNOWN:
                p = self.parse(node, p, encoding)
                encoding = _encoding_after(node)
            else:
                p = self.parse(node, p, encoding)
        return True


def _encoding_after(declaration):
    """The encoding in which the parser reads on after its first declaration."""
    declared = declaration.encoding.split(b"\0", 1)[0].lower()
    utf8 = not declared or declared.startswith(b"utf-8") or declared.startswith(b"utf8")
    return UTF8 if utf8 else LEGACY


def parse(text):
    """The document node of the tree TinyXML builds from `text` (bytes)."""
    return _Parser(text).parse_document()


def nests_no_deeper_than(text, limit):
    """True when the parser, reading `text` (bytes), never has more than
    `limit` elements open at once."""
    return _Parser(text).nests_no_deeper_than(limit)
