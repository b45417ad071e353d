#!/usr/bin/env python3
"""Names the skipped tests of a ctest run, with the reason each gave.

    skipped_tests.py RESULTS.xml

RESULTS.xml is ctest's --output-junit file. A GoogleTest test that calls
GTEST_SKIP is reported by ctest as skipped; its reason stands in its output
between the line "<file>:<line>: Skipped" and the line "[  SKIPPED ] <test>". Prints nothing when no test was skipped."""

import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    lines = [line.strip() for line in (output or "").splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            words = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                words.append(following)
            return " ".join(w for w in words if w)
    return ""


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: skipped_tests.py RESULTS.xml")
    skipped = []
    for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        if case.get("status") == "skipped" or case.find("skipped") is not None:
            skipped.append((case.get("name"), reason(case.findtext("system-out"))))
    if not skipped:
        return
    print(f"{len(skipped)} test(s) skipped:")
    for name, why in skipped:
        print(f"  {name}" + (f": {why}" if why else ""))


if __name__ == "__main__":
    main()
