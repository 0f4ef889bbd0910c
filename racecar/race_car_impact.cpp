/*
 * Turns one hit into lasting changes to a car's damage zones and, for the local car, into sounds.
 * A hard hit moves the zones by their distance from the hit point and raises their level, wear and
 * broken flag; a weaker contact adds wear alone. The walk over the zones also gathers the largest
 * changes and where they happened, and the last step holds these against the sound thresholds.
 * Damage is finished before the local-car check, so other cars dent the same way in silence. Each
 * call builds on the zone state the previous one left.
 */
#include "racecar/race_car_impact.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
#include "core/math/scalar.h"
#include "racecar/race_car_module.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kStrengthThreshold = 2.0f;
constexpr float kBrokenLevel = 0.4f;

// The comparison is strict, so a level of exactly 0.4 still counts as whole. The result is a float
// so that the stored flag can be subtracted from it.
float Broken(float level)
{
    return level > kBrokenLevel ? 1.0f : 0.0f;
}

// Maps threshold..1 onto 0..1 for use as a loudness: 0.5 over a threshold of 0.25 gives 0.333. The
// threshold must stay below 1, or the divisor is no longer positive.
float Above(float m, float threshold)
{
    return (m - threshold) / (1.0f - threshold);
}
} // namespace

const DamageZoneTable* CarImpactEnvironment::FindZoneTable() const
{
    // Twelve bytes are the least that hold the four-byte pointer at byte 8.
    if (modelData == nullptr || modelDataBytes < 12)
        return nullptr;
    uint32_t raw = 0;
    std::memcpy(&raw, modelData + 8, sizeof raw);
    // The pointer is stored in 32 bits, so the table has to lie in the low 4 GB. A stored zero
    // comes back as null, which ApplyImpact treats as no table.
    return reinterpret_cast<const DamageZoneTable*>(uintptr_t(raw));
}

