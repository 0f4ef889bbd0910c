#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

// The collision library's shared record: every solid is one fixed-size CollisionVolume whose
// behaviour comes from its type's descriptor. Descriptors, the primitive operation rows and the
// pair table are constants; the type table is filled once at start-up and only read after.

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct CollisionVolume;
struct CollisionPrimitive;
struct CoreShapeResult;
struct SegmentHit;
class AggregateContents;

enum VolumeTypeId : uint32_t
{
    kVolumeTypeNone = 0,
    kVolumeTypeSphere = 1,
    kVolumeTypeCapsule = 2,
    kVolumeTypeTriangle = 3,
    kVolumeTypeBox = 4,
    kVolumeTypeCylinder = 5,
    kVolumeTypeAggregate = 6,
};
constexpr uint32_t kVolumeTypeCount = 7;

// Start and direction of one edge of a core shape or support feature.
struct alignas(16) SegmentRecord
{
    Vector4 start;
    Vector4 direction;
    Vector4 side;
    Vector4 length; // in all four lanes

    // Start, unit direction and length; a segment of squared length at most 2^-23 gets a zero
    // direction and length instead of a division by (nearly) zero. Side is left alone.
    void Set(const Vector4& from, const Vector4& to);
};

struct alignas(16) CoreShapeResult
{
    static constexpr uint32_t kMaxEdges = 8;
    uint32_t featureId;
    SegmentRecord edges[kMaxEdges];
    Vector4 normal;
    Vector4 point;
    uint32_t edgeCount; // 0 point, 1 segment, 3 triangle, 4 box face, 8 cylinder cap
};

struct alignas(16) SegmentHit
{
    const CollisionVolume* volume;
    Vector4 point;
    Vector4 normal;
    Vector4 detail;
    float fraction;
};

struct Aabb
{
    Vector4 minimum;
    Vector4 maximum;

    static Aabb Union(const Aabb& a, const Aabb& b);
};

// A fraction held as numerator and denominator, so two can be compared without dividing.
// IsNearer(a, b) is a.denominator * b.numerator < b.denominator * a.numerator: true when b lies
// before a (with positive denominators), so a running best `a` is replaced by `b`.
struct HitFraction
{
    float numerator;
    float denominator;

    static bool IsNearer(const HitFraction& a, const HitFraction& b)
    {
        return a.denominator * b.numerator < b.denominator * a.numerator;
    }
};

// ---- the type descriptor ----

struct VolumeType
{
    using GetBoundingBoxFn = bool (*)(const CollisionVolume* volume, const Matrix44* parent, uint32_t flag,
                                      Vector4* box);
    using GetBoundingExtentFn = void (*)(const CollisionVolume* volume, Vector4* extent);
    using IsValidFn = bool (*)(const CollisionVolume* volume, uint32_t a, uint32_t b);
    using GetCoreShapeFn = bool (*)(const CollisionVolume* volume, uint32_t a, uint32_t b,
                                    CoreShapeResult* core);
    using BuildPrimitiveFn = bool (*)(const CollisionVolume* volume, CollisionPrimitive* primitive,
                                      const Matrix44* parent);
    using IntersectSegmentFn = bool (*)(const CollisionVolume* volume, const Vector4& start,
                                        const Vector4& end, const Matrix44* parent, SegmentHit* hit,
                                        float inflate);
    using ReleaseFn = void (*)(CollisionVolume* volume);

    uint32_t typeId;
    GetBoundingBoxFn GetBoundingBox;
    GetBoundingExtentFn GetBoundingExtent;
    IsValidFn IsValid; // null for the aggregate
    GetCoreShapeFn GetCoreShape;
    BuildPrimitiveFn BuildPrimitive;
    IntersectSegmentFn IntersectSegment; // null for the aggregate
    ReleaseFn Release;
    const char* name;
    uint32_t reserved;
};

