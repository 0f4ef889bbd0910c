/*
 * Exposes a chosen set of the network state's queries to the binding manager as plain functions
 * over untyped pointers. Registration enters the type first, then walks a table of getters, then
 * enters the published state as the root object. At a read, a getter turns the object pointer back
 * into the state, asks one query and writes the answer through the out pointer. Its return value
 * tells whether a value was written.
 */
#include "network/network_module_bindings.h"

#include <cstdint>
#include <cstring>

#include "network/network_module.h"
#include "resource/binding/binding_manager.h"

namespace network_state_bindings
{
using DovBinding::BindingGetter;
using DovBinding::EBindingValueType;

constexpr const char* kTypeName = "NetworkModuleState";
// The index bound of the getters that take a game player index.
constexpr int32_t kPlayerIndexBound = 8;

// The cast is unchecked: the object must be the very NetworkModuleState pointer given to
// RegisterObject.
const NetworkModuleState& State(void* object)
{
    return *static_cast<const NetworkModuleState*>(object);
}

// The out pointer must lead to storage of exactly this Value type, so the type named at each call
// has to agree with the value code in the getter's table row. Bools go out as one byte, and a text
// as its pointer, not its characters.
template <class Value> bool Put(void* out, Value value)
{
    *static_cast<Value*>(out) = value;
    return true;
}

bool IsConnectedToServer(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsConnectedToServer());
}
bool IsLoggedInToServer(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsLoggedInToServer());
}
bool IsInOnlineGame(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsInOnlineGame());
}
bool IsGameAdmin(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsGameAdmin());
}
bool IsHost(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsHost());
}
bool GetNumOnlineFriends(void* object, void* out, uint32_t)
{
    return Put<int32_t>(out, int32_t(State(object).GetNumOnlineFriends()));
}
bool IsPlayerInGame(void* object, void* out, uint32_t index)
{
    return Put<uint8_t>(out, State(object).IsPlayerInGame(int32_t(index)));
}
// No value for an index no slot holds. A slot's name fills its 20 bytes unterminated, so the
// reader gets a terminated copy, good until the next read of a player name.
bool GetPlayerName(void* object, void* out, uint32_t index)
{
    // One buffer serves every index and every object; its extra byte holds the terminator of a
    // name that fills all its bytes.
    static char copy[kPersonaNameBytes + 1];
    const char* name = State(object).GetPlayerName(int32_t(index));
    if (name == nullptr)
        return false;
    // The length is bounded because a full name has no zero to stop at: 20 letters put the zero at
    // copy[20], "Ann" puts it at copy[3].
    std::memcpy(copy, name, strnlen(name, kPersonaNameBytes));
    copy[strnlen(name, kPersonaNameBytes)] = 0;
    return Put<const char*>(out, copy);
}
bool IsMatchmakingInProgress(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsMatchmakingInProgress());
}
// Serves two table rows, so the shared seed and the game id read as the same number.
bool GetCurrentGameId(void* object, void* out, uint32_t)
{
    return Put<uint32_t>(out, State(object).GetCurrentGameId());
}
bool IsGameStarted(void* object, void* out, uint32_t)
{
    return Put<uint8_t>(out, State(object).IsGameStarted());
}
bool MaxPlayers(void* object, void* out, uint32_t)
{
    return Put<int32_t>(out, int32_t(State(object).GetGameMaxPlayers()));
}

struct Getter
{
    const char* name;
    const char* description;
    BindingGetter getter;
    EBindingValueType code;
    // True registers the getter with arity 2 and eight elements, false with arity 1 and a single
    // one.
    bool playerIndex;
};

constexpr Getter kGetters[] = {
    {"IsConnectedToServer", "Are we connected and communicating with the server", IsConnectedToServer,
     EBindingValueType::Bool, false},
    {"IsLoggedInToServer", "Are we logged into the server", IsLoggedInToServer, EBindingValueType::Bool, false},
    {"IsInOnlineGame", "Are we in an online game", IsInOnlineGame, EBindingValueType::Bool, false},
    {"IsGameAdmin", "Are we the online game admin", IsGameAdmin, EBindingValueType::Bool, false},
    {"IsHost", "Are we the online game host", IsHost, EBindingValueType::Bool, false},
    {"GetNumOnlineFriends", "Number of online friends", GetNumOnlineFriends, EBindingValueType::Int32, false},
    {"IsPlayerInGame", "Is the given player in game?", IsPlayerInGame, EBindingValueType::Bool, true},
    {"GetPlayerName", "Get the player name", GetPlayerName, EBindingValueType::TextPointer, true},
    {"IsMatchmakingInProgress", "Are we currently matchmakin?", IsMatchmakingInProgress, EBindingValueType::Bool,
     false},
    {"GetSharedSeed", "Get the shared game seed", GetCurrentGameId, EBindingValueType::UInt32, false},
    {"CurrentGameId", "Get the current game id", GetCurrentGameId, EBindingValueType::UInt32, false},
    {"IsGameStarted", "Has the game been started?", IsGameStarted, EBindingValueType::Bool, false},
    {"MaxPlayers", "Gets the maximum number of players?", MaxPlayers, EBindingValueType::Int32, false},
};
} // namespace network_state_bindings

bool RegisterNetworkModuleState(DovBinding::BindingManager& manager, NetworkModuleState* state)
{
    using namespace network_state_bindings;
    bool ok = manager.RegisterType(kTypeName, sizeof(NetworkModuleState), "An output state for a network module");
    // The manager's call stands left of the && so that it runs for each row even after one was
    // refused; with ok first, one refusal would skip all later rows.
    for (const Getter& g : kGetters)
        ok = manager.RegisterMethod(kTypeName, g.name, nullptr, g.getter, g.playerIndex ? kPlayerIndexBound : 1,
                                    g.code, g.playerIndex ? 2 : 1, g.description) &&
             ok;
    // The manager keeps this address, so the state must outlive its registration.
    return manager.RegisterObject(kTypeName, kTypeName, state, "The network module's current output state") && ok;
}
