#pragma once
// Shared steps of the flow's UI states: their link table, the local controller's menu actions,
// the game clock, list parameters and the UI sounds of menu inputs. Main thread only.
#include <cstdint>

#include "flow/behaviours/flow_services.h"
#include "flow/behaviours/flow_ui_links.h"

struct ControllerState;
struct GameClock;
struct HSMParameter;
class HSMBehaviour;

namespace FlowUI
{
// A menu action's state word that triggers (pressed this frame); 1 is held.
inline constexpr uint32_t kTriggered = 2;
inline constexpr uint32_t kHeld = 1;
// The type tag of a UI sound id.
inline constexpr uint32_t kUISoundTag = 0x1000000;
// The menu a menu state uses when its name is missing or empty.
inline constexpr const char* kDefaultMenu = "UIMenu";

inline const FlowUILinks& UI()
{
    return GetFlowUILinks();
}

// The local player's controller record; null without the peripherals module.
const ControllerState* LocalPad();
// The action's state word, 0 without a controller.
uint32_t MenuState(const ControllerState* controller, uint32_t action);
bool IsTriggered(const ControllerState* controller, uint32_t action);
// Held or triggered.
bool IsDown(const ControllerState* controller, uint32_t action);
// The binding state of the controller record: true while no controller is bound (no record
// counts as none bound).
bool IsUnbound(const ControllerState* controller);

// The game clock; null without the system module.
const GameClock* UIClock();

// The number of values of a parameter (0 when it is missing or a list of objects) and one value's
// text (null past the values).
uint32_t ValueCount(const HSMParameter* parameter);
const char* ValueText(const HSMParameter* parameter, uint32_t index);
// The first value's text, or the default when the parameter is missing or its text empty.
const char* TextOr(const HSMBehaviour& behaviour, uint64_t id, const char* fallback);
// True for "true" in any case.
bool IsTrueText(const char* text);

// A binding path text read as a boolean against the game-logic module's binding manager; the
// fallback when the text does not parse, the value cannot be read or there is no module.
bool ReadBoundBool(const HSMBehaviour& behaviour, const char* path, bool fallback);

// The UI accept or back sound requested for that requester, volume 1.
void RequestAcceptSound(const char* requester);
void RequestBackSound(const char* requester);
} // namespace FlowUI
