#!/usr/bin/env python3
"""Builds a resource bundle file that the program embeds as a Qt resource.

    make_resource_bundle.py OUTPUT NAME=FILE [NAME=FILE ...]

The bundle is a 64-byte banner (a length byte 63, then text naming the maker,
padded with blanks), then the content in the size-prefixed compressed form: the
content's length as a signed 32-bit little-endian integer and a zlib stream at
level 1. The content is a directory followed by the entries' bytes:

    uint16 count
    per entry: uint16 name length, name, uint16 source length, source,
               int32 offset (from the content's first byte), int32 size
    the entries' bytes, in directory order

All integers are little-endian; names and sources are Windows-1252 text. Entries
keep the order given (a repeated name is kept; lookups find the first). With no
entries the bundle is the banner alone.
"""
import struct
import sys
import zlib

BANNER_TEXT = b"TorvResourceGroupInline v1.0 - Copyright (c) Orvanta"
BANNER_LENGTH = 63


def banner():
    return bytes([BANNER_LENGTH]) + BANNER_TEXT.ljust(BANNER_LENGTH, b" ")


def counted(text):
    raw = text.encode("cp1252")
    if len(raw) > 0xFFFF:
        raise ValueError("text too long for a bundle directory: %r" % text)
    return struct.pack("<H", len(raw)) + raw


def content(entries):
    """entries: list of (name, source, data) tuples."""
    if len(entries) > 0xFFFF:
        raise ValueError("too many entries")
    head_size = 2 + sum(len(counted(n)) + len(counted(s)) + 8 for n, s, _ in entries)
    directory = struct.pack("<H", len(entries))
    offset = head_size
    for name, source, data in entries:
        directory += counted(name) + counted(source) + struct.pack("<ii", offset, len(data))
        offset += len(data)
    if offset > 0x7FFFFFFF:
        raise ValueError("bundle larger than 2 GiB")
    return directory + b"".join(data for _, _, data in entries)


def stored_form(entries):
    if not entries:
        return banner()
    body = content(entries)
    return banner() + struct.pack("<i", len(body)) + zlib.compress(body, 1)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    entries = []
    for arg in argv[2:]:
        name, sep, path = arg.partition("=")
        if not sep or not name:
            sys.stderr.write("expected NAME=FILE, got %r\n" % arg)
            return 2
        with open(path, "rb") as f:
            entries.append((name, path, f.read()))
    with open(argv[1], "wb") as f:
        f.write(stored_form(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
