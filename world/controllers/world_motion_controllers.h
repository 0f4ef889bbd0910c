#pragma once
#include <cstdint>

#include "world/controllers/world_object_controller.h"

// Spins its object about an axis of its own at a fixed rate (fans, radar dishes). Every result
// is the rest transform turned by the angle so far, never the last frame's result turned again.
class RotatorController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 127002;
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr uint32_t kAxisAt = 32;
    static constexpr uint32_t kRateAt = 72;
    static constexpr uint32_t kStartFlagAt = 78;

    static RotatorController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, WorldEntity* object,
                                     const WorldControllerContext* context);

    void Start() override;
    bool Update(float dt) override;

    KoMathVPU::Matrix44 rest = {};
    KoMathVPU::Vector4 axis = {};
    float rate = 0.0f; // radians per second
    float angle = 0.0f;

private:
    using WorldObjectController::WorldObjectController;
};

// Moves its object along one of its own axes by the share game logic sets (gates, barriers):
// the value times the distance, never beyond the distance.
class SliderController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 151023;
    static constexpr uint32_t kAxisIndexAt = 40;
    static constexpr uint32_t kDistanceAt = 44;
    static constexpr uint32_t kStartFlagAt = 50;

    static SliderController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, WorldEntity* object,
                                    const WorldControllerContext* context);

    void Start() override;
    bool Update(float dt) override;

    KoMathVPU::Matrix44 rest = {};
    uint32_t axisIndex = 0;
    float distance = 0.0f;
    float offset = 0.0f;

private:
    using WorldObjectController::WorldObjectController;
};
