#pragma once
// Moments every machine of an online race agrees on: an event id and the time it happens, added by
// a script and sent to the other machines, asked for by scripts on any machine, and forgotten ten
// seconds after their time. Times are kept in this machine's clock; the messages carry network
// time. Main thread only.
#include <cstdint>

class NetworkMessage;
struct lua_State;

class SynchronisedEventList
{
public:
    static constexpr uint32_t kCapacity = 4;
    // An event is forgotten once it lies more than this far in the past.
    static constexpr int64_t kLifetimeUs = 10000000;

    struct Event
    {
        uint32_t id = 0;
        int64_t time = 0;
    };

    // The module's initialisation, load and shutdown steps: the list emptied.
    void Construct();
    bool IsReady();
    bool Shutdown();
    void Release();
    // Events whose time lies more than ten seconds behind the simulation clock go.
    void Update();
    // One record per id, the newest last; the oldest goes when four are kept. Sent to every
    // machine when asked.
    void Add(uint32_t id, int64_t time, bool send);
    // The first record of the id; null when there is none.
    const Event* Find(uint32_t id) const;
    // A received "Synchronised Event": kept, never sent on, and marked handled.
    void HandleMessage(NetworkMessage& message);

    // The script functions: AddSynchronisedNetworkEvent (id, seconds) and
    // GetSynchronisedNetworkEventTime (id) -> seconds, or nil.
    static int ScriptAddSynchronisedNetworkEvent(lua_State* state);
    static int ScriptGetSynchronisedNetworkEventTime(lua_State* state);

    Event events[kCapacity];
    uint32_t eventCount = 0;

private:
    void RemoveAt(uint32_t index);
};
