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
// Restarts a suspended slot's connection, or takes one another group holds for the client: the
// slot, or -1 when the slot is not suspended, else as VoipGroupConnect.
int32_t VoipGroupResume(VoipGroupT* group, int32_t slot, const char* name, uint32_t address, uint16_t remotePort,
                        uint16_t localPort, uint32_t clientId, uint32_t sessionId);
void VoipGroupDisconnect(VoipGroupT* group, int32_t slot);
// The slot keeps its client id and lets its connection go (stopped when no other group uses it).
void VoipGroupSuspend(VoipGroupT* group, int32_t slot);
// Mute set: the peer is neither heard nor spoken to; clear: both again. -1 for a slot without a
// connection or a client no slot of the group holds.
int32_t VoipGroupMute(VoipGroupT* group, int32_t slot, int32_t mute);
int32_t VoipGroupMuteByClient(VoipGroupT* group, uint32_t clientId, int32_t mute);
int32_t VoipGroupIsMuted(VoipGroupT* group, int32_t slot);
int32_t VoipGroupIsMutedByClient(VoipGroupT* group, uint32_t clientId);
int32_t VoipGroupConnStatus(VoipGroupT* group, int32_t slot);
// The module's local flags, status and control; 0, -1 and -1 without a module.
int32_t VoipGroupLocalFlags();
int32_t VoipGroupStatus(VoipGroupT* group, uint32_t selector, int32_t value, void* buffer, int32_t size);
// 'getr' writes the group's address to pointer, 'lusr' names the local user while exactly one group
// is in use, 'tunl' sets the group's tunnel mode, 'serv' its server mode and the module's; the rest
// goes to the module.
int32_t VoipGroupControl(VoipGroupT* group, uint32_t selector, int32_t value, void* pointer);
// The free channel slots left, or -1 when the channel cannot be placed.
int32_t VoipGroupActivateChannel(uint32_t channelId, int32_t mode);
void VoipGroupResetChannels();
// Send (bit 0) and receive (bit 1) for a peer's channel word under this side's.
uint32_t VoipGroupChannelRule(uint32_t local, uint32_t remote);
