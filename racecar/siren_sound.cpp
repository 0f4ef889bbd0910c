/*
 * Sounds one car's siren on two voice slots, so that an old sample can fade out while its
 * successor fades in. Each update moves the level envelope, turns the siren state into a pattern
 * number, queues a sample id in `next`, works out pitch and level, and lastly steps a small state
 * machine that starts voices and places them at the car. A fade request drops the queued id, so
 * the following choice reflects the new situation. Start must have supplied a pool, a car and a
 * siren block before updates do anything. All sirens share one random ring, so a draw for one
 * shifts the sequence for the others.
 */
#include "racecar/siren_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "racecar/entity.h"

namespace siren_sound_detail
{
ShakeRandom g_sirenRing;

constexpr float kHornEpsilon = 1.1920929e-7f;
constexpr float kSirenTwoPi = 6.28318530718f;
constexpr float kEndCueTime = 3.0f;
constexpr float kSecondFadeTime = 3.5f;

// One entry of a list by the ring's high word; the ring's state moves on. None for an empty list.
uint64_t RandomEntry(std::span<const uint64_t> list)
{
    // Returning early avoids a modulo by zero and leaves the ring where it was.
    if (list.empty())
        return 0;
    ShakeRandom& ring = g_sirenRing;
    const uint32_t word = uint32_t(ring.state >> 32);
    ring.Step();
    return list[word % list.size()];
}

// Entry n of the list, clamped into it; none for an empty list.
uint64_t ClampedEntry(std::span<const uint64_t> list, int64_t n)
{
    if (list.empty())
        return 0;
    // Clamped while still signed: a negative n cast to size_t would index far past the end.
    n = std::clamp<int64_t>(n, 0, int64_t(list.size()) - 1);
    return list[size_t(n)];
}
} // namespace siren_sound_detail

using namespace siren_sound_detail;

ShakeRandom& GetSirenRandomRing()
{
    return g_sirenRing;
}

void SirenSound::Clear()
{
    fade = {};
    next = 0;
    voices[0] = voices[1] = 0;
    active = 0;
    state = kNotStarted;
    carEntity = nullptr;
    pool = nullptr;
    sirenState = nullptr;
    lastPattern = -1;
    lfoPhase = 0.0f;
    lfoDepth = 0.0f;
    envelopeState = 0;
    envelopeLevel = 1.0f;
    envelopeTimer = 0.0f;
    blipTimer = 0.0f;
    wreckedTime = 0.0f;
    fromSpecialList = 0;
    endCue = 0;
    m_lastLevel = 0.0f;
}

void SirenSound::Construct()
{
    Clear();
}

void SirenSound::Init()
{
    static constexpr float kRing[ShakeRandom::kSize] = {1.19289f,  1.70422f,  1.766567f, 1.733752f,
                                                             1.223463f, 1.142501f, 1.710498f, 1.93719f};
    std::copy(std::begin(kRing), std::end(kRing), g_sirenRing.delayLine);
    g_sirenRing.state = kRingSeed;
    g_sirenRing.index = 0;
    Clear();
}

// Only the pointers are kept, so car, pool and block must outlive the siren's use of them. Clear
// forgets the voice handles without stopping them; Stop silences them first.
bool SirenSound::Start(Entity* car, VoicePool* voicePool, const SirenBlock* block)
{
    Clear();
    carEntity = car;
    pool = voicePool;
    sirenState = block;
    state = kIdle;
    return true;
}

bool SirenSound::Stop()
{
    if (pool != nullptr)
    {
        pool->Stop(voices[0]);
        pool->Stop(voices[1]);
    }
    Entity* car = carEntity;
    const SirenBlock* block = sirenState;
    // Restarting with a null pool keeps the car and block but makes Update return at once, until
    // Start is called with a pool again.
    Start(car, nullptr, block);
    return true;
}

// Ignored while idle or already fading out, so several requests in one update start one fade and
// do not rewind its timer.
void SirenSound::RequestFadeOut()
{
    if (state != kFadingIn && state != kPlaying)
        return;
    next = 0;
    fade.x = kFadeOutTime;
    fade.y = m_lastLevel;
    state = kFadingOut;
    // The fading sample keeps its voice; the next one starts on the other.
    active ^= 1;
    if (pool != nullptr)
        pool->Stop(voices[active]);
    voices[active] = 0;
}

