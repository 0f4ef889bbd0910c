#pragma once
// The game's own packets between two peers over one comm endpoint: a kind byte on each packet,
// a timing block now and then from which both sides measure the round trip, a receive queue the
// game takes packets from by kind, traffic figures, and streams that cut messages into chunks
// and put them together on the far side.
#include "netsdk/base/net_lib.h"
#include "netsdk/game/comm_ref.h"

#include <cstdint>

// A game packet as the caller hands it over and takes it back. In a send buffer packets stand
// NetGameSendStride(length) apart (the link writes the timing block and kind byte in place
// behind the payload), in the receive queue and receive buffers NetGameQueueStride(length).
constexpr int32_t kNetGamePacketHeader = 8;
constexpr int32_t kNetGamePacketSpare = 13; // the timing block and the kind byte
constexpr int32_t kNetGamePacketDataMax = 1216;
struct NetGamePacket
{
    uint32_t size;   // entry size, written by the link
    uint16_t length; // payload bytes
    uint8_t kind;
    uint8_t unused;
    uint8_t body[kNetGamePacketDataMax + kNetGamePacketSpare + 3];
};

// The header, the payload and the 13 spare bytes, rounded up to a multiple of 4.
constexpr int32_t NetGameSendStride(int32_t length)
{
    return (kNetGamePacketHeader + length + kNetGamePacketSpare + 3) & 0x7FFC;
}
constexpr int32_t NetGameQueueStride(int32_t length)
{
    return (length + 11) & 0x7FFC;
}

// Kinds. Bit 6 marks a timing block and is clear in packets handed to the caller.
constexpr uint8_t kNetGameKindSync = 0;       // timing only, never queued
constexpr uint8_t kNetGameKindDisconnect = 2; // disconnects the endpoint on either side
constexpr uint8_t kNetGameKindUnreliable = 7;
constexpr uint8_t kNetGameKindBroadcast = 8;  // unreliable, to the whole network
constexpr uint8_t kNetGameKindStream = 12;
constexpr uint8_t kNetGameKindTiming = 0x40;
// The input kinds 1, 3, 4, 5, 9, 10 and 11, and all the others.
constexpr int32_t kNetGameInputMask = 3642;
constexpr int32_t kNetGameOtherMask = -3643;

constexpr int32_t kNetGameHistoryBuckets = 32;
struct NetGameLinkHistT
{
    uint16_t min;
    uint16_t max;
    uint16_t avg;
    uint16_t count;
};

struct NetGameLinkStat
{
    uint32_t tick;
    uint32_t changeCount;
    int32_t late;
    uint32_t peerLate;
    uint32_t startTick;
    uint32_t bytesSent;
    uint32_t bytesReceived;
    uint32_t lastSend;
    uint32_t lastReceive;
    uint32_t sendIndicatorOn, receiveIndicatorOn, sendIndicatorOff, receiveIndicatorOff;
    uint32_t sendRate;
    uint32_t commSendRate;
    uint32_t networkSendRate;
    uint32_t packetRate;
    uint32_t commPacketRate;
    uint32_t rateWindowStart;
    uint32_t commPacketsSent;
    uint32_t commPacketsReceived;
    uint32_t peerPacketsSent;
    uint8_t connecting;
    uint8_t open;
    uint32_t lastTiming;
    uint32_t historyIndex;
    int32_t rttDeviation;
    int32_t rttAverage;
    NetGameLinkHistT history[kNetGameHistoryBuckets];
};

struct NetGameLinkRef;
struct NetGameLinkStream;

using NetGameLinkCallbackT = void (*)(void* data, int32_t kind);
using NetGameLinkStreamRecvT = void (*)(NetGameLinkStream* stream, int32_t subchannel, int32_t tag,
                                        const char* data, int32_t length);

struct NetGameLinkStreamSlotT
{
    char* buffer;
    int32_t total;
    int32_t received;
    int32_t tag;
};

struct NetGameLinkStream
{
    NetGameLinkStream* next;
    NetGameLinkRef* link;
    uint32_t ident;
    int32_t subchannels;
    int32_t (*Send)(NetGameLinkStream* stream, int32_t subchannel, int32_t tag, const void* message,
                    int32_t length);
    NetGameLinkStreamRecvT Recv; // set by the owner
    int32_t queuedHighWater;
    int32_t unsentHighWater;
    int32_t largest;
    NetGameLinkStreamSlotT* slots; // subchannels + 1
    char* sendBuffer;
    int32_t sendCapacity;
    int32_t sendUsed;
    int32_t sendRead;
    char* historyBuffer;
    int32_t historyCapacity;
    int32_t historyUsed;
};

NetGameLinkRef* NetGameLinkCreate(CommRef* comm, int32_t ownsComm, int32_t queueSize);
void NetGameLinkDestroy(NetGameLinkRef* link);
// The bytes of the buffer consumed; a length of 1 sends exactly one packet.
int32_t NetGameLinkSend(NetGameLinkRef* link, NetGamePacket* packets, int32_t length);
// Bytes copied of the queued packets whose kind bit is in the mask; a size of 1 takes one packet.
int32_t NetGameLinkRecv(NetGameLinkRef* link, NetGamePacket* buffer, int32_t size, int32_t mask);
int32_t NetGameLinkRecvFiltered(NetGameLinkRef* link, NetGamePacket* buffer, int32_t size, int32_t input);
int32_t NetGameLinkStatus(NetGameLinkRef* link, uint32_t selector, int32_t value, void* buffer, int32_t size);
int32_t NetGameLinkControl(NetGameLinkRef* link, uint32_t selector, int32_t value, void* pointer);
int32_t NetGameLinkQueue(NetGameLinkRef* link, NetGamePacket** queue);
int32_t NetGameLinkUpdate(NetGameLinkRef* link);
void NetGameLinkCallback(NetGameLinkRef* link, void* data, NetGameLinkCallbackT callback);

NetGameLinkStream* NetGameLinkCreateStream(NetGameLinkRef* link, int32_t subchannels, uint32_t ident,
                                            int32_t largest, int32_t sendSize, int32_t historySize);
void NetGameLinkDestroyStream(NetGameLinkRef* link, NetGameLinkStream* stream);
// The length queued, 0 without room, -1 without link or when not below the largest message; a
// length below 0 sends a text with its terminator; a null message gives the free room.
int32_t NetGameLinkStreamSend(NetGameLinkStream* stream, int32_t subchannel, int32_t tag, const void* message,
                              int32_t length);
// Reads one stream chunk (the payload of a kind-12 packet): 0, -1 for no such stream or
// subchannel or a chunk shorter than its header, -2 for a total above the largest message.
int32_t NetGameLinkStreamReceive(NetGameLinkRef* link, const uint8_t* chunk, int32_t length);
// Reads one comm packet as it arrived (payload, timing block, kind byte) into the link, as a
// receive from the endpoint does: 1 when it was taken in, 0 when it was dropped.
int32_t NetGameLinkTakePacket(NetGameLinkRef* link, const uint8_t* data, int32_t length, uint32_t arrival);
