/*
 * Once per simulation frame this code rebuilds a shared picture of the local car's surroundings,
 * and it answers geometric queries between cars on demand. Update runs contacts, closest
 * competitors, local movement and statistics in that order, and statistics must follow movement
 * because it books the distance just measured. Competitor slots index the per-slot arrays, with
 * the car looked up through the slot's record. Offsets, distances and closest indices date from
 * the last Update, whereas the cone, wake and pair distance queries read car transforms when
 * called. Construct must come first, because the stored module and competitors pointers feed
 * nearly everything else.
 */
#include "gamelogic/facts/driving_facts_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "resource/binding/binding_manager.h"

namespace driving_facts_detail
{
using KoMathVPU::Vector4;

// Size of the stack buffers handed to the contact links; contacts beyond 64 for one car are not
// looked at.
constexpr uint32_t kContactCapacity = 64;
constexpr double kPi = 3.14159265358979323846;

// Subtracts w as well, so code that stores an offset writes its w as 0 explicitly instead of
// relying on both inputs having the same w.
Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The reciprocal square root of a squared length: the estimate refined by two Newton steps.
float RefinedReciprocalSqrt(float lengthSquared)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(lengthSquared)));
}

// The unit vector, or zero for a zero vector.
Vector4 Normalise3(const Vector4& v)
{
    const float l = std::sqrt(Dot3(v, v));
    // Written as a negated test so that a NaN length also yields the zero vector. A zero result
    // makes later dot products 0, which the callers read as neither ahead nor moving.
    if (!(l > 0.0f))
        return Vector4{};
    return Vector4{v.x / l, v.y / l, v.z / l, 0.0f};
}

float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}

Vector4 Splat(float v)
{
    return Vector4{v, v, v, v};
}

const DrivingFactsManager& Self(const void* object)
{
    return *static_cast<const DrivingFactsManager*>(object);
}

// Copies bytes, so the destination needs neither float type nor alignment. It returns true in
// every case: a getter without a rival or opponent delivers 0 and does not report failure.
bool WriteFloat(void* out, float v)
{
    std::memcpy(out, &v, sizeof v);
    return true;
}

bool OpponentBearingGetter(void* object, void* out, uint32_t)
{
    return WriteFloat(out, Self(object).GetOpponentBearing());
}

bool ClosestRivalBearingGetter(void* object, void* out, uint32_t)
{
    return WriteFloat(out, Self(object).GetClosestRivalBearing());
}

bool ClosestRivalDistanceGetter(void* object, void* out, uint32_t)
{
    return WriteFloat(out, Self(object).GetClosestRivalDistance());
}
} // namespace driving_facts_detail
using namespace driving_facts_detail;

// ---- Lifecycle -------------------------------------------------------------------------------

void DrivingFactsManager::Construct(GameLogicModuleData* owner)
{
    // Puts the frame state back to its start before publishing it. Clearing hasPreviousPosition
    // makes the first measured move 0 instead of a leap from a stale position.
    ManagerCallLog::Record("DrivingFacts", "Construct");
    module = owner;
    competitors = owner != nullptr ? &owner->competitors : nullptr;
    crashTimer = 0.0f;
    ClearContactFacts();
    hasPreviousPosition = 0;
    distanceMoved = 0.0f;
    wakeIncludesCops = 1;
    for (int32_t c = 0; c < kSlots; ++c)
        ClearSlot(c);
    RegisterBindings();
}

