#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "graphics/render_interface_module.h"
#include "player/system_module.h"
#include "audio/module/voice_set_test_support.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_module_posts.h"
#include "racecar/race_car_wheel_effects.h"
#include "racecar/vehicle_controller_types.h"
#include "racecar/vehicle_world_commands.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_manager.h"

namespace race_car_frame_test
{
using namespace RaceCarCommands;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// What the links answer in these tests, set per test.
struct FakeWorld
{
    // Indexed by vehicle-world slot, not by car. In the fixture's links just isSlotMapped and
    // getCarVehicleState look at it; getVehicleVelocity, isWrecked and hasStatusFlag answer the
    // same for every slot, mapped or not.
    bool mapped[8] = {};
    // Length 5, since 3 * 3 + 4 * 4 = 25. One step of 0.02 s therefore adds 0.1 to a car's driven
    // distance, whatever its direction.
    Vector4 velocity = {3.0f, 4.0f, 0.0f, 0.0f};
    // Feeds isWrecked, where any value but 0 counts as wrecked. The vehicle state below has a
    // driveState of its own, which the recovery step reads, so a test has to set the one its path
    // uses.
    uint32_t driveState = 0;
    // Either byte being non-zero makes hasStatusFlag answer true.
    uint8_t status[2] = {};
    int32_t localCar = -1;
    // One type for all owners. The tests below expect 2 to behave as an AI car, 0 as the local
    // player's and 1 as a remote one.
    int32_t competitorType = 2;
    bool cutscene = false;
    bool presence[2] = {false, false};
    // Counts every call of fillPlacementSlot. The three fields after it hold the arguments of the
    // last call alone, so a test that places two cars in one step sees just the second pose.
    uint32_t placements = 0;
    Matrix44 placed = {};
    Vector4 placedVelocity = {};
    uint8_t placedMoving = 0;
    // The vehicle every mapped slot reports, and the vehicle-world handle's flags as it was read.
    CarVehicleState vehicle = {};
    // Sampled inside getCarVehicleState because the busy bit is up just while the module copies;
    // once the step has returned the handle reads free again and there would be nothing left to
    // check.
    uint8_t handleFlagsSeen = 0;
    // What the asset streamer holds per car slot.
    VehicleAssets assets[8] = {};
    uint32_t assetUpdates = 0;
    bool emp = false;
    int32_t travelDirection = 0;
    bool clockPaused = false;
    bool painted = false;
    Vector4 paint = {};
    float paintValue = 0.0f;
};
// The link lambdas capture nothing, so what they answer and what they record has to live at
// namespace scope. SetUp assigns a fresh value before each test, which keeps one test's answers
// out of the next.
FakeWorld g_world;

// A race-car module with the modules it reads and posts to published in the directory: the
// clocks, audio, the scene's two buffers, the vehicle world, the character inbox and its own.
class RaceCarFrameTest : public ::testing::Test
{
protected:
    using SmallInbox = ModuleCommandBufferStorage<64, 8192>;

    // The directory and the links keep plain pointers to the fixture's members, so those members
    // must outlive each use the module makes of them. Slots are filled before the module is
    // constructed, and a test can then change an inbox or a link at any time before the step it
    // checks.
    void SetUp() override
    {
        g_world = FakeWorld();
        // The entity table is shared by the whole process. Clearing it before a new module is
        // built keeps the previous module's entities from being found under this one's ids.
        GetEntityTable().Reset();
        ModuleDirectory& d = GetModuleDirectory();
        system = std::make_unique<SystemModule>();
        // 0.02 s is the step behind nearly all expected numbers: dividing by it multiplies by 50,
        // and a timer loses 0.02 per update. The running byte matters as much, because a stopped
        // clock gives a step of 0 and freezes timers, distance and velocities.
        system->simClock.Init(0.02f);
        system->simClock.running = 1;
        system->gameClock.Init(0.02f);
        system->gameClock.running = 1;
        systemHandle = ModuleHandle(system.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        audio = std::make_unique<AudioModule>();
        audioHandle = ModuleHandle(audio.get());
        audioInbox = std::make_unique<AudioInbox>();
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        d.SetInboxSlot(InboxSlot::Audio, audioInbox.get());
        // The race cars' voice sets, as the audio module holds them once registered.
        for (const uint32_t set : {20u, 21u, 22u, 24u})
            HoldTestVoiceSet(*audio, set, set == 20 ? 4 : (set == 24 ? 1 : 8));
        scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
        d.SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
        d.SetInboxSlot(InboxSlot::SceneLists, queries.get());
        output = std::make_unique<VX::Scene::SceneOutput>();
        vehicleWorld = std::make_unique<SmallInbox>();
        d.SetInboxSlot(InboxSlot::VehicleWorld, vehicleWorld.get());
        character = std::make_unique<SmallInbox>();
        d.SetInboxSlot(InboxSlot::Character, character.get());
        inbox = std::make_unique<RaceCarInbox>();
        d.SetInboxSlot(InboxSlot::RaceCar, inbox.get());
        camera = std::make_unique<SmallInbox>();
        d.SetInboxSlot(InboxSlot::CameraEntity, camera.get());
        gameLogic = std::make_unique<SmallInbox>();
        d.SetInboxSlot(InboxSlot::GameLogic, gameLogic.get());
        // The handle points at itself, as these tests have no vehicle-world object to publish. The
        // fixture looks at nothing in it but the flags, which the module raises and lowers around
        // its copy.
        vehicleWorldHandle = ModuleHandle(&vehicleWorldHandle);
        d.SetHandleSlot(HandleSlot::VehicleWorld, &vehicleWorldHandle);

        module = std::make_unique<RaceCarModule>();
        module->Construct();
        RaceCarLinks& l = module->links;
        l.gameStarted = &started;
        l.sceneOutput = output.get();
        l.getLocalPlayerRaceCar = [] { return g_world.localCar; };
        l.getCompetitorType = [](uint32_t) { return g_world.competitorType; };
        l.isCutsceneRunning = [] { return g_world.cutscene; };
        // Two separate answers come back through the references, while the return value says they
        // are valid. The car's third state bit needs both to be true.
        l.getCarPresenceFlags = [](int32_t, bool& first, bool& second)
        {
            first = g_world.presence[0];
            second = g_world.presence[1];
            return true;
        };
        // The range test comes before the array access, so the slot -1 of a car outside the
        // vehicle world answers false instead of reading in front of the array.
        l.isSlotMapped = [](int32_t slot) { return slot >= 0 && slot < 8 && g_world.mapped[slot]; };
        l.getVehicleVelocity = [](int32_t, Vector4& out)
        {
            out = g_world.velocity;
            return true;
        };
        l.isWrecked = [](int32_t) { return g_world.driveState != 0; };
        l.hasStatusFlag = [](int32_t) { return g_world.status[0] != 0 || g_world.status[1] != 0; };
        l.getCarVehicleState = [](int32_t slot, CarVehicleState& out)
        {
            // On false the output is left untouched, so the caller must not use it. Every mapped
            // slot shares one vehicle, which means two ready cars in a test are given the same
            // pose, damage and wheel values.
            if (slot < 0 || slot >= 8 || !g_world.mapped[slot])
                return false;
            out = g_world.vehicle;
            g_world.handleFlagsSeen = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld)->flags;
            return true;
        };
        l.getVehicleAssets = [](uint32_t slot, VehicleAssets& out)
        {
            // The slot is unsigned, so this one comparison covers the whole range, including a
            // negative car number that was converted on the way in.
            if (slot >= 8)
                return false;
            out = g_world.assets[slot];
            return true;
        };
        l.updateVehicleAssets = [] { ++g_world.assetUpdates; };
        l.isCompetitorHitByEmp = [](uint32_t) { return g_world.emp; };
        l.getCarTravelDirection = [](int32_t) { return g_world.travelDirection; };
        l.isClockPaused = [] { return g_world.clockPaused; };
        // The colour and the value are written even when the answer is false. That lets the tint
        // test notice if the module took a colour from a place that has no paint.
        l.getPaintAt = [](float, float, Vector4& colour, float& value)
        {
            colour = g_world.paint;
            value = g_world.paintValue;
            return g_world.painted;
        };
        l.fillPlacementSlot = [](int32_t, const Matrix44& m, const Vector4& v, uint8_t moving, uint8_t)
        {
            ++g_world.placements;
            g_world.placed = m;
            g_world.placedVelocity = v;
            g_world.placedMoving = moving;
        };
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (HandleSlot slot : {HandleSlot::System, HandleSlot::Audio, HandleSlot::VehicleWorld})
            d.SetHandleSlot(slot, nullptr);
        for (InboxSlot slot :
             {InboxSlot::Audio, InboxSlot::SceneCommands, InboxSlot::SceneLists, InboxSlot::VehicleWorld,
              InboxSlot::Character, InboxSlot::RaceCar, InboxSlot::CameraEntity})
            d.SetInboxSlot(slot, nullptr);
        GetEntityTable().Reset();
    }

    // Car k active on a model, in range and synced with the scene, at a position.
    RaceCarRecord& MakeCar(int32_t car, Vector4 position)
    {
        // Ready for the scene but not for the vehicle world: the slot, the owner, the state bits
        // and the part count stay as the module's construction left them. A test that needs a
        // vehicle sets vehicleWorldSlot and mapped itself, or starts from ReadyCar.
        RaceCarRecord& r = module->cars[car];
        r.SetActive();
        r.hasModel = 1;
        r.sceneSync = 1;
        r.worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        r.worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        r.worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        r.worldMatrix.rows[3] = position;
        return r;
    }
    // The command's bytes are copied as they are, so it must be trivially copyable and start with
    // its head, whose id picks the handler. The function returns void because ASSERT_NE needs
    // that; when the inbox is full it ends this helper but not the test that called it.
    template <class Command> void Post(const Command& command)
    {
        void* place = inbox->AllocateCommand(sizeof(Command));
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, sizeof(Command));
    }
    // The ids and sizes of an inbox's records, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> Records(const ModuleCommandBuffer& box)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int32_t i = 0; i < box.GetCount(); ++i)
        {
            uint32_t id = 0;
            // Every record starts with a 32-bit id. Copying the four bytes avoids reading the raw
            // storage through a pointer of another type.
            std::memcpy(&id, box.GetEntry(i).data, 4);
            out.emplace_back(id, box.GetEntry(i).size);
        }
        return out;
    }
    template <class T> static T Read(const ModuleCommandBuffer& box, int32_t i)
    {
        // Nothing here compares sizeof(T) with the record's size, so T has to be the type that was
        // posted. Where the layout itself matters, the tests check the size through Records or
        // GetEntry as well.
        T out;
        std::memcpy(&out, box.GetEntry(i).data, sizeof(T));
        return out;
    }

    // The module holds a pointer to this byte, so setting it to 1 starts the game for the next
    // update without touching the links again.
    uint8_t started = 0;
    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;
    std::unique_ptr<AudioModule> audio;
    ModuleHandle audioHandle;
    std::unique_ptr<AudioInbox> audioInbox;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene;
    std::unique_ptr<VX::Scene::SceneQueryBuffer> queries;
    std::unique_ptr<VX::Scene::SceneOutput> output;
    std::unique_ptr<SmallInbox> vehicleWorld;
    std::unique_ptr<SmallInbox> character;
    std::unique_ptr<RaceCarInbox> inbox;
    std::unique_ptr<SmallInbox> camera;
    std::unique_ptr<SmallInbox> gameLogic;
    ModuleHandle vehicleWorldHandle;
    // Declared last so that it is destroyed first. Its links point into the fixture, for example
    // at the scene output, and those members must still exist while it goes away.
    std::unique_ptr<RaceCarModule> module;
};

// Prepare is meant to be called every frame until it answers true. It asks for the three voice
// banks once, stays in state 2 while any of them is missing, and then takes its scene ids,
// reserves the wind voices and resets the force-feedback players in the call that completes it.
TEST_F(RaceCarFrameTest, PrepareRequestsTheBanksWaitsForThemAndTakesSceneIds)
{
    // SetUp has already registered these sets. Dropping them is what makes Prepare find them
    // missing and ask; set 24 stays, and no request for it is expected.
    for (const uint32_t set : {20u, 21u, 22u})
        DropTestVoiceSet(*audio, set);
    scene->nextVolumeHandle = 0x12345;
    scene->nextObjectNumber = 40;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->lifecycleState, 2u);
    ASSERT_EQ(audioInbox->GetCount(), 3);
    const struct
    {
        uint32_t voiceType, bank, voices;
        const char* name;
    } requests[] = {
        {1, 22, 8, "Race Car Collision"}, {0, 20, 4, "RaceCarEntity"}, {1, 21, 8, "Race Car Wind"}};
    // The order is part of the check: collision bank 22 first, then 20, then 21. The voice counts
    // asked for are the sizes the three pools have afterwards.
    for (int32_t i = 0; i < 3; ++i)
    {
        const auto c = Read<RegisterVoiceSetCommand>(*audioInbox, i);
        EXPECT_EQ(c.voiceType, requests[i].voiceType);
        EXPECT_EQ(c.route, 0u);
        EXPECT_EQ(c.voiceSetId, requests[i].bank);
        EXPECT_EQ(c.voiceCount, requests[i].voices);
        EXPECT_STREQ(c.name, requests[i].name);
    }
    // The posting bit must be down again once the requests are written; a bit left up would mark
    // the inbox as still being filled.
    EXPECT_EQ(audioInbox->flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_EQ(module->GetVoicePoolA()->voiceCount, 4u);
    EXPECT_EQ(module->GetVoicePoolA()->distancePriority, 1);
    EXPECT_EQ(module->GetVoicePoolB()->voiceCount, 8u);
    EXPECT_EQ(module->GetVoicePoolC()->voiceSetId, 22u);

    // Still waiting: nothing is asked twice.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(audioInbox->GetCount(), 3);
    HoldTestVoiceSet(*audio, 20, 4);
    HoldTestVoiceSet(*audio, 21, 8);
    EXPECT_FALSE(module->Prepare()) << "pool C is still loading";

    HoldTestVoiceSet(*audio, 22, 8);
    // Set to something other than 0 so that the check below proves a completed Prepare clears it.
    module->shutdownState = 2;
    // The players take the links' reader of effect curves as they reset.
    static constexpr auto reader = [](uint32_t, uint32_t) -> const uint8_t* { return nullptr; };
    module->links.readForceFeedbackEffect = reader;
    EXPECT_TRUE(module->Prepare());
    EXPECT_TRUE(module->IsRunning());
    // The unary plus turns the captureless lambda into a plain function pointer, which can be
    // compared with the one each player stored.
    for (const ForceFeedbackPlayer& p : module->forceFeedback)
        EXPECT_EQ(p.effectData, +reader);
    module->links.readForceFeedbackEffect = nullptr;
    EXPECT_EQ(module->shutdownState, 0u);
    // The start of the range keeps just the low 16 bits, so 0x12345 is remembered as 0x2345. The
    // scene's own counter keeps its full value and moves on by eight, one id per car: 0x12345 + 8
    // = 0x1234D, and 40 + 8 = 48.
    EXPECT_EQ(module->sceneIdRanges[0], 0x2345u);
    EXPECT_EQ(module->sceneIdRanges[1], 40u);
    EXPECT_EQ(scene->nextVolumeHandle, 0x1234Du);
    EXPECT_EQ(scene->nextObjectNumber, 48u);
    // The first wind holder has two voices of pool A, the second four of the wind bank.
    for (uint32_t i = 0; i < 6; ++i)
    {
        // Voices 0 and 1 must lie in pool A and voices 2 to 5 in pool B. std::find returns the end
        // pointer for a voice held elsewhere, which is what the comparison rules out.
        VoicePool* pool = i < 2 ? module->GetVoicePoolA() : module->GetVoicePoolB();
        EXPECT_NE(std::find(pool->voices, pool->voices + pool->voiceCount, module->windVoices[i]),
                  pool->voices + pool->voiceCount)
            << i;
    }
    // A reserved voice carries a special handle, so counting those handles shows how much of a
    // pool the wind holders took: 2 of 4 in pool A and 4 of 8 in pool B.
    auto reserved = [](const VoicePool* pool) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < pool->voiceCount; ++i)
            n += pool->voices[i]->handle == SoundVoiceHandle::kReserved ? 1 : 0;
        return n;
    };
    EXPECT_EQ(reserved(module->GetVoicePoolA()), 2u) << "two of pool A stay free";
    EXPECT_EQ(reserved(module->GetVoicePoolB()), 4u);

    EXPECT_TRUE(module->Prepare()) << "running stays running";
    // Had the second call taken ids again, the counter would stand at 56.
    EXPECT_EQ(scene->nextObjectNumber, 48u);
    // A state outside the known ones must answer false and not count as running.
    module->lifecycleState = 7;
    EXPECT_FALSE(module->Prepare());
}

