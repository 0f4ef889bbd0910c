/*
 * Checks what the AI gathers about the world each frame: its random numbers, the shared candidate
 * list with its per-driver filter, and the car snapshots. Each world test fills the fixture's fake
 * world, runs Build or UpdateControllers, and compares the result with values worked out by hand.
 * ExpectedThreshold repeats the generator's arithmetic separately, so the expected thresholds do
 * not come from the code being tested. SetTraffic stores a vehicle's index as its x position,
 * which lets a test tell from a candidate which vehicle it came from. A list has to be built
 * before BeginFilter can rewind it for a controller.
 */
#include "ai/ai_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

#include "ai/ai_test_support.h"

namespace ai_frame_test
{
using ai_test::Fixture;

// (r - 1) x 100 for r the float of the high word of seed x 0x5851F42D4C957F2D + 1.
float ExpectedThreshold(uint64_t seed)
{
    // One generator step; unsigned arithmetic wraps modulo 2^64, as the state in AIRandom does.
    const uint64_t s = seed * 0x5851F42D4C957F2Dull + 1;
    // The shift binds before the OR: the top 23 bits of the high word become the mantissa under
    // the exponent of 1.0. That keeps r in [1, 2) and the threshold in [0, 100).
    const uint32_t bits = uint32_t(s >> 32) >> 9 | 0x3F800000u;
    float r;
    std::memcpy(&r, &bits, 4);
    return (r - 1.0f) * 100.0f;
}

void SetTraffic(ai_test::FakeWorld& w, uint32_t index)
{
    // One presence bit per vehicle, 64 to a word: index 300 is bit 44 of word 4.
    w.trafficSet[index / 64] |= uint64_t(1) << (index % 64);
    w.traffic[index].position = {float(index), 0.0f, 0.0f, 1.0f};
    w.traffic[index].forward = {1.0f, 0.0f, 0.0f, 0.0f};
    w.traffic[index].modelSize = 1.5f;
}

TEST(AIRandom, EachTakenNumberIsReplacedByTheNextDraw)
{
    // The same generator stepped by hand: sixteen draws in order.
    AIRandom reference;
    // The state is set directly because Seed would already spend eight draws on filling the ring.
    reference.state = 0x2545F4914F6CDD1Dull;
    // Sixteen is twice the ring: the first eight numbers come from Seed's fill, the other eight
    // from the replacements that Next writes behind itself.
    float draws[16];
    for (float& d : draws)
        d = reference.Draw();
    AIRandom r;
    r.Seed(0x2545F4914F6CDD1Dull);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(r.Next(), draws[i]) << "the ring hands out the draws in order, refilled as it goes: " << i;
}

TEST(AIFrameContext, TheRingIsTheSameEightNumbersEveryFrame)
{
    // Two numbers are taken from this context first, to show that a later context starts again
    // from the seed and shares no generator state with it.
    AIFrameContext a;
    a.random.Next();
    a.random.Next();
    AIFrameContext b;
    // The seed is written out instead of read from kFrameSeed, so a change to that constant fails
    // here.
    uint64_t s = 0x31613979FB637EC0ull;
    for (uint32_t i = 0; i < 8; ++i)
    {
        s = s * 0x5851F42D4C957F2Dull + 1;
        const uint32_t bits = uint32_t(s >> 32) >> 9 | 0x3F800000u;
        float expected;
        std::memcpy(&expected, &bits, 4);
        EXPECT_EQ(b.random.ring[i], expected) << i;
        EXPECT_GE(b.random.ring[i], 1.0f);
        EXPECT_LT(b.random.ring[i], 2.0f);
    }
    EXPECT_EQ(b.awareness, 101.0f);
    EXPECT_EQ(b.ownCompetitor, -1);
    EXPECT_EQ(b.includeNonCars, 1u);
    EXPECT_EQ(b.capacity, 200u);
    EXPECT_EQ(b.listCursor, -1);
}

TEST(AIFrameContext, CandidatesComeRaceCarsFirstThenTrafficByIndexThenWeaponsAndStopAt200)
{
    Fixture f;
    ai_test::FakeCar& car = f.PlaceCar(2, 5, 10.0f, 20.0f);
    // The ground-plane length is 5, so the flat heading must be (0.6, 0.8); the y part of 0.5
    // plays no part in it.
    car.view.forward = {3.0f, 0.5f, 4.0f, 0.0f};
    car.view.velocity = {1.0f, 0.0f, 2.0f, 0.0f};
    car.view.owner = 2;
    // Placed after competitor 2 but expected before it, since race cars are gathered in competitor
    // order and not in the order they were placed.
    f.PlaceCar(0, 1, -5.0f, 0.0f);
    f.PlaceCar(4, 3, 0.0f, 0.0f).present = false; // no entity
    f.world->competitors[6] = {true, 9};          // no such car index
    f.world->competitors[7].car = 2;              // inactive competitor
    // The car itself is there, so competitor 7 can be left out for no other reason than being
    // inactive.
    f.world->cars[2].present = true;
    // Traffic out of order in memory, gathered by index; placed objects get a threshold.
    for (uint32_t i : {300u, 3u, 360u, 408u, 100u})
        SetTraffic(*f.world, i);
    f.world->traffic[100].forward = {0.6f, 0.0f, -0.8f, 0.0f};
    // The x of 7.9 matters: a weapon object's threshold is seeded from its x cut to a whole
    // number, here 7.
    f.world->weapons[0] = {3, 1, {7.9f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 2.5f};
    f.world->weapons[1] = {5, 1, {1.0f, 0.0f, 0.0f, 1.0f}, {}, 1.0f};  // not an obstacle type
    f.world->weapons[2] = {11, 0, {1.0f, 0.0f, 0.0f, 1.0f}, {}, 1.0f}; // not placed
    f.world->weapons[3] = {4, 1, {-3.2f, 0.0f, 0.0f, 1.0f}, {}, 1.0f};
    f.world->weaponCount = 4;

    AIFrameContext context;
    context.Build(*f.ai);
    ASSERT_EQ(context.count, 9u);
    EXPECT_EQ(context.listBuilt, 1u);
    // Two race cars, five traffic vehicles, then the two weapon objects that are placed and of an
    // obstacle type, which makes nine.
    const int32_t kinds[] = {0, 2, 9, 9, 9, 9, 9, 8, 8};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(context.candidates[i].kind, kinds[i]) << i;
    const AIObstacleCandidate& c = context.candidates[1];
    EXPECT_EQ(c.position.x, 10.0f);
    EXPECT_EQ(c.position.z, 20.0f);
    EXPECT_EQ(c.velocity.z, 2.0f);
    EXPECT_FLOAT_EQ(c.flatHeading[0], 0.6f);
    EXPECT_FLOAT_EQ(c.flatHeading[1], 0.8f);
    EXPECT_EQ(c.size, 4.0f) << "twice the model's size value";
    EXPECT_EQ(c.threshold, 0.0f);
    const float order[] = {3.0f, 100.0f, 300.0f, 360.0f, 408.0f};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(context.candidates[2 + i].position.x, order[i]) << i;
        EXPECT_EQ(context.candidates[2 + i].size, 3.0f);
    }
    EXPECT_EQ(context.candidates[3].forward.x, 0.6f) << "a traffic vehicle keeps its own forward axis";
    EXPECT_EQ(context.candidates[3].forward.z, -0.8f);
    EXPECT_EQ(context.candidates[2].threshold, 0.0f) << "a driven vehicle is seen by every driver";
    // Index 360 lies in the placed range, 350 up to but not including 385, so it gets a threshold
    // seeded by its index. Indices 3, 100, 300 and 408 lie outside it and keep 0.
    EXPECT_FLOAT_EQ(context.candidates[5].threshold, ExpectedThreshold(360));
    EXPECT_EQ(context.candidates[6].threshold, 0.0f) << "cutscene objects too";
    EXPECT_FLOAT_EQ(context.candidates[7].threshold, ExpectedThreshold(7));
    // -3.2 is cut toward zero to -3, not rounded down to -4. The signed 64-bit step then wraps it
    // to 2^64 - 3 as the seed.
    EXPECT_FLOAT_EQ(context.candidates[8].threshold, ExpectedThreshold(uint64_t(int64_t(-3))));
    EXPECT_EQ(context.candidates[7].size, 2.5f) << "the object's own size";

    // With 201 candidates the list keeps the first 200: the race cars and the first traffic.
    for (uint32_t i = 0; i < 200; ++i)
        SetTraffic(*f.world, i);
    AIFrameContext full;
    full.Build(*f.ai);
    ASSERT_EQ(full.count, 200u);
    EXPECT_EQ(full.candidates[0].kind, 0);
    EXPECT_EQ(full.candidates[1].kind, 2);
    // Slots 0 and 1 hold the cars, so slot 199 holds traffic index 197. Later traffic and both
    // weapon objects no longer fit.
    EXPECT_EQ(full.candidates[199].position.x, 197.0f);
    EXPECT_EQ(full.candidates[199].kind, 9);
}

TEST(AIFrameContext, APlacedObjectKeepsItsThresholdWhateverElseIsAround)
{
    Fixture f;
    SetTraffic(*f.world, 371);
    AIFrameContext alone;
    alone.Build(*f.ai);
    ASSERT_EQ(alone.count, 1u);
    const float threshold = alone.candidates[0].threshold;
    EXPECT_FLOAT_EQ(threshold, ExpectedThreshold(371));
    // A drawn threshold could in principle be 0. Index 371 does not give that, which sets it apart
    // from the fixed 0 of a driven vehicle.
    EXPECT_GT(threshold, 0.0f);
    EXPECT_LT(threshold, 100.0f);
    for (uint32_t i : {350u, 351u, 352u, 384u})
        SetTraffic(*f.world, i);
    f.world->weapons[0] = {3, 1, {44.0f, 0.0f, 0.0f, 1.0f}, {}, 1.0f};
    f.world->weaponCount = 1;
    // Each pass uses a fresh context, so equal thresholds show that the value depends on the
    // object's own seed and not on the frame or on draws made for its neighbours.
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        AIFrameContext crowded;
        crowded.Build(*f.ai);
        ASSERT_EQ(crowded.count, 6u);
        // Gathered by index, the placed objects are 350, 351, 352, 371 and 384, which puts 371 in
        // slot 3. The weapon object follows in slot 5.
        EXPECT_EQ(crowded.candidates[3].position.x, 371.0f);
        EXPECT_EQ(crowded.candidates[3].threshold, threshold) << frame;
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(crowded.candidates[i].threshold, ExpectedThreshold(uint64_t(crowded.candidates[i].position.x)));
    }
}

