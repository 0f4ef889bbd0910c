// The roadblock weapon: the barrier request, the watch over the racers, the map icons, the
// lifetime hold and the cars a simulated AI crash knocks away.
#include <cmath>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "ui/managers/ui_road_map_data.h"

using namespace WeaponClassSupport;

namespace roadblock_weapon_detail
{
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
constexpr uint32_t kMostTrafficCars = 35;

bool IsZero(const Vector4& v)
{
    return std::fabs(v.x) <= RoadBlockWeapon::kZero && std::fabs(v.y) <= RoadBlockWeapon::kZero &&
           std::fabs(v.z) <= RoadBlockWeapon::kZero;
}

float Sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
} // namespace roadblock_weapon_detail
using namespace roadblock_weapon_detail;

RoadBlockWeapon::RoadBlockWeapon()
{
    for (KnockedCar& k : knocked)
    {
        k.state = -1;
        k.vehicle = 0;
    }
}

RoadblockManager* RoadBlockWeapon::Manager() const
{
    return module != nullptr ? module->modes.roadblockManager : nullptr;
}

void RoadBlockWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                           const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owner_, definitionHandle, request, id);
    placement = RoadblockHandle{};
    requested = captured = warningDone = anyHit = shownOnMap = finished = aiCrashReported = 0;
    for (uint32_t c = 0; c < kCompetitors; ++c)
    {
        hitBy[c] = gotThrough[c] = sampled[c] = effectSet[c] = approached[c] = 0;
        sideSign[c] = timeBeyond[c] = effectTimer[c] = 0.0f;
    }
    pointA = centre = pointB = Vector4{};
    knockedCount = 0;
    hudMessage = kNoMessage;
    roadBlockIcon = rangeIcon = 0;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    SeedRing(world.clockSeed != nullptr ? world.clockSeed() : 0);
}

void RoadBlockWeapon::Release()
{
    Weapon::Release();
    for (uint32_t* icon : {&roadBlockIcon, &rangeIcon})
        if (*icon != 0)
        {
            GetUIRoadMapData().RemoveIcon(*icon);
            *icon = 0;
        }
    if (finished == 0)
        Finish(0, true);
    if (module == nullptr)
        return;
    UIMessageQueue& hud = module->uiSystem.messages.hud;
    if (hudMessage != kNoMessage && hudMessage >= 0 && hud.ContainsMessage(uint32_t(hudMessage)))
        hud.RemoveMessage(uint32_t(hudMessage));
    hudMessage = kNoMessage;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        Competitor* r = module->competitors.GetActive(c);
        if (r == nullptr || effectSet[c] == 0)
            continue;
        bool any = false;
        for (uint8_t e : r->weaponEffects)
            any = any || e != 0;
        if (any)
            r->weaponEffects[0] = 0;
    }
}

void RoadBlockWeapon::GetDisplayTransform(KoMathVPU::Matrix44& out) const
{
    GetTransform(out);
    if (!IsZero(centre))
        out.rows[3] = {centre.x, centre.y, centre.z, 1.0f};
}

float RoadBlockWeapon::SideOf(const Vector4& p) const
{
    return Dot3Of(Cross(pointA, pointB), p);
}

void RoadBlockWeapon::Update(float dt)
{
    if (module == nullptr)
        return;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    RoadblockManager* roadblocks = Manager();
    if (requested == 0 && finished == 0 && roadblocks != nullptr && world.isAreaLoaded != nullptr &&
        world.isAreaLoaded(position, kLoadedRadius))
    {
        RoadblockRequest r;
        const float full =
            WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(levelRecord), WeaponFieldHash::kLifetime);
        r.Set(position, direction, full, scalar, owner, model, level, extra);
        r.lateralOffset = kLateralOffset;
        const RoadblockHandle h = roadblocks->AddRoadblock(r);
        if (h.IsValid())
        {
            placement = h;
            requested = 1;
        }
    }
    if (requested != 0 && captured == 0 && roadblocks != nullptr)
        if (const RoadblockRequest* r = roadblocks->Find(placement))
            if (!IsZero(r->pointA) && !IsZero(r->centre) && !IsZero(r->pointB))
            {
                pointA = r->pointA;
                centre = r->centre;
                pointB = r->pointB;
                captured = 1;
            }
    if (captured != 0)
        for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
            WatchRacer(c, dt);
    if (requested != 0)
        ShowOnMap();
    HoldWhileOccupied();
    UpdateKnockedCars();
}

