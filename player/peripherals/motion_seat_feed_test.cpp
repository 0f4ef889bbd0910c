/*
 * Checks the motion-seat feed against a fake kit that logs each call and keeps a copy of each
 * posted payload. A fake world stands in for the game: the tests change its fields, call Step, and
 * compare what the kit then holds. Most tests call Register first and clear the log, so that
 * indexes and counts refer to the frames under test. The feed carries state from one Step to the
 * next (described, paused, last position), so the order of the steps within a test matters.
 */
#include "player/peripherals/motion_seat_feed.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/motion_kit.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using platform::motion::FieldSpec;

namespace
{
constexpr float kPi = 3.14159265358979f;

// A kit that records what it is told; its initialisation fails on demand.
class RecordingKit : public platform::motion::MotionKit
{
public:
    // One RegisterEvent call. The field list is copied, so it can be compared after Register has
    // returned.
    struct Registered
    {
        uint32_t id, kind;
        std::vector<FieldSpec> fields;
    };
    struct Posted
    {
        uint32_t id;
        std::vector<uint8_t> payload;
    };

    // Logs the call even when it is told to fail, so a test can tell a refused kit from one that
    // was not asked.
    bool Initialise(const char* applicationId, uint32_t version) override
    {
        calls.push_back(std::string("init ") + applicationId + " " + std::to_string(version));
        return !failInitialise;
    }
    bool RegisterEvent(uint32_t id, uint32_t kind, const FieldSpec* fields, uint32_t count) override
    {
        // An event without fields comes with a count of 0; the range is then empty and the stored
        // list has size 0, which is what the field count table expects for 2000, 2001, 2003 and
        // 2006.
        registered.push_back({id, kind, std::vector<FieldSpec>(fields, fields + count)});
        return true;
    }
    bool Open(uint32_t mode) override
    {
        calls.push_back("open " + std::to_string(mode));
        return true;
    }
    void Start() override { calls.push_back("start"); }
    void Stop() override { calls.push_back("stop"); }
    void ResetState() override { calls.push_back("reset"); }
    // Copies the bytes during the call, since the payload may be a local of the caller. The post
    // also goes into calls, which is what lets a test check its order against reset, start and
    // stop.
    void PostEvent(uint32_t id, const void* payload, uint32_t size) override
    {
        const auto* p = static_cast<const uint8_t*>(payload);
        posted.push_back({id, std::vector<uint8_t>(p, p + size)});
        calls.push_back("post " + std::to_string(id));
    }
    // An event without payload is stored with an empty byte list; asking Payload for it reports a
    // size mismatch and yields a zeroed value.
    void PostEvent(uint32_t id) override
    {
        posted.push_back({id, {}});
        calls.push_back("post " + std::to_string(id));
    }
    void Close() override { calls.push_back("close"); }
    void Terminate() override { calls.push_back("terminate"); }

    // Gives the nth posted event of one id, counted from 0, as a T. T must have exactly the size
    // that was posted, otherwise the test fails but carries on.
    template <class T> T Payload(uint32_t id, uint32_t nth = 0) const
    {
        // The id is compared first, so nth counts down on matching events alone. With posts 1000,
        // 2004, 2004 and nth = 1, the first 2004 takes nth to 0 and the second is returned.
        for (const Posted& p : posted)
            if (p.id == id && nth-- == 0)
            {
                EXPECT_EQ(p.payload.size(), sizeof(T));
                T out{};
                // Copies no more than was posted, so a short payload leaves the tail of out at
                // zero instead of reading past the buffer.
                std::memcpy(&out, p.payload.data(), std::min(sizeof(T), p.payload.size()));
                return out;
            }
        ADD_FAILURE() << "no event " << id;
        return T{};
    }
    uint32_t CountOf(uint32_t id) const
    {
        uint32_t n = 0;
        for (const Posted& p : posted)
            n += p.id == id ? 1 : 0;
        return n;
    }
    uint32_t CountCalls(const std::string& what) const
    {
        uint32_t n = 0;
        for (const std::string& c : calls)
            n += c == what ? 1 : 0;
        return n;
    }
    // Forgets calls and posts but keeps the registrations and failInitialise, so it can be used
    // between frames without registering again.
    void Clear()
    {
        calls.clear();
        posted.clear();
    }

