#include "racecar/audio_environment.h"

#include <algorithm>

namespace
{
constexpr float kReflectionEase = 0.1f;
constexpr float kReflectionDelay = 0.15f;
constexpr uint32_t kHeardThrough = 0x08;

KoMathVPU::Vector4 Along(const KoMathVPU::Vector4& origin, const KoMathVPU::Vector4& axis, float length)
{
    return {origin.x + axis.x * length, origin.y + axis.y * length, origin.z + axis.z * length, origin.w};
}
} // namespace

bool ListenerProbe::IsLive() const
{
    float rise = 0.0f;
    for (float h : hitHistory)
        if (h > 0.0f)
            rise += h;
    return rise > 0.1f;
}

void AudioEnvironment::PostProbes(const KoMathVPU::Matrix44& listener, const KoMathVPU::Vector4& velocity,
                                  const KoMathVPU::Vector4& step,
                                  VX::Scene::RequestList<VX::Scene::SegmentRequest, 256>& queries)
{
    const KoMathVPU::Vector4& p = listener.rows[3];
    const KoMathVPU::Vector4 origin = {p.x + kLookAheadSteps * velocity.x * step.x,
                                       p.y + kProbeLift + kLookAheadSteps * velocity.y * step.y,
                                       p.z + kLookAheadSteps * velocity.z * step.z, p.w};
    const KoMathVPU::Vector4 ends[kProbes] = {Along(origin, listener.rows[0], -kProbeLength),
                                              Along(origin, listener.rows[0], kProbeLength),
                                              Along(origin, listener.rows[1], kProbeLength)};
    for (uint32_t i = 0; i < kProbes; ++i)
    {
        probes[i].endPoint = ends[i];
        VX::Scene::SegmentRequest* q = queries.Append();
        if (q == nullptr)
            continue;
        *q = VX::Scene::SegmentRequest{};
        q->start = origin;
        q->end = ends[i];
        q->tag = kProbeTag + i;
        q->filter = VX::Scene::kFilterWorld;
        q->ignoredObject = 0xFFFF;
        q->mode = 0;
        q->extra = 0xFF;
    }
    listenerPosition = origin;
    secondPosition = {p.x + kSecondPositionTime * velocity.x, p.y + kSecondPositionTime * velocity.y,
                      p.z + kSecondPositionTime * velocity.z, p.w};
}

void AudioEnvironment::RecordProbeHits(uint32_t index, std::span<const ListenerProbeHit> hits)
{
    if (index >= kProbes)
        return;
    ListenerProbe& probe = probes[index];
    const ListenerProbeHit* taken = nullptr;
    for (const ListenerProbeHit& hit : hits)
        if ((hit.flags & kHeardThrough) == 0)
            taken = &hit;
    const float fraction = taken != nullptr ? taken->fraction : 1.0f;
    probe.hitHistory[probe.historyIndex & 3] = probe.hitFraction - fraction;
    if (taken != nullptr)
        probe.endPoint = taken->point;
    probe.hitFraction = fraction;
    probe.historyIndex = uint8_t((probe.historyIndex + 1) & 3);
}

void AudioEnvironment::UpdateReflections(const ReflectionSettings& reflection)
{
    for (ListenerProbe& probe : probes)
    {
        const float m = std::min(probe.hitFraction, 1.0f - reflection.openSide);
        probe.reflection.x += (reflection.gain * (1.0f - m) - probe.reflection.x) * kReflectionEase;
        probe.reflection.y += (reflection.paramB - probe.reflection.y) * kReflectionEase;
        probe.reflection.z += (reflection.paramC - probe.reflection.z) * kReflectionEase;
        probe.reflectionTiming.x = reflection.paramD;
        probe.reflectionTiming.y = kReflectionDelay * m;
    }
}
