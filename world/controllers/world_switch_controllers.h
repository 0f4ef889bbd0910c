#pragma once
#include <cstdint>

#include "world/controllers/world_object_controller.h"

// Parameter keys of a world object's table that the switch and light behaviours write.
namespace WorldObjectParameters
{
constexpr uint8_t kLightIntensity = 15;
// Red, green and blue of light slots 0 to 3 (one slot per lane), then of slots 4 to 7.
constexpr uint8_t kLowSlotColour = 17;
constexpr uint8_t kHighSlotColour = 20;
constexpr uint8_t kSwitch = 100;
} // namespace WorldObjectParameters

// Turns a light or sign on: the switch parameter is (1, 1, 1, 1) while running, zero after a
// stop or a trigger. Several on one object share the one parameter.
class ParameterSwitchController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 151021;
    static constexpr uint32_t kStartFlagAt = 42;

    static ParameterSwitchController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                             WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Stop() override;
    void OnTrigger() override;

private:
    using WorldObjectController::WorldObjectController;
};

// Writes the intensity and colour of the object's lights each step, scaled by the night-light
// factor of the time of day.
class LightColourController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 226002;
    static constexpr uint32_t kColourAt = 32;
    static constexpr uint32_t kScaleAt = 56;
    static constexpr uint32_t kSlotAt = 60;
    static constexpr uint32_t kWriteIntensityAt = 66;
    static constexpr uint32_t kStartFlagAt = 67;
    static constexpr uint32_t kWriteColourAt = 68;
    static constexpr uint32_t kSlots = 8;
    // The night lights' switch: the factor as it stands, with the always-on bit.
    static constexpr uint32_t kSwitchFlags = 5;

    static LightColourController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                         WorldEntity* object, const WorldControllerContext* context);

    bool Update(float dt) override;

    KoMathVPU::Vector4 colour = {};
    float scale = 0.0f;
    uint8_t writeIntensity = 0;
    uint8_t writeColour = 0;
    uint32_t slot = 0;

private:
    using WorldObjectController::WorldObjectController;
};

// Carries data only, so that data can mark objects; every operation does nothing.
class MarkerController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 164086;
    static constexpr uint32_t kStartFlagAt = 42;

    static MarkerController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, WorldEntity* object,
                                    const WorldControllerContext* context);

private:
    using WorldObjectController::WorldObjectController;
};

// Sets the object's query-flags word in the collision scene's partition: one value on Start,
// the other on Stop.
class QueryFlagsController : public WorldObjectController
{
public:
    static constexpr uint32_t kStartFlagAt = 42;
    static constexpr uint32_t kFlags = 9408;

    void Start() override { Post(startFlags); }
    bool Stop() override
    {
        Post(stopFlags);
        return false;
    }

    uint32_t startFlags = 0;
    uint32_t stopFlags = 0;

protected:
    using WorldObjectController::WorldObjectController;
    ~QueryFlagsController() = default;

    // Command 14 to the scene's inbox, with the inbox marked while it is written; nothing when
    // there is no inbox or it is full.
    void Post(uint32_t flags);
};

class QueryFlagsOnStartController final : public QueryFlagsController
{
public:
    static constexpr uint32_t kTypeId = 164244;

    static QueryFlagsOnStartController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                               WorldEntity* object, const WorldControllerContext* context);

private:
    using QueryFlagsController::QueryFlagsController;
};

class QueryFlagsOffStartController final : public QueryFlagsController
{
public:
    static constexpr uint32_t kTypeId = 224290;

    static QueryFlagsOffStartController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                WorldEntity* object, const WorldControllerContext* context);

    // A trigger stops it unless it starts on triggers.
    void OnTrigger() override;

private:
    using QueryFlagsController::QueryFlagsController;
};
