/*
 * Test data flows one way here. The builders collect roads or nodes in ordinary vectors, Build
 * copies them into the arena in the game's layout, and a test hands the result to the module or
 * stores it in FakeRoads(). The faked links read that one shared object at each call, so a change
 * is seen immediately. The fixture resets the object and installs the links before each test, and
 * puts the real links and inboxes back afterwards.
 */
#pragma once
// The road tests' world: road data and AI road graphs built in low memory, triangle batches, and
// a fake of everything the road code reads through its link table (streaming, triggers, the
// scene's query volumes, driver routes, live weapons, the speech table, the profile's shortcuts
// and the paint map), on top of the pursuit tests' cars and game-logic module.
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "collision/queries/triangle_batch4.h"
#include "collision/volumes/scene_commands.h"
#include "core/memory/linear_arena.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/road_world.h"
#include "platform/virtual_memory.h"
#include "resource/ai_data.h"

namespace roads_test
{
// One block of low memory handed out in order, 16-aligned.
class LowArena
{
public:
    // 1 MiB for a whole test. Nothing is handed back singly; the block goes as a whole with the
    // arena.
    static constexpr uint32_t kBytes = 1u << 20;
    LowArena() : m_memory(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        std::memset(m_memory, 0, kBytes);
        m_arena.Init(m_memory, kBytes);
        m_arena.SetAlignment(16);
    }
    ~LowArena()
    {
        m_arena.Release();
        platform::Release(m_memory, kBytes);
    }
    // A copy would release the same block a second time.
    LowArena(const LowArena&) = delete;
    LowArena& operator=(const LowArena&) = delete;

    // Gives zeroed room for count objects without running constructors, so T must be usable with
    // all bytes zero. A count of 0 still takes room for one, so an empty list gets an address of
    // its own. Destructors are not run either.
    template <class T> T* New(uint32_t count = 1)
    {
        void* p = m_arena.Allocate(uint32_t(sizeof(T)) * (count == 0 ? 1 : count));
        std::memset(p, 0, sizeof(T) * (count == 0 ? 1 : count));
        return static_cast<T*>(p);
    }
    LinearArena& Arena() { return m_arena; }
    uint8_t* Base() const { return m_memory; }
    // The difference between two readings is the size of what was allocated in between, which is
    // how the road data learns its length.
    uint32_t Used() const { return m_arena.GetUsedSize(); }

private:
    uint8_t* m_memory;
    LinearArena m_arena;
};

// Builds a point from position, radius and direction. The four limits default to -4 and 4 both
// against and along.
inline RoadPoint Point(float x, float y, float z, float radius, float dx, float dy, float dz,
                       int8_t againstMin = -4, int8_t againstMax = 4, int8_t alongMin = -4, int8_t alongMax = 4)
{
    return RoadPoint{x, y, z, radius, dx, dy, dz, againstMin, againstMax, alongMin, alongMax};
}

// Road data in the loaded layout: the header first, everything it points at behind it in one
// block, so the whole is `Bytes()` long.
struct RoadDataBuilder
{
    // A lane as the test describes it; Build turns the vector into a pointer and a count.
    struct Lane
    {
        RoadRectangle bounds;
        uint32_t id = 0;
        std::vector<RoadPoint> points;
    };
    struct Road
    {
        RoadRectangle bounds;
        uint32_t id = 0;
        uint32_t name = 0;
        uint8_t flags = 0;
        std::vector<Lane> lanes;
    };
    std::vector<Road> roads;
    std::vector<RoadJunction> junctions;

    // The reference points into the vector, so another AddRoad may invalidate it. Add all lanes of
    // a road before adding the next road.
    Road& AddRoad(RoadRectangle bounds, uint32_t id, uint32_t name = 0, uint8_t flags = 0)
    {
        roads.push_back({bounds, id, name, flags, {}});
        return roads.back();
    }
    // The same holds here: a further lane on this road may invalidate the returned reference.
    static Lane& AddLane(Road& road, RoadRectangle bounds, uint32_t id, std::vector<RoadPoint> points)
    {
        road.lanes.push_back({bounds, id, std::move(points)});
        return road.lanes.back();
    }
    void AddJunction(int32_t id, std::vector<uint32_t> lanes)
    {
        RoadJunction j{};
        j.id = id;
        for (size_t i = 0; i < lanes.size() && i < 4; ++i)
            j.laneIds[i] = lanes[i];
        j.laneCount = int8_t(lanes.size());
        junctions.push_back(j);
    }

