// The vehicle engine sound: voice set-up and release, the parameter curves, the engine load,
// level and sound rpm, the two voice chains, the one-shots and the continuous models of the
// player's car and of the others. Main simulation thread only.
#include "vehicle/vehicle_engine_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/scalar.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "racecar/engine_voice_settings.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// Single-precision machine epsilon. A fade time or a speed at or below it counts as zero, which
// keeps the division by the velocity's length in ComputeSoundRpm away from tiny values.
constexpr float kEsZero = 1.1920929e-07f;
// Equal to kEsLevelRampMax, so a fade-out that starts after the full fade-in begins at exactly the
// level the fade-in reached.
constexpr float kEsReleaseFade = 0.5f;
// Both the length of the fade-in in seconds and the highest ramp value. UpdateEngineVoice doubles
// the ramp, so 0.5 stands for full level.
constexpr float kEsLevelRampMax = 0.5f;
constexpr float kEsSubmixLevel = 1.58f;
constexpr float kEsFrequencyCap = 24000.0f;
// Pops and crackles both need the engine strictly above this rpm.
constexpr float kEsOneShotRpm = 4000.0f;
constexpr float kEsTwoPi = 6.28318530718f;

// Calls f once per lane and builds a new vector, so an output may be the same object as the input.
template <class F> Vector4 EsPerLane(const Vector4& a, F f)
{
    return Vector4{f(a.x), f(a.y), f(a.z), f(a.w)};
}

const uint32_t kEsNoArguments[2] = {0, 0};

// The result points at two words in the settings or in the static zero pair, so callers can index
// 0 and 1 without a null test. Use it while the settings live; nothing is copied.
const uint32_t* EsArguments(const SoundPlaySettings* settings, const uint32_t (SoundPlaySettings::*member)[2])
{
    return settings != nullptr ? settings->*member : kEsNoArguments;
}

// IgnitionOn counts as off: while the ignition sample plays, the level and rpm code takes its
// switched-off path, which is timed by offTime.
bool EsIsOff(EPowertrainState state)
{
    return state == EPowertrainState::Off || state == EPowertrainState::IgnitionOn;
}

// An absent layer reads as 0, so it pulls a minimum taken over several layers down to 0 rather
// than being skipped.
float EsLayerLow(const EngineVoice* v)
{
    return v != nullptr ? v->lowestRpm : 0.0f;
}
float EsLayerHigh(const EngineVoice* v)
{
    return v != nullptr ? v->highestRpm : 0.0f;
}
} // namespace

VehicleSoundLinks& GetVehicleSoundLinks()
{
    // Built on first use and shared by every vehicle. The pointers in it are tested for null
    // wherever this code reads through them.
    static VehicleSoundLinks links;
    return links;
}

ko::core::Random& GetVehicleSoundRandom()
{
    // The default state is the fixed six-word seed; it is never reseeded.
    static ko::core::Random random;
    // All cars draw from this one sequence, so adding, removing or reordering a draw anywhere
    // changes the numbers that every later draw gets.
    return random;
}

// Moves only the x lane. The callers keep an offset in y and later read x + y, so y must survive
// this call.
void StepWander(Vector4& value, ko::core::Random* random, const Vector4& limit, const Vector4& step)
{
    // GetFloat may return exactly 1.0, so the bound rests on the clamp, not on the draw.
    const float r = random->GetFloat() - 0.5f;
    // The draw gives a change between -step and +step. With step 0.4 and limit 0.5, a draw of 0.75
    // adds 2 * 0.25 * 0.4 = 0.2, so 0.4 would become 0.6 and is held at 0.5.
    value.x = ko::math::Clamp(value.x + 2.0f * r * step.x, -limit.x, limit.x);
}

// --- Set-up and release ------------------------------------------------------------------------

bool VehiclePhysicsObject::SetUpSound(const VehicleVoiceSet& set)
{
    engineVoicePool = set.engineVoicePool;
    secondVoicePool = set.secondVoicePool;
    wheelSurfaceSound.SetVoicePools(set.secondVoicePool, set.secondVoicePool);
    roadSound.Start(set.roadLoopPool, set.roadVoicePool, soundRecord, roadSoundSet);
    // Restarting at 0 makes the shared model's submix rise from silence over the first half
    // second.
    soundLevelRamp = 0.0f;
    soundFadeTime = 0.0f;
    // Never more voices of a role than its list holds.
    EngineVoiceLists& lists = *this;
    // Assigns only the EngineVoiceLists base part of the vehicle: the voice pointers and their
    // counts come from the set, and the other members keep their values.
    lists = set.voices;
    layerVoiceCount = std::min<uint32_t>(layerVoiceCount, 5);
    distortionVoiceCount = std::min<uint32_t>(distortionVoiceCount, 2);
    eqVoiceCount = std::min<uint32_t>(eqVoiceCount, 2);
    delayLineVoiceCount = std::min<uint32_t>(delayLineVoiceCount, 3);
    // Slots past the count must be null, because ConfigureSoundVoices addresses layers by fixed
    // slot number and tests the pointer, not the count.
    for (uint32_t i = layerVoiceCount; i < 5; ++i)
        layerVoices[i] = nullptr;
    for (uint32_t i = 0; i < 2; ++i)
    {
        if (i >= distortionVoiceCount)
            distortionVoices[i] = nullptr;
        if (i >= eqVoiceCount)
            eqVoices[i] = nullptr;
    }
    for (uint32_t i = delayLineVoiceCount; i < 3; ++i)
        delayLineVoices[i] = nullptr;
    soundTuning = set.soundTuning;
    delaySettings = set.delaySettings;
    // State 2 is the playing state, the one from which ReleaseSound begins a fade.
    soundState = 2;
    soundSetUp = 1;
    // Comes last because it reads the voice lists and the delay settings stored above.
    ConfigureSoundVoices();
    return true;
}

