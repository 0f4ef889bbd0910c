/*
 * Builds road network data in an arena and answers questions about it: the nearest node, the link
 * to take, the next junction and the curve between two nodes. Nodes refer to each other by 16-bit
 * index, with AINoNode standing for no node, and a grid of cells narrows position searches. Most
 * queries follow links and cell ranges without testing them again, so CheckSegments must have
 * accepted the data first. The link choosers all end in ChooseLinkByHeading and differ in what
 * they exclude, and NextNodeOnRoute combines them with a route's stored choices. The queries
 * change nothing in the data; PIDController is separate and carries state from one update to the
 * next.
 */
#include "resource/ai_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"

namespace
{
using KoMathVPU::Vector2;
using KoMathVPU::Vector3;

// The largest finite float, used as the starting value of searches for a minimum.
constexpr float kAIFarAway = 3.4028235e38f;

Vector3 AIPosition(const AIRoadNode& n)
{
    return {n.x, n.y, n.z, 0.0f};
}

Vector2 AINormalised2(Vector2 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Written as a negated comparison so that a NaN length also ends up here. A zero vector comes
    // back as zero instead of being divided by zero.
    if (!(length > 0.0f))
        return {0.0f, 0.0f};
    return {v.x / length, v.y / length};
}

template <typename T>
T* AIAllocate(LinearArena& arena, uint32_t count)
{
    // The 64-bit product cannot wrap, so an oversized request is refused rather than turned into a
    // small one.
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    // A count of 0 still asks for one byte, which lets Build treat null as a failure without
    // looking at the count.
    void* p = arena.Allocate(uint32_t(std::max<uint64_t>(bytes, 1)));
    // No constructor runs, so T must be valid as all zero bytes. Fields that Build does not set
    // rely on this.
    if (p != nullptr)
        std::memset(p, 0, size_t(bytes));
    return static_cast<T*>(p);
}
} // namespace

// --- Lists --------------------------------------------------------------------------------------

bool NodeIndexList::Append(uint16_t index)
{
    // A full list stays as it is and reports false.
    if (count >= kCapacity)
        return false;
    entries[count++] = index;
    return true;
}

int32_t NodeIndexList::Find(uint16_t index) const
{
    // The loop is bound by the capacity as well as by count, so a count that is too large cannot
    // lead outside the array. With duplicates the first position is returned.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (entries[i] == index)
            return int32_t(i);
    return -1;
}

bool NodePointerList::Append(const AIRoadNode* node)
{
    if (count >= kCapacity)
        return false;
    entries[count++] = node;
    return true;
}

int32_t NodePointerList::Find(const AIRoadNode* node) const
{
    // Nodes are compared by address, so a copy of a node with equal contents is not found.
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (entries[i] == node)
            return int32_t(i);
    return -1;
}

// --- Maths --------------------------------------------------------------------------------------

float VectorAngle2D(const Vector2& a, const Vector2& b)
{
    const Vector2 na = AINormalised2(a);
    const Vector2 nb = AINormalised2(b);
    // Rounding can push the product of two unit vectors slightly past 1, where acos would return
    // NaN. If either vector is zero the product is 0 and the angle is a quarter turn.
    return std::acos(std::clamp(na.x * nb.x + na.y * nb.y, -1.0f, 1.0f));
}

float ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p, Vector3* closest)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float lengthSquared = dx * dx + dy * dy + dz * dz;
    // A segment of no length is its start point.
    const float t = lengthSquared > 0.0f
                        ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / lengthSquared
                        : 0.0f;
    // Only the point is clamped to the segment; the returned t is not, so the caller can tell that
    // p lies beyond an end. For a segment from x 0 to 10 and p at x 15, closest is at 10 while t
    // is 1.5.
    const float c = std::clamp(t, 0.0f, 1.0f);
    if (closest != nullptr)
        *closest = {a.x + dx * c, a.y + dy * c, a.z + dz * c, 0.0f};
    return t;
}

void PIDController::Initialise(float proportional, float integralGainIn, float derivative, float errorLimitIn,
                               float integralLimitIn)
{
    proportionalGain = proportional;
    integralGain = integralGainIn;
    derivativeGain = derivative;
    errorLimit = errorLimitIn;
    integralLimit = integralLimitIn;
    // The history is cleared with the gains, so initialising again also restarts the controller.
    previousError = 0.0f;
    integral = 0.0f;
}

