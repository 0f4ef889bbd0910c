// The roadblock weapon: the barrier request, the watch over the racers, the map icons, the
// lifetime hold and the cars a simulated AI crash knocks away.
#include <cmath>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "ui/managers/ui_road_map_data.h"

using namespace WeaponClassSupport;

namespace roadblock_weapon_detail
{
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;
constexpr uint32_t kMostTrafficCars = 35;

// Serves as the test for a barrier point that has not been filled in yet; w is ignored.
bool IsZero(const Vector4& v)
{
    return std::fabs(v.x) <= RoadBlockWeapon::kZero && std::fabs(v.y) <= RoadBlockWeapon::kZero &&
           std::fabs(v.z) <= RoadBlockWeapon::kZero;
}

// A value of exactly 0 gives 0, which differs from both sides, so a car right on the barrier line
// counts as having left its own side.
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

// State -1 means idle: UpdateKnockedCars acts on 0 and 1 only.
RoadBlockWeapon::RoadBlockWeapon()
{
    for (KnockedCar& k : KnockedCars)
    {
        k.state = -1;
        k.vehicle = 0;
    }
}

// Null without a module or when the mode has no roadblock manager, so callers test the result.
RoadblockManager* RoadBlockWeapon::Manager() const
{
    return module != nullptr ? module->modes.roadblockManager : nullptr;
}

void RoadBlockWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                           const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owner_, definitionHandle, request, id);
    PlacementRecord = RoadblockHandle{};
    Requested = Captured = WarningDone = AnyHit = ShownOnMap = Finished = AICrashReported = 0;
    for (uint32_t c = 0; c < kCompetitors; ++c)
    {
        Hit[c] = GotThrough[c] = Sampled[c] = EffectSet[c] = Approached[c] = 0;
        SideSign[c] = TimeBeyond[c] = EffectTimer[c] = 0.0f;
    }
    PointA = Centre = PointB = Vector4{};
    KnockedCarCount = 0;
    HudMessageHandle = kNoMessage;
    RoadBlockIcon = RangeIcon = 0;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    // Without a clock link the ring is seeded with 0.
    SeedRing(world.clockSeed != nullptr ? world.clockSeed() : 0);
}

void RoadBlockWeapon::Release()
{
    Weapon::Release();
    for (uint32_t* icon : {&RoadBlockIcon, &RangeIcon})
        if (*icon != 0)
        {
            GetUIRoadMapData().RemoveIcon(*icon);
            *icon = 0;
        }
    // A weapon removed before HoldWhileOccupied closed it still has to announce the end of its
    // barrier, here at once and with end time 0.
    if (Finished == 0)
        Finish(0, true);
    if (module == nullptr)
        return;
    UIMessageManager* messages = GetUIMessageManager(module->uiManagers);
    // The message may have left the queue already, so it is removed only if still there.
    if (messages != nullptr && HudMessageHandle != kNoMessage && HudMessageHandle >= 0 &&
        messages->hud.ContainsMessage(HudMessageHandle))
        messages->hud.RemoveMessage(HudMessageHandle);
    HudMessageHandle = kNoMessage;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        // TickEffect will not run again, so an effect that this weapon set and that has not
        // expired must be cleared here. EffectSet spares the racers it did not touch.
        Competitor* r = module->competitors.GetActive(c);
        if (r == nullptr || EffectSet[c] == 0)
            continue;
        bool any = false;
        for (uint8_t e : r->weaponEffects)
            any = any || e != 0;
        if (any)
            r->weaponEffects[0] = 0;
    }
}

// Until Update has captured the barrier's centre, the weapon's own position is shown.
void RoadBlockWeapon::GetDisplayTransform(KoMathVPU::Matrix44& out) const
{
    GetTransform(out);
    if (!IsZero(Centre))
        out.rows[3] = {Centre.x, Centre.y, Centre.z, 1.0f};
}

