/*
 * Prepares collision shapes of six kinds and works out their axis-aligned boxes and the inertia
 * diagonals of four of them. An Init call must come first, as it sets the type that GetBounds
 * switches on; dimensions are filled in afterwards, for a hull by SetHull. GetBounds turns the
 * shape into the view for its type, and that view's routine reduces it to a centre and half
 * extents for CentredBox. The inertia functions stand apart and work only from the sizes and mass
 * passed in.
 */
#include "physics/physics_shape.h"

#include <cmath>
#include <cstring>

#include "physics/physics_storage.h"

using ko::physics::Aabb;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;

namespace
{
inline void CentredBox(Aabb& out, const Vector4& centre, const Vector4& extent)
{
    out.minimum = ToVector4(_mm_sub_ps(Load(centre), Load(extent)));
    out.maximum = ToVector4(_mm_add_ps(Load(centre), Load(extent)));
}

// 1/3 and 1/12 as refined reciprocals, as the start-up constants are made.
inline float ShapeThird()
{
    // A refined estimate may differ from 1.0f / 3.0f in its last bits, so putting in the literal
    // could shift the inertias slightly.
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(3.0f)));
}
inline float ShapeTwelfth()
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(12.0f)));
}
} // namespace

// Leaves the area union and hullCentre untouched, which is why hulls and meshes have Init
// functions of their own.
void PhysicsShape::Init(uint32_t shapeType)
{
    transform.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    transform.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    transform.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    transform.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    dimensions = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    ownerEntry = -1;
    type = shapeType;
}

