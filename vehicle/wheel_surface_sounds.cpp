/*
 * Turns the ground under each wheel into grip, rumble and surface sounds. Step looks up the
 * surface of each touching wheel, refreshes the grip and rumble values, and passes each sound
 * layer to StepLayer, which runs a loop, bumps and impacts in that wheel and layer's slot. Slots
 * hold voice handles from voicePool, so voices have to be stopped before the pool pointer is
 * dropped. The variant counters and the bump cooldown are shared by the wheels and layers.
 */
#include "vehicle/wheel_surface_sounds.h"

#include <algorithm>
#include <cmath>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/noise.h"
#include "core/math/scalar.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_wheel.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kSurfacePi = 3.14159265f;

// The surface number is bits 8 to 14 of the word, so 0x100 and 0x102 both give surface 1; the
// result lies in 0 to 127.
uint32_t SurfaceIndex(uint32_t materialWord)
{
    return (materialWord >> 8) & 0x7F;
}

Matrix44 WheelPose(const VehicleWheel& w)
{
    if (w.body == nullptr)
        return Matrix44{};
    return Matrix44{{w.body->axisX, w.body->axisY, w.body->axisZ, w.body->position}};
}

Vector4 WheelVelocity(const VehicleWheel& w)
{
    return w.body != nullptr ? w.body->linearVelocity : Vector4{};
}
} // namespace

// One id shared by all instances and changeable through the reference. Construct copies it, so a
// later change reaches an object only when it is constructed again.
uint32_t& WheelSurfaceSounds::SharedNoSoundId()
{
    static uint32_t id = 0;
    return id;
}

void WheelSurfaceSounds::Construct()
{
    wheelCount = 4;
    for (uint32_t i = 0; i < kWheels; ++i)
    {
        rumble[i] = 0.0f;
        surfaceGrip[i] = 1.0f;
    }
    for (Slot& slot : slots)
        slot = Slot{};
    noSoundId = SharedNoSoundId();
}

// The first pool handed in lands in secondPool and the last in voicePool, the one the sounds here
// play through; SetVoicePools keeps the same order.
void WheelSurfaceSounds::Bind(const WheelSurfaceTable* table, const WheelSurfaceAttributes* attributeRecord,
                              int32_t wheels, VoicePool* firstPool, VoicePool* pool)
{
    surfaceTable = table;
    attributes = attributeRecord;
    wheelCount = wheels;
    secondPool = firstPool;
    voicePool = pool;
}

// Forgets the slots without stopping their voices; to silence them, ClearVoicePools has to run
// first, while the handles are still known.
void WheelSurfaceSounds::Reset()
{
    surfaceValues.x = 1.0f;
    for (uint32_t i = 0; i < kWheels; ++i)
    {
        rumble[i] = 0.0f;
        surfaceGrip[i] = 1.0f;
    }
    for (Slot& slot : slots)
        slot = Slot{};
}

Vector4 WheelSurfaceSounds::GetWheelRumble(uint32_t wheel) const
{
    return Vector4Splat<float>(wheel < kWheels ? rumble[wheel] : 0.0f);
}

// Root mean square over the wheels, so positive and negative noise do not cancel: with four
// wheels, one at 0.4 and the rest at 0 give 0.2.
Vector4 WheelSurfaceSounds::GetRumbleLevel() const
{
    float sum = 0.0f;
    for (float r : rumble)
        sum += r * r;
    return Vector4Splat<float>(std::sqrt(sum / float(kWheels)) * 1.0f);
}

// An index out of range gets the neutral grip of 1, as does a wheel off the ground.
Vector4 WheelSurfaceSounds::GetSurfaceGrip(uint32_t wheel) const
{
    return Vector4Splat<float>(wheel < kWheels ? surfaceGrip[wheel] : 1.0f);
}

int32_t WheelSurfaceSounds::SetVoicePools(VoicePool* first, VoicePool* second)
{
    secondPool = first;
    voicePool = second;
    return 1;
}

int32_t WheelSurfaceSounds::ClearVoicePools()
{
    // Must come before the pools are nulled, since StopSlot needs voicePool to stop anything.
    for (Slot& slot : slots)
        StopSlot(slot);
    voicePool = nullptr;
    secondPool = nullptr;
    return 1;
}