    // Has to be set before Register, the step that initialises the kit.
    bool failInitialise = false;
    std::vector<std::string> calls;
    std::vector<Registered> registered;
    std::vector<Posted> posted;
};

// A car turned 30 degrees about the vertical, away from the origin.
Matrix44 TurnedCar()
{
    // With c = 0.866 and s = 0.5 the right row is (0.866, 0, -0.5) and the forward row (0.5, 0,
    // 0.866). They are unit length and perpendicular, so a dot product with a row gives the
    // component along that axis. The position is far from the origin so that a mix-up of position
    // and movement shows.
    const float c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    Matrix44 m;
    m.rows[0] = {c, 0.0f, -s, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {s, 0.0f, c, 0.0f};
    m.rows[3] = {120.0f, 4.0f, -35.0f, 1.0f};
    return m;
}

// The game state that the feed's sources read. The defaults describe a running race with a car
// ready to be posted, so a test changes just the field it is about.
struct World
{
    bool eventActive = true;
    bool raceRunning = true;
    uint32_t uiState = 0;
    bool cutscene = false;
    uint32_t cutsceneId = 0;
    bool hasCar = true;
    MotionSeatCar car;
    // Row = gear + 3, so the six rows serve gears -3 to 2. The zeros at both ends are there for
    // the zero divisor cases.
    float gearRows[6] = {0.0f, 0.5f, 3.2f, 2.0f, 1.6f, 0.0f};

    World()
    {
        // A default MotionSeatCar has no model attached, and the feed posts nothing for such a
        // car.
        car.modelAttached = true;
        car.world = TurnedCar();
        car.entityPosition = {120.0f, 4.0f, -35.0f, 1.0f};
        car.bodyPosition = car.entityPosition;
        car.gearRowFirst = gearRows;
        car.gearRows = 6;
    }

    // Builds the callbacks as lambdas without captures, because the sources are plain function
    // pointers; the world travels in context. It must therefore stay at its address for as long as
    // the feed steps. Each callback reads the current fields, so a change made between two steps
    // shows in the next one.
    MotionSeatSources Links()
    {
        MotionSeatSources s;
        s.context = this;
        s.isEventActive = [](void* c) { return static_cast<World*>(c)->eventActive; };
        s.isRaceRunning = [](void* c) { return static_cast<World*>(c)->raceRunning; };
        s.uiStateWord = [](void* c) { return static_cast<World*>(c)->uiState; };
        s.isInCutscene = [](void* c, uint32_t* id) {
            auto* w = static_cast<World*>(c);
            *id = w->cutsceneId;
            return w->cutscene;
        };
        // Fills out even when it returns false, so a test with hasCar off shows that the feed goes
        // by the result and not by the contents.
        s.readCar = [](void* c, MotionSeatCar& out) {
            auto* w = static_cast<World*>(c);
            out = w->car;
            return w->hasCar;
        };
        return s;
    }
};

class MotionSeatTest : public ::testing::Test
{
protected:
    // Leaves Register to the tests, so that one of them can make the kit fail first.
    void SetUp() override
    {
        platform::motion::InstallMotionKit(&kit);
        feed.sources = world.Links();
    }
    // Takes the kit out before the fixture's members are destroyed; otherwise the installed
    // pointer would outlive the kit.
    void TearDown() override { platform::motion::InstallMotionKit(nullptr); }

    RecordingKit kit;
    World world;
    MotionSeatFeed feed;
};

// Stands outside the fixture, whose SetUp would install a kit. Step and Shutdown must both cope
// with a feed that found none.
TEST(MotionSeatNoKitTest, WithoutAKitNothingIsRegisteredAndEveryStepReturns)
{
    platform::motion::InstallMotionKit(nullptr);
    MotionSeatFeed feed;
    World world;
    feed.sources = world.Links();
    feed.Register();
    EXPECT_FALSE(feed.enabled);
    feed.Step(true, 1.0f / 60);
    EXPECT_FALSE(feed.raceDescribed);
    feed.Shutdown();
}

TEST_F(MotionSeatTest, AKitThatFailsToInitialiseTurnsTheFeedOff)
{
    kit.failInitialise = true;
    feed.Register();
    EXPECT_FALSE(feed.enabled);
    EXPECT_TRUE(kit.registered.empty());
    feed.Step(true, 1.0f / 60);
    EXPECT_TRUE(kit.posted.empty());
}

TEST_F(MotionSeatTest, RegistrationNamesEveryEventWithItsKindAndFieldsThenOpens)
{
    feed.Register();
    EXPECT_TRUE(feed.enabled);
    EXPECT_EQ(kit.calls.front(), "init ParvaneBlitzhunt 0");
    EXPECT_EQ(kit.calls.back(), "open 1");
    // The three tables run in parallel, in the order of registration: entry i of each belongs to
    // the same event.
    const uint32_t ids[] = {1000, 1001, 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007};
    const uint32_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 15, 16, 14};
    const uint32_t fieldCounts[] = {6, 17, 0, 0, 1, 0, 2, 1, 0, 2};
    ASSERT_EQ(kit.registered.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(kit.registered[i].id, ids[i]);
        EXPECT_EQ(kit.registered[i].kind, kinds[i]) << ids[i];
        EXPECT_EQ(kit.registered[i].fields.size(), fieldCounts[i]) << ids[i];
    }
    // Compares kind, field id and offset in order. The sizes are checked first, because the loop
    // indexes want by the positions of got.
    const auto same = [](const std::vector<FieldSpec>& got, std::vector<std::array<uint16_t, 3>> want) {
        if (got.size() != want.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].kind != want[i][0] || got[i].fieldId != want[i][1] || got[i].offset != want[i][2])
                return false;
        return true;
    };
    EXPECT_TRUE(same(kit.registered[0].fields,
                     {{23, 2, 0}, {23, 4, 4}, {25, 15, 8}, {25, 16, 12}, {137, 77, 16}, {153, 19, 28}}));
    // The offsets must follow the packed MotionRecord: the last field starts at 156 and its 4
    // bytes end at 160, the size of the struct. Moving a member of the struct means changing this
    // list too.
    EXPECT_TRUE(same(kit.registered[1].fields,
                     {{23, 1, 0}, {25, 17, 4}, {25, 18, 8}, {23, 5, 12}, {23, 6, 16}, {153, 10, 20},
                      {153, 11, 36}, {153, 12, 52}, {153, 20, 68}, {153, 13, 84}, {137, 8, 100}, {137, 9, 112},
                      {137, 35, 124}, {137, 110, 136}, {25, 22, 148}, {25, 21, 152}, {25, 23, 156}}));
    EXPECT_TRUE(same(kit.registered[4].fields, {{25, 24, 0}}));
    EXPECT_TRUE(same(kit.registered[6].fields, {{25, 24, 0}, {25, 25, 4}}));
    EXPECT_TRUE(same(kit.registered[7].fields, {{23, 58, 0}}));
    EXPECT_TRUE(same(kit.registered[9].fields, {{23, 58, 0}, {25, 24, 4}}));
    feed.Shutdown();
    // The kit has to be closed before its use is ended, so the last two calls are checked as a
    // pair.
    EXPECT_EQ(kit.calls[kit.calls.size() - 2], "close");
    EXPECT_EQ(kit.calls.back(), "terminate");
}

