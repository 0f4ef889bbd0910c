/*
 * Collects telemetry and sends it in batches over a framed connection: short events wait in a
 * ring, longer game records as text in a raw buffer. An event given to TelemetryApiEvent passes
 * the code check and the filter before it enters the ring. Update, called again and again by the
 * owner, reads replies, reports delivery and decides when a batch is due. Before batches go out, a
 * ref needs an address and a key (Configure or SetIdentity), a Connect, and the halted state it
 * starts in lifted through Control. The ring can be saved to a checked snapshot and loaded again,
 * and the TelemetryEvent functions fill a game record without needing a ref.
 */
#include "netsdk/misc/telemetry_api.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/proto/proto_framed.h"
#include "netsdk/proto/tag_field.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kTelemetryMemId = NetSelector("telm");
constexpr int32_t kTelemetryKeyChars = 256;
constexpr int32_t kTelemetryTextBytes = 1024;
// Room behind the field text for the key field, which is set after the game events.
constexpr int32_t kTelemetryKeyRoom = kTelemetryKeyChars + 16;
constexpr int32_t kTelemetryDefaultCapacity = 64;
// A raw buffer smaller than this is treated by Create as none at all, so game events are then
// refused with -4.
constexpr int32_t kTelemetryMinRaw = 13;
constexpr uint32_t kTelemetryDefaultPeriod = 15000;
// Needed beside head and tail, because head equals tail both for an empty ring and for a ring with
// one event.
constexpr uint32_t kTelemetryFlagEmpty = 1;
constexpr uint32_t kTelemetryFlagFull = 2;
constexpr uint32_t kTelemetryFlagHalted = 4;
constexpr uint32_t kTelemetryWildCard = 0x2A2A2A2A; // "****"
constexpr int32_t kTelemetrySequenceWrap = 9999;
// What a game record needs beyond its parameters: 8 hex digits, a slash, the log character and a
// slash make 11, three codes of four characters with a slash each make 15, and the closing comma
// makes 27.
constexpr int32_t kTelemetryGameRecordExtra = 27;
constexpr int32_t kTelemetryRawReserve = 12;
// Three 32-bit numbers stand before the events of a snapshot: total size, check value and event
// count.
constexpr int32_t kTelemetrySnapshotHeader = 12;

// One filter rule; sign is 1 to let matching events in and -1 to keep them out.
struct TelemetryRule
{
    int32_t sign;
    uint32_t moduleCode;
    uint32_t groupCode;
};

struct TelemetryCallbackEntry
{
    TelemetryApiCallbackT function = nullptr;
    uintptr_t userData = 0;
};
} // namespace

// All state of one telemetry client. The ref, its ring and its text buffers share one memory
// block, so the pointers below point into that block and are not freed on their own.
struct TelemetryApiRef
{
    ProtoFramedRef* connection = nullptr;
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    char key[kTelemetryKeyChars + 1] = {};
    uint32_t serverAddress = 0;
    uint32_t serverPort = 0;
    char serverHost[32] = {};
    // Set by Connect and cleared by Disconnect; it says that the owner wants a connection, not
    // that one is open.
    uint32_t connectionMade = 0;
    // Set when an event enters the ring, and cleared when the delivered callback is due, so that
    // callback comes once for each run of events and not on every Update.
    uint32_t eventsAdded = 0;
    char country[3] = {};
    char countryDisable[kTelemetryTextBytes + 1] = {};
    uint32_t countryBlock = 0;
    uint32_t disabled = 0;
    char subDomain[5] = {};
    uint32_t beginPending = 0;
    TelemetryApiBeginCallbackT beginCallback = nullptr;
    uintptr_t beginUserData = 0;
    // Records carry whole seconds counted from this tick, which Configure and SetIdentity set
    // anew.
    uint32_t startTick = 0;
    uint32_t lastSendTick = 0;
    char* raw = nullptr;
    int32_t rawUsed = 0;
    int32_t rawSize = 0;
    int32_t rawCount = 0;
    char* records = nullptr;
    // Scratch text shared by the batch, begin, end and discard packets; each of them clears it
    // before building its own.
    char* fields = nullptr; // runs on into the raw buffer
    int32_t fieldsSize = 0;
    char logChar = 0;
    uint8_t auth = 0;
    uint8_t anonymous = 0;
    int32_t recordSequence = 0;
    int32_t rawSequence = 0;
    int32_t ruleCount = 0;
    TelemetryRule rules[kTelemetryMaxRules] = {};
    TelemetryCallbackEntry callbacks[3];
    uint32_t overwrite = 0;
    int32_t capacity = 0;
    int32_t head = 0;
    // Index of the newest event itself, not of the free slot behind it, so that with the empty
    // flag every slot of the ring can be used.
    int32_t tail = 0;
    uint32_t flags = 0;
    // Number of waiting events at which Update sends without waiting for the period to pass.
    int32_t threshold = 0;
    uint32_t period = 0;
    TelemetryApiEventT* ring = nullptr;
};