// Wires the voices into two chains, each a distortion voice and an EQ voice, and starts the
// layers. Other cars use one layer per chain; the player's car uses two per chain plus a
// high-speed layer that goes straight to the submix.
void VehiclePhysicsObject::ConfigureSoundVoices()
{
    const uint32_t* layerArgs = EsArguments(soundPlaySettings, &SoundPlaySettings::layer);
    const uint32_t* argsA = EsArguments(soundPlaySettings, &SoundPlaySettings::chainA);
    const uint32_t* argsB = EsArguments(soundPlaySettings, &SoundPlaySettings::chainB);
    auto playLayer = [&](uint32_t layer, uint32_t pair, const SubmixVoice* distortion, const SubmixVoice* eq)
    {
        EngineVoice* v = layerVoices[layer];
        if (v == nullptr)
            return;
        // Target 0 is the distortion voice and target 1 the EQ voice. A missing one is written as
        // null so that no target from an earlier set-up stays behind.
        v->sendTargets[0] = distortion != nullptr ? distortion->source : nullptr;
        v->sendTargets[1] = eq != nullptr ? eq->source : nullptr;
        if (soundData != nullptr)
            v->Play(SoundHandleFromWords(soundData->layers[pair].a, soundData->layers[pair].b),
                    MixChannelAccessor{layerArgs[0], layerArgs[1]});
    };
    auto chainArguments = [&]
    {
        // Index 0 of both lists forms the first chain and takes the chainA words; index 1 forms
        // the second and takes chainB.
        for (SubmixVoice* v : {eqVoices[0], distortionVoices[0]})
            if (v != nullptr)
                v->SetPlayArgs(MixChannelAccessor{argsA[0], argsA[1]});
        for (SubmixVoice* v : {eqVoices[1], distortionVoices[1]})
            if (v != nullptr)
                v->SetPlayArgs(MixChannelAccessor{argsB[0], argsB[1]});
    };

    if (isPlayerVehicle == 0)
    {
        if (submixVoice != nullptr)
        {
            submixVoice->ResetParameters();
            // Silent until the first UpdateEngineVoice, which then raises the level with the ramp.
            submixVoice->SetLevel(0.0f);
            submixVoice->SetPlayArgs(MixChannelAccessor{layerArgs[0], layerArgs[1]});
            // Neither UpdateEngineVoice nor UpdatePlayerSubmix writes slot 6, so the value given
            // here, 3 for other cars and 2 for the player, stays in force while they run.
            submixVoice->values[6] = 3.0f;
        }
        chainArguments();
        playLayer(0, 0, distortionVoices[0], eqVoices[0]);
        // The second layer takes sample pair 2, the same pair the player's car sends into its
        // second chain. Pairs 1 and 3 are started only for the player.
        playLayer(1, 2, distortionVoices[1], eqVoices[1]);
        // ComputeSoundRpm smooths from the previous value, so it needs a starting point: the
        // bottom of the layers' range.
        smoothedSoundRpm = Vector4Splat<float>(std::min(EsLayerLow(layerVoices[0]), EsLayerLow(layerVoices[1])));
        return;
    }

    if (submixVoice != nullptr)
    {
        submixVoice->SetPlayArgs(MixChannelAccessor{layerArgs[0], layerArgs[1]});
        submixVoice->values[6] = 2.0f;
    }
    for (uint32_t i = 0; i < delayLineVoiceCount; ++i)
        if (delayLineVoices[i] != nullptr && delaySettings != nullptr)
            delayLineVoices[i]->SetPlayArgs(MixChannelAccessor{delaySettings->words[0], delaySettings->words[1]});
    // Slot 2 is read without a count test; SetUpSound has nulled it if the set holds fewer than
    // three delay voices.
    if (delayLineVoices[2] != nullptr)
        if (const VehicleSoundRecord* record = GetSoundRecord())
            delayLineVoices[2]->values[2] = record->ReadField(VehicleSoundFields::kDelayLineParameter3);
    chainArguments();
    // Layers 0 and 1 share the first chain, 2 and 3 the second. Within each pair
    // UpdatePlayerEngineSound crossfades by load, the even layer on load and the odd one off load.
    playLayer(0, 0, distortionVoices[0], eqVoices[0]);
    playLayer(1, 1, distortionVoices[0], eqVoices[0]);
    playLayer(2, 2, distortionVoices[1], eqVoices[1]);
    playLayer(3, 3, distortionVoices[1], eqVoices[1]);
    if (EngineVoice* high = layerVoices[4])
    {
        // The high-speed layer bypasses both chains. It reuses sample pair 2 at a pitch of 2.
        high->sendTargets[0] = submixVoice != nullptr ? submixVoice->source : nullptr;
        if (soundData != nullptr)
            high->Play(SoundHandleFromWords(soundData->layers[2].a, soundData->layers[2].b),
                       MixChannelAccessor{layerArgs[0], layerArgs[1]});
        high->SetPitch(2.0f);
    }
    // Layer 4 is left out of the range here, as it is in UpdatePlayerEngineSound, so it follows
    // the rpm of the other four without widening their range.
    float low = EsLayerLow(layerVoices[0]);
    for (uint32_t i = 1; i < 4; ++i)
        low = std::min(low, EsLayerLow(layerVoices[i]));
    smoothedSoundRpm = Vector4Splat<float>(low);
}

// Call it once per step until it returns true. It walks the states 2 (playing), 3 (fading), 4
// (stopping) and 1 (released). With a fade and dt 0.25, the first two calls bring the time from
// 0.5 to 0.25 and then 0 and return false; the third stops everything and returns true.
bool VehiclePhysicsObject::ReleaseSound(float dt, bool fade)
{
    switch (soundState)
    {
    case 2:
        // Set only on leaving state 2. Later calls enter at state 3 and so continue the fade
        // instead of restarting it.
        soundFadeTime = fade ? kEsReleaseFade : 0.0f;
        [[fallthrough]];
    case 3:
        soundState = 3;
        // Passing fade as false on a later call ends a running fade at once, since the test then
        // falls through to the stop.
        if (fade && std::fabs(soundFadeTime) > kEsZero)
        {
            soundFadeTime = std::max(soundFadeTime - dt, 0.0f);
            return false;
        }
        [[fallthrough]];
    case 4:
        soundState = 4;
        // The voices are stopped before the pools and counts below are cleared: StopOneShots needs
        // engineVoicePool, and StopLayerVoices loops up to layerVoiceCount.
        StopIgnitionVoice();
        StopLayerVoices();
        StopPoolVoices();
        StopOneShots();
        wheelSurfaceSound.ClearVoicePools();
        roadSound.Stop();
        StopPlayerVoices();
        // The loop voices the vehicle world reserved for the car go back to it.
        for (SoundVoice*& voice : ownVoices)
        {
            if (voice != nullptr && ownVoicePool != nullptr)
                SoundVoice::StopAndRelease(voice);
            voice = nullptr;
        }
        soundSetUp = 0;
        limiterVoice = 0;
        // A null engine pool also makes UpdateEngineSoundModels return at once, so no sound model
        // runs after the release until the next set-up.
        engineVoicePool = nullptr;
        secondVoicePool = nullptr;
        submixVoice = nullptr;
        layerVoiceCount = 0;
        distortionVoiceCount = 0;
        eqVoiceCount = 0;
        // State 1 falls in the default branch, so a repeated release does nothing and reports
        // true.
        soundState = 1;
        return true;
    default:
        return true;
    }
}

void VehiclePhysicsObject::StopLayerVoices()
{
    // Stops the voices but leaves the pointers in their slots. The second bound keeps the loop
    // inside the list whatever the count says.
    for (uint32_t i = 0; i < layerVoiceCount && i < 5; ++i)
        if (layerVoices[i] != nullptr)
            layerVoices[i]->Stop();
}

void VehiclePhysicsObject::StopOneShots()
{
    if (engineVoicePool != nullptr)
        for (uint32_t i = 0; i < oneShotCount; ++i)
            engineVoicePool->Stop(oneShotVoices[i]);
    // The handles are forgotten even without a pool, so none of them can be looked up in a pool
    // given later.
    oneShotCount = 0;
}

// --- Parameter curves ---------------------------------------------------------------------------

void VehiclePhysicsObject::GetSurfaceFactor(Vector4& out, const SoundTuning* tuning) const
{
    // The exponent is the root mean square of the wheel offsets, so a wheel's sign does not matter
    // and one large offset weighs more than several small ones.
    float sum = 0.0f;
    for (float o : wheelSurfaceOffsets)
        sum += o * o;
    const float e = std::sqrt(sum / 4.0f) * 1.0f;
    const float base = tuning != nullptr ? tuning->Word(SoundTuning::kSurfaceBase) : 0.0f;
    // Raising to the fourth power below gives base to the power 4e. With base 0.9 and every offset
    // 0.5, e is 0.5, s is about 0.949 and the factor 0.81. With all offsets 0 the factor is 1
    // whatever the base, since pow(x, 0) is 1.
    const float s = std::pow(base, e);
    out = Vector4Splat<float>(s * s * s * s);
}

