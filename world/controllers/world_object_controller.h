#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "racecar/car_controller_maths.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_handle.h"
#include "world/controllers/world_controller_context.h"
#include "world/world_entities.h"
#include "world/world_entity.h"

// The fields every world controller shares on top of the entity controller's: the object it
// moves, as the world's record, and what it reads of the rest of the game.
class WorldObjectController : public EntityController
{
public:
    uint8_t GetStartFlag() const { return startFlag; }

    WorldEntity* owner = nullptr;
    const WorldControllerContext* context = nullptr;

protected:
    WorldObjectController(const ControllerInstanceRef& ref, WorldEntity* object,
                          const WorldControllerContext* services);
};

// Room for a world controller of class T in the registry's heap, aligned as controllers are;
// null when the heap has none.
template <class T> void* AllocateWorldController(MemoryHeap& heap)
{
    return heap.Allocate(uint32_t(sizeof(T)), ControllerTypeRegistry::kControllerAlignment);
}

// The whole hours of a time of day in seconds; a time before midnight (or not a number) is hour
// 0 and one far past the day stays a large hour rather than wrapping.
uint32_t HourOfDay(float secondsOfDay);
// The hour of the time lies in [start, end); a start after the end wraps past midnight.
bool IsHourInWindow(float secondsOfDay, uint32_t startHour, uint32_t endHour);

// Reads of instance fields at their byte offsets: the car controllers' reads of loaded data.
inline uint32_t InstanceWord(const uint8_t* instance, uint32_t at)
{
    return CarControllerMaths::DataWord(instance, at);
}
inline float InstanceFloat(const uint8_t* instance, uint32_t at)
{
    return CarControllerMaths::DataFloat(instance, at);
}
inline KoMathVPU::Vector4 InstanceVector(const uint8_t* instance, uint32_t at)
{
    return CarControllerMaths::ReadVector(reinterpret_cast<const float*>(instance + at));
}

// One world controller type: Class::Create (heap, reference, object, context) gives the
// controller or null; the registry's context word is the world controllers' context.
template <class Class> class WorldControllerType final : public ControllerType
{
public:
    WorldControllerType() : ControllerType(Class::kTypeId) {}
    EntityController* CreateForWorldObject(MemoryHeap& heap, uintptr_t context,
                                           const ControllerInstanceRef& ref, WorldEntity* object) override
    {
        if (object == nullptr)
            return nullptr;
        return Class::Create(heap, ref, object, reinterpret_cast<const WorldControllerContext*>(context));
    }
};

// The type of a world controller this code builds, or null for a type it does not know (the
// world keeps its own stand-in for those).
ControllerType* CreateWorldControllerType(uint32_t typeId);