namespace
{
bool TelemetryIsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The punctuation kept in event texts. A comma is not among it, since commas divide the records of
// a batch.
bool TelemetryIsTokenMark(char c)
{
    return c == '.' || c == '/' || c == '+' || c == '-' || c == '=' || c == '_' || c == '~';
}

// The punctuation kept in game record values. Unlike the token marks it leaves out the slash and
// the equals sign, since a game record uses slashes between its parts and a field uses the equals
// sign between tag and value.
bool TelemetryIsValueMark(char c)
{
    return c == '.' || c == '+' || c == '-' || c == '_' || c == '~' || c == '$' || c == '%';
}

// Codes are written into records byte by byte, so each of the four bytes has to be a digit or a
// letter; a code with a zero byte fails.
bool TelemetryCodeValid(uint32_t code)
{
    for (int32_t shift = 24; shift >= 0; shift -= 8)
        if (!TelemetryIsAlnum(char(code >> shift)))
            return false;
    return true;
}

// Exactly four digits or letters. A shorter tag fails at its terminator, so nothing behind the
// terminator is read.
bool TelemetryTagValid(const char* tag)
{
    if (tag == nullptr)
        return false;
    for (int32_t i = 0; i < 4; ++i)
        if (!TelemetryIsAlnum(tag[i]))
            return false;
    return tag[4] == 0;
}

// The empty case is split off because the formula cannot give 0. With capacity 64, head 62 and
// tail 1 it gives (1 - 62 + 64) % 64 + 1 = 4, for slots 62, 63, 0 and 1.
int32_t TelemetryCount(const TelemetryApiRef* ref)
{
    if ((ref->flags & kTelemetryFlagEmpty) != 0)
        return 0;
    return (ref->tail - ref->head + ref->capacity) % ref->capacity + 1;
}

void TelemetryCall(TelemetryApiRef* ref, int32_t slot)
{
    if (ref->callbacks[slot].function != nullptr)
        ref->callbacks[slot].function(ref, ref->callbacks[slot].userData);
}

// Leaves the halted flag as it is. The callback comes last, so it finds the ring already in its
// empty state.
void TelemetryMarkEmpty(TelemetryApiRef* ref)
{
    ref->head = 0;
    ref->tail = 0;
    ref->flags = (ref->flags & ~kTelemetryFlagFull) | kTelemetryFlagEmpty;
    TelemetryCall(ref, kTelemetryRingEmpty);
}

void TelemetryCheckFull(TelemetryApiRef* ref)
{
    // The ring is full when the slot after the tail is the head. Testing the flag as well makes
    // the callback come only on the change to full, not again while the ring stays full.
    if ((ref->tail + 1) % ref->capacity == ref->head && (ref->flags & kTelemetryFlagFull) == 0)
    {
        ref->flags |= kTelemetryFlagFull;
        TelemetryCall(ref, kTelemetryRingFull);
    }
}

// Puts an event at the tail (or in front of the head). A full ring refuses (-2) or, with
// overwrite, gives up the event at the other end.
int32_t TelemetryInsert(TelemetryApiRef* ref, const TelemetryApiEventT& event, bool atTail)
{
    if ((ref->flags & kTelemetryFlagFull) != 0)
    {
        if (ref->overwrite == 0)
            return -2;
        if (atTail)
            ref->head = (ref->head + 1) % ref->capacity;
        else
            ref->tail = (ref->tail - 1 + ref->capacity) % ref->capacity;
        // One slot is free now; CheckFull at the end sets the flag again and reports the full ring
        // once more for each event that replaces another.
        ref->flags &= ~kTelemetryFlagFull;
    }
    // The first event goes into slot 0 without moving an index, so head and tail both name it,
    // whichever end was asked for.
    if ((ref->flags & kTelemetryFlagEmpty) != 0)
    {
        ref->head = 0;
        ref->tail = 0;
        ref->flags &= ~kTelemetryFlagEmpty;
    }
    else if (atTail)
    {
        ref->tail = (ref->tail + 1) % ref->capacity;
    }
    else
    {
        ref->head = (ref->head - 1 + ref->capacity) % ref->capacity;
    }
    TelemetryApiEventT& slot = ref->ring[atTail ? ref->tail : ref->head];
    slot = event;
    // An event handed to PushFront may have text with no terminator, and later readers treat the
    // text as a string.
    slot.text[15] = 0;
    ref->eventsAdded = 1;
    TelemetryCheckFull(ref);
    return 0;
}

bool TelemetryAllowed(const TelemetryApiRef* ref, uint32_t moduleCode, uint32_t groupCode)
{
    int32_t sign = 1;
    for (int32_t i = 0; i < ref->ruleCount; ++i)
    {
        const TelemetryRule& rule = ref->rules[i];
        if ((rule.moduleCode == kTelemetryWildCard || rule.moduleCode == moduleCode) &&
            (rule.groupCode == kTelemetryWildCard || rule.groupCode == groupCode))
            sign = rule.sign;
    }
    return sign == 1;
}

// Has to run again whenever the country or the list changes, since sending looks only at the
// stored result. With no country set nothing is blocked.
void TelemetryCountryCheck(TelemetryApiRef* ref)
{
    ref->countryBlock = 0;
    if (ref->country[0] == 0)
        return;
    const int32_t length = int32_t(std::strlen(ref->countryDisable));
    // The list is read in steps of three, two letters and one divider of any kind: in "us,ca,de"
    // the pairs start at 0, 3 and 6. A second character between pairs would shift all later ones.
    for (int32_t at = 0; at + 1 < length; at += 3)
    {
        const char a = ref->countryDisable[at];
        const char b = ref->countryDisable[at + 1];
        // Folds plain ASCII letters to upper case, so "us" in the list matches the country US.
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (fold(a) == fold(ref->country[0]) && fold(b) == fold(ref->country[1]))
        {
            ref->countryBlock = 1;
            return;
        }
    }
}

// Three switches that do not touch each other: the halted flag, the country block and the disabled
// mark. All three have to be clear, and Create sets the first.
bool TelemetrySendingEnabled(const TelemetryApiRef* ref)
{
    return (ref->flags & kTelemetryFlagHalted) == 0 && ref->countryBlock == 0 && ref->disabled == 0;
}

char TelemetryLogChar(const TelemetryApiRef* ref)
{
    return ref->logChar != 0 ? ref->logChar : '-';
}

int32_t TelemetryWrapSequence(int32_t value)
{
    // 9999 is still used and the number after it is 1, so 0 appears only at the start. For example
    // 9998 + 5 = 10003 becomes 4.
    return value > kTelemetrySequenceWrap ? value - kTelemetrySequenceWrap : value;
}

// Before a packet goes over a connection that is not up: the key field, then the connect.
void TelemetryPrepareConnection(TelemetryApiRef* ref)
{
    if (ProtoFramedStatus(ref->connection, NetSelector("stat"), 0, nullptr, 0) == kProtoFramedOpen)
        return;
    // Added only while the connection is not open, so packets queued during the connect carry the
    // key too, and packets on an open connection do not.
    TagFieldFormat(ref->fields, ref->fieldsSize, ref->anonymous != 0 ? "~ANON=%s" : "~AUTH=%s", ref->key);
    // A connect already under way is left to finish instead of being started over by the next
    // packet.
    if (ProtoFramedStatus(ref->connection, NetSelector("stat"), 0, nullptr, 0) != kProtoFramedConnecting)
        ProtoFramedConnect(ref->connection, ref->serverHost[0] != 0 ? ref->serverHost : nullptr, ref->serverAddress,
                           int32_t(ref->serverPort));
}

// Asks only whether a packet may be queued; the connection itself need not be open, because
// PrepareConnection starts it with the first packet.
bool TelemetryCanSend(const TelemetryApiRef* ref)
{
    return (ref->key[0] != 0 || ref->auth != 0) && ref->serverAddress != 0 && ref->serverPort != 0 &&
           ref->connectionMade != 0 && ref->connection != nullptr;
}

// Builds one packet in the shared field text from the oldest ring events and the waiting game
// records, checks that it fits, and only then takes the events out and queues the packet.
void TelemetrySendBatch(TelemetryApiRef* ref)
{
    if (!TelemetryCanSend(ref))
        return;
    const uint32_t now = NetTick();
    if (TelemetryCount(ref) == 0 && ref->rawCount == 0)
    {
        // Having nothing to send counts as a send, so the period starts again and the next event
        // does not go out alone at once.
        ref->lastSendTick = now;
        return;
    }
    // The records are taken from the ring only once the packet has room in the connection's
    // output: a batch that cannot be queued waits in the ring, not lost.
    int32_t used = 0;
    const int32_t available = TelemetryCount(ref);
    const int32_t sent = available < kTelemetryBatchRecords ? available : kTelemetryBatchRecords;
    ref->records[0] = 0;
    for (int32_t i = 0; i < sent; ++i)
    {
        const TelemetryApiEventT& event = ref->ring[(ref->head + i) % ref->capacity];
        // Both sides are whole seconds of the same tick, so the record shows the event's age since
        // the start and not the tick itself.
        const uint32_t seconds = event.time - ref->startTick / 1000;
        char text[16];
        std::memcpy(text, event.text, sizeof text);
        text[15] = 0;
        // A record is at most 36 characters: 8 for the time, 1 for the log character, 4 for each
        // of the two codes, 4 slashes and 15 of text. With the comma before it that is 37, so the
        // 1024 bytes of records hold 27 of the longest kind. An empty text is written as a dash,
        // so the last part is never missing.
        const int32_t written =
            std::snprintf(ref->records + used, size_t(kTelemetryTextBytes - used), "%s%08X/%c/%c%c%c%c/%c%c%c%c/%s",
                          i > 0 ? "," : "", unsigned(seconds), TelemetryLogChar(ref), char(event.moduleCode >> 24),
                          char(event.moduleCode >> 16), char(event.moduleCode >> 8), char(event.moduleCode),
                          char(event.groupCode >> 24), char(event.groupCode >> 16), char(event.groupCode >> 8),
                          char(event.groupCode), text[0] != 0 ? text : "-");
        used += written;
    }
    ref->fields[0] = 0;
    if (sent > 0)
        TagFieldSetRaw(ref->fields, ref->fieldsSize, "STR", ref->records);
    if (ref->subDomain[0] != 0)
        TagFieldSetRaw(ref->fields, ref->fieldsSize, "SUB", ref->subDomain);
    // N is the number of the packet's first record. It is written before the sequence moves on:
    // after a first batch of 10 records with N=0, the next one has N=10.
    TagFieldSetNumber(ref->fields, ref->fieldsSize, "N", ref->recordSequence);
    const bool open = ProtoFramedStatus(ref->connection, NetSelector("stat"), 0, nullptr, 0) == kProtoFramedOpen;
    // An upper estimate, made before anything is changed. The 5 is for "TLM3=", the 16 for the
    // line end and the ~M field, the 8 for the name of the key field and its line end, and the 1
    // for the terminator. A new field in the packet has to be counted here as well.
    const int32_t needed = int32_t(std::strlen(ref->fields)) + (ref->rawCount > 0 ? 5 + ref->rawUsed + 16 : 0) +
                           (open ? 0 : 8 + int32_t(std::strlen(ref->key))) + 1 + kProtoFramedHeaderBytes;
    const int32_t room = kTelemetryConnectionBuffer - ProtoFramedStatus(ref->connection, NetSelector("obuf"), 0, nullptr, 0);
    if (needed > room)
    {
        // Counts as a send, so the period starts again. Update still tries again on its next call
        // if the threshold is reached or game records wait.
        ref->lastSendTick = now;
        return;
    }
    // The ring's empty callback can run from here, before the packet is queued.
    for (int32_t i = 0; i < sent; ++i)
        TelemetryApiPopOldest(ref, nullptr);
    ref->recordSequence = TelemetryWrapSequence(ref->recordSequence + sent);
    if (ref->rawCount > 0)
    {
        // GameEvent ends each record with a comma; the last one in the packet has nothing to
        // divide.
        if (ref->rawUsed > 0 && ref->raw[ref->rawUsed - 1] == ',')
            ref->raw[--ref->rawUsed] = 0;
        // The field text ends where the raw buffer could begin: the records move down over it.
        int32_t length = int32_t(std::strlen(ref->fields));
        std::memcpy(ref->fields + length, "TLM3=", 5);
        length += 5;
        // Source and target lie in the same block and can overlap, which memcpy does not allow.
        std::memmove(ref->fields + length, ref->raw, size_t(ref->rawUsed));
        length += ref->rawUsed;
        ref->fields[length++] = '\n';
        ref->fields[length] = 0;
        TagFieldFormat(ref->fields, ref->fieldsSize, "~M=#", ref->rawSequence);
        ref->rawSequence = TelemetryWrapSequence(ref->rawSequence + ref->rawCount);
        ref->rawCount = 0;
        ref->rawUsed = 0;
        ref->raw[0] = 0;
    }
    TelemetryPrepareConnection(ref);
    ProtoFramedSend(ref->connection, NetSelector("&lgr"), 0, ref->fields, -1);
    ref->lastSendTick = now;
}

// Moves the events that still pass towards the head and keeps their order. The write position
// never runs ahead of the read position, so no event is overwritten before it is looked at. With 4
// events at head 3 of which 2 stay, the tail ends at slot 4.
void TelemetryRemoveRejected(TelemetryApiRef* ref)
{
    const int32_t count = TelemetryCount(ref);
    if (count == 0)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const TelemetryApiEventT& event = ref->ring[(ref->head + i) % ref->capacity];
        if (TelemetryAllowed(ref, event.moduleCode, event.groupCode))
        {
            ref->ring[(ref->head + kept) % ref->capacity] = event;
            ++kept;
        }
    }
    if (kept == count)
        return;
    if (kept == 0)
    {
        TelemetryMarkEmpty(ref);
        return;
    }
    ref->flags &= ~kTelemetryFlagFull;
    ref->tail = (ref->head + kept - 1) % ref->capacity;
}