// Places the revs between idle (0) and redline (1), scales by the surface factor, then adds the
// offset and clamps. With idle 1000, redline 7000, revs 4000, factor 0.81 and offset 0.1 the
// result is 0.5 * 0.81 + 0.1 = 0.505. Redline must differ from idle, because their difference
// divides.
void VehiclePhysicsObject::GetRevRatio(Vector4& out, const Vector4& revs, const Vector4& offset,
                                       const SoundTuning* tuning) const
{
    const float redline = engineSound != nullptr ? engineSound->revs.x : 0.0f;
    const float idle = engineSound != nullptr ? engineSound->revs.y : 0.0f;
    Vector4 factor;
    GetSurfaceFactor(factor, tuning);
    const float range = redline - idle;
    out = Vector4{ko::math::Clamp(factor.x * ((revs.x - idle) / range) + offset.x, 0.0f, 1.0f),
                  ko::math::Clamp(factor.y * ((revs.y - idle) / range) + offset.y, 0.0f, 1.0f),
                  ko::math::Clamp(factor.z * ((revs.z - idle) / range) + offset.z, 0.0f, 1.0f),
                  ko::math::Clamp(factor.w * ((revs.w - idle) / range) + offset.w, 0.0f, 1.0f)};
}

// Falls from timbre.x at ratio 0 to timbre.y at ratio 1, steeply at first: at 0.5 only an eighth
// of the difference is left. Both models write the result to the layers' jitter.
void VehiclePhysicsObject::GetCubicFalloff(Vector4& out, const Vector4& x) const
{
    const float a = engineSound != nullptr ? engineSound->timbre.x : 0.0f;
    const float b = engineSound != nullptr ? engineSound->timbre.y : 0.0f;
    out = EsPerLane(x,
                    [&](float v)
                    {
                        const float u = 1.0f - v;
                        return b + (a - b) * (u * u * u);
                    });
}

// Turns load and revs into the drive of a distortion voice, with m as the ceiling before the gear
// scale. Only the x lanes of a, b and x enter the shared part q; the lanes of x and m then count
// separately.
void VehiclePhysicsObject::GetLoadLevel(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& x,
                                        const Vector4& m, const SoundTuning* tuning) const
{
    // Brings b in over the first fifth of the rev range, so it adds nothing at ratio 0 and its
    // full amount from 0.2 upwards.
    const float t0 = std::min(5.0f * x.x, 1.0f);
    const float q = std::pow(t0 * b.x + a.x, 2.0f);
    const float xs[4] = {x.x, x.y, x.z, x.w};
    const float ms[4] = {m.x, m.y, m.z, m.w};
    float r[4];
    for (int i = 0; i < 4; ++i)
    {
        // Half squared load, half revs. With a 0.5, b 0.2 and x 0.1: t0 is 0.5, q is 0.6 squared =
        // 0.36, and l is 0.18 + 0.05 = 0.23.
        const float l = ko::math::Clamp(0.5f * q + 0.5f * xs[i], 0.0f, 1.0f);
        // For a non-negative m the result stays between a tenth of m and m, so the distortion
        // keeps some drive even at no load.
        r[i] = std::min(ms[i], std::max(0.1f * ms[i], l * ms[i]));
    }
    // Gears below 1 count as first, which keeps the base of the power at 1 or more. With exponent
    // 0.5, fourth gear doubles the level, so the final value can exceed m. Without tuning the
    // exponent is 0 and the scale 1.
    const float g = float(std::max(gearbox.gear, 1));
    const float exponent = tuning != nullptr ? tuning->Word(SoundTuning::kDistortionGearExponent) : 0.0f;
    const float scale = std::pow(g, exponent);
    out = Vector4{scale * r[0], scale * r[1], scale * r[2], scale * r[3]};
}

// Runs from 0.5 down to 0 over the first half second of offTime. ComputeEngineLevel and
// ComputeSoundRpm write out the same expression, so a change to the time has to be made in all
// three.
void VehiclePhysicsObject::GetDrivetrainHeadroom(Vector4& out) const
{
    out = Vector4Splat<float>(ko::math::Clamp(0.5f - powertrain.offTime, 0.0f, 0.5f));
}

// Used by the shared model only; the player's submix gets its values in UpdatePlayerSubmix. It
// also advances the fade-in ramp, so it must run once per step.
void VehiclePhysicsObject::UpdateEngineVoice(const Matrix44& pose, const Vector4& dt,
                                             const SoundTuning* tuning)
{
    const Vector4 velocity = chassisBody != nullptr ? chassisBody->linearVelocity : Vector4{};
    float scale = 1.0f;
    const VehicleSimWorld* world = GetVehicleSoundLinks().simWorld;
    // The scale stays 1 for a car without an index or a world. The range test guards the array
    // access.
    if (raceCarIndex != -1 && world != nullptr && raceCarIndex >= 0 &&
        raceCarIndex < VehicleSimWorld::kRaceCars)
        scale = world->vehicleEmitters[raceCarIndex].values[VehicleEmitter::kLevelScale];
    // During a release the falling fade time replaces the rising ramp; both run between 0 and 0.5.
    const float ramp = soundState == 3 || soundState == 4 ? soundFadeTime : soundLevelRamp;
    if (submixVoice != nullptr)
    {
        submixVoice->SetTransform(pose);
        submixVoice->SetVelocity(velocity);
        // The factor 2 maps the ramp to 0..1: a quarter of a second after set-up the submix stands
        // at half its level.
        submixVoice->SetLevel(ramp * 2.0f * scale * kEsSubmixLevel);
        submixVoice->values[0] = tuning != nullptr ? tuning->Word(SoundTuning::kSubmixParameterA) : 0.0f;
        submixVoice->values[1] = tuning != nullptr ? tuning->Word(SoundTuning::kSubmixParameterB) : 0.0f;
    }
    // Advanced after use, so the first step after a set-up is still silent.
    soundLevelRamp = std::min(soundLevelRamp + dt.x, kEsLevelRampMax);
}

// --- Levels, sound rpm and the voice chains -----------------------------------------------------

Vector4& VehiclePhysicsObject::ComputeEngineLoad(Vector4& out, const Vector4& revRatio) const
{
    const VehicleSoundRecord* record = GetSoundRecord();
    const SoundBehaviourRecord* behaviour = record != nullptr ? record->behaviour.Get() : nullptr;
    const float weight = behaviour != nullptr ? behaviour->idleLoadWeight : 0.0f;
    const float throttle = powertrain.demand.x;
    // The load is the throttle or an idle load, whichever is greater. The idle load equals the
    // weight at ratio 0 and is gone from 0.4 up. With weight 0.6 and ratio 0.1 it is 0.75 * 0.6 =
    // 0.45, which wins over a throttle of 0.2.
    out = EsPerLane(revRatio, [&](float n)
                    { return std::max(throttle, ko::math::Clamp((0.4f - n) / 0.4f, 0.0f, 1.0f) * weight); });
    return out;
}

