/*
 * Keeps the race car's engine sound running on the engine voice pool and plays a bump when a wheel
 * reaches an end of its suspension travel. Setup hands the pool to the voice wrappers and chooses
 * either one layer or four; the layer update then picks a direction and restarts or cross-fades
 * layers from load and engine speed. The recorded layer sound ids decide whether a layer must be
 * restarted, so they are reset whenever the layers are stopped together. Band choice reads the
 * smoothed speed held by the engine cues, so that value has to be refreshed before the layers are
 * updated.
 */
#include "vehicle/race_car_engine_sound.h"

#include <algorithm>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sound_bank.h"

namespace
{
// Null when there is no audio handle, so callers test the result.
const AudioModule* EngineSoundAudio()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    return handle != nullptr ? handle->Module<AudioModule>() : nullptr;
}

// Gives the listener lookups two readable words when there is no audio module, since callers index
// the result without a null test.
const uint32_t kSilentListener[2] = {0, 0};

int32_t BandOf(const RaceCarEngineBand* bands, uint32_t count, float engineSpeed)
{
    // FindBand reads the thresholds alone; at most a handful of bands come from data.
    constexpr uint32_t kMaxBands = 32;
    float thresholds[kMaxBands];
    // Bands past the 32nd are ignored, which keeps the copy inside the array. FindBand reads no
    // further than entry n - 1.
    const uint32_t n = std::min(count, kMaxBands);
    for (uint32_t i = 0; i < n; ++i)
        thresholds[i] = bands[i].threshold;
    return FindBand(thresholds, int32_t(n), engineSpeed);
}
} // namespace

// 0 stands for a voice the pool no longer finds; the layer updates take it as a reason to start
// the sound again.
uint32_t RaceCarEngineVoice::State() const
{
    const SoundVoice* v = pool != nullptr ? pool->FindVoice(voice) : nullptr;
    return v != nullptr ? v->state : 0;
}

bool RaceCarEngineVoice::Play(uint32_t sound, const uint32_t listenerWords[2])
{
    if (pool == nullptr)
        return false;
    // The old voice stops first, so one wrapper never leaves two voices sounding.
    pool->Stop(voice);
    voice = pool->Play(SoundHandleFromWords(sound, 0), MixChannelAccessor{listenerWords[0], listenerWords[1]});
    return voice != 0;
}

void RaceCarEngineVoice::Stop()
{
    if (pool != nullptr)
        pool->Stop(voice);
    voice = 0;
}

// The handle is given up as soon as the fade starts, so this wrapper can no longer reach the
// fading voice and is free for another sound.
void RaceCarEngineVoice::Release()
{
    if (pool != nullptr)
        pool->StartVoiceFadeOut(voice, RaceCarEngineSound::kReleaseTime);
    voice = 0;
}

void RaceCarEngineVoice::SetLevel(float level)
{
    if (pool != nullptr)
        pool->SetVoiceLevel(voice, level);
}

void RaceCarEngineVoice::SetPitch(float pitch)
{
    if (pool != nullptr)
        pool->SetVoiceScalar(voice, pitch);
}

void RaceCarEngineVoice::SetParameters(float gearRatio, float load, float engineSpeed)
{
    // The sample chain of the engine pool takes no shaping values: they are kept with the sound.
    if (pool == nullptr || pool->FindVoice(voice) == nullptr)
        return;
    parameters[0] = gearRatio;
    parameters[1] = load;
    parameters[2] = engineSpeed;
}

void RaceCarEngineSound::ReleaseLayers()
{
    for (uint32_t i = 0; i < kMaxLayers; ++i)
    {
        engineLayers[i].Stop();
        engineLayers[i].Release();
        // An invalid id differs from any band sound, so the next cross-fade starts the layer
        // afresh.
        layerSoundIds[i] = kInvalidSound;
    }
}

