/*
 * Checks the light records, the lamp commands they post and the junction cycle against a real
 * world inbox. The base fixture puts its own inbox in the module directory, and Lamps drains it,
 * so each expectation sees just the commands posted since the previous drain. The junction fixture
 * builds on this with a small road network and a zeroed traffic system, then calls UpdateJunctions
 * directly or through RunMainUpdate. The steps inside a test depend on each other, because timers,
 * phases and flags carry over from one call to the next.
 */
#include "traffic/traffic_lights.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/modules/module_directory_test_support.h"
#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_system.h"
#include "world/world_commands.h"
#include "world/world_module.h"

namespace traffic_lights_test
{
// The hashes are written out rather than computed, so a change to a part name, its length or the
// checksum fails the test.
constexpr uint32_t kRed = 0x37F1C3D7u;
constexpr uint32_t kAmber = 0x8CECC1DEu;
constexpr uint32_t kGreen = 0x1A98397Du;

// One posted command reduced to what the tests compare. The kind is 12 for on and 13 for off.
struct Lamp
{
    uint32_t kind, object, hash;
    bool operator==(const Lamp&) const = default;
};

class TrafficLightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetModuleDirectory().SetInboxSlot(InboxSlot::World, world.get());
        // The fill gives every field a nonzero pattern, so a record that Initialise missed would
        // show.
        std::memset(static_cast<void*>(lights.get()), 0xBE, sizeof *lights);
        lights->Initialise();
    }
    // The lamp commands posted since the last call.
    std::vector<Lamp> Lamps()
    {
        std::vector<Lamp> out;
        for (int32_t i = 0; i < world->GetCount(); ++i)
        {
            const auto& c = *static_cast<const WorldComponentsCommand*>(world->GetEntry(i).data);
            EXPECT_EQ(world->GetEntry(i).size, sizeof(WorldComponentsCommand));
            out.push_back({c.head.id, c.key, c.typeWord});
        }
        // Emptying the list here is what makes the next call start from nothing; without it old
        // commands would be counted again.
        world->list.Reset();
        return out;
    }

    // Declared first, so it is constructed before the inbox and the lights and destroyed after
    // them.
    ModuleDirectorySnapshot saved;
    std::unique_ptr<WorldInbox> world = std::make_unique<WorldInbox>();
    std::unique_ptr<TrafficLights> lights = std::make_unique<TrafficLights>();
};

TEST_F(TrafficLightsTest, TheHashesAndTheResetState)
{
    EXPECT_EQ(TrafficLights::RedHash(), kRed);
    EXPECT_EQ(TrafficLights::AmberHash(), kAmber);
    EXPECT_EQ(TrafficLights::GreenHash(), kGreen);
    // The first, a middle and the last of the 600 records.
    for (const uint32_t r : {0u, 299u, 599u})
    {
        EXPECT_EQ(lights->records[r].objectId, 0u);
        EXPECT_EQ(lights->records[r].timer, 0.0f);
        EXPECT_EQ(lights->records[r].state, 2u);
        EXPECT_EQ(lights->records[r].flags, 0u);
    }
    EXPECT_TRUE(Lamps().empty());
}

TEST_F(TrafficLightsTest, ALightTurnsRedThroughAmberAndGreenAtOnce)
{
    TrafficLightRecord& r = lights->records[7];
    r.objectId = 4242;
    // Bits above the three lamp bits are set too, to show that state changes keep them: the flags
    // go from 0xF5 to 0xF2, then 0xF1, then 0xF4.
    r.flags = 0xF5;
    r.timer = 0.7f;
    lights->SetState(7, 1);
    EXPECT_EQ(r.state, 1u);
    EXPECT_EQ(r.timer, 2.0f);
    EXPECT_EQ(r.flags, (0xF5 & 0xFA) | 2);
    EXPECT_EQ(Lamps(), (std::vector<Lamp>{{12, 4242, kAmber}, {12, 4242, kRed}, {13, 4242, kGreen}}));

    lights->Tick(7, 1.5f);
    EXPECT_EQ(r.state, 1u);
    EXPECT_FLOAT_EQ(r.timer, 0.5f);
    EXPECT_TRUE(Lamps().empty());
    // 2.0 - 1.5 - 0.5 is exactly 0 in floating point, which tests that the change ends at zero and
    // not just below it.
    lights->Tick(7, 0.5f);
    EXPECT_EQ(r.state, 0u) << "at 0 it ends";
    EXPECT_EQ(r.timer, 0.0f);
    EXPECT_EQ(r.flags, (((0xF5 & 0xFA) | 2) & 0xF9) | 1);
    EXPECT_EQ(Lamps(), (std::vector<Lamp>{{12, 4242, kRed}, {13, 4242, kAmber}, {13, 4242, kGreen}}));
    lights->Tick(7, 5.0f);
    EXPECT_TRUE(Lamps().empty()) << "a red light does not tick";

    r.timer = 0.25f;
    lights->SetState(7, 2);
    EXPECT_EQ(r.state, 2u);
    EXPECT_EQ(r.timer, 0.25f) << "the timer is kept";
    EXPECT_EQ(r.flags, (r.flags & 0xFC) | 4);
    EXPECT_EQ(r.flags & 3, 0);
    EXPECT_EQ(Lamps(), (std::vector<Lamp>{{12, 4242, kGreen}, {13, 4242, kAmber}, {13, 4242, kRed}}));

    // Other states and records do nothing.
    const TrafficLightRecord before = r;
    lights->SetState(7, 0);
    lights->SetState(7, 3);
    // 600 is the first index past the records.
    lights->SetState(600, 1);
    lights->Tick(600, 1.0f);
    EXPECT_EQ(r.state, before.state);
    EXPECT_EQ(r.flags, before.flags);
    EXPECT_TRUE(Lamps().empty());
}

