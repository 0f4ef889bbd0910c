#pragma once
// A small world the AI module's tests drive it in: competitors, race cars, vehicles, traffic
// and weapon objects held in one record that the module's links read, and a road graph built in
// low memory behind a resource handle.
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>

#include "ai/ai_module.h"
#include "core/memory/linear_arena.h"
#include "platform/virtual_memory.h"
#include "resource/ai_data.h"

namespace ai_test
{
struct FakeCompetitor
{
    bool active = false;
    int32_t car = -1;
    bool cop = false, emp = false, weaponsTest = false, canBoost = false, boosting = false;
    float nitrous = 0.0f;
    uint64_t ready = 0, weaponActive = 0; // bit = weapon type
    float progress = 0.0f;
};

struct FakeCar
{
    bool present = false;
    AIRaceCarView view = {};
    bool hasVehicle = false;
    AIVehicleView vehicle = {};
    // The stored points of its contacts this frame.
    KoMathVPU::Vector4 contacts[8] = {};
    uint32_t contactCount = 0;
};

struct FakeWorld
{
    FakeCompetitor competitors[8];
    FakeCar cars[8];
    int32_t local = -1;
    bool trafficThere = true;
    uint64_t trafficSet[7] = {};
    AITrafficView traffic[409] = {};
    AIWeaponObjectView weapons[32] = {};
    uint32_t weaponCount = 0;
    uint32_t liveWeapons[16] = {}; // by type
    // Called from a link, to look at the module while it runs.
    void (*probe)() = nullptr;
};

inline FakeWorld*& World()
{
    static FakeWorld* world = nullptr;
    return world;
}

inline FakeCompetitor* Competitor(int32_t c)
{
    return World() != nullptr && c >= 0 && c < 8 ? &World()->competitors[c] : nullptr;
}

inline void InstallLinks(AIModuleLinks& l)
{
    l.isCompetitorActive = [](int32_t c) { return Competitor(c) != nullptr && Competitor(c)->active; };
    l.getCompetitorRaceCar = [](int32_t c) { return Competitor(c) != nullptr ? Competitor(c)->car : -1; };
    l.getLocalPlayerCompetitor = []()
    {
        if (World()->probe != nullptr)
            World()->probe();
        return World()->local;
    };
    l.isCop = [](int32_t c) { return Competitor(c)->cop; };
    l.isHitByEmp = [](int32_t c) { return Competitor(c)->emp; };
    l.weaponsTest = [](int32_t c) { return Competitor(c)->weaponsTest; };
    l.canStartBoost = [](int32_t c) { return Competitor(c)->canBoost; };
    l.isBoosting = [](int32_t c) { return Competitor(c)->boosting; };
    l.getNitrous = [](int32_t c) { return Competitor(c)->nitrous; };
    l.isWeaponReady = [](int32_t c, uint32_t t) { return ((Competitor(c)->ready >> t) & 1u) != 0; };
    l.isWeaponActive = [](int32_t c, uint32_t t) { return ((Competitor(c)->weaponActive >> t) & 1u) != 0; };
    l.getRaceProgress = [](int32_t c) { return Competitor(c)->progress; };
    l.getWeaponObjectCount = []() { return World()->weaponCount; };
    l.getWeaponObject = [](uint32_t i, AIWeaponObjectView& out)
    {
        if (i >= World()->weaponCount)
            return false;
        out = World()->weapons[i];
        return true;
    };
    l.getRaceCar = [](int32_t car, AIRaceCarView& out)
    {
        if (car < 0 || car >= 8 || !World()->cars[car].present)
            return false;
        out = World()->cars[car].view;
        return true;
    };
    l.getCarVehicle = [](int32_t car, AIVehicleView& out)
    {
        if (car < 0 || car >= 8 || !World()->cars[car].hasVehicle)
            return false;
        out = World()->cars[car].vehicle;
        return true;
    };
    l.countLiveWeapons = [](uint32_t type) { return type < 16 ? World()->liveWeapons[type] : 0u; };
    l.getCarContactPoints = [](int32_t car, KoMathVPU::Vector4* out, uint32_t capacity)
    {
        const FakeCar& fc = World()->cars[car];
        uint32_t n = 0;
        for (; n < fc.contactCount && n < capacity; ++n)
            out[n] = fc.contacts[n];
        return n;
    };
    l.getTrafficActiveSet = []() -> const uint64_t* { return World()->trafficThere ? World()->trafficSet : nullptr; };
    l.getTrafficVehicle = [](uint32_t i, AITrafficView& out)
    {
        out = World()->traffic[i];
        return true;
    };
}

// A module built with a fixed file time, its links on a fresh world.
struct Fixture
{
    Fixture()
    {
        world = std::make_unique<FakeWorld>();
        World() = world.get();
        ai = std::make_unique<AIModule>();
        ai->Initialise(0x01D9C0FFEE123456ull);
        InstallLinks(ai->links);
        input = std::make_unique<AIModuleInput>();
    }
    ~Fixture() { World() = nullptr; }

    // Competitor c drives car `car` at a position, facing +z, with a vehicle.
    FakeCar& PlaceCar(int32_t c, int32_t car, float x, float z)
    {
        world->competitors[c].active = true;
        world->competitors[c].car = car;
        FakeCar& fc = world->cars[car];
        fc.present = true;
        fc.view.position = {x, 0.0f, z, 1.0f};
        fc.view.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        fc.view.owner = c;
        fc.view.hasModel = 1;
        fc.view.modelSize = 2.0f;
        fc.hasVehicle = true;
        return fc;
    }

