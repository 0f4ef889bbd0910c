#include "physics/small_accessors.h"

#include "physics/physics_shape.h"

void PhysicsShape::ComputeViewForType(uint32_t, uint32_t, const PhysicsShape& shape)
{
    // The view goes to scratch of this call only, as its callers expect nothing back.
    struct alignas(16) Scratch
    {
        ShapeInstance instance;
        CapsuleSegmentForm segment;
        KoMathVPU::Matrix44Affine frame;
    } scratch;
    switch (shape.type)
    {
    case 0:
        shape.GetTransformAndExtents(&scratch.instance);
        break;
    case 1:
        shape.GetTransformAndRadiusHeight(&scratch.instance);
        break;
    case 3:
        shape.BuildInnerSegmentForm(&scratch.segment);
        scratch.frame = shape.transform;
        break;
    default:
        break;
    }
    (void)scratch;
}
