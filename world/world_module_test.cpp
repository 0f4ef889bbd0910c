/*
 * Drives a world module by hand through its whole life: preparing, stepping, streaming zones,
 * making and destroying entities, and shutting down. A fixture builds real modules and inboxes,
 * puts them in the global module directory for one test and restores the old entries afterwards.
 * Tests post commands into the world's inbox, run Prepare, Update or one narrower method, then
 * read the world's public fields and the commands it left in the scene, audio or vehicle inbox.
 * Nothing serves the load requests, so a test has to answer the pending one before the next
 * Prepare or Update can get further. The last part covers zone streaming, vehicle contacts and the
 * lights that hang on entities.
 */
#include "world/world_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "camera/camera_entity_module.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/memory/linear_arena.h"
#include "core/text/crc.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "resource/loader/loader_messages.h"
#include "resource/loader/loader_test_support.h"
#include "resource/zone_list_test_support.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"
#include "world/controllers/world_motion_controllers.h"
#include "world/recording_world_controller_test_support.h"
#include "world/world_commands.h"

namespace
{
// The world and the modules it reads, published in the directory as the application does. The
// resource manager is started for its request arena but never run: the tests answer the world's
// requests by writing their states and status words.
class WorldModuleTest : public ::testing::Test
{
protected:
    // Builds a published but unprepared world. Tests that need it running call Prepare themselves;
    // those about entities, bodies or names often work on the world straight after Construct.
    void SetUp() override
    {
        ASSERT_TRUE(rig.Start());
        ModuleDirectory& d = GetModuleDirectory();
        // The directory is global to the process, so its present pointers are kept here and put
        // back in TearDown. Both kinds of slot are saved whole, which lets a test set further
        // slots without restoring them one by one.
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            savedHandles[i] = d.GetHandleSlot(HandleSlot(i));
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            savedInboxes[i] = d.GetInboxSlot(InboxSlot(i));
        // Each world takes its entity ids afresh, as the one world of a run does.
        GetEntityTable().Reset();
        world = std::make_unique<WorldModule>();
        worldInbox = std::make_unique<WorldInbox>();
        sceneInbox = std::make_unique<VX::Scene::SceneCommandBuffer>();
        systemHandle = ModuleHandle(&system);
        graphicsHandle = ModuleHandle(&graphics);
        audioHandle = ModuleHandle(&audio);
        // The camera module sits above the world: its handle is here with no module behind it,
        // and the application's tests follow the real camera.
        cameraHandle = CameraEntityModuleState();
        // The handle holds a raw pointer to this world. A test that replaces the world has to make
        // the handle again, or the directory would go on leading to the destroyed one.
        worldHandle = ModuleHandle(world.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        d.SetHandleSlot(HandleSlot::CameraEntity, &cameraHandle);
        d.SetHandleSlot(HandleSlot::World, &worldHandle);
        d.SetInboxSlot(InboxSlot::World, worldInbox.get());
        d.SetInboxSlot(InboxSlot::Audio, &audioInbox);
        d.SetInboxSlot(InboxSlot::SceneCommands, sceneInbox.get());
        world->Construct();
        // Prepare holds back the global resources until the graphics module has come far enough:
        // with state 3 they wait, with 7 they are asked for. Starting at 7 spares the other tests
        // that wait.
        graphics.state = 7;
        audio.state = 9;
        HoldTestVoiceSet(audio, 23, 4); // the world's bank counts as loaded
        // With a stopped clock an update runs only the inbox, so the clock starts out running. The
        // 5000000 microseconds are the time a world prepared without further changes takes over as
        // its lastSimTime.
        system.simClock.running = 1;
        system.simClock.timeUs = 5000000;
    }
    // The world goes first, while the directory still leads to the modules and inboxes it was
    // built with. Only then are the saved pointers put back; the fixture's members die right
    // after, so none of their addresses may stay in the global directory.
    void TearDown() override
    {
        world.reset();
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), savedHandles[i]);
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), savedInboxes[i]);
    }

    // Copies the command byte for byte into the inbox, so a command may hold only plain data.
    // Pointers in it, such as a name or a reply's address, are copied as pointers: what they point
    // to must live until the inbox is processed. With no room in the inbox the assertion leaves
    // this helper only, and the calling test runs on with a failure noted.
    template <class Command> void Post(const Command& command)
    {
        void* place = worldInbox->AllocateCommand(sizeof(Command));
        ASSERT_NE(place, nullptr);
        std::memcpy(place, &command, sizeof(Command));
    }
    void PostPlain(uint32_t id) { Post(WorldPlainCommand{{id, 0}}); }
    void PostName(const char* name)
    {
        WorldSetNameCommand c;
        c.name = name;
        Post(c);
    }
    // Puts the focus at height 0 and looks along +z. The w words follow the usual convention: 1
    // for a point, 0 for a direction.
    void PostFocus(float x, float z)
    {
        WorldFixedFocusCommand c;
        c.position = {x, 0.0f, z, 1.0f};
        c.direction = {0.0f, 0.0f, 1.0f, 0.0f};
        Post(c);
    }
    // The ids of the scene commands posted since the last call, in order.
    std::vector<uint32_t> SceneIds()
    {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < sceneInbox->GetCount(); ++i)
            ids.push_back(*static_cast<const uint32_t*>(sceneInbox->GetEntry(i).data));
        sceneInbox->list.Reset();
        return ids;
    }
    // A plain cast into the inbox's memory, with no check of the command's type or of the index.
    // Callers first assert the count, and know from the order of posting which type stands at the
    // index.
    template <class Command> const Command& SceneCommand(int32_t index)
    {
        return *static_cast<const Command*>(sceneInbox->GetEntry(index).data);
    }
    // Posts a create command whose numbers later checks rely on: x scaled by 2, position (10, 20,
    // 30) and velocity (1, 2, 3). A light at x = 1 on such an entity thus ends up at 1 * 2 + 10 =
    // 12. A null reply is allowed and means the test does not look at the answer; a null
    // definition gives an entity without parts.
    void PostCreate(uint32_t key, RequestStatus* reply, const DovResource::THandle& definition = {})
    {
        WorldCreateEntityCommand c;
        c.key = key;
        c.head.status = reply;
        c.definition = definition;
        c.transform.rows[0] = {2.0f, 0.0f, 0.0f, 0.0f};
        c.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        c.transform.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        c.transform.rows[3] = {10.0f, 20.0f, 30.0f, 1.0f};
        c.velocity = {1.0f, 2.0f, 3.0f, 0.0f};
        Post(c);
    }
    // The chevrons' acquisition, submitted in the preparation, answered.
    void AnswerChevrons()
    {
        EXPECT_FALSE(world->Prepare());
        world->chevrons.acquireList.state = Contract::StateComplete;
    }
    // Follows the links from the head, so the names come out in the order the requests were added.
    // Comparing the whole vector checks number, order and spelling at once.
    static std::vector<std::string> Names(const BundleLoadList& list)
    {
        std::vector<std::string> names;
        for (const BundleLoadEntry* e = list.head; e != nullptr; e = e->next)
            names.push_back(e->name);
        return names;
    }
    // Writes both halves of a loader's answer: the list is complete, and each bundle has its own
    // status word. The two are separate because a completed list can still carry failed bundles.
    // `count` must match the status array: 1 for the global bundle, 3 for the sounds.
    static void Answer(BundleLoadList& list, uint32_t* statuses, uint32_t count, uint32_t status)
    {
        list.state = Contract::StateComplete;
        for (uint32_t i = 0; i < count; ++i)
            statuses[i] = status;
    }
    // Runs Prepare of a world named `name` up to the wait for the surface list.
    // The visibility set's pvs bundle and cell table arrive.
    void AnswerVisibility()
    {
        EXPECT_FALSE(world->Prepare());
        ASSERT_EQ(world->visibility.loadStep, 3);
        world->visibility.loadList.state = Contract::StateComplete;
        EXPECT_FALSE(world->Prepare());
        ASSERT_EQ(world->visibility.loadStep, 4);
        world->visibility.acquireList.state = Contract::StateComplete;
    }
    // Starts from a freshly constructed world and names it TESTWORLD. It answers the visibility
    // set, then the global bundle in step 3, then the three sound bundles in step 5. On return the
    // world is in state 6 with its surface list asked for and unanswered, so each test can choose
    // success or failure for it.
    void PrepareUpToSurfaceList()
    {
        world->worldName = "TESTWORLD";
        AnswerVisibility();
        EXPECT_FALSE(world->Prepare());
        ASSERT_EQ(world->globalResourceStep, 3);
        Answer(world->globalResourceList, &world->globalResourceStatus, 1, LoadStatusDone);
        EXPECT_FALSE(world->Prepare());
        ASSERT_EQ(world->globalResourceStep, 5);
        Answer(world->soundList, world->soundListStatus, 3, LoadStatusDone);
        EXPECT_FALSE(world->Prepare());
        ASSERT_EQ(world->state, 6);
    }

    // A surface list with no entries: a head of zeros in a block of its own.
    ResourceEntry* EmptySurfaceList()
    {
        auto* entry = new (lowEntry.Base()) ResourceEntry();
        std::memset(lowEntry.Base() + 3072, 0, 64);
        entry->data[MAIN] = lowEntry.Address(3072);
        entry->size[MAIN] = 64;
        return entry;
    }

    // Declared first and so destroyed last: the other members, the modules and the world's pointer
    // among them, are gone before the resource manager is.
    loader_test::ManagerRig rig;
    // Resource entries hold their data's address in 32 bits, so test data has to come from memory
    // low enough for its address to fit; an ordinary heap pointer could be cut off.
    loader_test::LowBlock lowEntry{4096};
    void* savedHandles[ModuleDirectory::kHandleSlots] = {};
    void* savedInboxes[ModuleDirectory::kInboxSlots] = {};
    SystemModule system;
    GraphicsModule graphics;
    AudioModule audio;
    AudioInbox audioInbox;
    ModuleHandle systemHandle, graphicsHandle, audioHandle, worldHandle;
    CameraEntityModuleState cameraHandle;
    std::unique_ptr<WorldModule> world;
    std::unique_ptr<WorldInbox> worldInbox;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> sceneInbox;
};
} // namespace

