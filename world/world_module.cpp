/*
 * Runs the world module as steps that resume from call to call. Prepare and LoadGlobalResources
 * keep their place in a step number and return false until their loads have arrived. Update drains
 * the inbox, moves streaming or a reload forward, then advances entities, vehicle contacts and
 * lights; UpdateBodies and PostUpdate handle collision bodies and sound. state gates streaming,
 * and streamPhase selects the focus source (1 fixed, 2 camera) or a reload (3 unloading, 4
 * loading). Methods here that hand the scene inbox to a callee hold a PostingMark on it for that
 * block.
 */
#include "world/world_module.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"
#include "core/text/bounded_print.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "resource/loader/loader_messages.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_commands.h"
#include "world/world_posting_mark.h"
#include "world/world_vehicle_contacts.h"

namespace
{
constexpr char ModuleName[] = "World";
constexpr char GlobalResourcesFormat[] = "%s/GLOBALRESOURCES.BNDL";
constexpr char SurfaceListFormat[] = "%s/SURFACELIST.BIN";
constexpr int32_t GraphicsStarted = 7;

struct SoundBundle
{
    const char* name;
    uint32_t table;
};
// LoadGlobalResources walks this list with a literal 3 and keeps one status per entry, so a change
// in length has to be made there and in soundListStatus too.
constexpr SoundBundle SoundBundles[3] = {
    {"SOUND\\REVERB.BIN", 6}, {"SOUND\\REVERBROADDATA.BNDL", 9}, {"DUNMOOR\\SURFACESOUNDS.BNDL", 6}};

ModuleDirectory& Directory()
{
    return GetModuleDirectory();
}

// Null when the slot has no handle. T has to be the type that belongs to the slot, since nothing
// here checks it.
template <class T> T* ModuleBehind(HandleSlot slot)
{
    ModuleHandle* handle = Directory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

// Null while there is no system module; the update steps treat that as a clock that is not
// running.
GameClock* SimClock()
{
    SystemModule* system = ModuleBehind<SystemModule>(HandleSlot::System);
    return system != nullptr ? system->GetSimClock() : nullptr;
}

// Sets bit 3 of the world handle and bit 4 of the world inbox while the module reads its inbox
// and its shared data; clears both when it goes.
class OwnMarks
{
public:
    // Both pointers are looked up once and kept, so the destructor clears the marks on the same
    // objects that got them, even if the directory changes in between.
    OwnMarks()
        : m_handle(Directory().GetHandle(HandleSlot::World)), m_inbox(Directory().GetInbox(InboxSlot::World))
    {
        if (m_handle != nullptr)
            m_handle->SetBusy();
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags | ModuleCommandBuffer::kDraining);
    }
    ~OwnMarks()
    {
        if (m_handle != nullptr)
            m_handle->ClearBusy();
        if (m_inbox != nullptr)
            m_inbox->flags = uint8_t(m_inbox->flags & ~ModuleCommandBuffer::kDraining);
    }
    // A copy would clear the marks when it went, while the first object still relied on them.
    OwnMarks(const OwnMarks&) = delete;
    OwnMarks& operator=(const OwnMarks&) = delete;

private:
    ModuleHandle* m_handle;
    ModuleCommandBuffer* m_inbox;
};
} // namespace

// --- Lifecycle ----------------------------------------------------------------------------------

