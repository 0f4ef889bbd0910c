#include "vehicle/models/helicopter_physics_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "core/memory/linear_arena.h"
#include "effects/effect_run_totals.h"
#include "gamelogic/weapon_data.h"
#include "physics/rigid_body.h"
#include "resource/ai_data.h"
#include "resource/loader/loader_test_support.h"

namespace helicopter_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kMass = 1000.0f;

struct Helicopter
{
    Helicopter()
    {
        heli.Init();
        body.Reset();
        body.SetMass(Vector4{0.0f, 0.0f, 0.0f, kMass});
        heli.AddBody(&body);
        heli.mainBodyIndex = 0;
        record = weapons.Add(21);
        heli.weapons = &weapons;
        heli.SetUp(21, Matrix44{}, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    }
    void Update(float dt = kDt) { heli.Update(KoMathVPU::Vector4Splat(dt), 0, nullptr); }
    // Rolled about the forward axis so that the right side sits lower by the angle.
    void RollRightDown(float angle)
    {
        body.axisX = Vector4{std::cos(angle), -std::sin(angle), 0.0f, 0.0f};
        body.axisY = Vector4{std::sin(angle), std::cos(angle), 0.0f, 0.0f};
        body.UpdateWorldInverseInertia();
    }
    float AngularAbout(const Vector4& axis) const
    {
        return body.angularVelocity.x * axis.x + body.angularVelocity.y * axis.y +
               body.angularVelocity.z * axis.z;
    }

    HelicopterPhysicsObject heli;
    RigidBody body;
    WeaponDataTable weapons;
    WeaponData* record = nullptr;
};

TEST(Helicopter, IsItsOwnClassWithTheHelicoptersInertia)
{
    Helicopter h;
    EXPECT_TRUE(h.heli.IsA(&HelicopterPhysicsObject::kTypeToken));
    EXPECT_TRUE(h.heli.IsA(&PhysicsObject::kTypeToken));
    EXPECT_STREQ(h.heli.GetTypeToken(), "HelicopterPhysicsObject");
    EXPECT_EQ(h.heli.weaponId, 21u);
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    EXPECT_FLOAT_EQ(h.body.localInverseInertia.x, 1e-05f);
    EXPECT_FLOAT_EQ(h.body.localInverseInertia.y, 3e-05f);
    EXPECT_FLOAT_EQ(h.body.localInverseInertia.z, 0.00015f);
    EXPECT_FLOAT_EQ(h.body.localInverseInertia.w, 1e-05f);
    // The world inverse inertia follows (identity axes: the local one).
    EXPECT_FLOAT_EQ(h.body.worldInverseInertia[2].z, 0.00015f);
}

TEST(Helicopter, ControlsFollowTheirTargetsAtLimitedRates)
{
    Helicopter h;
    h.record->controlTargets[0] = 1.0f;
    h.record->controlTargets[1] = 1.0f;
    h.record->controlTargets[2] = 1.0f;
    h.Update(0.1f);
    EXPECT_FLOAT_EQ(h.heli.rightControl, 0.2f);
    EXPECT_FLOAT_EQ(h.heli.headingControl, 0.3f);
    EXPECT_FLOAT_EQ(h.heli.axialControl, 0.6f);
    h.Update(0.1f);
    EXPECT_FLOAT_EQ(h.heli.axialControl, 1.0f) << "1/6 s from 0 to 1";
    h.Update(0.2f);
    EXPECT_FLOAT_EQ(h.heli.rightControl, 0.8f);
    h.Update(0.1f);
    EXPECT_FLOAT_EQ(h.heli.rightControl, 1.0f) << "0.5 s from 0 to 1";
    // Back down the same way.
    h.record->controlTargets[1] = -1.0f;
    h.Update(0.5f);
    EXPECT_FLOAT_EQ(h.heli.headingControl, -0.5f);
}

TEST(Helicopter, HoversWithoutTurningAndLevelsItself)
{
    Helicopter h;
    h.Update();
    // Gravity is the world's; the hover force alone lifts at 9.81 m/s2, 3 m above the centre
    // along world up, so it gives no turn.
    EXPECT_NEAR(h.body.linearVelocity.y, 9.81f * kDt, 1e-5f);
    EXPECT_NEAR(h.body.linearVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(h.body.linearVelocity.z, 0.0f, 1e-6f);
    EXPECT_NEAR(h.AngularAbout(h.body.axisZ), 0.0f, 1e-6f);

    // Rolled right side down with no command, it turns back: a positive turn about forward.
    Helicopter rolled;
    rolled.RollRightDown(0.2f);
    EXPECT_NEAR(rolled.heli.GetRightTilt(), 0.2f, 1e-5f);
    rolled.Update();
    EXPECT_GT(rolled.AngularAbout(rolled.body.axisZ), 0.0f);
    // Nose down: it turns the nose back up.
    Helicopter pitched;
    pitched.body.axisZ = Vector4{0.0f, -std::sin(0.2f), std::cos(0.2f), 0.0f};
    pitched.body.axisY = Vector4{0.0f, std::cos(0.2f), std::sin(0.2f), 0.0f};
    pitched.body.UpdateWorldInverseInertia();
    EXPECT_NEAR(pitched.heli.GetForwardTilt(), 0.2f, 1e-5f);
    pitched.Update();
    EXPECT_LT(pitched.AngularAbout(pitched.body.axisX), 0.0f);
}

TEST(Helicopter, TiltTargetsStayWithinFifteenDegreesOfTheCurrentTilt)
{
    // A full heading command asks for 35 degrees; from level only 15 are steered for, so the
    // turn equals that of a 15 degree error.
    Helicopter full;
    full.heli.headingControl = 1.0f;
    full.record->controlTargets[1] = 1.0f;
    full.Update();
    Helicopter partial;
    partial.heli.headingControl = 0.2617994f / 0.6108652f;
    partial.record->controlTargets[1] = partial.heli.headingControl;
    partial.Update();
    EXPECT_GT(full.AngularAbout(full.body.axisX), 0.0f);
    EXPECT_NEAR(full.AngularAbout(full.body.axisX), partial.AngularAbout(partial.body.axisX), 1e-6f);
    // (15 degrees x 37.5 x mass) through the x inverse inertia over one step.
    EXPECT_NEAR(full.AngularAbout(full.body.axisX), 0.2617994f * 37.5f * kMass * 1e-05f * kDt, 1e-6f);
}

TEST(Helicopter, ThrustAlongTheHeadingSidewaysAndAlongTheRotor)
{
    struct Case
    {
        float right, heading, axial;
        Vector4 acceleration;
    };
    // Level: leaning right by nothing gives no push to the right, while backing off left is 60.
    // The axial thrust is the rotor's, along the body's up axis: it climbs and sinks. The hover
    // force (9.81 upwards, no gravity here) comes with every case.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, {0.0f, 9.81f, 80.0f, 0.0f}},
        {-1.0f, 0.0f, 0.0f, {-60.0f, 9.81f, 0.0f, 0.0f}},
        {1.0f, 0.0f, 0.0f, {0.0f, 9.81f, 0.0f, 0.0f}},
        {0.0f, 0.0f, -0.5f, {0.0f, 9.81f - 20.0f, 0.0f, 0.0f}},
        {0.0f, 0.0f, 1.0f, {0.0f, 9.81f + 40.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Helicopter h;
        h.heli.rightControl = h.record->controlTargets[0] = c.right;
        h.heli.headingControl = h.record->controlTargets[1] = c.heading;
        h.heli.axialControl = h.record->controlTargets[2] = c.axial;
        h.Update();
        EXPECT_NEAR(h.body.linearVelocity.x, c.acceleration.x * kDt, 1e-4f) << c.right;
        EXPECT_NEAR(h.body.linearVelocity.y, c.acceleration.y * kDt, 1e-4f) << c.axial;
        EXPECT_NEAR(h.body.linearVelocity.z, c.acceleration.z * kDt, 1e-4f) << c.heading << " " << c.axial;
    }
    // Nose down by 15 degrees the rotor still thrusts along its own axis: told to sink, it sinks,
    // where a push along the nose would send it backwards and up.
    Helicopter pitched;
    const float a = 0.2617994f;
    pitched.body.axisY = Vector4{0.0f, std::cos(a), std::sin(a), 0.0f};
    pitched.body.axisZ = Vector4{0.0f, -std::sin(a), std::cos(a), 0.0f};
    pitched.heli.axialControl = pitched.record->controlTargets[2] = -1.0f;
    pitched.Update();
    EXPECT_NEAR(pitched.body.linearVelocity.y, (9.81f - 40.0f * std::cos(a)) * kDt, 1e-3f) << "sinks";
    EXPECT_NEAR(pitched.body.linearVelocity.z, -40.0f * std::sin(a) * kDt, 1e-3f);
    // Leaning 15 degrees right: the full 340.
    Helicopter leaning;
    leaning.RollRightDown(0.2617994f);
    leaning.heli.rightControl = leaning.record->controlTargets[0] = 0.5f;
    leaning.Update();
    EXPECT_NEAR(leaning.body.linearVelocity.x, 0.5f * 340.0f * kDt, 1e-3f);
}

TEST(Helicopter, YawIsPushedOnlyWithinTheRateLimit)
{
    struct Case
    {
        float control;
        float rate;
        bool pushed;
    };
    // The rate is read after this step's damping (4 %): 6.6 stays above 2 pi, 6.3 does not.
    const Case cases[] = {{1.0f, 6.0f, true},   {1.0f, 6.6f, false},   {1.0f, 6.3f, true},
                          {-1.0f, -6.0f, true}, {-1.0f, -6.6f, false}, {-1.0f, 6.6f, true},
                          {0.0f, 0.0f, false}};
    for (const Case& c : cases)
    {
        Helicopter h;
        // Game logic's turn control reaches the yaw through the record.
        h.record->yawTarget = c.control;
        h.body.SetAngularVelocity(Vector4{0.0f, c.rate, 0.0f, 0.0f});
        h.Update();
        const float damped = c.rate * std::pow(1.0f - 0.04f, 60.0f * kDt);
        const float change = h.body.angularVelocity.y - damped;
        if (c.pushed)
            EXPECT_NEAR(change, 30.0f * c.control * kMass * 3e-05f * kDt, 1e-5f) << c.rate;
        else
            EXPECT_NEAR(change, 0.0f, 1e-5f) << c.rate;
        EXPECT_EQ(h.heli.yawControl, c.control);
    }
}

TEST(Helicopter, LateUpdateWakesItAndTakesAPendingJump)
{
    Helicopter h;
    h.body.SetInactive(true);
    h.heli.EndStep(KoMathVPU::Vector4Splat(kDt), KoMathVPU::Vector4Splat(kDt), nullptr);
    EXPECT_FALSE(h.body.IsInactive());
    EXPECT_EQ(h.body.linearVelocity.x, 0.0f);
    h.record->teleport = 1;
    h.record->velocity = Vector4{3.0f, 4.0f, 5.0f, 0.0f};
    h.heli.EndStep(KoMathVPU::Vector4Splat(kDt), KoMathVPU::Vector4Splat(kDt), nullptr);
    EXPECT_EQ(h.body.linearVelocity.x, 3.0f);
    EXPECT_EQ(h.body.linearVelocity.z, 5.0f);
}

TEST(Helicopter, StopEffectWithoutAnEffectDoesNothing)
{
    Helicopter h;
    EffectEmitterTable table;
    h.heli.StopEffect();
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    h.heli.effects = &table;
    h.heli.StopEffect();
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    EXPECT_FALSE(h.heli.IsEffectEmitting());

    const Matrix44 place = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    table.Create(&h.heli.effectHandle, place, Vector4{}, DovResource::THandle{}, 0);
    const EffectEmitterHandle held = h.heli.effectHandle;
    ASSERT_TRUE(h.heli.IsEffectEmitting());
    table.GetRecord(held)->state |= kEmitterEmitting;
    h.heli.StopEffect();
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    EXPECT_EQ(table.GetRecord(held)->state & kEmitterEmitting, 0);
}

// A road graph of one node at (100, 2, 10) in one 1 km cell.
struct OneNodeRoads
{
    OneNodeRoads()
    {
        arena.Init(memory.Base(), 1u << 16);
        graph = AIData::Build(arena, 1, 1, 1, 0.0f, -100.0f, 1000.0f, 1000.0f, 0);
        AIData::InitNode(graph->nodes.Get()[0], 100.0f, 2.0f, 10.0f, nullptr);
        graph->cells.Get()[0] = {1, 0};
    }
    loader_test::LowBlock memory{1u << 16};
    LinearArena arena;
    AIData* graph = nullptr;
};

// The late update lays the rotor dust on the road under the helicopter while a road node lies
// within 50 m of its height, keeps moving the one emitter it made, and stops it once no road is
// within reach; looking a second ahead finds a road the helicopter is about to cross.
TEST(Helicopter, GroundEffectFollowsTheRoadWithinReachAndStopsOutOfIt)
{
    OneNodeRoads roads;
    ASSERT_NE(roads.graph, nullptr);
    Helicopter h;
    EffectEmitterTable table;
    h.heli.effects = &table;
    h.heli.roads = roads.graph;
    const auto lateUpdate = [&] { h.heli.EndStep(KoMathVPU::Vector4Splat(kDt), KoMathVPU::Vector4Splat(kDt), nullptr); };

    h.body.position = {103.0f, 40.0f, 7.0f, 1.0f};
    h.body.linearVelocity = {4.0f, 0.0f, -2.0f, 0.0f};
    lateUpdate();
    ASSERT_TRUE(h.heli.IsEffectEmitting());
    const EffectEmitterHandle first = h.heli.effectHandle;
    const EffectEmitterRecord* r = table.GetRecord(first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, kEmitterTransform);
    EXPECT_EQ(r->body.moving.transform.rows[3].x, 103.0f) << "under the rotor";
    EXPECT_EQ(r->body.moving.transform.rows[3].y, 2.0f) << "at the road's height";
    EXPECT_EQ(r->body.moving.transform.rows[3].z, 7.0f);
    EXPECT_EQ(r->body.moving.transform.rows[3].w, 1.0f);
    EXPECT_EQ(r->body.moving.velocity.x, 4.0f);
    EXPECT_EQ(r->body.moving.velocity.y, 0.0f);
    EXPECT_EQ(r->body.moving.velocity.z, -2.0f);

    // Moved, not made again.
    h.body.position = {110.0f, 45.0f, 12.0f, 1.0f};
    lateUpdate();
    EXPECT_EQ(h.heli.effectHandle, first);
    EXPECT_EQ(r->body.moving.transform.rows[3].x, 110.0f);
    EXPECT_EQ(r->body.moving.transform.rows[3].z, 12.0f);
    for (uint32_t slot = 1; slot < EffectEmitterTable::kSlots; ++slot)
        EXPECT_FALSE(table.IsSlotInUse(slot)) << slot;

    // 60 m up: the road is out of reach, but a second on it climbs down to 45 m above it, and
    // the dust waits there.
    h.body.position = {100.0f, 62.0f, 10.0f, 1.0f};
    h.body.linearVelocity = {0.0f, -15.0f, 0.0f, 0.0f};
    lateUpdate();
    ASSERT_TRUE(h.heli.IsEffectEmitting());
    EXPECT_EQ(r->body.moving.transform.rows[3].y, 2.0f);
    EXPECT_EQ(r->body.moving.transform.rows[3].x, 100.0f);

    // Climbing away: nothing within reach either way; the dust stops and is forgotten.
    h.body.linearVelocity = {0.0f, 5.0f, 0.0f, 0.0f};
    lateUpdate();
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    EXPECT_EQ(table.GetRecord(first)->state & kEmitterEmitting, 0);
    // Back within reach, a new emitter is made.
    h.body.position = {100.0f, 30.0f, 10.0f, 1.0f};
    lateUpdate();
    EXPECT_TRUE(h.heli.IsEffectEmitting());
    EXPECT_NE(h.heli.effectHandle, first);
}

// A helicopter without a dust effect of its own raises the game's (the source's), looked up as
// each emitter starts; one of its own comes first. The run's report counts the frames the dust
// rose in, only while the emitter plays an effect that is loaded.
TEST(Helicopter, TheGroundEffectIsTheSourcesUnlessTheHelicopterHasItsOwn)
{
    static loader_test::LowBlock block{4096};
    static ResourceEntry* dust = new (block.Base()) ResourceEntry();
    static ResourceEntry* own = new (block.Base() + 256) ResourceEntry();
    dust->data[MAIN] = uint32_t(uintptr_t(block.Base() + 1024));
    dust->size[MAIN] = 64;
    own->data[MAIN] = uint32_t(uintptr_t(block.Base() + 2048));
    own->size[MAIN] = 64;
    static uint32_t asked = 0;
    asked = 0;
    HelicopterPhysicsObject::groundEffectSource = []
    {
        ++asked;
        DovResource::THandle h;
        h.entry = dust;
        return h;
    };
    OneNodeRoads roads;
    Helicopter h;
    EffectEmitterTable table;
    h.heli.effects = &table;
    h.heli.roads = roads.graph;
    h.body.position = {100.0f, 30.0f, 10.0f, 1.0f};
    const auto lateUpdate = [&] { h.heli.EndStep(KoMathVPU::Vector4Splat(kDt), KoMathVPU::Vector4Splat(kDt), nullptr); };
    const uint64_t before = GetEffectRunTotals().Frames(EffectPass::RotorDust);
    GetEffectRunTotals().EndFrame();
    lateUpdate();
    ASSERT_TRUE(h.heli.IsEffectEmitting());
    EXPECT_EQ(table.GetRecord(h.heli.effectHandle)->effect.entry.Get(), dust);
    EXPECT_EQ(asked, 1u);
    lateUpdate(); // moved, not asked again
    EXPECT_EQ(asked, 1u);
    GetEffectRunTotals().EndFrame();
    EXPECT_EQ(GetEffectRunTotals().Frames(EffectPass::RotorDust), before + 1) << "one frame, however many steps";

    // The emitter plays on but its effect is gone (unloaded): not counted.
    dust->data[MAIN] = 0;
    lateUpdate();
    GetEffectRunTotals().EndFrame();
    EXPECT_EQ(GetEffectRunTotals().Frames(EffectPass::RotorDust), before + 1);

    h.heli.StopEffect();
    h.heli.groundEffect.entry = own;
    lateUpdate();
    ASSERT_TRUE(h.heli.IsEffectEmitting());
    EXPECT_EQ(table.GetRecord(h.heli.effectHandle)->effect.entry.Get(), own);
    EXPECT_EQ(asked, 1u) << "its own dust needs no source";
    GetEffectRunTotals().EndFrame();
    EXPECT_EQ(GetEffectRunTotals().Frames(EffectPass::RotorDust), before + 2);
    HelicopterPhysicsObject::groundEffectSource = nullptr;
}

TEST(Helicopter, NoGroundEffectWithoutARoadGraph)
{
    Helicopter h;
    EffectEmitterTable table;
    h.heli.effects = &table;
    h.body.position = {0.0f, 10.0f, 0.0f, 1.0f};
    h.heli.EndStep(KoMathVPU::Vector4Splat(kDt), KoMathVPU::Vector4Splat(kDt), nullptr);
    EXPECT_EQ(h.heli.effectHandle, 4095u);
    EXPECT_FALSE(table.IsSlotInUse(0));
}
} // namespace helicopter_test
