#pragma once
// The small store of named values the game-flow scripts hand the HUD reporter: 16 slots keyed by
// the hash of the value's name, open addressing from the slot key mod 16. Entries are never
// removed one by one; the reporter empties the whole map when it resets.
#include <cstdint>

template <class Value> struct ReporterValueMap
{
    static constexpr uint32_t kSlots = 16;
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;

    struct Slot
    {
        uint32_t key = kEmptyKey;
        Value value = {};
    };

    void Reset()
    {
        for (Slot& s : slots)
            s = Slot{};
    }
    // The slot holding the key, or -1. The probe runs from the home slot to the end, then from
    // the start up to the home slot, and stops early at an empty slot.
    int32_t FindSlot(uint32_t key) const
    {
        const uint32_t home = key % kSlots;
        for (uint32_t i = home; i < kSlots; ++i)
        {
            if (slots[i].key == key)
                return int32_t(i);
            if (slots[i].key == kEmptyKey)
                return -1;
        }
        for (uint32_t i = 0; i < home; ++i)
        {
            if (slots[i].key == key)
                return int32_t(i);
            if (slots[i].key == kEmptyKey)
                return -1;
        }
        return -1;
    }
    const Value* Find(uint32_t key) const
    {
        const int32_t at = FindSlot(key);
        return at < 0 ? nullptr : &slots[at].value;
    }
    // Overwrites a stored key; else takes the first empty slot at or after home, else before it.
    // False (nothing stored) when every slot is taken.
    bool Set(uint32_t key, const Value& value)
    {
        const int32_t at = FindSlot(key);
        if (at >= 0)
        {
            slots[at].value = value;
            return true;
        }
        const uint32_t home = key % kSlots;
        for (uint32_t n = 0; n < kSlots; ++n)
        {
            Slot& s = slots[(home + n) % kSlots];
            if (s.key == kEmptyKey)
            {
                s.key = key;
                s.value = value;
                return true;
            }
        }
        return false;
    }

    Slot slots[kSlots];
};