void WheelSurfaceSounds::StopSlot(Slot& slot)
{
    if (voicePool != nullptr)
    {
        voicePool->Stop(slot.loopVoice);
        voicePool->Stop(slot.oneShotVoice);
    }
    // Also forgets the surface id, so the next sound on this slot is treated as a new surface and
    // fades in.
    slot = Slot{};
}

uint32_t WheelSurfaceSounds::Start(const SoundSampleList& list, uint32_t& counter, uint32_t wheel,
                                   uint32_t layer, const VehicleWheel& w)
{
    if (list.IsEmpty() || voicePool == nullptr)
        return 0;
    // Variants take turns: with 3 entries, counters 0, 1, 2, 3 pick 0, 1, 2, 0. The empty check
    // above keeps the modulo away from zero.
    const SoundSamplePair& variant = list.entries.Get()[counter % list.count];
    ++counter;
    const uint32_t* words = emitterWords[wheel][layer];
    const uint32_t handle = voicePool->Play(SoundHandleFromWords(variant.a, variant.b), MixChannelAccessor{words[0], words[1]});
    voicePool->SetVoiceTransform(handle, WheelPose(w));
    voicePool->SetVoiceVector(handle, WheelVelocity(w));
    return handle;
}

// Needs a non-null voicePool, which is used here unchecked; Step calls it only while IsSoundDriven
// holds.
void WheelSurfaceSounds::StepLayer(uint32_t wheel, uint32_t layer, const WheelSurfaceRecord& surface,
                                   const VehicleWheel& w, float speed, float noiseScale)
{
    Slot& slot = slots[wheel * kLayers + layer];
    const SurfaceSoundRecord* record = surface.layers[layer].Get();
    if (record == nullptr)
    {
        StopSlot(slot);
        return;
    }
    const float scale =
        attributes != nullptr && attributes->soundSpeedScale > 0.0f ? attributes->soundSpeedScale : 1.0f;
    const float r = ko::math::Clamp(std::fabs(speed) / scale, 0.0f, 1.0f);
    const float reference = record->referenceSpeedRatio > 0.0f ? record->referenceSpeedRatio : 1.0f;
    // r is the share of the full speed scale, q the share of this sound's own reference. Speed 20
    // at scale 50 gives r 0.4, and a reference of 0.8 then gives q 0.5.
    const float q = ko::math::Clamp(r / reference, 0.0f, 1.0f);

    // 2: a new surface sound crossfades in, with at most one bump per third of a second.
    if (slot.record[0] != record->id[0] || slot.record[1] != record->id[1])
    {
        // The old voices must start fading before their handles are overwritten below.
        voicePool->StartVoiceFadeOut(slot.loopVoice, kCrossfade);
        voicePool->StartVoiceFadeOut(slot.oneShotVoice, kCrossfade);
        slot.oneShotVoice = 0;
        slot.loopVoice = Start(record->loops, loopCounter, wheel, layer, w);
        voicePool->StartVoiceFadeIn(slot.loopVoice, kCrossfade);
        // Stored even if no loop could start, so a surface with an empty loop list is not retried
        // each step.
        slot.record[0] = record->id[0];
        slot.record[1] = record->id[1];
        // The cooldown is common to the wheels, so several wheels crossing an edge in one step
        // make one bump; a bump held back is dropped, not delayed.
        if (!record->bumps.IsEmpty() && bumpCooldown <= 0.0f)
        {
            slot.oneShotVoice = Start(record->bumps, bumpCounter, wheel, layer, w);
            // The fourth root keeps bumps audible at low speed: q 0.0625 gives level 0.5, where
            // the loop's square gives about 0.004.
            voicePool->SetVoiceLevel(slot.oneShotVoice, std::pow(q, 0.25f));
            bumpCooldown = kCrossfade;
        }
    }

    // 3: the loop follows the speed and the wheel.
    if (voicePool->FindVoice(slot.loopVoice) != nullptr)
    {
        voicePool->SetVoiceLevel(slot.loopVoice, q * q);
        // Pitch runs linearly from low to high: 0.8 to 1.2 at q 0.5 gives 1.0.
        voicePool->SetVoiceScalar(slot.loopVoice,
                                 record->pitchLow + (record->pitchHigh - record->pitchLow) * q);
        voicePool->SetVoiceTransform(slot.loopVoice, WheelPose(w));
        voicePool->SetVoiceVector(slot.loopVoice, WheelVelocity(w));
    }

    // 4: an impact once per rise of the noise to the threshold.
    const Vector4& p = w.contactPosition;
    // Noise is sampled at the contact position, so impacts belong to places on the ground and a
    // standing wheel does not repeat them.
    const float n = KoMathVPU::PerlinNoise3D(p.x * noiseScale, p.y * noiseScale, p.z * noiseScale);
    if (slot.armed == 0 && n >= kImpactThreshold)
    {
        if (!record->impacts.IsEmpty() && record->impacts.entries.Get()[0].a != noSoundId)
        {
            const uint32_t handle = Start(record->impacts, impactCounter, wheel, layer, w);
            if (handle != 0)
            {
                // Smooth rise with r: 0 at rest, 0.5 at half scale, 1 at full, so slow impacts are
                // quiet and near normal pitch.
                const float shape = 0.5f - 0.5f * std::cos(kSurfacePi * r);
                voicePool->SetVoiceLevel(handle, record->impactVolume * shape);
                voicePool->SetVoiceScalar(handle, 1.0f + record->impactPitch * shape);
                slot.oneShotVoice = handle;
            }
        }
        // Here 1 means this rise is used up, even if no sound played; the noise must fall below
        // the threshold before another impact.
        slot.armed = 1;
    }
    else if (n < kImpactThreshold)
        slot.armed = 0;
    if (voicePool->FindVoice(slot.oneShotVoice) == nullptr)
        slot.oneShotVoice = 0;
}

