/*
 * Starts pairs of wind voices at the listener's live probes and forgets each pair once both voices
 * have ended. Update first adds gusts, if the car is ready and fast enough, then clears out
 * finished ones. A gust holds only pool handles, so each look at a voice goes through the pool
 * again. The caller owns the pool and the random state, which advances with each sound drawn.
 */
#include "racecar/local_wind_gusts.h"

#include <algorithm>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"

uint32_t LocalWindGusts::StartGustVoice(const KoMathVPU::Matrix44& transform, float speedRatio,
                                        const GustDefinition& gust, VoicePool& pool, uint64_t& randomState,
                                        const uint32_t listenerWords[2])
{
    if (gust.soundCount == 0 || !gust.sounds)
        return 0;
    const float low = gust.lowRatio;
    if (speedRatio < low)
        return 0;
    // A definition whose high ratio is not above its low one counts as a one-unit range.
    const float high = gust.highRatio > low ? gust.highRatio : low + 1.0f;
    const float u = std::min(std::max((speedRatio - low) / (high - low), 0.0f), 1.0f);
    // The early returns above come before the draw, so a definition that stays silent leaves the
    // random sequence untouched.
    const uint32_t index = uint32_t(randomState >> 32) % gust.soundCount;
    randomState = randomState * ShakeRandom::kMultiplier + ShakeRandom::kIncrement;
    const uint32_t handle = pool.Play(SoundHandleFromWords(gust.sounds.Get()[index], 0), MixChannelAccessor{listenerWords[0], listenerWords[1]});
    if (SoundVoice* v = pool.FindVoice(handle))
    {
        v->SetTransform(transform);
        v->SetLevel(u);
        v->SetPitch(1.0f + gust.pitchRange * u);
    }
    return handle;
}

void LocalWindGusts::Update(bool ready, float speedRatio, float threshold,
                            const KoMathVPU::Matrix44& carMatrix, const ListenerProbe probes[kProbes],
                            const GustDefinition& first, const GustDefinition& second, VoicePool& pool,
                            uint64_t& randomState, const uint32_t listenerWords[2])
{
    if (ready && speedRatio >= threshold)
        for (uint32_t p = 0; p < kProbes; ++p)
        {
            // A probe is held back while the first voice of a gust on it reads back below 0.5; the
            // second voice has no say.
            bool allowed = true;
            for (uint32_t g = 0; g < gustCount; ++g)
                if (activeGusts[g].probe == p)
                    if (const SoundVoice* v = pool.FindVoice(activeGusts[g].first))
                        if (v->readBack[0] < 0.5f)
                            allowed = false;
            if (gustCount >= kMaxGusts || !probes[p].IsLive() || !allowed)
                continue;
            KoMathVPU::Matrix44 transform = carMatrix;
            // The gust keeps the car's orientation but sits at the probe's end point.
            transform.rows[3] = probes[p].endPoint;
            Gust& gust = activeGusts[gustCount++];
            // Both calls draw from the same generator, so their order decides which sound each
            // gets.
            gust.first = StartGustVoice(transform, speedRatio, first, pool, randomState, listenerWords);
            gust.second = StartGustVoice(transform, speedRatio, second, pool, randomState, listenerWords);
            gust.probe = p;
        }
    // Gusts leave once both their voices have ended, ready or not.
    for (uint32_t g = 0; g < gustCount;)
    {
        if (pool.FindVoice(activeGusts[g].first) == nullptr &&
            pool.FindVoice(activeGusts[g].second) == nullptr)
        {
            // The last gust fills the gap, and g stays put so that the moved one is examined too.
            activeGusts[g] = activeGusts[--gustCount];
            continue;
        }
        ++g;
    }
}
