/*
 * Loads the road network, finds which road each non-remote competitor is driving on, and publishes
 * the local competitor's timed road to the UI bindings. Each frame a car's position is narrowed
 * from road bounds to lane bounds to one span of a lane's curve, and the result is kept per slot
 * for other systems to read. Road data is reached through a getter that returns null until the
 * whole block has passed a bounds check, so lookups find nothing before then. Construct must run
 * first, because it sets the module that the bindings and the frame update rely on.
 */
#include "gamelogic/roads/road_manager.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/memory/member_offset.h"
#include "core/text/language.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/roads/road_world.h"

using KoMathVPU::Vector4;

namespace road_manager_detail
{
float RmDot3(float ax, float ay, float az, float bx, float by, float bz)
{
    return ax * bx + ay * by + az * bz;
}

// Squared distance, which spares a root. The second argument is three consecutive floats, so
// callers may pass the address of a road point's x and rely on y and z following it.
float RmDistance2(const Vector4& p, const float c[3])
{
    const float dx = p.x - c[0], dy = p.y - c[1], dz = p.z - c[2];
    return dx * dx + dy * dy + dz * dz;
}

// The span's Hermite curve at t, the stored tangents unscaled; the derivative when asked.
void RmSpanCurve(const RoadPoint& a, const RoadPoint& b, float t, float out[3], float* tangent = nullptr)
{
    // The weights blend both end points and both end tangents. At t = 0.5 they are 0.5 and 0.5 for
    // the points, 0.125 and -0.125 for the tangents, so equal tangents cancel and the curve passes
    // through the middle of the chord.
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    out[0] = h00 * a.x + h01 * b.x + h10 * a.dx + h11 * b.dx;
    out[1] = h00 * a.y + h01 * b.y + h10 * a.dy + h11 * b.dy;
    out[2] = h00 * a.z + h01 * b.z + h10 * a.dz + h11 * b.dz;
    if (tangent == nullptr)
        return;
    // Derivatives of the four weights above by t; the result is a direction whose length is not
    // normalised.
    const float d00 = 6.0f * t2 - 6.0f * t;
    const float d01 = -6.0f * t2 + 6.0f * t;
    const float d10 = 3.0f * t2 - 4.0f * t + 1.0f;
    const float d11 = 3.0f * t2 - 2.0f * t;
    tangent[0] = d00 * a.x + d01 * b.x + d10 * a.dx + d11 * b.dx;
    tangent[1] = d00 * a.y + d01 * b.y + d10 * a.dy + d11 * b.dy;
    tangent[2] = d00 * a.z + d01 * b.z + d10 * a.dz + d11 * b.dz;
}

// [p, p + bytes) inside [base, base + size).
bool RmInside(uintptr_t base, uint64_t size, uintptr_t p, uint64_t bytes)
{
    // Written with subtractions so that no sum can wrap around. With size 100 and an offset of 90,
    // ten bytes remain, so a request for 20 fails.
    return p >= base && uint64_t(p - base) <= size && bytes <= size - uint64_t(p - base);
}

RoadManager& RmSelf(void* object)
{
    return *static_cast<RoadManager*>(object);
}

bool RmWriteCount(void* out, uint32_t n)
{
    // The bindings declare these values as Int32, so four signed bytes are copied into the untyped
    // output.
    const int32_t v = int32_t(n);
    std::memcpy(out, &v, sizeof v);
    return true;
}

bool ShortcutsFoundGetter(void* object, void* out, uint32_t)
{
    return RmWriteCount(out, RmSelf(object).CountShortcuts(true));
}

bool ShortcutsTotalGetter(void* object, void* out, uint32_t)
{
    return RmWriteCount(out, RmSelf(object).CountShortcuts(false));
}

// Both callers test the active field before they use the transform.
PursuitWorld::CarFacts RmReadCar(int32_t car)
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    return l.readCar != nullptr ? l.readCar(car) : PursuitWorld::CarFacts{};
}
} // namespace road_manager_detail
using namespace road_manager_detail;

