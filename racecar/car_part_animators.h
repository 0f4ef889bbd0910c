#pragma once
// Moving parts of a car model (a spoiler that rises at speed, a part that follows the steering),
// animated by sampling the car's part-animation clips into the car's own pose. Three fill the
// parameters of one of the part animators and hand it their cursors and state; the
// steering-linked part moves its animation itself. All work once per drawn frame and only while
// the car is in the vehicle world.
#include <cstdint>

#include "animation/animation_cursor.h"
#include "animation/character/part_animators.h"
#include "racecar/entity_controller.h"

// Instance fields of the part animators (32-bit words from the record's start): the part
// animation's handle at word 8, the part's two sound lists (32-bit addresses of 64-bit sound
// identifiers) at words 10 and 11, then the class's own values from word 12 and its start flag.
namespace PartAnimatorInstance
{
constexpr uint32_t kAnimationAt = 32;
constexpr uint32_t kSoundListAAt = 40;
constexpr uint32_t kSoundListBAt = 44;
constexpr uint32_t kFirstValueAt = 48;
} // namespace PartAnimatorInstance

class CarPartAnimator : public EntityController
{
public:
    // Miles per hour from metres per second.
    static constexpr float kSpeedScale = 2.2369363f;

    void Start() override;
    bool Stop() override { return false; }
    bool Update(float dt) override;

    uint32_t GetChannelCount() const { return channelCount; }
    AnimationCursor* GetCursors() const { return cursors; }
    uint32_t GetPlayerState() const { return partState.state; }
    const PartAnimState& GetPartState() const { return partState; }

protected:
    CarPartAnimator(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels, uint32_t startFlagAt);
    // Builds a T with its channel cursors after it in one block of the heap.
    template <class T>
    static EntityController* Make(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    // The class's work on a drawn frame, with the frame's time.
    virtual void Step(float t) = 0;
    virtual void OnStart() {}

    const uint8_t* Animation(uint32_t* bytes) const;
    float Speed() const;
    // The car's control values: V1 the second control, V2 spoiler, V3 air brake, V4 vents.
    float ControlValue(uint32_t which) const;
    bool IsLocalPlayerCar() const;
    float InstanceValue(uint32_t index) const;
    // Sound list A (0) or B (1) of the instance; a list of silent entries when it names none.
    const uint64_t* SoundList(uint32_t which) const;
    // The pose the clips are sampled into; null when the owner keeps no part pose.
    const PoseTarget* PartTarget();

    Entity* vehicle = nullptr;
    DovResource::THandle ownerModel;
    DovResource::THandle animation;
    DovResource::THandle instance;
    AnimationCursor* cursors = nullptr;
    uint32_t channelCount = 0;
    float accumulated = 0.0f;
    PartAnimState partState;
    PoseTarget target;
};

class InputDrivenPartController final : public CarPartAnimator
{
public:
    static constexpr uint32_t kTypeId = 272088;
    static constexpr float kHoldSeconds = 0.4f;
    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);
    bool Stop() override;

    InputDrivenPartController(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels);
    float GetHoldTimer() const { return holdTimer; }

private:
    void OnStart() override;
    void Step(float t) override;

    KoMathVPU::Vector4 raise = {};
    KoMathVPU::Vector4 lower = {};
    uint32_t mode = 0;
    float holdTimer = 0.0f;
};

class PlayerAwarePartController final : public CarPartAnimator
{
public:
    static constexpr uint32_t kTypeId = 283164;
    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    PlayerAwarePartController(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels);
    float GetHoldTimer() const { return holdTimer; }
    bool Stop() override;

private:
    void OnStart() override;
    void Step(float t) override;
    float holdTimer = 0.0f;
};

class SpeedTriggeredPartController final : public CarPartAnimator
{
public:
    static constexpr uint32_t kTypeId = 283165;
    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    SpeedTriggeredPartController(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels);
    float GetHoldTimer() const { return holdTimer; }
    bool Stop() override;

private:
    void OnStart() override;
    void Step(float t) override;
    float holdTimer = 0.0f;
};

class SteeringLinkedPartController final : public CarPartAnimator
{
public:
    static constexpr uint32_t kTypeId = 283231;
    enum Motion : uint32_t
    {
        kStill = 0,
        kRising = 1,
        kFalling = 2,
    };
    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    SteeringLinkedPartController(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels);
    float GetTime() const { return position; }
    float GetLength() const { return length; }
    uint32_t GetMotion() const { return motion; }

private:
    void OnStart() override;
    void Step(float t) override;

    float position = 0.0f;
    float startTime = 0.0f;
    float length = 0.0f;
    uint32_t motion = kStill;
};
