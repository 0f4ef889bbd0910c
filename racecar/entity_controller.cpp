/*
 * Keeps a fixed-size list of controller types and turns a data instance into a controller through
 * the type its id selects; Init must supply the heap first, because without one creation gives
 * null and Release does nothing.
 */
#include "racecar/entity_controller.h"

void ControllerTypeRegistry::Init(MemoryHeap* moduleHeap, uintptr_t contextWord)
{
    heap = moduleHeap;
    context = contextWord;
}

bool ControllerTypeRegistry::Add(ControllerType* type)
{
    if (type == nullptr || count >= kCapacity)
        return false;
    types[count++] = type;
    return true;
}

const ControllerType* ControllerTypeRegistry::Find(uint32_t typeId) const
{
    // Add accepts a second type with the same id, and this search then keeps returning the earlier
    // one.
    for (uint32_t i = 0; i < count; ++i)
        if (types[i]->typeId == typeId)
            return types[i];
    return nullptr;
}

EntityController* ControllerTypeRegistry::CreateForVehicle(const ControllerInstanceRef& ref,
                                                           Entity* owner) const
{
    const ControllerType* type = Find(ref.typeId);
    if (type == nullptr || heap == nullptr)
        return nullptr;
    return const_cast<ControllerType*>(type)->CreateForVehicle(*heap, ref, owner);
}

EntityController* ControllerTypeRegistry::CreateForWorldObject(const ControllerInstanceRef& ref,
                                                               WorldEntity* object) const
{
    const ControllerType* type = Find(ref.typeId);
    if (type == nullptr || heap == nullptr)
        return nullptr;
    return const_cast<ControllerType*>(type)->CreateForWorldObject(*heap, context, ref, object);
}

void ControllerTypeRegistry::Release(EntityController* controller) const
{
    if (controller == nullptr || heap == nullptr)
        return;
    // The object sits in a block of the heap, so plain delete cannot be used: the destructor runs
    // first, then the block goes back.
    controller->~EntityController();
    heap->Free(controller);
}
