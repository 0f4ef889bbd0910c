/*
 * Drives NitrousViewModel::Update one frame at a time and checks what comes out of it: its fields,
 * the two message queues, the sound requests, and the streak, speech and audio event calls. A test
 * writes a competitor's nitrous record and the fake World, calls Frames, then reads the results.
 * The fixture puts lambdas into the two global link tables, and they reach the current World
 * through one global pointer, so that pointer must be set before the first Update and outlive the
 * last one. Timing is counted in frames of world.step seconds, so each expected time depends on
 * how many frames ran since the message or boost began.
 */
#include "gamelogic/hud/nitrous_view_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/feedback_messages_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/managers/nitrous_test_support.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_sound_requests_test_support.h"

namespace nvm_test
{
using nitrous_test::TuningRecord;
using EBindingValueType = DovBinding::EBindingValueType;
using Kind = NitrousEarnKind;

// One captured link call. The three lists in World share this type and fill it differently: a
// streak stores kind, 0 and value; a speech request stores event, speaker and 0; an audio event
// stores its id, its flag, and value and channel packed together.
struct Call
{
    uint32_t what;
    int32_t who;
    // For audio events this is value + channel * 10, so value 0 on channel 2 reads 20. The packing
    // is unambiguous while the value stays below 10.
    float value;
};

// The world the view model reads: car i belongs to competitor i.
struct World
{
    // Goes out through clockRunning. Clearing it must freeze the accumulated times and turn
    // isEnabled off.
    bool running = true;
    float step = 0.1f;
    KoMathVPU::Vector4 velocity[8] = {};
    KoMathVPU::Vector4 position[8] = {};
    // Active and in the vehicle world are separate switches because they act differently: leaving
    // the world keeps a new boost sound from being requested, while going inactive stops one that
    // already plays.
    bool carActive[8] = {true, true, true, true, true, true, true, true};
    bool inWorld[8] = {true, true, true, true, true, true, true, true};
    // The module's queues (a block of the test's own).
    UIMessageQueue* hud = nullptr;
    UIMessageQueue* nitrous = nullptr;
    bool haveAudio = true;
    // The two sounds differ so a test can tell which role was chosen. The event has bits set above
    // its low 32, which shows that just the low word, 0x42, is posted.
    NitrousHudWorld::BoostAudio audio{0x1234, 0x5678, 0xABCDEF0000000042ull};
    std::vector<Call> streaks;
    std::vector<Call> speech;
    std::vector<Call> events;
};
// The HUD links are plain function pointers, so the lambdas put into them cannot capture the
// fixture and read it through this global instead.
World* g_world = nullptr;

NitrousWorld::Links WorldLinks()
{
    NitrousWorld::Links l;
    l.clockRunning = [] { return g_world->running; };
    l.stepSeconds = [] { return g_world->step; };
    l.isOnline = [] { return false; };
    // The range test comes first, so a negative or too large car index answers false without
    // touching the array.
    l.carActive = [](int32_t car) { return car >= 0 && car < 8 && g_world->carActive[car]; };
    l.carInWorld = [](int32_t car) { return car >= 0 && car < 8 && g_world->inWorld[car]; };
    // Unlike the two lookups above, this and carPosition index without a range check: the car must
    // be 0 to 7, which holds for cars set up by Place.
    l.carVelocity = [](int32_t car, KoMathVPU::Vector4& out)
    {
        out = g_world->velocity[car];
        return true;
    };
    l.carPosition = [](int32_t car, KoMathVPU::Vector4& out)
    {
        out = g_world->position[car];
        return true;
    };
    return l;
}

// Starts from the default links and replaces five of them, so queue and carAudible keep their
// default functions and the queues are found by name as usual.
NitrousHudWorld::Links HudLinks()
{
    NitrousHudWorld::Links l = NitrousHudWorld::DefaultLinks();
    // The record is filled in even when the answer is false, so a caller that ignores the result
    // would still get usable ids and fail the silent boost test.
    l.boostAudio = [](NitrousHudWorld::BoostAudio& out)
    {
        out = g_world->audio;
        return g_world->haveAudio;
    };
    // Two distinct constants, so the owner word of a request shows which routing was asked for.
    l.routing = [](bool local) -> uint64_t { return local ? 0x1111000022220000ull : 0x3333000044440000ull; };
    l.postSoundEvent = [](uint32_t event, uint32_t value, uint32_t flag, uint32_t channel)
    { g_world->events.push_back({event, int32_t(flag), float(value + channel * 10)}); };
    l.reportStreak = [](GameLogicModuleData*, uint32_t kind, float value)
    { g_world->streaks.push_back({kind, 0, value}); };
    l.playSpeech = [](GameLogicModuleData*, uint32_t event, int32_t speaker)
    { g_world->speech.push_back({event, speaker, 0.0f}); };
    return l;
}

// Metres per second in one mile per hour.
constexpr float kMph = 0.44704f;

class NitrousViewModelTest : public ::testing::Test
{
protected:
    // The order matters: the binding heap gets its memory before a view model registers its type
    // in it, and the messages are defined before the queues and rules refer to them. The view
    // models are constructed last, on a module that is ready.
    void SetUp() override
    {
        g_world = &world;
        module->bindingHeap.Init(module->bindingHeapMemory, GameLogicModuleData::kBindingHeapBytes);
        feedback = std::make_unique<FeedbackTestMessages>(*module);
        sounds = std::make_unique<UISoundTestRequests>(*GetUISoundRequestManager(module->uiManagers));
        feedback->Define({1, 7001});
        // Message ids are 9000 plus the kind, so an id found in a queue names its feat: 9005 is
        // kind 5, the drift, and 9007 is kind 7, the near miss.
        for (uint32_t k = 0; k < NitrousRecord::kKinds; ++k)
            feedback->Define(9000 + k);
        world.hud = &feedback->Queue("Hud");
        world.nitrous = &feedback->Queue("Nitrous");
        NitrousWorld::GetLinks() = WorldLinks();
        NitrousHudWorld::GetLinks() = HudLinks();
        tuning.Set(64, 20.0f); // reserve needed to start a boost
        tuning.Set(68, 0.0f);  // no minimum speed
        tuning.Set(72, 0.0f);
        // Word 80 of the main record holds the id of the message shown when the reserve becomes
        // full; 7001 is the id defined above.
        TuningRecord::PutWord(tuning.Main(), 80, 7001);
        // Word 32 of each rule holds that kind's message id. A zero there means the kind shows
        // nothing.
        for (uint32_t k = 0; k < NitrousRecord::kKinds; ++k)
            TuningRecord::PutWord(tuning.Rule(Kind(k)), 32, 9000 + k);
        module->nitrous.Construct(module.get());
        // One record serves all four handles, so switching a competitor between racer and cop
        // changes its role but not its tuning numbers.
        for (DovResource::THandle* h : {&module->nitrous.tuningOfflineRacer, &module->nitrous.tuningOnlineRacer,
                                        &module->nitrous.tuningOfflineCop, &module->nitrous.tuningOnlineCop})
            tuning.Install(*h);
        module->nitrous.loadState = NitrousManager::kLoaded;
        module->nitrous.earningEnabled = 1;
        // Slot 0 is the one competitor every test starts with. A test that needs another slot
        // calls Place for it and constructs that view model again.
        Place(0, false);
        module->competitors.localIndex = 0;
        for (uint32_t i = 0; i < 8; ++i)
            vm[i].Construct(module.get(), i);
    }
    // The helpers were built on the module and go first. The links are reset before the pointer is
    // cleared, because the installed lambdas dereference it without a null check.
    void TearDown() override
    {
        sounds.reset();
        feedback.reset();
        NitrousHudWorld::ResetLinks();
        NitrousWorld::ResetLinks();
        g_world = nullptr;
    }
    // Car and index both equal the slot, so one number picks the competitor, its nitrous record
    // and its entries in the World arrays.
    void Place(int32_t slot, bool cop)
    {
        ::Competitor& c = module->competitors.records[slot];
        c.active = 1;
        c.index = slot;
        c.car = slot;
        c.isCop = cop ? 1 : 0;
    }
    NitrousRecord& record(int32_t c) { return module->nitrous.records[c]; }
    void Earn(Kind k, bool on, int32_t c = 0) { record(c).earning[uint32_t(k)] = on ? 1 : 0; }
    // Each pass is one frame of world.step seconds. It calls Update and nothing else, so a test
    // that wants the reserve to drain or a feat to end has to write that into the record itself.
    void Frames(int n, int32_t c = 0)
    {
        for (int i = 0; i < n; ++i)
            vm[c].Update();
    }
    // Definition ids in queue order, which lets a test compare the whole content, including the
    // order of pushes, with one list.
    std::vector<uint32_t> Shown(const UIMessageQueue& q) const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < q.Count(); ++i)
            out.push_back(q.At(i)->definitionId);
        return out;
    }

    // Declared first and therefore destroyed last, after the helpers and view models that hold
    // references to it.
    std::unique_ptr<GameLogicModuleData> module = std::make_unique<GameLogicModuleData>();
    std::unique_ptr<FeedbackTestMessages> feedback;
    std::unique_ptr<UISoundTestRequests> sounds;
    World world;
    TuningRecord tuning;
    NitrousViewModel vm[8];
};

