/*
 * Drives the camera module through its life with faked neighbours and checks what it sends out and
 * publishes. Prepare waits for the scene and registers a point, Update loads the camera list,
 * refreshes the target and empties the inbox, and PostUpdate copies the poses into the two camera
 * entities, from where the handle's readers and the world module take them. The fakes read one
 * World through a global pointer, so a test changes the module's surroundings by writing World
 * fields between calls. The entity table and the module directory are process-wide, so tests that
 * touch them must reset or restore them. The last two tests install the real links instead and
 * check them against an emptied directory.
 */
#include "camera/camera_entity_module.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "collision/volumes/scene_commands.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "platform/virtual_memory.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "resource/binding/binding_manager.h"
#include "world/world_module.h"

namespace
{
// What the faked links answer from. The defaults describe a scene that is not running, a world not
// yet entered, local player 0 and no target, so a test sets only the fields that differ.
struct World
{
    bool sceneRunning = false;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
    uint8_t worldEntered = 0;
    int32_t localPlayer = 0;
    int32_t targetCompetitor = -1;
    int32_t competitorCar = -1;
    bool carInWorld = true;
    KoMathVPU::Vector4 velocity = {};
    bool fitToVertical = true;
    // False lets a camera list request count as finished at once: a single Update then gets
    // through the load and on to the player camera and the inbox.
    bool pending = false;
    int requests = 0;
    // The scene inbox's flags as they stood during the collision copy. They have to be sampled
    // inside the callback, because the busy bit is cleared again before Prepare returns.
    uint8_t sceneFlagsSeen = 0;
};
// The links are plain function pointers, so their lambdas cannot capture the fixture; they reach
// its World through this pointer, which is set only between SetUp and TearDown.
World* g_world = nullptr;

// Gives each test a fresh module wired to the fakes, with its own inbox and published handle.
// Nothing has been prepared or loaded when a test body starts.
struct CameraModuleTest : ::testing::Test
{
    // Declared ahead of the module because members are destroyed in reverse order: the world, and
    // the worldEntered byte the links point at, outlive the module that refers to them.
    World world;
    std::unique_ptr<CameraEntityInbox> inbox = std::make_unique<CameraEntityInbox>();
    std::unique_ptr<CameraEntityModule> module;
    CameraEntityModuleState handle;

    void SetUp() override
    {
        g_world = &world;
        // The table must be emptied before the module is constructed, since the constructor takes
        // its block of entity ids there. Resetting it later would drop the two cameras just
        // entered.
        GetEntityTable().Reset();
        module = std::make_unique<CameraEntityModule>();
        handle = CameraEntityModuleState(module.get());
        // The module keeps the addresses of the inbox and the handle, so both must stay in place
        // for as long as it is used. The call also passes the inbox on to the player camera.
        module->SetInboxAndHandle(inbox.get(), &handle);
        CameraModuleLinks& l = module->links;
        l.sceneRunning = [] { return g_world->sceneRunning; };
        l.sceneInbox = []() -> void* { return g_world->scene.get(); };
        l.cameraCollision = [](CameraCollisionView* out)
        {
            g_world->sceneFlagsSeen = g_world->scene->flags;
            // No batches are needed, only a recognisable count: 5 shows up in the context's first
            // collision view after Prepare and returns to 0 after Shutdown.
            out->firstBatch = nullptr;
            out->batchCount = 5;
        };
        l.gameWorldEntered = &world.worldEntered;
        l.localPlayer = [] { return g_world->localPlayer; };
        l.cameraTargetCompetitor = [] { return g_world->targetCompetitor; };
        l.competitorRaceCar = [](int32_t) { return g_world->competitorCar; };
        l.carInVehicleWorld = [](int32_t) { return g_world->carInWorld; };
        l.carVelocity = [](int32_t, KoMathVPU::Vector4* out) { *out = g_world->velocity; };
        l.fitToVertical = [] { return g_world->fitToVertical; };
        l.requestCameraList = [](BundleResourceRequest*, uint32_t*, DovResource::THandle*)
        {
            // Counts the calls and leaves the status word and the handle alone, so the load is
            // accepted but the module's cameraList stays empty. Whether it is finished is decided
            // by World::pending.
            ++g_world->requests;
            return true;
        };
        l.requestPending = [](const BundleResourceRequest*) { return g_world->pending; };
    }
    // Runs before the fixture's members are destroyed, so the module is destroyed with g_world
    // already null and must not call a faked link at that point.
    void TearDown() override
    {
        g_world = nullptr;
        GetEntityTable().Reset();
    }

