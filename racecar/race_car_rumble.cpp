// The local player's controller rumble: crash, wheel-surface, drive and contact effects on the
// module's three force-feedback players, and the rumble values the player services read.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "racecar/race_car_module.h"
#include "core/math/scalar.h"

namespace race_car_rumble
{
using KoMathVPU::Vector4;

constexpr float kCrashImpulse = RumbleVehicleView::kCrashImpulse;
// A contact force of 500000 gives strength 1; anything larger is clamped there.
constexpr float kCrashForceScale = 0.000002f;
// With the scale below, the gain stays 0 up to speed 5, is 0.5 at speed 10 and reaches 1 at speed
// 15.
constexpr float kSpeedGainStart = 5.0f;
constexpr float kSpeedGainScale = 0.1f;
constexpr float kEngineRumbleScale = 0.025f;
constexpr float kHitTime = 0.75f;
constexpr float kContactSpeed = 2.0f;
// An inverse-mass value of 500 gives a full mass factor, and with the scale below a closing speed
// of 100 gives a full closing factor.
constexpr float kContactMassScale = 0.002f;
constexpr float kContactClosingScale = 0.01f;

float RumbleClamp(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

float RumbleLength(const Vector4& v)
{
    return std::sqrt(ko::math::Dot3(v, v));
}

// One reciprocal-square-root estimate refined by a single Newton step.
float ReciprocalSqrtOnce(float x)
{
    // x must be above 0. For 0 the estimate is infinite and the refinement turns it into NaN, so
    // the caller tests the squared length first.
    float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return y + 0.5f * y * (1.0f - x * y * y);
}

// Crash table entry by strength: 1 above 0.75, 2 above 0.5, 3 at or below 0.25, else 4.
uint32_t CrashEffectIndex(float strength)
{
    if (strength > 0.75f)
        return 1;
    if (strength > 0.5f)
        return 2;
    if (strength <= 0.25f)
        return 3;
    return 4;
}
// The rumble list's entry at a byte offset; none past the end of the loaded record.
EffectRef ReadListEntry(const DovResource::THandle& list, uint32_t offset)
{
    const uint8_t* data = list.GetData();
    // The null test comes first, so the entry's size is read only when there is data. The sum is
    // done in 64 bits so a large offset cannot wrap round and pass, and the 8 is the size of one
    // entry: two 32-bit words.
    if (data == nullptr || uint64_t(list.entry->size[MAIN]) < uint64_t(list.offset) + offset + 8)
        return {};
    EffectRef out;
    // Copying the bytes puts no alignment demand on the loaded data.
    std::memcpy(&out.block, data + offset, 4);
    std::memcpy(&out.offset, data + offset + 4, 4);
    return out;
}
} // namespace race_car_rumble

using namespace race_car_rumble;

// Kind 4 has a single effect, so its index is only range-checked. Kinds 6 and 7 go through the
// slot table: index 1 maps to slot 3, which is 24 bytes into the kind's own table.
EffectRef RaceCarModule::GetRumbleEffect(uint32_t kind, uint32_t index) const
{
    // Tables A and B list index 3, 2, 0, 1 in that order.
    static constexpr uint32_t kTableSlot[4] = {2, 3, 1, 0};
    if (index >= 4)
        return {};
    uint32_t offset = 0;
    if (kind == 4)
        offset = kEventEffectOffset;
    else if (kind == 6)
        offset = kEventTableAOffset + 8 * kTableSlot[index];
    else if (kind == 7)
        offset = kEventTableBOffset + 8 * kTableSlot[index];
    else
        return {};
    // The list is loaded data: a record too short for the entry names no effect.
    return ReadListEntry(rumbleList, offset);
}

void RaceCarModule::UpdateLocalRumble()
{
    const int32_t car = LocalPlayerRaceCar();
    if (links.hasModelLibrary == nullptr || !links.hasModelLibrary() || !IsCarInVehicleWorld(car) ||
        links.getRumbleVehicle == nullptr)
        return;
    RumbleVehicleView& v = rumbleView;
    // The view is scratch storage shared by the rumble methods. Each one clears it before asking
    // the link, so nothing from an earlier query remains in fields the link does not fill.
    v = RumbleVehicleView();
    if (!links.getRumbleVehicle(cars[car].vehicleWorldSlot, v))
        return;
    ForceFeedbackPlayer& crashPlayer = forceFeedback[kCrashPlayer];
    ForceFeedbackPlayer& wheelPlayer = forceFeedback[kWheelPlayer];

    // An effect that ended by itself must give up its slot here, or the test below would block
    // further crashes.
    if (rumble.crashSlot != -1 && !crashPlayer.IsSlotPlaying(rumble.crashSlot))
        rumble.crashSlot = -1;
    // Only the x component of the impulse counts, with either sign, and it must exceed the
    // threshold; a value equal to it is no crash.
    if (rumble.crashSlot == -1 && v.worldContact != 0 && std::fabs(v.contactImpulse.x) > kCrashImpulse)
    {
        const float strength = RumbleClamp(v.contactForce * kCrashForceScale);
        const EffectRef effect = links.getCrashRumble != nullptr
                                     ? links.getCrashRumble(v.contactSurfaceKind, CrashEffectIndex(strength))
                                     : EffectRef();
        if (!effect.IsNone())
            rumble.crashSlot = crashPlayer.Play(effect.block, effect.offset);
        // The hit values below are set whether or not an effect was found. The offset runs from
        // the body's position, row 3, to the contact point.
        Vector4 toContact = v.contactPoint;
        toContact.x -= v.body.rows[3].x;
        toContact.y -= v.body.rows[3].y;
        toContact.z -= v.body.rows[3].z;
        const float distance = RumbleLength(toContact);
        // A contact exactly at the body's position has no direction and would divide by zero, so
        // the earlier hit values stay.
        if (distance > 0.0f)
        {
            rumble.hitStrength = v.contactMagnitude;
            // Dividing by the distance leaves the velocity component towards the contact. Velocity
            // (4, 0, 30) with a contact 2 ahead on z gives 60 / 2 = 30, hence 0.3; moving away
            // clamps to 0.
            rumble.hitRumble =
                RumbleClamp(kContactClosingScale * ko::math::Dot3(v.linearVelocity, toContact) / distance);
        }
    }

    // The absolute speed makes reversing rumble like driving forwards. The crash effect and the
    // wheels share this gain.
    const float gain = RumbleClamp((std::fabs(v.speed) - kSpeedGainStart) * kSpeedGainScale);
    if (rumble.crashSlot != -1)
        crashPlayer.SetSlotGain(rumble.crashSlot, gain);

    for (uint32_t w = 0; w < 4; ++w)
    {
        if (v.wheelTouching[w] == 0)
        {
            wheelPlayer.Stop(rumble.wheelSlots[w]);
            rumble.wheelSlots[w] = -1;
            // 255 marks the surface as unknown, so a wheel landing again on its former material
            // counts as changed and gets a new effect.
            rumble.wheelSurfaces[w] = 255;
            continue;
        }
        const uint8_t kind = v.wheelMaterial[w];
        if (kind != rumble.wheelSurfaces[w])
        {
            // The old effect stops before the new one starts, so its slot is free to be taken
            // again.
            wheelPlayer.Stop(rumble.wheelSlots[w]);
            const EffectRef effect =
                links.getRollingRumble != nullptr ? links.getRollingRumble(kind) : EffectRef();
            rumble.wheelSlots[w] = effect.IsNone() ? -1 : wheelPlayer.Play(effect.block, effect.offset);
            // The kind is recorded even when it has no effect, so the lookup is not repeated while
            // the wheel stays on that surface.
            rumble.wheelSurfaces[w] = kind;
        }
        wheelPlayer.SetSlotGain(rumble.wheelSlots[w], gain);
    }
}

// Keeps one looping request alive while the vehicle runs: the effect starts when no slot is held,
// and its gain only rises until the vehicle stops running.
void RaceCarModule::UpdateDriveRumble(uint32_t car)
{
    if (!IsCarIndex(int32_t(car)) || links.getRumbleVehicle == nullptr)
        return;
    RumbleVehicleView& v = rumbleView;
    v = RumbleVehicleView();
    links.getRumbleVehicle(cars[car].vehicleWorldSlot, v);
    ForceFeedbackPlayer& player = forceFeedback[kDrivePlayer];
    if (v.running == 0)
    {
        player.Stop(rumble.driveSlot);
        rumble.driveSlot = -1;
        rumble.driveGain = 0.0f;
        return;
    }
    if (rumble.driveSlot == -1)
    {
        const EffectRef effect = ReadListEntry(rumbleList, kDriveEffectOffset);
        if (!effect.IsNone())
        {
            rumble.driveSlot = player.Play(effect.block, effect.offset);
            rumble.driveGain = 0.0f;
        }
    }
    // The gain holds the peak: drive values of -0.4 and then 0.2 leave it at 0.4.
    rumble.driveGain = std::max(rumble.driveGain, std::fabs(v.driveValue));
    player.SetSlotGain(rumble.driveSlot, rumble.driveGain);
}

void RaceCarModule::UpdateRumbleValues()
{
    const int32_t car = LocalPlayerRaceCar();
    RumbleVehicleView& v = rumbleView;
    v = RumbleVehicleView();
    if (!IsCarInVehicleWorld(car) || links.getRumbleVehicle == nullptr ||
        !links.getRumbleVehicle(cars[car].vehicleWorldSlot, v))
    {
        // Without a vehicle these two take neutral values, while the hit timer and hit values keep
        // what they had.
        rumble.speedRumble = 0.0f;
        rumble.engineRumble = 0.5f;
        return;
    }
    const bool grounded = v.wheelTouching[0] != 0 || v.wheelTouching[1] != 0 || v.wheelTouching[2] != 0 ||
                          v.wheelTouching[3] != 0;
    // The signed speed is used, so reversing gives 0, and full rumble comes at speed 40.
    rumble.engineRumble = grounded ? RumbleClamp(kEngineRumbleScale * v.speed) : 0.0f;
    const float speedSquared = ko::math::Dot3(v.linearVelocity, v.linearVelocity);
    // With a unit heading this is the cosine between travel and heading: velocity (3, 0, 4) and
    // heading z give 4 / 5 = 0.8. The guard avoids dividing by zero for a car at rest.
    rumble.speedRumble =
        speedSquared > FLT_EPSILON ? ko::math::Dot3(v.linearVelocity, v.heading) / std::sqrt(speedSquared) : 0.0f;

    // While a contact lasts the timer is refilled and the hit values do not fade.
    if (v.raceCarContactCount > 0 || v.worldContact != 0)
    {
        rumble.hitTimer = kHitTime;
        return;
    }
    if (IsSimulationClockRunning() && rumble.hitRumble > 0.0f)
    {
        rumble.hitTimer = std::max(0.0f, rumble.hitTimer - SimulationDt());
        // The factor multiplies values that have already faded, so the fade speeds up: steps of
        // 0.02 scale by 0.73 / 0.75, then by 0.71 / 0.75. Both values reach 0 with the timer.
        const float factor = rumble.hitTimer / kHitTime;
        rumble.hitRumble *= factor;
        rumble.hitStrength *= factor;
    }
    else
        rumble.hitRumble = rumble.hitStrength = 0.0f;
}

void RaceCarModule::UpdateLocalContactRumble()
{
    const int32_t car = LocalPlayerRaceCar();
    // The drive and contact effects are both read from this list, so neither is updated without
    // it.
    if (rumbleList.IsNull() || !IsCarInVehicleWorld(car))
        return;
    UpdateDriveRumble(uint32_t(car));
    PlayContactRumble(car);
}

void RaceCarModule::PlayContactRumble(int32_t car)
{
    ForceFeedbackPlayer& player = forceFeedback[kContactPlayer];
    if (rumble.contactRumbleHandle != -1 && !player.IsSlotPlaying(rumble.contactRumbleHandle))
        rumble.contactRumbleHandle = -1;
    // One contact effect plays at a time.
    if (rumble.contactRumbleHandle != -1 || !IsCarIndex(car) || links.getRumbleVehicle == nullptr)
        return;
    RumbleVehicleView& v = rumbleView;
    v = RumbleVehicleView();
    if (!links.getRumbleVehicle(cars[car].vehicleWorldSlot, v))
        return;
    const float ownSpeed = std::fabs(v.speed);
    // Plays the contact's effect when the pair moves fast enough; true in that case.
    auto play = [&](const RumbleContact& c)
    {
        // An inactive other party counts as standing still, whatever velocity it reports. The two
        // speeds are added without regard to direction.
        const float otherSpeed = c.otherInactive != 0 ? 0.0f : RumbleLength(c.otherVelocity);
        if (otherSpeed + ownSpeed <= kContactSpeed)
            return false;
        const EffectRef effect = GetRumbleEffect(c.otherEntityType, c.severity);
        if (!effect.IsNone())
            rumble.contactRumbleHandle = player.Play(effect.block, effect.offset);
        // True even when no effect was found, so the caller still sets the side and strength.
        return true;
    };
    // The reported count may exceed the array, so it is capped before indexing.
    const uint32_t vehicleCount = std::min(v.vehicleContactCount, RumbleVehicleView::kContacts);
    for (uint32_t i = 0; i < vehicleCount; ++i)
    {
        const RumbleContact& c = v.vehicleContacts[i];
        if (!play(c))
            continue;
        Vector4 offset = c.ownPoints;
        offset.x -= v.body.rows[3].x;
        offset.y -= v.body.rows[3].y;
        offset.z -= v.body.rows[3].z;
        const float lengthSquared = ko::math::Dot3(offset, offset);
        if (lengthSquared > 0.0f)
        {
            const float inverse = ReciprocalSqrtOnce(lengthSquared);
            // The side is the negated share of the offset along the body's first axis, from -1 to
            // 1; a contact at -2 on that axis gives +1.
            rumble.contactRumbleSide = -ko::math::Dot3(offset, v.body.rows[0]) * inverse;
            rumble.contactRumbleStrength = RumbleClamp(c.otherInverseMass * kContactMassScale) *
                                           RumbleClamp(c.closingSpeed * kContactClosingScale);
        }
    }
    const uint32_t raceCarCount = std::min(v.raceCarContactCount, RumbleVehicleView::kContacts);
    // These contacts only play their effect; side and strength come from the vehicle contacts
    // above.
    for (uint32_t i = 0; i < raceCarCount; ++i)
        play(v.raceCarContacts[i]);
}
