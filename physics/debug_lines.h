#pragma once
// Line drawing for looking at physics state: frames, boxes, spheres, circles, arrows, capsules and
// shape outlines written as line-list commands into a caller's render command buffer. Nothing in a step calls it. Every operation
// reserves its vertices first and draws nothing when they do not fit; its command follows when
// the command area has room.
#include <cstdint>

#include "core/math/vector.h"

struct PhysicsShape;

namespace ko::physics
{
struct alignas(16) DebugLineVertex
{
    KoMathVPU::Vector4 position;
    uint32_t colour; // 0xAARRGGBB
    uint8_t spare[12];
};
static_assert(sizeof(DebugLineVertex) == 32);

// One draw of a line list. The vertex address is a native pointer; the record stays 32 bytes.
struct DebugLineCommand
{
    static constexpr uint32_t kKindDraw = 2;
    static constexpr uint32_t kPrimitiveLineList = 2;

    uint32_t kind;
    uint32_t size;
    uint32_t primitive;
    uint32_t spare0;
    uint64_t firstVertex;
    uint32_t vertexCount;
    uint32_t spare1;
};
static_assert(sizeof(DebugLineCommand) == 32);

class DebugLines
{
public:
    static constexpr uint32_t kSphereRings = 7;
    static constexpr uint32_t kSphereSegments = 14;
    static constexpr uint32_t kSpherePoints = 2 + kSphereRings * kSphereSegments; // 100
    static constexpr uint32_t kSphereIndices =
        3 * 2 * kSphereSegments + 6 * (kSphereRings - 1) * kSphereSegments; // 588
    static constexpr uint32_t kColourX = 0xFFFF0000u;
    static constexpr uint32_t kColourY = 0xFF00FF00u;
    static constexpr uint32_t kColourZ = 0xFF0000FFu;

    // The two areas and their capacities in bytes; both cursors at 0.
    void Init(void* vertexArea, uint32_t vertexBytes, void* commandArea, uint32_t commandBytes);

    void Line(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, uint32_t colour);
    // The frame's three axes from its position, x red, y green, z blue.
    void Frame(const KoMathVPU::Matrix44Affine& frame);
    // The closed outline a-b-c-d.
    void Quad(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& c,
              const KoMathVPU::Vector4& d, uint32_t colour);
    // The twelve edges of the box of the frame's axes and the half extents, and one diagonal
    // across each face so that its faces read as faces.
    void Box(const KoMathVPU::Matrix44Affine& frame, const KoMathVPU::Vector4& halfExtents, uint32_t colour);
    // The sphere's triangle table walked as a line list over its points.
    void Sphere(const KoMathVPU::Vector4& centre, float radius, uint32_t colour);

    // A circle about the centre in the plane across the normal: `segments` chords (at least 3),
    // two vertices each, the angles' sines and cosines by KoMath::QuarterTurnSinCos.
    void Circle(const KoMathVPU::Vector4& centre, const KoMathVPU::Vector4& normal, float radius,
                uint32_t segments, uint32_t colour);
    // An arrow from `from` to `to` (length L): the shaft (2 vertices); the head, four lines from
    // the tip back to 0.75 of the way at 0.2 L off the shaft and two across their feet (12); and
    // a ring of kArrowRingSegments chords about the shaft at half way, 0.2 L in radius.
    void Arrow(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& to, uint32_t colour);
    // A capsule about the segment a-b: a ring at each end, four side lines and at each end two
    // half rings over the cap, kCapsuleSegments chords to a full ring (264 vertices).
    void Capsule(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, float radius, uint32_t colour);
    // The outline of a shape in its pose: a box or a hull's box as Box, a sphere as Sphere, a
    // capsule as Capsule about its inner segment, a cylinder as its two rims and four side
    // lines about its Z axis; a mesh (or an unknown kind) draws nothing.
    void ShapeOutline(const PhysicsShape& shape, uint32_t colour);

    static constexpr uint32_t kArrowRingSegments = 12;
    static constexpr uint32_t kCapsuleSegments = 32;
    static constexpr uint32_t kCylinderSegments = 24;

    // The sphere's triangles as point indices: a fan about the top pole, two triangles per quad
    // between consecutive rings, a fan about the bottom pole.
    static void BuildSphereTriangles(uint8_t (&indices)[kSphereIndices]);
    // The top pole, the bottom pole, then ring k = 1..7 at k x pi/8 from the top, 14 points
    // 2 pi/14 apart.
    static void BuildSpherePoints(KoMathVPU::Vector4 (&points)[kSpherePoints],
                                  const KoMathVPU::Vector4& centre, float radius);

    uint8_t* vertexBase = nullptr;
    uint8_t* commandBase = nullptr;
    uint32_t commandCursor = 0;
    uint32_t vertexCursor = 0;
    uint32_t vertexCapacity = 0;
    uint32_t commandCapacity = 0;

private:
    // Room for n vertices, or null (nothing reserved).
    DebugLineVertex* Reserve(uint32_t n);
    void Submit(const DebugLineVertex* first, uint32_t n);
};
} // namespace ko::physics
