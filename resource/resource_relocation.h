#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"

// Helpers the resource handlers share for moving the 32-bit pointers inside loaded data.

// A null slot stays null and answers 0; otherwise the slot moves by delta and the new value is
// returned.
inline uint32_t FixPointer(uint32_t* slot, int32_t delta)
{
    if (*slot == 0)
        return 0;
    *slot = uint32_t(*slot + uint32_t(delta));
    return *slot;
}
inline uint32_t UnfixPointer(uint32_t* slot, int32_t delta)
{
    if (*slot == 0)
        return 0;
    *slot = uint32_t(*slot - uint32_t(delta));
    return *slot;
}
// The by-address forms: the fix-up one answers the value before the move, the un-fix one the
// value after it, as their callers expect.
inline uint32_t FixPointer(uint32_t* slot, const int32_t* delta)
{
    const uint32_t old = *slot;
    FixPointer(slot, *delta);
    return old;
}
inline uint32_t UnfixPointer(uint32_t* slot, const int32_t* delta)
{
    return UnfixPointer(slot, *delta);
}

template <typename T> uint32_t FixPointer(Ptr32<T>& slot, int32_t delta)
{
    uint32_t raw = slot.Raw();
    const uint32_t result = FixPointer(&raw, delta);
    slot.SetRaw(raw);
    return result;
}
template <typename T> uint32_t UnfixPointer(Ptr32<T>& slot, int32_t delta)
{
    uint32_t raw = slot.Raw();
    const uint32_t result = UnfixPointer(&raw, delta);
    slot.SetRaw(raw);
    return result;
}

// --- Memory requirements of three small layouts: main memory only, kinds 1 to 3 {0, 1} --------

// A size no allocator can meet, for a layout whose figures overflow 32 bits.
constexpr uint32_t ResourceSizeUnmeetable = 0xFFFFFFFFu;

// A text file: its length word, the text and a terminator: {first word + 5, 4}.
ko::core::MemoryRequirements* GetTextFileRequirements(ko::core::MemoryRequirements* out,
                                                      const uint32_t* file);
// Two parts in one block: {first word + second word, 4}.
ko::core::MemoryRequirements* GetTwoPartBlockRequirements(ko::core::MemoryRequirements* out,
                                                          const uint32_t* header);
// A 16-byte header and 8-byte entries: {second word x 8 + 16, 16}.
ko::core::MemoryRequirements* GetDescriptorTableRequirements(ko::core::MemoryRequirements* out,
                                                             const uint32_t* header);

// --- Small arithmetic the handlers' slot tables use ---------------------------------------------

inline uint32_t ResourceDifference(uint32_t a, uint32_t b)
{
    return a - b;
}
inline uint32_t ResourceSum(uint32_t a, uint32_t b)
{
    return a + b;
}
inline uint32_t ResourceIdentity(uint32_t a)
{
    return a;
}
// The second word of a record without its list bit (0x1000).
inline uint32_t ResourceSecondWordUnflagged(const uint32_t* record)
{
    return record[1] & ~0x1000u;
}
inline uint32_t ResourceFourthWordPlus(const uint32_t* record, uint32_t offset)
{
    return record[3] + offset;
}
// Entries of three words.
inline uint32_t ResourceEntryFirstWord(const uint32_t* table, uint32_t index)
{
    return table[index * 3];
}
inline uint32_t ResourceEntrySecondWord(const uint32_t* table, uint32_t index)
{
    return table[index * 3 + 1];
}
