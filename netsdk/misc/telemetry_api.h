#pragma once
// The telemetry uploader: ring events (two four-character codes and a short text) kept in a ring,
// filtered by rules and sent as records in the "STR" field of an upload, and game events (three
// codes and TagField parameters) formatted at once into a raw buffer and sent behind "TLM3=".
// Uploads are TagField texts in packets of the framed connection, which is always protected: the
// key field travels only over a checked TLS connection.
#include <cstdint>

struct TelemetryApiRef;

// A game event: three codes (first character in the most significant byte) and up to 256
// characters of TagField parameters, each field closed by a newline.
struct TelemetryEventRecord
{
    static constexpr uint32_t kParameterChars = 256;
    uint32_t moduleTag = 0;
    uint32_t groupTag = 0;
    uint32_t stringTag = 0;
    char parameters[kParameterChars] = {};
};
static_assert(sizeof(TelemetryEventRecord) == 268);

// A ring event as kept and as a snapshot holds it (28 bytes).
struct TelemetryApiEventT
{
    uint32_t moduleCode;
    uint32_t groupCode;
    uint32_t time; // seconds of the tick when logged
    char text[16];
};
static_assert(sizeof(TelemetryApiEventT) == 28);

using TelemetryApiCallbackT = void (*)(TelemetryApiRef* ref, uintptr_t userData);
using TelemetryApiBeginCallbackT = void (*)(TelemetryApiRef* ref, uintptr_t userData, int32_t ident);

// Results besides 0 and counts: four-character codes.
constexpr int32_t kTelemetryInvalid = int32_t(0x696E7670);  // 'invp'
constexpr int32_t kTelemetryMissing = int32_t(0x6D697373);  // 'miss'
constexpr int32_t kTelemetryBusy = int32_t(0x62757379);     // 'busy'
constexpr int32_t kTelemetryNoConnection = int32_t(0x65636F6E); // 'econ'

constexpr int32_t kTelemetryMaxRules = 32;
constexpr int32_t kTelemetryMaxData = 7168;
constexpr int32_t kTelemetryBatchRecords = 21;
constexpr int32_t kTelemetryConnectionBuffer = 8192;

enum TelemetryCallbackSlot : int32_t
{
    kTelemetryRingFull = 0,
    kTelemetryRingEmpty = 1,
    kTelemetryDelivered = 2,
};

// capacity 0 means 64; a raw buffer below 13 bytes means none.
TelemetryApiRef* TelemetryApiCreate(int32_t capacity, int32_t overwrite, int32_t rawSize);
TelemetryApiRef* TelemetryApiCreateSimple(int32_t capacity, int32_t overwrite);
void TelemetryApiDestroy(TelemetryApiRef* ref);
// "address,port,locale,key": 0, 'miss' or 'invp' (a key over 256 characters).
int32_t TelemetryApiConfigure(TelemetryApiRef* ref, const char* config);
// The other name of the same call.
inline int32_t TelemetryApiSetServer(TelemetryApiRef* ref, const char* config)
{
    return TelemetryApiConfigure(ref, config);
}
// country: two characters, the first in the high byte. 0, or 'miss'.
int32_t TelemetryApiSetIdentity(TelemetryApiRef* ref, const char* address, uint32_t port, uint16_t country,
                                const char* name, uint32_t number, const char* tag);
// 1, or 0 when the connection cannot be made.
int32_t TelemetryApiConnect(TelemetryApiRef* ref);
void TelemetryApiDisconnect(TelemetryApiRef* ref);
void TelemetryApiUpdate(TelemetryApiRef* ref);
void TelemetryApiEvent(TelemetryApiRef* ref, uint32_t moduleCode, uint32_t groupCode, const char* text);
void TelemetryApiEventBytes(TelemetryApiRef* ref, const uint8_t* bytes, int32_t count);
// Characters written, or -6 null argument, -4 no raw buffer, -5 a bad code, -3 no room.
int32_t TelemetryApiGameEvent(TelemetryApiRef* ref, const TelemetryEventRecord* event);
int32_t TelemetryApiRawSpace(const TelemetryApiRef* ref);
void TelemetryApiCopyToken(char* out, const char* text);
const char* TelemetryApiTokenTail(const char* text);
void TelemetryApiFilter(TelemetryApiRef* ref, const char* rules);
void TelemetryApiSetCallback(TelemetryApiRef* ref, int32_t slot, TelemetryApiCallbackT callback, uintptr_t userData);
int32_t TelemetryApiBegin(TelemetryApiRef* ref, TelemetryApiBeginCallbackT callback, uintptr_t userData);
int32_t TelemetryApiEnd(TelemetryApiRef* ref, int32_t ident);
int32_t TelemetryApiDiscard(TelemetryApiRef* ref, int32_t ident);
// The length sent (at most 7168), 0 when the send fails, 'econ' without a connection.
int32_t TelemetryApiSendData(TelemetryApiRef* ref, uint32_t code, const void* data, int32_t length);
// The framed connection's receive result (the packet is consumed); -1 without a connection.
int32_t TelemetryApiRecv(TelemetryApiRef* ref, uint32_t* kind, uint32_t* code, char* buffer, int32_t size);
TelemetryApiEventT* TelemetryApiPopOldest(TelemetryApiRef* ref, TelemetryApiEventT* out);
TelemetryApiEventT* TelemetryApiPopNewest(TelemetryApiRef* ref, TelemetryApiEventT* out);
// 0, -2 full without overwrite, -1 null.
int32_t TelemetryApiPushFront(TelemetryApiRef* ref, const TelemetryApiEventT* event);
// Snapshot: size, check value, count (little-endian u32s), then the events oldest first.
int32_t TelemetryApiExport(TelemetryApiRef* ref, uint8_t* buffer, int32_t size);
int32_t TelemetryApiSnapshotCount(const uint8_t* snapshot, int32_t size);
int32_t TelemetryApiImport(TelemetryApiRef* ref, const uint8_t* snapshot, int32_t size);
int32_t TelemetryApiControl(TelemetryApiRef* ref, uint32_t selector, int32_t value, const void* pointer);
int32_t TelemetryApiStatus(TelemetryApiRef* ref, uint32_t selector, void* buffer, int32_t size);

// Game event building: 0, -6 null event, -5 bad tag or value character, -3 no room.
int32_t TelemetryEventInit(TelemetryEventRecord* event, uint32_t moduleCode, uint32_t groupCode, uint32_t eventCode);
int32_t TelemetryEventSetChar(TelemetryEventRecord* event, const char* tag, char value);
int32_t TelemetryEventSetInt(TelemetryEventRecord* event, const char* tag, int32_t value);
int32_t TelemetryEventSetInt64(TelemetryEventRecord* event, const char* tag, int64_t value);
int32_t TelemetryEventSetFloat(TelemetryEventRecord* event, const char* tag, float value);
int32_t TelemetryEventSetString(TelemetryEventRecord* event, const char* tag, const char* value);
