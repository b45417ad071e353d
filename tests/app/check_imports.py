#!/usr/bin/env python3
"""Checks what the shipped executable imports, at start and later.

  check_imports.py RUZoridi.exe

Fails unless the file is a 32-bit GUI program that
- imports at start only what a run skipped by the two-day rule uses
  (KERNEL32 and the C runtime), so such a run loads nothing else;
- imports everything else through delay descriptors, and every DLL it
  names, at start or delayed, is one that every Windows install has;
- has every delayed import slot pointing at its own loading thunk. A slot
  that a call reaches with no thunk linked in holds 0, and the first call
  through it would jump there.

GNU ld leaves the delay-import entry of the data directory empty, so the
delay descriptors are found by their shape: attributes 1 (addresses are
RVAs), an RVA of a DLL name, and RVAs of a module handle, an address table
and a name table, all inside the image.
"""
import struct
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll", "ole32.dll",
    "version.dll", "wininet.dll", "msvcrt.dll", "advapi32.dll", "shlwapi.dll", "bcrypt.dll",
}
LOADED_AT_START = {"kernel32.dll", "msvcrt.dll"}


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.image_base = struct.unpack_from("<I", data, optional + 28)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw, _, _, _, _, flags = struct.unpack_from("<8sIIIIIIHHI", data, table + 40 * i)
            self.sections.append((rva, max(vsize, raw_size), raw, raw_size, flags))

    def offset(self, rva):
        for start, size, raw, raw_size, _ in self.sections:
            if start <= rva < start + size and rva - start < raw_size:
                return raw + rva - start
        return None

    def executable(self, rva):
        return any(start <= rva < start + size and flags & 0x20000000 for start, size, _, _, flags in self.sections)

    def dword(self, rva):
        at = self.offset(rva)
        return None if at is None or at + 4 > len(self.data) else struct.unpack_from("<I", self.data, at)[0]

    def text(self, rva, limit=256):
        at = self.offset(rva)
        if at is None:
            return None
        end = self.data.find(b"\0", at, at + limit)
        raw = self.data[at:end] if end >= 0 else b""
        return raw.decode("ascii") if raw and all(32 < c < 127 for c in raw) else None


def imports_at_start(image):
    rva, size = image.directories[1]
    names = []
    while size:
        name, thunk = image.dword(rva + 12), image.dword(rva + 16)
        if name is None or (name == 0 and thunk == 0):
            break
        names.append(image.text(name))
        rva += 20
    return names


def delay_descriptors(image):
    """Yields (dll name, [(function, slot RVA, slot value)]) for each descriptor."""
    for start, _, raw, raw_size, _ in image.sections:
        for at in range(raw, raw + raw_size - 32 + 1, 4):
            attrs, name, module, iat, names, bound, unload, stamp = struct.unpack_from("<8I", image.data, at)
            if attrs != 1 or bound or unload or stamp or 0 in (name, module, iat, names):
                continue
            dll = image.text(name)
            if not dll or not dll.lower().endswith(".dll") or None in (image.offset(module), image.offset(iat)):
                continue
            functions = []
            for i in range(65536):
                entry = image.dword(names + 4 * i)
                if not entry:
                    break
                function = f"#{entry & 0xFFFF}" if entry & 0x80000000 else image.text(entry + 2)
                functions.append((function, iat + 4 * i, image.dword(iat + 4 * i)))
            if functions and all(f for f, _, _ in functions):
                yield dll, functions


def thunk_of(image, slot_rva, value):
    """True when a slot holds the address of its own loading thunk:
    `jmp [slot]` just before, `mov eax, slot` at the address."""
    slot_va = image.image_base + slot_rva
    target = (value or 0) - image.image_base
    if not value or not image.executable(target):
        return False
    at = image.offset(target)
    return (at is not None and image.data[at - 6:at] == b"\xff\x25" + struct.pack("<I", slot_va)
            and image.data[at:at + 5] == b"\xb8" + struct.pack("<I", slot_va))


def main(path):
    image = Image(open(path, "rb").read())
    problems = []
    if image.machine != 0x14C or image.magic != 0x10B:
        problems.append("not a 32-bit (PE32, i386) image")
    if image.subsystem != 2:
        problems.append("not a Windows GUI subsystem image")

    for dll in imports_at_start(image):
        lower = (dll or "?").lower()
        print(f"imported at start: {dll}")
        if lower not in SYSTEM_DLLS:
            problems.append(f"imports {dll}, which not every Windows install has")
        elif lower not in LOADED_AT_START:
            problems.append(f"imports {dll} at start; a skipped run would load it for nothing")

    delayed = list(delay_descriptors(image))
    if not delayed:
        problems.append("no delay-import descriptors found")
    for dll, functions in delayed:
        print(f"delay-loaded: {dll} ({len(functions)} functions)")
        if dll.lower() not in SYSTEM_DLLS:
            problems.append(f"delay-loads {dll}, which not every Windows install has")
        for function, slot, value in functions:
            if not thunk_of(image, slot, value):
                problems.append(f"{dll} {function}: slot at RVA {slot:#x} holds {value or 0:#x}, not its thunk")

    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
