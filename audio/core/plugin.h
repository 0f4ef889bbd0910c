#pragma once
// Plug-in types and instances: the static descriptor of a type (its value records, events,
// process table and instance size), the instance base every plug-in starts with, its four
// operations, and the attribute operations game code uses on an instance.
#include <cstdint>

#include "audio/core/command_buffer.h"
#include "audio/core/mixer.h"
#include "audio/core/value_cell.h"

namespace ko::audio::core
{
struct PlugIn;
struct PlugInDescriptor;
struct TimerClient;

// A type id as the four-character constant 'Gai0' reads: the first character in the top byte.
constexpr uint32_t PlugInId(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

enum PlugInKind : uint8_t
{
    kKindPlayer = 0,
    kKindChannelMapper = 1,
    kKindResampler = 2,
    kKindTimeControl = 3,
    kKindEffect = 4,
};

// Channel-configuration codes beside plain counts; a list of (input, output) pairs ends with
// (kChannelsEnd, kChannelsEnd).
inline constexpr int8_t kChannelsEnd = -1;
inline constexpr int8_t kChannelsOpen = -2;     // players, channel mappers
inline constexpr int8_t kChannelsAnyInput = -3; // the input of effects that take any count
inline constexpr int8_t kChannelsSameOutput = -4; // an output count equal to the input's

// Bit 0 of a value record's flags: the plug-in writes the value and the caller reads it.
inline constexpr uint8_t kValueOutput = 1;

struct EnumValue
{
    const char* symbolicName;
    const char* displayName;
    const char* description;
    uint32_t value;
};
struct EnumDesc
{
    const char* name;
    const char* description;
    uint32_t count;
    const EnumValue* values;
};
// Help texts of a value record, linked after registration; null until then.
struct ValueInfo
{
    const char* symbolicName;
    const char* displayName;
    const char* description;
    double suggestedMinimum;
    double suggestedMaximum;
    const EnumDesc* enumeration;
};
struct EventInfo
{
    const char* symbolicName;
    const char* parameterBlockName;
    const char* displayName;
    const char* description;
};

// One value record: constructor parameter, attribute or event parameter. The default is a double
// in the static data; registering the type converts it in place to a cell of the record's type.
struct ValueDesc
{
    uint8_t flags;
    uint8_t type;
    uint8_t unit;
    ValueCell defaultValue;
    double minimum;
    double maximum;
    const ValueInfo* info;
};

// A record from the game's flags word (bit 0 output, bits 8..15 value type, bits 16..23 unit)
// and its default and hard limits.
constexpr ValueDesc MakeValueDesc(uint32_t flagsWord, double defaultValue, double minimum, double maximum)
{
    return {uint8_t(flagsWord), uint8_t(flagsWord >> 8), uint8_t(flagsWord >> 16), ValueCell::FromDouble(defaultValue),
            minimum, maximum, nullptr};
}

// A record with its help texts linked.
constexpr ValueDesc Described(ValueDesc record, const ValueInfo* info)
{
    record.info = info;
    return record;
}

struct EventDesc
{
    int32_t parameterCount;
    const EventInfo* info;
};

// One plug-in of a voice to be built.
struct PlugInSpec
{
    const ValueCell* constructorCells;
    const PlugInDescriptor* descriptor;
    uint8_t outputChannels;
};

// Pull: the input frames needed from the plug-in before to produce frames. Process: 1 when it
// produced output, 0 when none. reset is 1 on the first call after the voice was built or
// re-armed.
using PullFunction = int32_t (*)(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
using ProcessFunction = uint32_t (*)(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
struct ProcessTable
{
    const void* reserved;
    PullFunction pull; // set exactly for the kinds below kKindEffect
    ProcessFunction process;
};

struct PlugInDescriptor
{
    const char* name;
    uint32_t (*getSize)(const PlugInSpec* plugInSpec);
    bool (*construct)(PlugIn* instance, const ValueCell* constructorCells);
    const ProcessTable* processTable;
    const int8_t* channelConfigurations;
    ValueDesc* values; // constructor parameters, attributes, then each event's parameters
    const EventDesc* events;
    const char* const* descriptionText;
    PlugInDescriptor* next; // owned by the registry
    uint32_t id;
    uint8_t kind;
    uint8_t constructorCount;
    uint8_t attributeCount;
    uint8_t eventCount;
    uint8_t flagA; // channel mappers
    uint8_t flagB; // request-queue players
    uint8_t prepared;

    const ValueDesc* Attributes() const { return values + constructorCount; }
};

// The game's plug-ins name the same records thus.
using PluginDescriptor = PlugInDescriptor;
using AttributeRecord = ValueDesc;

// The instance's four operations, in this order.
struct PlugInOperations
{
    void (*release)(PlugIn* instance);
    void (*event)(PlugIn* instance, uint32_t event, ValueCell* arguments);
    uint32_t (*query)(PlugIn* instance);
    void (*destroy)(PlugIn* instance, uint8_t flags);
};

// The base every instance starts with; the type's own state follows in the same block.
struct PlugIn
{
    const PlugInOperations* operations;
    System* system;
    Voice* voice;
    ValueCell* attributes;
    const PlugInDescriptor* descriptor;
    TimerClient* timerClient;
    float latency;
    float tail;
    uint32_t cycles;
    uint8_t skip;
    uint8_t inputChannels;
    uint8_t outputChannels;
    uint8_t timerClientCount;

    void OnRelease() { operations->release(this); }
    void OnEvent(uint32_t event, ValueCell* arguments) { operations->event(this, event, arguments); }
    uint32_t Query() { return operations->query(this); }
    void Destroy(uint8_t flags) { operations->destroy(this, flags); }

    float Parameter(uint32_t index) const { return attributes[index].AsFloat(); }
    void SetParameter(uint32_t index, float value) { attributes[index] = ValueCell::FromFloat(value); }
};

// The base operations: release and event do nothing, the query answers 0, the destructor leaves
// the memory to the voice that holds it.
extern const PlugInOperations kPlugInBaseOperations;
void PlugInReleaseNothing(PlugIn* instance);
void PlugInEventNothing(PlugIn* instance, uint32_t event, ValueCell* arguments);
uint32_t PlugInQueryZero(PlugIn* instance);
void PlugInDestroyBase(PlugIn* instance, uint8_t flags);

// A value record's default as a cell of its type: the prepared cell once the type is
// registered, else the conversion registering makes (floats for types 0 and 1, the truncated
// integer for 5, null pointers for 3 and 4, the double for 2).
ValueCell PreparedDefault(const PlugInDescriptor& descriptor, const ValueDesc& record);
// Copies every attribute's default into the value area, one cell per attribute.
void CopyParameterDefaults(const PlugInDescriptor& descriptor, ValueCell* values);

// Appends the 16-byte {apply, instance, index, value} command that stores value as a float in
// attribute index when the mixer side runs it. Never clamps. False when the buffer is full.
bool SetAttribute(PlugIn* instance, int32_t index, float value);

// The registry of plug-in types, one per system, made on first use.
struct PlugInRegistry
{
    PlugInDescriptor* head;
    PlugInDescriptor* tail;
    uint32_t count;
    System* system;

    // A type registered again returns the first descriptor and leaves the new one unprepared.
    PlugInDescriptor* Register(PlugInDescriptor* descriptor);
    PlugInDescriptor* Find(uint32_t id) const;
    // Enumeration: a cursor set to the head; each step yields an id; false at the end.
    const PlugInDescriptor* First() const { return head; }
    static bool Next(const PlugInDescriptor*& cursor, uint32_t* id);
};
void ReleasePlugInRegistry(System* system);
// Converts the stored double defaults in place to cells of each record's type, once.
void PrepareDescriptor(PlugInDescriptor& descriptor);

// The prepared defaults of the constructor parameters, the attributes, one event's parameters,
// or n records from a first one.
void GetConstructorDefaults(const PlugInDescriptor& descriptor, ValueCell* out);
void GetAttributeDefaults(const PlugInDescriptor& descriptor, ValueCell* out);
void GetEventDefaults(const PlugInDescriptor& descriptor, uint32_t event, ValueCell* out);
void GetRecordDefaults(const PlugInDescriptor& descriptor, uint32_t first, uint32_t count, ValueCell* out);
// The index of an event's first record among all the descriptor's value records.
uint32_t EventRecordIndex(const PlugInDescriptor& descriptor, uint32_t event);
const ValueDesc* GetEventParamRecord(const PlugInDescriptor& descriptor, uint32_t event, uint32_t parameter);
// Float for types 0 and 1, double for 2, the unsigned integer for 5, 0.0 for texts and pointers.
double ValueAsDouble(const ValueDesc& record);

void GetAttributeFloat(const PlugIn* instance, uint32_t index, float* out);
void GetAttributeDouble(const PlugIn* instance, uint32_t index, double* out);
// Calls the instance's event operation at once on the calling thread.
void PlugInEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
// Stores the instance's one timer client; null clears it.
void AddTimerClientSlot(PlugIn* instance, TimerClient* client);

// Help texts: null (and a 0..0 range) while the records' texts are not linked.
const char* UnitDisplayName(const ValueDesc& record);
const char* ValueDisplayName(const ValueDesc& record);
const char* ValueDescription(const ValueDesc& record);
double SuggestedMinimum(const ValueDesc& record);
double SuggestedMaximum(const ValueDesc& record);
const char* EventDisplayName(const PlugInDescriptor& descriptor, uint32_t event);

// Fills the instance base in memory and runs the type's construction; when that fails, the
// instance is released and destructed and null is returned.
PlugIn* InitInstance(void* memory, Voice* voice, System* system, const PlugInSpec& plugInSpec, uint8_t inputChannels);

} // namespace ko::audio::core
