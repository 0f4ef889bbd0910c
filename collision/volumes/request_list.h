#pragma once
#include <cstdint>

namespace VX::Scene
{
// A fixed list with its storage inline: {pointer to the entries, capacity, count}. Appends beyond
// the capacity are refused. Built in place (the pointer refers into the object itself).
template <class Entry, uint32_t Capacity> struct RequestList
{
    static constexpr uint32_t kCapacity = Capacity;

    Entry* entries = storage;
    uint32_t capacity = Capacity;
    uint32_t count = 0;
    Entry storage[Capacity];

    RequestList() = default;
    RequestList(const RequestList&) = delete;
    RequestList& operator=(const RequestList&) = delete;

    void Construct()
    {
        entries = storage;
        capacity = Capacity;
        count = 0;
    }
    // Null when full; else the new entry, left for the caller to fill.
    Entry* Append()
    {
        if (entries == nullptr || count >= capacity)
            return nullptr;
        return &entries[count++];
    }
    bool Append(const Entry& entry)
    {
        Entry* e = Append();
        if (e == nullptr)
            return false;
        *e = entry;
        return true;
    }
    void Clear() { count = 0; }
    uint32_t GetCount() const { return count; }
    const Entry& operator[](uint32_t i) const { return entries[i]; }
    Entry& operator[](uint32_t i) { return entries[i]; }
};
} // namespace VX::Scene