void WorldModule::Construct()
{
    ModuleCallLog::Record(ModuleName, "Construct");
    state = 0;
    globalResourceStep = 0;
    failedGlobalBundle[0] = 0;
    // 4 is the resting step: UnloadForReload answers true at once until a reload command sets it
    // to 0.
    reloadUnloadStep = 4;
    globalResourceList.Reset();
    surfaceListRequest.Construct();
    surfaceList = DovResource::THandle();
    modelLibrary = ModelLibrary{};
    // Without a name Prepare skips the world's files, and Update leaves streaming alone.
    worldName = nullptr;
    createPhysicsParts = 1;
    zoneStreamer.Construct(this);
    focusPosition = focusDirection = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    streamPhase = savedStreamPhase = 0;
    lastSimTime = 0;
    voicePool.InitForBank(kVoiceBank);
    for (uint32_t i = 0; i < kVoices; ++i)
    {
        voices[i].Reset();
        // Prepare hands the pool this array of pointers, so it has to be filled before Prepare
        // runs.
        voicePointers[i] = &voices[i];
    }
    reservedVoices[0] = reservedVoices[1] = nullptr;
    chevrons.Construct();
    groundcover.Reset();
    pools.Construct(this);
    WorldLight::InitRandomTable();
    bodies.Initialise(this);
    pools.SetBodies(&bodies, &vehicleBodies);
    requestList = ZoneRequestList{};
    currentZoneId = lastLoadedCurrentZoneId = currentDistrictId = -1;
    currentZoneActive = zoneSetChanged = 0;
    for (int32_t i = 0; i < WorldZoneStreamer::kSlots; ++i)
        zoneSlotLoaded[i] = zoneSlotPublished[i] = 0;
    activeZoneObjects.ClearAll();
    loadedZones.Clear();
    spawnedObjects.Clear();
    removedObjects.Clear();
    streamedInPlacements.Clear();
    entitySounds = EntitySoundPlayer{};
    visibility.Initialise(this);
}

// Accepts only names that stay below the data folder and fit: no null, no leading slash or
// backslash, and no ".." anywhere, which also turns away a harmless name such as "a..b".
bool WorldModule::IsUsableWorldName(const char* name)
{
    if (name == nullptr || name[0] == '/' || name[0] == '\\' || std::strstr(name, "..") != nullptr)
        return false;
    // Every name made from it must fit its buffer whole. FormatToBuffer cuts silently, so the
    // full length is measured.
    for (const char* format : {GlobalResourcesFormat, SurfaceListFormat})
    {
        // With no buffer snprintf only returns the full length, without the terminator, so a
        // length equal to kNameBytes is already too long. A name of 10 characters gives 31 with
        // the first format and needs 32 bytes.
        const int length = std::snprintf(nullptr, 0, format, name);
        if (length < 0 || size_t(length) >= kNameBytes)
            return false;
    }
    return true;
}

// A complete list is not enough, because single entries can fail inside it: with three sound
// bundles, one failed status makes the answer false. A complete list with a count of 0 counts as
// arrived.
bool WorldModule::Arrived(int32_t listState, const uint32_t* statuses, uint32_t count)
{
    if (listState != Contract::StateComplete)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (statuses[i] != LoadStatusDone)
            return false;
    return true;
}

