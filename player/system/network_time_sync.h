#pragma once
// The time offset of an online game's client to its host. The host is the reference; a client
// sends its time every fifth frame, keeps the reply of the shortest round trip and rounds the
// difference to whole simulation ticks. After 24 replies the client tells the host it is done;
// the host declares the sync complete when every other player has. Main thread only.
#include <cstdint>
#include <limits>

struct GameClock;
class NetworkMessage;
struct NetworkModuleInput;
struct NetworkModuleState;

struct NetworkTimeSync
{
    static constexpr uint32_t kOff = 0;
    static constexpr uint32_t kSyncing = 1;
    static constexpr uint32_t kSynced = 2;
    static constexpr uint32_t kRequestFrames = 5;
    static constexpr uint32_t kSamplesToComplete = 24;
    // Completion bits are kept for the game's player indexes only.
    static constexpr int32_t kPlayerIndexes = 8;
    // Request times a reply may echo; older requests are forgotten.
    static constexpr uint32_t kPendingRequests = 16;

    // What the sync reads and writes of the network module; either may be null (nothing sent).
    struct Network
    {
        const NetworkModuleState* state = nullptr;
        NetworkModuleInput* input = nullptr;
    };

    int64_t bestRoundTrip = std::numeric_limits<int64_t>::max();
    int64_t offset = 0; // local minus host, whole ticks
    uint32_t sampleCount = 0;
    uint32_t state = kOff;
    uint64_t completionMask = 0; // host only

    // Syncing from scratch.
    void Start();
    // Off, with the estimate forgotten.
    void Reset();
    // One frame of the sync; `now` is this frame's simulation time in microseconds.
    void Update(const Network& network, const GameClock& clock, uint64_t now);
    // One received message of the time-sync types (0-3); the size is the record's, checked
    // before the message is read.
    void HandleMessage(const Network& network, NetworkMessage& message, uint32_t size, const GameClock& clock,
                       uint64_t now);

private:
    void RestartAsHost(const Network& network);
    void CheckCompletion(const Network& network);
    void SendRequest(const Network& network, const GameClock& clock, uint64_t now);
    void SendReply(const Network& network, const NetworkMessage& message, uint32_t size, const GameClock& clock,
                   uint64_t now);
    void HandleReply(const Network& network, const NetworkMessage& message, uint32_t size, const GameClock& clock,
                     uint64_t now);
    void ClearEstimate();
    // Takes a request time out of the pending ones; false when this client never sent it.
    bool TakePendingRequest(uint64_t clientTime);

    uint64_t m_pending[kPendingRequests] = {};
    uint8_t m_pendingValid[kPendingRequests] = {};
    uint32_t m_pendingNext = 0;
};
