#pragma once
#include <cstdint>

#include "animation/animation_cursor.h"
#include "animation/path_animation.h"
#include "core/math/shake_random.h"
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

// Plays a looping keyframed animation on its object (flags, cranes), on the whole object or on
// its parts. Objects of one kind start at different points of the loop, and a trigger starts one
// only inside its hour window and when its chance comes up.
class AnimatedObjectController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 272012;
    static constexpr uint32_t kAnimationAt = 32;   // handle, two words
    static constexpr uint32_t kEndHourAt = 48;     // word
    static constexpr uint32_t kStartHourAt = 52;   // word
    static constexpr uint32_t kProbabilityAt = 56; // float
    static constexpr uint32_t kStartFlagAt = 62;
    static constexpr uint32_t kPerPartAt = 63;
    static constexpr uint32_t kParts = 60;
    // The animation data: its key rate (keys per second), the key size and then the keys as a
    // cursor reads them (a u32 key count and the keys).
    static constexpr uint32_t kKeyRateAt = 0;
    static constexpr uint32_t kKeyStrideAt = 4;
    static constexpr uint32_t kKeysAt = 8;

    static AnimatedObjectController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                            WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Update(float dt) override;

    // The ring all animated objects draw their start times from.
    static ShakeRandom& SharedRing();

    KoMathVPU::Matrix44 rest = {};
    DovResource::THandle animation;
    // The key block of the animation, as the clip the cursor plays.
    AnimationClip clip = {};
    AnimationCursor cursor;
    float accumulator = 0.0f;
    uint8_t perPart = 0;
    // Three transposed rows per part, what the object's render code reads (output kind 2).
    KoMathVPU::Vector4 partMatrices[kParts][3] = {};

private:
    using WorldObjectController::WorldObjectController;
};

// Moves its object along authored paths chosen by time of day (boats, trains, aircraft), or in
// step with the clock so every player sees it at the same place.
class PathFollowerController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 332764;
    static constexpr uint32_t kDefinitionsAt = 40; // addresses of the path definitions
    static constexpr uint32_t kDefinitionCountAt = 44;
    static constexpr uint32_t kStartFlagAt = 54;
    static constexpr uint64_t kSeed = 0x31613979FB637EC0ull;
    static constexpr uint32_t kMaxCandidates = 8;
    static constexpr uint32_t kScratchEntries = 16;
    static constexpr float kDegreesToRadians = 0.017453292f;
    // Below this the step is too short to give a velocity.
    static constexpr float kShortestStep = 1.1920929e-7f;

    // A path definition in data: the path's handle, speed, bank angle (degrees) and factor,
    // weight, the end and start positions along the path, the latest and earliest hours, then
    // the flag bytes.
    struct Definition
    {
        static constexpr uint32_t kBytes = 48;
        static constexpr uint32_t kSpeedAt = 8;
        static constexpr uint32_t kBankAngleAt = 12;
        static constexpr uint32_t kBankFactorAt = 16;
        static constexpr uint32_t kWeightAt = 20;
        static constexpr uint32_t kEndAt = 24;
        static constexpr uint32_t kStartAt = 28;
        static constexpr uint32_t kLatestHourAt = 32;
        static constexpr uint32_t kEarliestHourAt = 36;
        static constexpr uint32_t kBankAt = 40;
        static constexpr uint32_t kPathFrameAt = 41;
        static constexpr uint32_t kAlwaysAt = 42;
        static constexpr uint32_t kClockAt = 43;
        static constexpr uint32_t kWorldSpaceAt = 44;
    };

    static PathFollowerController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                          WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Update(float dt) override;

    uint32_t GetDefinitionCount() const;
    // Definition i when it lies whole in the instance's block, else null.
    const uint8_t* GetDefinition(uint32_t i) const;
    // Picks the next path by the hour and the weights; `any` lets every definition in.
    void ChoosePath(bool any);

    KoMathVPU::Matrix44 rest = {};
    ShakeRandom ring;
    PathAnimation path;
    alignas(16) float scratch[kScratchEntries * 4] = {};
    float distance = 0.0f;
    int32_t current = -1;
    float accumulator = 0.0f;
    ControllerInstanceRef instanceRef = {};

private:
    using WorldObjectController::WorldObjectController;
};
