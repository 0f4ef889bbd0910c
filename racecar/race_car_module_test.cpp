#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

#include "racecar/race_car_module.h"

namespace
{
// A module built over a fresh entity table with `taken` ids already handed out.
class RaceCarModuleTest : public ::testing::Test
{
protected:
    void Build(uint32_t taken)
    {
        EntityTable& table = GetEntityTable();
        table.Reset();
        if (taken > 0)
            ASSERT_NE(table.TakeIdBlock(taken), nullptr);
        module = std::make_unique<RaceCarModule>();
        module->Construct();
    }
    void TearDown() override { GetEntityTable().Reset(); }

    std::unique_ptr<RaceCarModule> module;
};
} // namespace

TEST_F(RaceCarModuleTest, FortyIdsWheelsFirstThenTheCars)
{
    Build(6144);
    EntityTable& table = GetEntityTable();
    EXPECT_EQ(table.GetNextFreeId(), 6184u);
    EXPECT_EQ(module->baseEntityId, 6176u);
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
    {
        const uint32_t id = 6176 + uint32_t(car);
        EXPECT_EQ(module->cars[car].GetId(), id);
        EXPECT_EQ(GetEntityType(id), 6u);
        EXPECT_EQ(GetEntityById(id), static_cast<EntityHead*>(&module->cars[car]));
        EXPECT_EQ(module->GetCarEntity(car), &module->cars[car]);
        EXPECT_EQ(module->CarIndexToEntityId(car), id);
        EXPECT_EQ(module->EntityIdToCarIndex(id), car);
        for (uint32_t w = 0; w < 4; ++w)
        {
            const uint32_t wheelId = 6144 + 4 * uint32_t(car) + w;
            WheelEntity* wheel = module->GetWheel(car, w);
            ASSERT_NE(wheel, nullptr);
            EXPECT_EQ(wheel->GetId(), wheelId);
            EXPECT_EQ(GetEntityType(wheelId), 8u);
            EXPECT_EQ(GetEntityById(wheelId), static_cast<EntityHead*>(wheel));
        }
    }
    EXPECT_EQ(GetEntityById(6184), nullptr);
    EXPECT_EQ(module->GetWheel(0, 4), nullptr);
    EXPECT_EQ(module->GetWheel(8, 0), nullptr);
}

TEST_F(RaceCarModuleTest, ATableWithoutRoomLeavesTheCarsOutOfIt)
{
    Build(9970);
    EXPECT_EQ(module->entityBlock, nullptr);
    EXPECT_EQ(module->baseEntityId, 10032u);
    EXPECT_EQ(GetEntityTable().GetNextFreeId(), 9970u);
    EXPECT_EQ(module->GetCarEntity(0), nullptr);
    EXPECT_EQ(GetEntityType(module->cars[0].GetId()), 0u);
    EXPECT_FALSE(module->IsActiveCarEntityId(9999));
    EXPECT_NE(module->GetCarRecord(0), nullptr) << "the records themselves stay usable";
}

TEST_F(RaceCarModuleTest, TheRandomRingNeverChanges)
{
    Build(0);
    const uint32_t expected[8] = {0x3F98B09Cu, 0x3FDA23E0u, 0x3FE21EDCu, 0x3FDDEB96u,
                                  0x3F9C9A72u, 0x3F923D76u, 0x3FDAF198u, 0x3FF7F5D4u};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(module->randomRing.values[i]), expected[i]) << i;
    EXPECT_EQ(module->randomRing.index, 0u);
    EXPECT_FLOAT_EQ(module->randomRing.values[0], 1.19288969f);
}

