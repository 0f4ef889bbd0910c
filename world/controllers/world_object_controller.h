#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/math/vector.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/loader/resource_handle.h"
#include "world/controllers/world_controller_context.h"
#include "world/world_entities.h"
#include "world/world_entity.h"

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
