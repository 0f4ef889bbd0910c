/*
 * Carries one TrafficSystem through its lifecycle and its frame steps, with the state kept in that
 * system. Prepare and Shutdown move lifecycleState and shutdownState, while the frame steps act on
 * loadState and phase. A start crosses two steps: UpdateEarly raises spawnStep to 1, then
 * UpdateLate takes it to 2 and into the running phase. A stop is worked off by RunStopSteps over
 * several frames until the reset returns the phase to waiting. Other modules are looked up in the
 * directory at each use, and a missing one is tolerated.
 */
#include "traffic/traffic_module.h"

#include <cfloat>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"

using namespace TrafficLimits;

namespace
{
// Null when the slot has no handle, so callers need just one null test. The caller must pair T
// with the slot it names.
template <class T> T* TrafficModuleBehind(HandleSlot slot)
{
    const ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

// A missing system module counts as a stopped clock, which keeps the simulation passes from
// running.
bool SimClockRunning()
{
    SystemModule* system = TrafficModuleBehind<SystemModule>(HandleSlot::System);
    return system != nullptr && system->GetSimClock()->running != 0;
}
} // namespace

void TrafficModule::Initialise()
{
    ModuleCallLog::Record(kModuleName, "Initialise");
    TrafficSystem& s = system;
    s.lifecycleState = 0;
    // 3 is the shut-down state: a Shutdown before any Prepare then skips the network stop and the
    // slot mask.
    s.shutdownState = 3;
    s.loadState = 0;
    s.batchCount = kBatches;
    s.trafficEnabled = 1;
    s.localRaceCar = -1;
    s.startZonesValid = 0;
    for (uint16_t& zone : s.startZones)
        zone = TrafficSystem::kNoZone;
    s.SetDefaults();
    s.modelStreamer.Initialise();
    s.fuzzy.Initialise(&s.driverParams);

    // One block of 409 ids; entity i is first id + i.
    EntityTable& table = GetEntityTable();
    // Without a block the first id falls back to 0 and the entities are still constructed, with
    // ids 0 to 408, but none is registered.
    s.entityIds = table.TakeIdBlock(kEntityCount);
    s.firstEntityId = s.entityIds != nullptr ? s.entityIds->firstId : 0;
    if (s.entityIds != nullptr)
        table.BeginRegistration(s.entityIds);
    for (uint32_t i = 0; i < kEntityCount; ++i)
    {
        // The id is set before Register, which is handed nothing but the entity.
        s.entities[i].Construct(kTrafficEntityType, s.firstEntityId + i);
        if (s.entityIds != nullptr)
            table.Register(&s.entities[i]);
    }
    if (s.entityIds != nullptr)
        table.EndRegistration();

    s.netSync.Construct(&s);
    s.voicePool.InitForBank(kVoiceBank);
    for (uint32_t i = 0; i < kVoices; ++i)
    {
        s.voices[i].Reset();
        s.voicePointers[i] = &s.voices[i];
    }
    ResetVoiceSlots();
    // Comes after the members above are set up and leaves the phase at waiting to spawn.
    s.Reset();
}

// Marks every slot free: handle 0 means no voice, and kRecords is one past the last vehicle index,
// so it matches no vehicle.
void TrafficModule::ResetVoiceSlots()
{
    for (TrafficVoiceSlot& slot : system.voiceSlots)
        slot = {FLT_MAX, 0, kRecords, 2};
}

bool TrafficModule::Prepare()
{
    TrafficSystem& s = system;
    ModuleCallLog::Record(kModuleName, "Prepare", s.lifecycleState);
    // The cases fall through, so one call gets as far as it can. A wait returns false with the
    // state unchanged, and the next call resumes at that case without repeating the earlier ones.
    switch (s.lifecycleState)
    {
    case 0:
        s.physicsSlotMask = 0;
        s.lifecycleState = 1;
        [[fallthrough]];
    case 1:
        if (!s.netSync.StartUp())
            return false;
        s.lifecycleState = 2;
        [[fallthrough]];
    case 2:
    {
        s.voicePool.SetVoices(s.voicePointers, kVoices, true);
        if (ModuleCommandBuffer* audio = GetModuleDirectory().GetInbox(InboxSlot::Audio))
        {
            // Holds the inbox's posting bit for this scope and lets it go at the closing brace,
            // after the post.
            InboxPostingMark posting(&audio->flags);
            AudioModule::PostRegisterVoiceSet(*audio, kVoiceType, 0, s.voicePool.voiceSetId, kVoices, kVoiceSetName);
        }
        s.lifecycleState = 3;
    }
        [[fallthrough]];
    case 3:
    {
        // State 3 is polled on each call until the bank is in. The voice set was posted in state
        // 2, so waiting here does not post it again.
        const AudioModule* audio = TrafficModuleBehind<AudioModule>(HandleSlot::Audio);
        if (audio == nullptr || !s.voicePool.IsBankLoaded(audio->Graph()))
            return false;
    }
        s.lifecycleState = 4;
        [[fallthrough]];
    case 4:
        ResetVoiceSlots();
        s.lifecycleState = 5;
        [[fallthrough]];
    // A repeated call while running lands here too and merely confirms the state. Clearing
    // shutdownState makes the next Shutdown do its full work.
    case 5:
    case 6:
        s.shutdownState = 0;
        s.lifecycleState = kRunningState;
        return true;
    default:
        return false;
    }
}

// Does only what is still outstanding: from 0 or 1 it stops the network side and clears the slot
// mask, from 2 it clears the mask alone, and from 3 it goes straight to the voices.
bool TrafficModule::Shutdown()
{
    TrafficSystem& s = system;
    ModuleCallLog::Record(kModuleName, "Shutdown", s.shutdownState);
    if (s.shutdownState > 3)
        return false;
    if (s.shutdownState < 3)
    {
        // From 2 the network side was already put back.
        if (s.shutdownState < 2)
            s.netSync.Stop();
        s.physicsSlotMask = 0;
        s.shutdownState = 3;
    }
    for (TrafficVoiceSlot& slot : s.voiceSlots)
        if (slot.voiceHandle != 0)
        {
            // The stop needs the handle, so it must come before the slot is overwritten.
            s.voicePool.Stop(slot.voiceHandle);
            slot = {FLT_MAX, 0, kRecords, 2};
        }
    // Sends the next Prepare through all its states again.
    s.lifecycleState = 0;
    return true;
}

void TrafficModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    system.netSync.Release();
}

