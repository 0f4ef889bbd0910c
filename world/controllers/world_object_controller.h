#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "world/controllers/world_controller_context.h"
#include "world/world_entities.h"
#include "world/world_entity.h"

// One behaviour entry of a world object's definition, as data holds it: the instance data's
// handle, a word not used here, the behaviour's type id and its controller id.
struct ControllerInstanceRef
{
    DovResource::THandle instance;
    uint32_t unused;
    uint32_t typeId;
    uint32_t controllerId;

    // The instance data when at least `bytes` of it lie inside its block; null otherwise, so a
    // short or dangling instance makes no controller.
    const uint8_t* GetInstance(uint32_t bytes) const;
};
static_assert(sizeof(ControllerInstanceRef) == 20);
static_assert(offsetof(ControllerInstanceRef, typeId) == 12 &&
              offsetof(ControllerInstanceRef, controllerId) == 16);

// The world-object side of an entity controller: what the world entity calls (start, stop,
// update, contact, trigger, in that slot order) and the fields every world controller shares.
class WorldObjectController : public WorldEntityComponent
{
public:
    virtual void Start() {}
    virtual void Stop() {}
    virtual bool Update(float dt)
    {
        (void)dt;
        return false;
    }
    virtual void OnTrigger() {}

    void Activate() final { Start(); }
    void Deactivate() final { Stop(); }
    bool Advance(float stepSeconds) final { return Update(stepSeconds); }
    void Update() final { OnTrigger(); }

    uint8_t GetStartFlag() const { return wantsActivation; }

    WorldEntity* owner = nullptr;
    uint32_t controllerId = 0;
    uint8_t stopOnContact = 0;
    const WorldControllerContext* context = nullptr;

protected:
    WorldObjectController(const ControllerInstanceRef& ref, WorldEntity* object,
                          const WorldControllerContext* services);
    ~WorldObjectController() = default;
};

// Reads of instance fields at their byte offsets (instance data is not aligned for us).
inline uint32_t InstanceWord(const uint8_t* instance, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, instance + at, sizeof v);
    return v;
}
inline float InstanceFloat(const uint8_t* instance, uint32_t at)
{
    float v;
    std::memcpy(&v, instance + at, sizeof v);
    return v;
}
inline KoMathVPU::Vector4 InstanceVector(const uint8_t* instance, uint32_t at)
{
    KoMathVPU::Vector4 v;
    std::memcpy(&v, instance + at, sizeof v);
    return v;
}

// Makes and frees one world controller class; Class::Create (ref, object, context) gives the
// controller or null.
template <class Class> class WorldControllerFactory final : public WorldEntityComponentFactory
{
public:
    WorldControllerFactory(uint32_t type, const WorldControllerContext* services)
        : WorldEntityComponentFactory(type), m_context(services)
    {
    }
    WorldEntityComponent* Create(WorldModule* world, const uint8_t* definition, WorldEntity* entity) override
    {
        (void)world;
        if (definition == nullptr || entity == nullptr)
            return nullptr;
        ControllerInstanceRef ref;
        std::memcpy(&ref, definition, sizeof ref);
        return Class::Create(ref, entity, m_context);
    }
    void Free(WorldEntityComponent* component) override { delete static_cast<Class*>(component); }

private:
    const WorldControllerContext* m_context;
};

// The factory of a world controller type this code builds, or null for a type it does not
// know (the world keeps its own stand-in for those).
WorldEntityComponentFactory* CreateWorldControllerFactory(uint32_t typeId,
                                                          const WorldControllerContext* context);