TEST_F(WorldModuleTest, WithoutAWorldNamePrepareRunsAtOnceAndTheWorldIsNeverReady)
{
    // Without a name there is nothing to load, so a single call runs through to state 9, where a
    // named world needs a call for almost every answer. Running and ready are thus different
    // questions: the world steps, but holds no loaded world.
    EXPECT_TRUE(world->Prepare());
    EXPECT_EQ(world->state, 9);
    EXPECT_TRUE(world->IsRunning());
    EXPECT_FALSE(world->IsWorldReady());
    EXPECT_FALSE(world->IsWorldLoaded());
    EXPECT_EQ(world->lastSimTime, 5000000u);
    // The voice set went to the audio inbox as kind 0, and two voices are kept.
    ASSERT_EQ(audioInbox.GetCount(), 1);
    EXPECT_EQ(audioInbox.GetTag(0), 0u);
    const auto* c = static_cast<const RegisterVoiceSetCommand*>(audioInbox.GetEntry(0).data);
    EXPECT_EQ(c->voiceType, 3u);
    EXPECT_EQ(c->route, 0u);
    // The set and its size are those the fixture holds as loaded, set 23 with 4 voices. Two of the
    // four become the reserved voices that the entity sounds use; the pool still counts four.
    EXPECT_EQ(c->voiceSetId, 23u);
    EXPECT_EQ(c->voiceCount, 4u);
    EXPECT_STREQ(c->name, "WorldEntity");
    // The posting, busy and draining bits mark work under way on an inbox or a handle. Each has to
    // be clear again once Prepare returns, or the next user would find the inbox or the world
    // still in use.
    EXPECT_EQ(audioInbox.flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_EQ(world->voicePool.voiceCount, 4u);
    EXPECT_NE(world->reservedVoices[0], nullptr);
    EXPECT_NE(world->reservedVoices[1], nullptr);
    EXPECT_EQ(worldHandle.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(worldInbox->flags & ModuleCommandBuffer::kDraining, 0);
}

TEST_F(WorldModuleTest, PrepareWaitsForTheBankAndRegistersTheVoicesOnce)
{
    DropTestVoiceSet(audio, 23);
    // Two calls that both get stuck in state 2 leave one registration in the audio inbox. Nothing
    // drains that inbox here, so its count would show a registration repeated by each waiting
    // call.
    EXPECT_FALSE(world->Prepare());
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 2);
    EXPECT_EQ(audioInbox.GetCount(), 1);
    HoldTestVoiceSet(audio, 23, 4);
    EXPECT_TRUE(world->Prepare());
}

TEST_F(WorldModuleTest, PrepareLoadsTheGlobalResourcesSoundsAndSurfaceListInOrder)
{
    // The name is set directly instead of by command, before the first Prepare, so the world takes
    // the loading path from the start.
    world->worldName = "TESTWORLD";
    graphics.state = 3;
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 3);
    EXPECT_EQ(world->globalResourceStep, 0) << "waits for the graphics module";
    graphics.state = 7;
    // The visibility set first: "<world>/pvs.bndl", then the cell table named after the world.
    EXPECT_FALSE(world->Prepare());
    // The global resources stay in step 2 for as long as the visibility set is loading, through
    // both its bundle and its cell table. Only when that set is done does step 3 ask for the
    // global bundle.
    EXPECT_EQ(world->globalResourceStep, 2);
    EXPECT_EQ(Names(world->visibility.loadList), (std::vector<std::string>{"TESTWORLD/pvs.bndl"}));
    EXPECT_EQ(world->visibility.loadList.head->table[0], 1u);
    world->visibility.loadList.state = Contract::StateComplete;
    EXPECT_FALSE(world->Prepare());
    ASSERT_NE(world->visibility.acquireList.head, nullptr);
    EXPECT_EQ(world->visibility.acquireList.head->table, 1u);
    EXPECT_EQ(world->globalResourceStep, 2);
    world->visibility.acquireList.state = Contract::StateComplete;
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->globalResourceStep, 3);
    EXPECT_EQ(Names(world->globalResourceList), (std::vector<std::string>{"TESTWORLD/GLOBALRESOURCES.BNDL"}));
    EXPECT_EQ(world->globalResourceList.head->table[0], 1u);

    // A list that is still waiting must not move the step. The state is written explicitly, so the
    // check does not depend on what the submission left in it.
    world->globalResourceList.state = Contract::StateWaiting;
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->globalResourceStep, 3);
    Answer(world->globalResourceList, &world->globalResourceStatus, 1, LoadStatusDone);
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->globalResourceStep, 5);
    EXPECT_EQ(Names(world->soundList),
              (std::vector<std::string>{"SOUND\\REVERB.BIN", "SOUND\\REVERBROADDATA.BNDL",
                                        "DUNMOOR\\SURFACESOUNDS.BNDL"}));
    std::vector<uint32_t> tables;
    for (const BundleLoadEntry* e = world->soundList.head; e != nullptr; e = e->next)
        tables.push_back(e->table[0]);
    EXPECT_EQ(tables, (std::vector<uint32_t>{6, 9, 6}));
    Answer(world->soundList, world->soundListStatus, 3, LoadStatusDone);
    // One call does two things here: it finds the sounds answered, which ends the global resources
    // in step 9, and goes straight on to state 6, where the surface list is submitted.
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->globalResourceStep, 9);
    EXPECT_EQ(world->state, 6);

    // The surface list uses one request that carries both a load list and an acquire list, so its
    // bundle and the resource in it are asked for together. Its state is one field for both, which
    // is why the answer below does not go through Answer.
    const BundleResourceRequest& surface = world->surfaceListRequest;
    EXPECT_EQ(Names(surface.loadList), (std::vector<std::string>{"TESTWORLD/SURFACELIST.BIN"}));
    EXPECT_EQ(surface.loadList.head->table[0], 13u);
    ASSERT_NE(surface.acquireList.head, nullptr);
    EXPECT_EQ(surface.acquireList.head->idLow, 101051u);
    EXPECT_EQ(surface.acquireList.head->idHigh, 0x01000000u);
    EXPECT_EQ(surface.acquireList.head->table, 13u);

    // Done: the model library takes the handle; the chevrons are waited for.
    world->surfaceListRequest.state = Contract::StateComplete;
    world->surfaceListStatus = LoadStatusDone;
    world->surfaceList.entry = EmptySurfaceList();
    // (the chevrons acquire their two resources: pending until answered)
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 8);
    EXPECT_TRUE(world->HasModelLibrary());
    EXPECT_EQ(world->bodies.idsReserved, 1u);
    EXPECT_EQ(sceneInbox->nextVolumeHandle, 64u);
    EXPECT_EQ(sceneInbox->nextObjectNumber, 1024u);
    world->chevrons.acquireList.state = Contract::StateComplete;
    // The clock is moved between the last two calls to show when the time is taken: at the call
    // that completes the preparation, not at the first one. Without that the first update would
    // count the loading time as one long step.
    system.simClock.timeUs = 7000000;
    EXPECT_TRUE(world->Prepare());
    EXPECT_EQ(world->lastSimTime, 7000000u);
    EXPECT_TRUE(world->IsWorldReady());
    EXPECT_TRUE(world->GetGlobalResourcesReady());
    // Called again in step 9, the global resources are done at once.
    EXPECT_TRUE(world->LoadGlobalResources());
}

TEST_F(WorldModuleTest, AFailedLoadDoesNotPassAsLoaded)
{
    // The global bundle failed: its step keeps waiting.
    world->worldName = "TESTWORLD";
    AnswerVisibility();
    world->Prepare();
    // The list completes but its status word says failed. The step looks at the word and not just
    // at the list's state, so repeated calls leave it at 3 instead of going on to the sounds.
    Answer(world->globalResourceList, &world->globalResourceStatus, 1, LoadStatusFailed);
    EXPECT_FALSE(world->Prepare());
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->globalResourceStep, 3);
    EXPECT_EQ(world->GetFailedBundle(), nullptr) << "a world without its global resources still runs its events";

    // The surface list failed: no model library, and never ready.
    world.reset();
    GetEntityTable().Reset();
    world = std::make_unique<WorldModule>();
    worldHandle = ModuleHandle(world.get());
    world->Construct();
    PrepareUpToSurfaceList();
    EXPECT_EQ(world->GetFailedBundle(), nullptr) << "its global resources arrived";
    world->surfaceListRequest.state = Contract::StateComplete;
    world->surfaceListStatus = LoadStatusFailed;
    // Unlike the global bundle, a failed surface list is reported by name. The world stays in
    // state 6, so a caller polling Prepare has to ask GetFailedBundle as well, or it would wait
    // without end.
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 6);
    ASSERT_NE(world->GetFailedBundle(), nullptr);
    EXPECT_STREQ(world->GetFailedBundle(), "TESTWORLD/SURFACELIST.BIN");
    EXPECT_FALSE(world->HasModelLibrary());
    EXPECT_FALSE(world->IsWorldReady());
    // A state 1 answer is a failure too.
    world->surfaceListRequest.state = 1;
    world->surfaceListStatus = LoadStatusDone;
    EXPECT_FALSE(world->Prepare());
    EXPECT_FALSE(world->HasModelLibrary());
    // Done but without a resource: still not loaded.
    world->surfaceListRequest.state = Contract::StateComplete;
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 6);
}

