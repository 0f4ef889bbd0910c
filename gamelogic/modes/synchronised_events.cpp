/*
 * Keeps a short list of time-stamped events, at most one per id, that scripts add and look up. An
 * event added by script is stored and sent out as a message; one that arrives by message goes
 * through the same Add without being sent again. Update drops events once the simulation clock has
 * passed their time by more than the lifetime. Scripts deal in seconds, the list and messages in
 * microseconds.
 */
#include "gamelogic/modes/synchronised_events.h"

#include <lua.hpp>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"

namespace synchronised_events_detail
{
constexpr double kMicrosecondsPerSecond = 1000000.0;

const GameClock* SimulationClock()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock() : nullptr;
}

SynchronisedEventList* ModuleList()
{
    GameLogicModule* module = GameLogicModule::GetInstance();
    return module != nullptr ? &module->synchronisedEvents : nullptr;
}
} // namespace synchronised_events_detail

void SynchronisedEventList::Construct()
{
    ManagerCallLog::Record("SynchronisedEvents", "Construct");
    eventCount = 0;
}

// Empties the list on every call, so events added before it are lost.
bool SynchronisedEventList::IsReady()
{
    ManagerCallLog::Record("SynchronisedEvents", "IsReady");
    eventCount = 0;
    return true;
}

bool SynchronisedEventList::Shutdown()
{
    ManagerCallLog::Record("SynchronisedEvents", "Shutdown");
    eventCount = 0;
    return true;
}

void SynchronisedEventList::Release()
{
    ManagerCallLog::Record("SynchronisedEvents", "Release");
}

// The index must be below eventCount. Shifting the rest down keeps the order of adding, which Add
// relies on when it drops the first entry.
void SynchronisedEventList::RemoveAt(uint32_t index)
{
    for (uint32_t i = index; i + 1 < eventCount; ++i)
        events[i] = events[i + 1];
    --eventCount;
}

void SynchronisedEventList::Update()
{
    ManagerCallLog::Record("SynchronisedEvents", "Update");
    const GameClock* clock = synchronised_events_detail::SimulationClock();
    if (clock == nullptr)
        return;
    const int64_t now = int64_t(clock->timeUs);
    // After a removal the next event has moved into slot i, so i stays put; advancing would skip
    // it.
    for (uint32_t i = 0; i < eventCount && i < kCapacity;)
    {
        // Signed difference: an event whose time is still ahead gives a negative value and stays,
        // as does one exactly at the lifetime.
        if (now - events[i].time > kLifetimeUs)
            RemoveAt(i);
        else
            ++i;
    }
}

void SynchronisedEventList::Add(uint32_t id, int64_t time, bool send)
{
    // Removing the same id first moves a repeated event to the end with its new time, and frees a
    // slot so that a full list loses no other event.
    for (uint32_t i = 0; i < eventCount && i < kCapacity;)
    {
        if (events[i].id == id)
            RemoveAt(i);
        else
            ++i;
    }
    // Drops the event added longest ago, which need not be the one with the earliest time.
    if (eventCount >= kCapacity)
        RemoveAt(0);
    events[eventCount++] = Event{id, time};
    if (!send)
        return;
    SynchronisedEventMessage m;
    m.recipientMask = 0xFF;
    m.event = int32_t(id);
    m.time = time;
    SendGameLogicMessage(m);
}

// The pointer reaches into the array, so use it before the next call that adds or removes events.
const SynchronisedEventList::Event* SynchronisedEventList::Find(uint32_t id) const
{
    for (uint32_t i = 0; i < eventCount && i < kCapacity; ++i)
        if (events[i].id == id)
            return &events[i];
    return nullptr;
}

void SynchronisedEventList::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("SynchronisedEvents", "HandleMessage", message.GetType());
    // Set before the type check, so a message of another type is marked handled too.
    message.handled = 1;
    const auto* m = dynamic_cast<const SynchronisedEventMessage*>(&message);
    // Sending here would make each receiver pass the event on again.
    if (m != nullptr)
        Add(uint32_t(m->event), m->time, false);
}

int SynchronisedEventList::ScriptAddSynchronisedNetworkEvent(lua_State* state)
{
    SynchronisedEventList* list = synchronised_events_detail::ModuleList();
    if (list == nullptr)
        return 0;
    const uint32_t id = uint32_t(lua_tointeger(state, 1));
    const double seconds = lua_tonumber(state, 2);
    // The fraction below a microsecond is cut off; 1.5 seconds become 1500000.
    list->Add(id, int64_t(seconds * synchronised_events_detail::kMicrosecondsPerSecond), true);
    return 0;
}

// Leaves one result on the Lua stack in each case: the time in seconds, or nil when the event or
// the module is absent.
int SynchronisedEventList::ScriptGetSynchronisedNetworkEventTime(lua_State* state)
{
    SynchronisedEventList* list = synchronised_events_detail::ModuleList();
    const Event* e = list != nullptr ? list->Find(uint32_t(lua_tointeger(state, 1))) : nullptr;
    if (e == nullptr)
        lua_pushnil(state);
    else
        lua_pushnumber(state, double(e->time) / synchronised_events_detail::kMicrosecondsPerSecond);
    return 1;
}
