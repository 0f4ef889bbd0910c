/*
 * Turns a car's speed and the free space around the listener into a level and a pitch for up to
 * four voices. Update starts or stops the voices as sound is switched on or off, eases three
 * filters toward their targets and sends the first filter's output through a ring, so that C and D
 * play late what A and B play at once. The filters and the ring carry over from call to call, and
 * their steps count calls, not seconds.
 */
#include "racecar/wind_sound_holder.h"

#include <algorithm>

#include "audio/audio_module.h"
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/scalar.h"

namespace
{
// The filter rate: from `slow` when the space is closed (e = 0) to `fast` when it is open.
float WindRate(float slow, float fast, float e)
{
    // The clamp matters for the first filter, whose fast rate is 1.5: at e = 1 the step would
    // overshoot its target, and a rate of 1 lands on it exactly.
    return ko::math::Clamp(slow + (fast - slow) * e, 0.0f, 1.0f);
}

void Move(WindSoundHolder::Filter& filter, float target, float rate)
{
    filter.value += (target - filter.value) * rate;
}
} // namespace

void WindSoundHolder::Start(const WindData& data, const uint32_t listenerWords[2])
{
    const MixChannelAccessor channel{listenerWords[0], listenerWords[1]};
    if (voiceA != nullptr)
    {
        voiceA->Play(SoundHandleFromWords(data.sounds[0][0], data.sounds[0][1]), channel);
        if (voiceB != nullptr)
            voiceB->Play(SoundHandleFromWords(data.sounds[1][0], data.sounds[1][1]), channel);
    }
    if (voiceC != nullptr)
        voiceC->Play(SoundHandleFromWords(data.sounds[2][0], data.sounds[2][1]), channel);
    if (voiceD != nullptr)
        voiceD->Play(SoundHandleFromWords(data.sounds[3][0], data.sounds[3][1]), channel);
    started = 1;
}

void WindSoundHolder::Stop()
{
    for (SoundVoice* v : {voiceA, voiceB, voiceC, voiceD})
        if (v != nullptr)
            v->Stop();
    started = 0;
}

float WindSoundHolder::SpeedFactor(float speed, const WindData& data)
{
    const float low = data.lowSpeed;
    const float high = std::max(data.highSpeed, low + 1.0f);
    return ko::math::Clamp((speed - low) / (high - low), 0.0f, 1.0f);
}

void WindSoundHolder::Update(float speed, const WindEnvironment& environment, const WindData& data,
                             const AudioModule& audio, const uint32_t listenerWords[2])
{
    // 1.
    if (audio.IsSoundEnabled())
    {
        if (started == 0)
            Start(data, listenerWords);
    }
    else
    {
        if (started != 0)
            Stop();
        // The filters and the ring keep their values while sound is off, so a restart goes on from
        // them.
        return;
    }
    filters[0].offset = 0.5f;
    filters[1].offset = 0.5f;
    filters[2].offset = 1.0f;

    // 2: a high speed not above the low one counts as a one-unit range, so equal speeds give no NaN.
    const float high = data.highSpeed > data.lowSpeed ? data.highSpeed : data.lowSpeed + 1.0f;
    const float t = ko::math::Clamp((speed - data.lowSpeed) / (high - data.lowSpeed), 0.0f, 1.0f);
    // 3.
    float m = 1.0f;
    for (float f : environment.hitFraction)
        m = std::min(m, f);
    // Openness is 0 while the nearest hit is at 0.6 or less. With the nearest at 0.8 and t = 1 it
    // is 0.2 x 2.5 = 0.5.
    const float e = std::max(0.0f, m - 0.6f) * 2.5f * t;
    // 4.
    Move(filters[0], (1.0f - data.shaping[0]) * 0.5f, WindRate(0.05f, 1.5f, e));
    Move(filters[1], data.shaping[1] * 0.5f, WindRate(0.05f, 0.5f, e));
    Move(filters[2], data.shaping[2] * t, 0.05f);
    // 5.
    const float gain = data.gain * SpeedFactor(speed, data);
    const float first = filters[0].offset + filters[0].value;
    ring[ringIndex] = first;
    // Advancing after the write leaves the index on the oldest slot, which holds the value of four
    // updates earlier.
    ringIndex = (ringIndex + 1) % kRing;
    // 6.
    const float b = filters[1].offset + filters[1].value;
    const float p = filters[2].offset + filters[2].value;
    const float delayed = ring[ringIndex];
    auto drive = [&](SoundVoice* v, float level)
    {
        if (v == nullptr)
            return;
        v->SetTransform(audio.GetListenerMatrix());
        v->SetPitch(p);
        v->SetLevel(level);
    };
    if (voiceA != nullptr)
    {
        drive(voiceA, b * first * gain);
        // b and 1 - b share one level between the pair, so their sum stays first x gain whatever b
        // is.
        drive(voiceB, (1.0f - b) * first * gain);
    }
    drive(voiceC, b * delayed * gain);
    drive(voiceD, (1.0f - b) * delayed * gain);
}