TEST_F(WorldModuleTest, InboxRunsExecutedIdsAndIsAlwaysEmptied)
{
    ASSERT_TRUE(world->Prepare());
    // Commands with these ids leave the name, the state and the stream phase as they were, and the
    // inbox is emptied all the same. An entry that stayed behind would be run again in the next
    // update and slowly fill the inbox.
    for (uint32_t id : {9u, 10u, 17u, 18u})
        PostPlain(id);
    Post(WorldLoadZoneBundleCommand{});
    PostPlain(21);
    PostPlain(0);
    world->Update();
    EXPECT_EQ(worldInbox->GetCount(), 0);
    EXPECT_EQ(world->streamPhase, 0);
    EXPECT_EQ(world->state, 9);
    EXPECT_EQ(world->worldName, nullptr);
    EXPECT_EQ(worldHandle.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(worldInbox->flags & ModuleCommandBuffer::kDraining, 0);

    // Command 8 restarts Prepare with the new name; the bank is found loaded.
    PostName("OTHERWORLD");
    world->Update();
    EXPECT_EQ(world->state, 0);
    EXPECT_STREQ(world->worldName, "OTHERWORLD");
    EXPECT_FALSE(world->Prepare());
    EXPECT_EQ(world->state, 3);
    EXPECT_EQ(audioInbox.GetCount(), 1) << "the voices were set up once";
}

TEST_F(WorldModuleTest, WorldNamesThatWouldMisleadTheFileNamesAreRefused)
{
    ASSERT_TRUE(world->Prepare());
    // The bound comes from the longest file name made from the world's name.
    // "/GLOBALRESOURCES.BNDL" has 21 characters and sizeof counts its terminator too, so 128 - 22
    // = 106 characters are left. 106 + 21 + 1 fills 128 bytes exactly, and a name of 107 would
    // need 129.
    const std::string longest(128 - sizeof("/GLOBALRESOURCES.BNDL"), 'W');
    const std::string tooLong = longest + "W";
    // Refused are names that climb with "..", at the start or in the middle, names that begin with
    // either slash, and names that are too long. A slash inside is fine, and null is accepted too:
    // it takes the name away.
    const struct
    {
        const char* name;
        bool taken;
    } cases[] = {{"../secret", false},     {"a/../b", false},        {"/abs", false},
                 {"\\abs", false},         {tooLong.c_str(), false}, {longest.c_str(), true},
                 {"worlds/dunmoor", true}, {nullptr, true}};
    for (const auto& c : cases)
    {
        // Both fields are put back before each case, because an accepted name leaves state 0
        // behind and a later refusal could then not be told from it.
        world->state = 9;
        world->worldName = "KEPT";
        PostName(c.name);
        world->Update();
        EXPECT_EQ(world->state, c.taken ? 0 : 9) << (c.name ? c.name : "null");
        // Pointers are compared here, not text: the world keeps the very pointer that the command
        // carried. Whoever posts a name must therefore keep its characters alive for as long as
        // the world uses them.
        EXPECT_EQ(world->worldName == c.name, c.taken) << (c.name ? c.name : "null");
    }
}

TEST_F(WorldModuleTest, FocusCommandsAndTheReloadRoundTrip)
{
    world->worldName = "TESTWORLD";
    PrepareUpToSurfaceList();
    world->surfaceListRequest.state = Contract::StateComplete;
    world->surfaceListStatus = LoadStatusDone;
    world->surfaceList.entry = EmptySurfaceList();
    AnswerChevrons();
    ASSERT_TRUE(world->Prepare());

    // A fixed focus sets phase 1 and its position is used in the same update, as the one focus
    // step shows. The camera command below switches to phase 2, where the focus would follow the
    // camera module.
    PostFocus(10.0f, 20.0f);
    world->Update();
    EXPECT_EQ(world->streamPhase, 1);
    EXPECT_EQ(world->focusPosition.x, 10.0f);
    EXPECT_EQ(world->focusSteps, 1u);

    PostPlain(kWorldCameraFocus);
    world->Update();
    EXPECT_EQ(world->streamPhase, 2);
    EXPECT_EQ(world->focusPosition.x, 10.0f) << "no camera module: the focus stays where it was";

    world->voices[0].state = 5; // a voice sounds: the reload stops it
    // The three commands run in this order within one update. The reload saves phase 2 and enters
    // phase 3, and the focus commands after it are dropped; had one been obeyed, it would have
    // overwritten the phase that the world has to come back to.
    PostPlain(kWorldReload);
    PostFocus(99.0f, 99.0f); // dropped: the reload is under way
    PostPlain(kWorldCameraFocus);
    world->Update();
    EXPECT_EQ(world->streamPhase, 3);
    EXPECT_EQ(world->savedStreamPhase, 2);
    EXPECT_EQ(world->voices[0].state, SoundVoice::kStopping);
    EXPECT_EQ(world->reloadUnloadStep, 0) << "the unload waits for the voices to end";
    world->PostUpdate(); // its core voice is free: the pool update ends it
    EXPECT_EQ(world->voices[0].state, SoundVoice::kDone);
    // The unload begins here, one update after the voice has ended, and from this point the world
    // is no longer ready. Sounds may use data from the bundles, so the bundles are given back only
    // after the voices are quiet.
    world->Update();
    EXPECT_FALSE(world->IsWorldReady());
    EXPECT_FALSE(world->GetGlobalResourcesReady());
    // The first pass gives back the pvs bundle, the next the global bundle.
    EXPECT_EQ(world->reloadUnloadStep, 2);
    ASSERT_NE(world->visibility.unloadList.head, nullptr);
    EXPECT_STREQ(world->visibility.unloadList.head->name, "TESTWORLD/pvs.bndl");
    world->visibility.unloadList.state = Contract::StateComplete;
    // A focus command is posted before each of these updates as well, to show that they are
    // dropped during the whole unload and not only in the update that started the reload.
    PostPlain(kWorldCameraFocus);
    world->Update();
    EXPECT_EQ(world->reloadUnloadStep, 1);
    ASSERT_NE(world->globalUnloadList.head, nullptr);
    EXPECT_STREQ(world->globalUnloadList.head->name, "TESTWORLD/GLOBALRESOURCES.BNDL");
    world->globalUnloadList.state = Contract::StateComplete;
    PostPlain(kWorldCameraFocus);
    world->Update();
    EXPECT_EQ(world->streamPhase, 4);
    EXPECT_EQ(world->reloadUnloadStep, 4);
    EXPECT_EQ(world->globalResourceStep, 2) << "the visibility set loads again first";
    // Loading now runs through Update, not Prepare, and each answer needs one update to be
    // noticed: pvs bundle, cell table, global bundle, sounds. No answer for the surface list or
    // the chevrons is needed this time; the world is ready again once the sounds are there.
    world->visibility.loadList.state = Contract::StateComplete;
    world->Update();
    world->visibility.acquireList.state = Contract::StateComplete;
    world->Update();
    EXPECT_EQ(world->globalResourceStep, 3);
    Answer(world->globalResourceList, &world->globalResourceStatus, 1, LoadStatusDone);
    world->Update();
    Answer(world->soundList, world->soundListStatus, 3, LoadStatusDone);
    world->Update();
    EXPECT_EQ(world->streamPhase, 2) << "back to the camera";
    EXPECT_TRUE(world->IsWorldReady());
    EXPECT_NE(world->focusPosition.x, 99.0f);
}

TEST_F(WorldModuleTest, StoppedClockOnlyRunsTheInbox)
{
    world->worldName = "TESTWORLD";
    PrepareUpToSurfaceList();
    world->surfaceListRequest.state = Contract::StateComplete;
    world->surfaceListStatus = LoadStatusDone;
    world->surfaceList.entry = EmptySurfaceList();
    AnswerChevrons();
    ASSERT_TRUE(world->Prepare());

    // Time is moved on although the clock is stopped, so a step that looked only at the time
    // difference would be caught. The focus command still takes effect as a phase, while the focus
    // itself is not stepped.
    system.simClock.running = 0;
    system.simClock.timeUs += 500000;
    PostFocus(1.0f, 1.0f);
    world->Update();
    EXPECT_EQ(world->streamPhase, 1) << "commands still run";
    EXPECT_EQ(world->focusSteps, 0u);
    EXPECT_EQ(world->chevrons.collisionUpdates, 0u);

    // The loading pause lets the step run with a zero entity step.
    system.pauseReasons = 1u << SystemModule::kLoadingPauseReason;
    // While loading, the world has to keep streaming around its focus or the wait would not end.
    // The step therefore runs, but with an entity step of 0, so nothing in the world moves.
    world->Update();
    EXPECT_EQ(world->focusSteps, 1u);
    EXPECT_EQ(world->chevrons.collisionUpdates, 1u);
    EXPECT_EQ(world->lastEntityStep, 0.0f);

    system.pauseReasons = 0;
    system.simClock.running = 1;
    // Taken from the world and not from the clock, so the step below is exactly a quarter of a
    // second whatever the paused updates did with the time.
    const uint64_t before = world->lastSimTime;
    system.simClock.timeUs = before + 250000;
    system.simClock.scale = 0.5f;
    world->Update();
    // 250000 microseconds give a step of 0.25 s that ignores the clock's scale, while the lights
    // get the scaled time, 0.25 * 0.5 = 0.125 s. The two must not be mixed up when a new consumer
    // of the step is added.
    EXPECT_FLOAT_EQ(world->lastEntityStep, 0.25f);
    EXPECT_EQ(world->lastSimTime, before + 250000);
    EXPECT_EQ(world->pools.entityAdvances, 0u) << "not the drawn sub-step";
    EXPECT_FLOAT_EQ(world->pools.lights.lastStep, 0.125f);
    // On the drawn sub-step the entities take the time since the last step.
    graphics.clockSnapshot.frozen = 1;
    EXPECT_TRUE(graphics.IsClockPaused());
    system.simClock.timeUs += 100000;
    world->Update();
    EXPECT_EQ(world->pools.entityAdvances, 1u);
    EXPECT_FLOAT_EQ(world->pools.lastEntityStep, 0.1f);
}

TEST_F(WorldModuleTest, PostUpdateShutdownAndRelease)
{
    ASSERT_TRUE(world->Prepare());
    system.simClock.step = 0.02f;
    system.simClock.scale = 0.5f;
    // A voice that plays on its core voice is paused while the clock stands.
    VoicePool& pool = world->voicePool;
    // Play gives back a handle, and FindVoice turns it into the voice. An empty sound handle and
    // an empty channel accessor are enough, since only the voice's state is looked at.
    SoundVoice* playing = pool.FindVoice(pool.Play(DovResource::THandle{}, MixChannelAccessor{}));
    ASSERT_NE(playing, nullptr);
    // Makes the core voice belong to the pool's voice by writing its handle into the slot of the
    // same index. Without an owner the pool update would take the core voice as free and end the
    // sound, and there would be nothing left to pause.
    VoiceSetRecord* record = audio.Graph().FindVoiceSet(23);
    for (uint32_t i = 0; i < pool.voiceCount; ++i)
        if (pool.voices[i] == playing)
            record->slots[i].ownerHandle = playing->handle;
    world->PostUpdate();
    EXPECT_EQ(playing->state, SoundVoice::kPlaying);
    system.simClock.running = 0;
    world->PostUpdate();
    EXPECT_EQ(playing->state, SoundVoice::kPauseRequested);
    EXPECT_EQ(sceneInbox->flags & ModuleCommandBuffer::kPosting, 0);

    // Neither scene output nor a vehicle world is there, so the call has nothing to work with and
    // must simply return.
    world->UpdateBodies();

    // Nothing was loaded: nothing to give back.
    EXPECT_TRUE(world->Shutdown());
    EXPECT_EQ(world->visibility.unloadList.head, nullptr);
    world->Release();
}

TEST_F(WorldModuleTest, TheScenesOverlapPairsWakeTheBodiesTheyTouch)
{
    auto output = std::make_unique<VX::Scene::SceneOutput>();
    auto vehicleInbox = std::make_unique<ModuleCommandBufferStorage<256, 65536>>();
    GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, vehicleInbox.get());
    // Body i has scene id bodyIdBase + i, so with a base of 700 body 5 is 705 in the scene. The
    // base, the entity pointers and the collision kinds are set by hand because no preparation has
    // reserved ids in this test.
    world->bodies.bodyIdBase = 700;
    for (uint32_t i : {2u, 5u})
    {
        world->bodies.entity[i] = &world->pools.GetEntity(i);
        world->bodies.collisionKind[i] = 1;
    }
    // Without the scene's output nothing touches the resting bodies.
    world->UpdateBodies();
    EXPECT_EQ(vehicleInbox->GetCount(), 0);

    // A car (scene id 3, no body) against body 5; the pair of body 2 with itself wakes nothing.
    world->sceneOutput = output.get();
    // 705 - 700 = 5 finds the body, while 3 lies below the base and so belongs to no body. One
    // side with a body is enough to wake it. The second pair names body 2 on both sides, which is
    // no contact with something else.
    ASSERT_TRUE(output->pairs.Append(VX::Scene::ScenePair{3, 705, 0x3f800000u}));
    ASSERT_TRUE(output->pairs.Append(VX::Scene::ScenePair{702, 702, 0}));
    world->UpdateBodies();
    EXPECT_TRUE(world->bodies.awake.Test(5));
    EXPECT_FALSE(world->bodies.awake.Test(2));
    ASSERT_EQ(vehicleInbox->GetCount(), 2) << "take over (6) and transform (7) for body 5 only";
    // The object carries both numbers: the scene id, 705, and the entity's id cut to 16 bits, 4096
    // + 5 = 4101. The entity id is what later leads from the vehicle world's entry back to the
    // body.
    const auto* take = static_cast<const VehicleWorldCommands::CreateObjectCommand*>(vehicleInbox->GetEntry(0).data);
    EXPECT_EQ(take->id, 6u);
    EXPECT_EQ(take->modelNumber, 705u);
    EXPECT_EQ(take->entryId, uint16_t(world->pools.GetEntity(5).id));
    EXPECT_EQ(*static_cast<const uint32_t*>(vehicleInbox->GetEntry(1).data), 7u);
}

TEST_F(WorldModuleTest, TheBodiesFollowTheVehicleWorldsObjectsAndGoWhenItHoldsNone)
{
    auto vehicles = std::make_unique<VehicleWorldModule>();
    // An entry id of -1 marks a free entry. Without this loop the untouched entries would hold
    // whatever id they were constructed with and might be taken for entities.
    for (int32_t& id : vehicles->simWorld.entryIds)
        id = -1;
    ModuleHandle vehicleHandle(vehicles.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehicleHandle);
    auto vehicleInbox = std::make_unique<ModuleCommandBufferStorage<256, 65536>>();
    GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, vehicleInbox.get());

    // Entry 9 holds world entity 2's object: a body turned a quarter about y, moving.
    RigidBody body;
    body.Reset();
    body.axisX = {0.0f, 0.0f, -1.0f, 0.0f};
    body.axisZ = {1.0f, 0.0f, 0.0f, 0.0f};
    body.position = {5.0f, 1.5f, -3.0f, 1.0f};
    body.linearVelocity = {2.0f, 0.0f, -4.0f, 0.0f};
    GenericPhysicsObject prop;
    // The offset matrix is the identity, so the object's pose is the pose of its main body and the
    // numbers can be compared directly below. The main body's index is set only after the body has
    // been added.
    prop.offsetMatrix.rows[0].x = prop.offsetMatrix.rows[1].y = prop.offsetMatrix.rows[2].z = 1.0f;
    prop.offsetMatrix.rows[3].w = 1.0f;
    prop.AddBody(&body);
    prop.mainBodyIndex = 0;
    vehicles->vehicles.objects[9] = &prop;
    // Entity 2 has id 4096 + 2 = 4098. The entry counts because two things hold: the id lies in
    // the world entities' range and the entry has an object. Entries 10 and 11 below each lack one
    // of the two.
    vehicles->simWorld.entryIds[9] = int32_t(world->pools.GetEntity(2).id);
    // Entry 10 names a small entity: no body entry comes of it.
    vehicles->vehicles.objects[10] = &prop;
    vehicles->simWorld.entryIds[10] = 17;
    // Entry 11 names world entity 6 but holds no object: no body entry either.
    vehicles->simWorld.entryIds[11] = int32_t(world->pools.GetEntity(6).id);

    world->bodies.bodyIdBase = 700;
    for (uint32_t i : {2u, 6u})
    {
        world->bodies.entity[i] = &world->pools.GetEntity(i);
        world->bodies.collisionKind[i] = 1;
        world->bodies.Force(i);
    }
    // Collects the vehicle world's entries into vehicleBodies at the same indices. An entry that
    // yields no body gets entity id 0xFFFFFFFF, so what stood there before cannot be matched in
    // the PostUpdate that follows.
    world->UpdateBodies();
    EXPECT_EQ(world->vehicleBodies.entries[9].entityId, world->pools.GetEntity(2).id);
    EXPECT_EQ(world->vehicleBodies.entries[10].entityId, 0xFFFFFFFFu);
    EXPECT_EQ(world->vehicleBodies.entries[11].entityId, 0xFFFFFFFFu);
    system.simClock.step = 0.5f;
    system.simClock.scale = 1.0f;
    world->PostUpdate();

    // Body 2 takes the object's pose and velocity and is held; body 6 had no entry and goes.
    const WorldEntity& moved = world->pools.GetEntity(2);
    // The x axis of the body becomes row 0 of the transform and its position row 3. The pose
    // arrives as it stands although a step of 0.5 s is set: it is copied from the object, not
    // advanced by the velocity.
    EXPECT_EQ(moved.transform.rows[0].z, -1.0f);
    EXPECT_EQ(moved.transform.rows[3].x, 5.0f);
    EXPECT_EQ(moved.transform.rows[3].z, -3.0f);
    EXPECT_EQ(moved.velocity.z, -4.0f);
    EXPECT_TRUE(world->bodies.held.Test(2));
    EXPECT_TRUE(world->bodies.HasBody(2));
    EXPECT_FALSE(world->bodies.HasBody(6));

    // At rest the body is let go in the next sub-step.
    body.flags |= RigidBody::kFlagInactive;
    world->PostUpdate();
    EXPECT_FALSE(world->bodies.held.Test(2));
    EXPECT_EQ(world->pools.GetEntity(2).velocity.x, 0.0f);

    // The object goes: its entry is no body entry from the next update on.
    vehicles->vehicles.objects[9] = vehicles->vehicles.objects[10] = nullptr;
    world->UpdateBodies();
    EXPECT_EQ(world->vehicleBodies.entries[9].entityId, 0xFFFFFFFFu);
    EXPECT_EQ(world->vehicleBodies.entries[9].velocity.x, 0.0f);
    // The handle and the vehicle world are locals, while the world is destroyed in TearDown after
    // they are gone. The slot is emptied here so that nothing can follow it to them.
    GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, nullptr);
}