// Entry 0 is null; entries 1 to 6 point at the six descriptors once InitVolumeTypes has run.
extern const VolumeType* VolumeTypeTable[kVolumeTypeCount];

bool InitVolumeTypes();
bool ClearVolumeTypes();

// The constant descriptor of a type id (1 to 6), whether or not the table is filled; null else.
const VolumeType* GetVolumeTypeDescriptor(uint32_t typeId);

// ---- the volume record ----

struct alignas(16) CollisionVolume
{
    Matrix44 transform;
    const VolumeType* type;
    // Type-dependent. An aggregate keeps the pointer to its contents in elements 0 and 1 (the
    // pointer is 8 bytes wide here); its stored form is a 32-bit arena reference in element 0.
    float dimensions[3];
    float radius;
    uint32_t group;
    uint32_t reserved; // read by no operation
    uint32_t flags;    // bit 0: enabled

    static constexpr uint32_t kEnabled = 1;

    // Identity axes, a zero position row (w 0 too), radius, group and reserved 0, flags 1, the
    // type from the table; dimensions are left as they were.
    CollisionVolume& Init(uint32_t typeId);
    uint32_t GetFlags() const { return flags; }
    uint32_t GetTypeId() const { return type != nullptr ? type->typeId : kVolumeTypeNone; }
    // Twice the first dimension in every lane: a capsule's full core length, a box's full width.
    void GetFullLength(Vector4* out) const { *out = KoMathVPU::Vector4Splat(2.0f * dimensions[0]); }

    AggregateContents* GetAggregateContents() const;
    void SetAggregateContents(AggregateContents* contents);
};
static_assert(offsetof(CollisionVolume, type) == 64);
static_assert(offsetof(CollisionVolume, dimensions) % 8 == 0, "an aggregate keeps a pointer there");
static_assert(sizeof(CollisionVolume) <= 128, "a volume must fit the 128-byte image and store slot");

// The 128 bytes a volume travels in: the record, then room nobody reads.
struct alignas(16) VolumeImage
{
    CollisionVolume volume;
    uint8_t spare[128 - sizeof(CollisionVolume)];
};
static_assert(sizeof(VolumeImage) == 128);

// An entity's pointer to its volume, which may be null.
struct VolumeHandle
{
    CollisionVolume* volume = nullptr;

    // Reshape the held volume as a sphere or a box (half extents in the first three lanes); null
    // and nothing written when the handle is empty.
    CollisionVolume* SetSphere(float radius);
    CollisionVolume* SetBox(const Vector4& halfExtents);
    CollisionVolume* SetBoxExtents(float h0, float h1, float h2);
};

// ---- primitives ----

struct PrimitiveOps
{
    using GetSupportFeatureFn = void (*)(const CollisionPrimitive* primitive, uint32_t side,
                                         const Vector4& direction, CoreShapeResult* feature);
    using ProjectOntoAxisFn = void (*)(const CollisionPrimitive* primitive, const Vector4& axis,
                                       Vector4* interval);
    // Each entry of intervals is three vectors; the third is not written.
    using ProjectOntoAxesFn = void (*)(const CollisionPrimitive* primitive, const Vector4* axes,
                                       uint32_t count, Vector4* intervals);
    using NoOperationFn = void (*)(const CollisionPrimitive* primitive);

    GetSupportFeatureFn GetSupportFeature;
    ProjectOntoAxisFn ProjectOntoAxis;
    ProjectOntoAxesFn ProjectOntoAxes;
    NoOperationFn NoOperation;
};

// Rows 0 to 5 by type id; row 0 is all null and the aggregate has no row.
extern const PrimitiveOps PrimitiveOpsTable[6];
const PrimitiveOps* GetPrimitiveOps(uint32_t typeId);