// Fields are dirtied first, so the checks prove that Construct clears them rather than relying on
// the member initialisers. For messageHandles the two differ: the initialiser gives 0 and
// Construct gives kNoHandle, so a view model must be constructed before its first Update.
TEST_F(NitrousViewModelTest, ConstructionClearsTheNumbersAndHandles)
{
    NitrousViewModel m;
    m.amount = 3.0f;
    m.usingTime = 77;
    m.messageTimers[4].count = 9;
    m.Construct(module.get(), 5);
    EXPECT_EQ(m.module, module.get());
    EXPECT_EQ(m.competitorIndex, 5u);
    EXPECT_EQ(m.amount, 0.0f);
    EXPECT_EQ(m.usingTime, 0);
    EXPECT_EQ(m.boostSound, 0x7fffffff);
    EXPECT_EQ(m.volume, 1.0f);
    for (uint32_t k = 0; k < 11; ++k)
    {
        EXPECT_EQ(m.messageHandles[k], 0x7fffffff) << k;
        EXPECT_EQ(m.messageTimers[k].count, 0) << k;
        EXPECT_EQ(m.wasEarning[k], 0) << k;
    }
}

TEST_F(NitrousViewModelTest, TheTypeIsRegisteredWithItsPropertiesCodesAndDescriptions)
{
    const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("NitrousViewModel"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Nitrous Info View Model");
    EXPECT_EQ(type->size, sizeof(NitrousViewModel));
    // The value codes in the table follow the field types: 5 for floats, 6 for the uint8_t flags,
    // 14 for the int64_t time and 1 for the uint32_t counts.
    struct Row
    {
        const char* name;
        uint32_t code;
        const char* description;
        uint32_t count;
        uint32_t arity;
        size_t offset;
    };
    using V = NitrousViewModel;
    // Names and descriptions are compared exactly, so the trailing space in the IsEnabled text
    // counts. The two signals are indexed properties with arity 2, read through a getter; their
    // offset of 0 is a filler.
    const Row rows[] = {
        {"NitrousAmount", 5, "Returns the current nitrous amount", 1, 0, offsetof(V, amount)},
        {"NitrousHighest", 5, "Returns the highest nitrous amount since the player started using nitrous", 1, 0,
         offsetof(V, highest)},
        {"IsEnabled", 6, "Returns if nitrous is enabled ", 1, 0, offsetof(V, isEnabled)},
        {"InOverdrive", 6, "Returns true if overdriving", 1, 0, offsetof(V, inOverdrive)},
        {"UsingNitrous", 6, "Returns true if currently using nitrous", 1, 0, offsetof(V, usingNitrous)},
        {"IsAvailable", 6, "Returns true if you can use nitrous or it is being used", 1, 0, offsetof(V, isAvailable)},
        {"IsReady", 6, "Returns true if you can use nitrous and it's not being used", 1, 0, offsetof(V, isReady)},
        {"TimeSlipStreaming", 14, "Time Slip Streaming", 1, 0, offsetof(V, slipstreamTime)},
        {"DistanceTakingShortcut", 5, "DistanceTakingShortcut", 1, 0, offsetof(V, shortcutDistance)},
        {"DistanceDrifting", 5, "DistanceDrifting", 1, 0, offsetof(V, driftDistance)},
        {"DistanceOncoming", 5, "DistanceOncoming", 1, 0, offsetof(V, oncomingDistance)},
        {"NearMissCount", 1, "NearMissCount", 1, 0, offsetof(V, nearMissCount)},
        {"OncomingNearMissCount", 1, "OncomingNearMissCount", 1, 0, offsetof(V, oncomingNearMissCount)},
        {"NitrousSignal", 5, "A value that cycles from 0-1 over the given interval (milliseconds)", 100000, 2, 0},
        {"NitrousReadySignal", 5, "A value that cycles from 0-1 over the given interval (milliseconds)", 100000, 2, 0},
        {"NitrousReadyPulse", 5, "Cycles from 0-1 over an interval that decreases with the amount of nitrous available",
         1, 0, offsetof(V, readyPulse)},
    };
    EXPECT_EQ(type->propertyCount, 16u);
    for (const Row& row : rows)
    {
        const DovBinding::BindingPropertyRecord* p =
            DovBinding::BindingManager::FindProperty(type, StringCrc32(row.name));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(uint32_t(p->valueCode), row.code) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
        EXPECT_EQ(p->count, row.count) << row.name;
        EXPECT_EQ(p->arity, row.arity) << row.name;
        // An unindexed property is read straight from the object, so its location must equal the
        // field offset. For an indexed one the location is what CallGetter takes.
        if (row.arity == 0)
        {
            EXPECT_EQ(p->location, row.offset) << row.name;
        }
    }
    // A second view model keeps the first registration.
    NitrousViewModel other;
    other.Construct(module.get(), 1);
    // The same record pointer and an unchanged property count show that constructing again neither
    // replaced the type nor appended its properties twice.
    EXPECT_EQ(module->bindingManager.FindType(StringCrc32("NitrousViewModel")), type);
    EXPECT_EQ(type->propertyCount, 16u);
}

TEST_F(NitrousViewModelTest, TheSignalsCycleOverThePathIntervalInMilliseconds)
{
    const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("NitrousViewModel"));
    ASSERT_NE(type, nullptr);
    const auto* signal = DovBinding::BindingManager::FindProperty(type, StringCrc32("NitrousSignal"));
    const auto* ready = DovBinding::BindingManager::FindProperty(type, StringCrc32("NitrousReadySignal"));
    ASSERT_NE(signal, nullptr);
    ASSERT_NE(ready, nullptr);
    // A quarter second is exact in binary and gives 250000 microseconds a frame, so the fourth
    // frame lands on 1000000 and the cycle wraps to exactly 0.
    world.step = 0.25f;
    record(0).amount = 50.0f;
    record(0).boostHeld = 1;
    // Path index 1000: one cycle a boosting second, restarting at 0.
    const float expected[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f};
    for (float e : expected)
    {
        Frames(1);
        float out = -1.0f;
        // Path index 1000 has to mean 1000 ms. Signal's own argument is one lower, since its
        // interval is index + 1; a 1001 ms interval would give 0.24975 on the first frame, outside
        // the tolerance.
        ASSERT_TRUE(module->bindingManager.CallGetter(&vm[0], &out, 2, signal->location, 1000));
        EXPECT_NEAR(out, e, 1e-6f);
    }
    EXPECT_EQ(vm[0].usingTime, 1250000);
    float out = -1.0f;
    ASSERT_TRUE(module->bindingManager.CallGetter(&vm[0], &out, 2, signal->location, 500));
    EXPECT_NEAR(out, 0.5f, 1e-6f) << "1.25 s over 0.5 s intervals";
    // The ready signal runs over the time nitrous was available.
    vm[0].availableTime = 300000;
    // No Update runs after availableTime was written, so the getter sees exactly 0.3 s.
    ASSERT_TRUE(module->bindingManager.CallGetter(&vm[0], &out, 2, ready->location, 1000));
    EXPECT_NEAR(out, 0.3f, 1e-6f);
    ASSERT_TRUE(module->bindingManager.CallGetter(&vm[0], &out, 2, ready->location, 200));
    EXPECT_NEAR(out, 0.5f, 1e-6f) << "0.3 s over 0.2 s intervals";
}

