#pragma once
// Voice groups: up to eight owners each hold up to 32 peers by client id over the voice module's
// connections. A client named by several groups with the same modes shares one connection until
// its last slot goes. Groups mute peers and pick whom to talk to and hear through four channel
// slots of this side matched against each peer's channel word.
#include "netsdk/voip/voip.h"

#include <cstdint>

constexpr int32_t kVoipGroups = 8;
constexpr int32_t kVoipGroupSlots = 32;
constexpr int32_t kVoipGroupRefs = 8;
constexpr int32_t kVoipChannelSlots = 4;
constexpr int32_t kVoipChannelTalk = 1;
constexpr int32_t kVoipChannelListen = 2;

struct VoipGroupT;
using VoipGroupSharingCallbackT = void (*)(VoipGroupT* group, int32_t event, int32_t slot, void* data);

struct VoipGroupSlotT
{
    int32_t state; // 0 active or free, 1 suspended
    int32_t connection;
    uint32_t clientId; // 0 = free
};

struct VoipGroupT
{
    VoipGroupSlotT slots[kVoipGroupSlots];
    uint8_t used;
    uint8_t serverMode;
    uint8_t tunnelMode;
    VoipGroupSharingCallbackT sharingCallback;
    void* sharingData;
    VoipEventCallbackT eventCallback;
    void* eventData;
};

VoipGroupT* VoipGroupCreate();
void VoipGroupDestroy(VoipGroupT* group);
void VoipGroupSetSharingCallback(VoipGroupT* group, VoipGroupSharingCallbackT callback, void* data);
void VoipGroupSetEventCallback(VoipGroupT* group, VoipEventCallbackT callback, void* data);
// The slot; -1 no free slot, -2 the connection did not start, -3 it has eight groups already.
int32_t VoipGroupConnect(VoipGroupT* group, int32_t slot, const char* name, uint32_t address, uint16_t remotePort,
                         uint16_t localPort, uint32_t clientId, uint32_t sessionId);
void VoipGroupDisconnect(VoipGroupT* group, int32_t slot);
int32_t VoipGroupMute(VoipGroupT* group, int32_t slot, int32_t mute);
int32_t VoipGroupIsMuted(VoipGroupT* group, int32_t slot);
int32_t VoipGroupConnStatus(VoipGroupT* group, int32_t slot);
// The free channel slots left, or -1 when the channel cannot be placed.
int32_t VoipGroupActivateChannel(uint32_t channelId, int32_t mode);
void VoipGroupResetChannels();
// Send (bit 0) and receive (bit 1) for a peer's channel word under this side's.
uint32_t VoipGroupChannelRule(uint32_t local, uint32_t remote);