void TrafficModule::UpdateEarly()
{
    ModuleCallLog::Record(kModuleName, "UpdateEarly");
    TrafficSystem& s = system;
    if (links.worldStarted == nullptr || *links.worldStarted == 0)
        return;
    // The road data's block may have moved since the last frame: its address comes from its handle.
    if (s.loadState > 1 && s.loadState != TrafficSystem::kRefused && !s.dataHandle.IsNull())
        s.FollowData();
    // Without loaded data, waiting traffic does nothing but load. Traffic in a later phase goes on
    // to the switch below, so that a stop can still be completed.
    if (s.loadState != TrafficSystem::kLoaded)
    {
        s.StopRunning();
        if (s.phase == TrafficSystem::kWaitingToSpawn)
        {
            s.LoadData();
            return;
        }
    }
    const bool running = SimClockRunning();
    // These lists hold one frame's changes, so they are emptied before the phase work.
    s.zonesAdded.count = s.zonesRemoved.count = 0;
    switch (s.phase)
    {
    case TrafficSystem::kWaitingToSpawn:
        if (s.trafficEnabled != 0 && s.spawnStep == 0)
        {
            const GameLogicModuleState* logic =
                static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
            const RaceCarModule* cars = TrafficModuleBehind<RaceCarModule>(HandleSlot::RaceCar);
            const int32_t car = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
            // With a density of zero or less the spawn wait ends without a car; otherwise the
            // local player's car must be active.
            if (s.densityInEffect <= 0.0f || (cars != nullptr && cars->IsCarActive(car)))
                s.spawnStep = 1;
        }
        break;
    case TrafficSystem::kRunning:
        s.netSync.Receive();
        // Only hold 1 means held; 0 and -1 both let the traffic move.
        if (s.hold != 1 && running)
        {
            s.UpdateTimeStep();
            s.RetireVehicles();
            s.RegisterSceneSpheres();
            s.UpdatePromotion();
            s.CreateSceneBodies();
        }
        else
        {
            // Held traffic or a stopped clock gets a zero time step, so no stale step from the
            // last moving frame is left behind. Scene bodies are still created.
            s.dt = 0.0f;
            s.timeScale = 0.0f;
            s.dtBroadcast = {0.0f, 0.0f, 0.0f, 0.0f};
            s.CreateSceneBodies();
        }
        break;
    case TrafficSystem::kStopping:
        // RunStopSteps reaches step 1 in UpdateLate, so this first runs in the frame after the
        // release.
        if (s.stopStep == 1)
            s.RetireVehicles();
        break;
    default:
        break;
    }
}

