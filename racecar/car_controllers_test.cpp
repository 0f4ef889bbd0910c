/*
 * Exercises the controller registry, the render step gate, the seeded random ring and the car's
 * controller set. Fake controllers write their tags to a shared log, so the tests can check which
 * calls were made and in what order, and a static counter shows when a controller is destroyed.
 * All controllers live in a small heap inside the fixture, which lets the tests run it out of room
 * and check that released space returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "racecar/car_controllers.h"
#include "racecar/entity_controller.h"

namespace car_controllers_test
{
// Notes every call in one shared log, with its own tag.
struct CallLog
{
    std::vector<int> starts, stops, updates;
    float lastDt = 0.0f;
};

// The answer is fixed at construction and returned by both Stop and Update, so a test can tell a
// controller's own result from one the set supplies.
class RecordingController final : public EntityController
{
public:
    RecordingController(CallLog* log, int tag, bool answer) : log(log), tag(tag), answer(answer) {}
    ~RecordingController() override { ++destroyed; }
    void Start() override { log->starts.push_back(tag); }
    bool Stop() override
    {
        log->stops.push_back(tag);
        return answer;
    }
    bool Update(float dt) override
    {
        log->updates.push_back(tag);
        log->lastDt = dt;
        return answer;
    }

    CallLog* log;
    int tag;
    bool answer;
    // Shared by all instances and kept between tests, so SetUp has to zero it.
    static inline int destroyed = 0;
};

// Only creation for a vehicle is overridden, so a request for a world object falls to the base
// type and yields null.
class RecordingType final : public ControllerType
{
public:
    RecordingType(uint32_t id, CallLog* log, int tag) : ControllerType(id), log(log), tag(tag) {}
    EntityController* CreateForVehicle(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                       Entity* owner) override
    {
        RecordingController* c = ControllerTypeRegistry::Make<RecordingController>(heap, log, tag, false);
        // Null here means that the heap had no room; the out-of-room test depends on it being
        // passed on.
        if (c != nullptr)
        {
            c->owner = owner;
            c->controllerId = ref.controllerId;
        }
        return c;
    }
    CallLog* log;
    int tag;
};

class ControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The heap must be ready before the registry is given it, and the set needs the registry
        // to release what it refuses or removes.
        ASSERT_TRUE(heap.Init(block, sizeof(block)));
        registry.Init(&heap, 0x1234);
        set.SetControllerRegistry(&registry);
        RecordingController::destroyed = 0;
    }
    // Controllers go back while the heap and the registry are still alive.
    void TearDown() override { set.RemoveAllControllers(); }

    RecordingController* Make(int tag, bool startFlag, bool answer = false)
    {
        // Made straight from the fixture's heap, the same one the registry releases to, so either
        // the set or a test may give it back.
        auto* c = ControllerTypeRegistry::Make<RecordingController>(heap, &log, tag, answer);
        c->startFlag = startFlag ? 1 : 0;
        return c;
    }

    alignas(16) uint8_t block[64 * 1024];
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    CarControllerSet set;
    CallLog log;
};

TEST_F(ControllerFixture, RegistryCreatesThroughTheFirstMatchingType)
{
    // Two types share an id; tag 2 in the result shows that the one added first wins.
    RecordingType lamp(354112, &log, 1), first(283177, &log, 2), second(283177, &log, 3);
    ASSERT_TRUE(registry.Add(&lamp));
    ASSERT_TRUE(registry.Add(&first));
    ASSERT_TRUE(registry.Add(&second));

    ControllerInstanceRef ref;
    ref.typeId = 283177;
    ref.controllerId = 41;
    auto* c = static_cast<RecordingController*>(registry.CreateForVehicle(ref, nullptr));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tag, 2);
    EXPECT_EQ(c->controllerId, 41u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    registry.Release(c);
    EXPECT_EQ(RecordingController::destroyed, 1);

    ref.typeId = 999;
    EXPECT_EQ(registry.CreateForVehicle(ref, nullptr), nullptr);
    // Vehicle types make nothing for a world object.
    ref.typeId = 354112;
    EXPECT_EQ(registry.CreateForWorldObject(ref, nullptr), nullptr);
}

TEST_F(ControllerFixture, RegistryHoldsTwoHundredAndFiftySixTypes)
{
    std::vector<ControllerType> types;
    types.reserve(257);
    for (uint32_t i = 0; i < 257; ++i)
        types.emplace_back(1000 + i);
    // All the types are built before the first address is handed out, so the vector cannot move
    // them under the registry.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_TRUE(registry.Add(&types[i]));
    EXPECT_FALSE(registry.Add(&types[256]));
    EXPECT_EQ(registry.GetCount(), 256u);
}

TEST_F(ControllerFixture, AHeapOutOfRoomMakesNoController)
{
    RecordingType type(272088, &log, 1);
    registry.Add(&type);
    ControllerInstanceRef ref;
    ref.typeId = 272088;
    std::vector<EntityController*> made;
    EntityController* c = nullptr;
    while ((c = registry.CreateForVehicle(ref, nullptr)) != nullptr)
        made.push_back(c);
    // Guards against a loop that ended at once, which would leave the checks below with nothing to
    // test.
    EXPECT_FALSE(made.empty());
    for (EntityController* m : made)
        registry.Release(m);
    // Released controllers give their room back: as many fit again.
    for (size_t i = 0; i < made.size(); ++i)
    {
        made[i] = registry.CreateForVehicle(ref, nullptr);
        ASSERT_NE(made[i], nullptr) << i;
    }
    for (EntityController* m : made)
        registry.Release(m);
}

// A sub-step that is not the last only banks its time and leaves the output alone: 0.25 + 0.125 =
// 0.375 comes out on the second call. The plain 0.5 afterwards shows that the sum was cleared.
// These values are exact in binary, so equality is fair.
TEST(RenderStepGateTest, TwoSubStepsRunOnceWithTheirSum)
{
    RenderStepGate gate;
    float step = -1.0f;
    EXPECT_FALSE(gate.Pass(0.25f, false, step));
    EXPECT_EQ(step, -1.0f);
    EXPECT_TRUE(gate.Pass(0.125f, true, step));
    EXPECT_EQ(step, 0.375f);
    EXPECT_TRUE(gate.Pass(0.5f, true, step));
    EXPECT_EQ(step, 0.5f);
}

// Ring entries lie between 1 and 2, and a draw maps entry e to low + (high - low) x (e - 1). For
// id -2 the first draw between 10 and 20 is 10 + 10 x 0.52958 = 15.2958.
TEST(ControllerRandomTest, SeedingFromAnIdGivesTheSameEightDraws)
{
    // Worked by hand from the generator: two steps from the id, then one entry per step.
    const float expected7[8] = {1.1989612579345703f, 1.0539616346359253f, 1.6672755479812622f,
                                1.6601461172103882f, 1.7667758464813232f, 1.4526411294937134f,
                                1.569770336151123f,  1.8116587400436401f};
    const float expectedMinus2[2] = {1.5295830965042114f, 1.6666369438171387f};
    ShakeRandom ring;
    SeedControllerRandom(ring, 7);
    for (float e : expected7)
        EXPECT_EQ(DrawControllerRandom(ring, 0.0f, 1.0f), e - 1.0f);
    SeedControllerRandom(ring, -2);
    EXPECT_FLOAT_EQ(DrawControllerRandom(ring, 10.0f, 20.0f), 10.0f + 10.0f * (expectedMinus2[0] - 1.0f));
    EXPECT_FLOAT_EQ(DrawControllerRandom(ring, 0.0f, 1.0f), expectedMinus2[1] - 1.0f);
}

// Bits follow slots, so starting only the second controller gives 0b10. StartAllControllers then
// reaches slot 0 alone, which is why the log reads 1, 0.
TEST_F(ControllerFixture, AddStartsOnlyControllersWithTheStartFlag)
{
    EXPECT_FALSE(set.AddController(Make(0, false)));
    EXPECT_TRUE(set.AddController(Make(1, true)));
    EXPECT_EQ(log.starts, std::vector<int>{1});
    EXPECT_EQ(set.GetActiveControllers(), 0b10u);
    // Starting an active controller again does nothing.
    set.StartController(1);
    set.StartAllControllers();
    EXPECT_EQ(log.starts, (std::vector<int>{1, 0}));
    EXPECT_EQ(set.GetActiveControllers(), 0b11u);
}

TEST_F(ControllerFixture, AFullSetGivesTheExtraControllerBack)
{
    for (int i = 0; i < 32; ++i)
        set.AddController(Make(i, false));
    // The extra one has its start flag set, yet the log stays empty: a full set refuses it before
    // any start. Its pointer is dead after this call.
    EXPECT_FALSE(set.AddController(Make(32, true)));
    EXPECT_EQ(set.GetControllerCount(), 32u);
    EXPECT_EQ(RecordingController::destroyed, 1);
    EXPECT_TRUE(log.starts.empty());
    set.StartAllControllers();
    EXPECT_EQ(set.GetActiveControllers(), 0xFFFFFFFFull);
}

// Both controllers would answer true, so each false must come from the set's own check for an
// active slot.
TEST_F(ControllerFixture, StopReturnsTheControllersAnswerOnlyWhenActive)
{
    set.AddController(Make(0, true, true));
    set.AddController(Make(1, false, true));
    EXPECT_FALSE(set.StopController(1));
    EXPECT_TRUE(set.StopController(0));
    EXPECT_FALSE(set.StopController(0));
    EXPECT_EQ(log.stops, std::vector<int>{0});
    EXPECT_EQ(set.GetActiveControllers(), 0u);
}

TEST_F(ControllerFixture, UpdateRunsActiveControllersAndOrsTheirAnswers)
{
    EXPECT_FALSE(set.UpdateControllers(0.1f));
    set.AddController(Make(0, false, true));
    set.AddController(Make(1, true, false));
    // Controller 0 would answer true but is inactive, so neither its call nor its answer may
    // appear.
    EXPECT_FALSE(set.UpdateControllers(0.1f));
    EXPECT_EQ(log.updates, std::vector<int>{1});
    set.StartController(0);
    EXPECT_TRUE(set.UpdateControllers(0.2f));
    // Controller 1 ran although controller 0 had already answered true.
    EXPECT_EQ(log.updates, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(log.lastDt, 0.2f);
    set.StopAllControllers();
    log.updates.clear();
    EXPECT_FALSE(set.UpdateControllers(0.1f));
    EXPECT_TRUE(log.updates.empty());
}

TEST_F(ControllerFixture, RemovingMovesTheLastControllerWithItsBit)
{
    RecordingController* c0 = Make(0, true);
    RecordingController* c2 = Make(2, true);
    set.AddController(c0);
    set.AddController(Make(1, false));
    set.AddController(c2);
    EXPECT_EQ(set.GetActiveControllers(), 0b101u);
    set.StopController(0);
    EXPECT_EQ(set.RemoveController(0), c0);
    // Removal handed c0 to the test, and TearDown can no longer reach it through the set.
    registry.Release(c0);
    // Controller 2, running, takes slot 0 still running; nothing stays set past the count.
    EXPECT_EQ(set.GetController(0), c2);
    EXPECT_EQ(set.GetControllerCount(), 2u);
    EXPECT_EQ(set.GetActiveControllers(), 0b01u);
    // Two controllers remain, so slot 2 is now past the count.
    EXPECT_EQ(set.RemoveController(2), nullptr);
    log.updates.clear();
    set.UpdateControllers(0.1f);
    EXPECT_EQ(log.updates, std::vector<int>{2});

    // An inactive last controller moves in inactive, over the running one taken out.
    RecordingController* c3 = Make(3, false);
    set.AddController(c3);
    // The mask is 0b001 before this, with c2 running in slot 0 and c3 idle in slot 2. Slot 0 must
    // take c3's clear bit rather than keep the one c2 had, which leaves 0.
    EXPECT_EQ(set.RemoveController(0), c2);
    registry.Release(c2);
    EXPECT_EQ(set.GetController(0), c3);
    EXPECT_EQ(set.GetActiveControllers(), 0u);
}

} // namespace car_controllers_test
