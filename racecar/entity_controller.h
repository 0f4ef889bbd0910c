#pragma once
// Small data-driven behaviours attached to a vehicle or a world object (lamps, damage, moving
// parts), created from a data instance by the factory its type id selects. Main thread only.
#include <cstdint>
#include <new>
#include <utility>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "core/memory/memory_heap.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_handle.h"

class Entity;

class EntityController
{
public:
    // Emitter handles are 12-bit slot indices with a generation above; this one names none.
    static constexpr uint32_t kNoEmitter = 0xFFF;
    // Output kind of a controller whose per-part matrices the owner's render code reads.
    static constexpr uint32_t kOutputPartMatrices = 2;

    virtual ~EntityController() = default;
    virtual void Start() {}
    // Releases sounds and effects; safe to repeat.
    virtual bool Stop() { return false; }
    virtual bool Update(float dt)
    {
        (void)dt;
        return false;
    }
    virtual void OnContact(const KoMathVPU::Vector4* point, uint32_t dataA, uint32_t dataB,
                           const KoMathVPU::Vector4* contact, uint16_t otherEntityId)
    {
        (void)point;
        (void)dataA;
        (void)dataB;
        (void)contact;
        (void)otherEntityId;
    }
    virtual void OnTrigger() {}

    uint32_t typeId = 0; // filled only by the types whose owner tests it
    void* owner = nullptr;
    uint32_t outputKind = 0;
    void* output = nullptr;
    // The size of the block output points to.
    uint32_t outputBytes = 0;
    uint32_t controllerId = 0;
    uint8_t startFlag = 0;
    uint8_t startOnContact = 0;
    uint8_t stopOnContact = 0;
};

// Render-step gating: the time of every sub-step is gathered, and the work runs only on the
// sub-step whose result is drawn, with the whole frame's time.
struct RenderStepGate
{
    float accumulated = 0.0f;

    // Adds dt; true when this is the drawn sub-step, with the gathered time in step (and the
    // gathered time cleared).
    bool Pass(float dt, bool drawnSubStep, float& step)
    {
        accumulated += dt;
        if (!drawnSubStep)
            return false;
        step = accumulated;
        accumulated = 0.0f;
        return true;
    }
};

// The per-controller random ring seeded from an entity id (sign-extended).
inline void SeedControllerRandom(ShakeRandom& ring, int32_t entityId)
{
    ring.Seed(uint64_t(int64_t(entityId)));
}

// A value in [lo, hi] from one draw of the ring.
inline float DrawControllerRandom(ShakeRandom& ring, float lo, float hi)
{
    return lo + (hi - lo) * ring.NextUnitFloat();
}

struct WorldEntity;

// One controller type: its id and the factory for its owner kind. The base factories make
// nothing; each concrete type overrides the one its owners use.
class ControllerType
{
public:
    explicit ControllerType(uint32_t id) : typeId(id) {}
    virtual ~ControllerType() = default;
    virtual EntityController* CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                               Entity* owner)
    {
        (void)heap;
        (void)ref;
        (void)owner;
        return nullptr;
    }
    virtual EntityController* CreateForWorldObject(MemoryHeap& heap, uintptr_t context,
                                                   const ControllerInstanceRef& ref, WorldEntity* object)
    {
        (void)heap;
        (void)context;
        (void)ref;
        (void)object;
        return nullptr;
    }

    uint32_t typeId;
};

class ControllerTypeRegistry
{
public:
    static constexpr uint32_t kCapacity = 256;
    static constexpr uint32_t kDescriptorAlignment = 4;
    static constexpr uint32_t kControllerAlignment = 16;

    ControllerTypeRegistry() = default;
    ControllerTypeRegistry(const ControllerTypeRegistry&) = delete;
    ControllerTypeRegistry& operator=(const ControllerTypeRegistry&) = delete;

    void Init(MemoryHeap* heap, uintptr_t context);
    // False when full or without a descriptor.
    bool Add(ControllerType* type);
    // The first descriptor of the reference's type makes the controller; null when none does
    // or the heap is out of room.
    EntityController* CreateForVehicle(const ControllerInstanceRef& ref, Entity* owner) const;
    EntityController* CreateForWorldObject(const ControllerInstanceRef& ref, WorldEntity* object) const;
    // Forgets every type (their owner frees them).
    void Clear() { count = 0; }
    // Destroys a controller made by this registry and gives its memory back to the heap.
    void Release(EntityController* controller) const;

    uint32_t GetCount() const { return count; }
    const ControllerType* GetType(uint32_t i) const { return i < count ? types[i] : nullptr; }
    MemoryHeap* GetHeap() const { return heap; }

    // Builds a controller of type T in the heap with the controllers' alignment; null when the
    // heap has no room.
    template <class T, class... Args> static T* Make(MemoryHeap& heap, Args&&... args);

private:
    const ControllerType* Find(uint32_t typeId) const;

    ControllerType* types[kCapacity] = {};
    uint32_t count = 0;
    MemoryHeap* heap = nullptr;
    uintptr_t context = 0;
};

template <class T, class... Args> T* ControllerTypeRegistry::Make(MemoryHeap& heap, Args&&... args)
{
    void* memory = heap.Allocate(uint32_t(sizeof(T)), kControllerAlignment);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}
