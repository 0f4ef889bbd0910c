/*
 * Gives world controllers their view of the rest of the game, and turns a type id into the
 * descriptor that builds a controller. A context getter takes the pointer set on the context if
 * there is one, and otherwise asks the owning module through the module directory on that call;
 * the audio settings have no such fallback. When neither source is there, the answer is a neutral
 * zero, false or null, so callers must accept those. The hour helpers let controllers limit
 * themselves to part of the day, including windows that cross midnight.
 */
#include "world/controllers/world_object_controller.h"

#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/weapon_data.h"
#include "effects/environment/environment_state.h"
#include "graphics/graphics_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"
#include "world/controllers/world_effect_controllers.h"
#include "world/controllers/world_motion_controllers.h"
#include "world/controllers/world_sound_controllers.h"
#include "world/controllers/world_switch_controllers.h"

// A table set on the context replaces the effect manager's table entirely; the two are never
// merged. With neither table the value is 0, the same as a value of zero.
float WorldControllerContext::GetValue(uint32_t objectId, uint32_t controllerId) const
{
    const WorldObjectValueTable* table = values;
    if (table == nullptr)
    {
        const auto* state = static_cast<const GameLogicModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        if (const WorldEffectManager* effects = state != nullptr ? state->GetWorldEffectManager() : nullptr)
            table = &effects->objectValues;
    }
    return table != nullptr ? table->Get(objectId, controllerId) : 0.0f;
}

float WorldControllerContext::GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const
{
    const EnvironmentState* state = environment;
    if (state == nullptr)
    {
        const ModuleHandle* graphics = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        // A handle can exist while its module pointer is null, so both are checked before the
        // module is used.
        if (graphics != nullptr && graphics->module != nullptr)
            state = graphics->Module<GraphicsModule>()->GetEnvironmentState();
    }
    return state != nullptr ? state->GetLightSwitchFactor(flags, lightId) : 0.0f;
}

float WorldControllerContext::GetTimeOfDay() const
{
    // The float is read on each call, so changing it moves the time for every controller sharing
    // the context.
    if (timeOfDay != nullptr)
        return *timeOfDay;
    const ModuleHandle* graphics = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    if (graphics != nullptr && graphics->module != nullptr)
        return graphics->Module<GraphicsModule>()->GetGameTimeOfDay();
    return 0.0f;
}

ModuleCommandBuffer* WorldControllerContext::GetSceneInbox() const
{
    return sceneInbox != nullptr ? sceneInbox : GetModuleDirectory().GetInbox(InboxSlot::SceneCommands);
}

const uint32_t* AudioSettingsFields::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Unnamed fields are skipped rather than ending the search, so a gap does not hide later
    // entries. With duplicate names the first one wins. The result points into this object's own
    // words and lives only as long as they do.
    for (const Field& f : fields)
        if (f.name != nullptr && std::strcmp(f.name, name) == 0)
            return f.words;
    return nullptr;
}

RaceCarRecord* WorldControllerContext::GetLocalPlayerCar() const
{
    if (localPlayerCar != nullptr)
        return localPlayerCar;
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    ModuleHandle* cars = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    // The index comes from game logic and the record from the race car module, so the lookup needs
    // both.
    if (state == nullptr || cars == nullptr || cars->module == nullptr)
        return nullptr;
    return cars->Module<RaceCarModule>()->GetCarRecord(state->GetLocalPlayerRaceCarIndex());
}

ModuleCommandBuffer* WorldControllerContext::GetRaceCarInbox() const
{
    return raceCarInbox != nullptr ? raceCarInbox : GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
}

const uint32_t* WorldControllerContext::FindAudioSetting(const char* name) const
{
    return audioSettings != nullptr ? audioSettings->Find(name) : nullptr;
}

bool WorldControllerContext::IsClockPaused() const
{
    return clockPaused != nullptr ? *clockPaused : VehicleControllers::IsClockPaused();
}

namespace
{
// Shared by the three sim clock getters so that they agree on which clock they read.
const GameClock* FindSimClock(const GameClock* own)
{
    if (own != nullptr)
        return own;
    ModuleHandle* system = GetModuleDirectory().GetHandle(HandleSlot::System);
    return system != nullptr && system->module != nullptr ? system->Module<SystemModule>()->GetSimClock()
                                                          : nullptr;
}
} // namespace

bool WorldControllerContext::IsSimClockStopped() const
{
    const GameClock* clock = FindSimClock(simClock);
    // Having no clock counts as stopped. The time getters answer 0 in that case, so only this
    // method separates an absent clock from one running at time zero.
    return clock == nullptr || clock->running == 0;
}

uint32_t WorldControllerContext::GetSimClockSeconds() const
{
    const GameClock* clock = FindSimClock(simClock);
    // Division in whole microseconds drops the fraction: 1,999,999 gives 1 second. Narrowing to 32
    // bits comes after the division.
    return clock != nullptr ? uint32_t(clock->timeUs / 1000000u) : 0u;
}

double WorldControllerContext::GetSimClockTime() const
{
    const GameClock* clock = FindSimClock(simClock);
    // Converting before dividing keeps the fraction: 1,500,000 microseconds give 1.5.
    return clock != nullptr ? double(clock->timeUs) / 1000000.0 : 0.0;
}

