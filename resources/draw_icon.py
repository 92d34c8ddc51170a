#!/usr/bin/env python3
"""Draws quillmoor.ico: one 32 x 32 image in 16 colours.

The picture is the saver's own pattern for a 32 x 32 window a few frames in,
with its 256 tones folded onto a 16-step version of the same blue-to-yellow
ramp, so the icon in the display settings looks like the saver itself.
Run it again after changing the picture and commit the result.
"""
import math
import struct
import sys

SIZE = 32
COLOURS = 16
FRAME = 7  # how many steps into the animation the picture is taken


def sine_table(size, entries):
    return [int(math.sin(k * 6.28 / size) * 50) for k in range(entries)]


def pattern_frame(width, height, frames):
    x_table = sine_table(width, width) * 2
    y_table = sine_table(height, 2 * height)
    phase, x_offset, y_offset = 40, 0, 0
    for _ in range(frames):
        phase = 40 if phase > 1000000 else phase + 1
        x_offset = 0 if x_offset > width - 10 else x_offset + 9
        y_offset = 0 if y_offset > height - 6 else y_offset + 5
    p = phase & 0xFF
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            a = (p - x_table[x_offset + i] + j) & 0xFF
            b = (y_table[y_offset + j] + p + i) & 0xFF
            row.append(a ^ b)
        rows.append(row)
    return rows


def ramp_palette():
    # Blue, green, red, reserved: the saver's ramp in 16 steps.
    steps = [round(i * 255 / (COLOURS - 1)) for i in range(COLOURS)]
    return b"".join(struct.pack("<BBBB", 100, v, v, 0) for v in steps)


def icon_bytes():
    rows = pattern_frame(SIZE, SIZE, FRAME)
    # Bitmap rows are stored bottom-up, two pixels per byte, high nibble first.
    xor_mask = bytearray()
    for row in reversed(rows):
        for i in range(0, SIZE, 2):
            xor_mask.append(((row[i] >> 4) << 4) | (row[i + 1] >> 4))
    and_mask = bytes(SIZE * SIZE // 8)  # fully opaque; rows of 4 bytes need no padding
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor_mask) + len(and_mask), 0, 0, COLOURS, 0)
    image = header + ramp_palette() + bytes(xor_mask) + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, COLOURS, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "quillmoor.ico"
    with open(out, "wb") as f:
        f.write(icon_bytes())


if __name__ == "__main__":
    main()