TEST_F(WorldModuleTest, TheWorldTakesItsIdBlocksAndRegistersItsEntities)
{
    // Ids are taken during construction, without a Prepare. Small entities have 0 to 4095, world
    // entities 4096 to 5119 and lights 5120 to 6143, which leaves 6144 as the next free id. World
    // entity i thus has id 4096 + i, which many tests below rely on.
    const EntityIdBlock* block = world->pools.GetWorldBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->firstId, 4096u) << "after the 4096 small entities";
    EXPECT_EQ(GetEntityTable().GetNextFreeId(), 4096u + 1024u + 1024u) << "and before the 1024 lights";
    EXPECT_EQ(GetEntityById(4096), &world->pools.GetEntity(0));
    EXPECT_EQ(GetEntityTypeTable().Get(4096), 4u);
    EXPECT_EQ(GetEntityTypeTable().Get(17), 0u);
    EXPECT_NE(GetEntityById(17), nullptr) << "a small entity";
    // Checks the block at its edge: 5119 is the last world entity and 5120 already the first
    // light.
    EXPECT_TRUE(world->pools.IsWorldEntityId(5119));
    EXPECT_FALSE(world->pools.IsWorldEntityId(5120));
    EXPECT_EQ(world->pools.components.GetCount(), 14u);
    const uint32_t types[14] = {127002, 272012, 151023, 127006, 151021, 226002, 164086,
                                164244, 224290, 234001, 265064, 265065, 332764, 524135};
    // Compared by index, so the order of registration counts as well as the set of types. A new
    // component type means changing both the count above and this table.
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(world->pools.components.GetTypes().GetType(i)->typeId, types[i]) << i;
}

TEST_F(WorldModuleTest, CreateByCommandTakesIndexZeroRepliesAndPostsTheEntity)
{
    // A definition with three parts, one of a type no factory knows; the parts' type words sit
    // at byte 12 of their entries.
    auto* entry = new (lowEntry.Base()) ResourceEntry();
    entry->data[MAIN] = lowEntry.Address(256);
    entry->size[MAIN] = 1024;
    uint8_t* def = lowEntry.Base() + 256;
    // The definition keeps its part count at byte 4 and the address of its parts at byte 16. The
    // parts begin at byte 64 and take 20 bytes each: the entry's address, the instance's offset at
    // 4 and the type word at 12. Part 1 therefore has its type at 64 + 20 + 12 = 96.
    const uint32_t partCount = 3;
    const uint32_t partsAddress = lowEntry.Address(256 + 64);
    std::memcpy(def + 4, &partCount, 4);
    std::memcpy(def + 16, &partsAddress, 4);
    // A rotator and a slider that wait to be started, their instances in the same block.
    const uint32_t partTypes[3] = {127002, 999, 151023};
    // Offsets count from the start of the entry's data, so the slider's instance lies at def +
    // 640, where its distance is written below. The unknown part keeps 0, as no component will
    // read an instance for it.
    const uint32_t instanceOffsets[3] = {512, 0, 640};
    const uint32_t entryAddress = lowEntry.Address(0);
    for (uint32_t i = 0; i < 3; ++i)
    {
        std::memcpy(def + 64 + i * 20, &entryAddress, 4);
        std::memcpy(def + 64 + i * 20 + 4, &instanceOffsets[i], 4);
        std::memcpy(def + 64 + i * 20 + 12, &partTypes[i], 4);
    }
    const float slideDistance = 2.0f;
    std::memcpy(def + 640 + SliderController::kDistanceAt, &slideDistance, 4);
    DovResource::THandle definition;
    definition.entry = entry;

    // The reply starts as pending, and the world writes its answer straight into this variable. It
    // has to outlive the processing of the command.
    RequestStatus reply{kWorldRequestPending, 0};
    PostCreate(77, &reply, definition);
    world->ProcessCommands();
    EXPECT_EQ(reply.state, 3u);
    EXPECT_EQ(reply.result, 4096) << "index 0 has the block's first id";
    WorldEntity* entity = world->pools.FindWorldEntity(77);
    ASSERT_EQ(entity, &world->pools.GetEntity(0));
    EXPECT_EQ(entity->key, 77u);
    EXPECT_EQ(entity->fromCommand, 1u);
    EXPECT_EQ(entity->velocity.y, 2.0f);
    // Parts are numbered anew as components: the slider is part 2 of the definition but component
    // 1 of the entity, because the unknown part in between is left out.
    ASSERT_EQ(entity->componentCount, 2u) << "the unknown part gets no component";
    EXPECT_EQ(entity->components[0]->typeId, 127002u);
    EXPECT_EQ(entity->components[1]->typeId, 151023u);
    // The cast rests on the type word checked just above: component 0 is the rotator.
    // activeComponents is a bit set by component index, so 0 means that neither of the two is
    // running.
    auto* first = static_cast<RotatorController*>(entity->components[0]);
    EXPECT_EQ(entity->activeComponents, 0u) << "neither starts on the trigger";
    ASSERT_EQ(SceneIds(), std::vector<uint32_t>{3});

    // A second entity; the first key again is refused and answered with -1.
    RequestStatus second{kWorldRequestPending, 0};
    RequestStatus duplicate{kWorldRequestPending, 0};
    PostCreate(78, &second);
    PostCreate(77, &duplicate);
    world->ProcessCommands();
    EXPECT_EQ(second.result, 4097);
    EXPECT_EQ(duplicate.state, 3u);
    EXPECT_EQ(duplicate.result, -1);
    SceneIds();

    // Components by key: 12 activates the type, 13 deactivates it; an unknown key does nothing.
    WorldComponentsCommand activate;
    activate.key = 77;
    activate.typeWord = 151023;
    Post(activate);
    WorldComponentsCommand stranger = activate;
    stranger.key = 5;
    Post(stranger);
    world->ProcessCommands();
    EXPECT_EQ(entity->activeComponents, 2u);
    // The drawn sub-step advances it; a moving component reposts its bounds.
    graphics.clockSnapshot.frozen = 1;
    system.simClock.timeUs += 100000;
    world->Update();
    // Proof that the activation went by type: the rotator got the same drawn sub-step as the
    // slider but its bit was clear, so its angle did not change.
    EXPECT_EQ(first->angle, 0.0f) << "inactive";
    ASSERT_EQ(SceneIds(), (std::vector<uint32_t>{13, 10}));

    // Posted together with a move and run in order: the slider stops first, then the entity is
    // placed. The move alone posts one command with id 13, the same that the moving component
    // caused before.
    WorldComponentsCommand deactivate = activate;
    deactivate.head.id = kWorldDeactivateComponents;
    Post(deactivate);
    WorldMoveEntityCommand move;
    move.key = 77;
    move.transform.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    Post(move);
    world->ProcessCommands();
    EXPECT_EQ(entity->activeComponents, 0u);
    EXPECT_EQ(entity->transform.rows[3].z, 3.0f);
    ASSERT_EQ(SceneIds(), std::vector<uint32_t>{13});

    // Destroy frees the index and the components and removes the scene entity.
    WorldDestroyEntityCommand destroy;
    destroy.key = 77;
    Post(destroy);
    // The second destroy names a key that no entity has. It is passed over without a scene
    // command, so exactly one removal is seen below.
    destroy.key = 12345;
    Post(destroy);
    world->ProcessCommands();
    EXPECT_EQ(world->pools.FindWorldEntity(77), nullptr);
    EXPECT_FALSE(world->pools.IsActive(0));
    ASSERT_EQ(SceneIds(), std::vector<uint32_t>{4});
    // The freed index is handed out again, and with it the same id. An id kept beyond its entity's
    // end would therefore lead to the new entity, while a key is matched against the entities that
    // exist now.
    RequestStatus again{kWorldRequestPending, 0};
    PostCreate(90, &again);
    world->ProcessCommands();
    EXPECT_EQ(again.result, 4096) << "the freed index comes back";
}

TEST_F(WorldModuleTest, AnEntityMadeWithACollisionKindWakesInTheVehicleWorldAndItsBodyGoesWithIt)
{
    auto vehicleInbox = std::make_unique<ModuleCommandBufferStorage<256, 65536>>();
    GetModuleDirectory().SetInboxSlot(InboxSlot::VehicleWorld, vehicleInbox.get());
    world->bodies.bodyIdBase = 700;
    // A plain prop (kind 0) first, then a thrown spike strip (kind 3) at index 1.
    RequestStatus prop{kWorldRequestPending, 0};
    PostCreate(61, &prop);
    // Built by hand because PostCreate does not set a collision kind. The same struct is changed
    // and posted again at the end, so its pose, velocity and kind carry over to the second strip.
    WorldCreateEntityCommand strip;
    strip.key = 62;
    RequestStatus stripReply{kWorldRequestPending, 0};
    strip.head.status = &stripReply;
    // A turn about y with cosine 0.6 and sine 0.8. The uneven numbers and mixed signs would show a
    // row and a column exchanged, or a velocity put in the wrong place, in the checks of the
    // posted command.
    strip.transform.rows[0] = {0.6f, 0.0f, -0.8f, 0.0f};
    strip.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    strip.transform.rows[2] = {0.8f, 0.0f, 0.6f, 0.0f};
    strip.transform.rows[3] = {-4.5f, 0.25f, 17.0f, 1.0f};
    strip.velocity = {0.5f, -1.5f, 2.5f, 0.0f};
    strip.collisionKind = 3;
    Post(strip);
    world->ProcessCommands();
    EXPECT_EQ(prop.result, 4096);
    EXPECT_EQ(stripReply.result, 4097);
    // Only a collision kind other than 0 gives an entity a body. The body has the entity's index,
    // 1 here, whatever number of entities without bodies come before it.
    EXPECT_FALSE(world->bodies.HasBody(0)) << "no collision kind, no body";
    ASSERT_TRUE(world->bodies.HasBody(1));
    EXPECT_EQ(world->bodies.collisionKind[1], 3u);
    EXPECT_TRUE(world->bodies.dynamic.Test(1));
    EXPECT_EQ(vehicleInbox->GetCount(), 0) << "it wakes in the update, not in the command";

    world->UpdateBodies();
    EXPECT_TRUE(world->bodies.awake.Test(1));
    EXPECT_FALSE(world->bodies.awake.Test(0));
    ASSERT_EQ(vehicleInbox->GetCount(), 2) << "take over (6) and transform (7) for the strip only";
    const auto* take = static_cast<const VehicleWorldCommands::CreateObjectCommand*>(vehicleInbox->GetEntry(0).data);
    EXPECT_EQ(take->id, 6u);
    EXPECT_EQ(take->type, 3u);
    // 700 + 1 is the strip's number in the scene and 4096 + 1 its entity id. Pose and velocity
    // come from the entity as it was created, so the thrown strip carries on with its flight in
    // the vehicle world.
    EXPECT_EQ(take->modelNumber, 701u);
    EXPECT_EQ(take->entryId, 4097u);
    EXPECT_EQ(take->transform.rows[0].z, -0.8f);
    EXPECT_EQ(take->transform.rows[3].x, -4.5f);
    EXPECT_EQ(take->transform.rows[3].z, 17.0f);
    EXPECT_EQ(take->vector.y, -1.5f);
    EXPECT_EQ(take->vector.z, 2.5f);
    EXPECT_EQ(*static_cast<const uint32_t*>(vehicleInbox->GetEntry(1).data), 7u);
    vehicleInbox->list.Reset();

    // Destroying the strip takes its body away (the vehicle world holds no copy here) and a new
    // strip with the freed index gets a body again.
    WorldDestroyEntityCommand destroy;
    // Destroying the entity has to clear the body, its awake bit and its dynamic bit. Since
    // indices are reused, a bit left behind would make the next entity at index 1 start awake or
    // count as dynamic without reason.
    destroy.key = 62;
    Post(destroy);
    world->ProcessCommands();
    EXPECT_FALSE(world->bodies.HasBody(1));
    EXPECT_FALSE(world->bodies.awake.Test(1));
    EXPECT_FALSE(world->bodies.dynamic.Test(1));
    strip.key = 63;
    Post(strip);
    world->ProcessCommands();
    EXPECT_EQ(stripReply.result, 4097);
    EXPECT_TRUE(world->bodies.HasBody(1));
    world->UpdateBodies();
    ASSERT_GE(vehicleInbox->GetCount(), 1);
    EXPECT_EQ(static_cast<const VehicleWorldCommands::CreateObjectCommand*>(vehicleInbox->GetEntry(0).data)->entryId,
              4097u);
}

TEST_F(WorldModuleTest, AFullPoolAnswersTheReplyInsteadOfLeavingItWaiting)
{
    // Fills the pool's 1024 places. The commands are run in eight batches of 128 and the scene
    // list is emptied after each, so neither inbox has to hold more than one batch. The last key,
    // 1023, ends a batch too (1023 % 128 = 127), so no create is left waiting after the loop.
    for (uint32_t key = 0; key < 1024; ++key)
    {
        PostCreate(1000 + key, nullptr);
        if (key % 128 == 127)
        {
            world->ProcessCommands();
            sceneInbox->list.Reset();
        }
    }
    // The answer is the same as for a key already taken: state 3 with result -1. A reply left
    // pending would keep its sender waiting for an entity that cannot be made.
    RequestStatus reply{kWorldRequestPending, 0};
    PostCreate(5, &reply);
    world->ProcessCommands();
    EXPECT_EQ(reply.state, 3u);
    EXPECT_EQ(reply.result, -1);
    EXPECT_EQ(world->pools.FindWorldEntity(5), nullptr);
}