void PhysicsShape::InitConvexHull()
{
    Init(ShapeType::ConvexHull);
    // The fill is no usable hull, so SetHull must run before the block is read. Bounds taken
    // earlier are a point at the origin, because the centre and dimensions are zero.
    std::memset(static_cast<void*>(&area.hull), kHullBlockFill, sizeof area.hull);
    hullCentre = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void PhysicsShape::InitTriangleMesh()
{
    Init(ShapeType::TriangleMesh);
    area.mesh.batches = nullptr;
    area.mesh.batchCount = 0;
    area.mesh.enableMask[0] = ~0ull;
    area.mesh.enableMask[1] = ~0ull;
    area.mesh.enableMask[2] = kMeshMaskWord2;
}

void PhysicsShape::SetHull(const ko::collision::ConvexHull* hull)
{
    // Must come first: the half extents and centre below are read from the block it fills. The
    // type is not set here, so the shape must already be a convex hull.
    ko::collision::ConvexHullShape::InitFromHull(&area.hull, hull);
    const Vector4& half = area.hull.halfExtents;
    dimensions = Vector4{half.x, half.y, half.z, dimensions.w};
    hullCentre = area.hull.centre;
}

PhysicsShape* PhysicsShape::AllocateBox(ko::physics::TypedPool& pool)
{
    void* record = nullptr;
    if (!pool.Acquire(kBoxPoolKind, &record, nullptr))
        return nullptr;
    auto* shape = static_cast<PhysicsShape*>(record);
    // A pool record may hold old contents, so it is reset before it is handed out. The box has
    // zero size until the caller sets its dimensions.
    shape->InitBox();
    return shape;
}

bool PhysicsShape::GetBounds(Aabb& out) const
{
    // Zeroed because the cylinder view writes only two lanes of the dimension row.
    ShapeInstance view{};
    switch (ShapeType(type))
    {
    case ShapeType::Box:
        GetTransformAndExtents(&view)->GetBoxBounds(out);
        return true;
    case ShapeType::Cylinder:
        GetTransformAndRadiusHeight(&view)->GetCylinderBounds(out);
        return true;
    case ShapeType::Sphere:
    {
        Vector4 sphere{};
        GetSphereBounds(*GetCentreAndRadius(&sphere), out);
        return true;
    }
    case ShapeType::Capsule:
    {
        CapsuleSegmentForm form{};
        BuildInnerSegmentForm(&form)->GetBounds(out);
        return true;
    }
    case ShapeType::ConvexHull:
        // The shape's transform is not applied here, unlike in the cases above; a caller that
        // wants world bounds must apply it.
        CentredBox(out, hullCentre, dimensions);
        return true;
    default:
        // Meshes and unknown type values end here with out unwritten, so the result must be
        // checked before the box is used.
        return false;
    }
}

void ShapeInstance::GetBoxBounds(Aabb& out) const
{
    const Vector4* r = transform.rows;
    Vector4 e{};
    float* lanes = &e.x;
    // Sums how far each box axis reaches along world axis i. Half extents (2, 1, 1) turned a
    // quarter about z, with rows (0, 1, 0) and (-1, 0, 0), give (1, 2, 1).
    for (int i = 0; i < 3; ++i)
        lanes[i] = std::fabs(dimensions.x * (&r[0].x)[i]) + std::fabs(dimensions.y * (&r[1].x)[i]) +
                   std::fabs(dimensions.z * (&r[2].x)[i]);
    CentredBox(out, r[3], e);
}

void ShapeInstance::GetCylinderBounds(Aabb& out) const
{
    const Vector4& a = transform.rows[2];
    const float r = dimensions.x;
    const float h = dimensions.y;
    Vector4 e{};
    float* lanes = &e.x;
    for (int i = 0; i < 3; ++i)
    {
        const float ai = (&a.x)[i];
        // The axis adds h x |ai| and the round end r x sqrt(1 - ai x ai). With r = 1, h = 3 and
        // axis (0.6, 0, 0.8), x is 1.8 + 0.8 = 2.6. The inner fabs keeps an axis rounded slightly
        // above unit length from giving the root of a negative number.
        lanes[i] = h * std::fabs(ai) + r * std::sqrt(std::fabs(1.0f - ai * ai));
    }
    CentredBox(out, transform.rows[3], e);
}

Vector4 ShapeInstance::ProjectBoxOntoAxis(const Vector4& axis) const
{
    const __m128 l = Load(axis);
    const float c = _mm_cvtss_f32(KoMathVPU::Dot3(Load(transform.rows[3]), l));
    const float r = std::fabs(dimensions.x * _mm_cvtss_f32(KoMathVPU::Dot3(Load(transform.rows[0]), l))) +
                    std::fabs(dimensions.y * _mm_cvtss_f32(KoMathVPU::Dot3(Load(transform.rows[1]), l))) +
                    std::fabs(dimensions.z * _mm_cvtss_f32(KoMathVPU::Dot3(Load(transform.rows[2]), l)));
    // A centre at 5 along the axis with a reach of 2 gives (3, 7, 3, 3).
    return Vector4{c - r, c + r, c - r, c - r};
}

void CapsuleSegmentForm::GetBounds(Aabb& out) const
{
    const float radius = centreRadius.w;
    const float half = axisHalfLength.w;
    // The half-length excludes the caps, so the radius is added on each axis. A shape with radius
    // 1 and half-height 3 has an inner half-length of 2 and reaches 2 + 1 = 3 along its axis, 1
    // across it.
    const Vector4 e = {std::fabs(axisHalfLength.x) * half + radius,
                       std::fabs(axisHalfLength.y) * half + radius,
                       std::fabs(axisHalfLength.z) * half + radius, 0.0f};
    CentredBox(out, Vector4{centreRadius.x, centreRadius.y, centreRadius.z, 0.0f}, e);
}

void GetSphereBounds(const Vector4& view, Aabb& out)
{
    // Clears w, which holds the radius in the view, so that it does not end up in the box's w
    // lanes.
    const Vector4 centre = {view.x, view.y, view.z, 0.0f};
    CentredBox(out, centre, Vector4{view.w, view.w, view.w, 0.0f});
}

void ShapeInertia::Box(Vector4& out, const Vector4& halfExtents, const Vector4& mass)
{
    // Half extents make the factor 1/3 where full sizes would need 1/12. Mass 3 with half extents
    // (1, 2, 3) gives about (13, 10, 5).
    const float m3 = mass.x * ShapeThird();
    const float x2 = halfExtents.x * halfExtents.x;
    const float y2 = halfExtents.y * halfExtents.y;
    const float z2 = halfExtents.z * halfExtents.z;
    out = Vector4{m3 * (y2 + z2), m3 * (x2 + z2), m3 * (x2 + y2), out.w};
}

void ShapeInertia::Cylinder(Vector4& out, const Vector4& r, const Vector4& h, const Vector4& mass)
{
    // The formula takes the full height, while h is half of it. The cylinder's axis is z, so x and
    // y share one value: mass 12, r = 1 and h = 1 give about 7, 7 and 6.
    const float twoH = 2.0f * h.x;
    const float perpendicular = mass.x * ShapeTwelfth() * (twoH * twoH + 3.0f * r.x * r.x);
    out = Vector4{perpendicular, perpendicular, 0.5f * mass.x * r.x * r.x, out.w};
}

void ShapeInertia::Capsule(Vector4& out, const Vector4& r, const Vector4& h, const Vector4& mass)
{
    const float rr = r.x;
    const float hh = h.x;
    const float perpendicular =
        (hh * hh * hh + 4.0f * rr * hh * hh + 0.75f * rr * rr * hh + 1.6f * rr * rr * rr) /
        (3.0f * hh + 4.0f * rr);
    const Vector4 formed = {perpendicular, perpendicular, 0.4f * rr * rr, out.w};
    // Multiplies lane by lane, so mass must be filled in all four lanes, and w is scaled too; the
    // other three functions read only mass.x and keep w.
    out = ToVector4(_mm_mul_ps(Load(formed), Load(mass)));
}

void ShapeInertia::Sphere(Vector4& out, const Vector4& r, const Vector4& mass)
{
    // Mass 5 and radius 2 give 0.4 x 5 x 4 = 8 about each axis.
    const float i = 0.4f * mass.x * r.x * r.x;
    out = Vector4{i, i, i, out.w};
}