    RoadNetworkData* Build(LowArena& memory)
    {
        // Everything taken from the arena between here and the subtraction at the end counts
        // towards bytes, so nothing else may allocate meanwhile.
        const uint32_t start = memory.Used();
        // The header must be the first allocation, because readers get its address together with
        // the length of all that follows.
        auto* data = memory.New<RoadNetworkData>();
        auto* records = memory.New<RoadNetworkRoad>(uint32_t(roads.size()));
        data->roads.Set(records);
        data->roadCount = int32_t(roads.size());
        for (size_t r = 0; r < roads.size(); ++r)
        {
            RoadNetworkRoad& out = records[r];
            out.bounds = roads[r].bounds;
            out.id = roads[r].id;
            // The builder's name is stored in the record's property field.
            out.property = roads[r].name;
            out.flags = roads[r].flags;
            out.laneCount = int16_t(roads[r].lanes.size());
            auto* lanes = memory.New<RoadNetworkLane>(uint32_t(roads[r].lanes.size()));
            out.lanes.Set(lanes);
            for (size_t s = 0; s < roads[r].lanes.size(); ++s)
            {
                const Lane& in = roads[r].lanes[s];
                lanes[s].bounds = in.bounds;
                lanes[s].id = in.id;
                lanes[s].pointCount = uint32_t(in.points.size());
                // A lane without points still gets a valid address, with a count of 0.
                auto* points = memory.New<RoadPoint>(uint32_t(in.points.size()));
                for (size_t p = 0; p < in.points.size(); ++p)
                    points[p] = in.points[p];
                lanes[s].points.Set(reinterpret_cast<uint8_t*>(points));
            }
        }
        // Without junctions the pointer keeps the null that the zeroed header came with.
        if (!junctions.empty())
        {
            auto* js = memory.New<RoadJunction>(uint32_t(junctions.size()));
            for (size_t j = 0; j < junctions.size(); ++j)
                js[j] = junctions[j];
            data->junctions.Set(js);
        }
        data->junctionCount = int32_t(junctions.size());
        bytes = memory.Used() - start;
        return data;
    }
    // Length of the last built data, valid only after Build. Tests pass it on next to the data
    // pointer.
    uint32_t bytes = 0;
};

// An AI road graph: nodes placed by hand, linked both ways, one grid cell unless asked.
struct GraphBuilder
{
    // Defaults suit tests that only care about the shape of the road. The placement queries take
    // width as the left edge and value as the right one, and flags = 1 makes them pass a node by.
    struct Node
    {
        float x, y, z;
        float sideX = 1.0f, sideZ = 0.0f, width = 8.0f, value = 6.0f;
        uint8_t flags = 0;
        std::vector<uint16_t> links{};
    };
    std::vector<Node> nodes;
    std::vector<AIRoadSegment> sections;

    // The index returned is the node's id in links and overrides, so nodes must not be reordered
    // afterwards.
    uint16_t Add(float x, float y, float z)
    {
        nodes.push_back(Node{x, y, z});
        return uint16_t(nodes.size() - 1);
    }
    // Links are kept in the order of the calls, and code that names a link by its position depends
    // on that order. Linking the same pair twice stores it twice.
    void Link(uint16_t a, uint16_t b)
    {
        nodes[a].links.push_back(b);
        nodes[b].links.push_back(a);
    }
    // Cells of the given size over [origin, origin + cells x size); the nodes sorted into them
    // must be listed consecutively, so the builder keeps each node's index and fills a cell only
    // with runs of nodes that fall into it (tests add nodes cell by cell).
    AIData* Build(LowArena& memory, int32_t columns = 1, int32_t rows = 1, float originX = -1000.0f,
                  float originZ = -1000.0f, float cellSize = 4000.0f)
    {
        // Room for at least one section is requested even when there are none; the true count,
        // possibly 0, is set right after.
        AIData* data = AIData::Build(memory.Arena(), uint32_t(nodes.size()), columns, rows, originX, originZ, cellSize,
                                     cellSize, uint32_t(sections.size() > 0 ? sections.size() : 1));
        data->sectionCount = uint32_t(sections.size());
        for (size_t i = 0; i < sections.size(); ++i)
            data->sections.Get()[i] = sections[i];
        AIRoadNode* out = data->nodes.Get();
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // The order InitNode expects: the side vector first, then width and value.
            const float values[4] = {nodes[i].sideX, nodes[i].sideZ, nodes[i].width, nodes[i].value};
            AIData::InitNode(out[i], nodes[i].x, nodes[i].y, nodes[i].z, values);
            out[i].flags = nodes[i].flags;
            out[i].linkCount = int8_t(nodes[i].links.size());
            // A node has room for four links, so any further one is not stored.
            for (size_t l = 0; l < nodes[i].links.size() && l < 4; ++l)
                out[i].links[l] = int16_t(nodes[i].links[l]);
        }
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
            {
                AIGridCell& cell = data->cells.Get()[r * columns + c];
                // An empty cell has count 0, which makes its first index meaningless.
                cell = {0, 0};
                for (size_t i = 0; i < nodes.size(); ++i)
                {
                    // With the default grid a node at x = 0 gives (0 + 1000) / 4000 = 0.25, so
                    // column 0. One at x = 3000 gives column 1, which a single-column grid lacks,
                    // so the node is in no cell and cannot be found by position.
                    const int32_t nc = int32_t((nodes[i].x - originX) / cellSize);
                    const int32_t nr = int32_t((nodes[i].z - originZ) / cellSize);
                    if (nc != c || nr != r)
                        continue;
                    // A cell stores only its first index and a count. If nodes 0 and 2 fell in it
                    // and node 1 elsewhere, it would hold first 0 and count 2 and so cover nodes 0
                    // and 1.
                    if (cell.count == 0)
                        cell.first = int16_t(i);
                    ++cell.count;
                }
            }
        return data;
    }
};

