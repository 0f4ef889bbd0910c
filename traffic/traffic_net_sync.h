#pragma once
// Least version of the traffic system's network side: its state, a start-up that always
// succeeds, the flags the traffic system raises for it and its emptying. The traffic messages
// themselves come with their own code; until then receiving, applying and sending do nothing.
#include <cstdint>

class TrafficSystem;

class TrafficNetSync
{
public:
    // State 1 once started: the entity type and the traffic messages are registered.
    static constexpr uint32_t kStarted = 1;

    void Construct(TrafficSystem* owner)
    {
        system = owner;
        state = 0;
        Empty();
    }
    // The first time, registers the entity type and the four traffic messages; true when done.
    bool StartUp()
    {
        state = kStarted;
        return true;
    }
    // Forgets every queued message and flag; the state and the back pointer stay.
    void Empty()
    {
        restartRequested = 0;
        zoneChangeQueued = 0;
        hullSyncQueued = 0;
    }
    // Back to state 0, so the next start-up registers again.
    void Stop()
    {
        state = 0;
        Empty();
    }
    void Release()
    {
        Empty();
        state = 0;
        system = nullptr;
    }
    void SetEpoch(uint64_t timeUs) { epochUs = timeUs; }

    // The frame's traffic messages, the due crash records, the local hull-sync entry and the
    // messages that are due.
    void Receive() {}
    void ApplyCrashRecords() {}
    // Every running frame: a local zone change waiting to be shared joins the hull-sync queue.
    void Update(bool running)
    {
        if (running && zoneChangeQueued != 0)
        {
            hullSyncQueued = 1;
            zoneChangeQueued = 0;
        }
    }
    void Send() {}

    TrafficSystem* system = nullptr;
    uint32_t state = 0;
    // Set by a host's RestartTraffic: "Traffic Restart" goes out with the next send.
    uint8_t restartRequested = 0;
    // Set when the local car's zone changed, so the change goes out.
    uint8_t zoneChangeQueued = 0;
    uint8_t hullSyncQueued = 0;
    // The simulation-clock time of the last reset, which message times count from.
    uint64_t epochUs = 0;
};