void TrafficModule::UpdateCamera()
{
    ModuleCallLog::Record(kModuleName, "UpdateCamera");
    if (!IsLoadedOrPastSpawning())
        return;
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    // Without a camera the last matrix stays, and UpdateLate keeps using its position for the
    // voices.
    if (camera != nullptr && camera->module != nullptr)
        system.cameraMatrix = camera->GetModule()->mainCamera.renderCamera.cameraToWorld;
}

void TrafficModule::UpdatePhysics()
{
    ModuleCallLog::Record(kModuleName, "UpdatePhysics");
    TrafficSystem& s = system;
    if (!IsLoadedOrPastSpawning())
        return;
    // Crash records are applied in every phase that gets past the guard, even with the clock
    // stopped.
    s.netSync.ApplyCrashRecords();
    if (s.phase == TrafficSystem::kRunning)
    {
        if (SimClockRunning())
            s.UpdateVehicleWorldSide();
        // Emptied even when the clock stands still, but after the vehicle-world update when that
        // runs.
        s.releasedPhysical.count = 0;
    }
    else if (s.phase == TrafficSystem::kStopping && s.stopStep == 1)
        s.releasedPhysical.count = 0;
}

void TrafficModule::UpdateLate()
{
    ModuleCallLog::Record(kModuleName, "UpdateLate");
    TrafficSystem& s = system;
    if (!IsLoadedOrPastSpawning())
        return;
    // 1.
    if (ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::Traffic))
        s.ProcessCommands(*inbox);
    // 2.
    s.UpdateModelStreaming(WatchedRaceCar());
    s.UpdateDensityFactor();
    // 3. Held traffic stays.
    if ((s.trafficEnabled == 0 || s.localRaceCar < 0) && s.hold != 1)
        s.StopRunning();
    // 4.
    if (s.phase == TrafficSystem::kWaitingToSpawn)
    {
        // Step 1 repeats each frame until a local car is known. RefreshLocalCar runs at the end of
        // this method, so a car first found in this frame is used in the next.
        if (s.spawnStep == 1)
        {
            TrafficZoneList arrived;
            s.BuildZoneSets(arrived);
            if (s.localRaceCar >= 0)
            {
                // The first placement populates every zone that arrived.
                s.UpdateSpawnEmitters(arrived);
                s.UpdateModelStreaming(WatchedRaceCar());
                s.SenseDrivers(0, kDrivers);
                s.spawnStep = 2;
            }
        }
        else if (s.spawnStep == 2)
            s.EnterRunning();
    }
    // 5.
    else if (s.phase == TrafficSystem::kRunning)
    {
        // Vehicles the world has removed are released before the remaining ones are synchronised
        // from it.
        s.ReleaseVehiclesRemovedByWorld();
        s.SyncFromVehicleWorld();
        if (s.hold != 1 && SimClockRunning())
        {
            s.RunMainUpdate(s.slowTick != 0);
            s.UpdateSceneRegistrations();
            s.UpdateEntities();
            s.UpdateTyreEffects();
            s.UpdateVoices();
        }
        // From here on the work is also done for held traffic and under a stopped clock.
        s.ApplyNewlyPhysical();
        s.netSync.Update(s.phase == TrafficSystem::kRunning);
        s.frameReleases[0].count = s.frameReleases[1].count = 0;
        s.ApplyZoneChanges();
    }
    // 6.
    else if (s.phase == TrafficSystem::kStopping)
        RunStopSteps();
    // 7. - 9.
    RefreshLocalCar();
    // Row 3 of the camera matrix is its position, used as the listener's place.
    const auto* camera = &s.cameraMatrix.rows[3];
    if (const AudioModule* audio = TrafficModuleBehind<AudioModule>(HandleSlot::Audio))
        s.voicePool.UpdateVoices(audio->Graph(), audio->GetVoiceMuteList(), *camera, kAudibleVoices, false);
    s.netSync.Send();
}