TEST_F(MotionSeatTest, TheFirstRaceFrameDescribesTheCarThenPostsItsMotionRecord)
{
    feed.Register();
    kit.Clear();
    MotionSeatCar& c = world.car;
    // Fractions of both signs tell truncation from rounding and from floor: 3.7 must arrive as 3
    // and -2.9 as -2, where floor would give -3.
    c.valueP = 3.7f;
    c.valueQ = -2.9f;
    c.valueR = 1.25f;
    c.valueS = 7000.0f;
    c.carPoint = {0.1f, 0.2f, 1.5f, 0.0f};
    const float spans[4] = {1.51f, 1.52f, 1.49f, 1.48f};
    std::memcpy(c.wheelSpan, spans, sizeof spans);
    c.valueT = 6123.9f;
    c.valueU = 0.5f;
    c.valueV = 3.0f;
    c.valueW = 9.7f;
    c.gear = 1; // row 4 of the gear table: 1.6
    for (uint32_t w = 0; w < 4; ++w)
    {
        c.wheelA[w] = 2.0f + w;
        c.wheelB[w] = 4.0f;
        c.wheelC[w] = 0.1f * w;
        c.wheelD[w] = -0.2f * w;
        c.wheelE[w] = 5.0f;
        c.wheelF[w] = 1.5f + w;
        c.wheelContact[w] = 0.7f + w;
    }
    c.bodyVelocity = {3.0f, 0.5f, 8.0f, 0.0f};
    c.angularVelocity = {0.25f, -0.5f, 0.125f, 0.0f};
    feed.Step(true, 0.02f);

    ASSERT_GE(kit.calls.size(), 4u);
    // The log was cleared after registration, so index 0 is the first call of this frame. The
    // state is reset, then the car described, and the motion started only after that.
    EXPECT_EQ(kit.calls[0], "reset");
    EXPECT_EQ(kit.calls[1], "post 1000");
    EXPECT_EQ(kit.calls[2], "start");
    EXPECT_TRUE(feed.raceDescribed);
    const auto d = kit.Payload<MotionCarDescription>(1000);
    EXPECT_EQ(d.valueP, 3);
    EXPECT_EQ(d.valueQ, -2);
    // 2π/60 turns revolutions per minute into radians per second: 1.25 * 7000 = 8750, which gives
    // about 916.3.
    EXPECT_NEAR(d.angularRate, 1.25f * 7000.0f * 2.0f * kPi / 60.0f, 0.01f);
    EXPECT_EQ(d.valueS, 7000.0f);
    // Each axis of the car point is shifted by a fixed offset and x is then negated: (0.1, 0.2,
    // 1.5) becomes (0.368, 0.605, 1.107).
    EXPECT_NEAR(d.point[0], -(0.1f - 0.468f), 1e-6f);
    EXPECT_NEAR(d.point[1], 0.2f + 0.405f, 1e-6f);
    EXPECT_NEAR(d.point[2], 1.5f - 0.393f, 1e-6f);
    EXPECT_EQ(d.wheelSpans[3], 1.48f);

    const auto r = kit.Payload<MotionRecord>(1001);
    EXPECT_EQ(r.valueT, 6123);
    EXPECT_NEAR(r.rate, 6123.9f * 0.5f * 3.0f * 2.0f * kPi / 60.0f, 0.01f);
    EXPECT_EQ(r.product, 1.5f);
    EXPECT_EQ(r.gear, 1);
    EXPECT_EQ(r.gearRatio, 6) << "9.7 / 1.6, truncated";
    // Wheel 3 has A = 5 and B = 4, so the ratio is 1.25; below, wheel 2 has E = 5 and F = 3.5, so
    // the difference is 1.5.
    EXPECT_EQ(r.wheelRatio[3], 1.25f);
    EXPECT_NEAR(r.wheelC[2], 0.2f, 1e-6f);
    EXPECT_NEAR(r.wheelD[1], -0.2f, 1e-6f);
    EXPECT_EQ(r.wheelDifference[2], 1.5f);
    EXPECT_NEAR(r.wheelContact[1], 1.7f, 1e-6f);
    // The car has not moved since the description: no velocity; its position in its own axes.
    EXPECT_EQ(r.velocity[0], 0.0f);
    const Matrix44 m = TurnedCar();
    // The dot product of the position with the right row: 103.92 + 17.5 = 121.42; along the
    // forward row it is 60 - 30.31 = 29.69. The y term is left out because both rows have y = 0.
    const float px = 120.0f * m.rows[0].x + -35.0f * m.rows[0].z;
    const float pz = 120.0f * m.rows[2].x + -35.0f * m.rows[2].z;
    EXPECT_NEAR(r.position[0], px, 1e-3f);
    EXPECT_NEAR(r.position[1], 4.0f, 1e-6f);
    EXPECT_NEAR(r.position[2], pz, 1e-3f);
    EXPECT_NEAR(r.bodyVelocity[0], 3.0f * m.rows[0].x + 8.0f * m.rows[0].z, 1e-5f);
    EXPECT_NEAR(r.bodyVelocity[2], 3.0f * m.rows[2].x + 8.0f * m.rows[2].z, 1e-5f);
    EXPECT_EQ(r.angular[1], -0.5f) << "the angular vector goes as it is";
    EXPECT_NEAR(r.angle2, std::atan2(std::sin(kPi / 6), std::cos(kPi / 6)), 1e-5f) << "the turn about the vertical";
    EXPECT_NEAR(r.angle1, 0.0f, 1e-6f);
    EXPECT_NEAR(r.angle3, 0.0f, 1e-6f);

    // The next frame: moved 0.3 m along the car's forward axis in 0.02 s is 15 m/s forward.
    kit.Clear();
    // Moves the body position and leaves the entity position alone, so the velocity must come from
    // the former.
    c.bodyPosition.x += 0.3f * m.rows[2].x;
    c.bodyPosition.z += 0.3f * m.rows[2].z;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(1000), 0u) << "described once per race";
    const auto next = kit.Payload<MotionRecord>(1001);
    // The tolerance allows for float steps near 120, which are about 7.6e-6 m; divided by 0.02 s
    // such a step is already about 4e-4 m/s.
    EXPECT_NEAR(next.velocity[2], 15.0f, 2e-3f);
    EXPECT_NEAR(next.velocity[0], 0.0f, 2e-3f);
}

