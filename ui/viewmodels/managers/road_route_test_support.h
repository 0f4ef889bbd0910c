#pragma once
// Road maps and AI road graphs built in low memory for the route tests, and a route world whose
// AI inbox records the legs it is asked for.
#include <cstring>
#include <vector>

#include "core/memory/linear_arena.h"
#include "platform/virtual_memory.h"
#include "resource/ai_data.h"
#include "resource/road_data.h"
#include "ui/viewmodels/managers/road_route.h"

namespace route_test
{
// One block with an arena on top. Nothing is freed singly: all that New returned becomes invalid
// together when this object is destroyed.
class LowMemory
{
public:
    static constexpr uint32_t kBytes = 1u << 20;
    LowMemory() : m_memory(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        std::memset(m_memory, 0, kBytes);
        m_arena.Init(m_memory, kBytes);
        m_arena.SetAlignment(16);
    }
    ~LowMemory()
    {
        // The arena goes first, while the block it was given still exists.
        m_arena.Release();
        platform::Release(m_memory, kBytes);
    }
    // The destructor releases the block, so a copy would release it a second time.
    LowMemory(const LowMemory&) = delete;
    LowMemory& operator=(const LowMemory&) = delete;

    // Zeroes the storage and runs no constructor or destructor, so T must be usable when all its
    // bytes are zero. A count of 0 still allocates one element, which gives an empty list a real
    // address.
    template <class T> T* New(uint32_t count = 1)
    {
        const uint32_t n = count == 0 ? 1 : count;
        void* p = m_arena.Allocate(uint32_t(sizeof(T)) * n);
        std::memset(p, 0, sizeof(T) * n);
        return static_cast<T*>(p);
    }
    LinearArena& Arena() { return m_arena; }

private:
    uint8_t* m_memory;
    LinearArena m_arena;
};

// Road records with their points, kinds, flags and two link lists each.
struct RoadMapBuilder
{
    struct Road
    {
        // The id is what a route lists. Links and FindPath use the record number instead, which is
        // the position in roads: the first road added with id 20 is record 0.
        uint32_t id;
        std::vector<KoMathVPU::Vector4> points;
        std::vector<uint32_t> first;  // record numbers
        std::vector<uint32_t> second; // record numbers
        uint8_t kind = 0;
        uint8_t flags = 0;
    };
    std::vector<Road> roads;

    // Returns the record number for use with Join. Removing or reordering roads afterwards would
    // make earlier numbers point to other roads.
    uint32_t Add(uint32_t id, std::vector<KoMathVPU::Vector4> points = {}, uint8_t kind = 0, uint8_t flags = 0)
    {
        roads.push_back(Road{id, std::move(points), {}, {}, kind, flags});
        return uint32_t(roads.size() - 1);
    }
    // b joins a's second list and a joins b's first: a runs into b.
    void Join(uint32_t a, uint32_t b)
    {
        roads[a].second.push_back(b);
        roads[b].first.push_back(a);
    }

    // Copies everything into the given memory, so later changes to the builder do not reach data
    // already built, and the same builder can be built again.
    RoadMapData* Build(LowMemory& memory) const
    {
        auto* data = memory.New<RoadMapData>();
        auto* records = memory.New<RoadMapSegment>(uint32_t(roads.size()));
        // Two lists per road, side by side: record i owns list 2 * i for its first side and 2 * i
        // + 1 for its second. Record 3 has lists 6 and 7.
        auto* lists = memory.New<RoadMapList>(uint32_t(roads.size() * 2));
        for (size_t i = 0; i < roads.size(); ++i)
        {
            RoadMapSegment& r = records[i];
            r.id = roads[i].id;
            r.kind = roads[i].kind;
            r.flags = roads[i].flags;
            // The count is one byte wide, so a road can have at most 255 points here.
            r.pointCount = uint8_t(roads[i].points.size());
            // A road without points keeps the null reference and zero count that New left.
            if (!roads[i].points.empty())
            {
                auto* p = memory.New<KoMathVPU::Vector4>(uint32_t(roads[i].points.size()));
                for (size_t k = 0; k < roads[i].points.size(); ++k)
                    p[k] = roads[i].points[k];
                r.reference = reinterpret_cast<uint8_t*>(p);
            }
            const std::vector<uint32_t>* sides[2] = {&roads[i].first, &roads[i].second};
            for (int side = 0; side < 2; ++side)
            {
                RoadMapList& l = lists[i * 2 + side];
                l.id = uint32_t(i * 2 + side);
                auto* entries = memory.New<uint32_t>(uint32_t(sides[side]->size()));
                for (size_t k = 0; k < sides[side]->size(); ++k)
                    entries[k] = (*sides[side])[k];
                l.segments = entries;
                l.segmentCount = int32_t(sides[side]->size());
                r.neighbours[side] = int16_t(i * 2 + side);
            }
        }
        data->segments = records;
        data->segmentCount = int32_t(roads.size());
        data->lists = lists;
        data->listCount = int32_t(roads.size() * 2);
        return data;
    }
};

// An AI road graph of nodes on a line, each linked to the next, and route sections naming lanes.
struct LineGraph
{
    std::vector<KoMathVPU::Vector4> nodes;
    std::vector<std::pair<uint32_t, uint16_t>> sections; // lane id, node

