#!/usr/bin/env python3
"""Texture fixtures written straight from the DDS, TGA and BMP byte layouts (standard library
only, sharing nothing with the game's readers).

    gen_texture_fixtures.py OUTDIR            every fixture, expected texels and manifest.txt
    gen_texture_fixtures.py --corpus OUTDIR   small files only, as a fuzzing seed corpus

For each image that should load, "<name>.L<k>.rgba" holds the expected RGBA bytes of level k
in GL order (bottom row first), and manifest.txt has a line
    ok <name> <width> <height> <levels in file> <offsets: comma list or ->
Files that must be refused are listed as
    bad <name> <reason>
"""
import os
import struct
import sys

# ------------------------------------------------------------------ pixel models
# A model is a list of rows, bottom row first, each a list of (r, g, b, a).


def pattern(w, h, seed=0, alpha=True):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = (x * 37 + y * 11 + seed * 7) & 255
            g = (x * 5 + y * 71 + 13 + seed) & 255
            b = ((x * 19) ^ (y * 29) ^ seed) & 255
            a = ((x * 3 + y * 7 + seed) * 16 + 15) & 255 if alpha else 255
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def rgba_bytes(rows):
    return b"".join(bytes(p) for row in rows for p in row)


def mip_sizes(w, h, count):
    out = []
    for k in range(count):
        out.append((max(1, w >> k), max(1, h >> k)))
    return out


def full_chain(w, h):
    n = 1
    while max(w, h) >> n:
        n += 1
    return n


def offset_list(w, h, level_bytes):
    """floor(log2(larger side)) entries: entry k = offset of level k + 1, zeros past the file."""
    if len(level_bytes) < 2:
        return []
    n = full_chain(w, h) - 1
    out = [0] * n
    pos = 0
    for k, size in enumerate(level_bytes):
        if k >= 1:
            out[k - 1] = pos
        pos += size
    return out


# ------------------------------------------------------------------ DDS

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH = 0x1, 0x2, 0x4, 0x8
DDSD_PIXELFORMAT, DDSD_MIPMAPCOUNT, DDSD_LINEARSIZE = 0x1000, 0x20000, 0x80000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_COMPLEX, DDSCAPS_TEXTURE, DDSCAPS_MIPMAP = 0x8, 0x1000, 0x400000


def dds_header(w, h, mips, pf_flags, fourcc, bits, masks, linear, stated_mips=None):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT
    flags |= DDSD_LINEARSIZE if fourcc else DDSD_PITCH
    caps = DDSCAPS_TEXTURE
    if mips > 1 or stated_mips is not None:
        flags |= DDSD_MIPMAPCOUNT
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP
    count = mips if stated_mips is None else stated_mips
    head = struct.pack("<4s", b"DDS ")
    head += struct.pack("<7I", 124, flags, h, w, linear, 0, count)
    head += struct.pack("<11I", *([0] * 11))
    head += struct.pack("<2I4s5I", 32, pf_flags, fourcc or b"\0\0\0\0", bits, *masks)
    head += struct.pack("<5I", caps, 0, 0, 0, 0)
    assert len(head) == 128
    return head


