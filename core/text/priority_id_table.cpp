/*
 * Hands out ids with priorities from two parallel arrays. The ids array stays a permutation of 0
 * to capacity - 1: entries before count are in use, the others are free. Add and Remove just move
 * that border, so neither allocates.
 */
#include "core/text/priority_id_table.h"

#include <algorithm>

void PriorityIdTable::Init(uint32_t* idStorage, int32_t* priorityStorage, uint32_t entries)
{
    count = 0;
    ids = idStorage;
    priorities = priorityStorage;
    // If either array is missing the capacity is 0, and the table acts as both full and empty.
    capacity = (idStorage && priorityStorage) ? entries : 0;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        ids[i] = i;
        priorities[i] = 0;
    }
}

uint32_t PriorityIdTable::Add(int32_t priority)
{
    if (count >= capacity)
        return NoId; // the slot after the last would be outside the arrays
    const uint32_t id = ids[count];
    priorities[count] = priority;
    ++count;
    return id;
}

bool PriorityIdTable::Remove(uint32_t id)
{
    const uint32_t used = std::min(count, capacity);
    uint32_t position = 0;
    while (position < used && ids[position] != id)
        ++position;
    // An id not in use must not cost another entry its place.
    if (position == used)
        return false;
    // Closes the gap in order, then parks the id just past the used part. With ids 0 1 2 3 and
    // count 3, removing 0 gives 1 2 0 3, and the next Add returns 0.
    for (uint32_t i = position; i + 1 < used; ++i)
    {
        ids[i] = ids[i + 1];
        priorities[i] = priorities[i + 1];
    }
    count = used - 1;
    priorities[count] = 0;
    ids[count] = id;
    return true;
}

bool PriorityIdTable::Highest(uint32_t* id) const
{
    const uint32_t used = std::min(count, capacity);
    if (used == 0)
        return false;
    uint32_t best = 0;
    for (uint32_t i = 1; i < used; ++i)
        if (priorities[i] > priorities[best])
            best = i;
    if (id)
        *id = ids[best];
    return true;
}

uint32_t PriorityIdTable::AddToAll(int32_t delta)
{
    const uint32_t used = std::min(count, capacity);
    for (uint32_t i = 0; i < used; ++i)
        priorities[i] = int32_t(uint32_t(priorities[i]) + uint32_t(delta));
    return used;
}