void RoadBlockWeapon::WatchRacer(int32_t c, float dt)
{
    const Competitor* r = Present(module, c);
    if (r == nullptr || r->type == kCompetitorRemotePlayer || r->isCop != 0 || r->car == -1)
        return;
    bool contact = false;
    bool missedNear = false;
    if (r->type == kCompetitorAI)
    {
        if (AreCarsLive() && PursuitWorld::ReadCar(r->car).physical != 0)
            contact = HasCarContact(c);
        else
        {
            const bool rolled = RollAIHit(c, contact, false);
            missedNear = rolled && !contact;
        }
    }
    else if (r->type == kCompetitorLocalPlayer)
        contact = HasCarContact(c);
    anyHit = uint8_t(anyHit | (contact ? 1 : 0));
    TickEffect(c, dt);
    const int32_t local = LocalCompetitor(module);
    if (hitBy[c] == 0 && gotThrough[c] == 0)
    {
        hitBy[c] = contact ? 1 : 0;
        if (hitBy[c] != 0)
        {
            anyHit = 1;
            ReportHit(true, c);
            if (module->feedbackSequences.IsRunning(sequence) && c == local)
                StartEffectSequence(kHitSequence, false);
        }
    }
    if (hitBy[c] == 0 && gotThrough[c] == 0)
    {
        gotThrough[c] = HasGotThrough(c) || missedNear ? 1 : 0;
        if (gotThrough[c] != 0)
        {
            ReportHit(false, c);
            if (sequence != 0)
                module->feedbackSequences.Release(sequence);
            sequence = 0;
            sequenceDetached = 0;
        }
    }
    if (approached[c] != 0 && warningDone == 0 && c == local)
    {
        const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
        const bool onRoad = r->road != -1 && world.roadKind != nullptr && world.roadKind(r->road) == 0;
        const Vector4 forward = CarFactsOf(module, c).transform.rows[2];
        if (CarSpeedMph(module, c) > kWarningSpeedMph && Dot3Of(forward, direction) > kWarningCosine && onRoad)
            StartEffectSequence(kWarningSequence, false);
        warningDone = 1;
    }
}

void RoadBlockWeapon::ShowOnMap()
{
    const int32_t local = LocalCompetitor(module);
    if (local != -1 &&
        (IsCop(module, local) || (manager != nullptr && manager->GetLiveCountOf(uint32_t(local), kJammerType) != 0)))
        shownOnMap = 1;
    if (shownOnMap == 0 || roadBlockIcon != 0 || rangeIcon != 0)
        return;
    const float heading = -std::atan2(direction.x, direction.z);
    GetUIRoadMapData().AddIcon(roadBlockIcon, kIconGroup, kIconName, "", position, heading, true);
    GetUIRoadMapData().AddIcon(rangeIcon, kIconGroup, kRangeIconName, "", position, heading, true);
}

void RoadBlockWeapon::HoldWhileOccupied()
{
    const int32_t self = int32_t(owner);
    if (!IsHere(module, self))
    {
        lifetime = kHoldSeconds;
        return;
    }
    if (lifetime > kHoldSeconds || finished != 0)
        return;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        if (Present(module, c) == nullptr || CarOf(module, c) == -1 || IsEliminated(module, c))
            continue;
        if (DistanceSquaredOf(CarPosition(module, c), position) < kHoldRadius * kHoldRadius)
        {
            lifetime = kHoldSeconds;
            return;
        }
    }
    Finish(PursuitWorld::SimulationTimeUs() + kEndDelayUs, false);
}

void RoadBlockWeapon::Finish(int64_t endTimeUs, bool immediate)
{
    KillRoadBlockMessage m;
    m.recipientMask = 0xFF;
    m.time = endTimeUs;
    SendGameLogicMessage(m);
    if (RoadblockManager* roadblocks = Manager())
    {
        roadblocks->SetEndTime(endTimeUs, immediate);
        roadblocks->OnRoadblockEnded(placement);
    }
    finished = 1;
}

bool RoadBlockWeapon::HasGotThrough(int32_t c)
{
    const PursuitWorld::CarFacts car = CarFactsOf(module, c);
    if (Present(module, c) == nullptr || car.active == 0 || car.physical == 0)
        return false;
    const Vector4& at = car.transform.rows[3];
    if (sampled[c] == 0)
    {
        const float d2 = DistanceSquaredOf(at, position);
        if (d2 < kSampleDistanceSquared && std::fabs(at.y - position.y) < kSampleHeight)
        {
            sampled[c] = 1;
            sideSign[c] = SideOf(at);
        }
        if (approached[c] == 0 && d2 < kApproachDistanceSquared)
            approached[c] = 1;
        return false;
    }
    if (Sign(SideOf(at)) != Sign(sideSign[c]))
        timeBeyond[c] += PursuitWorld::FrameSeconds();
    return timeBeyond[c] > kThroughSeconds;
}