Vector4& VehiclePhysicsObject::ComputeEngineLevel(Vector4& out, const Vector4& clutchEngagement,
                                                  const Vector4& revRatio, int32_t gear,
                                                  const SoundTuning* tuning) const
{
    const VehicleSoundRecord* record = GetSoundRecord();
    const SoundBehaviourRecord* behaviour = record != nullptr ? record->behaviour.Get() : nullptr;
    const float k = behaviour != nullptr ? behaviour->idleLevelFactor : 0.0f;
    // 1 at idle and 0 from a ratio of 0.4 upwards. It blends the level from k at idle to 1: with k
    // 0.5 and ratio 0.1, s is 0.75 and the level 0.625.
    const Vector4 s = EsPerLane(revRatio, [](float n) { return ko::math::Clamp(0.4f - n, 0.0f, 1.0f) / 0.4f; });
    out = Vector4Splat<float>(0.0f);
    if (EsIsOff(powertrain.state))
    {
        const float h = ko::math::Clamp(0.5f - powertrain.offTime, 0.0f, 0.5f);
        // A stopped engine keeps its rev-based level for half a second, without the clutch, rev
        // and gear factors below, and is then silent. ComputeSoundRpm lowers the rpm over the same
        // time.
        if (h > 0.0f)
            out = EsPerLane(s, [&](float v) { return (k - 1.0f) * v + 1.0f; });
        return out;
    }
    out = EsPerLane(s, [&](float v) { return (k - 1.0f) * v + 1.0f; });
    // From second gear up, a clutch that is not fully engaged scales the level by listener.z;
    // first gear, neutral and reverse are left out, so pulling away is not affected.
    if (gear > 1 && clutchEngagement.x < 1.0f && engineSound != nullptr)
    {
        const float f = engineSound->listener.z;
        out = EsPerLane(out, [&](float v) { return v * f; });
    }
    const double p = tuning != nullptr ? tuning->Word(SoundTuning::kLevelBase) : 0.0;
    const double fExp = tuning != nullptr ? tuning->Word(SoundTuning::kGearLevelExponent) : 0.0;
    const double x = revRatio.x;
    // Squaring the ratio keeps the rev factor near 1 at low revs. With base 2 it is about 1.19 at
    // half revs and 2 at the redline. The x lane decides for all lanes.
    const float levelPower = float(std::pow(p, x * x));
    const float gearPower = float(std::pow(double(std::max(gear, 1)), fExp));
    out = EsPerLane(out, [&](float v) { return v * levelPower * gearPower; });
    return out;
}

// Turns the rev ratio into an rpm inside the layers' sample range. It updates smoothedSoundRpm and
// soundRpmEquivalent, so a second call in the same step would smooth twice.
Vector4& VehiclePhysicsObject::ComputeSoundRpm(Vector4& out, const Vector4& ratio, const Vector4& low,
                                               const Vector4& high)
{
    const float k = engineSound != nullptr ? engineSound->range.z : 0.0f;
    // The point where a running engine at ratio 0 sits. With low 1000, high 9000 and k 0.25 it is
    // 3000, and ratio 0.5 then gives 6000. The part below it is used when the engine stops.
    const float mid = low.x + (high.x - low.x) * k;
    float value = low.x;
    if (!EsIsOff(powertrain.state))
    {
        value = mid + (high.x - mid) * ratio.x;
        if (IsMotionOverrideActive())
        {
            // Stays zero for a missing, inactive or motionless body, so the sideways term below
            // vanishes.
            Vector4 d{};
            if (chassisBody != nullptr && !chassisBody->IsInactive())
            {
                const Vector4& v = chassisBody->linearVelocity;
                const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                if (length > kEsZero)
                    d = Vector4{v.x / length, v.y / length, v.z / length, 0.0f};
            }
            const Matrix44 world = GetWorldMatrix();
            const Vector4& right = world.rows[0];
            // The sine of the angle between travel and the car's forward plane, times 1.5, so the
            // effect is full once the sideways share reaches two thirds.
            const float a = std::fabs(right.x * d.x + right.y * d.y + right.z * d.z) * 1.5f;
            ko::core::Random& random = GetVehicleSoundRandom();
            const float r1 = random.GetFloat();
            const float r2 = random.GetFloat();
            // Lies between 0.85 and 1. The product of two draws is small more often than large, so
            // the value stays mostly near 1.
            const float wobble = float(1.0 - double(r1) * double(r2) * 0.15);
            // Pushes the rpm towards the top of the range as the car slides. A full slide with
            // wobble 1 reaches high exactly and cannot pass it.
            value += std::min(1.0f, a) * wobble * (high.x - value);
        }
    }
    else
    {
        const float t = ko::math::Clamp(0.5f - powertrain.offTime, 0.0f, 0.5f);
        // Glides from mid to low in half a second: with mid 3000 and low 1000, after 0.25 s the
        // value is 2000. Once the time is up it stays at low.
        if (t > 0.0f)
            value = mid - (1.0f - t / 0.5f) * (mid - low.x);
    }
    const float ratioToMid = mid / value;
    const float q = ratioToMid * ratioToMid * ratioToMid * ratioToMid;
    // The share of the gap closed per call, with no time step in it. At value = mid it is 0.1, at
    // twice mid about 0.87, and below mid it shrinks quickly, so high revs are followed closely
    // and low ones slowly.
    const float w = float(std::pow(0.1, double(q)));
    const float smoothed = smoothedSoundRpm.x + w * (value - smoothedSoundRpm.x);
    smoothedSoundRpm = Vector4Splat<float>(smoothed);
    out = smoothedSoundRpm;
    const float redline = engineSound != nullptr ? engineSound->revs.x : 0.0f;
    const float idle = engineSound != nullptr ? engineSound->revs.y : 0.0f;
    // Maps the smoothed value back to engine rpm: mid becomes idle and high becomes the redline.
    // In the example above, with idle 1000 and redline 7000, 6000 gives 4000. It needs high to
    // differ from mid.
    soundRpmEquivalent = Vector4Splat<float>((redline - idle) * (smoothed - mid) / (high.x - mid) + idle);
    return out;
}

// Feeds the EQ half of both chains. G.x and G.z weight the EQ voices of the first and second
// chain; G.y and G.w weight the matching distortion voices in UpdateDistortionVoices.
void VehiclePhysicsObject::UpdateEqVoices(const Vector4& level1, const Vector4& level2,
                                          const EngineSoundTuning& t)
{
    auto feed = [](SubmixVoice* v, float level, const Vector4& p)
    {
        if (v == nullptr)
            return;
        v->SetLevel(level);
        v->values[0] = std::min(p.x, kEsFrequencyCap);
        v->values[1] = 2.0f;
        v->values[2] = p.y;
        v->values[3] = p.z;
        v->values[4] = p.w;
    };
    feed(eqVoiceCount > 0 ? eqVoices[0] : nullptr, t.G.x * level1.x, t.P1);
    feed(eqVoiceCount > 1 ? eqVoices[1] : nullptr, t.G.z * level2.x, t.P2);
}