TEST_F(MotionSeatTest, PausingSendsOneStopAndResumingOneStart)
{
    feed.Register();
    // Gets the description and the first start out of the way, so the counts below belong to the
    // pause alone.
    feed.Step(true, 0.02f);
    kit.Clear();
    feed.Step(false, 0.0f);
    feed.Step(false, 0.0f);
    EXPECT_EQ(kit.CountCalls("stop"), 1u);
    EXPECT_EQ(kit.CountOf(1001), 0u) << "no record while paused";
    feed.Step(true, 0.02f);
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountCalls("start"), 1u);
    // Both resumed frames post a record, the one that sends the start included.
    EXPECT_EQ(kit.CountOf(1001), 2u);

    // The race ends: one stop, and the next race is described again.
    kit.Clear();
    // The clock keeps running here, so the stop comes from the event ending and not from a pause;
    // the second step shows that it is not repeated.
    world.eventActive = false;
    feed.Step(true, 0.02f);
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountCalls("stop"), 1u);
    EXPECT_FALSE(feed.raceDescribed);
    world.eventActive = true;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(1000), 1u);
}

TEST_F(MotionSeatTest, NothingIsPostedWithoutACarAModelOrWhileTheUIHoldsTheScreen)
{
    feed.Register();
    kit.Clear();
    // Three frames, each with one condition missing. The single description counted at the end
    // also shows that these frames did not use it up.
    world.hasCar = false;
    feed.Step(true, 0.02f);
    world.hasCar = true;
    world.car.modelAttached = false;
    feed.Step(true, 0.02f);
    world.car.modelAttached = true;
    world.uiState = 3;
    feed.Step(true, 0.02f);
    EXPECT_TRUE(kit.posted.empty());
    world.uiState = 0;
    world.raceRunning = false;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(1000), 1u) << "the car is described before the race runs";
    EXPECT_EQ(kit.CountOf(1001), 0u);
}