TEST_F(WorldModuleTest, TheTwoNearestEmittersHoldTheTwoVoices)
{
    ASSERT_TRUE(world->Prepare());
    ASSERT_NE(world->reservedVoices[0], nullptr);
    ASSERT_NE(world->reservedVoices[1], nullptr);
    SoundVoice& v0 = *world->reservedVoices[0];
    SoundVoice& v1 = *world->reservedVoices[1];
    // A reserved voice's handle number counts its plays.
    auto plays = [](const SoundVoice& v) { return SoundVoiceHandle::Number(v.handle); };
    EXPECT_EQ(v0.handle, SoundVoiceHandle::kReserved);
    // With the listener at the origin and the entities on the x axis, an emitter's distance is
    // simply its x.
    audio.listener.position = {0.0f, 0.0f, 0.0f, 1.0f};

    WorldEntitySoundEmitter emitters[3];
    WorldEntity* entities[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        emitters[i].soundId = 0x100 + i;
        PostCreate(500 + i, nullptr);
    }
    world->ProcessCommands();
    const float distances[3] = {10.0f, 20.0f, 30.0f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        entities[i] = world->pools.FindWorldEntity(500 + i);
        ASSERT_NE(entities[i], nullptr);
        // PostCreate puts the three entities at the same place, so they are moved apart here.
        // Writing the transform directly is enough, since the sound update reads it from the
        // entity.
        entities[i]->transform.rows[3] = {distances[i], 0.0f, 0.0f, 1.0f};
    }

    // One emitter: one voice plays it, the other stays idle.
    AddSoundSource(*entities[2], &emitters[2]);
    world->UpdateEntitySounds();
    EXPECT_EQ(plays(v0), 1u);
    EXPECT_EQ(TestVoiceSoundId(v0), 0x102u);
    EXPECT_FLOAT_EQ(v0.Position().w, 30.0f) << "the distance rides in w";
    EXPECT_EQ(plays(v1), 0u);
    EXPECT_FALSE(v1.IsActive());

    // Two nearer ones arrive: the nearest takes the idle voice, the next the farther voice.
    AddSoundSource(*entities[0], &emitters[0]);
    // Distances are now 10, 20 and 30 for two voices. The emitter at 10 gets the idle v1; the one
    // at 20 takes v0 from the emitter at 30, which is a second play of v0. The distant sound ends
    // in the same call, so there are at no time more than two.
    AddSoundSource(*entities[1], &emitters[1]);
    world->UpdateEntitySounds();
    EXPECT_EQ(TestVoiceSoundId(v1), 0x100u);
    EXPECT_EQ(TestVoiceSoundId(v0), 0x101u) << "the third emitter lost its voice in the same frame";
    EXPECT_EQ(plays(v0), 2u);

    // The same two again: nobody restarts; positions and velocities follow.
    entities[1]->transform.rows[3].x = 15.0f;
    world->UpdateEntitySounds();
    EXPECT_EQ(plays(v0), 2u);
    EXPECT_EQ(plays(v1), 1u);
    EXPECT_FLOAT_EQ(v0.Position().x, 15.0f);
    EXPECT_FLOAT_EQ(v0.velocity.y, 2.0f);

    // All emitters gone: both active voices are stopped and their slots cleared.
    for (uint32_t i = 0; i < 3; ++i)
        RemoveSoundSource(*entities[i], &emitters[i]);
    world->UpdateEntitySounds();
    EXPECT_EQ(v0.state, SoundVoice::kStopping);
    EXPECT_EQ(v1.state, SoundVoice::kStopping);
    EXPECT_EQ(world->entitySounds.slots[0].emitter, nullptr);
    EXPECT_EQ(world->entitySounds.slots[1].emitter, nullptr);
}

TEST_F(WorldModuleTest, AVoiceKeptThisFrameIsNeverTakenOverInIt)
{
    ASSERT_TRUE(world->Prepare());
    SoundVoice& v0 = *world->reservedVoices[0];
    SoundVoice& v1 = *world->reservedVoices[1];
    auto plays = [](const SoundVoice& v) { return SoundVoiceHandle::Number(v.handle); };
    WorldEntitySoundEmitter a{0xA}, b{0xB}, c{0xC};
    for (uint32_t key = 600; key < 603; ++key)
        PostCreate(key, nullptr);
    world->ProcessCommands();
    WorldEntity* ea = world->pools.FindWorldEntity(600);
    WorldEntity* eb = world->pools.FindWorldEntity(601);
    WorldEntity* ec = world->pools.FindWorldEntity(602);
    // Places A at 60, C at 50 and B at 2, but B has no emitter yet. The first update therefore
    // gives v0 to C, the nearer one, and v1 to A.
    ea->transform.rows[3] = {60.0f, 0.0f, 0.0f, 1.0f};
    ec->transform.rows[3] = {50.0f, 0.0f, 0.0f, 1.0f};
    eb->transform.rows[3] = {2.0f, 0.0f, 0.0f, 1.0f};
    AddSoundSource(*ea, &a);
    AddSoundSource(*ec, &c);
    world->UpdateEntitySounds();
    ASSERT_EQ(TestVoiceSoundId(v0), 0xCu);
    ASSERT_EQ(TestVoiceSoundId(v1), 0xAu);

    // A comes nearest and keeps its voice, though that voice's last place is the farther one.
    ea->transform.rows[3].x = 1.0f;
    RemoveSoundSource(*ec, &c);
    AddSoundSource(*eb, &b);
    world->UpdateEntitySounds();
    EXPECT_EQ(TestVoiceSoundId(v1), 0xAu);
    // Still the first play: A was neither stopped nor started again on its way from farthest to
    // nearest.
    EXPECT_EQ(plays(v1), 1u);
    EXPECT_EQ(TestVoiceSoundId(v0), 0xBu);
    EXPECT_EQ(world->entitySounds.slots[1].emitter, &a);
}

// --- Zone streaming -----------------------------------------------------------------------------