// A batch of up to four triangles, lanes in order; the rest empty.
inline ko::collision::TriangleBatch4 Batch(std::vector<std::array<float, 9>> triangles)
{
    ko::collision::TriangleBatch4 b{};
    std::memset(&b, 0, sizeof b);
    // Triangles past the fourth are dropped.
    for (size_t lane = 0; lane < triangles.size() && lane < 4; ++lane)
    {
        // The batch is stored by coordinate: vector k holds the k-th number of all four triangles.
        // Number 3 of triangle 1 therefore goes to the y component of coordinates[3].
        for (int k = 0; k < 9; ++k)
            (&b.coordinates[k].x)[lane] = triangles[lane][size_t(k)];
        // All bits set marks the lane as used. The mask is copied as bytes because the pattern is
        // a NaN when read as a float.
        const uint32_t ones = 0xFFFFFFFFu;
        std::memcpy(&b.presence.x + lane, &ones, sizeof ones);
    }
    return b;
}

// What the faked links answer from. By default areas are loaded and the world is not ready, and
// there is no graph, trigger, weapon, roadblock or paint map, so a test sets only what it needs.
struct FakeRoadWorld
{
    bool areaLoaded = true;
    // Each position and radius asked about, in order, so a test can check what was queried.
    std::vector<std::pair<KoMathVPU::Vector4, float>> areaQueries;
    bool worldReady = false;
    std::map<uint32_t, KoMathVPU::Vector4> triggerPositions;
    std::map<uint32_t, float> triggerRadii;
    uint32_t sceneState = 9;
    std::map<uint32_t, RoadWorld::QueryVolume> volumes;
    const AIData* ai = nullptr;
    std::map<int32_t, KoMathVPU::Vector4> routePoints;
    std::vector<RoadWorld::LiveWeapon> weapons;
    bool roadblockLive = false;
    KoMathVPU::Vector4 roadblock{};
    std::map<uint32_t, uint32_t> speechIds;
    uint32_t language = 0;
    std::vector<uint32_t> foundShortcuts;
    const WorldPaintMap* paintMap = nullptr;
    uint32_t paintMapBytes = 0;
    const ResourceImportTable* imports = nullptr;
    uint32_t importCount = 0;
};

// One object for the whole test program, shared by all files that include this header. The links
// are plain functions without captures and can reach their data only through something global.
inline FakeRoadWorld& FakeRoads()
{
    static FakeRoadWorld world;
    return world;
}

