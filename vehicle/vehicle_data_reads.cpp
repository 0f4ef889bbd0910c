/*
 * Finds a field by hash through a resource's definition and copies 32 bits of its value from the
 * data record. The three readers leave all checks to FindValue and turn its null into zero, so a
 * caller cannot tell a missing field from a stored zero.
 */
#include "vehicle/vehicle_data_reads.h"

#include <cstring>

#include "resource/vastrel_definition.h"

namespace
{
// The field's value address, `bytes` long at `skip` bytes past its offset; null when absent.
const uint8_t* FindValue(const VehicleDataBinding& b, uint32_t fieldHash, uint32_t skip, uint32_t bytes)
{
    if (b.definitionResource == nullptr || b.data == nullptr ||
        b.definitionOffset >= b.definitionResourceBytes)
        return nullptr;
    const auto* definition =
        reinterpret_cast<const VastrelDefinition*>(b.definitionResource + b.definitionOffset);
    // The lookup gets the bytes left after the definition's offset, not the whole resource size,
    // as its bound.
    const VastrelFieldRecord* field =
        definition->FindField(fieldHash, b.definitionResourceBytes - b.definitionOffset);
    // The sum is made in 64 bits so that a large offset cannot wrap round and pass. A value may
    // end exactly at the record's end: 28 + 0 + 4 fits 32 bytes.
    if (field == nullptr || uint64_t(field->offset) + skip + bytes > b.dataBytes)
        return nullptr;
    return b.data + field->offset + skip;
}
} // namespace

float ReadVehicleDataFloat(const VehicleDataBinding& binding, uint32_t fieldHash)
{
    float value = 0.0f;
    if (const uint8_t* p = FindValue(binding, fieldHash, 0, sizeof value))
        std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t ReadVehicleDataWord(const VehicleDataBinding& binding, uint32_t fieldHash, uint32_t word)
{
    uint32_t value = 0;
    if (const uint8_t* p = FindValue(binding, fieldHash, word * 4u, sizeof value))
        std::memcpy(&value, p, sizeof value);
    return value;
}

const void* ReadVehicleDataPointer(const VehicleDataBinding& binding, uint32_t fieldHash)
{
    uint32_t value = 0;
    if (const uint8_t* p = FindValue(binding, fieldHash, 0, sizeof value))
        std::memcpy(&value, p, sizeof value);
    return reinterpret_cast<const void*>(uintptr_t(value));
}
