#!/usr/bin/python3
"""Fails when the README's list of fuzz targets and the targets tools/fuzz
builds differ: fuzz_targets_listed.py <source folder>.

The targets are the name:Source.cpp pairs of tools/fuzz/CMakeLists.txt; the
README lists one target a line, "- `name`: ...", in its Fuzzing section."""
import pathlib
import re
import sys


def built_targets(cmake_text):
    block = re.search(r"set\(_targets\s(.*?)\)", cmake_text, re.S)
    if not block:
        sys.exit("tools/fuzz/CMakeLists.txt: no set(_targets ...) list")
    return set(re.findall(r"^\s*(\w+):\w+\.cpp\s*$", block.group(1), re.M))


def listed_targets(readme_text):
    section = re.search(r"^## Fuzzing\n(.*?)(?=^## |\Z)", readme_text, re.M | re.S)
    if not section:
        sys.exit("README.md: no Fuzzing section")
    return set(re.findall(r"^- `(\w+)`", section.group(1), re.M))


def main():
    root = pathlib.Path(sys.argv[1])
    built = built_targets((root / "tools/fuzz/CMakeLists.txt").read_text(encoding="utf-8"))
    listed = listed_targets((root / "README.md").read_text(encoding="utf-8"))
    if not built:
        sys.exit("tools/fuzz/CMakeLists.txt: the target list is empty")
    failed = False
    for name in sorted(built - listed):
        print(f"fuzz target {name} is built but not in the README's Fuzzing section")
        failed = True
    for name in sorted(listed - built):
        print(f"the README's Fuzzing section names {name}, which tools/fuzz does not build")
        failed = True
    if failed:
        sys.exit(1)
    print(f"{len(built)} fuzz targets, all in the README")


main()
