#include <gtest/gtest.h>

#include "racecar/entity.h"

namespace
{
class PlainEntity : public Entity
{
public:
    PlainEntity(uint32_t type, uint32_t id) : Entity(type, id) {}
    KoMathVPU::Matrix44* GetWorldMatrix() override { return &matrix; }
    KoMathVPU::Matrix44 matrix = {};
};
} // namespace

TEST(EntityTest, ConstructionRecordsTheTypeUnderTheId)
{
    PlainEntity car(6, 6176);
    EXPECT_EQ(car.GetId(), 6176u);
    EXPECT_EQ(car.GetType(), 6u);
    EXPECT_EQ(GetEntityType(6176), 6u);

    car.Construct(11, 42);
    EXPECT_EQ(GetEntityType(42), 11u);
    EXPECT_EQ(GetEntityType(6176), 6u);
}

TEST(EntityTest, AnIdPastTheTableIsKeptButHasNoKind)
{
    PlainEntity far(5, Entity::kTypeTableSize);
    EXPECT_EQ(far.GetId(), Entity::kTypeTableSize);
    EXPECT_EQ(GetEntityType(Entity::kTypeTableSize), 0u);
    EXPECT_EQ(GetEntityType(0xFFFFFFFFu), 0u);
}
