#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

class LinearArena;

// The AI road graph: nodes with up to four links, a uniform grid over them and per-node section
// information. The loader checks every reference, count and node index before a query can run
// (see world_payload_types), so the queries trust the links of a loaded payload and check only
// the indexes their callers pass.

constexpr uint16_t AINoNode = 0xFFFF;

// 40 bytes.
struct AIRoadNode
{
    int16_t links[4]; // only linkCount of them are valid
    float x, y, z;
    // The ground-plane lateral (x, z); the road runs across it. (0, 0) when the node has none.
    float lateralX, lateralZ;
    // Road width value: two thirds of it, at most 6 m, is the half width a driving line may use.
    float width;
    // Lateral room: a node without room gets no path point, and offsets at it are clamped to it.
    float room;
    int8_t linkCount; // above 2: a junction
    uint8_t flags;    // bit 0: searches may be told to skip it; bit 2: shortcut; bit 3: area flag
    uint8_t unused38[2];

    bool IsJunction() const { return linkCount > 2; }
    bool IsFlagged() const { return (flags & 1) != 0; }

    // The neighbour whose unit direction from the node has the largest dot product with the
    // direction (x, y, z), the first of equal ones; null when none beats -1. A link outside the
    // node count, or at the node's own position, never wins. The index is written when found.
    static const AIRoadNode* FindBestNeighbour(const AIRoadNode* nodes, uint32_t nodeCount, const AIRoadNode& node,
                                               const KoMathVPU::Vector4& direction, uint16_t* index);
};
static_assert(sizeof(AIRoadNode) == 40);
static_assert(offsetof(AIRoadNode, x) == 8 && offsetof(AIRoadNode, lateralX) == 20 && offsetof(AIRoadNode, width) == 28 &&
              offsetof(AIRoadNode, room) == 32 && offsetof(AIRoadNode, linkCount) == 36 &&
              offsetof(AIRoadNode, flags) == 37);

// 4 bytes: the cell holds nodes first to first + count - 1.
struct AIGridCell
{
    int16_t count;
    int16_t first;
};
static_assert(sizeof(AIGridCell) == 4);

// 16 bytes, one per node: the road segments the node belongs to.
struct AINodeSegments
{
    float costs[2];      // from the node to each of its segments
    int16_t segments[2]; // segment ids; the first segmentCount are valid
    int8_t segmentCount; // 0: on no segment, so no route starts or ends there
    uint8_t unused13[3];
};
static_assert(sizeof(AINodeSegments) == 16);
static_assert(offsetof(AINodeSegments, segments) == 8 && offsetof(AINodeSegments, segmentCount) == 12);

// 36 bytes: a vertex of the route search.
struct AIRoadSegment
{
    float costs[4];         // of going on to each neighbour segment
    uint16_t neighbours[4]; // neighbour segment ids; the first neighbourCount are valid
    uint32_t sectionId;     // the road network lane it runs along (its identity value)
    uint32_t junctionId;    // a road network junction
    uint16_t node;          // its road node, whose position the search heuristic uses
    int8_t neighbourCount;  // 0..4
    uint8_t flags;          // bit 0: restricted; bit 1: carried over to virtual segments

    bool IsRestricted() const { return (flags & 1) != 0; }
};
static_assert(sizeof(AIRoadSegment) == 36);
static_assert(offsetof(AIRoadSegment, neighbours) == 16 && offsetof(AIRoadSegment, sectionId) == 24 &&
              offsetof(AIRoadSegment, junctionId) == 28 && offsetof(AIRoadSegment, node) == 32 &&
              offsetof(AIRoadSegment, neighbourCount) == 34 && offsetof(AIRoadSegment, flags) == 35);

// Exclusion lists of the link queries.
struct NodeIndexList
{
    static constexpr uint32_t kCapacity = 16;
    uint16_t entries[kCapacity];
    uint32_t count;

    void Clear() { count = 0; }
    bool Append(uint16_t index);
    int32_t Find(uint16_t index) const;
    bool Contains(uint16_t index) const { return Find(index) >= 0; }
};

struct NodePointerList
{
    static constexpr uint32_t kCapacity = 16;
    const AIRoadNode* entries[kCapacity];
    uint32_t count;

    void Clear() { count = 0; }
    bool Append(const AIRoadNode* node);
    int32_t Find(const AIRoadNode* node) const;
    bool Contains(const AIRoadNode* node) const { return Find(node) >= 0; }
};

// Up to 16 section ids.
struct SectionIdList
{
    uint32_t ids[16];
    uint32_t count;
};

// A route through junctions: at a node, leave by the link slot.
struct RouteTable
{
    struct Entry
    {
        uint16_t node;
        uint8_t slot;
        uint8_t unused3[5];
    };
    static_assert(sizeof(Entry) == 8);
    static constexpr uint32_t kCapacity = 48;
    // A choice as game logic hands it over: at that junction node, that neighbour slot.
    struct Choice
    {
        uint32_t node;
        uint32_t slot;
    };
    Entry entries[kCapacity];
    uint32_t count;

    // The choices in order, at most 48; a choice whose node is not in the graph or whose slot is
    // not one of its node's neighbours is left out.
    void Load(const struct AIData& data, uint32_t choiceCount, const Choice* choices);
};
// The AI's name for the same list.
using AIJunctionChoices = RouteTable;

// The payload header, 56 bytes.
struct AIData
{
    static constexpr uint32_t kVersion = 12;

    uint32_t version;
    Ptr32<AIRoadNode> nodes;
    Ptr32<AIGridCell> cells; // width x height, row by row
    uint32_t nodeCount;
    int32_t width;
    int32_t height;
    float originX, originZ;
    float cellSizeX, cellSizeZ;
    Ptr32<AIRoadSegment> sections;
    Ptr32<AINodeSegments> nodeInfo;
    uint32_t sectionCount;
    uint32_t nodeInfoCount;

