#pragma once
// Games on the local network: each side broadcasts its own announcements on port 9999 and keeps
// a table of the ones it hears, which expire when their sender falls silent. One module serves
// the process; every create takes a reference and every destroy drops one.
#include <cstdint>

struct ProtoAdvt;

constexpr uint16_t kProtoAdvtPort = 9999;
constexpr int32_t kProtoAdvtDatagram = 384;
constexpr int32_t kProtoAdvtKindChars = 32;
constexpr int32_t kProtoAdvtNameChars = 32;
constexpr int32_t kProtoAdvtNoteChars = 192;
constexpr int32_t kProtoAdvtAddressChars = 120;
// The services the SDK announces for itself.
constexpr char kProtoAdvtServices[] = "TCP:~1:1024\tUDP:~1:1024";

// The module, or null when it cannot be made.
ProtoAdvt* ProtoAdvtCreate(int32_t tableSize);
void ProtoAdvtDestroy(ProtoAdvt* ref);
// 0; -1 empty kind, -2 empty name, -3 no note, -4 no address text. Interval in seconds (0 = 30,
// kept within 2..250).
int32_t ProtoAdvtAnnounce(ProtoAdvt* ref, const char* kind, const char* name, const char* note,
                          const char* address, int32_t interval);
// 0, or -1 when no own announcement matches (null fields match any).
int32_t ProtoAdvtCancel(ProtoAdvt* ref, const char* kind, const char* name);
// Lines "name\tnote\tservice\n" of the heard announcements of the kind: their count, or -1 when
// size is below 5.
int32_t ProtoAdvtQuery(ProtoAdvt* ref, const char* kind, const char* types, char* buffer, int32_t size,
                       int32_t includeOwnHost);
// The address of the first heard announcement of another host that matches, with the local
// address toward it; else the default.
uint32_t ProtoAdvtLocate(ProtoAdvt* ref, const char* kind, const char* name, uint32_t* localAddress,
                         uint32_t defaultAddress);

// The exchange the module's socket runs on arrivals and every 100 ms: the table's change count
// afterwards. Tests and the destroy run it directly.
uint32_t ProtoAdvtExchange(ProtoAdvt* ref);

// Reads one advertisement datagram (384 bytes from the network) into the texts, each cut to its
// size and terminated: 1 an advertisement, 2 a query, 0 not one of ours.
struct ProtoAdvtDatagramT
{
    uint32_t interval;
    uint32_t ident;
    char kind[kProtoAdvtKindChars];
    char name[kProtoAdvtNameChars];
    char note[kProtoAdvtNoteChars];
    char address[kProtoAdvtAddressChars];
};
int32_t ProtoAdvtRead(const uint8_t* data, int32_t length, ProtoAdvtDatagramT* out);
