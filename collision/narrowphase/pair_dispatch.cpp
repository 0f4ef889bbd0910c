/*
 * Turns a pair of shapes into one call of the matching pair test, or one call per batch of
 * triangles when the second shape is a mesh. The two kinds are checked first, then folded into a
 * single number that a switch maps to a test from the given table. Each case builds the views its
 * test takes in storage local to the dispatcher, then goes through a small adapter that puts views
 * and tags in the test's order. Tests exist for one order of each mixed pair, so the mirrored
 * cells exchange the sides. No state outlives a call apart from what the tests write through the
 * caller's counter and output.
 */
#include "collision/narrowphase/pair_dispatch.h"

#include <algorithm>

namespace ko::collision
{
// Filled by position, so this order has to follow the members of PairTestTable. The compiler
// catches a misplaced entry only where the function types differ: BoxBoxTest and
// CylinderCylinderTest share one type and could trade places unnoticed.
const PairTestTable kPairTests = {
    BoxBoxTest,
    BoxCylinderTest,
    SphereBoxTest,
    BoxCapsuleTest,
    BoxHullTest,
    CylinderCylinderTest,
    SphereCylinderTest,
    CapsuleCylinderTest,
    CylinderHullTest,
    SphereSphereTest,
    SphereCapsuleTest,
    SphereHullTest,
    CapsuleCapsuleTest,
    CapsuleHullTest,
    BoxTriangleBatchTest,
    CylinderTriangleBatchTest,
    SphereTriangleBatchTest,
    CapsuleTriangleBatchTest,
    HullTriangleBatchTest,
    HullHullTest,
};

namespace
{
// The arguments that every cell hands on, still named by the caller's A and B. The adapters below
// decide which side goes first, so nothing in here is exchanged in advance.
struct Call
{
    uint32_t tag1A, tag1B, tag2A, tag2B;
    const Vector4* reserved;
    const Vector4& margin;
    int32_t* counter;
    ContactPoint* out;
    int32_t capacity;
};

// The views, built in the dispatcher's frame for the length of the call.
const ShapeInstance& BoxView(const PhysicsShape& shape, ShapeInstance& storage)
{
    return *shape.GetTransformAndExtents(&storage);
}
// Yields the same type as a box view, but with (radius, half-height) in the first two dimension
// lanes. The type system therefore can't tell a box from a cylinder passed in the wrong place.
const ShapeInstance& CylinderView(const PhysicsShape& shape, ShapeInstance& storage)
{
    return *shape.GetTransformAndRadiusHeight(&storage);
}
const Vector4& SphereView(const PhysicsShape& shape, Vector4& storage)
{
    return *shape.GetCentreAndRadius(&storage);
}
// The segment form holds the centre and radius, then the axis and the half-length without the
// caps. A radius of 0.3 and a full half-height of 0.8 leave an inner half-length of 0.5.
const CapsuleSegmentForm& CapsuleView(const PhysicsShape& shape, CapsuleSegmentForm& storage)
{
    return *shape.BuildInnerSegmentForm(&storage);
}

// First and Second are deduced from the test and from the views alike, so views of different types
// in the wrong order do not compile.
template <class First, class Second>
int32_t Plain(TwoViewTest<First, Second> test, const First& viewOfA, const Second& viewOfB, const Call& c)
{
    return test(viewOfA, viewOfB, c.tag1A, c.tag1B, c.tag2A, c.tag2B, c.margin, c.counter, c.out, c.capacity);
}

// Both tag pairs travel with their shapes, so every record keeps each tag on its own side.
template <class First, class Second>
int32_t Swapped(TwoViewTest<First, Second> test, const First& viewOfB, const Second& viewOfA, const Call& c)
{
    return test(viewOfB, viewOfA, c.tag1B, c.tag1A, c.tag2B, c.tag2A, c.margin, c.counter, c.out, c.capacity);
}

// Every batch of the mesh in order, each into what the earlier ones left. A full output does not
// stop the loop: each test returns 0 once its capacity is below 1.
template <class RunBatch> int32_t EachBatch(const PhysicsShape& mesh, const Call& c, RunBatch run)
{
    // The count comes from the shape and is cut to what the enable mask can cover. Zero or a
    // negative count survives the cut but runs no iteration.
    const int32_t batchCount = std::min(mesh.BatchCount(), kMaxMeshBatches);
    const TriangleBatch4* batches = mesh.Batches();
    int32_t n = 0;
    // A batch has four lanes, so lane 3 of batch 2 is mesh triangle 4 * 2 + 3 = 11, the index its
    // mask bit is looked up by. With capacity 16 and two records per batch, the calls get out + 0,
    // + 2, + 4 and capacities 16, 14, 12. This relies on a test never returning more than the
    // capacity it was given.
    for (int32_t i = 0; i < batchCount; ++i)
        n += run(batches[i], 4 * i, c.out + n, c.capacity - n);
    return n;
}

// A batch test takes the mesh first, though the mesh is the caller's shape B. That is why the B
// tags lead here while the view still belongs to A.
template <class Other>
int32_t Batches(BatchTest<Other> test, const Other& viewOfA, const PhysicsShape& mesh, const Call& c)
{
    return EachBatch(
        mesh, c,
        [&](const TriangleBatch4& batch, int32_t firstTriangle, ContactPoint* out, int32_t capacity)
        {
            // The literal 0 fills the hull word parameter, which has a value only when the other
            // shape is a hull.
            return test(batch, viewOfA, c.tag1B, c.tag1A, mesh.TriangleMask(), firstTriangle, 0, c.tag2B,
                        c.tag2A, c.margin, c.counter, out, capacity);
        });
}

// Numbers the pair table row by row, with A's kind as the row. It is constexpr so that it can
// serve as a case label, and two cases for the same pair would then fail to compile.
constexpr uint32_t Cell(ShapeKind a, ShapeKind b)
{
    return static_cast<uint32_t>(a) * kShapeKindCount + static_cast<uint32_t>(b);
}
} // namespace

int32_t DispatchPair(const PairTestTable& t, const PhysicsShape& a, const PhysicsShape& b, uint32_t tag1A,
                     uint32_t tag1B, uint32_t tag2A, uint32_t tag2B, const Vector4* reserved,
                     const Vector4& margin, int32_t* counter, ContactPoint* out, int32_t capacity)
{
    const uint32_t kindA = a.Kind();
    const uint32_t kindB = b.Kind();
    // Both kinds must be in range before they are folded together. With six kinds, A = 0 and B = 6
    // would otherwise give 0 * 6 + 6 = 6, the cell of A = 1 and B = 0, and run a test on the wrong
    // shapes.
    if (kindA >= kShapeKindCount || kindA == static_cast<uint32_t>(ShapeKind::TriangleMesh) ||
        kindB >= kShapeKindCount)
        return 0;

    const Call c{tag1A, tag1B, tag2A, tag2B, reserved, margin, counter, out, capacity};
    // Each side has its own storage, because a pair of equal kinds needs two views of one type
    // alive at once. A case fills only what it uses. The braces matter for cylinders, whose view
    // leaves the last two dimension lanes unwritten.
    ShapeInstance instanceA{}, instanceB{};
    Vector4 sphereA{}, sphereB{};
    CapsuleSegmentForm capsuleA{}, capsuleB{};

    using K = ShapeKind;
    // The same formula as Cell, applied to the raw kind values.
    switch (kindA * kShapeKindCount + kindB)
    {
    case Cell(K::Box, K::Box):
        return Plain(t.boxBox, BoxView(a, instanceA), BoxView(b, instanceB), c);
    case Cell(K::Box, K::Cylinder):
        return Plain(t.boxCylinder, BoxView(a, instanceA), CylinderView(b, instanceB), c);
    case Cell(K::Box, K::Sphere):
        // The table has a sphere–box test but no box–sphere one, so B's view goes first and
        // Swapped exchanges both tag pairs to match.
        return Swapped(t.sphereBox, SphereView(b, sphereB), BoxView(a, instanceA), c);
    case Cell(K::Box, K::Capsule):
        return Plain(t.boxCapsule, BoxView(a, instanceA), CapsuleView(b, capsuleB), c);
    case Cell(K::Box, K::TriangleMesh):
        return Batches(t.boxTriangleBatch, BoxView(a, instanceA), b, c);
    case Cell(K::Box, K::ConvexHull):
        // A hull has no view to build: its tests take the PhysicsShape itself.
        return Plain(t.boxHull, BoxView(a, instanceA), b, c);

    case Cell(K::Cylinder, K::Box):
        return Swapped(t.boxCylinder, BoxView(b, instanceB), CylinderView(a, instanceA), c);
    case Cell(K::Cylinder, K::Cylinder):
        return Plain(t.cylinderCylinder, CylinderView(a, instanceA), CylinderView(b, instanceB), c);
    case Cell(K::Cylinder, K::Sphere):
        return Swapped(t.sphereCylinder, SphereView(b, sphereB), CylinderView(a, instanceA), c);
    case Cell(K::Cylinder, K::Capsule):
        return Swapped(t.capsuleCylinder, CapsuleView(b, capsuleB), CylinderView(a, instanceA), c);
    case Cell(K::Cylinder, K::TriangleMesh):
        return Batches(t.cylinderTriangleBatch, CylinderView(a, instanceA), b, c);
    case Cell(K::Cylinder, K::ConvexHull):
        return Plain(t.cylinderHull, CylinderView(a, instanceA), b, c);

    case Cell(K::Sphere, K::Box):
        return Plain(t.sphereBox, SphereView(a, sphereA), BoxView(b, instanceB), c);
    case Cell(K::Sphere, K::Cylinder):
        return Plain(t.sphereCylinder, SphereView(a, sphereA), CylinderView(b, instanceB), c);
    case Cell(K::Sphere, K::Sphere):
        return Plain(t.sphereSphere, SphereView(a, sphereA), SphereView(b, sphereB), c);
    case Cell(K::Sphere, K::Capsule):
        return Plain(t.sphereCapsule, SphereView(a, sphereA), CapsuleView(b, capsuleB), c);
    case Cell(K::Sphere, K::TriangleMesh):
        return Batches(t.sphereTriangleBatch, SphereView(a, sphereA), b, c);
    case Cell(K::Sphere, K::ConvexHull):
        return Plain(t.sphereHull, SphereView(a, sphereA), b, c);

    case Cell(K::Capsule, K::Box):
        return Swapped(t.boxCapsule, BoxView(b, instanceB), CapsuleView(a, capsuleA), c);
    case Cell(K::Capsule, K::Cylinder):
        return Plain(t.capsuleCylinder, CapsuleView(a, capsuleA), CylinderView(b, instanceB), c);
    case Cell(K::Capsule, K::Sphere):
        return Swapped(t.sphereCapsule, SphereView(b, sphereB), CapsuleView(a, capsuleA), c);
    case Cell(K::Capsule, K::Capsule):
        return Plain(t.capsuleCapsule, CapsuleView(a, capsuleA), CapsuleView(b, capsuleB), c);
    case Cell(K::Capsule, K::TriangleMesh):
        return Batches(t.capsuleTriangleBatch, CapsuleView(a, capsuleA), b, c);
    case Cell(K::Capsule, K::ConvexHull):
        return Plain(t.capsuleHull, CapsuleView(a, capsuleA), b, c);

    case Cell(K::ConvexHull, K::Box):
        return Swapped(t.boxHull, BoxView(b, instanceB), a, c);
    case Cell(K::ConvexHull, K::Cylinder):
        return Swapped(t.cylinderHull, CylinderView(b, instanceB), a, c);
    case Cell(K::ConvexHull, K::Sphere):
        return Swapped(t.sphereHull, SphereView(b, sphereB), a, c);
    case Cell(K::ConvexHull, K::Capsule):
        return Swapped(t.capsuleHull, CapsuleView(b, capsuleB), a, c);
    case Cell(K::ConvexHull, K::TriangleMesh):
        // Goes to EachBatch directly because the hull test's signature differs from the other
        // batch tests: it needs A's hull word and also takes reserved.
        return EachBatch(b, c,
                         [&](const TriangleBatch4& batch, int32_t firstTriangle, ContactPoint* batchOut,
                             int32_t batchCapacity)
                         {
                             return t.hullTriangleBatch(batch, a, tag1B, tag1A, b.TriangleMask(),
                                                        firstTriangle, a.HullWord(), tag2B, tag2A, margin,
                                                        counter, reserved, batchOut, batchCapacity);
                         });
    case Cell(K::ConvexHull, K::ConvexHull):
        // The two hull words sit between the tag pairs in this signature, so Plain does not fit.
        return t.hullHull(a, b, tag1A, tag1B, a.HullWord(), b.HullWord(), tag2A, tag2B, margin, counter, out,
                          capacity);
    }
    // The cases cover every pair the check at the top lets through. A kind added without its cells
    // would end up here and report no contacts.
    return 0;
}

int32_t VolumePairDispatcher(const PhysicsShape& a, const PhysicsShape& b, uint32_t tag1A, uint32_t tag1B,
                             uint32_t tag2A, uint32_t tag2B, const Vector4* reserved, const Vector4& margin,
                             int32_t* counter, ContactPoint* out, int32_t capacity)
{
    return DispatchPair(kPairTests, a, b, tag1A, tag1B, tag2A, tag2B, reserved, margin, counter, out,
                        capacity);
}
} // namespace ko::collision
