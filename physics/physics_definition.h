#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

namespace ko::collision
{
struct ConvexHull;
}

// What adding an object to the physics world reads of its physics definition: the bodies with
// their mass, inertia, pose and shape lists, the main body, the object's local box and the
// chassis box, the joints. Read only.

// One shape of a body. dimensions by kind: a box's half extents (x, y, z); a sphere's radius
// (x); a cylinder's radius (x) and half height (y); a capsule's radius (x) and half length with
// the caps (y). A hull names its geometry.
struct alignas(16) PhysicsShapeDefinition
{
    KoMathVPU::Matrix44 local;
    KoMathVPU::Vector4 dimensions;
    const ko::collision::ConvexHull* hull = nullptr;
    float extraMargin = 0.0f;
};

struct PhysicsShapeDefinitionList
{
    const PhysicsShapeDefinition* entries = nullptr;
    uint32_t count = 0;
};

struct alignas(16) PhysicsBodyDefinition
{
    KoMathVPU::Matrix44 pose;
    KoMathVPU::Vector4 localInverseInertia;
    float mass = 0.0f;
    // Set: the body's shapes do not collide with the object their group names (flag 32 off).
    uint32_t noGroupCollision = 0;
    PhysicsShapeDefinitionList boxes;
    PhysicsShapeDefinitionList spheres;
    PhysicsShapeDefinitionList cylinders;
    PhysicsShapeDefinitionList capsules;
    PhysicsShapeDefinitionList hulls;
};

// One joint between two bodies of the definition (indices into its body list): its pool kind and
// the points or directions its set-up takes (two points for struts, two directions for axis
// pairs, an anchor and an axis for anchor joints).
struct alignas(16) PhysicsJointDefinition
{
    KoMathVPU::Vector4 first;
    KoMathVPU::Vector4 second;
    uint32_t kind = 0;
    uint32_t bodyA = 0;
    uint32_t bodyB = 0;
    int32_t id = -1;
};

struct PhysicsJointDefinitionList
{
    const PhysicsJointDefinition* entries = nullptr;
    uint32_t count = 0;
};

struct alignas(16) PhysicsDefinition
{
    // A description may also be the definition of the world object its body belongs to (a
    // helicopter's stage model is both): these words are the object's own (its part count and
    // part list, its keyed records), which the world reads and the physics never does.
    uint32_t objectWords[8] = {};
    const PhysicsBodyDefinition* bodies = nullptr;
    uint32_t bodyCount = 0;
    uint32_t mainBody = 0;
    // The object's local box as centre and half size.
    KoMathVPU::Vector4 boundsCentre;
    KoMathVPU::Vector4 boundsHalfSize;
    KoMathVPU::Vector4 chassisCentre;
    KoMathVPU::Vector4 chassisExtent;
    // Joints of the first pool, then of the second.
    PhysicsJointDefinitionList joints[2];
};
static_assert(offsetof(PhysicsDefinition, bodies) == 32);