void WheelSurfaceSounds::Step(float dt, float speed, float noiseScale, const Vector4& position,
                              VehicleWheel* const wheels[kWheels], uint32_t lod, bool allWheels)
{
    (void)position;
    (void)lod;
    // Neutral values first, so a wheel skipped below reports no rumble and full grip.
    for (uint32_t i = 0; i < kWheels; ++i)
    {
        rumble[i] = 0.0f;
        surfaceGrip[i] = 1.0f;
    }
    bumpCooldown -= dt;
    const bool driven = IsSoundDriven();
    float rumbleSum = 0.0f;
    // Fades rumble in with speed: 0 up to kRumbleLowSpeed, 0.5 halfway and 1 from
    // kRumbleFullSpeed.
    const float x =
        ko::math::Clamp((std::fabs(speed) - kRumbleLowSpeed) / (kRumbleFullSpeed - kRumbleLowSpeed), 0.0f, 1.0f);
    for (uint32_t i = 0; i < kWheels; ++i)
    {
        const VehicleWheel* w = wheels != nullptr ? wheels[i] : nullptr;
        const WheelSurfaceRecord* surface = w != nullptr && w->touching != 0 && surfaceTable != nullptr
                                                ? surfaceTable->Find(SurfaceIndex(w->contactSurface))
                                                : nullptr;
        // An airborne wheel, a missing table and an unknown surface all end here, and the wheel's
        // sounds stop at once without a fade.
        if (surface == nullptr)
        {
            if (driven)
                for (uint32_t l = 0; l < kLayers; ++l)
                    StopSlot(slots[i * kLayers + l]);
            continue;
        }
        rumbleSum += surface->rumbleValue;
        surfaceGrip[i] = surface->grip;
        const Vector4& p = w->contactPosition;
        const float f = surface->rumbleFrequency;
        rumble[i] = KoMathVPU::PerlinNoise3D(p.x * f, p.y * f, p.z * f) * x * surface->rumbleAmplitude;
        // Without allWheels only wheel 0 makes sound, though grip and rumble are still worked out
        // for the others.
        if (driven && (allWheels || i == 0))
            for (uint32_t l = 0; l < kLayers; ++l)
                StepLayer(i, l, *surface, *w, speed, noiseScale);
    }
    const float count = wheelCount > 0 ? float(wheelCount) : 1.0f;
    // Divides by the wheel count, not by the touching wheels: two of four wheels on value 2
    // average 1, before the rumble scale.
    surfaceValues.y = rumbleSum / count * (attributes != nullptr ? attributes->rumbleScale : 1.0f);
}