float PIDController::Update(float input, float dt)
{
    const float e = std::clamp(input, -errorLimit, errorLimit);
    // The rate is worked out before Step overwrites previousError. On the first update
    // previousError is 0, so the whole error counts as change. A dt of zero or less gives no
    // derivative term, which avoids the division. The limits must not be negative, as clamp needs
    // its lower bound first.
    return Step(e, dt > 0.0f ? (e - previousError) / dt * derivativeGain : 0.0f, dt);
}

float PIDController::UpdateWithRate(float input, float rate, float dt)
{
    const float e = std::clamp(input, -errorLimit, errorLimit);
    // When the input was cut to the limit, the error in use is no longer moving, so the supplied
    // rate is ignored.
    return Step(e, e == input ? rate * derivativeGain : 0.0f, dt);
}

float PIDController::Step(float e, float derivativeTerm, float dt)
{
    previousError = e;
    // Taken before this step's error is added, so the integral acts one update late. With
    // proportional gain 2, integral gain 0.5, no derivative gain, wide limits, dt 1 and a steady
    // error of 3, the first result is -6 and the second -7.5.
    const float integralTerm = integralGain * integral;
    // The clamp stops the sum from growing without end while an error persists.
    integral = std::clamp(integral + e * dt, -integralLimit, integralLimit);
    // The sign is reversed so that the output works against the error.
    return -(proportionalGain * e + derivativeTerm + integralTerm);
}

// --- Builders -----------------------------------------------------------------------------------

AIData* AIData::Build(LinearArena& arena, uint32_t nodeCount, int32_t width, int32_t height, float originX,
                      float originZ, float cellSizeX, float cellSizeZ, uint32_t sectionCount)
{
    // With at most 0xFFFF nodes the highest index is 0xFFFE, which fits the 16-bit indexes used
    // throughout.
    if (width < 0 || height < 0 || nodeCount > 0xFFFF)
        return nullptr;
    auto* data = AIAllocate<AIData>(arena, 1);
    auto* nodes = AIAllocate<AIRoadNode>(arena, nodeCount);
    // The product is held at the 32-bit maximum because narrowing it could wrap: 65536 by 65536
    // cells would become 0. AIAllocate then refuses the held value as too large.
    auto* cells = AIAllocate<AIGridCell>(arena, uint32_t(std::min<uint64_t>(uint64_t(width) * uint64_t(height),
                                                                            0xFFFFFFFFu)));
    auto* sections = AIAllocate<AIRoadSegment>(arena, sectionCount);
    auto* info = AIAllocate<AINodeSegments>(arena, nodeCount);
    // The allocations are tested together. On failure, those that succeeded are not given back to
    // the arena here.
    if (data == nullptr || nodes == nullptr || cells == nullptr || sections == nullptr || info == nullptr)
        return nullptr;
    data->version = kVersion;
    data->nodes.Set(nodes);
    data->cells.Set(cells);
    data->nodeCount = nodeCount;
    data->width = width;
    data->height = height;
    data->originX = originX;
    data->originZ = originZ;
    data->cellSizeX = cellSizeX;
    data->cellSizeZ = cellSizeZ;
    data->sections.Set(sections);
    data->nodeInfo.Set(info);
    data->sectionCount = sectionCount;
    // One record per node, which is the least that CheckSegments accepts.
    data->nodeInfoCount = nodeCount;
    return data;
}

void AIData::InitNode(AIRoadNode& node, float x, float y, float z, const float values[4])
{
    // This also clears the link count, so links have to be filled in after this call.
    std::memset(&node, 0, sizeof node);
    node.x = x;
    node.y = y;
    node.z = z;
    // Without values the lateral stays zero, and InterpolateNodes then draws a straight line at
    // this node.
    if (values != nullptr)
    {
        node.lateralX = values[0];
        node.lateralZ = values[1];
        node.width = values[2];
        node.room = values[3];
    }
}

void AIData::InitSection(AIRoadSegment& section, uint32_t sectionId, uint32_t junctionId, uint16_t node,
                         uint8_t flagBits)
{
    std::memset(&section, 0, sizeof section);
    section.sectionId = sectionId;
    section.junctionId = junctionId;
    section.node = node;
    // Just the two lowest bits are kept, so 7 is stored as 3.
    section.flags = flagBits & 3;
}

void AIData::InitNodeInfo(AINodeSegments& info)
{
    // The slots themselves can keep old contents, since readers go by the count.
    info.segmentCount = 0;
}