void DrivingFactsManager::RegisterBindings()
{
    // Without an owner there is no binding manager to register with; the object is then usable but
    // unpublished.
    if (module == nullptr)
        return;
    using T = DovBinding::EBindingValueType;
    DovBinding::BindingManager& b = module->bindingManager;
    b.RegisterType(kType, uint32_t(sizeof(DrivingFactsManager)), "Master of shared facts about driving");
    b.RegisterMethod(kType, "OpponentBearing", nullptr, OpponentBearingGetter, 1, T::Float, 1,
                     "Angle to the closest opponent (priority given to pursuers/pursuees)");
    b.RegisterMethod(kType, "ClosestRivalBearing", nullptr, ClosestRivalBearingGetter, 1, T::Float, 1,
                     "Angle to the closest rival");
    b.RegisterMethod(kType, "ClosestRivalDistance", nullptr, ClosestRivalDistanceGetter, 1, T::Float, 1,
                     "Distance to the closest rival");
    // Bound by its offset inside the object, so readers see the raw index, including -1 when there
    // is no rival. The three methods above go through getters because their values are computed.
    b.RegisterField(kType, "ClosestRival", nullptr, uint32_t(offsetof(DrivingFactsManager, closestRival)), 1, T::Int32,
                    0, "Competitor index of the closest rival");
    // Hands out this object's own address, so the manager must stay where it is until Release
    // withdraws the root.
    b.RegisterObject(kRootName, kType, this, "Data about the player's status in Pursuit mode");
}

void DrivingFactsManager::Release()
{
    ManagerCallLog::Record("DrivingFacts", "Release");
    ClearContactFacts();
    // Has to happen while module is still set, since the binding manager is reached through it;
    // the pointers are dropped afterwards.
    if (module != nullptr)
        module->bindingManager.UnregisterObject(kRootName);
    module = nullptr;
    competitors = nullptr;
}

void DrivingFactsManager::Update()
{
    ManagerCallLog::Record("DrivingFacts", "Update");
    // With the clock stopped, nothing is cleared or recomputed: the facts of the last running
    // frame stay readable, the crash timer holds, and no driving time is added.
    if (module == nullptr || !PursuitWorld::IsClockRunning())
        return;
    UpdateContacts();
    UpdateClosestCompetitors();
    UpdateLocalDistance();
    UpdateStatistics();
}

// ---- Helpers ---------------------------------------------------------------------------------

bool DrivingFactsManager::IsActiveWithCar(int32_t c, int32_t* car) const
{
    // The tests go from the record to its car index to the car's state, so ReadCar is never called
    // here with -1. The output is written only on success, which lets callers preset it to -1 and
    // later use that as a sign that no car was found.
    const Competitor* record = competitors != nullptr ? competitors->GetActive(c) : nullptr;
    if (record == nullptr || record->car == -1 || PursuitWorld::ReadCar(record->car).active == 0)
        return false;
    if (car != nullptr)
        *car = record->car;
    return true;
}

void DrivingFactsManager::ClearContactFacts()
{
    // The index is reset to 0, which is also a valid slot, so touchedCompetitorIndex means
    // something only while touchedCompetitor is 1.
    touchedCompetitor = 0;
    touchedNamesLocal = 0;
    touchedCompetitorIndex = 0;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        touchedTraffic[c] = 0;
        trafficTouched[c] = kNoTraffic;
    }
    localHitSide = otherHitSide = kNoSide;
}

void DrivingFactsManager::ClearSlot(int32_t c)
{
    offsets[c] = directions[c] = forwardAxes[c] = Vector4{};
    // An empty slot is infinitely far for practical purposes: FLT_MAX loses every nearest
    // comparison against a real distance.
    distances[c] = Splat(FLT_MAX);
}

Vector4 DrivingFactsManager::LocalForward() const
{
    int32_t car = -1;
    if (competitors == nullptr || !IsActiveWithCar(competitors->localIndex, &car))
        return Vector4{};
    return PursuitWorld::ReadCar(car).transform.rows[2];
}

// Zero falls to the left for x and to the rear for z, so a point exactly at the car's origin is
// rear left (3).
uint32_t DrivingFactsManager::HitSideOf(float x, float z)
{
    const bool front = z > 0.0f;
    if (front)
        return x <= 0.0f ? kFrontLeft : kFrontRight;
    return x <= 0.0f ? kRearLeft : kRearRight;
}

// ---- Contacts --------------------------------------------------------------------------------

