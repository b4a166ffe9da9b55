"""Small picture files in plain colours (JPEG, PNG, GIF), made with the standard library only."""

import base64
import struct
import zlib


def png(width, height, rgb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height))
            + chunk(b"IEND", b""))


# A 1x1 GIF whose only pixel has palette entry 0; the palette entry carries the colour.
_GIF_1X1 = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")


def gif(rgb):
    data = bytearray(_GIF_1X1)
    data[13:16] = bytes(rgb)
    # No transparency: the graphic control block would hide the colour.
    del data[19:27]
    return bytes(data)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.value = 0
                self.count = 0

    def flush(self):
        while self.count:
            self.put(1, 1)
        return bytes(self.out)


# Luminance DC table of the JPEG standard: code lengths and the categories 0 to 11.
_DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
_DC_CODES = {0: (0b00, 2), 1: (0b010, 3), 2: (0b011, 3), 3: (0b100, 3), 4: (0b101, 3),
             5: (0b110, 3), 6: (0b1110, 4), 7: (0b11110, 5), 8: (0b111110, 6),
             9: (0b1111110, 7), 10: (0b11111110, 8), 11: (0b111111110, 9)}


def jpeg(width, height, rgb):
    """Baseline JPEG of one colour: every block has only a DC coefficient, so the AC table needs
    nothing but the end-of-block code."""
    r, g, b = rgb
    components = [0.299 * r + 0.587 * g + 0.114 * b,
                  -0.1687 * r - 0.3313 * g + 0.5 * b + 128,
                  0.5 * r - 0.4187 * g - 0.0813 * b + 128]
    # With a quantisation table of ones the DC coefficient of a flat block is 8 * (value - 128).
    dc = [int(round(8 * (min(255, max(0, c)) - 128))) for c in components]

    def segment(marker, data):
        return struct.pack(">HH", marker, len(data) + 2) + data

    bits = _Bits()
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    previous = [0, 0, 0]
    for _ in range(blocks):
        for c in range(3):
            diff = dc[c] - previous[c]
            previous[c] = dc[c]
            category = abs(diff).bit_length()
            code, length = _DC_CODES[category]
            bits.put(code, length)
            if category:
                bits.put(diff if diff > 0 else diff + (1 << category) - 1, category)
            bits.put(0, 1)  # end of block
    frame = struct.pack(">BHHB", 8, height, width, 3) + b"".join(
        struct.pack(">BBB", i, 0x11, 0) for i in (1, 2, 3))
    tables = (b"\x00" + bytes(_DC_BITS) + bytes(range(12))
              + b"\x10" + bytes([1] + [0] * 15) + b"\x00")
    scan = struct.pack(">B", 3) + b"".join(struct.pack(">BB", i, 0) for i in (1, 2, 3)) + b"\x00\x3f\x00"
    return (b"\xff\xd8"
            + segment(0xFFE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
            + segment(0xFFDB, b"\x00" + bytes([1] * 64))
            + segment(0xFFC0, frame)
            + segment(0xFFC4, tables)
            + segment(0xFFDA, scan)
            + bits.flush()
            + b"\xff\xd9")


def picture(name, rgb):
    """The bytes of a small picture whose format follows the file name's ending."""
    ending = name.rsplit(".", 1)[-1].lower()
    if ending == "png":
        return png(24, 16, rgb)
    if ending == "gif":
        return gif(rgb)
    return jpeg(32, 24, rgb)
