/*
 * Supplies what plug-in types share: a table of do-nothing operations, the conversion of declared
 * defaults into value cells, attribute changes sent as commands, and the set-up of an instance in
 * its voice's block. SetAttribute only queues a record; the attribute changes when
 * ApplySetAttribute runs in the command pass.
 */
#include "audio/core/plugin.h"

#include <cmath>

namespace ko::audio::core
{
void PlugInReleaseNothing(PlugIn*) {}
void PlugInEventNothing(PlugIn*, uint32_t, ValueCell*) {}
uint32_t PlugInQueryZero(PlugIn*)
{
    return 0;
}
// Instances live inside their voice's block, so the memory is never freed here.
void PlugInDestroyBase(PlugIn*, uint8_t) {}

const PlugInOperations kPlugInBaseOperations = {PlugInReleaseNothing, PlugInEventNothing, PlugInQueryZero,
                                                PlugInDestroyBase};

namespace
{
// The type-5 conversion truncates toward zero; a value outside the u32 range saturates.
uint32_t TruncatedUnsigned(double v)
{
    // Written as a negation so that NaN also gives 0. Both range checks come before the cast,
    // which is undefined for values that do not fit; 2.9 becomes 2.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(v);
}
} // namespace

// A prepared descriptor already holds its defaults in final form. Otherwise the default is read as
// a double and converted to the record's type.
ValueCell PreparedDefault(const PlugInDescriptor& descriptor, const ValueDesc& record)
{
    if (descriptor.prepared)
        return record.defaultValue;
    double v = record.defaultValue.AsDouble();
    switch (record.type)
    {
    // An enumeration is held as a float too.
    case kValueEnumeration:
    case kValueFloat: return ValueCell::FromFloat(float(v));
    case kValueUnsigned: return ValueCell::FromUnsigned(TruncatedUnsigned(v));
    case kValueText: return {0, ValueCell::kTextTag};
    case kValuePointer: return {0, ValueCell::kPointerTag};
    default: return record.defaultValue;
    }
}

// values must have room for attributeCount cells.
void CopyParameterDefaults(const PlugInDescriptor& descriptor, ValueCell* values)
{
    const ValueDesc* attributes = descriptor.Attributes();
    for (uint32_t i = 0; i < descriptor.attributeCount; ++i)
        values[i] = PreparedDefault(descriptor, attributes[i]);
}

namespace
{
struct SetAttributeCommand
{
    CommandHandler handler;
    PlugIn* instance;
    int32_t index;
    float value;
};

uint32_t ApplySetAttribute(void* record)
{
    auto* command = static_cast<SetAttributeCommand*>(record);
    // The value is stored as a float whatever type the attribute declares. index is used as it
    // stands, so it must lie within the instance's attributes.
    command->instance->attributes[command->index] = ValueCell::FromFloat(command->value);
    return sizeof(SetAttributeCommand);
}
} // namespace

// Call it under the API lock, like other appends. The instance must still exist when the command
// runs.
bool SetAttribute(PlugIn* instance, int32_t index, float value)
{
    auto* command = instance->system->commandBuffer.Append<SetAttributeCommand>();
    // The command buffer is full; nothing has been queued and the attribute keeps its value.
    if (command == nullptr)
        return false;
    *command = {ApplySetAttribute, instance, index, value};
    return true;
}

PlugIn* InitInstance(void* memory, Voice* voice, System* system, const PlugInSpec& plugInSpec, uint8_t inputChannels)
{
    auto* instance = static_cast<PlugIn*>(memory);
    *instance = PlugIn{&kPlugInBaseOperations,
                       system,
                       voice,
                       nullptr,
                       plugInSpec.descriptor,
                       nullptr,
                       0.0f,
                       0.0f,
                       0,
                       0,
                       inputChannels,
                       plugInSpec.outputChannels,
                       0};
    // The base operations are in place before construct runs, so the failure path has functions to
    // call even if construct has not changed the table. On failure the caller gets null, and the
    // memory stays part of the voice's block.
    if (!plugInSpec.descriptor->construct(instance, plugInSpec.constructorCells))
    {
        instance->OnRelease();
        instance->Destroy(0);
        return nullptr;
    }
    return instance;
}
} // namespace ko::audio::core
