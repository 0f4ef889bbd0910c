#include "world/controllers/world_object_controller.h"

#include <cstring>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/environment_state.h"
#include "graphics/graphics_module.h"
#include "racecar/race_car_module.h"
#include "world/controllers/world_motion_controllers.h"
#include "world/controllers/world_sound_controllers.h"
#include "world/controllers/world_switch_controllers.h"

float WorldControllerContext::GetValue(uint32_t objectId, uint32_t controllerId) const
{
    const WorldObjectValueTable* table = values;
    if (table == nullptr)
    {
        const auto* state = static_cast<const GameLogicModuleState*>(
            GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
        if (state != nullptr && state->module != nullptr)
            table = &state->module->worldObjectValues;
    }
    return table != nullptr ? table->Get(objectId, controllerId) : 0.0f;
}

float WorldControllerContext::GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const
{
    const EnvironmentState* state = environment;
    if (state == nullptr)
    {
        const ModuleHandle* graphics = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
        if (graphics != nullptr && graphics->module != nullptr)
            state = &graphics->Module<GraphicsModule>()->environment;
    }
    return state != nullptr ? state->GetLightSwitchFactor(flags, lightId) : 0.0f;
}

float WorldControllerContext::GetTimeOfDay() const
{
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

WorldObjectController::WorldObjectController(const ControllerInstanceRef& ref, WorldEntity* object,
                                             const WorldControllerContext* services)
    : owner(object), context(services)
{
    EntityController::owner = object;
    typeId = ref.typeId;
    controllerId = ref.controllerId;
}

namespace
{
template <class Class> ControllerType* Make()
{
    return new WorldControllerType<Class>();
}
} // namespace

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
    default:
        return nullptr;
    }
}
