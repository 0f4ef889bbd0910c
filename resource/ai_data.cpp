#include "resource/ai_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/linear_arena.h"

namespace
{
using KoMathVPU::Vector2;
using KoMathVPU::Vector3;

constexpr float kAIFarAway = 3.4028235e38f;

Vector3 AIPosition(const AINode& n)
{
    return {n.x, n.y, n.z, 0.0f};
}

Vector2 AINormalised2(Vector2 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > 0.0f))
        return {0.0f, 0.0f};
    return {v.x / length, v.y / length};
}

template <typename T>
T* AIAllocate(LinearArena& arena, uint32_t count)
{
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    void* p = arena.Allocate(uint32_t(std::max<uint64_t>(bytes, 1)));
    if (p != nullptr)
        std::memset(p, 0, size_t(bytes));
    return static_cast<T*>(p);
}
} // namespace

// --- Lists --------------------------------------------------------------------------------------

bool NodeIndexList::Append(uint16_t index)
{
    if (count >= kCapacity)
        return false;
    entries[count++] = index;
    return true;
}

int32_t NodeIndexList::Find(uint16_t index) const
{
    for (uint32_t i = 0; i < count && i < kCapacity; ++i)
        if (entries[i] == index)
            return int32_t(i);
    return -1;
}

bool NodePointerList::Append(const AINode* node)
{
    if (count >= kCapacity)
        return false;
    entries[count++] = node;
    return true;
}

int32_t NodePointerList::Find(const AINode* node) const
{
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
    previousError = 0.0f;
    integral = 0.0f;
}

float PIDController::Update(float input, float dt)
{
    const float e = std::clamp(input, -errorLimit, errorLimit);
    const float derivativeTerm = dt > 0.0f ? (e - previousError) / dt * derivativeGain : 0.0f;
    previousError = e;
    const float integralTerm = integralGain * integral;
    integral = std::clamp(integral + e * dt, -integralLimit, integralLimit);
    return -(proportionalGain * e + derivativeTerm + integralTerm);
}

// --- Builders -----------------------------------------------------------------------------------

AIData* AIData::Build(LinearArena& arena, uint32_t nodeCount, int32_t width, int32_t height, float originX,
                      float originZ, float cellSizeX, float cellSizeZ, uint32_t sectionCount)
{
    if (width < 0 || height < 0 || nodeCount > 0xFFFF)
        return nullptr;
    auto* data = AIAllocate<AIData>(arena, 1);
    auto* nodes = AIAllocate<AINode>(arena, nodeCount);
    auto* cells = AIAllocate<AIGridCell>(arena, uint32_t(std::min<uint64_t>(uint64_t(width) * uint64_t(height),
                                                                            0xFFFFFFFFu)));
    auto* sections = AIAllocate<AISection>(arena, sectionCount);
    auto* info = AIAllocate<AINodeInfo>(arena, nodeCount);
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
    data->nodeInfoCount = nodeCount;
    return data;
}

void AIData::InitNode(AINode& node, float x, float y, float z, const float values[4])
{
    std::memset(&node, 0, sizeof node);
    node.x = x;
    node.y = y;
    node.z = z;
    if (values != nullptr)
        std::memcpy(node.builderValues, values, sizeof node.builderValues);
}

void AIData::InitSection(AISection& section, uint32_t sectionId, uint32_t junctionId, uint16_t node,
                         uint8_t flagBits)
{
    std::memset(&section, 0, sizeof section);
    section.sectionId = sectionId;
    section.junctionId = junctionId;
    section.node = node;
    section.flags = flagBits & 3;
}

void AIData::InitNodeInfo(AINodeInfo& info)
{
    info.sectionCount = 0;
}

// --- Queries ------------------------------------------------------------------------------------

const AINode* AIData::Node(uint16_t index) const
{
    return index < nodeCount && nodes.Get() != nullptr ? nodes.Get() + index : nullptr;
}

uint16_t AIData::IndexOf(const AINode* node) const
{
    const AINode* first = nodes.Get();
    if (node == nullptr || first == nullptr || node < first || node >= first + nodeCount)
        return AINoNode;
    return uint16_t(node - first);
}

