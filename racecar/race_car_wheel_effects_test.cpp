/*
 * Drives WheelEffects::Update with hand-built wheels and loaded data, and checks the emitters,
 * contact entries and trail commands that come out. SetUp fills one 4096-byte block with eight
 * effect entries, leaves room for surfaces and a car-effects table, and gives the four wheels the
 * same forward-rolling state. A test changes a few wheel fields, makes surfaces with MakeSurface,
 * puts the wheels on one with OnSurface and calls Run. Render state, emitter table and lists
 * persist between the Run calls of one test, so later checks build on earlier updates.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/render_interface_lists.h"
#include "effects/skid_trails.h"
#include "racecar/race_car_wheel_effects.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace wheel_effects_test
{
using KoMathVPU::Vector4;

// Effects are resource entries whose block starts with the effect's identity.
constexpr uint32_t kEntryStride = 256;
constexpr uint32_t kBlockOffset = 128;
// The entry header must end before its own block, or writing the key would damage it.
static_assert(sizeof(ResourceEntry) <= kBlockOffset);
// Surfaces start where the eight entries end, at 8 x 256 = 2048. The car-effects table at 3584
// leaves room for surface numbers 0 to 5 only.
constexpr uint32_t kSurfaceBase = 2048;
constexpr uint32_t kSurfaceStride = 256;
constexpr uint32_t kCarEffectsBase = 3584;

// Global because selectSurface is a plain function pointer without a context argument. SetUp
// clears it, since its contents outlive a fixture.
const uint8_t* g_surfaces[8] = {};

const uint8_t* SelectSurface(uint32_t surface, uint8_t)
{
    // Update can ask for any index up to 127; null means the wheel has no surface.
    return surface < 8 ? g_surfaces[surface] : nullptr;
}

class WheelEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(memory.Base(), 0, 4096);
        for (uint32_t i = 0; i < 8; ++i)
        {
            auto* entry = reinterpret_cast<ResourceEntry*>(memory.Base() + i * kEntryStride);
            entry->data[MAIN] = memory.Address(i * kEntryStride + kBlockOffset);
            entry->size[MAIN] = 16;
            // Effect i gets identity 0x100 + i, so effect 2 is expected as key 0x102.
            const uint32_t key = 0x100 + i;
            std::memcpy(memory.Base() + i * kEntryStride + kBlockOffset, &key, 4);
        }
        for (const uint8_t*& s : g_surfaces)
            s = nullptr;
        commands.Construct();
        handles.Reset();
        contacts.count = 0;
        targets.emitters = table.get();
        targets.wheelContacts = &contacts;
        targets.trailHandles = &handles;
        targets.trailCommands = &commands;
        targets.carEffects = memory.Base() + kCarEffectsBase;
        targets.selectSurface = SelectSurface;

        car.world.rows[0] = {1, 0, 0, 0};
        car.world.rows[1] = {0, 1, 0, 0};
        car.world.rows[2] = {0, 0, 1, 0};
        car.world.rows[3] = {0, 0, 0, 1};
        car.dt = 0.1f;
        car.moving = true;
        car.speedFraction = 0.6f;
        for (WheelEffectWheel& w : car.wheels)
        {
            // slipState stays zero, so no wheel slides until a test sets its x lane.
            // contactSurface stays 0, an index without a surface until a test makes one.
            w.transform = car.world;
            w.shapeRadius = 0.3f;
            w.shapeLength = {0.25f, 0, 0, 0};
            w.contactNormal = {0, 1, 0, 0};
            w.contactPoint = {1, 0, 2, 1};
            w.linearVelocity = {0, 0, 10, 0};
            w.spinRate = 5.0f;
            w.effectLevels = {0, 0.5f, 0.7f, 0.8f};
            w.smokeEnabled = 1;
        }
    }

    // Writes effect i's reference at that offset of loaded data.
    void PutRef(uint8_t* data, uint32_t offset, uint32_t effect)
    {
        // A reference is the entry's 32-bit address followed by an offset, here 0.
        const uint32_t words[2] = {memory.Address(effect * kEntryStride), 0};
        std::memcpy(data + offset, words, 8);
    }
    // Surface n: smoke (local and others) effect `smoke`, contact effect 7; smoke and contact on.
    uint8_t* MakeSurface(uint32_t n, uint32_t smoke)
    {
        uint8_t* s = memory.Base() + kSurfaceBase + n * kSurfaceStride;
        std::memset(s, 0, kSurfaceStride);
        // 0 leaves both smoke references zero, which is how a surface without smoke is made;
        // effect 0 therefore cannot be chosen as smoke here.
        if (smoke != 0)
        {
            PutRef(s, 0x58, smoke);
            PutRef(s, 0x60, smoke);
        }
        PutRef(s, 0x40, 7);
        PutRef(s, 0x48, 7);
        s[0x70] = s[0x71] = s[0x72] = s[0x73] = 1;
        g_surfaces[n] = s;
        return s;
    }
    void OnSurface(uint32_t n)
    {
        // The shift leaves bit 1 clear, so skid marks go to list 0.
        for (WheelEffectWheel& w : car.wheels)
            w.contactSurface = n << 8;
    }
    void Run() { WheelEffects::Update(state, car, targets); }
    EffectEmitterRecord* Record(EffectEmitterHandle h) { return table->GetRecord(h); }
    // Live and spawning are separate: a fading emitter passes IsEmitting while its state bit is
    // clear.
    bool Spawning(EffectEmitterHandle h)
    {
        return table->IsEmitting(h) && (table->GetRecord(h)->state & kEmitterEmitting) != 0;
    }

    loader_test::LowBlock memory{4096};
    std::unique_ptr<EffectEmitterTable> table = std::make_unique<EffectEmitterTable>();
    WheelContactList contacts;
    SkidTrailHandles handles;
    TrailCommandList commands;
    WheelEffectTargets targets;
    WheelEffectCar car;
    RaceCarRenderState state;
};

TEST_F(WheelEffectsTest, BurstTyreEffectFollowsTheSlide)
{
    PutRef(memory.Base() + kCarEffectsBase, 0x20, 6);
    car.partBits = 0x4; // wheel 2 burst
    car.wheels[2].slipState.x = 1.0f;
    Run();
    const EffectEmitterHandle h = state.wheelEmitters[2];
    ASSERT_TRUE(Spawning(h));
    EXPECT_FLOAT_EQ(Record(h)->body.moving.intensity, 0.6f);
    EXPECT_EQ(state.wheelEmitters[0], kEffectHandleNone);
    EXPECT_EQ(state.wheelEmitters[3], kEffectHandleNone);

    // Stops slipping: kept alive and placed, but not spawning.
    car.wheels[2].slipState.x = 0.0f;
    car.wheels[2].contactPoint = {5, 0, 6, 1};
    car.speedFraction = 0.2f;
    Run();
    // The same handle shows that the emitter was kept and not made anew.
    EXPECT_EQ(state.wheelEmitters[2], h);
    EXPECT_TRUE(table->IsEmitting(h));
    EXPECT_FALSE(Spawning(h));
    EXPECT_FLOAT_EQ(Record(h)->body.moving.transform.rows[3].x, 5.0f);
    EXPECT_FLOAT_EQ(Record(h)->body.moving.intensity, 0.2f);

    car.wheels[2].slipState.x = 0.5f;
    Run();
    EXPECT_TRUE(Spawning(h));
}

TEST_F(WheelEffectsTest, SmokeLayerStartsThenDecays)
{
    MakeSurface(1, 2);
    OnSurface(1);
    // Only wheel 0 slides, but all four wheels start a layer, because smokeEnabled alone is enough
    // on a surface with an effect.
    car.wheels[0].slipState.x = 1.0f;
    car.wheels[0].spinRate = 30.0f;
    Run();
    const WheelSmokeLayers& layers = state.wheelSmoke[0];
    EXPECT_EQ(layers.effectKeys[0], 0x102u);
    EXPECT_EQ(layers.ages[0], 1u);
    EffectEmitterRecord* r = Record(layers.emitters[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].w, 30.0f);
    // A front wheel's velocity carries 1.0.
    EXPECT_FLOAT_EQ(r->body.wheel.velocity.w, 1.0f);

    // The first update decays the created spin by 40 per second; levels by 1 per second.
    car.wheels[0].spinRate = 0.0f;
    // With smokeEnabled at 0 the target levels are zero, and without a slide the surface's smoke
    // byte is not read, so only the levels left from the first update keep the effect spawning.
    car.wheels[0].smokeEnabled = 0;
    car.wheels[0].slipState.x = 0.0f;
    car.wheels[0].linearVelocity = {2.0f, 0.0f, 5.0f, 0.0f};
    Run();
    // The slip vector: the wheel's side and forward speeds around a zero lane, then the spin.
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].x, 2.0f);
    EXPECT_EQ(r->body.wheel.contact[1].y, 0.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].z, 5.0f);
    // 30 - 40 x 0.1 = 26, which is above the wheel's own spin of 0.
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].w, 26.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[4].x, 0.8f - 0.1f);
    EXPECT_EQ(layers.ages[0], 2u);
    // Levels are still above zero: the current effect keeps spawning.
    EXPECT_TRUE(Spawning(layers.emitters[0]));
}

TEST_F(WheelEffectsTest, LaunchHoldAndReversingShapeTheLevels)
{
    MakeSurface(1, 2);
    OnSurface(1);
    car.launchHold = true;
    for (WheelEffectWheel& w : car.wheels)
    {
        w.spinRate = 0.0f;
        // The contact value 2.0 is in z. It sets the front wheels' intensity, while the held
        // launch replaces it with 1 on the rear wheels.
        w.slipState = {1.0f, 0.0f, 2.0f, 0.0f};
    }
    // A speed of -3 along forward makes wheel 1 run backwards, which must zero the second level
    // that is 0.5 on the others.
    car.wheels[1].linearVelocity = {0, 0, -3, 0};
    Run();
    const EffectEmitterRecord* rear = Record(state.wheelSmoke[2].emitters[0]);
    const EffectEmitterRecord* front = Record(state.wheelSmoke[0].emitters[0]);
    const EffectEmitterRecord* reversing = Record(state.wheelSmoke[1].emitters[0]);
    ASSERT_NE(rear, nullptr);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(reversing, nullptr);
    EXPECT_FLOAT_EQ(rear->body.wheel.contact[4].w, 1.0f);
    EXPECT_GE(rear->body.wheel.contact[1].w, 33.0f);
    EXPECT_FLOAT_EQ(rear->body.wheel.velocity.w, 0.0f);
    // Front wheels ignore the hold: |0.25 x 2.0|.
    EXPECT_FLOAT_EQ(front->body.wheel.contact[4].w, 0.5f);
    EXPECT_FLOAT_EQ(front->body.wheel.contact[1].w, 0.0f);
    EXPECT_FLOAT_EQ(front->body.wheel.contact[4].y, 0.5f);
    EXPECT_FLOAT_EQ(reversing->body.wheel.contact[4].y, 0.0f);
    // Hub is the contact point lifted by the radius; the tint rides in the basis rows.
    EXPECT_FLOAT_EQ(rear->body.wheel.transform.rows[3].y, 0.3f);
}

TEST_F(WheelEffectsTest, FourthSurfaceChangeReplacesTheOldestLayer)
{
    car.wheels[0].slipState.x = 1.0f;
    const uint32_t effects[4] = {2, 3, 4, 5};
    EffectEmitterHandle first = kEffectHandleNone;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Each surface has a different effect, so each Run starts one more layer on wheel 0.
        MakeSurface(i, effects[i]);
        OnSurface(i);
        Run();
        if (i == 0)
            first = state.wheelSmoke[0].emitters[0];
    }
    const WheelSmokeLayers& layers = state.wheelSmoke[0];
    // At the fourth update the layers have reached ages 4, 3 and 2, so slot 0 gives way to effect
    // 5, key 0x105.
    EXPECT_EQ(layers.effectKeys[0], 0x105u);
    EXPECT_EQ(layers.effectKeys[1], 0x103u);
    EXPECT_EQ(layers.effectKeys[2], 0x104u);
    EXPECT_EQ(layers.ages[0], 1u);
    // The replaced layer was stopped at once.
    EXPECT_FALSE(table->IsEmitting(first));
    // Older layers no longer match the surface: they fade without spawning.
    EXPECT_FALSE(Spawning(layers.emitters[1]));
}

TEST_F(WheelEffectsTest, SurfaceWithoutSmokeLetsLayersFade)
{
    MakeSurface(1, 2);
    // Its smoke bytes are 1 and wheel 3 slides, but without an effect reference the key is 0, so
    // nothing new starts and the old layer no longer matches.
    MakeSurface(2, 0);
    OnSurface(1);
    car.wheels[3].slipState.x = 1.0f;
    Run();
    const EffectEmitterHandle h = state.wheelSmoke[3].emitters[0];
    ASSERT_TRUE(Spawning(h));
    OnSurface(2);
    Run();
    EXPECT_TRUE(table->IsEmitting(h));
    EXPECT_FALSE(Spawning(h));
    EXPECT_EQ(state.wheelSmoke[3].emitters[1], kEffectHandleNone);
}

TEST_F(WheelEffectsTest, SkidMarkAndContactEntryFollowTheSlide)
{
    MakeSurface(1, 2);
    OnSurface(1);
    WheelEffectWheel& w = car.wheels[1];
    w.inContact = 1;
    // No slide value: nothing opens.
    Run();
    EXPECT_EQ(state.skidMarks[1], RaceCarRenderState::kNoSkidMark);
    EXPECT_EQ(contacts.count, 0u);

    w.slipState.x = 0.25f;
    Run();
    const uint32_t mark = state.skidMarks[1];
    ASSERT_TRUE(SkidTrails::IsHandleValid(handles, mark));
    // Only wheel 1 slides, so its start command is the only one.
    ASSERT_EQ(commands.count, 1u);
    SkidTrailCommand start;
    std::memcpy(&start, commands.entries[0].address, sizeof start);
    EXPECT_EQ(start.kind, kTrailStart);
    // The width comes from shapeLength.x and the value below from effectLevels.z.
    EXPECT_FLOAT_EQ(start.width, 0.25f);
    EXPECT_FLOAT_EQ(start.value, 0.7f);
    EXPECT_EQ(start.list, 0u);
    ASSERT_EQ(contacts.count, 1u);
    EXPECT_FLOAT_EQ(contacts.entries[0].vectors[0].w, 0.3f); // radius
    EXPECT_FLOAT_EQ(contacts.entries[0].vectors[2].w, 5.0f); // spin
    EXPECT_FLOAT_EQ(contacts.entries[0].vectors[3].w, 0.8f); // smoke level
    // Wheel 1 mirrors its side axis, yet forward still points to +z because it is taken from the
    // unmirrored right.
    EXPECT_FLOAT_EQ(contacts.entries[0].vectors[3].z, 1.0f); // forward = right x up

    Run();
    EXPECT_EQ(state.skidMarks[1], mark);
    // A valid mark in contact gets a point added, not a second start.
    EXPECT_EQ(commands.count, 2u);

    // Leaving the ground while not sliding keeps the mark open.
    w.inContact = 0;
    w.slipState.x = 0.0f;
    Run();
    // Without a slide Update leaves the wheel before the skid mark step, so the lift-off has no
    // effect yet.
    EXPECT_EQ(state.skidMarks[1], mark);
    EXPECT_TRUE(SkidTrails::IsHandleValid(handles, mark));

    w.slipState.x = 1.0f;
    Run();
    // Sliding in the air reaches that step and releases the mark; 4095 is the value for no mark.
    EXPECT_EQ(state.skidMarks[1], 4095u);
    EXPECT_FALSE(SkidTrails::IsHandleValid(handles, mark));
}
} // namespace wheel_effects_test