namespace driving_facts_detail
{
// The point in the car's own frame (its transform's rows are orthonormal).
Vector4 IntoCarFrame(const KoMathVPU::Matrix44& transform, const Vector4& point)
{
    // Row 3 is the car's position; rows 0, 1 and 2 are its right, up and forward axes. For a car
    // at (0, 0, 5) facing +x, the point (1, 0, 4) differs by (1, 0, -1), which becomes x = 1, z =
    // 1: one metre right and one ahead.
    const Vector4 d = Sub(point, transform.rows[3]);
    return Vector4{Dot3(d, transform.rows[0]), Dot3(d, transform.rows[1]), Dot3(d, transform.rows[2]), 0.0f};
}
} // namespace driving_facts_detail
using namespace driving_facts_detail;

void DrivingFactsManager::UpdateContacts()
{
    ClearContactFacts();
    if (competitors == nullptr)
        return;
    const PursuitWorld::Links& links = PursuitWorld::GetLinks();
    const uint32_t firstTraffic = links.getFirstTrafficEntityId != nullptr ? links.getFirstTrafficEntityId() : kNoTraffic;
    // The subtraction is unsigned, so an id below the first traffic id wraps to a huge value and
    // fails the same single comparison that rejects ids past the end of the range.
    auto isTraffic = [&](uint32_t entity)
    { return firstTraffic != kNoTraffic && entity - firstTraffic < PursuitWorld::kTrafficEntityIds; };
    auto carOf = [&](uint32_t entity)
    { return links.activeCarOfEntity != nullptr ? links.activeCarOfEntity(entity) : -1; };

    PursuitWorld::EntityContact entityContacts[kContactCapacity];
    for (int32_t c = 0; c < kSlots && links.getEntityContacts != nullptr; ++c)
    {
        const Competitor* record = competitors->GetActive(c);
        // Remote players' cars are skipped, as are cars without a physical body. The car index is
        // checked before ReadCar uses it.
        if (record == nullptr || record->type == kCompetitorRemotePlayer || record->car == -1 ||
            PursuitWorld::ReadCar(record->car).physical == 0)
            continue;
        const uint32_t n = links.getEntityContacts(record->car, entityContacts, kContactCapacity);
        // The second bound protects the buffer if the link reports more contacts than it had room
        // to write.
        for (uint32_t i = 0; i < n && i < kContactCapacity; ++i)
        {
            const PursuitWorld::EntityContact& e = entityContacts[i];
            int32_t car = -1;
            uint32_t traffic = kNoTraffic;
            // Traffic may be on either side of the pair, and the other side must be an active race
            // car. The assignment inside the condition keeps that car for the owner lookup below;
            // traffic hitting traffic or scenery matches neither branch.
            if (isTraffic(e.entityB) && (car = carOf(e.entityA)) != -1)
                traffic = e.entityB;
            else if (isTraffic(e.entityA) && (car = carOf(e.entityB)) != -1)
                traffic = e.entityA;
            else
                continue;
            // The fact is booked to whichever competitor owns the car in the contact, not to the
            // slot whose list is being read. With several contacts in a frame, the last one read
            // decides trafficTouched.
            const int32_t owner = competitors->FindCompetitorByRaceCar(car);
            if (owner < 0 || owner >= kSlots)
                continue;
            touchedTraffic[owner] = 1;
            trafficTouched[owner] = traffic;
        }
    }

    const int32_t local = competitors->localIndex;
    int32_t localCar = -1;
    // The car lookup stands before the link test on purpose: it fills localCar even when no car
    // contact link is installed, and the crash check further down depends on that.
    if (IsActiveWithCar(local, &localCar) && links.getCarContacts != nullptr)
    {
        PursuitWorld::CarContact carContacts[kContactCapacity];
        const uint32_t n = links.getCarContacts(localCar, carContacts, kContactCapacity);
        const KoMathVPU::Matrix44 own = PursuitWorld::ReadCar(localCar).transform;
        for (uint32_t i = 0; i < n && i < kContactCapacity; ++i)
        {
            const PursuitWorld::CarContact& k = carContacts[i];
            // Cars that belong to no competitor are passed over. Each accepted contact overwrites
            // the previous one, so the index, flag and both hit sides describe the same, last
            // contact.
            const int32_t other = competitors->FindCompetitorByRaceCar(k.otherCar);
            if (other == -1)
                continue;
            touchedCompetitorIndex = uint32_t(other);
            touchedNamesLocal = k.thirdCar == localCar ? 1 : 0;
            touchedCompetitor = 1;
            // Each contact point is taken into the frame of the car it lies on, because the sides
            // are relative to that car's own nose.
            const Vector4 onLocal = IntoCarFrame(own, k.pointOnOwn);
            const Vector4 onOther = IntoCarFrame(PursuitWorld::ReadCar(k.otherCar).transform, k.pointOnOther);
            localHitSide = HitSideOf(onLocal.x, onLocal.z);
            otherHitSide = HitSideOf(onOther.x, onOther.z);
        }
    }

    // Setting the timer every frame the bit is set means the countdown only really begins once the
    // bit clears.
    if (localCar != -1 && links.isCrashBitSet != nullptr && links.isCrashBitSet(localCar))
        crashTimer = kCrashSeconds;
    // Runs in the same frame as the reset above, so with a frame of 0.5 s a fresh crash already
    // reads 1.5, not 2. The lower bound keeps a long frame from driving it negative.
    if (crashTimer > 0.0f)
        crashTimer = std::max(0.0f, crashTimer - PursuitWorld::FrameSeconds());
}

