/*
 * Turns a UI element's shape (frame, box or circle) into a list of coloured, textured triangles.
 * Shapes are laid out in a unit square, and the placement matrix carries each corner to its
 * position while the square's coordinates stay on as texture coordinates. Every triangle then
 * passes through the emitter, which cuts it against the optional clip rectangle and writes the
 * result as a fan. A caller's buffer that is too small gives a count of 0 and not a partial shape.
 */
#include "ui/runtime/elements/ui_element_geometry.h"

#include <algorithm>
#include <cmath>

namespace DovUI
{
namespace
{
struct Point
{
    float x, y, u, v;
};

Point Place(const KoMathVPU::Matrix44& m, float u, float v)
{
    // Row 0 is the step along u, row 1 the step along v and row 3 the origin. Only x and y are
    // used, so the result is flat.
    return {u * m.rows[0].x + v * m.rows[1].x + m.rows[3].x, u * m.rows[0].y + v * m.rows[1].y + m.rows[3].y,
            u, v};
}

Point Lerp(const Point& a, const Point& b, float t)
{
    // The texture coordinates move by the same t as the position, so a cut edge keeps the texture
    // where it was.
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// A convex polygon cut by one edge of the rectangle: `axis` 0 x, 1 y; `keepBelow` keeps what
// lies at or below `limit`.
uint32_t ClipEdge(const Point* in, uint32_t count, Point* out, uint32_t axis, float limit, bool keepBelow)
{
    auto inside = [&](const Point& p)
    {
        const float c = axis == 0 ? p.x : p.y;
        return keepBelow ? c <= limit : c >= limit;
    };
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Point& a = in[i];
        // The index wraps so that the edge from the last corner back to the first is cut too.
        const Point& b = in[(i + 1) % count];
        const bool ia = inside(a);
        const bool ib = inside(b);
        if (ia)
            out[n++] = a;
        if (ia != ib)
        {
            const float ca = axis == 0 ? a.x : a.y;
            const float cb = axis == 0 ? b.x : b.y;
            // One end is inside and the other outside, so ca and cb differ and the division is
            // sound. With ca 0, cb 10 and limit 4, t is 0.4.
            out[n++] = Lerp(a, b, (limit - ca) / (cb - ca));
        }
    }
    return n;
}

class Emitter
{
public:
    Emitter(const ClipRect* c, uint32_t colour, UIQuadVertex* o, uint32_t cap)
        : clip(c), colour(colour), out(o), capacity(cap)
    {
    }

    void Triangle(const Point& a, const Point& b, const Point& c)
    {
        // A triangle and its four cuts hold at most seven corners.
        Point first[8] = {a, b, c};
        // The cuts write from one buffer to the other, because ClipEdge cannot work in place. Four
        // cuts, an even number, leave the result in first.
        Point second[8];
        uint32_t count = 3;
        if (clip != nullptr)
        {
            count = ClipEdge(first, count, second, 0, clip->x, false);
            count = ClipEdge(second, count, first, 0, clip->z, true);
            count = ClipEdge(first, count, second, 1, clip->y, false);
            count = ClipEdge(second, count, first, 1, clip->w, true);
        }
        // A convex polygon is split into a fan from its first corner: 7 corners give 5 triangles.
        // Writing i + 1 < count also copes with a count of 0, where count - 1 would wrap.
        for (uint32_t i = 1; i + 1 < count; ++i)
        {
            Emit(first[0]);
            Emit(first[i]);
            Emit(first[i + 1]);
        }
    }
    void Quad(const Point& a, const Point& b, const Point& c, const Point& d)
    {
        // The corners must come in order round the outline, since the two triangles share the
        // diagonal from b to d.
        Triangle(a, b, d);
        Triangle(b, c, d);
    }
    uint32_t Count() const { return full ? 0 : count; }

private:
    void Emit(const Point& p)
    {
        if (count >= capacity)
        {
            // Nothing is written past the capacity. The vertices already stored stay in the
            // buffer, but Count answers 0 from here on.
            full = true;
            return;
        }
        out[count++] = {p.x, p.y, colour, p.u, p.v};
    }

