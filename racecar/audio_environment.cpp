/*
 * Turns three short rays around the listener into a reflection level and delay for each side, and
 * picks the environment record that supplies the settings. PostProbes queues the rays and stores
 * the two positions; Update later reads the scene's results, records the hits, selects the zone,
 * then eases the reflections. The order matters: SelectZone needs the upward probe's new hit
 * fraction and the position PostProbes stored, and the reflections need the record SelectZone
 * chose.
 */
#include "racecar/audio_environment.h"

#include <algorithm>
#include <cstring>

#include "resource/loader/resource_entry.h"
#include "resource/world_paint_map.h"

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

// Negative changes are skipped, not subtracted, so an obstacle moving away can't cancel an earlier
// approach: a history of 0.06, -0.5, 0.05, 0 sums to 0.11 and counts as live.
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
    // The order fixes each probe's index and tag; SelectZone relies on index 2 being the upward
    // ray.
    const KoMathVPU::Vector4 ends[kProbes] = {Along(origin, listener.rows[0], -kProbeLength),
                                              Along(origin, listener.rows[0], kProbeLength),
                                              Along(origin, listener.rows[1], kProbeLength)};
    for (uint32_t i = 0; i < kProbes; ++i)
    {
        // Full reach for now; RecordProbeHits replaces it only when a hit counts.
        probes[i].endPoint = ends[i];
        VX::Scene::SceneQueryList::AddSegment(queries, kProbeTag + i, VX::Scene::kFilterWorld, 0xFF, origin,
                                              ends[i], 0xFFFF, 0);
    }
    listenerPosition = origin;
    // Built from the unlifted position and without the step, so it still leads the car when step
    // is zero.
    secondPosition = {p.x + kSecondPositionTime * velocity.x, p.y + kSecondPositionTime * velocity.y,
                      p.z + kSecondPositionTime * velocity.z, p.w};
}

void AudioEnvironment::RecordProbeHits(uint32_t index, std::span<const ListenerProbeHit> hits)
{
    if (index >= kProbes)
        return;
    ListenerProbe& probe = probes[index];
    const ListenerProbeHit* taken = nullptr;
    // The last match in span order wins, which need not be the nearest.
    for (const ListenerProbeHit& hit : hits)
        if ((hit.flags & kHeardThrough) == 0)
            taken = &hit;
    const float fraction = taken != nullptr ? taken->fraction : 1.0f;
    // Must run before hitFraction is overwritten: going from 1.0 to 0.4 stores 0.6, a positive
    // change for an approach.
    probe.hitHistory[probe.historyIndex & 3] = probe.hitFraction - fraction;
    if (taken != nullptr)
        probe.endPoint = taken->point;
    probe.hitFraction = fraction;
    probe.historyIndex = uint8_t((probe.historyIndex + 1) & 3);
}

void AudioEnvironment::UpdateProbe(ListenerProbe& probe, const ReflectionSettings& reflection)
{
    // Caps the fraction so that a free path still reflects a little. With gain 1 and openSide 0.2,
    // a free path gives m = 0.8, a target level of 0.2 and a delay of 0.12 s.
    const float m = std::min(probe.hitFraction, 1.0f - reflection.openSide);
    // Closes a tenth of the remaining gap per call, so the speed of the easing depends on how
    // often Update runs.
    probe.reflection.x += (reflection.gain * (1.0f - m) - probe.reflection.x) * kReflectionEase;
    probe.reflection.y += (reflection.paramB - probe.reflection.y) * kReflectionEase;
    probe.reflection.z += (reflection.paramC - probe.reflection.z) * kReflectionEase;
    // The timing lanes are set at once, without easing.
    probe.reflectionTiming.x = reflection.paramD;
    probe.reflectionTiming.y = kReflectionDelay * m;
}

void AudioEnvironment::UpdateReflections(const ReflectionSettings& reflection)
{
    for (ListenerProbe& probe : probes)
        UpdateProbe(probe, reflection);
}

uint8_t ListenerZoneMap::ValueAt(float x, float z) const
{
    return map != nullptr ? map->GetValueAt(x, z, mapBytes) : WorldPaintMap::kNone;
}

uint32_t ListenerZoneMap::ImportOf(uint8_t value) const
{
    if (imports == nullptr || value >= importCount)
        return 0;
    ResourceImportRecord record;
    // Copied out because the raw bytes carry no alignment guarantee.
    std::memcpy(&record, imports + size_t(value) * sizeof record, sizeof record);
    return record.id.low;
}

bool ListenerZoneMap::IsInZoneOfKind(float x, float z, uint32_t kind) const
{
    const uint8_t value = ValueAt(x, z);
    // The kNone test comes first so that an unpainted point can't match a kind of 0 through
    // ImportOf's fallback.
    return value != WorldPaintMap::kNone && ImportOf(value) == kind;
}