TEST_F(NitrousViewModelTest, TheFieldsFollowTheManager)
{
    world.step = 0.5f;
    record(0).amount = 60.0f;
    Frames(1);
    // The record keeps the reserve on a scale to 100 and the view model binds it as a fraction: 60
    // becomes 0.6. It is above the 20 needed to start a boost, hence available and ready.
    EXPECT_FLOAT_EQ(vm[0].amount, 0.6f);
    EXPECT_EQ(vm[0].isEnabled, 1);
    EXPECT_EQ(vm[0].isAvailable, 1);
    EXPECT_EQ(vm[0].isReady, 1);
    EXPECT_EQ(vm[0].usingNitrous, 0);
    EXPECT_EQ(vm[0].availableTime, 500000);
    EXPECT_EQ(vm[0].usingTime, 0);
    // The boost begins: highest is the fraction at its start, kept while it drains.
    record(0).boostHeld = 1;
    Frames(1);
    EXPECT_EQ(vm[0].usingNitrous, 1);
    EXPECT_EQ(vm[0].isReady, 0);
    EXPECT_EQ(vm[0].isAvailable, 1);
    EXPECT_FLOAT_EQ(vm[0].highest, 0.6f);
    EXPECT_EQ(vm[0].usingTime, 500000);
    // The reserve is lowered by hand. The bound highest must stay at the 0.6 taken when the boost
    // began, not follow the 0.3 left.
    record(0).amount = 30.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(vm[0].highest, 0.6f);
    EXPECT_EQ(vm[0].usingTime, 1000000);
    EXPECT_EQ(vm[0].wasUsing, 1);
    record(0).overdrive = 2.0f;
    Frames(1);
    EXPECT_EQ(vm[0].inOverdrive, 1);
    // A stopped clock adds no time.
    world.running = false;
    Frames(1);
    // Three boosting frames of 0.5 s came before the clock stopped, and the fourth adds nothing.
    EXPECT_EQ(vm[0].usingTime, 1500000);
    EXPECT_EQ(vm[0].isEnabled, 0);
}

