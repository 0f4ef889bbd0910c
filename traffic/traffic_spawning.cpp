// Where traffic comes from: the density that scales it and the emitters on the entry roads of
// the loaded zones.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_system.h"

namespace
{
// The density factor: 1 up to this many loaded zones, then falling linearly ...
constexpr float kFullDensityZones = 10.0f;
// ... to this factor over this many more zones (80 loaded).
constexpr float kLowestDensityFactor = 0.3f;
constexpr float kDensityFallZones = 70.0f;
// A road with no flow gets an interval that never runs out.
constexpr float kLeastFlow = 1e-15f;
constexpr float kSecondsPerMinute = 60.0f;
// The interval is the mean headway times a factor in [0.8, 1.2).
constexpr float kIntervalBase = 0.8f;
constexpr float kIntervalSpread = 0.4f;
// A rebuilt emitter first fires after half an interval and a stagger that steps by 0.7 s mod 1.
constexpr float kFirstIntervalShare = 0.5f;
constexpr float kStaggerStep = 0.7f;
} // namespace

void TrafficSystem::UpdateDensityFactor()
{
    const float n = static_cast<float>(loadedZones.count);
    densityFactor =
        std::min(1.0f, 1.0f + (kLowestDensityFactor - 1.0f) * (n - kFullDensityZones) / kDensityFallZones);
    densityInEffect = requestedDensity * densityFactor;
}

float TrafficSystem::EffectiveFlow(float flow) const
{
    return flow > 0.0f && densityInEffect > 0.0f ? flow * densityInEffect : 0.0f;
}

const TrafficRoadProfile* TrafficSystem::GetRoadProfile(uint16_t zone, uint8_t road) const
{
    const TrafficZone* record = data != nullptr ? data->GetZone(zone) : nullptr;
    if (record == nullptr || road >= record->roadCount)
        return nullptr;
    return data->GetRoadProfile(record->roads.Get()[road].profile);
}

float TrafficSystem::EmitterInterval(uint16_t zone, uint8_t road)
{
    const TrafficRoadProfile* profile = GetRoadProfile(zone, road);
    const float flow = EffectiveFlow(profile != nullptr ? profile->flow : 0.0f);
    const float u = randomA.NextFloat() - 1.0f;
    return kSecondsPerMinute / std::max(flow, kLeastFlow) * (kIntervalBase + kIntervalSpread * u);
}

void TrafficSystem::RebuildSpawnEmitters()
{
    emitterCount = 0;
    float stagger = 0.0f;
    for (uint32_t z = 0; z < loadedZones.count; ++z)
    {
        const uint16_t id = loadedZones.zones[z];
        const TrafficZone* zone = data != nullptr ? data->GetZone(id) : nullptr;
        if (zone == nullptr)
            continue;
        for (uint32_t r = 0; r < zone->roadCount; ++r)
        {
            const TrafficRoad& road = zone->roads.Get()[r];
            const TrafficRoadProfile* profile = data->GetRoadProfile(road.profile);
            if (profile == nullptr || profile->flow == 0.0f)
                continue;
            const bool entry = road.predecessorRoads[0] == TrafficRoad::kNoRoad ||
                               !IsZoneLoaded(road.predecessorZones[0]);
            // The table holds 512 emitters; further entry roads get none.
            if (!entry || emitterCount == TrafficLimits::kEmitters)
                continue;
            emitters[emitterCount] = {id, static_cast<uint8_t>(r), 0};
            emitterTimers[emitterCount] = kFirstIntervalShare * EmitterInterval(id, static_cast<uint8_t>(r)) + stagger;
            ++emitterCount;
            const float next = stagger + kStaggerStep;
            stagger = next - std::floor(next);
        }
    }
}

const TrafficResourceReference* TrafficSystem::PickVehicleType(uint32_t mix, uint32_t& value)
{
    value = 0;
    const uint32_t r = randomA.Step() & 0xFFu;
    const TrafficVehicleMix* record = data != nullptr ? data->GetVehicleMix(mix) : nullptr;
    if (record == nullptr || record->entryCount <= 0)
        return nullptr;
    const auto* entries = record->entries.Get();
    const uint32_t count = static_cast<uint32_t>(record->entryCount);
    float cum = 0.0f;
    for (uint32_t j = 0; j < count; ++j)
    {
        const TrafficVehicleMixEntry& entry = *entries[j].Get();
        int32_t threshold = 255;
        if (j + 1 < count)
        {
            cum += entry.weight;
            // Weights outside [0, 1] come from bad data; keep the conversion defined.
            threshold = static_cast<int32_t>(std::clamp(cum * 255.0f, -1.0f, 255.0f));
        }
        if (static_cast<int32_t>(r) <= threshold)
        {
            value = entry.value;
            return &entry.type;
        }
    }
    return nullptr;
}

