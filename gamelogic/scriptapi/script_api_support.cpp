/*
 * Holds the shared state behind the script functions: the link table and the game-logic module
 * they act on. The accessors go from module to competitor to car, or from the module directory to
 * the system and its clock, and answer with null, -1 or kNone when a step is missing.
 */
#include "gamelogic/scriptapi/script_api_support.h"

#include <lua.hpp>

#include "app/modules/module_directory.h"
#include "core/text/utf8.h"
#include "resource/binding/ui_binding_readers.h"
#include "network/network_module.h"
#include "player/system_module.h"

namespace ScriptApi
{
Links& GetLinks()
{
    // Created on first use and kept for the whole run, so a reference to it stays valid across
    // ResetLinks, though its contents change.
    static Links links;
    return links;
}

void ResetLinks()
{
    GetLinks() = Links();
}

namespace
{
// Takes precedence over the global instance while set; not owned.
GameLogicModule* g_scriptGameLogic = nullptr;

// The game logic's language texts, as 8-bit text cut to the room given.
bool ModuleText(uint32_t textId, char* out, uint32_t capacity)
{
    // Resolved on each call, so the text follows a later change of module.
    GameLogicModule* m = Module();
    DovBinding::ILocalisedTextSource* texts = m != nullptr ? m->saveGame.texts : nullptr;
    const char16_t* text = texts != nullptr ? texts->LookUpString(textId) : nullptr;
    if (text == nullptr || capacity == 0)
        return false;
    Utf16ToUtf8(text, out, capacity);
    return true;
}
} // namespace

// InstallScriptApiLinks writes these two text links as well, so the later call decides which
// reader is used.
void SetScriptGameLogic(GameLogicModule* module)
{
    g_scriptGameLogic = module;
    // The road names and the other texts the scripts ask for are the game logic's language.
    GetLinks().roadNameText = ModuleText;
    GetLinks().localisedText = ModuleText;
}

void ForgetScriptGameLogic(const GameLogicModule* module)
{
    // A module that was already replaced changes nothing. The text links stay and go on through
    // Module().
    if (g_scriptGameLogic == module)
        g_scriptGameLogic = nullptr;
}

GameLogicModule* Module()
{
    return g_scriptGameLogic != nullptr ? g_scriptGameLogic : GameLogicModule::GetInstance();
}

SystemModule* System()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

GameClock* SimClock()
{
    SystemModule* system = System();
    return system != nullptr ? system->GetSimClock() : nullptr;
}

const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

int32_t Local()
{
    const GameLogicModule* m = Module();
    return m != nullptr ? m->competitors.localIndex : kNone;
}

Competitor* ActiveCompetitor(int32_t c)
{
    GameLogicModule* m = Module();
    // The slot check comes first, so GetActive is not called with an index out of range.
    return m != nullptr && IsSlot(c) ? m->competitors.GetActive(c) : nullptr;
}

int32_t CarOf(int32_t c)
{
    const Competitor* competitor = ActiveCompetitor(c);
    // Callers test for a negative value, so an inactive competitor and one without a car look
    // alike.
    return competitor != nullptr ? competitor->car : -1;
}

void Clear(ScriptArgs& args)
{
    // Empties the Lua stack, so a result pushed next lands at index 1. Read the arguments before
    // this.
    lua_settop(args.state, 0);
}
} // namespace ScriptApi
