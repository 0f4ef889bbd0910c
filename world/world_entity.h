#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// A behaviour of a world entity. The operations come in this order; Advance reports whether it
// moved the entity.
class WorldEntityComponent
{
public:
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual bool Advance(float stepSeconds) = 0;
    virtual void OnContact(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
    {
        (void)a;
        (void)b;
        (void)c;
        (void)d;
        (void)e;
    }
    virtual void Update() {}

    uint32_t kind = 0;
    uint32_t typeWord = 0;
    uint8_t wantsActivation = 0;
    uint8_t activateOnContact = 0;

protected:
    ~WorldEntityComponent() = default;
};

// The parts of a placed world object that its per-step routines use; the rest of the record
// comes with the entity pools.
struct WorldEntity
{
    static constexpr uint32_t kMaxComponents = 16;
    static constexpr uint32_t kKind = 4;

    // Advances every active component in index order with the step; true when any moved the
    // entity. Only the record's sixteen component places are walked, whatever the count says.
    static bool UpdateComponents(WorldEntity& entity, float stepSeconds);
    // The transform with its position moved by the model's offset along the entity's own axes.
    static void GetTransformWithModelOffset(KoMathVPU::Matrix44& out, const WorldEntity& entity);

    uint32_t id = 0;
    uint32_t kind = kKind;
    uint32_t ownerWord = 0;
    uint64_t activeComponents = 0;
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    DovResource::THandle definition;
    WorldEntityComponent* components[kMaxComponents] = {};
    uint32_t componentCount = 0;
    // The offset vector of the entity's model, null when it has none.
    const KoMathVPU::Vector4* modelOffset = nullptr;
};

// A model reference as records hold it: a flag byte, the model and a value.
struct WorldModelReference
{
    uint8_t flag = 0;
    DovResource::THandle model;
    float value = 0.0f;

    static void ResetValue(WorldModelReference& reference) { reference.value = 0.0f; }
};

// A per-car job's count source: the third word of one of two resources, copied into `count`.
struct VehicleJobResource
{
    DovResource::THandle first;  // its data starts with the address of the record to read
    DovResource::THandle second; // read directly while useSecond is set
    uint8_t useSecond = 0;
    uint32_t count = 0;

    // The address of `count` after the copy; a resource that is not there leaves it 0.
    static uint32_t* SelectCount(VehicleJobResource& object);
};