// Called again until it returns true. Each step writes its number to state before it can return,
// so the next call resumes there, and a finished step falls through to the next one in the same
// call.
bool WorldModule::Prepare()
{
    ModuleCallLog::Record(ModuleName, "Prepare", uint64_t(state));
    OwnMarks marks;
    switch (state)
    {
    case 0:
    case 1:
        state = 1;
        // A new world name sends state back to 0. This test keeps a pool that is already set up
        // from being registered, and its two voices reserved, a second time.
        if (voicePool.mode != VoicePool::kReady)
        {
            voicePool.SetVoices(voicePointers, kVoices, false);
            ModuleCommandBuffer* audioInbox = Directory().GetInbox(InboxSlot::Audio);
            if (audioInbox != nullptr)
            {
                PostingMark posting(audioInbox);
                AudioModule::PostRegisterVoiceSet(*audioInbox, 3, 0, voicePool.voiceSetId, kVoices,
                                                  "WorldEntity");
            }
            // UpdateEntitySounds passes these two on as the voices for entity sounds.
            reservedVoices[0] = voicePool.ReserveVoice();
            reservedVoices[1] = voicePool.ReserveVoice();
        }
        [[fallthrough]];
    case 2:
        state = 2;
    {
        const AudioModule* audio = ModuleBehind<AudioModule>(HandleSlot::Audio);
        // The audio module may not be there yet or may still be loading the bank; both mean trying
        // again on the next call.
        if (audio == nullptr || !voicePool.IsBankLoaded(audio->Graph()))
            return false;
    }
        if (worldName == nullptr)
        {
            // This number does not last: the code after the switch sets kRunning, so a module with
            // no name runs without a world.
            state = 9;
            break;
        }
        [[fallthrough]];
    case 3:
        state = 3;
        if (!LoadGlobalResources())
            return false;
        [[fallthrough]];
    case 4:
    case 5:
    {
        state = 5;
        failedGlobalBundle[0] = 0;
        char name[kNameBytes];
        FormatToBuffer(name, sizeof name, SurfaceListFormat, worldName);
        // Emptied first, so a handle left from an earlier world cannot pass the null test in case
        // 6.
        surfaceList = DovResource::THandle();
        // A refused request gets its failed status by hand, since no load will run to write one.
        if (!surfaceListRequest.ResetAndAdd(name, kSurfaceListTable, kSurfaceListNumber, 0x01000000,
                                            kSurfaceListTable, &surfaceListStatus, &surfaceList, 0))
            surfaceListStatus = LoadStatusFailed;
        surfaceListRequest.Submit();
    }
        [[fallthrough]];
    case 6:
        // Set before polling, so later calls come straight here and do not submit the surface list
        // again.
        state = 6;
        if (Contract::IsPending(surfaceListRequest.state))
            return false;
        // A failed load is not a loaded one: the model library never gets an empty handle.
        if (!Arrived(surfaceListRequest.state, &surfaceListStatus, 1) || surfaceList.IsNull())
        {
            // After a failure state stays 6 and this branch runs on each call; the test on the
            // first character writes the name just once.
            if (failedGlobalBundle[0] == 0)
                FormatToBuffer(failedGlobalBundle, sizeof failedGlobalBundle, SurfaceListFormat, worldName);
            return false;
        }
        modelLibrary.Init(surfaceList);
        [[fallthrough]];
    case 7:
        state = 7;
        {
            ModuleCommandBuffer* inbox = Directory().GetInbox(InboxSlot::SceneCommands);
            auto* scene = static_cast<VX::Scene::SceneCommandBuffer*>(inbox);
            PostingMark posting(inbox);
            // Passes the addresses of the scene's two counters, not their values, so the
            // reservation can move the counters themselves.
            if (scene != nullptr)
                bodies.ReserveSceneIds(&scene->nextVolumeHandle, &scene->nextObjectNumber);
        }
        [[fallthrough]];
    case 8:
        state = 8;
        if (!chevrons.Load())
            return false;
        [[fallthrough]];
    default:
        break;
    }
    GameClock* clock = SimClock();
    // Starts the step clock at the end of loading. If loading ends at 5.000 s and the first update
    // comes at 5.016 s, the step is 0.016 s and not the whole loading time.
    lastSimTime = clock != nullptr ? clock->timeUs : 0;
    state = kRunning;
    return true;
}

// Resumes at globalResourceStep: 0 and 1 wait for graphics, 2 submits the world bundle, 3 waits
// for it, 4 submits the sound bundles, 5 waits for them and 9 is done. Prepare and phase 4 of
// Update both call it; setting the step to 0 makes it load again, and at 9 it returns true at
// once.
bool WorldModule::LoadGlobalResources()
{
    switch (globalResourceStep)
    {
    case 0:
    case 1:
    {
        GraphicsModule* graphics = ModuleBehind<GraphicsModule>(HandleSlot::Graphics);
        // The step is not advanced here, so graphics is tested again on the next call.
        if (graphics == nullptr || int32_t(graphics->state) != GraphicsStarted)
            return false;
        if (worldName == nullptr)
        {
            globalResourceStep = 9;
            return true;
        }
    }
        [[fallthrough]];
    case 2:
    {
        globalResourceStep = 2;
        // Asked again on later calls while the step stays 2; the bundle is not requested until
        // this has succeeded.
        if (!visibility.Load())
            return false;
        char name[kNameBytes];
        FormatToBuffer(name, sizeof name, GlobalResourcesFormat, worldName);
        globalResourceStatus = 0;
        if (!globalResourceList.ResetAndAddBundle(name, 1, &globalResourceStatus, 0))
            globalResourceStatus = LoadStatusFailed;
        globalResourceList.Submit();
        // Moved on only after the submit, so that the next call waits for this request and does
        // not send a second one.
        globalResourceStep = 3;
    }
        [[fallthrough]];
    case 3:
        // The caller sees false both while the load is pending and when it has failed; the step
        // stays at 3 in both cases.
        if (Contract::IsPending(globalResourceList.state) ||
            !Arrived(globalResourceList.state, &globalResourceStatus, 1))
            return false;
        [[fallthrough]];
    case 4:
        globalResourceStep = 4;
        soundList.Reset();
        for (uint32_t i = 0; i < 3; ++i)
        {
            soundListStatus[i] = 0;
            if (!soundList.AddBundle(SoundBundles[i].name, SoundBundles[i].table, &soundListStatus[i], 0))
                soundListStatus[i] = LoadStatusFailed;
        }
        // The three bundles travel in one list, so step 5 waits for the slowest of them.
        soundList.Submit();
        globalResourceStep = 5;
        [[fallthrough]];
    case 5:
        if (Contract::IsPending(soundList.state) || !Arrived(soundList.state, soundListStatus, 3))
            return false;
        [[fallthrough]];
    default:
        globalResourceStep = 9;
        return true;
    }
}

