/*
 * These tests drive the smoke and spark updates against a small block of memory laid out as
 * resource entries, tables, bindings and parameters. The fixture links them so that each effect
 * has a recognisable key, and the tests then read keys, ages, handles and records back from the
 * render state and emitter table. State carries over between calls within a test, so the order of
 * the Sparks calls and the dt set before each one decide the expected slots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "racecar/race_car_contact_effects.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace contact_effects_test
{
using KoMathVPU::Vector4;

// Entry i starts at i * 256 with its data 128 bytes later. Twelve entries end at 3072, exactly
// where the bindings begin.
constexpr uint32_t kStride = 256;
constexpr uint32_t kBlock = 128;
// Entries 0..7 are effects (identity 0x100 + n); 8..11 the race-car contact, car-effects, heavy
// and light impact tables.
constexpr uint32_t kRaceCarTable = 8;
constexpr uint32_t kCarEffects = 9;
constexpr uint32_t kHeavy = 10;
constexpr uint32_t kLight = 11;
constexpr uint32_t kBindings = 3072;
constexpr uint32_t kParams = 3328;

Vector4 g_pointVelocity = {};
// Ignores slot and point, so a test sets the velocity through the global alone.
Vector4 PointVelocity(int32_t, const Vector4&)
{
    return g_pointVelocity;
}

class ContactEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(memory.Base(), 0, 4096);
        for (uint32_t i = 0; i < 12; ++i)
        {
            auto* entry = reinterpret_cast<ResourceEntry*>(memory.Base() + i * kStride);
            entry->data[MAIN] = memory.Address(i * kStride + kBlock);
            entry->size[MAIN] = 128;
            // The first word of the data is the identity that shows up as the spark key: entry 1
            // gives 0x101.
            const uint32_t key = 0x100 + i;
            std::memcpy(memory.Base() + i * kStride + kBlock, &key, 4);
        }
        Ref(memory.Base() + kBindings, 0x20, kRaceCarTable);
        Ref(memory.Base() + kBindings, 0x30, kCarEffects);
        Ref(memory.Base() + kBindings, 0x50, kHeavy);
        Ref(memory.Base() + kBindings, 0x58, kLight);
        const uint32_t params = memory.Address(kParams);
        std::memcpy(memory.Base() + kBindings + 0x68, &params, 4);
        // A closing speed must exceed 10 for the heavy table, and the timer must exceed 0.5 to
        // count as expired.
        const float heavySpeed = 10.0f, restart = 0.5f;
        std::memcpy(memory.Base() + kParams + 0x20, &heavySpeed, 4);
        std::memcpy(memory.Base() + kParams + 0x24, &restart, 4);
        // Race-car contacts by severity entry; impact tables: race car local 0x20.
        Ref(Table(kRaceCarTable), 0x30, 1);
        // Severity 0 reads offset 0x30 and gets effect 1; severity 1 reads 0x38 and gets effect 2.
        Ref(Table(kRaceCarTable), 0x38, 2);
        Ref(Table(kHeavy), 0x20, 3);
        Ref(Table(kLight), 0x20, 4);
        // Offset 0x28 is the traffic entry for a local car, 0x40 in the car effects serves the
        // special traffic range, and 0x30 there is the local car's smoke.
        Ref(Table(kLight), 0x28, 5);
        Ref(Table(kCarEffects), 0x40, 6);
        Ref(Table(kCarEffects), 0x30, 7);

        sources.emitters = table.get();
        sources.bindings = memory.Base() + kBindings;
        car.world.rows[0] = {1, 0, 0, 0};
        car.world.rows[1] = {0, 1, 0, 0};
        car.world.rows[2] = {0, 0, 1, 0};
        car.world.rows[3] = {10, 0, 20, 1};
        // A speed of 5 is above the spark minimum of 2, so contacts are looked at unless a test
        // slows the car.
        car.velocity = {0, 0, 5, 0};
        car.local = true;
        car.dt = 0.1f;
        car.pointVelocity = PointVelocity;
        g_pointVelocity = {0, 0, 5, 0};
    }
    uint8_t* Table(uint32_t entry) { return memory.Base() + entry * kStride + kBlock; }
    void Ref(uint8_t* data, uint32_t offset, uint32_t entry)
    {
        // A reference takes 8 bytes here: the entry's 32-bit address and a zero word.
        const uint32_t words[2] = {memory.Address(entry * kStride), 0};
        std::memcpy(data + offset, words, 8);
    }
    // Reuses one fixture member, so a second call changes the contact in place. ownIsThisCar stays
    // false, so the normal is used unturned.
    void Contact(uint32_t severity)
    {
        raceCar.severity = severity;
        raceCar.normal = {1, 0, 0, 0};
        raceCar.ownPoint = {1, 2, 3, 1};
        car.raceCarContacts = &raceCar;
        car.raceCarContactCount = 1;
    }
    void Sparks() { ContactEffects::UpdateSparks(state, car, sources); }
    // Stricter than IsEmitting: an emitter that is dying out is live in the table but has its
    // spawning bit cleared.
    bool Spawning(EffectEmitterHandle h)
    {
        return table->IsEmitting(h) && (table->GetRecord(h)->state & kEmitterEmitting) != 0;
    }

    loader_test::LowBlock memory{4096};
    std::unique_ptr<EffectEmitterTable> table = std::make_unique<EffectEmitterTable>();
    ContactEffectSources sources;
    ContactEffectCar car;
    RaceCarRenderState state;
    SparkRaceCarContact raceCar;
};

TEST_F(ContactEffectsTest, AlignmentIsZeroWithoutPointVelocity)
{
    // Unit u is (0, 0.6, 0.8), so the dot product is 0.6 and its square 0.36.
    EXPECT_FLOAT_EQ(ContactEffects::SparkAlignment({0, 1, 0, 0}, {0, 3, 4, 0}), 0.36f);
    EXPECT_EQ(ContactEffects::SparkAlignment({0, 1, 0, 0}, {0, 0, 0, 0}), 0.0f);
    // The squared length is about 1e-8, which must not exceed kTinySquared.
    EXPECT_EQ(ContactEffects::SparkAlignment({0, 1, 0, 0}, {1e-4f, 0, 0, 0}), 0.0f);
}

TEST_F(ContactEffectsTest, PersistingContactKeepsOneSlotAndSlowCarsStop)
{
    Contact(0);
    Sparks();
    // A new effect takes the last empty slot.
    const EffectEmitterHandle h = state.sparkEmitters[3];
    ASSERT_TRUE(Spawning(h));
    EXPECT_EQ(state.sparkEffectKeys[3], 0x101);
    EXPECT_EQ(state.sparkAges[3], 0u);
    // Slots without a live emitter are reset to the empty age on each pass.
    EXPECT_EQ(state.sparkAges[0], 2147483647u);
    EXPECT_EQ(state.sparkTimer, 0.0f);
    // Normal along x, up y: t1 = n x up = +z (already along the car's at row).
    const EffectEmitterRecord* r = table->GetRecord(h);
    EXPECT_FLOAT_EQ(r->body.moving.transform.rows[0].z, 1.0f);
    EXPECT_FLOAT_EQ(r->body.moving.transform.rows[3].y, 2.0f);

    Sparks();
    // The key matches slot 3, so the record is rewritten and the handle stays the same.
    EXPECT_EQ(state.sparkEmitters[3], h);
    EXPECT_TRUE(Spawning(h));

    // A second effect goes to the next empty slot from the end.
    Contact(1);
    Sparks();
    EXPECT_EQ(state.sparkEffectKeys[2], 0x102);
    // Each update stops all four slots and then feeds one, so the first effect ages while slot 2
    // spawns.
    EXPECT_FALSE(Spawning(h));
    EXPECT_EQ(state.sparkAges[3], 1u);

    // At exactly 2.0 m/s nothing starts and everything stops spawning.
    car.velocity = {0, 0, 2.0f, 0};
    Sparks();
    EXPECT_FALSE(Spawning(state.sparkEmitters[2]));
}

TEST_F(ContactEffectsTest, SevereContactRestartsTheSlotOnlyAfterTheRestartTime)
{
    Contact(1);
    Sparks();
    const EffectEmitterHandle first = state.sparkEmitters[3];
    ASSERT_TRUE(Spawning(first));
    // Within 0.5 s the running slot keeps being fed.
    for (int i = 0; i < 4; ++i)
        Sparks();
    // Each of these updates adds 0.1 and then zeroes the timer, so it never reaches 0.5.
    EXPECT_EQ(state.sparkEmitters[3], first);
    // Past it the slot drops its emitter and a new one starts.
    car.dt = 0.6f;
    // The timer goes from 0 to 0.6, and severity 1 permits the restart. The key is unchanged, so
    // the same slot gets a new emitter.
    Sparks();
    EXPECT_NE(state.sparkEmitters[3], first);
    EXPECT_TRUE(Spawning(state.sparkEmitters[3]));
    // The old emitter is still live in the table although the state no longer holds its handle.
    EXPECT_TRUE(table->IsEmitting(first));
    EXPECT_FALSE(Spawning(first));
}

TEST_F(ContactEffectsTest, VehicleContactsChooseTheirTable)
{
    SparkVehicleContact v;
    v.otherType = 6;
    v.closingSpeed = 12.0f;
    // The car keeps a pointer to v, so later edits to v are seen by the next Sparks call.
    car.vehicleContacts = &v;
    car.vehicleContactCount = 1;
    // The timer starts at 0: not past the restart time, so the light table.
    car.dt = 0.0f;
    Sparks();
    EXPECT_EQ(state.sparkEffectKeys[3], 0x104);
    car.dt = 0.6f;
    Sparks();
    // With the timer at 0.6 and a closing speed of 12, the heavy table gives effect 3, which takes
    // the next empty slot.
    EXPECT_EQ(state.sparkEffectKeys[2], 0x103);

    // Traffic: the special id range (from the first id) has the car-effects entry.
    state = RaceCarRenderState();
    table = std::make_unique<EffectEmitterTable>();
    // The previous table is destroyed by the assignment above, so the sources must point at the
    // new one before the next update.
    sources.emitters = table.get();
    car.dt = 0.0f;
    car.trafficFirstId = 1000;
    v.otherType = 7;
    // Less the first id of 1000, these are 349, 350, 384, 385 and -990; only 350 and 384 fall in
    // the special range.
    const struct
    {
        uint32_t id;
        int32_t key;
    } cases[] = {{1349, 0x105}, {1350, 0x106}, {1384, 0x106}, {1385, 0x105}, {10, 0x105}};
    for (const auto& c : cases)
    {
        v.otherId = c.id;
        Sparks();
        // Just two effects occur, and they fill slots 3 and 2, so either slot may hold the
        // expected key.
        EXPECT_EQ(state.sparkEffectKeys[3] == c.key || state.sparkEffectKeys[2] == c.key, true) << c.id;
    }
}

TEST_F(ContactEffectsTest, AFifthEffectTakesTheOldestOfFourFullSlots)
{
    // Four effects fill the slots from the end: 0x101, 0x102, then the light and heavy tables.
    Contact(0);
    Sparks();
    Contact(1);
    Sparks();
    // Race-car contacts win over vehicle contacts, so they must be removed for v to be reached.
    car.raceCarContactCount = 0;
    SparkVehicleContact v;
    v.otherType = 6;
    v.closingSpeed = 12.0f;
    car.vehicleContacts = &v;
    car.vehicleContactCount = 1;
    car.dt = 0.0f;
    Sparks();
    car.dt = 0.6f;
    Sparks();
    const int32_t keys[4] = {0x103, 0x104, 0x102, 0x101};
    for (int32_t k = 0; k < 4; ++k)
        ASSERT_EQ(state.sparkEffectKeys[k], keys[k]) << k;
    // After four updates the ages from slot 0 to slot 3 are 0, 1, 2 and 3.
    EXPECT_GT(state.sparkAges[3], state.sparkAges[2]);
    EXPECT_GT(state.sparkAges[2], state.sparkAges[1]);

    // A traffic car outside the special range: the fifth effect goes where the oldest was.
    car.dt = 0.0f;
    car.trafficFirstId = 1000;
    v.otherType = 7;
    v.otherId = 10;
    // The light table gives 0x105, which no slot holds, and none is empty, so slot 3 with the
    // highest age is taken.
    Sparks();
    EXPECT_EQ(state.sparkEffectKeys[3], 0x105);
    EXPECT_EQ(state.sparkAges[3], 0u);
    EXPECT_EQ(state.sparkEffectKeys[0], 0x103);
    EXPECT_EQ(state.sparkEffectKeys[1], 0x104);
    EXPECT_EQ(state.sparkEffectKeys[2], 0x102);
}

TEST_F(ContactEffectsTest, DisabledCarSmokesFromTheFrontOfItsBox)
{
    car.boxMin = {-1, 0, -2, 0};
    car.boxMax = {1, 1, 2, 0};
    ContactEffects::UpdateDisabledSmoke(state, car, sources);
    // A car that isn't disabled and has no live smoke leaves the state untouched.
    EXPECT_EQ(state.disabledSmokeEmitter, kEffectHandleNone);

    car.disabled = true;
    ContactEffects::UpdateDisabledSmoke(state, car, sources);
    const EffectEmitterHandle h = state.disabledSmokeEmitter;
    ASSERT_TRUE(Spawning(h));
    EXPECT_EQ(table->GetRecord(h)->effect.entry.Raw(), memory.Address(7 * kStride));
    const Vector4 p = table->GetRecord(h)->body.moving.transform.rows[3];
    // The local point (0, 0.4, 1.4) is added to the car's position (10, 0, 20).
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 0.4f);
    EXPECT_FLOAT_EQ(p.z, 21.4f);
    // Basis rows: at, right, up.
    EXPECT_FLOAT_EQ(table->GetRecord(h)->body.moving.transform.rows[0].z, 1.0f);

    car.disabled = false;
    // Moving the car shows that smoke which has stopped spawning is still placed: z becomes 0 +
    // 1.4.
    car.world.rows[3] = {0, 0, 0, 1};
    ContactEffects::UpdateDisabledSmoke(state, car, sources);
    EXPECT_TRUE(table->IsEmitting(h));
    EXPECT_FALSE(Spawning(h));
    EXPECT_FLOAT_EQ(table->GetRecord(h)->body.moving.transform.rows[3].z, 1.4f);
}
} // namespace contact_effects_test
