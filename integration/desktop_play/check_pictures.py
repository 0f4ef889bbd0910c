"""Checks the pictures of the screens a player meets: each against its reference image, and each
for its texts where the screen's layout puts them, in their colours, and for its shapes (panels,
frames, the chosen item's bar, what a mask cuts away), without a reference; and the runs' logs
for a clean graphics summary."""
import argparse
import sys

from check_screens import compare_with_reference, check_log_graphics
from png_pixels import read_png

CANVAS_TO_PIXELS = 320.0 / 1280.0
# A glyph advances three quarters of the text's height.
ADVANCE = 0.75


def amber(p):
    r, g, b = p
    return r >= 180 and r - b >= 60


def white(p):
    return min(p) >= 200 and max(p) - min(p) <= 20


def pale_blue(p):
    r, g, b = p
    return b >= 215 and b - r >= 35


LEFT, CENTRE = 0, 1

# Per screen: what, the text's place on the 1280 x 720 canvas (x, y of its top), its characters,
# its height, its alignment, its colour, and whether it must be there (a mark that must not).
TEXTS = {
    "start_screen": [
        ("the game's title", 640, 260, 7, 56, CENTRE, amber, True),
        ("the prompt", 640, 600, 11, 28, CENTRE, white, True),
    ],
    "main_menu": [
        ("the title", 640, 120, 9, 56, CENTRE, amber, True),
        ("the mark of the chosen item", 560, 300, 1, 28, LEFT, amber, True),
        ("the first item", 600, 300, 4, 28, LEFT, white, True),
        ("the second item", 600, 360, 7, 28, LEFT, white, True),
        ("the options item", 600, 500, 7, 28, LEFT, white, True),
        ("a mark at the item not chosen", 560, 360, 1, 28, LEFT, amber, False),
        ("a mark at the options not chosen", 560, 500, 1, 28, LEFT, amber, False),
        ("the count's label", 600, 540, 6, 28, LEFT, pale_blue, True),
        ("the count", 760, 540, 1, 28, LEFT, white, True),
        ("the keys", 640, 660, 63, 20, CENTRE, pale_blue, True),
    ],
    "main_menu_second": [
        ("the mark of the chosen item", 560, 360, 1, 28, LEFT, amber, True),
        ("a mark at the item not chosen", 560, 300, 1, 28, LEFT, amber, False),
        ("the first item", 600, 300, 4, 28, LEFT, white, True),
        ("the second item", 600, 360, 7, 28, LEFT, white, True),
    ],
    "race_hud": [
        ("the position's label", 40, 60, 3, 28, LEFT, pale_blue, True),
        ("the position", 200, 60, 1, 28, LEFT, white, True),
        ("the checkpoint's label", 40, 120, 2, 28, LEFT, pale_blue, True),
        ("the checkpoint", 200, 120, 1, 28, LEFT, white, True),
        ("the time's label", 990, 60, 4, 28, LEFT, pale_blue, True),
        ("the time", 1100, 60, 7, 28, LEFT, white, True),
        ("the speed's label", 970, 620, 5, 28, LEFT, pale_blue, True),
        ("the speed", 1100, 620, 4, 28, LEFT, white, True),
        ("the speed's unit", 1100, 660, 3, 28, LEFT, pale_blue, True),
    ],
    "results": [
        ("the title", 640, 80, 7, 56, CENTRE, amber, True),
        ("the place's label", 200, 180, 3, 28, LEFT, pale_blue, True),
        ("the driver's label", 420, 180, 6, 28, LEFT, pale_blue, True),
        ("the time's label", 860, 180, 4, 28, LEFT, pale_blue, True),
        ("the winner's place", 200, 240, 1, 28, LEFT, white, True),
        ("the winner's name", 420, 240, 2, 28, LEFT, white, True),
        ("the winner's time", 860, 240, 7, 28, LEFT, white, True),
        ("the second's place", 200, 300, 1, 28, LEFT, white, True),
        ("the second's name", 420, 300, 5, 28, LEFT, white, True),
        ("the second's time", 860, 300, 7, 28, LEFT, white, True),
        ("the keys", 640, 660, 14, 20, CENTRE, pale_blue, True),
    ],
    "main_menu_options": [
        ("the mark of the options chosen", 560, 500, 1, 28, LEFT, amber, True),
        ("a mark at the first item", 560, 300, 1, 28, LEFT, amber, False),
        ("the options item", 600, 500, 7, 28, LEFT, white, True),
    ],
    # The audio settings page: its name, then each option's name and value.
    "options": [
        ("the title", 640, 80, 7, 56, CENTRE, amber, True),
        ("the page's name", 640, 160, 5, 28, CENTRE, white, True),
        ("the first option's name", 200, 220, 12, 28, LEFT, pale_blue, True),
        ("the first option's value", 760, 220, 3, 28, LEFT, white, True),
        ("the fourth option's name", 200, 388, 14, 28, LEFT, pale_blue, True),
        ("the fourth option's value", 760, 388, 8, 28, LEFT, white, True),
        ("the fifth option's name", 200, 444, 8, 28, LEFT, pale_blue, True),
        ("the keys", 640, 670, 11, 20, CENTRE, pale_blue, True),
    ],
    "photo_mode": [
        ("the title", 640, 60, 10, 28, CENTRE, white, True),
        ("the keys", 640, 670, 22, 20, CENTRE, pale_blue, True),
    ],
    # The host's lobby at the end of its countdown: both players by their personas, no third.
    "lobby": [
        ("the title", 640, 40, 12, 56, CENTRE, amber, True),
        ("the phase", 640, 110, 20, 28, CENTRE, white, True),
        ("the players' label", 200, 170, 7, 28, LEFT, pale_blue, True),
        ("the players' count", 760, 170, 1, 28, LEFT, white, True),
        ("the host's name", 200, 220, 10, 28, LEFT, white, True),
        ("the guest's name", 200, 264, 11, 28, LEFT, white, True),
        ("a third player", 200, 308, 10, 28, LEFT, white, False),
        ("the countdown's label", 200, 420, 9, 28, LEFT, pale_blue, True),
        ("the countdown", 760, 420, 1, 28, LEFT, white, True),
        ("the keys", 640, 680, 11, 20, CENTRE, pale_blue, True),
    ],
    # The car choice's band under the lobby.
    "car_select": [
        ("the lobby's title", 640, 40, 12, 56, CENTRE, amber, True),
        ("the host's name", 200, 220, 10, 28, LEFT, white, True),
        ("the band's title", 640, 540, 15, 28, CENTRE, white, True),
        ("the time's label", 200, 590, 12, 28, LEFT, pale_blue, True),
        ("the seconds left", 760, 590, 1, 28, LEFT, white, True),
    ],
    "sign_in": [
        ("the error's title", 640, 160, 12, 28, CENTRE, white, True),
        ("what the error says", 640, 620, 63, 20, CENTRE, pale_blue, True),
        ("the keys", 640, 670, 25, 20, CENTRE, pale_blue, True),
    ],
}