// Returns true once the old world's resources are gone. The steps do not run in number order: 0
// leads to 2, which submits the unload, then 1 waits for it and 4 means finished.
bool WorldModule::UnloadForReload()
{
    switch (reloadUnloadStep)
    {
    case 0:
        if (worldName == nullptr)
        {
            reloadUnloadStep = 4;
            return true;
        }
        [[fallthrough]];
    case 2:
    {
        reloadUnloadStep = 2;
        // Zone loads under way have to land before anything is unloaded. Phase 3 does not set a
        // focus until the unload is over, so streaming is moved along from here.
        if (!zoneStreamer.AreAllRequestsLoaded())
        {
            UpdateZoneStreaming();
            return false;
        }
        if (!visibility.Unload())
            return false;
        char name[kNameBytes];
        FormatToBuffer(name, sizeof name, GlobalResourcesFormat, worldName);
        globalUnloadList.ResetAndAddBundle(name, 1, nullptr);
        globalUnloadList.Submit();
        // Step 1 is read on the next call, so an unload takes at least two calls even if it
        // finishes at once.
        reloadUnloadStep = 1;
        return false;
    }
    case 1:
        // Only the end of the request matters here; no status was asked for, so a failed unload
        // also moves on.
        if (Contract::IsPending(globalUnloadList.state))
            return false;
        reloadUnloadStep = 4;
        return true;
    default:
        return true;
    }
}

bool WorldModule::IsWorldReady() const
{
    // Phases 3 and 4 are a reload, when state is still kRunning but the resources are on their way
    // out or back in.
    return state == kRunning && worldName != nullptr && zoneStreamer.AreAllRequestsLoaded() &&
           streamPhase != 3 && streamPhase != 4;
}

// --- Commands -----------------------------------------------------------------------------------

void WorldModule::ProcessCommands()
{
    ModuleCommandBuffer* inbox = Directory().GetInbox(InboxSlot::World);
    ModuleHandle* handle = Directory().GetHandle(HandleSlot::World);
    if (inbox == nullptr)
        return;
    // Drain needs a flags byte it can refer to, so this local serves when the world has no handle.
    uint8_t unusedFlags = 0;
    inbox->Drain(handle != nullptr ? handle->flags : unusedFlags,
                 [this](uint32_t id, const void* data, uint32_t size) { RunCommand(id, data, size); });
}

// An entity made by command with a collision kind gets its body at once: a dynamic kind (a thrown
// prop, a spike strip) wakes in the vehicle world in the next update. No model bounds are read,
// so the scene's volume is a 1 m box keyed by the entity's own key; the vehicle world gives the
// body its real shape.
void WorldModule::AddCommandBody(WorldEntity& e, uint32_t collisionKind, ModuleCommandBuffer* scene)
{
    const EntityIdBlock* block = pools.GetWorldBlock();
    if (block == nullptr || e.key == 0)
        return;
    VolumeImage box{};
    VolumeHandle{&box.volume}.SetBoxExtents(kCommandBodyHalfExtent, kCommandBodyHalfExtent, kCommandBodyHalfExtent);
    // Bodies are numbered by the entity's place in the world block, not by its id: with a first id
    // of 100, entity 103 has body 3. RunCommand uses the same difference to force or remove a
    // body.
    bodies.AddBody(scene, &e, e.id - block->firstId, collisionKind, 0, e.key, box);
}

