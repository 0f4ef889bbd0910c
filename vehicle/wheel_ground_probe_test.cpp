// The wheel ground probe against a tiny triangle cache.
#include "vehicle/physics_object_classes.h"

#include "collision/queries/triangle_batch4.h"
#include "physics/physics_shape.h"
#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

namespace
{
using KoMathVPU::Vector4;

// Lane k of the batch is the triangle (a, b, c); its front faces up when a, b, c turn clockwise
// seen from above.
void SetProbeTriangle(ko::collision::TriangleBatch4& batch, int lane, const Vector4& a, const Vector4& b,
                      const Vector4& c, uint32_t word)
{
    const Vector4* corners[3] = {&a, &b, &c};
    for (int corner = 0; corner < 3; ++corner)
    {
        (&batch.coordinates[3 * corner].x)[lane] = corners[corner]->x;
        (&batch.coordinates[3 * corner + 1].x)[lane] = corners[corner]->y;
        (&batch.coordinates[3 * corner + 2].x)[lane] = corners[corner]->z;
    }
    (&batch.presence.x)[lane] = KoMathVPU::Vector4Splat(~0u).x;
    batch.words[lane] = word;
}

// A ground square at height h under the wheel at x = 1 or x = -1 (two triangles each).
void SetGround(ko::collision::TriangleBatch4& batch, int firstLane, float x, float h, uint32_t word)
{
    const Vector4 p00{x - 1.0f, h, -1.0f, 0.0f}, p01{x - 1.0f, h, 1.0f, 0.0f};
    const Vector4 p10{x + 1.0f, h, -1.0f, 0.0f}, p11{x + 1.0f, h, 1.0f, 0.0f};
    SetProbeTriangle(batch, firstLane, p00, p01, p11, word);
    SetProbeTriangle(batch, firstLane + 1, p00, p11, p10, word);
}

struct ProbeCar : DrivingTestCar
{
    PhysicsShape wheelShapes[4];
    PhysicsShape mesh;
    alignas(16) ko::collision::TriangleBatch4 batches[2] = {};

    ProbeCar()
    {
        parts.chassis.axisX = Vector4{1, 0, 0, 0};
        parts.chassis.axisY = Vector4{0, 1, 0, 0};
        parts.chassis.axisZ = Vector4{0, 0, 1, 0};
        parts.chassis.position = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        const float x[4] = {1.0f, -1.0f, 1.0f, -1.0f};
        for (int i = 0; i < 4; ++i)
        {
            wheelShapes[i].InitCylinder();
            wheelShapes[i].dimensions = Vector4{0.3f, 0.1f, 0.0f, 0.0f};
            car->wheels[i].shape = &wheelShapes[i];
            // Wheels 2 and 3 sit behind the ground squares, over nothing.
            car->wheels[i].restPosition = Vector4{x[i], 0.0f, i < 2 ? 0.0f : -5.0f, 0.0f};
            car->suspensionTravel[i] = 0.5f;
        }
        mesh.InitTriangleMesh();
        mesh.area.mesh.batches = batches;
        mesh.area.mesh.batchCount = 2;
        car->meshShape = &mesh;
    }
};
} // namespace

TEST(WheelGroundProbeTest, NearestHitWithinTheSegment)
{
    // L = travel 0.5 + radius 0.3 = 0.8; the segment runs 1.0 down from y = 1.
    const struct
    {
        const char* name;
        float groundY;
        uint8_t touching, inReach;
    } cases[] = {
        {"ground at 0.5", 0.5f, 1, 1},
        {"within L + 0.01", 0.195f, 1, 1},
        {"beyond L + 0.01", 0.185f, 1, 0},
        {"below the segment", -0.05f, 0, 0},
    };
    for (const auto& c : cases)
    {
        ProbeCar p;
        SetGround(p.batches[0], 0, 1.0f, c.groundY, 0x100u);
        SetGround(p.batches[0], 2, -1.0f, c.groundY, 0x100u);
        const bool special = p.car->ProbeWheelGround(true);
        EXPECT_FALSE(special) << c.name;
        for (int i = 0; i < 2; ++i)
        {
            const VehicleWheel& wheel = p.car->wheels[i];
            EXPECT_EQ(wheel.touching, c.touching) << c.name << " " << i;
            EXPECT_EQ(wheel.probeFlag, c.inReach) << c.name << " " << i;
            if (c.touching != 0)
            {
                EXPECT_NEAR(wheel.contactPosition.y, c.groundY, 1e-4f) << c.name;
                EXPECT_NEAR(wheel.contactNormal.y, 1.0f, 1e-6f) << c.name;
                EXPECT_EQ(wheel.contactSurface, 0x100u) << c.name;
            }
        }
        EXPECT_EQ(p.car->wheels[2].touching, 0) << "nothing under the rear wheels";
    }
}