// Checks that the arrays reached by the lookups lie inside the loaded block, so that they can be
// indexed by their counts. Checks go from the outside in: header, road and junction arrays, then
// each road's lanes and each lane's points, since an inner array may be read only once the outer
// one is known to fit.
bool IsRoadDataWhole(const RoadNetworkData* data, uint32_t bytes)
{
    if (data == nullptr || bytes < sizeof(RoadNetworkData))
        return false;
    const auto base = reinterpret_cast<uintptr_t>(data);
    if (data->roadCount < 0 || data->junctionCount < 0)
        return false;
    // The count is widened to 64 bits before the multiplication, so a large count cannot wrap to a
    // small size and pass.
    if (data->roadCount > 0 &&
        !RmInside(base, bytes, reinterpret_cast<uintptr_t>(data->roads.Get()), uint64_t(data->roadCount) * sizeof(RoadRecord)))
        return false;
    if (data->junctionCount > 0 && !RmInside(base, bytes, reinterpret_cast<uintptr_t>(data->junctions.Get()),
                                           uint64_t(data->junctionCount) * sizeof(RoadJunction)))
        return false;
    for (int32_t r = 0; r < data->roadCount; ++r)
    {
        const RoadRecord& road = data->roads.Get()[r];
        // A road without lanes passes with its lane pointer unchecked, so readers must test the
        // lane count before following that pointer.
        if (road.laneCount <= 0)
            continue;
        if (!RmInside(base, bytes, reinterpret_cast<uintptr_t>(road.lanes.Get()),
                    uint64_t(road.laneCount) * sizeof(RoadSegment)))
            return false;
        for (int32_t s = 0; s < road.laneCount; ++s)
        {
            const RoadSegment& segment = road.lanes.Get()[s];
            const int32_t points = int32_t(segment.pointCount);
            if (points > 0 && !RmInside(base, bytes, reinterpret_cast<uintptr_t>(segment.points.Get()),
                                      uint64_t(points) * sizeof(RoadPoint)))
                return false;
        }
    }
    return true;
}

// ---- Lifecycle -------------------------------------------------------------------------------

void RoadManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Roads", "Construct");
    module = owner;
    loadState = kNotStarted;
    for (CompetitorRoadState& s : roadStates)
        s = CompetitorRoadState{};
    Name = 0;
    Visible = 0;
    // Comes after the module is stored, because registration does nothing without one.
    RegisterBindings();
}

void RoadManager::RegisterBindings()
{
    if (module == nullptr)
        return;
    using T = DovBinding::EBindingValueType;
    DovBinding::BindingManager& b = module->bindingManager;
    b.RegisterType(kType, uint32_t(sizeof(RoadManager)), "Manager that handles the roads");
    // Fields are registered by their offset in the object, whereas the two counts below go through
    // getters that compute them on each read.
    b.RegisterField(kType, "Name", nullptr, uint32_t(MemberOffset(&RoadManager::Name)), 1, T::StringId, 0,
                    "StringId of the current road");
    b.RegisterField(kType, "Visible", nullptr, uint32_t(MemberOffset(&RoadManager::Visible)), 1, T::Bool, 0,
                    "Is the current road visible");
    b.RegisterMethod(kType, "ShortcutsFound", nullptr, ShortcutsFoundGetter, 1, T::Int32, 1,
                     "Number of shortcuts found.");
    b.RegisterMethod(kType, "ShortcutsTotal", nullptr, ShortcutsTotalGetter, 1, T::Int32, 1,
                     "Number of shortcuts found.");
    b.RegisterObject(kObjectName, kType, this, "Data about the current road");
}