// --- Queries ------------------------------------------------------------------------------------

const AIRoadNode* AIData::Node(uint16_t index) const
{
    // Callers use the null for an index outside the table as their answer for no node.
    return index < nodeCount && nodes.Get() != nullptr ? nodes.Get() + index : nullptr;
}

uint16_t AIData::IndexOf(const AIRoadNode* node) const
{
    const AIRoadNode* first = nodes.Get();
    // The range test comes before the subtraction, as the difference means something only for a
    // pointer into this table.
    if (node == nullptr || first == nullptr || node < first || node >= first + nodeCount)
        return AINoNode;
    return uint16_t(node - first);
}

uint16_t AIData::FindNearestNode(uint16_t* out, float x, float y, float z, const float* heading,
                                 bool skipJunctions, bool skipFlagged, uint16_t* partner, float heightLimit) const
{
    uint16_t index = AINoNode;
    float bestDistance = kAIFarAway;
    float bestFacing = kAIFarAway;
    const AIRoadNode* all = nodes.Get();
    const AIGridCell* grid = cells.Get();
    if (width > 0 && height > 0 && all != nullptr && grid != nullptr)
    {
        // The point always falls into the grid: outside it, the border cells are searched.
        auto cellOf = [](float v, float origin, float size, int32_t count) {
            const float c = (v - origin) / size;
            // The negated test also sends a NaN coordinate to cell 0, before the conversion to an
            // integer.
            if (!(c > 0.0f))
                return 0;
            if (c >= float(count - 1))
                return count - 1;
            return int32_t(c);
        };
        const int32_t column = cellOf(x, originX, cellSizeX, width);
        const int32_t row = cellOf(z, originZ, cellSizeZ, height);
        const Vector3 point = {x, y, z, 0.0f};
        // The search covers the point's cell and its direct neighbours. A node further away is not
        // considered, so the result can be AINoNode although the network has nodes.
        for (int32_t r = row - 1; r <= row + 1; ++r)
            for (int32_t c = column - 1; c <= column + 1; ++c)
            {
                if (r < 0 || r >= height || c < 0 || c >= width)
                    continue;
                // Cells are stored row by row: with width 10, row 2 and column 3 is cell 23. The
                // 64-bit index keeps the product from overflowing on a large grid.
                const AIGridCell& cell = grid[int64_t(r) * width + c];
                for (int32_t k = 0; k < cell.count; ++k)
                {
                    // A cell holds a run of consecutive node indexes: first 40 and count 3 stand
                    // for nodes 40, 41 and 42.
                    const uint16_t candidate = uint16_t(cell.first + k);
                    const AIRoadNode& n = all[candidate];
                    if ((skipJunctions && n.IsJunction()) || (skipFlagged && n.IsFlagged()))
                        continue;
                    // A negative limit switches this test off. A height difference equal to the
                    // limit is already too much, and so is NaN.
                    if (heightLimit >= 0.0f && !(std::fabs(n.y - y) < heightLimit))
                        continue;
                    // Height counts double for the distance to the node itself, so 3 units up
                    // weigh 36 where 3 units sideways weigh 9.
                    const float ex = x - n.x, ey = 2.0f * (y - n.y), ez = z - n.z;
                    float d = ex * ex + ey * ey + ez * ez;
                    uint16_t near = AINoNode;
                    for (int32_t l = 0; l < n.linkCount; ++l)
                    {
                        const AIRoadNode& link = all[uint16_t(n.links[l])];
                        // Each node answers for the half of a link nearest to it, as the other end
                        // covers the rest. When junctions are skipped, a junction at the far end
                        // cannot answer for its half, so this node takes the whole link.
                        const float limit = skipJunctions && link.IsJunction() ? 1.0f : 0.5f;
                        Vector3 closest;
                        const float t = ClosestPointOnSegment(AIPosition(n), AIPosition(link), point, &closest);
                        const float cx = x - closest.x, cy = y - closest.y, cz = z - closest.z;
                        const float segment = cx * cx + cy * cy + cz * cz;
                        // t is the unclamped position, so a point lying before the node or past
                        // the limit is rejected here even though closest is on the segment.
                        if (t >= 0.0f && t <= limit && segment < d)
                        {
                            d = segment;
                            near = uint16_t(n.links[l]);
                        }
                    }
                    // Without a heading every candidate counts as ahead, and distance alone
                    // decides.
                    float facing = 1.0f;
                    if (heading != nullptr)
                    {
                        const float fx = n.x - x, fy = n.y - y, fz = n.z - z;
                        const float length = std::sqrt(fx * fx + fy * fy + fz * fz);
                        // A node at the point faces nowhere.
                        facing = length > 0.0f ? (heading[0] * fx + heading[1] * fy + heading[2] * fz) / length
                                               : 0.0f;
                    }
                    // The first candidate is taken as it comes. After that a closer one wins if it
                    // is not behind. While the kept node is behind, one that faces at least as
                    // well wins at any distance: a kept facing of -0.5 at distance 4 gives way to
                    // 0.2 at distance 100. Once the kept node is ahead, one behind cannot replace
                    // it.
                    if (index == AINoNode || (d < bestDistance && facing >= 0.0f) ||
                        (bestFacing < 0.0f && facing >= bestFacing))
                    {
                        index = candidate;
                        bestDistance = d;
                        bestFacing = facing;
                        // The partner is the node at the other end of the closest link, or
                        // AINoNode when the node itself was nearest. If no node is found, it is
                        // not written.
                        if (partner != nullptr)
                            *partner = near;
                    }
                }
            }
    }
    if (out != nullptr)
        *out = index;
    return index;
}