inline RoadWorld::Links FakeRoadLinks()
{
    RoadWorld::Links l;
    l.isAreaLoaded = [](const KoMathVPU::Vector4& p, float r)
    {
        FakeRoads().areaQueries.push_back({p, r});
        return FakeRoads().areaLoaded;
    };
    l.isWorldReady = [] { return FakeRoads().worldReady; };
    l.findTriggerPosition = [](uint32_t id, KoMathVPU::Vector4& out)
    {
        auto it = FakeRoads().triggerPositions.find(id);
        if (it == FakeRoads().triggerPositions.end())
            return false;
        out = it->second;
        return true;
    };
    // Ignores the position asked about: a listed id is found however far away it is. A trigger
    // without a radius gets 0, as the map adds the missing entry.
    l.findTriggerNear = [](uint32_t id, const KoMathVPU::Vector4&, KoMathVPU::Vector4& centre, float& radius)
    {
        auto it = FakeRoads().triggerPositions.find(id);
        if (it == FakeRoads().triggerPositions.end())
            return false;
        centre = it->second;
        radius = FakeRoads().triggerRadii[id];
        return true;
    };
    l.sceneState = [] { return FakeRoads().sceneState; };
    l.getQueryVolume = [](uint32_t id, RoadWorld::QueryVolume& out)
    {
        auto it = FakeRoads().volumes.find(id);
        if (it == FakeRoads().volumes.end())
            return false;
        out = it->second;
        return true;
    };
    l.aiData = [] { return FakeRoads().ai; };
    l.driverRoutePoint = [](int32_t driver, KoMathVPU::Vector4& out)
    {
        auto it = FakeRoads().routePoints.find(driver);
        if (it == FakeRoads().routePoints.end())
            return false;
        out = it->second;
        return true;
    };
    // Points and directions share the routePoints table, so a test that needs a direction stores
    // it there.
    l.driverRouteDirection = l.driverRoutePoint;
    // Stops at the capacity given and returns the number written, not the number that exist.
    l.liveWeapons = [](RoadWorld::LiveWeapon* out, uint32_t capacity)
    {
        uint32_t n = 0;
        for (const RoadWorld::LiveWeapon& w : FakeRoads().weapons)
            if (n < capacity)
                out[n++] = w;
        return n;
    };
    // The position is written even when no roadblock is live, so callers must go by the return
    // value.
    l.liveRoadblock = [](KoMathVPU::Vector4& out)
    {
        out = FakeRoads().roadblock;
        return FakeRoads().roadblockLive;
    };
    l.speechId = [](uint32_t entry, uint32_t& id)
    {
        auto it = FakeRoads().speechIds.find(entry);
        if (it == FakeRoads().speechIds.end())
            return false;
        id = it->second;
        return true;
    };
    l.language = [] { return FakeRoads().language; };
    l.hasShortcutBeenFound = [](uint32_t id)
    {
        for (uint32_t f : FakeRoads().foundShortcuts)
            if (f == id)
                return true;
        return false;
    };
    // Fills all four outputs whether or not there is a map; only the return value tells.
    l.paintMap = [](const WorldPaintMap*& map, uint32_t& bytes, const ResourceImportTable*& imports, uint32_t& count)
    {
        map = FakeRoads().paintMap;
        bytes = FakeRoads().paintMapBytes;
        imports = FakeRoads().imports;
        count = FakeRoads().importCount;
        return map != nullptr;
    };
    return l;
}

// The pursuit world with the road links faked and the scene, race-car and AI inboxes in place.
class RoadWorldTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        // Drops pointers left by the test before, whose arena has since been released.
        FakeRoads() = FakeRoadWorld();
        RoadWorld::GetLinks() = FakeRoadLinks();
        ModuleDirectory& d = GetModuleDirectory();
        // The slots are shared by the whole program, so their former contents are kept for
        // TearDown.
        m_savedScene = d.GetInboxSlot(InboxSlot::SceneCommands);
        m_savedRaceCar = d.GetInboxSlot(InboxSlot::RaceCar);
        scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
        raceCarInbox = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
        raceCarInbox->Construct();
        d.SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        d.SetInboxSlot(InboxSlot::RaceCar, raceCarInbox.get());
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // The slots are restored while the fixture's inboxes still exist, so they are never left
        // pointing at freed memory.
        d.SetInboxSlot(InboxSlot::SceneCommands, m_savedScene);
        d.SetInboxSlot(InboxSlot::RaceCar, m_savedRaceCar);
        RoadWorld::ResetLinks();
        PursuitWorldTest::TearDown();
    }
    // The commands of an inbox: {id, bytes}.
    static std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Commands(const ModuleCommandBuffer& inbox)
    {
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
        for (int32_t i = 0; i < inbox.GetCount(); ++i)
        {
            const RecordEntry& e = inbox.GetEntry(i);
            const auto* bytes = static_cast<const uint8_t*>(e.data);
            uint32_t id = 0;
            // A command begins with its 32-bit id. It is copied out, which needs no alignment.
            std::memcpy(&id, bytes, sizeof id);
            out.push_back({id, std::vector<uint8_t>(bytes, bytes + e.size)});
        }
        return out;
    }
    // Picks the commands with this id in posting order. One shorter than the Command type is
    // skipped rather than read past its end.
    template <class Command> static std::vector<Command> CommandsOf(const ModuleCommandBuffer& inbox, uint32_t id)
    {
        std::vector<Command> out;
        for (const auto& c : Commands(inbox))
            if (c.first == id && c.second.size() >= sizeof(Command))
            {
                Command command;
                std::memcpy(static_cast<void*>(&command), c.second.data(), sizeof command);
                out.push_back(command);
            }
        return out;
    }
    // Ids of the world inbox alone, in posting order, for tests that care about which commands
    // were sent and not about their contents.
    std::vector<uint32_t> WorldIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& c : Commands(*world))
            ids.push_back(c.first);
        return ids;
    }

    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene;
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> raceCarInbox;
    // Released with the fixture, so graphs and road data built in it last for one test.
    LowArena memory;

private:
    void* m_savedScene = nullptr;
    void* m_savedRaceCar = nullptr;
};
} // namespace roads_test