// Polled until it returns true. The first call builds and submits a single request for road data
// and speech, and later calls only check whether it is still pending.
bool RoadManager::Load()
{
    ManagerCallLog::Record("Roads", "IsReady");
    switch (loadState)
    {
    case kNotStarted:
    {
        const RoadWorld::Links& l = RoadWorld::GetLinks();
        request.ResetAndAddByName(kBundle, kRoadDataCategory, kResourceName, kRoadDataCategory, nullptr, &roadData, 0);
        request.loadList.AddTableToLast(kSpeechCategory, false);
        uint32_t id = 0;
        // A speech entry whose id cannot be resolved is left out of the request, and the rest
        // still loads.
        if (l.speechId != nullptr && l.speechId(kTimedSpeechEntry, id))
            request.AddResourceToLast(id, kSpeechIdHigh, kSpeechType, &timedRoadSpeech);
        if (l.speechId != nullptr && l.speechId(kShortcutSpeechEntry, id))
            request.AddResourceToLast(id, kSpeechIdHigh, kSpeechType, &shortcutSpeech);
        const uint32_t language = l.language != nullptr ? l.language() : 0;
        request.AddInFolder(LanguageCodeText(language), kSpeechBundle, kSpeechCategory, 0, 0, 0, nullptr, nullptr, 0);
        request.Submit();
        loadState = kLoading;
        // The state is checked in the same call, so a request that is already finished needs no
        // second poll.
        [[fallthrough]];
    }
    case kLoading:
        if (Contract::IsPending(request.state))
            return false;
        // Tests only that the request is no longer pending. Whether the road data is present and
        // usable is decided later, in GetRoadData.
        loadState = kLoaded;
        return true;
    case kLoaded:
        return true;
    default:
        return false;
    }
}

// ---- The frame -------------------------------------------------------------------------------

void RoadManager::Update()
{
    ManagerCallLog::Record("Roads", "Update");
    if (module == nullptr)
        return;
    CompetitorsManager& competitors = module->competitors;
    for (int32_t i = 0; i < kSlots; ++i)
        if (competitors.GetActive(i) != nullptr && !competitors.IsRemote(i))
            UpdateCompetitor(i);
    // Cleared before the early return, so the name disappears when the local competitor does.
    Name = 0;
    Visible = 0;
    const int32_t local = competitors.localIndex;
    if (local < 0 || local >= kSlots || competitors.GetActive(local) == nullptr)
        return;
    // Uses the last valid road instead of the current one, so the name stays up while the car is
    // briefly off the road and changes only when another road is reached.
    const RoadRecord* road = GetRoad(roadStates[local].lastValidRoad);
    if (road != nullptr && (road->flags & RoadRecord::kTimed) != 0)
    {
        Name = road->property;
        Visible = 1;
    }
}

void RoadManager::UpdateCompetitor(int32_t slot)
{
    Competitor* c = module->competitors.GetActive(slot);
    // Leaving early keeps the slot's state from the last update, including its previous values.
    if (c == nullptr || c->car == -1)
        return;
    const PursuitWorld::CarFacts car = RmReadCar(c->car);
    if (car.active == 0)
        return;
    CompetitorRoadState& s = roadStates[slot];
    // The old road and segment must be saved first, because the search below overwrites the
    // current segment and point, setting them to -1 when nothing matches.
    s.previousRoad = s.currentRoad;
    s.previousSegment = s.currentSegment;
    const int32_t r = FindRoad(car.transform.rows[3], &s.currentSegment, &s.currentPoint);
    s.previousLastValidRoad = s.lastValidRoad;
    s.currentRoad = r;
    // Leaving the road does not clear this value. Going from road 4 to open ground gives a current
    // road of -1 and a last valid road of 4.
    if (r != -1)
        s.lastValidRoad = r;
    // The competitor is told only about changes, and -1 is passed on when the car leaves the road.
    if (s.previousRoad != r)
        c->SetRoad(r);
}

// ---- Lookups ---------------------------------------------------------------------------------

