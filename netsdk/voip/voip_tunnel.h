#pragma once
// The voice tunnel: one machine forwards the voice connection packets of a set of clients. Each
// client is known by its client id and belongs to one game of up to 32 members; connect, ping
// and disconnect packets go to the client they name, voice goes to the other members of the
// sender's game, and no listener receives more than a few talkers at once.
#include <cstdint>

#include <sys/socket.h>

struct SocketRecord;

constexpr int32_t kVoipTunnelGameMembers = 32;
constexpr int32_t kVoipTunnelPacketBytes = 1024;
constexpr uint32_t kVoipTunnelPortForgetMs = 15000;

// Client flags.
constexpr uint8_t kVoipTunnelTalking = 0x01;
constexpr uint8_t kVoipTunnelOverLimit = 0x02;

enum VoipTunnelEventKindE : int32_t
{
    kVoipTunnelClientAdded = 0,
    kVoipTunnelClientRemoved = 1,
    kVoipTunnelAddressChanged = 2,
    kVoipTunnelPortChanged = 3,
    kVoipTunnelPacketReceived = 4,
    kVoipTunnelPacketForwarded = 5,
    kVoipTunnelClientTimedOut = 6,
    kVoipTunnelLimitReached = 7,
    kVoipTunnelBelowLimit = 8,
};

struct VoipTunnelClientT
{
    uint32_t address; // host order; 0 until the first packet when the caller does not know it
    uint16_t reserved;
    uint16_t port; // 0 = unknown
    int16_t gameIndex;
    uint8_t flags;
    uint8_t voiceVersion;
    uint32_t clientId;
    uint32_t lastReceive;
    uint32_t lastVoice;
    uint32_t deliveryMask;
    uint32_t sendMask;
    uint32_t word;
    int32_t talkerCount;
    int32_t talkersReceived;
    uint32_t talkers[kVoipTunnelGameMembers];
};

struct VoipTunnelGameT
{
    int32_t memberCount; // -1 unused
    int32_t word;
    int32_t dropped;
    int32_t word2;
    uint32_t members[kVoipTunnelGameMembers];
};
static_assert(sizeof(VoipTunnelGameT) == 144);

struct VoipTunnelEventT
{
    int32_t kind;
    VoipTunnelClientT* client;
    int32_t value;
};

struct VoipTunnelT;
using VoipTunnelCallbackT = void (*)(VoipTunnelT* tunnel, VoipTunnelEventT* event, void* data);

struct VoipTunnelT
{
    uint32_t memGroup;
    uintptr_t memGroupUser;
    SocketRecord* socket;
    VoipTunnelCallbackT callback;
    void* callbackData;
    uint32_t word;
    uint16_t port;
    uint16_t releaseMs;
    uint8_t spam;
    uint8_t natMode;
    uint8_t compactMode;
    int32_t clientCount;
    int32_t maxClients;
    int32_t talkerLimit;
    uint32_t* sortedIndex; // (client id, record index) pairs
    uint32_t word2;
    int32_t maxGames;
    int32_t droppedDeliveries;
    int32_t limitedListeners;
    VoipTunnelGameT* games;
    VoipTunnelClientT clients[1];
};

VoipTunnelT* VoipTunnelCreate(uint16_t port, int32_t maxClients, int32_t maxGames);
void VoipTunnelDestroy(VoipTunnelT* tunnel);
void VoipTunnelCallback(VoipTunnelT* tunnel, VoipTunnelCallbackT callback, void* data);
int32_t VoipTunnelClientListAdd(VoipTunnelT* tunnel, const VoipTunnelClientT* client, VoipTunnelClientT** record);
int32_t VoipTunnelGameListAdd(VoipTunnelT* tunnel, int32_t gameIndex);
int32_t VoipTunnelGameListDel(VoipTunnelT* tunnel, int32_t gameIndex);
void VoipTunnelClientListDel(VoipTunnelT* tunnel, VoipTunnelClientT* client, int32_t index);
VoipTunnelClientT* VoipTunnelClientListMatchId(VoipTunnelT* tunnel, uint32_t clientId);
VoipTunnelClientT* VoipTunnelClientListMatchAddr(VoipTunnelT* tunnel, uint32_t address);
VoipTunnelClientT* VoipTunnelClientListMatchIndex(VoipTunnelT* tunnel, int32_t index);
VoipTunnelClientT* VoipTunnelClientListMatchFunc(VoipTunnelT* tunnel, bool (*match)(const VoipTunnelClientT*, void*),
                                                 void* data);
void VoipTunnelClientRefreshSendMask(VoipTunnelT* tunnel, VoipTunnelClientT* client);
void VoipTunnelUpdate(VoipTunnelT* tunnel);
int32_t VoipTunnelStatus(VoipTunnelT* tunnel, uint32_t selector, int32_t value, void* buffer, int32_t size);
int32_t VoipTunnelControl(VoipTunnelT* tunnel, uint32_t selector, int32_t value);
// Takes one datagram as the tunnel socket delivered it.
void VoipTunnelReceivePacket(VoipTunnelT* tunnel, const sockaddr* from, const uint8_t* packet, int32_t length,
                             uint32_t now);

// Reads "$" and eight hex digits (the form the comm layer writes addresses in) into the 4-byte
// buffer at out in network order: 9, or 0 when out is shorter than 4 bytes or the text is not of
// that form.
int32_t AddrFromHex(void* out, int32_t length, const char* text);