// ---- Closest competitors ---------------------------------------------------------------------

void DrivingFactsManager::UpdateClosestCompetitors()
{
    // Reset before the early return, so that losing the local car leaves every index at -1 instead
    // of last frame's winner.
    closestAhead = mostVisibleRival = closestCopAhead = closestRacerAhead = -1;
    closestRival = closestCop = closestRacer = -1;
    const int32_t local = competitors != nullptr ? competitors->localIndex : -1;
    int32_t localCar = -1;
    if (local == -1 || !IsActiveWithCar(local, &localCar))
    {
        for (int32_t c = 0; c < kSlots; ++c)
            ClearSlot(c);
        return;
    }
    const KoMathVPU::Matrix44 own = PursuitWorld::ReadCar(localCar).transform;
    const Vector4 position = own.rows[3];
    const Vector4 forward = own.rows[2];
    float bestCop = FLT_MAX, bestRacer = FLT_MAX, bestCopAhead = FLT_MAX, bestRacerAhead = FLT_MAX;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        int32_t car = -1;
        if (c == local || !IsActiveWithCar(c, &car))
        {
            ClearSlot(c);
            continue;
        }
        const KoMathVPU::Matrix44 theirs = PursuitWorld::ReadCar(car).transform;
        forwardAxes[c] = theirs.rows[2];
        const Vector4 offset = Sub(theirs.rows[3], position);
        offsets[c] = Vector4{offset.x, offset.y, offset.z, 0.0f};
        const float l2 = Dot3(offset, offset);
        float distance = 0.0f;
        // Guards the reciprocal root against a zero length. The distance is then obtained as l2 /
        // sqrt(l2), sharing one root between direction and distance.
        if (l2 > 0.0f)
        {
            const float r = RefinedReciprocalSqrt(l2);
            directions[c] = Vector4{offset.x * r, offset.y * r, offset.z * r, 0.0f};
            distance = l2 * r;
        }
        else
            // At the same place there is no direction to speak of.
            directions[c] = Vector4{};
        distances[c] = Splat(distance);
        const bool cop = competitors->records[c].isCop != 0;
        // A cosine of at least 0.8 is a cone of about 36.9 degrees either side of the nose: 36
        // degrees counts (0.809), 37 does not (0.799). A car at the same spot has a zero
        // direction, giving 0, so it is never ahead.
        const bool ahead = Dot3(forward, directions[c]) >= kAheadCosine;
        // The strict comparison gives ties to the lower slot, the opposite of GetOpponentBearing.
        // The four searches run side by side because the nearest cop overall need not be the
        // nearest one ahead.
        if (cop && distance < bestCop)
        {
            bestCop = distance;
            closestCop = c;
        }
        if (!cop && distance < bestRacer)
        {
            bestRacer = distance;
            closestRacer = c;
        }
        if (ahead && cop && distance < bestCopAhead)
        {
            bestCopAhead = distance;
            closestCopAhead = c;
        }
        if (ahead && !cop && distance < bestRacerAhead)
        {
            bestRacerAhead = distance;
            closestRacerAhead = c;
        }
    }
    // A tie goes to the racer. If nobody is ahead both distances are still FLT_MAX and the racer
    // index, -1, is taken.
    closestAhead = bestRacerAhead > bestCopAhead ? closestCopAhead : closestRacerAhead;
    // Rivals are the other side: racers for a local cop, cops for a local racer.
    if (competitors->records[local].isCop != 0)
    {
        closestRival = closestRacer;
        mostVisibleRival = closestRacerAhead;
    }
    else
    {
        closestRival = closestCop;
        mostVisibleRival = closestCopAhead;
    }
}

