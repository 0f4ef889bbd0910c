/*
 * Gives the weapon tests a replacement for the rest of the game, held in one shared FakeClassWorld
 * that Fake() hands out. FakeLinks() builds a link table whose entries either answer from that
 * world or append their arguments to it. The fixture's SetUp empties the world and then installs
 * the table, so a test fills in the answers it needs, runs frames and reads the records back.
 * TearDown puts the default links back, because the link tables outlive a single test.
 */
#pragma once
// The weapon classes' test world: the weapons test world with the classes' links (entities,
// wheels, strip commands, pushes, tyres, roadblock cars, hit chances, pending events, awards,
// bounties, roads, the seed) and the cars' crashed and disabled flags made settable and recorded.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "ui/managers/ui_road_map_data.h"

namespace weapon_class_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The arguments of one createEntity call. The reply is kept as a pointer to the caller's own
// record and nothing here answers it, so a test that wants the creation to finish must fill it in.
struct Created
{
    uint32_t tag = 0;
    DovResource::THandle model{};
    Matrix44 transform{};
    Vector4 velocity{};
    RequestStatus* reply = nullptr;
};

struct Scaled
{
    uint16_t entity = 0;
    Vector4 scale{};
    float seconds = 0.0f;
};

struct Pushed
{
    Vector4 direction{};
    float strength = 0.0f;
    uint32_t vehicleId = 0;
};

// Holds answers and records side by side. With the defaults the area is loaded and the model has a
// box, while entities, wheels and roadblock cars are empty, so queries for them answer false until
// a test adds some.
struct FakeClassWorld
{
    std::vector<Created> created;
    std::vector<uint32_t> destroyed;
    bool areaLoaded = true;
    bool hasBox = true;
    Vector4 boxHalf{2.0f, 0.1f, 0.5f, 0.0f};
    Vector4 boxCentre{0.0f, 0.0f, 0.0f, 0.0f};
    std::map<uint16_t, WeaponClassWorld::EntityState> entities;
    std::map<int32_t, WeaponClassWorld::Wheels> wheels;
    std::vector<Scaled> scaled;
    std::vector<std::pair<uint16_t, float>> contracted;
    // One entry per hit, in the order victim, owner, flag: spikeHit(3, 5, 1) is stored as {3, 5,
    // 1}.
    std::vector<std::vector<int32_t>> spikeHits;
    std::vector<Pushed> pushes;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> bursts;
    std::vector<Matrix44> landings;
    std::vector<WeaponClassWorld::RoadblockCar> roadblockCars;
    std::vector<uint32_t> released;
    std::map<int32_t, float> hitChance;
    std::set<int32_t> pendingEvents;
    std::vector<uint32_t> awards;
    std::vector<uint32_t> bounties;
    std::map<int32_t, int32_t> roadKinds;
    uint64_t seed = 12345;
    // Read through the role world's links, not through the weapon classes' table.
    std::set<int32_t> crashedCars;
    std::set<int32_t> disabledCars;
};

// The links are plain function pointers, so their lambdas can capture nothing and must reach the
// state through this static.
inline FakeClassWorld& Fake()
{
    static FakeClassWorld world;
    return world;
}