    // Posts a raw 32-byte command: the kind goes in the first word, the player at byte 16 where
    // the command structs keep it, and the rest is zero. That suits the player-only commands and
    // the view mode command, whose view mode at byte 20 then reads 0; the larger commands do not
    // fit. A failed ASSERT here leaves only this helper, not the calling test.
    void Post(uint32_t kind, uint32_t player = 0)
    {
        uint8_t command[32] = {};
        std::memcpy(command, &kind, 4);
        std::memcpy(command + 16, &player, 4);
        ASSERT_NE(inbox->PostCopy(command, sizeof command), nullptr);
    }
};
} // namespace

TEST_F(CameraModuleTest, ConstructionGivesTheTwoCamerasConsecutiveIdsOfOneBlock)
{
    // A second module after the first takes the next block of two.
    auto second = std::make_unique<CameraEntityModule>();
    ASSERT_NE(module->entityIdBlock, nullptr);
    EXPECT_EQ(module->entityIdBlock->count, 2u);
    // Ids are compared relative to the block's first one, so the test does not depend on where the
    // table starts counting. With a first id of n, this module has n and n + 1 and the second
    // module starts at n + 2.
    const uint32_t first = module->entityIdBlock->firstId;
    EXPECT_EQ(module->mainCamera.GetId(), first);
    EXPECT_EQ(module->secondCamera.GetId(), first + 1);
    EXPECT_EQ(second->mainCamera.GetId(), first + 2);
    EXPECT_EQ(GetEntityTable().Get(first), &module->mainCamera);
    EXPECT_EQ(GetEntityTable().Get(first + 1), &module->secondCamera);
    EXPECT_EQ(GetEntityTypeTable().Get(first + 1), 13);
    EXPECT_EQ(module->prepareState, 0u);
    EXPECT_EQ(module->loadState, 0u);
    EXPECT_EQ(module->context.activePlayer, 0);
    EXPECT_EQ(module->context.targetCar, -1);
    EXPECT_EQ(module->context.renderValue, 0.0f);
    // The player camera works on the module's own context, so a value the module writes there,
    // such as the target car, is what the behaviours read.
    EXPECT_EQ(module->playerCamera.context, &module->context);
    // The ring of the default seed, without Seed's two dropped steps.
    EXPECT_EQ(std::bit_cast<uint32_t>(module->context.random.delayLine[0]), 0x3F98B09Cu);
    EXPECT_EQ(module->context.random.index, 0u);
}

TEST_F(CameraModuleTest, PrepareWaitsForTheSceneThenRegistersThePoint)
{
    // With the scene not running, Prepare returns false but still advances the state from 0 to 1.
    // The caller is expected to call again; no point may be sent to the scene yet.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->prepareState, 1u);
    EXPECT_EQ(world.scene->pointRegistrations.count, 0u);
    world.sceneRunning = true;
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->prepareState, 2u);
    // The registration is posted to the scene's inbox in the same call that reaches state 2,
    // together with the copy of the collision set.
    ASSERT_EQ(world.scene->pointRegistrations.count, 1u);
    const VX::Scene::ScenePointRegistration& r = world.scene->pointRegistrations.entries[0];
    EXPECT_EQ(r.point, 70u);
    EXPECT_EQ(r.value, 5.0f);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(world.sceneFlagsSeen & 0x08, 0x08) << "the scene inbox is busy while the set is copied";
    EXPECT_EQ(world.scene->flags & 0x08, 0) << "and free afterwards";
    EXPECT_EQ(module->context.collisionView[0].batchCount, 5u);
    // Running: true again without a second registration.
    world.sceneRunning = false;
    // A prepared module answers from its own state and no longer asks the scene, so a scene that
    // stops later does not turn the answer back to false.
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(world.scene->pointRegistrations.count, 1u);
}

TEST_F(CameraModuleTest, ShutdownBeforePrepareTouchesNothing)
{
    // Shutdown reports success in state 0 too, but it may send a removal only for a point that was
    // registered. The test calls it unprepared, prepared and once more: one removal in all.
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(world.scene->pointRemovals.count, 0u);
    world.sceneRunning = true;
    ASSERT_TRUE(module->Prepare());
    EXPECT_TRUE(module->Shutdown());
    ASSERT_EQ(world.scene->pointRemovals.count, 1u);
    EXPECT_EQ(world.scene->pointRemovals.entries[0], 70u);
    EXPECT_EQ(module->prepareState, 0u);
    // The collision view describes data held by the scene, so it is emptied on the way out rather
    // than left pointing at a scene that may go away.
    EXPECT_EQ(module->context.collisionView[0].batchCount, 0u);
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(world.scene->pointRemovals.count, 1u);
}