uint16_t AIData::ChooseLinkByHeading(uint16_t* out, uint16_t node, float headingX, float headingZ,
                                     bool preferUnflagged, const NodeIndexList* excludedIndexes,
                                     const NodePointerList* excludedNodes) const
{
    uint16_t result = AINoNode;
    const AIRoadNode* n = Node(node);
    if (n != nullptr)
    {
        const Vector2 heading = {headingX, headingZ};
        // The two exclusion lists are independent, and a link found in either one is left out.
        auto excluded = [&](uint16_t link) {
            return (excludedIndexes != nullptr && excludedIndexes->Contains(link)) ||
                   (excludedNodes != nullptr && excludedNodes->Contains(Node(link)));
        };
        auto pass = [&](bool unflaggedOnly) {
            float best = kAIFarAway;
            for (int32_t l = 0; l < n->linkCount; ++l)
            {
                const uint16_t link = uint16_t(n->links[l]);
                // The result of Node is used without a null test, so links must point to existing
                // nodes.
                const AIRoadNode& target = *Node(link);
                if ((unflaggedOnly && target.IsFlagged()) || excluded(link))
                    continue;
                const float angle = VectorAngle2D({target.x - n->x, target.z - n->z}, heading);
                // The strict comparison keeps the earlier link on a tie. With a zero heading all
                // angles are equal, so the first permitted link is chosen.
                if (angle < best)
                {
                    best = angle;
                    result = link;
                }
            }
        };
        // Flagged targets get their turn only if the first pass found nothing. The exclusions hold
        // in both passes, so the result can still be AINoNode.
        if (preferUnflagged)
            pass(true);
        if (result == AINoNode)
            pass(false);
    }
    if (out != nullptr)
        *out = result;
    return result;
}

uint16_t AIData::ChooseLinkExcludingIndex(uint16_t node, float headingX, float headingZ, bool preferUnflagged,
                                          uint16_t excluded) const
{
    NodeIndexList list{};
    list.Append(excluded);
    return ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, &list, nullptr);
}

const AIRoadNode* AIData::ChooseLinkExcludingNode(uint16_t node, float headingX, float headingZ, bool preferUnflagged,
                                              const AIRoadNode* excluded) const
{
    NodePointerList list{};
    // A null node may be given: it goes on the list but matches no existing link, so nothing is
    // excluded.
    list.Append(excluded);
    return Node(ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, nullptr, &list));
}

const AIRoadNode* AIData::ChooseLink(uint16_t node, float headingX, float headingZ, bool preferUnflagged) const
{
    return Node(ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, nullptr, nullptr));
}

uint16_t AIData::ChooseLinkAvoidingSections(uint16_t node, float headingX, float headingZ,
                                            const SectionIdList* sectionIds, bool preferUnflagged) const
{
    NodeIndexList list{};
    // The links to avoid are collected first and then passed on as an ordinary exclusion list.
    FilterLinksBySection(node, sectionIds, &list);
    return ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, &list, nullptr);
}

