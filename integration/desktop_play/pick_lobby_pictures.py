"""Picks the online lobby's two screens from a run's pictures (DIR/<frame>.png, one every few
frames): the car choice is the first picture with its band (the band's amber frame along its top),
the lobby the last picture before it with the lobby's dark panel, its phase written and no band
(the phase goes blank as the countdown ends). Copies them to
LOBBY and CAR_SELECT; fails, saying what it saw, when either is missing.

usage: pick_lobby_pictures.py DIR LOBBY CAR_SELECT
"""
import os
import shutil
import sys

from png_pixels import read_png

CANVAS_TO_PIXELS = 320.0 / 1280.0


def share(rows, box, test):
    x0, y0, x1, y1 = (int(v * CANVAS_TO_PIXELS) for v in box)
    hits = sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(rows[y][x]))
    return hits / float((x1 - x0) * (y1 - y0))


def amber(p):
    r, g, b = p
    return r >= 180 and r - b >= 60


def dark(p):
    return max(p) <= 110


def white(p):
    return min(p) >= 200 and max(p) - min(p) <= 20


# The band's frame: 4 canvas units along its top from x 160 to 1120 at y 524; the lobby's panel
# left of its texts.
BAND_TOP = (160, 524, 1120, 528)
PANEL = (128, 160, 180, 460)
# The phase, centred at 640 under the title: twenty characters 28 high.
PHASE = (430, 110, 850, 138)


def has_band(rows):
    return share(rows, BAND_TOP, amber) >= 0.9


def has_panel(rows):
    return share(rows, PANEL, dark) >= 0.9


def has_phase(rows):
    return share(rows, PHASE, white) >= 0.02


def main():
    folder, lobby_out, car_out = sys.argv[1:4]
    frames = sorted(int(name[:-4]) for name in os.listdir(folder) if name.endswith(".png"))
    lobby = None
    seen = []
    for frame in frames:
        path = os.path.join(folder, f"{frame}.png")
        _, _, rows = read_png(path)
        band, panel, phase = has_band(rows), has_panel(rows), has_phase(rows)
        seen.append(f"{frame}:{'band' if band else ''}{'panel' if panel else ''}{'phase' if phase else ''}")
        if band:
            if lobby is None:
                break
            shutil.copyfile(lobby, lobby_out)
            shutil.copyfile(path, car_out)
            print(f"pictures: the lobby at frame {os.path.basename(lobby)[:-4]}, the car choice at {frame}")
            return 0
        if panel and phase:
            lobby = path
        elif not panel:
            lobby = None
    print("pick: no lobby picture followed by one of the car choice among: " + " ".join(seen))
    return 1


if __name__ == "__main__":
    sys.exit(main())
