#!/usr/bin/python3
"""Independent GIF decoder for the tests: prints 'W H' and the colour table
size on the first line, then writes the decoded indices (top row first) as
raw bytes to the file named by the second argument, and the colour table
(raw RGB triples) to the third. With "--png OUT" it writes the picture as a
PNG instead."""
import sys


def decode(data):
    assert data[:6] in (b"GIF87a", b"GIF89a"), "not a GIF"
    w = data[6] | data[7] << 8
    h = data[8] | data[9] << 8
    flags = data[10]
    pos = 13
    table = b""
    if flags & 0x80:
        size = 2 << (flags & 7)
        table = data[pos:pos + 3 * size]
        pos += 3 * size
    assert data[pos] == 0x2C, "no image separator"
    iw = data[pos + 5] | data[pos + 6] << 8
    ih = data[pos + 7] | data[pos + 8] << 8
    assert (iw, ih) == (w, h)
    iflags = data[pos + 9]
    assert iflags & 0x80 == 0 and iflags & 0x40 == 0
    pos += 10
    min_size = data[pos]
    pos += 1
    stream = bytearray()
    while True:
        n = data[pos]
        pos += 1
        if n == 0:
            break
        stream += data[pos:pos + n]
        pos += n
    assert data[pos] == 0x3B, "no trailer"
    clear = 1 << min_size
    end = clear + 1
    out = bytearray()
    bitpos = 0
    nbits = len(stream) * 8
    size = min_size + 1
    table_codes = None
    prev = None

    def reset():
        return [bytes([i]) for i in range(clear)] + [b"", b""]

    codes = reset()
    while bitpos + size <= nbits:
        byte = bitpos >> 3
        word = int.from_bytes(stream[byte:byte + 3].ljust(3, b"\0"), "little")
        code = (word >> (bitpos & 7)) & ((1 << size) - 1)
        bitpos += size
        if code == clear:
            codes = reset()
            size = min_size + 1
            prev = None
            continue
        if code == end:
            break
        if prev is None:
            entry = codes[code]
        elif code < len(codes):
            entry = codes[code]
            codes.append(prev + entry[:1])
        elif code == len(codes):
            entry = prev + prev[:1]
            codes.append(entry)
        else:
            raise ValueError("bad code %d at %d" % (code, len(out)))
        out += entry
        prev = entry
        if len(codes) == (1 << size) and size < 12:
            size += 1
    assert len(out) >= w * h, "short image: %d of %d" % (len(out), w * h)
    return w, h, table, bytes(out[:w * h])




def write_png(path, w, h, table, pixels):
    """Writes the decoded picture as an 8-bit RGB PNG (stdlib only)."""
    import struct
    import zlib
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for i in pixels[y * w:(y + 1) * w]:
            rows += table[3 * i:3 * i + 3]

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    open(path, "wb").write(png)


if __name__ == "__main__":
    w, h, table, pixels = decode(open(sys.argv[1], "rb").read())
    print(w, h, len(table) // 3)
    if sys.argv[2] == "--png":
        write_png(sys.argv[3], w, h, table, pixels)
    else:
        open(sys.argv[2], "wb").write(pixels)
        open(sys.argv[3], "wb").write(table)