TEST(AIFrameContext, FilteringKeepsOwnCarOutAndHonoursAwarenessAndAvoidTraffic)
{
    Fixture f;
    f.PlaceCar(1, 1, 0.0f, 0.0f);
    f.PlaceCar(3, 2, 0.0f, 0.0f);
    // Zero means not found yet, which works because the search starts at index 350. The search
    // ends as soon as both a threshold below 20 and one above 60 have turned up.
    uint32_t low = 0, high = 0;
    for (uint32_t i = 350; i < 385 && (low == 0 || high == 0); ++i)
    {
        const float t = ExpectedThreshold(i);
        if (t < 20.0f && low == 0)
            low = i;
        if (t > 60.0f && high == 0)
            high = i;
    }
    ASSERT_NE(low, 0u);
    ASSERT_NE(high, 0u);
    SetTraffic(*f.world, 10);
    SetTraffic(*f.world, low);
    SetTraffic(*f.world, high);
    AIFrameContext context;
    context.Build(*f.ai);
    ASSERT_EQ(context.count, 5u);

    auto seen = [&context](const AIController& c)
    {
        std::vector<float> xs;
        // BeginFilter rewinds the cursor, so one built list can be filtered again and again with
        // different driver settings.
        context.BeginFilter(c);
        // Both cars stand at x = 0, so a race car is recorded as its negated competitor number and
        // anything else as its x: car 3 reads -3, traffic 10 reads 10.
        while (const AIObstacleCandidate* o = context.NextObstacle())
            xs.push_back(o->kind < 8 ? -float(o->kind) : o->position.x);
        EXPECT_EQ(context.NextObstacle(), nullptr) << "stays at the end";
        return xs;
    };
    AIController& driver = f.ai->controllers[0];
    driver.competitor = 1;
    // Awareness not given: 100, so everything but its own car.
    EXPECT_EQ(seen(driver), (std::vector<float>{-3.0f, 10.0f, float(std::min(low, high)), float(std::max(low, high))}));
    // Awareness 20: the placed object above it is not seen.
    driver.parameters.limits[6] = 20.0f;
    EXPECT_EQ(seen(driver), (std::vector<float>{-3.0f, 10.0f, float(low)}));
    // Threshold equal to the awareness is seen.
    driver.parameters.limits[6] = ExpectedThreshold(high);
    // An object is hidden when the awareness is below its threshold, so equality lets it through
    // and the count is back to four.
    EXPECT_EQ(seen(driver).size(), 4u);
    // Avoid-traffic 0: race cars only.
    driver.avoidTraffic = 0;
    EXPECT_EQ(seen(driver), (std::vector<float>{-3.0f}));
    // A driver with no car of its own among them sees both cars.
    driver.avoidTraffic = 1;
    // Competitor 5 has no car in the list, so nothing is skipped as its own, and the defaults
    // bring the awareness back to 100.
    driver.competitor = 5;
    driver.parameters.SetDefaults();
    EXPECT_EQ(seen(driver).size(), 5u);
}

