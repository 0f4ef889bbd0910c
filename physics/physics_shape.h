#pragma once
// Least version of the physics shape: the fields the narrow phase reads, the four views its pair
// dispatcher builds, and the shape instance those views fill. Header-only, so the narrow phase
// reads shapes without linking the physics that calls it.
#include <cstddef>
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/queries/triangle_batch4.h"
#include "core/math/vector.h"

namespace ko::physics
{
class TypedPool;
struct Aabb;
} // namespace ko::physics

// A transform's four rows (X axis, Y axis, Z axis, position) and a dimension row.
struct alignas(16) ShapeInstance
{
    KoMathVPU::Matrix44Affine transform;
    KoMathVPU::Vector4 dimensions;

    // The transform's rows, then (dimensions x, y, z, lane w of fourth).
    ShapeInstance* Construct(const KoMathVPU::Matrix44Affine& from, const KoMathVPU::Vector4& dims,
                             const KoMathVPU::Vector4& fourth)
    {
        transform = from;
        dimensions = KoMathVPU::Vector4{dims.x, dims.y, dims.z, fourth.w};
        return this;
    }
    KoMathVPU::Matrix44Affine& CopyTransform(KoMathVPU::Matrix44Affine& out) const
    {
        out = transform;
        return out;
    }
    // The same copy under the name the box contact routines call it by.
    KoMathVPU::Matrix44Affine& GetTransform(KoMathVPU::Matrix44Affine& out) const
    {
        return CopyTransform(out);
    }
    // Lane x of the dimension row in all four lanes: a cylinder view's radius.
    KoMathVPU::Vector4& SplatDimension0(KoMathVPU::Vector4& out) const
    {
        out = KoMathVPU::Vector4{dimensions.x, dimensions.x, dimensions.x, dimensions.x};
        return out;
    }
    // Lane y in all four lanes: a cylinder view's half-height.
    KoMathVPU::Vector4& SplatDimension1(KoMathVPU::Vector4& out) const
    {
        out = KoMathVPU::Vector4{dimensions.y, dimensions.y, dimensions.y, dimensions.y};
        return out;
    }
    KoMathVPU::Vector4& GetRadiusSplat(KoMathVPU::Vector4& out) const { return SplatDimension0(out); }
    KoMathVPU::Vector4& GetHalfHeightSplat(KoMathVPU::Vector4& out) const { return SplatDimension1(out); }
    // Dimensions (a.x, a.y, b.z, 0): a cylinder added to a body.
    ShapeInstance* ConstructFromTwoVectors(const KoMathVPU::Matrix44Affine& from, const KoMathVPU::Vector4& a,
                                           const KoMathVPU::Vector4& b)
    {
        transform = from;
        dimensions = KoMathVPU::Vector4{a.x, a.y, b.z, 0.0f};
        return this;
    }
    // Dimensions (a.x, a.y, a.z + b.z, 0): a capsule added to a body.
    ShapeInstance* ConstructWithAddedHeight(const KoMathVPU::Matrix44Affine& from,
                                            const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    {
        transform = from;
        dimensions = KoMathVPU::Vector4{a.x, a.y, a.z + b.z, 0.0f};
        return this;
    }
    // Bounds of a box view (half extents in the dimensions) and of a cylinder view (radius x,
    // half height y, axis the Z row).
    void GetBoxBounds(ko::physics::Aabb& out) const;
    void GetCylinderBounds(ko::physics::Aabb& out) const;
    // The interval of a box view along a unit axis: (c - r, c + r, c - r, c - r).
    KoMathVPU::Vector4 ProjectBoxOntoAxis(const KoMathVPU::Vector4& axis) const;
};
static_assert(sizeof(ShapeInstance) == 80 && alignof(ShapeInstance) == 16);

// A capsule as the pair tests take it: (centre, radius) and (unit axis, inner half-length).
struct alignas(16) CapsuleSegmentForm
{
    KoMathVPU::Vector4 centreRadius;
    KoMathVPU::Vector4 axisHalfLength;

    // (position, lane w of the radius splat) and (axis, lane w of the half-length splat).
    CapsuleSegmentForm* Build(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& axis,
                              const KoMathVPU::Vector4& radiusSplat,
                              const KoMathVPU::Vector4& halfLengthSplat)
    {
        centreRadius = KoMathVPU::Vector4{position.x, position.y, position.z, radiusSplat.w};
        axisHalfLength = KoMathVPU::Vector4{axis.x, axis.y, axis.z, halfLengthSplat.w};
        return this;
    }
    void GetBounds(ko::physics::Aabb& out) const;
};
static_assert(sizeof(CapsuleSegmentForm) == 32);

// The hull block of a hull-typed shape: its bounding box in the hull's frame and the hull record.
using HullGeometryBlock = ko::collision::ConvexHullShape;

// The six shape kinds.
enum class ShapeType : uint32_t
{
    Box = 0,
    Cylinder = 1,
    Sphere = 2,
    Capsule = 3,
    TriangleMesh = 4,
    ConvexHull = 5
};

struct alignas(16) PhysicsShape
{
    // Only a mesh carries triangles: a bit per triangle, so at most this many.
    static constexpr int32_t kMaxMeshTriangles = 192;
    // A new mesh enables 176 triangles (44 batches).
    static constexpr uint64_t kMeshMaskWord2 = 0x0000FFFFFFFFFFFFull;
    static constexpr uint8_t kHullBlockFill = 0xEA;
    // The typed shape pool's kind of box records.
    static constexpr uint32_t kBoxPoolKind = 0;

