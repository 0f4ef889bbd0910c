/*
 * Holds the parts the volume types share: the table from type id to descriptor, the reset of a
 * volume record, the operation rows for primitives and the dispatch of primitive pairs. A volume
 * gets its behaviour when Init copies a descriptor pointer out of VolumeTypeTable, so
 * InitVolumeTypes must run before volumes are made. Two primitives meet in CollidePrimitives,
 * which picks a routine by both type ids; mixed pairs whose routine expects the other order are
 * swapped and their normal turned round.
 */
#include "collision/volumes/collision_volume.h"

#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/box_volume.h"
#include "collision/volumes/capsule_volume.h"
#include "collision/volumes/cylinder_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/triangle_volume.h"
#include "collision/volumes/volume_math.h"

#include <cstring>
#include <xmmintrin.h>


const VolumeType* VolumeTypeTable[kVolumeTypeCount] = {};

namespace
{
void NegateNormal(Vector4* contact)
{
    contact[0] = Vector4{0.0f, 0.0f, 0.0f, 0.0f} - contact[0];
}
} // namespace

// ---- record helpers ----

void SegmentRecord::Set(const Vector4& from, const Vector4& to)
{
    start = from;
    const Vector4 d = to - from;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Tested on the square, before the root: a length of 0.0003 squares to 9e-8 and counts as a
    // point, 0.001 squares to 1e-6 and gets a direction.
    if (squared > 1.1920928955078125e-07f)
    {
        const float l = __builtin_sqrtf(squared);
        // Reciprocal estimate and one Newton-Raphson step.
        float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(l)));
        // The step squares the relative error: for l = 4 an estimate of 0.2499 becomes 0.2499 *
        // 1.0004 = 0.24999996. The direction is therefore unit only to about float precision.
        y = y * (2.0f - l * y);
        direction = d * y;
        length = Vector4{l, l, l, l};
    }
    else
    {
        direction = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        length = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
}

Aabb Aabb::Union(const Aabb& a, const Aabb& b)
{
    // All four lanes take part, w included. When either operand is NaN these instructions return
    // the second, so a NaN in b survives and one in a is dropped.
    const __m128 lo = _mm_min_ps(KoMathVPU::Load(a.minimum), KoMathVPU::Load(b.minimum));
    const __m128 hi = _mm_max_ps(KoMathVPU::Load(a.maximum), KoMathVPU::Load(b.maximum));
    return Aabb{KoMathVPU::ToVector4(lo), KoMathVPU::ToVector4(hi)};
}

Matrix44 BuildMatrixFromRows(const Vector4& r0, const Vector4& r1, const Vector4& r2, const Vector4& r3)
{
    return Matrix44{{r0, r1, r2, r3}};
}

// Lanes must be positive: a zero lane estimates to infinity, and 0 times infinity in the
// refinement gives NaN. For v = 4, an estimate of 0.49 moves to 0.4997 in the first step.
Vector4 ReciprocalSqrt(const Vector4& v)
{
    const __m128 x = KoMathVPU::Load(v);
    __m128 y = _mm_rsqrt_ps(x);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    for (int step = 0; step < 2; ++step)
    {
        // y + y/2 (1 - v y^2)
        const __m128 e = _mm_sub_ps(one, _mm_mul_ps(x, _mm_mul_ps(y, y)));
        y = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(half, y), e));
    }
    return KoMathVPU::ToVector4(y);
}