TEST_F(CameraModuleTest, UpdateWaitsForTheWorldAndTheListAndKeepsTheCommands)
{
    // Kind 0 sits in the inbox as a marker: it must survive every Update that returns early and
    // disappear in the first one that gets past the load.
    Post(0);
    module->Update();
    EXPECT_EQ(inbox->GetCount(), 1) << "before the world is entered";
    EXPECT_EQ(world.requests, 0);
    world.worldEntered = 1;
    world.pending = true;
    // The first of these two calls makes the request and moves to load state 2; the second only
    // polls it. Without that state each frame would submit the load again.
    module->Update();
    module->Update();
    EXPECT_EQ(world.requests, 1) << "asked once";
    EXPECT_EQ(module->loadState, 2u);
    EXPECT_EQ(inbox->GetCount(), 1) << "while the list loads";
    world.pending = false;
    // Finishing the load and emptying the inbox happen in the same Update, so commands held back
    // during the load are not delayed by another frame.
    module->Update();
    EXPECT_EQ(module->loadState, 3u);
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(inbox->flags & 0x18, 0);
}

TEST_F(CameraModuleTest, WithoutALocalPlayerTheInboxIsStillEmptied)
{
    world.worldEntered = 1;
    world.localPlayer = -1;
    module->playerCamera.SetBehaviour(4);
    // Serves as a probe: a run of the player camera clears the flag, so a value still at 1 after
    // Update proves that the player camera was skipped.
    module->playerCamera.changed = 1;
    Post(6);
    module->Update();
    // Emptying does not depend on there being a player; otherwise commands would pile up in a
    // buffer of fixed size until one appeared.
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(module->playerCamera.changed, 1) << "the player camera did not run";
    world.localPlayer = 0;
    module->Update();
    EXPECT_EQ(module->playerCamera.changed, 0);
}

TEST_F(CameraModuleTest, TheTargetIsStationaryWithinOneUnitPerAxis)
{
    world.worldEntered = 1;
    // One row of the table: what the links answer, then what the context must hold after one
    // Update.
    struct Case
    {
        int32_t competitor, car;
        bool inWorld;
        KoMathVPU::Vector4 v;
        uint8_t stationary;
        int32_t expectedCar;
    };
    // The limit of 1 is inclusive and applies to the absolute value of each axis, not to the
    // length: {0.5, -1.0, 1.0} has length 1.5 and still counts as stationary, while -1.01 on y
    // alone does not. A car outside the vehicle world is stationary whatever its velocity says,
    // yet stays the target car. With no competitor the car is -1 even though the link would answer
    // 3.
    const Case cases[] = {
        {-1, 3, true, {5.0f, 0.0f, 0.0f, 0.0f}, 1, -1}, // no target
        {2, -1, true, {5.0f, 0.0f, 0.0f, 0.0f}, 1, -1}, // no car
        {2, 3, true, {0.0f, 0.0f, 0.0f, 0.0f}, 1, 3},   // hidden body: zero velocity
        {2, 3, true, {0.5f, -1.0f, 1.0f, 9.0f}, 1, 3},  // at most 1 on each axis; w not read
        {2, 3, true, {0.5f, -1.01f, 0.0f, 0.0f}, 0, 3},
        {2, 3, true, {0.0f, 0.0f, 1.5f, 0.0f}, 0, 3},
        {2, 3, true, {-2.0f, 0.0f, 0.0f, 0.0f}, 0, 3},
        {2, 3, false, {9.0f, 9.0f, 9.0f, 0.0f}, 1, 3}, // not in the vehicle world
    };
    for (const Case& c : cases)
    {
        world.targetCompetitor = c.competitor;
        world.competitorCar = c.car;
        world.carInWorld = c.inWorld;
        world.velocity = c.v;
        // One call per row is enough because nothing is pending: the first row's Update also
        // completes the list load. The rows share one module, so each also shows that values from
        // the row before are overwritten.
        module->Update();
        EXPECT_EQ(module->context.targetStationary, c.stationary) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(module->context.targetCompetitor, c.competitor);
        EXPECT_EQ(module->context.targetCar, c.expectedCar);
    }
}

TEST_F(CameraModuleTest, TheTargetRefreshRecordsTheFollowedCarWhileTheClockRuns)
{
    world.worldEntered = 1;
    world.targetCompetitor = 2;
    world.competitorCar = 6;
    // Static so that the captureless lambdas below can use them. Statics outlive the test body,
    // which is why both are assigned again before use.
    static KoMathVPU::Matrix44 car;
    static bool running;
    car = {};
    car.rows[3] = {10.0f, 1.0f, -4.0f, 1.0f};
    running = false;
    module->context.vehicles.carWorldMatrix = [](int32_t c) -> const KoMathVPU::Matrix44*
    { return c == 6 ? &car : nullptr; };
    module->context.vehicles.frameStep = [] { return 0.02f; };
    module->playerCamera.links.simulationStep = [](float* dt)
    {
        *dt = 0.02f;
        return running;
    };
    module->Update();
    EXPECT_EQ(module->context.effects[0].followedCar, -1) << "a stopped clock records nothing";
    running = true;
    module->Update();
    const FollowHistory& h = module->context.effects[0];
    // The history notes which car it belongs to, so the first recording for car 6 replaces the -1.
    // One recorded frame already brings the position count to 8.
    EXPECT_EQ(h.followedCar, 6);
    EXPECT_EQ(h.positions.count, 8);
    car.rows[3].x = 11.0f;
    module->Update();
    // Index 0 is the newest entry: after the car moves from x = 10 to x = 11, the new position is
    // at 0 and the earlier one has moved to 1.
    EXPECT_EQ(h.positions.At(0).x, 11.0f);
    EXPECT_EQ(h.positions.At(1).x, 10.0f);
    EXPECT_EQ(h.frameSteps.At(0), 0.02f);
    // Out of the vehicle world: nothing recorded.
    world.carInWorld = false;
    car.rows[3].x = 12.0f;
    module->Update();
    // The car has moved to 12, but the newest entry is still 11: leaving the vehicle world stops
    // the recording without clearing what is there.
    EXPECT_EQ(h.positions.At(0).x, 11.0f);
}

