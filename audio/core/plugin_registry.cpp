/*
 * Keeps a system's list of plug-in types and answers questions about their value records.
 * Registering looks up the id first, converts the stored defaults in place and then links the
 * descriptor at the head. The getters index one flat array, laid out as constructor parameters,
 * attributes and then each event's parameters, so they must all count records the same way. The
 * registry links descriptors but never frees them.
 */
#include <algorithm>
#include <new>
#include <cmath>
#include <cstring>

#include "audio/core/plugin.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr const char* kRegistryTag = "ko::audio::core::PlugInRegistry";

// A negative parameter count adds nothing, here and in EventRecordIndex, so both describe one
// layout: 1 constructor parameter, 3 attributes and events of 8, 0 and 2 parameters make 14
// records.
uint32_t RecordCount(const PlugInDescriptor& d)
{
    uint32_t count = uint32_t(d.constructorCount) + d.attributeCount;
    for (uint32_t e = 0; e < d.eventCount; ++e)
        count += uint32_t(std::max(d.events[e].parameterCount, 0));
    return count;
}

const char* const kUnitNames[] = {"",        "linear",  "pitch ratio", "time ratio", "dB",   "seconds",
                                  "milliseconds", "hertz", "meters",     "degrees",    "bytes"};
} // namespace

void PrepareDescriptor(PlugInDescriptor& descriptor)
{
    if (descriptor.prepared)
        return;
    // Marked first, so a descriptor registered in several systems converts once.
    descriptor.prepared = 1;
    // PreparedDefault hands back the cell as it stands when the descriptor is prepared, so the
    // conversion needs a copy marked unprepared. The copy shares the record array; only the flag
    // differs.
    PlugInDescriptor unprepared = descriptor;
    unprepared.prepared = 0;
    const uint32_t count = RecordCount(descriptor);
    for (uint32_t i = 0; i < count; ++i)
    {
        ValueDesc& record = descriptor.values[i];
        // A record of a higher type keeps its stored double.
        if (record.type <= kValueUnsigned)
            record.defaultValue = PreparedDefault(unprepared, record);
    }
}

PlugInRegistry* System::GetPlugInRegistry()
{
    // The check and the creation share the lock, so two threads asking at once get the same
    // registry. If the allocation fails, the pointer stays null and the next call tries again.
    Lock(this);
    if (plugInRegistry == nullptr)
    {
        void* memory = allocator->Allocate(sizeof(PlugInRegistry), kRegistryTag, 0, 16, 0);
        if (memory != nullptr)
            plugInRegistry = new (memory) PlugInRegistry{nullptr, nullptr, 0, this};
    }
    Unlock(this);
    return plugInRegistry;
}

void ReleasePlugInRegistry(System* system)
{
    if (system->plugInRegistry == nullptr)
        return;
    // Only the list itself is freed. The descriptors keep prepared set, so registering them in a
    // later registry does not convert their defaults twice.
    system->allocator->Free(system->plugInRegistry, 0);
    system->plugInRegistry = nullptr;
}

PlugInDescriptor* PlugInRegistry::Register(PlugInDescriptor* descriptor)
{
    if (PlugInDescriptor* known = Find(descriptor->id))
        return known;
    PrepareDescriptor(*descriptor);
    descriptor->next = head;
    head = descriptor;
    // New types go in at the head, so only the first one sets the tail, which stays the oldest.
    if (tail == nullptr)
        tail = descriptor;
    ++count;
    return descriptor;
}

PlugInDescriptor* PlugInRegistry::Find(uint32_t id) const
{
    for (PlugInDescriptor* d = head; d != nullptr; d = d->next)
        if (d->id == id)
            return d;
    return nullptr;
}

bool PlugInRegistry::Next(const PlugInDescriptor*& cursor, uint32_t* id)
{
    if (cursor == nullptr)
        return false;
    *id = cursor->id;
    cursor = cursor->next;
    return true;
}

