/*
 * Checks the address helpers, the centred extents, the step parameter setters and that
 * ComputeViewForType leaves its shape alone.
 */
#include "physics/small_accessors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "physics/physics_object.h"
#include "physics/physics_shape.h"

namespace small_accessors_test
{
using namespace ko::physics;
using KoMathVPU::Vector4;

class StepHolder : public PhysicsObject
{
public:
    StepHolder() { InitBase(); }
};

TEST(SmallAccessors, ArrayElements)
{
    alignas(16) static uint8_t bytes[4096];
    // Starting mid-buffer keeps the addresses from negative indices inside the array.
    uint8_t* base = bytes + 2048;
    EXPECT_EQ(ArrayElement4(base, 3), base + 12);
    EXPECT_EQ(ArrayElement2(base, 3), base + 6);
    EXPECT_EQ(ArrayElement2FromSigned8(base, -3), base - 6);
    EXPECT_EQ(ArrayElement4FromSigned8(base, -3), base - 12);
    uint8_t* const holder = base;
    EXPECT_EQ(StoredArrayElement2(&holder, 5), base + 10);
    // The casts pick the overload; a plain int would be ambiguous between int16_t and int8_t.
    EXPECT_EQ(StoredArrayElement256(&holder, int16_t(2)), base + 512);
    EXPECT_EQ(StoredArrayElement256(&holder, int8_t(-1)), base - 256);
    EXPECT_EQ(StoredArrayElement8(&holder, int16_t(-2)), base - 16);
    EXPECT_EQ(StoredArrayElement10(&holder, int16_t(3)), base + 30);
}

TEST(SmallAccessors, ExtentsStepParametersAndViews)
{
    Vector4 extents[2];
    MakeCentredExtents(extents, {2, 4, -6, 1});
    EXPECT_EQ(extents[0].x, -1.0f);
    // A negative size turns the pair round in that lane: the first entry is -0.5 x -6 = 3, the
    // second -3.
    EXPECT_EQ(extents[0].z, 3.0f);
    EXPECT_EQ(extents[1].y, 2.0f);
    EXPECT_EQ(extents[1].w, 0.5f);

    WordPair pair{};
    pair.Set(7, 9);
    EXPECT_EQ(pair.first, 7u);
    EXPECT_EQ(pair.second, 9u);

    StepHolder object;
    // Filled with 9 so that a write outside a setter's own lane shows. Each setter takes the
    // matching lane of its argument, hence 1 and 6.
    object.stepParameters = {9, 9, 9, 9};
    object.SetStepParameterX({1, 2, 3, 4});
    object.SetStepParameterY({5, 6, 7, 8});
    EXPECT_EQ(object.stepParameters.x, 1.0f);
    EXPECT_EQ(object.stepParameters.y, 6.0f);
    EXPECT_EQ(object.stepParameters.z, 9.0f);

    // The view is built and dropped: the shape is left as it was, whatever its type.
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 9u})
    {
        PhysicsShape shape{};
        shape.Init(type);
        shape.dimensions = {1, 2, 3, 4};
        // Types 0, 1 and 3 each build a view; 2, 4 and 9 take the default branch.
        PhysicsShape before = shape;
        PhysicsShape::ComputeViewForType(0, 0, shape);
        EXPECT_EQ(std::memcmp(&before, &shape, sizeof shape), 0) << type;
    }
}
} // namespace small_accessors_test
