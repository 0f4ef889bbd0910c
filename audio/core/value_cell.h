#pragma once
// The 8-byte value cell in which every plug-in attribute, constructor parameter and event
// parameter travels: either a plain double, or a 32-bit payload in the low word with a tag in the
// high word. The tags lie in the NaN range, so no ordinary double reads as a tagged value. A
// pointer payload keeps 32 bits, so everything a cell points at lies in low memory.
#include <bit>
#include <cstdint>

#include "platform/ptr32.h"

namespace ko::audio::core
{
// The value type codes of a value record.
enum ValueType : uint8_t
{
    kValueEnumeration = 0,
    kValueFloat = 1,
    kValueDouble = 2,
    kValueText = 3,
    kValuePointer = 4,
    kValueUnsigned = 5,
};

struct ValueCell
{
    static constexpr uint32_t kFloatTag = 0x7FF7FFF1u;
    static constexpr uint32_t kTextTag = 0x7FF7FFF3u;
    static constexpr uint32_t kPointerTag = 0x7FF7FFF4u;
    static constexpr uint32_t kUnsignedTag = 0x7FF7FFF5u;

    uint32_t low;
    uint32_t high;

    static constexpr ValueCell FromFloat(float v) { return {std::bit_cast<uint32_t>(v), kFloatTag}; }
    static constexpr ValueCell FromUnsigned(uint32_t v) { return {v, kUnsignedTag}; }
    static constexpr ValueCell FromDouble(double v)
    {
        uint64_t bits = std::bit_cast<uint64_t>(v);
        return {uint32_t(bits), uint32_t(bits >> 32)};
    }
    static ValueCell FromPointer(const void* p)
    {
        return {Ptr32<const uint8_t>(static_cast<const uint8_t*>(p)).Raw(), kPointerTag};
    }
    static ValueCell FromText(const char* text) { return {Ptr32<const char>(text).Raw(), kTextTag}; }

    // The low word read as a float: how the plug-ins read their parameters, whatever the tag.
    constexpr float AsFloat() const { return std::bit_cast<float>(low); }
    constexpr uint32_t AsUnsigned() const { return low; }
    constexpr double AsDouble() const { return std::bit_cast<double>(uint64_t(high) << 32 | low); }
    void* AsPointer() const { return reinterpret_cast<void*>(uintptr_t(low)); }
    const char* AsText() const { return reinterpret_cast<const char*>(uintptr_t(low)); }

    // The value type the tag says; any other high word is a double.
    constexpr uint8_t Type() const
    {
        switch (high)
        {
        case kFloatTag: return kValueFloat;
        case kTextTag: return kValueText;
        case kPointerTag: return kValuePointer;
        case kUnsignedTag: return kValueUnsigned;
        default: return kValueDouble;
        }
    }
    friend constexpr bool operator==(const ValueCell&, const ValueCell&) = default;
};
static_assert(sizeof(ValueCell) == 8);

// The game's plug-ins call the cell an attribute value.
using AttributeValue = ValueCell;
} // namespace ko::audio::core
