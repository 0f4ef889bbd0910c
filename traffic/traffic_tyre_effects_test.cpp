/*
 * Drives TyreEffects::UpdateBody with hand-made wheels and surfaces, then checks the trail
 * commands, emitter records and handle words it leaves behind. The fixture lays out fake resource
 * entries and surface definitions in one memory block and points the effect targets at its own
 * tables. A test prepares surfaces with MakeSurface, sets wheel fields and calls Run once per
 * simulated frame. The handle words persist between runs, which is how starting, continuing and
 * ending an effect are told apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "effects/skid_trails.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "traffic/traffic_tyre_effects.h"

namespace traffic_tyre_effects_test
{
using KoMathVPU::Vector4;

// Layout of the 4096-byte block: eight entries of 256 bytes fill 0..2047, each with its data 128
// bytes in, and eight surfaces of 256 bytes fill 2048..4095. Surface 7 ends exactly at the block's
// end.
constexpr uint32_t kEntryStride = 256;
constexpr uint32_t kBlockOffset = 128;
constexpr uint32_t kSurfaceBase = 2048;
constexpr uint32_t kSurfaceStride = 256;

// Global because selectSurface is a plain function pointer and cannot carry the fixture; SetUp
// therefore clears the table before each test.
const uint8_t* g_surfaces[8] = {};

// Indices past the table and surfaces never made both give null, the case of a surface without a
// definition.
const uint8_t* Surface(uint32_t surface)
{
    return surface < 8 ? g_surfaces[surface] : nullptr;
}

class TrafficTyreEffectsTest : public ::testing::Test
{
protected:
    // Also called from inside a test to start over. It does not touch the wheels' skidding,
    // smoking or contactSurface, so a repeated call keeps what the test wrote there.
    void SetUp() override
    {
        std::memset(memory.Base(), 0, 4096);
        for (uint32_t i = 0; i < 8; ++i)
        {
            // Entry 4, for example, sits at 1024 and its main data at 1152.
            auto* entry = reinterpret_cast<ResourceEntry*>(memory.Base() + i * kEntryStride);
            entry->data[MAIN] = memory.Address(i * kEntryStride + kBlockOffset);
            entry->size[MAIN] = 16;
        }
        for (const uint8_t*& s : g_surfaces)
            s = nullptr;
        commands.Construct();
        handles.Reset();
        targets.emitters = table.get();
        targets.trailHandles = &handles;
        targets.trailCommands = &commands;
        targets.selectSurface = Surface;
        for (uint32_t w = 0; w < 4; ++w)
        {
            TyreEffectWheel& wheel = wheels[w];
            // An axle turned away from the world axes, so the roll direction is not a unit axis.
            wheel.transform.rows[0] = {0.6f, 0.0f, 0.8f, 0.0f};
            wheel.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
            wheel.transform.rows[2] = {-0.8f, 0.0f, 0.6f, 0.0f};
            wheel.transform.rows[3] = {float(w), 0.4f, 2.0f, 1.0f};
            wheel.linearVelocity = {-8.0f, 0.0f, 6.0f, 0.0f};
            wheel.spin = -20.0f;
            wheel.radius = 0.35f;
            wheel.smokeSize = 0.22f;
            // Each wheel touches the ground at its own x, 0.5 to 3.5, so an effect taken from the
            // wrong wheel shows up in the position checks.
            wheel.contactPoint = {float(w) + 0.5f, 0.05f, 2.5f, 1.0f};
            wheel.contactNormal = {0.0f, 1.0f, 0.0f, 0.0f};
        }
        // 4095 is the handle for no effect, so every wheel begins with neither smoke nor trail.
        smoke[0] = smoke[1] = smoke[2] = smoke[3] = 4095;
        trails[0] = trails[1] = trails[2] = trails[3] = 4095;
    }
    // A reference is two 32-bit words here: the address of the entry and a zero.
    void PutRef(uint8_t* data, uint32_t offset, uint32_t effect)
    {
        const uint32_t words[2] = {memory.Address(effect * kEntryStride), 0};
        std::memcpy(data + offset, words, 8);
    }
    // Surface n, with a skid material and a smoke effect when asked.
    void MakeSurface(uint32_t n, bool skid, uint32_t smokeEffect)
    {
        uint8_t* s = memory.Base() + kSurfaceBase + n * kSurfaceStride;
        std::memset(s, 0, kSurfaceStride);
        if (skid)
            PutRef(s, 0x48, 3);
        // Zero stands for no smoke, so entry 0 cannot serve as a smoke effect.
        if (smokeEffect != 0)
            PutRef(s, 0x60, smokeEffect);
        g_surfaces[n] = s;
    }
    void Run(float braking) { TyreEffects::UpdateBody(smoke, trails, wheels, braking, targets); }
    // The list stores addresses of commands; an index past the count gives null.
    const SkidTrailCommand* Command(uint32_t k) const
    {
        return k < commands.count ? reinterpret_cast<const SkidTrailCommand*>(commands.entries[k].address) : nullptr;
    }

    // Addresses in this block must fit the 32-bit words that PutRef writes.
    loader_test::LowBlock memory{4096};
    std::unique_ptr<EffectEmitterTable> table = std::make_unique<EffectEmitterTable>();
    SkidTrailHandles handles;
    TrailCommandList commands;
    TyreEffectTargets targets;
    TyreEffectWheel wheels[4];
    uint32_t smoke[4];
    uint32_t trails[4];
};

TEST_F(TrafficTyreEffectsTest, BrakingIsTheLargerOfBrakeAndHandbrake)
{
    EXPECT_FLOAT_EQ(TyreEffects::Braking(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(TyreEffects::Braking(0.3f, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ(TyreEffects::Braking(0.9f, 0.2f), 0.9f);
}

TEST_F(TrafficTyreEffectsTest, TheWheelRollsAlongItsAxleCrossedWithTheGround)
{
    const Vector4 d = TyreEffects::RollDirection(wheels[0]);
    EXPECT_NEAR(d.x, -0.8f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.6f, 1e-6f);
    // Ground normal along the axle: the wheel's own at row.
    wheels[1].contactNormal = {0.6f, 0.0f, 0.8f, 0.0f};
    const Vector4 e = TyreEffects::RollDirection(wheels[1]);
    EXPECT_NEAR(e.x, -0.8f, 1e-6f);
    EXPECT_NEAR(e.z, 0.6f, 1e-6f);
}

TEST_F(TrafficTyreEffectsTest, OnlyABrakingSkiddingWheelOnASkidSurfaceMarksTheRoad)
{
    MakeSurface(1, true, 0);
    MakeSurface(2, false, 0);
    struct Case
    {
        uint8_t skidding;
        float braking;
        uint32_t surface;
        bool mark;
    } cases[] = {
        {1, 0.5f, 1, true},  {1, 0.0f, 1, false}, {0, 0.5f, 1, false},
        {1, 0.5f, 2, false}, // no skid material
        {1, 0.5f, 5, false}, // no model at all
    };
    // Each row differs from the marking case in one condition: braking, skidding or surface.
    for (const Case& c : cases)
    {
        // Drops the trails and commands of the previous case. It clears the surfaces too, so they
        // have to be made again.
        SetUp();
        MakeSurface(1, true, 0);
        MakeSurface(2, false, 0);
        for (TyreEffectWheel& w : wheels)
        {
            w.skidding = c.skidding;
            w.contactSurface = c.surface << 8;
        }
        Run(c.braking);
        // Four wheels share the same input, so a marking case yields one start command per wheel.
        EXPECT_EQ(commands.count, c.mark ? 4u : 0u) << int(c.skidding) << " " << c.braking << " " << c.surface;
        for (uint32_t w = 0; w < 4; ++w)
            EXPECT_EQ(trails[w] != 4095u, c.mark);
    }
}

TEST_F(TrafficTyreEffectsTest, AMarkStartsContinuesAndEndsWithTheSkid)
{
    MakeSurface(1, true, 0);
    wheels[2].skidding = 1;
    // 0x102: surface 1 in bits 8..14 and the flag in bit 1, which selects list 1.
    wheels[2].contactSurface = (1u << 8) | 2u; // flagged surface: second list
    Run(0.6f);
    ASSERT_EQ(commands.count, 1u);
    const SkidTrailCommand* start = Command(0);
    EXPECT_EQ(start->kind, uint32_t(kTrailStart));
    EXPECT_EQ(start->handle, trails[2]);
    // The width is the wheel's radius.
    EXPECT_FLOAT_EQ(start->width, 0.35f);
    EXPECT_FLOAT_EQ(start->value, 0.6f);
    EXPECT_EQ(start->list, 1u);
    EXPECT_FLOAT_EQ(start->position.x, 2.5f);
    EXPECT_FLOAT_EQ(start->position.z, 2.5f);
    // The contact normal arrives in the command's side field.
    EXPECT_FLOAT_EQ(start->side.y, 1.0f);
    const uint32_t handle = trails[2];
    EXPECT_EQ(trails[0], 4095u);

    wheels[2].contactPoint = {3.0f, 0.05f, 4.0f, 1.0f};
    // Same surface without the flag: the trail continues under its handle while the new point goes
    // to list 0.
    wheels[2].contactSurface = 1u << 8; // ordinary ground
    Run(0.25f);
    ASSERT_EQ(commands.count, 2u);
    EXPECT_EQ(Command(1)->kind, uint32_t(kTrailPoint));
    EXPECT_EQ(Command(1)->handle, handle);
    EXPECT_EQ(Command(1)->list, 0u);
    EXPECT_FLOAT_EQ(Command(1)->value, 0.25f);
    EXPECT_FLOAT_EQ(Command(1)->position.z, 4.0f);
    EXPECT_EQ(trails[2], handle);

    // Brakes off: the mark ends in that frame.
    Run(0.0f);
    // The wheel still skids; zero braking alone releases the trail.
    ASSERT_EQ(commands.count, 3u);
    EXPECT_EQ(Command(2)->kind, uint32_t(kTrailRelease));
    EXPECT_EQ(Command(2)->handle, handle);
    EXPECT_EQ(trails[2], 4095u);
}

TEST_F(TrafficTyreEffectsTest, ASmokingWheelKeepsOneEmitterUntilItStops)
{
    MakeSurface(1, false, 4);
    wheels[1].smoking = 1;
    wheels[1].contactSurface = 1u << 8;
    // Smoke does not depend on braking, so zero is enough throughout this test.
    Run(0.0f);
    const uint32_t h = smoke[1];
    ASSERT_TRUE(table->IsEmitting(h));
    EXPECT_EQ(smoke[0], 4095u);
    EXPECT_EQ(smoke[2], 4095u);
    // The pointer is kept across the next run on purpose: an update must rewrite this same record.
    const EffectEmitterRecord* r = table->GetRecord(h);
    EXPECT_EQ(r->kind, uint8_t(kEmitterWheel));
    EXPECT_EQ(r->effect.entry.Raw(), memory.Address(4 * kEntryStride));
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].x, 1.5f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].z, 2.5f);
    // The size of 0.22 is set at creation and must survive the update below.
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].w, 0.22f);
    EXPECT_NEAR(r->body.wheel.contact[1].x, -0.8f, 1e-6f);
    EXPECT_NEAR(r->body.wheel.contact[1].z, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].w, 7.0f); // |spin| x radius
    EXPECT_FLOAT_EQ(r->body.wheel.transform.rows[3].w, 1.0f); // unflagged ground
    EXPECT_FLOAT_EQ(r->body.wheel.velocity.x, -8.0f);

    // Next frame: the same emitter, moved, on flagged ground.
    wheels[1].contactPoint = {9.0f, 0.1f, -3.0f, 1.0f};
    wheels[1].spin = 10.0f;
    wheels[1].contactSurface = (1u << 8) | 2u;
    Run(0.0f);
    EXPECT_EQ(smoke[1], h);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].x, 9.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].z, -3.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.contact[0].w, 0.22f);
    // 10 rad/s x 0.35; the sign of the spin has changed since the first frame.
    EXPECT_FLOAT_EQ(r->body.wheel.contact[1].w, 3.5f);
    EXPECT_FLOAT_EQ(r->body.wheel.transform.rows[3].x, 9.0f);
    EXPECT_FLOAT_EQ(r->body.wheel.transform.rows[3].w, 0.0f);
    // Counting slots catches a second emitter that an unchanged handle would not reveal.
    uint32_t used = 0;
    for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
        used += table->IsSlotInUse(i) ? 1u : 0u;
    EXPECT_EQ(used, 1u);

    // Stops smoking: destroyed in that frame.
    wheels[1].smoking = 0;
    Run(0.0f);
    EXPECT_FALSE(table->IsEmitting(h));
    EXPECT_EQ(smoke[1], 4095u);
}

TEST_F(TrafficTyreEffectsTest, ASurfaceWithoutSmokeGetsNoEmitter)
{
    // The surface has a skid material, so only the missing smoke effect can hold back the
    // emitters.
    MakeSurface(1, true, 0);
    for (TyreEffectWheel& w : wheels)
    {
        w.smoking = 1;
        w.contactSurface = 1u << 8;
    }
    Run(0.0f);
    for (uint32_t w = 0; w < 4; ++w)
        EXPECT_EQ(smoke[w], 4095u);
    for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
        EXPECT_FALSE(table->IsSlotInUse(i));
}
} // namespace traffic_tyre_effects_test
