#pragma once
#include <cstdint>

// Ids with integer priorities, over arrays the owner provides. The first count entries are in
// use; the rest of the ids array holds the free ids in the order they were given back.
struct PriorityIdTable
{
    uint32_t reserved = 0;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t* ids = nullptr;
    int32_t* priorities = nullptr;

    static constexpr uint32_t NoId = 0xFFFFFFFFu;

    // Takes the arrays; ids 0 .. capacity - 1 are free, every priority 0.
    void Init(uint32_t* idStorage, int32_t* priorityStorage, uint32_t entries);
    // The next free id with the given priority; NoId when the table is full.
    uint32_t Add(int32_t priority);
    // Frees an id in use, which becomes the next one Add hands out. False when it is not in use.
    bool Remove(uint32_t id);
    // The first id with the largest priority; false when the table is empty.
    bool Highest(uint32_t* id) const;
    // Adds delta to every priority in use; returns how many changed.
    uint32_t AddToAll(int32_t delta);
};