    // Builds a payload in address form from the arena (low memory): version 12, the grid
    // description, and zeroed arrays; null when the arena is full. Tools and tests only.
    static AIData* Build(LinearArena& arena, uint32_t nodeCount, int32_t width, int32_t height, float originX,
                         float originZ, float cellSizeX, float cellSizeZ, uint32_t sectionCount);
    static void InitNode(AIRoadNode& node, float x, float y, float z, const float values[4]);
    static void InitSection(AIRoadSegment& section, uint32_t sectionId, uint32_t junctionId, uint16_t node,
                            uint8_t flagBits);
    static void InitNodeInfo(AINodeSegments& info);

    const AIRoadNode* Node(uint16_t index) const;
    uint16_t IndexOf(const AIRoadNode* node) const;

    // The node nearest to the point (height differences weigh double), see the facing rule in
    // the source; `heading` (x, y, z) may be null. AINoNode when no cell near holds a node.
    // With a height limit, only nodes less than that far above or below the point count.
    uint16_t FindNearestNode(uint16_t* out, float x, float y, float z, const float* heading, bool skipJunctions,
                             bool skipFlagged, uint16_t* partner, float heightLimit = -1.0f) const;
    // The linked node whose direction from `node` is nearest the heading (x, z).
    uint16_t ChooseLinkByHeading(uint16_t* out, uint16_t node, float headingX, float headingZ,
                                 bool preferUnflagged, const NodeIndexList* excludedIndexes,
                                 const NodePointerList* excludedNodes) const;
    uint16_t ChooseLinkExcludingIndex(uint16_t node, float headingX, float headingZ, bool preferUnflagged,
                                      uint16_t excluded) const;
    const AIRoadNode* ChooseLinkExcludingNode(uint16_t node, float headingX, float headingZ, bool preferUnflagged,
                                          const AIRoadNode* excluded) const;
    const AIRoadNode* ChooseLink(uint16_t node, float headingX, float headingZ, bool preferUnflagged) const;
    uint16_t ChooseLinkAvoidingSections(uint16_t node, float headingX, float headingZ,
                                        const SectionIdList* sections, bool preferUnflagged) const;
    // Every linked node whose section id is in the list, in link order.
    void FilterLinksBySection(uint16_t node, const SectionIdList* sections, NodeIndexList* out) const;
    const AIRoadNode* FindLinkedJunction(uint16_t node) const;
    // The first link unless it leads back to `from`, else the second; null at a dead end.
    const AIRoadNode* GetOtherLink(uint16_t node, const AIRoadNode* from) const;
    uint16_t GetOtherLinkIndex(uint16_t node, uint16_t from) const;
    // Follows links away from the one at `slot` to the first junction (the node itself when it
    // is one); null at a dead end or when the walk outlasts the node count.
    const AIRoadNode* FindNextJunction(uint16_t node, uint32_t slot) const;
    const AIRoadNode* FindLinkNearestPoint(uint16_t node, float x, float z) const;
    // The next node after `from`, having come from `previous`.
    uint16_t NextNodeOnRoute(uint16_t from, uint16_t previous, const RouteTable* route) const;
    // The section id of the node's first section record; 0 for none.
    uint32_t GetNodeSection(uint16_t node) const;

    // The road between two nodes at t in [0, 1]: a Hermite curve in x and z whose end tangents
    // are the nodes' laterals turned across, scaled by the distance between the nodes and turned
    // towards the other node; y runs straight. A node without a lateral makes the piece straight.
    static KoMathVPU::Vector3 InterpolateNodes(const AIRoadNode& a, const AIRoadNode& b, float t);

    // The checks the AI module makes before it runs on a graph, beyond those of the loader:
    // every node's segment ids and count (at most two), every segment's neighbours (at most
    // four, ids within the table) and road node. False names the first fault in `fault`.
    bool CheckSegments(const char** fault) const;
};
static_assert(sizeof(AIData) == 56);
static_assert(offsetof(AIData, nodes) == 4);
static_assert(offsetof(AIData, cells) == 8);
static_assert(offsetof(AIData, cellSizeZ) == 36);
static_assert(offsetof(AIData, sections) == 40);
static_assert(offsetof(AIData, nodeInfo) == 44);
static_assert(offsetof(AIData, nodeInfoCount) == 52);

// Angle in radians between two vectors; a zero vector counts as perpendicular to all.
float VectorAngle2D(const KoMathVPU::Vector2& a, const KoMathVPU::Vector2& b);

// t along a to b of the point nearest p, unclamped; *closest is clamped to the segment.
float ClosestPointOnSegment(const KoMathVPU::Vector3& a, const KoMathVPU::Vector3& b, const KoMathVPU::Vector3& p,
                            KoMathVPU::Vector3* closest);

struct PIDController
{
    float previousError;
    float integral;
    float proportionalGain;
    float integralGain;
    float derivativeGain;
    float errorLimit;
    float integralLimit;

    void Initialise(float proportional, float integralGainIn, float derivative, float errorLimitIn,
                    float integralLimitIn);
    // The negated controller sum for the input over dt; dt <= 0 has no derivative term.
    float Update(float input, float dt);
    // The same step with the derivative term taken from the input's rate as the caller measures
    // it, for an input whose reference moves on its own; an input held at the error limit has no
    // rate.
    float UpdateWithRate(float input, float rate, float dt);
    // The previous error and the integral back to 0; the gains and limits stay.
    void Clear()
    {
        previousError = 0.0f;
        integral = 0.0f;
    }

private:
    // Keeps the clamped error and accumulates it after the integral term is taken.
    float Step(float e, float derivativeTerm, float dt);
};
