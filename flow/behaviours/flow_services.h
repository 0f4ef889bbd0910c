#pragma once
// The flow behaviours' ways out: the game-side links, the network module's state and input, and
// posting to the modules' inboxes. Main thread only.
#include <cstdint>
#include <utility>

#include "app/modules/module_directory.h"
#include "flow/behaviours/flow_game_links.h"

struct NetworkModuleState;
struct NetworkModuleInput;
class SystemModule;
struct ControllerState;

namespace FlowServices
{
// A link's answer, or the fallback while the entry is empty.
template <class R, class... P, class... A> R Ask(R (*fn)(P...), R fallback, A&&... args)
{
    return fn != nullptr ? fn(std::forward<A>(args)...) : fallback;
}
template <class... P, class... A> void Tell(void (*fn)(P...), A&&... args)
{
    if (fn != nullptr)
        fn(std::forward<A>(args)...);
}
inline const FlowGameLinks& Links()
{
    return GetFlowGameLinks();
}

// Null while the directory has no network module.
const NetworkModuleState* Network();
bool IsInOnlineGame();
bool IsGameInProgress();
bool IsGameAdmin();
// Offline, or hosting the online game: this machine starts challenges.
bool IsHostOrOffline();
// The current game's attribute read as a signed decimal number, 0 when absent or offline.
int32_t GetGameAttributeNumber(const char* name);

SystemModule* System();
// The first controller record of the peripherals module; null without the module.
const ControllerState* FirstController();

// Copies the command into the module's inbox under the posting bit; false without the inbox
// or room.
bool Post(InboxSlot slot, const void* command, uint32_t size);
template <class Command> bool Post(InboxSlot slot, const Command& command)
{
    return Post(slot, &command, uint32_t(sizeof command));
}
} // namespace FlowServices