// Priority runs horn, end cue, steady pattern, then blips. Update has already checked the block
// pointer, but the record may still be null, which leaves `next` untouched.
void SirenSound::ChooseNext(int32_t m, bool hornRunning, bool wrecked)
{
    const SirenBlock& block = *sirenState;
    if (block.sirenRecord == nullptr)
        return;
    const SirenSoundRecord& record = *block.sirenRecord;
    fromSpecialList = 0;
    if (hornRunning)
    {
        next = RandomEntry(record.horn);
    }
    else if (endCue != 0 && record.endCue != 0)
    {
        next = record.endCue;
        fromSpecialList = 1;
    }
    else if (block.sirenBlip == 0)
    {
        // Pattern 1 is entry 0; a pattern beyond the list plays its last entry.
        next = ClampedEntry(record.patterns, int64_t(m) - 1);
    }
    else if (blipTimer < 0.25f)
    {
        ShakeRandom& ring = g_sirenRing;
        const uint32_t word = uint32_t(ring.state >> 32);
        ring.Step();
        // The low bit picks one of the first two patterns; with a single entry the clamp gives
        // that one both times.
        next = ClampedEntry(record.patterns, word & 1);
    }
    else if (blipTimer >= 0.4f || !wrecked || record.alternate.empty())
    {
        next = ClampedEntry(record.patterns, 0);
    }
    else
    {
        next = RandomEntry(record.alternate);
        fromSpecialList = 1;
    }
}

bool SirenSound::StartNext()
{
    if (next == 0)
        return false;
    const SirenBlock& block = *sirenState;
    const uint32_t handle =
        pool->Play(SoundHandleFromId(next), MixChannelAccessor{block.sirenListener[0], block.sirenListener[1]});
    voices[active] = handle;
    // Silent from the outset, as StepLoop raises the level with the fade-in.
    pool->SetVoiceLevel(handle, 0.0f);
    pool->StartVoiceFadeIn(handle, kFadeInTime);
    fade.z = kFadeInTime;
    next = 0;
    return true;
}

void SirenSound::StepLoop(float level, float pitch, float step)
{
    SoundVoice* current = pool->FindVoice(voices[active]);
    SoundVoice* other = pool->FindVoice(voices[active ^ 1]);
    float factor = 1.0f;
    float otherLevel = 0.0f;
    switch (state)
    {
    case kIdle:
        if (!StartNext())
            return;
        current = pool->FindVoice(voices[active]);
        factor = 0.0f;
        state = kFadingIn;
        break;
    case kFadingIn:
        if (current == nullptr)
        {
            // The voice has ended; the next update starts the queued sample from idle.
            state = kIdle;
            return;
        }
        // A read-back of 0.1 against the 0.2 fade gives half level.
        factor = std::clamp(current->readBack[0] / kFadeInTime, 0.0f, 1.0f);
        if (current->readBack[0] > fade.z)
            state = kPlaying;
        break;
    case kPlaying:
        if (current == nullptr)
        {
            state = kIdle;
            return;
        }
        break;
    case kFadingOut:
        fade.x -= step;
        if (current == nullptr && StartNext())
            current = pool->FindVoice(voices[active]);
        if (fade.x <= 0.0f || other == nullptr)
        {
            // The old sample is done; a new one that already started carries on fading in.
            pool->Stop(voices[active ^ 1]);
            voices[active ^ 1] = 0;
            other = nullptr;
            if (current == nullptr)
            {
                pool->Stop(voices[active]);
                voices[active] = 0;
                state = kIdle;
                return;
            }
            state = kFadingIn;
        }
        else
        {
            // Linear from the level held when the fade began: with 0.05 left of 0.15, a third of
            // it remains.
            otherLevel = fade.y * (fade.x / kFadeOutTime);
        }
        factor = current != nullptr ? std::clamp(current->readBack[0] / kFadeInTime, 0.0f, 1.0f) : 0.0f;
        break;
    default:
        return;
    }

    const KoMathVPU::Matrix44& pose = carEntity->worldMatrix;
    // Quieter as the car turns over: full level upright, a fifth on its roof.
    const float roof = 1.0f - 0.8f * (1.0f - (pose.rows[1].y + 1.0f) * 0.5f);
    if (other != nullptr)
    {
        other->SetTransform(pose);
        other->SetVelocity(carEntity->velocity);
        other->SetLevel((state == kFadingOut ? otherLevel : (1.0f - factor) * level) * roof);
        other->SetPitch(pitch);
    }
    if (current != nullptr)
    {
        current->SetTransform(pose);
        current->SetVelocity(carEntity->velocity);
        current->SetLevel(factor * level * roof);
        current->SetPitch(pitch);
    }
    // Stored without the roof factor, because a fade-out multiplies by it again.
    m_lastLevel = factor * level;
}