namespace
{
// The environment record a handle names, when the resource holds all of it.
const AudioEnvironmentRecord* EnvironmentAt(const DovResource::THandle& handle)
{
    const uint8_t* data = handle.GetData();
    // The offset is checked against the size before the subtraction, which therefore can't wrap;
    // the remainder must hold a whole record.
    if (data == nullptr || handle.offset > handle.entry->size[MAIN] ||
        handle.entry->size[MAIN] - handle.offset < sizeof(AudioEnvironmentRecord) ||
        reinterpret_cast<uintptr_t>(data) % alignof(AudioEnvironmentRecord) != 0)
        return nullptr;
    return reinterpret_cast<const AudioEnvironmentRecord*>(data);
}

bool InSpecialZone(const ListenerZoneMap& zones, const KoMathVPU::Vector4& p)
{
    return zones.IsInZoneOfKind(p.x, p.z, AudioEnvironment::kSpecialZone);
}
} // namespace

void AudioEnvironment::SelectZone(const ListenerZoneMap& zones, const AudioGlobalRecord* global)
{
    inSpecialZone = InSpecialZone(zones, listenerPosition) ? 1 : 0;
    secondInSpecialZone = InSpecialZone(zones, secondPosition) ? 1 : 0;
    float target = 0.0f;
    const AudioEnvironmentRecord* chosen = nullptr;
    // A tunnel only where something is overhead.
    if (inSpecialZone != 0 && probes[2].hitFraction < 1.0f)
    {
        target = 1.0f;
        if (global != nullptr)
            chosen = EnvironmentAt(global->specialZoneEnvironment);
    }
    // Also reached when the special zone's record can't be read; the target then stays 1.0 while
    // an ordinary environment is used.
    if (chosen == nullptr && global != nullptr && global->zoneEnvironments &&
        global->zoneEnvironmentCount > 0)
    {
        const ZoneEnvironmentEntry* list = global->zoneEnvironments.Get();
        // The first entry is the default for unpainted or unlisted zones.
        chosen = EnvironmentAt(list[0].environment);
        const uint8_t value = zones.ValueAt(listenerPosition.x, listenerPosition.z);
        if (value != WorldPaintMap::kNone)
        {
            const uint32_t zone = zones.ImportOf(value);
            // No early exit, so the last matching entry wins, and one whose record can't be read
            // replaces the default with null.
            for (uint32_t i = 0; i < global->zoneEnvironmentCount; ++i)
                if (!list[i].zone.IsNull() && list[i].zone.entry->id.low == zone)
                    chosen = EnvironmentAt(list[i].environment);
        }
    }
    float* lanes[4] = {&tunnelAmount.x, &tunnelAmount.y, &tunnelAmount.z, &tunnelAmount.w};
    // The lanes move alike: from 0 toward 1.0 they go 0.1, 0.19, 0.271.
    for (float* lane : lanes)
        *lane += (target - *lane) * kTunnelEase;
    environment = chosen;
}

void AudioEnvironment::Update(const VX::Scene::SceneOutput* results, const ListenerZoneMap& zones,
                              const AudioGlobalRecord* global)
{
    // 1. Each probe's hits of this frame.
    ListenerProbeHit hits[kProbes][4];
    uint32_t counts[kProbes] = {};
    if (results != nullptr)
    {
        const auto& stream = results->results;
        for (int32_t at = stream.First(); at >= 0; at = stream.Next(at))
        {
            if (stream.Kind(at) != VX::Scene::kResultHit || stream.Size(at) < sizeof(VX::Scene::ResultHit))
                continue;
            VX::Scene::ResultHit hit;
            std::memcpy(&hit, stream.Payload(at), sizeof hit);
            const uint32_t index = hit.tag - kProbeTag;
            // A tag below kProbeTag would wrap in the subtraction, so it is rejected too. Beyond
            // four hits per probe, later ones are dropped.
            if (hit.tag < kProbeTag || index >= kProbes || hit.hit == 0 || counts[index] >= 4)
                continue;
            hits[index][counts[index]++] = ListenerProbeHit{hit.point, hit.fraction, hit.word};
        }
    }
    // Runs for probes without hits as well, including when results is null, so they go back to a
    // fraction of 1.0.
    for (uint32_t i = 0; i < kProbes; ++i)
        RecordProbeHits(i, std::span<const ListenerProbeHit>(hits[i], counts[i]));
    // 2-3.
    SelectZone(zones, global);
    // Without an environment the reflections keep their last values.
    if (environment != nullptr)
        UpdateReflections(environment->reflection);
    // 4. Written again by the next probes.
    listenerPosition = KoMathVPU::Vector4{};
}