// The side of the upright plane through the barrier line (its two ends and the up axis). A plane
// through the world's origin and the two ends would be the ground itself wherever the road lies
// at the origin's height, and a car driving through the barrier there would never change side.
float RoadBlockWeapon::SideOf(const Vector4& p) const
{
    const float alongX = PointB.x - PointA.x, alongZ = PointB.z - PointA.z;
    return alongX * (p.z - PointA.z) - alongZ * (p.x - PointA.x);
}

// Works in stages that later updates build on: request the barrier, copy its points, then watch
// the racers against them. Holding the lifetime and moving the knocked cars run on every update
// that has a module.
void RoadBlockWeapon::Update(float dt)
{
    if (module == nullptr)
        return;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    RoadblockManager* roadblocks = Manager();
    // The barrier is requested only once its surroundings are loaded. An invalid handle leaves
    // Requested at 0, so the next update tries again.
    if (Requested == 0 && Finished == 0 && roadblocks != nullptr && world.isAreaLoaded != nullptr &&
        world.isAreaLoaded(position, kLoadedRadius))
    {
        RoadblockRequest r;
        // The full lifetime from the level's record, not what is left of it after waiting for the
        // area to load.
        const float full =
            WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(levelRecord), WeaponFieldHash::kLifetime);
        r.Set(position, direction, full, scalar, owner, model, level, extra);
        r.lateralOffset = kLateralOffset;
        const RoadblockHandle h = roadblocks->AddRoadblock(r);
        if (h.IsValid())
        {
            PlacementRecord = h;
            Requested = 1;
        }
    }
    // The points can appear in the request some time after it was accepted. All three must be set
    // before they are copied, because SideOf would get no usable line from a partial set.
    if (Requested != 0 && Captured == 0 && roadblocks != nullptr)
        if (const RoadblockRequest* r = roadblocks->Find(PlacementRecord))
            if (!IsZero(r->pointA) && !IsZero(r->centre) && !IsZero(r->pointB))
            {
                PointA = r->pointA;
                Centre = r->centre;
                PointB = r->pointB;
                Captured = 1;
            }
    if (Captured != 0)
        for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
            WatchRacer(c, dt);
    if (Requested != 0)
        ShowOnMap();
    HoldWhileOccupied();
    UpdateKnockedCars();
}

// Decides once per racer whether the barrier hit them or they got through. Hit and GotThrough are
// latched and exclude each other, so at most one result is reported for each racer. Cops, remote
// players and racers without a car are not judged here.
void RoadBlockWeapon::WatchRacer(int32_t c, float dt)
{
    const Competitor* r = Present(module, c);
    if (r == nullptr || r->type == kCompetitorRemotePlayer || r->isCop != 0 || r->car == -1)
        return;
    bool contact = false;
    bool missedNear = false;
    if (r->type == kCompetitorAI)
    {
        // With the barrier's cars live and the AI's car physical, real contacts decide. Otherwise
        // the outcome is drawn at random.
        if (AreCarsLive() && PursuitWorld::ReadCar(r->car).physical != 0)
            contact = HasCarContact(c);
        else
        {
            const bool rolled = RollAIHit(c, contact, false);
            // A draw that did not hit counts as getting through right away, without waiting for
            // the car to cross the line.
            missedNear = rolled && !contact;
        }
    }
    else if (r->type == kCompetitorLocalPlayer)
        contact = HasCarContact(c);
    AnyHit = uint8_t(AnyHit | (contact ? 1 : 0));
    TickEffect(c, dt);
    const int32_t local = LocalCompetitor(module);
    if (Hit[c] == 0 && GotThrough[c] == 0)
    {
        Hit[c] = contact ? 1 : 0;
        if (Hit[c] != 0)
        {
            AnyHit = 1;
            ReportHit(true, c);
            // The hit sequence replaces a running one only, and only for the local competitor.
            if (FeedbackSequences::IsWeaponSequenceRunning(module, int32_t(sequence)) && c == local)
                StartEffectSequence(kHitSequence, false);
        }
    }
    // Hit is tested again because the block above may just have set it; a hit in this update rules
    // out a miss.
    if (Hit[c] == 0 && GotThrough[c] == 0)
    {
        // HasGotThrough stands first so that its sampling runs in any case, and the approach it
        // notes feeds the warning below.
        GotThrough[c] = HasGotThrough(c) || missedNear ? 1 : 0;
        if (GotThrough[c] != 0)
        {
            ReportHit(false, c);
            // Applies to whichever racer got through, not just the local one.
            if (sequence != 0)
                FeedbackSequences::StopWeaponSequence(module, int32_t(sequence));
            sequence = 0;
            sequenceDetached = 0;
        }
    }
    // Judged once, in the first update after the local racer came near. WarningDone is set even
    // when speed, heading or road kind did not qualify, so speeding up later brings no warning.
    if (Approached[c] != 0 && WarningDone == 0 && c == local)
    {
        const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
        const bool onRoad = r->road != -1 && world.roadKind != nullptr && world.roadKind(r->road) == 0;
        const Vector4 forward = CarFactsOf(module, c).transform.rows[2];
        if (CarSpeedMph(module, c) > kWarningSpeedMph && Dot3Of(forward, direction) > kWarningCosine && onRoad)
            StartEffectSequence(kWarningSequence, false);
        WarningDone = 1;
    }
}