void SirenSound::Update(float dt, bool wrecked, float step, const SirenTuning& tuning)
{
    if (state == kNotStarted || pool == nullptr || sirenState == nullptr || carEntity == nullptr)
        return;
    const SirenBlock& block = *sirenState;
    const bool hornRunning = std::fabs(block.hornTimer) > kHornEpsilon;

    // Pattern 4 breathes the level of pattern 1.
    switch (envelopeState)
    {
    // States 0 and 2 hold 0.8 and 1.0; 1 and 3 ramp between them over one second. A pattern change
    // during a ramp is noticed only once the ramp ends. With 0.25 left, the rise has reached 0.8 +
    // 0.2 * 0.75 = 0.95.
    case 0:
        envelopeLevel = 0.8f;
        if (block.sirenPattern == 4)
        {
            envelopeTimer = 1.0f;
            envelopeState = 1;
        }
        break;
    case 1:
        envelopeTimer -= dt;
        if (envelopeTimer > 0.0f)
            envelopeLevel = 0.8f + 0.2f * (1.0f - envelopeTimer);
        else
            envelopeState = 2;
        break;
    case 2:
        envelopeLevel = 1.0f;
        if (block.sirenPattern != 4)
        {
            envelopeTimer = 1.0f;
            envelopeState = 3;
        }
        break;
    default:
        envelopeTimer -= dt;
        if (envelopeTimer > 0.0f)
        {
            envelopeLevel = 0.8f + 0.2f * envelopeTimer;
        }
        else
        {
            envelopeLevel = 0.8f;
            envelopeState = 0;
        }
        break;
    }

    // Patterns 4, 5 and 6 share the samples of 1, 2 and 3, so switching between 1 and 4 moves the
    // envelope without a cross-fade.
    int32_t m = block.sirenPattern > 3 ? block.sirenPattern - 3 : block.sirenPattern;
    if (block.sirenSilenced != 0)
        m = 0;
    const bool choose = m != 0 || hornRunning;
    if (!choose)
        RequestFadeOut();
    // Must precede the choice below, so a sample queued for the old pattern is dropped first.
    if (m != lastPattern)
        RequestFadeOut();
    if (choose && next == 0)
        ChooseNext(m, hornRunning, wrecked);

    // The pitch wobble after an impact dies away over the wobble time.
    const float wobble =
        tuning.wobbleTime > 0.0f
            ? std::clamp((tuning.wobbleTime - block.impactAudioTimer) / tuning.wobbleTime, 0.0f, 1.0f)
            : 0.0f;
    lfoPhase += tuning.rate * kSirenTwoPi * dt;
    lfoDepth = block.impactAudioValue * wobble;

    // Cleared after the choice above, so a cue raised below lasts until the next update's choice.
    endCue = 0;
    float pitch = 1.0f;
    float levelFactor = 1.0f;
    if (!wrecked)
    {
        if (wreckedTime > 0.0f)
        {
            RequestFadeOut();
            wreckedTime = 0.0f;
        }
        // The sine is mapped to 0..1, so a depth of 0.4 swings the pitch between 0.6 and 1.0 of
        // the engine load.
        pitch = block.engineLoad * (1.0f - lfoDepth + (std::sin(lfoPhase) * 0.5f + 0.5f) * lfoDepth);
    }
    else
    {
        const float before = wreckedTime;
        wreckedTime += step;
        // True only on the update that crosses the mark, for example from 2.98 to 3.01.
        if (before < kEndCueTime && wreckedTime >= kEndCueTime)
        {
            RequestFadeOut();
            endCue = 1;
        }
        if (wreckedTime > kSecondFadeTime)
            RequestFadeOut();
        // Pitch sags to about 0.71 at 1.5 seconds and 0 at 3; the max keeps the root's argument
        // from going negative afterwards. End cue and alternate samples keep their own pitch.
        if (fromSpecialList == 0)
            pitch = std::sqrt(std::max(1.0f - wreckedTime / kEndCueTime, 0.0f));
        levelFactor = 2.0f;
    }

    if (block.sirenBlip == 0)
    {
        if (blipTimer > 0.0f)
        {
            RequestFadeOut();
            blipTimer = 0.0f;
        }
    }
    else
    {
        blipTimer = std::max(blipTimer - step, 0.0f);
        if (blipTimer == 0.0f && wreckedTime < kEndCueTime)
        {
            RequestFadeOut();
            const float q = g_sirenRing.NextFloat();
            const float pause = (q - 1.0f) * 0.85f + 0.05f;
            // Squaring favours short pauses: a draw of 1.5 gives 0.475, then about 0.23 seconds.
            blipTimer = pause * pause;
        }
        if (fromSpecialList == 0)
        {
            const float q = g_sirenRing.NextFloat();
            // Redrawn on each update, so the level flickers: a draw of 1.5 turns 1.0 into 0.625,
            // and a wrecked car's 2.0 into 1.125.
            levelFactor = 0.25f + (levelFactor - 0.25f) * (q - 1.0f);
        }
    }

    // Runs after every fade request, so a fade asked for above begins in this same update.
    StepLoop(levelFactor * envelopeLevel, pitch, step);
    lastPattern = m;
}
