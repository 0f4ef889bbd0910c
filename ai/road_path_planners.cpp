/*
 * Turns the road graph into a driving path of at most AIPath::kPoints points. Four planners walk
 * from node to node: straight on, wandering with random turns, following recorded junction
 * choices, or along a found route. They end in FinishPath, which puts the points on their nodes,
 * measures the turns, finds the corners and shifts points sideways for a line from outside to
 * inside and out again. Wandering can record its junction slots, which the race planner then
 * replays. Apart from the route planner on a found route, they extend the path they are given, so
 * earlier points influence the result.
 */
#include "ai/road_path_planners.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_commands.h"
#include "ai/ai_frame.h"

using namespace RoadPathPlanners;

bool AIRoadExclusions::Contains(uint32_t value) const
{
    // The second bound keeps the scan inside the array even if `count` is larger than the
    // capacity.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (values[i] == value)
            return true;
    return false;
}

namespace
{
constexpr float kPi = 3.14159265358979f;

struct Flat
{
    float x, z;
};

Flat Unit(float x, float z)
{
    const float length = std::sqrt(x * x + z * z);
    // A zero length gives a zero vector instead of a division by zero. AngleBetween then sees a
    // dot product of 0 and reports 90 degrees.
    return length > 0.0f ? Flat{x / length, z / length} : Flat{0.0f, 0.0f};
}

// Both indices must name existing nodes; neither pointer is checked.
Flat NodeDirection(const AIData& data, uint16_t from, uint16_t to)
{
    const AIRoadNode* a = data.Node(from);
    const AIRoadNode* b = data.Node(to);
    return Unit(b->x - a->x, b->z - a->z);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, hence
// the clamp. The result has no sign and runs from 0 to pi.
float AngleBetween(Flat a, Flat b) { return std::acos(std::clamp(a.x * b.x + a.z * b.z, -1.0f, 1.0f)); }

uint16_t Link(const AIRoadNode& n, int32_t slot) { return uint16_t(n.links[slot]); }

bool IsLinked(const AIRoadNode& n, uint16_t other)
{
    for (int32_t l = 0; l < n.linkCount; ++l)
        if (Link(n, l) == other)
            return true;
    return false;
}

// The point a node makes; false (nothing added) for a node without room or a full path.
bool AddNodePoint(AIPath& path, const AIData& data, uint16_t node)
{
    const AIRoadNode* n = data.Node(node);
    // The walks that call this move on to the node even when it is refused here, so a node without
    // room leaves a gap in the points but does not end the walk.
    if (n == nullptr || !(n->room > 0.0f) || path.count >= AIPath::kPoints)
        return false;
    path.points[path.count++] = AIPathPoint{n->x, n->z, 0.0f, 0.0f, int16_t(node), 0.0f, 0};
    return true;
}

// The slot of the neighbour with the smallest angle to d; `skip` (a node) is passed over unless
// it is the only neighbour; -1 when the node has none.
int32_t SmallestAngleSlot(const AIData& data, uint16_t node, Flat d, uint16_t skip, bool unflaggedOnly = false)
{
    const AIRoadNode& n = *data.Node(node);
    int32_t best = -1;
    // Larger than pi, so the first neighbour considered is always taken. Equal angles keep the
    // lower slot.
    float bestAngle = 10.0f;
    for (int32_t l = 0; l < n.linkCount; ++l)
    {
        if (Link(n, l) == skip || (unflaggedOnly && data.Node(Link(n, l))->IsFlagged()))
            continue;
        const float a = AngleBetween(d, NodeDirection(data, node, Link(n, l)));
        if (a < bestAngle)
        {
            bestAngle = a;
            best = l;
        }
    }
    // Everything was passed over, so turning back is the only way on. With `unflaggedOnly` the -1
    // stays, which lets the caller fall back on its other rules.
    if (best < 0 && !unflaggedOnly && n.linkCount > 0)
        best = 0;
    return best;
}

// A steps-bounded walk budget: the graph's node count and a full path besides.
uint32_t WalkBound(const AIData& data) { return data.nodeCount + uint32_t(AIPath::kPoints); }

// The trim and first points shared by the wandering and race planners.
void CommonStart(AIPath& path, const AIData& data, const KoMathVPU::Vector4& position,
                 const KoMathVPU::Vector4& direction)
{
    // Drops points from the tail until the last two are linked neighbours: nodes 4, 5, 9 with no
    // link from 9 to 5 become 4, 5. The walks need such a pair to know their direction.
    while (path.count >= 2 &&
           !IsLinked(*data.Node(uint16_t(path.points[path.count - 1].node)), uint16_t(path.points[path.count - 2].node)))
        --path.count;
    if (path.count == 0)
    {
        uint16_t node = AINoNode;
        data.FindNearestNode(&node, position.x, position.y, position.z, nullptr, true, false, nullptr);
        if (node != AINoNode)
            AddNodePoint(path, data, node);
    }
    if (path.count == 1)
    {
        // A lone point has no direction of travel, so the driver's own heading picks the second.
        const uint16_t node = uint16_t(path.points[0].node);
        const int32_t slot = SmallestAngleSlot(data, node, Unit(direction.x, direction.z), AINoNode);
        if (slot >= 0)
            AddNodePoint(path, data, Link(*data.Node(node), slot));
    }
}

// One candidate among `count`: the high word of the state before it steps, modulo the count.
int32_t RandomPick(AIRandom& random, int32_t count)
{
    // `count` must not be zero. A high word of 7 with three candidates picks 1. The state steps
    // even for a single candidate, so a call always uses up one step.
    const uint32_t high = uint32_t(random.state >> 32);
    random.state = random.state * AIRandom::kMultiplier + 1;
    return int32_t(high % uint32_t(count));
}

// A Next() of 1.25 becomes 25, on the same scale as the chances it is compared with.
float DrawPercent(AIRandom& random) { return (random.Next() - 1.0f) * 100.0f; }

// What one step of the wandering walk knows. `from` is the node come from and `behind` the
// neighbour treated as the way back; they differ when the node has no link to `from`. `d` is the
// direction of travel, and `angles` holds the turn to each neighbour, indexed by link slot.
struct WanderState
{
    const AIData& data;
    AIRandom& random;
    uint16_t node, from;
    Flat d;
    uint16_t behind;
    float angles[4];
};

bool Flagged(const WanderState& s, int32_t slot) { return s.data.Node(Link(*s.data.Node(s.node), slot))->IsFlagged(); }

// Rule 5: the random choice among the neighbours ahead.
int32_t RandomChoice(WanderState& s, bool flaggedAllowed, bool excludeStraightest)
{
    const AIRoadNode& n = *s.data.Node(s.node);
    // Found without regard to flags or angle limits, as it also serves as the last resort when no
    // candidate is left.
    int32_t straightest = -1;
    for (int32_t l = 0; l < n.linkCount; ++l)
        if (Link(n, l) != s.behind && (straightest < 0 || s.angles[l] < s.angles[straightest]))
            straightest = l;
    int32_t candidates[4];
    int32_t count = 0;
    for (int32_t l = 0; l < n.linkCount; ++l)
    {
        if (Link(n, l) == s.from || (!flaggedAllowed && Flagged(s, l)))
            continue;
        // Flagged and plain neighbours have separate limits, and an angle exactly at the limit is
        // out.
        if (s.angles[l] >= (Flagged(s, l) ? kSideRoadAngle : kWideAngle))
            continue;
        if (excludeStraightest && l == straightest)
            continue;
        candidates[count++] = l;
    }
    // Takes the straightest neighbour even if it was to be excluded: on a road with no turning, a
    // decision to leave the straight still goes straight on. Slot 0 is left for a node whose only
    // way is back.
    if (count == 0)
        return straightest >= 0 ? straightest : (n.linkCount > 0 ? 0 : -1);
    return candidates[RandomPick(s.random, count)];
}

int32_t WanderSlot(WanderState& s, const KoMathVPU::Vector4& direction, float sideRoadChance,
                   float leaveStraightChance)
{
    const AIRoadNode& n = *s.data.Node(s.node);
    const AIRoadNode& f = *s.data.Node(s.from);
    // Rule 1: out of a marked area, back onto the plain roads nearest the driver's own heading.
    if ((f.flags & 8) != 0 && (n.flags & 8) == 0)
    {
        // Finds no slot when the other neighbours are all flagged; the ordinary rules below then
        // decide.
        const int32_t slot = SmallestAngleSlot(s.data, s.node, Unit(direction.x, direction.z), s.behind, true);
        if (slot >= 0 && Link(n, slot) != s.behind)
            return slot;
    }
    int32_t side[4];
    int32_t sideCount = 0;
    bool straightAhead = false;
    for (int32_t l = 0; l < n.linkCount; ++l)
    {
        if (Link(n, l) == s.behind)
            continue;
        // More than one side road can qualify; the draw below first decides whether to turn off at
        // all, and only then which one to take.
        if (Flagged(s, l) && s.angles[l] <= kSideRoadAngle)
            side[sideCount++] = l;
        if (s.angles[l] <= kStraightAheadAngle)
            straightAhead = true;
    }
    if (sideCount > 0)
    {
        const float p = DrawPercent(s.random);
        // A chance of 30 turns off on a draw of 29.9 but not on 30.
        if (sideRoadChance > p)
            return side[RandomPick(s.random, sideCount)];
        // Flagged roads are barred here, so a side road just declined is not among the random
        // candidates.
        return RandomChoice(s, false, false);
    }
    if (straightAhead)
    {
        const float p = DrawPercent(s.random);
        // Straight on is the normal result; a successful draw instead chooses among the neighbours
        // other than the straightest, flagged ones included.
        if (leaveStraightChance > p)
            return RandomChoice(s, true, true);
        return SmallestAngleSlot(s.data, s.node, s.d, s.behind);
    }
    // Neither a side road nor a way straight ahead, as at a T-junction: the choice is purely
    // random and no percentage is drawn.
    return RandomChoice(s, true, false);
}

// At a junction: from the chosen slot round, the first neighbour other than the one come from
// that lies on a segment not excluded; the chosen slot when none does.
int32_t ApplyExclusions(const AIData& data, uint16_t node, uint16_t from, int32_t chosen,
                        const AIRoadExclusions* exclusions)
{
    const AIRoadNode& n = *data.Node(node);
    for (int32_t k = 0; k < n.linkCount; ++k)
    {
        // Wraps round the slots: with three neighbours and slot 2 chosen, the order is 2, 0, 1.
        const int32_t slot = (chosen + k) % n.linkCount;
        const uint16_t link = Link(n, slot);
        // Neighbours without segment information are passed over whatever the exclusions are, so
        // the slot can change even when `exclusions` is null.
        if (link == from || link >= data.nodeInfoCount)
            continue;
        const AINodeSegments& info = data.nodeInfo.Get()[link];
        if (info.segmentCount < 1)
            continue;
        const int16_t segment = info.segments[0];
        const uint32_t wordA =
            segment >= 0 && uint32_t(segment) < data.sectionCount ? data.sections.Get()[segment].sectionId : 0u;
        // An id of 0, also used for a segment out of range, counts as not excluded.
        if (exclusions == nullptr || exclusions->count == 0 || wordA == 0 || !exclusions->Contains(wordA))
            return slot;
    }
    return chosen;
}

void RecordChoice(AIJunctionChoices& choices, uint16_t node, int32_t slot)
{
    // When full, the oldest entry is dropped and the rest move down, so the entries stay in the
    // order they were made.
    if (choices.count >= AIJunctionChoices::kCapacity)
    {
        for (uint32_t i = 0; i + 1 < AIJunctionChoices::kCapacity; ++i)
            choices.entries[i] = choices.entries[i + 1];
        choices.count = AIJunctionChoices::kCapacity - 1;
    }
    AIJunctionChoices::Entry& e = choices.entries[choices.count++];
    e = {};
    e.node = node;
    e.slot = uint8_t(slot);
}

// The walk state of an extension: the last node and the one before it (none for a lone point).
bool LastTwo(const AIPath& path, uint16_t& node, uint16_t& from)
{
    // With an empty path the outputs are left untouched, so they may be used only after a true
    // result.
    if (path.count < 1)
        return false;
    node = uint16_t(path.points[path.count - 1].node);
    from = path.count >= 2 ? uint16_t(path.points[path.count - 2].node) : AINoNode;
    return true;
}

// Walks from `a` through `first` over two-neighbour nodes; true when it reaches `b`.
bool ChainReaches(const AIData& data, uint16_t a, uint16_t first, uint16_t b)
{
    uint16_t previous = a, current = first;
    // The step limit ends the walk on a closed ring that never meets `b`.
    for (uint32_t step = 0; step <= data.nodeCount; ++step)
    {
        if (current == b)
            return true;
        const AIRoadNode* n = data.Node(current);
        if (n == nullptr)
            return false;
        // The chain may cross the junction between two route segments straight onto B.
        if (n->linkCount != 2)
            return current != a && IsLinked(*n, b);
        // Leaves by the link not come from: with links {4, 6} and previous 4, the next node is 6.
        const uint16_t next = Link(*n, 0) != previous ? Link(*n, 0) : Link(*n, 1);
        previous = current;
        current = next;
    }
    return false;
}

// A's point and the nodes of the two-neighbour chain from A to B, B included; nothing when no
// neighbour of A leads there. A is not repeated when the path already ends on it.
void AddChain(AIPath& path, const AIData& data, uint16_t a, uint16_t b)
{
    const AIRoadNode* n = data.Node(a);
    if (n == nullptr || data.Node(b) == nullptr)
        return;
    const bool endsOnA = path.count > 0 && uint16_t(path.points[path.count - 1].node) == a;
    if (a == b)
    {
        if (!endsOnA)
            AddNodePoint(path, data, a);
        return;
    }
    // The first neighbour in slot order whose chain reaches B is used, which need not be the
    // shortest way.
    for (int32_t l = 0; l < n->linkCount; ++l)
    {
        if (!ChainReaches(data, a, Link(*n, l), b))
            continue;
        if (!endsOnA)
            AddNodePoint(path, data, a);
        uint16_t previous = a, current = Link(*n, l);
        // ChainReaches has already shown that this walk arrives at B, so only a full path can end
        // it earlier.
        while (path.count < AIPath::kPoints)
        {
            AddNodePoint(path, data, current);
            if (current == b)
                break;
            const AIRoadNode& c = *data.Node(current);
            // Matches the step ChainReaches allows: at a node without exactly two neighbours, the
            // walk goes straight to B.
            const uint16_t next = c.linkCount != 2 ? b : (Link(c, 0) != previous ? Link(c, 0) : Link(c, 1));
            previous = current;
            current = next;
        }
        return;
    }
}

uint16_t SegmentNode(const AIData& data, uint16_t segment)
{
    // A segment out of range gives AINoNode, which the route planner tests for.
    return segment < data.sectionCount ? data.sections.Get()[segment].node : AINoNode;
}

// The flagged neighbours of junction J within 80 degrees, coming from `from`.
int32_t FlaggedWithin80(const AIData& data, uint16_t junction, uint16_t from, int32_t out[4])
{
    const AIRoadNode& j = *data.Node(junction);
    const Flat d = NodeDirection(data, from, junction);
    int32_t count = 0;
    for (int32_t l = 0; l < j.linkCount; ++l)
    {
        // The way back is left out first, so the caller can take any returned slot as a road
        // onward.
        if (Link(j, l) == from || !data.Node(Link(j, l))->IsFlagged())
            continue;
        if (AngleBetween(d, NodeDirection(data, junction, Link(j, l))) <= kSideRoadAngle)
            out[count++] = l;
    }
    return count;
}

float PointsApart(const AIPathPoint& a, const AIPathPoint& b) { return std::hypot(b.x - a.x, b.z - a.z); }

float HalfWidth(const AIData& data, int16_t node)
{
    const AIRoadNode* n = node >= 0 ? data.Node(uint16_t(node)) : nullptr;
    // A share of the road's width up to a fixed maximum, so very wide roads do not send the car
    // far from the middle. A point without a node gets 0 and is not moved.
    return n != nullptr ? std::min(kHalfWidthShare * n->width, kHalfWidthMost) : 0.0f;
}

// Brings an angle into the range above -pi up to and including pi: 340 degrees becomes -20.
float Wrap(float a)
{
    while (a > kPi)
        a -= 2.0f * kPi;
    while (a <= -kPi)
        a += 2.0f * kPi;
    return a;
}

// A bend as a range of point indices. `side` is the sign of its turns. The two middles are the
// same point for an odd number of points and neighbours for an even one: 4 to 8 gives 6 and 6, 4
// to 7 gives 5 and 6.
struct Corner
{
    int32_t side;
    int32_t first, last;
    int32_t lowerMiddle, upperMiddle;
    float length;
    float turn;
};

// Rises from 0 to 1 with no slope at either end, so the sideways shift begins and ends without a
// kink. Halfway gives 0.5.
float Ease(float u) { return 0.5f - 0.5f * std::cos(kPi * std::clamp(u, 0.0f, 1.0f)); }
} // namespace

void ComputePathTangents(AIPath& path)
{
    const int32_t n = std::min(path.count, AIPath::kPoints);
    if (n < 2)
    {
        if (n == 1)
            path.points[0].tangentX = path.points[0].tangentZ = 0.0f;
        return;
    }
    AIPathPoint* p = path.points;
    for (int32_t i = 1; i + 1 < n; ++i)
    {
        const float inLength = PointsApart(p[i - 1], p[i]), outLength = PointsApart(p[i], p[i + 1]);
        const Flat in = Unit(p[i].x - p[i - 1].x, p[i].z - p[i - 1].z);
        const Flat out = Unit(p[i + 1].x - p[i].x, p[i + 1].z - p[i].z);
        // The tangent points midway between the directions in and out, with the mean of the two
        // lengths: segments of 10 and 20 m give 15. An exact reversal sums to zero and leaves a
        // zero tangent.
        const Flat sum = Unit(in.x + out.x, in.z + out.z);
        const float scale = 0.5f * (inLength + outLength);
        p[i].tangentX = sum.x * scale;
        p[i].tangentZ = sum.z * scale;
    }
    // The end points have one segment each and take half of it, so a 10 m segment gives a tangent
    // of length 5.
    p[0].tangentX = 0.5f * (p[1].x - p[0].x);
    p[0].tangentZ = 0.5f * (p[1].z - p[0].z);
    p[n - 1].tangentX = 0.5f * (p[n - 1].x - p[n - 2].x);
    p[n - 1].tangentZ = 0.5f * (p[n - 1].z - p[n - 2].z);
}

void ExtendPathStraight(AIPath& path, const AIData& data, float headingX, float headingZ)
{
    if (path.count < 1)
        return;
    uint16_t node = uint16_t(path.points[path.count - 1].node);
    Flat d = Unit(headingX, headingZ);
    // The limit on steps is needed besides the point count, since nodes without room add no point
    // and a ring of them would never fill the path.
    for (uint32_t step = 0; step < WalkBound(data) && path.count < AIPath::kPoints; ++step)
    {
        const AIRoadNode& n = *data.Node(node);
        // A dead end stops the path; the road's first node still leads on along its one road.
        if (n.linkCount < 1 || (n.linkCount < 2 && (step > 0 || path.count > 1)))
            break;
        // No node is passed over here; the way back loses because it normally has the largest
        // angle.
        const int32_t slot = SmallestAngleSlot(data, node, d, AINoNode);
        const uint16_t next = Link(n, slot);
        // Direction is taken afresh from the link just chosen, so the walk follows a curving road
        // instead of holding its first heading.
        d = NodeDirection(data, node, next);
        AddNodePoint(path, data, next);
        node = next;
    }
}

void BuildStraightPath(AIPath& path, const AIData& data, const KoMathVPU::Vector4& position,
                       const KoMathVPU::Vector4& direction)
{
    if (path.count == 0)
    {
        uint16_t node = AINoNode;
        data.FindNearestNode(&node, position.x, position.y, position.z, nullptr, true, false, nullptr);
        if (node != AINoNode)
            AddNodePoint(path, data, node);
    }
    // An existing path carries on in the direction of its last two points; the driver's heading
    // matters only when there is a single point.
    if (path.count >= 2)
    {
        const AIPathPoint& a = path.points[path.count - 2];
        const AIPathPoint& b = path.points[path.count - 1];
        ExtendPathStraight(path, data, b.x - a.x, b.z - a.z);
    }
    else
        ExtendPathStraight(path, data, direction.x, direction.z);
    FinishPath(path, data);
}

void BuildWanderPath(AIPath& path, const AIData& data, AIRandom& random, const KoMathVPU::Vector4& position,
                     const KoMathVPU::Vector4& direction, float sideRoadChance, float leaveStraightChance,
                     const AIRoadExclusions* exclusions, AIJunctionChoices* record)
{
    CommonStart(path, data, position, direction);
    uint16_t node = AINoNode, from = AINoNode;
    if (path.count >= 2 && LastTwo(path, node, from))
    {
        for (uint32_t step = 0; step < WalkBound(data) && path.count < AIPath::kPoints; ++step)
        {
            const AIRoadNode& n = *data.Node(node);
            if (n.linkCount < 1)
                break;
            // Built anew for each node, since the angles and the way back belong to this step
            // only. The random generator is held by reference, so its state carries on.
            WanderState s{data, random, node, from, NodeDirection(data, from, node), AINoNode, {}};
            for (int32_t l = 0; l < n.linkCount; ++l)
                s.angles[l] = AngleBetween(s.d, NodeDirection(data, node, Link(n, l)));
            if (IsLinked(n, from))
                s.behind = from;
            else
            {
                // The node does not link back to where the walk came from, so the neighbour
                // nearest the opposite direction stands in as the way back.
                const int32_t back = SmallestAngleSlot(data, node, Flat{-s.d.x, -s.d.z}, AINoNode);
                s.behind = back >= 0 ? Link(n, back) : AINoNode;
            }
            int32_t slot = WanderSlot(s, direction, sideRoadChance, leaveStraightChance);
            if (slot < 0)
                break;
            if (n.IsJunction())
            {
                // Exclusions come before recording, so the stored slot is the one the path really
                // takes.
                slot = ApplyExclusions(data, node, from, slot, exclusions);
                if (record != nullptr)
                    RecordChoice(*record, node, slot);
            }
            const uint16_t next = Link(n, slot);
            AddNodePoint(path, data, next);
            from = node;
            node = next;
        }
    }
    FinishPath(path, data);
}

void BuildRacePath(AIPath& path, const AIData& data, const KoMathVPU::Vector4& position,
                   const KoMathVPU::Vector4& direction, const AIJunctionChoices& choices)
{
    CommonStart(path, data, position, direction);
    uint16_t node = AINoNode, from = AINoNode;
    if (path.count >= 2 && LastTwo(path, node, from))
    {
        for (uint32_t step = 0; step < WalkBound(data) && path.count < AIPath::kPoints; ++step)
        {
            const AIRoadNode& n = *data.Node(node);
            if (n.linkCount < 1)
                break;
            int32_t slot = -1;
            if (n.IsJunction())
            {
                // The first entry for the node decides and later ones are ignored. A slot that
                // does not exist here or leads straight back is dropped, and the straightest
                // neighbour is used instead.
                for (uint32_t i = 0; i < choices.count && i < AIJunctionChoices::kCapacity; ++i)
                    if (choices.entries[i].node == node)
                    {
                        const int32_t s = choices.entries[i].slot;
                        if (s < n.linkCount && Link(n, s) != from)
                            slot = s;
                        break;
                    }
                if (slot < 0)
                    slot = SmallestAngleSlot(data, node, NodeDirection(data, from, node), from);
            }
            else
                slot = Link(n, 0) != from || n.linkCount < 2 ? 0 : 1;
            // Away from junctions the slot is 0 unless that leads back, so links {4, 6} entered
            // from 4 give slot 1. A single neighbour is taken even if it is the way back.
            const uint16_t next = Link(n, slot);
            AddNodePoint(path, data, next);
            from = node;
            node = next;
        }
    }
    for (int32_t i = 0; i < 2; ++i)
        if (path.count > i && data.Node(uint16_t(path.points[i].node))->room == 0.0f)
            path.RemovePoint(i);
    FinishPath(path, data);
}

void BuildRoutePath(AIPath& path, const AIData& data, AIRandom& random, const RoutePath& route, float shortcutChance)
{
    // Without a found route the path is not cleared; its present points are only finished again.
    if (route.result == RoutePath::kFound && route.currentNode >= 0 && route.goalNode >= 0)
    {
        path.Clear();
        const uint16_t current = uint16_t(route.currentNode), goal = uint16_t(route.goalNode);
        const uint32_t segments = std::min(route.count, RoutePath::kSegments);
        if (segments == 0)
            AddChain(path, data, current, goal);
        else
        {
            // Joins the car's node to the route's first segment. The chains that follow start on
            // the node where the last one ended, which AddChain does not repeat.
            AddChain(path, data, current, SegmentNode(data, route.segments[0]));
            bool shortcut = false;
            for (uint32_t i = 0; i + 1 < segments && path.count < AIPath::kPoints; ++i)
            {
                const uint16_t s = SegmentNode(data, route.segments[i]);
                const uint16_t t = SegmentNode(data, route.segments[i + 1]);
                if (s == AINoNode || t == AINoNode)
                    break;
                const AIRoadNode* js = data.FindLinkedJunction(s);
                const AIRoadNode* jt = data.FindLinkedJunction(t);
                // A shortcut is considered only where two successive segments meet at the same
                // junction.
                if (shortcutChance > 0.0f && path.count > 0 && js != nullptr && js == jt)
                {
                    const uint16_t junction = data.IndexOf(js);
                    int32_t flagged[4];
                    const int32_t flaggedCount = FlaggedWithin80(data, junction, s, flagged);
                    bool marked = false;
                    for (int32_t l = 0; l < js->linkCount; ++l)
                        marked = marked || (data.Node(Link(*js, l))->flags & 4) != 0;
                    // The draw comes last in the condition, so random numbers are used up only at
                    // junctions that offer a shortcut.
                    if (flaggedCount > 0 && marked && DrawPercent(random) <= shortcutChance)
                    {
                        const uint16_t side = Link(*js, flagged[RandomPick(random, flaggedCount)]);
                        AddNodePoint(path, data, side);
                        const Flat d = NodeDirection(data, junction, side);
                        // From here the path follows the side road straight on and leaves the
                        // route for good, hence the break.
                        ExtendPathStraight(path, data, d.x, d.z);
                        shortcut = true;
                        break;
                    }
                }
                AddChain(path, data, s, t);
            }
            // After a shortcut the goal must not be added, or the path would jump from the side
            // road back to the route.
            if (!shortcut && path.count < AIPath::kPoints)
                AddChain(path, data, SegmentNode(data, route.segments[segments - 1]), goal);
        }
    }
    FinishPath(path, data);
}

void FinishPath(AIPath& path, const AIData& data)
{
    const int32_t n = std::min(path.count, AIPath::kPoints);
    AIPathPoint* p = path.points;
    for (int32_t i = 0; i < n; ++i)
    {
        const AIRoadNode* node = p[i].node >= 0 ? data.Node(uint16_t(p[i].node)) : nullptr;
        if (node != nullptr)
        {
            // Starting from the node positions undoes any earlier sideways shift, so finishing a
            // path again does not push its points further out.
            p[i].x = node->x;
            p[i].z = node->z;
        }
        p[i].offset = 0;
        p[i].turn = 0.0f;
    }
    // These tangents follow the road's middle and give the sideways direction for the shift at the
    // end.
    ComputePathTangents(path);
    if (n < 3)
        return;
    // Signed change of heading at each inner point, positive from +x towards +z. The wrap matters
    // where atan2 jumps: from -170 to 170 degrees is a turn of -20, not 340.
    for (int32_t i = 1; i + 1 < n; ++i)
        p[i].turn = Wrap(std::atan2(p[i + 1].z - p[i].z, p[i + 1].x - p[i].x) -
                         std::atan2(p[i].z - p[i - 1].z, p[i].x - p[i - 1].x));

    // Path length from the first point to each point.
    float along[AIPath::kPoints];
    along[0] = 0.0f;
    for (int32_t i = 1; i < n; ++i)
        along[i] = along[i - 1] + PointsApart(p[i - 1], p[i]);

    // The corners: runs of one-signed turns that pass 5 degrees, kept past 45.
    Corner corners[kCorners];
    int32_t cornerCount = 0;
    float sum = 0.0f;
    int32_t sign = 0, first = -1, lastTurning = -1;
    auto close = [&](int32_t last)
    {
        // Straight points after the last real turn are cut off, but the corner never ends before
        // it begins.
        last = std::max(first, std::min(last, lastTurning));
        // Three turns of 20 degrees add up to 60 and make a corner; two make 40 and are dropped.
        // Runs starting on a flagged node are dropped too. `first` is tested before it is used as
        // an index.
        if (first >= 0 && cornerCount < kCorners && std::fabs(sum) > kCornerKept &&
            !data.Node(uint16_t(p[first].node))->IsFlagged())
            corners[cornerCount++] = Corner{sign, first, last, (first + last) / 2, (first + last + 1) / 2, 0.0f, sum};
        sum = 0.0f;
        sign = 0;
        first = -1;
    };
    for (int32_t i = 1; i + 1 < n; ++i)
    {
        const float t = p[i].turn;
        const int32_t s = t > 0.0f ? 1 : (t < 0.0f ? -1 : 0);
        // Closes the run before the opposite turn is added, so an S-bend becomes two corners. A
        // point with no turn does not end a run.
        if (s != 0 && sign != 0 && s != sign)
            close(i - 1);
        if (s != 0)
        {
            sign = s;
            lastTurning = i;
        }
        sum += t;
        // The corner starts where the sum passes the limit, not at the first slight turn: after 3
        // and 3 degrees it is the second point.
        if (first < 0 && std::fabs(sum) > kCornerStart)
            first = i;
    }
    // The last run has no opposite turn to end it; n - 2 is the last point that can have a turn.
    close(n - 2);

    // Widened by up to 50 m each way, keeping a point between neighbours.
    for (int32_t c = 0; c < cornerCount; ++c)
    {
        Corner& k = corners[c];
        // Corners are widened in order, so the one before has its final end here: if that is point
        // 10, this one may reach back to 12, leaving 11 between them.
        const int32_t lowest = c > 0 ? corners[c - 1].last + 2 : 0;
        // Fixed before the loop, so the 50 m count from the original corner and not from each
        // newly added point.
        const float start = along[k.first];
        while (k.first - 1 >= lowest && start - along[k.first - 1] <= kCornerWidening)
            --k.first;
        const int32_t highest = c + 1 < cornerCount ? corners[c + 1].first - 2 : n - 1;
        const float end = along[k.last];
        while (k.last + 1 <= highest && along[k.last + 1] - end <= kCornerWidening)
            ++k.last;
        // The middles move with the widened ends: 4 to 9 gives 6 and 7.
        k.lowerMiddle = (k.first + k.last) / 2;
        k.upperMiddle = (k.first + k.last + 1) / 2;
        k.length = along[k.last] - along[k.first];
    }

    // The offsets, in half widths, along each corner and its approach and exit.
    float offset[AIPath::kPoints] = {};
    uint8_t moved[AIPath::kPoints] = {};
    bool touched[AIPath::kPoints] = {};
    // Offsets are positive on the inside of a positive turn, so `s` is the inside of this corner
    // and -s the outside. Where the stretches of two corners overlap, the later write wins.
    for (int32_t c = 0; c < cornerCount; ++c)
    {
        const Corner& k = corners[c];
        const float s = float(k.side);
        // Corners too close together have no space to swing wide between them, so the line starts
        // or ends in the middle of the road there instead of on the outside.
        const bool easedIn = c == 0 || along[k.first] - along[corners[c - 1].last] > kEasedGap;
        const bool easedOut = c + 1 == cornerCount || along[corners[c + 1].first] - along[k.last] > kEasedGap;
        const float firstOffset = easedIn ? -s : 0.0f;
        const float lastOffset = easedOut ? -s : 0.0f;
        if (easedIn)
            for (int32_t i = k.first - 1; i >= 0 && along[k.first] - along[i] < kEasedStretch; --i)
            {
                // Full outside shift at the corner, easing to none at the far end of the stretch.
                offset[i] = -s * Ease(1.0f - (along[k.first] - along[i]) / kEasedStretch);
                moved[i] = 1;
                touched[i] = true;
            }
        if (easedOut)
            for (int32_t i = k.last + 1; i < n && along[i] - along[k.last] < kEasedStretch; ++i)
            {
                offset[i] = -s * Ease(1.0f - (along[i] - along[k.last]) / kEasedStretch);
                // Exit points are shifted but keep a mark of 0, which is why `touched` is kept
                // apart from `moved`.
                moved[i] = 0;
                touched[i] = true;
            }
        for (int32_t i = k.first; i <= k.last; ++i)
        {
            // Between the two middles the line stays fully inside; before and after, it moves
            // evenly with distance.
            float o = s;
            if (i < k.lowerMiddle)
            {
                const float span = along[k.lowerMiddle] - along[k.first];
                // With the middle 40 m in, s = 1 and an eased entry, a point 10 m in has u = 0.25
                // and an offset of -0.5. A span of zero, from points at one place, avoids the
                // division.
                const float u = span > 0.0f ? (along[i] - along[k.first]) / span : 1.0f;
                o = firstOffset + (s - firstOffset) * u;
            }
            else if (i > k.upperMiddle)
            {
                // The mirror of the entry: from the inside at the upper middle to the outside, or
                // the road's middle, at the end.
                const float span = along[k.last] - along[k.upperMiddle];
                const float u = span > 0.0f ? (along[i] - along[k.upperMiddle]) / span : 1.0f;
                o = s + (lastOffset - s) * u;
            }
            offset[i] = o;
            moved[i] = 1;
            touched[i] = true;
        }
    }
    for (int32_t i = 0; i < n; ++i)
    {
        if (!touched[i])
            continue;
        const float length = std::hypot(p[i].tangentX, p[i].tangentZ);
        const float amount = offset[i] * HalfWidth(data, p[i].node);
        // A zero tangent has no sideways direction, so the point stays put. Otherwise, with
        // tangent (0, 10), offset -0.5 and half width 4, x grows by 2.
        if (length > 0.0f)
        {
            p[i].x += -p[i].tangentZ / length * amount;
            p[i].z += p[i].tangentX / length * amount;
        }
        p[i].offset = moved[i];
    }
    // The points have moved, so the tangents are taken again from the new positions. The turns
    // keep the values measured along the road's middle.
    ComputePathTangents(path);
}
