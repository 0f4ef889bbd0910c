#include "world/controllers/world_object_controller.h"

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/environment_state.h"
#include "graphics/graphics_module.h"
#include "world/controllers/world_motion_controllers.h"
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

ModuleCommandBuffer* WorldControllerContext::GetSceneInbox() const
{
    return sceneInbox != nullptr ? sceneInbox : GetModuleDirectory().GetInbox(InboxSlot::SceneCommands);
}

WorldObjectController::WorldObjectController(const ControllerInstanceRef& ref, WorldEntity* object,
                                             const WorldControllerContext* services)
    : owner(object), controllerId(ref.controllerId), context(services)
{
    typeWord = ref.typeId;
}

namespace
{
template <class Class> WorldEntityComponentFactory* Make(const WorldControllerContext* context)
{
    return new WorldControllerFactory<Class>(Class::kTypeId, context);
}
} // namespace

WorldEntityComponentFactory* CreateWorldControllerFactory(uint32_t typeId,
                                                          const WorldControllerContext* context)
{
    switch (typeId)
    {
    case RotatorController::kTypeId:
        return Make<RotatorController>(context);
    case SliderController::kTypeId:
        return Make<SliderController>(context);
    case ParameterSwitchController::kTypeId:
        return Make<ParameterSwitchController>(context);
    case LightColourController::kTypeId:
        return Make<LightColourController>(context);
    case MarkerController::kTypeId:
        return Make<MarkerController>(context);
    case QueryFlagsOnStartController::kTypeId:
        return Make<QueryFlagsOnStartController>(context);
    case QueryFlagsOffStartController::kTypeId:
        return Make<QueryFlagsOffStartController>(context);
    default:
        return nullptr;
    }
}
