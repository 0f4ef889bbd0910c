/*
 * Turns shapes into pairs of coloured points for a line list. Each drawing routine claims its full
 * vertex count with Reserve, fills that block through DlPut, directly or by way of DlArc, and
 * hands the same pointer and count to Submit, which appends one draw record. ShapeOutline picks a
 * routine by shape type and works out its arguments from the pose, writing vertices itself just
 * for the cylinder. The two byte cursors are the state shared between calls, so Init has to run
 * before anything is drawn, and the count reserved must equal the count written and submitted.
 */
#include "physics/debug_lines.h"

#include "core/math/quarter_turn_sine.h"
#include "physics/physics_shape.h"

#include <cmath>
#include <cstring>

namespace ko::physics
{
namespace
{
using KoMathVPU::Vector4;

Vector4 DlPoint(const Vector4& p)
{
    return Vector4{p.x, p.y, p.z, 1.0f};
}

// The axis is not normalised, so s counts in lengths of the axis: a unit axis makes it a distance,
// while Arrow passes its whole shaft and 0.75 to get three quarters of the way.
Vector4 DlAlong(const Vector4& p, const Vector4& axis, float s)
{
    return Vector4{p.x + axis.x * s, p.y + axis.y * s, p.z + axis.z * s, 1.0f};
}

void DlPut(DebugLineVertex* v, const Vector4& p, uint32_t colour)
{
    // Clears the spare bytes too, so equal drawings give byte-equal vertices.
    std::memset(v, 0, sizeof *v);
    v->position = DlPoint(p);
    v->colour = colour;
}

Vector4 DlSub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

Vector4 DlCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float DlLength(const Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vector4 DlScaled(const Vector4& v, float s)
{
    return Vector4{v.x * s, v.y * s, v.z * s, 0.0f};
}

// Two unit vectors across the axis and across each other; the axis need not be unit. An axis of
// no length is taken as y.
void DlAcross(const Vector4& axis, Vector4& u, Vector4& v, Vector4& unitAxis)
{
    // Dividing by a zero length would fill every later point with infinities or NaNs, hence the
    // fallback axis.
    const float length = DlLength(axis);
    unitAxis = length > 0.0f ? DlScaled(axis, 1.0f / length) : Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    // The helper must not be near parallel to the axis, or the cross product would vanish. With
    // |x| under 0.5 the product with x is longer than 0.86; otherwise |y| is at most 0.87 and the
    // product with y is at least 0.5 long.
    const Vector4 helper = std::fabs(unitAxis.x) < 0.5f ? Vector4{1.0f, 0.0f, 0.0f, 0.0f}
                                                         : Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    u = DlCross(unitAxis, helper);
    u = DlScaled(u, 1.0f / DlLength(u));
    // Needs no scaling, since the axis and u are already unit and perpendicular. An axis of (0, 4,
    // 0) gives u = (0, 0, -1) and v = (-1, 0, 0).
    v = DlCross(unitAxis, u);
}

// The point at angle t on the arc centre + r (cos t u + sin t v).
Vector4 DlOnArc(const Vector4& centre, const Vector4& u, const Vector4& v, float radius, float t)
{
    float sine = 0.0f, cosine = 0.0f;
    KoMath::QuarterTurnSinCos(t, &sine, &cosine);
    return Vector4{centre.x + radius * (cosine * u.x + sine * v.x), centre.y + radius * (cosine * u.y + sine * v.y),
                   centre.z + radius * (cosine * u.z + sine * v.z), 1.0f};
}

// `segments` chords from angle t0 to t1, two vertices each, written at v.
DebugLineVertex* DlArc(DebugLineVertex* out, const Vector4& centre, const Vector4& u, const Vector4& v,
                       float radius, float t0, float t1, uint32_t segments, uint32_t colour)
{
    // A chord's end angle comes from the same expression as the next chord's start, so neighbours
    // meet without a gap. The caller must have room for 2 * segments vertices; the returned
    // pointer is just past them, which lets calls be chained.
    for (uint32_t i = 0; i < segments; ++i)
    {
        const float a = t0 + (t1 - t0) * float(i) / float(segments);
        const float b = t0 + (t1 - t0) * float(i + 1) / float(segments);
        DlPut(out++, DlOnArc(centre, u, v, radius, a), colour);
        DlPut(out++, DlOnArc(centre, u, v, radius, b), colour);
    }
    return out;
}

constexpr float kTurn = 6.28318530717958647692f;
constexpr float kHalfTurn = 3.14159265358979323846f;
} // namespace

void DebugLines::Circle(const Vector4& centre, const Vector4& normal, float radius, uint32_t segments,
                        uint32_t colour)
{
    // Two chords would fold onto one line, so 0, 1 and 2 all become 3, and the reservation below
    // uses the raised count.
    const uint32_t n = segments < 3 ? 3 : segments;
    DebugLineVertex* v = Reserve(2 * n);
    if (v == nullptr)
        return;
    Vector4 u, w, axis;
    DlAcross(normal, u, w, axis);
    DlArc(v, centre, u, w, radius, 0.0f, kTurn, n, colour);
    Submit(v, 2 * n);
}

void DebugLines::Arrow(const Vector4& from, const Vector4& to, uint32_t colour)
{
    // 2 for the shaft, 8 for the head lines, 4 for the two cross lines and 24 for the ring: 38
    // vertices.
    constexpr uint32_t kCount = 14 + 2 * kArrowRingSegments;
    DebugLineVertex* v = Reserve(kCount);
    if (v == nullptr)
        return;
    const Vector4 shaft = DlSub(to, from);
    const float length = DlLength(shaft);
    Vector4 u, w, axis;
    // When both ends coincide this still yields usable directions; the length is then 0, so every
    // vertex lands on the start point.
    DlAcross(shaft, u, w, axis);
    DebugLineVertex* out = v;
    DlPut(out++, from, colour);
    DlPut(out++, to, colour);
    const Vector4 foot = DlAlong(from, shaft, 0.75f);
    const float width = 0.2f * length;
    // The order u, w, -u, -w puts opposite feet two apart, which is why the cross lines join 0
    // with 2 and 1 with 3.
    const Vector4 feet[4] = {DlAlong(foot, u, width), DlAlong(foot, w, width), DlAlong(foot, u, -width),
                             DlAlong(foot, w, -width)};
    for (const Vector4& f : feet)
    {
        DlPut(out++, to, colour);
        DlPut(out++, f, colour);
    }
    DlPut(out++, feet[0], colour);
    DlPut(out++, feet[2], colour);
    DlPut(out++, feet[1], colour);
    DlPut(out++, feet[3], colour);
    DlArc(out, DlAlong(from, shaft, 0.5f), u, w, width, 0.0f, kTurn, kArrowRingSegments, colour);
    Submit(v, kCount);
}

void DebugLines::Capsule(const Vector4& a, const Vector4& b, float radius, uint32_t colour)
{
    constexpr uint32_t n = kCapsuleSegments;
    // With n = 32 this is 128 + 8 + 128 = 264; a half ring has n / 2 chords and so takes n
    // vertices.
    constexpr uint32_t kCount = 2 * (2 * n) + 8 + 4 * n; // two rings, four sides, four half rings
    DebugLineVertex* v = Reserve(kCount);
    if (v == nullptr)
        return;
    Vector4 u, w, axis;
    // If a equals b the axis falls back to y, and the rings and half rings draw a ball around that
    // point.
    DlAcross(DlSub(b, a), u, w, axis);
    DebugLineVertex* out = v;
    out = DlArc(out, a, u, w, radius, 0.0f, kTurn, n, colour);
    out = DlArc(out, b, u, w, radius, 0.0f, kTurn, n, colour);
    const Vector4 sides[4] = {u, w, DlScaled(u, -1.0f), DlScaled(w, -1.0f)};
    for (const Vector4& side : sides)
    {
        DlPut(out++, DlAlong(a, side, radius), colour);
        DlPut(out++, DlAlong(b, side, radius), colour);
    }
    // Over each cap, the half rings in the planes of (u, axis) and (w, axis), bulging outwards.
    const Vector4 back = DlScaled(axis, -1.0f);
    // A half ring starts at +u, passes the cap's tip at a quarter turn and ends at -u. The axis
    // points from a to b, so the cap at a needs it reversed to bulge away from the segment.
    out = DlArc(out, b, u, axis, radius, 0.0f, kHalfTurn, n / 2, colour);
    out = DlArc(out, b, w, axis, radius, 0.0f, kHalfTurn, n / 2, colour);
    out = DlArc(out, a, u, back, radius, 0.0f, kHalfTurn, n / 2, colour);
    DlArc(out, a, w, back, radius, 0.0f, kHalfTurn, n / 2, colour);
    Submit(v, kCount);
}

void DebugLines::ShapeOutline(const PhysicsShape& shape, uint32_t colour)
{
    const KoMathVPU::Matrix44Affine& t = shape.transform;
    switch (ShapeType(shape.type))
    {
    case ShapeType::Box:
        Box(t, shape.dimensions, colour);
        return;
    case ShapeType::ConvexHull:
    {
        // The hull's box: its local centre carried into the pose.
        KoMathVPU::Matrix44Affine frame = t;
        // The centre is in the hull's own axes, so each component moves along its own pose row.
        // Adding it straight to the position would be wrong for any rotated hull.
        const Vector4& c = shape.hullCentre;
        Vector4 p = t.rows[3];
        p = DlAlong(p, t.rows[0], c.x);
        p = DlAlong(p, t.rows[1], c.y);
        p = DlAlong(p, t.rows[2], c.z);
        frame.rows[3] = p;
        Box(frame, shape.dimensions, colour);
        return;
    }
    case ShapeType::Sphere:
        Sphere(t.rows[3], shape.dimensions.x, colour);
        return;
    case ShapeType::Capsule:
    {
        // The segment form carries the radius in the w of the centre and the half length in the w
        // of the axis. A half-height of 3 with radius 1 leaves a half length of 2, so a centre at
        // x = 10 with the axis along x gives ends at 8 and 12.
        CapsuleSegmentForm form;
        shape.BuildInnerSegmentForm(&form);
        const Vector4 centre{form.centreRadius.x, form.centreRadius.y, form.centreRadius.z, 1.0f};
        const float half = form.axisHalfLength.w;
        Capsule(DlAlong(centre, form.axisHalfLength, -half), DlAlong(centre, form.axisHalfLength, half),
                form.centreRadius.w, colour);
        return;
    }
    case ShapeType::Cylinder:
    {
        constexpr uint32_t n = kCylinderSegments;
        constexpr uint32_t kCount = 2 * (2 * n) + 8;
        DebugLineVertex* v = Reserve(kCount);
        if (v == nullptr)
            return;
        const float radius = shape.dimensions.x;
        const float half = shape.dimensions.z;
        // Rows 0 and 1 span the rims and row 2 is the cylinder's axis, so dimension z is half the
        // height, not the whole.
        const Vector4 top = DlAlong(t.rows[3], t.rows[2], half);
        const Vector4 bottom = DlAlong(t.rows[3], t.rows[2], -half);
        DebugLineVertex* out = v;
        out = DlArc(out, top, t.rows[0], t.rows[1], radius, 0.0f, kTurn, n, colour);
        out = DlArc(out, bottom, t.rows[0], t.rows[1], radius, 0.0f, kTurn, n, colour);
        const Vector4 sides[4] = {t.rows[0], t.rows[1], DlScaled(t.rows[0], -1.0f), DlScaled(t.rows[1], -1.0f)};
        for (const Vector4& side : sides)
        {
            DlPut(out++, DlAlong(top, side, radius), colour);
            DlPut(out++, DlAlong(bottom, side, radius), colour);
        }
        Submit(v, kCount);
        return;
    }
    default:
        return;
    }
}

void DebugLines::Init(void* vertexArea, uint32_t vertexBytes, void* commandArea, uint32_t commandBytes)
{
    // The vertex area must be 16-byte aligned, because Reserve hands out pointers into it as
    // DebugLineVertex; the 32-byte stride then keeps later vertices aligned. Calling this again
    // rewinds both cursors, and new drawing overwrites the old.
    vertexBase = static_cast<uint8_t*>(vertexArea);
    commandBase = static_cast<uint8_t*>(commandArea);
    vertexCapacity = vertexArea ? vertexBytes : 0;
    commandCapacity = commandArea ? commandBytes : 0;
    vertexCursor = commandCursor = 0;
}

DebugLineVertex* DebugLines::Reserve(uint32_t n)
{
    // Size and sum are 64-bit, so a large count cannot wrap round and seem to fit. With 64 bytes
    // of capacity one line fits; a second would need 128 and gets null, leaving the cursor at 64.
    const uint64_t bytes = uint64_t(n) * sizeof(DebugLineVertex);
    if (vertexBase == nullptr || uint64_t(vertexCursor) + bytes > vertexCapacity)
        return nullptr;
    DebugLineVertex* first = reinterpret_cast<DebugLineVertex*>(vertexBase + vertexCursor);
    vertexCursor += uint32_t(bytes);
    return first;
}

void DebugLines::Submit(const DebugLineVertex* first, uint32_t n)
{
    // The vertices stay reserved when the record does not fit: the vertex cursor is not moved
    // back.
    if (commandBase == nullptr || uint64_t(commandCursor) + sizeof(DebugLineCommand) > commandCapacity)
        return;
    DebugLineCommand command{};
    command.kind = DebugLineCommand::kKindDraw;
    command.size = sizeof(DebugLineCommand);
    command.primitive = DebugLineCommand::kPrimitiveLineList;
    // The record keeps the address rather than a copy, so the vertices must stay in place until
    // the command has been consumed.
    command.firstVertex = reinterpret_cast<uintptr_t>(first);
    command.vertexCount = n;
    // Copied bytewise, so the command area needs no particular alignment.
    std::memcpy(commandBase + commandCursor, &command, sizeof command);
    commandCursor += sizeof(DebugLineCommand);
}

void DebugLines::Line(const Vector4& a, const Vector4& b, uint32_t colour)
{
    DebugLineVertex* v = Reserve(2);
    if (v == nullptr)
        return;
    DlPut(&v[0], a, colour);
    DlPut(&v[1], b, colour);
    Submit(v, 2);
}

void DebugLines::Frame(const KoMathVPU::Matrix44Affine& frame)
{
    DebugLineVertex* v = Reserve(6);
    if (v == nullptr)
        return;
    const Vector4& origin = frame.rows[3];
    const uint32_t colours[3] = {kColourX, kColourY, kColourZ};
    for (int i = 0; i < 3; ++i)
    {
        DlPut(&v[2 * i], origin, colours[i]);
        // Rows are drawn at their own length, so a scaled frame shows its scale.
        DlPut(&v[2 * i + 1], DlAlong(origin, frame.rows[i], 1.0f), colours[i]);
    }
    Submit(v, 6);
}

void DebugLines::Quad(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, uint32_t colour)
{
    DebugLineVertex* v = Reserve(8);
    if (v == nullptr)
        return;
    const Vector4* corners[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
    {
        DlPut(&v[2 * i], *corners[i], colour);
        // The modulo makes the fourth line run from d back to a.
        DlPut(&v[2 * i + 1], *corners[(i + 1) % 4], colour);
    }
    Submit(v, 8);
}

void DebugLines::Box(const KoMathVPU::Matrix44Affine& frame, const Vector4& halfExtents, uint32_t colour)
{
    DebugLineVertex* v = Reserve(36);
    if (v == nullptr)
        return;
    // Corner i has +extent on axis k when bit k of i is set.
    Vector4 corner[8];
    for (int i = 0; i < 8; ++i)
    {
        Vector4 p = frame.rows[3];
        // Corner 5, binary 101, lies at +x, -y, +z.
        p = DlAlong(p, frame.rows[0], (i & 1) ? halfExtents.x : -halfExtents.x);
        p = DlAlong(p, frame.rows[1], (i & 2) ? halfExtents.y : -halfExtents.y);
        p = DlAlong(p, frame.rows[2], (i & 4) ? halfExtents.z : -halfExtents.z);
        corner[i] = p;
    }
    // The ends of an edge differ in one bit of the corner number and those of a face diagonal in
    // two. The pair 2 and 7 (010 and 111) shares the y bit, so it crosses the +y face. 18 pairs
    // make the 36 vertices reserved above.
    static constexpr uint8_t kSegments[18][2] = {
        {0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, // edges
        {0, 3}, {4, 7}, {0, 5}, {2, 7}, {0, 6}, {1, 7}, // faces
    };
    for (int s = 0; s < 18; ++s)
    {
        DlPut(&v[2 * s], corner[kSegments[s][0]], colour);
        DlPut(&v[2 * s + 1], corner[kSegments[s][1]], colour);
    }
    Submit(v, 36);
}

void DebugLines::Sphere(const Vector4& centre, float radius, uint32_t colour)
{
    DebugLineVertex* v = Reserve(kSphereIndices);
    if (v == nullptr)
        return;
    Vector4 points[kSpherePoints];
    BuildSpherePoints(points, centre, radius);
    uint8_t indices[kSphereIndices];
    BuildSphereTriangles(indices);
    for (uint32_t i = 0; i < kSphereIndices; ++i)
        DlPut(&v[i], points[indices[i]], colour);
    Submit(v, kSphereIndices);
}

void DebugLines::BuildSphereTriangles(uint8_t (&indices)[kSphereIndices])
{
    constexpr uint32_t n = kSphereSegments;
    // Rings count from 1 and follow the two poles; s % n joins the last segment to the first. Ring
    // 7, segment 13 is 2 + 84 + 13 = 99, the highest index. Indices are bytes, so a finer sphere
    // must stay within 256 points.
    auto ring = [](uint32_t k, uint32_t s) { return uint8_t(2 + (k - 1) * n + s % n); };
    uint32_t at = 0;
    auto put = [&](uint8_t a, uint8_t b, uint8_t c)
    {
        indices[at++] = a;
        indices[at++] = b;
        indices[at++] = c;
    };
    for (uint32_t s = 0; s < n; ++s)
        put(0, ring(1, s), ring(1, s + 1));
    for (uint32_t k = 1; k < kSphereRings; ++k)
        for (uint32_t s = 0; s < n; ++s)
        {
            put(ring(k, s), ring(k + 1, s), ring(k + 1, s + 1));
            put(ring(k, s), ring(k + 1, s + 1), ring(k, s + 1));
        }
    // The ring points are swapped compared with the top fan, which keeps the winding the same as
    // in the other triangles.
    for (uint32_t s = 0; s < n; ++s)
        put(1, ring(kSphereRings, s + 1), ring(kSphereRings, s));
}

void DebugLines::BuildSpherePoints(Vector4 (&points)[kSpherePoints], const Vector4& centre, float radius)
{
    points[0] = Vector4{centre.x, centre.y + radius, centre.z, 1.0f};
    points[1] = Vector4{centre.x, centre.y - radius, centre.z, 1.0f};
    const double pi = 3.14159265358979323846;
    for (uint32_t k = 1; k <= kSphereRings; ++k)
    {
        // The 8 is kSphereRings + 1, the number of steps from pole to pole, and must change with
        // the ring count. Ring 4 falls at pi / 2, the equator.
        const double latitude = double(k) * pi / 8.0;
        const float across = float(std::sin(latitude)) * radius;
        const float up = float(std::cos(latitude)) * radius;
        for (uint32_t s = 0; s < kSphereSegments; ++s)
        {
            const double turn = double(s) * 2.0 * pi / double(kSphereSegments);
            // This slot formula must match the ring lambda in BuildSphereTriangles, or the
            // triangles would join the wrong points.
            points[2 + (k - 1) * kSphereSegments + s] =
                Vector4{centre.x + across * float(std::cos(turn)), centre.y + up,
                        centre.z + across * float(std::sin(turn)), 1.0f};
        }
    }
}
} // namespace ko::physics