namespace
{
// Resources in low memory, each behind its own entry, for the zone tests.
class ResourceShelf
{
public:
    // A resource of `size` bytes (zeroed); its handle.
    DovResource::THandle Add(uint32_t size)
    {
        auto* entry = new (block.Base() + entries * 64) ResourceEntry();
        ++entries;
        uint8_t* data = block.Base() + 16384 + used;
        std::memset(data, 0, size);
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        entry->size[MAIN] = size;
        // Rounds up to 16 bytes so that the next resource is aligned for matrices and vectors: a
        // size of 20 uses 32 bytes.
        used += (size + 15) & ~15u;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // Writes one 32-bit word at a byte offset into the resource's data. It serves for counts and
    // keys as well as for addresses, which the low block keeps within 32 bits.
    static void Word(const DovResource::THandle& h, uint32_t at, uint32_t v)
    {
        std::memcpy(h.GetData() + at, &v, 4);
    }

    loader_test::LowBlock block{1 << 18};
    uint32_t entries = 0;
    uint32_t used = 0;
};
} // namespace

// An unload's answer empties exactly its slot, the first and the last included; a slot outside
// the table changes nothing.
TEST_F(WorldModuleTest, AnUnloadedZoneEmptiesItsOwnSlot)
{
    WorldZoneStreamer& z = world->zoneStreamer;
    for (const int32_t slot : {0, 5, WorldZoneStreamer::kSlots - 1})
    {
        SCOPED_TRACE(slot);
        for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
        {
            // Fills the slots before each round with values that differ from the empty ones. The
            // header offset also differs by slot, 8 for slot 0 and 48 for slot 5, so clearing or
            // overwriting the wrong neighbour would be seen.
            z.zoneSlotState[s] = 2;
            z.headerHandle[s].offset = 8 + 8 * uint32_t(s);
            z.collisionHandle[s].offset = 16;
        }
        z.OnUnloaded(slot, 0);
        for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
        {
            EXPECT_EQ(z.zoneSlotState[s], s == slot ? 0 : 2) << s;
            EXPECT_EQ(z.headerHandle[s].offset, s == slot ? 0u : 8 + 8 * uint32_t(s)) << s;
            EXPECT_EQ(z.collisionHandle[s].offset, s == slot ? 0u : 16u) << s;
        }
    }
    // One below the first slot and one beyond the last. Both calls must return without writing;
    // slot 0 is looked at because an index forced into the table would be likely to hit it.
    z.OnUnloaded(-1, 0);
    z.OnUnloaded(WorldZoneStreamer::kSlots, 0);
    EXPECT_EQ(z.zoneSlotState[0], 2);
    // The handles hold invented offsets with no entry behind them, so the slots are emptied again
    // before the world is torn down.
    for (int32_t s = 0; s < WorldZoneStreamer::kSlots; ++s)
    {
        z.zoneSlotState[s] = 0;
        z.headerHandle[s] = DovResource::THandle();
        z.collisionHandle[s] = DovResource::THandle();
    }
}

TEST_F(WorldModuleTest, ZoneAndDistrictBundlesAreNamedFromTheWorld)
{
    world->worldName = "TESTWORLD";
    WorldZoneStreamer& z = world->zoneStreamer;
    char name[SlotStreamer::kNameBytes];
    uint64_t resource = 0, extra = 0;
    int32_t kind = -1;
    // One call fills in the bundle's file name, with the world's name in front, and the id of the
    // header resource inside it. A zone's id goes through FromNumber, whereas a district uses its
    // plain number as its id.
    z.GetBundleName(&resource, ZoneResourceId::FromNumber(7), name, &kind, 7, 0);
    EXPECT_STREQ(name, "TESTWORLD/WORLDZN_7_GR.bndl");
    EXPECT_EQ(resource, NameHash64("WORLDZN_7_hdr"));
    z.GetExtraResourceId(&extra, 1, ZoneResourceId::FromNumber(7), 7, 0, &kind);
    EXPECT_EQ(extra, NameHash64("WORLCOL_7")) << "characters 4 to 7 become COL_";
    EXPECT_EQ(kind, 1);
    // A zone has one further resource, its collision at index 1. From index 2 on the id is 0,
    // which stands for no resource.
    z.GetExtraResourceId(&extra, 2, ZoneResourceId::FromNumber(7), 7, 0, &kind);
    EXPECT_EQ(extra, 0u);

    // 10000 is named as a zone but has no collision resource.
    z.GetBundleName(&resource, ZoneResourceId::FromNumber(10000), name, &kind, 10000, 0);
    EXPECT_STREQ(name, "TESTWORLD/WORLDZN_0000_GR.bndl");
    z.GetExtraResourceId(&extra, 1, ZoneResourceId::FromNumber(10000), 10000, 0, &kind);
    EXPECT_EQ(extra, 0u);

    z.GetBundleName(&resource, 10003, name, &kind, 10003, 0);
    EXPECT_STREQ(name, "TESTWORLD/DISTRICT_10003.BNDL");
    EXPECT_EQ(resource, NameHash64(""));

    char text[20];
    WorldZoneStreamer::CollisionText("ABCD", text);
    EXPECT_STREQ(text, "ABCDCOL_");
    // Characters 4 to 7 are overwritten, not inserted: WORLDZN_123 loses DZN_ and keeps its number
    // and its length of 11. A text of only four characters, as in the case before, grows to eight,
    // so the buffer needs room for that.
    WorldZoneStreamer::CollisionText("WORLDZN_123", text);
    EXPECT_STREQ(text, "WORLCOL_123");
}

TEST_F(WorldModuleTest, LoadChoiceRanksDistrictsAt200AndZonesByPriority)
{
    ZoneRequestList& list = world->requestList;
    list.count = 3;
    list.zoneId[0] = 1;
    list.priority[0] = 100.0f;
    list.zoneId[1] = 2;
    list.priority[1] = 150.0f;
    list.zoneId[2] = 3;
    list.priority[2] = 250.0f;
    // Zone entries and district entries differ in their second field, 1 for a zone and 0 for a
    // district. The zone lambda also turns the number into a zone id, while the district's number
    // serves as its id unchanged.
    auto zone = [](uint32_t n) { return SlotStreamEntry{ZoneResourceId::FromNumber(n), 1, 0, n, 0}; };
    auto district = [](uint32_t n) { return SlotStreamEntry{n, 0, 0, n, 0}; };
    struct Case
    {
        std::vector<SlotStreamEntry> candidates;
        int32_t choice;
    };
    // The candidates are walked in order, so the order matters. A district takes over whatever was
    // chosen before it and then counts as 200. A later zone needs more than that, as zone 3 with
    // 250 has; zone 1 with 100 does not. In the third case zone 3 comes first and still loses to
    // the district behind it.
    const Case cases[] = {
        {{zone(2), district(10001), zone(1), district(10002)}, 3}, // the last district wins
        {{zone(2), district(10001), zone(3)}, 2},                  // only a zone above 200
        {{zone(3), district(10001)}, 1},                           // a district always takes over
        {{zone(1), zone(2)}, 1},
        {{zone(9)}, -1}, // not listed: never
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world->ChooseZoneToLoad(c.candidates.data(), int32_t(c.candidates.size())), c.choice);
    // For unloading the preference is the other way round: a zone goes before a district, wherever
    // it stands in the array. A district is chosen only when no zone is among the candidates.
    const SlotStreamEntry two[2] = {district(10001), zone(1)};
    EXPECT_EQ(world->zoneStreamer.ChooseUnload(two, 2), 1);
    EXPECT_EQ(world->zoneStreamer.ChooseUnload(two, 1), 0);
    const SlotStreamEntry zones[2] = {zone(1), district(10001)};
    EXPECT_EQ(world->zoneStreamer.ChooseUnload(zones, 2), 0);
}

// A batch whose zone bundle failed while its district arrived: the zone is kept by its bundle's
// name, the first failure's, and never chosen again; the district that did arrive is chosen as
// before. A request that ended without an answer fails both.
TEST_F(WorldModuleTest, AZoneWhoseBundleFailedIsNamedAndNotChosenAgain)
{
    ZoneRequestList& list = world->requestList;
    list.count = 2;
    list.zoneId[0] = 7;
    list.priority[0] = 100.0f;
    list.zoneId[1] = 8;
    list.priority[1] = 90.0f;
    world->worldName = "DUNMOOR";
    auto zone = [](uint32_t n) { return SlotStreamEntry{ZoneResourceId::FromNumber(n), 1, 0, n, 0}; };
    auto district = [](uint32_t n) { return SlotStreamEntry{n, 0, 0, n, 0}; };
    WorldZoneStreamer& s = world->zoneStreamer;
    // Sets up a batch of two slots as the streamer leaves it when its request ends, then reports
    // both as cancelled. The statuses must be in place before the calls, because OnLoadCancelled
    // learns from them which of the two bundles failed.
    auto failBatch = [&](const SlotStreamEntry& first, const SlotStreamEntry& second, bool answered,
                         uint32_t firstStatus, uint32_t secondStatus)
    {
        s.slots[0] = first;
        s.slots[1] = second;
        s.primarySlot = 0;
        s.secondarySlot = 1;
        s.loadRequest.state = answered ? BundleResourceRequest::StateComplete : int32_t(LoadStatusFailed);
        s.completion[0].status = firstStatus;
        s.completion[1].status = secondStatus;
        s.OnLoadCancelled(0, first.id);
        s.OnLoadCancelled(1, second.id);
    };
    EXPECT_EQ(world->GetFailedBundle(), nullptr);
    const SlotStreamEntry both[2] = {zone(7), district(10001)};
    EXPECT_EQ(world->ChooseZoneToLoad(both, 2), 1);

    failBatch(zone(7), district(10001), true, LoadStatusFailed, LoadStatusDone);
    ASSERT_NE(world->GetFailedBundle(), nullptr);
    EXPECT_STREQ(world->GetFailedBundle(), "DUNMOOR/WORLDZN_7_GR.bndl");
    EXPECT_TRUE(s.HasFailed(zone(7)));
    EXPECT_FALSE(s.HasFailed(district(10001))) << "the bundle that arrived may be asked for again";
    const SlotStreamEntry zones[2] = {zone(7), zone(8)};
    // Zone 7 has the higher priority, 100 against 90, and would win if it had not failed. Without
    // that memory the streamer would choose it again each time and zone 8 would not get its turn.
    EXPECT_EQ(world->ChooseZoneToLoad(zones, 2), 1) << "the lower zone, since the higher one failed";
    EXPECT_EQ(world->ChooseZoneToLoad(zones, 1), -1);
    EXPECT_EQ(world->ChooseZoneToLoad(both, 2), 1);

    // A request without an answer fails both of its bundles; the name stays the first one's.
    failBatch(zone(8), district(10002), false, LoadStatusDone, LoadStatusDone);
    EXPECT_TRUE(s.HasFailed(zone(8)));
    EXPECT_TRUE(s.HasFailed(district(10002)));
    EXPECT_STREQ(world->GetFailedBundle(), "DUNMOOR/WORLDZN_7_GR.bndl");
    EXPECT_EQ(world->ChooseZoneToLoad(zones, 2), -1);
    const SlotStreamEntry districts[2] = {district(10002), district(10001)};
    // With a count of 1 the failed district is the sole candidate and nothing is chosen. With 2
    // the other district is found at index 1, so a failed candidate is skipped and does not end
    // the search.
    EXPECT_EQ(world->ChooseZoneToLoad(districts, 1), -1);
    EXPECT_EQ(world->ChooseZoneToLoad(districts, 2), 1);

    // A fresh streamer has nothing failed.
    s.ForgetFailures();
    EXPECT_EQ(world->GetFailedBundle(), nullptr);
    EXPECT_FALSE(s.HasFailed(zone(7)));
    EXPECT_EQ(world->ChooseZoneToLoad(zones, 2), 0);
}

TEST_F(WorldModuleTest, SelectionListsTheCellZoneThenItsNeighboursWithPriorities)
{
    using zone_list_test::Square;
    // Three squares in a row on the x axis, with zone 1 in the middle, zone 2 on its +x side and
    // zone 3 on its -x side. The first number of a neighbour pair is a cell index: cell 1 holds
    // zone 2 and cell 2 zone 3.
    zone_list_test::CellOutline a = Square(0, 0, 100, 100, 1);
    a.district = 10005;
    a.list1 = {{1, 2}};
    a.list2 = {{2, 0}};
    zone_list_test::LoadedZoneList loaded(
        zone_list_test::BuildZoneList({a, Square(100, 0, 200, 100, 2), Square(-100, 0, 0, 100, 3)}));
    ASSERT_TRUE(loaded.ok);
    ZoneRequestList& list = world->requestList;
    // The -1 says that there is no earlier cell to fall back on. The list is emptied even when no
    // table is loaded, so a caller does not go on with an old selection.
    world->visibility.SelectZones(0, {50.0f, 0.0f, 50.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, -1, list);
    EXPECT_EQ(list.count, 0) << "no cell table";
    EXPECT_EQ(list.cellIndex, -1);

    auto* entry = new (lowEntry.Base()) ResourceEntry();
    entry->data[MAIN] = uint32_t(uintptr_t(loaded.Base()));
    entry->size[MAIN] = uint32_t(loaded.Capacity());
    world->visibility.cellTableCopy.entry = entry;
    world->visibility.SelectZones(0, {50.0f, 0.0f, 50.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 0.0f}, -1, list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.cellIndex, 0);
    EXPECT_EQ(list.zoneId[0], 1);
    EXPECT_FLOAT_EQ(list.priority[0], 100.0f);
    EXPECT_EQ(list.zoneId[1], 2);
    EXPECT_EQ(list.requestKind[1], 1u);
    EXPECT_EQ(list.field2[1], 1u);
    // 1400 * 0.0013333333 is about 1.867, so this neighbour gets about 14.867. The plain one
    // behind gets about 11.667. The cell's own zone has 100, far above both, and is therefore
    // loaded first.
    EXPECT_NEAR(list.priority[1], 1400.0f * 0.0013333333f + 3.0f + 10.0f, 1e-4f) << "ahead, flagged";
    EXPECT_EQ(list.zoneId[2], 3);
    EXPECT_EQ(list.requestKind[2], 0u);
    EXPECT_EQ(list.field2[2], 0u);
    EXPECT_NEAR(list.priority[2], 1400.0f * 0.0013333333f + 9.8f, 1e-4f) << "behind, plain";

    // A focus outside every cell keeps the last cell.
    world->visibility.SelectZones(0, {5000.0f, 0.0f, 5000.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0, list);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.zoneId[0], 1);
    int32_t hint = 7;
    // The hint goes both ways: 7 is no cell of this table and does no harm, and the cell that was
    // found, 1, is written back for the next search. Unlike the selection, this query keeps no
    // earlier cell: outside it returns -1 and sets the hint to -1.
    EXPECT_EQ(world->FindZoneAt({150.0f, 0.0f, 50.0f, 1.0f}, &hint), 2);
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(world->FindZoneAt({150.0f, 0.0f, 500.0f, 1.0f}, &hint), -1);
    EXPECT_EQ(hint, -1);

    world->visibility.currentCellOnly = 1;
    world->visibility.SelectZones(0, {150.0f, 0.0f, 50.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, -1, list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.zoneId[0], 2);
    EXPECT_EQ(list.priority[0], 0.0f);

    // The streaming step asks for the district and the listed zones, in list order.
    world->visibility.currentCellOnly = 0;
    world->worldName = "TESTWORLD";
    // Runs the selection for the new focus and turns the result into requests. The district of the
    // current cell is asked for beside the three zones, under its own number as id.
    world->SetStreamingFocus({50.0f, 0.0f, 50.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(world->currentZoneId, 1);
    EXPECT_EQ(world->currentDistrictId, 10005);
    EXPECT_GE(world->zoneStreamer.FindRequest(10005, 10005, 0), 0);
    for (uint32_t zone : {1u, 2u, 3u})
        EXPECT_GE(world->zoneStreamer.FindRequest(ZoneResourceId::FromNumber(zone), zone, 0), 0) << zone;
    const int32_t r3 = world->zoneStreamer.FindRequest(ZoneResourceId::FromNumber(3), 3, 0);
    EXPECT_EQ(world->zoneStreamer.requests[r3].kind, 0u);
    // Having been asked for is not enough for an area to count as loaded. The streamer has only
    // the requests so far, and no zone has been published to the scene.
    EXPECT_FALSE(world->IsAreaLoaded({50.0f, 0.0f, 50.0f, 1.0f}, 10.0f, -1)) << "nothing published yet";
    // The entry points into the memory of `loaded`, which ends with this test. The handle is
    // dropped here so that the world does not hold it when it is destroyed later.
    world->visibility.cellTableCopy = DovResource::THandle();
}

// The placements streamed in are kept from one world step to the next, over every streaming
// step and zone, in the order they came; the start of the world's next step starts it afresh.
TEST_F(WorldModuleTest, ThePlacementsStreamedInAreKeptForTheFrameOverEveryStreamingStep)
{
    ResourceShelf shelf;
    WorldZoneStreamer& z = world->zoneStreamer;
    // Loads a zone with the given world objects directly into a slot. The object list has its
    // address at byte 4 and its count at byte 8, then 80 bytes an object with the key at byte 72.
    // The callbacks run as for a real load: first the start, then the arrival with the header and
    // the collision resource.
    auto loadZone = [&](int32_t slot, uint32_t zone, std::initializer_list<uint32_t> keys)
    {
        const DovResource::THandle objects = shelf.Add(16 + uint32_t(keys.size()) * 80);
        ResourceShelf::Word(objects, 4, objects.entry->data[MAIN] + 16);
        ResourceShelf::Word(objects, 8, uint32_t(keys.size()));
        uint32_t at = 16;
        for (uint32_t key : keys)
        {
            ResourceShelf::Word(objects, at + 72, key);
            at += 80;
        }
        const DovResource::THandle header = shelf.Add(64);
        reinterpret_cast<ZoneHeader*>(header.GetData())->dynamicInstances = objects;
        z.slots[slot] = SlotStreamEntry{ZoneResourceId::FromNumber(zone), 1, 3, zone, 0};
        SlotCompletion done{};
        done.handles[0] = header;
        done.handles[1] = shelf.Add(16);
        z.OnLoadStarted(slot);
        z.OnLoaded(&done, slot, z.slots[slot].id);
    };
    auto streamedIn = [&]
    {
        return std::vector<uint32_t>(world->GetStreamedInPlacements(),
                                     world->GetStreamedInPlacements() + world->GetStreamedInCount());
    };
    EXPECT_EQ(world->GetStreamedInCount(), 0u);
    loadZone(4, 12, {70, 71});
    // The streaming step between the two zones starts the list of spawned objects again, so
    // afterwards it has only zone 13's object 80. The frame's list goes on growing to 70, 71, 80.
    // Readers that run once a world step need the second one, or they would miss zone 12.
    world->UpdateZoneStreaming();
    loadZone(5, 13, {80});
    // A streaming step starts the spawned list again, not the frame's.
    EXPECT_EQ(world->GetSpawnedObjectCount(), 1u);
    EXPECT_EQ(streamedIn(), (std::vector<uint32_t>{70, 71, 80}));
    world->UpdateZoneStreaming();
    EXPECT_EQ(streamedIn(), (std::vector<uint32_t>{70, 71, 80}));

    world->BeginStep();
    EXPECT_EQ(world->GetStreamedInCount(), 0u) << "the world's next step";
    // Rebuilt objects are spawned again: the frame's list has them (those of the zones the
    // streaming steps kept).
    PostPlain(kWorldRebuildZoneEntities);
    world->ProcessCommands();
    ASSERT_GT(world->GetSpawnedObjectCount(), 0u);
    EXPECT_EQ(streamedIn(), std::vector<uint32_t>(world->GetSpawnedObjectIds(),
                                                  world->GetSpawnedObjectIds() + world->GetSpawnedObjectCount()));
    world->Update();
    EXPECT_EQ(world->GetStreamedInCount(), world->GetSpawnedObjectCount()) << "only the step's start clears it";
    world->BeginStep();
    EXPECT_EQ(world->GetStreamedInCount(), 0u);
}

TEST_F(WorldModuleTest, AZoneBringsItsContentAndTakesItAwayInTheSameOrder)
{
    ResourceShelf shelf;
    // The instance list: three instances, the first two static.
    const DovResource::THandle instances = shelf.Add(16 + 3 * 80);
    ResourceShelf::Word(instances, 0, instances.entry->data[MAIN] + 16);
    ResourceShelf::Word(instances, 4, 3);
    ResourceShelf::Word(instances, 8, 2);
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float row3[4] = {float(i), 0.0f, 0.0f, 1.0f};
        std::memcpy(instances.GetData() + 16 + i * 80 + 16 + 48, row3, sizeof row3);
    }
    // Two world objects, keys 70 and 71.
    const DovResource::THandle objects = shelf.Add(16 + 2 * 80);
    ResourceShelf::Word(objects, 4, objects.entry->data[MAIN] + 16);
    ResourceShelf::Word(objects, 8, 2);
    ResourceShelf::Word(objects, 16 + 72, 70);
    ResourceShelf::Word(objects, 96 + 72, 71);
    // The zone's groundcover and one current-zone collection.
    const DovResource::THandle cover = shelf.Add(64);
    ResourceShelf::Word(cover, 0, 3);
    ResourceShelf::Word(cover, 44, 5);
    const DovResource::THandle extraCover = shelf.Add(64);
    ResourceShelf::Word(extraCover, 44, 9);
    const DovResource::THandle header = shelf.Add(64);
    auto* h = reinterpret_cast<ZoneHeader*>(header.GetData());
    h->instanceList = instances;
    h->dynamicInstances = objects;
    h->groundcover = cover;
    // The header points at an array of handles for the current zone's covers. Here the array has
    // one element and lies in the header's own resource at byte 48, so its address is the header's
    // data plus 48.
    h->currentZoneGroundcoverCount = 1;
    h->currentZoneGroundcover.SetRaw(header.entry->data[MAIN] + 48);
    std::memcpy(header.GetData() + 48, &extraCover, sizeof extraCover);
    const DovResource::THandle collision = shelf.Add(16);
    // Two lights, keys 500 and 501, the second placed at x = 7.
    const DovResource::THandle lights = shelf.Add(16 + 2 * 96);
    ResourceShelf::Word(lights, 4, lights.entry->data[MAIN] + 16);
    ResourceShelf::Word(lights, 8, 2);
    ResourceShelf::Word(lights, 16 + 84, 500);
    ResourceShelf::Word(lights, 112 + 84, 501);
    const float lightRow3[4] = {7.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(lights.GetData() + 112 + 48, lightRow3, sizeof lightRow3);
    h->lights = lights;

    WorldZoneStreamer& z = world->zoneStreamer;
    const int32_t s = 4;
    z.slots[s] = SlotStreamEntry{ZoneResourceId::FromNumber(12), 1, 3, 12, 0};
    SlotCompletion done{};
    done.handles[0] = header;
    done.handles[1] = collision;
    // The slot's state goes from 3 while loading to 1 when loaded, 2 while unloading and back to
    // 0. The slot entry has to be filled in first, since the callbacks get only the slot and the
    // id.
    z.OnLoadStarted(s);
    EXPECT_EQ(z.zoneSlotState[s], 3);
    z.OnLoaded(&done, s, z.slots[s].id);
    EXPECT_EQ(z.zoneSlotState[s], 1);
    EXPECT_EQ(world->zoneSlotLoaded[s], 1u);
    // Two static instances and two world objects make four commands. The third instance waits
    // until its zone is the current one, and the lights reach the scene later, in their own
    // update.
    ASSERT_EQ(sceneInbox->GetCount(), 4);
    EXPECT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(0).value, 9408u);
    EXPECT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(1).value, 9408u);
    EXPECT_FLOAT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(1).bounds.x, 1.0f);
    EXPECT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(2).value, 25792u) << "a world object";
    SceneIds();
    ASSERT_EQ(world->GetSpawnedObjectCount(), 2u);
    EXPECT_EQ(world->GetSpawnedObjectIds()[1], 71u);
    // The lights stand on their records, keyed by the word at 84, ids from the light block
    // (after 4096 small entities and 1024 world entities).
    WorldLightSlot* light = world->pools.lights.FindLight(501);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(world->pools.lights.FindLight(500), nullptr);
    EXPECT_EQ(world->GetLightRecord(5120), &world->pools.lights.FindLight(500)->light);
    EXPECT_EQ(world->GetLightRecord(5121), &light->light);
    EXPECT_EQ(world->GetLightRecord(5120 + 1024), nullptr);
    EXPECT_EQ(world->GetLightRecord(4096), nullptr) << "a world entity's id";
    EXPECT_EQ(GetEntityTypeTable().Get(5121), 5u);
    // The light uses the matrix inside the zone's record instead of a copy of its own. It must
    // therefore be gone before the zone's resource is given back, which is why the unload below
    // frees the lights at its start.
    ASSERT_NE(light->light.GetTransform(), nullptr);
    EXPECT_FLOAT_EQ(light->light.GetTransform()->rows[3].x, 7.0f);
    EXPECT_EQ(light->light.flags & WorldLight::kTransformInline, 0) << "a placement record";
    EXPECT_NE(world->pools.FindWorldEntity(70), nullptr);
    EXPECT_EQ(world->pools.FindWorldEntity(70)->fromCommand, 0u);
    EXPECT_EQ(world->groundcover.GetCount(), 1u);
    EXPECT_EQ(world->groundcover.GetCollectionTotal(), 5u);
    ASSERT_EQ(world->loadedZones.count, 1u);
    EXPECT_EQ(world->loadedZones.words[0], 12u);

    // The collision goes to the scene with the rebuild on the highest loaded slot.
    world->zoneSlotLoaded[1] = 1;
    world->PublishZoneCollision();
    EXPECT_EQ(sceneInbox->soupClears.count, 1u);
    ASSERT_EQ(sceneInbox->soupAdditions.count, 2u);
    EXPECT_EQ(sceneInbox->soupAdditions.entries[0].rebuild, 0u);
    EXPECT_EQ(sceneInbox->soupAdditions.entries[1].rebuild, 1u);
    EXPECT_EQ(sceneInbox->soupAdditions.entries[1].soup.entry.Raw(), collision.entry.Raw());
    EXPECT_EQ(sceneInbox->soupAdditions.entries[1].word, 1u);
    EXPECT_TRUE(world->IsZonePublished(12));
    // A zone number of -1 means no zone, and there is nothing to wait for, so it counts as
    // published.
    EXPECT_TRUE(world->IsZonePublished(-1));
    EXPECT_FALSE(world->IsZonePublished(13));
    world->PublishZoneCollision();
    EXPECT_EQ(sceneInbox->soupClears.count, 1u) << "only when the zone set changed";
    world->zoneSlotLoaded[1] = 0;

    // The current zone's objects: the one non-static instance, without a model: value 4160.
    world->ActivateCurrentZone(s);
    ASSERT_EQ(sceneInbox->GetCount(), 1);
    EXPECT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(0).value, 4160u);
    EXPECT_TRUE(world->activeZoneObjects.Test(0));
    SceneIds();
    world->DeactivateCurrentZone(s);
    EXPECT_EQ(SceneIds(), std::vector<uint32_t>{4});
    EXPECT_FALSE(world->activeZoneObjects.Test(0));
    // Given a model whose meshes are replicated, the same object goes with value 12480.
    const DovResource::THandle replicated = shelf.Add(sizeof(Model));
    std::memset(replicated.GetData(), 0, sizeof(Model));
    reinterpret_cast<Model*>(replicated.GetData())->flags = kModelReplicated;
    // Writes the model's address into the first word of instance 2, at 16 + 2 * 80 = 176. The
    // value posted is worked out when the zone is activated, so the change shows without loading
    // the zone again.
    ResourceShelf::Word(instances, 16 + 2 * 80, uint32_t(uintptr_t(replicated.GetData())));
    world->ActivateCurrentZone(s);
    ASSERT_EQ(sceneInbox->GetCount(), 1);
    EXPECT_EQ(SceneCommand<VX::Scene::AddEntityCommand>(0).value, 12480u);
    ResourceShelf::Word(instances, 16 + 2 * 80, 0);
    world->DeactivateCurrentZone(s);
    SceneIds();