void RaceCarEngineSound::CrossFadeHalf(uint32_t first, const RaceCarEngineBand* bands, uint32_t count,
                                       bool onLoad, float engineSpeed, float weight,
                                       const uint32_t listenerWords[2])
{
    // Each half uses two neighbouring layers, so first + 1 must also be a valid index.
    if (bands == nullptr || count == 0 || first + 1 >= kMaxLayers)
        return;
    // The band's own sound fades into the next one's across the next band's span, the last
    // band's over the span below it, so the mix moves smoothly as the band changes.
    const uint32_t low = std::min(uint32_t(BandOf(bands, count, engineSpeed)), count - 1);
    // With a single band both indices are 0 and no fade takes place.
    const uint32_t high = std::min(low + 1, count - 1);
    float f = 0.0f;
    if (high != low)
    {
        const float start = bands[high].threshold;
        // With thresholds 0, 2000, 4000, 6000 and 8000, a speed of 5000 gives low 1 and high 2, a
        // start of 4000, a span of 2000 and f = 0.5. At 6000 low becomes 2 with f = 0, so band 2
        // is at full share on both sides of the step. At 9000 there is no threshold above 8000, so
        // the span below it is used and f is again 0.5.
        const float span = low + 2 < count ? bands[low + 2].threshold - start : start - bands[low].threshold;
        // Equal thresholds would divide by zero; the higher band then takes the whole share.
        f = span > 0.0f ? std::clamp((engineSpeed - start) / span, 0.0f, 1.0f) : 1.0f;
    }
    const uint32_t bandOf[2] = {low, high};
    // The two shares add up to the weight: f = 0.25 at weight 0.8 gives 0.6 and 0.2.
    const float shares[2] = {(1.0f - f) * weight, f * weight};
    for (uint32_t k = 0; k < 2; ++k)
    {
        const uint32_t layer = first + k;
        // With one band the second layer gets the invalid id, which stops whatever it was playing.
        const bool needed = k == 0 || high != low;
        const RaceCarEngineBand& band = bands[bandOf[k]];
        const uint32_t sound = needed ? (onLoad ? band.onLoadSound : band.offLoadSound) : kInvalidSound;
        // A layer whose band has moved on takes the new band's sound.
        if (sound != layerSoundIds[layer] || (sound != kInvalidSound && engineLayers[layer].State() == 0))
        {
            engineLayers[layer].Stop();
            layerSoundIds[layer] = kInvalidSound;
            // The id is recorded only when Play succeeds, so a failed start is tried again on the
            // next call.
            if (sound != kInvalidSound && engineLayers[layer].Play(sound, listenerWords))
                layerSoundIds[layer] = sound;
        }
        if (layerSoundIds[layer] == kInvalidSound)
            continue;
        engineLayers[layer].SetLevel(shares[k]);
    }
}

const uint32_t* VehiclePhysicsObject::GetSoundListener() const
{
    const AudioModule* audio = EngineSoundAudio();
    return audio != nullptr ? audio->defaultListener : kSilentListener;
}

const uint32_t* TrafficPhysicsObject::GetSoundListener() const
{
    const AudioModule* audio = EngineSoundAudio();
    return audio != nullptr ? audio->secondDefaultListener : kSilentListener;
}

const uint32_t* RaceCarPhysicsObject::GetSoundListener() const
{
    // The player's car is the one the camera follows.
    if (isPlayerVehicle != 0)
    {
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
        const RaceCarModule* cars = handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
        // Static because the pointer is returned and must outlive this call.
        static const uint32_t kNoListener[2] = {0, 0};
        return cars != nullptr ? cars->CameraListenerWords() : kNoListener;
    }
    return VehiclePhysicsObject::GetSoundListener();
}

bool RaceCarPhysicsObject::SetUpSound(const VehicleVoiceSet& set)
{
    RaceCarEngineSound& e = raceEngineSound;
    // The pools must be set before the idle sound below is played, as a wrapper without a pool
    // refuses to play.
    e.ownSoundObject.pool = set.engineVoicePool;
    for (RaceCarEngineVoice& layer : e.engineLayers)
        layer.pool = set.engineVoicePool;
    // Points at a member of this same car, and is null exactly when there is no pool.
    e.engineSoundObject = set.engineVoicePool != nullptr ? &e.ownSoundObject : nullptr;
    // Four layers (two halves) where the bank has bands, else the one layer of the audio side.
    e.engineLayerCount = soundBank != nullptr && !soundBank->forwardBands.IsEmpty() ? 4u : 1u;
    // Both 0 and the invalid id mean that the bank has no idle sound.
    if (e.engineSoundObject != nullptr && soundBank != nullptr && soundBank->engineIdleSound != 0 &&
        soundBank->engineIdleSound != RaceCarEngineSound::kInvalidSound)
        e.engineSoundObject->Play(soundBank->engineIdleSound, GetSoundListener());
    return VehiclePhysicsObject::SetUpSound(set);
}