// A filter code: four digits or letters, or "****".
bool TelemetryReadCode(const char*& at, uint32_t& code)
{
    code = 0;
    int32_t stars = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        const char c = at[i];
        // The terminator is neither alphanumeric nor a star, so a rule that ends early fails here
        // without a read past its end.
        if (!TelemetryIsAlnum(c) && c != '*')
            return false;
        stars += c == '*' ? 1 : 0;
        code = code << 8 | uint8_t(c);
    }
    at += 4;
    // Four stars give exactly kTelemetryWildCard, so Allowed needs no mark of its own for them. A
    // mix such as AB** is refused, though the position has moved past it.
    return stars == 0 || stars == 4;
}

void TelemetrySkipToCode(const char*& at)
{
    while (*at != 0 && !TelemetryIsAlnum(*at) && *at != '*')
        ++at;
}

// Lowest byte first on every machine, so a snapshot does not depend on the byte order of the one
// that wrote it.
void TelemetryPut32(uint8_t* at, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t TelemetryGet32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Gives 28 bytes: three numbers of 4 and 16 of text. Export, Import and the snapshot size count on
// that 28.
void TelemetryPutEvent(uint8_t* at, const TelemetryApiEventT& event)
{
    TelemetryPut32(at, event.moduleCode);
    TelemetryPut32(at + 4, event.groupCode);
    TelemetryPut32(at + 8, event.time);
    std::memcpy(at + 12, event.text, sizeof event.text);
}

TelemetryApiEventT TelemetryGetEvent(const uint8_t* at)
{
    TelemetryApiEventT event{};
    event.moduleCode = TelemetryGet32(at);
    event.groupCode = TelemetryGet32(at + 4);
    event.time = TelemetryGet32(at + 8);
    std::memcpy(event.text, at + 12, sizeof event.text);
    event.text[15] = 0;
    return event;
}

// Each byte is added as a signed value, so bytes above 127 subtract: 01 FF gives 1, then 1 * 13 -
// 1 = 12. Reading them as unsigned would give other values, and stored snapshots would be refused.
uint32_t TelemetryCheckValue(const uint8_t* data, int32_t length)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i)
        h = h * 13 + uint32_t(int32_t(int8_t(data[i])));
    return h;
}