TEST(AIFrameContext, WithoutTrafficOrNonCarsOnlyTheRaceCarsAreGathered)
{
    Fixture f;
    f.PlaceCar(0, 0, 0.0f, 0.0f);
    SetTraffic(*f.world, 1);
    f.world->weapons[0] = {3, 1, {44.0f, 0.0f, 0.0f, 1.0f}, {}, 1.0f};
    f.world->weaponCount = 1;
    AIFrameContext context;
    // Has to be set before Build, which reads it while gathering; the filter later sets its own
    // value from the controller.
    context.includeNonCars = 0;
    context.Build(*f.ai);
    EXPECT_EQ(context.count, 1u);
    f.world->trafficThere = false;
    AIFrameContext noTraffic;
    noTraffic.Build(*f.ai);
    ASSERT_EQ(noTraffic.count, 2u) << "the weapon objects still come";
    EXPECT_EQ(noTraffic.candidates[1].kind, 8);
    AIFrameContext own;
    // The own competitor is left out while gathering too: without car 0 and without traffic, the
    // weapon object is what remains.
    own.ownCompetitor = 0;
    own.Build(*f.ai);
    EXPECT_EQ(own.count, 1u);
}

// ---- Snapshots -----------------------------------------------------------------------------------

TEST(AICarSnapshot, EveryFieldComesFromItsSource)
{
    Fixture f;
    ai_test::FakeCar& car = f.PlaceCar(4, 6, 3.0f, -7.0f);
    // The forward axis is copied as it is, with z still -2, while the flat heading is normalised
    // to (0, -1).
    car.view.forward = {0.0f, 0.2f, -2.0f, 0.0f};
    car.view.velocity = {0.5f, 0.0f, -9.0f, 0.0f};
    car.view.modelSize = 1.25f;
    car.view.raceCarValue = 0.375f;
    car.view.topSpeedMph = 150.0f;
    car.vehicle = {-2.5f, 0, 0, 0, 0, 0};
    ai_test::FakeCompetitor& c = f.world->competitors[4];
    c.nitrous = 40.0f;
    c.progress = 0.625f;
    // Weapon types run from 1 to 11, so bits 0 and 12 must be masked out of the ready set.
    c.ready = (uint64_t(1) << 1) | (uint64_t(1) << 11) | (uint64_t(1) << 12) | 1u; // 0 and 12 are no types
    c.weaponActive = uint64_t(1) << 7;
    f.ai->UpdateControllers(0.02f);
    // The reference stays bound to slot 4, so the checks after the second update read the
    // refreshed values without fetching the snapshot again.
    const AICarSnapshot& s = *f.ai->GetSnapshot(4);
    EXPECT_EQ(s.position.x, 3.0f);
    EXPECT_EQ(s.position.z, -7.0f);
    EXPECT_EQ(s.forward.z, -2.0f);
    EXPECT_EQ(s.velocity.z, -9.0f);
    EXPECT_EQ(s.flatHeading[0], 0.0f);
    EXPECT_EQ(s.flatHeading[1], -1.0f);
    EXPECT_EQ(s.size, 2.5f);
    EXPECT_EQ(s.threshold, 100.0f);
    EXPECT_EQ(s.kind, 4);
    EXPECT_EQ(s.competitor, 4);
    EXPECT_EQ(s.vehicleValue, 2.5f) << "its absolute value";
    // Nitrous goes from percent to a fraction, 40 to 0.4, and top speed from miles per hour to
    // metres per second, 150 to 67.056.
    EXPECT_FLOAT_EQ(s.nitrous, 0.4f);
    EXPECT_FLOAT_EQ(s.topSpeed, 150.0f * 0.44704f);
    EXPECT_EQ(s.raceCarValue, 0.375f);
    EXPECT_EQ(s.raceProgress, 0.625f);
    EXPECT_EQ(s.flags, 0x20u) << "only the vehicle";
    EXPECT_EQ(s.weaponsReady, (uint64_t(1) << 1) | (uint64_t(1) << 11));
    EXPECT_EQ(s.weaponsActive, uint64_t(1) << 7);

    // No model: size 0; a top speed of 0 in the list: 200 mph.
    car.view.hasModel = 0;
    car.view.topSpeedMph = 0.0f;
    f.ai->UpdateControllers(0.02f);
    EXPECT_EQ(s.size, 0.0f);
    EXPECT_FLOAT_EQ(s.topSpeed, 200.0f * 0.44704f);
}

