#include "gamelogic/cutscene_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "gamelogic/game_logic_module.h"

namespace cutscene_links_test
{
using KoMathVPU::Vector4;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

const Vector4 kAlongZ = {0.0f, 0.0f, 1.0f, 0.0f};

// A straight road up z, its nodes 10 m apart at x = 4, published as the AI module's graph.
struct PublishedRoad
{
    explicit PublishedRoad(uint32_t count)
    {
        Node nodes[60];
        Road roads[60];
        for (uint32_t i = 0; i < count; ++i)
            nodes[i] = {4.0f, 0.0f, 10.0f * float(i), 0};
        for (uint32_t i = 0; i + 1 < count; ++i)
            roads[i] = {int16_t(i), int16_t(i + 1)};
        ai->boundData = graph.Roads(nodes, count, roads, count - 1);
        saved = GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &handle);
    }
    ~PublishedRoad() { GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, saved); }

    ai_test::Graph graph;
    std::unique_ptr<AIModule> ai = std::make_unique<AIModule>();
    ModuleHandle handle{ai.get()};
    void* saved = nullptr;
};

// The stretch runs from `behind` metres back to `reach` ahead; its points are read from the
// stretch's start, along the road rather than along the start's own line.
TEST(CutsceneRoad, TheStretchAskedForOnTheRoadThereIs)
{
    PublishedRoad published(50);
    auto road = std::make_unique<CutsceneRoad>();
    float length = -1.0f;
    ASSERT_TRUE(road->Find({3.0f, 0.0f, 123.0f, 1.0f}, kAlongZ, 20.0f, 100.0f, &length));
    EXPECT_NEAR(length, 120.0f, 1e-3f);
    Vector4 p;
    ASSERT_TRUE(road->Point(0.0f, &p));
    EXPECT_NEAR(p.z, 103.0f, 0.25f);
    EXPECT_NEAR(p.x, 4.0f, 1e-4f) << "on the road, not on the start";
    ASSERT_TRUE(road->Point(55.0f, &p));
    EXPECT_NEAR(p.z, 158.0f, 0.25f);
    ASSERT_TRUE(road->Point(500.0f, &p));
    EXPECT_NEAR(p.z, 223.0f, 0.25f) << "held at the stretch's end";
    // Facing down the road, the stretch runs towards 0.
    ASSERT_TRUE(road->Find({4.0f, 0.0f, 123.0f, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 0.0f, 40.0f, &length));
    ASSERT_TRUE(road->Point(40.0f, &p));
    EXPECT_NEAR(p.z, 83.0f, 0.25f);
}

TEST(CutsceneRoad, NoGraphNoRoad)
{
    void* saved = GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle);
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, nullptr);
    auto road = std::make_unique<CutsceneRoad>();
    float length = -1.0f;
    EXPECT_FALSE(road->Find({0.0f, 0.0f, 0.0f, 1.0f}, kAlongZ, 0.0f, 100.0f, &length));
    EXPECT_EQ(length, -1.0f);
    Vector4 p{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_FALSE(road->Point(10.0f, &p));
    EXPECT_EQ(p.x, 1.0f);
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, saved);
}

// Game logic's cutscene manager builds a spline scene's road through the links the module
// installs: samples every 50 m from |start offset| behind the start over the scene's length and
// 200 m more, and one at the end.
TEST(CutsceneRoad, TheModulesCutsceneManagerBuildsItsSplineOnTheRoad)
{
    PublishedRoad published(60);
    auto module = std::make_unique<GameLogicModule>();
    DovViewModels::CutsceneScene scene;
    scene.startOffset = -20.0f;
    scene.length = 100.0f;
    ASSERT_TRUE(module->cutscenes.CreateCutsceneSpline(scene, {4.0f, 0.0f, 123.0f, 1.0f}, kAlongZ));
    ASSERT_TRUE(module->cutscenes.HasSpline());
    // 103 to 423: 320 m, seven samples 50 m apart and the end.
    EXPECT_EQ(module->cutscenes.SplinePointCount(), 8u);
    EXPECT_NEAR(module->cutscenes.SplineEnd(), 320.0f, 1e-2f);

    // Without the AI's road graph there is no spline.
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, nullptr);
    EXPECT_FALSE(module->cutscenes.CreateCutsceneSpline(scene, {4.0f, 0.0f, 123.0f, 1.0f}, kAlongZ));
    EXPECT_FALSE(module->cutscenes.HasSpline());
}
} // namespace cutscene_links_test

namespace cutscene_links_test
{
// A car actor's drive goes into the car's controls: four values, no steering, and the
// headlight request only when the tracks make one.
TEST(CutsceneDrive, TheTracksValuesGoIntoTheCarsControls)
{
    CarControls controls;
    for (float& v : controls.values)
        v = 0.9f;
    controls.controlSource = 7;
    DovViewModels::CutsceneCarDrive drive;
    drive.throttle = 0.25f;
    drive.brake = 0.5f;
    drive.handbrake = 1.0f;
    drive.nitrous = 0.75f;
    ApplyCutsceneDrive(drive, controls);
    EXPECT_EQ(controls.values[0], 0.25f);
    EXPECT_EQ(controls.values[1], 0.5f);
    EXPECT_EQ(controls.values[2], 1.0f);
    EXPECT_EQ(controls.values[3], 0.0f) << "the scene steers the car itself";
    EXPECT_EQ(controls.values[4], 0.75f);
    EXPECT_EQ(controls.controlSource, 7u) << "no headlight request";
    drive.headlightMode = 2;
    ApplyCutsceneDrive(drive, controls);
    EXPECT_EQ(controls.controlSource, 2u);
}
} // namespace cutscene_links_test