void GetRecordDefaults(const PlugInDescriptor& descriptor, uint32_t first, uint32_t count, ValueCell* out)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = PreparedDefault(descriptor, descriptor.values[first + i]);
}

void GetConstructorDefaults(const PlugInDescriptor& descriptor, ValueCell* out)
{
    GetRecordDefaults(descriptor, 0, descriptor.constructorCount, out);
}

void GetAttributeDefaults(const PlugInDescriptor& descriptor, ValueCell* out)
{
    GetRecordDefaults(descriptor, descriptor.constructorCount, descriptor.attributeCount, out);
}

// With 4 records before the events and counts of 8 and 0, event 2 starts at 4 + 8 + 0 = 12. An
// event past the last gives the total record count.
uint32_t EventRecordIndex(const PlugInDescriptor& descriptor, uint32_t event)
{
    uint32_t index = uint32_t(descriptor.constructorCount) + descriptor.attributeCount;
    for (uint32_t e = 0; e < event && e < descriptor.eventCount; ++e)
        index += uint32_t(std::max(descriptor.events[e].parameterCount, 0));
    return index;
}

void GetEventDefaults(const PlugInDescriptor& descriptor, uint32_t event, ValueCell* out)
{
    if (event >= descriptor.eventCount)
        return;
    GetRecordDefaults(descriptor, EventRecordIndex(descriptor, event),
                      uint32_t(std::max(descriptor.events[event].parameterCount, 0)), out);
}

const ValueDesc* GetEventParamRecord(const PlugInDescriptor& descriptor, uint32_t event, uint32_t parameter)
{
    // Neither index is checked: parameter must be below the event's own count, or the pointer
    // lands in another event's records.
    return &descriptor.values[EventRecordIndex(descriptor, event) + parameter];
}

// The record must be prepared: until then its cell holds a double, and the float and integer cases
// would read half of it.
double ValueAsDouble(const ValueDesc& record)
{
    switch (record.type)
    {
    case kValueEnumeration:
    case kValueFloat: return double(record.defaultValue.AsFloat());
    case kValueDouble: return record.defaultValue.AsDouble();
    case kValueUnsigned: return double(record.defaultValue.AsUnsigned());
    default: return 0.0;
    }
}

void GetAttributeFloat(const PlugIn* instance, uint32_t index, float* out)
{
    *out = instance->attributes[index].AsFloat();
}

void GetAttributeDouble(const PlugIn* instance, uint32_t index, double* out)
{
    *out = instance->attributes[index].AsDouble();
}

void PlugInEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    instance->OnEvent(event, arguments);
}

void AddTimerClientSlot(PlugIn* instance, TimerClient* client)
{
    instance->timerClient = client;
    // The count is set, not added to, so a second client replaces the first and it stays 0 or 1.
    instance->timerClientCount = client != nullptr ? 1 : 0;
}

const char* UnitDisplayName(const ValueDesc& record)
{
    if (record.info == nullptr)
        return nullptr;
    // A unit past the table gets the fallback text, which leaves null to mean that no texts are
    // linked.
    return record.unit < sizeof(kUnitNames) / sizeof(kUnitNames[0]) ? kUnitNames[record.unit] : "";
}

const char* ValueDisplayName(const ValueDesc& record)
{
    return record.info ? record.info->displayName : nullptr;
}

const char* ValueDescription(const ValueDesc& record)
{
    return record.info ? record.info->description : nullptr;
}

double SuggestedMinimum(const ValueDesc& record)
{
    return record.info ? record.info->suggestedMinimum : 0.0;
}

double SuggestedMaximum(const ValueDesc& record)
{
    return record.info ? record.info->suggestedMaximum : 0.0;
}

const char* EventDisplayName(const PlugInDescriptor& descriptor, uint32_t event)
{
    if (event >= descriptor.eventCount || descriptor.events[event].info == nullptr)
        return nullptr;
    return descriptor.events[event].info->displayName;
}
} // namespace ko::audio::core