TEST_F(MotionSeatTest, ImpactsTakeTheirStrengthAndDirectionAndACarsOwnContactTurnsRound)
{
    feed.Register();
    kit.Clear();
    MotionSeatCar& c = world.car;
    const Matrix44 m = TurnedCar();
    c.collisionFlagged = true;
    c.impactValue = 20.0f;
    c.collisionVector = m.rows[0]; // straight to the right
    c.contactCount = 3;
    c.contacts[0] = {m.rows[2], 250000.0f, false};
    c.contacts[1] = {m.rows[2], 40000.0f, true};
    c.contacts[2] = {{0.0f, 1.0f, 0.0f, 0.0f}, -5.0f, false}; // straight up: no direction
    feed.Step(true, 0.02f);
    // One impact from the flagged collision and one for each of the three contacts, in that order;
    // Payload's nth below relies on it.
    ASSERT_EQ(kit.CountOf(2004), 4u);
    struct Impact
    {
        // The layout registered for event 2004: strength at offset 0 and direction at 4.
        float strength, direction;
    };
    const Impact collision = kit.Payload<Impact>(2004, 0);
    // The collision value and the contact forces are scaled differently: here 20 gives 0.4, below
    // a force of 40000 does. On that scale 250000 would be 2.5 and is cut to 1, and -5 is raised
    // to 0.
    EXPECT_NEAR(collision.strength, 0.4f, 1e-6f);
    EXPECT_NEAR(collision.direction, kPi / 2, 1e-5f) << "atan(1/0): a quarter turn";
    const Impact ahead = kit.Payload<Impact>(2004, 1);
    EXPECT_EQ(ahead.strength, 1.0f) << "clamped";
    EXPECT_NEAR(ahead.direction, kPi, 1e-5f) << "forward positive adds a half turn";
    const Impact own = kit.Payload<Impact>(2004, 2);
    EXPECT_NEAR(own.strength, 0.4f, 1e-6f);
    // The same forward normal as the contact before, but reversed: its forward part is now
    // negative, so no half turn is added and the angle is 0 instead of π.
    EXPECT_NEAR(own.direction, 0.0f, 1e-5f) << "the car's own contact points the other way";
    const Impact up = kit.Payload<Impact>(2004, 3);
    EXPECT_EQ(up.strength, 0.0f);
    EXPECT_EQ(up.direction, 0.0f) << "0 / 0 is no number";
}