const RoadNetworkData* RoadManager::GetRoadData() const
{
    // An override takes precedence over the loaded resource, and its size must come from the
    // matching field below.
    const void* data = dataOverride != nullptr ? static_cast<const void*>(dataOverride) : roadData.GetData();
    if (data == nullptr)
        return nullptr;
    // The check walks every lane, so its verdict is kept and repeated only when the data address
    // changes. A block that failed keeps giving null without another walk.
    if (data != m_checked)
    {
        const uint32_t bytes = dataOverride != nullptr ? dataOverrideBytes : roadData.GetBytes();
        m_checkedWhole = IsRoadDataWhole(static_cast<const RoadNetworkData*>(data), bytes);
        m_checked = data;
    }
    return m_checkedWhole ? static_cast<const RoadNetworkData*>(data) : nullptr;
}

int32_t RoadManager::GetRoadCount() const
{
    // Gives 0 for missing or rejected data too, which lets loops over this count use the road data
    // without their own null test.
    const RoadNetworkData* data = GetRoadData();
    return data != nullptr && data->roadCount > 0 ? data->roadCount : 0;
}

const RoadRecord* RoadManager::GetRoad(int32_t index) const
{
    // Accepts any index, so callers may pass the -1 stored for no road and get null.
    return index >= 0 && index < GetRoadCount() ? &GetRoadData()->roads.Get()[index] : nullptr;
}

const RoadSegment* RoadManager::FindSegmentById(uint32_t id, const RoadRecord** road) const
{
    if (road != nullptr)
        *road = nullptr;
    const RoadNetworkData* data = GetRoadData();
    return data != nullptr ? data->FindLane(id, road) : nullptr;
}

const RoadJunction* RoadManager::FindJunctionById(int32_t id) const
{
    const RoadNetworkData* data = GetRoadData();
    return data != nullptr ? data->FindJunction(id) : nullptr;
}

// Returns the first match in data order, not the nearest road, so where roads overlap the lower
// index wins. Segment and point are optional outputs, and both are -1 when the result is -1.
int32_t RoadManager::FindRoad(const Vector4& position, int32_t* segment, int32_t* point) const
{
    if (segment != nullptr)
        *segment = -1;
    if (point != nullptr)
        *point = -1;
    const int32_t roads = GetRoadCount();
    for (int32_t r = 0; r < roads; ++r)
    {
        const RoadRecord& road = GetRoadData()->roads.Get()[r];
        // Bounds cover only x and z, so a bridge and the road below it can both pass; height is
        // judged later, in the span test. The lane count must be tested before the lanes are read.
        if (!road.bounds.Contains(position.x, position.z) || road.laneCount <= 0)
            continue;
        for (int32_t s = 0; s < road.laneCount; ++s)
        {
            const RoadSegment& lane = road.lanes.Get()[s];
            if (!lane.bounds.Contains(position.x, position.z))
                continue;
            const int32_t p = FindPointInSegment(position, lane);
            if (p == -1)
                continue;
            if (segment != nullptr)
                *segment = s;
            if (point != nullptr)
                *point = p;
            return r;
        }
    }
    return -1;
}

