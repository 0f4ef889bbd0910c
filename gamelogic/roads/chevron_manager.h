#pragma once
// Challenge fencing: the chevron lines across the mouths of the roads a challenge route does not
// take, the extra lines, restricted-section barriers and backstops its definition lists, and the
// chevron colours. The geometry is computed here and handed to the world module, which builds
// and draws the boards; the junction choices of every fenced junction are kept for the road
// walks. Main thread only.
#include <cstdint>

#include "ai/ai_commands.h"
#include "core/math/vector.h"

struct AIData;
struct WorldShapeRecord;
struct GameLogicModuleData;
struct RoadPoint;
class RoadManager;
class VastrelInstance;

// For every junction a challenge route passes: which link leads to the route segment before it
// (a) and which to the one after it (b).
struct JunctionOverrideTable
{
    static constexpr uint32_t kCapacity = 48;
    struct Entry
    {
        uint16_t node;
        int32_t linkA;
        int32_t linkB;
    };
    Entry entries[kCapacity] = {};
    uint32_t count = 0;

    void Clear() { count = 0; }
    // False, nothing kept, when the table is full.
    bool Append(uint16_t node, int32_t linkA, int32_t linkB);
    // The first entry of the node; null when none.
    const Entry* Find(uint16_t node) const;
};

// One end of a road segment: its position, half-width and direction.
struct RoadEnd
{
    KoMathVPU::Vector4 position{};
    float halfWidth = 0.0f;
    KoMathVPU::Vector4 direction{};
};

// The segment's first point when its last one lies farther from the position, else the last
// (so the last on a tie, and the one point of a single-point segment).
const RoadPoint& NearestRoadEndPoint(const RoadPoint* points, int32_t count, const KoMathVPU::Vector4& position);
RoadEnd MakeRoadEnd(const RoadPoint& point);

// A queued route query: from and to positions.
struct RouteQuery
{
    float from[3];
    float to[3];
};
static_assert(sizeof(RouteQuery) == 24);

// The queries waiting for the route planner, oldest first.
struct RouteQueryList
{
    static constexpr uint32_t kCapacity = 12;

    RouteQuery entries[kCapacity] = {};
    uint32_t count = 0;

    // False, nothing kept, when the list is full.
    bool Append(const float from[3], const float to[3]);
    // Drops the entry (the later ones move down in order) and answers index - 1, so a caller
    // walking the list forward goes on at the same index. The index must lie below the count.
    int32_t RemoveAt(int32_t index);
};

class ChevronManager
{
public:
    static constexpr uint32_t kChevronLine = 0;
    static constexpr uint32_t kRestrictedSection = 1;
    static constexpr uint32_t kBackstop = 2;
    static constexpr int32_t kRemoveAll = -1;
    static constexpr float kSideOffset = 20.0f;
    static constexpr float kTangentScale = 3.0f;
    static constexpr int32_t kLengthSamples = 10;
    // The definition fields the scripts read.
    static constexpr uint32_t kChevronListField = 0xC0954B91;
    static constexpr uint32_t kSideField = 0x53696465;
    static constexpr uint32_t kSegmentAField = 0xF7E13DAA;
    static constexpr uint32_t kSegmentBField = 0xF7E13DA9;
    static constexpr uint32_t kRestrictedListField = 0xF180AA9D;
    static constexpr uint32_t kBackstopListField = 0x714F260B;
    static constexpr uint32_t kEntrySegmentField = 0xF3C2EDA6;
    static constexpr uint32_t kEntryEndFlagField = 0x6AA147E9;
    static constexpr uint32_t kEntryEndField = 0xC709A9B3;
    static constexpr uint32_t kCopFirstColourField = 0x22F56FB9;
    static constexpr uint32_t kCopSecondColourField = 0xBE8863B4;
    static constexpr uint32_t kRacerFirstColourField = 0x506170D0;
    static constexpr uint32_t kRacerSecondColourField = 0xD0A4CA94;

    enum State : uint32_t
    {
        kIdle = 0,
        kPosting = 1,
        kWaitingForRoute = 2,
        kDraining = 3,
    };

    void Init(GameLogicModuleData* owner);
    // The per-frame step: the queued queries go to the route planner one at a time; a route
    // that arrives is fenced, one that arrives after a clear is thrown away.
    void Update();

    // False, nothing kept, when the 12 queries are taken.
    bool AddRouteQuery(const float from[3], const float to[3]);
    void AddChevronsBetweenRoads(uint32_t segmentA, uint32_t segmentB, float side);
    void PlaceRouteChevrons(const AIData& network, const RoutePath& route);
    void AddRestrictedRoadSection(uint32_t segment, bool atStart, bool atEnd);
    void AddBackstop(uint32_t segment, bool atStart, bool atEnd);
    void ClearAll();
    void ClearBackstops();
    void SetColours(const KoMathVPU::Vector4& first, const KoMathVPU::Vector4& second);
    void ResetColours();
    // The second link of the node's first entry, -1 when it has none.
    int32_t GetRouteLink(uint16_t junction) const;

    // What the scripts do with the current challenge: its checkpoints become setups and its
    // chevron list lines; its restricted sections or backstops barriers; its game mode's colours
    // for the local side. `checkpointIds` are the challenge's checkpoints in order.
    void SetupChallengeChevrons(const VastrelInstance* challenge, const uint32_t* checkpointIds, uint32_t count);
    void SetupRestrictedRoadSections(const VastrelInstance* challenge);
    void AddChallengeBackstops(const VastrelInstance* challenge);
    void SetupChevronColours(const VastrelInstance* gameModeDefinition, bool localIsCop);

    // The line of chevrons from A's road edge to B's on the side point's side.
    void BuildChevronShape(const KoMathVPU::Vector4& reference, const KoMathVPU::Vector4& sidePoint, const RoadEnd& a,
                           const RoadEnd& b, uint32_t kind);
    void PlaceRoadEndBarrier(uint32_t segment, bool atStart, bool atEnd, uint32_t kind);
    void BuildRoadEndBarrier(const RoadEnd& end, const KoMathVPU::Vector4& outward, uint32_t kind);
    // The shape record as the world takes it.
    static void BuildShape(WorldShapeRecord& out, const KoMathVPU::Vector4& p0, const KoMathVPU::Vector4& p1,
                           const KoMathVPU::Vector4& t0, const KoMathVPU::Vector4& t1,
                           const KoMathVPU::Vector4& normal, uint32_t kind);

    static const KoMathVPU::Vector4 kDefaultFirstColour;
    static const KoMathVPU::Vector4 kDefaultSecondColour;

    // --- members in their order ---
    uint32_t state = kIdle;
    RouteResult route{};
    RouteQueryList queries;
    JunctionOverrideTable overrides;
    GameLogicModuleData* module = nullptr;
    // Null: the module's road manager.
    const RoadManager* roads = nullptr;

private:
    const RoadManager* Roads() const;
    void PostShape(const WorldShapeRecord& record);
    void AddEndBarriers(const VastrelInstance* challenge, uint32_t listField, uint32_t kind);
};