void RaceCarPhysicsObject::StopEngineLayers()
{
    RaceCarEngineSound& e = raceEngineSound;
    if (e.engineSoundObject != nullptr)
        e.engineSoundObject->Stop();
    for (RaceCarEngineVoice& layer : e.engineLayers)
        layer.Stop();
    // Without this reset the recorded ids would still name sounds that have been stopped.
    for (uint32_t& id : e.layerSoundIds)
        id = RaceCarEngineSound::kInvalidSound;
}

// Ends the pops alone: shift voices and the throttle fall detector are left as they are, unlike
// engineCues.Stop.
void RaceCarPhysicsObject::StopPopVoices()
{
    if (engineVoicePool != nullptr)
        for (uint32_t i = 0; i < engineCues.popVoiceCount; ++i)
            engineVoicePool->Stop(engineCues.popVoices[i]);
    engineCues.popVoiceCount = 0;
}

void RaceCarPhysicsObject::PlayLayerStart()
{
    if (engineVoicePool == nullptr || isPlayerVehicle == 0 || soundBank == nullptr)
        return;
    // Takes layer 0. With a single layer, the update leaves this sound playing for as long as its
    // state is 3 to 9.
    raceEngineSound.engineLayers[0].Play(soundBank->layerStartSound, GetSoundListener());
}

void RaceCarPhysicsObject::UpdateEngineLayers(float dt)
{
    (void)dt;
    RaceCarEngineSound& e = raceEngineSound;
    if (engineVoicePool == nullptr || e.engineLayerCount == 0)
        return;
    const uint32_t* listener = GetSoundListener();
    // Reverse when the engine side of the gearbox turns against the gear.
    const float ratio = gearbox.Ratio();
    // A ratio of -3 with an input speed of 300 gives -100, which is reverse, and so does a ratio
    // of 3 with -300. A ratio of 0 counts as forward and avoids the division.
    const float direction = ratio != 0.0f ? gearbox.inputSpeed.x / ratio : 0.0f;
    const uint32_t mode = direction < 0.0f ? RaceCarEngineSound::kReverse : RaceCarEngineSound::kForward;
    if (mode != e.engineLayerMode)
    {
        // The two directions may use different band lists, so no layer carries over from one to
        // the other.
        e.ReleaseLayers();
        e.engineLayerMode = mode;
    }
    // Clamped so that load and 1 - load, the weights of the two halves, both stay within 0 to 1.
    const float load = std::clamp(powertrain.demand.x, 0.0f, 1.0f);
    const float rpm = engineCues.smoothedEngineSpeed.x;
    if (e.engineLayerCount == 1)
    {
        const AudioModule* audio = EngineSoundAudio();
        RaceCarEngineVoice& layer = e.engineLayers[0];
        // A missing voice reports 0, outside 3 to 9, and so is started again.
        const uint32_t state = layer.State();
        // The table's count comes from data: without entries the layer stays silent.
        if ((state < 3 || state > 9) && audio != nullptr && audio->raceCarEngineSounds != nullptr &&
            audio->raceCarEngineSoundCount > 0 && raceCarIndex >= 0)
        {
            // The index wraps: car 7 with 5 entries takes entry 2. Negative indices were ruled out
            // above, before the unsigned cast.
            const uint32_t sound =
                audio->raceCarEngineSounds[uint32_t(raceCarIndex) % audio->raceCarEngineSoundCount];
            if (layer.Play(sound, listener))
                e.layerSoundIds[0] = sound;
        }
        layer.SetParameters(ratio, load, engineSpeed.rpm.x);
        return;
    }
    if (soundBank == nullptr)
        return;
    // A bank without reverse bands uses the forward ones in both directions.
    const RaceCarCueList& list = mode == RaceCarEngineSound::kReverse && !soundBank->reverseBands.IsEmpty()
                                     ? soundBank->reverseBands
                                     : soundBank->forwardBands;
    // The list's pointer is typed as plain ids, but here it addresses 12-byte band entries, and
    // the count is in entries, not words.
    const auto* bands = reinterpret_cast<const RaceCarEngineBand*>(list.ids.Get());
    const uint32_t half = e.engineLayerCount / 2;
    // Layers 0 and 1 carry the on-load sounds, 2 and 3 the off-load ones. At load 0.7 the halves
    // weigh 0.7 and 0.3, so the overall sum stays 1.
    e.CrossFadeHalf(0, bands, list.count, true, rpm, load, listener);
    e.CrossFadeHalf(half, bands, list.count, false, rpm, 1.0f - load, listener);
}