TEST(MotionSeatDirectionTest, AnglesOfTheHorizontalPlane)
{
    // With unit axes x is the right part and z the forward part, and the angle starts from atan(x
    // / z). For (1, -1) that is -π/4, moved up by 2π to stay in range; for (-1, -1) it is π/4 and
    // stays.
    Matrix44 m = {};
    m.rows[0] = {1, 0, 0, 0};
    m.rows[1] = {0, 1, 0, 0};
    m.rows[2] = {0, 0, 1, 0};
    const struct
    {
        Vector4 v;
        float angle;
    } cases[] = {
        {{1, 0, 1, 0}, kPi / 4 + kPi},      // forward positive: + π
        {{-1, 0, 1, 0}, -kPi / 4 + kPi},
        {{1, 0, -1, 0}, 2 * kPi - kPi / 4}, // negative: + 2π
        {{-1, 0, -1, 0}, kPi / 4},
        {{0, 0, -2, 0}, 0.0f},
        {{0, 0, 2, 0}, kPi},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MotionSeatFeed::DirectionAngle(m, c.v), c.angle, 1e-5f) << c.v.x << " " << c.v.z;
}

TEST_F(MotionSeatTest, CutscenesAreAnnouncedAndTheirEndLetsTheRecordRun)
{
    feed.Register();
    kit.Clear();
    // With the race not running, the record at the end can be due only to the cutscene having
    // ended.
    world.raceRunning = false;
    world.cutscene = true;
    world.cutsceneId = 0x5EED;
    feed.Step(true, 0.02f);
    ASSERT_GE(kit.posted.size(), 2u);
    EXPECT_EQ(kit.posted[0].id, 1000u) << "the car is described first";
    EXPECT_EQ(kit.Payload<uint32_t>(2005), 0x5EEDu);
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2005), 1u);
    EXPECT_EQ(kit.CountOf(1001), 0u) << "the race is not running";
    world.cutscene = false;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2006), 1u);
    EXPECT_TRUE(feed.cutsceneEnded);
    EXPECT_EQ(kit.CountOf(1001), 1u) << "after a cutscene the record goes out";
}

