#include "racecar/car_part_animators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "racecar/car_controller_maths.h"
#include "racecar/car_part_players.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"

using namespace KoMathVPU;
using namespace CarControllerMaths;

namespace
{
// Bytes of a handle's data up to the end of its block; 0 without data.

constexpr uint32_t kValueBytes = PartAnimatorInstance::kFirstValueAt + 5 * sizeof(uint32_t);

Vector4 Splat(float v)
{
    return {v, v, v, v};
}
} // namespace

CarPartAnimator::CarPartAnimator(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels,
                                 uint32_t startFlagAt)
    : vehicle(owner), instance(ref.instance), channelCount(channels)
{
    controllerId = ref.controllerId;
    const uint8_t* data = ref.GetInstance(kValueBytes);
    if (data != nullptr)
    {
        animation = DataHandle(data + PartAnimatorInstance::kAnimationAt);
        startFlag = data[PartAnimatorInstance::kFirstValueAt + startFlagAt * sizeof(uint32_t)];
    }
    if (owner != nullptr)
        ownerModel = owner->model;
}

template <class T>
EntityController* CarPartAnimator::Make(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner)
{
    const uint8_t* data = ref.GetInstance(kValueBytes);
    if (data == nullptr)
        return nullptr;
    const DovResource::THandle anim = DataHandle(data + PartAnimatorInstance::kAnimationAt);
    const uint32_t channels = PartAnimationChannels::CountOf(anim.GetData(), DataBytes(anim));
    constexpr uint32_t kHead = uint32_t((sizeof(T) + alignof(AnimationCursor) - 1) /
                                        alignof(AnimationCursor) * alignof(AnimationCursor));
    void* memory = heap.Allocate(uint32_t(kHead + channels * sizeof(AnimationCursor)),
                                 ControllerTypeRegistry::kControllerAlignment);
    if (memory == nullptr)
        return nullptr;
    T* c = new (memory) T(ref, owner, channels);
    // Every controller carries its type's id, as the lamp and damage controllers do.
    c->typeId = T::kTypeId;
    c->cursors = new (static_cast<uint8_t*>(memory) + kHead) AnimationCursor[channels];
    return c;
}

const uint8_t* CarPartAnimator::Animation(uint32_t* bytes) const
{
    *bytes = DataBytes(animation);
    return animation.GetData();
}

float CarPartAnimator::Speed() const
{
    if (vehicle == nullptr)
        return 0.0f;
    const Vector4& v = vehicle->velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * kSpeedScale;
}

float CarPartAnimator::ControlValue(uint32_t which) const
{
    const RaceCarRecord* car = VehicleControllers::AsRaceCar(vehicle);
    if (car == nullptr)
        return 0.0f;
    switch (which)
    {
    case 1:
        return car->controls.values[1];
    case 2:
        return car->spoiler;
    case 3:
        return car->airBrake;
    case 4:
        return car->vents;
    default:
        return 0.0f;
    }
}

bool CarPartAnimator::IsLocalPlayerCar() const
{
    const VehicleControllerServices& s = GetVehicleControllerServices();
    const int32_t index = VehicleControllers::RaceCarIndex(vehicle);
    return index >= 0 && s.getLocalPlayerRaceCarIndex != nullptr && s.getLocalPlayerRaceCarIndex() == index;
}

float CarPartAnimator::InstanceValue(uint32_t index) const
{
    const uint8_t* data = instance.GetData();
    if (data == nullptr || DataBytes(instance) < kValueBytes)
        return 0.0f;
    float v;
    std::memcpy(&v, data + PartAnimatorInstance::kFirstValueAt + index * sizeof(float), sizeof v);
    return v;
}

void CarPartAnimator::Start()
{
    uint32_t bytes = 0;
    const uint8_t* data = Animation(&bytes);
    PartAnimationChannels::ResetCursors(cursors, channelCount, data, bytes);
    accumulated = 0.0f;
    playerState = 0;
    OnStart();
}

bool CarPartAnimator::Update(float dt)
{
    accumulated += dt;
    if (!VehicleControllers::IsClockPaused())
        return false;
    const float t = accumulated;
    accumulated = 0.0f;
    VehicleControllerView view;
    if (!VehicleControllers::GetVehicle(vehicle, view))
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = Animation(&bytes);
    PartAnimationChannels::RefreshKeys(cursors, channelCount, data, bytes);
    Step(t);
    return true;
}

// --- Input-driven -------------------------------------------------------------------------------

InputDrivenPartController::InputDrivenPartController(const ControllerInstanceRef& ref, Entity* owner,
                                                     uint32_t channels)
    : CarPartAnimator(ref, owner, channels, 3)
{
    raise = Splat(InstanceValue(0));
    lower = Splat(InstanceValue(1));
    const float m = InstanceValue(2);
    std::memcpy(&mode, &m, sizeof mode); // the mode is a word among the floats
}

EntityController* InputDrivenPartController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                    Entity* owner)
{
    return Make<InputDrivenPartController>(heap, ref, owner);
}