// Sends whatever the field text holds, so the caller has to clear or fill it first; the key field
// may be added behind that.
int32_t TelemetrySendKind(TelemetryApiRef* ref, uint32_t kind)
{
    TelemetryPrepareConnection(ref);
    return ProtoFramedSend(ref->connection, kind, 0, ref->fields, -1);
}

bool TelemetryConnectionUp(const TelemetryApiRef* ref)
{
    return ref->connectionMade != 0 && ref->connection != nullptr &&
           ProtoFramedStatus(ref->connection, NetSelector("stat"), 0, nullptr, 0) == kProtoFramedOpen;
}

// End and Discard differ only in the DISCARD field. Unlike Begin they need an open connection and
// do not start one; ident is the number the begin callback was given.
int32_t TelemetryEndPacket(TelemetryApiRef* ref, int32_t ident, bool discard)
{
    if (ref == nullptr)
        return kTelemetryInvalid;
    if (!TelemetryConnectionUp(ref))
        return kTelemetryNoConnection;
    ref->fields[0] = 0;
    TagFieldSetNumber(ref->fields, ref->fieldsSize, "IDENT", ident);
    if (discard)
        TagFieldSetNumber(ref->fields, ref->fieldsSize, "DISCARD", 1);
    ProtoFramedSend(ref->connection, NetSelector("&end"), 0, ref->fields, -1);
    return 0;
}
} // namespace

TelemetryApiRef* TelemetryApiCreate(int32_t capacity, int32_t overwrite, int32_t rawSize)
{
    // The limit also keeps later sums within 32 bits: the largest snapshot is 1048576 * 28 + 12
    // bytes, and capacity times a percentage fits too.
    if (capacity < 0 || capacity > (1 << 20))
        return nullptr;
    if (capacity == 0)
        capacity = kTelemetryDefaultCapacity;
    if (rawSize < kTelemetryMinRaw)
        rawSize = 0;
    if (rawSize > (1 << 24))
        return nullptr;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    const size_t ringBytes = size_t(capacity) * sizeof(TelemetryApiEventT);
    // The block holds, in this order, the ref, the ring, the records, the fields with the key
    // room, and the raw buffer. The byte added at the end can be used: a record without parameters
    // takes 28 characters, and when just 28 are free its terminator lands there.
    const size_t total = sizeof(TelemetryApiRef) + ringBytes + kTelemetryTextBytes + kTelemetryTextBytes +
                         kTelemetryKeyRoom + size_t(rawSize) + 1;
    void* block = NetMemAlloc(total, kTelemetryMemId, group, user);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, total);
    auto* ref = new (block) TelemetryApiRef;
    uint8_t* bytes = static_cast<uint8_t*>(block) + sizeof(TelemetryApiRef);
    ref->ring = reinterpret_cast<TelemetryApiEventT*>(bytes);
    ref->records = reinterpret_cast<char*>(bytes + ringBytes);
    ref->fields = ref->records + kTelemetryTextBytes;
    // Reaches across the raw buffer, because SendBatch moves the game records down into the field
    // text.
    ref->fieldsSize = kTelemetryTextBytes + kTelemetryKeyRoom + rawSize;
    ref->raw = rawSize > 0 ? ref->fields + kTelemetryTextBytes + kTelemetryKeyRoom : nullptr;
    ref->rawSize = rawSize;
    ref->memGroup = group;
    ref->memGroupUserData = user;
    ref->overwrite = overwrite != 0 ? 1 : 0;
    ref->capacity = capacity;
    // Events are taken from the start, but nothing is sent until Control clears the halted state.
    ref->flags = kTelemetryFlagEmpty | kTelemetryFlagHalted;
    // Three quarters of the ring, 48 events for the default of 64.
    ref->threshold = capacity * 75 / 100;
    ref->period = kTelemetryDefaultPeriod;
    return ref;
}

TelemetryApiRef* TelemetryApiCreateSimple(int32_t capacity, int32_t overwrite)
{
    return TelemetryApiCreate(capacity, overwrite, 0);
}

void TelemetryApiDestroy(TelemetryApiRef* ref)
{
    if (ref == nullptr)
        return;
    // Disconnect tries a last batch, so callbacks can still run here and need a whole ref.
    if (ref->connection != nullptr)
        TelemetryApiDisconnect(ref);
    // Copied out first, since these values lie in the block that is about to be freed.
    const uint32_t group = ref->memGroup;
    const uintptr_t user = ref->memGroupUserData;
    // The ref was built by placement new inside the block, so it is destroyed by hand and the
    // memory is given back separately.
    ref->~TelemetryApiRef();
    NetMemFree(ref, kTelemetryMemId, group, user);
}

// Reads four parts divided by commas: address, port, locale and key. An empty or absent part is
// refused, and all these checks come before the first write, so a refused text leaves the ref as
// it was.
int32_t TelemetryApiConfigure(TelemetryApiRef* ref, const char* config)
{
    if (ref == nullptr || config == nullptr)
        return kTelemetryMissing;
    const char* parts[4] = {};
    int32_t lengths[4] = {};
    const char* at = config;
    for (int32_t i = 0; i < 4; ++i)
    {
        // The last part runs to the end of the text, so a key may itself contain commas.
        const char* end = i < 3 ? std::strchr(at, ',') : at + std::strlen(at);
        if (end == nullptr)
            return kTelemetryMissing;
        parts[i] = at;
        lengths[i] = int32_t(end - at);
        if (lengths[i] == 0)
            return kTelemetryMissing;
        at = i < 3 ? end + 1 : end;
    }
    if (lengths[3] > kTelemetryKeyChars)
        return kTelemetryInvalid;
    char text[64];
    const int32_t addressLength = lengths[0] < int32_t(sizeof text) - 1 ? lengths[0] : int32_t(sizeof text) - 1;
    std::memcpy(text, parts[0], size_t(addressLength));
    text[addressLength] = 0;
    ref->serverAddress = TagFieldGetAddress(text, 0);
    std::snprintf(ref->serverHost, sizeof ref->serverHost, "%u.%u.%u.%u", unsigned(ref->serverAddress >> 24),
                  unsigned(ref->serverAddress >> 16 & 255), unsigned(ref->serverAddress >> 8 & 255),
                  unsigned(ref->serverAddress & 255));
    // Only the low 16 bits are kept: 70000 becomes 4464.
    ref->serverPort = uint32_t(TagFieldGetNumber(parts[1], 0)) & 0xFFFF;
    ref->country[0] = 0;
    // The country is the third and fourth character of the locale: enUS gives US. A shorter locale
    // leaves it empty, and then the country list blocks nothing.
    if (lengths[2] >= 4)
    {
        ref->country[0] = parts[2][2];
        ref->country[1] = parts[2][3];
        ref->country[2] = 0;
    }
    std::memcpy(ref->key, parts[3], size_t(lengths[3]));
    ref->key[lengths[3]] = 0;
    TelemetryCountryCheck(ref);
    ref->startTick = NetTick();
    return 0;
}

