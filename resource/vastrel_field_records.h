#pragma once
#include <cstdint>

#include "resource/vastrel_definition.h"

// Lookups over a data definition's field records that the resource handlers keep beside them.
// A definition's field count is signed; a count below 1 means no fields.

// True when one of the records carries the hash; false for a definition without fields.
bool VastrelHasField(const VastrelFieldRecord* fields, int32_t fieldCount, uint32_t nameHash);
// The record at index, or null outside 0 .. fieldCount - 1.
const VastrelFieldRecord* VastrelFieldAt(const VastrelFieldRecord* fields, int32_t fieldCount, int32_t index);

// The bytes a fix-up may touch: every element and pointed-to record must lie in [begin, end).
// depth bounds the walk through instance pointers (data may point in a circle).
struct VastrelBounds
{
    uintptr_t begin;
    uintptr_t end;
    uint32_t depth;

    bool Holds(const void* at, uint64_t bytes) const
    {
        const auto a = reinterpret_cast<uintptr_t>(at);
        return a >= begin && a <= end && bytes <= end - a;
    }
};
constexpr uint32_t VastrelInstanceDepthLimit = 8;

// One field type: its size, names, pointer fix-up and parsing from text. One constant object
// per type code; pointers inside instance data are 32-bit.
class VastrelTypeDescriptor
{
public:
    virtual ~VastrelTypeDescriptor() = default;
    // Slot 0.
    virtual uint32_t ElementSize() const = 0;
    // Slot 1.
    virtual const char* Name() const = 0;
    // Slot 2.
    virtual const char* CTypeName() const = 0;
    // Slot 3.
    virtual uint32_t TypeCode() const = 0;
    // Slot 4: adds delta to the pointers of count elements. With bounds, anything outside them is
    // left alone and the answer is false.
    virtual bool FixUp(uint8_t* elements, uint32_t count, int32_t delta, const VastrelBounds* bounds = nullptr) const;
    // Slot 5: subtracts where FixUp adds.
    virtual void UnFixUp(uint8_t* elements, uint32_t count, int32_t delta) const;
    // Slot 6: element index from text; false leaves it unchanged.
    virtual bool ParseText(uint8_t* elements, uint32_t index, const char* text) const;
    // Slot 7.
    virtual bool IsString() const { return false; }
    // Slot 8.
    virtual bool IsInstance() const { return false; }
    // Slot 9.
    virtual uint32_t Alignment() const = 0;
    // Slot 10.
    uint8_t* ElementAddress(uint8_t* base, uint32_t index) const { return base + uint64_t(ElementSize()) * index; }
};

constexpr uint32_t VastrelTypeCount = 15;

// The descriptor of a type code (masked to 12 bits), or null: code 3 and codes past the table
// have none.
const VastrelTypeDescriptor* VastrelFindTypeDescriptor(uint32_t typeCode);
// What a list field's headers are.
const VastrelTypeDescriptor& VastrelListHeaderDescriptor();