// One zone with a junction of three phases over two light groups.
class JunctionTest : public TrafficLightsTest
{
protected:
    void SetUp() override
    {
        TrafficLightsTest::SetUp();
        std::memset(static_cast<void*>(s.get()), 0, sizeof *s);
        // Its job batches are objects of their own; the rest stays zero.
        new (s.get()) TrafficSystem;
        s->SetData(builder.Build(4));
        zone = builder.AddZone(1, 2, 8, 1);
        builder.AddZone(2, 1, 8, 0);
        // endLight is exclusive, so the zone ticks lights 10, 11 and 12.
        zone->firstLight = 10;
        zone->endLight = 13;
        TrafficJunction& j = builder.Junctions(zone)[0];
        j.phaseCount = 3;
        j.groupCount = 2;
        j.durations[0] = 30; // 3 s
        j.durations[1] = 0;
        j.durations[2] = 15;
        j.stopMasks[0] = 0x2; // group 1 stops
        j.stopMasks[1] = 0x1; // group 0 stops
        j.stopMasks[2] = 0x1;
        // Group 0 has objects 100 and 101 on records 10 and 11, and lanes at marker 3 of zone 1
        // and marker 5 of zone 2. Group 1 has one light and three lanes, the middle one in zone 3,
        // which is never given a slot.
        j.groups[0] = {{100, 101}, {10, 11}, {3, 5}, {1, 2}, 2, 2};
        j.groups[1] = {{102, 0}, {12, 0}, {4, 6, 7}, {1, 3, 2}, 3, 1};
        // The copy comes before the objects are assigned; the other way round it would overwrite
        // their ids with 0.
        s->lights = *lights;
        s->AssignLightObjects();
        const uint16_t loaded[2] = {1, 2};
        for (uint32_t i = 0; i < 2; ++i)
        {
            s->loadedZones.zones[i] = loaded[i];
            // Slots 5 and 6 differ from zone ids 1 and 2, so using an id as a slot index would be
            // noticed.
            s->zoneToSlot[loaded[i]] = uint8_t(5 + i);
        }
        s->loadedZones.count = 2;
        // 9 is neither of the values the update writes, so a flag that still reads 9 was not
        // touched.
        std::memset(s->zoneSlots[5].stopFlag, 9, 64);
        std::memset(s->zoneSlots[6].stopFlag, 9, 64);
        s->zoneSlots[5].phase[0] = 2; // as a fresh slot: the first tick enters phase 0
        s->zoneSlots[5].phaseTimer[0] = 0.0f;
        Lamps();
    }
    traffic_test::TrafficDataBuilder builder;
    std::unique_ptr<TrafficSystem> s{static_cast<TrafficSystem*>(::operator new(sizeof(TrafficSystem)))};
    TrafficZone* zone = nullptr;

public:
    // The storage came from operator new, so it goes back through operator delete. Releasing it
    // first keeps the unique_ptr from deleting it as well.
    ~JunctionTest() override { ::operator delete(s.release()); }
};