// Carries out one drained command. A command that carries data is converted first and skipped when
// the conversion gives null, so a bad record changes nothing.
void WorldModule::RunCommand(uint32_t id, const void* data, uint32_t size)
{
    if (id < kWorldFirstExecuted || id > kWorldLastExecuted)
        return;
    switch (id)
    {
    case kWorldCreateEntity:
        if (const auto* c = CommandAs<WorldCreateEntityCommand>(data, size); c != nullptr)
        {
            ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
            PostingMark posting(scene);
            WorldEntity* e = pools.CreateWorldEntity(*c, scene);
            // Creation can fail and return null, and a collision kind of 0 asks for an entity
            // without a body.
            if (e != nullptr && c->collisionKind != 0)
                AddCommandBody(*e, c->collisionKind, scene);
        }
        break;
    case kWorldDestroyEntity:
        if (const auto* c = CommandAs<WorldDestroyEntityCommand>(data, size); c != nullptr)
        {
            ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
            PostingMark posting(scene);
            // The body goes before the entity, because its number is worked out from the entity's
            // id, which can no longer be looked up once the entity is destroyed.
            if (const WorldEntity* e = pools.FindWorldEntity(c->key); e != nullptr && pools.GetWorldBlock() != nullptr)
                bodies.RemoveBody(scene, Directory().GetInbox(InboxSlot::VehicleWorld), &vehicleBodies,
                                  e->id - pools.GetWorldBlock()->firstId);
            pools.DestroyWorldEntity(c->key, scene);
        }
        break;
    case kWorldMoveEntity:
        if (const auto* c = CommandAs<WorldMoveEntityCommand>(data, size); c != nullptr)
        {
            ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
            PostingMark posting(scene);
            pools.MoveWorldEntity(c->key, c->transform, scene);
        }
        break;
    case kWorldActivateComponents:
        if (const auto* c = CommandAs<WorldComponentsCommand>(data, size); c != nullptr)
            pools.ActivateComponentsByKey(c->key, c->typeWord);
        break;
    case kWorldForceBody:
        if (const auto* c = CommandAs<WorldForceBodyCommand>(data, size); c != nullptr)
            if (const WorldEntity* e = pools.FindWorldEntity(c->key); e != nullptr)
                bodies.Force(e->id - pools.GetWorldBlock()->firstId);
        break;
    case kWorldRebuildZoneEntities:
    {
        // This command holds no data; the mark covers the whole rebuild.
        PostingMark posting(Directory().GetInbox(InboxSlot::SceneCommands));
        RebuildZoneEntities();
        break;
    }
    case kWorldDeactivateComponents:
        if (const auto* c = CommandAs<WorldComponentsCommand>(data, size); c != nullptr)
            pools.DeactivateComponentsByKey(c->key, c->typeWord);
        break;
    case kWorldFixedFocus:
        // Ignored during a reload: a changed streamPhase would leave the reload half done, with
        // resources unloaded and not yet loaded again.
        if (const auto* c = CommandAs<WorldFixedFocusCommand>(data, size);
            c != nullptr && streamPhase != 3 && streamPhase != 4)
        {
            focusPosition = c->position;
            focusDirection = c->direction;
            streamPhase = 1;
        }
        break;
    case kWorldCameraFocus:
        // Keeps out of a reload for the same reason as the fixed focus.
        if (streamPhase != 3 && streamPhase != 4)
            streamPhase = 2;
        break;
    case kWorldReload:
        // A second reload during the first is dropped. Otherwise 3 or 4 would be saved as the
        // phase to return to, and the reload would never end.
        if (streamPhase != 3 && streamPhase != 4)
        {
            // Phase 3 waits for the voices to be idle before it unloads, so they are told to stop
            // now.
            voicePool.StopAll();
            chevrons.state = 0;
            savedStreamPhase = streamPhase;
            streamPhase = 3;
            globalResourceStep = 9;
            // Takes UnloadForReload off its resting step, so that phase 3 really unloads.
            reloadUnloadStep = 0;
        }
        break;
    case kWorldSetName:
        if (const auto* c = CommandAs<WorldSetNameCommand>(data, size); c != nullptr)
        {
            // Every world file name is made from this text: refuse one that would be cut short
            // or would reach outside the data folder.
            if (c->name != nullptr && !IsUsableWorldName(c->name))
                break;
            // The pointer is kept, not the text, so the sender's string has to live as long as the
            // world uses it. Null is accepted and means no world.
            worldName = c->name;
            // Streaming in Update stops until Prepare has run through its steps again and set
            // kRunning.
            state = 0;
        }
        break;
    case kWorldStopVoices:
        voicePool.StopAll();
        break;
    case kWorldAddChevron:
        if (const auto* c = CommandAs<WorldAddChevronCommand>(data, size); c != nullptr)
            chevrons.AddRecord(c->record);
        break;
    case kWorldRemoveChevrons:
        if (const auto* c = CommandAs<WorldRemoveChevronsCommand>(data, size); c != nullptr)
            chevrons.RemoveKind(c->kind);
        break;
    case kWorldChevronShaderVectors:
        if (const auto* c = CommandAs<WorldChevronShaderVectorsCommand>(data, size); c != nullptr)
            chevrons.SetShaderVectors(c->vectors[0], c->vectors[1]);
        break;
    case kWorldSetTimeOfDay:
        if (const auto* c = CommandAs<WorldSetTimeOfDayCommand>(data, size); c != nullptr)
            modelLibrary.alternateEnabled = c->flag;
        break;
    default:
        // 10, 17 and 18 do nothing.
        break;
    }
}

