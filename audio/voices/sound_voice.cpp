/*
 * Holds what the voices share: their parameters and the state machine that runs from kStarting to
 * kDone. Play only stores the sound and asks for a start; UpdateCoreVoice, empty here, is where a
 * voice kind works on its chain and notes the outcome in the VoiceSlotRecord. Update reads that
 * record and moves the state on, so both calls need the same record for a voice to get past
 * kStarting. The last function measures a signed angle between two directions.
 */
#include "audio/voices/sound_voice.h"

#include <xmmintrin.h>

#include <cmath>

#include "audio/module/mix_core.h"

namespace
{
const KoMathVPU::Matrix44 kResetTransform = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                              {0.0f, 1.0f, 0.0f, 0.0f},
                                              {0.0f, 0.0f, 1.0f, 0.0f},
                                              {0.0f, 0.0f, 0.0f, 0.0f}}};
} // namespace

// Settings made before this call are lost, so a voice gets its handle before its sound and level.
// The state is left alone.
bool SoundVoice::SetHandle(uint32_t number)
{
    ResetParameters();
    // A pool's handle keeps bit 31 clear, so the pool finds the voice by it and the voice gives it
    // back when it is done; words with bit 31 set belong to voices their owner reserved.
    handle = SoundVoiceHandle::Number(number);
    return true;
}

bool SoundVoice::ReleaseHandle()
{
    handle = 0;
    return true;
}

void SoundVoice::Play(const DovResource::THandle& soundHandle, const MixChannelAccessor& channelAccessor)
{
    sound = soundHandle;
    state = kStarting;
    SetPlayArgs(channelAccessor);
    // A reserved handle changes with each play, so a record bound to the earlier play does not
    // pass for this one's.
    if ((handle & SoundVoiceHandle::kValid) != 0)
        handle = SoundVoiceHandle::Make(handle + 1);
}

void SoundVoice::Prime(const DovResource::THandle&, const MixChannelAccessor&) {}

// Relies on the order of the state values: idle and done voices stay as they are. Returns the
// state from before the call.
int32_t SoundVoice::Stop()
{
    const int32_t old = state;
    if (state >= kStarting && state < kDone)
        state = kStopping;
    return old;
}

void SoundVoice::StopWhenFinished() { Stop(); }
void SoundVoice::SetLevel(float value) { level = value; }
void SoundVoice::BlendLevel(float target, float t) { level += (target - level) * t; }
void SoundVoice::SetPlayArgs(const MixChannelAccessor& channelAccessor) { channel = channelAccessor; }
void SoundVoice::SetPitch(float value) { pitch = value; }
void SoundVoice::SetTransform(const KoMathVPU::Matrix44& matrix) { transform = matrix; }

void SoundVoice::SetPosition(const KoMathVPU::Vector4& position)
{
    KoMathVPU::Matrix44 m = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, position}};
    SetTransform(m);
}

void SoundVoice::SetVelocity(const KoMathVPU::Vector4& value) { velocity = value; }

void SoundVoice::UpdateCoreVoice(CoreVoice*, VoiceSlotRecord&, const ListenerState&, const SnapshotBlend&,
                                 const BusChannelList*, uint32_t)
{
}

void SoundVoice::ResetParameters()
{
    readBack[0] = readBack[1] = 0.0f;
    SetLevel(1.0f);
    poolGain = 1.0f;
    SetPitch(1.0f);
    fadeTimeLeft = 0.0f;
    fadeDuration = 0.0f;
    muteGain = 1.0f;
    fadeMode = kFadeNone;
    fadeGain = 1.0f;
    transform = kResetTransform;
    velocity = {};
    sound = DovResource::THandle{};
    channel = MixChannelAccessor{};
}

void SoundVoice::Reset()
{
    ResetParameters();
    state = kIdle;
    handle = 0;
    for (int i = 0; i < 3; ++i)
        channelValues[i] = channelStart[i] = 0.0f;
    readBack[0] = readBack[1] = 0.0f;
}

// The voice still reaches kDone without its handle, because kStopping asks only whether the record
// has no owner.
void SoundVoice::StopAndRelease(SoundVoice* voice)
{
    voice->Stop();
    voice->ReleaseHandle();
}