// LoadData is a step machine that returns true in state 15 alone. State 2 waits for a request's
// result, and without a resource manager that result is a failure, so the machine has to stay
// there however often it is called.
TEST_F(RaceCarFrameTest, LoadDataHoldsAtAFailedRequestAndIsDoneAtFifteen)
{
    // No resource manager runs: the request ends at once without its list.
    EXPECT_FALSE(module->LoadData());
    EXPECT_EQ(module->dataLoadState, 2u);
    EXPECT_FALSE(module->LoadData());
    EXPECT_EQ(module->dataLoadState, 2u) << "a failed request never moves on with a null handle";
    EXPECT_EQ(module->reportedLoadFailure, 2u);

    module->dataLoadState = 15;
    EXPECT_TRUE(module->LoadData());
    EXPECT_EQ(module->dataLoadState, 15u);
    // One past the final state is not taken as done, so the test for completion is an exact match
    // and not a lower bound.
    module->dataLoadState = 16;
    EXPECT_FALSE(module->LoadData());
}

// PreSceneUpdate does nothing until the started byte is set. After that one call empties the
// command inbox, sends the scene each car's position, transform and motion, and queues one
// downward probe per car.
TEST_F(RaceCarFrameTest, NothingRunsBeforeTheGameStartsThenTheCarsSyncAndProbe)
{
    RaceCarRecord& r = MakeCar(2, {10.0f, 5.0f, -3.0f, 1.0f});
    r.sceneId = 77;
    r.velocity = {1.0f, 0.0f, 2.0f, 0.0f};
    MakeCar(4, {0.0f, 0.0f, 0.0f, 1.0f}).SetInactive();
    // State 15 is the one LoadData reports as done, so loading does not stand in the way of the
    // update.
    module->dataLoadState = 15;
    // The fields are the head (id and status), the car and the value.
    Post(CarFloatCommand{{kSetToughness, 0}, 2, 4.0f});

    module->PreSceneUpdate();
    EXPECT_EQ(inbox->GetCount(), 1) << "commands wait for the game to start";
    EXPECT_EQ(scene->GetCount(), 0);

    started = 1;
    module->PreSceneUpdate();
    EXPECT_EQ(inbox->GetCount(), 0);
    EXPECT_EQ(r.toughness, 4.0f);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(Records(*scene), (Sizes{{13, 48}, {15, 80}, {17, 32}})) << "only the active, synced car";
    const auto move = Read<VX::Scene::MoveEntityCommand>(*scene, 0);
    // The scene stores 16 bits of the entity id, so the expected id is cut the same way before
    // comparing.
    EXPECT_EQ(move.entity, uint16_t(r.GetId()));
    EXPECT_EQ(move.value.z, -3.0f);
    const auto transform = Read<VX::Scene::SetObjectTransformCommand>(*scene, 1);
    EXPECT_EQ(transform.object, 77u);
    EXPECT_EQ(transform.transform.rows[3].x, 10.0f);
    const auto motion = Read<VX::Scene::SetObjectMotionCommand>(*scene, 2);
    EXPECT_FLOAT_EQ(motion.motion.z, 2.0f * 0.02f) << "velocity times the game step";
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0);

    ASSERT_EQ(queries->segmentNearest.GetCount(), 1u);
    const VX::Scene::SegmentRequest& probe = queries->segmentNearest[0];
    // The probe starts 0.5 above the car, 5.0 + 0.5, and ends 350 below it, 5.0 - 350 = -345.
    // Starting above keeps the surface under the car from lying behind the start; the half unit is
    // taken off again when the hit is read.
    EXPECT_EQ(probe.start.y, 5.5f);
    EXPECT_EQ(probe.end.y, -345.0f);
    EXPECT_EQ(probe.end.x, 10.0f);
    // The tag carries the kind of probe in the upper half, 1 for ground probes, and the car in the
    // lower half, here 2. PostSceneUpdate splits it the same way to find the record the hit
    // belongs to.
    EXPECT_EQ(probe.tag, 0x10002u);
    EXPECT_EQ(probe.filter, 2u);
    EXPECT_EQ(probe.ignoredObject, 0xFFFF);
    EXPECT_EQ(probe.mode, 0u);
    EXPECT_EQ(probe.extra, 255);
}

// PostUpdate closes a car's frame: it lets the control source force the headlights, adds the
// driven distance, runs the invulnerability timer down and tells the vehicle world when protection
// changes.
TEST_F(RaceCarFrameTest, PostUpdateFollowsTheControlSourceAndSendsProtectionChanges)
{
    // Source 1 switches a value of 1 off but leaves 2 alone, source 2 switches 0 on and leaves 1
    // alone, and source 0 changes nothing. The before values cover both a change and a value that
    // must stay.
    const struct
    {
        uint32_t source, before, after;
    } headlights[] = {{1, 1, 0}, {2, 0, 1}, {1, 2, 2}, {0, 1, 1}, {2, 1, 1}, {1, 0, 0}};
    RaceCarRecord& r = MakeCar(1, {0.0f, 0.0f, 0.0f, 1.0f});
    for (const auto& h : headlights)
    {
        r.controls.controlSource = h.source;
        r.headlights = h.before;
        r.PostUpdate();
        EXPECT_EQ(r.headlights, h.after) << h.source << " " << h.before;
    }
    EXPECT_EQ(vehicleWorld->GetCount(), 0) << "no slot, no protection";

    r.vehicleWorldSlot = 5;
    g_world.mapped[5] = true;
    // Protection is judged from the timer as it stood before the countdown. With 0.03 the first
    // call sends 1 and leaves 0.01, the second still counts as protected and leaves 0, and the
    // third finds 0 and sends the change to 0.
    r.invulnerableTimer = 0.03f;
    r.PostUpdate();
    EXPECT_FLOAT_EQ(r.distanceDriven, 5.0f * 0.02f);
    EXPECT_FLOAT_EQ(r.invulnerableTimer, 0.01f);
    ASSERT_EQ(vehicleWorld->GetCount(), 1);
    auto sent = Read<VehicleWorldCommands::SetProtectionCommand>(*vehicleWorld, 0);
    EXPECT_EQ(sent.id, 16u);
    EXPECT_EQ(sent.protection, 1);
    EXPECT_EQ(sent.slot, 5);
    r.PostUpdate();
    EXPECT_EQ(r.invulnerableTimer, 0.0f) << "not below 0";
    EXPECT_EQ(vehicleWorld->GetCount(), 1) << "unchanged protection is not sent again";
    r.PostUpdate();
    ASSERT_EQ(vehicleWorld->GetCount(), 2);
    sent = Read<VehicleWorldCommands::SetProtectionCommand>(*vehicleWorld, 1);
    EXPECT_EQ(sent.protection, 0);

    // A stopped clock: no distance, no countdown.
    system->simClock.running = 0;
    // A step of 0 must leave both the distance and the timer exactly as they were, so the
    // comparisons use plain equality.
    const float driven = r.distanceDriven;
    r.invulnerableTimer = 1.0f;
    r.PostUpdate();
    EXPECT_EQ(r.distanceDriven, driven);
    EXPECT_EQ(r.invulnerableTimer, 1.0f);
}

// The record remembers the last protection value that was really posted. Remembering it before the
// allocation succeeded would make the next update see no change, and the vehicle world would never
// hear of it.
TEST_F(RaceCarFrameTest, AFullVehicleInboxDropsTheProtectionAndTriesAgain)
{
    RaceCarRecord& r = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // Slot 0 is not mapped in g_world. Sending the protection needs a slot number in the record
    // and no live vehicle behind it.
    r.vehicleWorldSlot = 0;
    r.invulnerable = 1;
    // A null result is how an inbox says it is full, so this loop ends exactly when the next post
    // must fail.
    while (vehicleWorld->AllocateCommand(16) != nullptr)
    {
    }
    r.PostUpdate();
    EXPECT_EQ(r.invulnerableSent, 0) << "not sent, not remembered";
    // Constructing the inbox again empties it, which gives the retry room.
    vehicleWorld->Construct();
    r.PostUpdate();
    EXPECT_EQ(r.invulnerableSent, 1);
    EXPECT_EQ(vehicleWorld->GetCount(), 1);
}

TEST_F(RaceCarFrameTest, PostSceneUpdateRewritesTheStateBitsAndReadsTheGroundProbes)
{
    RaceCarRecord& a = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // Bit 0, the AI range, is kept. Bit 1 follows worldZoneFlag and bit 2 needs both presence
    // flags. So 0x1 with the zone set becomes 0x3, and later, with the zone cleared and both flags
    // up, 0x5.
    a.stateFlags = 0x1;
    a.worldZoneFlag = 1;
    g_world.presence[0] = true; // first set, second clear: bit 2 clear
    module->PostSceneUpdate();
    EXPECT_EQ(a.stateFlags, 0x3u);
    g_world.presence[1] = true;
    a.worldZoneFlag = 0;
    module->PostSceneUpdate();
    EXPECT_EQ(a.stateFlags, 0x5u);

    // The hits: car 3's probe, a probe of another kind and a car past 7.
    auto hit = [](uint32_t tag, float fraction, uint8_t flag)
    {
        VX::Scene::ResultHit h = {};
        h.point = {0.0f, 2.0f, 0.0f, 1.0f};
        h.normal = {0.0f, 1.0f, 0.0f, 0.0f};
        h.tag = tag;
        h.fraction = fraction;
        h.word = 9;
        h.hit = flag;
        return h;
    };
    // Just the first of these four hits may change a record. The others have another probe kind in
    // the upper half of the tag, car number 9, which would land past the eight records, and a
    // cleared hit flag.
    ASSERT_TRUE(output->WriteHit(hit(0x10003, 0.1f, 1)));
    ASSERT_TRUE(output->WriteHit(hit(0x80003, 0.5f, 1)));
    ASSERT_TRUE(output->WriteHit(hit(0x10009, 0.5f, 1)));
    ASSERT_TRUE(output->WriteHit(hit(0x10004, 0.5f, 0)));
    module->PostSceneUpdate();
    const RaceCarRecord& c3 = module->cars[3];
    // The hit fraction is scaled by the probe's depth and the raised start is taken off: 0.1 * 350
    // - 0.5 = 34.5.
    EXPECT_FLOAT_EQ(c3.heightAboveGround, 0.1f * 350.0f - 0.5f);
    EXPECT_EQ(c3.groundSurface, 9u);
    EXPECT_EQ(c3.groundPlane.y, 1.0f);
    // The plane's w is minus the dot product of normal and point: -(0 * 0 + 1 * 2 + 0 * 0) = -2.
    // With it, normal · p + w is 0 for a point p on the ground.
    EXPECT_EQ(c3.groundPlane.w, -2.0f);
    EXPECT_EQ(module->cars[4].groundSurface, 0u) << "no hit";
}

// The AI range uses two sets of limits so a car at the edge does not switch on and off each frame.
// Ahead of the local car it enters below 300 and leaves beyond 400; behind it enters below 150 and
// leaves beyond 200.
TEST_F(RaceCarFrameTest, AiCarsAreInRangeWithWiderLimitsOnceInside)
{
    g_world.localCar = 0;
    MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    RaceCarRecord& ai = MakeCar(1, {0.0f, 0.0f, 0.0f, 1.0f});
    ai.owner = 12;
    const struct
    {
        // Distance along the local car's forward axis. That car stands at the origin with identity
        // rows, so z is ahead when positive and behind when negative.
        float z;
        bool wasInRange, inRange;
    } cases[] = {{299.0f, false, true}, {301.0f, false, false}, {350.0f, true, true},
                 {401.0f, true, false}, {-149.0f, false, true}, {-151.0f, false, false},
                 {-199.0f, true, true}, {-201.0f, true, false}};
    for (const auto& c : cases)
    {
        ai.worldMatrix.rows[3] = {0.0f, 0.0f, c.z, 1.0f};
        ai.SetStateFlag(0, c.wasInRange);
        module->UpdateAiCarRange();
        EXPECT_EQ(ai.TestStateFlag(0), c.inRange) << c.z << " " << c.wasInRange;
    }
    // Sideways: the distance counts too.
    ai.worldMatrix.rows[3] = {350.0f, 0.0f, 0.0f, 1.0f};
    // 350 sideways is 0 along the forward axis, so the limits behind or ahead would let it in. The
    // straight distance is beyond 300, and that keeps a car that was outside out.
    ai.SetStateFlag(0, false);
    module->UpdateAiCarRange();
    EXPECT_FALSE(ai.TestStateFlag(0));

    g_world.cutscene = true;
    module->UpdateAiCarRange();
    EXPECT_TRUE(ai.TestStateFlag(0)) << "a cutscene keeps every AI car in range";

    // Other owners keep their bit.
    g_world.cutscene = false;
    g_world.competitorType = 1;
    // Type 1 at 5000 is far beyond every limit, so a bit that is still set shows the range step
    // skipped the car instead of measuring it.
    ai.worldMatrix.rows[3] = {0.0f, 0.0f, 5000.0f, 1.0f};
    module->UpdateAiCarRange();
    EXPECT_TRUE(ai.TestStateFlag(0));

    // The update after the scene runs the check: an AI car far ahead drops out of range, and back.
    g_world.competitorType = 2;
    ai.worldMatrix.rows[3] = {0.0f, 0.0f, 5000.0f, 1.0f};
    ai.SetStateFlag(0, true);
    module->PostSceneUpdate();
    EXPECT_FALSE(ai.TestStateFlag(0));
    ai.worldMatrix.rows[3] = {0.0f, 0.0f, 50.0f, 1.0f};
    module->PostSceneUpdate();
    EXPECT_TRUE(ai.TestStateFlag(0));
}