void VehiclePhysicsObject::UpdateDistortionVoices(const Vector4& level1, const Vector4& level2,
                                                  const Vector4& revRatio,
                                                  const EngineSoundConfiguration& engine,
                                                  const EngineSoundTuning& t, const SoundTuning* tuning)
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubmixVoice* v = i < distortionVoiceCount ? distortionVoices[i] : nullptr;
        if (v == nullptr)
            continue;
        Vector4 x;
        ComputeEngineLoad(x, revRatio);
        Vector4 level;
        GetLoadLevel(level, x, Vector4Splat<float>(powertrain.demand.y), revRatio, Vector4Splat<float>(i == 0 ? t.A.x : t.A.y),
                     tuning);
        v->SetLevel(i == 0 ? level1.x * t.G.y : level2.x * t.G.w);
        // Slot 1 holds its own history: each step closes the fraction revs.w of the gap to the new
        // drive. With 0.2 and a target of 1 it goes 0, 0.2, 0.36. Writing the slot elsewhere would
        // break the smoothing.
        v->values[1] += (level.x - v->values[1]) * engine.revs.w;
        const int32_t* setting = t.distortionSettingRecord.Get();
        // The first chain reads its setting through a record that may be absent, which gives 0;
        // the second has its setting stored directly in the tuning.
        v->values[2] =
            i == 0 ? float(setting != nullptr ? *setting : 0) : float(t.secondDistortionSetting);
        const Vector4& d = i == 0 ? t.D1 : t.D2;
        // The product is 24000, the same cap as the EQ frequency.
        v->values[0] = std::min(d.x, 240.0f * 100.0f);
        v->values[3] = d.y;
        v->values[4] = d.z;
        v->values[5] = d.w;
    }
}

// --- One-shots ----------------------------------------------------------------------------------

void VehiclePhysicsObject::UpdateEngineOneShots(const Vector4& dt, const Vector4& volumeScale,
                                                const SoundDataSet* set, VoicePool* pool)
{
    // Cleared first, so the flag is set only during the step in which a pop started.
    popPlayedThisStep = 0;
    bool suppressPops = false;
    bool forcePop = false;
    if (const GameLogicModuleState* logic = GetVehicleSoundLinks().gameLogic)
    {
        const int32_t competitor = logic->FindCompetitorByRaceCar(raceCarIndex);
        if (competitor != -1)
        {
            if (logic->IsCompetitorBoosting(competitor))
            {
                wasBoosting = 1;
                // No pops during a boost. The first step after it forces one; wasBoosting is
                // cleared there, so the force lasts a single step and is lost if the other pop
                // conditions fail.
                suppressPops = true;
            }
            else if (wasBoosting != 0)
            {
                wasBoosting = 0;
                forcePop = true;
            }
        }
    }

    const float rpm = engineSpeed.rpm.x;
    // Rising revs count as no drop, so they add nothing to the chance of a pop and rule out a
    // crackle.
    const float drop = std::max(previousRpm.x - rpm, 0.0f);
    const bool running = !EsIsOff(powertrain.state);
    const bool high = rpm > kEsOneShotRpm;
    const float redline = engineSound != nullptr ? engineSound->revs.x : 0.0f;
    const float idle = engineSound != nullptr ? engineSound->revs.y : 0.0f;
    const float popThreshold = engineSound != nullptr ? engineSound->limits.z : 0.0f;
    const uint32_t* args = EsArguments(soundPlaySettings, &SoundPlaySettings::listenerWords);
    ko::core::Random& random = GetVehicleSoundRandom();

    // Plays the next sample of a list in turn. The list must not be empty, because its count
    // divides, and the caller must have checked that oneShotVoices has room, because the handle is
    // appended without a test.
    auto play = [&](const SoundSampleList& list, uint32_t& index, float level) -> bool
    {
        const SoundSamplePair& pair = list.entries.Get()[index % list.count];
        // The index is reduced before it is advanced, so one left over from a longer list is still
        // valid. It moves on even when no voice can be started.
        index = (index % list.count + 1) % list.count;
        if (pool == nullptr)
            return false;
        const uint32_t handle = pool->Play(SoundHandleFromWords(pair.a, pair.b), MixChannelAccessor{args[0], args[1]});
        if (handle == 0)
            return false;
        pool->SetVoiceLevel(handle, level * volumeScale.x);
        oneShotVoices[oneShotCount++] = handle;
        return true;
    };

    const SoundSampleList* pops = soundData != nullptr ? &soundData->pops : nullptr;
    if (running && high && pops != nullptr && !pops->IsEmpty() &&
        oneShotCount < kMaxOneShots && !suppressPops)
    {
        const float r = random.GetFloat();
        // The larger the drop in this step, the lower p can fall. A drop of 300 over a range of
        // 6000 with r 0.8 gives 1 - 0.4 = 0.6, which pops if the threshold is above that. Without
        // a drop p is 1.
        const float p = 1.0f - drop / (redline - idle) * r * 10.0f;
        if (p < popThreshold || forcePop)
            if (play(*pops, popSampleIndex, set != nullptr ? set->popLevel : 0.0f))
                popPlayedThisStep = 1;
    }

    Vector4 revRatio;
    GetRevRatio(revRatio, Vector4Splat<float>(rpm), Vector4Splat<float>(0.0f), soundTuning);
    Vector4 load;
    ComputeEngineLoad(load, revRatio);

    const SoundSampleList* crackles = soundData != nullptr ? &soundData->crackles : nullptr;
    const VehicleSoundRecord* record = GetSoundRecord();
    const SoundBehaviourRecord* behaviour = record != nullptr ? record->behaviour.Get() : nullptr;
    const float probability = behaviour != nullptr ? behaviour->crackleProbability : 0.0f;
    bool crackled = false;
    // The draw stands last, so it is taken only when the other conditions hold. A probability of
    // 0.3 needs a draw above 0.7; a probability of 0 does not fire, even on a draw of 1.
    if (running && high && crackles != nullptr && !crackles->IsEmpty() && drop > 0.0f && load.x < 0.5f &&
        oneShotCount < kMaxOneShots && probability > 1.0f - random.GetFloat())
    {
        play(*crackles, crackleSampleIndex, set != nullptr ? set->crackleLevel : 0.0f);
        crackled = true;
    }
    if (crackled)
        previousRpm.y = 0.0f;
    else
        previousRpm.y += dt.x;
    // Stored only after the drop has been taken, as the reference for the next step.
    previousRpm.x = rpm;

    const Matrix44 pose = GetWorldMatrix();
    const Vector4 velocity = chassisBody != nullptr ? chassisBody->linearVelocity : Vector4{};
    for (uint32_t i = 0; i < oneShotCount;)
    {
        SoundVoice* v = pool != nullptr ? pool->FindVoice(oneShotVoices[i]) : nullptr;
        if (v == nullptr)
        {
            // The last handle fills the gap left by a finished voice and i stays put, so the moved
            // handle is examined next. The order of the list is not kept.
            oneShotVoices[i] = oneShotVoices[--oneShotCount];
            continue;
        }
        v->SetTransform(pose);
        v->SetVelocity(velocity);
        ++i;
    }
}

// --- The shared model ---------------------------------------------------------------------------

