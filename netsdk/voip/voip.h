#pragma once
// The voice module: one per process. It owns the voice connection list and the headset, runs
// both every 20 ms on a worker thread of the highest priority, and reports who is talking, the
// local talking state and remote channel changes through one event callback from the idle pass.
#include "netsdk/voip/voip_connection.h"
#include "netsdk/voip/voip_headset.h"

#include <atomic>
#include <cstdint>

struct VoipRefT;
using VoipEventCallbackT = void (*)(VoipRefT* voip, int32_t event, int32_t value, void* data);

// Module events.
enum VoipEventE : int32_t
{
    kVoipEventHeadset = 0,
    kVoipEventTalkers = 1,
    kVoipEventSending = 2,
    kVoipEventChannel = 3,
};

constexpr int32_t kVoipWorkerPeriodMs = 20;
// The SDK's highest thread priority.
constexpr int32_t kVoipWorkerPriority = 20;

struct VoipRefT
{
    VoipConnectionListT connections;
    VoipHeadsetT* headset;
    VoipEventCallbackT eventCallback;
    void* eventData;
    NetCritT lock;
    uint32_t reportedTalkers;
    uint32_t reportedHeadset;
    uint32_t reportedFlags;
    uint32_t headsetStatus;
    uint32_t word;
    uint32_t threadId;
    std::atomic<int32_t> runState; // 0 before start, 1 running, 2 stop requested
    std::atomic<int32_t> threadRunning;
};

VoipRefT* VoipStartup(int32_t maxConnections, int32_t headsetValue);
void VoipShutdown(VoipRefT* voip);
VoipRefT* VoipGetRef();
void VoipSetLocalUser(VoipRefT* voip, const char* name);
void VoipSetEventCallback(VoipRefT* voip, VoipEventCallbackT callback, void* data);
// The connection's flags, the OR over all with -2; 0x80000000 for a bad index.
int32_t VoipConnStatus(VoipRefT* voip, int32_t index);
int32_t VoipLocalFlags(VoipRefT* voip);
int32_t VoipStatus(VoipRefT* voip, uint32_t selector, int32_t value, void* buffer, int32_t size);
int32_t VoipControl(VoipRefT* voip, uint32_t selector, int32_t value, void* pointer);