    const ClipRect* clip;
    uint32_t colour;
    UIQuadVertex* out;
    uint32_t capacity;
    uint32_t count = 0;
    bool full = false;
};

} // namespace

// All four corners are measured, since a rotated or mirrored placement can put any of them at an
// extreme.
ClipRect PlacedBounds(const KoMathVPU::Matrix44& placement)
{
    const Point corners[4] = {Place(placement, 0, 0), Place(placement, 1, 0), Place(placement, 1, 1),
                              Place(placement, 0, 1)};
    ClipRect r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners)
    {
        r.x = std::min(r.x, p.x);
        r.y = std::min(r.y, p.y);
        r.z = std::max(r.z, p.x);
        r.w = std::max(r.w, p.y);
    }
    return r;
}

ClipRect Intersect(const ClipRect& a, const ClipRect& b)
{
    // Rectangles that do not meet give an inverted result: x from 0 to 10 against 20 to 30 gives x
    // 20 and z 10. BuildElementGeometry treats such a clip as empty.
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

uint32_t BuildElementGeometry(uint32_t geometry, float lineWidth, float width, float height,
                              const KoMathVPU::Matrix44& placement, const ClipRect* clip, uint32_t colour,
                              UIQuadVertex* out, uint32_t capacity)
{
    // Written as a negated test so that a NaN bound is rejected along with empty and inverted
    // rectangles.
    if (clip != nullptr && !(clip->x < clip->z && clip->y < clip->w))
        return 0;
    Emitter e(clip, colour, out, capacity);
    auto at = [&](float u, float v) { return Place(placement, u, v); };
    constexpr uint32_t kFrame = 1, kBox = 2, kCircle = 3;
    // The sizes serve only to scale the line width, so their sign is dropped. Position and
    // mirroring come from the placement.
    width = std::fabs(width);
    height = std::fabs(height);
    // A frame's sides in unit-square terms; sides that would meet fill the box.
    const float du = width > 0.0f ? lineWidth / width : 0.5f;
    // A line of 2 on a 100 by 20 element gives du 0.02 and dv 0.1. A line of 10 gives dv 0.5,
    // where top and bottom meet, so the frame is drawn solid, as it is when a size is 0.
    const float dv = height > 0.0f ? lineWidth / height : 0.5f;
    const bool solid = geometry == kBox || (geometry == kFrame && (du >= 0.5f || dv >= 0.5f));
    if (solid)
        e.Quad(at(0, 0), at(1, 0), at(1, 1), at(0, 1));
    else if (geometry == kFrame)
    {
        // A zero or negative line width has no sides to draw.
        if (!(du > 0.0f && dv > 0.0f))
            return 0;
        e.Quad(at(0, 0), at(1, 0), at(1, dv), at(0, dv));
        e.Quad(at(0, 1 - dv), at(1, 1 - dv), at(1, 1), at(0, 1));
        // The upright sides run only between the two bars, from dv to 1 - dv, so no corner is
        // covered twice and a translucent colour does not double up there.
        e.Quad(at(0, dv), at(du, dv), at(du, 1 - dv), at(0, 1 - dv));
        e.Quad(at(1 - du, dv), at(1, dv), at(1, 1 - dv), at(1 - du, 1 - dv));
    }
    else if (geometry == kCircle)
    {
        constexpr float kTurn = 6.2831853f;
        for (uint32_t i = 0; i < kCircleSegments; ++i)
        {
            const float a0 = kTurn * float(i) / float(kCircleSegments);
            // The same formula gives this segment's end and the next one's start, so neighbours
            // share exact corners and leave no gap.
            const float a1 = kTurn * float(i + 1) / float(kCircleSegments);
            // The circle has radius 0.5 in the unit square, so a placement with unequal sides
            // makes it an ellipse.
            e.Triangle(at(0.5f, 0.5f), at(0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)),
                       at(0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)));
        }
    }
    return e.Count();
}
} // namespace DovUI
