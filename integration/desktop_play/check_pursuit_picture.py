"""Checks the picture of the pursuit as the cop sees it once the helicopter it called has flown
over it and on: against its reference image, for the helicopter's body (a grey box, unlike the
bluish sky behind it) up over the road ahead, and the run's log for a clean graphics summary. With
--beam, the picture as the cop drives under the helicopter: against its own reference image, and
for the searchlight beam's pale glow falling from the helicopter at the top left towards the road,
well above the sky's brightness at the top right."""
import argparse
import sys

from check_screens import check_log_graphics, compare_with_reference
from png_pixels import read_png

# Where the helicopter's body flies in the picture (320 x 180): x0, x1, y0, y1, and how many of its
# pixels must show there (the body fills most of the box; a tumbling chunk of debris, a few pixels
# across, does not).
HELICOPTER_BOX = (144, 162, 46, 70)
HELICOPTER_PIXELS = 200


# The beam's glow: the mean brightness of a stretch of the beam below the helicopter above the
# top right's by at least this much.
BEAM_BOX = (110, 118, 48, 72)
CLEAR_BOX = (220, 320, 0, 40)
BEAM_GAIN = 25


def helicopter_grey(p):
    # Its faces a grey, warmed a little by the nightfall's light.
    return max(p) <= 0x90 and max(p) - min(p) <= 12


def mean_brightness(rows, box):
    x0, x1, y0, y1 = box
    return sum(sum(rows[y][x]) for y in range(y0, y1) for x in range(x0, x1)) / (3.0 * (x1 - x0) * (y1 - y0))


def check_beam(picture):
    _, _, rows = picture
    lit, clear = mean_brightness(rows, BEAM_BOX), mean_brightness(rows, CLEAR_BOX)
    if lit < clear + BEAM_GAIN:
        return [f"no searchlight glow: the beam's brightness {lit:.1f}, the top right's {clear:.1f}"]
    return []


def check_helicopter(picture):
    _, _, rows = picture
    x0, x1, y0, y1 = HELICOPTER_BOX
    got = sum(helicopter_grey(rows[y][x]) for y in range(y0, y1) for x in range(x0, x1))
    if got < HELICOPTER_PIXELS:
        return [f"only {got} pixels of the helicopter's grey in {HELICOPTER_BOX} (at least {HELICOPTER_PIXELS})"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("picture")
    parser.add_argument("reference")
    parser.add_argument("--log", required=True)
    parser.add_argument("--beam")
    parser.add_argument("--beam-reference")
    args = parser.parse_args()
    picture = read_png(args.picture)
    with open(args.log, encoding="utf-8", errors="replace") as f:
        log = f.read()
    faults = compare_with_reference(picture, read_png(args.reference))
    faults += check_helicopter(picture)
    faults += check_log_graphics(log)
    if args.beam:
        beam = read_png(args.beam)
        faults += [f"searchlight: {f}" for f in compare_with_reference(beam, read_png(args.beam_reference))]
        faults += check_beam(beam)
    for fault in faults:
        print(f"pursuit picture: {fault}")
    if not faults:
        print("pursuit picture: matches its reference, the helicopter in view" +
              (", the searchlight's beam lit" if args.beam else ""))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