TEST(WheelGroundProbeTest, NearestTriangleSpecialGroundAndDegenerateTriangles)
{
    ProbeCar p;
    // Under wheel 0: a lower square, then a higher one with the special surface bit in the
    // second batch; the nearer (higher) one wins.
    SetGround(p.batches[0], 0, 1.0f, 0.2f, 0x100u);
    SetGround(p.batches[1], 0, 1.0f, 0.6f, 0x102u);
    // Under wheel 1 only a degenerate sliver, which is skipped.
    const Vector4 a{-1.0f, 0.5f, 0.0f, 0.0f};
    SetProbeTriangle(p.batches[0], 2, a, a, Vector4{-0.9f, 0.5f, 0.0f, 0.0f}, 0x102u);
    EXPECT_TRUE(p.car->ProbeWheelGround(true));
    EXPECT_NEAR(p.car->wheels[0].contactPosition.y, 0.6f, 1e-4f);
    EXPECT_EQ(p.car->wheels[0].contactSurface, 0x102u);
    EXPECT_EQ(p.car->wheels[1].touching, 0);

    // A disabled triangle takes no part.
    p.mesh.area.mesh.enableMask[0] &= ~0x30ull; // triangles 4 and 5: the higher square
    EXPECT_FALSE(p.car->ProbeWheelGround(true));
    EXPECT_NEAR(p.car->wheels[0].contactPosition.y, 0.2f, 1e-4f);

    // The race car's update keeps the special-ground byte from the probe.
    p.mesh.area.mesh.enableMask[0] = ~0ull;
    p.car->Update(KoMathVPU::Vector4Splat(1.0f / 60.0f), 0, nullptr);
    EXPECT_EQ(p.car->specialGroundContact, 1);
}

TEST(WheelGroundProbeTest, TheChassisRayKeepsTheNearestGroundWithinTenMetres)
{
    const struct
    {
        const char* name;
        float lower, upper;
        uint8_t valid;
        float height;
    } cases[] = {
        {"one ground", -3.0f, -20.0f, 1, 4.0f},
        {"the nearer of two", -6.0f, -1.0f, 1, 2.0f},
        {"beyond 10 m", -9.5f, -12.0f, 0, 0.0f},
        {"ground level with the chassis", 1.0f, -20.0f, 1, 0.0f},
    };
    for (const auto& c : cases)
    {
        ProbeCar p;
        p.parts.chassis.position = Vector4{1.0f, 1.0f, 0.0f, 0.0f};
        SetGround(p.batches[0], 0, 1.0f, c.lower, 0);
        SetGround(p.batches[1], 0, 1.0f, c.upper, 0);
        p.car->groundProbe.valid = 1;
        EXPECT_EQ(p.car->ProbeChassisGround(), c.valid != 0) << c.name;
        EXPECT_EQ(p.car->groundProbe.valid, c.valid) << c.name;
        EXPECT_NEAR(p.car->groundProbe.height, c.height, 1e-5f) << c.name;
        if (c.valid != 0)
        {
            EXPECT_NEAR(p.car->groundProbe.normal.y, 1.0f, 1e-6f) << c.name;
            EXPECT_EQ(p.car->groundProbe.point.x, 1.0f) << c.name << ": straight below the chassis";
            EXPECT_EQ(p.car->groundProbe.point.z, 0.0f) << c.name;
        }
    }
    ProbeCar none;
    none.car->meshShape = nullptr;
    none.car->groundProbe.valid = 1;
    EXPECT_FALSE(none.car->ProbeChassisGround());
    EXPECT_EQ(none.car->groundProbe.valid, 1) << "without a cache the probe is left alone";
}