// PostVehicleUpdate with a stopped clock resets rumble and stops the force-feedback players but
// skips the per-car work. The voice pools are still updated, since that is how playing voices
// learn that they have to pause.
TEST_F(RaceCarFrameTest, AStoppedClockResetsRumbleButThePoolsStillUpdate)
{
    RaceCarRecord& r = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // Control 6 is the horn. It serves as a marker here: had the per-car update run, hornTimer
    // would have become non-zero.
    r.controls.sirenControl = 6;
    module->rumble.driveSlot = 2;
    module->rumble.wheelSurfaces[3] = 4;
    module->rumble.engineRumble = 0.9f;
    module->rumble.driveGain = 0.7f;
    ASSERT_EQ(module->forceFeedback[1].Play(5, 0), 0);
    // A voice of each pool plays on its core voice as the clock stops.
    VoicePool* pools[3] = {module->GetVoicePoolA(), module->GetVoicePoolB(), module->GetVoicePoolC()};
    const uint32_t sets[3] = {20, 21, 22};
    SoundVoice* playing[3] = {};
    SoundVoice* pointersA[RaceCarModule::kVoicesA];
    SoundVoice* pointersB[RaceCarModule::kVoicesB];
    SoundVoice* pointersC[RaceCarModule::kVoicesC];
    GiveTestVoices(*pools[0], module->voicesA, pointersA);
    GiveTestVoices(*pools[1], module->voicesB, pointersB);
    GiveTestVoices(*pools[2], module->voicesC, pointersC);
    for (uint32_t p = 0; p < 3; ++p)
    {
        // Play hands back a handle and FindVoice turns it into the voice, or null if the handle no
        // longer fits.
        playing[p] = pools[p]->FindVoice(pools[p]->Play(SoundHandleFromWords(0, 0), MixChannelAccessor{}));
        ASSERT_NE(playing[p], nullptr) << p;
        VoiceSetRecord* record = audio->Graph().FindVoiceSet(sets[p]);
        // Writing the voice's handle into the set's slot at the same index ties pool voice and
        // core voice together, so the pool finds its own voice there when it asks for the pause.
        for (uint32_t i = 0; i < pools[p]->voiceCount; ++i)
            if (pools[p]->voices[i] == playing[p])
                record->slots[i].ownerHandle = playing[p]->handle;
    }
    system->simClock.running = 0;
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, -1);
    EXPECT_EQ(module->rumble.wheelSurfaces[3], 255);
    // The reset is not a plain clear: the engine rumble goes to 0.5, the surfaces to 255, the
    // drive slot to -1, and driveGain is not touched.
    EXPECT_EQ(module->rumble.engineRumble, 0.5f);
    EXPECT_EQ(module->rumble.driveGain, 0.7f) << "kept";
    EXPECT_FALSE(module->forceFeedback[1].IsSlotPlaying(0));
    EXPECT_EQ(r.hornTimer, 0.0f) << "no per-car update";
    for (SoundVoice* voice : playing)
        EXPECT_EQ(voice->state, SoundVoice::kPauseRequested) << "the pools update, paused";

    system->simClock.running = 1;
    module->rumble.driveSlot = 2;
    module->PostVehicleUpdate();
    // The horn control sets the timer to 0.8 and the same update takes one step off, which leaves
    // 0.78.
    EXPECT_FLOAT_EQ(r.hornTimer, 0.8f - 0.02f);
    EXPECT_EQ(playing[0]->state, SoundVoice::kResumeRequested);
    EXPECT_EQ(module->rumble.driveSlot, -1) << "no local car: no rumble";

    // The local car with rumble on keeps its rumble state.
    g_world.localCar = 0;
    module->localRumbleEnabled = 1;
    module->rumble.driveSlot = 2;
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, 2);
    // A cutscene resets the rumble even though there is a local car and its rumble is switched on.
    g_world.cutscene = true;
    module->PostVehicleUpdate();
    EXPECT_EQ(module->rumble.driveSlot, -1);
}

// UpdateSirenAndHorn turns the siren control into a pattern, runs the horn timer, and blips the
// siren while the car cannot be driven.
TEST_F(RaceCarFrameTest, SirenControlsPickPatternsAndTheHornAndAWreckBlips)
{
    RaceCarRecord& r = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // Controls 1 to 5 pick pattern control - 1, and any pattern but 0 switches the siren on. 0 and
    // 7 leave pattern and siren alone, which is why both rows after control 5 still expect pattern
    // 4.
    const struct
    {
        uint32_t control;
        int32_t pattern;
        uint8_t siren;
    } cases[] = {{1, 0, 0}, {2, 1, 1}, {5, 4, 1}, {7, 4, 1}, {0, 4, 1}, {1, 0, 0}};
    for (const auto& c : cases)
    {
        r.controls.sirenControl = c.control;
        r.UpdateSirenAndHorn(0.1f);
        EXPECT_EQ(r.sirenPattern, c.pattern) << c.control;
        EXPECT_EQ(r.siren, c.siren) << c.control;
    }
    r.controls.sirenControl = 6;
    r.UpdateSirenAndHorn(0.5f);
    EXPECT_EQ(r.siren, 1) << "the horn sounds while its timer runs";
    // The timer starts at 0.8 and loses this step at once: 0.8 - 0.5 = 0.3. The next call still
    // sees 0.3 when it decides about the siren, then clamps the timer at 0, so the siren goes off
    // one call later.
    EXPECT_FLOAT_EQ(r.hornTimer, 0.3f);
    r.controls.sirenControl = 0;
    r.UpdateSirenAndHorn(0.5f);
    EXPECT_EQ(r.siren, 1) << "the timer was still running when read";
    EXPECT_EQ(r.hornTimer, 0.0f);
    r.UpdateSirenAndHorn(0.5f);
    EXPECT_EQ(r.siren, 0);
    // The timer adds up every step passed in so far: six table rows of 0.1 and three calls of 0.5
    // make 2.1.
    EXPECT_FLOAT_EQ(r.impactAudioTimer, 0.1f * 6 + 1.5f);

    EXPECT_EQ(r.sirenBlip, 0);
    r.vehicleWorldSlot = 0;
    g_world.status[1] = 1;
    // Silencing lasts as long as the car is undrivable. It is set by hand here and has to survive
    // both kinds of undrivable update, then fall together with the blip once the car can drive
    // again.
    r.sirenSilenced = 1;
    r.UpdateSirenAndHorn(0.1f);
    EXPECT_EQ(r.sirenBlip, 1) << "a status byte makes the car undrivable";
    EXPECT_EQ(r.sirenSilenced, 1);
    g_world.status[1] = 0;
    g_world.driveState = 3;
    r.UpdateSirenAndHorn(0.1f);
    EXPECT_EQ(r.sirenBlip, 1);
    g_world.driveState = 0;
    r.UpdateSirenAndHorn(0.1f);
    EXPECT_EQ(r.sirenBlip, 0);
    EXPECT_EQ(r.sirenSilenced, 0);
}

// Entering the vehicle world clears every damage entry, the first and the last included, and
// sets the four protection bytes to {0, 1, 0, 0}.
TEST_F(RaceCarFrameTest, EnteringTheVehicleWorldClearsTheDamageAndResetsTheProtection)
{
    RaceCarRecord& r = MakeCar(2, {0.0f, 0.0f, 0.0f, 1.0f});
    for (uint32_t i = 0; i < RaceCarRecord::kDamageZones; ++i)
    {
        r.deformation[i] = {float(i) + 1.0f, 2.0f, 3.0f, 4.0f};
        r.damageZones[i] = {5.0f, float(i) + 6.0f, 7.0f, 8.0f};
    }
    // Each byte starts as the opposite of what is expected, so one that is not written shows up.
    r.vulnerableToWrecking = 1;
    r.damageAllowed = 0;
    r.invulnerable = 1;
    r.invulnerableSent = 1;
    r.OnEnterVehicleWorld(-1, 0, 0, DovResource::THandle(), 0, nullptr);
    // The first, second and last zones catch a loop that starts one too late or ends one too
    // early.
    for (uint32_t i : {0u, 1u, RaceCarRecord::kDamageZones - 1})
    {
        EXPECT_EQ(r.deformation[i].x, 0.0f) << i;
        EXPECT_EQ(r.deformation[i].w, 0.0f) << i;
        EXPECT_EQ(r.damageZones[i].y, 0.0f) << i;
        EXPECT_EQ(r.damageZones[i].w, 0.0f) << i;
    }
    EXPECT_EQ(r.vulnerableToWrecking, 0);
    EXPECT_EQ(r.damageAllowed, 1);
    EXPECT_EQ(r.invulnerable, 0);
    EXPECT_EQ(r.invulnerableSent, 0);
}

// Follows the siren's voice pool through a car's life: entering the vehicle world stores the pool,
// the siren update plays from it, and Reset stops the voice and drops both the pool and the sound
// record.
TEST_F(RaceCarFrameTest, SirenStartsWithTheVehicleFollowsTheControlsAndStopsOnReset)
{
    RaceCarRecord& r = MakeCar(2, {0.0f, 0.0f, 0.0f, 1.0f});
    VoicePool pool;
    SampleVoice voices[4];
    SoundVoice* voicesPointers[4] = {};
    GiveTestVoices(pool, voices, voicesPointers);
    // Pattern 0 means silence, so pattern n plays entry n - 1. Control 3 gives pattern 2 and
    // therefore sound 502.
    const uint64_t patterns[] = {501, 502};
    SirenSoundRecord record;
    record.patterns = patterns;

    r.UpdateSirenAndHorn(0.1f);
    // The counter stands at 1 as long as nothing was played, so the difference is the number of
    // plays.
    EXPECT_EQ((pool.counter - 1), 0u) << "no siren before the vehicle exists";
    r.OnEnterVehicleWorld(-1, 0, 0, DovResource::THandle(), 0, &pool);
    EXPECT_EQ(r.sirenVoiceWord, &pool);
    EXPECT_EQ(r.sirenSound.state, uint32_t(SirenSound::kIdle));
    r.sirenRecord = &record;
    r.controls.sirenControl = 3; // pattern 2
    r.UpdateSirenAndHorn(0.1f);
    // Looked up before the reset, because afterwards the record no longer says which voice it
    // used. The voice itself belongs to the local array and can still be read.
    SoundVoice* v = pool.FindVoice(r.sirenSound.voices[r.sirenSound.active]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(TestVoiceSoundId(*v), 502u);

    // Everything the reset clears, set to something else first.
    r.vehicleWorldSlot = 5;
    r.sirenPattern = 2;
    r.hornTimer = 0.75f;
    r.sirenBlip = r.sirenSilenced = 1;
    r.impactAudioTimer = 1.25f;
    r.impactAudioValue = 0.5f;
    r.roadSoundContact = 3;
    r.engineLoad = 0.25f;
    r.sirenListener[0] = 7;
    r.sirenListener[1] = 9;
    EXPECT_TRUE(r.Reset());
    EXPECT_EQ(v->state, SoundVoice::kStopping);
    EXPECT_EQ(r.sirenVoiceWord, nullptr);
    EXPECT_EQ(r.sirenRecord, nullptr);
    EXPECT_EQ(r.engineLoad, 1.0f);
    EXPECT_EQ(r.vehicleWorldSlot, -1);
    EXPECT_EQ(r.sirenPattern, 0);
    EXPECT_EQ(r.hornTimer, 0.0f);
    EXPECT_EQ(r.sirenBlip, 0);
    EXPECT_EQ(r.sirenSilenced, 0);
    EXPECT_EQ(r.impactAudioTimer, 0.0f);
    EXPECT_EQ(r.impactAudioValue, 0.0f);
    EXPECT_EQ(r.roadSoundContact, 0u);
    EXPECT_EQ(r.sirenListener[0], 0u);
    EXPECT_EQ(r.sirenListener[1], 0u);
}

// The three placement commands share one result: an orthonormal pose from a forward direction, a
// velocity along it, and, if the car has a live vehicle, one call of fillPlacementSlot.
TEST_F(RaceCarFrameTest, PlacementCommandsPoseTheCarAndFillTheVehicleSlot)
{
    RaceCarRecord& r = MakeCar(3, {0.0f, 0.0f, 0.0f, 1.0f});
    r.vehicleWorldSlot = 3;
    PlaceCarMovingCommand moving = {};
    moving.head = {kPlaceCarMoving, 0};
    moving.position = {1.0f, 2.0f, 3.0f, 1.0f};
    // Length 2 on purpose: the pose must normalise it to -1. The right row is then (0, 1, 0) x (0,
    // 0, -1) = (-1, 0, 0).
    moving.forward = {0.0f, 0.0f, -2.0f, 0.0f};
    moving.car = 3;
    moving.speed = 10.0f;
    moving.speedInMph = 1;
    Post(moving);
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.worldMatrix.rows[2].z, -1.0f);
    EXPECT_EQ(r.worldMatrix.rows[0].x, -1.0f) << "right = up x forward";
    EXPECT_EQ(r.worldMatrix.rows[1].y, 1.0f);
    EXPECT_EQ(r.worldMatrix.rows[3].y, 2.0f);
    // 10 mph is 10 * 0.44704 = 4.4704 m/s, along the unit forward row and thus negative z.
    EXPECT_FLOAT_EQ(r.velocity.z, -4.4704f);
    EXPECT_EQ(g_world.placements, 0u) << "no vehicle yet";

    g_world.mapped[3] = true;
    PlaceCarWithVelocityCommand with = {};
    with.head = {kPlaceCarWithVelocity, 0};
    with.placement.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    with.placement.rows[3] = {5.0f, 0.0f, 0.0f, 1.0f};
    with.car = 3;
    with.speed = 2.0f;
    Post(with);
    module->ProcessCommands(*inbox);
    // This command's speed is already in the unit of the velocity: direction (1, 0, 0) times 2.
    EXPECT_EQ(r.velocity.x, 2.0f);
    ASSERT_EQ(g_world.placements, 1u);
    EXPECT_EQ(g_world.placed.rows[3].x, 5.0f);
    EXPECT_EQ(g_world.placedMoving, 1);

    // Zero velocity: moving only with the engine running.
    for (uint32_t engine : {2u, 1u})
    {
        // A car placed with speed 0 is reported as moving in engine state 2 and as standing in
        // state 1, so the moving byte does not depend on velocity alone.
        r.engineState = engine;
        with.speed = 0.0f;
        Post(with);
        module->ProcessCommands(*inbox);
        EXPECT_EQ(g_world.placedMoving, engine == 2 ? 1 : 0) << engine;
    }
    EXPECT_EQ(g_world.placements, 3u);

    // A new vehicle: the old model and its vehicle go before the car is placed.
    ReplaceCarCommand replace = {};
    // Replacing resets the engine, drops the model and stores the new vehicle id before the pose
    // is set. g_world still maps slot 3, so an unchanged placement count shows that the record's
    // own state stops the call, not the link.
    replace.head = {kReplaceCar, 0};
    replace.car = 3;
    replace.position = {7.0f, 0.0f, 0.0f, 1.0f};
    replace.forward = {0.0f, 0.0f, 1.0f, 0.0f};
    replace.vehicleId = 44;
    r.engineState = RaceCarRecord::kEngineRunning;
    Post(replace);
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.engineState, uint32_t(RaceCarRecord::kEngineOff));
    EXPECT_EQ(r.GetModelId(), 44u);
    EXPECT_EQ(r.velocity.x, 0.0f);
    EXPECT_EQ(r.worldMatrix.rows[3].x, 7.0f);
    EXPECT_FALSE(r.HasModel());
    EXPECT_EQ(g_world.placements, 3u) << "no vehicle to place any more";
}

