#pragma once
// The traffic's side of an online game. Every peer runs its own traffic; this object keeps them in
// step: a restart all peers apply at one network time, the zone changes of each peer's car, and
// the state of the vehicles a peer's car knocked into physics (crash records), which are applied
// at the start of every physics step. Messages from peers are checked before anything is kept.
#include <cstdint>

#include "traffic/traffic_net_messages.h"

class TrafficSystem;
class TrafficNetHullSyncMessage;

// A received "Crashing Traffic" message as kept until it is applied.
struct TrafficCrashRecord
{
    TrafficCrashItem items[TrafficNetwork::kCrashItems];
    uint16_t resting[TrafficNetwork::kRestingVehicles];
    uint8_t spare[4];
    int64_t time;
    int32_t sender;
    int32_t itemCount;
    int32_t restingCount;

    // Every item cleared, time unset, sender and counts -1.
    void Clear();
};

class TrafficNetSync
{
public:
    static constexpr uint32_t kStarted = 2;
    static constexpr uint32_t kRecords = 35;
    static constexpr uint32_t kSenders = 8;
    static constexpr int64_t kNoTime = TrafficNetwork::kNoTime;
    // A restart starts this far after it is sent; a received one no further than kRestartReach.
    static constexpr int64_t kRestartLeadUs = 5000000;
    static constexpr int64_t kRestartReachUs = 10000000;
    // Records older than this are dropped unapplied.
    static constexpr float kStaleAge = 60.0f;
    static constexpr uint32_t kCrashSlots = 10;

    // What a scheduled restart keeps of its message.
    struct ScheduledRestart
    {
        uint32_t target;
        uint8_t flags[3];
        int64_t startTime;
        uint16_t zones[TrafficNetwork::kRestartEntries];
        uint32_t players[TrafficNetwork::kRestartEntries];
        uint8_t count;
    };

    void Construct(TrafficSystem* owner)
    {
        system = owner;
        state = 0;
        Empty();
    }
    // States 0 and 1 register the entity type and the four messages; then (and in state 2) the
    // object is emptied. False in any other state.
    bool StartUp();
    // Forgets every scheduled restart, queued entry, record and time; the state stays.
    void Empty();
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
    void SetEpoch(int64_t timeUs) { epochUs = timeUs; }
    void RequestRestart() { restartRequested = 1; }
    bool IsRestartScheduled() const { return scheduled.startTime != kNoTime; }

    // The frame's traffic messages, in arrival order, each marked handled.
    void Receive();
    // One received message as Receive takes it; sender is its player slot.
    void HandleMessage(NetworkMessage& message);
    // Phase 1 of step D: a due restart is applied, then a local zone change joins the queue.
    void Update(bool running);
    // The restart, hull sync and crashing traffic that are due, in that order.
    void Send();

    // Step C's first work: stale records go, due ones are applied oldest-stored first.
    void ApplyCrashRecords();
    void DropStaleRecords(float threshold);
    TrafficCrashRecord* FindDueRecord(float threshold);
    // The last record moves into its place and the last is cleared.
    void RemoveRecord(TrafficCrashRecord* record);

    // Game logic's distance band between two race cars (0 to 5); far (5) when not linked.
    int32_t (*carDistanceBand)(int32_t carA, int32_t carB) = nullptr;
    static constexpr int32_t kFarBand = 5;

    TrafficSystem* system = nullptr;
    uint32_t state = 0;
    TrafficCrashRecord records[kRecords];
    ScheduledRestart scheduled;
    struct HullSyncEntry
    {
        uint16_t zone;
        uint16_t frame;
    } hullSync[TrafficNetwork::kHullSyncEntries];
    uint32_t hullSyncCount = 0;
    uint32_t recordCount = 0;
    // Seconds; crash messages older than this are dropped.
    float appliedCrashTime = 0.0f;
    // Set by a host's RestartTraffic and by a received request: "Traffic Restart" goes out with
    // the next send.
    uint8_t restartRequested = 0;
    // Set when the local car's zone changed, so the change goes out.
    uint8_t zoneChangeQueued = 0;
    int64_t lastCrashTime[kSenders];
    // The local clock time of the last traffic reset; message times count from it.
    int64_t epochUs = kNoTime;

private:
    void ReceiveRestart(const TrafficNetRestartMessage& message);
    void ReceiveHullSync(const TrafficNetHullSyncMessage& message);
    void ReceiveCrashing(const TrafficNetCrashingMessage& message);
    void ApplyRecord(const TrafficCrashRecord& record, int32_t cameraCar);
    void SendRestart();
    void SendHullSync();
    void SendCrashing();
};