    // Command 20 makes the objects again.
    PostPlain(kWorldRebuildZoneEntities);
    world->ProcessCommands();
    // Both removals come before both additions, and the static instances are left alone. The keys
    // stay the same, so object 71 can still be found afterwards, although as a newly made entity.
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{4, 4, 3, 3}));
    EXPECT_EQ(world->GetRemovedObjectCount(), 2u);
    EXPECT_EQ(world->GetSpawnedObjectCount(), 2u);
    EXPECT_EQ(world->GetRemovedObjectIds()[0], 70u);
    EXPECT_NE(world->pools.FindWorldEntity(71), nullptr);
    // Emptied so that the two removals counted after the unload are those of the unload and not of
    // the rebuild.
    world->removedObjects.Clear();

    // Leaving: statics, objects, lights (the one the scene knows is removed from it),
    // groundcover.
    light->light.flags = WorldLight::kAdded;
    z.OnUnloadStarted(s);
    EXPECT_EQ(z.zoneSlotState[s], 2);
    EXPECT_EQ(world->zoneSlotLoaded[s], 0u);
    ASSERT_EQ(sceneInbox->GetCount(), 5);
    // Read before SceneIds below, which empties the list. The light's removal is the last one,
    // after the statics and the objects.
    EXPECT_EQ(SceneCommand<VX::Scene::RemoveEntityCommand>(4).entity, 5121u);
    EXPECT_EQ(SceneIds(), (std::vector<uint32_t>{4, 4, 4, 4, 4}));
    EXPECT_EQ(world->pools.FindWorldEntity(70), nullptr);
    EXPECT_EQ(world->pools.lights.FindLight(500), nullptr);
    EXPECT_EQ(world->pools.lights.FindLight(501), nullptr);
    EXPECT_EQ(light->light.flags, 0);
    EXPECT_EQ(world->GetRemovedObjectCount(), 2u);
    EXPECT_EQ(world->groundcover.GetCount(), 0u);
    // The content left the world when the unload started; only now, with the memory given back,
    // does the slot lose its handles and become free for another zone.
    z.OnUnloaded(s, z.slots[s].id);
    EXPECT_EQ(z.zoneSlotState[s], 0);
    EXPECT_TRUE(z.headerHandle[s].IsNull());
}

TEST_F(WorldModuleTest, VehicleContactsReachTheWorldEntitiesOfTheirEntries)
{
    auto vehicles = std::make_unique<VehicleWorldModule>();
    for (int32_t& id : vehicles->simWorld.entryIds)
        id = -1;
    ModuleHandle vehicleHandle(vehicles.get());
    GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, &vehicleHandle);

    RecordingWorldController hit, spare;
    WorldEntity& target = world->pools.GetEntity(3);
    // The recorder is added to the entity directly, without a definition, so it is component 0.
    // startOnContact makes the first contact start it, which shows as mask 1 below.
    target.AddComponent(&hit);
    hit.startOnContact = 1;
    world->pools.GetEntity(4).AddComponent(&spare);

    loader_test::LowBlock tableMemory{1u << 16};
    LinearArena tableArena;
    tableArena.Init(tableMemory.Base(), 1u << 16);
    ASSERT_TRUE(vehicles->contactLists.Allocate(&tableArena));
    auto& table = vehicles->contactLists.vehicleTable;
    auto addRecord = [&table](uint32_t entry, uint32_t otherEntry, uint32_t ownId, uint32_t otherId)
    {
        VehicleContactRecord* r = table.AddPair(entry, otherEntry);
        ASSERT_NE(r, nullptr);
        // The fourth words carry numbers of their own. The -7 in otherPoints.w comes out first in
        // the second contact vector, followed by the normal, so the normal's y of 1 is found in z.
        r->ownPoints = {1.0f, 2.0f, 3.0f, 0.5f};
        r->otherPoints = {4.0f, 5.0f, 6.0f, -7.0f};
        r->normals = {0.0f, 1.0f, 0.0f, 0.0f};
        r->ownEntityId = ownId;
        r->otherEntityId = otherId;
    };
    // The other side is found as own id + other id - our id, whichever side we are on. Here 4099 +
    // 20 - 4099 = 20; for the second record 0x10005 + 4099 - 4099 = 0x10005, which becomes 5 in 16
    // bits.
    addRecord(5, 20, 4099, 20);
    addRecord(5, 21, 0x10005, 4099);       // the other side is the u16 of the sum less our id
    vehicles->simWorld.entryIds[5] = 4099; // world entity index 3
    // A small entity's id and an entry without records are passed over.
    vehicles->simWorld.entryIds[6] = 17;
    // These records name entity 4099, but the entry itself belongs to id 17. The entry's id
    // decides who gets the contacts, so entity 3 must not count them.
    addRecord(6, 20, 4099, 20);
    addRecord(6, 21, 4099, 20);
    vehicles->simWorld.entryIds[7] = 4100;

    system.simClock.timeUs += 100000;
    world->Update();
    EXPECT_EQ(hit.contacts, 2u);
    EXPECT_EQ(hit.lastOtherSide, 5u);
    EXPECT_EQ(hit.lastContact[0].y, 2.0f);
    EXPECT_EQ(hit.lastContact[1].x, -7.0f) << "the closing speed";
    EXPECT_EQ(hit.lastContact[1].z, 1.0f) << "then the normal";
    EXPECT_EQ(target.activeComponents, 1u) << "activated on contact";
    EXPECT_EQ(spare.contacts, 0u);

    // The first record alone: the other side is the entity 20.
    table.ranges[5].count = 1;
    world->Update();
    EXPECT_EQ(hit.contacts, 3u);
    EXPECT_EQ(hit.lastOtherSide, 20u);

    // Without a vehicle world nothing is delivered.
    GetModuleDirectory().SetHandleSlot(HandleSlot::VehicleWorld, nullptr);
    world->Update();
    EXPECT_EQ(hit.contacts, 3u);
}

