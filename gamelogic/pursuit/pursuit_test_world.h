/*
 * Swaps the table of links that the pursuit managers read the simulation through for one that
 * answers from a single shared FakeWorld. The fixture starts the base game-logic world, clears the
 * fake state and installs the fake table. A test then places cars and sets contacts or flags, and
 * the managers see those values at their next read. Wreck commands run the other way and end up in
 * a list the test can inspect. The clock is not faked: it comes from the base world's system
 * module.
 */
#pragma once
// The pursuit tests' world: the game-logic test world with the pursuit managers' view of the
// simulation replaced by settable cars (place, heading, speed), contacts, crash bits, last
// collisions, the first traffic entity and the mirror flag, and a record of the wreck commands.
#include <cmath>
#include <utility>
#include <vector>

#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/pursuit/pursuit_world.h"

namespace pursuit_test
{
struct FakeWorld
{
    static constexpr int32_t kCars = 8;
    PursuitWorld::CarFacts cars[kCars];
    std::vector<PursuitWorld::EntityContact> entityContacts[kCars];
    std::vector<PursuitWorld::CarContact> carContacts[kCars];
    bool crashBits[kCars] = {};
    // -1 means no collision yet. All eight entries are spelled out because an entry left out would
    // be 0, which names car 0; a larger kCars needs more of them.
    int32_t lastOther[kCars] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int64_t lastTime[kCars] = {};
    uint32_t firstTraffic = 1000;
    // Car entities are 100 + car.
    uint32_t firstCarEntity = 100;
    bool mirrorHidden = false;
    std::vector<std::pair<int32_t, int32_t>> wrecks;
};

// The links are plain function pointers, so the lambdas below can't capture anything and reach
// their state through this one static object.
inline FakeWorld& Fake()
{
    static FakeWorld world;
    return world;
}

inline PursuitWorld::Links FakeLinks()
{
    // projectToFirstView and getHorizontalDisplayBounds are not set here and stay null.
    PursuitWorld::Links l;
    l.readCar = [](int32_t car)
    { return car >= 0 && car < FakeWorld::kCars ? Fake().cars[car] : PursuitWorld::CarFacts{}; };
    l.getEntityContacts = [](int32_t car, PursuitWorld::EntityContact* out, uint32_t capacity)
    {
        // Returns the number written, not the number held: three contacts with a capacity of 2
        // give 2.
        uint32_t n = 0;
        if (car >= 0 && car < FakeWorld::kCars)
            for (const PursuitWorld::EntityContact& e : Fake().entityContacts[car])
                if (n < capacity)
                    out[n++] = e;
        return n;
    };
    l.getCarContacts = [](int32_t car, PursuitWorld::CarContact* out, uint32_t capacity)
    {
        uint32_t n = 0;
        if (car >= 0 && car < FakeWorld::kCars)
            for (const PursuitWorld::CarContact& c : Fake().carContacts[car])
                if (n < capacity)
                    out[n++] = c;
        return n;
    };
    l.activeCarOfEntity = [](uint32_t entity)
    {
        // Unsigned subtraction folds both range checks into one: entity 103 gives car 3, while
        // entity 99 wraps to a huge number and fails the comparison.
        const uint32_t car = entity - Fake().firstCarEntity;
        return car < uint32_t(FakeWorld::kCars) && Fake().cars[car].active != 0 ? int32_t(car) : -1;
    };
    l.isCrashBitSet = [](int32_t car) { return car >= 0 && car < FakeWorld::kCars && Fake().crashBits[car]; };
    l.getLastCollision = [](int32_t car, int32_t& other, int64_t& time)
    {
        // On false, other and time keep whatever the caller had in them.
        if (car < 0 || car >= FakeWorld::kCars || Fake().lastOther[car] < 0)
            return false;
        other = Fake().lastOther[car];
        time = Fake().lastTime[car];
        return true;
    };
    l.getFirstTrafficEntityId = [] { return Fake().firstTraffic; };
    l.isMirrorHiddenByFirstView = [] { return Fake().mirrorHidden; };
    l.postWreckCar = [](int32_t victim, int32_t aggressor)
    {
        // Only records the pair; the victim's car facts stay as the test set them.
        Fake().wrecks.push_back({victim, aggressor});
        return true;
    };
    return l;
}

class PursuitWorldTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        // The fake world outlives each test, so it is cleared here or the cars and wrecks of the
        // previous test would leak in.
        Fake() = FakeWorld();
        PursuitWorld::GetLinks() = FakeLinks();
    }
    void TearDown() override
    {
        // The link table is static too; without this reset, later tests in the same process would
        // go on reading the fake world.
        PursuitWorld::ResetLinks();
        GameLogicWorld::TearDown();
    }
    // Car c at the position, heading along yaw degrees (0 = +z, 90 = +x), moving at the velocity.
    static void PlaceCar(int32_t car, float x, float y, float z, float yawDegrees = 0.0f,
                         KoMathVPU::Vector4 velocity = {})
    {
        // The index is not checked, so car must be 0 to 7.
        PursuitWorld::CarFacts& f = Fake().cars[car];
        f.loaded = f.active = f.physical = 1;
        const double yaw = double(yawDegrees) * 3.14159265358979323846 / 180.0;
        const float s = float(std::sin(yaw)), c = float(std::cos(yaw));
        // At 90 degrees s is 1 and c is 0, so forward (row 2) is +x and right (row 0) is -z.
        // Velocity is independent of the heading and is zero unless given.
        f.transform.rows[0] = {c, 0.0f, -s, 0.0f};
        f.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        f.transform.rows[2] = {s, 0.0f, c, 0.0f};
        f.transform.rows[3] = {x, y, z, 1.0f};
        f.velocity = velocity;
    }
    // A competitor in slot c driving car c.
    Competitor& Racer(int32_t c, ECompetitorType type = kCompetitorAI, int32_t player = -1)
    {
        return AddCompetitor(c, type, false, player, c);
    }
    Competitor& Cop(int32_t c, ECompetitorType type = kCompetitorAI, int32_t player = -1)
    {
        return AddCompetitor(c, type, true, player, c);
    }
    PursuitManager& pursuit() { return *module->modes.pursuitManager; }
    BustingManager& busting() { return *module->modes.bustingManager; }
    PlayerStatusManager& status() { return *module->modes.playerStatusManager; }
    DrivingFactsManager& facts() { return module->drivingFacts; }
    GameClock& clock() { return *system->GetSimClock(); }
    // The messages of that id this machine sent.
    template <class Message> std::vector<const Message*> SentOf(uint32_t id) const
    {
        // The cast is unchecked, so id must be the one that belongs to Message. The pointers are
        // borrowed from the sent list.
        std::vector<const Message*> out;
        for (const NetworkMessage* m : Sent())
            if (m->GetType() == id)
                out.push_back(static_cast<const Message*>(m));
        return out;
    }
};
} // namespace pursuit_test