TEST_F(NitrousViewModelTest, ADriftResumedWhileItsMessageShowsIsOneStreak)
{
    world.step = 0.1f;
    world.velocity[0] = {0.0f, 20.0f * kMph, 0.0f, 0.0f}; // 20 mph: 0.894 m a frame
    // Distance is speed times step: 20 × 0.44704 × 0.1 = 0.894 m. The speed is the length of the
    // velocity, so it does not matter that this test moves along y and the next one along x.
    const float perFrame = 20.0f * kMph * 0.1f;
    Earn(Kind::Drift, true);
    Frames(3);
    EXPECT_NEAR(vm[0].driftDistance, 3 * perFrame, 1e-4f);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9005}));
    // A pause of 0.3 s, within the 1 s the message shows: the same total goes on.
    Earn(Kind::Drift, false);
    Frames(3);
    EXPECT_TRUE(world.streaks.empty());
    Earn(Kind::Drift, true);
    // These are frames 7 and 8. The resumed drift adds to the 3 frames already counted and does
    // not restart the message's one second, which runs from the push on frame 1.
    Frames(2);
    EXPECT_NEAR(vm[0].driftDistance, 5 * perFrame, 1e-4f);
    EXPECT_EQ(Shown(*world.nitrous).size(), 1u) << "the message is still the first one";
    Earn(Kind::Drift, false);
    Frames(1);
    EXPECT_TRUE(world.streaks.empty()) << "the message still shows: the streak may go on";
    // The message times out 1 s after its push: the streak is reported once, whole.
    Frames(2);
    // Frame 11 is ten steps of 0.1 s after the push, so the message goes and the pending run is
    // reported: 3 + 2 drifting frames, with the pause adding no distance.
    ASSERT_EQ(world.streaks.size(), 1u);
    EXPECT_EQ(world.streaks[0].what, uint32_t(Kind::Drift));
    EXPECT_NEAR(world.streaks[0].value, 5 * perFrame, 1e-4f);
    EXPECT_NEAR(module->awards.DriftDistance, 5 * perFrame, 1e-4f);
    EXPECT_TRUE(Shown(*world.nitrous).empty());
    // Reporting clears the pending mark, so later idle frames must not report the same run again.
    Frames(10);
    EXPECT_EQ(world.streaks.size(), 1u);
    // A new drift starts from 0.
    Earn(Kind::Drift, true);
    Frames(1);
    EXPECT_NEAR(vm[0].driftDistance, perFrame, 1e-4f);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9005}));
}