void RoadBlockWeapon::ShowOnMap()
{
    const int32_t local = LocalCompetitor(module);
    // A local cop sees the barrier at once, a local racer only with a live jammer. The flag is
    // latched, so the icons stay after that jammer ends.
    if (local != -1 &&
        (IsCop(module, local) || (manager != nullptr && manager->GetLiveCountOf(uint32_t(local), kJammerType) != 0)))
        ShownOnMap = 1;
    // A handle other than 0 means the icons were already added.
    if (ShownOnMap == 0 || RoadBlockIcon != 0 || RangeIcon != 0)
        return;
    // Measured from +z and negated: a direction of (0, 0, 1) gives 0 and (1, 0, 0) gives minus a
    // quarter turn.
    const float heading = -std::atan2(direction.x, direction.z);
    GetUIRoadMapData().AddIcon(RoadBlockIcon, kIconGroup, kIconName, "", position, heading, true);
    GetUIRoadMapData().AddIcon(RangeIcon, kIconGroup, kRangeIconName, "", position, heading, true);
}

// Keeps the barrier up while somebody is close to it, and otherwise starts its end.
void RoadBlockWeapon::HoldWhileOccupied()
{
    const int32_t self = int32_t(owner);
    if (!IsHere(module, self))
    {
        // For an owner elsewhere the lifetime is refilled on every update, so the barrier does not
        // time out on this machine.
        lifetime = kHoldSeconds;
        return;
    }
    // Nothing to decide until the last kHoldSeconds, and nothing more once the end was announced.
    if (lifetime > kHoldSeconds || Finished != 0)
        return;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        // Cops count here as well as racers; an eliminated competitor does not hold the barrier.
        if (Present(module, c) == nullptr || CarOf(module, c) == -1 || IsEliminated(module, c))
            continue;
        if (DistanceSquaredOf(CarPosition(module, c), position) < kHoldRadius * kHoldRadius)
        {
            lifetime = kHoldSeconds;
            return;
        }
    }
    // Nobody is near: the end is set a little ahead of now, and the remaining lifetime runs out
    // undisturbed because Finished stops further refills.
    Finish(PursuitWorld::SimulationTimeUs() + kEndDelayUs, false);
}

