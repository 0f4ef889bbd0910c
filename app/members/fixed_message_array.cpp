/*
 * Keeps up to N messages in fixed storage, in order and without gaps. The count alone marks which
 * records are in use, so clearing leaves the old contents behind, and inserting or erasing shifts
 * the later records one place.
 */
#include "app/members/fixed_message_array.h"

template <uint32_t N> void FixedMessageArray<N>::Clear()
{
    count = 0;
}

template <uint32_t N> UIMessage* FixedMessageArray<N>::At(uint32_t index)
{
    return index < count ? &records[index] : nullptr;
}

template <uint32_t N> UIMessage* FixedMessageArray<N>::AtConst(uint32_t index)
{
    return At(index);
}

template <uint32_t N> int32_t FixedMessageArray<N>::EraseAt(uint32_t index)
{
    if (index < count)
    {
        // Lowered first, so that reading i + 1 stops at the old last record.
        --count;
        for (uint32_t i = index; i < count; ++i)
            UIMessageCopy(&records[i], &records[i + 1]);
    }
    // A loop that erases while walking can assign this to its index, and its increment then lands
    // on the record that moved in. Erasing at 0 gives -1.
    return int32_t(index) - 1;
}

template <uint32_t N> uint32_t FixedMessageArray<N>::Count()
{
    return count;
}

template <uint32_t N> uint32_t FixedMessageArray<N>::Capacity()
{
    return N;
}

template <uint32_t N> UIMessage* FixedMessageArray<N>::Append()
{
    if (count >= N)
        return nullptr;
    // The slot is handed out as it is, possibly with an old message in it, so the caller must fill
    // it.
    return &records[count++];
}

template <uint32_t N> void FixedMessageArray<N>::ClearAll()
{
    count = 0;
}

template <uint32_t N> UIMessage* FixedMessageArray<N>::InsertAt(uint32_t index, const UIMessage* source)
{
    if (count >= N || index > count || source == nullptr)
        return nullptr;
    // Shifts from the back so that no record is overwritten before it has moved. With index equal
    // to count nothing shifts and the message is appended.
    for (uint32_t i = count; i > index; --i)
        UIMessageCopy(&records[i], &records[i - 1]);
    ++count;
    return UIMessageCopy(&records[index], source);
}

// The member bodies exist only in this source file, so other code can use just the sizes
// instantiated here.
template class FixedMessageArray<2>;
template class FixedMessageArray<3>;
