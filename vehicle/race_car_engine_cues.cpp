/*
 * Turns the powertrain's state and throttle demand into short one-shot voices, and supplies the
 * band search and engine-speed smoothing that the engine layers use. The pop and shift updates
 * first drop handles whose voices have ended, so their counts limit how many may sound at once.
 * Both compare against state kept from earlier calls (previous demand, fall totals, latches), so
 * how often they run affects what they detect. Releasing the car's sound stops these voices before
 * the vehicle's own release runs.
 */
#include "vehicle/race_car_engine_cues.h"

#include <algorithm>
#include <cmath>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/random.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/powertrain.h"

using KoMathVPU::Vector4;

namespace
{
// The last handle moves into the freed slot, so order is not kept: {a, b, c} with a ended becomes
// {c, b}. A null pool empties the list.
void DropEnded(VoicePool* pool, uint32_t* handles, uint32_t& count)
{
    for (uint32_t i = 0; i < count;)
    {
        if (pool == nullptr || pool->FindVoice(handles[i]) == nullptr)
        {
            handles[i] = handles[--count];
            // The index stays put so that the handle just moved in is tested too.
            continue;
        }
        ++i;
    }
}

bool IsUpshifting(EPowertrainState s)
{
    return s == EPowertrainState::UpshiftDeclutch || s == EPowertrainState::UpshiftChange ||
           s == EPowertrainState::UpshiftEngage;
}

bool IsDownshifting(EPowertrainState s)
{
    return s == EPowertrainState::DownshiftDeclutch || s == EPowertrainState::GearChange ||
           s == EPowertrainState::DownshiftEngage;
}
} // namespace

int32_t FindBand(const float* thresholds, int32_t count, float engineSpeed)
{
    if (thresholds == nullptr || count <= 2)
        return 0;
    int32_t band = 0;
    // Ends at count - 2 so that thresholds[i + 1] stays inside the array. Thresholds must ascend,
    // as the first one above the speed ends the search.
    for (int32_t i = 1; i <= count - 2; ++i)
    {
        if (thresholds[i + 1] > engineSpeed)
            break;
        band = i;
    }
    return band;
}

void RaceCarEngineCues::SmoothEngineSpeed(const Vector4& engineSpeed)
{
    // The 0.05 applies per call, with no time step in it.
    auto lane = [](float smoothed, float target)
    { return target > smoothed ? smoothed + (target - smoothed) * 0.05f : target; };
    smoothedEngineSpeed =
        Vector4{lane(smoothedEngineSpeed.x, engineSpeed.x), lane(smoothedEngineSpeed.y, engineSpeed.y),
                lane(smoothedEngineSpeed.z, engineSpeed.z), lane(smoothedEngineSpeed.w, engineSpeed.w)};
}

float RaceCarEngineCues::ShapeLoad(float load)
{
    // The 0.9 stops short of the sine's peak: load 1 gives about 0.976, load 0.65 gives u = 0.45
    // and about 0.42.
    const float u = std::max(load - 0.3f, 0.0f) / (1.0f - 0.3f) * 0.9f;
    return 0.5f - 0.5f * std::cos(3.14159265f * u);
}

void RaceCarEngineCues::UpdatePops(float dt, const PowertrainController& powertrain, float engineRpm,
                                   VoicePool* pool, const RaceCarSoundBank* bank,
                                   const uint32_t listenerWords[2])
{
    DropEnded(pool, popVoices, popVoiceCount);
    // Returning here freezes the fall detector rather than resetting it: the totals and the
    // previous demand keep their values.
    if (bank == nullptr || bank->pops.IsEmpty() || popVoiceCount != 0 || powertrain.limiterActive != 0)
        return;
    const float demand = powertrain.demand.x;
    const float d = std::min(previousThrottleDemand.x - demand, 1.0f);
    // A step that holds or raises the throttle breaks the fall and starts the totals again.
    if (d > 0.0f)
    {
        popFallTime.x += dt;
        popFallAmount.x += d;
    }
    else
    {
        popFallTime.x = 0.0f;
        popFallAmount.x = 0.0f;
    }
    const bool running =
        powertrain.state != EPowertrainState::Off && powertrain.state != EPowertrainState::IgnitionOn;
    if (running && engineRpm >= kPopRpm && popFallTime.x <= kPopFallTime &&
        popFallAmount.x >= kPopFallAmount && pool != nullptr)
    {
        const uint32_t id = bank->pops.ids.Get()[popBankIndex % bank->pops.count];
        const uint32_t handle = pool->Play(SoundHandleFromWords(id, 0), MixChannelAccessor{listenerWords[0], listenerWords[1]});
        if (handle != 0 && popVoiceCount < kMaxPops)
            popVoices[popVoiceCount++] = handle;
        // Moves on even when Play returned 0. The inner modulo brings an index left from a longer
        // list back into range.
        popBankIndex = (popBankIndex % bank->pops.count + 1) % bank->pops.count;
    }
    previousThrottleDemand = Vector4{demand, demand, demand, demand};
}

