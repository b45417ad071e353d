#!/usr/bin/env python3
"""Builds the package a second time, from a copy of the source in another
folder, into another build folder, later, and compares every file of the two
packages by SHA-256. Any time stamp or folder name in the output shows up as
a difference.

  check_reproducible.py <source> <build> <work folder> [-D<setting>=<value> ...]

The second build gets the first one's settings (-D...) and its TinyXML
source, so it needs no set-up of its own. The work folder is removed when
the packages agree and kept for a look when they do not.
"""
import hashlib
import os
import shutil
import subprocess
import sys


def sums(package):
    result = {}
    for folder, _, files in os.walk(package):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                result[os.path.relpath(path, package).replace(os.sep, "/")] = hashlib.sha256(f.read()).hexdigest()
    return result


def sums_file(package_sums):
    """The package.sha256 beside a package, as sha256sum -c reads it."""
    result = {}
    with open(package_sums) as f:
        for line in f:
            digest, path = line.rstrip("\n").split("  ", 1)
            result[path] = digest
    return result


def not_build_folders(folder, names):
    """The copy leaves out Git's data and every build folder in the source."""
    return [n for n in names
            if n == ".git" or os.path.exists(os.path.join(folder, n, "CMakeCache.txt"))]


def main(source, build, work, settings):
    shutil.rmtree(work, ignore_errors=True)
    copy = os.path.join(work, "the source copied elsewhere")
    other_build = os.path.join(work, "another build folder")
    shutil.copytree(source, copy, ignore=not_build_folders, symlinks=True)
    third_party = os.path.join(build, "third_party")
    for line in open(os.path.join(build, "CMakeCache.txt")):
        if line.startswith("RUZ_THIRD_PARTY_DIR:"):
            third_party = line.split("=", 1)[1].strip()
    subprocess.run(["cmake", "-S", copy, "-B", other_build,
                    "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(copy, "cmake", "toolchain-i686-mingw.cmake"),
                    "-DRUZ_THIRD_PARTY_DIR=" + third_party] + settings,
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", other_build, "--target", "ruz_package", "-j2"],
                   check=True, stdout=subprocess.DEVNULL)

    first = sums(os.path.join(build, "package"))
    second = sums(os.path.join(other_build, "package"))
    problems = []
    for path in sorted(set(first) | set(second)):
        a, b = first.get(path, "(missing)"), second.get(path, "(missing)")
        print(f"{'same' if a == b else 'DIFFERENT'}  {path}  {a}" + ("" if a == b else f"  {b}"))
        if a != b:
            problems.append(path)
    if not first:
        problems.append("the first package is empty")
    for name, package in (("first", first), ("second", second)):
        listed = sums_file(os.path.join(build if name == "first" else other_build, "package.sha256"))
        if listed != package:
            problems.append(f"package.sha256 of the {name} build does not list its package as it is")
    if problems:
        print(f"FAIL: {', '.join(problems)}; both builds are kept in {work}")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))