// Two poses one step apart give the velocities. The command to the vehicle world is posted even
// when the car has no vehicle there; in that case the record takes the later pose itself.
TEST_F(RaceCarFrameTest, PoseSamplesGiveVelocitiesAndAlwaysPostTheirCommand)
{
    RaceCarRecord& r = MakeCar(2, {0.0f, 0.0f, 0.0f, 1.0f});
    RaceCarCommands::SetCarPoseFromSamplesCommand c = {};
    c.head = {kSetCarPoseFromSamples, 0};
    c.car = 2;
    // Only the forward and position rows differ, which keeps the sum short. Moving (1, 0, 0.5) in
    // 0.02 s gives (50, 0, 25), and (0, 0, 1) x (0.1, 0, 1) = (0, 0.1, 0) divided by 0.02 gives 5
    // about y.
    c.earlier.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    c.earlier.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    c.later.rows[2] = {0.1f, 0.0f, 1.0f, 0.0f};
    c.later.rows[3] = {1.0f, 0.0f, 0.5f, 1.0f};
    // Carried through to the posted command unchanged; four different lanes would show a mix-up.
    c.passed = {9.0f, 8.0f, 7.0f, 6.0f};
    Post(c);
    module->ProcessCommands(*inbox);
    ASSERT_EQ(vehicleWorld->GetCount(), 1);
    EXPECT_EQ(vehicleWorld->GetEntry(0).size, 192u);
    const auto post = Read<VehicleWorldCommands::SetCarPoseFromSamplesCommand>(*vehicleWorld, 0);
    EXPECT_EQ(post.id, 0u);
    EXPECT_EQ(post.car, 2);
    EXPECT_NEAR(post.linearVelocity.x, 50.0f, 1e-3f);
    EXPECT_NEAR(post.linearVelocity.z, 25.0f, 1e-3f);
    EXPECT_NEAR(post.angularVelocity.y, 0.1f * 50.0f, 1e-4f) << "cross(earlier at, later at).y / dt";
    EXPECT_EQ(post.angularVelocity.x, 0.0f);
    EXPECT_EQ(post.passed.w, 6.0f);
    EXPECT_EQ(post.later.rows[3].z, 0.5f);
    EXPECT_EQ(r.worldMatrix.rows[3].x, 1.0f) << "not in the vehicle world: the later pose directly";
    EXPECT_NEAR(r.velocity.x, 50.0f, 1e-3f);

    // With the clock stopped there is no step to divide by.
    system->simClock.running = 0;
    Post(c);
    module->ProcessCommands(*inbox);
    // The post still goes out with the clock stopped, but with zero velocities. Dividing by the
    // step of 0 would have put infinities into the vehicle world.
    ASSERT_EQ(vehicleWorld->GetCount(), 2);
    const auto still = Read<VehicleWorldCommands::SetCarPoseFromSamplesCommand>(*vehicleWorld, 1);
    EXPECT_EQ(still.linearVelocity.x, 0.0f);
    EXPECT_EQ(still.angularVelocity.y, 0.0f);
}

// Commands that change a running vehicle have two effects: the record takes the value, and a
// matching command with its own id goes to the vehicle world. Their order in that inbox follows
// the order in which they were posted here.
TEST_F(RaceCarFrameTest, DamageAndHardStopReachTheVehicleWorld)
{
    RaceCarRecord& r = MakeCar(1, {0.0f, 0.0f, 0.0f, 1.0f});
    r.vehicleWorldSlot = 1;
    g_world.mapped[1] = true;
    Post(SetCarDamageLevelCommand{{kSetCarDamageLevel, 0}, 1, 0.25f, 1});
    Post(CarByteCommand{{kSetHardStopAllowed, 0}, 1, 0});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.hardStopAllowed, 0);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    ASSERT_EQ(Records(*vehicleWorld), (Sizes{{12, 20}, {17, 16}}));
    const auto level = Read<VehicleWorldCommands::SetDamageLevelCommand>(*vehicleWorld, 0);
    EXPECT_EQ(level.car, 1);
    EXPECT_EQ(level.level, 0.25f);
    EXPECT_EQ(level.spread, 1);
    const auto stop = Read<VehicleWorldCommands::SetHardStopAllowedCommand>(*vehicleWorld, 1);
    EXPECT_EQ(stop.value, 0);
    EXPECT_EQ(stop.car, 1);

    // Part bits, drive state and a deformation entry in the middle are made non-zero so that the
    // reset has something to clear. The same command also posts a repair, so the vehicle does not
    // bring the damage back with its next copy.
    r.SetPartBits(5);
    r.driveState = 2;
    r.deformation[9] = {1.0f, 1.0f, 1.0f, 1.0f};
    Post(CarCommand{{kResetCarDamageLevel, 0}, 1});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.damageLevel.x, 0.0f);
    EXPECT_EQ(r.damageScalars[0], 0.0f);
    EXPECT_EQ(r.damageZones[0].x, 0.0f);
    EXPECT_EQ(r.deformation[9].x, 0.0f);
    EXPECT_EQ(r.GetPartBits(), 0);
    EXPECT_EQ(r.driveState, 0u);
    ASSERT_EQ(vehicleWorld->GetCount(), 3);
    EXPECT_EQ(Records(*vehicleWorld)[2], (std::pair<uint32_t, uint32_t>{11, 12}));
    EXPECT_EQ(Read<VehicleWorldCommands::RepairCarCommand>(*vehicleWorld, 2).car, 1);
}

// Removal takes the scene apart in the reverse order of activation: out of the broad phase, then
// the object, the entity, and last the volume. The object 31 was built on volume 30, so releasing
// the volume earlier would leave the object without its shape.
TEST_F(RaceCarFrameTest, RemovingACarTakesItOutOfTheSceneAndDropsItsModel)
{
    RaceCarRecord& r = MakeCar(5, {0.0f, 0.0f, 0.0f, 1.0f});
    r.sceneId = 30;
    r.sceneId2 = 31;
    r.owner = 3;
    r.vehicleLoadState = RaceCarRecord::kVehicleLoaded;
    // Made visible first, since the model's removal must hide the wheels too.
    module->GetWheel(5, 2)->visible = 1;
    Post(CarCommand{{kRemoveCar, 0}, 5});
    module->ProcessCommands(*inbox);
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(Records(*scene), (Sizes{{7, 12}, {6, 12}, {4, 12}, {2, 12}}));
    EXPECT_EQ(Read<VX::Scene::RemoveFromBroadPhaseCommand>(*scene, 0).object, 31u);
    EXPECT_EQ(Read<VX::Scene::RemoveObjectCommand>(*scene, 1).object, 31u);
    const auto entity = Read<VX::Scene::RemoveEntityCommand>(*scene, 2);
    EXPECT_EQ(entity.entity, uint16_t(r.GetId()));
    EXPECT_EQ(entity.removeObjects, 1);
    EXPECT_EQ(Read<VX::Scene::ReleaseVolumeCommand>(*scene, 3).handle, 30u);
    EXPECT_FALSE(r.IsSceneSynced());
    EXPECT_FALSE(r.HasModel());
    EXPECT_FALSE(r.IsActive());
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kNoVehicle));
    EXPECT_EQ(r.vehicleWorldSlot, -1);
    EXPECT_FALSE(module->GetWheel(5, 2)->IsVisible());
    ASSERT_EQ(character->GetCount(), 1) << "the driver goes too";
    // The character module's release: {1, 0, car}, 12 bytes.
    ASSERT_EQ(character->GetEntry(0).size, 12u);
    uint32_t release[3] = {};
    std::memcpy(release, character->GetEntry(0).data, sizeof release);
    EXPECT_EQ(release[0], 1u);
    EXPECT_EQ(release[1], 0u);
    EXPECT_EQ(release[2], 5u);
}

// The command changes a car that has a model and whose vehicle data marks it as a siren car; in
// the other cases the record stays as it is.
TEST_F(RaceCarFrameTest, TheSirenCommandNeedsASirenCar)
{
    RaceCarRecord& r = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    // After the head come the on byte, the second byte that picks the pattern, padding and the
    // car.
    Post(SetSirenStateCommand{{kSetSirenState, 0}, 1, 1, {}, 0});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.siren, 0) << "no vehicle data: no siren";
    EXPECT_EQ(r.sirenPattern, 0);

    // Vehicle data whose byte 157 marks a siren car.
    loader_test::LowBlock memory{1u << 12};
    auto* entry = new (memory.Base()) ResourceEntry{};
    // Resource entries hold their data as 32-bit addresses, so the bytes must live in the low
    // block. The entry sits at its start and the data 256 bytes in, clear of the entry.
    entry->data[MAIN] = memory.Address(256);
    entry->size[MAIN] = 512;
    r.graphicsData.entry.SetRaw(memory.Address());
    memory.Base()[256 + RaceCarRecord::kSirenByte] = 1;
    const struct
    {
        uint8_t on, second;
        uint8_t siren;
        int32_t pattern;
    } cases[] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {0, 3, 0, 1}};
    // Any non-zero second byte means pattern 1, so 3 gives 1 and not 3. The pattern is also taken
    // when the siren is switched off.
    for (const auto& c : cases)
    {
        Post(SetSirenStateCommand{{kSetSirenState, 0}, c.on, c.second, {}, 0});
        module->ProcessCommands(*inbox);
        EXPECT_EQ(r.siren, c.siren) << int(c.on) << int(c.second);
        EXPECT_EQ(r.sirenPattern, c.pattern) << int(c.on) << int(c.second);
    }
    r.hasModel = 0;
    Post(SetSirenStateCommand{{kSetSirenState, 0}, 1, 0, {}, 0});
    module->ProcessCommands(*inbox);
    EXPECT_EQ(r.siren, 0) << "without a model nothing changes";
}
// SyncCarsToScene first fills each car's controls from whoever drives it. An owned car asks its
// competitor and may be moved to its driver's pose; a car without an owner takes the car-select
// controls, but just while that screen shows.
TEST_F(RaceCarFrameTest, OwnersFillTheControlsAndAMovingAiDriverPlacesTheCar)
{
    RaceCarRecord& owned = MakeCar(0, {0.0f, 0.0f, 0.0f, 1.0f});
    owned.owner = 5;
    owned.vehicleWorldSlot = 0;
    RaceCarRecord& free = MakeCar(1, {0.0f, 0.0f, 0.0f, 1.0f});
    free.controls.values[0] = 0.5f;
    free.controls.controllerKey = 3;
    // The scene argument is null in this test, so neither car may have anything to sync into it.
    owned.sceneSync = free.sceneSync = 0;
    RaceCarLinks& l = module->links;
    l.fillCompetitorControls = [](uint32_t owner, CarControls& out)
    {
        out.values[1] = float(owner);
        out.controlSource = CarControls::kSourceRemote;
        return true;
    };
    l.getDriverPose = [](uint32_t, Vector4& direction, float& speed, Vector4& position)
    {
        // Length 2 separates two uses of the direction: the pose's forward row is normalised to 1,
        // while the velocity multiplies it as given, 2 * 10 = 20.
        direction = {0.0f, 0.0f, 2.0f, 0.0f};
        speed = 10.0f;
        position = {3.0f, 0.0f, 4.0f, 1.0f};
        return true;
    };
    l.isCarSelectShowing = [] { return false; };
    module->SyncCarsToScene(nullptr, 0.02f);
    EXPECT_EQ(owned.controls.values[1], 5.0f);
    EXPECT_EQ(owned.headlights, 1u) << "remote control keeps the lights on";
    EXPECT_EQ(owned.worldMatrix.rows[3].x, 3.0f);
    EXPECT_EQ(owned.worldMatrix.rows[2].z, 1.0f);
    EXPECT_EQ(owned.velocity.z, 20.0f) << "direction times speed";
    EXPECT_EQ(g_world.placements, 0u) << "no vehicle yet";
    EXPECT_EQ(free.controls.values[0], 0.5f) << "no car-select screen: left alone";

    g_world.mapped[0] = true;
    l.isCarSelectShowing = [] { return true; };
    // This link writes a single value. The old values[0] of 0.5 and key of 3 must therefore have
    // been cleared before the call, or they would still be there.
    l.fillCarSelectControls = [](CarControls& out) { out.values[2] = 0.25f; };
    module->SyncCarsToScene(nullptr, 0.02f);
    EXPECT_EQ(g_world.placements, 1u);
    EXPECT_EQ(g_world.placedMoving, 1);
    EXPECT_EQ(free.controls.values[0], 0.0f) << "cleared first";
    EXPECT_EQ(free.controls.controllerKey, -1);
    EXPECT_EQ(free.controls.values[2], 0.25f);
    EXPECT_EQ(free.controls.scale, 1.0f);

    // A competitor that is not active leaves the controls as they were.
    l.fillCompetitorControls = [](uint32_t, CarControls&) { return false; };
    // When the link answers false, this hand-set value must survive and no driver pose is applied,
    // so the placement count stays at 1.
    owned.controls.values[1] = 9.0f;
    module->SyncCarsToScene(nullptr, 0.02f);
    EXPECT_EQ(owned.controls.values[1], 9.0f);
    EXPECT_EQ(g_world.placements, 1u);
}

// A car that is fully ready in the vehicle world, its vehicle where the car is, all wheels down.
RaceCarRecord& ReadyCar(RaceCarModule& module, int32_t car, Vector4 position)
{
    // Unlike MakeCar it sets all three state bits, a slot equal to the car number and four parts,
    // but not sceneSync. It also overwrites the one vehicle that all slots share, so after two
    // calls both cars are fed the second car's pose.
    RaceCarRecord& r = module.cars[car];
    r.SetActive();
    r.hasModel = 1;
    r.stateFlags = 0x7;
    r.vehicleWorldSlot = car;
    r.partCount = 4;
    r.worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    r.worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    r.worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    r.worldMatrix.rows[3] = position;
    g_world.mapped[car] = true;
    g_world.vehicle.world = r.worldMatrix;
    // Clearly above the contact limit of 0.001 that the recovery test probes, so each wheel counts
    // as standing on the ground.
    for (float& contact : g_world.vehicle.wheelContact)
        contact = 0.5f;
    return r;
}

// M applied to a row (w = 0) or a point (w = 1).
Vector4 Apply(const Matrix44& m, const Vector4& v, float w)
{
    // Row-vector convention: v times m, with the translation in row 3. A weight of 0 leaves the
    // translation out for directions, 1 adds it for points, and the result carries the weight on
    // as its w.
    return {v.x * m.rows[0].x + v.y * m.rows[1].x + v.z * m.rows[2].x + w * m.rows[3].x,
            v.x * m.rows[0].y + v.y * m.rows[1].y + v.z * m.rows[2].y + w * m.rows[3].y,
            v.x * m.rows[0].z + v.y * m.rows[1].z + v.z * m.rows[2].z + w * m.rows[3].z, w};
}