TEST_F(CameraModuleTest, WorldStreamingFollowsTheMainCamera)
{
    // The world module, below the camera, streams around the position and direction it reads
    // through the camera module's handle once a world runs in its camera phase.
    ModuleDirectory& d = GetModuleDirectory();
    // The directory is shared by the whole process while the handles put into it here are local,
    // so the earlier slots are kept and put back at the end. A slot left pointing at a local
    // handle would dangle once the test returns.
    void* savedSystem = d.GetHandleSlot(HandleSlot::System);
    void* savedCamera = d.GetHandleSlot(HandleSlot::CameraEntity);
    auto system = std::make_unique<SystemModule>();
    system->simClock.running = 1;
    ModuleHandle systemHandle(system.get());
    d.SetHandleSlot(HandleSlot::System, &systemHandle);
    d.SetHandleSlot(HandleSlot::CameraEntity, &handle);
    auto worldModule = std::make_unique<WorldModule>();
    worldModule->Construct();
    worldModule->worldName = "TESTWORLD";
    worldModule->state = WorldModule::kRunning;
    worldModule->streamPhase = 2;

    world.sceneRunning = true;
    ASSERT_TRUE(module->Prepare());
    PlayerCamera& pc = module->playerCamera;
    pc.SetBehaviour(4);
    pc.chase.pose.flags = CameraPose::kValid;
    // A quarter turn about the up axis: right is -z and forward is +x. The direction therefore
    // differs from the unrotated +z, and a focus direction of (1, 0) in x and z can only come from
    // the forward row.
    pc.chase.pose.matrix.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    pc.chase.pose.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    pc.chase.pose.matrix.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    pc.chase.pose.matrix.rows[3] = {123.0f, 7.0f, -456.0f, 1.0f};
    // PostUpdate has to come before the world's Update: it writes the pose into the main camera,
    // whose rows the handle's getters return. The other way round, the world would stream around
    // the previous frame's camera.
    module->PostUpdate();
    worldModule->Update();
    EXPECT_EQ(worldModule->focusPosition.x, 123.0f);
    EXPECT_EQ(worldModule->focusPosition.z, -456.0f);
    EXPECT_EQ(worldModule->focusDirection.x, 1.0f);
    EXPECT_EQ(worldModule->focusDirection.z, 0.0f);
    // The next frame's camera moves the focus with it.
    pc.chase.pose.matrix.rows[3] = {-80.0f, 2.0f, 30.0f, 1.0f};
    module->PostUpdate();
    worldModule->Update();
    EXPECT_EQ(worldModule->focusPosition.x, -80.0f);
    EXPECT_EQ(worldModule->focusPosition.z, 30.0f);
    d.SetHandleSlot(HandleSlot::System, savedSystem);
    d.SetHandleSlot(HandleSlot::CameraEntity, savedCamera);
}

