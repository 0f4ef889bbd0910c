#pragma once
// A vehicle list in low memory and a game-logic stand-in for the car-select manager's links, for
// the manager's, the showroom's and the view model's tests.
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "ui/viewmodels/managers/car_select_manager.h"

namespace CarSelectTesting
{
// Bits of the first flags byte, combined with |: a selectable cop car is 0x03.
constexpr uint8_t kCop = 0x01;
constexpr uint8_t kSelectable = 0x02;

// An aggregate with defaults at its end, so a test that needs no pictures can write just {id,
// tier, flags}. The order of the fields is therefore part of every initialiser.
struct Car
{
    uint32_t id;
    int16_t tier;
    uint8_t flags;
    uint32_t manufacturer = 0;
    uint32_t image = 0;
    uint32_t nameImage = 0;
    uint32_t name = 0;
};

struct Maker
{
    uint32_t id;
    uint32_t image;
};

// The game around the manager: vehicles, unlocks, profile rows, competitors and what was sent.
struct World
{
    // 1 << 18 is 262144 bytes, shared by the entry, the list, the vehicles and the makers.
    static constexpr size_t kBlock = 1 << 18;
    // Low memory is needed because the resource entry stores the list's address in 32 bits.
    // Zeroing gives the fields that SetVehicles leaves alone a known value.
    World() : block(static_cast<uint8_t*>(platform::AllocateLow(kBlock))) { std::memset(block, 0, kBlock); }
    ~World() { platform::Release(block, kBlock); }
    // The destructor releases the block, so a copy would release it twice.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The list in the order given (ids ascending for the search).
    void SetVehicles(const std::vector<Car>& cars, const std::vector<Maker>& makers = {})
    {
        // Layout of the block: the entry at 0, the list at 64, the vehicles from 128, then the
        // makers after 96 bytes per vehicle. Eight vehicles put the makers at 128 + 768 = 896.
        auto* entry = new (block) ResourceEntry();
        entry->id.low = 1;
        entry->id.high = 0x105;
        auto* list = reinterpret_cast<VehicleList*>(block + 64);
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(list));
        auto* v = reinterpret_cast<VehicleListEntry*>(block + 128);
        auto* m = reinterpret_cast<ManufacturerListEntry*>(block + 128 + cars.size() * 96);
        list->vehicleCount = uint32_t(cars.size());
        list->manufacturerCount = uint32_t(makers.size());
        list->vehicles.Set(v);
        list->manufacturers.Set(m);
        for (size_t i = 0; i < cars.size(); ++i)
        {
            v[i].id = cars[i].id;
            v[i].tier = cars[i].tier;
            v[i].flags[0] = cars[i].flags;
            v[i].manufacturer = cars[i].manufacturer;
            v[i].image = cars[i].image;
            v[i].nameImage = cars[i].nameImage;
            v[i].name = cars[i].name;
        }
        for (size_t i = 0; i < makers.size(); ++i)
            m[i] = {makers[i].id, 0, 0, makers[i].image};
        DovResource::THandle h;
        h.entry.Set(entry);
        // Drops the list of an earlier call, so calling this again replaces the vehicles instead
        // of adding to them.
        vehicles.Release();
        vehicles.AddList(h);
        vehicles.SetManufacturers(h);
    }

    void Link(CarSelectManager& manager)
    {
        CarSelectManager::Links& l = manager.links;
        l.context = this;
        l.vehicleList = [](void* c) -> const VehicleListSet* { return &Self(c).vehicles; };
        l.isUnlocked = [](void* c, uint32_t v) { return Self(c).unlocked.count(v) != 0; };
        l.unlockBounty = [](void* c, uint32_t v) {
            auto it = Self(c).bounty.find(v);
            return it != Self(c).bounty.end() ? it->second : 0;
        };
        l.hasUnlockEntries = [](void* c, uint32_t v) { return Self(c).withUnlocks.count(v) != 0; };
        l.carStat = [](void* c, uint32_t v, uint32_t column) {
            // Any column other than kCarStatSelected reads the distance table, and a missing row
            // gives 0.
            auto& rows = column == CarSelectManager::kCarStatSelected ? Self(c).selected : Self(c).distance;
            auto it = rows.find(v);
            return it != rows.end() ? it->second : 0u;
        };
        l.localCompetitor = [](void* c) { return Self(c).local; };
        l.isCopCompetitor = [](void* c, int32_t k) { return Self(c).cops.count(k) != 0; };
        l.isRemoteCompetitor = [](void* c, int32_t k) { return Self(c).remote.count(k) != 0; };
        l.playerOfCompetitor = [](void* c, int32_t k) {
            auto it = Self(c).playerOf.find(k);
            return it != Self(c).playerOf.end() ? it->second : -1;
        };
        l.competitorOfPlayer = [](void* c, uint32_t p) {
            // Searches playerOf backwards, in ascending order of competitor. When no competitor
            // has the player the answer is -1, the same value playerOfCompetitor uses for none.
            for (auto& [k, player] : Self(c).playerOf)
                if (player == int32_t(p))
                    return k;
            return -1;
        };
        l.eventVehicles = [](void* c, uint32_t event, uint32_t* out, uint32_t max) {
            // An event never set is created empty by operator[] and gives 0 vehicles. The copy
            // stops at max, so a longer list is cut to the caller's buffer.
            auto& list = Self(c).events[event];
            uint32_t n = 0;
            for (; n < list.size() && n < max; ++n)
                out[n] = list[n];
            return n;
        };
        l.onlineTierIsCop = [](void* c) { return Self(c).onlineCop; };
        l.sendSelection = [](void* c, uint32_t v, uint32_t colour, uint8_t mask) {
            Self(c).sent.push_back({v, colour, mask});
            return true;
        };
    }

    static World& Self(void* c) { return *static_cast<World*>(c); }

    struct Sent
    {
        uint32_t vehicle;
        uint32_t colour;
        uint8_t mask;
        bool operator==(const Sent&) const = default;
    };

    uint8_t* block;
    VehicleListSet vehicles;
    std::set<uint32_t> unlocked;
    // Kept apart from unlocked: a car can have unlock entries and still be locked.
    std::set<uint32_t> withUnlocks;
    std::map<uint32_t, int32_t> bounty;
    std::map<uint32_t, uint32_t> selected;
    std::map<uint32_t, uint32_t> distance;
    int32_t local = 0;
    std::set<int32_t> cops;
    std::set<int32_t> remote;
    std::map<int32_t, int32_t> playerOf;
    std::map<uint32_t, std::vector<uint32_t>> events;
    bool onlineCop = false;
    std::vector<Sent> sent;
};

// The vehicle ids in list order, which lets a test compare the whole sorted list in one
// expectation.
inline std::vector<uint32_t> Ids(const CarSelectManager& m)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < m.GetEntryCount(); ++i)
        ids.push_back(m.GetEntry(i)->vehicleId);
    return ids;
}
} // namespace CarSelectTesting