void VehiclePhysicsObject::UpdateSharedEngineSound(const Vector4& dt, const SoundDataSet* set,
                                                   VoicePool* pool)
{
    if (engineSound == nullptr)
        return;
    const EngineSoundConfiguration& engine = *engineSound;
    const EngineSoundTuning& t = engine.tuning;
    const VehicleSoundRecord* record = GetSoundRecord();
    const Matrix44 pose = GetWorldMatrix();
    const Vector4 velocity = chassisBody != nullptr ? chassisBody->linearVelocity : Vector4{};

    // 1: the ignition voice while the engine starts.
    if (powertrain.state == EPowertrainState::IgnitionOn)
    {
        const SoundSamplePair* ignition = GetVehicleSoundLinks().competitorIgnition;
        // A handle of 0 means no ignition voice yet. If Play fails and returns 0, the next step
        // tries again.
        if (ignitionVoice == 0 && ignition != nullptr && pool != nullptr)
        {
            const uint32_t* args = EsArguments(soundPlaySettings, &SoundPlaySettings::ignition);
            ignitionVoice = pool->Play(SoundHandleFromWords(ignition->a, ignition->b), MixChannelAccessor{args[0], args[1]});
        }
        if (pool != nullptr)
        {
            pool->SetVoiceTransform(ignitionVoice, pose);
            pool->SetVoiceVector(ignitionVoice, velocity);
        }
    }
    else if (ignitionVoice != 0)
    {
        // As soon as the state leaves IgnitionOn the voice fades out and its handle is dropped, so
        // the fade is requested once.
        if (pool != nullptr)
            pool->StartVoiceFadeOut(ignitionVoice, 0.25f);
        ignitionVoice = 0;
    }

    // 2-5.
    const float gain = record != nullptr ? record->ReadField(VehicleSoundFields::kLayerGain) : 0.0f;
    // An offset added to the rev ratio, full at clock 0 and gone after 0.75. With gain 0.3 and a
    // clock of 0.25 it is 0.2.
    const float g = ko::math::Clamp((0.75f - powertrain.shiftClock.z) / 0.75f, 0.0f, 1.0f) * gain;
    Vector4 n;
    GetRevRatio(n, Vector4Splat<float>(engineSpeed.rpm.x), Vector4Splat<float>(g), soundTuning);
    Vector4 c;
    GetCubicFalloff(c, n);
    Vector4 level;
    ComputeEngineLevel(level, Vector4Splat<float>(clutch.Engagement()), n, gearbox.gear, soundTuning);

    // 6: the two layers' range.
    EngineVoice* engineLayer = layerVoiceCount > 0 ? layerVoices[0] : nullptr;
    EngineVoice* exhaustLayer = layerVoiceCount > 1 ? layerVoices[1] : nullptr;
    // Both layers share one range, the lowest bottom to the highest top, so the same sound rpm can
    // drive them together.
    const float low = std::min(EsLayerLow(engineLayer), EsLayerLow(exhaustLayer));
    const float highValue = std::max(EsLayerHigh(engineLayer), EsLayerHigh(exhaustLayer));

    // 7: the shift bump.
    const float depth = soundTuning != nullptr ? soundTuning->Word(SoundTuning::kShiftBumpDepth) : 0.0f;
    const float bumpTime = soundTuning != nullptr ? soundTuning->Word(SoundTuning::kShiftBumpTime) : 0.0f;
    // A bump time of 0 would divide 0 by 0 at the shift itself; its limit is m = 0.
    const float m =
        bumpTime > 0.0f ? ko::math::Clamp((bumpTime - powertrain.shiftClock.x) / bumpTime, 0.0f, 1.0f) : 0.0f;
    // Raises the ratio most in the middle of the range and leaves 0 and 1 unchanged. It grows from
    // nothing at the shift to its full size after the bump time: with depth 0.4 and ratio 0.5 it
    // ends at 0.5 + 0.4 * 0.25 = 0.6.
    const Vector4 bumped = EsPerLane(n, [&](float v) { return v + depth * (1.0f - m) * v * (1.0f - v); });

    // 8-9.
    Vector4 s;
    // The bumped ratio drives the rpm and the distortion; level and jitter use the plain one.
    ComputeSoundRpm(s, bumped, Vector4Splat<float>(low), Vector4Splat<float>(highValue));
    const SoundMixRecord* mix = record != nullptr ? record->mix.Get() : nullptr;
    const float b0 = mix != nullptr ? mix->balance : 0.0f;
    const float b1 = mix != nullptr ? mix->level : 0.0f;
    const float f1 = set != nullptr ? set->mixFactor1 : 0.0f;
    const float f2 = set != nullptr ? set->mixFactor2 : 0.0f;
    // The balance shares the level between the chains, and at 0.5 both weights are 1. At 0.25 they
    // are 1.5 and 0.5.
    const Vector4 levelA = Vector4Splat<float>(2.0f * (1.0f - b0) * b1 * f1);
    const Vector4 levelB = Vector4Splat<float>(2.0f * b0 * b1 * f2);

    // 10-11.
    if (engineLayer != nullptr)
    {
        engineLayer->rpm = s.x;
        engineLayer->jitter = c.x;
        engineLayer->SetLevel(t.V.x * level.x);
        engineLayer->SetTransform(pose);
        engineLayer->SetVelocity(velocity);
    }
    if (exhaustLayer != nullptr)
    {
        exhaustLayer->rpm = s.x;
        exhaustLayer->jitter = c.x;
        // The second layer follows the throttle: half level when it is closed, full level when it
        // is wide open.
        exhaustLayer->SetLevel((0.5f + 0.5f * powertrain.demand.x) * level.x * t.V.z);
        exhaustLayer->SetTransform(pose);
        exhaustLayer->SetVelocity(velocity);
    }

    // 12-13.
    UpdateEqVoices(levelA, levelB, t);
    UpdateDistortionVoices(levelA, levelB, bumped, engine, t, soundTuning);
    UpdateEngineVoice(pose, dt, soundTuning);
}

// --- The player's model -------------------------------------------------------------------------

Vector4& VehiclePhysicsObject::UpdateSpoolOscillator(Vector4& spool, const Vector4& dt, const Vector4& mask,
                                                     const VehicleSoundRecord& definition)
{
    const float time = definition.ReadField(VehicleSoundFields::kSpoolTime);
    // Without a spool time (the field missing) there is no spool.
    const float ramp = time > 0.0f ? ko::math::Clamp((time - powertrain.shiftClock.x) / time, 0.0f, 1.0f) : 0.0f;
    // Starts at shiftClock.y and decays to 0 over the spool time.
    spool = Vector4Splat<float>(ramp * powertrain.shiftClock.y);
    spoolWalk.unused = 1.0f;
    // In ShiftSettle, where the mask is 0, the walk gets 1 instead of the spool value.
    NoiseGenerator::StepRandomWalk(&spoolWalk, mask.x != 0.0f ? spool.x : 1.0f, 2.0f);
    // The rate is in cycles per second, turned into radians: at rate 8, a step of 1/60 s advances
    // the phase by about 0.84.
    spoolOscillator.phase += definition.ReadField(VehicleSoundFields::kOscillatorRate) * dt.x * kEsTwoPi;
    spoolOscillator.depth = spool.x;
    return spool;
}

// Gives the on-load share that splits each layer pair. UpdateSpoolOscillator must run first in the
// step, because this reads the walk and the oscillator it advances.
void VehiclePhysicsObject::ComputeLoadMix(Vector4& out, const Vector4& revRatio, const Vector4& mask,
                                          const VehicleSoundRecord& definition) const
{
    Vector4 x;
    ComputeEngineLoad(x, revRatio);
    // Despite its name, the unused field counts here: UpdateSpoolOscillator sets it to 1, so the
    // walk varies around 1.
    const float w = spoolWalk.value + spoolWalk.unused;
    const float o = OscillatorGainSin(&spoolOscillator);
    // The load is modulated a fifth by the random walk and four fifths by the oscillator, then
    // clamped so that the off-load share, 1 - m, cannot go negative.
    if (mask.x != 0.0f)
        out = EsPerLane(x, [&](float v) { return ko::math::Clamp(v * w * 0.2f + v * o * 0.8f, 0.0f, 1.0f); });
    else
    {
        const float k = definition.ReadField(VehicleSoundFields::kOffLoadMix);
        // Lifts low loads and leaves full load alone. With v 0.2, k 0.5 and w 1 the result is 0.8
        // * 0.5 + 0.2 = 0.6.
        out = EsPerLane(x, [&](float v) { return (1.0f - v) * k * w + v; });
    }
}