TEST_F(NitrousViewModelTest, OncomingAndSlipstreamRunsGoToTheirStreaks)
{
    world.step = 0.5f;
    world.velocity[0] = {10.0f, 0.0f, 0.0f, 0.0f};
    Earn(Kind::Oncoming, true);
    Earn(Kind::Slipstream, true);
    Earn(Kind::Shortcut, true);
    // Two frames of 0.5 s at 10 m/s make 10 m, and the slipstream collects 1000000 microseconds.
    Frames(2);
    EXPECT_NEAR(vm[0].oncomingDistance, 10.0f, 1e-4f);
    EXPECT_NEAR(vm[0].shortcutDistance, 10.0f, 1e-4f);
    EXPECT_EQ(vm[0].slipstreamTime, 1000000);
    Earn(Kind::Oncoming, false);
    Earn(Kind::Slipstream, false);
    Earn(Kind::Shortcut, false);
    Frames(2);
    // The messages were pushed on frame 1 and time out on frame 3, when the runs have already
    // ended. Three runs ended but two are reported: a shortcut has no streak.
    ASSERT_EQ(world.streaks.size(), 2u);
    EXPECT_EQ(world.streaks[0].what, uint32_t(Kind::Oncoming));
    EXPECT_NEAR(world.streaks[0].value, 10.0f, 1e-4f);
    EXPECT_EQ(world.streaks[1].what, uint32_t(Kind::Slipstream));
    // The time is kept in microseconds and converted for the report: 1000000 becomes 1.0.
    EXPECT_FLOAT_EQ(world.streaks[1].value, 1.0f) << "seconds";
    // Of the three streak kinds, the drift is the one that feeds this award.
    EXPECT_EQ(module->awards.DriftDistance, 0.0f);
    // A stopped car adds no distance.
    world.carActive[0] = false;
    Earn(Kind::Shortcut, true);
    Frames(1);
    // The last shortcut left 10 m here, so 0 shows both that a new run starts over and that an
    // inactive car adds nothing.
    EXPECT_EQ(vm[0].shortcutDistance, 0.0f);
}

TEST_F(NitrousViewModelTest, NearMissesWithinTwoSecondsAddUp)
{
    world.step = 0.5f;
    // The record holds the near misses of the moment, and the view model adds them to its total on
    // every earning frame: 2, then 2 + 3 = 5, then 5 + 3 = 8.
    record(0).nearMissCount = 2;
    Earn(Kind::NearMiss, true);
    Frames(1);
    EXPECT_EQ(vm[0].nearMissCount, 2u);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9007}));
    Earn(Kind::NearMiss, false);
    Frames(2); // 1.5 s: the 2 s message stays
    EXPECT_EQ(Shown(*world.nitrous).size(), 1u);
    record(0).nearMissCount = 3;
    Earn(Kind::NearMiss, true);
    Frames(1);
    EXPECT_EQ(vm[0].nearMissCount, 5u);
    // Oncoming near misses count the same way, on their own total.
    record(0).oncomingNearMissCount = 1;
    Earn(Kind::OncomingNearMiss, true);
    Frames(1);
    EXPECT_EQ(vm[0].oncomingNearMissCount, 1u);
    EXPECT_EQ(vm[0].nearMissCount, 8u) << "still earning: the record's count adds again";
    Earn(Kind::NearMiss, false);
    Earn(Kind::OncomingNearMiss, false);
    // The oncoming message was pushed on the frame before and lasts 2 s, four steps of 0.5 s, so
    // five frames outlast it.
    Frames(5);
    EXPECT_TRUE(Shown(*world.nitrous).empty());
    record(0).nearMissCount = 1;
    Earn(Kind::NearMiss, true);
    Frames(1);
    EXPECT_EQ(vm[0].nearMissCount, 1u) << "a new chain after the message timed out";
}

