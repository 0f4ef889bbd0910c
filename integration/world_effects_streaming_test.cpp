// The whole game in the world data tool's folder, its zone holding one placed object: a world
// effect switched on before the zone streams in is switched on again on that placement once the
// zone's objects are spawned, because game logic reads the world's list of the placements
// streamed in each frame. An effect on a placement that never streams in is switched on once.
#include "integration/pursuit_event_support.h"

#include "gamelogic/world/world_effects.h"
#include "world/world_commands.h"
#include "tools/world_data/bundle_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace world_effects_streaming_test
{
using namespace event_test_support;

constexpr uint32_t kPlacement = 0x00C0FFEE;
constexpr uint32_t kAbsentPlacement = 0x00BADBAD;
constexpr uint32_t kBehaviour = 0x4C494748;
constexpr uint32_t kFramesAfterDistrict = 20;

struct StreamRun
{
    uint32_t frames = 0;
    uint32_t frameLimit = 900;
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    // Frames (from 1) of: the effects set, the placement in the world's streamed-in list, the
    // district in, and each switch-on of either placement the world carried out.
    uint32_t setAt = 0;
    uint32_t streamedAt = 0;
    uint32_t streamedFrames = 0;
    uint32_t districtAt = 0;
    std::vector<uint32_t> placementOn;
    std::vector<uint32_t> absentOn;
    bool behaviourMatched = true;
    int32_t seenCommands = 0;
    bool worldRan = false;
};

void Watch(GameApplication& app, void* context)
{
    StreamRun& run = *static_cast<StreamRun*>(context);
    ++run.frames;
    run.worldRan = run.worldRan || app.world.IsRunning();
    // The world's switch-on commands posted since the last frame. The test world's world module
    // waits for global resources it does not have, so its inbox keeps what was posted.
    ModuleCommandBuffer& inbox = app.worldInbox;
    for (int32_t i = run.seenCommands; i < inbox.GetCount(); ++i)
    {
        const RecordEntry& e = inbox.GetEntry(i);
        WorldComponentsCommand c;
        if (e.size != sizeof c)
            continue;
        std::memcpy(&c, e.data, sizeof c);
        if (c.head.id != kWorldActivateComponents)
            continue;
        if (c.key == kPlacement)
            run.placementOn.push_back(run.frames);
        else if (c.key == kAbsentPlacement)
            run.absentOn.push_back(run.frames);
        else
            continue;
        run.behaviourMatched = run.behaviourMatched && c.typeWord == kBehaviour;
    }
    run.seenCommands = inbox.GetCount();
    if (run.setAt == 0 && app.gameLogic.IsRunning())
    {
        // The local player's competitor: a local value counts as its contribution.
        MakeLocalPlayer(app, app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false));
        app.gameLogic.worldEffects.SetLocalValue({kPlacement, kBehaviour}, 1.0f);
        app.gameLogic.worldEffects.SetLocalValue({kAbsentPlacement, kBehaviour}, 1.0f);
        run.setAt = run.frames;
    }
    if (run.frames == 1)
    {
        app.world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    // The zone streams in only once the effects are set; streaming runs last in the frame, so
    // what it spawns is the next frame's reading.
    if (run.setAt != 0 && run.streaming.Step(app, run.frames + 1) && run.districtAt == 0)
        run.districtAt = run.frames;
    const uint32_t* streamed = app.world.GetStreamedInPlacements();
    for (uint32_t i = 0; i < app.world.GetStreamedInCount(); ++i)
        if (streamed[i] == kPlacement)
        {
            run.streamedAt = run.streamedAt == 0 ? run.frames : run.streamedAt;
            ++run.streamedFrames;
        }
    if ((run.districtAt != 0 && run.frames >= run.districtAt + kFramesAfterDistrict) || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class WorldEffectsStreaming : public EventTest<StreamRun, Watch>
{
protected:
    WorldEffectsStreaming() : EventTest("dovgame-effects") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(EventTest::SetUp());
        // The zone's object list with one placed object.
        std::vector<WorldData::Bundle> bundles = WorldData::BuildDataSet();
        const std::string name = "WORLDZN_" + std::to_string(WorldData::kZoneNumber) + "_DYN";
        WorldData::Bundle* zone = nullptr;
        for (WorldData::Bundle& b : bundles)
            for (WorldData::Resource& r : b.resources)
                if (r.name == name)
                {
                    r.main.assign(16 + 80, 0);
                    WorldData::Put32(r.main, 4, 16);
                    WorldData::Put32(r.main, 8, 1);
                    WorldData::Put32(r.main, 16 + 72, kPlacement);
                    zone = &b;
                }
        ASSERT_NE(zone, nullptr);
        std::string error;
        ASSERT_TRUE(WorldData::WriteBundles(std::filesystem::current_path().string(), {*zone}, &error)) << error;
    }
};

TEST_F(WorldEffectsStreaming, AnEffectComesBackOnItsPlacementWhenTheZoneStreamsIn)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_NE(run.setAt, 0u) << "game logic never ran";
    ASSERT_FALSE(run.worldRan) << "the world drains its inbox: this test reads it";
    ASSERT_NE(run.districtAt, 0u) << "the district never streamed in";
    ASSERT_NE(run.streamedAt, 0u) << "the world never listed the placement";
    EXPECT_LT(run.setAt, run.streamedAt);
    // Listed for one frame: the world's next frame starts the list again.
    EXPECT_EQ(run.streamedFrames, 1u);
    EXPECT_TRUE(run.behaviourMatched);

    // Both effects are switched on once when they change; the streamed-in placement once more,
    // in the frame game logic reads the list, and never again.
    ASSERT_EQ(run.absentOn.size(), 1u);
    EXPECT_GT(run.absentOn[0], run.setAt);
    ASSERT_EQ(run.placementOn.size(), 2u);
    EXPECT_EQ(run.placementOn[0], run.absentOn[0]);
    EXPECT_EQ(run.placementOn[1], run.streamedAt + 1);
}
} // namespace world_effects_streaming_test
