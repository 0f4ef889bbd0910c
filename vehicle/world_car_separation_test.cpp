/*
 * Drives the separation with made-up cars whose callbacks read and move plain arrays, so each
 * result can be worked out by hand. The boxes are axis-aligned, which makes an overlap the sum of
 * two half extents less the distance between the centres. The tests cover the gate and the four
 * passes, the pairs that must stay put, and the choice of push axis.
 */
#include "vehicle/world_car_separation.h"

#include <gtest/gtest.h>

using KoMathVPU::Vector4;

namespace car_separation_test
{
struct Cars
{
    Vector4 position[8] = {};
    Vector4 half{2.7f, 0.7f, 2.0f, 0.0f};
    bool owned[8] = {true, true, true, true, false, false, false, false};
    bool countdown[8] = {};
    int moves = 0;

    SeparationCars Interface()
    {
        SeparationCars c;
        // The callbacks get this object back as their context, so it must outlive the returned
        // interface.
        c.context = this;
        c.isOwned = [](void* self, int32_t car) { return static_cast<Cars*>(self)->owned[car]; };
        c.hasCountdown = [](void* self, int32_t car) { return static_cast<Cars*>(self)->countdown[car]; };
        c.mainBodyPosition = [](void* self, int32_t car) { return static_cast<Cars*>(self)->position[car]; };
        c.box = [](void* self, int32_t car)
        {
            Cars& cars = *static_cast<Cars*>(self);
            SeparationBox b;
            b.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
            b.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
            b.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
            b.centre = cars.position[car];
            b.halfExtents = cars.half;
            return b;
        };
        c.move = [](void* self, int32_t car, const Vector4& offset)
        {
            Cars& cars = *static_cast<Cars*>(self);
            cars.position[car].x += offset.x;
            cars.position[car].y += offset.y;
            cars.position[car].z += offset.z;
            // Counted per car, so one pushed pair adds 2.
            ++cars.moves;
        };
        return c;
    }
};
} // namespace car_separation_test

using car_separation_test::Cars;

TEST(CarSeparation, OverlapOfPointFourAlongTheRightAxisEndsPointFourFourApart)
{
    Cars cars;
    cars.position[1] = Vector4{5.0f, 0.0f, 0.0f, 1.0f};
    // Cars 2 and 3 are owned and registered too, so they are parked out of reach.
    cars.position[2] = Vector4{100.0f, 0.0f, 0.0f, 1.0f};
    cars.position[3] = Vector4{-100.0f, 0.0f, 0.0f, 1.0f};
    CarSeparation separation;
    const SeparationCars access = cars.Interface();

    // Nobody was pushed last time and no countdown runs: the pair is not examined.
    separation.SeparateCars(access, 0x0F);
    EXPECT_EQ(cars.moves, 0);

    cars.countdown[1] = true;
    separation.SeparateCars(access, 0x0F);
    // The overlap is 5.4 - 5 = 0.4, and each car moves 0.5 x 1.1 x 0.4 = 0.22. They end 5.44
    // apart, so the later passes find nothing to push.
    EXPECT_NEAR(cars.position[0].x, -0.22f, 1e-4f);
    EXPECT_NEAR(cars.position[1].x, 5.22f, 1e-4f);
    EXPECT_EQ(cars.position[0].z, 0.0f);
    EXPECT_EQ(cars.moves, 2);
    // Pushed in the first pass only: the fourth pass's flags are what carries over.
    EXPECT_EQ(separation.separatedLast[0], 0);
    EXPECT_EQ(separation.separatedLast[1], 0);
}

TEST(CarSeparation, FarCarsUnregisteredOrUnownedAreNeverPushed)
{
    Cars cars;
    // Boxes 8 wide overlap by 2 at a distance of 6, so it is the distance limit that leaves cars 0
    // and 1 alone: 36 is not below 36.
    cars.half = Vector4{4.0f, 1.0f, 4.0f, 0.0f};
    cars.countdown[0] = cars.countdown[1] = cars.countdown[4] = true;
    cars.position[1] = Vector4{6.0f, 0.0f, 0.0f, 1.0f}; // exactly 6 m
    cars.position[2] = Vector4{200.0f, 0.0f, 0.0f, 1.0f};
    cars.position[3] = Vector4{-200.0f, 0.0f, 0.0f, 1.0f};
    cars.position[4] = Vector4{1.0f, 0.0f, 0.0f, 1.0f}; // overlapping car 0, but unowned
    CarSeparation separation;
    separation.SeparateCars(cars.Interface(), 0xFF);
    EXPECT_EQ(cars.moves, 0);

    // Close enough, but car 1 is not registered.
    cars.position[1] = Vector4{5.0f, 0.0f, 0.0f, 1.0f};
    // 0xFD clears bit 1, car 1's; both countdowns still run, so the mask is what stops the pair.
    separation.SeparateCars(cars.Interface(), 0xFD);
    EXPECT_EQ(cars.moves, 0);
}

TEST(CarSeparation, BoxSeparationTakesTheShallowerHorizontalAxisTowardsB)
{
    SeparationBox a{};
    a.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    a.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    a.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    a.halfExtents = Vector4{1.0f, 1.0f, 2.0f, 0.0f};
    SeparationBox b = a;
    // B ahead of A by 3.5 and beside it by 0.5: forward overlap 0.5, right overlap 1.5.
    b.centre = Vector4{-0.5f, 0.0f, 3.5f, 0.0f};
    Vector4 s = BoxSeparation(a, b);
    EXPECT_NEAR(s.x, 0.0f, 1e-6f);
    EXPECT_NEAR(s.z, 0.5f, 1e-6f);
    // Behind A the push points backwards.
    b.centre = Vector4{0.0f, 0.0f, -3.5f, 0.0f};
    s = BoxSeparation(a, b);
    // The overlaps are 2 on right and 0.5 on forward, so forward wins again.
    EXPECT_NEAR(s.z, -0.5f, 1e-6f);
    // Apart on one axis: no push.
    b.centre = Vector4{2.5f, 0.0f, 0.0f, 0.0f};
    s = BoxSeparation(a, b);
    EXPECT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.z, 0.0f);
}
