/*
 * Turns a car's speed, control values and steering into movement of its parts. Make allocates a
 * controller with one cursor per animation channel, Start resets cursors and part state, and
 * Update saves up time until a call on which it can hand the total to the class's Step. Step reads
 * the car afresh, then either passes a parameter block and partState to a part animator or samples
 * a clip itself. Start has to come before Update, because it prepares the cursors Step plays from.
 * The animators' bindings are reached through static calls, so the classes using them clear them
 * on start and unbind them on stop.
 */
#include "racecar/car_part_animators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/ptr32.h"
#include "racecar/car_controller_maths.h"
#include "racecar/car_part_players.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"

using namespace KoMathVPU;
using namespace CarControllerMaths;

namespace
{
// Smallest record accepted: five value words from byte 48 end at 48 + 5 * 4 = 68. One length check
// against this covers both sound list addresses and value indexes 0 to 4, but no higher index.
constexpr uint32_t kValueBytes = PartAnimatorInstance::kFirstValueAt + 5 * sizeof(uint32_t);

Vector4 Splat(float v)
{
    return {v, v, v, v};
}

// Stands in for a sound list the instance does not name: every entry plays nothing. Five
// entries, as many as the wing reads.
constexpr uint64_t kSilentSounds[5] = {};
} // namespace

// Leaves cursors null, since Make attaches them once the object is built. A derived constructor
// can therefore read instance values but must not touch the cursors.
CarPartAnimator::CarPartAnimator(const ControllerInstanceRef& ref, Entity* owner, uint32_t channels,
                                 uint32_t startFlagAt)
    : vehicle(owner), instance(ref.instance), channelCount(channels)
{
    controllerId = ref.controllerId;
    const uint8_t* data = ref.GetInstance(kValueBytes);
    if (data != nullptr)
    {
        animation = DataHandle(data + PartAnimatorInstance::kAnimationAt);
        // Reads just the first byte of the flag's word, whose index differs by class: index 3
        // gives byte 48 + 12 = 60, index 4 gives byte 64.
        startFlag = data[PartAnimatorInstance::kFirstValueAt + startFlagAt * sizeof(uint32_t)];
    }
    if (owner != nullptr)
        ownerModel = owner->model;
}

// Returns null for a missing or short record, before anything is allocated, and also when the heap
// has no room. The channel count has to be known first because it decides the size of the block.
template <class T>
EntityController* CarPartAnimator::Make(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner)
{
    const uint8_t* data = ref.GetInstance(kValueBytes);
    if (data == nullptr)
        return nullptr;
    const DovResource::THandle anim = DataHandle(data + PartAnimatorInstance::kAnimationAt);
    const uint32_t channels = PartAnimationChannels::CountOf(anim.GetData(), DataBytes(anim));
    // Rounds the object's size up to the cursors' alignment so that the array behind it starts on
    // a valid boundary. With a size of 100 and an alignment of 16, (100 + 15) / 16 * 16 places it
    // at 112.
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

// Uses the length of the whole velocity, so vertical movement counts too. 20 metres per second
// gives about 44.7, and the instance thresholds compared with it must be in the same unit.
float CarPartAnimator::Speed() const
{
    if (vehicle == nullptr)
        return 0.0f;
    const Vector4& v = vehicle->velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * kSpeedScale;
}

// An owner that is not a race car and an unlisted number both give 0, which callers see as a
// control at rest.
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
    // A negative index is refused before the comparison, so it cannot match a negative answer from
    // the service.
    return index >= 0 && s.getLocalPlayerRaceCarIndex != nullptr && s.getLocalPlayerRaceCarIndex() == index;
}

// The caller must keep index below five: the test covers the record's length, not the index. A
// missing or short record reads as 0.
float CarPartAnimator::InstanceValue(uint32_t index) const
{
    const uint8_t* data = instance.GetData();
    if (data == nullptr || DataBytes(instance) < kValueBytes)
        return 0.0f;
    float v;
    std::memcpy(&v, data + PartAnimatorInstance::kFirstValueAt + index * sizeof(float), sizeof v);
    return v;
}