TEST_F(MotionSeatTest, EffectsDriveStateAndTheVehicleRatioFollowTheirEdges)
{
    feed.Register();
    kit.Clear();
    // The game's reader fills no effect value: a car read so starts no effect.
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2002), 0u) << "no effect value set";
    kit.Clear();
    MotionSeatCar& c = world.car;
    // Either source starts an effect of its own strength: an effect value sends 1.0 and the single
    // value 0.5, although the inputs are 0.3 and 0.1.
    c.effectValues[2] = 0.3f;
    c.effectSingle = 0.1f;
    c.driveRaw = 7; // any other value: state 2
    c.secondSetFlagged = true;
    c.vehicleWord = 44;
    c.ratioA = 1.0f;
    c.ratioB = 4.0f;
    feed.Step(true, 0.02f);
    ASSERT_EQ(kit.CountOf(2002), 2u);
    EXPECT_EQ(kit.Payload<float>(2002, 0), 1.0f);
    EXPECT_EQ(kit.Payload<float>(2002, 1), 0.5f);
    EXPECT_EQ(kit.CountOf(2000), 1u);
    struct Ratio
    {
        uint32_t word;
        float value;
    };
    const Ratio ratio = kit.Payload<Ratio>(2007);
    EXPECT_EQ(ratio.word, 44u);
    // 1 - 1 / 4, from ratioA = 1 and ratioB = 4.
    EXPECT_EQ(ratio.value, 0.75f);
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2002), 2u) << "only on the edge";
    // The effect ends once both sources are back at zero, so they are dropped one frame apart.
    c.effectValues[2] = 0.0f;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2003), 0u) << "the single value still holds the effect";
    c.effectSingle = 0.0f;
    c.driveRaw = 0;
    feed.Step(true, 0.02f);
    EXPECT_EQ(kit.CountOf(2003), 1u);
    EXPECT_EQ(kit.CountOf(2001), 1u);
}

// A gear row outside the table or a zero divisor sends 0; a frame without time keeps the last
// velocity rather than dividing by zero.
TEST_F(MotionSeatTest, BrokenDivisorsSendZeroAndAZeroStepKeepsTheVelocity)
{
    feed.Register();
    MotionSeatCar& c = world.car;
    c.valueW = 9.0f;
    // Gear 0 reads row 3: 9 / 2 = 4.5, sent as 4. Gears -3 and 2 hit the zero rows, 3 is one past
    // the last row, -4 one before the first, and 40 far outside.
    const struct
    {
        int32_t gear;
        int32_t ratio;
    } cases[] = {{0, 4}, {-3, 0}, {2, 0}, {3, 0}, {-4, 0}, {40, 0}};
    for (const auto& g : cases)
    {
        // Payload returns the first matching post, so without this each case would read the record
        // of the first one.
        kit.Clear();
        c.gear = g.gear;
        feed.Step(true, 0.02f);
        EXPECT_EQ(kit.Payload<MotionRecord>(1001).gearRatio, g.ratio) << g.gear;
    }
    kit.Clear();
    // The car stood still through the loop, so 0.1 m in 0.02 s is 5 m/s. The same move again with
    // a step of 0 must repeat that value.
    c.bodyPosition.y += 0.1f;
    feed.Step(true, 0.02f);
    const float moving = kit.Payload<MotionRecord>(1001).velocity[1];
    EXPECT_NEAR(moving, 5.0f, 1e-3f);
    kit.Clear();
    c.bodyPosition.y += 0.1f;
    feed.Step(true, 0.0f);
    EXPECT_EQ(kit.Payload<MotionRecord>(1001).velocity[1], moving);
}
} // namespace