void VehiclePhysicsObject::UpdatePlayerSubmix(const Matrix44& listenerPose, const Vector4& soundRpm,
                                              const Vector4& speedFraction, const Vector4& velocity,
                                              const EngineSoundTuning& t,
                                              const VehicleSoundRecord& definition)
{
    // The wanders have no effect up to 45 % of top speed and their full effect from 70 %; at 57.5
    // % it is half.
    const float drive = ko::math::Clamp((speedFraction.x - 0.45f) * 4.0f, 0.0f, 1.0f);
    if (submixVoice != nullptr)
    {
        // Proportional to the sound rpm, doubled for each 1 added to A.z: 6000 rpm with A.z 1
        // gives 100.
        submixVoice->values[0] = float(std::pow(2.0, double(t.A.z))) * soundRpm.x / 120.0f;
        // UpdatePlayerEngineSound sets y to the limit of x, so with a non-negative A.w the sum
        // lies between 0 and A.w and the value starts from 1.
        submixVoice->values[1] = (wanderC.x + wanderC.y) * drive + 1.0f;
        submixVoice->values[2] = 11.0f;
        submixVoice->values[3] = t.B.x;
        submixVoice->values[4] = t.B.y;
        submixVoice->values[5] = (wanderA.x + wanderA.y) * drive + 1.0f;
        submixVoice->values[7] = (wanderB.x + wanderB.y) * drive;
    }
    if (SubmixVoice* delay = delayLineVoiceCount > 2 ? delayLineVoices[2] : nullptr)
    {
        delay->SetTransform(GetWorldMatrix());
        delay->SetVelocity(velocity);
        delay->SetLevel(definition.ReadField(VehicleSoundFields::kDelayLineLevel));
        delay->values[2] = definition.ReadField(VehicleSoundFields::kDelayLineParameter3);
    }
    if (submixVoice != nullptr)
    {
        submixVoice->SetTransform(listenerPose);
        submixVoice->SetVelocity(velocity);
        // The player's submix has no fade-in or fade-out ramp; its level is constant here.
        submixVoice->SetLevel(kEsSubmixLevel);
    }
}

void VehiclePhysicsObject::UpdateDelayLineVoices()
{
    const VehicleSoundLinks& links = GetVehicleSoundLinks();
    const Vector4 velocity = chassisBody != nullptr ? chassisBody->linearVelocity : Vector4{};
    const EngineVoiceSettings* settings[2] = {links.voiceSettingsA, links.voiceSettingsB};
    // Slots 0 and 1 take their placing and level from the linked settings, not from the car. Slot
    // 2 belongs to UpdatePlayerSubmix. A voice without settings keeps its last values.
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubmixVoice* v = i < delayLineVoiceCount ? delayLineVoices[i] : nullptr;
        if (v == nullptr || settings[i] == nullptr)
            continue;
        const EngineVoiceSettings& s = *settings[i];
        v->SetPosition(s.position);
        v->SetVelocity(velocity);
        v->SetLevel(s.level);
        v->values[0] = s.value1;
        v->values[1] = s.value2;
        v->values[2] = s.value4;
        v->values[3] = s.value3;
    }
}