def dark(p):
    return max(p) <= 110


def pale_blue_line(p):
    r, g, b = p
    return b >= 230 and b - r >= 80


def amber_bar(p):
    r, g, b = p
    return r >= 110 and r - b >= 35


def map_road(p):
    return min(p) >= 190


ALL, NONE = True, False

# Per screen: the shapes its layout draws, each a rectangle of the 1280 x 720 canvas (x0, y0,
# x1, y1) clear of texts, the colour its pixels have there, and whether they all must (nine in
# ten at the least: the edges blend) or none may.
SHAPES = {
    "start_screen": [
        ("the band behind the title", (20, 240, 300, 340), dark, ALL),
        ("the sky above the band", (20, 200, 300, 228), dark, NONE),
        ("the top of the prompt's frame", (440, 584, 840, 588), white, ALL),
        ("the open middle of the prompt's frame", (432, 592, 500, 636), white, NONE),
    ],
    "main_menu": [
        ("the panel inside its mask", (980, 460, 1032, 532), dark, ALL),
        ("the panel cut off left of its mask", (404, 204, 476, 576), dark, NONE),
        ("the panel cut off above its mask", (480, 204, 1040, 236), dark, NONE),
        ("the left side of the frame", (480, 300, 484, 500), pale_blue_line, ALL),
        ("the bar behind the chosen item", (900, 296, 972, 332), amber_bar, ALL),
        ("a bar behind the item not chosen", (900, 346, 972, 382), amber_bar, NONE),
    ],
    "main_menu_second": [
        ("the bar behind the chosen item", (900, 346, 972, 382), amber_bar, ALL),
        ("a bar behind the item not chosen", (900, 296, 972, 332), amber_bar, NONE),
    ],
    "main_menu_options": [
        ("the bar behind the options chosen", (900, 496, 972, 532), amber_bar, ALL),
        ("a bar behind the first item", (900, 296, 972, 332), amber_bar, NONE),
    ],
    "options": [
        ("the panel behind the options", (128, 208, 180, 552), dark, ALL),
    ],
    # The road map at the bottom left (40, 440 to 400, 680), 0.4 canvas units a metre round
    # (0, -220), the world's -z up and +x right, as the main camera shows the ground: the two
    # east-west lanes at z -100 and -94, the lane southward at x -40 (its end at z -490 near the
    # top), the race loop's first straight down x = 12 right of it, its first bend at the top and
    # its east side up x = 450 at the map's right edge; the panel inside the loop, between the
    # southward lane and the loop's first straight, and left of the southward lane.
    "race_hud": [
        ("the map's panel inside the loop", (248, 500, 380, 600), dark, ALL),
        ("the lanes across the map", (112, 608, 328, 616), map_road, ALL),
        ("the southward lane down the map", (204, 460, 208, 600), map_road, ALL),
        ("the loop's first straight right of it", (220, 500, 232, 600), map_road, ALL),
        ("the panel between the lane and the loop", (212, 480, 216, 600), map_road, NONE),
        ("the panel left of the southward lane", (60, 450, 190, 600), map_road, NONE),
    ],
    "lobby": [
        ("the panel behind the players", (128, 160, 180, 460), dark, ALL),
        ("no car choice's band under it", (160, 524, 1120, 528), amber, NONE),
    ],
    "car_select": [
        ("the top of the band's frame", (160, 524, 1120, 528), amber, ALL),
        ("the band inside its frame", (128, 540, 180, 620), dark, ALL),
    ],
    "sign_in": [
        ("the panel behind the fields", (128, 188, 152, 592), dark, ALL),
        ("the sky left of the panel", (20, 200, 112, 580), dark, NONE),
    ],
}