struct alignas(16) CollisionPrimitive
{
    Vector4 centre;
    Vector4 faceAxes[3];
    Vector4 edgeAxes[3];
    Vector4 extents;
    float radius;
    const CollisionVolume* volume;
    uint32_t userWord;
    uint8_t faceAxisCount;
    uint8_t edgeAxisCount;
    uint32_t typeId;
    uint32_t flags;
    float edgeLimits[3];
    PrimitiveOps ops;

    void SetCentre(const Vector4& c) { centre = c; }
    void SetFaceAxis(uint32_t k, const Vector4& axis) { faceAxes[k] = axis; }
    void SetEdgeAxis(uint32_t k, const Vector4& axis) { edgeAxes[k] = axis; }
    const Vector4& GetExtents() const { return extents; }
    void SetExtents(const Vector4& e) { extents = e; }
    Vector4 GetExtentSplat(uint32_t k) const
    {
        const float e = (&extents.x)[k];
        return Vector4{e, e, e, e};
    }
    Vector4 GetCentre() const { return centre; }

    void InitSphere(const Vector4& c, float r, uint32_t primitiveFlags, const CollisionVolume* source,
                    uint32_t word);
    // Direct builders of the other convex types, with the same fields their BuildPrimitive writes
    // but the caller's volume and user word.
    void InitBox(const Vector4& c, const Vector4& axis0, const Vector4& axis1, const Vector4& axis2,
                 const Vector4& halfExtents, const float& r, uint32_t primitiveFlags,
                 const CollisionVolume* source, uint32_t word);
    void InitCapsule(const Vector4& c, float r, const Vector4& axis, float halfLength,
                     uint32_t primitiveFlags, const CollisionVolume* source, uint32_t word);
    void InitCylinder(const Vector4& c, float capRadius, const Vector4& axis, float halfHeight,
                      float rounding, uint32_t primitiveFlags, const CollisionVolume* source, uint32_t word,
                      const Vector4& secondAxis, const Vector4& thirdAxis);
    void InitTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2, const Vector4& normal,
                      uint32_t primitiveFlags, const CollisionVolume* source, uint32_t word);
};

// ---- the pair table ----

// (out, contact, first, second) -> out: the signed separation of the cores in all four lanes;
// contact[0] gets the unit normal from the first primitive toward the second.
using PairRoutine = Vector4* (*)(Vector4* out, Vector4* contact, const CollisionPrimitive* first,
                                 const CollisionPrimitive* second);

Vector4* CollideSphereSphere(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                             const CollisionPrimitive* b);
Vector4* CollideBySeparatingAxes(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                                 const CollisionPrimitive* b);
Vector4* CollideTriangleBox(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                            const CollisionPrimitive* b);
Vector4* CollideBoxTriangle(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                            const CollisionPrimitive* b);
Vector4* CollideBoxBox(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                       const CollisionPrimitive* b);
Vector4* CollideCylinderPrimitive(Vector4* out, Vector4* contact, const CollisionPrimitive* cylinder,
                                  const CollisionPrimitive* other);
Vector4* CollideCylinderConvex(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                               const CollisionPrimitive* b);
Vector4* CollideConvexCylinder(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                               const CollisionPrimitive* b);

// 6 x first typeId + second typeId. Filled statically; InitPairTable writes the same contents
// again at start-up, before any job reads it.
extern PairRoutine VolumePairTable[36];
void InitPairTable();
Vector4* CollidePrimitives(Vector4* out, Vector4* contact, const CollisionPrimitive* first,
                           const CollisionPrimitive* second);

// ---- small helpers ----

Matrix44 BuildMatrixFromRows(const Vector4& r0, const Vector4& r1, const Vector4& r2, const Vector4& r3);
// Per lane 1/sqrt(v): the estimate refined by two Newton-Raphson steps.
Vector4 ReciprocalSqrt(const Vector4& v);
void CopyVector4Triple(Vector4* out, const Vector4* in);
// x*P0 + y*P1 + z*P2 + P3; the point itself when there is no parent.
Vector4 PlacePoint(const Vector4& point, const Matrix44* parent);
