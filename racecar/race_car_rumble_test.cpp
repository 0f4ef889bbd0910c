/*
 * Checks the car module's rumble by feeding it a made-up vehicle and reading back its slots, gains
 * and values. The tests write the vehicle state into one global view, which a fake link copies out
 * whenever the module asks, then call a single update method or the whole frame step. Fake surface
 * links and a small in-memory effect list give effects block numbers that reveal which lookup
 * chose them. Fixture setup restores the view and builds a new module, but cases inside one test
 * share state, so they reset or stop effects between steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "app/modules/module_directory.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace race_car_rumble_test
{
using KoMathVPU::Vector4;

// The local car's vehicle as the links report it, set per test.
RumbleVehicleView g_view;
bool g_hasVehicle = true;

// The surface rumble the fake world answers: crash effect n of kind k is block 1000 + 10k + n,
// the rolling effect of kind k is block 500 + k at offset 4; kind 9 has none of either.
EffectRef CrashRumble(uint32_t kind, uint32_t effect)
{
    return kind == 9 ? EffectRef() : EffectRef{1000 + 10 * kind + effect, 0};
}
EffectRef RollingRumble(uint32_t kind)
{
    return kind == 9 ? EffectRef() : EffectRef{500 + kind, 4};
}

class RaceCarRumbleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_view = RumbleVehicleView();
        // An identity orientation at the origin makes contact points equal to their offsets from
        // the car, and x the axis that decides the contact side.
        g_view.body.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        g_view.body.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        g_view.body.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        g_view.body.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        g_hasVehicle = true;
        GetEntityTable().Reset();
        system = std::make_unique<SystemModule>();
        // The fade test relies on this step: one update takes the hit timer from 0.75 to 0.73.
        system->simClock.Init(0.02f);
        system->simClock.running = 1;
        systemHandle = ModuleHandle(system.get());
        // The directory receives the address of a fixture member, so TearDown clears the slot
        // before that member is destroyed.
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);

        module = std::make_unique<RaceCarModule>();
        module->Construct();
        RaceCarRecord& r = module->cars[0];
        r.SetActive();
        r.hasModel = 1;
        // Tests later lower these flags to 0x3 or 0x1 to make the module treat the car as not
        // ready.
        r.stateFlags = 0x7;
        r.vehicleWorldSlot = 0;
        RaceCarLinks& l = module->links;
        l.getLocalPlayerRaceCar = [] { return 0; };
        l.isSlotMapped = [](int32_t slot) { return slot == 0; };
        l.hasModelLibrary = [] { return true; };
        l.getRumbleVehicle = [](int32_t, RumbleVehicleView& out)
        {
            // The view is copied at each query, so a change to the global takes effect at the next
            // update call.
            out = g_view;
            return g_hasVehicle;
        };
        l.getCrashRumble = CrashRumble;
        l.getRollingRumble = RollingRumble;
        // 112 is exactly where the last entry, at offset 104, ends.
        LoadRumbleList(112);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, nullptr);
        GetEntityTable().Reset();
    }

    // A rumble list of the given size whose entry at each offset names block = that offset.
    void LoadRumbleList(uint32_t size)
    {
        auto* entry = new (memory.Base()) ResourceEntry{};
        // The payload sits 256 bytes into the same block that holds the entry record.
        entry->data[MAIN] = memory.Address(256);
        entry->size[MAIN] = size;
        // All entries are written whatever size is declared. A shorter list therefore tests the
        // length check against data that is really there.
        for (uint32_t offset = 32; offset + 8 <= 112; offset += 8)
        {
            const uint32_t words[2] = {offset, 0};
            std::memcpy(memory.Base() + 256 + offset, words, 8);
        }
        module->rumbleList.entry.SetRaw(memory.Address());
        module->rumbleList.offset = 0;
    }
    // Slots are checked by player: 0 carries the drive effect, 1 both crash and contact effects,
    // and 2 the wheels.
    ForceFeedbackPlayer& Player(uint32_t n) { return module->forceFeedback[n]; }

    // Declared before the module, so it is destroyed after it; the module's list handle refers to
    // this memory.
    loader_test::LowBlock memory{1u << 12};
    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;
    std::unique_ptr<RaceCarModule> module;
};

TEST_F(RaceCarRumbleTest, RumbleEffectsComeFromTheListOffsets)
{
    const struct
    {
        // Each entry's block equals its own offset, so one number checks the lookup. An expected 0
        // means no effect: kinds 5 and 8 are not in the list, and an index of 4 or more is
        // rejected for every kind tried.
        uint32_t kind, index, offset;
    } cases[] = {{4, 0, 40}, {6, 3, 48},  {6, 2, 56}, {6, 0, 64}, {6, 1, 72}, {7, 3, 80}, {7, 2, 88},
                 {7, 0, 96}, {7, 1, 104}, {5, 0, 0},  {8, 1, 0},  {6, 4, 0},  {7, 99, 0}, {4, 4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(module->GetRumbleEffect(c.kind, c.index).block, c.offset) << c.kind << " " << c.index;

    // A list cut short names nothing past its end.
    LoadRumbleList(104);
    // The entry at 104 would end at 112, past the new size of 104. The entry at 96 ends exactly at
    // 104 and is still read.
    EXPECT_TRUE(module->GetRumbleEffect(7, 1).IsNone());
    EXPECT_EQ(module->GetRumbleEffect(7, 0).block, 96u);
    module->rumbleList = DovResource::THandle();
    EXPECT_TRUE(module->GetRumbleEffect(4, 0).IsNone());
}

TEST_F(RaceCarRumbleTest, AHardWorldHitPlaysTheCrashEffectChosenByStrength)
{
    const struct
    {
        // Strength is force x 0.000002, so 400000 gives 0.8 and effect 1. On surface kind 1 that
        // is block 1000 + 10 + 1 = 1011.
        float impulse, force;
        int32_t block; // -1: nothing plays
    } cases[] = {
        {2.0f, 400000.0f, -1},    // exactly 2.0 is no crash
        {-2.5f, 400000.0f, 1011}, // strength 0.8
        {3.0f, 300000.0f, 1012},  // 0.6
        {3.0f, 100000.0f, 1013},  // 0.2
        {3.0f, 150000.0f, 1014},  // 0.3
        {3.0f, 9.0e7f, 1011},     // clamped to 1
    };
    for (const auto& c : cases)
    {
        // Frees the slot from the previous case; otherwise the crash still playing would block the
        // next one.
        module->ResetRumble();
        g_view.worldContact = 1;
        g_view.contactSurfaceKind = 1;
        g_view.contactImpulse = {c.impulse, 0.0f, 0.0f, 0.0f};
        g_view.contactForce = c.force;
        g_view.speed = 10.0f;
        module->UpdateLocalRumble();
        if (c.block < 0)
        {
            EXPECT_EQ(module->rumble.crashSlot, -1) << c.impulse;
            continue;
        }
        ASSERT_EQ(module->rumble.crashSlot, 0) << c.impulse << " " << c.force;
        EXPECT_EQ(Player(1).slots[0].effect, uint32_t(c.block));
        EXPECT_FLOAT_EQ(Player(1).GetSlotGain(0), 0.5f) << "speed gain (10 - 5) x 0.1";
    }

    // While it plays no second crash starts; once it has ended the slot is free again.
    module->UpdateLocalRumble();
    EXPECT_FALSE(Player(1).IsSlotPlaying(1));
    Player(1).Stop(0);
    // With the contact gone no new crash can start, so the slot must read -1 once the stopped
    // effect is noticed.
    g_view.worldContact = 0;
    module->UpdateLocalRumble();
    EXPECT_EQ(module->rumble.crashSlot, -1);

    // A surface without crash effects plays nothing.
    g_view.worldContact = 1;
    g_view.contactSurfaceKind = 9;
    module->UpdateLocalRumble();
    EXPECT_EQ(module->rumble.crashSlot, -1);
}

TEST_F(RaceCarRumbleTest, AVehicleThatTouchesNothingStartsNoHitOrCrash)
{
    // The vehicle world fills in only what it moves: no contact of any kind.
    g_view.speed = 20.0f;
    g_view.running = 1;
    g_view.linearVelocity = {0.0f, 0.0f, 20.0f, 0.0f};
    g_view.heading = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        module->UpdateLocalRumble();
        module->UpdateRumbleValues();
    }
    // The timer stays 0 because a hit strength of 0 never enters the fade, and only a contact
    // fills it.
    EXPECT_EQ(module->rumble.hitTimer, 0.0f);
    EXPECT_EQ(module->rumble.hitRumble, 0.0f);
    EXPECT_EQ(module->rumble.crashSlot, -1);
    EXPECT_FLOAT_EQ(module->rumble.speedRumble, 1.0f) << "straight ahead";
}

TEST_F(RaceCarRumbleTest, ACrashAwayFromTheCarSetsTheHitValues)
{
    g_view.worldContact = 1;
    g_view.contactImpulse = {5.0f, 0.0f, 0.0f, 0.0f};
    g_view.contactPoint = {0.0f, 0.0f, 2.0f, 1.0f};
    g_view.contactMagnitude = 7.5f;
    g_view.linearVelocity = {4.0f, 0.0f, 30.0f, 0.0f};
    module->UpdateLocalRumble();
    EXPECT_FLOAT_EQ(module->rumble.hitStrength, 7.5f);
    // Velocity times offset is 30 x 2 = 60, divided by the distance 2 gives 30, scaled to 0.3. The
    // 4 sideways adds nothing.
    EXPECT_FLOAT_EQ(module->rumble.hitRumble, 0.3f) << "0.01 x the closing part of the velocity";

    // A contact at the car's own position leaves them alone.
    module->ResetRumble();
    g_view.contactPoint = {0.0f, 0.0f, 0.0f, 1.0f};
    g_view.contactMagnitude = 1.0f;
    module->UpdateLocalRumble();
    EXPECT_FLOAT_EQ(module->rumble.hitStrength, 7.5f);
}

TEST_F(RaceCarRumbleTest, WheelSlotsSwitchOnlyWhenTheSurfaceChanges)
{
    for (uint32_t w = 0; w < 4; ++w)
    {
        g_view.wheelTouching[w] = 1;
        g_view.wheelMaterial[w] = 3;
    }
    // Reversing at 8 gives the gain (8 - 5) x 0.1 = 0.3.
    g_view.speed = -8.0f;
    module->UpdateLocalRumble();
    for (uint32_t w = 0; w < 4; ++w)
    {
        EXPECT_EQ(module->rumble.wheelSlots[w], int32_t(w));
        EXPECT_EQ(module->rumble.wheelSurfaces[w], 3);
        EXPECT_EQ(Player(2).slots[w].effect, 503u);
        EXPECT_EQ(Player(2).slots[w].offset, 4u);
        EXPECT_FLOAT_EQ(Player(2).GetSlotGain(w), 0.3f);
    }

    // Same surface: same slot, new gain. Wheel 1 changes surface, wheel 2 leaves the ground and
    // wheel 3 rolls onto a surface without a rolling effect.
    g_view.speed = 25.0f;
    g_view.wheelMaterial[1] = 4;
    g_view.wheelTouching[2] = 0;
    g_view.wheelMaterial[3] = 9;
    module->UpdateLocalRumble();
    EXPECT_EQ(module->rumble.wheelSlots[0], 0);
    // (25 - 5) x 0.1 is 2, clamped to 1.
    EXPECT_FLOAT_EQ(Player(2).GetSlotGain(0), 1.0f);
    EXPECT_EQ(module->rumble.wheelSlots[1], 1) << "the old slot stopped first, so it is free";
    EXPECT_EQ(Player(2).slots[1].effect, 504u);
    EXPECT_EQ(module->rumble.wheelSurfaces[1], 4);
    EXPECT_EQ(module->rumble.wheelSlots[2], -1);
    EXPECT_EQ(module->rumble.wheelSurfaces[2], 255);
    EXPECT_FALSE(Player(2).IsSlotPlaying(2));
    EXPECT_EQ(module->rumble.wheelSlots[3], -1);
    // The kind is remembered even without an effect, unlike the 255 of a wheel in the air.
    EXPECT_EQ(module->rumble.wheelSurfaces[3], 9);
    EXPECT_FALSE(Player(2).IsSlotPlaying(3));

    // Nothing runs without a model library or a local car in the vehicle world.
    g_view.wheelTouching[0] = 0;
    module->links.hasModelLibrary = [] { return false; };
    module->UpdateLocalRumble();
    EXPECT_EQ(module->rumble.wheelSlots[0], 0);
    module->links.hasModelLibrary = [] { return true; };
    module->cars[0].stateFlags = 0x3;
    module->UpdateLocalRumble();
    EXPECT_EQ(module->rumble.wheelSlots[0], 0);

    // A reset stops them all: every slot none, every surface unknown, the drive and hit slots
    // none too.
    module->rumble.driveSlot = 2;
    module->rumble.crashSlot = 1;
    module->rumble.contactRumbleHandle = 3;
    module->ResetRumble();
    for (uint32_t w = 0; w < 4; ++w)
    {
        EXPECT_EQ(module->rumble.wheelSlots[w], -1) << w;
        EXPECT_EQ(module->rumble.wheelSurfaces[w], 255) << w;
        EXPECT_FALSE(Player(2).IsSlotPlaying(w)) << w;
    }
    EXPECT_EQ(module->rumble.driveSlot, -1);
    EXPECT_EQ(module->rumble.crashSlot, -1);
    EXPECT_EQ(module->rumble.contactRumbleHandle, -1);
    EXPECT_EQ(module->rumble.speedRumble, 0.0f);
    EXPECT_EQ(module->rumble.engineRumble, 0.5f);
}

TEST_F(RaceCarRumbleTest, TheDriveEffectPlaysWhileTheVehicleRuns)
{
    g_view.running = 1;
    g_view.driveValue = -0.4f;
    // A stale gain above the new drive value: unless starting the effect cleared it, the maximum
    // would keep 0.9.
    module->rumble.driveGain = 0.9f;
    module->UpdateDriveRumble(0);
    ASSERT_EQ(module->rumble.driveSlot, 0);
    EXPECT_EQ(Player(0).slots[0].effect, 32u);
    EXPECT_FLOAT_EQ(module->rumble.driveGain, 0.4f) << "a new effect starts from 0";
    g_view.driveValue = 0.2f;
    module->UpdateDriveRumble(0);
    EXPECT_FLOAT_EQ(module->rumble.driveGain, 0.4f) << "the largest drive value is kept";
    EXPECT_FLOAT_EQ(Player(0).GetSlotGain(0), 0.4f);
    EXPECT_FALSE(Player(0).IsSlotPlaying(1)) << "one drive effect";

    g_view.running = 0;
    module->UpdateDriveRumble(0);
    EXPECT_EQ(module->rumble.driveSlot, -1);
    EXPECT_EQ(module->rumble.driveGain, 0.0f);
    EXPECT_FALSE(Player(0).IsSlotPlaying(0));
}

TEST_F(RaceCarRumbleTest, RumbleValuesFollowSpeedHeadingAndHits)
{
    // One touching wheel is enough to count as grounded.
    g_view.wheelTouching[2] = 1;
    g_view.speed = 20.0f;
    // The length is 5 and the part along the heading 4, giving 0.8.
    g_view.linearVelocity = {3.0f, 0.0f, 4.0f, 0.0f};
    g_view.heading = {0.0f, 0.0f, 1.0f, 0.0f};
    g_view.worldContact = 1;
    module->UpdateRumbleValues();
    EXPECT_FLOAT_EQ(module->rumble.engineRumble, 0.5f) << "0.025 x 20";
    EXPECT_FLOAT_EQ(module->rumble.speedRumble, 0.8f);
    EXPECT_FLOAT_EQ(module->rumble.hitTimer, 0.75f);

    // The hit fades with the timer once the contact is gone.
    g_view.worldContact = 0;
    // 0.025 x 60 is 1.5, clamped to 1.
    g_view.speed = 60.0f;
    module->rumble.hitRumble = 1.0f;
    module->rumble.hitStrength = 2.0f;
    module->UpdateRumbleValues();
    EXPECT_FLOAT_EQ(module->rumble.engineRumble, 1.0f);
    EXPECT_FLOAT_EQ(module->rumble.hitTimer, 0.73f);
    EXPECT_FLOAT_EQ(module->rumble.hitRumble, 0.73f / 0.75f);
    EXPECT_FLOAT_EQ(module->rumble.hitStrength, 2.0f * 0.73f / 0.75f);

    // A race-car contact also holds the timer.
    g_view.raceCarContactCount = 1;
    module->UpdateRumbleValues();
    EXPECT_FLOAT_EQ(module->rumble.hitTimer, 0.75f);

    // All wheels in the air, a still car, no hit left.
    g_view.raceCarContactCount = 0;
    g_view.wheelTouching[2] = 0;
    g_view.linearVelocity = {};
    module->rumble.hitRumble = 0.0f;
    // The fade depends on the hit rumble alone. With that at 0, a leftover strength is cleared at
    // once instead of fading.
    module->rumble.hitStrength = 3.0f;
    module->UpdateRumbleValues();
    EXPECT_EQ(module->rumble.engineRumble, 0.0f);
    EXPECT_EQ(module->rumble.speedRumble, 0.0f);
    EXPECT_EQ(module->rumble.hitStrength, 0.0f);
    RaceCarModule::RumbleValues values;
    module->GetRumbleValues(values);
    EXPECT_EQ(values.engineRumble, 0.0f);

    // Without a ready local car.
    module->cars[0].stateFlags = 0x1;
    module->UpdateRumbleValues();
    EXPECT_EQ(module->rumble.speedRumble, 0.0f);
    EXPECT_EQ(module->rumble.engineRumble, 0.5f);
}

TEST_F(RaceCarRumbleTest, AFastEnoughContactPlaysOneEffectAndSetsTheContactValues)
{
    // A traffic vehicle (type 7) touching the car's left side at severity 1.
    RumbleContact c;
    c.otherEntityType = 7;
    c.severity = 1;
    c.ownPoints = {-2.0f, 0.0f, 0.0f, 0.0f};
    c.closingSpeed = 50.0f;
    c.otherInverseMass = 250.0f;
    const struct
    {
        // The sum of both speeds must exceed 2: 1.8 fails and 2.2 passes. An inactive partner's
        // 5.0 is ignored, leaving 1.5, while 2.5 of the car's own is enough alone.
        float own, other;
        uint8_t inactive;
        bool plays;
    } cases[] = {
        {0.9f, 0.9f, 0, false}, {1.1f, 1.1f, 0, true}, {1.5f, 5.0f, 1, false}, {2.5f, 0.0f, 1, true}};
    for (const auto& k : cases)
    {
        module->ResetRumble();
        // Cleared by hand so the values checked below must come from the current case.
        module->rumble.contactRumbleSide = module->rumble.contactRumbleStrength = 0.0f;
        g_view.speed = -k.own;
        c.otherVelocity = {0.0f, k.other, 0.0f, 0.0f};
        c.otherInactive = k.inactive;
        g_view.vehicleContacts[0] = c;
        g_view.vehicleContactCount = 1;
        module->PlayContactRumble(0);
        EXPECT_EQ(module->rumble.contactRumbleHandle, k.plays ? 0 : -1) << k.own << " " << k.other;
        if (!k.plays)
            continue;
        EXPECT_EQ(Player(1).slots[0].effect, 104u) << "table B, index 1";
        // The side comes from an approximate reciprocal square root, hence the tolerance.
        EXPECT_NEAR(module->rumble.contactRumbleSide, 1.0f, 1e-4f);
        // 250 x 0.002 and 50 x 0.01 are each 0.5.
        EXPECT_FLOAT_EQ(module->rumble.contactRumbleStrength, 0.25f) << "clamp(0.5) x clamp(0.5)";
    }

    // While the effect plays nothing new starts and the values stay.
    g_view.vehicleContacts[0].ownPoints = {0.0f, 0.0f, 3.0f, 0.0f};
    g_view.vehicleContacts[0].severity = 3;
    module->PlayContactRumble(0);
    EXPECT_FALSE(Player(1).IsSlotPlaying(1));
    EXPECT_NEAR(module->rumble.contactRumbleSide, 1.0f, 1e-4f);

    // Ended: a contact at the body's own position plays but leaves the values; race-car table
    // records play without touching them either.
    Player(1).Stop(0);
    g_view.vehicleContacts[0].ownPoints = {0.0f, 0.0f, 0.0f, 0.0f};
    // If it were written, the strength would become 0.5 x 0.01 = 0.005, so a value still at 0.25
    // shows that it was skipped.
    g_view.vehicleContacts[0].closingSpeed = 1.0f;
    module->PlayContactRumble(0);
    // Type 7 at severity 3 is the first entry of its table, at offset 80.
    EXPECT_EQ(Player(1).slots[0].effect, 80u);
    EXPECT_FLOAT_EQ(module->rumble.contactRumbleStrength, 0.25f);
    Player(1).Stop(0);
    // The handle names a slot that has ended; the call has to drop it before it can start the next
    // effect.
    module->rumble.contactRumbleHandle = 0;
    g_view.vehicleContactCount = 0;
    RumbleContact car = c;
    car.otherEntityType = 6;
    car.severity = 2;
    // As a vehicle contact this point would turn the side to -1. It stays at 1 because race-car
    // contacts do not write it.
    car.ownPoints = {5.0f, 0.0f, 0.0f, 0.0f};
    g_view.raceCarContacts[0] = car;
    g_view.raceCarContactCount = 1;
    module->PlayContactRumble(0);
    EXPECT_EQ(module->rumble.contactRumbleHandle, 0);
    EXPECT_EQ(Player(1).slots[0].effect, 56u);
    EXPECT_NEAR(module->rumble.contactRumbleSide, 1.0f, 1e-4f);
}

TEST_F(RaceCarRumbleTest, TheFrameStepRunsTheRumbleForTheLocalCar)
{
    g_view.running = 1;
    g_view.wheelTouching[0] = 1;
    g_view.wheelMaterial[0] = 2;
    g_view.speed = 20.0f;
    // The whole step is tried first with its enable flag unset, and then with it set on the same
    // vehicle state.
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, -1) << "rumble off";
    module->localRumbleEnabled = 1;
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, 0);
    EXPECT_EQ(module->rumble.wheelSlots[0], 0);
    EXPECT_FLOAT_EQ(module->rumble.engineRumble, 0.5f);

    // Without the rumble list the contact pass, and with it the drive rumble, does nothing.
    module->ResetRumble();
    module->rumbleList = DovResource::THandle();
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, -1);
}
} // namespace race_car_rumble_test