TEST(AICarSnapshot, FlagsFollowTheirTableAndTheVehicleOnesNeedAVehicle)
{
    struct Case
    {
        const char* what;
        void (*set)(ai_test::FakeCar&, ai_test::FakeCompetitor&);
        uint32_t flags;
    };
    // PlaceCar gives the car a vehicle, so the rows that keep it include 0x20: contact is 0x20 +
    // 0x1 = 0x21. The vehicle word is set to 0x100, which has an empty low byte, so the whole word
    // has to be tested.
    const Case cases[] = {
        {"in contact", [](ai_test::FakeCar& v, ai_test::FakeCompetitor&) { v.vehicle.inContactSet = 1; }, 0x21},
        {"EMP", [](ai_test::FakeCar&, ai_test::FakeCompetitor& c) { c.emp = true; }, 0x22},
        {"weapons test", [](ai_test::FakeCar&, ai_test::FakeCompetitor& c) { c.weaponsTest = true; }, 0x24},
        {"can boost", [](ai_test::FakeCar&, ai_test::FakeCompetitor& c) { c.canBoost = true; }, 0x28},
        {"cop", [](ai_test::FakeCar&, ai_test::FakeCompetitor& c) { c.cop = true; }, 0x30},
        {"vehicle word", [](ai_test::FakeCar& v, ai_test::FakeCompetitor&) { v.vehicle.word = 0x100; }, 0x60},
        {"entry in state 4",
         [](ai_test::FakeCar& v, ai_test::FakeCompetitor&)
         {
             // Flag and state 4 are both required; the next two rows each take one of them away
             // and expect plain 0x20.
             v.vehicle.entryFlagged = 1;
             v.vehicle.entryState = 4;
         },
         0x120},
        {"entry in state 4 but not flagged", [](ai_test::FakeCar& v, ai_test::FakeCompetitor&) { v.vehicle.entryState = 4; },
         0x20},
        {"entry flagged in state 3",
         [](ai_test::FakeCar& v, ai_test::FakeCompetitor&)
         {
             v.vehicle.entryFlagged = 1;
             v.vehicle.entryState = 3;
         },
         0x20},
        {"vehicle byte", [](ai_test::FakeCar& v, ai_test::FakeCompetitor&) { v.vehicle.byte = 1; }, 0x220},
        {"boosting", [](ai_test::FakeCar&, ai_test::FakeCompetitor& c) { c.boosting = true; }, 0x420},
        {"no vehicle: its flags are not looked at",
         [](ai_test::FakeCar& v, ai_test::FakeCompetitor& c)
         {
             v.hasVehicle = false;
             // Every vehicle field is set here, yet the cop bit alone may show, since that bit
             // comes from the competitor.
             v.vehicle = {5.0f, 1, 1, 1, 1, 4};
             c.cop = true;
         },
         0x10},
    };
    for (const Case& k : cases)
    {
        Fixture f;
        ai_test::FakeCar& car = f.PlaceCar(2, 3, 0.0f, 0.0f);
        k.set(car, f.world->competitors[2]);
        f.ai->UpdateControllers(0.02f);
        EXPECT_EQ(f.ai->GetSnapshot(2)->flags, k.flags) << k.what;
        if (!car.hasVehicle)
        {
            EXPECT_EQ(f.ai->GetSnapshot(2)->vehicleValue, 0.0f) << k.what;
        }
        // Rebuilt from nothing each frame.
        car = ai_test::FakeCar{};
        // Car and competitor are put back to a plain state, so a bit left over from the first
        // update would show up beside 0x20.
        f.PlaceCar(2, 3, 0.0f, 0.0f);
        f.world->competitors[2] = {true, 3};
        f.ai->UpdateControllers(0.02f);
        EXPECT_EQ(f.ai->GetSnapshot(2)->flags, 0x20u) << k.what;
    }
}