def check_shapes(screen, picture):
    """Faults of the screen's shapes: a rectangle of a shape with too few pixels of its colour,
    or with any where it may have none."""
    width, height, rows = picture
    faults = []
    for what, (x0, y0, x1, y1), colour, present in SHAPES.get(screen, []):
        box = (max(0, int(x0 * CANVAS_TO_PIXELS)), min(width, int(x1 * CANVAS_TO_PIXELS)),
               max(0, int(y0 * CANVAS_TO_PIXELS)), min(height, int(y1 * CANVAS_TO_PIXELS)))
        pixels = (box[1] - box[0]) * (box[3] - box[2])
        got = count(rows, box, colour)
        if present and got * 10 < pixels * 9:
            faults.append(f"{screen}: {what}: {got} of {pixels} pixels of its colour in {box}")
        if not present and got != 0:
            faults.append(f"{screen}: {what}: {got} pixels of its colour in {box} (none)")
    return faults


def text_box(x, y, characters, height, alignment, width, picture_height):
    """The pixels a text covers, a pixel around it: [x0, x1) x [y0, y1)."""
    w = characters * ADVANCE * height
    left = x - w / 2.0 if alignment == CENTRE else x
    x0 = int(left * CANVAS_TO_PIXELS) - 1
    x1 = int((left + w) * CANVAS_TO_PIXELS) + 2
    y0 = int(y * CANVAS_TO_PIXELS) - 1
    y1 = int((y + height) * CANVAS_TO_PIXELS) + 2
    return max(0, x0), min(width, x1), max(0, y0), min(picture_height, y1)


def count(rows, box, test):
    x0, x1, y0, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(rows[y][x]))


def check_texts(screen, picture):
    """Faults of the screen's texts: a text with too few pixels of its colour in its box, or a
    mark where none may be."""
    width, height, rows = picture
    faults = []
    for what, x, y, characters, size, alignment, colour, present in TEXTS[screen]:
        box = text_box(x, y, characters, size, alignment, width, height)
        got = count(rows, box, colour)
        # A pixel of its full colour a glyph at the least: a glyph 7 pixels high has a dozen over
        # the sky, but over the car most of its pixels blend with the paint.
        least = max(2, characters)
        if present and got < least:
            faults.append(f"{screen}: {what}: {got} pixels of its colour in {box} (at least {least})")
        if not present and got != 0:
            faults.append(f"{screen}: {what}: {got} pixels of its colour in {box} (none)")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--screen", nargs=3, action="append", metavar=("NAME", "PICTURE", "REFERENCE"),
                        required=True)
    parser.add_argument("--log", action="append", default=[])
    args = parser.parse_args()
    faults = []
    for name, picture_path, reference_path in args.screen:
        picture = read_png(picture_path)
        faults += [f"{name}: {f}" for f in compare_with_reference(picture, read_png(reference_path))]
        faults += check_texts(name, picture)
        faults += check_shapes(name, picture)
    for path in args.log:
        with open(path, encoding="utf-8", errors="replace") as f:
            faults += check_log_graphics(f.read())
    for fault in faults:
        print(f"check: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
