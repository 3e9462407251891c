#!/usr/bin/env python3
"""Makes the page-image fixtures of the frame reader test.

    make_frame_fixtures.py OUTDIR

Writes OUTDIR/pages.tif, a three-page TIFF (page 1 bilevel with CCITT G4, page 2
RGB with LZW, page 3 RGB with unassociated alpha and LZW), OUTDIR/broken.tif
(the same pages with their compressed data overwritten), and for every page
OUTDIR/page<N>.rgb: the pixels that libtiff's tiff2rgba decodes, laid over white,
as 8-bit R, G, B rows from the top. Needs tiffcp and tiff2rgba (libtiff-tools).
"""
import os
import struct
import subprocess
import sys

W, H = 45, 31  # odd sizes catch row padding mistakes


def write_tiff(path, width, height, bits, samples, photometric, data, extra=None):
    """A little-endian single-strip uncompressed TIFF."""
    entries = []
    out_of_line = b""
    header = 8
    tag_count = 10 + (1 if extra is not None else 0)
    ifd_size = 2 + 12 * tag_count + 4
    base = header + ifd_size

    def short_values(values):
        nonlocal out_of_line
        if len(values) <= 2:
            return struct.pack("<%dH" % len(values), *values).ljust(4, b"\0")
        offset = base + len(out_of_line)
        out_of_line += struct.pack("<%dH" % len(values), *values)
        return struct.pack("<I", offset)

    def entry(tag, typ, count, value_bytes):
        entries.append(struct.pack("<HHI", tag, typ, count) + value_bytes)

    bits_value = short_values([bits] * samples)
    data_offset_placeholder = None
    entry(256, 3, 1, struct.pack("<H", width).ljust(4, b"\0"))
    entry(257, 3, 1, struct.pack("<H", height).ljust(4, b"\0"))
    entry(258, 3, samples, bits_value)
    entry(259, 3, 1, struct.pack("<H", 1).ljust(4, b"\0"))
    entry(262, 3, 1, struct.pack("<H", photometric).ljust(4, b"\0"))
    data_offset_placeholder = len(entries)
    entry(273, 4, 1, b"\0\0\0\0")
    entry(277, 3, 1, struct.pack("<H", samples).ljust(4, b"\0"))
    entry(278, 3, 1, struct.pack("<H", height).ljust(4, b"\0"))
    entry(279, 4, 1, struct.pack("<I", len(data)))
    entry(284, 3, 1, struct.pack("<H", 1).ljust(4, b"\0"))
    if extra is not None:
        entry(338, 3, 1, struct.pack("<H", extra).ljust(4, b"\0"))
    data_offset = base + len(out_of_line)
    entries[data_offset_placeholder] = struct.pack("<HHII", 273, 4, 1, data_offset)
    ifd = struct.pack("<H", len(entries)) + b"".join(entries) + struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", header) + ifd + out_of_line + data)


def read_ifds(blob):
    """The tags of every directory of a little-endian TIFF, as tuples of numbers."""
    assert blob[:4] == b"II*\0"
    (offset,) = struct.unpack_from("<I", blob, 4)
    directories = []
    while offset:
        (count,) = struct.unpack_from("<H", blob, offset)
        tags = {}
        for i in range(count):
            tag, typ, n, raw = struct.unpack_from("<HHI4s", blob, offset + 2 + 12 * i)
            code, size = {3: ("H", 2), 4: ("I", 4)}.get(typ, ("B", 1))
            fmt = "<%d%s" % (n, code)
            if n * size <= 4:
                tags[tag] = struct.unpack_from(fmt, raw)
            else:
                (at,) = struct.unpack("<I", raw)
                tags[tag] = struct.unpack_from(fmt, blob, at)
        directories.append(tags)
        (offset,) = struct.unpack_from("<I", blob, offset + 2 + 12 * count)
    return directories


def read_rgba_pages(path):
    """Pages of an uncompressed 8-bit RGBA TIFF as written by tiff2rgba -c none."""
    with open(path, "rb") as f:
        blob = f.read()
    pages = []
    for tags in read_ifds(blob):
        assert tags[259][0] == 1 and tags[277][0] == 4
        pixels = b"".join(blob[o:o + c] for o, c in zip(tags[273], tags[279]))
        pages.append((tags[256][0], tags[257][0], pixels))
    return pages


def write_broken(source, target):
    """The same file with the compressed data of every page overwritten."""
    with open(source, "rb") as f:
        blob = bytearray(f.read())
    for tags in read_ifds(bytes(blob)):
        for o, c in zip(tags[273], tags[279]):
            blob[o:o + c] = bytes(c)
    with open(target, "wb") as f:
        f.write(blob)


def main(outdir):
    bilevel = bytearray()
    for y in range(H):
        row = [1 if ((x // 4 + y // 3) % 3 == 0 or x == y) else 0 for x in range(W)]
        row += [0] * (-W % 8)
        bilevel += bytes(int("".join(map(str, row[i:i + 8])), 2) for i in range(0, len(row), 8))
    rgb = bytes(v for y in range(H) for x in range(W)
                for v in ((x * 5) % 256, (y * 8) % 256, (x * y) % 256))
    rgba = bytes(v for y in range(H) for x in range(W)
                 for v in ((x * 5) % 256, (y * 8) % 256, 200 - x, (x * 9 + y * 3) % 256))
    tmp = [os.path.join(outdir, n) for n in ("raw1.tif", "raw2.tif", "raw3.tif")]
    write_tiff(tmp[0], W, H, 1, 1, 0, bytes(bilevel))  # min-is-white: 1 is ink
    write_tiff(tmp[1], W, H, 8, 3, 2, rgb)
    write_tiff(tmp[2], W, H, 8, 4, 2, rgba, extra=2)
    packed = [os.path.join(outdir, n) for n in ("g4.tif", "lzw2.tif", "lzw3.tif")]
    subprocess.check_call(["tiffcp", "-c", "g4", tmp[0], packed[0]])
    subprocess.check_call(["tiffcp", "-c", "lzw", tmp[1], packed[1]])
    subprocess.check_call(["tiffcp", "-c", "lzw", tmp[2], packed[2]])
    pages = os.path.join(outdir, "pages.tif")
    subprocess.check_call(["tiffcp"] + packed + [pages])
    decoded = os.path.join(outdir, "decoded.tif")
    subprocess.check_call(["tiff2rgba", "-c", "none", pages, decoded])
    found = read_rgba_pages(decoded)
    assert len(found) == 3, len(found)
    for number, (width, height, pixels) in enumerate(found, 1):
        assert (width, height) == (W, H)
        out = bytearray()
        for i in range(0, len(pixels), 4):
            r, g, b, a = pixels[i:i + 4]  # premultiplied by tiff2rgba
            out += bytes((r + 255 - a, g + 255 - a, b + 255 - a))
        with open(os.path.join(outdir, "page%d.rgb" % number), "wb") as f:
            f.write(out)
    write_broken(pages, os.path.join(outdir, "broken.tif"))
    for path in tmp + packed + [decoded]:
        os.remove(path)


if __name__ == "__main__":
    main(sys.argv[1])