void ExpectVector(const Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// The vehicle reports wheel frames in world space, while the wheel entities keep them relative to
// the body. The test builds world frames from known local ones and expects the sync to return the
// local ones.
TEST_F(RaceCarFrameTest, SyncCopiesTheVehicleAndPosesTheWheelsRelativeToTheBody)
{
    RaceCarRecord& r = ReadyCar(*module, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    CarVehicleState& v = g_world.vehicle;
    // Turned a quarter about the vertical, at (10, 2, 5).
    v.world.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    v.world.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    v.world.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    v.world.rows[3] = {10.0f, 2.0f, 5.0f, 1.0f};
    v.velocity = {1.0f, 2.0f, 3.0f, 0.0f};
    v.engineState = 2;
    v.hasDamage = 1;
    v.damageLevel = {0.25f, 0.25f, 0.25f, 0.25f};
    v.damageScalars[0] = 0.5f;
    v.damageScalars[1] = 0.75f;
    // Wheel k sits at (0.8, -0.3, 1.4 - k) of the body, its frame tilted about the body's z.
    const Vector4 localRows[3] = {
        {0.6f, 0.8f, 0.0f, 0.0f}, {-0.8f, 0.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    for (uint32_t k = 0; k < 4; ++k)
    {
        for (int row = 0; row < 3; ++row)
            v.wheelFrames[k].rows[row] = Apply(v.world, localRows[row], 0.0f);
        // For wheel 0 the local point (0.8, -0.3, 1.4) becomes (1.4 + 10, -0.3 + 2, -0.8 + 5) =
        // (11.4, 1.7, 4.2). The sync has to undo both the turn and the offset to arrive at the
        // local point again.
        v.wheelFrames[k].rows[3] = Apply(v.world, {0.8f, -0.3f, 1.4f - float(k), 1.0f}, 1.0f);
        // Alternating signs, because the stored spin rate is a magnitude and all four wheels must
        // end at 3.5.
        v.wheelGeometryX[k] = k % 2 == 0 ? -3.5f : 3.5f;
    }
    module->SyncCarsFromVehicles();
    ExpectVector(r.GetPosition(), 10.0f, 2.0f, 5.0f, "matrix");
    ExpectVector(r.worldMatrix.rows[2], 1.0f, 0.0f, 0.0f, "at row");
    ExpectVector(r.velocity, 1.0f, 2.0f, 3.0f, "velocity");
    EXPECT_EQ(r.engineState, 2u);
    EXPECT_EQ(r.damageLevel.x, 0.25f);
    EXPECT_EQ(r.damageScalars[0], 0.5f);
    EXPECT_EQ(r.damageScalars[1], 0.75f);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const WheelEntity& wheel = *module->GetWheel(2, k);
        ExpectVector(wheel.localMatrix.rows[0], 0.6f, 0.8f, 0.0f, "wheel row 0");
        ExpectVector(wheel.localMatrix.rows[1], -0.8f, 0.6f, 0.0f, "wheel row 1");
        ExpectVector(wheel.localMatrix.rows[3], 0.8f, -0.3f, 1.4f - float(k), "wheel position");
        EXPECT_EQ(wheel.spinRate, 3.5f) << "a negative spin value gives the same rate";
    }
    EXPECT_EQ(g_world.handleFlagsSeen & 16, 16) << "the vehicle-world handle reads busy during the copy";
    EXPECT_EQ(vehicleWorldHandle.flags & 16, 0);
}

// The sync copies into a car just when all three state bits are set, and into as many wheels as
// the part count allows, up to four.
TEST_F(RaceCarFrameTest, SyncLeavesCarsThatAreNotReadyAndNeverPastACarsFourWheels)
{
    RaceCarRecord& waiting = ReadyCar(*module, 0, {1.0f, 0.0f, 0.0f, 1.0f});
    // Bit 2 is missing here, and one missing bit is enough to leave the car and its wheels alone.
    waiting.stateFlags = 0x3;
    RaceCarRecord& twoParts = ReadyCar(*module, 1, {2.0f, 0.0f, 0.0f, 1.0f});
    twoParts.partCount = 2;
    RaceCarRecord& tooMany = ReadyCar(*module, 3, {3.0f, 0.0f, 0.0f, 1.0f});
    // The wheels of all cars lie in one array, four per car. Taking 9 at its word would write the
    // wheels of car 4 and beyond, which is what the check of wheel 0 of car 4 would catch.
    tooMany.partCount = 9;
    // The sync stores a magnitude, so it cannot produce -1; a wheel that still has it was not
    // written.
    for (uint32_t w = 0; w < RaceCarModule::kWheels; ++w)
        module->wheels[w].spinRate = -1.0f;
    g_world.vehicle.world.rows[3] = {7.0f, 0.0f, 0.0f, 1.0f};
    for (float& x : g_world.vehicle.wheelGeometryX)
        x = 2.0f;
    module->SyncCarsFromVehicles();
    EXPECT_EQ(waiting.GetPosition().x, 1.0f) << "not fully ready: last values kept";
    EXPECT_EQ(module->GetWheel(0, 0)->spinRate, -1.0f);
    EXPECT_EQ(twoParts.GetPosition().x, 7.0f);
    EXPECT_EQ(module->GetWheel(1, 1)->spinRate, 2.0f);
    EXPECT_EQ(module->GetWheel(1, 2)->spinRate, -1.0f) << "past the part count";
    EXPECT_EQ(module->GetWheel(3, 3)->spinRate, 2.0f);
    EXPECT_EQ(module->GetWheel(4, 0)->spinRate, -1.0f) << "the next car's wheels";
    EXPECT_EQ(twoParts.damageLevel.x, 0.0f) << "a vehicle without damage values leaves the record's";
}

// RecoverCars sends a car back to its reference pose at zero velocity. The fake world does not
// move the car, so the condition stays true and each call counts as another placement.
TEST_F(RaceCarFrameTest, RecoveryPutsBackCarsThatFellOrStandOnAResetSurface)
{
    RaceCarRecord& r = ReadyCar(*module, 4, {0.0f, -50.5f, 0.0f, 1.0f});
    // The pose that a recovered car is put back to. Its y of 6 differs from the car's own -50.5,
    // so the placed matrix shows which one was used.
    module->recovery[4].referenceMatrix.rows[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    module->RecoverCars();
    module->RecoverCars();
    EXPECT_EQ(g_world.placements, 2u) << "every pass until the vehicle world has moved it";
    EXPECT_EQ(g_world.placed.rows[3].y, 6.0f);
    EXPECT_EQ(g_world.placedVelocity.x, 0.0f);
    EXPECT_EQ(g_world.placedMoving, 1u);

    // The fall limit lies at -50: -50.5 above was recovered and -49.9 is not. A surface with bit
    // 0x20 counts while the car is less than 2.0 above it, and exactly 2.0 is already too high.
    struct Case
    {
        float y;
        uint32_t surface;
        float height;
        uint32_t placements;
    };
    const Case cases[] = {
        {-49.9f, 0, 0.0f, 0},
        {0.0f, 0x20, 1.9f, 1},
        {0.0f, 0x20, 2.0f, 0},
        {0.0f, 0x20, 5.0f, 0},
    };
    for (const Case& c : cases)
    {
        g_world.placements = 0;
        r.worldMatrix.rows[3].y = c.y;
        r.groundSurface = c.surface;
        r.heightAboveGround = c.height;
        module->RecoverCars();
        EXPECT_EQ(g_world.placements, c.placements)
            << "y " << c.y << " surface " << c.surface << " height " << c.height;
    }
}

TEST_F(RaceCarFrameTest, RecoveryOfACarOnItsRoofOrOnABadSurface)
{
    RaceCarRecord& r = ReadyCar(*module, 5, {0.0f, 0.0f, 0.0f, 1.0f});
    RaceCarModule::CarRecovery& state = module->recovery[5];
    // An up row with y = 0.4 counts as lying on the roof, while a level car has 1.0. The timer
    // runs as long as it stays so.
    r.worldMatrix.rows[1].y = 0.4f;
    // One step takes the timer to 2.99, still under the 3 s limit. Starting from 3.09 the same
    // call places the car and sets the timer back to 0, so the next recovery needs the full time
    // again.
    state.upsideDownTimer = 2.97f;
    module->RecoverCars();
    EXPECT_EQ(g_world.placements, 0u);
    state.upsideDownTimer = 3.09f;
    module->RecoverCars();
    EXPECT_EQ(g_world.placements, 1u) << "on the roof for more than 3 s";
    EXPECT_EQ(state.upsideDownTimer, 0.0f);

    // A wrecked car stops before the roof test; its timer keeps its value.
    g_world.placements = 0;
    // Recovery reads the state copied from the vehicle, so this is the vehicle's driveState and
    // not the one behind isWrecked.
    g_world.vehicle.driveState = 2;
    state.upsideDownTimer = 3.09f;
    module->RecoverCars();
    EXPECT_EQ(g_world.placements, 0u);
    EXPECT_EQ(state.upsideDownTimer, 3.09f);
    g_world.vehicle.driveState = 0;
    g_world.vehicle.statusFlag = 1;
    module->RecoverCars();
    EXPECT_EQ(g_world.placements, 0u);
    g_world.vehicle.statusFlag = 0;

    // Bit 4 of the surface: the second pass and every one after.
    r.worldMatrix.rows[1].y = 1.0f;
    state.upsideDownTimer = 0.0f;
    // Bit 0x10 has to be seen in two passes in a row. The first one just counts, which keeps a
    // single bad probe from moving a car; leaving the surface clears the count again.
    r.groundSurface = 0x10;
    const uint32_t expected[4] = {0, 1, 2, 3};
    for (uint32_t pass = 0; pass < 4; ++pass)
    {
        module->RecoverCars();
        EXPECT_EQ(g_world.placements, expected[pass]) << "pass " << pass;
    }
    r.groundSurface = 0;
    module->RecoverCars();
    EXPECT_EQ(state.badSurfaceFrames, 0u);
}

// A new reference pose is taken just when the car has rested long enough, all four wheels touch
// and the ground is good. A pose saved in the air or on a bad surface would send the car straight
// back into trouble.
TEST_F(RaceCarFrameTest, RecoveryTakesASafePoseOnlyAfterMoreThanFiveSecondsOnFourWheels)
{
    RaceCarRecord& r = ReadyCar(*module, 6, {4.0f, 1.0f, 2.0f, 1.0f});
    RaceCarModule::CarRecovery& state = module->recovery[6];
    // The timer is compared before the step is added. At 5.0 the first pass takes nothing and
    // leaves 5.02; the second finds more than 5, takes the pose, restarts from 0 and ends at 0.02.
    // The last upright position is updated without waiting.
    state.restTimer = 5.0f;
    module->RecoverCars();
    EXPECT_EQ(state.referenceMatrix.rows[3].x, 0.0f) << "exactly 5.0 s is not enough";
    EXPECT_EQ(state.lastUprightPosition.x, 4.0f);
    EXPECT_NEAR(state.restTimer, 5.02f, 1e-5f);
    module->RecoverCars();
    EXPECT_EQ(state.referenceMatrix.rows[3].x, 4.0f);
    EXPECT_NEAR(state.restTimer, 0.02f, 1e-6f);

    // A wheel at the contact limit is in the air; a bad surface is not safe either.
    state.restTimer = 6.0f;
    r.worldMatrix.rows[3].x = 9.0f;
    // A contact value must be larger than 0.001 in magnitude, so exactly 0.001 is a wheel in the
    // air and -0.5 is one on the ground. The timer was already past 5 s, so the wheel alone blocks
    // the pose.
    g_world.vehicle.wheelContact[2] = 0.001f;
    module->RecoverCars();
    EXPECT_EQ(state.referenceMatrix.rows[3].x, 4.0f);
    g_world.vehicle.wheelContact[2] = -0.5f;
    r.groundSurface = 0x10;
    module->RecoverCars();
    EXPECT_EQ(state.referenceMatrix.rows[3].x, 4.0f);
    r.groundSurface = 0;
    module->RecoverCars();
    EXPECT_EQ(state.referenceMatrix.rows[3].x, 9.0f) << "a negative contact value carries load too";
}

// The competitor type decides who acts: type 0 is placed and the camera is told to follow the
// jump, type 2 is placed without a camera command, and type 1 is left to the machine that controls
// it.
TEST_F(RaceCarFrameTest, RecoveryTellsTheCameraForTheLocalCarAndLeavesRemoteCars)
{
    struct Case
    {
        int32_t type;
        uint32_t placements;
        int32_t cameraCommands;
    };
    const Case cases[] = {{0, 1, 1}, {2, 1, 0}, {1, 0, 0}};
    for (const Case& c : cases)
    {
        g_world.placements = 0;
        // Emptied for each case, so the count below belongs to this case alone.
        camera->Construct();
        g_world.competitorType = c.type;
        RaceCarRecord& r = ReadyCar(*module, 7, {0.0f, -60.0f, 0.0f, 1.0f});
        r.owner = 3;
        module->RecoverCars();
        EXPECT_EQ(g_world.placements, c.placements) << "type " << c.type;
        ASSERT_EQ(camera->GetCount(), c.cameraCommands) << "type " << c.type;
        if (c.cameraCommands > 0)
        {
            const auto records = Records(*camera);
            EXPECT_EQ(records[0].first, 1u);
            EXPECT_EQ(records[0].second, 12u);
        }
    }
    EXPECT_EQ(camera->flags & ModuleCommandBuffer::kPosting, 0);
}

// A loaded vehicle in low memory: its model (head, wheel locators and a mesh list), its
// graphics record and its collision record, each behind a resource entry.
class LoadedVehicle
{
public:
    // The addresses inside model data are 32 bits wide, hence a block in low memory. The three
    // entries sit 64 bytes apart at its start and their data begins at 0x400, so the two areas do
    // not overlap.
    LoadedVehicle() : block(kBytes)
    {
        uint8_t* base = block.Base();
        for (uint32_t i = 0; i < 3; ++i)
        {
            entries[i] = new (base + 64 * i) ResourceEntry{};
            entries[i]->data[MAIN] = block.Address(kData[i]);
        }
        // The model's records run up to the graphics record.
        entries[0]->size[MAIN] = uint32_t(kData[1] - kData[0]);
        model = new (base + kData[0]) VehicleModelData{};
        locators = reinterpret_cast<WheelLocator*>(base + kLocators);
        meshList = reinterpret_cast<WheelMeshWord*>(base + kMeshes);
        graphics = base + kData[1];
        collision = new (base + kData[2]) VehicleCollisionData{};
        collision->halfExtents = {1.0f, 0.7f, 2.3f, 0.0f};
    }
    WheelLocator& AddLocator(const char* name, Vector4 position, Vector4 scale)
    {
        // Adding a locator also raises the model's count. The reference lets a test fill in mesh
        // fields afterwards.
        WheelLocator& l = locators[model->wheels.count++];
        l = WheelLocator{};
        // The locator was just cleared and at most kNameBytes - 1 characters are copied, so the
        // last byte stays 0 and the name is terminated.
        std::strncpy(l.name, name, WheelLocator::kNameBytes - 1);
        l.position = position;
        l.scale = scale;
        return l;
    }
    // The flags say which parts of the vehicle have arrived. 0x75 sets bits 0, 2, 4, 5 and 6,
    // which is enough to activate a car; 0x35 is the same without bit 6.
    VehicleAssets Assets(uint16_t flags) const
    {
        model->wheels.locators = locators;
        VehicleAssets a;
        a.slotFlags = flags;
        a.requestedId = 77;
        a.vehicleData.entry = entries[0];
        // The engine bank borrows the model's entry at offset 8. The offset is what the activation
        // test looks for in the record's sound data.
        a.engineBank.entry = entries[0];
        a.engineBank.offset = 8;
        a.vehicleDataB.entry = entries[1];
        a.vehicleDataC.entry = entries[2];
        return a;
    }

    static constexpr size_t kBytes = 8192;
    static constexpr size_t kData[3] = {0x400, 0x1000, 0x1400};
    static constexpr size_t kLocators = 0x500;
    static constexpr size_t kMeshes = 0xE00;
    loader_test::LowBlock block;
    ResourceEntry* entries[3] = {};
    VehicleModelData* model = nullptr;
    WheelLocator* locators = nullptr;
    WheelMeshWord* meshList = nullptr;
    uint8_t* graphics = nullptr;
    VehicleCollisionData* collision = nullptr;
};

// A loader that filled no import of the model: every non-zero pointer word is the file's own.
const ResourceEntry* NoImportFilled(const ResourceEntry*, uint32_t, bool, bool* known)
{
    *known = true;
    // A known word with no entry behind it means that no import supplied the pointer, and
    // activation refuses the model because of it.
    return nullptr;
}

TEST_F(RaceCarFrameTest, AModelWhoseLocatorWordNoImportFilledLeavesTheCarInactiveAndSaysSoOnce)
{
    LoadedVehicle vehicle;
    vehicle.AddLocator("FrontLeft", {0.9f, 0.3f, 1.4f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    RaceCarRecord& r = module->cars[2];
    r.SetActive();
    r.owner = 5;
    r.vehicleLoadState = RaceCarRecord::kVehicleLoading;
    g_world.assets[2] = vehicle.Assets(0x75);
    {
        // The lookup is in force until the end of this block. After it nothing can tell imported
        // words from others, and the same model is accepted.
        ScopedImportSiteLookup lookup(NoImportFilled);
        ::testing::internal::CaptureStderr();
        // Called twice because the refusal is met again on every pass; the captured text must
        // still hold a single message.
        module->ActivateLoadedCars(scene.get(), 0.5f);
        module->ActivateLoadedCars(scene.get(), 0.5f);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[race cars] car 2: model refused: a pointer word no import filled\n");
        EXPECT_FALSE(r.HasModel());
        EXPECT_FALSE(r.IsSceneSynced());
        // Still loading, not failed: the car stays a candidate, which is why the later call can
        // activate it without a new request.
        EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoading));
        EXPECT_EQ(scene->GetCount(), 0) << "nothing is placed in the scene";
        EXPECT_EQ(r.GetControllerCount(), 0u);
        // Cut before its fixed layout ends, the same model stays refused, and is not told again.
        vehicle.entries[0]->size[MAIN] = 79;
        ::testing::internal::CaptureStderr();
        module->ActivateLoadedCars(scene.get(), 0.5f);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        vehicle.entries[0]->size[MAIN] = uint32_t(LoadedVehicle::kData[1] - LoadedVehicle::kData[0]);
    }
    // With the words taken as they stand (no loader to tell them apart) the same car comes in.
    module->ActivateLoadedCars(scene.get(), 0.5f);
    EXPECT_TRUE(r.HasModel());
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoaded));
}

// Activation turns a loaded vehicle into a live car: the record is reset, resources and scene ids
// are stored, wheels become the car's parts, and the scene, the character module and game logic
// are told. It waits until each needed asset bit is set.
TEST_F(RaceCarFrameTest, ALoadedCarIsActivatedOnlyOnceItsEngineBankIsIn)
{
    LoadedVehicle vehicle;
    vehicle.AddLocator("FrontLeft", {0.9f, 0.3f, 1.4f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    // A car's ids are the range starts plus its number, so car 1 gets volume 101 and object 201.
    module->sceneIdRanges[0] = 100;
    module->sceneIdRanges[1] = 200;
    RaceCarRecord& r = module->cars[1];
    r.SetActive();
    r.owner = 5;
    r.vehicleLoadState = RaceCarRecord::kVehicleLoading;
    r.worldMatrix.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    r.velocity = {10.0f, 0.0f, -20.0f, 0.0f};

    g_world.assets[1] = vehicle.Assets(0x35);
    module->ActivateLoadedCars(scene.get(), 0.5f);
    EXPECT_FALSE(r.HasModel()) << "bits 0, 2, 4 and 5 without 6";
    EXPECT_EQ(scene->GetCount(), 0);
    EXPECT_EQ(g_world.assetUpdates, 1u);

    // Whatever the record held before, the car enters the vehicle world with its starting values.
    r.insideSpecialZone = 1;
    // These values differ from the starting ones on purpose. Some start at 0 and others do not:
    // headlights, hardStopAllowed, damageAllowed, toughness and engineLoad must come back as 1.
    r.headlights = 0;
    r.siren = 1;
    r.hardStopAllowed = 0;
    r.damageLevel = {0.5f, 0.5f, 0.5f, 0.5f};
    r.damageScalars[0] = r.damageScalars[1] = 2.0f;
    r.ownerValue = {1.0f, 2.0f, 3.0f, 4.0f};
    r.invulnerableTimer = 3.0f;
    r.invulnerable = 1;
    r.damageAllowed = 0;
    r.vulnerableToWrecking = 1;
    r.toughness = 4.0f;
    r.driveState = 2;
    r.spoiler = r.airBrake = r.vents = 0.5f;
    r.heightAboveGround = 7.0f;
    r.sirenPattern = 3;
    r.hornTimer = 2.0f;
    r.sirenBlip = r.sirenSilenced = 1;
    r.engineLoad = 0.25f;
    r.distanceDriven = 900.0f;

    g_world.assets[1] = vehicle.Assets(0x75);
    audio->defaultListener[0] = 7;
    audio->defaultListener[1] = 8;
    // Different from the default listener's 7 and 8, so the checks show which of the two a car
    // that is not the local one gets.
    static const uint32_t kCameraWords[2] = {3, 0};
    module->links.cameraListenerWords = []() -> const uint32_t* { return kCameraWords; };
    module->ActivateLoadedCars(scene.get(), 0.5f);
    ASSERT_TRUE(r.HasModel());
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoaded));
    // Not the local car: its siren is heard through the audio side's default listener.
    EXPECT_EQ(r.sirenListener[0], 7u);
    EXPECT_EQ(r.sirenListener[1], 8u);
    EXPECT_EQ(r.sirenRecord, nullptr) << "an engine bank without a siren sound";
    module->links.cameraListenerWords = nullptr;
    EXPECT_EQ(r.vehicleWorldSlot, 1);
    EXPECT_EQ(r.isLocalCar, 0);
    EXPECT_EQ(r.insideSpecialZone, 0);
    EXPECT_EQ(r.headlights, 1);
    EXPECT_EQ(r.siren, 0);
    EXPECT_EQ(r.hardStopAllowed, 1);
    for (float lane : {r.damageLevel.x, r.damageLevel.y, r.damageLevel.z, r.damageLevel.w, r.damageScalars[0],
                       r.damageScalars[1], r.ownerValue.x, r.ownerValue.w})
        EXPECT_EQ(lane, 0.0f);
    EXPECT_EQ(r.invulnerableTimer, 0.0f);
    EXPECT_EQ(r.invulnerable, 0);
    EXPECT_EQ(r.damageAllowed, 1);
    EXPECT_EQ(r.vulnerableToWrecking, 0);
    EXPECT_EQ(r.toughness, 1.0f);
    EXPECT_EQ(r.driveState, 0u);
    EXPECT_EQ(r.spoiler + r.airBrake + r.vents, 0.0f);
    EXPECT_EQ(r.heightAboveGround, 0.0f);
    EXPECT_EQ(r.sirenPattern, 0);
    EXPECT_EQ(r.hornTimer, 0.0f);
    EXPECT_EQ(r.sirenBlip, 0);
    EXPECT_EQ(r.sirenSilenced, 0);
    EXPECT_EQ(r.engineLoad, 1.0f);
    EXPECT_EQ(r.distanceDriven, 0.0f);
    EXPECT_TRUE(r.IsSceneSynced());
    EXPECT_EQ(r.graphicsData.entry.Get(), vehicle.entries[1]);
    EXPECT_EQ(r.collisionData.entry.Get(), vehicle.entries[2]);
    EXPECT_EQ(r.soundData.offset, 8u);
    EXPECT_EQ(r.vehicleWorldSlot, 1);
    EXPECT_EQ(r.sceneId, 101u);
    EXPECT_EQ(r.sceneId2, 201u);
    EXPECT_EQ(r.partCount, 4u);
    EXPECT_EQ(r.parts[0], module->GetWheel(1, 0)->GetId());
    EXPECT_EQ(r.parts[3], module->GetWheel(1, 3)->GetId());
    // The recovery pose starts as the pose at activation, so a car that falls off before it has
    // rested for five seconds still has somewhere to go back to.
    EXPECT_EQ(module->recovery[1].referenceMatrix.rows[3].y, 5.0f);

    const auto records = Records(*scene);
    // The volume is created first, then the entity, then the object that names both, and last the
    // broad-phase entry that names the object. Each command uses ids the ones before it
    // introduced.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].first, 0u) << "the scene's own create-volume command";
    EXPECT_EQ(records[1], std::make_pair(3u, 48u));
    EXPECT_EQ(records[2].first, 5u);
    EXPECT_EQ(records[3], std::make_pair(8u, 48u));
    const auto create = Read<VX::Scene::CreateVolumeCommand>(*scene, 0);
    EXPECT_EQ(create.handle, 101u);
    EXPECT_EQ(create.kind, 0u);
    EXPECT_EQ(create.image.volume.dimensions[0], 1.0f);
    EXPECT_EQ(create.image.volume.dimensions[2], 2.3f);
    const auto entity = Read<VX::Scene::AddEntityCommand>(*scene, 1);
    EXPECT_EQ(entity.bounds.x, 4.0f);
    EXPECT_EQ(entity.bounds.w, r.boundingRadius.x);
    EXPECT_EQ(entity.entity, uint16_t(r.GetId()));
    // The value is a fixed number to these tests; the point is that it reaches the scene
    // unchanged.
    EXPECT_EQ(entity.value, 1156u);
    const auto object = Read<VX::Scene::CreateObjectCommand>(*scene, 2);
    EXPECT_EQ(object.object, 201u);
    EXPECT_EQ(object.handle, 101u);
    EXPECT_EQ(object.entity, uint16_t(r.GetId()));
    EXPECT_EQ(object.reply, nullptr);
    EXPECT_EQ(object.transform.rows[3].z, 6.0f);
    const auto broad = Read<VX::Scene::AddToBroadPhaseCommand>(*scene, 3);
    // Velocity times the step handed to ActivateLoadedCars: 10 * 0.5 = 5 and -20 * 0.5 = -10. The
    // clocks' 0.02 plays no part here.
    EXPECT_EQ(broad.motion.x, 5.0f);
    EXPECT_EQ(broad.motion.z, -10.0f);
    EXPECT_EQ(broad.object, 201u);
    EXPECT_EQ(broad.group, 0u);
    EXPECT_EQ(broad.flags, 4u);
    EXPECT_EQ(broad.extra, 2u);

    // A driver is seated (no siren: kind 117042) and game logic hears the car is ready.
    ASSERT_EQ(character->GetCount(), 1);
    const auto seat = Read<RaceCarPosts::SeatDriverCommand>(*character, 0);
    EXPECT_EQ(seat.id, 0u);
    EXPECT_EQ(seat.kind, 117042u);
    EXPECT_EQ(seat.car, 1);
    ASSERT_EQ(gameLogic->GetCount(), 1);
    // Game logic gets the car module's own command type back, with the owner as competitor and no
    // status pointer, so nobody waits for an answer.
    EXPECT_EQ(gameLogic->GetEntry(0).size, sizeof(ChangeCompetitorCarCommand));
    const auto ready = Read<ChangeCompetitorCarCommand>(*gameLogic, 0);
    EXPECT_EQ(ready.head.id, 4u);
    EXPECT_EQ(ready.head.status, nullptr);
    EXPECT_EQ(ready.competitor, 5);
    EXPECT_EQ(ready.car, 1u);

    // Activated once: a car with a model is not activated again.
    module->ActivateLoadedCars(scene.get(), 0.5f);
    // Still four commands: having a model is what stops a second activation, although the asset
    // flags are still complete.
    EXPECT_EQ(scene->GetCount(), 4);
}

// A car is shown from the step its model is in, through its removal; a car whose vehicle is not
// complete stays hidden, and so do the other cars.
TEST_F(RaceCarFrameTest, ACarIsShownOnceActivatedAndHiddenWhenItsModelGoes)
{
    // Being active is not enough to be shown; the model has to be in. Since the asset flags stay
    // set after the removal, the next activation pass takes the same vehicle again.
    LoadedVehicle vehicle;
    RaceCarRecord& r = module->cars[3];
    r.SetActive();
    EXPECT_FALSE(module->IsCarShown(3));
    module->ActivateLoadedCars(scene.get(), 0.0f);
    EXPECT_FALSE(module->IsCarShown(3)) << "its vehicle is not in yet";
    g_world.assets[3] = vehicle.Assets(0x75);
    module->ActivateLoadedCars(scene.get(), 0.0f);
    ASSERT_TRUE(r.HasModel());
    EXPECT_TRUE(module->IsCarShown(3));
    // Checks the seven other cars, so a flag written at the wrong index would be found.
    for (int32_t other : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_FALSE(module->IsCarShown(other)) << other;
    module->RemoveCarModel(3);
    EXPECT_FALSE(module->IsCarShown(3));
    // Taken again, it is shown again.
    module->ActivateLoadedCars(scene.get(), 0.0f);
    EXPECT_TRUE(module->IsCarShown(3));
}

TEST_F(RaceCarFrameTest, AnActivatedCarsPoseTakesTheModelsPartTable)
{
    LoadedVehicle vehicle;
    uint8_t* data = reinterpret_cast<uint8_t*>(vehicle.model);
    // Two moving parts, the table past the model's head.
    auto* table = reinterpret_cast<CarPartTable*>(vehicle.graphics + 512);
    table->count = 2;
    const uint32_t flag = 1;
    // The table lies in the low block, so its address fits the model's 32-bit word. It is copied
    // into the head byte by byte, as the loader would leave it in the file image.
    const uint32_t tableAddress = uint32_t(reinterpret_cast<uintptr_t>(table));
    std::memcpy(data + kModelPartFlagAt, &flag, 4);
    std::memcpy(data + kModelPartTableAt, &tableAddress, 4);
    RaceCarRecord& r = module->cars[3];
    r.SetActive();
    g_world.assets[3] = vehicle.Assets(0x75);
    module->ActivateLoadedCars(scene.get(), 0.0f);
    ASSERT_TRUE(r.HasModel());
    EXPECT_EQ(r.pose.GetTable(), table);
    EXPECT_EQ(r.pose.partCount, 2u);
}

// The model's attachment list names controller types and their instance data. A list entry that
// cannot be made is skipped, and the rest of the list still counts.
TEST_F(RaceCarFrameTest, AnActivatedCarGetsTheControllersOfItsModelsAttachmentList)
{
    constexpr uint32_t kHeapBytes = 64 * 1024;
    // The registry builds its types in this heap, so the block has to live until Release at the
    // end of the test.
    std::unique_ptr<uint8_t[]> heapBlock(new uint8_t[kHeapBytes]);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(heapBlock.get(), kHeapBytes));
    ASSERT_TRUE(VehicleControllerTypes::Build(module->controllerRegistry, &heap));
    LoadedVehicle vehicle;
    uint8_t* data = reinterpret_cast<uint8_t*>(vehicle.model);
    vehicle.entries[0]->size[MAIN] = 0x100;
    // Three entries: an input-driven part animator (272088) over a plain instance, a type no
    // kind makes, and a damage controller (283177) whose instance is too short to make one.
    auto* entries = reinterpret_cast<ControllerInstanceRef*>(vehicle.graphics + 768);
    for (uint32_t i = 0; i < 3; ++i)
        new (&entries[i]) ControllerInstanceRef();
    entries[0].instance.entry = vehicle.entries[1];
    entries[0].instance.offset = 512;
    entries[0].typeId = 272088;
    entries[0].controllerId = 5;
    entries[1].typeId = 4242;
    entries[2].instance.entry = vehicle.entries[1];
    // The entry's data is 0x400 long, so an instance at 0x3F0 has 16 bytes left, fewer than this
    // controller needs.
    entries[2].instance.offset = 0x3F0;
    entries[2].typeId = 283177;
    vehicle.entries[1]->size[MAIN] = 0x400;
    // The list is two words at offset 72 of the model: the address of the entries and their count.
    const uint32_t list[2] = {uint32_t(reinterpret_cast<uintptr_t>(entries)), 3};
    std::memcpy(data + 72, list, sizeof list);
    RaceCarRecord& r = module->cars[2];
    r.SetActive();
    g_world.assets[2] = vehicle.Assets(0x75);
    module->ActivateLoadedCars(scene.get(), 0.0f);
    ASSERT_TRUE(r.HasModel());
    ASSERT_EQ(r.GetControllerCount(), 1u);
    EXPECT_EQ(r.GetController(0)->controllerId, 5u);
    // The controllers go before the car's model and well before the registry that made them is
    // released.
    module->RemoveAllControllers(r);

    // A model whose data ends before the list's words makes no controllers.
    module->RemoveCarModel(2);
    // At 76 bytes the data ends between the list's address and its count, so neither word may be
    // used.
    vehicle.entries[0]->size[MAIN] = 76;
    module->ActivateCar(2);
    EXPECT_EQ(r.GetControllerCount(), 0u);
    module->RemoveCarModel(2);
    VehicleControllerTypes::Release(module->controllerRegistry);
}

// Each wheel is matched to a locator by name, and the locator gives its position, scale and
// meshes. Whether a wheel is mirrored depends on the sign of its x position, not on the name.
TEST_F(RaceCarFrameTest, WheelsFitOnlyTheNamedLocatorsAndLeftWheelsAreMirrored)
{
    LoadedVehicle vehicle;
    vehicle.AddLocator("FrontLeft", {5.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    vehicle.AddLocator("Spoiler", {0.0f, 1.0f, -2.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    WheelLocator& front = vehicle.AddLocator("FrontLeft", {0.0f, 0.3f, 1.4f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.0f});
    // Only this locator has meshes, so the checks on wheel 0 also show that the list, the count
    // and the mirror bits came from the one that won.
    front.meshList = vehicle.meshList;
    front.meshCount = 3;
    front.mirrorBits = 0x5;
    vehicle.AddLocator("RearLeft", {0.9f, 0.3f, -1.3f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    vehicle.AddLocator("RearRight", {-0.5f, 0.3f, -1.3f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.0f});
    // A name that fills its whole field matches nothing.
    WheelLocator& unterminated = vehicle.AddLocator("", {7.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f});
    // Without a terminator the name must not be read past its field, and the locator must not fit
    // any wheel.
    std::memset(unterminated.name, 'F', WheelLocator::kNameBytes);
    vehicle.graphics[157] = 1;
    RaceCarRecord& r = module->cars[6];
    r.SetActive();
    g_world.assets[6] = vehicle.Assets(0x75);
    module->ActivateLoadedCars(scene.get(), 0.0f);
    ASSERT_TRUE(r.HasModel());

    const WheelEntity& fl = *module->GetWheel(6, 0);
    EXPECT_TRUE(fl.IsVisible());
    EXPECT_EQ(fl.localMatrix.rows[3].z, 1.4f) << "the later FrontLeft wins";
    EXPECT_EQ(fl.localMatrix.rows[0].x, 0.4f);
    EXPECT_EQ(fl.localMatrix.rows[1].y, 0.5f);
    EXPECT_EQ(fl.localMatrix.rows[2].z, 0.6f);
    EXPECT_EQ(fl.mirrored, 0u) << "x = 0 is not mirrored";
    EXPECT_EQ(fl.meshes, vehicle.meshList);
    EXPECT_EQ(fl.meshCount, 3u);
    EXPECT_EQ(fl.meshMirrorBits, 5u);

    const WheelEntity& fr = *module->GetWheel(6, 1);
    EXPECT_FALSE(fr.IsVisible()) << "no FrontRight locator";
    // A wheel without a locator keeps an identity placement at the origin and stays hidden.
    EXPECT_EQ(fr.localMatrix.rows[3].x, 0.0f);
    EXPECT_EQ(fr.localMatrix.rows[0].x, 1.0f);

    const WheelEntity& rr = *module->GetWheel(6, 3);
    EXPECT_EQ(rr.mirrored, 1u);
    // Mirroring is a half turn about the vertical axis: x and z change sign and y does not, so the
    // scale (0.4, 0.5, 0.6) becomes (-0.4, 0.5, -0.6). Turning instead of flipping one axis keeps
    // the winding of the triangles.
    EXPECT_NEAR(rr.localMatrix.rows[0].x, -0.4f, 1e-6f);
    EXPECT_NEAR(rr.localMatrix.rows[1].y, 0.5f, 1e-6f);
    EXPECT_NEAR(rr.localMatrix.rows[2].z, -0.6f, 1e-6f);
    EXPECT_EQ(rr.localMatrix.rows[3].x, -0.5f);
    EXPECT_EQ(module->GetWheel(6, 2)->mirrored, 0u);
    // Every wheel's matrix is a placement: direction rows end in 0, the position row in 1.
    for (uint32_t w = 0; w < 4; ++w)
    {
        const KoMathVPU::Matrix44& m = module->GetWheel(6, w)->localMatrix;
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(m.rows[row].w, 0.0f) << w << " row " << row;
        EXPECT_EQ(m.rows[3].w, 1.0f) << w;
    }

    // No owner: no driver; the siren byte would pick the siren-equipped driver.
    EXPECT_EQ(character->GetCount(), 0);
    // Game logic is told even when the car has no owner; just the driver depends on one.
    EXPECT_EQ(gameLogic->GetCount(), 1);
}

TEST_F(RaceCarFrameTest, ActivationGivesEachCarItsFlickerRateAndSeatsASirenDriver)
{
    LoadedVehicle vehicle;
    vehicle.graphics[157] = 1;
    // Each rate is the one before plus 0.078, less 0.2 whenever the sum would pass 1.1: 1.078 +
    // 0.078 - 0.2 = 0.956. Different rates keep several cars hit at once from flickering in step.
    const float expected[8] = {1.0f, 1.078f, 0.956f, 1.034f, 0.912f, 0.99f, 1.068f, 0.946f};
    for (int32_t car = 0; car < 8; ++car)
    {
        module->cars[car].SetActive();
        module->cars[car].owner = uint32_t(car);
        g_world.assets[car] = vehicle.Assets(0x75);
    }
    module->ActivateLoadedCars(scene.get(), 0.0f);
    for (int32_t car = 0; car < 8; ++car)
        EXPECT_NEAR(module->renderStates[car].variation, expected[car], 1e-5f) << "car " << car;
    ASSERT_EQ(character->GetCount(), 8);
    // The siren byte is set in the shared graphics data, so the driver's kind is 283199 here
    // instead of the 117042 of a car without a siren.
    EXPECT_EQ(Read<RaceCarPosts::SeatDriverCommand>(*character, 3).kind, 283199u);
}

TEST_F(RaceCarFrameTest, AWaitingVehicleChangeIsRetriedUntilTheLoadEnds)
{
    RaceCarRecord& r = module->cars[2];
    r.SetActive();
    r.SetModelId(10);
    r.vehicleLoadState = RaceCarRecord::kVehicleLoading;
    // A change asked for during a load cannot start at once, so it is parked per car. Each
    // activation pass tries it again, and a car of -1 marks the entry as empty once it was
    // applied.
    module->SetVehicle(2, 11, 1);
    module->ActivateLoadedCars(scene.get(), 0.0f);
    EXPECT_EQ(module->pendingChanges[2].vehicleId, 11u) << "still loading: kept";
    EXPECT_EQ(r.GetModelId(), 10u);
    r.vehicleLoadState = RaceCarRecord::kNoVehicle;
    module->ActivateLoadedCars(scene.get(), 0.0f);
    EXPECT_EQ(module->pendingChanges[2].car, -1);
    EXPECT_EQ(r.GetModelId(), 11u);
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoading));
}

// Builds the lamp word from scratch for each row, so every row shows the bits that one condition
// contributes, or which bits another condition takes away.
TEST_F(RaceCarFrameTest, LampFlagsFollowTheRecordTheControlsAndTheVehicle)
{
    struct Case
    {
        const char* what;
        // 1 and 2 differ in bit 0x10 alone: 0xD1 against 0xC1.
        uint32_t headlights;
        uint8_t siren;
        uint32_t engine;
        float speed;
        // The byte wins over the value after it: with both set, 0x200 appears and 0x100 does not.
        uint8_t controlByte;
        float extra;
        bool emp;
        bool inWorld;
        // Chooses which trigger means what. At -1 the first value gives 0x06 and the second 0x04;
        // at 1 the second value gives 0x02. Outside the vehicle world the direction is not used at
        // all.
        int32_t direction;
        float v0;
        float v1;
        uint8_t cue;
        // A wreck takes 0x100 away but leaves 0x200, as the two rows with drive state 3 show.
        uint32_t driveState;
        uint32_t expected;
    };
    const Case cases[] = {
        {"headlights 1", 1, 0, 0, 0.0f, 0, 0.0f, false, false, 0, 0.0f, 0.0f, 0, 0, 0xD1},
        {"headlights 2", 2, 0, 0, 0.0f, 0, 0.0f, false, false, 0, 0.0f, 0.0f, 0, 0, 0xC1},
        {"siren", 0, 1, 0, 0.0f, 0, 0.0f, false, false, 0, 0.0f, 0.0f, 0, 0, 0x08},
        {"idle below 10 m/s", 0, 0, 2, 9.9f, 0, 0.0f, false, false, 0, 0.0f, 0.0f, 0, 0, 0x40000},
        {"idle at 10 m/s", 0, 0, 2, 10.0f, 0, 0.0f, false, false, 0, 0.0f, 0.0f, 0, 0, 0},
        {"control byte", 0, 0, 0, 0.0f, 1, 0.5f, false, false, 0, 0.0f, 0.0f, 0, 0, 0x200},
        {"control value", 0, 0, 0, 0.0f, 0, 0.5f, false, false, 0, 0.0f, 0.0f, 0, 0, 0x100},
        {"emp", 0, 0, 0, 0.0f, 0, 0.0f, true, false, 0, 0.0f, 0.0f, 0, 0, 0x80C7},
        {"outside the world no direction bits", 0, 0, 0, 0.0f, 0, 0.0f, false, false, -1, 1.0f, 1.0f, 1, 0,
         0},
        {"no direction, first value", 0, 0, 0, 0.0f, 0, 0.0f, false, true, -1, 0.5f, 0.0f, 0, 0, 0x06},
        {"no direction, second value", 0, 0, 0, 0.0f, 0, 0.0f, false, true, -1, 0.0f, 0.5f, 0, 0, 0x04},
        {"direction, second value", 0, 0, 0, 0.0f, 0, 0.0f, false, true, 1, 0.5f, 0.5f, 0, 0, 0x02},
        {"wrecked clears 0x100", 0, 0, 0, 0.0f, 0, 0.5f, false, true, 0, 0.0f, 0.0f, 0, 3, 0},
        {"wrecked keeps 0x200", 0, 0, 0, 0.0f, 1, 0.0f, false, true, 0, 0.0f, 0.0f, 0, 3, 0x200},
        {"engine cue pulse", 0, 0, 0, 0.0f, 0, 0.0f, false, true, 0, 0.0f, 0.0f, 1, 0, 0x4000},
        {"pulse hidden by 0x100", 0, 0, 0, 0.0f, 0, 0.5f, false, true, 0, 0.0f, 0.0f, 1, 0, 0x100},
    };
    for (const Case& c : cases)
    {
        RaceCarRecord& r = ReadyCar(*module, 3, {0.0f, 0.0f, 0.0f, 1.0f});
        // Set after ReadyCar, which has just mapped the slot.
        g_world.mapped[3] = c.inWorld;
        r.owner = 1;
        // Type 0 keeps the hold for AI cars out of the table, since that would add 0x02 to rows
        // without a trigger.
        g_world.competitorType = 0;
        r.headlights = c.headlights;
        r.siren = c.siren;
        r.engineState = c.engine;
        r.velocity = {0.0f, 0.0f, c.speed, 0.0f};
        r.controls = CarControls();
        r.controls.flags[5] = c.controlByte;
        r.controls.extraValue = c.extra;
        r.controls.values[0] = c.v0;
        r.controls.values[1] = c.v1;
        g_world.emp = c.emp;
        g_world.travelDirection = c.direction;
        g_world.vehicle.cueFlag = c.cue;
        g_world.driveState = c.driveState;
        // A new state per row, because the hold time and the pulse count carry over from one
        // update to the next.
        RaceCarRenderState state;
        module->UpdateCarLampFlags(state, 3);
        EXPECT_EQ(state.lampFlags, c.expected) << c.what;
    }
}

// Two lamp effects outlast their cause. For an AI car the trigger lamp stays on for about half a
// second, and an engine cue starts a pulse that is counted in rendered frames, not in simulation
// steps.
TEST_F(RaceCarFrameTest, TriggerLampsHoldForAiCarsAndThePulseRunsTwoRenderedFrames)
{
    RaceCarRecord& r = ReadyCar(*module, 0, {0.0f, 0.0f, 0.0f, 1.0f});
    r.headlights = 0;
    r.owner = 2;
    RaceCarRenderState state;
    const struct
    {
        int32_t type;
        float hold;
        uint32_t expected;
    } holds[] = {{2, 0.47f, 0x02}, {2, 0.49f, 0}, {0, 0.1f, 0}};
    for (const auto& h : holds)
    {
        g_world.competitorType = h.type;
        // With a step of 0.02 added, 0.47 is still within the hold and 0.49 is past it. For type 0
        // even a hold of 0.1 shows nothing.
        state.lampHoldTime = h.hold;
        module->UpdateCarLampFlags(state, 0);
        EXPECT_EQ(state.lampFlags, h.expected) << "type " << h.type << " hold " << h.hold;
    }
    r.controls.values[1] = 1.0f;
    module->UpdateCarLampFlags(state, 0);
    EXPECT_NEAR(state.lampHoldTime, 0.02f, 1e-6f) << "a trigger restarts the hold";

    r.controls.values[1] = 0.0f;
    g_world.competitorType = 0;
    g_world.vehicle.cueFlag = 1;
    module->UpdateCarLampFlags(state, 0);
    // The count is 2 and stays 2, because this update does not count as rendered. It goes down
    // just with clockPaused set: two updates show 0x4000 and the third finds 0.
    EXPECT_EQ(state.pulseCount, 2u) << "not a rendered sub-step";
    g_world.vehicle.cueFlag = 0;
    g_world.clockPaused = true;
    const uint32_t expected[3] = {0x4000, 0x4000, 0};
    for (uint32_t frame = 0; frame < 3; ++frame)
    {
        module->UpdateCarLampFlags(state, 0);
        EXPECT_EQ(state.lampFlags, expected[frame]) << "rendered frame " << frame;
    }
    EXPECT_EQ(state.pulseCount, 0u);
}

// A hit runs flickerTime from 0 to 5 and fades the flicker signal toward 0.5 on the way. The end
// of the hit sets the time to 6, a value past the end, so the next hit can tell that it has to
// start again.
TEST_F(RaceCarFrameTest, AnEmpHitFlickersTheLampsForFiveSecondsThenHoldsHalfBrightness)
{
    EXPECT_NEAR(RaceCarModule::FlickerSignal(0.2f), 1.3033764f, 1e-5f);
    EXPECT_NEAR(RaceCarModule::FlickerSignal(0.3f), 0.25179965f, 1e-5f) << "a dip is raised to the 4th power";

    RaceCarRecord& r = ReadyCar(*module, 1, {0.0f, 0.0f, 0.0f, 1.0f});
    r.owner = 4;
    g_world.emp = true;
    RaceCarRenderState& state = module->renderStates[1];
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_NEAR(state.flickerTime, 0.02f, 1e-6f);
    EXPECT_NEAR(state.lampIntensity, 1.5800117f, 1e-4f);
    // One step makes the time 0.30, where the signal is 0.2518. The fade has run 0.3 / 5 = 0.06 of
    // its way to 0.5, so the result is 0.2518 * 0.94 + 0.5 * 0.06 = 0.2667.
    state.flickerTime = 0.28f;
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_NEAR(state.lampIntensity, 0.26669168f, 1e-4f);
    EXPECT_EQ(state.lampFlags & 0x80C7u, 0x80C7u);

    // A running flicker is not restarted by the hit; it holds at 5 s, at half brightness.
    state.flickerTime = 4.99f;
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_EQ(state.flickerTime, 5.0f);
    EXPECT_EQ(state.lampIntensity, 0.5f);
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_EQ(state.lampIntensity, 0.5f);

    // The hit ends: full brightness at once. A new one restarts from 0.
    g_world.emp = false;
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_EQ(state.lampIntensity, 1.0f);
    EXPECT_EQ(state.flickerTime, 6.0f);
    g_world.emp = true;
    // The rate scales the step, so this car's flicker runs 7.8 percent faster and reaches 0.02156
    // after one update.
    state.variation = 1.078f;
    module->UpdateCarRenderState(state, 1, nullptr, true);
    EXPECT_NEAR(state.flickerTime, 1.078f * 0.02f, 1e-6f) << "the car's rate factor";
}

// The tint's colour and its strength in w ease by a factor that grows with the distance driven in
// the step. A parked car thus keeps its tint no matter what lies under it.
TEST_F(RaceCarFrameTest, TheSurfaceTintEasesInWithTravelAndNeverChangesAtRest)
{
    RaceCarRecord& r = ReadyCar(*module, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    RaceCarRenderState& state = module->renderStates[2];
    g_world.painted = true;
    g_world.paint = {0.2f, 0.4f, 0.6f, 0.0f};
    g_world.paintValue = 0.8f;
    // At rest: the colour is picked at once (w was 0) but nothing eases.
    r.velocity = {};
    module->UpdateCarRenderState(state, 2, nullptr, true);
    EXPECT_EQ(state.surfaceTint.x, 0.2f);
    EXPECT_EQ(state.surfaceTint.w, 0.0f);
    // 20 m/s for 0.02 s: k = 0.05.
    r.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
    module->UpdateCarRenderState(state, 2, nullptr, true);
    // 20 m/s for one step is 0.4 m, which gives the factor 0.05; w goes from 0 toward 0.8 by that
    // part, 0.8 * 0.05 = 0.04. Now that w is no longer 0, the next colour is eased toward and not
    // copied.
    EXPECT_NEAR(state.surfaceTint.w, 0.04f, 1e-6f);
    g_world.paint = {1.0f, 1.0f, 1.0f, 0.0f};
    module->UpdateCarRenderState(state, 2, nullptr, true);
    EXPECT_NEAR(state.surfaceTint.x, 0.2f + 0.8f * 0.05f, 1e-6f);
    // No paint: the colour stays, the value eases toward 0.
    g_world.painted = false;
    // The link still writes its white colour while it answers false, so an unchanged x shows that
    // the colour is ignored without paint.
    const Vector4 held = state.surfaceTint;
    module->UpdateCarRenderState(state, 2, nullptr, true);
    EXPECT_EQ(state.surfaceTint.x, held.x);
    EXPECT_NEAR(state.surfaceTint.w, held.w * 0.95f, 1e-6f);
    r.velocity = {};
    const Vector4 still = state.surfaceTint;
    g_world.painted = true;
    module->UpdateCarRenderState(state, 2, nullptr, true);
    EXPECT_EQ(state.surfaceTint.x, still.x);
    EXPECT_EQ(state.surfaceTint.w, still.w);
}

// When a car is outside the vehicle world, the render update stops its emitters and returns early.
// Stopping clears the emitting bit but leaves the emitter alive and its handle valid, so what is
// already in the air can finish.
TEST_F(RaceCarFrameTest, ACarOutsideTheVehicleWorldStopsItsEffectsButKeepsTheHandles)
{
    EXPECT_EQ(module->GetCarRenderState(4), &module->renderStates[4]);
    EXPECT_EQ(module->GetCarRenderState(8), nullptr);
    EXPECT_EQ(module->GetCarRenderState(-1), nullptr);
    auto table = std::make_unique<EffectEmitterTable>();
    const Matrix44 at = {};
    RaceCarRenderState& state = module->renderStates[4];
    ReadyCar(*module, 4, {0.0f, 0.0f, 0.0f, 1.0f});
    // One emitter of each group the state holds, at an index other than 0, so a loop that misses a
    // group or stops early is noticed.
    table->Create(&state.wheelEmitters[2], at, {}, DovResource::THandle(), 0);
    table->Create(&state.wheelSmoke[1].emitters[2], at, {}, DovResource::THandle(), 0);
    table->Create(&state.disabledSmokeEmitter, at, {}, DovResource::THandle(), 0);
    for (EffectEmitterHandle h :
         {state.wheelEmitters[2], state.wheelSmoke[1].emitters[2], state.disabledSmokeEmitter})
    {
        ASSERT_TRUE(table->IsCurrent(h));
        // Set by hand to the state of an emitter that has been running, since one just created
        // need not have both bits yet.
        table->GetRecord(h)->state = kEmitterAlive | kEmitterEmitting;
    }
    const EffectEmitterHandle kept = state.wheelEmitters[2];
    state.lampIntensity = 0.25f;
    module->UpdateCarRenderState(state, 4, table.get(), false);
    EXPECT_EQ(state.wheelEmitters[2], kept);
    for (EffectEmitterHandle h :
         {state.wheelEmitters[2], state.wheelSmoke[1].emitters[2], state.disabledSmokeEmitter})
        EXPECT_EQ(table->GetRecord(h)->state, kEmitterAlive) << "alive, no longer spawning";
    EXPECT_EQ(state.lampIntensity, 0.25f) << "the rest of the update waits for the vehicle world";
}

// The posts about a new car are extras: if the character or game-logic inbox has no room, the
// activation goes on without them instead of leaving a car half set up.
TEST_F(RaceCarFrameTest, FullInboxesDropTheActivationPostsButTheCarIsStillActivated)
{
    LoadedVehicle vehicle;
    RaceCarRecord& r = module->cars[0];
    r.SetActive();
    r.owner = 1;
    g_world.assets[0] = vehicle.Assets(0x75);
    while (character->AllocateCommand(16) != nullptr)
    {
    }
    while (gameLogic->AllocateCommand(16) != nullptr)
    {
    }
    const int32_t characters = character->GetCount();
    const int32_t logic = gameLogic->GetCount();
    module->ActivateLoadedCars(scene.get(), 0.0f);
    EXPECT_TRUE(r.HasModel());
    EXPECT_EQ(r.vehicleLoadState, uint32_t(RaceCarRecord::kVehicleLoaded));
    EXPECT_EQ(character->GetCount(), characters);
    EXPECT_EQ(gameLogic->GetCount(), logic);
    // The posting bit has to come down on the failing path as well.
    EXPECT_EQ(character->flags & ModuleCommandBuffer::kPosting, 0);
}
TEST_F(RaceCarFrameTest, RenderStateOpensSkidMarksOfTheCarsSlidingWheels)
{
    ReadyCar(*module, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    // Reports four wheels on the ground, of which wheel 3 alone slides, so exactly one mark may
    // open.
    module->links.getEffectWheels = [](int32_t slot, WheelEffectWheel* wheels)
    {
        if (slot != 2)
            return false;
        for (int w = 0; w < 4; ++w)
        {
            wheels[w] = WheelEffectWheel();
            wheels[w].inContact = 1;
            wheels[w].shapeLength = {0.3f, 0.0f, 0.0f, 0.0f};
        }
        wheels[3].slipState.x = 0.5f;
        return true;
    };
    auto ri = std::make_unique<RenderInterfaceState>();
    auto frame = std::make_unique<RenderInterfaceFrame>();
    // The frame has to be in place before the interface is opened, because the trail commands are
    // written into it.
    ri->frame = frame.get();
    ri->OpenForSimulation();
    RaceCarRenderState& state = module->renderStates[2];
    module->UpdateCarRenderState(state, 2, &ri->emitters, true, ri.get());
    EXPECT_EQ(state.skidMarks[0], RaceCarRenderState::kNoSkidMark);
    ASSERT_NE(state.skidMarks[3], RaceCarRenderState::kNoSkidMark);
    EXPECT_TRUE(SkidTrails::IsHandleValid(ri->trailHandles, state.skidMarks[3]));
    // One command opens the mark; the update outside the vehicle world adds a second one that ends
    // it.
    EXPECT_EQ(frame->trailCommands.count, 1u);

    // Outside the vehicle world the open mark ends; the handle is left as it is.
    const uint32_t mark = state.skidMarks[3];
    module->UpdateCarRenderState(state, 2, &ri->emitters, false, ri.get());
    EXPECT_EQ(frame->trailCommands.count, 2u);
    // The state still holds a number that looks like a mark, so whether one is open has to be
    // asked of IsHandleValid, not read from a comparison with kNoSkidMark.
    EXPECT_EQ(state.skidMarks[3], mark);
    EXPECT_FALSE(SkidTrails::IsHandleValid(ri->trailHandles, mark));
}

// The link lambda captures nothing, so its call count, last slot and answer are kept here. The
// test sets the count and the answer itself at its start.
int32_t g_refreshSlot = -1;
uint32_t g_refreshCalls = 0;
bool g_refreshAnswer = true;

TEST(LocalCarRefreshTest, OnlyAfterMoreThanThreeMetresAndWhenTheVehicleWorldAsks)
{
    // This test has no fixture, so it clears the shared entity table itself, before and after.
    GetEntityTable().Reset();
    auto module = std::make_unique<RaceCarModule>();
    module->Construct();
    RaceCarRenderState state;
    g_refreshCalls = 0;
    g_refreshAnswer = true;
    // Without the link nothing is refreshed.
    EXPECT_FALSE(module->RefreshAroundLocalCar(state, 2, {4.0f, 0.0f, 0.0f, 1.0f}));
    module->links.refreshLocalCarRecords = [](int32_t slot)
    {
        g_refreshSlot = slot;
        ++g_refreshCalls;
        return g_refreshAnswer;
    };
    // Each distance is measured from the position of the last refresh, at first the origin, and
    // compared squared with 9. Row two gives 4 + 4 + 0.25 = 8.25, row three 9 + 0.01 = 9.01. That
    // refresh moves the reference, so row four measures 0 and row five 3.5 * 3.5 = 12.25.
    const struct
    {
        Vector4 position;
        bool refreshed;
    } steps[] = {
        {{3.0f, 0.0f, 0.0f, 1.0f}, false}, // exactly 3 m: not yet
        {{2.0f, 2.0f, 0.5f, 1.0f}, false}, // 8.25 m squared
        {{3.0f, 0.0f, 0.1f, 1.0f}, true},  // just past
        {{3.0f, 0.0f, 0.1f, 1.0f}, false}, // standing still
        {{3.0f, -3.5f, 0.1f, 1.0f}, true}, // any direction counts
    };
    for (const auto& step : steps)
    {
        EXPECT_EQ(module->RefreshAroundLocalCar(state, 2, step.position), step.refreshed)
            << step.position.x << " " << step.position.y << " " << step.position.z;
    }
    // Two calls for five steps: the distance is tested first, and the link is asked just when it
    // is exceeded.
    EXPECT_EQ(g_refreshCalls, 2u);
    EXPECT_EQ(g_refreshSlot, 2);
    EXPECT_EQ(state.localRefreshPosition.y, -3.5f);
    EXPECT_EQ(state.localRefreshPosition.w, 1.0f);

    // The vehicle world not asking keeps the old position, so the next update asks again.
    g_refreshAnswer = false;
    // The squared distance is 49 + 12.25 + 0.01, far past 9, so the link is asked and declines.
    // Storing the new position here would lose the refresh until the car had driven another three
    // metres.
    EXPECT_FALSE(module->RefreshAroundLocalCar(state, 2, {10.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(state.localRefreshPosition.x, 3.0f);
    EXPECT_FALSE(module->RefreshAroundLocalCar(state, -1, {10.0f, 0.0f, 0.0f, 1.0f})) << "no vehicle entry";
    // One more than before: the declined request counted, while slot -1 was turned away before the
    // link was reached.
    EXPECT_EQ(g_refreshCalls, 3u);
    GetEntityTable().Reset();
}
} // namespace race_car_frame_test

namespace race_car_listener_test
{
using race_car_frame_test::RaceCarFrameTest;

// The listener update hands the audio side to the reverb: its voice takes the tunnel amount of
// the last environment update.
TEST_F(RaceCarFrameTest, TheListenerUpdateDrivesTheReverbVoice)
{
    // This test sits in another namespace but names the same fixture class, so GoogleTest puts it
    // in the same suite. Prepare creates the reverb voice that the listener update writes to.
    ASSERT_TRUE(module->irReverb.Prepare(nullptr));
    ASSERT_NE(module->irReverb.reverbVoice, nullptr);
    // Starts away from the expected 0.5, so the level that is read back must have come from the
    // update.
    module->irReverb.reverbVoice->sendLevel = 1.0f;
    module->audioEnvironment.tunnelAmount.x = 0.5f;
    module->UpdateListenerEnvironment();
    EXPECT_FLOAT_EQ(module->irReverb.reverbVoice->sendLevel, 0.5f);
}
} // namespace race_car_listener_test