void RaceCarRecord::ApplyImpact(const CarImpact& hit, CarImpactSoundParameters* params,
                                const MetalCarImpactSounds* metal, bool wearOnContact, bool tearSound,
                                bool playSounds, const CarImpactEnvironment& environment)
{
    // 1.
    const DamageZoneTable* table = environment.FindZoneTable();
    const DamageTuning* tuning = environment.tuning;
    if (environment.cutsceneHoldsDamage || table == nullptr || tuning == nullptr)
        return;

    float breakMax = 0.0f, levelMax = 0.0f, wearMax = 0.0f;
    Vector4 breakAt{}, wearAt{};
    // A strength of exactly 2 is not an impact and takes the contact branch.
    const bool impact = hit.valid != 0 && hit.strength.x > kStrengthThreshold;
    if (impact)
    {
        // 2: dents inside, a bulging ring around them.
        float force = 0.0f;
        if (hit.forceEntry != nullptr)
            std::memcpy(&force, hit.forceEntry + 8, sizeof force);
        // A force of 10 or more gives the full t of 1. Without a force entry t is 0: the radii are
        // at their minimum and nothing is pushed in.
        const float t = std::min(force * 0.1f, 1.0f);
        const float inner = tuning->innerRadiusMin + (tuning->innerRadiusMax - tuning->innerRadiusMin) * t;
        const float outer = tuning->outerRadiusMin + (tuning->outerRadiusMax - tuning->outerRadiusMin) * t;
        for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
        {
            const Vector4& p = table->positions[i];
            const Vector4& d = table->directions[i];
            const Vector4& l = table->limits[i];
            const float w0 = deformation[i].w;
            Vector4& zone = damageZones[i];
            // The old values are copied because zone is a reference: the growth measured further
            // down needs them after the fields are overwritten.
            const float x = zone.x, y = zone.y, z = zone.z;
            const Vector4 q{p.x - hit.point.x, p.y - hit.point.y, p.z - hit.point.z, 0.0f};
            const float distance = std::sqrt(ko::math::Dot3(q, q));
            if (distance < inner)
            {
                // No division by zero here: distance is not negative, so inner is above 0 in this
                // branch.
                const float u = distance / inner;
                // Each axis starts from the one depth kept in w and stops at its own limit. With
                // w0 = -0.1 from an earlier bulge, l = 0.2 and t = 1 the result is 0.1, so a bulge
                // has to be pushed back first.
                const float ax = std::min(w0 + l.x * t, l.x);
                const float ay = std::min(w0 + l.y * t, l.y);
                const float az = std::min(w0 + l.z * t, l.z);
                deformation[i] = Vector4{ax * d.x, ay * d.y, az * d.z, ax};
                zone.x = std::min(x + t, 1.0f);
                zone.y = std::min(y + tuning->wearGain * (1.0f - u) * t, 1.0f);
                // From the level before the hit: a zone pushed over the line breaks next time.
                zone.z = Broken(x);
                // This is 1 only when the level was over the line and the flag still 0, so a break
                // is reported once. The strict comparison lets the first of several equal zones
                // supply the place.
                if (Broken(x) - z > breakMax)
                {
                    breakMax = Broken(x) - z;
                    breakAt = p;
                }
                levelMax = std::max(levelMax, zone.x - x);
                if (zone.y - y > wearMax)
                {
                    wearMax = zone.y - y;
                    wearAt = p;
                }
            }
            else if (distance < outer)
            {
                // The branch is entered only with inner <= distance < outer, so the divisor is
                // positive. The push fades from t at the inner edge towards 0 at the outer one.
                const float u = (distance - inner) / (outer - inner);
                const float k = (1.0f - u) * t;
                const float ax = std::max(w0 - k * l.x, -tuning->bulge * l.x);
                const float ay = std::max(w0 - k * l.y, -tuning->bulge * l.y);
                const float az = std::max(w0 - k * l.z, -tuning->bulge * l.z);
                deformation[i] = Vector4{ax * d.x, ay * d.y, az * d.z, ax};
                // The ring sets the flag from the new level at once and leaves breakMax alone, so
                // a zone broken here makes no crumple, now or on a later direct hit.
                zone.x = std::min(x + k, 1.0f);
                zone.z = Broken(zone.x);
            }
        }
    }
    else if (wearOnContact || tearSound)
    {
        // 3: lasting contact wears the zones inside the patch box.
        const Vector4& r0 = hit.frame[0];
        const Vector4& r1 = hit.frame[1];
        const Vector4& r2 = hit.frame[2];
        const Vector4 centre{hit.point.x + tuning->boxOffset * r0.x, hit.point.y + tuning->boxOffset * r0.y,
                             hit.point.z + tuning->boxOffset * r0.z, 0.0f};
        const float* s = tuning->boxScale;
        const Vector4 e{std::fabs(s[0] * hit.extentA.x * r1.x + s[1] * hit.extentB.x * r2.x + s[2] * r0.x),
                        std::fabs(s[0] * hit.extentA.y * r1.y + s[1] * hit.extentB.y * r2.y + s[2] * r0.y),
                        std::fabs(s[0] * hit.extentA.z * r1.z + s[1] * hit.extentB.z * r2.z + s[2] * r0.z),
                        0.0f};
        // Wear grows with time, not with strength: a rate of 2 and a step of 0.1 add 0.2 per call,
        // and a step of 0 adds nothing.
        for (uint32_t i = 0; i < DamageZoneTable::kZones; ++i)
        {
            const Vector4& p = table->positions[i];
            const Vector4 q{p.x - centre.x, p.y - centre.y, p.z - centre.z, 0.0f};
            if (std::fabs(ko::math::Dot3(r0, q)) <= e.x && std::fabs(ko::math::Dot3(r2, q)) <= e.y &&
                std::fabs(ko::math::Dot3(r1, q)) <= e.z)
                damageZones[i].y = std::min(tuning->wearRate * environment.dt + damageZones[i].y, 1.0f);
        }
    }

    // 4: the local car hears it.
    if (!impact || !environment.isLocalCar || !playSounds || params == nullptr)
        return;
    auto play =
        [&](const CarSoundList* list, uint32_t& counter, uint32_t slot, float level, const Vector4& at)
    {
        // An empty list must leave before the modulo below, which would divide by zero. The
        // counter stays where it was.
        if (list == nullptr || list->count == 0 || !list->ids || environment.pool == nullptr)
            return;
        // An entry is a sound id of two words.
        const uint32_t* entry = list->ids.Get() + size_t(counter % list->count) * 2;
        // The old counter is reduced first, so a value beyond the list still lands inside it. With
        // two entries it runs 0, 1, 0.
        counter = (counter % list->count + 1) % list->count;
        const uint32_t handle = environment.pool->Play(
            SoundHandleFromWords(entry[0], entry[1]),
            MixChannelAccessor{environment.listenerWords[0], environment.listenerWords[1]});
        if (SoundVoice* v = environment.pool->FindVoice(handle))
        {
            v->SetLevel(level);
            const Vector4& c = environment.carPosition;
            v->SetPosition(Vector4{c.x + at.x, c.y + at.y, c.z + at.z, 1.0f});
        }
        voiceSlots[slot] = handle;
    };
    if (breakMax > params->crumpleThreshold.x)
        play(metal != nullptr ? &metal->crumple : nullptr, params->crumpleCounter, 3,
             Above(breakMax, params->crumpleThreshold.x), breakAt);
    if (levelMax > params->dentThreshold.x)
    {
        // The dent starts no voice here; its level and loudness are left in soundState.
        soundState.z = params->dentLevel.z;
        soundState.w = Above(levelMax, params->dentThreshold.x);
    }
    if (tearSound && wearMax > params->tearThreshold.x)
        play(metal != nullptr ? &metal->tear : nullptr, params->tearCounter, 5,
             Above(wearMax, params->tearThreshold.x), wearAt);
}
