/*
 * Measures road distances between graph nodes and keeps a driver record's route in step with its
 * moving car. A route's length is summed leg by leg, where a leg either crosses a shared junction
 * in a straight line or runs along a chain of nodes with two links. Follow takes a route already
 * marked found, moves its current node on or drops the route, then works out the distance to the
 * target from the stored length and the car's position. Lengths ignore height throughout, so the
 * stored total and the parts taken off it agree.
 */
#include "ai/route_follower.h"

#include <cmath>

#include "resource/ai_data.h"

namespace AIRouteFollower
{
namespace
{
// Left squared because Follow only compares these values with each other, which needs no root.
float FlatSquared(const AIRoadNode& n, float x, float z)
{
    const float dx = n.x - x, dz = n.z - z;
    return dx * dx + dz * dz;
}

// The node must be a valid index. At most two segments are looked at, even when the count is
// higher.
bool HasSegment(const AIData& data, uint16_t node, uint16_t segment)
{
    const AINodeSegments& s = data.nodeInfo.Get()[node];
    for (int32_t k = 0; k < s.segmentCount && k < 2; ++k)
        if (uint16_t(s.segments[k]) == segment)
            return true;
    return false;
}

// The node the segment stands on; none for an id past the table.
uint16_t SegmentNode(const AIData& data, uint16_t segment)
{
    return segment < data.sectionCount ? data.sections.Get()[segment].node : AINoNode;
}

KoMathVPU::Vector4 Unit3(const AIRoadNode& from, const AIRoadNode& to)
{
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The negated test also catches a NaN length. Coincident nodes give a zero vector instead of a
    // division by zero.
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {dx / length, dy / length, dz / length, 0.0f};
}
} // namespace

float FlatDistance(const AIRoadNode& a, const AIRoadNode& b)
{
    return std::sqrt(FlatSquared(a, b.x, b.z));
}

bool WalkChain(const AIData& data, uint16_t from, uint32_t slot, uint16_t to, float& length)
{
    const AIRoadNode* f = data.Node(from);
    if (f == nullptr || int32_t(slot) >= f->linkCount)
        return false;
    uint16_t previous = from;
    uint16_t current = uint16_t(f->links[slot]);
    // Set here rather than added to, so a second walk starts afresh after a failed one. Nodes at
    // (0,0), (30,0) and (30,40) give 30 + 40 = 70 from first to last.
    length = FlatDistance(*f, *data.Node(current));
    for (uint32_t step = 0; current != to && step < data.nodeCount; ++step)
    {
        const AIRoadNode* c = data.Node(current);
        // A junction or a dead end stops the walk, as neither has a single way on.
        if (c->linkCount != 2)
            break;
        const uint16_t next = data.GetOtherLinkIndex(current, previous);
        if (next == AINoNode)
            break;
        length += FlatDistance(*c, *data.Node(next));
        previous = current;
        current = next;
    }
    const AIRoadNode* t = data.Node(to);
    return current == to && t != nullptr && t->linkCount == 2;
}

bool RoadDistance(const AIData& data, uint16_t from, uint16_t to, float& length, uint16_t& first)
{
    const AIRoadNode* f = data.Node(from);
    const AIRoadNode* t = data.Node(to);
    if (f == nullptr || t == nullptr)
        return false;
    first = AINoNode;
    if (from == to)
    {
        length = 0.0f;
        return true;
    }
    // Tested before the chains, because a walk cannot pass through a node with more than two
    // links. The length is the straight line between the two branches, yet the node to drive to is
    // the junction.
    const AIRoadNode* junction = data.FindLinkedJunction(from);
    if (junction != nullptr && junction == data.FindLinkedJunction(to))
    {
        length = FlatDistance(*f, *t);
        first = data.IndexOf(junction);
        return true;
    }
    for (uint32_t slot = 0; slot < 2; ++slot)
        if (WalkChain(data, from, slot, to, length))
        {
            first = uint16_t(f->links[slot]);
            return true;
        }
    return false;
}

// On failure the length may hold a partial sum, so it counts only together with true.
bool RouteLength(const AIData& data, const RoutePath& route, float& length, const AIRoadNode*& next)
{
    length = 0.0f;
    next = nullptr;
    if (route.result != RoutePath::kFound || route.currentNode < 0 || route.goalNode < 0)
        return false;
    uint16_t node = uint16_t(route.currentNode);
    const uint32_t count = route.count < RoutePath::kSegments ? route.count : RoutePath::kSegments;
    auto step = [&](uint16_t to)
    {
        float piece = 0.0f;
        uint16_t first = AINoNode;
        if (!RoadDistance(data, node, to, piece, first))
            return false;
        length += piece;
        // A leg between equal nodes reports no first node, so this keeps the one from the first
        // leg that moves. It stays null when the route begins and ends on the same node without
        // moving.
        if (next == nullptr && first != AINoNode)
            next = data.Node(first);
        node = to;
        return true;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t n = SegmentNode(data, route.segments[i]);
        if (n == AINoNode)
            return false;
        if (n != node && !step(n))
            return false;
    }
    return step(uint16_t(route.goalNode));
}

bool RouteDirection(const AIData& data, const RoutePath& route, KoMathVPU::Vector4& direction)
{
    if (route.currentNode < 0 || route.goalNode < 0)
        return false;
    const uint16_t current = uint16_t(route.currentNode);
    const uint16_t target = route.count > 0 ? SegmentNode(data, route.segments[0]) : uint16_t(route.goalNode);
    const AIRoadNode* c = data.Node(current);
    const AIRoadNode* t = data.Node(target);
    if (c == nullptr || t == nullptr)
        return false;
    // Across a junction the direction points at the far branch, not at the junction that
    // RoadDistance would name. When both branches share a position there is no such direction, and
    // the code below aims at the junction instead.
    const AIRoadNode* junction = data.FindLinkedJunction(current);
    if (junction != nullptr && junction == data.FindLinkedJunction(target) &&
        (std::fabs(c->x - t->x) > kSamePosition || std::fabs(c->y - t->y) > kSamePosition ||
         std::fabs(c->z - t->z) > kSamePosition))
    {
        direction = Unit3(*c, *t);
        return true;
    }
    float length = 0.0f;
    uint16_t first = AINoNode;
    if (!RoadDistance(data, current, target, length, first) || first == AINoNode)
        return false;
    direction = Unit3(*c, *data.Node(first));
    return true;
}

bool RouteTurnsBack(const AIData& data, const RoutePath& route)
{
    if (route.count < 2 || route.currentNode < 0)
        return false;
    const AIRoadNode* p0 = data.Node(uint16_t(route.currentNode));
    const AIRoadNode* p1 = data.Node(SegmentNode(data, route.segments[0]));
    const AIRoadNode* p2 = data.Node(SegmentNode(data, route.segments[1]));
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr)
        return false;
    auto distance3 = [](const AIRoadNode& a, const AIRoadNode& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    if (!(distance3(*p0, *p1) <= kTurnBackRange && distance3(*p0, *p2) <= kTurnBackRange))
        return false;
    // Negative when the second leg turns more than 90 degrees from the first. With x at 0, 50 and
    // 20 on a line, 50 * -30 = -1500, so the route turns back.
    const float dot = (p1->x - p0->x) * (p2->x - p1->x) + (p1->y - p0->y) * (p2->y - p1->y) +
                      (p1->z - p0->z) * (p2->z - p1->z);
    return dot < 0.0f;
}

void Follow(const AIData& data, AIDriverRecord& record, float carX, float carZ)
{
    RoutePath& route = record.route;
    if (route.result != RoutePath::kFound || route.currentNode < 0)
        return;
    const uint16_t current = uint16_t(route.currentNode);
    const AIRoadNode* c = data.Node(current);
    if (c == nullptr)
        return;
    const float toCurrent = FlatSquared(*c, carX, carZ);

    // Nearer another branch of the junction ahead or behind: the car left the route.
    if (const AIRoadNode* junction = data.FindLinkedJunction(current))
        for (int32_t l = 0; l < junction->linkCount; ++l)
        {
            const uint16_t branch = uint16_t(junction->links[l]);
            if (branch != current && FlatSquared(*data.Node(branch), carX, carZ) < toCurrent)
            {
                route.Clear();
                return;
            }
        }

    // The nearest chain neighbour nearer to the car than the current node.
    const AIRoadNode* nearest = nullptr;
    float nearestDistance = toCurrent;
    for (int32_t l = 0; l < c->linkCount; ++l)
    {
        const AIRoadNode* n = data.Node(uint16_t(c->links[l]));
        const float d = FlatSquared(*n, carX, carZ);
        // Junctions are left out, so the current node advances along a chain only.
        if (n->linkCount < 3 && d < nearestDistance)
        {
            nearest = n;
            nearestDistance = d;
        }
    }
    if (nearest != nullptr && nearest->linkCount == 2 && record.nextNode != nullptr)
    {
        if (nearest == record.nextNode)
        {
            // Uses the old current node, so it must come before the node moves on. With 200 left
            // and a piece of 40, 160 remain, and the next node becomes the one on the far side of
            // the reached node.
            record.distanceFromCurrentNode -= FlatDistance(*c, *nearest);
            record.nextNode = data.GetOtherLink(data.IndexOf(nearest), c);
        }
        else
            route.Clear();
        if (route.result == RoutePath::kFound)
        {
            const uint16_t reached = data.IndexOf(nearest);
            // While the route still lists segments, the reached node must lie on the first of
            // them; otherwise the route no longer fits the road driven.
            if (route.count == 0 || HasSegment(data, reached, route.segments[0]))
                route.currentNode = int16_t(reached);
            else
                route.Clear();
        }
    }
    if (route.result != RoutePath::kFound)
        return;
    const AIRoadNode* now = data.Node(uint16_t(route.currentNode));
    if (record.nextNode == nullptr)
    {
        record.distanceToTarget = record.distanceFromCurrentNode;
        return;
    }
    const float px = record.nextNode->x - now->x, pz = record.nextNode->z - now->z;
    const float piece = std::sqrt(px * px + pz * pz);
    // The car's progress projected onto the piece ahead, negative when it is behind the current
    // node. With 200 stored, a piece from (0,0) to (40,0) and the car at (10,3), along is 10 and
    // 190 remain.
    const float along = piece > 0.0f ? ((carX - now->x) * px + (carZ - now->z) * pz) / piece : 0.0f;
    record.distanceToTarget = record.distanceFromCurrentNode - along;
}
} // namespace AIRouteFollower
