#pragma once
#include <cstdint>

class VastrelDefinition;

// Where a vehicle's physics data lies: the definition resource and the definition's offset in
// it, and the data record the definition describes.
struct VehicleDataBinding
{
    const uint8_t* definitionResource = nullptr;
    uint32_t definitionResourceBytes = 0;
    uint32_t definitionOffset = 0;
    const uint8_t* data = nullptr;
    uint32_t dataBytes = 0;
};

// The fields of the vehicle physics data read by hash.
constexpr uint32_t kVehicleDataFloatField = 0xCDE72B9Bu;
// A list: its second word (the count) is read.
constexpr uint32_t kVehicleDataListField = 0xB651DE3Au;
constexpr uint32_t kVehicleDataPointerField = 0x54B7AB1Eu;
constexpr uint32_t kVehicleDataWordFields[3] = {0x747EDC60u, 0xDC665B65u, 0x54841717u};

// The value at the field's offset in the data record; zero (null) when the definition has no
// such field or the value does not lie inside the record.
float ReadVehicleDataFloat(const VehicleDataBinding& binding, uint32_t fieldHash);
// Word `word` counted from the field's offset.
uint32_t ReadVehicleDataWord(const VehicleDataBinding& binding, uint32_t fieldHash, uint32_t word = 0);
// A 32-bit pointer of the data, resolved.
const void* ReadVehicleDataPointer(const VehicleDataBinding& binding, uint32_t fieldHash);