TEST(AICarSnapshot, AnInactiveSlotKeepsLastFramesValues)
{
    Fixture f;
    f.PlaceCar(1, 0, 8.0f, 9.0f);
    f.world->competitors[1].cop = true;
    f.ai->UpdateControllers(0.02f);
    ASSERT_EQ(f.ai->GetSnapshot(1)->position.x, 8.0f);
    // The world is changed after the first snapshot, so a slot refreshed by mistake would show x =
    // 50 and lose its cop bit.
    f.world->cars[0].view.position.x = 50.0f;
    f.world->competitors[1].cop = false;
    struct Step
    {
        const char* what;
        void (*apply)(ai_test::FakeWorld&);
    };
    // The steps run on one world in turn. The second and third make the competitor active again,
    // so the bad car index alone must stop the refresh.
    const Step steps[] = {
        {"inactive", [](ai_test::FakeWorld& w) { w.competitors[1].active = false; }},
        {"no car", [](ai_test::FakeWorld& w) { w.competitors[1] = {true, -1}; }},
        {"car index past the cars", [](ai_test::FakeWorld& w) { w.competitors[1] = {true, 8}; }},
    };
    for (const Step& s : steps)
    {
        s.apply(*f.world);
        f.ai->UpdateControllers(0.02f);
        EXPECT_EQ(f.ai->GetSnapshot(1)->position.x, 8.0f) << s.what;
        // 0x30 is the vehicle bit 0x20 with the cop bit 0x10, both kept from the first update.
        EXPECT_EQ(f.ai->GetSnapshot(1)->flags, 0x30u) << s.what;
    }
}
} // namespace ai_frame_test
