#include "physics/debug_lines.h"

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

Vector4 DlAlong(const Vector4& p, const Vector4& axis, float s)
{
    return Vector4{p.x + axis.x * s, p.y + axis.y * s, p.z + axis.z * s, 1.0f};
}

void DlPut(DebugLineVertex* v, const Vector4& p, uint32_t colour)
{
    std::memset(v, 0, sizeof *v);
    v->position = DlPoint(p);
    v->colour = colour;
}
} // namespace

void DebugLines::Init(void* vertexArea, uint32_t vertexBytes, void* commandArea, uint32_t commandBytes)
{
    vertexBase = static_cast<uint8_t*>(vertexArea);
    commandBase = static_cast<uint8_t*>(commandArea);
    vertexCapacity = vertexArea ? vertexBytes : 0;
    commandCapacity = commandArea ? commandBytes : 0;
    vertexCursor = commandCursor = 0;
}

DebugLineVertex* DebugLines::Reserve(uint32_t n)
{
    const uint64_t bytes = uint64_t(n) * sizeof(DebugLineVertex);
    if (vertexBase == nullptr || uint64_t(vertexCursor) + bytes > vertexCapacity)
        return nullptr;
    DebugLineVertex* first = reinterpret_cast<DebugLineVertex*>(vertexBase + vertexCursor);
    vertexCursor += uint32_t(bytes);
    return first;
}

void DebugLines::Submit(const DebugLineVertex* first, uint32_t n)
{
    if (commandBase == nullptr || uint64_t(commandCursor) + sizeof(DebugLineCommand) > commandCapacity)
        return;
    DebugLineCommand command{};
    command.kind = DebugLineCommand::kKindDraw;
    command.size = sizeof(DebugLineCommand);
    command.primitive = DebugLineCommand::kPrimitiveLineList;
    command.firstVertex = reinterpret_cast<uintptr_t>(first);
    command.vertexCount = n;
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
        p = DlAlong(p, frame.rows[0], (i & 1) ? halfExtents.x : -halfExtents.x);
        p = DlAlong(p, frame.rows[1], (i & 2) ? halfExtents.y : -halfExtents.y);
        p = DlAlong(p, frame.rows[2], (i & 4) ? halfExtents.z : -halfExtents.z);
        corner[i] = p;
    }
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
    const uint32_t n = kSphereSegments;
    auto ring = [n](uint32_t k, uint32_t s) { return uint8_t(2 + (k - 1) * n + s % n); };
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
        const double latitude = double(k) * pi / 8.0;
        const float across = float(std::sin(latitude)) * radius;
        const float up = float(std::cos(latitude)) * radius;
        for (uint32_t s = 0; s < kSphereSegments; ++s)
        {
            const double turn = double(s) * 2.0 * pi / double(kSphereSegments);
            points[2 + (k - 1) * kSphereSegments + s] =
                Vector4{centre.x + across * float(std::cos(turn)), centre.y + up,
                        centre.z + across * float(std::sin(turn)), 1.0f};
        }
    }
}
} // namespace ko::physics
