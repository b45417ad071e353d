"""The version resource of a Windows program file (PE32 or PE32+).

The checker compares the announced version with the file version of the
installed Quorvel.exe: major, minor and build from the fixed part of its
version resource, which must be exactly a VS_FIXEDFILEINFO (52 bytes). This
reads the same numbers from the release, so that the manifest announces the
version that the release will have once installed.
"""

import struct

RT_VERSION = 16
VS_VERSION_INFO = 1
FIXED_SIGNATURE = 0xFEEF04BD
FIXED_SIZE = 52


class NoVersion(Exception):
    """The file has no version resource that the checker could read."""


class _Image:
    def __init__(self, f):
        self.f = f
        f.seek(0, 2)
        self.size = f.tell()

    def read(self, offset, length):
        if offset < 0 or length < 0 or offset + length > self.size:
            raise NoVersion("the file is truncated: it ends inside its headers or resources")
        self.f.seek(offset)
        return self.f.read(length)

    def unpack(self, fmt, offset):
        return struct.unpack_from(fmt, self.read(offset, struct.calcsize(fmt)))


def _resource_section(image):
    if image.read(0, 2) != b"MZ":
        raise NoVersion("not a Windows program (no MZ header)")
    (pe,) = image.unpack("<I", 0x3C)
    if image.read(pe, 4) != b"PE\0\0":
        raise NoVersion("not a Windows program (no PE header)")
    sections, optional_size = image.unpack("<2xH12xH", pe + 4)
    optional = pe + 24
    (magic,) = image.unpack("<H", optional)
    if magic == 0x10B:
        directories = optional + 96
    elif magic == 0x20B:
        directories = optional + 112
    else:
        raise NoVersion("unknown optional header (magic %#x)" % magic)
    (count,) = image.unpack("<I", directories - 4)
    if count <= 2 or directories + 24 > optional + optional_size:
        raise NoVersion("no resources")
    rva, length = image.unpack("<II", directories + 16)
    if rva == 0 or length == 0:
        raise NoVersion("no resources")
    table = optional + optional_size
    for i in range(sections):
        virtual_size, address, raw_size, raw_pointer = image.unpack("<8xIIII", table + 40 * i)
        if address <= rva < address + max(virtual_size, raw_size):
            return rva, address, raw_pointer, raw_size
    raise NoVersion("the resource directory lies in no section")


def _version_block(image):
    rva, section_rva, raw_pointer, raw_size = _resource_section(image)

    def offset_of(address):
        if not section_rva <= address < section_rva + raw_size:
            raise NoVersion("a resource lies outside the resource section")
        return raw_pointer + address - section_rva

    root = offset_of(rva)

    def entries(directory):
        named, numbered = image.unpack("<12xHH", directory)
        for i in range(named + numbered):
            name, target = image.unpack("<II", directory + 16 + 8 * i)
            yield name, target

    def pick(directory, wanted, subdirectory):
        # By number where one is wanted (GetFileVersionInfo asks for the
        # version block by its number, 1), else the first entry.
        for name, target in entries(directory):
            if wanted is None or (not name & 0x80000000 and name == wanted):
                if bool(target & 0x80000000) != subdirectory:
                    raise NoVersion("a malformed resource directory")
                return target & 0x7FFFFFFF
        raise NoVersion("no version resource")

    names = pick(root, RT_VERSION, True)
    languages = pick(root + names, VS_VERSION_INFO, True)
    data = pick(root + languages, None, False)
    data_rva, data_size = image.unpack("<II", root + data)
    return image.read(offset_of(data_rva), data_size)


def _align(offset):
    return (offset + 3) & ~3


def _parse_block(data, offset):
    """(key, value bytes, children, end) of one version-info block."""
    if offset + 6 > len(data):
        raise NoVersion("a truncated version block")
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    if length < 6 or end > len(data):
        raise NoVersion("a truncated version block")
    key_end = offset + 6
    while key_end + 1 < end and data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[offset + 6:key_end].decode("utf-16-le", errors="replace")
    value_start = _align(key_end + 2)
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_start:min(value_start + value_bytes, end)]
    children = []
    child = _align(value_start + value_bytes)
    while child + 6 <= end:
        block = _parse_block(data, child)
        children.append(block)
        if block[3] <= child:
            break
        child = _align(block[3])
    return key, value, children, end


def read_version(path):
    """(file version (major, minor, build, revision), strings of the first
    string table). Raises NoVersion with the reason."""
    try:
        with open(path, "rb") as f:
            block = _version_block(_Image(f))
    except OSError as error:
        raise NoVersion(error.strerror)
    except struct.error:
        raise NoVersion("a truncated file")
    key, value, children, _ = _parse_block(block, 0)
    if key != "VS_VERSION_INFO" or len(value) != FIXED_SIZE:
        raise NoVersion("the version resource has no fixed part of %d bytes" % FIXED_SIZE)
    signature, _, most, least = struct.unpack_from("<IIII", value)
    if signature != FIXED_SIGNATURE:
        raise NoVersion("the fixed part of the version resource is damaged")
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo" and tables:
            for name, text, _, _ in tables[0][2]:
                strings[name] = text.decode("utf-16-le", errors="replace").split("\0", 1)[0]
    return (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF), strings
