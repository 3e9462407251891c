#!/usr/bin/python3
"""Generates the double-byte code-page tables that name records of platform 3,
encodings 3 (PRC), 4 (Big5) and 5 (Wansung) are converted through.

Run with Debian's interpreter from the repository root:
    /usr/bin/python3 tools/gen_codepages.py

Writes resources/codepages/cp936.bin, cp949.bin and cp950.bin, taken from
Python's codecs of the same names. Layout of one file, all numbers big-endian:
  4 bytes   "QMCP"
  uint16    format version (1)
  uint16    code page
  uint32    D, the number of decoding pairs
  uint32    E, the number of encoding exceptions
  D times   uint16 code, uint16 character   (sorted by code)
  E times   uint16 character, uint16 code   (sorted by character)
A code below 256 is a single byte; any other is lead byte * 256 + trail byte.
Encoding takes the first code of a character among the decoding pairs unless an
exception names another code, or 0xFFFF when the codec does not encode the
character at all. Every character is in the BMP (the script checks it).
The output is committed; rerun only when the codecs change.
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODE_PAGES = (936, 949, 950)
NO_CODE = 0xFFFF


def decoding_pairs(codec):
    pairs = {}
    for byte in range(256):
        try:
            text = bytes([byte]).decode(codec)
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            pairs[byte] = ord(text)
    for lead in range(0x80, 0x100):
        if lead in pairs:
            continue
        for trail in range(256):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                pairs[(lead << 8) | trail] = ord(text)
    return pairs


def encoding_exceptions(codec, pairs):
    first = {}
    for code, char in sorted(pairs.items()):
        first.setdefault(char, code)
    exceptions = {}
    for char in range(0x10000):
        if 0xD800 <= char < 0xE000:
            continue
        try:
            encoded = chr(char).encode(codec)
        except UnicodeEncodeError:
            if char in first:
                exceptions[char] = NO_CODE
            continue
        if len(encoded) not in (1, 2):
            sys.exit(f"{codec}: U+{char:04X} encodes to {len(encoded)} bytes")
        code = encoded[0] if len(encoded) == 1 else (encoded[0] << 8) | encoded[1]
        if first.get(char) != code:
            exceptions[char] = code
    return exceptions


def main():
    out_dir = os.path.join(ROOT, "resources", "codepages")
    os.makedirs(out_dir, exist_ok=True)
    for code_page in CODE_PAGES:
        codec = f"cp{code_page}"
        pairs = decoding_pairs(codec)
        if any(char > 0xFFFF for char in pairs.values()):
            sys.exit(f"{codec}: characters beyond the BMP")
        exceptions = encoding_exceptions(codec, pairs)
        data = bytearray(b"QMCP")
        data += struct.pack(">HHII", 1, code_page, len(pairs), len(exceptions))
        for code, char in sorted(pairs.items()):
            data += struct.pack(">HH", code, char)
        for char, code in sorted(exceptions.items()):
            data += struct.pack(">HH", char, code)
        with open(os.path.join(out_dir, f"cp{code_page}.bin"), "wb") as f:
            f.write(data)
        print(f"{codec}: {len(pairs)} codes, {len(exceptions)} encoding exceptions")


if __name__ == "__main__":
    main()
