#!/usr/bin/python3
"""Renders a terminal screen, as `tmux capture-pane -e -p` prints it (text
with SGR escapes), to a PNG.

  render_screen.py SCREEN.txt OUT.png [COLUMNS ROWS]

Colours: the 16 of xterm, the 256-colour cube and greys, and 24-bit ones;
bold and reverse video. The font is Debian's DejaVu Sans Mono
(fonts-dejavu-core); Python's PIL draws it (python3-pil).
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

BASE = [(0, 0, 0), (205, 49, 49), (13, 188, 121), (229, 229, 16), (36, 114, 200), (188, 63, 188), (17, 168, 205),
        (229, 229, 229), (102, 102, 102), (241, 76, 76), (35, 209, 139), (245, 245, 67), (59, 142, 234),
        (214, 112, 214), (41, 184, 219), (255, 255, 255)]
FG, BG = (229, 229, 229), (24, 24, 24)


def colour(n):
    if n < 16:
        return BASE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    g = 8 + (n - 232) * 10
    return (g, g, g)


def cells(text, columns, rows):
    """The screen as rows of (character, foreground, background, bold)."""
    screen = []
    for line in text.split("\n")[:rows]:
        fg, bg, bold, reverse = FG, BG, False, False
        row = []
        for piece in re.split(r"(\x1b\[[0-9;:]*m)", line):
            if piece.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in re.split("[;:]", piece[2:-1])] or [0]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, bold, reverse = FG, BG, False, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = BASE[c - 30]
                    elif 90 <= c <= 97:
                        fg = BASE[c - 90 + 8]
                    elif 40 <= c <= 47:
                        bg = BASE[c - 40]
                    elif 100 <= c <= 107:
                        bg = BASE[c - 100 + 8]
                    elif c == 39:
                        fg = FG
                    elif c == 49:
                        bg = BG
                    elif c in (38, 48) and i + 1 < len(codes):
                        if codes[i + 1] == 5 and i + 2 < len(codes):
                            value = colour(codes[i + 2])
                            i += 2
                        elif codes[i + 1] == 2 and i + 4 < len(codes):
                            value = tuple(codes[i + 2:i + 5])
                            i += 4
                        else:
                            value = FG if c == 38 else BG
                        if c == 38:
                            fg = value
                        else:
                            bg = value
                    i += 1
                continue
            for ch in piece:
                if ch == "\t":
                    continue
                f, b = (bg, fg) if reverse else (fg, bg)
                row.append((ch, f, b, bold))
        row += [(" ", FG, BG, False)] * (columns - len(row))
        screen.append(row[:columns])
    while len(screen) < rows:
        screen.append([(" ", FG, BG, False)] * columns)
    return screen


def main():
    text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 120
    rows = int(sys.argv[4]) if len(sys.argv) > 4 else 32
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 15)
    bold_font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", 15)
    w, h = font.getbbox("M")[2], 19
    image = Image.new("RGB", (columns * w + 16, rows * h + 16), BG)
    draw = ImageDraw.Draw(image)
    for y, row in enumerate(cells(text, columns, rows)):
        for x, (ch, fg, bg, bold) in enumerate(row):
            x0, y0 = 8 + x * w, 8 + y * h
            if bg != BG:
                draw.rectangle([x0, y0, x0 + w - 1, y0 + h - 1], fill=bg)
            if ch != " ":
                draw.text((x0, y0 + 1), ch, font=bold_font if bold else font, fill=fg)
    image.save(sys.argv[2])


main()