TEST_F(RaceCarModuleTest, RecordsStartUnownedWithDarkFirstAndThirdPaint)
{
    Build(0);
    RaceCarRecord& r = module->cars[3];
    r.owner = 5;
    r.controls.controllerKey = 2;
    r.SetActive();
    r.Construct(r.GetId());
    EXPECT_EQ(r.GetType(), 6u);
    EXPECT_EQ(r.owner, 0xFFFFFFFFu);
    EXPECT_EQ(r.vehicleWorldSlot, -1);
    EXPECT_EQ(r.driverCharacter, -1);
    EXPECT_EQ(r.controls.controllerKey, -1);
    EXPECT_EQ(r.controls.scale, 1.0f);
    EXPECT_FALSE(r.IsActive());
    const float dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t p : {0u, 2u})
    {
        EXPECT_EQ(r.paint[p].x, dark[0]);
        EXPECT_EQ(r.paint[p].y, dark[1]);
        EXPECT_EQ(r.paint[p].z, dark[2]);
        EXPECT_EQ(r.paint[p].w, dark[3]);
    }
    EXPECT_EQ(r.paint[1].x, 1.0f);
    EXPECT_EQ(r.paint[3].y, 1.0f);
    EXPECT_EQ(r.boundingRadius.x, 4.0f);
}

TEST_F(RaceCarModuleTest, FullyReadyIsExactlyThreeStateBitsWithAModelWhileActive)
{
    Build(100);
    RaceCarRecord& r = module->cars[1];
    r.SetActive();
    r.hasModel = 1;
    const struct
    {
        uint64_t bits;
        bool ready;
    } cases[] = {{0x7, true}, {0x13, true}, {0x8000000000000003ull, true}, {0x3, false}, {0xF, false}, {0, false}};
    for (const auto& c : cases)
    {
        r.stateFlags = c.bits;
        EXPECT_EQ(module->IsCarFullyReady(1), c.ready) << std::hex << c.bits;
    }
    r.stateFlags = 0x7;
    r.hasModel = 0;
    EXPECT_FALSE(module->IsCarFullyReady(1));
    r.hasModel = 1;
    r.SetInactive();
    EXPECT_FALSE(module->IsCarFullyReady(1));
}

TEST_F(RaceCarModuleTest, CarQueriesRejectIndicesOutsideTheEight)
{
    Build(100);
    RaceCarRecord& r = module->cars[7];
    r.SetActive();
    r.hasModel = 1;
    r.sceneSync = 1;
    r.worldMatrix.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    r.worldMatrix.rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    EXPECT_TRUE(module->IsCarActive(7));
    EXPECT_TRUE(module->HasCarModel(7));
    EXPECT_TRUE(module->IsCarSceneSynced(7));
    KoMathVPU::Vector4 out = {9.0f, 9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(module->GetCarPosition(out, 7));
    EXPECT_EQ(out.y, 2.0f);
    ASSERT_TRUE(module->GetCarForwardAxis(out, 7));
    EXPECT_EQ(out.z, -1.0f);
    EXPECT_EQ(module->GetCarControls(7), &r.controls);

    for (int32_t bad : {-1, 8, 1000})
    {
        EXPECT_FALSE(module->IsCarActive(bad));
        EXPECT_FALSE(module->HasCarModel(bad));
        EXPECT_FALSE(module->IsCarSceneSynced(bad));
        EXPECT_FALSE(module->IsCarFullyReady(bad));
        EXPECT_EQ(module->GetCarRecord(bad), nullptr);
        EXPECT_EQ(module->GetCarEntity(bad), nullptr);
        EXPECT_EQ(module->GetCarControls(bad), nullptr);
        EXPECT_EQ(module->CarIndexToEntityId(bad), 0xFFFFFFFFu);
        KoMathVPU::Vector4 kept = {9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(module->GetCarPosition(kept, bad));
        EXPECT_FALSE(module->GetCarForwardAxis(kept, bad));
        EXPECT_EQ(kept.x, 9.0f);
    }

    // Active-id test: base 132; below the base wraps to a huge index.
    EXPECT_EQ(module->baseEntityId, 132u);
    EXPECT_TRUE(module->IsActiveCarEntityId(139));
    EXPECT_FALSE(module->IsActiveCarEntityId(138)) << "car 6 is not active";
    EXPECT_FALSE(module->IsActiveCarEntityId(131));
    EXPECT_FALSE(module->IsActiveCarEntityId(140));
}