TEST_F(WorldModuleTest, TimeOfDayCommandsSwitchTheAlternateModels)
{
    // Posted twice with opposite flags, so that switching off is checked as well as switching on.
    // No Prepare is needed: the setting is kept in the model library before a surface list has
    // been loaded.
    WorldSetTimeOfDayCommand c;
    c.flag = 1;
    Post(c);
    world->ProcessCommands();
    EXPECT_EQ(world->GetModelLibrary()->alternateEnabled, 1);
    c.flag = 0;
    Post(c);
    world->ProcessCommands();
    EXPECT_EQ(world->GetModelLibrary()->alternateEnabled, 0);
}

// --- Lights of world entities' children ---------------------------------------------------------

namespace
{
// A child bringing `count` light parts; notes the lights it was given.
class LightCarrier final : public WorldEntityChild
{
public:
    // Writes at most `capacity` parts but returns the full count, even when that is larger. The
    // caller has to limit what it reads from the buffer; the child with 20 parts below tests just
    // that.
    uint32_t GetLightParts(WorldLightPart* out, uint32_t capacity) override
    {
        for (uint32_t i = 0; i < count && i < capacity; ++i)
            out[i] = parts[i];
        return count;
    }
    // `given` has room for 16 lights, so a higher part number is only counted. `announced` counts
    // the calls, which would show a part number beyond the limit.
    void SetLightPart(uint32_t k, LightInstance* light) override
    {
        if (k < 16)
            given[k] = light;
        ++announced;
    }

    uint32_t count = 0;
    WorldLightPart parts[20];
    LightInstance* given[16] = {};
    uint32_t announced = 0;
};

// Counts by walking the whole pool, so lights that were left behind are found even when no key
// leads to them any more.
uint32_t ActiveLights(WorldLightPool& pool)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < WorldLightPool::kLights; ++i)
        n += pool.IsActive(i) ? 1u : 0u;
    return n;
}
} // namespace

TEST_F(WorldModuleTest, ChildLightsAreKeyedByChildAndPartAndFollowTheEntity)
{
    PostCreate(42, nullptr);
    world->ProcessCommands();
    SceneIds();
    WorldEntity* entity = world->pools.FindWorldEntity(42);
    ASSERT_NE(entity, nullptr);
    const uint32_t id = entity->id;
    WorldLightPool& pool = world->pools.lights;

    LightCarrier a;
    a.count = 2;
    a.parts[0].position = {1.0f, 0.0f, 0.0f, 1.0f};
    // A quarter turn about y: x goes to -z.
    a.parts[1].rotation = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    a.parts[1].position = {0.0f, 2.0f, 0.0f, 1.0f};
    ASSERT_TRUE(entity->AttachChild(&a, pool));
    EXPECT_EQ(entity->FindChild(&a), 0);
    // A child light's key is made of three parts: the entity's id at the bottom, the child index
    // in bits 24 to 26 and the part number, counted from 1, from bit 27 up. Index 0 adds nothing,
    // so part 0 of the first child is (1 << 27) | id. Eight child indices and 16 parts just fit
    // into 32 bits.
    WorldLightSlot* first = pool.FindLight((1u << 27) | id);
    WorldLightSlot* second = pool.FindLight((2u << 27) | id);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a.announced, 2u);
    EXPECT_EQ(a.given[0], &first->light);
    EXPECT_EQ(first->parent, 42u);
    EXPECT_NE(first->light.flags & WorldLight::kTransformInline, 0);
    EXPECT_EQ(first->light.GetTransform(), &first->transform) << "kept right after the light";
    // The entity: x scaled by 2, at (10, 20, 30).
    EXPECT_FLOAT_EQ(first->transform.rows[3].x, 12.0f);
    EXPECT_FLOAT_EQ(first->transform.rows[3].y, 20.0f);
    EXPECT_FLOAT_EQ(first->transform.rows[3].z, 30.0f);
    EXPECT_NEAR(second->transform.rows[0].z, -1.0f, 1e-5f) << "x turned to -z; the parent scales only x";
    EXPECT_FLOAT_EQ(second->transform.rows[3].y, 22.0f);

    // A second child with more parts than a child may bring: 16 lights, child index 1.
    LightCarrier b;
    b.count = 20;
    ASSERT_TRUE(entity->AttachChild(&b, pool));
    EXPECT_EQ(b.announced, 16u);
    // The 16th and last part of child index 1; 16 << 27 reaches the top bit of the word. Four of
    // the 20 parts are dropped, and 2 + 16 = 18 lights are in use.
    EXPECT_NE(pool.FindLight((16u << 27) | (1u << 24) | id), nullptr);
    EXPECT_EQ(ActiveLights(pool), 18u);

    // The lights follow the entity.
    entity->transform.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The flags are set back to the inline bit alone, so that the moved bit seen afterwards can
    // only come from UpdateChildren. With the entity at the origin the light's x is 1 * 2 = 2.
    first->light.flags = WorldLight::kTransformInline;
    entity->UpdateChildren();
    EXPECT_FLOAT_EQ(first->transform.rows[3].x, 2.0f);
    EXPECT_FLOAT_EQ(first->transform.rows[3].z, 0.0f);
    EXPECT_NE(first->light.flags & WorldLight::kMoved, 0);

    // Detaching the first child moves the second down; detaching that one still frees all of
    // its lights, though their keys name child index 1.
    first->light.flags = uint16_t(first->light.flags | WorldLight::kAdded);
    entity->DetachChild(&a, pool, sceneInbox.get());
    EXPECT_EQ(SceneIds(), std::vector<uint32_t>{4}) << "only the light the scene knew";
    EXPECT_EQ(pool.FindLight((1u << 27) | id), nullptr);
    EXPECT_EQ(entity->FindChild(&b), 0);
    EXPECT_EQ(ActiveLights(pool), 16u);
    // A child attached now takes place 1, whose index b's lights still hold: its lights take the
    // lowest free index, 0, rather than going without.
    LightCarrier c;
    c.count = 2;
    ASSERT_TRUE(entity->AttachChild(&c, pool));
    // Places and key indices have now parted ways: b stands at place 0 with keys of index 1, and c
    // at place 1 with keys of index 0. A child's lights can therefore not be found from its place
    // alone.
    EXPECT_EQ(c.announced, 2u);
    EXPECT_NE(pool.FindLight((1u << 27) | id), nullptr) << "child index 0";
    EXPECT_EQ(ActiveLights(pool), 18u);
    entity->DetachChild(&c, pool, sceneInbox.get());
    entity->DetachChild(&b, pool, sceneInbox.get());
    EXPECT_EQ(ActiveLights(pool), 0u);
    EXPECT_EQ(entity->childCount, 0u);
    EXPECT_EQ(entity->lights, nullptr);

    // At most eight children.
    LightCarrier plain[9];
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(entity->AttachChild(&plain[i], pool));
    EXPECT_FALSE(entity->AttachChild(&plain[8], pool));
}

TEST_F(WorldModuleTest, DestroyingAnEntityFreesItsChildrensLights)
{
    PostCreate(42, nullptr);
    world->ProcessCommands();
    WorldEntity* entity = world->pools.FindWorldEntity(42);
    ASSERT_NE(entity, nullptr);
    LightCarrier a;
    a.count = 3;
    ASSERT_TRUE(entity->AttachChild(&a, world->pools.lights));
    EXPECT_EQ(ActiveLights(world->pools.lights), 3u);
    // The child itself is not detached first. Destroying the entity has to give back its lights,
    // or they would keep their places in the pool under keys of an id that soon belongs to another
    // entity.
    Post(WorldDestroyEntityCommand{{kWorldDestroyEntity, 0}, 42, 0});
    world->ProcessCommands();
    EXPECT_EQ(world->pools.FindWorldEntity(42), nullptr);
    EXPECT_EQ(ActiveLights(world->pools.lights), 0u);
}

TEST_F(WorldModuleTest, AttachedLightsThroughTheHandleAreUpdatedWithTheWorld)
{
    ResourceShelf shelf;
    // A steady light record (type 0x36EEF, reference intensity 4, base 1) and its descriptor.
    const DovResource::THandle descriptor = shelf.Add(16);
    // The descriptor has the type word at byte 4. The light record below starts with a handle to
    // it and has the reference intensity at 0x30 and the base at 0x38.
    ResourceShelf::Word(descriptor, 4, 0x36EEF);
    const DovResource::THandle record = shelf.Add(64);
    std::memcpy(record.GetData(), &descriptor, sizeof descriptor);
    const float reference = 4.0f, base = 1.0f;
    std::memcpy(record.GetData() + 0x30, &reference, 4);
    std::memcpy(record.GetData() + 0x38, &base, 4);
    // Lights are dimmed by the environment's switch factor; at 1 the base intensity counts in
    // full, which gives the radius checked below.
    graphics.environment.state.lightSwitchFactor = 1.0f;

    KoMathVPU::Matrix44 identity = {};
    // Sets element i of row i, so the four diagonal elements become 1. It treats a row's x, y, z
    // and w as an array of four floats.
    for (int i = 0; i < 4; ++i)
        (&identity.rows[i].x)[i] = 1.0f;
    KoMathVPU::Matrix44 parent = identity;
    parent.rows[3] = {3.0f, 4.0f, 5.0f, 1.0f};
    // Called with the world's handle and not on an object, so that a module that has only the
    // handle can use it. A key already in use and a null handle both give null, and callers must
    // check for that.
    WorldLightSlot* slot = WorldModule::AddAttachedLight(&worldHandle, 77, record, identity, parent, 9);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(WorldModule::AddAttachedLight(&worldHandle, 77, record, identity, parent, 9), nullptr)
        << "the key is taken";
    EXPECT_EQ(WorldModule::AddAttachedLight(nullptr, 78, record, identity, parent, 9), nullptr);

    // The first update makes the light known to the scene with an add command. Its centre is the
    // parent's place, as the local matrix is the identity, and its radius is the distance at which
    // intensity over distance squared falls to the reference: sqrt(1 / 4) = 0.5.
    world->pools.UpdateLights(0.1f, sceneInbox.get());
    ASSERT_EQ(sceneInbox->GetCount(), 1);
    const auto& add = SceneCommand<VX::Scene::AddEntityCommand>(0);
    EXPECT_EQ(add.id, 3u);
    EXPECT_EQ(add.value, 0x10000u);
    EXPECT_EQ(add.entity, uint16_t(slot->light.id));
    EXPECT_FLOAT_EQ(add.bounds.x, 3.0f);
    EXPECT_FLOAT_EQ(add.bounds.w, 0.5f) << "sqrt(1 / 4)";
    SceneIds();

    // The light has been added to the scene by the update, so taking it away posts a removal there
    // too. The second call finds no such key and answers false without posting anything.
    EXPECT_TRUE(WorldModule::RemoveAttachedLight(&worldHandle, 77));
    EXPECT_EQ(SceneIds(), std::vector<uint32_t>{4});
    EXPECT_FALSE(WorldModule::RemoveAttachedLight(&worldHandle, 77));
    EXPECT_FALSE(WorldModule::RemoveAttachedLight(nullptr, 77));
}

TEST_F(WorldModuleTest, TheStreamingInterfaceAsksThePublishedWorld)
{
    const KoMathVPU::Vector4 p = {0.0f, 0.0f, 0.0f, 1.0f};
    const KoMathVPU::Vector4 r = {0.0f, 0.0f, 0.0f, 0.0f};
    // The queries reach the world through the directory. A world that is there but has loaded
    // nothing answers no to both.
    EXPECT_FALSE(WorldStreamingInterface::IsWorldReady());
    EXPECT_FALSE(WorldStreamingInterface::IsPositionStreamedIn(p, r)) << "no zone list";
    // With no world published the answer must be no as well, and not a failed access. Callers may
    // thus ask at any time, before the world exists or after it has gone.
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, nullptr);
    EXPECT_FALSE(WorldStreamingInterface::IsWorldReady());
    EXPECT_FALSE(WorldStreamingInterface::IsPositionStreamedIn(p, r));
}