// Returns the index of the first point of the span holding the position, or -1. The nearest point
// is found first, and then only the spans touching it are tested.
int32_t RoadManager::FindPointInSegment(const Vector4& position, const RoadSegment& segment)
{
    // A span needs two points: a shorter segment matches nothing.
    const int32_t n = int32_t(segment.pointCount);
    const RoadPoint* points = segment.Points();
    if (n < 2 || points == nullptr)
        return -1;
    int32_t nearest = 0;
    float best = RmDistance2(position, &points[0].x);
    for (int32_t i = 1; i < n; ++i)
    {
        const float d = RmDistance2(position, &points[i].x);
        if (d < best)
        {
            best = d;
            nearest = i;
        }
    }
    // Positive when the position lies ahead of the point in the direction of its tangent, negative
    // when it lies behind.
    auto along = [&](const RoadPoint& p)
    { return RmDot3(position.x - p.x, position.y - p.y, position.z - p.z, p.dx, p.dy, p.dz); };
    if (nearest == 0)
    {
        // Behind the first point or beyond the last, the position is off the end of the lane and
        // is refused, even if it is within the radius.
        if (along(points[0]) < 0.0f)
            return -1;
        return IsWithinSpan(position, segment, 0) ? 0 : -1;
    }
    if (nearest == n - 1)
    {
        if (along(points[n - 1]) > 0.0f)
            return -1;
        // The last point starts no span, so the one ending there is used: with 5 points, a nearest
        // point of 4 gives span 3.
        return IsWithinSpan(position, segment, n - 2) ? n - 2 : -1;
    }
    // An inner point touches two spans. The earlier one is tried first and wins where both would
    // accept.
    if (IsWithinSpan(position, segment, nearest - 1))
        return nearest - 1;
    return IsWithinSpan(position, segment, nearest) ? nearest : -1;
}

// Searches the curve by halving: each pass tests the middle of the range and then drops the half
// at the farther end. It succeeds as soon as a midpoint is close enough, without looking for the
// closest point.
bool RoadManager::IsWithinSpan(const Vector4& position, const RoadSegment& segment, int32_t span)
{
    const RoadPoint* points = segment.Points();
    if (points == nullptr || span < 0 || span + 1 >= int32_t(segment.pointCount))
        return false;
    const RoadPoint& a = points[span];
    const RoadPoint& b = points[span + 1];
    // The wider of the two end radii applies to the whole span: radii of 4 and 6 give 6 plus the
    // margin. It is squared to compare with squared distances.
    const float margin = (a.radius > b.radius ? a.radius : b.radius) + kRadiusMargin;
    const float bound = margin * margin;
    float c[3];
    float lo = 0.0f, hi = 1.0f;
    RmSpanCurve(a, b, 0.0f, c);
    float dLo = RmDistance2(position, c);
    RmSpanCurve(a, b, 1.0f, c);
    float dHi = RmDistance2(position, c);
    for (int32_t pass = 0; pass < kSpanPasses; ++pass)
    {
        const float tm = (lo + hi) * 0.5f;
        RmSpanCurve(a, b, tm, c);
        const float dm = RmDistance2(position, c);
        // Height has its own tolerance besides the distance, which keeps a car on one level from
        // matching a road above or below it.
        if (bound > dm && kHeightTolerance > std::fabs(position.y - c[1]))
            return true;
        // The farther end moves to the middle. With squared distances of 100 at the start and 400
        // at the end, the range becomes 0 to 0.5 and the next test is at 0.25. Equal distances
        // move the start.
        if (dHi > dLo)
        {
            // When the middle is hardly nearer or farther than the end it would replace, further
            // halving is taken to bring nothing and the search gives up.
            if (std::fabs(dHi - dm) < kConvergence)
                return false;
            dHi = dm;
            hi = tm;
        }
        else
        {
            if (std::fabs(dLo - dm) < kConvergence)
                return false;
            dLo = dm;
            lo = tm;
        }
    }
    return false;
}