TEST_F(NitrousViewModelTest, TheMessageTimesByKind)
{
    // Steps of 0.25 s are exact, so the 1 s and 2 s messages end exactly four and eight frames
    // after their push.
    world.step = 0.25f;
    const float seconds[11] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1};
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_EQ(NitrousViewModel::kDisplaySeconds[k], seconds[k]) << k;
    // Speed and near miss shown together; each goes when its own time is up.
    Earn(Kind::Speed, true);
    Earn(Kind::NearMiss, true);
    Frames(1);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9000, 9007}));
    EXPECT_EQ(world.nitrous->At(0)->senderHash, StringCrc32("Nitrous"));
    EXPECT_EQ(FeedbackTestMessages::TextOf(*world.nitrous->At(0)), u"9000") << "no parameters, no string";
    Earn(Kind::Speed, false);
    Earn(Kind::NearMiss, false);
    Frames(3);
    EXPECT_EQ(Shown(*world.nitrous).size(), 2u) << "0.75 s after the push";
    Frames(1); // 1 s after the push
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9007}));
    Frames(3);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9007}));
    Frames(1); // 2 s after the push
    EXPECT_TRUE(Shown(*world.nitrous).empty());
    // A withdrawn message must also give up its handle, or the next feat of that kind would be
    // taken for one whose message still shows.
    EXPECT_EQ(vm[0].messageHandles[0], 0x7fffffff);
    EXPECT_EQ(vm[0].messageHandles[7], 0x7fffffff);
    // A kind without a message id shows nothing; a full queue takes nothing.
    TuningRecord::PutWord(tuning.Rule(Kind::Airborne), 32, 0);
    Earn(Kind::Airborne, true);
    Frames(1);
    EXPECT_TRUE(Shown(*world.nitrous).empty());
    int32_t h = 0;
    // Fills the queue with messages that are not the view model's; h just receives their handles.
    while (!world.nitrous->IsFull())
        world.nitrous->PushMessage(h, 1, "x", nullptr, 0, nullptr);
    ASSERT_EQ(world.nitrous->Count(), 7u);
    Earn(Kind::Bust, true);
    Frames(1);
    // With no room the push gives no handle, so the slot for kind 10 stays empty.
    EXPECT_EQ(vm[0].messageHandles[10], 0x7fffffff);
}

TEST_F(NitrousViewModelTest, FeatsCountOnlyForTheLocalPlayerWhileEarningIsOn)
{
    Place(3, false);
    vm[3].Construct(module.get(), 3);
    Earn(Kind::Speed, true, 3);
    Frames(1, 3);
    EXPECT_TRUE(Shown(*world.nitrous).empty()) << "not the local player";
    // From here the speed feat stays on while first the earning switch and then the load state
    // block it.
    module->nitrous.earningEnabled = 0;
    Earn(Kind::Speed, true);
    Frames(1);
    EXPECT_TRUE(Shown(*world.nitrous).empty());
    module->nitrous.earningEnabled = 1;
    module->nitrous.loadState = 2;
    Frames(1);
    EXPECT_TRUE(Shown(*world.nitrous).empty()) << "not loaded";
    module->nitrous.loadState = NitrousManager::kLoaded;
    // The feat was held on through the blocked frames and still shows as soon as both gates are
    // open, so blocked frames must not mark it as already seen.
    Frames(1);
    EXPECT_EQ(Shown(*world.nitrous), (std::vector<uint32_t>{9000}));
}

TEST_F(NitrousViewModelTest, TheReserveBecomingFullShowsItsMessageAndAsksSpeechUnlessACop)
{
    record(0).amount = 100.0f;
    // Two frames at full give one message: it is the change to full that counts, not being full.
    // Dropping to 99 is enough to arm it again.
    Frames(2);
    EXPECT_EQ(Shown(*world.hud), (std::vector<uint32_t>{7001}));
    EXPECT_EQ(world.hud->At(0)->senderHash, StringCrc32("Nitrous"));
    ASSERT_EQ(world.speech.size(), 1u);
    EXPECT_EQ(world.speech[0].what, 818007u);
    EXPECT_EQ(world.speech[0].who, 0);
    // Again each time it climbs back.
    record(0).amount = 99.0f;
    Frames(1);
    record(0).amount = 100.0f;
    Frames(1);
    // No full message is withdrawn in this short run, so the queue's size counts the climbs.
    EXPECT_EQ(Shown(*world.hud).size(), 2u);
    EXPECT_EQ(world.speech.size(), 2u);
    // A cop gets the message but no speech.
    module->competitors.records[0].isCop = 1;
    record(0).amount = 50.0f;
    Frames(1);
    record(0).amount = 100.0f;
    Frames(1);
    EXPECT_EQ(Shown(*world.hud).size(), 3u);
    EXPECT_EQ(world.speech.size(), 2u);
}

