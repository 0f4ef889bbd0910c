#pragma once
// The six vehicle controller types and the race cars' registry of them.
#include <cstdint>

#include "racecar/entity_controller.h"

// A vehicle controller type whose factory is Class::Create (heap, reference, owner).
template <class Class> class VehicleControllerType final : public ControllerType
{
public:
    VehicleControllerType() : ControllerType(Class::kTypeId) {}
    EntityController* CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                       Entity* owner) override
    {
        return Class::Create(heap, ref, owner);
    }
};

namespace VehicleControllerTypes
{
constexpr uint32_t kCount = 6;
// The type ids in registry order.
extern const uint32_t kTypeIds[kCount];
// The heap the vehicle controllers come from: the Resource module's container heap, or null
// before that module exists.
MemoryHeap* FindControllerHeap();
// Fills the registry with the six types in order, their descriptors taken from the heap
// (alignment 4). False (and the registry left without types) when the heap is missing or
// out of room.
bool Build(ControllerTypeRegistry& registry, MemoryHeap* heap);
// Gives the descriptors back to the registry's heap.
void Release(ControllerTypeRegistry& registry);
} // namespace VehicleControllerTypes
