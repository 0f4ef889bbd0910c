/*
 * Turns road segments and AI routes into curved shape records and posts them to the world module's
 * inbox. Route queries wait in a list; Update sends them to the AI one at a time and hands a
 * finished path to PlaceRouteChevrons, which fences the roads the route does not take and stores
 * the link choice that GetRouteLink reads back. Challenge data can also name segments directly,
 * and those shapes go out at once without a route. ClearAll empties the list and the stored
 * choices, and lets a request in flight finish unused.
 */
#include "gamelogic/roads/chevron_manager.h"

#include <cmath>
#include <cstring>

#include "core/math/hermite_spline.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/road_world.h"
#include "resource/ai_data.h"
#include "world/chevron_set.h"
#include "world/world_commands.h"

using KoMathVPU::Vector4;

const Vector4 ChevronManager::kDefaultFirstColour = {1.0f, 0.27f, 0.0f, 1.0f};
const Vector4 ChevronManager::kDefaultSecondColour = {1.0f, 0.82f, 0.0f, 1.0f};

namespace chevron_detail
{
// The result's w is always zero, even for two points, so BuildShape sets w again through CvWithW.
Vector4 CvSub(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
Vector4 CvAdd(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
Vector4 CvScale(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, 0.0f};
}
// Leaves w out, so points with a w of one and directions with a w of zero can be mixed.
float CvDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float CvLength(const Vector4& a)
{
    return std::sqrt(CvDot(a, a));
}
// Zero stays zero.
Vector4 CvNormalise(const Vector4& a)
{
    const float l = CvLength(a);
    return l > 0.0f ? CvScale(a, 1.0f / l) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
// The horizontal normal across a direction: normalise(-d.z, 0, d.x).
Vector4 CvAcross(const Vector4& d)
{
    // A direction along +z gives (-1, 0, 0). A vertical or zero direction has no horizontal part
    // and gives the zero vector.
    return CvNormalise({-d.z, 0.0f, d.x, 0.0f});
}
Vector4 CvWithW(const Vector4& a, float w)
{
    return {a.x, a.y, a.z, w};
}
// Squared, which is enough for comparing distances and saves the square root.
float CvDistance2(const Vector4& a, const Vector4& b)
{
    const Vector4 d = CvSub(a, b);
    return CvDot(d, d);
}
} // namespace chevron_detail
using namespace chevron_detail;

// ---- The override table and the road ends ------------------------------------------------------

bool JunctionOverrideTable::Append(uint16_t node, int32_t linkA, int32_t linkB)
{
    if (count >= kCapacity)
        return false;
    entries[count++] = {node, linkA, linkB};
    return true;
}

// PlaceRouteChevrons appends once for each lane it fences, so a junction can be stored more than
// once. The scan stops at the first match, so the earliest choice for a node wins.
const JunctionOverrideTable::Entry* JunctionOverrideTable::Find(uint16_t node) const
{
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (entries[i].node == node)
            return &entries[i];
    return nullptr;
}

// Compares just the two outer points, not those between. The count must be at least one; with a
// single point both ends are the same, and on a tie the last point is returned. The reference
// points into the caller's array.
const RoadPoint& NearestRoadEndPoint(const RoadPoint* points, int32_t count, const Vector4& position)
{
    const RoadPoint& first = points[0];
    const RoadPoint& last = points[count - 1];
    const float dFirst = CvDistance2({first.x, first.y, first.z, 0.0f}, position);
    const float dLast = CvDistance2({last.x, last.y, last.z, 0.0f}, position);
    return dLast > dFirst ? first : last;
}

// The point's radius becomes the half width, which the shape builders use to step from the centre
// of the road to its edge.
RoadEnd MakeRoadEnd(const RoadPoint& point)
{
    RoadEnd e;
    e.position = {point.x, point.y, point.z, 1.0f};
    e.halfWidth = point.radius;
    e.direction = {point.dx, point.dy, point.dz, 0.0f};
    return e;
}

// ---- Lifecycle and the frame -----------------------------------------------------------------

void ChevronManager::Init(GameLogicModuleData* owner)
{
    // Sends nothing to the world, so shapes already posted there are not removed by this call.
    module = owner;
    state = kIdle;
    route.Clear();
    queries.count = 0;
    overrides.Clear();
}

const RoadManager* ChevronManager::Roads() const
{
    // A road manager set directly takes precedence over the module's own. With neither, the result
    // is null and the placing methods return without posting.
    if (roads != nullptr)
        return roads;
    return module != nullptr ? &module->roads : nullptr;
}

void ChevronManager::Update()
{
    // One call can go from idle through posting to the first look at the answer, so a refused
    // request is dropped in the same call. At most one query starts per call, and the next waits
    // for the idle state because there is a single route object to hold an answer.
    switch (state)
    {
    case kIdle:
        if (queries.count == 0)
            return;
        [[fallthrough]];
    case kPosting:
        state = kPosting;
        if (queries.count > 0)
        {
            route.Clear();
            // The request reads entry 0, so the entry is removed only afterwards, when RemoveAt
            // shifts the later ones down over it.
            AICommands::RequestRoute(route, queries.entries[0].from, queries.entries[0].to);
            queries.RemoveAt(0);
        }
        [[fallthrough]];
    case kWaitingForRoute:
        state = kWaitingForRoute;
        if (route.status.state == RequestStatus::kDone)
        {
            const RoadWorld::Links& l = RoadWorld::GetLinks();
            const AIData* data = l.aiData != nullptr ? l.aiData() : nullptr;
            // The path has to be used before route is cleared below. Without AI data the finished
            // route is dropped and nothing is placed.
            if (data != nullptr)
                PlaceRouteChevrons(*data, route.route);
            route.Clear();
            state = kIdle;
        }
        else if (route.status.state != RequestStatus::kPending)
        {
            // Nothing in flight: the AI inbox refused the request (or failed it). Waiting would
            // hold every later query for ever, so the query is dropped as an unroutable one is.
            route.Clear();
            state = kIdle;
        }
        return;
    case kDraining:
        // Entered from ClearAll. The route object is not reused while its request is pending, and
        // the answer is thrown away, so a route asked for before the clear cannot put chevrons
        // back after it. Queries added meanwhile stay in the list until the state is idle.
        if (route.status.state == RequestStatus::kPending)
            return;
        route.Clear();
        state = kIdle;
        return;
    default:
        state = kIdle;
        return;
    }
}

bool RouteQueryList::Append(const float from[3], const float to[3])
{
    // The list is fixed: a thirteenth query is refused rather than written past it.
    if (count >= kCapacity)
        return false;
    RouteQuery& q = entries[count++];
    std::memcpy(q.from, from, sizeof q.from);
    std::memcpy(q.to, to, sizeof q.to);
    return true;
}

// Keeps the order of the rest and returns the index before the removed one, so a loop that then
// increments lands on the entry that moved in. Removing 0 from three entries moves 1 and 2 to 0
// and 1 and returns -1. An index out of range changes nothing.
int32_t RouteQueryList::RemoveAt(int32_t index)
{
    if (index < 0 || uint32_t(index) >= count)
        return index - 1;
    for (uint32_t i = uint32_t(index) + 1; i < count; ++i)
        entries[i - 1] = entries[i];
    --count;
    return index - 1;
}

// Only queues the pair; the request goes out from a later Update. False means the list was full
// and the query was not taken.
bool ChevronManager::AddRouteQuery(const float from[3], const float to[3])
{
    return queries.Append(from, to);
}

// ---- Shapes ------------------------------------------------------------------------------------

void ChevronManager::BuildShape(WorldShapeRecord& out, const Vector4& p0, const Vector4& p1, const Vector4& t0,
                                const Vector4& t1, const Vector4& normal, uint32_t kind)
{
    // Points go in with a w of one and tangents with zero, whatever the vector helpers left there.
    HermiteSegment segment;
    Spline::BuildHermiteSegment(segment, CvWithW(p0, 1.0f), CvWithW(p1, 1.0f), CvWithW(t0, 0.0f), CvWithW(t1, 0.0f));
    Vector4 shape[8];
    // The segment is copied byte for byte as eight vectors, so a change in its size has to stop
    // the build here.
    static_assert(sizeof(segment) == sizeof shape);
    std::memcpy(shape, &segment, sizeof segment);
    // PostShape copies the whole record, so bytes that Set does not write should be zero rather
    // than leftovers from the stack.
    std::memset(&out, 0, sizeof out);
    out.Set(shape, CvWithW(normal, 0.0f), kind);
}

// The command carries the record's bytes and not a pointer to it, so the builders can pass a local
// record.
void ChevronManager::PostShape(const WorldShapeRecord& record)
{
    WorldAddChevronCommand c;
    static_assert(sizeof(c.record) == sizeof(record));
    std::memcpy(c.record, &record, sizeof record);
    GameLogicPost::Post(InboxSlot::World, c, true);
}

void ChevronManager::BuildChevronShape(const Vector4& reference, const Vector4& sidePoint, const RoadEnd& a,
                                       const RoadEnd& b, uint32_t kind)
{
    // The horizontal normal of the line from a to b is turned towards sidePoint and then decides
    // the side for both ends. With a at the origin, b at (0, 0, 100) and sidePoint at (20, 0, 50),
    // n starts as (-1, 0, 0), the dot product is -20, and n becomes (1, 0, 0).
    const Vector4 ab = CvSub(b.position, a.position);
    Vector4 n = CvNormalise({-ab.z, 0.0f, ab.x, 0.0f});
    if (CvDot(CvSub(sidePoint, a.position), n) < 0.0f)
        n = CvScale(n, -1.0f);
    // A road's direction may run towards or away from the junction, so its normal can come out on
    // either side. Flipping it to agree with n keeps both curve ends on the same side; otherwise
    // the line could cross the road.
    Vector4 normalA = CvAcross(a.direction);
    if (CvDot(normalA, n) < 0.0f)
        normalA = CvScale(normalA, -1.0f);
    Vector4 normalB = CvAcross(b.direction);
    if (CvDot(normalB, n) < 0.0f)
        normalB = CvScale(normalB, -1.0f);
    // The curve starts and ends at the road edges: with a normal of (1, 0, 0) and a half width of
    // 6, an end at the origin gives (6, 0, 0).
    const Vector4 p0 = CvAdd(a.position, CvScale(normalA, a.halfWidth));
    const Vector4 p1 = CvAdd(b.position, CvScale(normalB, b.halfWidth));
    const Vector4 towards = CvNormalise(ab);
    // The tangent grows with the distance from the reference point to the road end, so wide
    // junctions get a longer sweep. It is flipped where needed to lead from a towards b, since a
    // tangent pointing back would make the curve loop.
    Vector4 t0 = CvScale(CvNormalise(a.direction), kTangentScale * CvLength(CvSub(reference, a.position)));
    if (CvDot(t0, towards) < 0.0f)
        t0 = CvScale(t0, -1.0f);
    Vector4 t1 = CvScale(CvNormalise(b.direction), kTangentScale * CvLength(CvSub(reference, b.position)));
    if (CvDot(t1, towards) < 0.0f)
        t1 = CvScale(t1, -1.0f);
    WorldShapeRecord record;
    // The record's normal is the end tangent reversed, with its length kept.
    BuildShape(record, p0, p1, t0, t1, CvScale(t1, -1.0f), kind);
    PostShape(record);
}

void ChevronManager::BuildRoadEndBarrier(const RoadEnd& end, const Vector4& outward, uint32_t kind)
{
    // The barrier spans the road at this end, one half width to each side of the centre.
    const Vector4 right = CvAcross(end.direction);
    Vector4 first = CvAdd(end.position, CvScale(right, end.halfWidth));
    Vector4 second = CvSub(end.position, CvScale(right, end.halfWidth));
    // Fixes the order of the two points relative to outward, whichever way the road's direction
    // runs. For outward (0, 0, 1) the line must run towards +x, from -5 to 5 with a half width of
    // 5; for outward (0, 0, -1) the points are swapped and it runs from 5 to -5.
    const Vector4 order = {outward.z, 0.0f, -outward.x, 0.0f};
    if (CvDot(CvSub(second, first), order) < 0.0f)
    {
        const Vector4 swap = first;
        first = second;
        second = swap;
    }
    // Both tangents lie along the line between the points, so the curve stays straight.
    const Vector4 unit = CvNormalise(CvSub(second, first));
    WorldShapeRecord record;
    BuildShape(record, first, second, unit, unit, outward, kind);
    PostShape(record);
}

void ChevronManager::PlaceRoadEndBarrier(uint32_t segment, bool atStart, bool atEnd, uint32_t kind)
{
    // An unknown segment or one without points posts nothing. Both flags may be set, which gives
    // two barriers.
    const RoadManager* r = Roads();
    const RoadSegment* s = r != nullptr ? r->FindSegmentById(segment, nullptr) : nullptr;
    const RoadPoint* points = s != nullptr ? s->Points() : nullptr;
    const int32_t n = s != nullptr ? int32_t(s->pointCount) : 0;
    if (points == nullptr || n < 1)
        return;
    if (atStart)
    {
        const RoadEnd end = MakeRoadEnd(points[0]);
        // Outward is the reverse of the direction at the first point and the direction itself at
        // the last, so with directions running from first to last both face off the road.
        BuildRoadEndBarrier(end, CvScale(CvNormalise(end.direction), -1.0f), kind);
    }
    if (atEnd)
    {
        const RoadEnd end = MakeRoadEnd(points[n - 1]);
        BuildRoadEndBarrier(end, CvNormalise(end.direction), kind);
    }
}

void ChevronManager::AddRestrictedRoadSection(uint32_t segment, bool atStart, bool atEnd)
{
    PlaceRoadEndBarrier(segment, atStart, atEnd, kRestrictedSection);
}

void ChevronManager::AddBackstop(uint32_t segment, bool atStart, bool atEnd)
{
    // ClearBackstops names this same kind in its removal command, so it must stay distinct from
    // the other kinds.
    PlaceRoadEndBarrier(segment, atStart, atEnd, kBackstop);
}

void ChevronManager::AddChevronsBetweenRoads(uint32_t segmentA, uint32_t segmentB, float side)
{
    const RoadManager* r = Roads();
    const RoadSegment* a = r != nullptr ? r->FindSegmentById(segmentA, nullptr) : nullptr;
    const RoadSegment* b = r != nullptr ? r->FindSegmentById(segmentB, nullptr) : nullptr;
    if (a == nullptr || b == nullptr || a->Points() == nullptr || b->Points() == nullptr ||
        int32_t(a->pointCount) < 1 || int32_t(b->pointCount) < 1)
        return;
    // Each road's end is chosen by its distance to the other road's first point, so the first
    // points are read before either end is known.
    const RoadPoint& firstA = a->Points()[0];
    const RoadPoint& firstB = b->Points()[0];
    const RoadEnd endA = MakeRoadEnd(NearestRoadEndPoint(a->Points(), int32_t(a->pointCount), {firstB.x, firstB.y, firstB.z, 1.0f}));
    const RoadEnd endB = MakeRoadEnd(NearestRoadEndPoint(b->Points(), int32_t(b->pointCount), {firstA.x, firstA.y, firstA.z, 1.0f}));
    // The midpoint stands in for a junction: it sets the tangent lengths, and since it lies on the
    // line between the ends, the shift below alone decides the side. The shift in y has no effect
    // there, because the side is tested against a horizontal normal.
    const Vector4 m = CvWithW(CvScale(CvAdd(endA.position, endB.position), 0.5f), 1.0f);
    const float offset = kSideOffset * side;
    const Vector4 sidePoint = {m.x - offset, m.y - offset, m.z - offset, 1.0f};
    BuildChevronShape(m, sidePoint, endA, endB, kChevronLine);
}

// ---- Route fencing -----------------------------------------------------------------------------

namespace chevron_detail
{
// The first node linked to the node that is a junction; AINoNode when none.
uint16_t CvLinkedJunction(const AIData& network, uint16_t node)
{
    const AIRoadNode* n = network.Node(node);
    if (n == nullptr)
        return AINoNode;
    // The count comes from data and is held to 0..4 before it bounds the loop: -1 reads no links
    // and 9 reads four.
    const int32_t links = n->linkCount < 0 ? 0 : n->linkCount > 4 ? 4 : n->linkCount;
    for (int32_t l = 0; l < links; ++l)
    {
        const AIRoadNode* m = n->links[l] < 0 ? nullptr : network.Node(uint16_t(n->links[l]));
        // More than two links make a node a junction. The first such neighbour in link order is
        // taken, even if others follow.
        if (m != nullptr && m->linkCount > 2)
            return uint16_t(n->links[l]);
    }
    return AINoNode;
}

// Finds which of the junction's own links leads to the node, or -1 when none does. With links 7,
// 12 and 30, node 30 gives 2.
int32_t CvLinkIndex(const AIRoadNode& junction, uint16_t node)
{
    const int32_t links = junction.linkCount < 0 ? 0 : junction.linkCount > 4 ? 4 : junction.linkCount;
    for (int32_t l = 0; l < links; ++l)
        if (junction.links[l] >= 0 && uint16_t(junction.links[l]) == node)
            return l;
    return -1;
}

Vector4 CvNodePosition(const AIRoadNode& n)
{
    return {n.x, n.y, n.z, 1.0f};
}
} // namespace chevron_detail

void ChevronManager::PlaceRouteChevrons(const AIData& network, const RoutePath& path)
{
    // Works on each pair of neighbouring sections in the path. A pair that meets at a junction
    // gets the junction's other lanes fenced; one that fails a check is skipped and the walk goes
    // on.
    const RoadManager* r = Roads();
    if (r == nullptr || path.result != RoutePath::kFound || path.count < 2)
        return;
    const uint32_t count = path.count < RoutePath::kSegments ? path.count : RoutePath::kSegments;
    const AIRoadSegment* sections = network.sections.Get();
    for (uint32_t i = 0; i + 1 < count; ++i)
    {
        // Both indices are checked against the section count before either section is read.
        if (sections == nullptr || path.segments[i] >= network.sectionCount ||
            path.segments[i + 1] >= network.sectionCount)
            continue;
        const AIRoadSegment& s = sections[path.segments[i]];
        const AIRoadSegment& t = sections[path.segments[i + 1]];
        // The two sections have to lead to the same junction node; otherwise there is no turn
        // between them to fence.
        const uint16_t j = CvLinkedJunction(network, s.node);
        if (j == AINoNode || CvLinkedJunction(network, t.node) != j)
            continue;
        const AIRoadNode* junction = network.Node(j);
        const AIRoadNode* sNode = network.Node(s.node);
        const AIRoadNode* tNode = network.Node(t.node);
        const RoadSegment* sRoad = r->FindSegmentById(s.sectionId, nullptr);
        const RoadSegment* tRoad = r->FindSegmentById(t.sectionId, nullptr);
        if (junction == nullptr || sNode == nullptr || tNode == nullptr || sRoad == nullptr || tRoad == nullptr ||
            sRoad->Points() == nullptr || tRoad->Points() == nullptr || int32_t(sRoad->pointCount) < 1 ||
            int32_t(tRoad->pointCount) < 1)
            continue;
        // The road end closest to the section's AI node is taken as the one at the junction.
        const RoadEnd sEnd = MakeRoadEnd(NearestRoadEndPoint(sRoad->Points(), int32_t(sRoad->pointCount), CvNodePosition(*sNode)));
        const RoadEnd tEnd = MakeRoadEnd(NearestRoadEndPoint(tRoad->Points(), int32_t(tRoad->pointCount), CvNodePosition(*tNode)));
        const RoadJunction* record = r->FindJunctionById(int32_t(s.junctionId));
        if (record == nullptr)
            continue;
        const int32_t n = record->LaneCount();
        // Both arrays hold four entries, so LaneCount has to stay at four or below.
        const RoadSegment* lanes[4] = {};
        const RoadRecord* owners[4] = {};
        bool missing = false;
        bool oneRoad = true;
        for (int32_t k = 0; k < n; ++k)
        {
            lanes[k] = r->FindSegmentById(record->laneIds[k], &owners[k]);
            // One lane that cannot be resolved skips the whole junction, so it is never fenced in
            // part.
            missing = missing || lanes[k] == nullptr || lanes[k]->Points() == nullptr || int32_t(lanes[k]->pointCount) < 1;
            // When all lanes belong to the same road there is no other road to close off. A record
            // with no lanes also leaves this true and is skipped.
            oneRoad = oneRoad && owners[k] == owners[0];
        }
        if (missing || oneRoad)
            continue;
        const Vector4 jp = CvNodePosition(*junction);
        for (int32_t k = 0; k < n; ++k)
        {
            const uint8_t flags = owners[k]->flags;
            // A shortcut stays open unless its road also carries the fence flag. The two lanes the
            // route itself uses are left open as well.
            const bool shortcut = (flags & RoadRecord::kShortcut) != 0 && (flags & RoadRecord::kFenceShortcut) == 0;
            if (shortcut || record->laneIds[k] == s.sectionId || record->laneIds[k] == t.sectionId)
                continue;
            // The closed lane's near end only tells which side the line belongs on; the curve
            // itself joins the route's two roads past that lane's mouth.
            const RoadPoint& side = NearestRoadEndPoint(lanes[k]->Points(), int32_t(lanes[k]->pointCount), jp);
            BuildChevronShape(jp, {side.x, side.y, side.z, 1.0f}, sEnd, tEnd, kChevronLine);
            // A full table keeps its first 48 choices: later junctions are fenced but not steered.
            overrides.Append(j, CvLinkIndex(*junction, s.node), CvLinkIndex(*junction, t.node));
        }
    }
}

// ---- Clearing and colours ----------------------------------------------------------------------

void ChevronManager::ClearAll()
{
    WorldRemoveChevronsCommand c;
    c.kind = kRemoveAll;
    GameLogicPost::Post(InboxSlot::World, c, true);
    queries.count = 0;
    overrides.Clear();
    // Draining and not idle, because a request may still be in flight. If none is, the next Update
    // goes straight back to idle.
    state = kDraining;
}

void ChevronManager::ClearBackstops()
{
    // Posts a removal for one kind and leaves the query list, the stored link choices and the
    // state as they are.
    WorldRemoveChevronsCommand c;
    c.kind = int32_t(kBackstop);
    GameLogicPost::Post(InboxSlot::World, c, true);
}

void ChevronManager::SetColours(const Vector4& first, const Vector4& second)
{
    // The colours are sent and not kept here, so going back to the defaults means sending that
    // pair again.
    WorldChevronShaderVectorsCommand c;
    c.vectors[0] = first;
    c.vectors[1] = second;
    GameLogicPost::Post(InboxSlot::World, c, true);
}

void ChevronManager::ResetColours()
{
    SetColours(kDefaultFirstColour, kDefaultSecondColour);
}

// Gives the link, as an index into the junction node's links, that leads to the section after the
// junction in path order. The result is -1 when no choice is stored, and also when that section's
// node is not among the links.
int32_t ChevronManager::GetRouteLink(uint16_t junction) const
{
    const JunctionOverrideTable::Entry* e = overrides.Find(junction);
    return e != nullptr ? e->linkB : -1;
}

// ---- What the scripts ask ----------------------------------------------------------------------

void ChevronManager::SetupChallengeChevrons(const VastrelInstance* challenge, const uint32_t* checkpointIds,
                                            uint32_t count)
{
    const RoadWorld::Links& l = RoadWorld::GetLinks();
    Vector4 previous{};
    bool havePrevious = false;
    for (uint32_t i = 0; checkpointIds != nullptr && i < count; ++i)
    {
        Vector4 here{};
        const bool found = l.findTriggerPosition != nullptr && l.findTriggerPosition(checkpointIds[i], here);
        // Only neighbouring checkpoints that were both found make a query. If the second of four
        // is missing, the first two pairs are dropped and just the third to the fourth is queued.
        if (i > 0 && found && havePrevious)
        {
            const float from[3] = {previous.x, previous.y, previous.z};
            const float to[3] = {here.x, here.y, here.z};
            AddRouteQuery(from, to);
        }
        previous = here;
        havePrevious = found;
    }
    // The checkpoint queries above are queued even without a challenge; only the listed chevrons
    // need one.
    if (challenge == nullptr)
        return;
    using namespace VastrelFieldAccessor;
    const uint32_t entries = ReadArrayCount(*challenge, kChevronListField);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const auto* entry = static_cast<const VastrelInstance*>(ReadArrayPointer(*challenge, kChevronListField, i));
        if (entry == nullptr)
            continue;
        // Any nonzero word means side 1, zero means -1.
        const float side = ReadWord(*entry, kSideField) != 0 ? 1.0f : -1.0f;
        AddChevronsBetweenRoads(ReadWord(*entry, kSegmentAField), ReadWord(*entry, kSegmentBField), side);
    }
}

// Shared by the restricted sections and the backstops, which differ in the list they read and the
// kind they post.
void ChevronManager::AddEndBarriers(const VastrelInstance* challenge, uint32_t listField, uint32_t kind)
{
    if (challenge == nullptr)
        return;
    using namespace VastrelFieldAccessor;
    const uint32_t entries = ReadArrayCount(*challenge, listField);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const auto* entry = static_cast<const VastrelInstance*>(ReadArrayPointer(*challenge, listField, i));
        if (entry == nullptr)
            continue;
        const uint32_t segment = ReadWord(*entry, kEntrySegmentField);
        // A segment of 0 marks an entry that names no road.
        if (segment == 0)
            continue;
        bool atStart = false, atEnd = false;
        if (ReadByte(*entry, kEntryEndFlagField) != 0)
        {
            const uint32_t end = ReadWord(*entry, kEntryEndField);
            // An end value of 0 gives the start only, 1 the end only, and any other value, such as
            // 2, both. With the flag byte at zero both stay false and nothing is placed.
            atStart = end != 1;
            atEnd = end != 0;
        }
        PlaceRoadEndBarrier(segment, atStart, atEnd, kind);
    }
}

void ChevronManager::SetupRestrictedRoadSections(const VastrelInstance* challenge)
{
    AddEndBarriers(challenge, kRestrictedListField, kRestrictedSection);
}

void ChevronManager::AddChallengeBackstops(const VastrelInstance* challenge)
{
    AddEndBarriers(challenge, kBackstopListField, kBackstop);
}

void ChevronManager::SetupChevronColours(const VastrelInstance* gameModeDefinition, bool localIsCop)
{
    // Without a definition no command is sent, so this call leaves the colours as they were.
    if (gameModeDefinition == nullptr)
        return;
    using namespace VastrelFieldAccessor;
    Vector4 first{}, second{};
    // The local side picks the cop or the racer pair, and both vectors come from the same side.
    ReadVector(*gameModeDefinition, localIsCop ? kCopFirstColourField : kRacerFirstColourField, first);
    ReadVector(*gameModeDefinition, localIsCop ? kCopSecondColourField : kRacerSecondColourField, second);
    SetColours(first, second);
}