// Any value of which other than 0 selects list B. The record holds an address, not the sounds, and
// a zero address falls back to the silent list, so callers need no null test.
const uint64_t* CarPartAnimator::SoundList(uint32_t which) const
{
    const uint8_t* data = instance.GetData();
    if (data == nullptr || DataBytes(instance) < kValueBytes)
        return kSilentSounds;
    Ptr32<const uint64_t> list;
    std::memcpy(&list,
                data +
                    (which == 0 ? PartAnimatorInstance::kSoundListAAt : PartAnimatorInstance::kSoundListBAt),
                sizeof list);
    return list ? list.Get() : kSilentSounds;
}

// The result points at this controller's own target member, which the next successful call
// overwrites, so use it within the step and do not keep it.
const PoseTarget* CarPartAnimator::PartTarget()
{
    auto* pose = vehicle != nullptr ? static_cast<CarPartPose*>(vehicle->GetPose()) : nullptr;
    if (pose == nullptr)
        return nullptr;
    target = pose->GetPartTarget();
    return &target;
}

// OnStart comes last because a class may read the cursors there, as the steering-linked part does
// for its clip length.
void CarPartAnimator::Start()
{
    uint32_t bytes = 0;
    const uint8_t* data = Animation(&bytes);
    PartAnimationChannels::ResetCursors(cursors, channelCount, data, bytes);
    accumulated = 0.0f;
    partState.Reset();
    OnStart();
}

bool CarPartAnimator::Update(float dt)
{
    // Time is added before the clock test, so calls turned away there lose none of it: three calls
    // of 0.01, with only the third passing, give Step 0.03.
    accumulated += dt;
    if (!VehicleControllers::IsClockPaused())
        return false;
    const float t = accumulated;
    // Cleared before the vehicle lookup, so time gathered while the car cannot be found is dropped
    // and the part does not leap ahead later.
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
    // Copies the bits instead of converting the number: an integer 1 seen as a float is a tiny
    // fraction, and a cast would turn it into 0.
    std::memcpy(&mode, &m, sizeof mode); // the mode is a word among the floats
}

EntityController* InputDrivenPartController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                    Entity* owner)
{
    return Make<InputDrivenPartController>(heap, ref, owner);
}

// Modes other than 0 and 1 touch no binding and move nothing in Step. Stop tests the same modes,
// so it unbinds the binding cleared here.
void InputDrivenPartController::OnStart()
{
    holdTimer = 0.0f;
    if (mode == 0)
        SpeedDeployAnimator::Binding().Clear();
    else if (mode == 1)
        ActiveWingAnimator::Binding().Clear();
}

bool InputDrivenPartController::Stop()
{
    if (mode == 0)
        SpeedDeployAnimator::Binding().Unbind();
    else if (mode == 1)
        ActiveWingAnimator::Binding().Unbind();
    return false;
}

