#pragma once
#include <cstdint>
#include <new>

#include "vehicle/vehicle_sim_world.h"

// A block of the pool's kind with the class built in it and its entry stored; null and nothing
// touched when the pool is full.
template <class T> T* BuildInVehiclePool(const VehiclePoolHandle& pool)
{
    if (pool.owner == nullptr)
        return nullptr;
    void* block = nullptr;
    int32_t entry = -1;
    if (!pool.owner->AcquireBlock(pool, &block, &entry))
        return nullptr;
    T* object = new (block) T();
    object->entryIndex = entry;
    return object;
}
