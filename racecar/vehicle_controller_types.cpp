/*
 * Fills a controller type registry with six descriptors, one for each car controller class, and
 * takes them down again. The descriptors are built in memory from the given heap, and the registry
 * keeps that heap so that Release can return them to it. Build either adds all six or leaves the
 * registry empty.
 */
#include "racecar/vehicle_controller_types.h"

#include <new>

#include "app/modules/module_directory.h"
#include "racecar/car_damage_controller.h"
#include "racecar/car_part_animators.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/resource_module.h"

namespace VehicleControllerTypes
{
const uint32_t kTypeIds[kCount] = {272088, 354112, 283164, 283165, 283177, 283231};

namespace
{
template <class Class> bool AddType(ControllerTypeRegistry& registry, MemoryHeap& heap)
{
    void* memory = heap.Allocate(uint32_t(sizeof(VehicleControllerType<Class>)),
                                 ControllerTypeRegistry::kDescriptorAlignment);
    if (memory == nullptr)
        return false;
    auto* type = new (memory) VehicleControllerType<Class>();
    // Once added, the descriptor belongs to the registry until Release; a refused one is destroyed
    // and freed here, or it would leak.
    if (!registry.Add(type))
    {
        type->~ControllerType();
        heap.Free(memory);
        return false;
    }
    return true;
}
} // namespace

MemoryHeap* FindControllerHeap()
{
    // A destroyed application empties the directory slots that point into it, so a heap found
    // here belongs to a live resource module.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Resource);
    if (handle == nullptr || handle->module == nullptr)
        return nullptr;
    return handle->Module<ResourceModule>()->allocatorAdaptor.GetHeap();
}

bool Build(ControllerTypeRegistry& registry, MemoryHeap* heap)
{
    // Earlier descriptors must go back to the heap they came from before Init gives the registry a
    // new one.
    Release(registry);
    registry.Init(heap, 0);
    if (heap == nullptr)
        return false;
    // The chain stops at the first failure: if the third type fails, the last three are not tried
    // and Release removes the first two.
    const bool ok = AddType<InputDrivenPartController>(registry, *heap) &&
                    AddType<VehicleLightController>(registry, *heap) &&
                    AddType<PlayerAwarePartController>(registry, *heap) &&
                    AddType<SpeedTriggeredPartController>(registry, *heap) &&
                    AddType<CarDamageController>(registry, *heap) &&
                    AddType<SteeringLinkedPartController>(registry, *heap);
    if (!ok)
        Release(registry);
    return ok;
}

void Release(ControllerTypeRegistry& registry)
{
    // The heap must still be alive here. Without one, the descriptors are destroyed but not freed.
    MemoryHeap* heap = registry.GetHeap();
    for (uint32_t i = 0; i < registry.GetCount(); ++i)
    {
        auto* type = const_cast<ControllerType*>(registry.GetType(i));
        type->~ControllerType();
        if (heap != nullptr)
            heap->Free(type);
    }
    // Comes last, since the loop reads the count and the entries from the registry.
    registry.Clear();
}
} // namespace VehicleControllerTypes