// --- Update steps -------------------------------------------------------------------------------

void WorldModule::SetStreamingFocus(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction)
{
    // The callers for phases 1, 3 and 4 pass these same members, so the assignment then changes
    // nothing; for the camera it keeps the last focus for a later reload.
    focusPosition = position;
    focusDirection = direction;
    ++focusSteps;
    // The selection comes first because it fills requestList with the zones for the new focus;
    // streaming is updated after that.
    visibility.SelectZones(0, position, direction, requestList.cellIndex, requestList);
    visibility.AfterSelection();
    UpdateZoneStreaming();
}

void WorldModule::BeginStep()
{
    // Update does not clear this list itself, so it gathers placements from one BeginStep to the
    // next.
    streamedInPlacements.Clear();
}

void WorldModule::Update()
{
    ModuleCallLog::Record(ModuleName, "Update");
    // The drain marks the handle and the inbox while it reads; the step keeps them after it.
    ProcessCommands();
    OwnMarks marks;
    GameClock* clock = SimClock();
    SystemModule* system = ModuleBehind<SystemModule>(HandleSlot::System);
    // Tested after the commands have run, so the inbox is emptied even while the game is paused.
    const bool running = clock != nullptr && clock->running != 0;
    // While a world loads the clock stands under the loading pause reason and the world keeps
    // streaming; any other pause holds the step.
    if (!running && (system == nullptr || !system->IsPausedFor(SystemModule::kLoadingPauseReason)))
        return;

    if (worldName != nullptr && state == kRunning)
    {
        switch (streamPhase)
        {
        case 1:
            // Repeated on each update although the focus stands still, because this call is also
            // what moves the zone loads along.
            SetStreamingFocus(focusPosition, focusDirection);
            break;
        case 2:
        {
            CameraEntityModuleState* camera =
                static_cast<CameraEntityModuleState*>(Directory().GetHandleSlot(HandleSlot::CameraEntity));
            // Without a camera the focus keeps its last value and zone streaming is not updated in
            // this step.
            if (camera != nullptr && camera->module != nullptr)
                SetStreamingFocus(*camera->GetCameraPosition(), *camera->GetCameraDirection());
            break;
        }
        case 3:
            // The order matters: the unload is not started until the voices are idle, and both are
            // asked again on each update.
            if (!voicePool.AreAllVoicesIdle() || !UnloadForReload())
                break;
            streamPhase = 4;
            SetStreamingFocus(focusPosition, focusDirection);
            // Sends LoadGlobalResources back to its start. The fall through makes the first call
            // in this same update.
            globalResourceStep = 0;
            [[fallthrough]];
        case 4:
            if (LoadGlobalResources())
            {
                SetStreamingFocus(focusPosition, focusDirection);
                // Goes back to the focus source from before the reload: a saved 2 follows the
                // camera again.
                streamPhase = savedStreamPhase;
            }
            break;
        default:
            break;
        }
    }

    {
        // The block ends the mark right after the chevrons, before the later blocks set marks of
        // their own.
        PostingMark scene(Directory().GetInbox(InboxSlot::SceneCommands));
        if (GetGlobalResourcesReady())
            chevrons.UpdateCollision(&modelLibrary);
    }

    float step = 0.0f;
    if (running)
    {
        // The times are subtracted as whole microseconds before the division, so a clock that has
        // run for hours loses no precision: 16,667 us gives 0.016667 s.
        step = float(double(clock->timeUs - lastSimTime) / 1000000.0);
        // Moves only while the clock runs; under the loading pause the step stays 0.
        lastSimTime = clock->timeUs;
    }
    lastEntityStep = step;
    // World entities advance only on the drawn sub-step, with the time since the last one.
    GraphicsModule* graphics = ModuleBehind<GraphicsModule>(HandleSlot::Graphics);
    if (graphics != nullptr && graphics->IsClockPaused())
    {
        ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
        PostingMark posting(scene);
        pools.AdvanceEntities(step, scene);
    }
    if (VehicleWorldModule* vehicles = ModuleBehind<VehicleWorldModule>(HandleSlot::VehicleWorld))
    {
        KoMathVPU::Vector4 velocities[VehicleSimWorld::kEntryCount];
        // Fills the local array that the contact delivery on the next line reads, so the two calls
        // cannot change places.
        GatherEntryVelocities(*vehicles, velocities);
        DeliverVehicleContacts(pools, vehicles->simWorld, vehicles->contactLists, velocities);
    }
    {
        ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
        PostingMark posting(scene);
        // Lights follow the clock's scale, while entities above get the plain step: a step of 0.02
        // at half speed gives 0.02 to the entities and 0.01 to the lights. Under the loading pause
        // lights are still updated, with a step of 0.
        pools.UpdateLights(step * (clock != nullptr ? clock->scale : 1.0f), scene);
    }
}