void CopyVector4Triple(Vector4* out, const Vector4* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

Vector4 PlacePoint(const Vector4& p, const Matrix44* parent)
{
    if (parent == nullptr)
        return p;
    const Vector4* r = parent->rows;
    // The rows are the parent's axes and position. With rows (1, 0, 0), (0, 0, 1), (0, -1, 0), (0,
    // 0, 10) the point (1, 2, 3) lands on (1, -3, 12). The w of p is ignored here, but kept when
    // there is no parent.
    return (((r[0] * p.x) + (r[1] * p.y)) + (r[2] * p.z)) + r[3];
}

// ---- type table ----

const VolumeType* GetVolumeTypeDescriptor(uint32_t typeId)
{
    // Does not consult VolumeTypeTable, since InitVolumeTypes fills the table from this switch. A
    // new type needs a case here as well as a larger kVolumeTypeCount, or its entry stays null.
    switch (typeId)
    {
    case kVolumeTypeSphere:
        return &SphereVolume::Descriptor;
    case kVolumeTypeCapsule:
        return &CapsuleVolume::Descriptor;
    case kVolumeTypeTriangle:
        return &TriangleVolume::Descriptor;
    case kVolumeTypeBox:
        return &BoxVolume::Descriptor;
    case kVolumeTypeCylinder:
        return &CylinderVolume::Descriptor;
    case kVolumeTypeAggregate:
        return &AggregateVolume::Descriptor;
    default:
        return nullptr;
    }
}

bool InitVolumeTypes()
{
    VolumeTypeTable[0] = nullptr;
    for (uint32_t id = 1; id < kVolumeTypeCount; ++id)
        VolumeTypeTable[id] = GetVolumeTypeDescriptor(id);
    return true;
}

bool ClearVolumeTypes()
{
    // Volumes already built keep their own descriptor pointers and go on working; those
    // initialised afterwards get a null type until InitVolumeTypes runs again.
    for (const VolumeType*& entry : VolumeTypeTable)
        entry = nullptr;
    return true;
}

CollisionVolume& CollisionVolume::Init(uint32_t typeId)
{
    // An unknown id or an unfilled table gives a null type, which GetTypeId reports as
    // kVolumeTypeNone. No failure is returned, so a caller has to check type itself.
    type = typeId < kVolumeTypeCount ? VolumeTypeTable[typeId] : nullptr;
    transform.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    transform.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    transform.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    transform.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    radius = 0.0f;
    group = 0;
    reserved = 0;
    flags = kEnabled;
    return *this;
}

AggregateContents* CollisionVolume::GetAggregateContents() const
{
    // The pointer lies in float storage, so its bytes are copied rather than read through a cast,
    // which would break the aliasing rules. Meaningful only for an aggregate: in other types these
    // bytes are sizes.
    AggregateContents* contents = nullptr;
    std::memcpy(&contents, dimensions, sizeof(contents));
    return contents;
}

void CollisionVolume::SetAggregateContents(AggregateContents* contents)
{
    std::memcpy(dimensions, &contents, sizeof(contents));
}

CollisionVolume* VolumeHandle::SetSphere(float r)
{
    if (volume == nullptr)
        return nullptr;
    return &SphereVolume::Construct(*volume, r);
}

CollisionVolume* VolumeHandle::SetBox(const Vector4& halfExtents)
{
    if (volume == nullptr)
        return nullptr;
    return &BoxVolume::Construct(*volume, halfExtents);
}

CollisionVolume* VolumeHandle::SetBoxExtents(float h0, float h1, float h2)
{
    return SetBox(Vector4{h0, h1, h2, 0.0f});
}

// ---- primitives ----

const PrimitiveOps PrimitiveOpsTable[6] = {
    {nullptr, nullptr, nullptr, nullptr},
    {SphereVolume::GetSupportFeature, SphereVolume::ProjectOntoAxis, SphereVolume::ProjectOntoAxes,
     SphereVolume::NoOperation},
    {CapsuleVolume::GetSupportFeature, CapsuleVolume::ProjectOntoAxis, CapsuleVolume::ProjectOntoAxes,
     CapsuleVolume::NoOperation},
    {TriangleVolume::GetSupportFeature, TriangleVolume::ProjectOntoAxis, TriangleVolume::ProjectOntoAxes,
     TriangleVolume::NoOperation},
    {BoxVolume::GetSupportFeature, BoxVolume::ProjectOntoAxis, BoxVolume::ProjectOntoAxes,
     BoxVolume::NoOperation},
    {CylinderVolume::GetSupportFeature, CylinderVolume::ProjectOntoAxis, CylinderVolume::ProjectOntoAxes,
     CylinderVolume::NoOperation},
};

const PrimitiveOps* GetPrimitiveOps(uint32_t typeId)
{
    // Id 0 yields a row of null functions rather than a null pointer, so testing the result alone
    // does not prove that the operations can be called. The aggregate's id 6 yields null.
    return typeId < 6 ? &PrimitiveOpsTable[typeId] : nullptr;
}

void CollisionPrimitive::InitSphere(const Vector4& c, float r, uint32_t primitiveFlags,
                                    const CollisionVolume* source, uint32_t word)
{
    centre = c;
    radius = r;
    flags = primitiveFlags;
    volume = source;
    userWord = word;
    // With both counts at 0 the axis arrays hold nothing valid; they, the extents and the edge
    // limits keep whatever they held before.
    faceAxisCount = 0;
    edgeAxisCount = 0;
    typeId = kVolumeTypeSphere;
    ops = PrimitiveOpsTable[kVolumeTypeSphere];
}

// ---- pair routines ----

Vector4* CollideBoxTriangle(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                            const CollisionPrimitive* b)
{
    // The arguments are swapped to suit the routine, so its normal runs from b to a and has to be
    // negated. The separation is the same in either order and stays as written.
    CollideTriangleBox(out, contact, b, a);
    NegateNormal(contact);
    return out;
}

Vector4* CollideCylinderConvex(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                               const CollisionPrimitive* b)
{
    return CollideCylinderPrimitive(out, contact, a, b);
}

Vector4* CollideConvexCylinder(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                               const CollisionPrimitive* b)
{
    CollideCylinderPrimitive(out, contact, b, a);
    NegateNormal(contact);
    return out;
}

namespace
{
constexpr PairRoutine S = CollideSphereSphere;
constexpr PairRoutine D = CollideBySeparatingAxes;
constexpr PairRoutine TB = CollideTriangleBox;
constexpr PairRoutine BT = CollideBoxTriangle;
constexpr PairRoutine BB = CollideBoxBox;
constexpr PairRoutine YC = CollideCylinderConvex;
constexpr PairRoutine CY = CollideConvexCylinder;

} // namespace

// Row = first type, column = second type. Row 0 and column 0 are never reached.
#define DOV_PAIR_TABLE_CELLS                                                                          \
    D, D, D, D, D, CY,       /* none */                                                               \
        D, S, D, D, D, CY,   /* sphere */                                                             \
        D, D, D, D, D, CY,   /* capsule */                                                            \
        D, D, D, D, TB, CY,  /* triangle */                                                           \
        D, D, D, BT, BB, CY, /* box */                                                                \
        YC, YC, YC, YC, YC, YC /* cylinder */

namespace
{
// A constant copy from the same macro, so InitPairTable can restore the writable table whatever
// was stored in it.
constexpr PairRoutine kPairTableContents[36] = {DOV_PAIR_TABLE_CELLS};
} // namespace

PairRoutine VolumePairTable[36] = {DOV_PAIR_TABLE_CELLS};
#undef DOV_PAIR_TABLE_CELLS

void InitPairTable()
{
    for (uint32_t i = 0; i < 36; ++i)
        VolumePairTable[i] = kPairTableContents[i];
}

Vector4* CollidePrimitives(Vector4* out, Vector4* contact, const CollisionPrimitive* first,
                           const CollisionPrimitive* second)
{
    // Order matters: triangle then box is 6 * 3 + 4 = 22, CollideTriangleBox, while box then
    // triangle is 27, CollideBoxTriangle. Both ids must be at most 5, as the index is not checked;
    // an aggregate has no row.
    return VolumePairTable[6 * first->typeId + second->typeId](out, contact, first, second);
}
