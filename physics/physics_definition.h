#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace ko::collision
{
struct ConvexHull;
}

// What adding an object to the physics world reads of its physics definition: the bodies with
// their mass, inertia, pose and shape lists, the main body, the object's local box and the
// chassis box. Read only.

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

struct alignas(16) PhysicsDefinition
{
    const PhysicsBodyDefinition* bodies = nullptr;
    uint32_t bodyCount = 0;
    uint32_t mainBody = 0;
    // The object's local box as centre and half size.
    KoMathVPU::Vector4 boundsCentre;
    KoMathVPU::Vector4 boundsHalfSize;
    KoMathVPU::Vector4 chassisCentre;
    KoMathVPU::Vector4 chassisExtent;
};