float DrivingFactsManager::GetRelativeAngle(int32_t c) const
{
    if (c < 0 || c >= kSlots)
        return 0.0f;
    const Vector4& d = offsets[c];
    const Vector4 f = LocalForward();
    // Angles are measured in the x-z plane, growing from +x towards +z. Facing +x (0) with a
    // competitor towards +z (pi/2) gives +pi/2. The offset is from the last Update, while the
    // heading is read now.
    double angle = std::atan2(double(d.z), double(d.x)) - std::atan2(double(f.z), double(f.x));
    // Each atan2 lies within -pi..pi, so their difference is at most 2 pi either way and a single
    // correction brings it back into range.
    if (angle > kPi)
        angle -= 2.0 * kPi;
    if (angle < -kPi)
        angle += 2.0 * kPi;
    return float(angle);
}

float DrivingFactsManager::GetOpponentBearing() const
{
    if (competitors == nullptr || module == nullptr)
        return 0.0f;
    const int32_t local = competitors->localIndex;
    const Competitor* me = competitors->GetActive(local);
    if (me == nullptr)
        return 0.0f;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    const PursuitManager* pursuit = module->modes.pursuitManager;
    const PursuitRecord* record = pursuit != nullptr ? pursuit->GetLocalRecord() : nullptr;
    int32_t best = -1;
    float bestDistance = FLT_MAX;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        // Leaves out the local slot, cars that are not active, hidden competitors and those on the
        // local competitor's own side.
        if (c == local || !IsActiveWithCar(c) || (status != nullptr && status->IsHidden(c)) ||
            (competitors->records[c].isCop != 0) == (me->isCop != 0))
            continue;
        // While the local competitor has a pursuit record, only its targets and pursuers remain
        // eligible, even if another opponent is nearer. Without a record every opponent left by
        // the test above competes.
        if (record != nullptr && !record->HasTarget(c) && !record->HasPursuer(c))
            continue;
        // Ties go to the later slot.
        if (distances[c].x <= bestDistance)
        {
            bestDistance = distances[c].x;
            best = c;
        }
    }
    // Zero means both dead ahead and no opponent, so callers cannot tell the two apart from this
    // value.
    return best != -1 ? GetRelativeAngle(best) : 0.0f;
}

float DrivingFactsManager::GetClosestRivalDistance() const
{
    return closestRival >= 0 && closestRival < kSlots ? distances[closestRival].x : 0.0f;
}

// ---- Local distance and statistics -----------------------------------------------------------