// The other way to set address and key. The key is made as name:tag:number, with the tag cut to 15
// characters, and goes out in the anonymous field in place of the AUTH one.
int32_t TelemetryApiSetIdentity(TelemetryApiRef* ref, const char* address, uint32_t port, uint16_t country,
                                const char* name, uint32_t number, const char* tag)
{
    if (ref == nullptr || address == nullptr || name == nullptr)
        return kTelemetryMissing;
    ref->serverAddress = TagFieldGetAddress(address, 0);
    std::snprintf(ref->serverHost, sizeof ref->serverHost, "%u.%u.%u.%u", unsigned(ref->serverAddress >> 24),
                  unsigned(ref->serverAddress >> 16 & 255), unsigned(ref->serverAddress >> 8 & 255),
                  unsigned(ref->serverAddress & 255));
    ref->serverPort = port;
    // The first letter is the high byte: 0x5553 is US.
    ref->country[0] = char(country >> 8);
    ref->country[1] = char(country);
    ref->country[2] = 0;
    TelemetryCountryCheck(ref);
    char tagText[16];
    std::snprintf(tagText, sizeof tagText, "%s", tag != nullptr ? tag : "xxxx");
    std::snprintf(ref->key, sizeof ref->key, "%s:%s:%u", name, tagText, unsigned(number));
    ref->startTick = NetTick();
    ref->anonymous = 1;
    return 0;
}

// Creates the connection object and marks it wanted. The network connect comes with the first
// packet, in PrepareConnection. Calling it again keeps the existing object.
int32_t TelemetryApiConnect(TelemetryApiRef* ref)
{
    if (ref == nullptr)
        return 0;
    if (ref->connection == nullptr)
    {
        NetMemGroupPush(ref->memGroup, ref->memGroupUserData);
        ref->connection = ProtoFramedCreate(kTelemetryConnectionBuffer);
        // Popped before the result is tested, so a failed creation does not leave the ref's memory
        // group in force for later allocations.
        NetMemGroupPop();
        if (ref->connection == nullptr)
            return 0;
        // The key field goes only over a protected connection whose certificate was checked.
        ProtoFramedSetSecure(ref->connection, 1);
    }
    ref->connectionMade = 1;
    return 1;
}

void TelemetryApiDisconnect(TelemetryApiRef* ref)
{
    if (ref == nullptr)
        return;
    if (ref->connection != nullptr)
    {
        ref->lastSendTick = 0;
        // Dates the last send one tick further back than the period, so the Update below finds a
        // batch due whatever the threshold. Update needs connectionMade, which is why that is
        // cleared only afterwards.
        ref->lastSendTick = NetTick() - ref->period - 1;
        TelemetryApiUpdate(ref);
    }
    ref->connectionMade = 0;
    if (ref->connection != nullptr)
    {
        ProtoFramedUnconnect(ref->connection);
        ProtoFramedDestroy(ref->connection);
        ref->connection = nullptr;
    }
}

void TelemetryApiUpdate(TelemetryApiRef* ref)
{
    if (ref == nullptr || ref->connectionMade == 0 || ref->connection == nullptr)
        return;
    ProtoFramedUpdate(ref->connection);
    uint32_t kind = 0;
    uint32_t code = 0;
    const char* payload = nullptr;
    // Takes off every waiting packet. Kinds other than the two handled here are dropped, as is a
    // begin reply that nobody waits for.
    while (ProtoFramedPeek(ref->connection, &kind, &code, &payload) >= 0)
    {
        char answer[256];
        TagFieldGetRaw(payload, answer, sizeof answer, "");
        // Read before Recv takes the packet off, since payload belongs to the packet that was only
        // peeked at.
        const int32_t ident = TagFieldGetNumber(TagFieldFind(payload, "IDENT"), -1);
        ProtoFramedRecv(ref->connection, nullptr, nullptr, nullptr, 0);
        if (kind == NetSelector("&beg") && ref->beginPending != 0)
        {
            // Cleared before the callback, so the callback can itself call Begin again.
            ref->beginPending = 0;
            if (ref->beginCallback != nullptr)
                ref->beginCallback(ref, ref->beginUserData, ident);
        }
        else if (kind == NetSelector("&lgr") && (TelemetryCount(ref) > 0 || ref->rawCount > 0) &&
                 TelemetrySendingEnabled(ref))
        {
            // A reply to a batch starts the next one at once, so a backlog does not wait for the
            // period.
            TelemetrySendBatch(ref);
        }
    }
    // Delivered means that the ring, the raw buffer and the connection's output are all empty. An
    // empty ring alone would not do, since its events may still stand in the output.
    if (ref->eventsAdded != 0 && TelemetryCount(ref) == 0 && ref->rawCount == 0 &&
        ProtoFramedStatus(ref->connection, NetSelector("obuf"), 0, nullptr, 0) == 0)
    {
        ref->eventsAdded = 0;
        TelemetryCall(ref, kTelemetryDelivered);
    }
    if (TelemetrySendingEnabled(ref))
    {
        const uint32_t now = NetTick();
        // The unsigned difference stays right when the tick counter wraps. Game records do not
        // wait for threshold or period.
        if (TelemetryCount(ref) >= ref->threshold || now - ref->lastSendTick > ref->period || ref->rawCount > 0)
            TelemetrySendBatch(ref);
    }
}

// Refuses bad codes and filtered events without a word, and gives no sign when a full ring without
// overwrite turns the event away.
void TelemetryApiEvent(TelemetryApiRef* ref, uint32_t moduleCode, uint32_t groupCode, const char* text)
{
    if (ref == nullptr || !TelemetryCodeValid(moduleCode) || !TelemetryCodeValid(groupCode))
        return;
    if (!TelemetryAllowed(ref, moduleCode, groupCode))
        return;
    TelemetryApiEventT event{};
    event.moduleCode = moduleCode;
    event.groupCode = groupCode;
    event.time = NetTick() / 1000;
    if (text != nullptr)
    {
        int32_t i = 0;
        // Characters outside the allowed set become underscores and the text ends after 15: "a b!"
        // is stored as "a_b_".
        for (; i < 15 && text[i] != 0; ++i)
            event.text[i] = TelemetryIsAlnum(text[i]) || TelemetryIsTokenMark(text[i]) ? text[i] : '_';
        event.text[i] = 0;
    }
    TelemetryInsert(ref, event, true);
}