void SoundVoice::Update(VoiceSlotRecord& record, const VoiceMuteList& mute, bool pause, float dt)
{
    readBack[0] = record.readBack[0];
    readBack[1] = record.readBack[1];
    const float muteTarget = mute.GetGain();
    switch (state)
    {
    case kStarting:
        // A starting voice takes the mute gain at once. Later it moves a tenth of the remaining
        // way per call, whatever dt is: from 1.0 towards 0.0 it goes 0.9, 0.81.
        muteGain = muteTarget;
        if (!record.IsOwnedBy(handle))
            return;
        state = kPlaying;
        [[fallthrough]];
    case kPlaying:
        muteGain += (muteTarget - muteGain) * 0.1f;
        if (!record.IsOwnedBy(handle))
        {
            // Losing the record ends the play. The jump handles the stop in this same call, so a
            // free record leads straight to kDone.
            state = kStopping;
            goto stopping;
        }
        if (fadeMode == kFadeIn)
        {
            // With a duration of 2.0, 1.5 left and dt 0.5, the gain becomes 1 - 1.0 / 2.0 = 0.5.
            fadeTimeLeft -= dt;
            if (fadeTimeLeft < 0.0f)
            {
                fadeMode = kFadeNone;
                fadeGain = 1.0f;
            }
            else
                fadeGain = 1.0f - fadeTimeLeft / fadeDuration;
        }
        else if (fadeMode == kFadeOutStop)
        {
            fadeTimeLeft -= dt;
            if (fadeTimeLeft < 0.0f)
            {
                fadeGain = 0.0f;
                Stop();
                // Returning skips the pause check below, which would overwrite kStopping.
                return;
            }
            fadeGain = fadeTimeLeft / fadeDuration;
        }
        else if (fadeMode == kStopWhenFinished)
        {
            const MixCore* core = MixCore::Instance();
            if (record.finished != 0 && core != nullptr && core->HasRunBatchAfter(record.batchStamp))
            {
                Stop();
                return;
            }
        }
        if (pause)
            state = kPauseRequested;
        return;
    case kPauseRequested:
        if (record.paused != 0)
            state = kPaused;
        // Comes after the check above, so a withdrawn pause wins even over one confirmed in this
        // call.
        if (!pause)
            state = kResumeRequested;
        return;
    case kPaused:
        if (!pause)
            state = kResumeRequested;
        return;
    case kResumeRequested:
        if (record.paused == 0)
            state = kPlaying;
        return;
    case kStopping:
    stopping:
        if (record.ownerHandle == 0)
        {
            ResetParameters();
            // A reserved handle is kept, so the next Play can count on from it.
            if ((handle & SoundVoiceHandle::kValid) == 0)
                ReleaseHandle();
            state = kDone;
        }
        return;
    default:
        return;
    }
}

// Projects both vectors onto the plane across n, which must have unit length, and returns degrees
// from -180 to 180. With n along y, going from z to x gives -90.
float SignedAngleAroundAxis(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& n)
{
    auto dot = [](const KoMathVPU::Vector4& u, const KoMathVPU::Vector4& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    auto project = [&](const KoMathVPU::Vector4& v) {
        const float d = dot(v, n);
        KoMathVPU::Vector4 p = {v.x - d * n.x, v.y - d * n.y, v.z - d * n.z, 0.0f};
        // Reciprocal square root refined by one Newton step.
        const float x = dot(p, p);
        if (!(x > 0.0f))
            return KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
        r = r * (1.5f - 0.5f * x * r * r);
        return KoMathVPU::Vector4{p.x * r, p.y * r, p.z * r, 0.0f};
    };
    const KoMathVPU::Vector4 ap = project(a);
    const KoMathVPU::Vector4 bp = project(b);
    float c = dot(ap, bp);
    // Rounding can push the product just past 1, where acos returns NaN.
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    float theta = std::acos(c);
    const KoMathVPU::Vector4 cross = {bp.y * ap.z - bp.z * ap.y, bp.z * ap.x - bp.x * ap.z, bp.x * ap.y - bp.y * ap.x, 0.0f};
    const float pi = 3.14159265358979f;
    if (dot(cross, n) < 0.0f)
        theta = 2.0f * pi - theta;
    if (theta > pi)
        theta -= 2.0f * pi;
    return theta * 57.29578f;
}