void DrivingFactsManager::UpdateLocalDistance()
{
    const Competitor* local = competitors != nullptr ? competitors->GetLocalCompetitor() : nullptr;
    const PursuitWorld::CarFacts car = local != nullptr && local->car != -1 ? PursuitWorld::ReadCar(local->car)
                                                                            : PursuitWorld::CarFacts{};
    // Without a usable body the old position is forgotten, so that a car coming back elsewhere is
    // not credited with the gap.
    if (car.loaded == 0 || car.active == 0 || car.physical == 0)
    {
        distanceMoved = 0.0f;
        hasPreviousPosition = 0;
        return;
    }
    const Vector4 position = car.transform.rows[3];
    distanceMoved = hasPreviousPosition != 0 ? Length3(Sub(position, previousPosition)) : 0.0f;
    // At a sixtieth of a second the limit is about 3.725 m. A longer move counts as 0, but the new
    // position is still stored below, so the next frame measures from the landing place.
    if (distanceMoved > kJumpSpeed * PursuitWorld::FrameSeconds())
        distanceMoved = 0.0f;
    previousPosition = position;
    hasPreviousPosition = 1;
}

void DrivingFactsManager::UpdateStatistics()
{
    if (module != nullptr)
    {
        // The event's record: the distance and time driven (its time stops at 99 minutes).
        VantixStats& stats = module->saveGameOnline.report.stats;
        stats.AddDistance(distanceMoved);
        const int64_t micros = PursuitWorld::FrameMicroseconds();
        // The value is cast to unsigned, where a negative duration would turn into an enormous
        // one.
        if (micros > 0)
            stats.AddTime(uint64_t(micros));
    }
}

// ---- Queries ---------------------------------------------------------------------------------

Vector4 DrivingFactsManager::GetCompetitorDistance(int32_t a, int32_t b) const
{
    int32_t carA = -1, carB = -1;
    // Uses current positions rather than the stored distances, and so works for any pair, not just
    // pairs with the local car. Real distances are never negative, which keeps -1 distinct.
    if (!IsActiveWithCar(a, &carA) || !IsActiveWithCar(b, &carB))
        return Splat(-1.0f);
    return Splat(Length3(Sub(PursuitWorld::ReadCar(carA).transform.rows[3], PursuitWorld::ReadCar(carB).transform.rows[3])));
}

bool DrivingFactsManager::IsTargetInCone(int32_t shooter, int32_t target, float maxDegrees, float maxDistance,
                                         float forwardOffset) const
{
    int32_t shooterCar = -1, targetCar = -1;
    if (!IsActiveWithCar(shooter, &shooterCar) || !IsActiveWithCar(target, &targetCar))
        return false;
    const KoMathVPU::Matrix44 s = PursuitWorld::ReadCar(shooterCar).transform;
    // The cone's tip is moved along the shooter's forward axis, so both angle and distance are
    // measured from there, and a car the tip has passed counts as behind.
    const Vector4 origin{s.rows[3].x + s.rows[2].x * forwardOffset, s.rows[3].y + s.rows[2].y * forwardOffset,
                         s.rows[3].z + s.rows[2].z * forwardOffset, 1.0f};
    const Vector4 dir = Sub(PursuitWorld::ReadCar(targetCar).transform.rows[3], origin);
    const float distance = Length3(dir);
    const float facing = Dot3(dir, s.rows[2]);
    // Rounding can push the dot product of two unit vectors just past 1, for which acos gives NaN;
    // the clamp prevents that.
    const float cosine = std::clamp(Dot3(Normalise3(s.rows[2]), Normalise3(dir)), -1.0f, 1.0f);
    const float angle = std::acos(cosine) * kDegreesPerRadian;
    // maxDegrees is measured from the axis, so the whole cone is twice as wide. All three bounds
    // are strict: a target exactly at the angle or distance limit is out.
    return facing > 0.0f && maxDegrees > angle && maxDistance > distance;
}