TEST_F(NitrousViewModelTest, ThePulseSpeedsUpWithTheReserve)
{
    world.step = 0.1f;
    record(0).amount = 100.0f;
    Frames(1);
    // (1 × 15 + 5) × 0.1 s = 2 radians.
    EXPECT_EQ(vm[0].pulsePhase, 2000000);
    EXPECT_NEAR(vm[0].readyPulse, (std::sin(2.0f) + 1.0f) * 0.5f, 1e-6f);
    record(0).amount = 0.0f;
    Frames(1);
    // The phase goes on from 2000000 by 5 × 0.1 = 0.5 radians. Because it is carried over, a
    // change of reserve alters the speed of the pulse without a jump, and an empty reserve still
    // pulses slowly.
    EXPECT_EQ(vm[0].pulsePhase, 2500000);
    EXPECT_NEAR(vm[0].readyPulse, (std::sin(2.5f) + 1.0f) * 0.5f, 1e-6f);
}

TEST_F(NitrousViewModelTest, ARemoteBoostSoundIsPositionalAndFollowsTheCar)
{
    Place(2, false);
    vm[2].Construct(module.get(), 2);
    world.position[2] = {5.0f, 6.0f, 7.0f, 1.0f};
    record(2).amount = 4.0f; // sqrt(0.04) = 0.2: the volume floor of 0.45
    record(2).boostHeld = 1;
    Frames(1, 2);
    ASSERT_EQ(sounds->PlayCount(), 1u);
    const UISoundTestRequests::Play r = sounds->Last();
    EXPECT_EQ(r.handle, vm[2].boostSound);
    EXPECT_EQ(r.nameHash, StringCrc32("Nitrous"));
    // The low word is the racer sound of the audio record; a cop's request carries 0x1234 there
    // instead.
    EXPECT_EQ(r.soundId, 0x0100000000005678ull);
    EXPECT_EQ(r.category, 1u) << "positional";
    EXPECT_EQ(r.word6, 8);
    EXPECT_EQ(r.owner, 0x3333000044440000ull) << "the audio module's routing pair";
    // The request carries the origin and full volume. The car's position and the real volume
    // follow as updates once the sound has started.
    EXPECT_EQ(r.position.x, 0.0f);
    EXPECT_EQ(r.volume, 1.0f);
    EXPECT_EQ(r.word11, -1);
    EXPECT_EQ(r.flag, 1);
    EXPECT_TRUE(sounds->Transforms().empty()) << "nothing moves before the UI module has started it";
    EXPECT_TRUE(sounds->Volumes().empty());
    sounds->StartAll();
    Frames(1, 2);
    ASSERT_EQ(sounds->Transforms().size(), 1u);
    EXPECT_EQ(sounds->Transforms().back().handle, vm[2].boostSound);
    EXPECT_EQ(sounds->Transforms().back().transform.rows[3].x, 5.0f);
    EXPECT_EQ(sounds->Transforms().back().transform.rows[3].z, 7.0f);
    ASSERT_FALSE(sounds->Volumes().empty());
    // The square root of 0.04 is 0.2, which kQuietest raises to 0.45.
    EXPECT_FLOAT_EQ(sounds->Volumes().back().volume, 0.45f);
    world.position[2] = {8.0f, 6.0f, 7.0f, 1.0f};
    Frames(1, 2);
    EXPECT_EQ(sounds->PlayCount(), 1u) << "one request a boost";
    EXPECT_EQ(sounds->Transforms().back().transform.rows[3].x, 8.0f);
    EXPECT_TRUE(world.events.empty()) << "audio events are the local player's";
    // A car outside the vehicle world is not heard.
    record(2).boostHeld = 0;
    // One frame of a second outlasts the 0.25 s racer fade, so the first sound is gone before the
    // next boost.
    world.step = 1.0f;
    Frames(1, 2);
    world.inWorld[2] = false;
    record(2).boostHeld = 1;
    Frames(1, 2);
    EXPECT_EQ(sounds->PlayCount(), 1u);
    // The car going inactive stops the sound at once.
    world.inWorld[2] = true;
    record(2).boostHeld = 0;
    Frames(1, 2);
    // A sound is requested where a boost begins, so the boost held since the car was out of the
    // world has to be released for a frame before a new one can be heard.
    record(2).boostHeld = 1;
    Frames(1, 2);
    ASSERT_EQ(sounds->PlayCount(), 2u);
    const int32_t second = vm[2].boostSound;
    sounds->StartAll();
    world.carActive[2] = false;
    Frames(1, 2);
    EXPECT_EQ(vm[2].boostSound, 0x7fffffff);
    ASSERT_FALSE(sounds->Stopped().empty());
    EXPECT_EQ(sounds->Stopped().back(), second);
    EXPECT_TRUE(sounds->Fades().empty()) << "stopped at once";
}

