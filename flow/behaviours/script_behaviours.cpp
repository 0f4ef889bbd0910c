/*
 * Turns the hooks of flow states into calls on the game's links and commands posted to the system
 * module. The script state moves from loading through polling to running, then calls its table and
 * unloads the slot it took. The error and reboot states talk to the system module through its
 * inbox and read its flags back while polling. The remaining states apply a setting or a request,
 * and those that hold one keep what they need to undo it in a field.
 */
#include "flow/behaviours/script_behaviours.h"

#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <strings.h>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_services.h"
#include "flow/machine/flow_ids.h"
#include "flow/script/script_function_call.h"
#include "player/system_module.h"

using namespace FlowServices;

namespace
{
constexpr DovCore::UniqueId kErrorString = DovCore::UniqueId::FromString("Error String");
constexpr DovCore::UniqueId kMuteReason = DovCore::UniqueId::FromString("MuteReason");
constexpr DovCore::UniqueId kFullRate = DovCore::UniqueId::FromString("FULL_RATE");
constexpr DovCore::UniqueId kScreen = DovCore::UniqueId::FromString("Screen");

// The first names of the table that match, in index order from 1; 0 when none does.
int32_t MatchReason(const char* text, const char* const* names, int32_t count)
{
    // A null text never enters the loop and gives 0, the same result as an unknown name.
    for (int32_t i = 0; text != nullptr && i < count; ++i)
        if (strcasecmp(text, names[i]) == 0)
            return i + 1;
    return 0;
}
} // namespace

// --- HSB_LUA ---

void HSMBehaviourLua::OnFirstEnter()
{
    const HSMParameter* id = FindParameter(kScriptIdParameter);
    const char* idText = id != nullptr ? id->GetText(0) : nullptr;
    // The id is read as decimal, so "4660" gives 4660; a missing parameter or text without leading
    // digits gives 0, and the load is still asked for.
    const uint32_t scriptId = idText != nullptr ? uint32_t(std::strtol(idText, nullptr, 10)) : 0;
    const HSMParameter* table = FindParameter(kTableParameter);
    const char* tableText = table != nullptr ? table->GetText(0) : nullptr;
    // Copied into the state's own buffer because "Execute" and "Finish" are called in later steps;
    // names over 63 characters are cut and still terminated.
    std::snprintf(tableName, sizeof tableName, "%s", tableText != nullptr ? tableText : "");
    slot = Ask(Links().loadScriptInstance, int32_t(-1), scriptId, kScriptIdHigh);
}

void HSMBehaviourLua::CallTableFunction(const char* function) const
{
    lua_State* thread = Ask(Links().getScriptSlotThread, static_cast<lua_State*>(nullptr), slot);
    if (thread == nullptr)
        return;
    // Whether the table defines it is not asked: a missing one only fails the call.
    ScriptFunctionCall call;
    call.Begin(thread, function, tableName);
    call.Invoke();
    // Drops whatever the call left on the thread, results or error, so nothing piles up between
    // calls.
    lua_settop(thread, 0);
}

uint32_t HSMBehaviourLua::IsReadyToEnter()
{
    // No free slot counts as a script that failed to load.
    if (slot < 0)
        return 1;
    // A free or loading slot keeps the state waiting, while failed and running both let it enter.
    switch (Ask(Links().getScriptSlotState, kSlotFree, slot))
    {
    case kSlotFailed:
        return 1;
    case kSlotRunning:
        // Returning 1 in the same step ends the waiting, which is what keeps "Execute" to one
        // call.
        CallTableFunction("Execute");
        return 1;
    default:
        return 0;
    }
}

void HSMBehaviourLua::OnStarted()
{
    if (slot < 0)
        return;
    // "Finish" has to come before the unload, since it runs on the slot's thread. A failed script
    // skips the call but still gives its slot back.
    if (Ask(Links().getScriptSlotState, kSlotFree, slot) == kSlotRunning)
        CallTableFunction("Finish");
    Tell(Links().unloadScriptInstance, slot);
    slot = -1;
}

// --- GAMEERROR ---