// Sends up to 36 bytes as one event for each 4 bytes; any other count is dropped whole.
void TelemetryApiEventBytes(TelemetryApiRef* ref, const uint8_t* bytes, int32_t count)
{
    if (ref == nullptr || bytes == nullptr || count < 0 || count % 4 != 0 || count >= 40)
        return;
    for (int32_t i = 0; i < count / 4; ++i)
    {
        char text[24];
        // Numbers below 16 are padded with a space, which TelemetryApiEvent turns into an
        // underscore: 0A FF 00 10 becomes "_AFF_010".
        std::snprintf(text, sizeof text, "%2X%2X%2X%2X", unsigned(bytes[4 * i]), unsigned(bytes[4 * i + 1]),
                      unsigned(bytes[4 * i + 2]), unsigned(bytes[4 * i + 3]));
        // Adding i changes the low byte of the code, its last character, so the groups run from
        // STR0 to at most STR8.
        TelemetryApiEvent(ref, NetSelector("BDID"), NetSelector("STR0") + uint32_t(i), text);
    }
}

// Appends one record to the raw text and returns its length, or a negative code: -6 for a null
// argument, -4 without a raw buffer, -5 for a bad code, -3 when it does not fit. The filter rules
// are not applied, and the ring is not used.
int32_t TelemetryApiGameEvent(TelemetryApiRef* ref, const TelemetryEventRecord* event)
{
    if (ref == nullptr || event == nullptr)
        return -6;
    if (ref->raw == nullptr)
        return -4;
    if (!TelemetryCodeValid(event->moduleTag) || !TelemetryCodeValid(event->groupTag) ||
        !TelemetryCodeValid(event->stringTag))
        return -5;
    // Bounded, because the parameters may fill their array without a terminator.
    const int32_t length = int32_t(strnlen(event->parameters, TelemetryEventRecord::kParameterChars));
    if (length + kTelemetryGameRecordExtra > ref->rawSize - ref->rawUsed - 1)
        return -3;
    char* out = ref->raw + ref->rawUsed;
    const uint32_t seconds = NetTick() / 1000 - ref->startTick / 1000;
    const uint32_t codes[3] = {event->moduleTag, event->groupTag, event->stringTag};
    int32_t written = std::snprintf(out, size_t(ref->rawSize - ref->rawUsed), "%08X/%c/", unsigned(seconds),
                                    TelemetryLogChar(ref));
    for (uint32_t code : codes)
    {
        for (int32_t shift = 24; shift >= 0; shift -= 8)
            out[written++] = char(code >> shift);
        out[written++] = '/';
    }
    // The fields' dividers become '&'; the last one goes.
    int32_t start = written;
    for (int32_t i = 0; i < length; ++i)
    {
        // Every control character counts as a divider. The cast keeps bytes above 127 from looking
        // negative and being taken for one.
        if (uint8_t(event->parameters[i]) < ' ')
        {
            // Leading dividers are dropped and a run of them becomes one: A=1, two line ends, B=2
            // and a line end give "A=1&B=2".
            if (written > start && out[written - 1] != '&')
                out[written++] = '&';
            continue;
        }
        out[written++] = event->parameters[i];
    }
    while (written > start && out[written - 1] == '&')
        --written;
    if (written == start)
        out[written++] = '-';
    out[written++] = ',';
    out[written] = 0;
    ref->rawUsed += written;
    ++ref->rawCount;
    return written;
}

// An estimate, never negative. A result above zero does not promise that the next game event fits,
// since GameEvent checks its own, larger need.
int32_t TelemetryApiRawSpace(const TelemetryApiRef* ref)
{
    if (ref == nullptr || ref->raw == nullptr)
        return 0;
    const int32_t space = ref->rawSize - ref->rawUsed - kTelemetryRawReserve;
    return space > 0 ? space : 0;
}

// Writes at most 15 characters and a terminator, so out needs 16 bytes. Unlike TelemetryApiEvent
// it leaves unwanted characters out: "a b!c" becomes "abc".
void TelemetryApiCopyToken(char* out, const char* text)
{
    if (out == nullptr)
        return;
    int32_t count = 0;
    for (; text != nullptr && *text != 0 && count < 15; ++text)
        if (TelemetryIsAlnum(*text) || TelemetryIsTokenMark(*text))
            out[count++] = *text;
    out[count] = 0;
}

// Gives a pointer into the caller's text and copies nothing: for 20 characters it is text + 5, so
// the last 15 remain.
const char* TelemetryApiTokenTail(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    return length > 15 ? text + length - 15 : text;
}

// Replaces all rules; null or an empty text removes them, which lets every valid event in. A rule
// that cannot be read is passed over up to the next comma, and the ones behind it still count.
void TelemetryApiFilter(TelemetryApiRef* ref, const char* rules)
{
    if (ref == nullptr)
        return;
    ref->ruleCount = 0;
    const char* at = rules != nullptr ? rules : "";
    while (*at != 0 && ref->ruleCount < kTelemetryMaxRules)
    {
        while (*at != 0 && *at != '+' && *at != '-')
            ++at;
        if (*at == 0)
            break;
        const int32_t sign = *at++ == '+' ? 1 : -1;
        TelemetrySkipToCode(at);
        uint32_t moduleCode = 0;
        uint32_t groupCode = 0;
        bool good = TelemetryReadCode(at, moduleCode);
        if (good)
        {
            TelemetrySkipToCode(at);
            good = TelemetryReadCode(at, groupCode);
        }
        if (good)
            ref->rules[ref->ruleCount++] = TelemetryRule{sign, moduleCode, groupCode};
        while (*at != 0 && *at != ',')
            ++at;
        if (*at == ',')
            ++at;
    }
    // New rules also apply to events that already wait, so a rejected one is not sent later.
    TelemetryRemoveRejected(ref);
}

void TelemetryApiSetCallback(TelemetryApiRef* ref, int32_t slot, TelemetryApiCallbackT callback, uintptr_t userData)
{
    if (ref == nullptr || slot < 0 || slot > 2)
        return;
    ref->callbacks[slot].function = callback;
    ref->callbacks[slot].userData = userData;
}

// Asks the server for an ident. Only one request can be open; the reply seen by Update ends it and
// hands the ident to the callback, -1 if the reply has none.
int32_t TelemetryApiBegin(TelemetryApiRef* ref, TelemetryApiBeginCallbackT callback, uintptr_t userData)
{
    if (ref == nullptr)
        return kTelemetryInvalid;
    if (ref->beginPending != 0)
        return kTelemetryBusy;
    if (ref->key[0] == 0 && ref->auth == 0)
        return kTelemetryMissing;
    if (!TelemetryCanSend(ref))
        return kTelemetryNoConnection;
    ref->beginPending = 1;
    ref->beginCallback = callback;
    ref->beginUserData = userData;
    ref->fields[0] = 0;
    TelemetrySendKind(ref, NetSelector("&beg"));
    return 0;
}