void RaceCarEngineCues::UpdateCues(const PowertrainController& powertrain, VoicePool* pool,
                                   const RaceCarSoundBank* bank, float level,
                                   const KoMathVPU::Matrix44& chassisPose, const Vector4& chassisVelocity,
                                   const uint32_t listenerWords[2])
{
    const EPowertrainState s = powertrain.state;
    const bool reengaging = s == EPowertrainState::UpshiftEngage || s == EPowertrainState::DownshiftEngage;
    // One cue per shift: a latch opens again once its shift is over.
    if (powertrain.demand.x <= 0.0f)
        shiftLatchA = shiftLatchB = 0;
    if (!IsUpshifting(s) && !IsDownshifting(s))
        shiftLatchA = 0;
    if (!reengaging)
        shiftLatchB = 0;
    DropEnded(pool, shiftVoices, shiftVoiceCount);

    auto cue = [&](const RaceCarCueList& list, uint8_t& latch)
    {
        // The latch closes only past this test, so a cue held back by full slots can still start
        // later in the same shift.
        if (shiftVoiceCount >= kMaxCues || latch != 0 || list.IsEmpty() || pool == nullptr)
            return;
        latch = 1;
        const uint32_t id = list.ids.Get()[ko::core::Random::GetGlobalU32() % list.count];
        const uint32_t handle = pool->Play(SoundHandleFromWords(id, 0), MixChannelAccessor{listenerWords[0], listenerWords[1]});
        if (handle != 0)
            shiftVoices[shiftVoiceCount++] = handle;
    };
    if (bank != nullptr && powertrain.demand.x > 0.0f)
    {
        if (IsUpshifting(s))
            cue(bank->upshift, shiftLatchA);
        else if (IsDownshifting(s))
            cue(bank->downshift, shiftLatchA);
        if (reengaging)
            cue(bank->reengage, shiftLatchB);
    }
    const float gain = bank != nullptr ? bank->cueGain : 0.0f;
    // The pool needs no test here: with a null pool DropEnded has emptied the list and no cue was
    // added.
    for (uint32_t i = 0; i < shiftVoiceCount; ++i)
    {
        pool->SetVoiceLevel(shiftVoices[i], gain * level);
        pool->SetVoiceTransform(shiftVoices[i], chassisPose);
        pool->SetVoiceVector(shiftVoices[i], chassisVelocity);
    }
}

void RaceCarEngineCues::Stop(VoicePool* pool)
{
    if (pool != nullptr)
    {
        for (uint32_t i = 0; i < popVoiceCount; ++i)
            pool->Stop(popVoices[i]);
        for (uint32_t i = 0; i < shiftVoiceCount; ++i)
            pool->Stop(shiftVoices[i]);
    }
    popVoiceCount = shiftVoiceCount = 0;
    // With the previous demand at 0, the first throttle after a stop reads as a rise and cannot
    // pop.
    popFallTime = popFallAmount = previousThrottleDemand = Vector4{};
}

// The race car's sound release: its own cue voices first, then the vehicle's.
bool RaceCarPhysicsObject::ReleaseSound(float dt, bool fade)
{
    if (soundState == 2)
    {
        // Called even with a null pool, since it still clears the counts and the detector.
        engineCues.Stop(engineVoicePool);
        if (engineVoicePool != nullptr)
            StopEngineLayers();
    }
    return VehiclePhysicsObject::ReleaseSound(dt, fade);
}
