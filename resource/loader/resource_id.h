#pragma once
#include <cstdint>

class FixedString;

// A resource's 64-bit name: either the case-folded CRC of its text name (high word 0) or a
// number with a type tag in the high word (bit 24 set). Both words 0: no resource.
struct ResourceId
{
    static constexpr uint32_t NumberedTag = 0x01000000;

    uint32_t low = 0;
    uint32_t high = 0;

    // Numbered form: high word = tag | group << 16 | subtype.
    void Set(uint32_t number, uint16_t subtype, uint8_t group)
    {
        low = number;
        high = NumberedTag | (uint32_t(group) << 16) | subtype;
    }
    static ResourceId Numbered(uint32_t number, uint16_t subtype, uint8_t group)
    {
        ResourceId id;
        id.Set(number, subtype, group);
        return id;
    }
    // Named form; the empty name gives the null id.
    static ResourceId FromName(const char* name);

    bool IsNull() const { return low == 0 && high == 0; }
    bool IsNumbered() const { return (high & NumberedTag) != 0; }
    uint64_t Value() const { return (uint64_t(high) << 32) | low; }

    // Unsigned 64-bit order: high word first.
    static bool Less(const ResourceId& a, const ResourceId& b) { return a.Value() < b.Value(); }
    // Appends the 16 lower-case hex digits, high word first, cut to the string's capacity.
    void ToText(FixedString& out) const;

    friend bool operator==(const ResourceId& a, const ResourceId& b)
    {
        return a.low == b.low && a.high == b.high;
    }
};
static_assert(sizeof(ResourceId) == 8, "two words, low first, as bundles store it");