uint16_t AIData::FindNearestNode(uint16_t* out, float x, float y, float z, const float* heading,
                                 bool skipJunctions, bool skipFlagged, uint16_t* partner) const
{
    uint16_t index = AINoNode;
    float bestDistance = kAIFarAway;
    float bestFacing = kAIFarAway;
    const AINode* all = nodes.Get();
    const AIGridCell* grid = cells.Get();
    if (width > 0 && height > 0 && all != nullptr && grid != nullptr)
    {
        // The point always falls into the grid: outside it, the border cells are searched.
        auto cellOf = [](float v, float origin, float size, int32_t count) {
            const float c = (v - origin) / size;
            if (!(c > 0.0f))
                return 0;
            if (c >= float(count - 1))
                return count - 1;
            return int32_t(c);
        };
        const int32_t column = cellOf(x, originX, cellSizeX, width);
        const int32_t row = cellOf(z, originZ, cellSizeZ, height);
        const Vector3 point = {x, y, z, 0.0f};
        for (int32_t r = row - 1; r <= row + 1; ++r)
            for (int32_t c = column - 1; c <= column + 1; ++c)
            {
                if (r < 0 || r >= height || c < 0 || c >= width)
                    continue;
                const AIGridCell& cell = grid[int64_t(r) * width + c];
                for (int32_t k = 0; k < cell.count; ++k)
                {
                    const uint16_t candidate = uint16_t(cell.first + k);
                    const AINode& n = all[candidate];
                    if ((skipJunctions && n.IsJunction()) || (skipFlagged && n.IsFlagged()))
                        continue;
                    const float ex = x - n.x, ey = 2.0f * (y - n.y), ez = z - n.z;
                    float d = ex * ex + ey * ey + ez * ez;
                    uint16_t near = AINoNode;
                    for (int32_t l = 0; l < n.linkCount; ++l)
                    {
                        const AINode& link = all[uint16_t(n.links[l])];
                        const float limit = skipJunctions && link.IsJunction() ? 1.0f : 0.5f;
                        Vector3 closest;
                        const float t = ClosestPointOnSegment(AIPosition(n), AIPosition(link), point, &closest);
                        const float cx = x - closest.x, cy = y - closest.y, cz = z - closest.z;
                        const float segment = cx * cx + cy * cy + cz * cz;
                        if (t >= 0.0f && t <= limit && segment < d)
                        {
                            d = segment;
                            near = uint16_t(n.links[l]);
                        }
                    }
                    float facing = 1.0f;
                    if (heading != nullptr)
                    {
                        const float fx = n.x - x, fy = n.y - y, fz = n.z - z;
                        const float length = std::sqrt(fx * fx + fy * fy + fz * fz);
                        // A node at the point faces nowhere.
                        facing = length > 0.0f ? (heading[0] * fx + heading[1] * fy + heading[2] * fz) / length
                                               : 0.0f;
                    }
                    if (index == AINoNode || (d < bestDistance && facing >= 0.0f) ||
                        (bestFacing < 0.0f && facing >= bestFacing))
                    {
                        index = candidate;
                        bestDistance = d;
                        bestFacing = facing;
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
    const AINode* n = Node(node);
    if (n != nullptr)
    {
        const Vector2 heading = {headingX, headingZ};
        auto excluded = [&](uint16_t link) {
            return (excludedIndexes != nullptr && excludedIndexes->Contains(link)) ||
                   (excludedNodes != nullptr && excludedNodes->Contains(Node(link)));
        };
        auto pass = [&](bool unflaggedOnly) {
            float best = kAIFarAway;
            for (int32_t l = 0; l < n->linkCount; ++l)
            {
                const uint16_t link = uint16_t(n->links[l]);
                const AINode& target = *Node(link);
                if ((unflaggedOnly && target.IsFlagged()) || excluded(link))
                    continue;
                const float angle = VectorAngle2D({target.x - n->x, target.z - n->z}, heading);
                if (angle < best)
                {
                    best = angle;
                    result = link;
                }
            }
        };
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

const AINode* AIData::ChooseLinkExcludingNode(uint16_t node, float headingX, float headingZ, bool preferUnflagged,
                                              const AINode* excluded) const
{
    NodePointerList list{};
    list.Append(excluded);
    return Node(ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, nullptr, &list));
}

const AINode* AIData::ChooseLink(uint16_t node, float headingX, float headingZ, bool preferUnflagged) const
{
    return Node(ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, nullptr, nullptr));
}

uint16_t AIData::ChooseLinkAvoidingSections(uint16_t node, float headingX, float headingZ,
                                            const SectionIdList* sectionIds, bool preferUnflagged) const
{
    NodeIndexList list{};
    FilterLinksBySection(node, sectionIds, &list);
    return ChooseLinkByHeading(nullptr, node, headingX, headingZ, preferUnflagged, &list, nullptr);
}

void AIData::FilterLinksBySection(uint16_t node, const SectionIdList* sectionIds, NodeIndexList* out) const
{
    out->Clear();
    const AINode* n = Node(node);
    if (n == nullptr || sectionIds == nullptr)
        return;
    const uint32_t idCount = std::min<uint32_t>(sectionIds->count, 16);
    for (int32_t l = 0; l < n->linkCount; ++l)
    {
        const uint16_t link = uint16_t(n->links[l]);
        const uint32_t id = GetNodeSection(link);
        for (uint32_t i = 0; i < idCount; ++i)
            if (sectionIds->ids[i] == id)
            {
                out->Append(link);
                break;
            }
    }
}

const AINode* AIData::FindLinkedJunction(uint16_t node) const
{
    const AINode* n = Node(node);
    for (int32_t l = 0; n != nullptr && l < n->linkCount; ++l)
        if (const AINode* link = Node(uint16_t(n->links[l])); link->IsJunction())
            return link;
    return nullptr;
}

uint16_t AIData::GetOtherLinkIndex(uint16_t node, uint16_t from) const
{
    const AINode* n = Node(node);
    if (n == nullptr || n->linkCount < 1)
        return AINoNode;
    if (uint16_t(n->links[0]) != from)
        return uint16_t(n->links[0]);
    // A dead end has no second link to take.
    return n->linkCount >= 2 ? uint16_t(n->links[1]) : AINoNode;
}

const AINode* AIData::GetOtherLink(uint16_t node, const AINode* from) const
{
    return Node(GetOtherLinkIndex(node, IndexOf(from)));
}

const AINode* AIData::FindNextJunction(uint16_t node, uint32_t slot) const
{
    const AINode* n = Node(node);
    if (n == nullptr)
        return nullptr;
    if (n->IsJunction())
        return n;
    if (slot >= uint32_t(std::max<int8_t>(n->linkCount, 0)))
        return nullptr;
    uint16_t from = uint16_t(n->links[slot]);
    uint16_t current = node;
    // Each step visits a node; a walk longer than the node count is going round a loop.
    for (uint32_t step = 0; step <= nodeCount; ++step)
    {
        const AINode* c = Node(current);
        if (c->IsJunction())
            return c;
        const uint16_t next = GetOtherLinkIndex(current, from);
        if (next == AINoNode)
            return nullptr;
        from = current;
        current = next;
    }
    return nullptr;
}

const AINode* AIData::FindLinkNearestPoint(uint16_t node, float x, float z) const
{
    const AINode* n = Node(node);
    if (n == nullptr || n->linkCount < 1)
        return nullptr;
    const AINode* best = Node(uint16_t(n->links[0]));
    if (n->linkCount < 2)
        return best;
    float bestDistance = kAIFarAway;
    for (int32_t l = 0; l < n->linkCount; ++l)
    {
        const AINode* link = Node(uint16_t(n->links[l]));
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
    const AINode* n = Node(from);
    if (n == nullptr)
        return AINoNode;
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
            if (link != previous)
                return link;
        }
    }
    float hx = 0.0f, hz = 0.0f;
    if (const AINode* p = Node(previous); p != nullptr)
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
    const AINodeInfo& info = nodeInfo.Get()[node];
    if (info.sectionCount < 1 || info.section < 0 || uint32_t(info.section) >= sectionCount)
        return 0;
    return sections.Get()[info.section].sectionId;
}
