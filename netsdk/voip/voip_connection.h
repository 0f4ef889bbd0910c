#pragma once
// Voice connections: one record per remote player over one UDP socket of their own (the voice
// port). Small tagged packets connect ('COe'), keep alive ('PNG'), disconnect ('DSC') and carry
// one encoded voice frame each ('MIC'). The send and receive masks decide who hears us and whom
// we play; received voice goes to the headset with its payload length in front.
#include "netsdk/base/net_lib.h"

#include <cstdint>

#include <sys/socket.h>

struct SocketRecord;

constexpr int32_t kVoipNameBytes = 20;
// The largest datagram taken, and what a voice packet carries beside its frame.
constexpr int32_t kVoipDatagramBytes = 1052;
constexpr int32_t kVoipVoiceOverhead = 24;
constexpr int32_t kVoipConnectBytes = 62;
constexpr int32_t kVoipPingBytes = 18;
constexpr int32_t kVoipDisconnectBytes = 18;
constexpr int32_t kVoipDefaultTimeoutMs = 15000;
constexpr int32_t kVoipConnectingTimeoutMs = 10000;
constexpr uint32_t kVoipKeepAliveMs = 500;
constexpr uint32_t kVoipSocketIdleMs = 5000;

// Connection flags.
constexpr uint32_t kVoipConnConnected = 0x01;
constexpr uint32_t kVoipConnVoiceSincePing = 0x02;
constexpr uint32_t kVoipConnAlive = 0x04;
constexpr uint32_t kVoipConnVoice = 0x08;
constexpr uint32_t kVoipConnHeadset = 0x10;
constexpr uint32_t kVoipConnCleared = 0x80;

// Local flags.
constexpr uint32_t kVoipLocalStarted = 0x02;
constexpr uint32_t kVoipLocalHeadset = 0x04;
constexpr uint32_t kVoipLocalSending = 0x08;
constexpr uint32_t kVoipLocalInput = 0x10;
constexpr uint32_t kVoipLocalOutput = 0x20;

enum VoipConnStateE : int32_t
{
    kVoipConnFree = 0,
    kVoipConnConnecting = 1,
    kVoipConnActive = 2,
};

struct VoipConnectionT
{
    sockaddr address;
    uint8_t peerFlagsByte;
    uint32_t remoteClientId;
    uint32_t sessionId;
    char remoteName[kVoipNameBytes];
    uint32_t flags;
    int32_t remoteVoiceId;
    int32_t state;
    int32_t voicePending;
    uint8_t voicePacket[kVoipDatagramBytes]; // header, frame count at 21, frame data from 22
    uint32_t lastVoiceSend;
    uint32_t lastSend;
    uint32_t lastReceive;
    uint32_t sendSequence;
    uint32_t packetsReceived;
    uint32_t bytesReceived;
    int32_t lastSendResult;
    uint32_t remoteChannel;
    uint32_t remoteChannelReported;
};

// Received voice: the talker's name, a record of the payload length (u32, host order) followed
// by the packet, and the record's size.
using VoipVoiceCallbackT = void (*)(const char* name, const uint8_t* record, int32_t recordBytes, void* data);
// A connected talker entering (enabled 1) or leaving (0) the receive mask.
using VoipTalkerCallbackT = void (*)(const char* name, int32_t unused, int32_t enabled, void* data);

struct VoipConnectionListT
{
    SocketRecord* socket;
    NetCritT lock;
    VoipVoiceCallbackT voiceCallback;
    VoipTalkerCallbackT statusCallback;
    void* callbackData;
    int32_t maxConnections;
    VoipConnectionT* records;
    uint32_t usendmask;
    uint32_t sendmask;
    uint32_t urecvmask;
    uint32_t recvmask;
    uint32_t recvvoice;
    uint32_t localFlags;
    uint32_t reserved;
    uint32_t lastVoiceInput;
    char localName[kVoipNameBytes];
    uint8_t localByte;
    uint32_t channel;
    uint32_t clientId;
    uint32_t localPort;
    int32_t timeoutMs;
    uint8_t serverMode;
    uint8_t statusChanged;
    uint8_t changeCount;
};

int32_t VoipConnectionListInit(VoipConnectionListT* list, int32_t maxConnections);
void VoipConnectionListCallbacks(VoipConnectionListT* list, VoipVoiceCallbackT voice, VoipTalkerCallbackT status,
                                 void* data);
void VoipConnectionListShutdown(VoipConnectionListT* list);
// The connection's index; -1 while either client id is 0, -2 no socket, -3 bind failed, -4 no
// usable record (the name is already connected, or none is free).
int32_t VoipConnectionStart(VoipConnectionListT* list, int32_t index, const char* name, uint32_t address,
                            uint16_t remotePort, uint16_t localPort, uint32_t remoteClientId, uint32_t sessionId);
// One connection, or all with -2.
void VoipConnectionStop(VoipConnectionListT* list, int32_t index, int32_t sendDisconnect);
void VoipConnectionSend(VoipConnectionListT* list, const uint8_t* voice, int32_t length, uint32_t frameFlags);
int32_t VoipConnectionFlush(VoipConnectionListT* list, int32_t index);
void VoipConnectionUpdate(VoipConnectionListT* list);
void VoipConnectionSetSendMask(VoipConnectionListT* list, uint32_t mask);
void VoipConnectionSetRecvMask(VoipConnectionListT* list, uint32_t mask);
void VoipConnectionClearMasks(VoipConnectionListT* list, int32_t index);
int32_t VoipConnectionAvailable(const VoipConnectionListT* list, int32_t index);
// Takes one datagram as the voice socket delivered it: from, its bytes, the tick it arrived.
void VoipConnectionReceivePacket(VoipConnectionListT* list, const sockaddr* from, const uint8_t* packet,
                                 int32_t length, uint32_t now);