void VehiclePhysicsObject::UpdatePlayerEngineSound(const Vector4& dt, const Vector4& volumeScale,
                                                   const SoundDataSet* set, VoicePool* pool)
{
    if (engineSound == nullptr)
        return;
    const EngineSoundConfiguration& engine = *engineSound;
    const EngineSoundTuning& t = engine.tuning;
    // An empty record serves when the car has none, so the field reads below need no null test.
    static const VehicleSoundRecord kNoRecord{};
    const VehicleSoundRecord* found = GetSoundRecord();
    const VehicleSoundRecord& record = found != nullptr ? *found : kNoRecord;
    const Matrix44 pose = GetWorldMatrix();
    const Vector4 velocity = chassisBody != nullptr ? chassisBody->linearVelocity : Vector4{};

    // 1: the ignition hands the engine on once 90 % of its sample has played.
    if (pool != nullptr)
    {
        if (powertrain.state == EPowertrainState::IgnitionOn)
        {
            const float duration = soundData != nullptr ? soundData->ignitionDuration : 0.0f;
            ignitionTime = EsPerLane(ignitionTime, [&](float v) { return std::min(v + dt.x, duration); });
            if (ignitionVoice == 0 && soundData != nullptr)
            {
                const uint32_t* args = EsArguments(soundPlaySettings, &SoundPlaySettings::ignition);
                ignitionVoice = pool->Play(SoundHandleFromWords(soundData->ignition.a, soundData->ignition.b), MixChannelAccessor{args[0], args[1]});
                pool->SetVoiceLevel(ignitionVoice, set != nullptr ? set->ignitionLevel : 0.0f);
                // Timing restarts with the voice, so the 90 % counts from the moment the sample
                // began, not from the change of state.
                ignitionTime = Vector4Splat<float>(0.0f);
            }
            // A 2 s sample hands over at 1.8 s. Without sound data the duration is 0 and the
            // engine cranks at once.
            const float handOff = 0.9f * duration;
            if (ignitionTime.x >= handOff || ignitionTime.y >= handOff || ignitionTime.z >= handOff ||
                ignitionTime.w >= handOff)
            {
                powertrain.StartCranking();
                // The handle is dropped without a stop, so the rest of the sample plays out under
                // the cranking engine. Leaving IgnitionOn any other way cuts the voice in the
                // branch below.
                ignitionVoice = 0;
            }
        }
        else if (ignitionVoice != 0)
        {
            if (engineVoicePool != nullptr)
                engineVoicePool->Stop(ignitionVoice);
            ignitionVoice = 0;
        }
        pool->SetVoiceTransform(ignitionVoice, pose);
        pool->SetVoiceVector(ignitionVoice, velocity);
    }

    // 2: the rev limiter.
    if (powertrain.limiterHit != 0 && soundData != nullptr && !soundData->limiter.IsEmpty() &&
        secondVoicePool != nullptr)
    {
        // One sample is drawn at random on each step that reports a limiter hit. The list was
        // tested for entries above, because its count divides.
        const SoundSamplePair& pair =
            soundData->limiter.entries.Get()[GetVehicleSoundRandom().GetU32() % soundData->limiter.count];
        const uint32_t* args = EsArguments(soundPlaySettings, &SoundPlaySettings::listenerWords);
        limiterVoice = secondVoicePool->Play(SoundHandleFromWords(pair.a, pair.b), MixChannelAccessor{args[0], args[1]});
        secondVoicePool->SetVoiceLevel(limiterVoice, 2.0f);
        secondVoicePool->SetVoiceTransform(limiterVoice, pose);
        secondVoicePool->SetVoiceVector(limiterVoice, velocity);
    }

    // 3: as the shared model, without the shift bump.
    const float gain = record.ReadField(VehicleSoundFields::kLayerGain);
    const float g = ko::math::Clamp((0.75f - powertrain.shiftClock.z) / 0.75f, 0.0f, 1.0f) * gain;
    Vector4 n;
    GetRevRatio(n, Vector4Splat<float>(engineSpeed.rpm.x), Vector4Splat<float>(g), soundTuning);
    Vector4 c;
    GetCubicFalloff(c, n);
    Vector4 level;
    ComputeEngineLevel(level, Vector4Splat<float>(clutch.Engagement()), n, gearbox.gear, soundTuning);

    // 4: the listener moves forward in the in-car view.
    Matrix44 listener = pose;
    if (IsInternalCameraActive())
    {
        // Row 2 of the pose is the direction of the shift and row 3 the position. The layers and
        // the submix use the moved pose; the ignition and limiter voices stay at the car.
        const float offset = engine.listener.x;
        listener.rows[3].x += pose.rows[2].x * offset;
        listener.rows[3].y += pose.rows[2].y * offset;
        listener.rows[3].z += pose.rows[2].z * offset;
    }

    // 5.
    const uint32_t layers = std::min<uint32_t>(layerVoiceCount, 4);
    float low = layers > 0 ? EsLayerLow(layerVoices[0]) : 0.0f;
    float highValue = layers > 0 ? EsLayerHigh(layerVoices[0]) : 0.0f;
    for (uint32_t i = 1; i < layers; ++i)
    {
        low = std::min(low, EsLayerLow(layerVoices[i]));
        highValue = std::max(highValue, EsLayerHigh(layerVoices[i]));
    }
    Vector4 s;
    ComputeSoundRpm(s, n, Vector4Splat<float>(low), Vector4Splat<float>(highValue));

    // 6.
    const Vector4 mask = Vector4Splat<float>(powertrain.state == EPowertrainState::ShiftSettle ? 0.0f : 1.0f);
    Vector4 spool;
    UpdateSpoolOscillator(spool, dt, mask, record);
    Vector4 m;
    ComputeLoadMix(m, n, mask, record);

    // 7.
    const float h1 = record.ReadField(VehicleSoundFields::kChainSpool1);
    const float h2 = record.ReadField(VehicleSoundFields::kChainSpool2);
    const float f1 = set != nullptr ? set->mixFactor1 : 0.0f;
    const float f2 = set != nullptr ? set->mixFactor2 : 0.0f;
    // The spool modulates the level around 1: with h1 0.5, spool 0.4 and m 0.5 the factor is 1.1.
    const Vector4 level1 = Vector4Splat<float>((h1 * spool.x * m.x + 1.0f) * f1 * volumeScale.x);
    float chain2 = (h2 * spool.x * m.x + 1.0f) * f2 * volumeScale.x;
    if (powertrain.state == EPowertrainState::UpshiftChange)
    {
        chain2 *= 2.0f;
        // An upshift doubles the second chain, but within 0.15 s of a crackle the gain is only 2 *
        // 0.7 = 1.4. The one-shots have already run in this step, so a crackle started now counts
        // too.
        if (previousRpm.y <= 0.15f)
            chain2 *= 0.7f;
    }
    const Vector4 level2 = Vector4Splat<float>(chain2);

    // 8: the four layers.
    const float targets[4] = {t.V.x * level.x * m.x, t.V.y * level.x * (1.0f - m.x), t.V.z * level.x * m.x,
                              t.V.w * level.x * (1.0f - m.x)};
    for (uint32_t i = 0; i < layers; ++i)
    {
        EngineVoice* v = layerVoices[i];
        if (v == nullptr)
            continue;
        v->rpm = s.x;
        v->jitter = c.x;
        v->BlendLevel(targets[i], engine.revs.w);
        v->SetTransform(listener);
        v->SetVelocity(velocity);
    }

    // 9: the high-speed voice.
    const float topSpeed = handling.aero.topSpeed;
    // Negative in reverse; both uses clamp it, so the high-speed voice and the wanders stay out
    // there. A top speed of 0 gives 0 rather than a division by zero.
    const Vector4 u = Vector4Splat<float>(topSpeed > 0.0f ? signedSpeedMph.x / topSpeed : 0.0f);
    if (EngineVoice* v = layerVoiceCount > 4 ? layerVoices[4] : nullptr)
    {
        // Without the sound data or the play settings the gain stays 0 and the high-speed voice is
        // silent.
        float audioGain = 0.0f;
        const VehicleSoundLinks& links = GetVehicleSoundLinks();
        if (links.audioSoundData != nullptr && soundPlaySettings != nullptr)
            audioGain = links.audioSoundData->ReadFloat(
                {soundPlaySettings->highSpeedGainTable, soundPlaySettings->highSpeedGainEntry}, 15,
                links.audioSoundDataBytes);
        v->rpm = s.x;
        // Fades in from 75 % of top speed to full at 85 %; at 80 % it is half.
        v->SetLevel(ko::math::Clamp((u.x - 0.75f) * 9.999998f, 0.0f, 1.0f) * m.x * t.B.w * audioGain);
        v->SetTransform(listener);
        v->SetVelocity(velocity);
    }

    // 10.
    UpdateEqVoices(level1, level2, t);
    UpdateDistortionVoices(level1, level2, n, engine, t, soundTuning);
    // Reads the wanders as the previous step left them, since they move only at the end of this
    // method.
    UpdatePlayerSubmix(listener, s, u, velocity, t, record);
    UpdateDelayLineVoices();

    // 11: the three wanders.
    ko::core::Random& random = GetVehicleSoundRandom();
    StepWander(wanderA, &random, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.4f));
    // The limit doubles as the offset in y, so for a non-negative B.z the sum x + y stays between
    // 0 and B.z. wanderC below follows the same rule with A.w.
    wanderB.y = 0.5f * t.B.z;
    StepWander(wanderB, &random, Vector4Splat<float>(wanderB.y), Vector4Splat<float>(0.2f));
    wanderC.y = 0.5f * t.A.w;
    StepWander(wanderC, &random, Vector4Splat<float>(wanderC.y), Vector4Splat<float>(0.5f));
}

void VehiclePhysicsObject::UpdateEngineSoundModels(float dt)
{
    // The pool is null before a set-up and after a release, so this is also the gate that keeps
    // the models from running then.
    if (engineVoicePool == nullptr || engineSound == nullptr)
        return;
    const VehicleSoundRecord* record = GetSoundRecord();
    const SoundDataSet* set = nullptr;
    if (record != nullptr)
        set =
            record
                ->sets[IsInternalCameraActive() ? VehicleSoundRecord::kInCar : VehicleSoundRecord::kExterior]
                .Get();
    const Vector4 step = Vector4Splat<float>(dt);
    const Vector4 volumeScale = Vector4Splat<float>(engineSound->timbre.z);
    // Runs before the models because it updates the time since the last crackle, which the
    // player's model reads in the same step. For other cars the volume scale acts only here; their
    // model does not take it.
    UpdateEngineOneShots(step, volumeScale, set, engineVoicePool);
    if (isPlayerVehicle == 0)
        UpdateSharedEngineSound(step, set, engineVoicePool);
    else
        UpdatePlayerEngineSound(step, volumeScale, set, engineVoicePool);
}
