#pragma once
#include <cstdint>

#include "ui/pages/ui_message.h"

// Ordered storage of UI feedback messages with a fixed capacity (2 or 3); the feedback queues
// test fullness through Count and Capacity. Records move only through the message's own copy.
template <uint32_t N> class FixedMessageArray
{
public:
    virtual void Clear();
    // Null for an index at or beyond the count.
    virtual UIMessage* At(uint32_t index);
    virtual UIMessage* AtConst(uint32_t index);
    // Removes the record and returns index - 1, so a forward loop that erases at its index goes
    // on with the record that moved into that place. An index at or beyond the count changes
    // nothing.
    virtual int32_t EraseAt(uint32_t index);
    virtual uint32_t Count();
    virtual uint32_t Capacity();
    // The next record, not initialised; null when full.
    virtual UIMessage* Append();
    virtual void ClearAll();
    // A copy of the source at index (index = count appends); null, changing nothing, when full or
    // beyond the count.
    virtual UIMessage* InsertAt(uint32_t index, const UIMessage* source);

    UIMessage records[N];
    uint32_t count = 0;
};

extern template class FixedMessageArray<2>;
extern template class FixedMessageArray<3>;
