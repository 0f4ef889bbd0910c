/*
 * Exercises the race car module from its entity ids up to its command inbox, along with the
 * force-feedback player and the command id table. The module tests build a fresh module over the
 * shared, global entity table, then read its public records directly. The command tests add an
 * inbox: they copy commands in, run the module over it once, and compare the car records, the
 * pending changes or the poster's status afterwards. Tests that need vehicle data build small
 * tables by hand in low memory, and the streaming test swaps the module's links for lambdas that
 * log each call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/virtual_memory.h"
#include "racecar/race_car_module.h"

namespace
{
// A module built over a fresh entity table with `taken` ids already handed out.
class RaceCarModuleTest : public ::testing::Test
{
protected:
    // The order matters: the table is emptied, `taken` ids are used up, and the module then claims
    // its own block behind them. That makes its ids predictable: 32 wheel ids come first, so
    // Build(100) puts car 0 at 100 + 32 = 132.
    void Build(uint32_t taken)
    {
        EntityTable& table = GetEntityTable();
        table.Reset();
        if (taken > 0)
        {
            ASSERT_NE(table.TakeIdBlock(taken), nullptr);
        }
        module = std::make_unique<RaceCarModule>();
        module->Construct();
    }
    // The table is global and outlives the fixture, while the module is destroyed with it.
    // Resetting here keeps pointers to this module's cars and wheels from staying registered for
    // the next test.
    void TearDown() override { GetEntityTable().Reset(); }

    std::unique_ptr<RaceCarModule> module;
};
} // namespace

TEST_F(RaceCarModuleTest, FortyIdsWheelsFirstThenTheCars)
{
    // The block is 8 * 4 wheels plus 8 cars, 40 ids in all: wheels at 6144 to 6175, cars at 6176
    // to 6183, and 6184 is the next free id.
    Build(6144);
    EntityTable& table = GetEntityTable();
    EXPECT_EQ(table.GetNextFreeId(), 6184u);
    EXPECT_EQ(module->baseEntityId, 6176u);
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
    {
        const uint32_t id = 6176 + uint32_t(car);
        EXPECT_EQ(module->cars[car].GetId(), id);
        EXPECT_EQ(GetEntityType(id), 6u);
        // The lookup hands back the entity's head, so the car is converted to that base before the
        // addresses are compared.
        EXPECT_EQ(GetEntityById(id), static_cast<EntityHead*>(&module->cars[car]));
        EXPECT_EQ(module->GetCarEntity(car), &module->cars[car]);
        EXPECT_EQ(module->CarIndexToEntityId(car), id);
        EXPECT_EQ(module->EntityIdToCarIndex(id), car);
        for (uint32_t w = 0; w < 4; ++w)
        {
            // Wheels are grouped by car: car 2, wheel 3 has id 6144 + 8 + 3 = 6155, and the last
            // one, car 7, wheel 3, has 6175, just below the first car.
            const uint32_t wheelId = 6144 + 4 * uint32_t(car) + w;
            WheelEntity* wheel = module->GetWheel(car, w);
            ASSERT_NE(wheel, nullptr);
            EXPECT_EQ(wheel->GetId(), wheelId);
            EXPECT_EQ(GetEntityType(wheelId), 8u);
            EXPECT_EQ(GetEntityById(wheelId), static_cast<EntityHead*>(wheel));
        }
    }
    // One past the block, then one past the last wheel of a car: both lookups answer null.
    EXPECT_EQ(GetEntityById(6184), nullptr);
    EXPECT_EQ(module->GetWheel(0, 4), nullptr);
    // Each car's transform record starts as identity rows, zero vectors and mode 6.
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
    {
        const CarTransformRecord* t = module->GetCarTransformRecord(car);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->rows[0].x, 1.0f);
        EXPECT_EQ(t->rows[1].y, 1.0f);
        EXPECT_EQ(t->rows[2].z, 1.0f);
        EXPECT_EQ(t->rows[0].y, 0.0f);
        EXPECT_EQ(t->position.x, 0.0f);
        EXPECT_EQ(t->vectors[1].w, 0.0f);
        EXPECT_EQ(t->mode, 6u);
    }
    EXPECT_EQ(module->GetCarTransformRecord(8), nullptr);
    EXPECT_EQ(module->GetWheel(8, 0), nullptr);
}

TEST_F(RaceCarModuleTest, ATableWithoutRoomLeavesTheCarsOutOfIt)
{
    // Forty more ids would run up to 10010, and the table refuses the block. A refused request
    // uses up nothing, so the next free id stays 9970.
    Build(9970);
    EXPECT_EQ(module->entityBlock, nullptr);
    // The base is still set, to 10032, which is 10000 plus the 32 wheel ids. Lookups by these ids
    // find no entity, as the next checks show.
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
    // The values are compared as bit patterns, so a difference in the last bit of a float fails
    // too. Code that changes how the ring is filled must reproduce these exact words.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(module->randomRing.delayLine[i]), expected[i]) << i;
    EXPECT_EQ(module->randomRing.index, 0u);
    EXPECT_FLOAT_EQ(module->randomRing.delayLine[0], 1.19288969f);
}

TEST_F(RaceCarModuleTest, RecordsStartUnownedWithDarkFirstAndThirdPaint)
{
    Build(0);
    RaceCarRecord& r = module->cars[3];
    // The record is dirtied first, so the defaults checked below must come from Construct and not
    // from how the module first set the record up. Passing its own id back in keeps its place in
    // the table.
    r.owner = 5;
    r.controls.controllerKey = 2;
    r.SetActive();
    r.Show();
    r.driverOffset = {0.5f, 0.25f, -1.0f, 0.0f};
    r.Construct(r.GetId());
    EXPECT_EQ(r.GetType(), 6u);
    EXPECT_FALSE(r.IsShown());
    EXPECT_FALSE(module->IsCarShown(3));
    for (float lane : {r.GetDriverOffset().x, r.GetDriverOffset().y, r.GetDriverOffset().z, r.GetDriverOffset().w})
        EXPECT_EQ(lane, 0.0f);
    // Car 3 alone is shown, so car 2 answers false because of its own state, while 8 and -1 answer
    // false because they are out of range.
    r.Show();
    EXPECT_TRUE(module->IsCarShown(3));
    EXPECT_FALSE(module->IsCarShown(2));
    EXPECT_FALSE(module->IsCarShown(8));
    EXPECT_FALSE(module->IsCarShown(-1));
    r.Hide();
    EXPECT_FALSE(module->IsCarShown(3));
    // All bits set means no owner; the vehicle slot, driver and controller use -1 for the same
    // purpose, since 0 is a valid value there.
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
    } cases[] = {{0x7, true},  {0x13, true}, {0x8000000000000003ull, true},
                 {0x3, false}, {0xF, false}, {0, false}};
    // The number of set bits decides, not their value: 0x13 sets bits 0, 1 and 4 and is ready,
    // while 0xF sets four and is not. The case with bit 63 shows that the count covers the whole
    // 64-bit word.
    for (const auto& c : cases)
    {
        r.stateFlags = c.bits;
        EXPECT_EQ(module->IsCarFullyReady(1), c.ready) << std::hex << c.bits;
    }
    // Back to a ready set of bits, then one of the other two conditions is removed at a time:
    // first the model, then the active state. Each alone is enough to make the car not ready.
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
    // Row 3 of the world matrix is the position and row 2 the forward axis; the two getters below
    // read exactly these rows.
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

    // One below the range, the first index past it and one far beyond. Lookups answer null, id
    // conversion answers all bits set, and yes/no queries answer false.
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
        // A getter that refuses the index must leave the caller's vector alone, so it is filled
        // with 9 beforehand and checked after both calls.
        KoMathVPU::Vector4 kept = {9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(module->GetCarPosition(kept, bad));
        EXPECT_FALSE(module->GetCarForwardAxis(kept, bad));
        EXPECT_EQ(kept.x, 9.0f);
    }

    // Active-id test: base 132; below the base wraps to a huge index.
    EXPECT_EQ(module->baseEntityId, 132u);
    // Ids become indices by subtracting the base: 139 gives 7, the active car; 140 gives 8, which
    // is out of range; 131 gives 0xFFFFFFFF after unsigned wrap, which the same upper bound
    // rejects.
    EXPECT_TRUE(module->IsActiveCarEntityId(139));
    EXPECT_FALSE(module->IsActiveCarEntityId(138)) << "car 6 is not active";
    EXPECT_FALSE(module->IsActiveCarEntityId(131));
    EXPECT_FALSE(module->IsActiveCarEntityId(140));
}

namespace
{
using namespace RaceCarCommands;

// A module over a fresh table with its inbox; Post copies a command in as a poster would.
class RaceCarCommandTest : public RaceCarModuleTest
{
protected:
    // The test framework calls this before each test body, so command tests start with a module
    // whose cars have ids 32 to 39 and with an empty inbox.
    void SetUp() override
    {
        Build(0);
        inbox = std::make_unique<RaceCarInbox>();
        inbox->Construct();
    }
    // A size smaller than the command sends a cut-off record, which is how the tests below check
    // length handling. The copy takes the smaller of the two sizes, so it neither overruns the
    // allocated place nor reads past the command.
    template <class Command> void Post(const Command& command, uint32_t size = sizeof(Command))
    {
        void* place = inbox->AllocateCommand(size);
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, std::min<size_t>(size, sizeof(Command)));
    }
    // Commands take effect in the order they were posted. The count must drop to 0 even when
    // commands were refused, so a bad command may not stay behind and block the inbox.
    void Run()
    {
        module->ProcessCommands(*inbox);
        EXPECT_EQ(inbox->GetCount(), 0);
    }
    // Everything not set here is zero, including the pose and the place-now byte, so a plain spawn
    // does not place the car. The status is held by pointer, so it must live until Run has
    // returned; null means nobody waits for the answer.
    SpawnVehicleCommand Spawn(uint32_t owner, uint32_t vehicle, RequestStatus* done)
    {
        SpawnVehicleCommand c = {};
        c.head = {kSpawnVehicle, done};
        c.owner = owner;
        c.vehicleId = vehicle;
        c.colourIndex = 5;
        c.engineOn = 1;
        return c;
    }

    std::unique_ptr<RaceCarInbox> inbox;
};
} // namespace

TEST_F(RaceCarCommandTest, RecordCommandsWriteTheirField)
{
    RaceCarRecord& r = module->cars[2];
    Post(CarWordCommand{{kSetDriverCharacter, 0}, 2, 4});
    // This command names no car and sets a module-wide switch. The 7 is stored as 1, so any reader
    // can compare with 1.
    Post(EnableLocalRaceCarRumbleCommand{{kEnableLocalRaceCarRumble, 0}, 7});
    Post(CarWordCommand{{kSetCarColour, 0}, 2, 3});
    Post(CarByteCommand{{kSetEngineState, 0}, 2, 1});
    // Unlike the rumble switch, this byte is kept as sent: 9 is read back as 9.
    Post(CarByteCommand{{kSetCarControlFlag, 0}, 2, 9});
    Post(SetHeadlightsStateCommand{{kSetHeadlightsState, 0}, 0, 2});
    Post(CarByteCommand{{kSetVulnerableToWrecking, 0}, 2, 1});
    Post(CarWordCommand{{kSetDriveState, 0}, 2, 4});
    Post(CarByteCommand{{kSetRaceCarDamageAllowed, 0}, 2, 0});
    // Here the value comes first and the car last, with padding between them, while most commands
    // around it start with the car.
    Post(SetRaceCarInvulnerableCommand{{kSetRaceCarInvulnerable, 0}, 1, {}, 2});
    Post(CarFloatCommand{{kSetToughness, 0}, 2, 2.5f});
    Post(CarFloatCommand{{kSetSpoiler, 0}, 2, 0.25f});
    Post(CarFloatCommand{{kSetAirBrake, 0}, 2, 0.5f});
    Post(CarFloatCommand{{kSetVents, 0}, 2, 0.75f});
    Run();
    EXPECT_EQ(r.driverCharacter, 4);
    EXPECT_EQ(module->localRumbleEnabled, 1u);
    EXPECT_EQ(r.GetColourId(), 3u);
    // The command sends 1 for on, but the record holds 2; sending 0 further down stores 0. Code
    // that reads the engine state must not expect the command's own byte.
    EXPECT_EQ(r.engineState, 2u);
    EXPECT_EQ(r.controlFlag, 9u);
    EXPECT_EQ(r.headlights, 0u);
    EXPECT_EQ(r.vulnerableToWrecking, 1u);
    EXPECT_EQ(r.driveState, 4u);
    EXPECT_EQ(r.damageAllowed, 0u);
    EXPECT_EQ(r.invulnerable, 1u);
    EXPECT_EQ(r.toughness, 2.5f);
    EXPECT_EQ(r.spoiler, 0.25f);
    EXPECT_EQ(r.airBrake, 0.5f);
    EXPECT_EQ(r.vents, 0.75f);

    Post(CarByteCommand{{kSetEngineState, 0}, 2, 0});
    Post(EnableLocalRaceCarRumbleCommand{{kEnableLocalRaceCarRumble, 0}, 0});
    Run();
    EXPECT_EQ(r.engineState, 0u);
    EXPECT_EQ(module->localRumbleEnabled, 0u);
}

TEST_F(RaceCarCommandTest, BadCarsShortRecordsAndUnknownIdsChangeNothing)
{
    for (int32_t car : {-1, 8, 0x7FFFFFFF})
    {
        Post(CarFloatCommand{{kSetToughness, 0}, car, 9.0f});
        Post(CarWordCommand{{kSetDriveState, 0}, car, 3});
        Post(SetCarDamageLevelCommand{{kSetCarDamageLevel, 0}, car, 0.5f, 1});
    }
    Post(CarFloatCommand{{kSetToughness, 0}, 0, 9.0f}, 12); // no room for the value
    // Three ids without a handler: the gap at 13, the first id past the last command, and the
    // largest possible value. All aim at car 0, so a handler reached by mistake would show up in
    // its toughness.
    Post(CarFloatCommand{{13, 0}, 0, 9.0f});
    Post(CarFloatCommand{{38, 0}, 0, 9.0f});
    Post(CarFloatCommand{{0xFFFFFFFFu, 0}, 0, 9.0f});
    Run();
    for (const RaceCarRecord& r : module->cars)
    {
        EXPECT_EQ(r.toughness, 1.0f);
        EXPECT_EQ(r.driveState, 0u);
        EXPECT_EQ(r.damageLevel.x, 0.0f);
    }
}

TEST_F(RaceCarCommandTest, ExtendInvulnerabilityKeepsTheLongerTime)
{
    RaceCarRecord& r = module->cars[0];
    // The longer time wins and times are not added up: 3 against 1 stays 3, and 3 against 4.5
    // becomes 4.5, not 7.5.
    r.invulnerableTimer = 3.0f;
    Post(ExtendInvulnerabilityCommand{{kExtendInvulnerability, 0}, 1.0f, 0});
    Run();
    EXPECT_EQ(r.invulnerableTimer, 3.0f);
    Post(ExtendInvulnerabilityCommand{{kExtendInvulnerability, 0}, 4.5f, 0});
    Run();
    EXPECT_EQ(r.invulnerableTimer, 4.5f);
}

TEST_F(RaceCarCommandTest, BurstTyresTakeNoMoreBytesThanTheRecordHolds)
{
    RaceCarRecord& r = module->cars[1];
    SetBurstTyresCommand c = {{kSetBurstTyres, 0}, 1, 0, {}};
    for (uint8_t& b : c.burst)
        b = 1;
    // The bytes are all 1 but the count says none of them apply, so no bit is set.
    Post(c); // count 0
    Run();
    EXPECT_EQ(r.GetPartBits(), 0u);

    // Byte i sets bit i: the bytes 1, 0, 1 give bits 0 and 2, which is 0b101.
    c.count = 3;
    c.burst[1] = 0;
    Post(c);
    Run();
    EXPECT_EQ(r.GetPartBits(), 0b101u);

    // With 40 claimed and 16 present, every byte but the zero at index 1 sets its bit: 0xFFFF
    // without bit 1 is 0xFFFD.
    c.count = 40; // the record holds 16 bytes: bits 0..15 at most
    Post(c);
    Run();
    EXPECT_EQ(r.GetPartBits(), 0xFFFDu);

    // The bits are cleared so that those left from the step before cannot mix into this result.
    // The count still says 40, but the sent size allows two bytes, so bits 0 and 1 are all that
    // may appear.
    r.SetPartBits(0);
    c.burst[1] = 1;
    Post(c, offsetof(SetBurstTyresCommand, burst) + 2); // two bytes sent
    Run();
    EXPECT_EQ(r.GetPartBits(), 0b11u);

    Post(CarCommand{{kResetBurstTyres, 0}, 1});
    Run();
    EXPECT_EQ(r.GetPartBits(), 0u);
}

TEST_F(RaceCarCommandTest, SpreadDamageMarksEveryStepthZone)
{
    RaceCarRecord& r = module->cars[3];
    Post(SetCarDamageLevelCommand{{kSetCarDamageLevel, 0}, 3, 0.5f, 1});
    Run();
    // The level is written across a whole vector; the checks in this test look at different lanes
    // of it, and the second damage scalar gets it too.
    EXPECT_EQ(r.damageLevel.w, 0.5f);
    EXPECT_EQ(r.damageScalars[1], 0.5f);
    uint32_t marked = 0;
    for (uint32_t i = 0; i < 64; ++i)
    {
        const bool set = r.damageZones[i].x == 0.5f;
        // Level 0.5 marks every third zone: 0, 3, 6 and so on up to 63, which is 63 / 3 + 1 = 22
        // zones. A marked zone holds the level in x and keeps 0 in w.
        EXPECT_EQ(set, i % 3 == 0) << i;
        EXPECT_EQ(r.damageZones[i].w, 0.0f);
        marked += set ? 1 : 0;
    }
    EXPECT_EQ(marked, 22u);

    // Levels past 1 would make the step 0; they count as 1 and mark every zone.
    const struct
    {
        float level;
        float stored;
        uint32_t zones;
    } cases[] = {
        {2.0f, 1.0f, 64}, {1e9f, 1.0f, 64}, {std::nanf(""), 0.0f, 0}, {-1.0f, 0.0f, 0}, {0.01f, 0.01f, 1}};
    // The level is brought into 0 to 1 before use: 2 and 1e9 become 1, while a negative level and
    // a NaN become 0 and mark nothing. A tiny level such as 0.01 still marks one zone.
    for (const auto& c : cases)
    {
        // The same car is rebuilt for each case, otherwise the 64 zones marked by the first ones
        // would still be counted in the cases that expect none.
        RaceCarRecord& other = module->cars[4];
        other.Construct(other.GetId());
        module->SetCarDamage(4, c.level, 1);
        EXPECT_EQ(other.damageLevel.x, c.stored) << c.level;
        uint32_t n = 0;
        for (const KoMathVPU::Vector4& zone : other.damageZones)
            n += zone.x != 0.0f ? 1 : 0;
        EXPECT_EQ(n, c.zones) << c.level;
    }

    // Without spread only the level moves.
    RaceCarRecord& plain = module->cars[5];
    module->SetCarDamage(5, 0.5f, 0);
    EXPECT_EQ(plain.damageLevel.y, 0.5f);
    EXPECT_EQ(plain.damageZones[0].x, 0.0f);
}

TEST_F(RaceCarCommandTest, SpawnTakesTheFirstFreeCarAndAnswersThePoster)
{
    // Car 0 is taken, so the search must stop at car 1. Its changed toughness is there to show
    // that a spawn rebuilds the record before filling it in.
    module->cars[0].SetActive();
    module->cars[1].toughness = 3.0f;
    // Neither starting value equals the expected answer, so both fields must really have been
    // written. The result carries the index of the car and state 3 marks the request as finished.
    RequestStatus done = {0, 99};
    Post(Spawn(17, 0x1234, &done));
    Run();
    EXPECT_EQ(done.result, 1);
    EXPECT_EQ(done.state, 3u);
    const RaceCarRecord& r = module->cars[1];
    EXPECT_TRUE(r.IsActive());
    EXPECT_EQ(r.owner, 17u);
    EXPECT_EQ(r.engineState, 2u);
    EXPECT_EQ(r.GetColourId(), 5u);
    EXPECT_EQ(r.GetModelId(), 0x1234u);
    EXPECT_EQ(r.toughness, 1.0f) << "rebuilt";
    EXPECT_EQ(r.GetId(), module->CarIndexToEntityId(1));

    // No completion record: the car is still taken.
    Post(Spawn(18, 0x22, nullptr));
    Run();
    EXPECT_TRUE(module->cars[2].IsActive());
    EXPECT_EQ(module->cars[2].owner, 18u);
}

// With the place-now byte the car stands at the spawn's position, facing its forward direction,
// at rest; without it the record keeps the pose the rebuild gave it.
TEST_F(RaceCarCommandTest, SpawnWithPlaceNowStandsTheCarAtItsStart)
{
    // The forward direction has length 2 on purpose: the matrix row must come out as -1, so the
    // spawn normalises it.
    SpawnVehicleCommand placed = Spawn(17, 0x1234, nullptr);
    placed.position = {12.0f, 0.5f, -3.0f, 1.0f};
    placed.forward = {0.0f, 0.0f, -2.0f, 0.0f};
    placed.placeNow = 1;
    Post(placed);
    // A copy that differs in the place-now byte alone. Both run in one pass, the first taking car
    // 0 and the second car 1, so any difference in pose comes from that byte.
    SpawnVehicleCommand unplaced = placed;
    unplaced.placeNow = 0;
    Post(unplaced);
    Run();
    const RaceCarRecord& r = module->cars[0];
    EXPECT_EQ(r.worldMatrix.rows[3].x, 12.0f);
    EXPECT_EQ(r.worldMatrix.rows[3].y, 0.5f);
    EXPECT_EQ(r.worldMatrix.rows[3].z, -3.0f);
    EXPECT_EQ(r.worldMatrix.rows[3].w, 1.0f);
    EXPECT_FLOAT_EQ(r.worldMatrix.rows[2].z, -1.0f);
    // The rows keep one handedness: up (0, 1, 0) cross forward (0, 0, -1) gives (-1, 0, 0).
    // Swapping the operands would mirror the car.
    EXPECT_FLOAT_EQ(r.worldMatrix.rows[0].x, -1.0f) << "right of a car facing -z is -x";
    EXPECT_FLOAT_EQ(r.worldMatrix.rows[1].y, 1.0f);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(r.velocity.z, 0.0f);
    EXPECT_NE(module->cars[1].worldMatrix.rows[3].x, 12.0f);
}

TEST_F(RaceCarCommandTest, SpawnWithEveryCarTakenAnswersMinusOneAndTouchesNothing)
{
    // Owner 3 and model 77 mark each record, so a spawn that rebuilt or overwrote any of them
    // would be noticed.
    for (RaceCarRecord& r : module->cars)
    {
        r.SetActive();
        r.owner = 3;
        r.SetModelId(77);
    }
    RequestStatus done = {0, 5};
    Post(Spawn(9, 0x1234, &done));
    Run();
    // State 3 is reported on failure as well, so a poster that waits for it does not hang; it has
    // to read the result to learn whether it got a car.
    EXPECT_EQ(done.result, -1);
    EXPECT_EQ(done.state, 3u);
    for (const RaceCarRecord& r : module->cars)
    {
        EXPECT_EQ(r.owner, 3u);
        EXPECT_EQ(r.GetModelId(), 77u);
    }
}

TEST_F(RaceCarCommandTest, VehicleChangesWaitForALoadAndTheLastOneWins)
{
    RaceCarRecord& r = module->cars[6];
    r.SetModelId(10);
    r.hasModel = 1;
    // The same vehicle: nothing to do.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 10, 1});
    Run();
    EXPECT_TRUE(r.HasModel());

    // The load state is set by hand to stand for a load in progress. Each car has a single waiting
    // change, so 12 replaces 11, while the record keeps vehicle 10 until the load is over.
    r.vehicleLoadState = RaceCarRecord::kVehicleLoading;
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 11, 1});
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 12, 1});
    Run();
    EXPECT_EQ(module->pendingChanges[6].car, 6);
    EXPECT_EQ(module->pendingChanges[6].vehicleId, 12u);
    EXPECT_EQ(r.GetModelId(), 10u) << "deferred";

    // Without a stream the change happens at once and the pending one is dropped.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 13, 0});
    Run();
    // A car of -1 marks the waiting entry as empty. Had it stayed, the older change to 12 could
    // later have replaced vehicle 13.
    EXPECT_EQ(module->pendingChanges[6].car, -1);
    EXPECT_EQ(r.GetModelId(), 13u);
    EXPECT_FALSE(r.HasModel()) << "the old model goes";
    EXPECT_EQ(r.GetFirstKey(), 0xFFFFFFFFu);

    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kNoVehicle)) << "no stream, nothing loads";

    // A change with a stream starts a load; a reload then waits for it.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 14, 1});
    Run();
    EXPECT_EQ(r.GetModelId(), 14u);
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoading));
    // A reload queues the car's current vehicle, 14, as the waiting change. A plain change to the
    // vehicle already in place does nothing, as the first step showed.
    Post(CarCommand{{kReloadCarVehicle, 0}, 6});
    Run();
    EXPECT_EQ(module->pendingChanges[6].car, 6);
    EXPECT_EQ(module->pendingChanges[6].vehicleId, 14u);
}

TEST_F(RaceCarCommandTest, AChangedVehicleKeepsItsVehicleListEntry)
{
    // A vehicle list of ids 10 and 14 in low memory, behind an entry of its own.
    constexpr size_t kBytes = 4096;
    // Resource entries store addresses in 32 bits, so the data must lie in low memory; an ordinary
    // heap address could lose its upper half in the cast below. One block holds the entry at 0,
    // the list at 128 and the vehicles at 256.
    auto* low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(low, nullptr);
    std::memset(low, 0, kBytes);
    auto* entry = new (low) ResourceEntry();
    auto* list = reinterpret_cast<VehicleList*>(low + 128);
    auto* vehicles = reinterpret_cast<VehicleListEntry*>(low + 256);
    vehicles[0].id = 10;
    vehicles[1].id = 14;
    list->vehicleCount = 2;
    list->vehicles.Set(vehicles);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
    DovResource::THandle handle;
    handle.entry.Set(entry);
    ASSERT_TRUE(module->vehicleList.AddList(handle));

    // Vehicle 14 is the second entry, so the car's first key becomes index 1, and the getter turns
    // that index back into the entry's address.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 14, 0});
    Run();
    EXPECT_EQ(module->cars[6].GetFirstKey(), 1u);
    EXPECT_EQ(module->GetCarVehicleListEntry(6), &vehicles[1]);
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 12, 0});
    Run();
    EXPECT_EQ(module->GetCarVehicleListEntry(6), nullptr) << "not in the list";
    EXPECT_EQ(module->GetCarVehicleListEntry(8), nullptr);
    // The list still refers to the entry inside the block, so it has to let go before the memory
    // is released.
    module->vehicleList.Release();
    platform::Release(low, kBytes);
}

TEST_F(RaceCarCommandTest, AChangedVehicleFindsItsTextureEntryByItsId)
{
    // Three 16-byte entries keyed 7, 14 and 14, and 8 bytes short of a fourth.
    constexpr size_t kBytes = 4096;
    auto* low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(low, nullptr);
    std::memset(low, 0, kBytes);
    auto* entry = new (low) ResourceEntry();
    uint8_t* table = low + 256;
    const uint32_t keys[4] = {7, 14, 14, 21};
    for (uint32_t i = 0; i < 4; ++i)
        std::memcpy(table + 16 * i, &keys[i], 4);
    entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(table));
    // The size is 56 bytes and 56 / 16 rounds down to 3, so key 21 is in memory at byte 48 but
    // lies outside the whole entries.
    entry->size[MAIN] = 3 * 16 + 8;
    module->vehicleTextures.entry.Set(entry);
    EXPECT_EQ(VehicleTextureTable::Count(module->vehicleTextures), 3u);
    // A table off its entries' alignment hands none of them out.
    module->vehicleTextures.offset = 2;
    EXPECT_EQ(VehicleTextureTable::Count(module->vehicleTextures), 0u);
    EXPECT_EQ(VehicleTextureTable::EntryAt(module->vehicleTextures, 0), nullptr);
    EXPECT_EQ(VehicleTextureTable::FindIndex(module->vehicleTextures, 14), -1);
    module->vehicleTextures.offset = 0;

    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 14, 0});
    Run();
    // Key 14 occurs at index 1 and index 2; the lookup stops at the first, which is 16 bytes into
    // the table.
    EXPECT_EQ(module->cars[6].GetSecondKey(), 1u) << "the first entry with the key";
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(module->GetCarTextureEntry(6)), table + 16);
    // A key only in the partial entry past the end is not in the table.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 21, 0});
    Run();
    EXPECT_EQ(module->cars[6].GetSecondKey(), Entity::kNoKey);
    EXPECT_EQ(module->GetCarTextureEntry(6), nullptr);
    EXPECT_EQ(module->GetCarTextureEntry(-1), nullptr);
    EXPECT_EQ(module->GetCarTextureEntry(8), nullptr);
    // Without the table nothing is found.
    module->vehicleTextures = DovResource::THandle{};
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 6, 7, 0});
    Run();
    EXPECT_EQ(module->cars[6].GetSecondKey(), Entity::kNoKey);
    platform::Release(low, kBytes);
}

namespace
{
// What the module asked of the asset streamer.
struct AssetCall
{
    // 'q' is logged for a request and 'r' for a release; a release has no vehicle or priority, so
    // both are logged as 0.
    char kind;
    uint32_t slot;
    uint64_t id;
    int32_t priority;
};
// The logging lambdas capture nothing, so their calls go to this shared list. It outlives a single
// test, so a test has to clear it before use.
std::vector<AssetCall> assetCalls;
} // namespace

TEST_F(RaceCarCommandTest, AStreamedVehicleIsRequestedByPriorityAndReleasedWithTheModel)
{
    assetCalls.clear();
    module->links.requestVehicleAssets = [](uint32_t slot, uint64_t id, int32_t priority) {
        assetCalls.push_back({'q', slot, id, priority});
    };
    module->links.releaseVehicleAssets = [](uint32_t slot) { assetCalls.push_back({'r', slot, 0, 0}); };
    // Owner 4 is the local competitor (type 0), owner 9 an AI one.
    module->links.getCompetitorType = [](uint32_t owner) { return owner == 4 ? 0 : 2; };
    module->cars[1].owner = 4;
    module->cars[2].owner = 9;
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 1, 31, 1});
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 2, 32, 1});
    // This change does not stream, so it must not reach the streamer: three commands give two
    // requests.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 3, 33, 0});
    Run();
    ASSERT_EQ(assetCalls.size(), 2u);
    EXPECT_EQ(assetCalls[0].kind, 'q');
    EXPECT_EQ(assetCalls[0].slot, 1u);
    EXPECT_EQ(assetCalls[0].id, 31u);
    // The local competitor's car is asked for with priority 2 and the other with 1. The slot is
    // the car's index and the id is the vehicle's.
    EXPECT_EQ(assetCalls[0].priority, 2);
    EXPECT_EQ(assetCalls[1].slot, 2u);
    EXPECT_EQ(assetCalls[1].priority, 1);

    // Both cars still load: each keeps its own waiting change.
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 1, 41, 1});
    Post(ChangeRaceCarCommand{{kChangeRaceCar, 0}, 2, 42, 1});
    Run();
    EXPECT_EQ(module->pendingChanges[1].car, 1);
    EXPECT_EQ(module->pendingChanges[1].vehicleId, 41u);
    EXPECT_EQ(module->pendingChanges[2].car, 2);
    EXPECT_EQ(module->pendingChanges[2].vehicleId, 42u);

    assetCalls.clear();
    module->RemoveCarModel(2);
    ASSERT_EQ(assetCalls.size(), 1u);
    EXPECT_EQ(assetCalls[0].kind, 'r');
    EXPECT_EQ(assetCalls[0].slot, 2u);
    // The default links go back in before the fixture takes the module down, so nothing done to it
    // later lands in the shared list.
    module->links = RaceCarLinks();
}

TEST_F(RaceCarModuleTest, ShutdownRestartsTheForceFeedbackThenReportsDone)
{
    Build(0);
    for (ForceFeedbackPlayer& p : module->forceFeedback)
    {
        // Each player gets a running effect and a changed gain, so the checks after the shutdown
        // can tell a restart from a player that was idle all along.
        EXPECT_EQ(p.Play(7, 0), 0);
        p.masterGain = 0.5f;
    }
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->shutdownState, 2u);
    for (const ForceFeedbackPlayer& p : module->forceFeedback)
    {
        EXPECT_FALSE(p.IsSlotPlaying(0));
        EXPECT_EQ(p.masterGain, 1.0f);
    }
    EXPECT_TRUE(module->Shutdown());
    EXPECT_TRUE(module->Shutdown());

    // State 1 also moves on to 2 and reports done, and repeated calls in state 2 keep reporting
    // done. State 3 is refused and left as it is.
    module->shutdownState = 1;
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->shutdownState, 2u);
    module->shutdownState = 3;
    EXPECT_FALSE(module->Shutdown());
    EXPECT_EQ(module->shutdownState, 3u);

    // Release stops the effects on its own account: the state is still 3 here, in which Shutdown
    // does nothing.
    module->forceFeedback[1].Play(9, 0);
    module->Release();
    EXPECT_FALSE(module->forceFeedback[1].IsSlotPlaying(0));
}

TEST(ForceFeedbackPlayerTest, FourSlotsAndTheirGains)
{
    ForceFeedbackPlayer p;
    p.Init(2);
    // Play takes the lowest free slot and returns its index, so four calls give 0 to 3. With all
    // four busy it answers -1 and replaces nothing.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.Play(100 + uint32_t(i), 8), i);
    EXPECT_EQ(p.Play(200, 0), -1) << "all four play";
    p.SetSlotGain(2, 0.25f);
    EXPECT_EQ(p.GetSlotGain(2), 0.25f);
    p.Stop(1);
    EXPECT_FALSE(p.IsSlotPlaying(1));
    EXPECT_EQ(p.Play(300, 16), 1) << "the first free slot";
    EXPECT_EQ(p.slots[1].effect, 300u);
    EXPECT_EQ(p.slots[1].offset, 16u);
    // Slots outside 0 to 3 are ignored by the setters. The queries answer false and a gain of 0,
    // which differs from the 1 that an idle slot reports.
    p.Stop(-1);
    p.Stop(4);
    p.SetSlotGain(9, 3.0f);
    EXPECT_FALSE(p.IsSlotPlaying(4));
    EXPECT_EQ(p.GetSlotGain(-1), 0.0f);
    // Stopping everything also puts the gains back to 1, including slot 2, which was at 0.25.
    p.StopAll();
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(p.IsSlotPlaying(i));
        EXPECT_EQ(p.GetSlotGain(i), 1.0f);
    }
    p.ResetAll();
    EXPECT_EQ(p.mode, 2u) << "the mode is kept";
}

TEST(RaceCarCommandIds, EveryIdOfTheCommandTable)
{
    using namespace RaceCarCommands;
    // The inbox's command table row by row; 13 is no command.
    const struct
    {
        const char* name;
        uint32_t id;
        uint32_t expected;
    } rows[] = {
        {"SpawnVehicle", kSpawnVehicle, 0},
        {"RemoveCar", kRemoveCar, 1},
        {"ChangeRaceCar", kChangeRaceCar, 2},
        {"PlaceCarMoving", kPlaceCarMoving, 3},
        {"PlaceCarWithVelocity", kPlaceCarWithVelocity, 4},
        {"SetCarPoseFromSamples", kSetCarPoseFromSamples, 5},
        {"SetDriverCharacter", kSetDriverCharacter, 6},
        {"EnableLocalRaceCarRumble", kEnableLocalRaceCarRumble, 7},
        {"ReplaceCar", kReplaceCar, 8},
        {"SetCarColour", kSetCarColour, 9},
        {"NextCarColour", kNextCarColour, 10},
        {"PlayCarImpact", kPlayCarImpact, 11},
        {"SetSirenState", kSetSirenState, 12},
        {"SetEngineState", kSetEngineState, 14},
        {"SetCarControlFlag", kSetCarControlFlag, 15},
        {"SetHeadlightsState", kSetHeadlightsState, 16},
        {"ReloadCarVehicle", kReloadCarVehicle, 17},
        {"ResetCarDamageLevel", kResetCarDamageLevel, 18},
        {"SetCarDamageLevel", kSetCarDamageLevel, 19},
        {"SetBurstTyres", kSetBurstTyres, 20},
        {"ResetBurstTyres", kResetBurstTyres, 21},
        {"StopCarSounds", kStopCarSounds, 22},
        {"SetVulnerableToWrecking", kSetVulnerableToWrecking, 23},
        {"SetDriveState", kSetDriveState, 24},
        {"SetRaceCarDamageAllowed", kSetRaceCarDamageAllowed, 25},
        {"SetHardStopAllowed", kSetHardStopAllowed, 26},
        {"SetRaceCarInvulnerable", kSetRaceCarInvulnerable, 27},
        {"ExtendInvulnerability", kExtendInvulnerability, 28},
        {"SetToughness", kSetToughness, 29},
        {"SetSpoiler", kSetSpoiler, 30},
        {"SetAirBrake", kSetAirBrake, 31},
        {"SetVents", kSetVents, 32},
        {"PlayCarImpactSound", kPlayCarImpactSound, 33},
        {"StartPositionalSound", kStartPositionalSound, 34},
        {"StopPositionalSound", kStopPositionalSound, 35},
        {"PlayNextMetalSound", kPlayNextMetalSound, 36},
        {"CameraTargetChanged", kCameraTargetChanged, 37},
    };
    // The expected ids are written out as numbers, so a command inserted in the middle, which
    // would shift all later ids, fails here with its name.
    for (const auto& r : rows)
        EXPECT_EQ(r.id, r.expected) << r.name;
    // A new command at the end moves this value, and the test that posts 38 as an unknown id then
    // needs a higher one.
    EXPECT_EQ(kLastId, 37u);
}