    AIData* Build(LowMemory& memory) const
    {
        AIData* data = AIData::Build(memory.Arena(), uint32_t(nodes.size()), 1, 1, -10000.0f, -10000.0f, 40000.0f,
                                     40000.0f, uint32_t(sections.empty() ? 1 : sections.size()));
        // Build is told at least one section, even for none, so the real count is written
        // afterwards.
        data->sectionCount = uint32_t(sections.size());
        AIRoadNode* out = data->nodes.Get();
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const float values[4] = {1.0f, 0.0f, 8.0f, 6.0f};
            AIData::InitNode(out[i], nodes[i].x, nodes[i].y, nodes[i].z, values);
            // Counts up as links are stored, so the list has no holes: node 0 gets {1}, node 3
            // gets {2, 4}, and the last node just the one before it.
            int8_t links = 0;
            if (i > 0)
                out[i].links[links++] = int16_t(i - 1);
            if (i + 1 < nodes.size())
                out[i].links[links++] = int16_t(i + 1);
            out[i].linkCount = links;
        }
        for (size_t i = 0; i < sections.size(); ++i)
            AIData::InitSection(data->sections.Get()[i], sections[i].first, 0, sections[i].second, 0);
        // The one cell covers all the nodes, as a run that starts at node 0.
        AIGridCell& cell = data->cells.Get()[0];
        cell.first = 0;
        cell.count = int16_t(nodes.size());
        return data;
    }
};

// The world the routes see: the posted legs, the graph, the road map and the road manager.
struct RouteWorld
{
    struct Posted
    {
        float from[3];
        float to[3];
        RouteResult* result;
    };
    // The link lambdas capture nothing, so they reach the live world through this pointer. A
    // second RouteWorld would take it over from the first.
    static RouteWorld*& Current()
    {
        static RouteWorld* world = nullptr;
        return world;
    }

    std::vector<Posted> posted;
    bool refuse = false;
    const AIData* graph = nullptr;
    const RoadMapData* roadMap = nullptr;
    std::vector<std::pair<KoMathVPU::Vector4, uint32_t>> managerRoads; // position, road id
    std::vector<std::pair<uint32_t, KoMathVPU::Vector4>> triggers;
    std::vector<uint32_t> checkpoints;

    RouteWorld()
    {
        Current() = this;
        RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
        l.postRouteRequest = [](RouteResult& result, const float from[3], const float to[3])
        {
            RouteWorld* w = Current();
            // A refused request leaves the leg's status as it was, so the route does not see it as
            // pending.
            if (w->refuse)
                return;
            Posted p{};
            // The coordinates are copied because the pointers are only known to be valid during
            // the call.
            std::memcpy(p.from, from, sizeof p.from);
            std::memcpy(p.to, to, sizeof p.to);
            p.result = &result;
            w->posted.push_back(p);
            result.status.state = RequestStatus::kPending;
        };
        l.aiData = []() { return Current()->graph; };
        l.roadData = []() { return Current()->roadMap; };
        l.findRoadAt = [](const KoMathVPU::Vector4& position, uint32_t& id)
        {
            // Looks for an exact match of x, y and z, so a test must use the very position it
            // registered; w is not compared.
            for (const auto& r : Current()->managerRoads)
                if (r.first.x == position.x && r.first.y == position.y && r.first.z == position.z)
                {
                    id = r.second;
                    return true;
                }
            return false;
        };
        l.triggerPosition = [](uint32_t id, KoMathVPU::Vector4& position)
        {
            for (const auto& t : Current()->triggers)
                if (t.first == id)
                {
                    position = t.second;
                    return true;
                }
            return false;
        };
        l.challengeCheckpoints = [](uint32_t challenge, uint32_t* ids, uint32_t capacity)
        {
            // Writes at most capacity ids but returns the full number listed: three checkpoints
            // with room for two write two and return 3. The cast and the 0u keep both return types
            // equal, which the lambda's deduced type needs.
            const std::vector<uint32_t>& c = Current()->checkpoints;
            if (challenge == 0)
                return 0u;
            for (uint32_t i = 0; i < c.size() && i < capacity; ++i)
                ids[i] = c[i];
            return uint32_t(c.size());
        };
    }
    ~RouteWorld()
    {
        // The links go first, so none is left installed that would follow a null Current.
        RoadRouteWorld::ResetLinks();
        Current() = nullptr;
    }
    RouteWorld(const RouteWorld&) = delete;
    RouteWorld& operator=(const RouteWorld&) = delete;

    // Answers the leg in flight with a found route.
    static void Deliver(RouteResult& leg, int16_t start, std::vector<uint16_t> sections, int16_t end)
    {
        // The sections are positions in the graph's section table, not lane ids, and start and end
        // are node numbers. They have to fit into segments, which is not checked here.
        leg.route.count = uint32_t(sections.size());
        for (size_t i = 0; i < sections.size(); ++i)
            leg.route.segments[i] = sections[i];
        leg.route.currentNode = start;
        leg.route.goalNode = end;
        leg.route.result = RoutePath::kFound;
        leg.status.state = RequestStatus::kDone;
    }
};
} // namespace route_test
