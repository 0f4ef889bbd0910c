#pragma once
#include <cstddef>
#include <cstdint>

#include "resource/loader/resource_handle.h"

// One behaviour entry of an entity's definition, as data holds it: the instance data's handle, a
// word not used here, the behaviour's type id and its controller id. World objects and cars read
// the same entries, so the layout lives here, below both.
struct ControllerInstanceRef
{
    DovResource::THandle instance;
    uint32_t unused = 0;
    uint32_t typeId = 0;
    uint32_t controllerId = 0;

    // The instance data when at least `bytes` of it lie inside its block; null otherwise, so a
    // short or dangling instance makes no controller.
    const uint8_t* GetInstance(uint32_t bytes) const
    {
        const uint8_t* data = instance.GetData();
        if (data == nullptr)
            return nullptr;
        const uint64_t size = instance.entry->size[MAIN];
        if (uint64_t(instance.offset) + bytes > size)
            return nullptr;
        return data;
    }
};
static_assert(sizeof(ControllerInstanceRef) == 20, "a controller reference in data is five words");
static_assert(offsetof(ControllerInstanceRef, typeId) == 12 &&
              offsetof(ControllerInstanceRef, controllerId) == 16);