TEST_F(JunctionTest, APhaseChangeSetsTheLanesOfLoadedZonesAndTheLights)
{
    EXPECT_EQ(s->lights.records[11].objectId, 101u);
    EXPECT_EQ(s->lights.records[12].objectId, 102u);
    // The timer drops from 0 to -0.1, so phase (2 + 1) % 3 = 0 begins and 2.9 seconds remain.
    TrafficLights::UpdateJunctions(*s, 0.1f);
    TrafficZoneSlot& own = s->zoneSlots[5];
    TrafficZoneSlot& other = s->zoneSlots[6];
    EXPECT_EQ(own.phase[0], 0);
    EXPECT_FLOAT_EQ(own.phaseTimer[0], -0.1f + 3.0f) << "the remainder carries";
    // Phase 0: group 0 goes (lanes 3 in zone 1, 5 in zone 2), group 1 stops (4 in zone 1, 7 in
    // zone 2; zone 3 is not loaded).
    EXPECT_EQ(own.stopFlag[3], 0);
    EXPECT_EQ(other.stopFlag[5], 0);
    EXPECT_EQ(own.stopFlag[4], 1);
    EXPECT_EQ(other.stopFlag[7], 1);
    EXPECT_EQ(own.stopFlag[6], 9) << "zone 3 is not loaded";
    EXPECT_EQ(other.stopFlag[6], 9);
    EXPECT_EQ(s->lights.records[10].state, 2u);
    EXPECT_EQ(s->lights.records[12].state, 1u);
    const std::vector<Lamp> lamps = Lamps();
    // Each light posts three commands, so light 12's begin at index 6, after those of lights 10
    // and 11.
    ASSERT_EQ(lamps.size(), 9u) << "two lights green, one to red";
    EXPECT_EQ(lamps[0], (Lamp{12, 100, kGreen}));
    EXPECT_EQ(lamps[6], (Lamp{12, 102, kAmber}));

    // No change while the phase runs: no lanes, no lights, but the lights still tick.
    own.stopFlag[3] = 7;
    TrafficLights::UpdateJunctions(*s, 1.0f);
    EXPECT_EQ(own.stopFlag[3], 7);
    EXPECT_EQ(own.phase[0], 0);
    EXPECT_FLOAT_EQ(s->lights.records[12].timer, 2.0f - 0.1f - 1.0f) << "ticked in the call that set it";
    EXPECT_TRUE(Lamps().empty());
    // Light 12 had 0.9 seconds left and ends its change; the phase timer goes from 1.9 to 0.9.
    TrafficLights::UpdateJunctions(*s, 1.0f);
    EXPECT_EQ(s->lights.records[12].state, 0u) << "red after its two seconds";
    EXPECT_EQ(Lamps().size(), 3u);

    // Phase 1 lasts 0: each call advances one phase.
    TrafficLights::UpdateJunctions(*s, 1.0f);
    EXPECT_EQ(own.phase[0], 1);
    EXPECT_EQ(own.stopFlag[3], 1);
    EXPECT_EQ(own.stopFlag[4], 0);
    EXPECT_EQ(s->lights.records[12].state, 2u) << "group 1 goes";
    EXPECT_EQ(s->lights.records[10].state, 1u);
    Lamps();
    // Phase 2 stops group 0 again: light 10 is still changing (not red) and is set to change
    // again; light 11 is red already and posts nothing.
    s->lights.records[11].state = 0;
    TrafficLights::UpdateJunctions(*s, 0.0f);
    EXPECT_EQ(own.phase[0], 2);
    EXPECT_FLOAT_EQ(own.phaseTimer[0], -0.1f + 1.5f);
    EXPECT_EQ(Lamps(), (std::vector<Lamp>{{12, 100, kAmber}, {12, 100, kRed}, {13, 100, kGreen},
                                          {12, 102, kGreen}, {13, 102, kAmber}, {13, 102, kRed}}))
        << "group 1 goes in phase 2";
}

TEST_F(JunctionTest, TheSlowTickRunsTheJunctionsAndTheFramesBetweenSenseTheDrivers)
{
    // The cars' sets hold the two loaded zones, so the tick's zone update keeps them.
    s->carZones[0] = {{1, 2}, 2};
    // This is the step handed to the junctions on a slow tick, which gives the 2.9 seconds
    // expected below.
    s->slowTickTime = 0.1f;
    // At 200 the sensing has already reached its end, so a frame between slow ticks leaves it
    // there.
    s->sensingProgress = 200;
    s->RunMainUpdate(false);
    EXPECT_EQ(s->zoneSlots[5].phase[0], 2) << "no junction moves between slow ticks";
    EXPECT_EQ(s->updateCounter, 0u);
    EXPECT_EQ(s->sensingProgress, 200u);

    s->RunMainUpdate(true);
    EXPECT_EQ(s->zoneSlots[5].phase[0], 0);
    EXPECT_FLOAT_EQ(s->zoneSlots[5].phaseTimer[0], -0.1f + 3.0f);
    EXPECT_EQ(s->updateCounter, 1u);
    EXPECT_EQ(s->loadedZones.count, 2u);
    EXPECT_EQ(s->sensingProgress, 0u) << "the next tick's sensing starts from the first driver";
    // Four frames between sense 50 drivers each; a fifth has none left.
    for (const uint32_t progress : {50u, 100u, 150u, 200u, 200u})
    {
        s->RunMainUpdate(false);
        EXPECT_EQ(s->sensingProgress, progress);
    }
    EXPECT_EQ(s->zoneSlots[5].phase[0], 0);
}
} // namespace traffic_lights_test
