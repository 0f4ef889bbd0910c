#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/volumes/scene_commands.h"
#include "core/math/vector.h"
#include "racecar/entity.h"
#include "resource/loader/resource_handle.h"

class ModuleCommandBuffer;

// Light records are data-definition records; their type descriptor's id selects the kind.
constexpr uint32_t kLightTypeAnimated = 0x513B4;
constexpr uint32_t kLightTypeAnimatedShort = 0x513BC;
constexpr uint32_t kLightTypeSteady = 0x36EEF;

// The animation block a light record points at (loaded data). Only these fields are read; the
// bytes before them are the data definition's own.
struct LightAnimationParameters
{
    enum Mode : uint32_t
    {
        None = 0,
        Pulse = 1,
        Flicker = 2,
        Blink = 3,
    };

    uint8_t definition[0x20];
    float onTime;  // seconds
    float offTime; // seconds
    float minimum;
    float phase; // seconds
    uint32_t mode;
};
static_assert(offsetof(LightAnimationParameters, onTime) == 0x20);
static_assert(offsetof(LightAnimationParameters, offTime) == 0x24);
static_assert(offsetof(LightAnimationParameters, minimum) == 0x28);
static_assert(offsetof(LightAnimationParameters, phase) == 0x2C);
static_assert(offsetof(LightAnimationParameters, mode) == 0x30);

// The scene commands a light posts: 3 add, 4 remove, 10 set scale (through the entity's radius),
// 13 move. A light enters the scene with this value.
constexpr uint32_t kLightSceneValue = 0x10000;

// A light source of the streamed world. It refers to its light record in a loaded resource,
// works out the light's intensity every update (the record's animation times the night-light
// factor) and keeps the scene informed through its inbox. When kTransformInline is set the
// transform lies in the memory right after the instance and the handle refers to the light
// record itself; otherwise the handle refers to the placement record: the transform (64 bytes),
// then at byte 64 the handle of the light record.
class alignas(16) LightInstance : public EntityHead
{
public:
    static constexpr uint32_t kEntityType = 5;
    static constexpr uint32_t kPlacementLightHandleOffset = 64;

    enum Flags : uint16_t
    {
        kAdded = 0x01,           // the scene knows the light
        kTransformInline = 0x02, // no placement record
        kMoved = 0x04,           // moved since the last update
        kNightLight = 0x08,      // counts as a night light whatever the record says
        kNoThirdChannel = 0x10,  // leave out the third light channel
    };

    explicit LightInstance(uint32_t entityId);
    // A pool record not yet given its id (Initialise gives it one).
    LightInstance() = default;

    // The world's names for its light records. Initialise: type 5 under the id, here and in the
    // type table, light group = id, empty handle, flags and intensity 0.
    void Initialise(uint32_t entityId);
    // Empty handle, flags and intensity 0; the id and light group stay.
    void Release() override;
    // A zone light: the handle refers to its placement record, `offset` bytes past the list's
    // handle.
    void InitFromZone(const DovResource::THandle& placements, uint32_t offset);
    // Seeds the flicker table (once, when the world module starts).
    static void InitRandomTable();

    // Empty handle; flags, light group and intensity 0. Always true.
    bool Reset() override;
    void PostUpdate() override {}
    // Refers to the data at address - bias inside the entry's MAIN block, and starts dark. An
    // address that does not lie in the block's 32-bit offset range leaves the handle empty.
    void Bind(const void* address, ResourceEntry* entry, uint32_t bias);

    // Null while the instance refers to nothing.
    KoMathVPU::Matrix44* GetTransform();
    KoMathVPU::Matrix44* GetWorldMatrix() override { return GetTransform(); }
    // sqrt(intensity / the record's reference intensity) in all four lanes for the three light
    // kinds; 1.0 otherwise.
    KoMathVPU::Vector4 GetScale() const;
    // The time step is not used: the animation runs on the simulation clock.
    void Update(float timeStep, ModuleCommandBuffer* sceneInbox);

    DovResource::THandle handle;
    float intensity = 0.0f;
    uint16_t flags = 0;
    uint16_t lightGroup = 0;

    const uint8_t* FindLightRecord() const;
};

// The type id of a light's definition record; 0 when its type descriptor cannot be reached.
uint32_t LightRecordTypeId(const uint8_t* record);

// The world module's name for the light record type.
using WorldLight = LightInstance;
static_assert(sizeof(LightInstance) % 16 == 0, "an inline transform follows the instance");

// The record's base intensity V animated by the parameter block: pulse, flicker or blink over a
// period of on + off seconds of simulation time. Flicker draws from the random table on every
// call. No block, or mode 0: V.
float EvaluateLightAnimation(float base, const LightAnimationParameters* parameters);