void InputDrivenPartController::OnStart()
{
    holdTimer = 0.0f;
    PartAnimationPlayers& players = GetPartAnimationPlayers();
    if (mode == 0)
        players.a.Reset(&playerState);
    else if (mode == 1)
        players.c.Reset(&playerState);
}

bool InputDrivenPartController::Stop()
{
    PartAnimationPlayers& players = GetPartAnimationPlayers();
    if (mode == 0)
        players.a.Stop(&playerState);
    else if (mode == 1)
        players.c.Stop(&playerState);
    return false;
}

void InputDrivenPartController::Step(float t)
{
    PartAnimationPlayers& players = GetPartAnimationPlayers();
    auto* pose = static_cast<CarPartPose*>(vehicle->GetPose());
    const Vector4 speed = Splat(Speed());
    if (mode == 0)
        players.a.Play(pose, cursors, channelCount, t, speed, raise, lower, IsLocalPlayerCar(),
                       ControlValue(2), &playerState);
    else if (mode == 1)
    {
        const float v1 = ControlValue(1);
        if (v1 > 0.0f)
            holdTimer += t;
        else
            holdTimer = 0.0f;
        const float held = holdTimer >= kHoldSeconds ? v1 : 0.0f;
        players.c.Play(pose, cursors, channelCount, t, speed, ControlValue(2), ControlValue(3), held,
                       IsLocalPlayerCar(), &playerState);
    }
}

// --- Player-aware -------------------------------------------------------------------------------

PlayerAwarePartController::PlayerAwarePartController(const ControllerInstanceRef& ref, Entity* owner,
                                                     uint32_t channels)
    : CarPartAnimator(ref, owner, channels, 4)
{
}

EntityController* PlayerAwarePartController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                    Entity* owner)
{
    return Make<PlayerAwarePartController>(heap, ref, owner);
}

void PlayerAwarePartController::Step(float t)
{
    const float low = InstanceValue(0), high = InstanceValue(1), hold = InstanceValue(2),
                closing = InstanceValue(3);
    const float speed = Speed();
    bool open = false, close = false;
    if (playerState == 0)
    {
        if (speed > high)
        {
            holdTimer += t;
            if (holdTimer > hold)
            {
                open = true;
                holdTimer = 0.0f;
            }
        }
        else
            holdTimer = 0.0f;
    }
    else if (playerState == 2 && speed < low)
        close = true;
    GetPartAnimationPlayers().b.Play(static_cast<CarPartPose*>(vehicle->GetPose()), cursors, channelCount, t,
                                     Splat(speed), Splat(high), low, ControlValue(4), open, close, closing,
                                     IsLocalPlayerCar(), &playerState);
}

// --- Speed-triggered ----------------------------------------------------------------------------

SpeedTriggeredPartController::SpeedTriggeredPartController(const ControllerInstanceRef& ref, Entity* owner,
                                                           uint32_t channels)
    : CarPartAnimator(ref, owner, channels, 3)
{
}

EntityController* SpeedTriggeredPartController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                       Entity* owner)
{
    return Make<SpeedTriggeredPartController>(heap, ref, owner);
}

void SpeedTriggeredPartController::Step(float t)
{
    const float threshold = InstanceValue(0), hold = InstanceValue(1), level = InstanceValue(2);
    bool request = false;
    if (ControlValue(1) >= level)
    {
        if (Speed() > threshold)
            holdTimer += t;
        request = holdTimer > hold;
    }
    else
        holdTimer = 0.0f;
    GetPartAnimationPlayers().d.Play(static_cast<CarPartPose*>(vehicle->GetPose()), cursors, channelCount, t,
                                     ControlValue(3), request, &playerState);
}

// --- Steering-linked ----------------------------------------------------------------------------

SteeringLinkedPartController::SteeringLinkedPartController(const ControllerInstanceRef& ref, Entity* owner,
                                                           uint32_t channels)
    : CarPartAnimator(ref, owner, channels, 0)
{
}

EntityController* SteeringLinkedPartController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                       Entity* owner)
{
    return Make<SteeringLinkedPartController>(heap, ref, owner);
}

void SteeringLinkedPartController::OnStart()
{
    startTime = 0.0f;
    length = channelCount > 0 ? PartAnimationChannels::LengthOf(cursors[0]) : 0.0f;
    position = 0.5f * length;
    motion = kStill;
}

void SteeringLinkedPartController::Step(float t)
{
    VehicleControllerView view;
    VehicleControllers::GetVehicle(vehicle, view);
    const float c = std::clamp(2.5f * view.controlVector.x, -1.0f, 1.0f);
    const float target = (0.5f * c + 0.5f) * length;
    if (position > target)
        motion = kFalling;
    else if (position < target)
        motion = kRising;
    if (motion == kRising)
    {
        position = std::min(position + t, length);
        if (position >= target)
        {
            position = target;
            motion = kStill;
        }
    }
    else if (motion == kFalling)
    {
        position = std::max(position - t, 0.0f);
        if (position <= target)
        {
            position = target;
            motion = kStill;
        }
    }
    if (channelCount > 0)
        PartAnimationChannels::SampleAt(static_cast<CarPartPose*>(vehicle->GetPose()), cursors, 1, position,
                                        1.0f);
}
