// The surface list the data tool writes, through the game's own loader: the surface's fraction
// word reaches its crash table, a resource of its own, and each of the table's four effects plays
// on a force-feedback player as the pad's two motors feel it, held and then falling to still.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/input/force_feedback_player.h"
#include "app/input/force_feedback_record.h"
#include "resource/loader/bundle_test_support.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/world_data.h"
#include "world/model_library.h"

namespace
{
using loader_test::LoadRig;
using loader_test::LoadTable;

class CrashRumbleData : public testing::Test
{
protected:
    bool Start() { return rig.Start({LoadTable(0, 128, 0x40000, 0x10000)}, handlers, 3); }

    LoadRig rig;
    // The list's own records carry no pointers of their own; the effects' records are not read.
    loader_test::CountingType plain{0x80, 0};
    loader_test::CountingType effects{WorldData::kQuonEffectType, 0};
    ResourceType* handlers[3] = {&plain, &effects, &rig.memoryType};
};

TEST_F(CrashRumbleData, EachStrengthBandPlaysItsCrashEffectOnTheMotors)
{
    ASSERT_TRUE(Start());
    const std::vector<WorldData::Bundle> set = WorldData::BuildSurfaceEffectsDataSet();
    ASSERT_EQ(set.size(), 1u);
    rig.files["SURFACE.BNDL"] = WorldData::WriteBundle(set[0], WorldData::Fault::None);
    ASSERT_EQ(rig.Load("surface.bndl"), 0u);
    ResourceEntry* head = rig.Acquire(ResourceId::Numbered(101051, 0, 0));
    ASSERT_NE(head, nullptr);
    DovResource::THandle list;
    list.entry = head;
    ModelLibrary models;
    const float environment = 0.0f;
    models.environmentValue = &environment;
    ASSERT_TRUE(models.Init(list));

    // Strength band (by fraction), then how strongly and how long the pad rumbles: held for the
    // first half of the effect, falling to still at its end.
    const struct
    {
        float fraction;
        float strength;
        float seconds;
    } bands[] = {{0.9f, 1.0f, 0.6f}, {0.6f, 0.75f, 0.45f}, {0.1f, 0.3f, 0.25f}, {0.4f, 0.5f, 0.35f}};
    for (uint32_t surface = 0; surface < 4; ++surface)
        for (const auto& band : bands)
        {
            SCOPED_TRACE(std::to_string(surface) + ", fraction " + std::to_string(band.fraction));
            DovResource::THandle effect;
            models.SelectModelByFraction(&effect, band.fraction, surface);
            ASSERT_FALSE(effect.IsNull());
            ForceFeedbackPlayer player;
            player.Init(ForceFeedbackPlayer::kStrongestWins);
            player.effectData = ForceFeedbackPlayer::ReadResourceEffect;
            ASSERT_EQ(player.Play(effect.entry.Raw(), effect.offset), 0);
            // A fifth of the way in: held; three quarters in: halfway down.
            const struct
            {
                float at; // fraction of the effect's length
                float motors;
            } points[] = {{0.2f, band.strength}, {0.75f, band.strength * 0.5f}};
            float elapsed = 0.0f;
            for (const auto& p : points)
            {
                player.Update(p.at * band.seconds - elapsed);
                elapsed = p.at * band.seconds;
                ForceFeedbackRecord r = {};
                player.Evaluate(r);
                EXPECT_NEAR(r.strengthB, p.motors, 1e-4f) << p.at;
                EXPECT_NEAR(r.strengthC, p.motors, 1e-4f) << p.at;
                EXPECT_FLOAT_EQ(r.strengthA, 0.0f);
                EXPECT_FLOAT_EQ(r.strengthD, 0.0f);
                EXPECT_TRUE(r.active) << p.at;
            }
            EXPECT_TRUE(player.IsSlotPlaying(0));
            player.Update(band.seconds * 0.3f);
            EXPECT_FALSE(player.IsSlotPlaying(0)) << "the effect ends, and does not loop";
        }
}
} // namespace