int32_t DrivingFactsManager::FindTargetInCone(int32_t shooter, float maxDegrees, float maxDistance,
                                              float forwardOffset) const
{
    int32_t shooterCar = -1;
    if (competitors == nullptr || !IsActiveWithCar(shooter, &shooterCar))
        return -1;
    const KoMathVPU::Matrix44 s = PursuitWorld::ReadCar(shooterCar).transform;
    const Vector4 origin{s.rows[3].x + s.rows[2].x * forwardOffset, s.rows[3].y + s.rows[2].y * forwardOffset,
                         s.rows[3].z + s.rows[2].z * forwardOffset, 1.0f};
    const Competitor& me = competitors->records[shooter];
    float best = FLT_MAX;
    int32_t result = -1;
    for (int32_t j = 0; j < kSlots; ++j)
    {
        int32_t car = -1;
        if (j == shooter || !IsActiveWithCar(j, &car))
            continue;
        const Competitor& them = competitors->records[j];
        // Two AI drivers on the same side do not pick each other. If either one is a player the
        // pair is allowed, whatever the sides; IsTargetInCone has no such rule.
        if (me.type == kCompetitorAI && them.type == kCompetitorAI && me.isCop == them.isCop)
            continue;
        const Vector4 dir = Sub(PursuitWorld::ReadCar(car).transform.rows[3], origin);
        const float distance = Length3(dir);
        const float facing = Dot3(dir, s.rows[2]);
        const float cosine = std::clamp(Dot3(Normalise3(s.rows[2]), Normalise3(dir)), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * kDegreesPerRadian;
        // Same test as IsTargetInCone plus the nearest-so-far bound, which is strict, so equal
        // distances keep the lower slot.
        if (facing > 0.0f && maxDegrees > angle && best > distance && maxDistance > distance)
        {
            best = distance;
            result = j;
        }
    }
    return result;
}

int32_t DrivingFactsManager::GetRecentCollider(int32_t c, float seconds) const
{
    int32_t car = -1;
    const Competitor* record = competitors != nullptr ? competitors->GetActive(c) : nullptr;
    // Asks for an active competitor with a car index, but not for that car to be active, unlike
    // the other queries.
    if (record == nullptr || (car = record->car) == -1)
        return -1;
    const PursuitWorld::Links& links = PursuitWorld::GetLinks();
    int32_t other = -1;
    int64_t when = 0;
    if (links.getLastCollision == nullptr || !links.getLastCollision(car, other, when))
        return -1;
    // Both times are in microseconds; the subtraction is done in 64-bit integers before converting
    // to seconds, so no precision is lost on large clock values.
    const double elapsed = double(PursuitWorld::SimulationTimeUs() - when) / 1000000.0;
    // The limit is inclusive, so a collision exactly `seconds` ago still counts, and a NaN limit
    // rejects it.
    if (!(double(seconds) >= elapsed))
        return -1;
    return competitors->FindCompetitorByRaceCar(other);
}

float DrivingFactsManager::GetWakeFactor(int32_t c) const
{
    int32_t car = -1;
    if (competitors == nullptr || !IsActiveWithCar(c, &car))
        return 0.0f;
    float m = 0.0f;
    // The flag concerns who receives the wake: when it is clear a cop gets none, but cops' cars
    // still count as sources for racers.
    if (wakeIncludesCops != 0 || competitors->records[c].isCop == 0)
    {
        const Vector4 here = PursuitWorld::ReadCar(car).transform.rows[3];
        for (int32_t j = 0; j < kSlots; ++j)
        {
            int32_t other = -1;
            if (j == c || !IsActiveWithCar(j, &other))
                continue;
            const PursuitWorld::CarFacts them = PursuitWorld::ReadCar(other);
            const Vector4 toThem = Sub(them.transform.rows[3], here);
            if (!(Length3(toThem) < kWakeRange))
                continue;
            // Compares the other car's direction of travel with the direction towards it, so only
            // cars moving away contribute. Speed does not matter beyond being non-zero, nor does
            // the receiver's own heading or speed.
            m = std::max(m, Dot3(Normalise3(them.velocity), Normalise3(toThem)));
        }
        m = std::clamp(m, 0.0f, 1.0f);
    }
    // Maps the cosine range 0.95..1 onto 0..1: 0.975 gives about 0.5, and anything below 0.95
    // (some 18 degrees off the line) goes negative and is clamped to 0.
    return std::clamp((m - kWakeThreshold) * kWakeScale, 0.0f, 1.0f);
}
