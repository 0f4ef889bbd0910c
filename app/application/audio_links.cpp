/*
 * Gives the audio module its view of the rest of the game through plain function pointers, and
 * fills the mixing graph's table of voice pools. Each reader looks its module up in the module
 * directory at the moment it is called and falls back to null, zero or false when the module is
 * absent. Nothing about the owners is cached, so the links can be installed before the modules
 * exist.
 */
#include "app/application/audio_links.h"

#include "app/memory/allocator_table.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "audio/audio_module.h"
#include "audio/module/system_core.h"
#include "audio/module/voice_sets.h"
#include "camera/camera_entity_module.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_module.h"
#include "ui/runtime/ui_module.h"
#include "vehicle/vehicle_world_module.h"
#include "world/world_module.h"

namespace
{
// The memory layout's audio heap and the audio stream allocator.
constexpr uint32_t kAudioHeapId = 36;
constexpr uint32_t kAudioStreamAllocatorId = 37;

const SystemModule* AudioSystemModule()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

// This slot holds the camera state object itself, so it is read raw and cast, not unwrapped
// through a ModuleHandle as the other slots are.
const CameraEntityModuleState* AudioCamera()
{
    return static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
}

// On false the output matrix is left untouched, so the caller has to check the result before using
// it.
bool CameraMatrix(KoMathVPU::Matrix44* out)
{
    const CameraEntityModuleState* camera = AudioCamera();
    // The state can be registered while it has no module behind it, so both are tested.
    if (camera == nullptr || camera->GetModule() == nullptr)
        return false;
    *out = camera->GetModule()->mainCamera.renderCamera.cameraToWorld;
    return true;
}

bool IsInternalDrivingCam()
{
    const CameraEntityModuleState* camera = AudioCamera();
    return camera != nullptr && camera->IsInternalDrivingCam();
}

const GameClock* GameClockOf()
{
    const SystemModule* system = AudioSystemModule();
    return system != nullptr ? system->GetGameClock() : nullptr;
}

const GameClock* SimClockOf()
{
    const SystemModule* system = AudioSystemModule();
    return system != nullptr ? system->GetSimClock() : nullptr;
}

// The answer is the graphics module's paused-clock flag; without a graphics module it is false.
bool IsLastSubStep()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    const GraphicsModule* graphics = handle != nullptr ? handle->Module<GraphicsModule>() : nullptr;
    return graphics != nullptr && graphics->IsClockPaused();
}

const ConfigFile* SoundSettings()
{
    const SystemModule* system = AudioSystemModule();
    return system != nullptr ? system->GetGameConfig() : nullptr;
}

// A result of 0 can mean either the configured value or that no configuration is available.
uint32_t SpeakerSetup()
{
    const ConfigFile* config = SoundSettings();
    return config != nullptr ? uint32_t(config->speakerSetup) : 0;
}

// Any non-zero setting becomes 1.
uint8_t HighQualityFilters()
{
    const ConfigFile* config = SoundSettings();
    return config != nullptr && config->highQualityFilters != 0 ? 1 : 0;
}

// T has to be the module type registered in the given slot, as the slot alone decides which handle
// is used.
template <class T> T* AudioOwner(HandleSlot slot)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(slot);
    return handle != nullptr ? handle->Module<T>() : nullptr;
}

float ReverbExtra()
{
    const RaceCarModule* cars = AudioOwner<RaceCarModule>(HandleSlot::RaceCar);
    return cars != nullptr ? cars->GetIrReverbController().voiceStorage[0].blendValue : 0.0f;
}

// The audio system takes the heap as its allocator interface.
void* AudioHeap() { return static_cast<IAllocator*>(GetAllocatorTable().GetCoreAllocator(kAudioHeapId)); }
LinearArena* AudioStreamAllocator() { return GetAllocatorTable().GetLinearArena(kAudioStreamAllocatorId); }
} // namespace

void InstallAudioLinks(AudioModuleLinks& links)
{
    // Resetting first leaves every link not assigned below at its default; done later, it would
    // wipe the assignments.
    links = AudioModuleLinks();
    links.cameraMatrix = CameraMatrix;
    links.isInternalDrivingCam = IsInternalDrivingCam;
    links.gameClock = GameClockOf;
    links.simClock = SimClockOf;
    links.isLastSubStep = IsLastSubStep;
    links.speakerSetup = SpeakerSetup;
    links.highQualityFilters = HighQualityFilters;
    links.audioHeap = AudioHeap;
    links.streamAllocator = AudioStreamAllocator;
    links.createCore = CreateSystemMixCore;
    links.releaseCore = ReleaseSystemMixCore;
    links.reverbExtra = ReverbExtra;
}

// The table stores pointers and owns nothing, so it has to be rebuilt when an owner goes away.
void InstallVoicePools(AudioMixGraph& graph, VoicePool* helicopters)
{
    VoicePoolTable& table = graph.poolTable;
    table = VoicePoolTable{};
    // Set 0 means the pool has no voice set, and kSetCount itself is still a valid index. If two
    // pools carry the same id, the one put last wins.
    auto put = [&](VoicePool* pool) {
        if (pool != nullptr && pool->voiceSetId != 0 && pool->voiceSetId <= VoicePoolTable::kSetCount)
            table.pools[pool->voiceSetId] = pool;
    };
    // A missing owner just leaves its sets empty; the other owners are still bound.
    if (VehicleWorldModule* vehicles = AudioOwner<VehicleWorldModule>(HandleSlot::VehicleWorld))
        for (VoicePool& pool : vehicles->voicePools.pools)
            put(&pool);
    if (RaceCarModule* cars = AudioOwner<RaceCarModule>(HandleSlot::RaceCar))
    {
        put(cars->GetVoicePoolA());
        put(cars->GetVoicePoolB());
        put(cars->GetVoicePoolC());
        put(&cars->irReverb.pool);
    }
    if (WorldModule* world = AudioOwner<WorldModule>(HandleSlot::World))
        put(world->GetVoicePool());
    if (TrafficModule* traffic = AudioOwner<TrafficModule>(HandleSlot::Traffic))
        put(&traffic->system.voicePool);
    // May be null, in which case put ignores it.
    put(helicopters);
    if (UIModule* ui = AudioOwner<UIModule>(HandleSlot::UI))
        for (VoicePool& pool : ui->audio.groups)
            put(&pool);
}
