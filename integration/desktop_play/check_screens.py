"""Checks the pictures and the log of the desktop drive: the race start against its reference
image, by its regions and by the bloom's halo, the car moved by the later picture, and a clean
log."""
import argparse
import re
import sys

from png_pixels import read_png

GRID_Z = 28.0      # the grid row the player starts on (the second); the race runs along -z
MIN_TRAVEL = 20.0  # metres the car must have gone by the end


def channels_within(a, b, limit):
    return all(abs(x - y) <= limit for x, y in zip(a, b))


def compare_with_reference(shot, reference):
    """Faults of the picture against the reference: 99 % of pixels within 8 in every channel and
    a mean difference of at most 2."""
    sw, sh, srows = shot
    rw, rh, rrows = reference
    if (sw, sh) != (rw, rh):
        return [f"the picture is {sw}x{sh}, the reference {rw}x{rh}"]
    close = 0
    total_difference = 0
    for y in range(sh):
        for x in range(sw):
            a, b = srows[y][x], rrows[y][x]
            close += channels_within(a, b, 8)
            total_difference += sum(abs(p - q) for p, q in zip(a, b))
    pixels = sw * sh
    faults = []
    if close < 0.99 * pixels:
        faults.append(f"only {100.0 * close / pixels:.2f} % of pixels are within 8 of the reference")
    mean = total_difference / (3.0 * pixels)
    if mean > 2.0:
        faults.append(f"the mean difference from the reference is {mean:.2f}")
    return faults


def share(rows, x0, x1, y0, y1, test):
    """The share of pixels of [x0, x1) x [y0, y1) that pass test."""
    hits = sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(rows[y][x]))
    return hits / float((x1 - x0) * (y1 - y0))


def sky(p):
    # The sky is the environment's fog colour at noon, a light blue.
    r, g, b = p
    return 110 <= r <= 230 and b >= r and b >= g and b - r <= 80


def paint(p):
    r, g, b = p
    return r >= 80 and g <= 60 and b <= 60 and r - max(g, b) >= 50


def road(p):
    # Grey tarmac in the sun, tinted blue by the haze further off.
    return 40 <= min(p) and max(p) <= 170 and max(p) - min(p) <= 30


def road_or_line(p):
    # The tarmac or the pale paint of its lines (the centre line's dashes run between the grid's
    # two columns), both tinted blue by the haze: a grey lighter than the tarmac's.
    return road(p) or (min(p) >= 85 and max(p) - min(p) <= 40)