    template <class Command> void Post(const Command& command)
    {
        ASSERT_NE(input->PostCopy(&command, sizeof command, false), nullptr);
    }

    std::unique_ptr<FakeWorld> world;
    std::unique_ptr<AIModule> ai;
    std::unique_ptr<AIModuleInput> input;
};

inline ModuleCommandHeader Head(uint32_t kind, RequestStatus* reply = nullptr)
{
    ModuleCommandHeader h;
    h.id = kind;
    h.status = reply;
    return h;
}

// A road graph in low memory, resolvable through `handle`.
class Graph
{
public:
    static constexpr uint32_t kBytes = 1u << 20;
    Graph() : m_memory(static_cast<uint8_t*>(platform::AllocateLow(kBytes))) { m_arena.Init(m_memory, kBytes); }
    ~Graph()
    {
        m_arena.Release();
        platform::Release(m_memory, kBytes);
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Nodes along z at the given x positions, chained in order, all in one cell, each on one
    // segment of its own (segment i has node i and neighbours i - 1 and i + 1).
    AIData* Chain(const float* xs, uint32_t count)
    {
        // The handle's entry lives in low memory with the graph.
        m_entry = static_cast<ResourceEntry*>(m_arena.Allocate(sizeof(ResourceEntry)));
        new (m_entry) ResourceEntry{};
        data = AIData::Build(m_arena, count, 1, 1, -1000.0f, -1000.0f, 4000.0f, 4000.0f, count);
        AIRoadNode* nodes = data->nodes.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            AIData::InitNode(nodes[i], xs[i], 0.0f, 10.0f * float(i), nullptr);
            int8_t links = 0;
            if (i > 0)
                nodes[i].links[links++] = int16_t(i - 1);
            if (i + 1 < count)
                nodes[i].links[links++] = int16_t(i + 1);
            nodes[i].linkCount = links;
            AINodeSegments& s = data->nodeInfo.Get()[i];
            s.segmentCount = 1;
            s.segments[0] = int16_t(i);
            AIRoadSegment& seg = data->sections.Get()[i];
            AIData::InitSection(seg, i + 1, 0, uint16_t(i), 0);
            int8_t n = 0;
            if (i > 0)
            {
                seg.costs[n] = 10.0f;
                seg.neighbours[n++] = uint16_t(i - 1);
            }
            if (i + 1 < count)
            {
                seg.costs[n] = 10.0f;
                seg.neighbours[n++] = uint16_t(i + 1);
            }
            seg.neighbourCount = n;
        }
        data->cells.Get()[0] = {int16_t(count), 0};
        m_entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        handle.entry.Set(m_entry);
        handle.offset = 0;
        return data;
    }

    // A chain of `count` nodes 10 m apart along z at x = 0.
    AIData* Line(uint32_t count)
    {
        float* xs = static_cast<float*>(m_arena.Allocate((count * uint32_t(sizeof(float)) + 15u) & ~15u));
        for (uint32_t i = 0; i < count; ++i)
            xs[i] = 0.0f;
        return Chain(xs, count);
    }

    struct RoadNode
    {
        float x, y, z;
        uint8_t flags;
    };
    struct Road
    {
        int16_t a, b;
    };
    // Road nodes joined by two-way roads, all in one cell, each with a lateral across its first
    // road, width 6 and room 4, each on one segment of its own whose neighbours are its nodes'.
    AIData* Roads(const RoadNode* list, uint32_t count, const Road* roads, uint32_t roadCount)
    {
        m_entry = static_cast<ResourceEntry*>(m_arena.Allocate(sizeof(ResourceEntry)));
        new (m_entry) ResourceEntry{};
        data = AIData::Build(m_arena, count, 1, 1, -4000.0f, -4000.0f, 8000.0f, 8000.0f, count);
        AIRoadNode* nodes = data->nodes.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            AIData::InitNode(nodes[i], list[i].x, list[i].y, list[i].z, nullptr);
            nodes[i].flags = list[i].flags;
            nodes[i].width = 6.0f;
            nodes[i].room = 4.0f;
        }
        for (uint32_t r = 0; r < roadCount; ++r)
        {
            AIRoadNode& a = nodes[roads[r].a];
            AIRoadNode& b = nodes[roads[r].b];
            a.links[a.linkCount++] = roads[r].b;
            b.links[b.linkCount++] = roads[r].a;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            AIRoadNode& n = nodes[i];
            if (n.linkCount > 0)
            {
                const AIRoadNode& o = nodes[n.links[0]];
                const float dx = o.x - n.x, dz = o.z - n.z, l = std::sqrt(dx * dx + dz * dz);
                n.lateralX = -dz / l;
                n.lateralZ = dx / l;
            }
            AINodeSegments& s = data->nodeInfo.Get()[i];
            s.segmentCount = 1;
            s.segments[0] = int16_t(i);
            AIRoadSegment& seg = data->sections.Get()[i];
            AIData::InitSection(seg, i + 1, 0, uint16_t(i), 0);
            for (int8_t l = 0; l < n.linkCount; ++l)
            {
                seg.costs[l] = 10.0f;
                seg.neighbours[l] = uint16_t(n.links[l]);
            }
            seg.neighbourCount = n.linkCount;
        }
        data->cells.Get()[0] = {int16_t(count), 0};
        m_entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(data));
        handle.entry.Set(m_entry);
        handle.offset = 0;
        return data;
    }

    AIData* data = nullptr;
    DovResource::THandle handle;

private:
    uint8_t* m_memory;
    LinearArena m_arena;
    ResourceEntry* m_entry = nullptr;
};
} // namespace ai_test