TEST_F(CameraModuleTest, PostUpdateMovesThePointAndFeedsBothCameras)
{
    world.sceneRunning = true;
    ASSERT_TRUE(module->Prepare());
    PlayerCamera& pc = module->playerCamera;
    // Behaviour 4 is the chase camera, so its pose is the one the player camera hands to the main
    // camera. The second camera takes its pose from secondView, whichever behaviour is current.
    pc.SetBehaviour(4);
    pc.chase.pose.matrix.rows[3] = {4.0f, -5.0f, 6.5f, 1.0f};
    pc.chase.pose.flags = CameraPose::kValid;
    pc.chase.pose.renderTag = 0x21;
    pc.secondView.pose.matrix.rows[3] = {-7.0f, 8.0f, 9.0f, 1.0f};
    module->PostUpdate();
    ASSERT_EQ(world.scene->pointUpdates.count, 1u);
    const VX::Scene::ScenePointUpdate& u = world.scene->pointUpdates.entries[0];
    EXPECT_EQ(u.point, 70u);
    EXPECT_EQ(u.position.x, 4.0f);
    EXPECT_EQ(u.position.y, -5.0f);
    EXPECT_EQ(u.position.z, 6.5f);
    EXPECT_EQ(u.position.w, 1.0f) << "the main camera's point weight";
    EXPECT_EQ(module->mainCamera.renderCamera.cameraToWorld.rows[3].y, -5.0f);
    EXPECT_EQ(module->mainCamera.viewTag, 0x21);
    EXPECT_EQ(module->secondCamera.renderCamera.cameraToWorld.rows[3].x, -7.0f);
    // The context keeps a copy of the pose that went out this frame, valid flag included, besides
    // the one in the main camera.
    EXPECT_EQ(module->context.storedPose[0].matrix.rows[3].z, 6.5f);
    EXPECT_TRUE(module->context.storedPose[0].IsValid());
    // Bit 0x08 marks a record as busy while it is written. Both the published handle and the
    // scene's inbox must have it cleared by the time PostUpdate returns.
    EXPECT_EQ(handle.flags & 0x08, 0);
    EXPECT_EQ(world.scene->flags & 0x08, 0);
    EXPECT_EQ(handle.GetCameraPosition()->x, 4.0f);
    // Only the position row was set above, so the forward row still has its initial direction
    // along +z.
    EXPECT_EQ(handle.GetCameraDirection()->z, 1.0f);
    // The override camera: off unless bit 5 of the flags is set, then at the main camera.
    EXPECT_EQ(module->GetOverrideCameraPosition(), nullptr);
    // 0x1F sets the five bits below bit 5 and must leave the override off; 0x20 sets bit 5 alone
    // and turns it on.
    module->context.flagBytes[0] = 0x1F;
    EXPECT_EQ(module->GetOverrideCameraPosition(), nullptr);
    module->context.flagBytes[0] = 0x20;
    ASSERT_NE(module->GetOverrideCameraPosition(), nullptr);
    EXPECT_EQ(module->GetOverrideCameraPosition()->z, 6.5f);
    module->context.flagBytes[0] = 0;

    // The FitToVertical setting reaches the main camera: 4:3 narrows the view only while it is on.
    pc.chase.pose.aspect = 4.0f / 3.0f;
    pc.chase.pose.fieldOfView = 80.0f;
    module->PostUpdate();
    // The pose holds degrees and the render camera radians: with the setting off, 80 degrees
    // arrive unchanged as about 1.396. With it on, a 4:3 aspect must give a smaller angle, and the
    // 0.01 margin keeps a mere rounding difference from passing.
    const float fitted = module->mainCamera.renderCamera.fieldOfView;
    world.fitToVertical = false;
    module->PostUpdate();
    EXPECT_FLOAT_EQ(module->mainCamera.renderCamera.fieldOfView, 80.0f * 0.017453292f);
    EXPECT_LT(fitted, 80.0f * 0.017453292f - 0.01f);
}

TEST_F(CameraModuleTest, StateReadsTheCurrentBehaviour)
{
    PlayerCamera& pc = module->playerCamera;
    EXPECT_EQ(handle.GetCameraState(), &GetExteriorCameraAudioSet()) << "none current";
    EXPECT_EQ(handle.GetCurrentBehaviourIndex(), -1);
    // The handle's readers look at the current behaviour on each call, so switching it shows at
    // once without an Update. Behaviours 5 and 6 count as internal driving cameras, 7 does not.
    pc.SetBehaviour(5);
    EXPECT_TRUE(handle.IsInternalDrivingCam());
    EXPECT_EQ(handle.GetCameraState(), &GetInteriorCameraAudioSet());
    EXPECT_EQ(handle.GetListenerWords(), GetInteriorCameraAudioSet().listenerWords);
    pc.SetBehaviour(7);
    EXPECT_FALSE(handle.IsInternalDrivingCam());
    EXPECT_EQ(handle.GetListenerWords(), GetExteriorCameraAudioSet().listenerWords);
    // Starts at the opposite of the expected answer, so the check fails if the getter returns true
    // without writing.
    bool inside = true;
    EXPECT_TRUE(CameraEntityModuleState::GetIsInternalDrivingCam(&handle, &inside, 0));
    EXPECT_FALSE(inside);
    pc.SetBehaviour(6);
    EXPECT_TRUE(CameraEntityModuleState::GetIsInternalDrivingCam(&handle, &inside, 0));
    EXPECT_TRUE(inside);
    CameraState state;
    for (uint32_t w : {0u, 1u, 2u, 3u})
    {
        state.listenerWords[1] = w;
        EXPECT_EQ(state.IsOneOrTwo(), w == 1 || w == 2) << w;
    }
    EXPECT_EQ(module->playerCamera.chase.ReadRealAt36(), module->playerCamera.chase.pose.matrix.rows[1].y);
}