bool WorldControllerContext::AreLightsOn() const
{
    return lightsOn != nullptr ? *lightsOn : VehicleControllers::IsNight();
}

bool WorldControllerContext::GetCameraPosition(KoMathVPU::Vector4& out) const
{
    if (cameraPosition != nullptr)
    {
        out = *cameraPosition;
        return true;
    }
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandle(HandleSlot::CameraEntity));
    const KoMathVPU::Vector4* p = camera != nullptr ? camera->GetCameraPosition() : nullptr;
    // On false, out keeps whatever the caller had in it.
    if (p == nullptr)
        return false;
    out = *p;
    return true;
}

EffectEmitterTable* WorldControllerContext::GetEmitters() const
{
    return emitters != nullptr ? emitters : VehicleControllers::GetEmitters();
}

void WorldControllerContext::SetEmittersBusy(bool on) const
{
    // The busy mark goes with the shared emitters GetEmitters falls back to, so with a table of
    // its own the context leaves it alone.
    if (emitters == nullptr)
        VehicleControllers::SetEmittersBusy(on);
}

const WeaponData* WorldControllerContext::FindWeaponDataById(uint16_t id) const
{
    // An id not found in the context's own weapons is not looked up in game logic afterwards.
    if (weapons != nullptr)
        return weapons->FindWeaponDataById(id);
    const auto* state =
        static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->FindWeaponDataById(id) : nullptr;
}

RaceCarRecord* WorldControllerContext::FindActiveRaceCar(uint32_t entityId) const
{
    if (findActiveRaceCar != nullptr)
        return findActiveRaceCar(entityId);
    ModuleHandle* cars = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    if (cars == nullptr || cars->module == nullptr)
        return nullptr;
    RaceCarModule* module = cars->Module<RaceCarModule>();
    // The id is tested first, so only an active car's id is ever turned into a car index.
    if (!module->IsActiveCarEntityId(entityId))
        return nullptr;
    return module->GetCarRecord(module->EntityIdToCarIndex(entityId));
}

const float* WorldControllerContext::GetVehicleImpactThreshold() const
{
    return audioSettings != nullptr ? audioSettings->vehicleImpactThreshold : nullptr;
}

WorldObjectController::WorldObjectController(const ControllerInstanceRef& ref, WorldEntity* object,
                                             const WorldControllerContext* services)
    : owner(object), context(services)
{
    // The world owner member hides the base class's member of the same name. Both are set, so code
    // holding either type finds the same object.
    EntityController::owner = object;
    typeId = ref.typeId;
    controllerId = ref.controllerId;
}

uint32_t HourOfDay(float secondsOfDay)
{
    const float hours = std::floor(secondsOfDay / 3600.0f);
    // Negating the comparison also catches a value that is not a number, since every ordered
    // comparison with one is false.
    if (!(hours >= 0.0f))
        return 0;
    // 4294967040 is the largest float below 2^32. Converting a float that the integer cannot hold
    // is undefined, so larger values saturate instead.
    return hours < 4294967040.0f ? uint32_t(hours) : 0xFFFFFFFFu;
}

bool IsHourInWindow(float secondsOfDay, uint32_t startHour, uint32_t endHour)
{
    const uint32_t hour = HourOfDay(secondsOfDay);
    // Equal hours take this branch and give an empty window: no hour is both at least 5 and below
    // 5. A window from 0 to 24 holds the whole day.
    if (startHour <= endHour)
        return startHour <= hour && hour < endHour;
    // For 22 to 6, hour 23 passes the first test, hour 3 the second, and hour 6 neither.
    return hour >= startHour || hour < endHour;
}

namespace
{
template <class Class> ControllerType* Make()
{
    return new WorldControllerType<Class>();
}
} // namespace

// The caller owns the new descriptor. A further controller class needs its own case here, and two
// classes with the same id would not compile, as case labels must differ.
ControllerType* CreateWorldControllerType(uint32_t typeId)
{
    switch (typeId)
    {
    case RotatorController::kTypeId:
        return Make<RotatorController>();
    case SliderController::kTypeId:
        return Make<SliderController>();
    case ParameterSwitchController::kTypeId:
        return Make<ParameterSwitchController>();
    case LightColourController::kTypeId:
        return Make<LightColourController>();
    case MarkerController::kTypeId:
        return Make<MarkerController>();
    case QueryFlagsOnStartController::kTypeId:
        return Make<QueryFlagsOnStartController>();
    case QueryFlagsOffStartController::kTypeId:
        return Make<QueryFlagsOffStartController>();
    case PassBySoundController::kTypeId:
        return Make<PassBySoundController>();
    case SoundSourceRecord::kTypeId:
        return Make<SoundSourceRecord>();
    case SpotSoundController::kTypeId:
        return Make<SpotSoundController>();
    case AnimatedObjectController::kTypeId:
        return Make<AnimatedObjectController>();
    case PathFollowerController::kTypeId:
        return Make<PathFollowerController>();
    case BlinkingEffectController::kTypeId:
        return Make<BlinkingEffectController>();
    case TargetTrackingEffectController::kTypeId:
        return Make<TargetTrackingEffectController>();
    default:
        return nullptr;
    }
}