// Sends the end to the recipients first and then tells the local manager. Finished is set even
// without a manager, so that Release does not announce the end a second time.
void RoadBlockWeapon::Finish(int64_t endTimeUs, bool immediate)
{
    KillRoadBlockMessage m;
    // All eight low bits set.
    m.recipientMask = 0xFF;
    m.time = endTimeUs;
    SendGameLogicMessage(m);
    if (RoadblockManager* roadblocks = Manager())
    {
        roadblocks->SetEndTime(endTimeUs, immediate);
        roadblocks->OnRoadblockEnded(PlacementRecord);
    }
    Finished = 1;
}

// Works in two phases: first it remembers which side the car came from, then it adds up the time
// spent off that side. True once that time exceeds kThroughSeconds.
bool RoadBlockWeapon::HasGotThrough(int32_t c)
{
    const PursuitWorld::CarFacts car = CarFactsOf(module, c);
    if (Present(module, c) == nullptr || car.active == 0 || car.physical == 0)
        return false;
    const Vector4& at = car.transform.rows[3];
    if (Sampled[c] == 0)
    {
        const float d2 = DistanceSquaredOf(at, position);
        // The height limit keeps a car on a road above or below the barrier from being sampled.
        if (d2 < kSampleDistanceSquared && std::fabs(at.y - position.y) < kSampleHeight)
        {
            Sampled[c] = 1;
            SideSign[c] = SideOf(at);
        }
        // Noted separately from the side sample, and only until that sample exists.
        if (Approached[c] == 0 && d2 < kApproachDistanceSquared)
            Approached[c] = 1;
        return false;
    }
    if (Sign(SideOf(at)) != Sign(SideSign[c]))
        TimeBeyond[c] += PursuitWorld::FrameSeconds();
    return TimeBeyond[c] > kThroughSeconds;
}

// Returns whether a draw took place; hitOut carries its result. WatchRacer latches either outcome,
// so each racer is drawn for once.
bool RoadBlockWeapon::RollAIHit(int32_t c, bool& hitOut, bool force)
{
    hitOut = false;
    if (Hit[c] != 0 || GotThrough[c] != 0)
        return false;
    const Vector4 at = CarPosition(module, c);
    if (DistanceSquaredOf(at, position) >= kRollDistanceSquared)
        return false;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    const Competitor* r = Present(module, c);
    // Without an AI driver or the link the chance is 0 and only force can produce a hit.
    const float chance =
        r != nullptr && r->aiDriver >= 0 && world.roadblockHitChance != nullptr ? world.roadblockHitChance(r->aiDriver) : 0.0f;
    // The chance is in percent: at 30, a draw of 0.2 becomes 20 and hits, while 0.5 becomes 50 and
    // misses. The draw is used up even when force is set.
    hitOut = chance > Draw() * 100.0f || force;
    if (hitOut)
    {
        ApplyEffect(c);
        // Only the first simulated crash moves the barrier's cars and is passed to the manager;
        // later ones just apply the effect to their racer.
        if (AICrashReported == 0)
        {
            SelectKnockedCars(c);
            if (RoadblockManager* roadblocks = Manager())
                roadblocks->OnRoadblockCrash(PlacementRecord, Centre, at);
            AICrashReported = 1;
        }
    }
    return true;
}

// Asks for a single car, since one is enough to answer.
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
    // Also bounded by the array's size, whatever count the link returns.
    for (uint32_t i = 0; i < n && i < kMostTrafficCars; ++i)
        if (c >= 0 && c < int32_t(kCompetitors) && cars[i].contacts[c] != 0)
            return true;
    return false;
}

void RoadBlockWeapon::ApplyEffect(int32_t c)
{
    if (Competitor* r = module != nullptr ? module->competitors.GetActive(c) : nullptr)
        r->weaponEffects[0] = 1;
    // Set even without an active competitor, so the timer and the flag stay in step for
    // TickEffect.
    EffectTimer[c] = kEffectSeconds;
    EffectSet[c] = 1;
}

