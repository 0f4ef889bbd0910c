/*
 * Sets weapon request bytes for one AI car against one target, working from snapshots of both.
 * Decide picks the cop's or the racer's weapons by the own car's flag, and a weapon must be ready
 * before its test runs. The tests compare positions along headings on the ground plane, and some
 * also consult the controller's path through `owner`, which must therefore be set first. Nothing
 * is kept between calls; the result leaves through the control block.
 */
#include "ai/ai_weapon_use.h"

#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "resource/ai_data.h"

using namespace AIWeapons;

namespace
{
bool WeaponReady(const AICarSnapshot& car, uint32_t type)
{
    return ((car.weaponsReady >> type) & 1u) != 0;
}

float WeaponSpeed3(const KoMathVPU::Vector4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float GroundDistance(const AICarSnapshot& a, const AICarSnapshot& b)
{
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

float AIWeaponUse::AheadOfTarget(const AICarSnapshot& own, const AICarSnapshot& target)
{
    return (own.position.x - target.position.x) * target.flatHeading[0] +
           (own.position.z - target.position.z) * target.flatHeading[1];
}

bool AIWeaponUse::EmpTest(const AICarSnapshot& own, const AICarSnapshot& target) const
{
    const float a = AheadOfTarget(own, target);
    // Behind is negative here: 50 m behind gives -50 and passes, while -4 and -151 both fail. The
    // turn is looked for from the target's position, not the own car's.
    return a > kEmpBehindMost && a < kEmpBehindLeast &&
           owner->path.MaxTurnWithin(target.position.x, target.position.z, kTurnLength) < kEmpTurn;
}

bool AIWeaponUse::SpikeStripTest(const AIModule& module, const AICarSnapshot& own,
                                 const AICarSnapshot& target) const
{
    const bool ownCop = (own.flags & AICarSnapshot::kCop) != 0;
    for (int32_t i = 0; i < AIModule::kSlots; ++i)
    {
        if (i == own.competitor || i == target.competitor || !module.HasCar(i))
            continue;
        const AICarSnapshot& other = *module.GetSnapshot(i);
        // Cars of the other side never hold the strip back.
        if (((other.flags & AICarSnapshot::kCop) != 0) != ownCop)
            continue;
        const float ahead = (own.position.x - other.position.x) * other.flatHeading[0] +
                            (own.position.z - other.position.z) * other.flatHeading[1];
        // Measured along the other car's heading, so a car 10 m behind blocks the drop only while
        // it faces towards the own car.
        if (GroundDistance(own, other) < kSpikeSideDistance && ahead > 0.0f)
            return false;
    }
    const float a = AheadOfTarget(own, target);
    return a > kSpikeAheadLeast && a < kSpikeAheadMost && WeaponSpeed3(own.velocity) > kSpikeSpeed &&
           WeaponSpeed3(target.velocity) > kSpikeSpeed &&
           owner->path.MaxTurnWithin(target.position.x, target.position.z, kTurnLength) < kSpikeTurn;
}

bool AIWeaponUse::OverdriveTest(const AICarSnapshot& own, const AICarSnapshot& target,
                                const SteeringController& steering, float gas) const
{
    // Written as negated comparisons, so a NaN distance refuses as well.
    if (!(GroundDistance(own, target) < kOverdriveDistance) || !(AheadOfTarget(own, target) > 0.0f))
        return false;
    // As a fresh start of the boost: no nitrous in the frame before.
    SteeringController fresh = steering;
    // Changed on a copy, so the driver's real steering state keeps its value.
    fresh.nitrousOn = 0;
    return fresh.DecideNitrous(own, owner->path, gas, FLT_MAX);
}

bool AIWeaponUse::JammerTest(const AIData* data, const AICarSnapshot& own, const AICarSnapshot& target) const
{
    if (AheadOfTarget(own, target) < kJammerBehind)
        return true;
    const float dx = own.position.x - target.position.x, dy = own.position.y - target.position.y,
                dz = own.position.z - target.position.z;
    // Null data is refused only here: a car more than 5 m behind has already been granted the
    // jammer without the road graph.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) > kJammerDistance) || data == nullptr)
        return false;
    const AIPath& path = owner->path;
    for (int32_t i = 0; i < path.count && i < kJammerPoints; ++i)
    {
        const AIRoadNode* node =
            path.points[i].node >= 0 ? data->Node(uint16_t(path.points[i].node)) : nullptr;
        for (int32_t l = 0; node != nullptr && l < node->linkCount && l < 4; ++l)
        {
            const AIRoadNode* linked = node->links[l] >= 0 ? data->Node(uint16_t(node->links[l])) : nullptr;
            // Looks one link beyond the path point and not at the point's own node, so a junction
            // on the path is found through the point before or after it.
            if (linked != nullptr && linked->linkCount > 2)
                return true;
        }
    }
    return false;
}

void AIWeaponUse::Decide(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target,
                         const SteeringController& steering, AIControls& block) const
{
    // The request bytes stay as the caller had them; nothing in this method clears one.
    if ((target.flags & kUntouchable) != 0)
        return;
    uint8_t* request = block.weaponRequests;
    if ((own.flags & AICarSnapshot::kCop) != 0)
    {
        if (WeaponReady(own, kCopEmp) && EmpTest(own, target))
            request[kCopEmp] = 1;
        if (WeaponReady(own, kCopSpikeStrip) && SpikeStripTest(module, own, target))
            request[kCopSpikeStrip] = 1;
        // Measured along the own heading, unlike AheadOfTarget: the target has to be in front of
        // the cop.
        if (WeaponReady(own, kRoadBlock) &&
            (target.position.x - own.position.x) * own.flatHeading[0] +
                    (target.position.z - own.position.z) * own.flatHeading[1] >
                0.0f)
            request[kRoadBlock] = 1;
        if (WeaponReady(own, kHelicopter) && module.CountLiveWeapons(kHelicopter) == 0)
            request[kHelicopter] = 1;
        return;
    }
    if (WeaponReady(own, kOverdrive) && OverdriveTest(own, target, steering, block.gas))
        request[kOverdrive] = 1;
    if (WeaponReady(own, kRacerEmp) && EmpTest(own, target))
        request[kRacerEmp] = 1;
    if (WeaponReady(own, kJammer) && JammerTest(module.GetAIData(), own, target))
        request[kJammer] = 1;
    if (WeaponReady(own, kRacerSpikeStrip) && SpikeStripTest(module, own, target))
        request[kRacerSpikeStrip] = 1;
}