int32_t TelemetryApiEnd(TelemetryApiRef* ref, int32_t ident)
{
    return TelemetryEndPacket(ref, ident, false);
}

int32_t TelemetryApiDiscard(TelemetryApiRef* ref, int32_t ident)
{
    return TelemetryEndPacket(ref, ident, true);
}

// Data beyond kTelemetryMaxData is cut off, and the result is the number of bytes taken, so the
// caller has to send the rest itself. A send that fails gives 0.
int32_t TelemetryApiSendData(TelemetryApiRef* ref, uint32_t code, const void* data, int32_t length)
{
    if (ref == nullptr || !TelemetryConnectionUp(ref))
        return kTelemetryNoConnection;
    if (data == nullptr || length < 0)
        return 0;
    if (length > kTelemetryMaxData)
        length = kTelemetryMaxData;
    return ProtoFramedSend(ref->connection, NetSelector("&dat"), code, data, length) == 0 ? length : 0;
}

int32_t TelemetryApiRecv(TelemetryApiRef* ref, uint32_t* kind, uint32_t* code, char* buffer, int32_t size)
{
    if (ref == nullptr || ref->connection == nullptr)
        return -1;
    return ProtoFramedRecv(ref->connection, kind, code, buffer, size);
}

// Without out, the result only says that an event was removed: it points to the start of the ring,
// not to that event.
TelemetryApiEventT* TelemetryApiPopOldest(TelemetryApiRef* ref, TelemetryApiEventT* out)
{
    if (ref == nullptr || TelemetryCount(ref) == 0)
        return nullptr;
    if (out != nullptr)
        *out = ref->ring[ref->head];
    if (ref->head == ref->tail)
        TelemetryMarkEmpty(ref);
    else
        ref->head = (ref->head + 1) % ref->capacity;
    ref->flags &= ~kTelemetryFlagFull;
    return out != nullptr ? out : ref->ring;
}

TelemetryApiEventT* TelemetryApiPopNewest(TelemetryApiRef* ref, TelemetryApiEventT* out)
{
    if (ref == nullptr || TelemetryCount(ref) == 0)
        return nullptr;
    if (out != nullptr)
        *out = ref->ring[ref->tail];
    if (ref->head == ref->tail)
        TelemetryMarkEmpty(ref);
    else
        ref->tail = (ref->tail - 1 + ref->capacity) % ref->capacity;
    ref->flags &= ~kTelemetryFlagFull;
    return out != nullptr ? out : ref->ring;
}

// Puts an event back as the oldest. Neither codes nor filter are checked.
int32_t TelemetryApiPushFront(TelemetryApiRef* ref, const TelemetryApiEventT* event)
{
    if (ref == nullptr || event == nullptr)
        return -1;
    return TelemetryInsert(ref, *event, false);
}

// Writes a snapshot and leaves the events in the ring. A null buffer asks for the size, 3 * 28 +
// 12 = 96 bytes for three events. An empty ring or too small a buffer gives 0.
int32_t TelemetryApiExport(TelemetryApiRef* ref, uint8_t* buffer, int32_t size)
{
    if (ref == nullptr)
        return 0;
    const int32_t count = TelemetryCount(ref);
    const int32_t total = count * int32_t(sizeof(TelemetryApiEventT)) + kTelemetrySnapshotHeader;
    if (count == 0)
        return 0;
    if (buffer == nullptr)
        return total;
    if (size < total)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        TelemetryPutEvent(buffer + kTelemetrySnapshotHeader + i * 28, ref->ring[(ref->head + i) % ref->capacity]);
    TelemetryPut32(buffer, uint32_t(total));
    TelemetryPut32(buffer + 4, TelemetryCheckValue(buffer + kTelemetrySnapshotHeader, count * 28));
    TelemetryPut32(buffer + 8, uint32_t(count));
    return total;
}

// Checks only that the sizes agree; the check value is left to Import.
int32_t TelemetryApiSnapshotCount(const uint8_t* snapshot, int32_t size)
{
    if (snapshot == nullptr || size < kTelemetrySnapshotHeader)
        return 0;
    const uint32_t total = TelemetryGet32(snapshot);
    const uint32_t count = TelemetryGet32(snapshot + 8);
    // Limiting the count by the size first keeps count * 28 from overflowing, so a huge count
    // cannot wrap round to a matching total.
    if (count > uint32_t(size) / 28 || total != count * 28 + kTelemetrySnapshotHeader || total > uint32_t(size))
        return 0;
    return int32_t(count);
}

// Replaces what is in the ring, but only after both checks pass; a refused snapshot changes
// nothing. If it holds more events than the ring, the oldest ones are taken and the newest left
// out.
int32_t TelemetryApiImport(TelemetryApiRef* ref, const uint8_t* snapshot, int32_t size)
{
    if (ref == nullptr)
        return 0;
    const int32_t count = TelemetryApiSnapshotCount(snapshot, size);
    if (count == 0 || TelemetryGet32(snapshot + 4) != TelemetryCheckValue(snapshot + kTelemetrySnapshotHeader, count * 28))
        return 0;
    TelemetryMarkEmpty(ref);
    const int32_t taken = count < ref->capacity ? count : ref->capacity;
    for (int32_t i = 0; i < taken; ++i)
        ref->ring[i] = TelemetryGetEvent(snapshot + kTelemetrySnapshotHeader + i * 28);
    ref->head = 0;
    ref->tail = taken - 1;
    ref->flags &= ~kTelemetryFlagEmpty;
    ref->eventsAdded = 1;
    if (taken == ref->capacity)
    {
        ref->flags |= kTelemetryFlagFull;
        TelemetryCall(ref, kTelemetryRingFull);
    }
    return taken;
}