def check_regions(picture, label):
    """The race start's layout in shares of the picture, so that a new reference keeps them: the
    sky at the top; the chase view's car in the lower third of the middle (the player starts on
    the right of the grid's second row), the road below it and, between it and the AI racer
    beside it, to its left; right of it the road's edge, the verge and the field."""
    width, height, rows = picture
    faults = []
    regions = [
        ("the top rows are sky", 0, width, 0, max(1, height // 30), sky, 0.98),
        ("the car's paint is in the lower third", width * 7 // 16, width * 9 // 16, height * 71 // 100,
         height * 4 // 5, paint, 0.9),
        ("the road is below the car", width // 4, width // 2, height * 8 // 9, height, road, 0.9),
        # Clear of the road map's panel in the lower left, which reaches 5/16 of the width.
        ("the road is left of the car", width * 13 // 40, width * 3 // 8, height * 74 // 100, height * 4 // 5,
         road_or_line, 0.9),
        ("the road ends right of the car", width - width // 8, width, height * 5 // 9, height * 3 // 4,
         lambda p: not road(p), 0.9),
    ]
    for what, x0, x1, y0, y1, test, least in regions:
        got = share(rows, x0, x1, y0, y1, test)
        if got < least:
            faults.append(f"{label}: {what}: {100.0 * got:.1f} % of [{x0}, {x1}) x [{y0}, {y1}) "
                          f"(at least {100.0 * least:.0f} %)")
    return faults


def check_bloom_halo(picture, label):
    """The bright sky blooms over the dark roof of the car: the rear window's top rows, just under
    the roof's top face and the sky, are lighter than the window further down. The chase view's
    car is the one whose roof spans the middle of the picture."""
    width, height, rows = picture
    x0, x1 = width * 7 // 16, width * 9 // 16
    edge = next((y for y in range(height // 30, height * 4 // 5)
                 if max(rows[y][x0]) < 100 and max(rows[y][x1 - 1]) < 100), None)
    if edge is None:
        return [f"{label}: no dark roof under the sky in the middle of the picture"]

    def brightness(y0, y1):
        values = [sum(rows[y][x]) / 3.0 for y in range(y0, y1) for x in range(x0, x1)]
        return sum(values) / len(values)

    # The window begins where the roof's top face, which the key light lights more, ends: the
    # largest fall from one row to the next just under the sky (the face may be lit past the
    # dark rows' bound, so the first dark row is the face or the window).
    window = max(range(edge, edge + height // 10), key=lambda y: brightness(y - 1, y) - brightness(y, y + 1))
    # The key light lights the window evenly (one normal, all but one distance): without the
    # bloom its rows are alike to a tenth. So its fall down the face is the halo's: about 2 of
    # 255 in this view, where the sky blooms from behind the road's far end over the roof.
    near = brightness(window, window + 2)
    far = brightness(window + height // 20, window + height // 20 + 2)
    if near < far + 1.5:
        return [f"{label}: no bloom halo under the sky: the rear window's top rows are {near:.1f}, "
                f"further down {far:.1f} (at least 1.5 lighter)"]
    return []


def check_scenery_moved(start, moved):
    """Beside the car the scenery (posts, verges, the wall) stands elsewhere once it has driven."""
    width, height, a = start
    _, _, b = moved
    strips = [(0, width // 8), (width - width // 8, width)]
    changed = total = 0
    for x0, x1 in strips:
        for y in range(height // 4, height * 3 // 4):
            for x in range(x0, x1):
                total += 1
                changed += not channels_within(a[y][x], b[y][x], 24)
    if changed < 0.05 * total:
        return [f"beside the car only {100.0 * changed / total:.1f} % of the picture changed while it drove"]
    return []


def check_log_graphics(log):
    """Faults of the graphics summary line: none, nothing drawn, or draws skipped or failed."""
    faults = []
    graphics = re.search(r"graphics: (\d+) draws, (\d+) skipped .*?(\d+) GLSL failures, (\d+) GL errors", log)
    if graphics is None:
        faults.append("the log has no graphics summary line")
    else:
        draws, skipped, glsl, errors = (int(v) for v in graphics.groups())
        if draws == 0:
            faults.append("nothing was drawn")
        for count, what in ((skipped, "skipped draws"), (glsl, "GLSL failures"), (errors, "GL errors")):
            if count != 0:
                faults.append(f"{count} {what}")
    return faults


def check_log(log):
    faults = check_log_graphics(log)
    car = re.search(r"car: position (-?[\d.]+) (-?[\d.]+) (-?[\d.]+), speed (-?[\d.]+) m/s", log)
    if car is None:
        faults.append("the log has no car line")
    else:
        z = float(car.group(3))
        if GRID_Z - z < MIN_TRAVEL:
            faults.append(f"the car went {GRID_Z - z:.2f} m along -z (at least {MIN_TRAVEL} m)")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--start", required=True)
    parser.add_argument("--moved", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    start = read_png(args.start)
    moved = read_png(args.moved)
    with open(args.log, encoding="utf-8", errors="replace") as f:
        log = f.read()
    faults = compare_with_reference(start, read_png(args.reference))
    faults += check_regions(start, "the race start")
    faults += check_bloom_halo(start, "the race start")
    faults += check_scenery_moved(start, moved)
    faults += check_log(log)
    for fault in faults:
        print(f"check: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