bool RoadBlockWeapon::RollAIHit(int32_t c, bool& hitOut, bool force)
{
    hitOut = false;
    if (hitBy[c] != 0 || gotThrough[c] != 0)
        return false;
    const Vector4 at = CarPosition(module, c);
    if (DistanceSquaredOf(at, position) >= kRollDistanceSquared)
        return false;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    const Competitor* r = Present(module, c);
    const float chance =
        r != nullptr && r->aiDriver >= 0 && world.roadblockHitChance != nullptr ? world.roadblockHitChance(r->aiDriver) : 0.0f;
    hitOut = chance > Draw() * 100.0f || force;
    if (hitOut)
    {
        ApplyEffect(c);
        if (aiCrashReported == 0)
        {
            SelectKnockedCars(c);
            if (RoadblockManager* roadblocks = Manager())
                roadblocks->OnRoadblockCrash(placement, centre, at);
            aiCrashReported = 1;
        }
    }
    return true;
}

bool RoadBlockWeapon::AreCarsLive() const
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    WeaponClassWorld::RoadblockCar one;
    return world.roadblockCars != nullptr && world.roadblockCars(&one, 1) > 0;
}

bool RoadBlockWeapon::HasCarContact(int32_t c) const
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    WeaponClassWorld::RoadblockCar cars[kMostTrafficCars];
    const uint32_t n = world.roadblockCars != nullptr ? world.roadblockCars(cars, kMostTrafficCars) : 0;
    for (uint32_t i = 0; i < n && i < kMostTrafficCars; ++i)
        if (c >= 0 && c < int32_t(kCompetitors) && cars[i].contacts[c] != 0)
            return true;
    return false;
}

void RoadBlockWeapon::ApplyEffect(int32_t c)
{
    if (Competitor* r = module != nullptr ? module->competitors.GetActive(c) : nullptr)
        r->weaponEffects[0] = 1;
    effectTimer[c] = kEffectSeconds;
    effectSet[c] = 1;
}

void RoadBlockWeapon::TickEffect(int32_t c, float dt)
{
    effectTimer[c] = std::fmax(0.0f, effectTimer[c] - dt);
    if (effectSet[c] != 0 && std::fabs(effectTimer[c]) < kEffectEpsilon)
    {
        if (Competitor* r = module != nullptr ? module->competitors.GetActive(c) : nullptr)
            r->weaponEffects[0] = 0;
        effectSet[c] = 0;
    }
}

void RoadBlockWeapon::SelectKnockedCars(int32_t c)
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    WeaponClassWorld::RoadblockCar cars[kMostTrafficCars];
    const uint32_t n = world.roadblockCars != nullptr ? world.roadblockCars(cars, kMostTrafficCars) : 0;
    const PursuitWorld::CarFacts car = CarFactsOf(module, c);
    Vector4 places[kMostKnockedCars];
    for (uint32_t i = 0; i < n && i < kMostTrafficCars && knockedCount < kMostKnockedCars; ++i)
    {
        places[knockedCount] = cars[i].position;
        knocked[knockedCount++] = {0, cars[i].vehicle, car.transform.rows[2]};
    }
    const Vector4& at = car.transform.rows[3];
    while (knockedCount > kKeptKnockedCars)
    {
        uint32_t far = 0;
        for (uint32_t i = 1; i < knockedCount; ++i)
            if (DistanceSquaredOf(places[i], at) > DistanceSquaredOf(places[far], at))
                far = i;
        for (uint32_t i = far; i + 1 < knockedCount; ++i)
        {
            knocked[i] = knocked[i + 1];
            places[i] = places[i + 1];
        }
        knocked[--knockedCount] = KnockedCar{};
    }
}

void RoadBlockWeapon::UpdateKnockedCars()
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    for (uint32_t i = 0; i < knockedCount; ++i)
    {
        KnockedCar& k = knocked[i];
        WeaponClassWorld::RoadblockCar car;
        const bool known = world.roadblockCar != nullptr && world.roadblockCar(k.vehicle, car);
        const bool isKnocked = known && car.knocked != 0;
        if (k.state == 0)
        {
            if (!isKnocked && known && world.releaseTrafficCar != nullptr)
                world.releaseTrafficCar(car.vehicleId);
            k.state = 1;
        }
        else if (k.state == 1)
        {
            if (!isKnocked)
            {
                k.state = 0;
                continue;
            }
            const float angle = (45.0f - 90.0f * Draw()) * kRadiansPerDegree;
            const float s = std::sin(angle), co = std::cos(angle);
            const Vector4 d = k.direction;
            k.direction = {d.x * co + d.z * s, d.y, d.z * co - d.x * s, d.w};
            if (world.pushVehicle != nullptr)
                world.pushVehicle(k.direction, kKnockStrength, car.vehicleId);
            k.state = 2;
        }
    }
}