void AIData::FilterLinksBySection(uint16_t node, const SectionIdList* sectionIds, NodeIndexList* out) const
{
    // Cleared before the early return, so the caller gets an empty list, not an old one, for a bad
    // node.
    out->Clear();
    const AIRoadNode* n = Node(node);
    if (n == nullptr || sectionIds == nullptr)
        return;
    const uint32_t idCount = std::min<uint32_t>(sectionIds->count, 16);
    for (int32_t l = 0; l < n->linkCount; ++l)
    {
        const uint16_t link = uint16_t(n->links[l]);
        // A node without a section reports 0, so an id of 0 in the list filters out such links
        // too.
        const uint32_t id = GetNodeSection(link);
        for (uint32_t i = 0; i < idCount; ++i)
            if (sectionIds->ids[i] == id)
            {
                out->Append(link);
                // One match is enough; going on could append the same link again when the ids
                // contain duplicates.
                break;
            }
    }
}

const AIRoadNode* AIData::FindLinkedJunction(uint16_t node) const
{
    const AIRoadNode* n = Node(node);
    // Links are tried in stored order, so with several linked junctions the first one is returned.
    for (int32_t l = 0; n != nullptr && l < n->linkCount; ++l)
        if (const AIRoadNode* link = Node(uint16_t(n->links[l])); link->IsJunction())
            return link;
    return nullptr;
}

uint16_t AIData::GetOtherLinkIndex(uint16_t node, uint16_t from) const
{
    const AIRoadNode* n = Node(node);
    if (n == nullptr || n->linkCount < 1)
        return AINoNode;
    // With links 4 and 7, coming from 4 leads to 7 and coming from 7 leads to 4. A node that is
    // not linked at all, such as 9, also leads to 4.
    if (uint16_t(n->links[0]) != from)
        return uint16_t(n->links[0]);
    // A dead end has no second link to take.
    return n->linkCount >= 2 ? uint16_t(n->links[1]) : AINoNode;
}

const AIRoadNode* AIData::GetOtherLink(uint16_t node, const AIRoadNode* from) const
{
    return Node(GetOtherLinkIndex(node, IndexOf(from)));
}

const AIRoadNode* AIData::FindNextJunction(uint16_t node, uint32_t slot) const
{
    const AIRoadNode* n = Node(node);
    if (n == nullptr)
        return nullptr;
    // A junction is its own answer, and the slot is not looked at.
    if (n->IsJunction())
        return n;
    if (slot >= uint32_t(std::max<int8_t>(n->linkCount, 0)))
        return nullptr;
    // The slot names the link to walk away from, not towards. With links 4 and 6, slot 0 sets from
    // to 4 and the walk goes to 6.
    uint16_t from = uint16_t(n->links[slot]);
    uint16_t current = node;
    // Each step visits a node; a walk longer than the node count is going round a loop.
    for (uint32_t step = 0; step <= nodeCount; ++step)
    {
        const AIRoadNode* c = Node(current);
        if (c->IsJunction())
            return c;
        const uint16_t next = GetOtherLinkIndex(current, from);
        if (next == AINoNode)
            return nullptr;
        // from must take the old node before current moves on, or GetOtherLinkIndex would lose
        // track of where the walk came from.
        from = current;
        current = next;
    }
    return nullptr;
}

const AIRoadNode* AIData::FindLinkNearestPoint(uint16_t node, float x, float z) const
{
    const AIRoadNode* n = Node(node);
    if (n == nullptr || n->linkCount < 1)
        return nullptr;
    const AIRoadNode* best = Node(uint16_t(n->links[0]));
    // A single link is returned without measuring. Otherwise distance is taken in x and z, and
    // height plays no part.
    if (n->linkCount < 2)
        return best;
    float bestDistance = kAIFarAway;
    for (int32_t l = 0; l < n->linkCount; ++l)
    {
        const AIRoadNode* link = Node(uint16_t(n->links[l]));
        const float dx = link->x - x, dz = link->z - z;
        const float d = dx * dx + dz * dz;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = link;
        }
    }
    return best;
}

