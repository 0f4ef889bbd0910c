/*
 * Checks which of a car's collision records accept marked and unmarked objects after its shape
 * switches run. Shapes reach their records through ownerEntry, so the object changes flags in the
 * world's table while the shapes stay as they are. Each test builds a fresh FlagCar, calls the
 * switches and reads the two accept bits back from the record array.
 */
#include "physics/collision_world.h"
#include "physics/physics_object.h"
#include "physics/physics_shape.h"

#include <gtest/gtest.h>

#include <memory>

namespace collision_flags_test
{
constexpr uint32_t kUnmarked = CollisionObjectRecord::kFlagAcceptsUnmarked;
constexpr uint32_t kMarked = CollisionObjectRecord::kFlagAcceptsMarked;

class FlagHolder : public PhysicsObject
{
public:
    FlagHolder() { InitBase(); }
};

// Four wheel shapes (records 0-3), two part shapes (4, 5) and a chassis shape (6); every record
// starts accepting both kinds and carrying one bit of the world's own (bit 0).
struct FlagCar
{
    std::unique_ptr<CollisionWorld> world = std::make_unique<CollisionWorld>();
    CollisionObjectRecord records[kCollisionShapeSlots] = {};
    PhysicsShape shapes[7];
    FlagHolder car;

    FlagCar()
    {
        world->objectRecords = records;
        for (int i = 0; i < 7; ++i)
        {
            shapes[i].InitBox();
            shapes[i].ownerEntry = i;
            // Starting with both accept bits set means that a smaller value in a later check can
            // only come from a bit being cleared.
            records[i].flags = kUnmarked | kMarked | 1u;
            // Shape 6 stays out of the shape list and is reachable only through chassisShape, so
            // list positions 0 to 5 match records 0 to 5.
            if (i < 6)
                car.AddShape(&shapes[i]);
        }
        car.chassisShape = &shapes[6];
    }
    // The records are a member of this struct and are gone before world is destroyed, so the world
    // must let go of them first.
    ~FlagCar() { world->objectRecords = nullptr; }
    uint32_t Accepts(int i) const { return records[i].flags & (kUnmarked | kMarked); }
};

TEST(CollisionFlagsTest, EachSwitchSetsOneBitOfTheChosenShapes)
{
    using Switch = void (PhysicsObject::*)(CollisionWorld&);
    const struct
    {
        const char* name;
        Switch apply;
        // Expected accept bits afterwards for records 4 and 5, then for record 6.
        uint32_t parts, chassis;
    } cases[] = {
        {"chassis for marked", &PhysicsObject::UseChassisShapeForMarked, kUnmarked, kUnmarked | kMarked},
        {"parts for marked", &PhysicsObject::UsePartShapesForMarked, kUnmarked | kMarked, kUnmarked},
        {"chassis for unmarked", &PhysicsObject::UseChassisShapeForUnmarked, kMarked, kUnmarked | kMarked},
        {"parts for unmarked", &PhysicsObject::UsePartShapesForUnmarked, kUnmarked | kMarked, kMarked},
    };
    for (const auto& c : cases)
    {
        FlagCar f;
        (f.car.*c.apply)(*f.world);
        EXPECT_EQ(f.Accepts(4), c.parts) << c.name;
        EXPECT_EQ(f.Accepts(5), c.parts) << c.name;
        EXPECT_EQ(f.Accepts(6), c.chassis) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.Accepts(i), kUnmarked | kMarked) << c.name << ": wheels unchanged";
        EXPECT_EQ(f.records[4].flags & 1u, 1u) << "the world's own bits stay";
    }
}

TEST(CollisionFlagsTest, ExcludedWheelsAcceptNothing)
{
    FlagCar f;
    // Starts one wheel with a single accept bit, to show that exclusion clears whatever is there.
    f.records[2].flags = kMarked;
    f.car.ExcludeWheelShapes(*f.world);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.Accepts(i), 0u) << i;
    EXPECT_EQ(f.Accepts(4), kUnmarked | kMarked);
    EXPECT_EQ(f.Accepts(6), kUnmarked | kMarked);

    f.world->SetObjectAccepts(4, true, false);
    EXPECT_EQ(f.Accepts(4), kUnmarked);
    // One below the first index and one past the last.
    f.world->SetObjectAccepts(-1, false, false);
    f.world->SetObjectAccepts(int32_t(kCollisionShapeSlots), false, false);
    EXPECT_EQ(f.Accepts(5), kUnmarked | kMarked) << "outside the table nothing changes";
}
} // namespace collision_flags_test