// One call can pass through several steps. With nothing alive it goes from 0 to 2 at once and also
// takes the first count: 3 becomes 2, the next calls give 1 and 0, and the one after that resets.
void TrafficModule::RunStopSteps()
{
    TrafficSystem& s = system;
    if (s.stopStep == 0)
    {
        s.voicePool.StopAll();
        s.ReleaseVehiclesRemovedByWorld();
        s.SyncFromVehicleWorld();
        s.ReleaseEverything();
        s.stopStep = 1;
    }
    if (s.stopStep == 0 || s.stopStep == 1)
    {
        s.frameReleases[0].count = s.frameReleases[1].count = 0;
        // Until the all clear is set the stop stays at step 1 and asks again next frame.
        if (s.allClear != 0)
        {
            s.restartCountdown = TrafficSystem::kRestartCountdown;
            s.stopStep = 2;
        }
    }
    // The countdown starts in the frame that armed it; the reset comes once it is spent.
    if (s.stopStep == 2)
    {
        if (s.restartCountdown > 0)
            --s.restartCountdown;
        else
            s.Reset();
    }
}

// Without an active car only the index becomes -1; the position and forward axis keep their last
// values. The spawn and stop checks in UpdateLate therefore see the result one frame later.
void TrafficModule::RefreshLocalCar()
{
    TrafficSystem& s = system;
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    const RaceCarModule* cars = TrafficModuleBehind<RaceCarModule>(HandleSlot::RaceCar);
    const int32_t car = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    if (cars == nullptr || !cars->IsCarActive(car))
    {
        s.localRaceCar = -1;
        return;
    }
    s.localRaceCar = car;
    cars->GetCarPosition(s.localCarPosition, car);
    cars->GetCarForwardAxis(s.localCarForward, car);
}

// Unlike RefreshLocalCar this does not ask whether the car is active.
int32_t TrafficModule::WatchedRaceCar() const
{
    const auto* logic =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    if (logic == nullptr)
        return -1;
    // The camera's competitor (the local one when the camera follows none).
    const CompetitorsManager* competitors = logic->Competitors();
    const Competitor* followed = competitors != nullptr ? competitors->GetCameraTarget() : nullptr;
    return followed != nullptr ? followed->car : logic->GetLocalPlayerRaceCarIndex();
}

void TrafficModule::MarkVisibleModels(const VisibleEntityList* list)
{
    ModuleCallLog::Record(kModuleName, "MarkVisibleModels", list != nullptr);
    if (list == nullptr)
        return;
    // The count is capped so that the loop cannot read past the id array.
    const uint32_t count = list->count < VisibleEntityList::kCapacity ? list->count : VisibleEntityList::kCapacity;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The subtraction is unsigned: an id below the first wraps to a huge number, so the one
        // comparison rejects ids on both sides. First id + 409 gives 409 and is rejected as well.
        const uint32_t record = list->ids[i] - system.firstEntityId;
        if (record >= kRecords)
            continue;
        const uint8_t model = system.vehicles[record].model;
        if (model < kModels)
        {
            // Only the top bit is set and the others are kept: 5 becomes 0x8000000000000005.
            system.modelVisibleWords[model] |= uint64_t(1) << 63;
            // The streamer keeps a model seen lately for 64 frames.
            system.modelStreamer.usageWords[model] |= TrafficModelStreamer::kSeenBit;
        }
    }
}
