#!/usr/bin/env python3
"""Writes graphics/sky_dome_obj.inc, the sky dome mesh the game carries as OBJ text.

A dome of 24 segments around and eight rings on a sphere of radius 42.4 about the origin: the
lowest ring at y = -4.432005 (radius about 42.17), the others 12 degrees apart, closed by
24 triangles around the pole at y = 42.4. 193 positions, 224 texture coordinates (the seam
column repeated on each ring, one pole coordinate per segment), 193 normals, 168 quadrilaterals
and 24 triangles.
"""
import math
import os

SEGMENTS = 24
RINGS = 8
RADIUS = 42.4
LOWEST_Y = -4.432005
V_LOW = 0.0077
V_HIGH = 0.9952


def main():
    lowest = math.asin(LOWEST_Y / RADIUS)
    step = math.radians(12.0)
    positions = []
    for ring in range(RINGS):
        a = lowest + ring * step
        y = LOWEST_Y if ring == 0 else RADIUS * math.sin(a)
        r = math.sqrt(RADIUS * RADIUS - y * y)
        for s in range(SEGMENTS):
            t = 2.0 * math.pi * s / SEGMENTS
            positions.append((r * math.cos(t), y, r * math.sin(t)))
    positions.append((0.0, RADIUS, 0.0))
    pole = len(positions)  # 1-based index of the pole

    coords = []
    for ring in range(RINGS):
        v = V_LOW + (V_HIGH - V_LOW) * ring / RINGS
        for s in range(SEGMENTS + 1):
            coords.append((s / SEGMENTS, v))
    pole_coord = len(coords) + 1
    for s in range(SEGMENTS):
        coords.append(((s + 0.5) / SEGMENTS, V_HIGH))

    lines = ["# sky dome", "mtllib skydome.mtl", "g dome"]
    for x, y, z in positions:
        lines.append("v %f %f %f" % (x, y, z))
    for u, v in coords:
        lines.append("vt %f %f" % (u, v))
    for x, y, z in positions:
        n = math.sqrt(x * x + y * y + z * z)
        lines.append("vn %f %f %f" % (-x / n, -y / n, -z / n))
    lines.append("usemtl sky")

    def p(ring, s):
        return ring * SEGMENTS + (s % SEGMENTS) + 1

    def t(ring, s):
        return ring * (SEGMENTS + 1) + s + 1

    for ring in range(RINGS - 1):
        for s in range(SEGMENTS):
            corners = [(p(ring, s), t(ring, s)), (p(ring + 1, s), t(ring + 1, s)),
                       (p(ring + 1, s + 1), t(ring + 1, s + 1)), (p(ring, s + 1), t(ring, s + 1))]
            lines.append("f " + " ".join("%d/%d/%d" % (a, b, a) for a, b in corners))
    top = RINGS - 1
    for s in range(SEGMENTS):
        corners = [(p(top, s), t(top, s)), (pole, pole_coord + s), (p(top, s + 1), t(top, s + 1))]
        lines.append("f " + " ".join("%d/%d/%d" % (a, b, a) for a, b in corners))

    text = "\n".join(lines) + "\n"
    out = os.path.join(os.path.dirname(__file__), "..", "graphics", "sky_dome_obj.inc")
    with open(out, "w") as f:
        f.write("// Written by tools/make_sky_dome_obj.py; do not edit.\n")
        f.write("// The sky dome mesh as OBJ text (%d bytes).\n" % len(text))
        # Raw-string pieces below the compiler's string-literal limit.
        f.write("inline constexpr const char kSkyDomeObjPieces[] =\n")
        piece = []
        size = 0
        for line in text.splitlines(keepends=True):
            piece.append(line)
            size += len(line)
            if size > 4000:
                f.write('    R"obj(' + "".join(piece) + ')obj"\n')
                piece, size = [], 0
        if piece:
            f.write('    R"obj(' + "".join(piece) + ')obj"\n')
        f.write("    ;\n")


if __name__ == "__main__":
    main()