TEST_F(CameraModuleTest, ZoomLevelAndDistanceGetters)
{
    struct Case
    {
        float fov;
        int32_t level;
    };
    // The level falls linearly from 100 at 30 degrees to 0 at 100 degrees: (100 - fov) / 70 * 100,
    // rounded to the nearest whole number. For 31 degrees that is 98.57, giving 99; for 99.5 it is
    // 0.71, giving 1. It is not limited at the top: 20 degrees gives 114.
    const Case cases[] = {{30.0f, 100}, {100.0f, 0}, {65.0f, 50}, {31.0f, 99}, {99.5f, 1}, {20.0f, 114}};
    for (const Case& c : cases)
    {
        // Both getters read the photo camera directly, whether or not it is the current behaviour;
        // no behaviour is set in this test.
        module->playerCamera.photo.pose.fieldOfView = c.fov;
        int32_t level = -1;
        EXPECT_TRUE(CameraEntityModuleState::GetZoomLevel(&handle, &level, 0));
        EXPECT_EQ(level, c.level) << c.fov;
    }
    module->playerCamera.photo.distanceToCar = 12.5f;
    float d = 0.0f;
    EXPECT_TRUE(CameraEntityModuleState::GetDistToCar(&handle, &d, 0));
    EXPECT_EQ(d, 12.5f);
}