void RoadBlockWeapon::TickEffect(int32_t c, float dt)
{
    // Clamped at 0, which the test below then recognises. EffectSet makes the clearing happen once
    // and leaves racers alone whom this weapon did not affect.
    EffectTimer[c] = std::fmax(0.0f, EffectTimer[c] - dt);
    if (EffectSet[c] != 0 && std::fabs(EffectTimer[c]) < kEffectEpsilon)
    {
        if (Competitor* r = module != nullptr ? module->competitors.GetActive(c) : nullptr)
            r->weaponEffects[0] = 0;
        EffectSet[c] = 0;
    }
}

// Collects cars up to the array's limit, then drops the one farthest from the crashing car until
// kKeptKnockedCars remain.
void RoadBlockWeapon::SelectKnockedCars(int32_t c)
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    WeaponClassWorld::RoadblockCar cars[kMostTrafficCars];
    const uint32_t n = world.roadblockCars != nullptr ? world.roadblockCars(cars, kMostTrafficCars) : 0;
    const PursuitWorld::CarFacts car = CarFactsOf(module, c);
    Vector4 places[kMostKnockedCars];
    for (uint32_t i = 0; i < n && i < kMostTrafficCars && KnockedCarCount < kMostKnockedCars; ++i)
    {
        // Places shares its indices with KnockedCars. That relies on the count being 0 on entry,
        // which holds because AICrashReported lets this run once per Init.
        places[KnockedCarCount] = cars[i].position;
        // The car starts in state 0, with the forward axis of the crashing car as its push
        // direction.
        KnockedCars[KnockedCarCount++] = {0, cars[i].vehicle, car.transform.rows[2]};
    }
    const Vector4& at = car.transform.rows[3];
    while (KnockedCarCount > kKeptKnockedCars)
    {
        uint32_t far = 0;
        for (uint32_t i = 1; i < KnockedCarCount; ++i)
            if (DistanceSquaredOf(places[i], at) > DistanceSquaredOf(places[far], at))
                far = i;
        // Both arrays close the gap together, so that an index keeps meaning the same car in each.
        for (uint32_t i = far; i + 1 < KnockedCarCount; ++i)
        {
            KnockedCars[i] = KnockedCars[i + 1];
            places[i] = places[i + 1];
        }
        KnockedCars[--KnockedCarCount] = KnockedCar{};
    }
}

// Each car alternates between states 0 and 1 until it reads as knocked, is then pushed once and
// rests in state 2.
void RoadBlockWeapon::UpdateKnockedCars()
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    for (uint32_t i = 0; i < KnockedCarCount; ++i)
    {
        KnockedCar& k = KnockedCars[i];
        WeaponClassWorld::RoadblockCar car;
        const bool known = world.roadblockCar != nullptr && world.roadblockCar(k.vehicle, car);
        const bool isKnocked = known && car.knocked != 0;
        if (k.state == 0)
        {
            // The release is asked for only if the car is known and not knocked yet; the state
            // advances either way.
            if (!isKnocked && known && world.releaseTrafficCar != nullptr)
                world.releaseTrafficCar(car.vehicleId);
            k.state = 1;
        }
        else if (k.state == 1)
        {
            if (!isKnocked)
            {
                // Not knocked yet: go back and ask again in the next update.
                k.state = 0;
                continue;
            }
            // A draw of 0 gives +45 degrees, 0.5 gives 0 and 1 gives -45, so the cars scatter
            // around the crash direction.
            const float angle = (45.0f - 90.0f * Draw()) * kRadiansPerDegree;
            const float s = std::sin(angle), co = std::cos(angle);
            const Vector4 d = k.direction;
            // Turns about the up axis, keeping y and w: (0, 0, 1) at +45 degrees becomes about
            // (0.71, 0, 0.71).
            k.direction = {d.x * co + d.z * s, d.y, d.z * co - d.x * s, d.w};
            if (world.pushVehicle != nullptr)
                world.pushVehicle(k.direction, kKnockStrength, car.vehicleId);
            k.state = 2;
        }
    }
}