// Tells whether the local car's sideways offset from the lane curve lies within the band stored
// for its driving direction. The point is an index as returned by the road search; -1 and indices
// out of range give false.
bool RoadManager::IsLocalCarInLaneBand(int32_t road, int32_t segment, int32_t point) const
{
    if (module == nullptr || point == -1)
        return false;
    const Competitor* local = module->competitors.GetLocalCompetitor();
    if (local == nullptr || local->car == -1)
        return false;
    const PursuitWorld::CarFacts car = RmReadCar(local->car);
    if (car.active == 0)
        return false;
    const RoadRecord* r = GetRoad(road);
    if (r == nullptr || segment < 0 || segment >= r->laneCount)
        return false;
    const RoadSegment& lane = r->lanes.Get()[segment];
    const int32_t n = int32_t(lane.pointCount);
    const RoadPoint* points = lane.Points();
    if (points == nullptr || point < 0 || point >= n)
        return false;
    const Vector4 C = car.transform.rows[3];
    const Vector4 F = car.transform.rows[2];
    const RoadPoint& Pi = points[point];
    // The sign of the car's forward axis against the point's tangent separates driving along the
    // lane from driving against it, and so selects the band at the end.
    const bool along = RmDot3(F.x, F.y, F.z, Pi.dx, Pi.dy, Pi.dz) > 0.0f;
    int32_t prev, next;
    // Chooses the span on the car's side of the point. Clamping at either end makes both indices
    // equal: at point 0 with the car behind it, both are 0.
    if (RmDot3(C.x - Pi.x, C.y - Pi.y, C.z - Pi.z, Pi.dx, Pi.dy, Pi.dz) > 0.0f)
    {
        prev = point;
        next = point + 1 < n - 1 ? point + 1 : n - 1;
    }
    else
    {
        prev = point - 1 > 0 ? point - 1 : 0;
        next = point;
    }
    const RoadPoint& A = points[prev];
    const RoadPoint& B = points[next];
    // Start values for the clamped case, where there is no span to evaluate and the point's own
    // position and tangent serve.
    float S[3] = {A.x, A.y, A.z};
    float T[3] = {A.dx, A.dy, A.dz};
    if (prev != next)
    {
        const float ex = B.x - A.x, ey = B.y - A.y, ez = B.z - A.z;
        const float len2 = RmDot3(ex, ey, ez, ex, ey, ez);
        // The car's projection on the straight chord stands in for the curve parameter. On a chord
        // of length 20, a car 5 along it gives 0.25. Coinciding points give 0 instead of a
        // division by zero.
        float t = len2 > 0.0f ? RmDot3(C.x - A.x, C.y - A.y, C.z - A.z, ex, ey, ez) / len2 : 0.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        RmSpanCurve(A, B, t, S, T);
    }
    const float length = std::sqrt(T[2] * T[2] + T[0] * T[0]);
    // A tangent with no horizontal part has no sideways direction. The negated test also rejects a
    // NaN length.
    if (!(length > 0.0f))
        return false;
    // The tangent turned by a quarter in the x-z plane, at unit length. For a tangent along +z the
    // normal is (-1, 0), so a car 3 units towards +x has a lateral offset of -3.
    const float nx = -T[2] / length, nz = T[0] / length;
    const float lateral = nx * (C.x - S[0]) + nz * (C.z - S[2]);
    // Both limits are exclusive and come from the span's first point, so the band does not blend
    // towards the next one.
    if (along)
        return lateral > float(A.alongMin) && float(A.alongMax) > lateral;
    return lateral > float(A.againstMin) && float(A.againstMax) > lateral;
}

DovResource::THandle RoadManager::GetRoadSpeechHandle(const RoadRecord& road) const
{
    // A road carrying both flags gets the shortcut speech, because that flag is tested first; a
    // road with neither gets a default handle.
    if ((road.flags & RoadRecord::kShortcut) != 0)
        return shortcutSpeech;
    if ((road.flags & RoadRecord::kTimed) != 0)
        return timedRoadSpeech;
    return {};
}

uint32_t RoadManager::CountShortcuts(bool onlyFound) const
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    uint32_t n = 0;
    for (int32_t r = 0; r < GetRoadCount(); ++r)
    {
        const RoadRecord& road = GetRoadData()->roads.Get()[r];
        if ((road.flags & RoadRecord::kShortcut) == 0)
            continue;
        // Without the link that knows about found shortcuts, none counts as found, while the total
        // is unaffected.
        if (onlyFound && (l.hasShortcutBeenFound == nullptr || !l.hasShortcutBeenFound(road.id)))
            continue;
        ++n;
    }
    return n;
}