void WorldModule::UpdateBodies()
{
    ModuleCallLog::Record(ModuleName, "UpdateBodies");
    // The pairs the scene generated last; without a published scene only held, forced and
    // dynamic bodies wake.
    const VX::Scene::ScenePair* pairs = sceneOutput != nullptr ? sceneOutput->pairs.entries : nullptr;
    // Goes with the null pairs above: no scene output gives a count of 0, so the null pointer is
    // not walked.
    const uint32_t pairCount = sceneOutput != nullptr ? sceneOutput->pairs.count : 0;
    if (const VehicleWorldModule* vehicles = ModuleBehind<VehicleWorldModule>(HandleSlot::VehicleWorld))
        FillWorldBodyVehicleView(*vehicles, pools, vehicleBodies);
    bodies.Update(pairs, pairCount, Directory().GetInbox(InboxSlot::VehicleWorld), &vehicleBodies);
}

void WorldModule::PostUpdate()
{
    ModuleCallLog::Record(ModuleName, "PostUpdate");
    GameClock* clock = SimClock();
    const bool running = clock != nullptr && clock->running != 0;
    {
        ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
        PostingMark posting(scene);
        if (running)
        {
            // What the vehicle world made of the bodies it took this sub-step.
            if (const VehicleWorldModule* vehicles = ModuleBehind<VehicleWorldModule>(HandleSlot::VehicleWorld))
                FillWorldBodyVehicleView(*vehicles, pools, vehicleBodies);
            // Uses the clock's own step and scale, not the time measured in Update: 0.02 at a
            // scale of 0.5 gives 0.01, repeated in four lanes for the vector maths.
            const float scaled = clock->step * clock->scale;
            bodies.Simulate(scene, Directory().GetInbox(InboxSlot::VehicleWorld), &vehicleBodies,
                            KoMathVPU::Vector4{scaled, scaled, scaled, scaled});
        }
    }
    // Runs in a pause as well, and before the voice pool, so that changes to the reserved voices
    // are in place when the pool is updated.
    UpdateEntitySounds();
    if (const AudioModule* audio = ModuleBehind<AudioModule>(HandleSlot::Audio))
        voicePool.Update(audio->Graph(), audio->GetVoiceMuteList(), !running);
}