uint16_t AIData::NextNodeOnRoute(uint16_t from, uint16_t previous, const RouteTable* route) const
{
    const AIRoadNode* n = Node(from);
    if (n == nullptr)
        return AINoNode;
    // Between junctions there is no choice to make, so the road is followed away from the previous
    // node.
    if (!n->IsJunction())
        return GetOtherLinkIndex(from, previous);
    if (route != nullptr)
    {
        const uint32_t count = std::min(route->count, RouteTable::kCapacity);
        for (uint32_t i = 0; i < count; ++i)
        {
            const RouteTable::Entry& e = route->entries[i];
            if (e.node != from || e.slot >= uint32_t(n->linkCount))
                continue;
            const uint16_t link = uint16_t(n->links[e.slot]);
            // An entry that would lead straight back is passed over, and a later entry for the
            // same junction can still apply.
            if (link != previous)
                return link;
        }
    }
    // Without a usable entry the way goes as straight on as possible, using the direction from the
    // previous node to this one. If the previous node is unknown the heading stays zero, and the
    // first link not excluded is taken.
    float hx = 0.0f, hz = 0.0f;
    if (const AIRoadNode* p = Node(previous); p != nullptr)
    {
        const Vector2 h = AINormalised2({n->x - p->x, n->z - p->z});
        hx = h.x;
        hz = h.y;
    }
    return ChooseLinkExcludingIndex(from, hx, hz, false, previous);
}

uint32_t AIData::GetNodeSection(uint16_t node) const
{
    if (node >= nodeCount || node >= nodeInfoCount || nodeInfo.Get() == nullptr)
        return 0;
    const AINodeSegments& info = nodeInfo.Get()[node];
    // A node can belong to two segments, but the first decides. Missing or out-of-range data gives
    // 0, just like an index that is no node.
    if (info.segmentCount < 1 || info.segments[0] < 0 || uint32_t(info.segments[0]) >= sectionCount)
        return 0;
    return sections.Get()[info.segments[0]].sectionId;
}

// --- Road shape and bind checks -------------------------------------------------------------------

Vector3 AIData::InterpolateNodes(const AIRoadNode& a, const AIRoadNode& b, float t)
{
    constexpr float kNoLateral = 1.1920929e-7f;
    const float y = a.y + (b.y - a.y) * t;
    auto none = [](const AIRoadNode& n) { return std::fabs(n.lateralX) <= kNoLateral && std::fabs(n.lateralZ) <= kNoLateral; };
    // One end without a lateral is enough to fall back to a straight line, since the curve needs a
    // tangent at both.
    if (none(a) || none(b))
        return {a.x + (b.x - a.x) * t, y, a.z + (b.z - a.z) * t, 0.0f};
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    // The road runs across the lateral; each end's tangent is made to point at the other node.
    auto tangent = [distance](const AIRoadNode& n, float towardsX, float towardsZ)
    {
        // Turns the lateral by 90 degrees: (1, 0) becomes (0, 1). The y of these 2D vectors holds
        // the world's z.
        const Vector2 along = AINormalised2({-n.lateralZ, n.lateralX});
        Vector2 m{along.x * distance, along.y * distance};
        // The lateral does not tell which way the road runs, so a tangent pointing away from the
        // other node is reversed. With the other node at z -10, (0, 10) becomes (0, -10).
        if (m.x * towardsX + m.y * towardsZ < 0.0f)
            m = {-m.x, -m.y};
        return m;
    };
    const Vector2 m0 = tangent(a, dx, dz);
    // At b the tangent points back at a; the curve arrives along its reverse.
    const Vector2 toA = tangent(b, -dx, -dz);
    const Vector2 m1{-toA.x, -toA.y};
    // These are the cubic Hermite weights. At t 0 they are 1, 0, 0, 0 and give a; at t 1 only h01
    // is 1, which gives b. Halfway they are 0.5, 0.125, 0.5 and -0.125. Height is not part of the
    // curve and stays linear.
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    return {h00 * a.x + h10 * m0.x + h01 * b.x + h11 * m1.x, y, h00 * a.z + h10 * m0.y + h01 * b.z + h11 * m1.y,
            0.0f};
}