def dds_plain(w, h, levels, order, alpha, seed=0):
    """order 'RGBA' or 'BGRA' (32-bit) or 'RGB' / 'BGR' (24-bit). Returns (bytes, models, sizes)."""
    bits = 8 * len(order)
    pos = {c: i for i, c in enumerate(order)}
    masks = [0xFF << (8 * pos["R"]), 0xFF << (8 * pos["G"]), 0xFF << (8 * pos["B"]),
             (0xFF << (8 * pos["A"])) if "A" in pos else 0]
    pf_flags = DDPF_RGB | (DDPF_ALPHAPIXELS if alpha else 0)
    if not alpha:
        masks[3] = 0
    body, models, sizes = b"", [], []
    for (lw, lh) in mip_sizes(w, h, levels):
        rows = pattern(lw, lh, seed + lw, alpha=alpha)
        data = bytearray()
        for row in rows:  # file rows in GL order: no flip
            for (r, g, b, a) in row:
                px = {"R": r, "G": g, "B": b, "A": a}
                data += bytes(px[c] for c in order)
        body += bytes(data)
        sizes.append(len(data))
        models.append(rows)
    head = dds_header(w, h, levels, pf_flags, None, bits, masks, w * len(order))
    return head + body, models, sizes


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def expand565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def dxt(w, h, levels, kind, seed=0, stated_mips=None, cut=0):
    """kind 'DXT1', 'DXT3' or 'DXT5'. Only colour codes 0 and 1 (and alpha codes 0 and 1) are
    used, so every texel decodes to an endpoint exactly."""
    body, models, sizes = b"", [], []
    for (lw, lh) in mip_sizes(w, h, levels):
        bx, by = max(1, (lw + 3) // 4), max(1, (lh + 3) // 4)
        rows = [[None] * lw for _ in range(lh)]
        data = bytearray()
        for j in range(by):
            for i in range(bx):
                n = i * 7 + j * 13 + seed + lw
                c0 = rgb565(200 + (n % 50), (n * 40) % 256, (n * 90) % 256) | 0x8000
                c1 = rgb565((n * 30) % 128, 255 - (n * 20) % 200, (n * 10) % 128)
                if c1 >= c0:
                    c1 = c0 - 1
                a0, a1 = 240 - (n % 16), (n * 3) % 100
                a4 = [(n + t) % 16 for t in range(16)]
                codes = [(((t * 2654435761) >> 13) ^ n) & 1 for t in range(16)]
                acodes = [(((t * 40503) >> 7) ^ (n >> 1)) & 1 for t in range(16)]
                bits = sum(c << (2 * t) for t, c in enumerate(codes))
                colour = struct.pack("<HHI", c0, c1, bits)
                if kind == "DXT1":
                    block = colour
                elif kind == "DXT3":
                    block = bytes((a4[2 * k] | (a4[2 * k + 1] << 4)) for k in range(8)) + colour
                else:
                    abits = sum(c << (3 * t) for t, c in enumerate(acodes))
                    block = struct.pack("<BB", a0, a1) + abits.to_bytes(6, "little") + colour
                data += block
                for t in range(16):
                    x, y = i * 4 + (t & 3), j * 4 + (t >> 2)
                    if x >= lw or y >= lh:
                        continue
                    r, g, b = expand565(c0 if codes[t] == 0 else c1)
                    if kind == "DXT1":
                        a = 255
                    elif kind == "DXT3":
                        a = a4[t] * 17
                    else:
                        a = a0 if acodes[t] == 0 else a1
                    rows[y][x] = (r, g, b, a)
        body += bytes(data)
        sizes.append(len(data))
        models.append(rows)
    linear = sizes[0]
    head = dds_header(w, h, levels, DDPF_FOURCC, kind.encode(), 0, [0, 0, 0, 0], linear, stated_mips)
    out = head + body
    if cut:
        out = out[:-cut]
    return out, models, sizes


# ------------------------------------------------------------------ TGA


def tga(w, h, bits, top, rle, seed=0, ident=b"", runs=False):
    rows = pattern(w, h, seed, alpha=(bits == 32))
    if runs:  # long horizontal runs for the RLE packets
        rows = [[rows[y][(x // 3) * 3] for x in range(w)] for y in range(h)]
    order = list(reversed(rows)) if top else rows  # file rows
    px = []
    for row in order:
        for (r, g, b, a) in row:
            px.append(bytes((b, g, r, a)) if bits == 32 else bytes((b, g, r)))
    desc = (8 if bits == 32 else 0) | (0x20 if top else 0)
    head = struct.pack("<BBBHHBHHHHBB", len(ident), 0, 10 if rle else 2, 0, 0, 0, 0, 0, w, h, bits, desc)
    assert len(head) == 18
    if not rle:
        body = b"".join(px)
    else:
        body = bytearray()
        i = 0
        while i < len(px):
            n = 1
            while i + n < len(px) and n < 128 and px[i + n] == px[i]:
                n += 1
            if n >= 2:
                body += bytes((0x80 | (n - 1),)) + px[i]
                i += n
                continue
            j = i
            while j < len(px) and j - i < 128 and (j + 1 >= len(px) or px[j + 1] != px[j]):
                j += 1
            j = max(j, i + 1)
            body += bytes((j - i - 1,)) + b"".join(px[i:j])
            i = j
        body = bytes(body)
    if bits == 24:
        rows = [[(r, g, b, 255) for (r, g, b, a) in row] for row in rows]
    return head + ident + body, rows


# ------------------------------------------------------------------ BMP


def bmp(w, h, bpp, colours_used=0, palette_len=None, stored_size=None, seed=0, indices=None,
        planes=1, header_size=40, height_field=None, pal=None, keyed=None):
    """8-bit: palette of palette_len entries (default colours_used or 256). Returns (file, rows)."""
    rows = pattern(w, h, seed, alpha=False)
    if keyed:
        for (x, y) in keyed:
            rows[y][x] = (255, 0, 255, 255)
    stride = ((w * bpp + 31) // 32) * 4
    pixels = bytearray()
    palette = b""
    if bpp == 8:
        n = palette_len if palette_len is not None else (colours_used or 256)
        if pal is None:
            pal = [((k * 53) & 255, (k * 97 + 5) & 255, (255 - k * 11) & 255) for k in range(n)]
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in pal[:n])
        for y in range(h):
            line = bytearray()
            for x in range(w):
                k = indices(x, y) if indices else (x + 3 * y) % max(1, n)
                line.append(k)
                rows[y][x] = (pal[k][0], pal[k][1], pal[k][2], 255) if k < n else (0, 0, 0, 255)
            line += b"\0" * (stride - len(line))
            pixels += line
    elif bpp == 24:
        for y in range(h):
            line = bytearray()
            for (r, g, b, a) in rows[y]:
                line += bytes((b, g, r))
            line += b"\0" * (stride - len(line))
            pixels += line
    else:
        pixels = bytearray(stride * h)
    size_field = len(pixels) if stored_size is None else stored_size
    info = struct.pack("<IiiHHIIiiII", header_size, w, h if height_field is None else height_field, planes, bpp, 0,
                       size_field, 2835, 2835, colours_used, 0)
    info += b"\0" * (header_size - 40) if header_size > 40 else b""
    offset = 14 + len(info) + len(palette)
    body = info + palette + bytes(pixels)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, offset)
    return head + body, rows


# ------------------------------------------------------------------ output


def main():
    args = sys.argv[1:]
    corpus = False
    if args and args[0] == "--corpus":
        corpus = True
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(out, exist_ok=True)
    manifest = []

    def ok(name, data, w, h, models, sizes):
        if corpus and len(data) > 4096:
            return
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        if corpus:
            return
        for k, rows in enumerate(models):
            with open(os.path.join(out, "%s.L%d.rgba" % (name, k)), "wb") as f:
                f.write(rgba_bytes(rows))
        offs = offset_list(w, h, sizes)
        manifest.append("ok %s %d %d %d %s" % (name, w, h, len(models),
                                              ",".join(str(o) for o in offs) if offs else "-"))

    def bad(name, data, why):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        manifest.append("bad %s %s" % (name, why))

    # DDS, good
    d, m, s = dds_plain(4, 4, 1, "RGBA", True)
    ok("rgba8_4x4.dds", d, 4, 4, m, s)
    d, m, s = dds_plain(8, 4, 4, "BGRA", True, seed=3)
    ok("bgra8_8x4_mips.dds", d, 8, 4, m, s)
    d, m, s = dds_plain(3, 2, 1, "BGR", False, seed=5)
    ok("bgr8_3x2.dds", d, 3, 2, m, s)
    d, m, s = dds_plain(5, 3, 1, "RGB", False, seed=6)
    ok("rgb8_5x3.dds", d, 5, 3, m, s)
    d, m, s = dxt(8, 8, 4, "DXT1")
    ok("dxt1_8x8_full.dds", d, 8, 8, m, s)
    d, m, s = dxt(16, 8, 2, "DXT5", seed=2)
    ok("dxt5_16x8_partial.dds", d, 16, 8, m, s)
    d, m, s = dxt(8, 8, 1, "DXT5", seed=4)
    ok("dxt5_8x8.dds", d, 8, 8, m, s)
    d, m, s = dxt(8, 4, 1, "DXT3", seed=8)
    ok("dxt3_8x4.dds", d, 8, 4, m, s)
    d, m, s = dxt(1, 1, 1, "DXT1", seed=9)
    ok("dxt1_1x1.dds", d, 1, 1, m, s)
    d, m, s = dxt(16, 4, 5, "DXT1", seed=10)
    ok("dxt1_16x4_full.dds", d, 16, 4, m, s)
    d, m, s = dxt(12, 6, 1, "DXT1", seed=14)
    ok("dxt1_12x6.dds", d, 12, 6, m, s)
    if not corpus:
        d, m, s = dxt(512, 512, 10, "DXT1", seed=11)
        ok("dxt1_512_full.dds", d, 512, 512, m, s)
        d, m, s = dxt(512, 512, 1, "DXT1", seed=12)
        ok("dxt1_512_one.dds", d, 512, 512, m, s)
        d, m, s = dxt(8192, 4, 14, "DXT1", seed=13)
        ok("dxt1_8192x4_full.dds", d, 8192, 4, m, s)
    # a theme pair: a.dds and its variant
    d, m, s = dds_plain(4, 4, 1, "RGBA", True, seed=20)
    ok("a.dds", d, 4, 4, m, s)
    d, m, s = dds_plain(4, 4, 1, "RGBA", True, seed=40)
    ok("a_xmas.dds", d, 4, 4, m, s)
    d, m, s = dds_plain(4, 4, 1, "RGBA", True, seed=60)
    ok("layer_b.dds", d, 4, 4, m, s)
    d, m, s = dds_plain(8, 8, 1, "RGBA", True, seed=61)
    ok("layer_big.dds", d, 8, 8, m, s)

    # DDS, bad
    d, _, _ = dxt(8, 8, 4, "DXT1")
    bad("dds_header_cut.dds", d[:100], "short header")
    bad("dds_level_cut.dds", d[:-3], "last level short")
    d, _, _ = dxt(8, 8, 1, "DXT1")
    bad("dds_image_cut.dds", d[:128 + 20], "level 0 short")
    d, _, _ = dxt(8, 8, 1, "DXT1", stated_mips=9)
    bad("dds_mips_too_many.dds", d + b"\0" * 64, "mip count above the chain")
    d, _, _ = dxt(4, 4, 1, "DXT1")
    bad("dds_magic.dds", b"XDS " + d[4:], "magic")
    bad("dds_zero_width.dds", d[:16] + struct.pack("<I", 0) + d[20:], "width 0")
    bad("dds_fourcc.dds", d[:84] + b"ATI2" + d[88:], "unsupported four-cc")
    bad("dds_header_size.dds", d[:4] + struct.pack("<I", 100) + d[8:], "header size")
    bad("dds_huge.dds", d[:12] + struct.pack("<II", 0x40000000, 0x40000000) + d[20:], "huge sides")

    # TGA, good
    t, m = tga(5, 3, 24, False, False, ident=b"abc")
    ok("raw24_bottom_5x3.tga", t, 5, 3, [m], [len(t)])
    t, m = tga(4, 3, 32, True, False, seed=2)
    ok("raw32_top_4x3.tga", t, 4, 3, [m], [len(t)])
    t, m = tga(7, 2, 24, True, True, seed=3, runs=True)
    ok("rle24_top_7x2.tga", t, 7, 2, [m], [len(t)])
    t, m = tga(5, 4, 32, False, True, seed=4, runs=True)
    ok("rle32_bottom_5x4.tga", t, 5, 4, [m], [len(t)])
    # TGA, bad
    t, _ = tga(5, 3, 24, False, False)
    bad("tga_raw_cut.tga", t[:-1], "pixels short")
    t, _ = tga(5, 4, 32, False, True, runs=True)
    bad("tga_rle_cut.tga", t[:-2], "packets short")
    bad("tga_type1.tga", t[:2] + b"\x01" + t[3:], "colour-mapped")
    bad("tga_16bit.tga", t[:16] + b"\x10" + t[17:], "16 bits")
    # one run packet of 128 pixels for a 2 x 2 image: cut at the image's end
    over = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 2, 2, 24, 0) + bytes((0xFF, 1, 2, 3))
    rows = [[(3, 2, 1, 255)] * 2 for _ in range(2)]
    ok("tga_rle_overrun.tga", over, 2, 2, [rows], [len(over)])

    # BMP, good
    b, m = bmp(3, 2, 24, seed=1)
    ok("bgr24_3x2.bmp", b, 3, 2, [m], [len(b)])
    b, m = bmp(2, 2, 24, stored_size=0, seed=2)
    ok("bgr24_2x2_size0.bmp", b, 2, 2, [m], [len(b)])
    b, m = bmp(5, 3, 8, colours_used=16, indices=lambda x, y: (x * 4 + y * 7) % 20, seed=3)
    ok("pal8_5x3_16.bmp", b, 5, 3, [m], [len(b)])
    b, m = bmp(4, 2, 8, colours_used=0, indices=lambda x, y: 200 + x + y * 4, seed=4)
    ok("pal8_4x2_256.bmp", b, 4, 2, [m], [len(b)])
    b, m = bmp(4, 2, 24, seed=5, keyed=[(0, 0), (3, 1), (2, 0)])
    ok("key24_4x2.bmp", b, 4, 2, [m], [len(b)])
    grey = [(k, k, k) for k in range(256)]
    b, m = bmp(4, 2, 8, colours_used=0, pal=grey, indices=lambda x, y: (x * 60 + y * 30) & 255)
    ok("alpha8_4x2.bmp", b, 4, 2, [m], [len(b)])
    b, m = bmp(4, 2, 8, colours_used=0, pal=grey, indices=lambda x, y: (x * 60 + y * 30) & 255)
    ok("key24_4x2_alpha.bmp", b, 4, 2, [m], [len(b)])
    # BMP, refused formats and damaged blocks
    b, _ = bmp(4, 2, 4)
    bad("bmp_4bit.bmp", b, "Invalid BMP image format")
    b, _ = bmp(4, 2, 16)
    bad("bmp_16bit.bmp", b, "Invalid BMP image format")
    b, _ = bmp(4, 2, 32)
    bad("bmp_32bit.bmp", b, "Invalid BMP image format")
    b, _ = bmp(4, 2, 8, colours_used=300, palette_len=256)
    bad("bmp_300_colours.bmp", b, "palette")
    b, _ = bmp(4, 2, 8, colours_used=0, palette_len=16)
    bad("bmp_palette_past_end.bmp", b[:14 + 40 + 64 + 8], "palette past the block")
    b, _ = bmp(4, 2, 24, height_field=0)
    bad("bmp_height0.bmp", b, "height 0")
    b, _ = bmp(4, 2, 24, height_field=-2)
    bad("bmp_height_negative.bmp", b, "negative height")
    b, _ = bmp(4, 2, 24, planes=2)
    bad("bmp_planes2.bmp", b, "planes")
    b, _ = bmp(4, 2, 24, stored_size=4096)
    bad("bmp_size_past_end.bmp", b, "image size past the block")
    b, _ = bmp(4, 2, 24, stored_size=6)
    bad("bmp_size_small.bmp", b, "image size below the rows")
    b, _ = bmp(4, 2, 24)
    bad("bmp_cut.bmp", b[:-5], "rows short")
    bad("bmp_header_cut.bmp", b[:30], "header short")
    bad("bmp_header_size.bmp", b[:14] + struct.pack("<I", 12) + b[18:], "header size")

    if not corpus:
        with open(os.path.join(out, "manifest.txt"), "w") as f:
            f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
