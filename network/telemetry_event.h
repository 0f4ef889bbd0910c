#pragma once
// Usage reports handed to the network module: the SDK's game event (an event kind's three
// four-character tags and its tagged parameters, built by the SDK's event functions) and whether
// a parameter was added, queued in the network module's input when the session's telemetry
// switch is on.
#include <cstdint>

#include "netsdk/misc/telemetry_api.h"

struct NetworkModuleInput;
struct NetworkModuleState;

// The frame's queued events; the network module's late update empties it. Appends past the
// capacity are dropped.
struct TelemetryEventQueue
{
    static constexpr uint32_t kCapacity = 32;
    TelemetryEventRecord events[kCapacity];
    uint32_t count = 0;
    uint32_t dropped = 0;
};

// Four characters as a tag word, the first in the most significant byte.
constexpr uint32_t TelemetryTag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

class TelemetryEvent
{
public:
    enum Kind : uint32_t
    {
        kSessionStart = 0,      // BOOT STRT SESS
        kSessionEnd = 1,        // BOOT ENDS SESS
        kNetwork = 3,           // HDWR PCHW NETW
        kVideo = 4,             // HDWR PCHW VIDO
        kOperatingSystem = 5,   // HDWR PCSW OSYS
        kMemory = 7,            // HDWR PCHW RAMX
        kDisk = 8,              // HDWR PCHW HDDX
        kProcessor = 9,         // HDWR PCHW CPUX
        kDirectXVersion = 10,   // HDWR DIRX VERS
        kGraphicsSettings = 11, // HDWR VXHW PCCN
        kAudio = 12,            // HDWR VXHW AUDI
        kCamera = 13,           // HDWR VXHW CMRA
        kPeripheral = 14,       // HDWR VXHW PERI
        kFriends = 15,          // GAME PLYR FRND
        kProgress = 17,         // GAME PLYR PROG
        kKindCount = 48,
    };
    enum Result : int32_t
    {
        kOk = 0,
        kFull = -3,
        kBadTag = -5,
        kBadEvent = -6,
    };

    // The kind's tags and no parameters; in an online game the current game's id as "GMID". An
    // unknown kind leaves an event that takes no parameters and is never queued.
    static TelemetryEvent Create(uint32_t kind, const NetworkModuleState* network);
    // The same with the kind's third tag replaced by the string tag.
    static TelemetryEvent CreateWithTag(uint32_t kind, uint32_t stringTag, const NetworkModuleState* network);
    // A text's tag word: its first four characters, a shorter text padded with zero bytes.
    static uint32_t TagOfText(const char* text);

    int32_t AddStringParameter(const char* tag, const char* text);
    int32_t AddCharParameter(const char* tag, char value);
    int32_t AddIntParameter(const char* tag, int32_t value);
    // As unsigned decimal text.
    int32_t AddUInt64Parameter(const char* tag, uint64_t value);
    int32_t AddFloatParameter(const char* tag, float value);
    // Queued under the input's busy bit when the session's telemetry switch is on; an event
    // without parameters gets "DFLT" = 1 first. False when nothing was queued.
    bool Send(const NetworkModuleState* network, NetworkModuleInput* input);

    const TelemetryEventRecord& GetRecord() const { return m_record; }
    bool HasParameters() const { return m_hasParameters != 0; }

private:
    // An event of no kind is handed to the SDK as no event (its result -6).
    TelemetryEventRecord* Record() { return m_valid ? &m_record : nullptr; }
    // Marks the event as having parameters when the SDK added one.
    int32_t Added(int32_t result);

    TelemetryEventRecord m_record;
    uint8_t m_hasParameters = 0;
    uint8_t m_valid = 0;
};
