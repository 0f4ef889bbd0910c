/*
 * Helpers without state of their own that UI flow states share. They reach a controller, module or
 * link through FlowServices and turn an absent record, parameter or text into a neutral answer, so
 * callers can chain them without null checks. The action tests build on MenuState and the list
 * readers on ValueCount. The sound requests look up an id and pass it on in the same call.
 */
#include "flow/behaviours/flow_ui_services.h"

#include <strings.h>

#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"
#include "flow/machine/hsm_behaviour.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"

namespace FlowUI
{
const ControllerState* LocalPad()
{
    return FlowServices::FirstController();
}

uint32_t MenuState(const ControllerState* controller, uint32_t action)
{
    // An action past the table reads as 0, neither held nor triggered, and does not index beyond
    // menuActions.
    return controller != nullptr && action < kMenuActionCount ? controller->menuActions[action] : 0;
}

bool IsTriggered(const ControllerState* controller, uint32_t action)
{
    return MenuState(controller, action) == kTriggered;
}

bool IsDown(const ControllerState* controller, uint32_t action)
{
    const uint32_t state = MenuState(controller, action);
    return state == kHeld || state == kTriggered;
}

bool IsUnbound(const ControllerState* controller)
{
    return controller == nullptr || controller->playerIndex == ControllerState::kUnassigned;
}

const GameClock* UIClock()
{
    SystemModule* system = FlowServices::System();
    return system != nullptr ? system->GetGameClock() : nullptr;
}

uint32_t ValueCount(const HSMParameter* parameter)
{
    // The sign test comes before the cast, since a negative count would turn into a huge unsigned
    // one.
    return parameter != nullptr && !parameter->IsObjectList() && parameter->valueCount > 0
               ? uint32_t(parameter->valueCount)
               : 0;
}

const char* ValueText(const HSMParameter* parameter, uint32_t index)
{
    // A null parameter counts 0 values, so the comparison fails for every index and nothing is
    // dereferenced.
    return index < ValueCount(parameter) ? parameter->GetText(int32_t(index)) : nullptr;
}

const char* TextOr(const HSMBehaviour& behaviour, uint64_t id, const char* fallback)
{
    const char* text = behaviour.GetParameterText(id);
    return text != nullptr && text[0] != '\0' ? text : fallback;
}

bool IsTrueText(const char* text)
{
    return text != nullptr && strcasecmp(text, "true") == 0;
}

bool ReadBoundBool(const HSMBehaviour& behaviour, const char* text, bool fallback)
{
    GameLogicModuleData* owner = behaviour.machine != nullptr ? behaviour.machine->GetOwner() : nullptr;
    if (text == nullptr || owner == nullptr)
        return fallback;
    DovBinding::BindingPath path;
    path.Parse(text, &owner->bindingManager);
    if (!path.IsValid())
        return fallback;
    DovBinding::BoolBindingReader reader(&path, &owner->bindingManager);
    // Starting from the fallback means a read that leaves the value untouched still returns it.
    uint8_t value = fallback ? 1 : 0;
    reader.Read(&value);
    return reader.HasFailed() ? fallback : value != 0;
}

void RequestAcceptSound(const char* requester)
{
    const uint32_t id = FlowServices::Ask(UI().getAcceptSoundId, 0u);
    FlowServices::Tell(UI().requestUISound, id, kUISoundTag, requester, 1.0f);
}

void RequestBackSound(const char* requester)
{
    const uint32_t id = FlowServices::Ask(UI().getBackSoundId, 0u);
    FlowServices::Tell(UI().requestUISound, id, kUISoundTag, requester, 1.0f);
}
} // namespace FlowUI