    // Identity transform, zero dimensions, owner entry -1, the type.
    void Init(uint32_t shapeType);
    void Init(ShapeType shapeType) { Init(uint32_t(shapeType)); }
    void InitBox() { Init(ShapeType::Box); }
    void InitCylinder() { Init(ShapeType::Cylinder); }
    void InitSphere() { Init(ShapeType::Sphere); }
    void InitCapsule() { Init(ShapeType::Capsule); }
    // The hull block filled with 0xEA, the hull centre zero.
    void InitConvexHull();
    // No batches; words 0 and 1 of the enable mask all ones, word 2 its low 48 bits.
    void InitTriangleMesh();
    // The hull block from the hull, the dimensions (w kept) and centre from its vertex box.
    void SetHull(const ko::collision::ConvexHull* hull);
    // A box from the typed shape pool, or null when it has none free.
    static PhysicsShape* AllocateBox(ko::physics::TypedPool& pool);
    // The shape's box in its own pose: per type as its view gives it; a hull's is its centre
    // plus or minus the dimensions in its local frame; false for a mesh, which has none.
    bool GetBounds(ko::physics::Aabb& out) const;

    struct MeshArea
    {
        uint64_t enableMask[3];                       // bit k & 63 of word k >> 6 set: triangle k takes part
        const ko::collision::TriangleBatch4* batches; // back to back, batch i holds triangles 4i..4i+3
        int32_t batchCount;
    };

    KoMathVPU::Matrix44Affine transform; // X axis, Y axis, Z axis, position
    KoMathVPU::Vector4 dimensions;       // meaning by kind: half extents and rounding radius, radius...
    int32_t ownerEntry;                  // the hull tests take it as the hull's sub-index
    uint32_t type;                       // 0 box ... 5 convex hull; any other value collides with nothing
    union
    {
        HullGeometryBlock hull;
        MeshArea mesh;
    } area;
    // A hull's local box centre; its half extents are the dimensions.
    KoMathVPU::Vector4 hullCentre;

    uint32_t Kind() const { return type; }
    uint32_t HullWord() const { return static_cast<uint32_t>(ownerEntry); }
    const HullGeometryBlock* HullBlock() const { return &area.hull; }
    const uint64_t* TriangleMask() const { return area.mesh.enableMask; }
    const ko::collision::TriangleBatch4* Batches() const { return area.mesh.batches; }
    int32_t BatchCount() const { return area.mesh.batchCount; }

    // The box view: the transform and (dimension 0, 1, 2, 3).
    ShapeInstance* GetTransformAndExtents(ShapeInstance* out) const
    {
        out->transform = transform;
        out->dimensions = dimensions;
        return out;
    }
    // The cylinder view: the transform, then radius and half-height in the first two lanes of the
    // dimension row; its lanes z and w keep what they held.
    ShapeInstance* GetTransformAndRadiusHeight(ShapeInstance* out) const
    {
        out->transform = transform;
        out->dimensions.x = dimensions.x;
        out->dimensions.y = dimensions.z;
        return out;
    }
    // The sphere view: (position, radius).
    KoMathVPU::Vector4* GetCentreAndRadius(KoMathVPU::Vector4* out) const
    {
        const KoMathVPU::Vector4& p = transform.rows[3];
        *out = KoMathVPU::Vector4{p.x, p.y, p.z, dimensions.x};
        return out;
    }
    // The capsule view: (position, radius) and (Z axis, half-height less the cap).
    CapsuleSegmentForm* BuildInnerSegmentForm(CapsuleSegmentForm* out) const
    {
        const KoMathVPU::Vector4& p = transform.rows[3];
        const KoMathVPU::Vector4& z = transform.rows[2];
        out->centreRadius = KoMathVPU::Vector4{p.x, p.y, p.z, dimensions.x};
        out->axisHalfLength = KoMathVPU::Vector4{z.x, z.y, z.z, dimensions.z - dimensions.x};
        return out;
    }
    // Builds the view that fits the shape's type (box, cylinder, capsule segment form) into
    // scratch of its own and keeps nothing; other types build none. The two words are not read.
    static void ComputeViewForType(uint32_t, uint32_t, const PhysicsShape& shape);
};
static_assert(offsetof(PhysicsShape, dimensions) == 64 && offsetof(PhysicsShape, ownerEntry) == 80 &&
              offsetof(PhysicsShape, type) == 84 && offsetof(PhysicsShape, area) == 96);

// Sphere view bounds: centre plus or minus radius.
void GetSphereBounds(const KoMathVPU::Vector4& view, ko::physics::Aabb& out);

// The inertia diagonal of a solid shape about its own centre and axes; lanes x, y, z written, w
// kept (the capsule scales all four lanes by the mass).
struct ShapeInertia
{
    static void Box(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& halfExtents,
                    const KoMathVPU::Vector4& mass);
    static void Cylinder(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& r, const KoMathVPU::Vector4& h,
                         const KoMathVPU::Vector4& mass);
    static void Capsule(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& r, const KoMathVPU::Vector4& h,
                        const KoMathVPU::Vector4& mass);
    static void Sphere(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& r, const KoMathVPU::Vector4& mass);
};