// Changes one setting, named by a four-letter selector. An unknown selector gives 0 like a
// success.
int32_t TelemetryApiControl(TelemetryApiRef* ref, uint32_t selector, int32_t value, const void* pointer)
{
    if (ref == nullptr)
        return -1;
    const char* text = static_cast<const char*>(pointer);
    switch (selector)
    {
    case NetSelector("anon"):
        ref->anonymous = value != 0 ? 1 : 0;
        return 0;
    case NetSelector("auth"):
        ref->auth = value != 0 ? 1 : 0;
        return 0;
    case NetSelector("cdbl"):
        std::snprintf(ref->countryDisable, sizeof ref->countryDisable, "%s", text != nullptr ? text : "");
        TelemetryCountryCheck(ref);
        return 0;
    // A result of 0 says that sending is allowed, not that a batch went out: SendBatch may still
    // find no key, no connection or no room.
    case NetSelector("flsh"):
        if (!TelemetrySendingEnabled(ref))
            return -1;
        TelemetrySendBatch(ref);
        return 0;
    case NetSelector("halt"):
        if (value != 0)
            ref->flags |= kTelemetryFlagHalted;
        else
            ref->flags &= ~kTelemetryFlagHalted;
        return 0;
    case NetSelector("logc"):
        if (value == 0 || value == '+' || value == '-' || value == '~' || value == '=' ||
            (value > 0 && value < 128 && TelemetryIsAlnum(char(value))))
        {
            ref->logChar = char(value);
            return 0;
        }
        return -1;
    case NetSelector("subd"): {
        // Stops at the first character that is no digit or letter, so "ab-c" gives "ab" and null
        // clears the name.
        int32_t i = 0;
        for (; text != nullptr && i < 4 && TelemetryIsAlnum(text[i]); ++i)
            ref->subDomain[i] = text[i];
        ref->subDomain[i] = 0;
        return 0;
    }
    case NetSelector("thrs"):
        if (value >= 0 && value <= 100)
            ref->threshold = ref->capacity * value / 100;
        // With a threshold of 0 even an empty ring would count as due on every Update, so the
        // lowest value is one event.
        if (ref->threshold == 0)
            ref->threshold = 1;
        return 0;
    case NetSelector("time"):
        if (value >= 0)
            ref->period = uint32_t(value);
        return 0;
    case NetSelector("unbl"):
        ref->disabled = value < 1 ? 1 : 0;
        return 0;
    default:
        return 0;
    }
}

// Reads one value by its selector. An unknown one gives -1, unlike in Control.
int32_t TelemetryApiStatus(TelemetryApiRef* ref, uint32_t selector, void* buffer, int32_t size)
{
    if (ref == nullptr)
        return -1;
    switch (selector)
    {
    case NetSelector("ctry"):
        return ref->countryBlock == 0 ? 1 : 0;
    case NetSelector("evth"):
        return ref->head;
    case NetSelector("evtt"):
        return ref->tail;
    case NetSelector("full"):
        return (ref->flags & kTelemetryFlagFull) != 0 ? 1 : 0;
    case NetSelector("halt"):
        return (ref->flags & kTelemetryFlagHalted) != 0 ? 1 : 0;
    case NetSelector("locl"):
        if (ref->country[0] == 0 || buffer == nullptr || size < 3)
            return -1;
        std::memcpy(buffer, ref->country, 3);
        return 0;
    case NetSelector("maxe"):
        return ref->capacity;
    case NetSelector("mflt"):
        return kTelemetryMaxRules;
    case NetSelector("mpty"):
        return (ref->flags & kTelemetryFlagEmpty) != 0 ? 1 : 0;
    case NetSelector("nabl"):
        return TelemetrySendingEnabled(ref) ? 1 : 0;
    case NetSelector("nflt"):
        return ref->ruleCount;
    case NetSelector("nume"):
        return TelemetryCount(ref);
    // The snapshot size for a full ring, whatever it holds now: 64 * 28 + 12 = 1804 bytes at the
    // default capacity.
    case NetSelector("ssiz"):
        return ref->capacity * 28 + kTelemetrySnapshotHeader;
    case NetSelector("time"):
        return int32_t(ref->period);
    default:
        return -1;
    }
}

namespace
{
int32_t TelemetryEventResult(int32_t written)
{
    return written < 0 ? -3 : 0;
}

// The check shared by all setters; result is written only when it returns false.
bool TelemetryEventReady(const TelemetryEventRecord* event, const char* tag, int32_t& result)
{
    if (event == nullptr)
        result = -6;
    else if (!TelemetryTagValid(tag))
        result = -5;
    else
        return true;
    return false;
}

// Terminates the parameters before the tag functions read them as a string. It is called as an
// argument, so it has run by the time they start.
int32_t TelemetryEventBounded(TelemetryEventRecord* event)
{
    event->parameters[TelemetryEventRecord::kParameterChars - 1] = 0;
    return TelemetryEventRecord::kParameterChars;
}
} // namespace

// Clears the whole record, parameters included. The codes are not checked here;
// TelemetryApiGameEvent refuses bad ones later.
int32_t TelemetryEventInit(TelemetryEventRecord* event, uint32_t moduleCode, uint32_t groupCode, uint32_t eventCode)
{
    if (event == nullptr)
        return -6;
    *event = TelemetryEventRecord{};
    event->moduleTag = moduleCode;
    event->groupTag = groupCode;
    event->stringTag = eventCode;
    return 0;
}

int32_t TelemetryEventSetChar(TelemetryEventRecord* event, const char* tag, char value)
{
    int32_t result = 0;
    if (!TelemetryEventReady(event, tag, result))
        return result;
    if (!TelemetryIsAlnum(value) && !TelemetryIsValueMark(value))
        return -5;
    const char text[2] = {value, 0};
    return TelemetryEventResult(TagFieldSetRaw(event->parameters, TelemetryEventBounded(event), tag, text));
}

int32_t TelemetryEventSetInt(TelemetryEventRecord* event, const char* tag, int32_t value)
{
    int32_t result = 0;
    if (!TelemetryEventReady(event, tag, result))
        return result;
    return TelemetryEventResult(TagFieldSetNumber(event->parameters, TelemetryEventBounded(event), tag, value));
}

int32_t TelemetryEventSetInt64(TelemetryEventRecord* event, const char* tag, int64_t value)
{
    int32_t result = 0;
    if (!TelemetryEventReady(event, tag, result))
        return result;
    return TelemetryEventResult(TagFieldSetNumber64(event->parameters, TelemetryEventBounded(event), tag, value));
}

int32_t TelemetryEventSetFloat(TelemetryEventRecord* event, const char* tag, float value)
{
    int32_t result = 0;
    if (!TelemetryEventReady(event, tag, result))
        return result;
    return TelemetryEventResult(TagFieldSetFloat(event->parameters, TelemetryEventBounded(event), tag, value));
}

// Stores the text with unwanted characters turned into underscores; a null value is stored as an
// empty one. It is all or nothing: a text too long for the record is not stored in part.
int32_t TelemetryEventSetString(TelemetryEventRecord* event, const char* tag, const char* value)
{
    int32_t result = 0;
    if (!TelemetryEventReady(event, tag, result))
        return result;
    char text[TelemetryEventRecord::kParameterChars];
    int32_t length = 0;
    for (; value != nullptr && value[length] != 0 && length < int32_t(sizeof text) - 1; ++length)
        text[length] = TelemetryIsAlnum(value[length]) || TelemetryIsValueMark(value[length]) ? value[length] : '_';
    text[length] = 0;
    const bool cut = value != nullptr && value[length] != 0;
    const int32_t size = TelemetryEventBounded(event);
    if (cut || TagFieldSetRaw(event->parameters, size, tag, text) < 0)
    {
        // Takes the field out, so a failed call leaves no value under this tag, not even one set
        // before.
        TagFieldDelete(event->parameters, tag);
        return -3;
    }
    return 0;
}