bool AIData::CheckSegments(const char** fault) const
{
    auto fail = [fault](const char* text)
    {
        if (fault != nullptr)
            *fault = text;
        return false;
    };
    const AIRoadNode* all = nodes.Get();
    const AINodeSegments* info = nodeInfo.Get();
    const AIRoadSegment* segments = sections.Get();
    // An empty table may be null, but one with a count may not.
    if ((nodeCount > 0 && (all == nullptr || info == nullptr)) || (sectionCount > 0 && segments == nullptr))
        return fail("a table is missing");
    if (nodeInfoCount < nodeCount)
        return fail("fewer node segment records than nodes");
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const AIRoadNode& node = all[n];
        // The count is tested before the entries are read, because it bounds the loop over the
        // link slots.
        if (node.linkCount < 0 || node.linkCount > 4)
            return fail("a node has more than four neighbours");
        for (int32_t l = 0; l < node.linkCount; ++l)
            if (node.links[l] < 0 || uint32_t(node.links[l]) >= nodeCount)
                return fail("a node's neighbour is not a node");
        const AINodeSegments& s = info[n];
        if (s.segmentCount < 0 || s.segmentCount > 2)
            return fail("a node belongs to more than two segments");
        for (int32_t k = 0; k < s.segmentCount; ++k)
            if (s.segments[k] < 0 || uint32_t(s.segments[k]) >= sectionCount)
                return fail("a node's segment is not a segment");
    }
    // A grid without a positive width and height has no cells, matching the condition under which
    // FindNearestNode skips its search.
    const uint64_t cellCount = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
    if (cellCount > 0 && cells.Get() == nullptr)
        return fail("the grid is missing");
    for (uint64_t c = 0; c < cellCount; ++c)
    {
        const AIGridCell& cell = cells.Get()[c];
        // Negative values are refused before the unsigned sum is formed. With 42 nodes, first 40
        // and count 3 reach 43 and fail.
        if (cell.count < 0 || cell.first < 0 || uint32_t(cell.first) + uint32_t(cell.count) > nodeCount)
            return fail("a grid cell runs past the nodes");
    }
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        const AIRoadSegment& s = segments[i];
        if (s.neighbourCount < 0 || s.neighbourCount > 4)
            return fail("a segment has more than four neighbours");
        for (int32_t k = 0; k < s.neighbourCount; ++k)
            if (s.neighbours[k] >= sectionCount)
                return fail("a segment's neighbour is not a segment");
        if (s.node >= nodeCount)
            return fail("a segment's road node is not a node");
    }
    return true;
}

void RouteTable::Load(const AIData& data, uint32_t choiceCount, const Choice* choices)
{
    count = 0;
    for (uint32_t i = 0; choices != nullptr && i < choiceCount && count < kCapacity; ++i)
    {
        const Choice& c = choices[i];
        // The node number is tested before it is narrowed to 16 bits; otherwise 0x10005 would be
        // taken for node 5.
        const AIRoadNode* node = c.node < 0xFFFF ? data.Node(uint16_t(c.node)) : nullptr;
        // Unusable choices are skipped without using up an entry. The order of the others is kept,
        // so NextNodeOnRoute meets earlier choices first.
        if (node == nullptr || c.slot >= uint32_t(std::max<int8_t>(node->linkCount, 0)))
            continue;
        entries[count++] = {uint16_t(c.node), uint8_t(c.slot), {}};
    }
}

const AIRoadNode* AIRoadNode::FindBestNeighbour(const AIRoadNode* nodes, uint32_t nodeCount, const AIRoadNode& node,
                                                const KoMathVPU::Vector4& direction, uint16_t* index)
{
    if (nodes == nullptr)
        return nullptr;
    // With a direction of unit length the compared value is a cosine, and -1 is its lowest. As the
    // comparison is strict, a neighbour that comes out at exactly -1 is not kept.
    float best = -1.0f;
    const AIRoadNode* kept = nullptr;
    uint16_t keptIndex = AINoNode;
    // The link count and each link are checked here, so this search does not depend on
    // CheckSegments having run.
    const int32_t count = std::clamp<int32_t>(node.linkCount, 0, 4);
    for (int32_t j = 0; j < count; ++j)
    {
        const int32_t link = node.links[j];
        if (link < 0 || uint32_t(link) >= nodeCount)
            continue;
        const AIRoadNode& other = nodes[link];
        const float dx = other.x - node.x, dy = other.y - node.y, dz = other.z - node.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        // A neighbour at the same place has no direction, and the reciprocal root of 0 would not
        // be finite.
        if (!(squared > 0.0f))
            continue;
        const float r = _mm_cvtss_f32(KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(squared)));
        const float dot = (direction.x * dx + direction.y * dy + direction.z * dz) * r;
        if (dot > best)
        {
            best = dot;
            kept = &other;
            keptIndex = uint16_t(link);
        }
    }
    // The index is written only on success, so the caller's value survives when null is returned.
    if (kept != nullptr && index != nullptr)
        *index = keptIndex;
    return kept;
}