inline WeaponClassWorld::Links FakeLinks()
{
    WeaponClassWorld::Links l;
    l.createEntity = [](RequestStatus& reply, const DovResource::THandle& model, uint32_t tag, const Matrix44& t,
                        const Vector4& v) { Fake().created.push_back({tag, model, t, v, &reply}); };
    l.destroyEntity = [](uint32_t tag) { Fake().destroyed.push_back(tag); };
    // Only a radius of exactly 50 can be answered with true, so code that asks with another radius
    // sees an area that is not loaded.
    l.isAreaLoaded = [](const Vector4&, float radius) { return radius == 50.0f && Fake().areaLoaded; };
    // Both vectors are written even when hasBox is false; only the return value tells the caller
    // whether to use them.
    l.modelBox = [](const DovResource::THandle&, Vector4& half, Vector4& centre)
    {
        half = Fake().boxHalf;
        centre = Fake().boxCentre;
        return Fake().hasBox;
    };
    // Replaces the whole state, scale included, whereas the default link leaves the scale alone
    // for anything but a strip. An unknown id leaves the caller's state untouched.
    l.entityState = [](uint16_t id, WeaponClassWorld::EntityState& out)
    {
        const auto it = Fake().entities.find(id);
        if (it == Fake().entities.end())
            return false;
        out = it->second;
        return true;
    };
    l.carWheels = [](int32_t car, WeaponClassWorld::Wheels& out)
    {
        const auto it = Fake().wheels.find(car);
        if (it == Fake().wheels.end())
            return false;
        out = it->second;
        return true;
    };
    l.scaleStrip = [](uint16_t id, const Vector4& scale, float seconds) { Fake().scaled.push_back({id, scale, seconds}); };
    l.contractStrip = [](uint16_t id, float seconds) { Fake().contracted.push_back({id, seconds}); };
    l.spikeHit = [](int32_t victim, int32_t owner, uint8_t flag) { Fake().spikeHits.push_back({victim, owner, flag}); };
    l.pushVehicle = [](const Vector4& d, float s, uint32_t id) { Fake().pushes.push_back({d, s, id}); };
    // Copies the bytes, since the pointer need only be valid during the call.
    l.burstTyres = [](int32_t car, int32_t count, const uint8_t* tyres)
    { Fake().bursts.push_back({car, std::vector<uint8_t>(tyres, tyres + count)}); };
    l.landingSound = [](const Matrix44& m) { Fake().landings.push_back(m); };
    // Cars beyond the capacity are dropped: with ten in the list and a capacity of eight, the
    // first eight are written and 8 is returned.
    l.roadblockCars = [](WeaponClassWorld::RoadblockCar* out, uint32_t capacity)
    {
        uint32_t n = 0;
        for (const WeaponClassWorld::RoadblockCar& c : Fake().roadblockCars)
            if (n < capacity)
                out[n++] = c;
        return n;
    };
    // Matches on vehicle, not on vehicleId; with duplicates the first in the list wins.
    l.roadblockCar = [](uint32_t vehicle, WeaponClassWorld::RoadblockCar& out)
    {
        for (const WeaponClassWorld::RoadblockCar& c : Fake().roadblockCars)
            if (c.vehicle == vehicle)
            {
                out = c;
                return true;
            }
        return false;
    };
    l.releaseTrafficCar = [](uint32_t id) { Fake().released.push_back(id); };
    l.roadblockHitChance = [](int32_t driver)
    {
        const auto it = Fake().hitChance.find(driver);
        return it != Fake().hitChance.end() ? it->second : 0.0f;
    };
    l.hasPendingEvent = [](int32_t c) { return Fake().pendingEvents.count(c) != 0; };
    l.roadKind = [](int32_t road)
    {
        const auto it = Fake().roadKinds.find(road);
        return it != Fake().roadKinds.end() ? it->second : -1;
    };
    // The same seed for each call, so random choices drawn from it repeat from run to run unless a
    // test changes it.
    l.clockSeed = [] { return Fake().seed; };
    l.recordAward = [](uint32_t award) { Fake().awards.push_back(award); };
    l.creditBounty = [](uint32_t type) { Fake().bounties.push_back(type); };
    return l;
}

class WeaponClassTest : public weapons_test::WeaponsTest
{
protected:
    // The base fixture goes first, since the feedback messages are built over its module.
    void SetUp() override
    {
        WeaponsTest::SetUp();
        // The static world survives from test to test; without this, one test's records would show
        // up in the next.
        Fake() = FakeClassWorld();
        WeaponClassWorld::GetLinks() = FakeLinks();
        RoleWorld::Links& r = RoleWorld::GetLinks();
        r.isCarCrashed = [](int32_t car) { return Fake().crashedCars.count(car) != 0; };
        r.isCarDisabled = [](int32_t car) { return Fake().disabledCars.count(car) != 0; };
        GetUIRoadMapData().ClearIcons();
        // The jammer's message, the classes' HUD senders and the others the tests queue.
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        feedback->Define({JammerWeapon::kMessage, 3001, 3002, 3999, 4444, 5555});
    }
    // The messages are released before the base fixture is torn down, because they refer to its
    // module.
    void TearDown() override
    {
        feedback.reset();
        GetUIRoadMapData().ClearIcons();
        RoleWorld::ResetLinks();
        WeaponClassWorld::ResetLinks();
        WeaponsTest::TearDown();
    }
    // One frame of the manager: ageing by the clock's step, the updates and one removal.
    void Frame() { weapons().Update(); }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // A copy of the first hitCount entries, so a later frame does not alter a result already
    // taken.
    const std::vector<WeaponHitEvent> Hits() const
    {
        const WeaponsManager& w = *module->modes.weaponsManager;
        return std::vector<WeaponHitEvent>(w.hits, w.hits + w.hitCount);
    }
    // No rotation, with the position in row 3. Its w is set to 1 whatever at.w holds, so callers
    // may pass 0 there.
    static Matrix44 Identity(const Vector4& at)
    {
        Matrix44 m;
        m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        m.rows[3] = {at.x, at.y, at.z, 1.0f};
        return m;
    }
    // Usable only between SetUp and TearDown, while feedback is set.
    UIMessageQueue& HudQueue() const { return feedback->Queue("Hud"); }

    std::unique_ptr<FeedbackTestMessages> feedback;
};
} // namespace weapon_class_test