void TrafficSystem::ChooseNextRoad(const TrafficRoad& road, uint8_t& nextRoad, uint16_t& nextZone,
                                   uint8_t& choice) const
{
    // A successor whose weight is below 1/256 is taken only when nothing else is there.
    constexpr float kRuledOutCost = 100.0f;
    constexpr float kWeightSteps = 256.0f;
    constexpr float kUnslottedCost = 1.0f;
    nextRoad = TrafficRoad::kNoRoad;
    nextZone = kNoZone;
    choice = 0;
    const TrafficRoadProfile* profile = data != nullptr ? data->GetRoadProfile(road.profile) : nullptr;
    float best = 0.0f;
    for (uint32_t k = 0; k < TrafficRoad::kLinks; ++k)
    {
        if (road.successorRoads[k] == TrafficRoad::kNoRoad)
            continue;
        float penalty = 0.0f;
        if (k > 0 && (profile == nullptr || static_cast<int32_t>(kWeightSteps * profile->successorWeights[k - 1]) == 0))
            penalty = kRuledOutCost;
        const uint16_t zoneId = road.successorZones[k];
        const uint8_t slot = zoneId < TrafficLimits::kZoneIds ? zoneToSlot[zoneId] : 0xFF;
        const TrafficZone* zone = data != nullptr ? data->GetZone(zoneId) : nullptr;
        float cost = kUnslottedCost;
        if (slot < TrafficLimits::kZoneSlots && zone != nullptr)
        {
            const uint8_t roadClass = zone->roads.Get()[road.successorRoads[k]].roadClass;
            // Eight bytes per class, the weight in the second word.
            const float weight = zone->classWeights ? zone->classWeights.Get()[2u * roadClass + 1] : 0.0f;
            cost = static_cast<float>(zoneSlots[slot].classCount[roadClass]) * weight + penalty;
        }
        if (nextRoad == TrafficRoad::kNoRoad || cost < best)
        {
            best = cost;
            nextRoad = road.successorRoads[k];
            nextZone = zoneId;
            choice = static_cast<uint8_t>(k);
        }
    }
}

bool TrafficSystem::SnapToRoad(const KoMathVPU::Vector4& position, uint16_t& zone, uint8_t& road,
                               uint32_t& segment) const
{
    // A segment this close all round is taken whatever its height (squared metres).
    constexpr float kNearSquared = 100.0f;
    // A segment under the position counts up to this far above it.
    constexpr float kAbove = 1.0f;
    const int32_t id = FindZone(position);
    const TrafficZone* record = id >= 0 && data != nullptr ? data->GetZone(static_cast<uint32_t>(id)) : nullptr;
    if (record == nullptr)
        return false;
    bool found = false;
    float best = -FLT_MAX;
    const KoMathVPU::Vector4 flat{position.x, position.z, 0.0f, 0.0f};
    for (uint32_t r = 0; r < record->roadCount; ++r)
    {
        const TrafficRoad& candidate = record->roads.Get()[r];
        const TrafficRoadPoint* points = record->points.Get() + candidate.firstPoint;
        for (uint32_t j = 0; j + 1 < candidate.pointCount; ++j)
        {
            const KoMathVPU::Vector4 corners[4] = {points[j].edges[0], points[j].edges[1], points[j + 1].edges[1],
                                                   points[j + 1].edges[0]};
            bool near = true;
            for (const KoMathVPU::Vector4& c : corners)
            {
                const float dx = c.x - position.x, dy = c.y - position.y, dz = c.z - position.z;
                near = near && dx * dx + dy * dy + dz * dz <= kNearSquared;
            }
            float height = corners[0].y;
            if (!near)
            {
                KoMathVPU::Vector4 seen[4];
                for (uint32_t k = 0; k < 4; ++k)
                    seen[k] = {corners[k].x, corners[k].z, 0.0f, 0.0f};
                if (!PointInPolygon2D(flat, seen, 4))
                    continue;
                height = (corners[0].y + corners[1].y + corners[2].y + corners[3].y) * 0.25f;
                if (!(height > best && height < position.y + kAbove))
                    continue;
            }
            best = height;
            found = true;
            zone = static_cast<uint16_t>(id);
            road = static_cast<uint8_t>(r);
            segment = j;
        }
    }
    return found;
}
