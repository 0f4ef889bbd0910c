/*
 * Checks the blinking and the target tracking controllers, and the lists a world object keeps for
 * them, by running them on a real object over hand-written instance data. A shared fixture holds
 * the object, the emitter table, the weapon table and the light pool, and hands the controllers
 * pointers to its clock, camera and flags. Each test writes fields into the data block, creates a
 * controller from it, then changes the world between updates. Results are read where other systems
 * would find them: the object's light sources and children, the emitter records and the frame's
 * light list. The edits must come before creation, because rates, counts and the spawn roll are
 * taken then.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <vector>

#include "app/modules/entity_table.h"
#include "core/memory/linear_arena.h"
#include "effects/lighting/light_list_test_support.h"
#include "effects/effect_emitter_table.h"
#include "gamelogic/weapon_data.h"
#include "racecar/race_car_module.h"
#include "resource/ai_data.h"
#include "world/controllers/world_controller_test_block.h"
#include "world/controllers/world_effect_controllers.h"
#include "world/world_drawing.h"
#include "world/world_entities.h"
#include "world/world_module.h"

namespace world_effect_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using world_controller_test::DataBlock;

constexpr uint32_t kObjectDataAt = 8192; // the object's instance data: its keyed records at + 20
// The keys only have to differ from each other and match the ones the definitions name; a
// definition finds its locators through them.
constexpr uint32_t kLampKey = 0x11;
constexpr uint32_t kFlareKey = 0x22;
constexpr uint32_t kChildKey = 0x33;

// Globals, because the context takes a plain function pointer for the car lookup and that can
// carry no fixture state. The destructor clears the car pointer, so an id left over from an
// earlier test still finds null.
RaceCarRecord* g_activeCar = nullptr;
uint32_t g_activeCarId = 0;
RaceCarRecord* FindCar(uint32_t id)
{
    return id == g_activeCarId ? g_activeCar : nullptr;
}

// Shared state for both controller kinds. The context points at the members rather than holding
// their values, so a test that assigns timeOfDay, camera or lightsOn changes what the next update
// sees.
class EffectTest : public ::testing::Test
{
protected:
    EffectTest()
    {
        // The id matters beyond identity: the lamp's random seed, the tracked weapon and the child
        // light's key are all expected to carry 4242.
        owner.Initialise(4242);
        // No rotation, only a move to (100, 5, 0), so a locator's place in the world is a plain
        // sum: (2, 1, 0) lands at (102, 6, 0).
        owner.transform = Matrix44{{{1.0f, 0.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f, 0.0f},
                                    {100.0f, 5.0f, 0.0f, 1.0f}}};
        owner.definition = data.Handle(kObjectDataAt);
        context.timeOfDay = &timeOfDay;
        context.clockPaused = &drawn;
        context.lightsOn = &lightsOn;
        context.cameraPosition = &camera;
        context.emitters = &emitters;
        context.weapons = &weapons;
        context.findActiveRaceCar = &FindCar;
        GetEntityTable().Reset();
        pool = std::make_unique<WorldLightPool>();
        // The ids come from the entity table, so it has to be reset before this block is taken
        // from it.
        pool->Construct(GetEntityTable().TakeIdBlock(WorldLightPool::kLights));
        context.lightPool = pool.get();
        // The class generator outlives a test. Without this the first lamp's numbers would depend
        // on how many lamps earlier tests had made.
        BlinkingEffectController::ResetClassState();
    }
    ~EffectTest() override
    {
        // The children go back while the pool still exists: it is declared after the owner and is
        // therefore destroyed before it. Taking the last child each time keeps the index valid as
        // the count shrinks.
        while (owner.childCount > 0)
            owner.DetachChild(owner.children[owner.childCount - 1], *pool, nullptr);
        owner.Release();
        g_activeCar = nullptr;
    }
    template <class T> T* Keep(T* c) { return controllers.Keep(c); }
    // Locators: two lamp places, three flare places, one child place.
    void PutLocators(uint32_t flares = 3)
    {
        // One array serves all three lists, so the lamp's two places are also the first two flare
        // places. It holds at least three entries, which keeps places[1] and a three-flare list in
        // range.
        static std::vector<KeyedPlacement> places;
        places.assign(std::max(flares, 3u), KeyedPlacement{{0, 0, 0, 1}, {0, 1, 0, 1}});
        // Only the second place is off the axis, at (2, 1, 0) against (0, 1, 0) for the rest.
        // Tests look at index 1 because there a wrong locator shows.
        places[1].position[0] = 2.0f;
        const DataBlock::Locators lists[3] = {
            {kLampKey, 2, places.data()}, {kFlareKey, flares, places.data()}, {kChildKey, 1, places.data()}};
        data.PutKeyedList(kObjectDataAt + 20, lists, 3);
    }

    // Declared first and so destroyed last, after the object and the tables. The heap reference
    // below is bound to its member and needs it constructed already.
    world_controller_test::ControllerHeap controllers;
    MemoryHeap& heap = controllers.heap;
    DataBlock data{32768};
    WorldEntity owner;
    WorldControllerContext context;
    // Noon, in seconds since midnight.
    float timeOfDay = 12.0f * 3600.0f;
    bool drawn = true;
    bool lightsOn = false;
    Vector4 camera = {0.0f, 0.0f, 0.0f, 1.0f};
    EffectEmitterTable emitters;
    WeaponDataTable weapons;
    std::unique_ptr<WorldLightPool> pool;
};

// --- Blinking -------------------------------------------------------------------------------------

class Blinking : public EffectTest
{
protected:
    // The layout in the block: the instance at 0, the definitions at 256, 288 and 320, the address
    // lists from 400, the definitions' handle targets at 2048 and 2080, and the object's own data
    // at 8192.
    static constexpr uint32_t kInstanceAt = 0;
    using B = BlinkingEffectController;

    // One lamp definition, one attachment definition and one flare effect, each with its list;
    // always starts, lit 20:00 to 04:00 unless told otherwise.
    Blinking()
    {
        PutLocators();
        const uint32_t lampAt = 256, childAt = 288, flareAt = 320, listsAt = 400;
        data.Put(lampAt, data.Handle(2048));
        data.Put(lampAt + B::kDefinitionKeyAt, kLampKey);
        data.Put(childAt, data.Handle(2080));
        data.Put(childAt + B::kDefinitionKeyAt, kChildKey);
        data.Put(flareAt + B::kEffectIdsAt, uint32_t(0xAB));
        data.Put(flareAt + B::kEffectIdsAt + 4, uint32_t(0xCD));
        data.Put(flareAt + B::kEffectKeyAt, kFlareKey);
        // Two steps lead to a definition: the instance holds the address of a list, and the list
        // holds the addresses of the definitions. Each list here is a single word, so the three
        // sit side by side.
        data.Put(listsAt, data.Address(lampAt));
        data.Put(listsAt + 4, data.Address(childAt));
        data.Put(listsAt + 8, data.Address(flareAt));
        data.Put(kInstanceAt + B::kLightsAt, data.Address(listsAt));
        data.Put(kInstanceAt + B::kLightCountAt, uint32_t(1));
        data.Put(kInstanceAt + B::kAttachmentsAt, data.Address(listsAt + 4));
        data.Put(kInstanceAt + B::kAttachmentCountAt, uint32_t(1));
        data.Put(kInstanceAt + B::kEffectsAt, data.Address(listsAt + 8));
        data.Put(kInstanceAt + B::kEffectCountAt, uint32_t(1));
        // The roll passes when it is below this, so 1 lets the lamp spawn its flares and 0 never
        // does.
        data.Put(kInstanceAt + B::kProbabilityAt, 1.0f);
        data.At(kInstanceAt)[B::kAlwaysStartAt] = 1;
        // Hours 0 and 24 leave the window open at the fixture's noon; the test of the hour window
        // writes its own.
        data.At(kInstanceAt)[B::kStartHourAt] = 0;
        data.At(kInstanceAt)[B::kEndHourAt] = 24;
    }
    // Every call creates another controller on the same record and the same object, so two lamps
    // can be compared, or one made before an edit and one after.
    B* Make() { return Keep(B::Create(heap, data.Ref(234001, kInstanceAt), &owner, &context)); }
    uint32_t LiveEmitters() const
    {
        // Counts slots in use, not emitters that still spawn: one that has been switched off keeps
        // its slot until it is retired.
        uint32_t n = 0;
        for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
            n += emitters.IsSlotInUse(i) ? 1u : 0u;
        return n;
    }
};

TEST_F(Blinking, EachLampDrawsFromTheClassGeneratorAndItsIdAndBlinksAtItsOwnRate)
{
    // The draws below have to follow the controller's order: first the spawn roll, then the rate,
    // then the phase. Swapping two of them would change every later number.
    data.Put(kInstanceAt + B::kHalfPeriodAt, 0.5f);
    B* first = Make();
    ASSERT_NE(first, nullptr);
    // The class state after one step from 1 is 66666 (0x1046A), above the object's id.
    ShakeRandom expected;
    // 54321 x 1 + 12345 = 66666 fills the high word and the object's id the low one. The changing
    // high word is what separates two lamps on the same object.
    expected.Seed(0x0001046A00000000ull | 4242u);
    const float roll = expected.NextUnitFloat();
    EXPECT_EQ(first->spawnPassed, uint8_t(1.0f > roll));
    const float u = expected.NextUnitFloat();
    // The rate is phases per second, spread by about a tenth either way: a half-period of 0.5
    // gives 1.8 for a draw of 0 and close to 2.2 for a draw near 1.
    EXPECT_FLOAT_EQ(first->blinkRate, (0.9f + 0.20000005f * u) / 0.5f);
    // One on phase and one off phase make a cycle, so the starting point is drawn from 0 to 2.
    EXPECT_FLOAT_EQ(first->blinkPhase, 2.0f * expected.NextUnitFloat());
    // The second lamp beside it blinks out of step.
    B* second = Make();
    EXPECT_NE(first->blinkRate, second->blinkRate);
    EXPECT_EQ(first->emitterCount, 3u);
    EXPECT_EQ(first->lightCount, 2u);
    // No half-period: it never blinks.
    data.Put(kInstanceAt + B::kHalfPeriodAt, 0.0f);
    // A half-period of 0 has to be handled apart, since the rate is a division by it.
    B* steady = Make();
    EXPECT_EQ(steady->blinkRate, 0.0f);
    EXPECT_EQ(steady->blinkPhase, 0.0f);
}

// A lamp record that would run past the end of the data is no lamp; the others still count.
TEST_F(Blinking, ARecordRunningPastTheDataIsSkipped)
{
    B* whole = Make();
    ASSERT_NE(whole, nullptr);
    const uint32_t lights = whole->lightCount;
    // Guards the test itself: with no lamps to begin with, the zero expected below would prove
    // nothing.
    ASSERT_GT(lights, 0u);
    // The lamp list's one entry points at the data's last four bytes.
    data.Put(400, data.Address(32768 - 4));
    // A definition takes 12 bytes and only 4 are left at that address, so the entry is passed over
    // instead of being read past the end.
    B* cut = Make();
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->lightCount, 0u) << "its lights are not made";
    // The first controller took its count when it was created, so the later edit of the list does
    // not reach it.
    EXPECT_EQ(whole->lightCount, lights);
}

TEST_F(Blinking, AHalfPeriodOfHalfASecondIsOnAboutHalfASecondAndOffAboutHalfASecond)
{
    data.Put(kInstanceAt + B::kHalfPeriodAt, 0.5f);
    B* c = Make();
    ASSERT_NE(c, nullptr);
    // Replaces the random phase, so that the run starts at the beginning of an on phase and the
    // counts below can be bounded.
    c->blinkPhase = 0.0f;
    uint32_t onFrames = 0, changes = 0;
    bool last = true;
    for (int frame = 0; frame < 100; ++frame)
    {
        c->Update(0.01f);
        // The blink shows from outside as the controller entering and leaving the object's light
        // source list.
        const bool on = owner.lightSourceCount == 1;
        onFrames += on ? 1u : 0u;
        changes += on != last ? 1u : 0u;
        last = on;
    }
    // A rate between 1.8 and 2.2 phases a second: one second holds about one on and one off.
    EXPECT_GE(onFrames, 40u);
    // At 1.8 phases a second the first on spell lasts 0.56 s. At 2.2 it lasts 0.45 s and a second
    // one begins at 0.91 s. Either way about 45 to 55 of the 100 frames are lit, and the bounds
    // leave some slack.
    EXPECT_LE(onFrames, 60u);
    EXPECT_GE(changes, 1u);
    EXPECT_LE(changes, 3u);
}

TEST_F(Blinking, TheHourWindowMayWrapPastMidnight)
{
    // With the start after the end, the window is open from 20 on or before 4. The start hour
    // belongs to it and the end hour does not, which the cases 20 and 4 check.
    data.At(kInstanceAt)[B::kStartHourAt] = 20;
    data.At(kInstanceAt)[B::kEndHourAt] = 4;
    B* c = Make();
    ASSERT_NE(c, nullptr);
    for (auto [hour, open] :
         {std::pair{23.0f, true}, {2.0f, true}, {12.0f, false}, {4.0f, false}, {20.0f, true}})
    {
        timeOfDay = hour * 3600.0f;
        EXPECT_EQ(c->IsInWindow(), open) << hour;
        // One controller goes through all the hours, so it must also unlist its light when the
        // window closes at 12 and list it again at 20.
        c->Update(0.01f);
        EXPECT_EQ(owner.lightSourceCount, open ? 1u : 0u) << hour;
    }
}

TEST_F(Blinking, ANightOnlyLampRegistersNoLightByDayAndItsChildrenComeWithTheLight)
{
    data.At(kInstanceAt)[B::kLightsNightOnlyAt] = 1;
    data.At(kInstanceAt)[B::kAttachmentsNightOnlyAt] = 1;
    B* c = Make();
    ASSERT_NE(c, nullptr);
    // The window is open at noon, so only the night rule can be holding the light and the child
    // back.
    c->Update(0.01f);
    EXPECT_EQ(owner.lightSourceCount, 0u);
    EXPECT_EQ(owner.childCount, 0u);
    lightsOn = true;
    c->Update(0.01f);
    ASSERT_EQ(owner.lightSourceCount, 1u);
    // The controller has several bases at different addresses, so the object's pointers can only
    // be compared with the matching base of the controller.
    EXPECT_EQ(owner.lightSources[0], static_cast<WorldObjectLights*>(c));
    // Its attachment is a child of the object: one world light at the child's locator.
    ASSERT_EQ(owner.childCount, 1u);
    EXPECT_EQ(owner.children[0], static_cast<WorldEntityChild*>(c));
    ASSERT_NE(owner.lights, nullptr);
    EXPECT_EQ(owner.lights->next, nullptr);
    EXPECT_EQ(owner.lights->key, WorldEntity::MakeChildId(0, 0, 4242));
    EXPECT_EQ(owner.lights->local.rows[3].y, 1.0f);
    // 2080 is the attachment's definition handle; the lamp's own is 2048, so the two lists have
    // not been mixed up.
    EXPECT_EQ(owner.lights->light.handle.offset, 2080u);
    // Its light sources are the lamp's two locators with the lamp's definition.
    WorldLocator places[8];
    DovResource::THandle definitions[8];
    ASSERT_EQ(c->GetLightSources(places, definitions, 8), 2u);
    EXPECT_EQ(places[1].position.x, 2.0f);
    EXPECT_EQ(definitions[0].offset, 2048u);
    EXPECT_EQ(c->GetLightSources(places, definitions, 1), 1u) << "never past the capacity";
    // Stopping gives everything back.
    c->Stop();
    EXPECT_EQ(owner.lightSourceCount, 0u);
    EXPECT_EQ(owner.childCount, 0u);
    EXPECT_EQ(owner.lights, nullptr);
}

TEST_F(Blinking, FlaresExistOnlyWhileTheCameraIsNearAndComeBackOnReturn)
{
    data.Put(kInstanceAt + B::kRadiusAt, 50.0f);
    B* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 1) << "a radius starts it without the always-start byte";
    c->Start();
    EXPECT_EQ(LiveEmitters(), 0u) << "a radius ties the flares to the camera";
    // 10 units from the object and inside the radius of 50; the camera at the origin was about 100
    // away.
    camera = {110.0f, 5.0f, 0.0f, 1.0f};
    c->Update(0.01f);
    ASSERT_EQ(LiveEmitters(), 3u);
    const uint32_t handle = c->Emitters()[1];
    ASSERT_TRUE(emitters.IsEmitting(handle));
    const EffectEmitterRecord* r = emitters.GetRecord(handle);
    // The second of the two effect ids, 0xCD, is the one the record shows as its offset.
    EXPECT_EQ(r->effect.offset, 0xCDu);
    EXPECT_EQ(r->body.moving.transform.rows[3].x, 102.0f) << "the locator on the object";
    EXPECT_EQ(r->body.moving.transform.rows[3].y, 6.0f);
    // Leaving the radius: spawning stops, the handles stay so the flares die out.
    camera = {200.0f, 5.0f, 0.0f, 1.0f};
    c->Update(0.01f);
    EXPECT_EQ(c->active, 0u);
    EXPECT_EQ(c->Emitters()[1], handle);
    // The record is still reached through its handle; only the emitting bit is gone, so what has
    // already been spawned can finish.
    EXPECT_EQ(emitters.GetRecord(handle)->state & kEmitterEmitting, 0);
    // Back in (after the render side retired them): made again.
    for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
        if (emitters.IsSlotInUse(i))
            emitters.Retire(i);
    camera = {110.0f, 5.0f, 0.0f, 1.0f};
    c->Update(0.01f);
    EXPECT_EQ(LiveEmitters(), 3u);
    // The old handle named a retired emitter, so coming back has to store a fresh one in the same
    // place.
    EXPECT_NE(c->Emitters()[1], handle);
}

TEST_F(Blinking, WithoutARadiusTheFlaresStartWithTheLampAndNeverPassTheirHandles)
{
    // More flares than the 255 handles a controller has room for.
    PutLocators(300);
    B* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->emitterCount, 255u) << "a u8 count, held at 255";
    c->Start();
    EXPECT_EQ(LiveEmitters(), EffectEmitterTable::kSlots) << "as many as the table has";
    c->Update(0.01f);
    c->Stop();
    // Handles beyond the table's room refer to no live emitter, so only current ones have a record
    // to check.
    for (uint32_t i = 0; i < 255; ++i)
        if (emitters.IsCurrent(c->Emitters()[i]))
        {
            EXPECT_EQ(emitters.GetRecord(c->Emitters()[i])->state & kEmitterEmitting, 0);
        }
    // A failed spawn roll never makes them.
    data.Put(kInstanceAt + B::kProbabilityAt, 0.0f);
    // No roll lies below 0, so this lamp also reports that it should not be started.
    B* unlucky = Make();
    EXPECT_EQ(unlucky->spawnPassed, 0u);
    EXPECT_EQ(unlucky->GetStartFlag(), 0u);
}

TEST_F(Blinking, RoadAlignedFlaresSitOnTheLineToTheBestLinkedRoadNode)
{
    loader_test::LowBlock memory(1u << 16);
    LinearArena arena;
    arena.Init(memory.Base(), 1u << 16);
    AIData* ai = AIData::Build(arena, 3, 1, 1, 0.0f, -100.0f, 1000.0f, 1000.0f, 0);
    ASSERT_NE(ai, nullptr);
    AIRoadNode* nodes = ai->nodes.Get();
    AIData::InitNode(nodes[0], 100.0f, 0.0f, 10.0f, nullptr);  // nearest
    AIData::InitNode(nodes[1], 110.0f, 10.0f, 10.0f, nullptr); // along the way
    AIData::InitNode(nodes[2], 100.0f, 50.0f, 40.0f, nullptr); // past the object
    nodes[0].linkCount = 2;
    // The worse node is linked first, so taking the first link instead of comparing them would put
    // the flare on the wrong line.
    nodes[0].links[0] = 2;
    nodes[0].links[1] = 1;
    ai->cells.Get()[0] = {3, 0};
    context.aiData = ai;
    data.At(kInstanceAt)[B::kRoadAlignedAt] = 1;
    B* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    c->Update(0.01f);
    // The flare at (102, 6, 0) against the line (100, 0, 10) to (110, 10, 10): t = 80 / 200 in
    // all three lanes, so its height is 0 + 0.4 x 10 and x and z stay.
    const EffectEmitterRecord* r = emitters.GetRecord(c->Emitters()[1]);
    ASSERT_NE(r, nullptr);
    // From the nearest node the flare is at (2, 6, -10) and the line runs (10, 10, 0): the dot
    // product is 20 + 60 = 80 and the squared length 200. Only the height is taken from the line.
    EXPECT_NEAR(r->body.moving.transform.rows[3].y, 4.0f, 1e-4f);
    EXPECT_EQ(r->body.moving.transform.rows[3].x, 102.0f);
    EXPECT_EQ(r->body.moving.transform.rows[3].z, 0.0f);
}

TEST_F(Blinking, OnlyTheFirstContactStartsAndAnActiveCarLeavesItsEffectOnTheObject)
{
    data.At(kInstanceAt)[B::kStartOnContactAt] = 1;
    data.Put(kInstanceAt + WorldEffectController::kImpactEffectAt, uint32_t(0x77));
    B* c = Make();
    ASSERT_NE(c, nullptr);
    // The contact is given to the object, which passes it on only to its own components.
    ASSERT_TRUE(owner.AddComponent(c));
    auto car = std::make_unique<RaceCarRecord>();
    car->velocity = {0.0f, 0.0f, 10.0f, 0.0f};
    g_activeCar = car.get();
    g_activeCarId = 9;
    owner.OnContact({101.0f, 5.0f, 0.0f, 1.0f}, {}, {}, {}, 9);
    EXPECT_EQ(owner.activeComponents, 1u);
    ASSERT_TRUE(emitters.IsEmitting(c->contactEmitter));
    const EffectEmitterRecord* r = emitters.GetRecord(c->contactEmitter);
    EXPECT_EQ(r->body.moving.transform.rows[3].y, 5.5f) << "half a metre above the point";
    // The velocity (0, 0, 10) is reduced to unit length for the forward row, so the car's speed
    // does not scale the effect.
    EXPECT_NEAR(r->body.moving.transform.rows[2].z, 1.0f, 1e-6f) << "along the car's travel";
    EXPECT_NEAR(r->body.moving.transform.rows[0].x, 1.0f, 1e-6f) << "up x travel";
    // The object moves: the effect rides on it.
    owner.transform.rows[3] = {200.0f, 5.0f, 0.0f, 1.0f};
    c->Update(0.01f);
    // The contact lay 1 unit along x from the object at 100. That offset is kept, so with the
    // object at 200 the effect is at 201.
    EXPECT_NEAR(emitters.GetRecord(c->contactEmitter)->body.moving.transform.rows[3].x, 201.0f, 1e-4f);
    const uint32_t handle = c->contactEmitter;
    owner.OnContact({101.0f, 5.0f, 0.0f, 1.0f}, {}, {}, {}, 9);
    EXPECT_EQ(c->contactEmitter, handle) << "a second contact does nothing";
}

TEST_F(Blinking, AStopOnContactLampStopsOnce)
{
    data.At(kInstanceAt)[B::kStopOnContactAt] = 1;
    B* c = Make();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(owner.AddComponent(c));
    // The lamp has to be running before the contact, or there would be nothing to stop.
    owner.ActivateComponent(0);
    c->Update(0.01f);
    EXPECT_EQ(owner.lightSourceCount, 1u);
    // No car answers to id 3: stopping does not depend on what touched the object.
    owner.OnContact({}, {}, {}, {}, 3);
    EXPECT_EQ(owner.activeComponents, 0u);
    EXPECT_EQ(owner.lightSourceCount, 0u);
    // The controller clears its own copy of the byte, which is what limits the stop to one
    // contact.
    EXPECT_EQ(c->contactStop, 0u);
}

TEST_F(Blinking, ItsRegisteredLampsReachTheFrameLightListPlacedOnTheObject)
{
    // The lamp definition is a point light: colour at 32, radius at 48, intensity at 56.
    const uint32_t descriptorAt = 2560;
    // The light's kind is not in the definition itself: the definition starts with a handle to a
    // descriptor, and the number at + 4 there decides it. Rewriting that one word later changes
    // the kind.
    data.Put(descriptorAt + 4, uint32_t(332732));
    data.Put(2048, data.Handle(descriptorAt));
    const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < 4; ++i)
        data.Put(2048 + 32 + 4 * i, colour[i]);
    data.Put(2048 + 48, 7.0f);
    data.Put(2048 + 56, 3.0f);
    lightsOn = true;
    B* c = Make();
    ASSERT_NE(c, nullptr);
    c->Update(0.01f);
    ASSERT_EQ(owner.lightSourceCount, 1u);

    // The visible list carries only ids, so the object must be found in the entity table and have
    // its kind set before its lights can be collected.
    GetEntityTable().entities[owner.id] = &owner;
    GetEntityTypeTable().Set(owner.id, WorldEntity::kKind);
    // A quarter turn about z: the lamp at (2, 1, 0) on the object lands at (99, 7, 0).
    owner.transform.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    // Row vectors: 2 x (0, 1, 0) + 1 x (-1, 0, 0) + (100, 5, 0) = (99, 7, 0). The first lamp, at
    // (0, 1, 0), lands at (99, 5, 0).
    owner.transform.rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    auto visible = std::make_unique<WorldVisibleList>();
    visible->count = 1;
    visible->pairs[0][0] = uint16_t(owner.id);
    auto lights = std::make_unique<StartedLightList>();
    DynamicLightList& list = lights->list;
    list.BeginView(kLightViewMirror, {0.0f, 0.0f, 0.0f, 1.0f});
    WorldModule::AddEntityLightSources(visible.get(), &list, kLightViewMirror);
    const LightList<PointLightRecord>& points = list.pointLists[kLightViewMirror];
    ASSERT_EQ(points.count, 2u);
    EXPECT_EQ(list.spotLists[kLightViewMirror].count, 0u);
    // The lights go into the view that was asked for and no other.
    EXPECT_EQ(list.pointLists[kLightViewMain].count, 0u);
    const PointLightRecord& second = points.records[1];
    EXPECT_FLOAT_EQ(second.position.x, 99.0f);
    EXPECT_FLOAT_EQ(second.position.y, 7.0f);
    EXPECT_FLOAT_EQ(second.position.z, 0.0f);
    // The colour times the intensity 3, the radius 7 as the attenuation.
    EXPECT_FLOAT_EQ(second.colour.y, 0.25f * 3.0f);
    EXPECT_FLOAT_EQ(second.colour.w, 7.0f);
    EXPECT_FLOAT_EQ(points.records[0].position.x, 99.0f);
    EXPECT_FLOAT_EQ(points.records[0].position.y, 5.0f);

    // A lamp whose definition is no light kind lights nothing; neither does a stopped lamp.
    data.Put(descriptorAt + 4, uint32_t(12345));
    list.Clear();
    WorldModule::AddEntityLightSources(visible.get(), &list, kLightViewMirror);
    EXPECT_EQ(points.count, 0u);
    // The kind is made valid again, so that the empty list after the stop comes from the stop
    // alone.
    data.Put(descriptorAt + 4, uint32_t(332732));
    c->Stop();
    WorldModule::AddEntityLightSources(visible.get(), &list, kLightViewMirror);
    EXPECT_EQ(points.count, 0u);
    list.EndView(kLightViewMirror);
    // The table is global and the object belongs to this fixture, so the entry must not outlive
    // the test.
    GetEntityTable().entities[owner.id] = nullptr;
}

// --- Target tracking ------------------------------------------------------------------------------

class Tracking : public EffectTest
{
protected:
    static constexpr uint32_t kInstanceAt = 0;
    using T = TargetTrackingEffectController;
    Tracking()
    {
        PutLocators();
        data.Put(kInstanceAt + T::kEffectIdsAt, uint32_t(0x51));
        data.Put(kInstanceAt + T::kEffectIdsAt + 4, uint32_t(0x52));
        data.Put(kInstanceAt + T::kLightAt, data.Handle(2048));
        data.Put(kInstanceAt + T::kAttachmentAt, data.Handle(2080));
        data.Put(kInstanceAt + T::kLocatorKeyAt, kLampKey);
        // The weapon is stored under the object's own id, which is how the controller finds the
        // one it follows.
        weapon = weapons.Add(uint16_t(4242));
        weapon->active = 1;
        // Right below the locator at (100, 6, 0), so the aim is exactly straight down.
        weapon->position = {100.0f, -100.0f, 0.0f, 1.0f};
        lightsOn = true;
    }
    T* Make() { return Keep(T::Create(heap, data.Ref(524135, kInstanceAt), &owner, &context)); }
    WeaponData* weapon = nullptr;
};

TEST_F(Tracking, AimsDownAtItsWeaponWithALightAndAChildInTheObjectsFrame)
{
    T* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 1);
    EXPECT_EQ(c->orientation.w, 1.0f);
    EXPECT_TRUE(c->Update(0.01f));
    ASSERT_EQ(owner.lightSourceCount, 1u);
    ASSERT_EQ(owner.childCount, 1u);
    ASSERT_NE(c->child, nullptr);
    ASSERT_NE(owner.lights, nullptr);
    // The object's light and the controller's child are the same instance: attaching hands the
    // light back to the controller, which can then turn it as the aim changes.
    EXPECT_EQ(&owner.lights->light, c->child);
    // Straight down from the locator at (0, 1, 0): rows b, a, d = (1, 0, 0), (0, 0, 1), (0, -1, 0),
    // the child's place on the object.
    const Matrix44& m = owner.lights->local;
    EXPECT_NEAR(m.rows[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[1].z, 1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[2].y, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].y, 1.0f, 1e-6f);
    // A quarter turn about x has the sine and cosine of 45 degrees as its x and w. The signs are
    // dropped because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(c->orientation.x), 0.70710677f, 1e-6f);
    EXPECT_NEAR(std::fabs(c->orientation.w), 0.70710677f, 1e-6f);
    WorldLocator place;
    DovResource::THandle definition;
    ASSERT_EQ(c->GetLightSources(&place, &definition, 1), 1u);
    EXPECT_EQ(place.rotation.x, c->orientation.x);
    EXPECT_EQ(place.position.y, 1.0f);
    EXPECT_EQ(definition.offset, 2048u);
    WorldLightPart part;
    ASSERT_EQ(c->GetLightParts(&part, 16), 1u);
    EXPECT_EQ(part.definition.offset, 2080u);
    // The light source, the attached part and the stored orientation agree, so both lights point
    // the same way.
    EXPECT_EQ(part.rotation.x, c->orientation.x);
    // The beam: an aimed emitter at the locator with the object's id.
    ASSERT_TRUE(emitters.IsEmitting(c->trackingEmitter));
    const EffectEmitterRecord* r = emitters.GetRecord(c->trackingEmitter);
    EXPECT_EQ(r->kind, kEmitterCone);
    EXPECT_EQ(r->body.cone.entityId, 4242u);
    EXPECT_EQ(r->body.cone.localPosition.x, 0.0f);
    EXPECT_EQ(r->body.cone.localPosition.y, 1.0f) << "the locator, in the object's frame";
    EXPECT_EQ(r->body.cone.localPosition.z, 0.0f);
    EXPECT_EQ(r->effect.offset, 0x52u);
}

// The effects bring an aimed emitter's start into the world through its entity's matrix: on an
// object turned and moved, the start given, taken through the object's matrix, is the locator's
// place in the world, and the direction runs from there to the weapon.
TEST_F(Tracking, TheBeamStartsAtTheLocatorOfATurnedObject)
{
    // Turned a quarter about y (x to -z), at (10, 20, 30); the locator at (0, 1, 0) then lies at
    // (10, 21, 30).
    owner.transform = Matrix44{{{0.0f, 0.0f, -1.0f, 0.0f},
                                {0.0f, 1.0f, 0.0f, 0.0f},
                                {1.0f, 0.0f, 0.0f, 0.0f},
                                {10.0f, 20.0f, 30.0f, 1.0f}}};
    // From the start at (10, 21, 30) this is (3, -4, 0), of length 5.
    weapon->position = {13.0f, 17.0f, 30.0f, 1.0f};
    T* c = Make();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Update(0.01f));
    ASSERT_TRUE(emitters.IsEmitting(c->trackingEmitter));
    const EffectEmitterRecord* r = emitters.GetRecord(c->trackingEmitter);
    const Vector4 p = r->body.cone.localPosition;
    const Matrix44& m = owner.transform;
    // The local start as a row vector through the object's matrix. For (0, 1, 0) that leaves row 1
    // plus row 3, which is (10, 21, 30).
    const float world[3] = {p.x * m.rows[0].x + p.y * m.rows[1].x + p.z * m.rows[2].x + m.rows[3].x,
                            p.x * m.rows[0].y + p.y * m.rows[1].y + p.z * m.rows[2].y + m.rows[3].y,
                            p.x * m.rows[0].z + p.y * m.rows[1].z + p.z * m.rows[2].z + m.rows[3].z};
    EXPECT_NEAR(world[0], 10.0f, 1e-5f);
    EXPECT_NEAR(world[1], 21.0f, 1e-5f);
    EXPECT_NEAR(world[2], 30.0f, 1e-5f);
    // (3, -4, 0) from the start, as a unit vector.
    EXPECT_NEAR(r->body.cone.direction.x, 0.6f, 1e-5f);
    EXPECT_NEAR(r->body.cone.direction.y, -0.8f, 1e-5f);
    EXPECT_NEAR(r->body.cone.direction.z, 0.0f, 1e-5f);
    // A later frame moves the live emitter's start with the object.
    owner.transform.rows[3] = {-5.0f, 20.0f, 30.0f, 1.0f};
    // Object and weapon both move by -15 along x. The start is kept in the object's frame and the
    // direction depends on the difference, so neither may change.
    weapon->position = {-2.0f, 17.0f, 30.0f, 1.0f};
    ASSERT_TRUE(c->Update(0.01f));
    const Vector4 q = emitters.GetRecord(c->trackingEmitter)->body.cone.localPosition;
    EXPECT_NEAR(q.x, p.x, 1e-5f);
    EXPECT_NEAR(q.y, p.y, 1e-5f);
    EXPECT_NEAR(q.z, p.z, 1e-5f);
    EXPECT_NEAR(emitters.GetRecord(c->trackingEmitter)->body.cone.direction.x, 0.6f, 1e-5f);
}

TEST_F(Tracking, TheBeamNeverPointsUpAndShinesOnlyWhileTheLightsAreOn)
{
    // Above the locator: the straight line to it would be (100, 44, 0), pointing up.
    weapon->position = {200.0f, 50.0f, 0.0f, 1.0f};
    T* c = Make();
    ASSERT_NE(c, nullptr);
    c->Update(0.01f);
    ASSERT_TRUE(emitters.IsEmitting(c->trackingEmitter));
    const Vector4 d = emitters.GetRecord(c->trackingEmitter)->body.cone.direction;
    // Putting -0.5 into the unit vector (0.92, 0.40, 0) and normalising again would give only
    // about -0.48. The sideways part has to shrink to fit instead, to about 0.87 when y is -0.5.
    EXPECT_LE(d.y, -0.5f);
    EXPECT_GT(d.x, 0.0f) << "still toward the weapon";
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
    lightsOn = false;
    // Taken before the update, which may drop the controller's own handle while the emitter's
    // state still has to be checked.
    const uint32_t handle = c->trackingEmitter;
    c->Update(0.01f);
    EXPECT_FALSE(emitters.IsEmitting(handle));
    // Not the drawn sub-step: nothing is done and false answered.
    drawn = false;
    // The lights are on again, so only the sub-step can be the reason that no beam appears.
    lightsOn = true;
    EXPECT_FALSE(c->Update(0.01f));
    EXPECT_FALSE(emitters.IsEmitting(c->trackingEmitter));
}

TEST_F(Tracking, AGoneWeaponTakesTheLightTheChildAndTheBeamAway)
{
    T* c = Make();
    ASSERT_NE(c, nullptr);
    c->Update(0.01f);
    const uint32_t handle = c->trackingEmitter;
    ASSERT_TRUE(emitters.IsEmitting(handle));
    weapon->active = 0;
    // The weapon is still in the table but inactive, which counts as gone. The update still
    // answers true, because it did its work.
    EXPECT_TRUE(c->Update(0.01f));
    EXPECT_EQ(owner.lightSourceCount, 0u);
    EXPECT_EQ(owner.childCount, 0u);
    EXPECT_EQ(owner.lights, nullptr);
    EXPECT_EQ(c->child, nullptr);
    EXPECT_FALSE(emitters.IsEmitting(handle));
    // Now the table has no entry at all, and everything has already been given back. The next
    // update and both stops must cope with having nothing to release.
    weapons.Clear();
    EXPECT_TRUE(c->Update(0.01f));
    c->Stop();
    c->Stop();
}

// --- The object's lists ---------------------------------------------------------------------------

class Lights final : public WorldObjectLights
{
public:
    // The object's list works on addresses alone, so these stubs only have to be distinct objects.
    uint32_t GetLightSources(WorldLocator*, DovResource::THandle*, uint32_t) override { return 0; }
    uint32_t GetLightParts(WorldLightPart*, uint32_t) override { return 0; }
    void SetLightPart(uint32_t, LightInstance*) override {}
};

TEST(WorldObjectLists, AnObjectListsAtMostEightLightSourcesEachOnce)
{
    WorldEntity object;
    object.Initialise(77);
    Lights lights[9];
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(object.AddLightSource(&lights[i]));
    EXPECT_FALSE(object.AddLightSource(&lights[8]));
    // The list is full at this point, yet a source already in it is answered with true: the search
    // for a duplicate comes before the check for room.
    EXPECT_TRUE(object.AddLightSource(&lights[3])) << "listed once";
    EXPECT_EQ(object.lightSourceCount, 8u);
    object.RemoveLightSource(&lights[2]);
    EXPECT_EQ(object.lightSourceCount, 7u);
    EXPECT_EQ(object.lightSources[2], &lights[3]) << "the gap closes";
    // After the shift the freed last place is cleared, so no stale pointer stays behind the count.
    EXPECT_EQ(object.lightSources[7], nullptr);
    // This one was refused earlier and never listed, so removing it must leave the count alone.
    object.RemoveLightSource(&lights[8]);
    EXPECT_EQ(object.lightSourceCount, 7u);
    // A place is free again, so null is turned down for itself and not for lack of room.
    EXPECT_FALSE(object.AddLightSource(nullptr));
}

TEST(WorldObjectLists, KeyedRecordsAreTheObjectDataAtTwentyWhenTheDataHoldsThem)
{
    DataBlock data(64);
    WorldEntity object;
    object.Initialise(1);
    EXPECT_EQ(object.GetKeyedRecords(), nullptr) << "no data";
    object.definition = data.Handle(0);
    EXPECT_EQ(object.GetKeyedRecords(), reinterpret_cast<const KeyedRecordList*>(data.At(20)));
    // 40 + 20 = 60 leaves 4 bytes of the 64, too few for the list.
    object.definition = data.Handle(40);
    EXPECT_EQ(object.GetKeyedRecords(), nullptr) << "the list would leave the block";
}
TEST(WorldObjectLists, GetTransformFirstSetsTheHeaderWordToWordTwoOfTheInstanceData)
{
    DataBlock data(64);
    const uint32_t words[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
    std::memcpy(data.At(16), words, sizeof words);
    WorldEntity object;
    object.Initialise(1);
    object.transform.rows[3] = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    // A leftover value, so that the zero below has to be written by the call.
    object.transformHeader = 0xDEADu;
    EXPECT_EQ(object.GetTransform().rows[3].y, 2.0f);
    EXPECT_EQ(object.transformHeader, 0u) << "no instance data: no word to take";

    // Word 2 of data that starts at 16 lies at 16 + 8 = 24, the address the later change is
    // written to.
    object.definition = data.Handle(16);
    // The call returns the object's own matrix, not a copy.
    EXPECT_EQ(&object.GetTransform(), &object.transform);
    EXPECT_EQ(object.transformHeader, 0x33333333u) << "word 2 of the object's own data";
    // Each call takes the word again: a change in the data shows at the next call.
    const uint32_t changed = 0x55555555u;
    std::memcpy(data.At(24), &changed, sizeof changed);
    object.GetTransform();
    EXPECT_EQ(object.transformHeader, 0x55555555u);
    // Here word 2 would lie at 68, outside the 64 bytes, so the header falls back to 0 instead of
    // keeping the last word read.
    object.definition = data.Handle(60);
    object.GetTransform();
    EXPECT_EQ(object.transformHeader, 0u) << "word 2 would leave the block";
}
} // namespace world_effect_controllers_test