void InputDrivenPartController::Step(float t)
{
    // Without a pose the step ends here, and the hold timer stands still too.
    const PoseTarget* pose = PartTarget();
    if (pose == nullptr)
        return;
    const Vector4 speed = Splat(Speed());
    const uint8_t local = IsLocalPlayerCar() ? 1 : 0;
    if (mode == 0)
    {
        SpeedDeployParameters in{};
        in.speed = speed;
        in.openSpeed = raise;
        in.closeSpeed = lower;
        in.directFraction = ControlValue(2);
        in.isLocalCar = local;
        if (channelCount > 0)
            SpeedDeployAnimator::Update(nullptr, channelCount, pose, cursors, SoundList(0), SoundList(1), 0,
                                        t, &in, &partState);
    }
    else if (mode == 1)
    {
        // The brake counts once it has been held for four tenths of a second.
        const float brake = ControlValue(1);
        // One step without brake restarts the count. With steps of 0.25 the first gives the wing
        // 0, and the second, at 0.5, passes the brake value itself.
        if (brake > 0.0f)
            holdTimer += t;
        else
            holdTimer = 0.0f;
        ActiveWingParameters in{};
        in.speed = speed;
        in.heldBrake = holdTimer >= kHoldSeconds ? brake : 0.0f;
        in.directFractionA = ControlValue(2);
        in.directFractionB = ControlValue(3);
        in.isLocalCar = local;
        // The wing reads five clips: a set with fewer gives it nothing to move.
        if (channelCount >= 5)
            ActiveWingAnimator::Update(nullptr, channelCount, pose, cursors, SoundList(0), SoundList(1), 0, t,
                                       &in, &partState);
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

// The shared binding starts clear with each part and lets go of it when the part stops.
void PlayerAwarePartController::OnStart()
{
    holdTimer = 0.0f;
    TimedDoorAnimator::Binding().Clear();
}

bool PlayerAwarePartController::Stop()
{
    TimedDoorAnimator::Binding().Unbind();
    return false;
}

// Requests opening only in state 0 and closing only in state 2. Speeds between low and high
// request neither, which keeps the part from flapping around a single threshold.
void PlayerAwarePartController::Step(float t)
{
    const float low = InstanceValue(0), high = InstanceValue(1), hold = InstanceValue(2),
                closeDelay = InstanceValue(3);
    const float speed = Speed();
    TimedDoorParameters in{};
    if (partState.state == 0)
    {
        if (speed > high)
        {
            holdTimer += t;
            // The comparison is strict: with a hold of 2 and steps of 1, the request goes out on
            // the third step. Clearing the timer then makes a later opening wait the full hold
            // again.
            if (holdTimer > hold)
            {
                in.openRequest = 1;
                holdTimer = 0.0f;
            }
        }
        else
            holdTimer = 0.0f;
    }
    else if (partState.state == 2 && speed < low)
        in.closeRequest = 1;
    in.directFraction = ControlValue(4);
    in.closeDelay = closeDelay;
    in.isLocalCar = IsLocalPlayerCar() ? 1 : 0;
    const PoseTarget* pose = PartTarget();
    if (pose != nullptr && channelCount > 0)
        TimedDoorAnimator::Update(nullptr, channelCount, pose, cursors, SoundList(0), SoundList(1), 0, t, &in,
                                  &partState);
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

void SpeedTriggeredPartController::OnStart()
{
    holdTimer = 0.0f;
    ToggledPartAnimator::Binding().Clear();
}

bool SpeedTriggeredPartController::Stop()
{
    ToggledPartAnimator::Binding().Unbind();
    return false;
}

// The second control must reach level for anything to count, and falling below it clears the timer
// and the active flag at once.
void SpeedTriggeredPartController::Step(float t)
{
    const float threshold = InstanceValue(0), hold = InstanceValue(1), level = InstanceValue(2);
    ToggledPartParameters in{};
    if (ControlValue(1) >= level)
    {
        // Low speed pauses the timer without clearing it. With a hold of 0.5 and a timer at 0.75,
        // the part stays active as the car slows, until the control drops below level.
        if (Speed() > threshold)
            holdTimer += t;
        in.active = holdTimer > hold ? 1 : 0;
    }
    else
        holdTimer = 0.0f;
    in.directFraction = ControlValue(3);
    const PoseTarget* pose = PartTarget();
    if (pose != nullptr && channelCount > 0)
        ToggledPartAnimator::Update(nullptr, channelCount, pose, cursors, t, &in, &partState);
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

// Starts at the middle of the first clip, the place for centred steering. Without channels the
// length is 0 and the position stays at 0.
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
    // Full travel is reached at a steering value of 0.4 either way. For 0.2, c is 0.5 and the
    // target is 0.75 of the length, or 1.5 in a clip of 2 seconds.
    const float c = std::clamp(2.5f * view.controlVector.x, -1.0f, 1.0f);
    const float target = (0.5f * c + 0.5f) * length;
    if (position > target)
        motion = kFalling;
    else if (position < target)
        motion = kRising;
    // The position moves by at most the step's time, so the part follows the steering at the
    // clip's own pace. Landing exactly on the target stops it from overshooting and swinging back
    // and forth.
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