TEST_F(CameraModuleTest, BindingsRegisterTheStateAndTheCamera)
{
    // The manager takes its memory from this heap, and the heap from the block, so they are
    // declared in that order and destroyed in reverse.
    CallerBlock block(64 * 1024);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 64 * 1024));
    auto manager = std::make_unique<DovBinding::BindingManager>("GameLogic", &heap);
    EXPECT_TRUE(CameraEntityModule::RegisterBindings(handle, *manager));
    const DovBinding::BindingTypeRecord* type = manager->FindType(StringCrc32("CameraEntityModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_NE(DovBinding::BindingManager::FindProperty(type, StringCrc32("DistToCar")), nullptr);
    EXPECT_NE(DovBinding::BindingManager::FindProperty(type, StringCrc32("ZoomLevel")), nullptr);
    EXPECT_NE(DovBinding::BindingManager::FindProperty(type, StringCrc32("IsInternalDrivingCam")), nullptr);
    const DovBinding::BindingObjectRecord* object = manager->FindObject(StringCrc32("Camera"));
    ASSERT_NE(object, nullptr);
    // The getters answer through the manager with the bound handle.
    module->playerCamera.SetBehaviour(5);
    const DovBinding::BindingPropertyRecord* p =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("IsInternalDrivingCam"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->valueCode, DovBinding::EBindingValueType::Bool);
    EXPECT_EQ(p->arity, 1u);
    EXPECT_STREQ(p->description, "Is an internal driving camera");
    bool inside = false;
    // Goes through the registered location rather than the C++ name, which proves that the
    // property is bound to the right getter and that the handle itself is the object it expects.
    EXPECT_TRUE(manager->CallGetter(&handle, &inside, 1, p->location, 0));
    EXPECT_TRUE(inside);
    const DovBinding::BindingPropertyRecord* zoom =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("ZoomLevel"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->valueCode, DovBinding::EBindingValueType::Int32);
    EXPECT_STREQ(zoom->description, "Get the Zoom Level of the Lumivistas camera");
    const DovBinding::BindingPropertyRecord* dist =
        DovBinding::BindingManager::FindProperty(type, StringCrc32("DistToCar"));
    ASSERT_NE(dist, nullptr);
    EXPECT_EQ(dist->valueCode, DovBinding::EBindingValueType::Float);
    EXPECT_STREQ(dist->description, "Get the distance of the Lumivistas camera from the player's car");
    EXPECT_STREQ(type->description, "Camera Interface");

    // The camera sequence's type, object and two getters.
    const DovBinding::BindingTypeRecord* sequences = manager->FindType(StringCrc32("CameraSequenceManager"));
    ASSERT_NE(sequences, nullptr);
    EXPECT_STREQ(sequences->description, "Manager that handles camera sequences");
    const DovBinding::BindingObjectRecord* sequence = manager->FindObject(StringCrc32("CameraSequence"));
    ASSERT_NE(sequence, nullptr);
    const DovBinding::BindingPropertyRecord* id =
        DovBinding::BindingManager::FindProperty(sequences, StringCrc32("SequenceID"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->valueCode, DovBinding::EBindingValueType::StringId);
    EXPECT_EQ(id->arity, 1u);
    EXPECT_STREQ(id->description, "ID of Camera Sequence");
    const DovBinding::BindingPropertyRecord* failed =
        DovBinding::BindingManager::FindProperty(sequences, StringCrc32("HasSequenceFailed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->valueCode, DovBinding::EBindingValueType::Bool);
    EXPECT_EQ(failed->arity, 2u);
    EXPECT_STREQ(failed->description, "Whether all the cameras in this sequence have failed");
    // Preset to a value no check expects, so the 0 for a missing sequence has to be written by the
    // getter.
    uint32_t sequenceId = 99;
    EXPECT_TRUE(manager->CallGetter(&module->playerCamera.sequences, &sequenceId, 1, id->location, 0));
    EXPECT_EQ(sequenceId, 0u) << "no sequence";
}

TEST_F(CameraModuleTest, TakeDurationReadsTheHeadersOfTheListsTakes)
{
    EXPECT_EQ(module->GetTakeDuration(1), 0.0f) << "no list loaded";
    // The entry and a camera list with two takes in one low block, as a loaded bundle holds them.
    constexpr uint32_t kBytes = 4096;
    // The loaded data holds addresses in 32-bit words, as the casts below show, so the block must
    // lie low in the address space; a higher address would lose its upper half.
    auto* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, kBytes);
    auto* entry = reinterpret_cast<ResourceEntry*>(block);
    uint8_t* data = block + 256;
    entry->data[MAIN] = uint32_t(uintptr_t(data));
    entry->size[MAIN] = 400;
    auto put = [&](uint32_t at, uint32_t v) { std::memcpy(data + at, &v, 4); };
    auto putF = [&](uint32_t at, float v) { std::memcpy(data + at, &v, 4); };
    // The list keeps the address of its handle array at byte 8 and the number of takes at byte 12.
    // Each handle is 8 bytes, so the two occupy 64 to 79.
    put(8, uint32_t(uintptr_t(data + 64)));
    put(12, 2);
    // Handles {entry, offset} of the takes at 128 and 256.
    put(64, uint32_t(uintptr_t(entry)));
    put(68, 128);
    put(72, uint32_t(uintptr_t(entry)));
    put(76, 256);
    // Each take's byte 16 points at its header: id at 8, duration at 44.
    put(128 + 16, uint32_t(uintptr_t(data + 148)));
    put(148 + 8, 0x11);
    putF(148 + 44, 2.5f);
    put(256 + 16, uint32_t(uintptr_t(data + 276)));
    put(276 + 8, 0x22);
    putF(276 + 44, 7.25f);
    module->cameraList.entry = entry;
    module->cameraList.offset = 0;

    EXPECT_EQ(module->GetTakeDuration(0x11), 2.5f);
    EXPECT_EQ(module->GetTakeDuration(0x22), 7.25f);
    EXPECT_EQ(handle.GetTakeDuration(0x22), 7.25f);
    EXPECT_EQ(module->GetTakeDuration(0x33), 0.0f);
    // The first take with the id wins.
    put(276 + 8, 0x11);
    // Both takes now carry id 0x11; the answer stays 2.5 and not the second take's 7.25, so the
    // search runs in list order and stops at the first match.
    EXPECT_EQ(module->GetTakeDuration(0x11), 2.5f);
    put(276 + 8, 0x22);
    // A count past the list's resource reads only the handles inside it.
    put(12, 1000);
    // A count of 1000 would reach byte 64 + 8000, far past the 400-byte resource. From byte 64 on
    // only 42 handles fit, and the wanted take is the second of them.
    EXPECT_EQ(module->GetTakeDuration(0x22), 7.25f);
    entry->size[MAIN] = 72;
    EXPECT_EQ(module->GetTakeDuration(0x11), 0.0f) << "the first handle runs past the block";
    entry->size[MAIN] = 400;
    put(12, 2);
    // A header outside its take's block is not read.
    put(128 + 16, uint32_t(uintptr_t(data + 1000)));
    EXPECT_EQ(module->GetTakeDuration(0x11), 0.0f);
    // The module's handle points into the block, so it is cleared before the block is released.
    module->cameraList = DovResource::THandle{};
    platform::Release(block, kBytes);
}

TEST_F(CameraModuleTest, TheDefaultLinksReachTheBehavioursAndTheControllers)
{
    ModuleDirectorySnapshot saved;
    saved.ClearAll();
    auto peripherals = std::make_unique<PeripheralsModule>();
    auto players = std::make_unique<VX::Player::PlayerModule>();
    ModuleHandle peripheralsHandle{peripherals.get()};
    ModuleHandle playersHandle{players.get()};
    // Runs with the directory emptied. The links can still be installed because they look their
    // modules up when called, not now.
    module->InstallDefaultLinks();
    PlayerCamera& pc = module->playerCamera;
    // Installed after the player camera was initialised: handed on all the same.
    ASSERT_NE(pc.links.controller, nullptr);
    // The behaviours keep their own copies of the links, so installing them late must update each
    // copy as well; a missed one would leave that behaviour with the links it had before.
    EXPECT_EQ(pc.photo.links.controller, pc.links.controller);
    EXPECT_EQ(pc.carSelect.links.carSelectMode, pc.links.carSelectMode);
    EXPECT_EQ(pc.overhead.links.localController, pc.links.localController);
    EXPECT_EQ(pc.photo.links.queryBuffer, pc.links.queryBuffer);
    EXPECT_EQ(pc.tak.links.queryBuffer, pc.links.queryBuffer);
    EXPECT_EQ(pc.tak.links.clockStep, pc.links.clockStep);
    EXPECT_EQ(pc.bound.links.gameClockStep, pc.links.gameClockStep);
    EXPECT_EQ(pc.sequences.gameClockTime, pc.links.gameClockTime);
    EXPECT_NE(pc.sequences.bindingManager, nullptr);
    // Without the modules: no controller, no car-select screen.
    EXPECT_EQ(pc.links.controller(0), nullptr);
    EXPECT_EQ(pc.links.localController(), nullptr);
    EXPECT_EQ(pc.links.carSelectMode(), 0u);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &playersHandle);
    // The same pointer that answered null a moment ago now finds the controller, since the lookup
    // is made on each call. Filling the slot is enough; nothing has to be installed again.
    EXPECT_EQ(pc.links.controller(0), &peripherals->controllerState);
    EXPECT_EQ(pc.links.controller(1), nullptr);
    EXPECT_EQ(pc.links.localController(), nullptr) << "no game logic: no local player";

    // Without the race cars and the vehicle world, a car has no matrix and no velocity: a
    // velocity the caller left in its output is cleared, not kept.
    ASSERT_NE(pc.links.carMatrix, nullptr);
    EXPECT_EQ(pc.links.carMatrix(0), nullptr);
    ASSERT_NE(module->links.carVelocity, nullptr);
    KoMathVPU::Vector4 velocity{3.0f, -2.0f, 7.5f, 1.0f};
    module->links.carVelocity(0, &velocity);
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(velocity.y, 0.0f);
    EXPECT_EQ(velocity.z, 0.0f);
    EXPECT_EQ(velocity.w, 0.0f);
    // The behaviours' vehicle links are installed: without the race cars no car has an entity.
    ASSERT_NE(module->context.vehicles.carEntityId, nullptr);
    // Car 0 and the no-car value -1 get the same answer, -1, so a caller needs only one test for a
    // missing entity.
    EXPECT_EQ(module->context.vehicles.carEntityId(0), -1);
    EXPECT_EQ(module->context.vehicles.carEntityId(-1), -1);
}

// The clock links read the published system module: the authored camera's step is the simulation
// step while that clock runs, the game step is scaled, the time is the game clock's.
TEST_F(CameraModuleTest, TheClockLinksReadTheSystemClocks)
{
    ModuleDirectorySnapshot saved;
    saved.ClearAll();
    module->InstallDefaultLinks();
    PlayerCamera& pc = module->playerCamera;
    ASSERT_NE(pc.links.clockStep, nullptr);
    ASSERT_NE(pc.links.gameClockStep, nullptr);
    ASSERT_NE(pc.links.gameClockTime, nullptr);
    // Preset so that the failing calls can be seen to leave their outputs alone: a caller must
    // check the return value before it uses the step or the time.
    float step = -1.0f;
    uint64_t us = 7;
    EXPECT_FALSE(pc.links.clockStep(&step)) << "no system module";
    EXPECT_FALSE(pc.links.gameClockStep(&step));
    EXPECT_FALSE(pc.links.gameClockTime(&us));
    EXPECT_EQ(step, -1.0f);
    EXPECT_EQ(us, 7u);

    auto system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle(system.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    // The two clocks get different steps so that a mix-up shows. The simulation step comes through
    // as 0.05, while the game step is multiplied by its scale: 0.04 * 0.5 = 0.02.
    system->simClock.step = 0.05f;
    system->simClock.running = 1;
    system->gameClock.step = 0.04f;
    system->gameClock.scale = 0.5f;
    system->gameClock.timeUs = 123456789;
    EXPECT_TRUE(pc.links.clockStep(&step));
    EXPECT_FLOAT_EQ(step, 0.05f);
    EXPECT_TRUE(pc.links.gameClockStep(&step));
    EXPECT_FLOAT_EQ(step, 0.02f);
    EXPECT_TRUE(pc.links.gameClockTime(&us));
    EXPECT_EQ(us, 123456789u);
    // A stopped simulation clock gives the authored camera no step.
    system->simClock.running = 0;
    // Reset first, because step still holds 0.02 from the game clock; the -1 afterwards shows that
    // a stopped clock writes nothing.
    step = -1.0f;
    EXPECT_FALSE(pc.links.clockStep(&step));
    EXPECT_EQ(step, -1.0f);
}
