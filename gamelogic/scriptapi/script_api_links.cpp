/*
 * Connects the script functions to the running game by filling the ScriptApi link table with small
 * callbacks. Installing stores the module, clears the table and then sets the entries; the
 * callbacks capture nothing and reach the game through that stored pointer or the module directory
 * at the time of each call. Uninstalling is the same step with null, made only by the module that
 * still holds the links.
 */
#include "gamelogic/scriptapi/script_api_links.h"

#include "app/modules/module_directory.h"
#include "core/text/fixed_wide_string.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "network/network_module.h"
#include "player/peripherals/action_table.h"
#include "player/peripherals/peripherals_module.h"
#include "racecar/race_car_module.h"
#include "ui/managers/ui_message_sequence_manager.h"

namespace
{
// Not owned. The callbacks that use it without a null check rely on being installed only while it
// is set.
GameLogicModuleData* g_scriptModule = nullptr;

const ControllerState* LocalController()
{
    // Looked up on each call, so the peripherals module may come or go after the links are
    // installed.
    const PeripheralsModule* peripherals = FindModule<PeripheralsModule>(HandleSlot::Peripherals);
    return peripherals != nullptr ? peripherals->GetControllerState(0) : nullptr;
}

uint32_t LocalActionState(uint32_t action)
{
    const ControllerState* s = LocalController();
    // No controller or an action outside the table reads as 0.
    return s != nullptr && action < kActionCount ? uint32_t(s->actions[action].state) : 0u;
}

// The language's text of the id, cut to the capacity, in 8-bit text.
bool CopyText(uint32_t id, char* out, uint32_t capacity)
{
    const char16_t* text = g_scriptModule != nullptr ? FindUIText(g_scriptModule->uiManagers, id) : nullptr;
    // On failure the caller's buffer is left as it was. A capacity of 0 has no room even for a
    // terminator.
    if (text == nullptr || capacity == 0)
        return false;
    WideToNarrowCopy(out, capacity, text);
    return true;
}
} // namespace

// May be called again with another module; the last one wins.
void InstallScriptApiLinks(GameLogicModuleData* module)
{
    g_scriptModule = module;
    // Clears before the null check, so a null module leaves every link empty, and a link not set
    // below holds nothing from before.
    ScriptApi::ResetLinks();
    if (module == nullptr)
        return;
    ScriptApi::Links& l = ScriptApi::GetLinks();
    // Road names are texts of the language like any other.
    l.roadNameText = CopyText;
    l.localisedText = CopyText;
    // The loading screen is left with the menu's accept button; the spectator camera follows the
    // change-camera button.
    l.exitLoadingScreenButton = [] { return LocalActionState(kMenuActionSource[kMenuAccept]); };
    l.spectatorCameraButton = [] { return LocalActionState(kActionChangeCamera); };
    l.controllerInputDetected = []
    {
        const ControllerState* s = LocalController();
        return s != nullptr && s->anyActionHeld;
    };
    // The local competitor's race car is given anything but neutral controls.
    l.localControlsDiffer = []
    {
        const Competitor* local = g_scriptModule->competitors.GetLocalCompetitor();
        const RaceCarModule* cars = FindModule<RaceCarModule>(HandleSlot::RaceCar);
        // Each step may be missing: no local competitor, no race car module or no record for the
        // car. All of them count as neutral.
        const RaceCarRecord* car = local != nullptr && cars != nullptr ? cars->GetCarRecord(local->car) : nullptr;
        if (car == nullptr)
            return false;
        const CarControls& c = car->controls;
        for (float v : c.values)
            if (v != 0.0f)
                return true;
        for (uint8_t f : c.flags)
            if (f != 0)
                return true;
        return c.extraValue != 0.0f;
    };
    l.feedbackSequencePlaying = []
    {
        const UIMessageSequenceManager* sequences = GetUIMessageSequenceManager(g_scriptModule->uiManagers);
        // Looks at the first slot only; a sequence requested in another slot does not count.
        return sequences != nullptr && sequences->slots[0].requested.GetData() != nullptr;
    };
    l.stopSequences = [](uint32_t mask)
    {
        UIMessageSequenceManager* sequences = GetUIMessageSequenceManager(g_scriptModule->uiManagers);
        if (sequences != nullptr)
            sequences->StopSequences(mask);
    };
    // The lobby's parameters are the online game's attributes: valid while there is a game.
    l.lobbyParamsValid = []
    {
        const NetworkModuleState* network = NetworkModuleState::Published();
        return network != nullptr && network->IsInOnlineGame();
    };
    // Null while no challenge record is set, which callers must expect.
    l.currentEvent = [] { return g_scriptModule->challenges.currentChallenge.record; };
}

void UninstallScriptApiLinks(const GameLogicModuleData* module)
{
    // If module B was installed before module A goes, A's call changes nothing and B's links stay.
    if (module != nullptr && module == g_scriptModule)
        InstallScriptApiLinks(nullptr);
}