void RaceCarPhysicsObject::UpdateBumpCue(const KoMathVPU::Vector4& dt)
{
    RaceCarEngineSound& e = raceEngineSound;
    if (engineVoicePool == nullptr || chassisBody == nullptr || soundBank == nullptr ||
        soundBank->bumps.IsEmpty())
        return;
    const RigidBody& chassis = *chassisBody;
    const KoMathVPU::Vector4& up = chassis.axisY;
    const float mass = chassis.GetMass().x;
    auto dot = [](const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
    { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (uint32_t w = 0; w < 4; ++w)
    {
        VehicleWheel& wheel = wheels[w];
        // One bump voice per wheel: while it sounds, further hits on that wheel are skipped.
        if (engineVoicePool->FindVoice(e.bumpVoices[w]) != nullptr)
            continue;
        e.bumpVoices[w] = 0;
        if (wheel.body == nullptr)
            continue;
        // The travel runs from the wheel's attachment down the chassis' up axis.
        const KoMathVPU::Vector4& rest = wheel.restPosition;
        KoMathVPU::Vector4 top = chassis.LocalToWorldPoint(KoMathVPU::Vector4{rest.x, rest.y, rest.z, 0.0f});
        const KoMathVPU::Vector4& p = wheel.body->position;
        // Signed distance along the up axis: 0 at the attachment, negative below it, down to
        // -suspensionTravel at full droop.
        const float x = dot(KoMathVPU::Vector4{p.x - top.x, p.y - top.y, p.z - top.z, 0.0f}, up);
        // Taking away the chassis' own velocity at the wheel leaves only the suspension's
        // movement, so driving speed does not count as a hit.
        const KoMathVPU::Vector4 carried = chassis.GetPointVelocity(p);
        const KoMathVPU::Vector4& v = wheel.body->linearVelocity;
        const float s = dot(KoMathVPU::Vector4{v.x - carried.x, v.y - carried.y, v.z - carried.z, 0.0f}, up);
        const float next = x + s * dt.x;
        // The position is predicted one step ahead. From x = -0.02 with s = 1.5 and a step of
        // 0.02, next is 0.01, so the wheel hits the top at 1.5. With a travel of 0.2, x = -0.19
        // and s = -1 give -0.21, a hit at the bottom at speed 1.
        const float speed = next >= 0.0f ? s : next <= -suspensionTravel[w] ? -s : 0.0f;
        // Also skips a wheel that is past a limit but moving back, where the speed is negative,
        // and a NaN speed.
        if (!(speed > 0.0f))
            continue;
        // The impact is the chassis' momentum at that speed.
        const float impact = speed * mass;
        const uint32_t sound = soundBank->bumps.ids.Get()[e.bumpBankIndex % soundBank->bumps.count];
        // The index is shared by the four wheels, so successive bumps step through the list
        // whichever wheel hits.
        e.bumpBankIndex = (e.bumpBankIndex + 1) % soundBank->bumps.count;
        const uint32_t* listener = GetSoundListener();
        const uint32_t handle = engineVoicePool->Play(SoundHandleFromWords(sound, 0), MixChannelAccessor{listener[0], listener[1]});
        if (handle == 0)
            continue;
        // An impact equal to kBumpScale plays at level 1; nothing here caps a larger one.
        engineVoicePool->SetVoiceLevel(handle, impact / RaceCarEngineSound::kBumpScale);
        KoMathVPU::Matrix44 pose;
        pose.rows[0] = wheel.body->axisX;
        pose.rows[1] = wheel.body->axisY;
        pose.rows[2] = wheel.body->axisZ;
        pose.rows[3] = p;
        // Pose and velocity are set once, at the hit. The voice does not follow the wheel
        // afterwards.
        engineVoicePool->SetVoiceTransform(handle, pose);
        engineVoicePool->SetVoiceVector(handle, v);
        e.bumpVoices[w] = handle;
    }
}