void HSMBehaviourGameError::OnFirstEnter()
{
    countdown = kCountdown;
    Tell(Links().clearQueue, kTransitionQueue);
}

uint32_t HSMBehaviourGameError::ChooseExit()
{
    // With a start of 3, polls one to three leave 2, 1 and 0 and return early; the fourth leaves
    // -1 and goes on to the error check. From then on the counter stays at -1.
    if (countdown >= 0)
    {
        --countdown;
        if (countdown >= 0)
            return 0;
    }
    const SystemModule* system = System();
    // Without a system module there is no code to wait for, so the state exits.
    if (system != nullptr && system->GetGameError() != SystemModule::kNoError)
        return 0;
    return ChooseExitId(FlowIds::Exit.Value());
}

void HSMBehaviourGameError::OnFinish()
{
    // Posted on finishing whatever the code is by then, even if it is already clear.
    Post(InboxSlot::System, SystemPlainCommand{ModuleCommandHeader(kSystemClearGameError)});
}

// --- SET_GAME_ERR ---

void HSMBehaviourSetGameError::OnFirstEnter()
{
    SystemValueCommand c{};
    c.header = ModuleCommandHeader(kSystemSetGameError);
    c.value = uint32_t(GetIntParameter(kErrorString.Value()));
    Post(InboxSlot::System, c);
}

uint32_t HSMBehaviourSetGameError::ChooseExit()
{
    return ChooseExitId(FlowIds::Exit.Value());
}

// --- REBOOT, REBOOT_REQ ---

uint32_t HSMBehaviourReboot::ChooseExit()
{
    Post(InboxSlot::System, SystemPlainCommand{ModuleCommandHeader(kSystemRequestReboot)});
    return 0;
}

uint32_t HSMBehaviourRebootRequested::ChooseExit()
{
    const SystemModule* system = System();
    return system != nullptr && system->IsRebootRequested() ? ChooseExitId(FlowIds::Exit.Value()) : 0;
}

// --- MUTE_SOUND, MUTEALLRUMBL ---

int32_t HSMBehaviourMuteSound::FindReason(const char* text)
{
    static constexpr const char* kNames[] = {"LoadingScreen", "CarSelect"};
    return MatchReason(text, kNames, 2);
}

void HSMBehaviourMuteSound::OnFirstEnter()
{
    // Kept in the field so that OnFinish releases the same reason number that was muted here.
    reason = FindReason(GetParameterText(kMuteReason.Value()));
    Tell(Links().setSoundMuted, true, uint32_t(reason));
}

void HSMBehaviourMuteSound::OnFinish()
{
    Tell(Links().setSoundMuted, false, uint32_t(reason));
}

int32_t HSMBehaviourMuteRumble::FindReason(const char* text)
{
    static constexpr const char* kNames[] = {"LoadingScreen", "CarSelect", "Pause", "Vantix", "Settings"};
    return MatchReason(text, kNames, 5);
}

void HSMBehaviourMuteRumble::OnFirstEnter()
{
    reason = FindReason(GetParameterText(kMuteReason.Value()));
    Tell(Links().setRumbleSuppressed, true, uint32_t(reason));
}

void HSMBehaviourMuteRumble::OnFinish()
{
    Tell(Links().setRumbleSuppressed, false, uint32_t(reason));
}

// --- CHANGEVSYNCS ---

void HSMBehaviourChangeVSync::OnFirstEnter()
{
    // Read before the flag is changed, otherwise OnFinish would restore this state's own value.
    // Nested states therefore have to finish innermost first.
    saved = Ask(Links().getFullRate, false) ? 1 : 0;
    Tell(Links().setFullRate, GetFlagParameter(kFullRate.Value()));
}

void HSMBehaviourChangeVSync::OnFinish()
{
    Tell(Links().setFullRate, saved != 0);
}

// --- ENDSETTINGSS ---

void HSMBehaviourEndSettingsScreen::OnFinish()
{
    const char* screen = GetParameterText(kScreen.Value());
    // A missing or empty screen name skips only the ending; the profile save is still requested.
    if (screen != nullptr && screen[0] != 0)
        Tell(Links().endSettingsScreen, screen);
    Tell(Links().requestProfileSave);
}