void WorldModule::UpdateEntitySounds()
{
    const AudioModule* audio = ModuleBehind<AudioModule>(HandleSlot::Audio);
    // With no audio module the listener is put at the origin, and the entity sounds are still
    // updated.
    const KoMathVPU::Vector4 listener =
        audio != nullptr ? audio->GetListenerPosition() : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    entitySounds.Update(pools, reservedVoices, listener);
}

bool WorldModule::Shutdown()
{
    ModuleCallLog::Record(ModuleName, "Shutdown");
    // UnloadForReload asks the same call repeatedly until it is true, so false here means that the
    // unload is not finished and Shutdown has to be called again.
    return visibility.Unload();
}

void WorldModule::Release()
{
    ModuleCallLog::Record(ModuleName, "Release");
    groundcover.Release();
    visibility.Release();
}

// --- Lights -------------------------------------------------------------------------------------

WorldLightSlot* WorldModule::CreateAttachedLight(uint32_t key, const DovResource::THandle& definition,
                                                 const KoMathVPU::Matrix44& local,
                                                 const KoMathVPU::Matrix44& parentTransform,
                                                 uint16_t parentKey)
{
    return pools.lights.CreateAttachedLight(key, definition, local, parentTransform, parentKey);
}

WorldLightSlot* WorldModule::AddAttachedLight(ModuleHandle* handle, uint32_t key,
                                              const DovResource::THandle& definition,
                                              const KoMathVPU::Matrix44& local,
                                              const KoMathVPU::Matrix44& parentTransform, uint16_t parentKey)
{
    // Meant for callers that hold only the world's handle: a missing handle or module gives null,
    // the same as no light, so the result has to be tested.
    if (handle == nullptr || handle->module == nullptr)
        return nullptr;
    return handle->Module<WorldModule>()->CreateAttachedLight(key, definition, local, parentTransform,
                                                              parentKey);
}

bool WorldModule::ReleaseLight(uint32_t key)
{
    ModuleCommandBuffer* scene = Directory().GetInbox(InboxSlot::SceneCommands);
    // The mark has to stay until ReleaseLight returns, because that call is given the scene inbox.
    // Creating a light above takes no inbox and so needs no mark.
    PostingMark posting(scene);
    return pools.lights.ReleaseLight(key, scene);
}

bool WorldModule::RemoveAttachedLight(ModuleHandle* handle, uint32_t key)
{
    // False when there is no world module to ask; otherwise the answer is that of ReleaseLight.
    if (handle == nullptr || handle->module == nullptr)
        return false;
    return handle->Module<WorldModule>()->ReleaseLight(key);
}

// --- Streaming interface ------------------------------------------------------------------------

namespace
{
// Looked up afresh on each call instead of being kept, so the streaming interface follows the
// directory if the module comes or goes.
WorldModule* PublishedWorld()
{
    return ModuleBehind<WorldModule>(HandleSlot::World);
}
} // namespace

bool WorldStreamingInterface::IsWorldReady()
{
    const WorldModule* world = PublishedWorld();
    // A world that does not exist counts as not ready, so callers can ask at any time.
    return world != nullptr && world->IsWorldReady();
}

bool WorldStreamingInterface::IsPositionStreamedIn(const KoMathVPU::Vector4& position,
                                                   const KoMathVPU::Vector4& radius)
{
    WorldModule* world = PublishedWorld();
    // The same rule for a position: without a world the answer is false, and the query itself is
    // not made.
    return world != nullptr && world->IsPositionStreamedInAt(position, radius);
}
