#pragma once
// The connections of one online race: a game link (through GmUtil) and a voice link (through a
// voice group) to every other client, optionally carried by the UDP tunnel. A direct attempt
// that fails asks the address demangler for the peer's translated address and tries again, or
// falls back to the game server. Every change of a link's status goes to up to eight callbacks.
#include <cstdint>

#include "netsdk/base/net_lib.h"
#include "netsdk/game/gm_util.h"

struct ConnApiRefT;
struct NetGameLinkRef;
struct ProtoTunnel;

// Link status values.
constexpr uint8_t kConnApiStatusInit = 0;
constexpr uint8_t kConnApiStatusConnecting = 1;
constexpr uint8_t kConnApiStatusDemangling = 2;
constexpr uint8_t kConnApiStatusActive = 3;
constexpr uint8_t kConnApiStatusDisconnected = 5;

// Link flags.
constexpr uint8_t kConnApiFlagUp = 4;
constexpr uint8_t kConnApiFlagServer = 8;
constexpr uint8_t kConnApiFlagDemangled = 16;

// Link types.
constexpr uint16_t kConnApiLinkGame = 1;
constexpr uint16_t kConnApiLinkVoice = 2;

// Event types.
constexpr int32_t kConnApiEventGame = 0;
constexpr int32_t kConnApiEventGameClosed = 1;
constexpr int32_t kConnApiEventVoice = 2;

constexpr int32_t kConnApiCallbacks = 8;

struct ConnApiClientInfo
{
    uint32_t externalAddress;
    uint32_t internalAddress;
    uint32_t clientId; // 0: the hash of the name
    uint16_t gamePort; // 0: the manager's
    uint16_t voicePort;
    uint16_t localGamePort; // 0: the game port
    uint16_t localVoicePort;
    uint16_t externalTunnelPort;
    uint16_t internalTunnelPort;
    uint16_t clientFlags;
    uint8_t description[64];
    char name[32];
    char uniqueName[32]; // empty: "$%08x$%08x" of the external and internal addresses
};

struct ConnApiClient
{
    ConnApiClientInfo info;
    uint16_t localGamePort;
    uint16_t gamePort;
    uint8_t gameReportPending;
    uint8_t gameFlags;
    uint8_t gameStatus;
    uint8_t gameFallbacks;
    uint16_t localVoicePort;
    uint16_t voicePort;
    uint8_t voiceReportPending;
    uint8_t voiceFlags;
    uint8_t voiceStatus;
    uint8_t voiceFallbacks;
    GmUtil* gmUtil;
    NetGameLinkRef* gameLink;
    NetGameLinkRef* updateLink; // 'dist'
    uint32_t connectStart;
    uint32_t tunnelId;
    int16_t voiceConnection;
    uint16_t linkTypes;
    uint16_t removeFlags;
    uint8_t inUse;
};

struct ConnApiEvent
{
    int32_t clientIndex;
    int32_t type;
    int32_t oldStatus;
    int32_t newStatus;
};

using ConnApiCallbackT = void (*)(ConnApiRefT* ref, const ConnApiEvent* event, void* userData);

struct ConnApiClientList
{
    int32_t count;
    int32_t maximum;
    const ConnApiClient* clients;
};

ConnApiRefT* ConnApiCreate(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                           GmUtilConstructT commConstruct);
void ConnApiOnline(ConnApiRefT* ref, const char* gameName, const char* ownName, const uint8_t* ownDescription);
void ConnApiConnect(ConnApiRefT* ref, const ConnApiClientInfo* clients, int32_t count, int32_t hostIndex,
                    int32_t unused, uint32_t session);
// 0; -1 when not in game, -2 when the index is beyond the list, -3 when the slot is in use.
int32_t ConnApiAddClient(ConnApiRefT* ref, const ConnApiClientInfo* client, int32_t index);
// The index taken, or -2 when every entry is in use (-1 when not in game).
int32_t ConnApiAddClientFirstFree(ConnApiRefT* ref, const ConnApiClientInfo* client);
void ConnApiRemoveClient(ConnApiRefT* ref, const char* name, int32_t index);
void ConnApiMigrateHost(ConnApiRefT* ref, int32_t hostIndex);
void ConnApiDisconnect(ConnApiRefT* ref);
void ConnApiDestroy(ConnApiRefT* ref);
bool ConnApiFindClient(ConnApiRefT* ref, const char* name, ConnApiClient* out);
bool ConnApiFindClientById(ConnApiRefT* ref, const ConnApiClientInfo* info, ConnApiClient* out);
ConnApiClientList ConnApiGetClientList(ConnApiRefT* ref);
// The slot among 1..7 taken, or -5 when all are taken.
int32_t ConnApiAddCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData);
// The slot cleared, or -5 when no slot holds the pair.
int32_t ConnApiRemoveCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData);
void ConnApiUpdate(ConnApiRefT* ref);
int32_t ConnApiControl(ConnApiRefT* ref, uint32_t selector, int32_t value, int32_t value2, void* pointer);
int32_t ConnApiStatus(ConnApiRefT* ref, uint32_t selector, void* buffer, int32_t size);
