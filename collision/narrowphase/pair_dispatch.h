#pragma once
// The narrow phase's entry: picks the pair test from the kinds of two physics shapes, builds the
// view each test takes, puts the pair in the test's order and runs it (once per triangle batch for
// a mesh). Re-entrant: the views live in the call, and nothing is shared or locked.
#include <cstdint>

#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
// The tests of the pair table. The dispatcher runs over one of these so that tests of the table
// itself can stand recording tests in for the real ones.
struct PairTestTable
{
    TwoViewTest<ShapeInstance, ShapeInstance> boxBox;
    TwoViewTest<ShapeInstance, ShapeInstance> boxCylinder;
    TwoViewTest<Vector4, ShapeInstance> sphereBox;
    TwoViewTest<ShapeInstance, CapsuleSegmentForm> boxCapsule;
    TwoViewTest<ShapeInstance, PhysicsShape> boxHull;
    TwoViewTest<ShapeInstance, ShapeInstance> cylinderCylinder;
    TwoViewTest<Vector4, ShapeInstance> sphereCylinder;
    TwoViewTest<CapsuleSegmentForm, ShapeInstance> capsuleCylinder;
    TwoViewTest<ShapeInstance, PhysicsShape> cylinderHull;
    TwoViewTest<Vector4, Vector4> sphereSphere;
    TwoViewTest<Vector4, CapsuleSegmentForm> sphereCapsule;
    TwoViewTest<Vector4, PhysicsShape> sphereHull;
    TwoViewTest<CapsuleSegmentForm, CapsuleSegmentForm> capsuleCapsule;
    TwoViewTest<CapsuleSegmentForm, PhysicsShape> capsuleHull;
    BatchTest<ShapeInstance> boxTriangleBatch;
    BatchTest<ShapeInstance> cylinderTriangleBatch;
    BatchTest<Vector4> sphereTriangleBatch;
    BatchTest<CapsuleSegmentForm> capsuleTriangleBatch;
    HullBatchTest hullTriangleBatch;
    HullPairTest hullHull;
};

// The real tests.
extern const PairTestTable kPairTests;

// A mesh's enable mask has room for this many batches; a larger count is cut to it.
inline constexpr int32_t kMaxMeshBatches = PhysicsShape::kMaxMeshTriangles / 4;

// Whether mesh triangle `index` takes part: its mask word is non-zero and its bit set. Every walk
// over batch lanes asks this, so an index past the mask (or negative) reads as disabled.
inline bool TriangleEnabled(const uint64_t* enableMask, int32_t index)
{
    if (index < 0 || index >= PhysicsShape::kMaxMeshTriangles)
        return false;
    const uint64_t word = enableMask[index >> 6];
    return word != 0 && ((word >> (index & 63)) & 1u) != 0;
}

// The number of records written to out: 0 when the shapes do not touch, a kind is not one of the
// six (compared unsigned), or shape A is a mesh. Tags are the callers' (tests keep their low 16
// bits); reserved goes only to the hull–mesh test; counter is handed on unchanged.
int32_t VolumePairDispatcher(const PhysicsShape& a, const PhysicsShape& b, uint32_t tag1A, uint32_t tag1B,
                             uint32_t tag2A, uint32_t tag2B, const Vector4* reserved, const Vector4& margin,
                             int32_t* counter, ContactPoint* out, int32_t capacity);

// The same over another table of tests.
int32_t DispatchPair(const PairTestTable& tests, const PhysicsShape& a, const PhysicsShape& b, uint32_t tag1A,
                     uint32_t tag1B, uint32_t tag2A, uint32_t tag2B, const Vector4* reserved,
                     const Vector4& margin, int32_t* counter, ContactPoint* out, int32_t capacity);
} // namespace ko::collision