TEST_F(NitrousViewModelTest, TheLocalBoostSoundFadesOverTheRoleFadeLength)
{
    // A sixteenth of a second divides the 0.25 s racer fade into exactly four frames.
    world.step = 0.0625f;
    record(0).amount = 64.0f; // volume sqrt(0.64) = 0.8
    record(0).boostHeld = 1;
    Frames(1);
    ASSERT_EQ(sounds->PlayCount(), 1u);
    EXPECT_EQ(sounds->Last().category, 0u) << "the local player's is not positional";
    EXPECT_EQ(sounds->Last().soundId, 0x0100000000005678ull);
    EXPECT_EQ(sounds->Last().owner, 0x1111000022220000ull) << "the camera's routing pair";
    EXPECT_FLOAT_EQ(vm[0].volume, 0.8f);
    // While the boost is held the fade time stays at its full length, and it starts to count down
    // on the first frame after release.
    EXPECT_FLOAT_EQ(vm[0].fadeTime, 0.25f);
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.events[0].what, 0x42u);
    EXPECT_EQ(world.events[0].who, 1);
    EXPECT_EQ(world.events[0].value, 20.0f) << "value 0 on channel 2";
    sounds->StartAll();
    record(0).boostHeld = 0;
    Frames(1);
    ASSERT_EQ(world.events.size(), 2u);
    // The closing event has flag 0 and is posted on release, not when the fade is over.
    EXPECT_EQ(world.events[1].who, 0);
    EXPECT_FLOAT_EQ(vm[0].fadeTime, 0.1875f);
    ASSERT_FALSE(sounds->Volumes().empty());
    // The volume is the boost's 0.8 scaled by the fade left: 0.1875 / 0.25 = 0.75 gives 0.6, and
    // two frames later 0.25 gives 0.2.
    EXPECT_NEAR(sounds->Volumes().back().volume, 0.6f, 1e-5f);
    EXPECT_TRUE(sounds->Transforms().empty()) << "the local player's sound does not move";
    Frames(2);
    EXPECT_TRUE(sounds->Manager().IsSoundPlaying(vm[0].boostSound)) << "0.0625 s of fade left";
    EXPECT_NEAR(sounds->Volumes().back().volume, 0.2f, 1e-5f);
    const int32_t first = vm[0].boostSound;
    Frames(1);
    EXPECT_EQ(vm[0].boostSound, 0x7fffffff);
    EXPECT_EQ(sounds->Stopped(), (std::vector<int32_t>{first}));

    // A cop's boost fades over a second.
    module->competitors.records[0].isCop = 1;
    world.step = 0.25f;
    record(0).boostHeld = 1;
    Frames(1);
    EXPECT_EQ(sounds->Last().soundId, 0x0100000000001234ull);
    EXPECT_FLOAT_EQ(vm[0].fadeTime, 1.0f);
    sounds->StartAll();
    record(0).boostHeld = 0;
    // Three quarter seconds of the cop's one second leave a quarter of 0.8; the fourth frame
    // reaches zero and frees the handle.
    Frames(3);
    EXPECT_TRUE(sounds->Manager().IsSoundPlaying(vm[0].boostSound));
    EXPECT_NEAR(sounds->Volumes().back().volume, 0.8f * 0.25f, 1e-5f);
    Frames(1);
    EXPECT_EQ(vm[0].boostSound, 0x7fffffff);
}

TEST_F(NitrousViewModelTest, OverdriveAndTheAudioSwitchKeepTheBoostSilent)
{
    record(0).amount = 50.0f;
    record(0).boostHeld = 1;
    record(0).overdrive = 1.0f;
    Frames(1);
    EXPECT_EQ(sounds->PlayCount(), 0u);
    record(0).overdrive = 0.0f;
    // Releasing the boost for a frame makes the next press a fresh start, so silence after it
    // comes from the audio switch and not from a boost already running.
    record(0).boostHeld = 0;
    Frames(1);
    module->audioEvents = 0;
    // Drops events posted by the earlier boost, so the list shows just what happens with the
    // switch off.
    world.events.clear();
    record(0).boostHeld = 1;
    Frames(1);
    EXPECT_EQ(sounds->PlayCount(), 0u);
    EXPECT_TRUE(world.events.empty());
    // Without the audio record nothing is requested and no event posted.
    module->audioEvents = 1;
    world.haveAudio = false;
    // The same release and press again, now with the switch on, so the missing audio record is the
    // one thing left that can keep the boost silent.
    record(0).boostHeld = 0;
    Frames(1);
    record(0).boostHeld = 1;
    Frames(1);
    EXPECT_EQ(sounds->PlayCount(), 0u);
    EXPECT_TRUE(world.events.empty());
}
} // namespace nvm_test
