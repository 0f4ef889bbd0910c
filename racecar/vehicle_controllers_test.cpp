/*
 * These tests drive a car's lamp, damage and moving-part controllers with hand-built records and
 * check what they leave in emitters, poses, cursors and the sound inbox. LowData supplies records
 * with real 32-bit addresses, the fixture wires a car record, a heap and a faked game into the
 * controller services, and each test then creates a controller and steps Update with chosen times.
 * Derived fixtures add a running simulation clock for the hinges and a world slot for the part
 * animators. The services and the module directory are global, so whatever a test puts there must
 * be taken out before the objects behind it die.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "effects/effect_emitter_table.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "player/system_module.h"
#include "racecar/car_controllers.h"
#include "racecar/car_damage_controller.h"
#include "racecar/car_part_animators.h"
#include "racecar/car_part_players.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"
#include "racecar/vehicle_controller_types.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"

namespace vehicle_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// What the vehicle world and game logic answer, set per test.
struct FakeGame
{
    // The return value of the getVehicle service. Clearing it is how a test takes the car out of
    // the vehicle world between two updates, without touching the car record itself.
    bool present = true;
    VehicleControllerView vehicle;
    Vector4 competitorValue = {};
    bool listed = false;
    int32_t localCar = -1;
    bool hideDamage = false;
    // Two pairs of bounds in seconds: the first pair limits the rest between spark bursts (0.5 to
    // 1.0), the second pair limits the burst itself (0.1 to 0.2). The burst test picks its step
    // lengths from these numbers, so changing them means changing its steps too.
    float sparkIntervals[4] = {0.5f, 1.0f, 0.1f, 0.2f};
};
// Global because the service lambdas in SetUp capture nothing and need somewhere to read their
// answers from. It outlives a single test, which is why SetUp assigns a fresh FakeGame first.
FakeGame g_game;

// Loaded data in low memory: one resource entry whose MAIN block is the whole block, and a bump
// allocator over it, so every 32-bit address in the records is a real one.
class LowData
{
public:
    LowData() : m_low(256 * 1024)
    {
        // The entry lives at the start of the block itself, so handles that point at it also hold
        // a low address. It is part of m_low's memory and is never deleted on its own.
        m_entry = new (m_low.Base()) ResourceEntry{};
        // Allocation begins after the 256 bytes kept for the entry. ResourceEntry has to fit in
        // them, because Make zeroes what it hands out and would otherwise wipe the entry.
        m_used = 256;
        m_entry->data[MAIN] = m_low.Address(m_used);
        // The size covers the whole rest of the block, including bytes not handed out yet, so
        // records made later still count as inside MAIN. The test of out-of-range zones shrinks
        // this value on purpose.
        m_entry->size[MAIN] = uint32_t(m_low.Size() - m_used);
        m_main = m_used;
    }
    // Takes a size in bytes, not in elements, and returns zeroed memory on a 16-byte boundary; no
    // constructor runs and nothing is given back before the whole block goes. With 356 bytes used,
    // the next record starts at 368. Tests rely on the zeroes: a field they don't write reads as 0
    // or null.
    template <class T = uint8_t> T* Make(size_t bytes)
    {
        m_used = (m_used + 15) & ~size_t(15);
        std::memset(m_low.Base() + m_used, 0, bytes);
        auto* p = reinterpret_cast<T*>(m_low.Base() + m_used);
        m_used += bytes;
        return p;
    }
    // The offset counts from the start of MAIN, not from the start of the block, so the first
    // pointer Make returns becomes offset 0 although it lies 256 bytes in. The pointer has to come
    // from this same LowData.
    DovResource::THandle HandleTo(const void* p) const
    {
        DovResource::THandle h;
        h.entry = m_entry;
        h.offset = uint32_t(static_cast<const uint8_t*>(p) - (m_low.Base() + m_main));
        return h;
    }
    // Cutting the pointer to 32 bits loses nothing only for memory inside the low block. The
    // address of an ordinary local or heap object must not go through here.
    static uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

private:
    loader_test::LowBlock m_low;
    ResourceEntry* m_entry = nullptr;
    size_t m_used = 0;
    // Where MAIN starts, fixed by the constructor while m_used moves on. HandleTo subtracts it, so
    // handles made early and late share one origin.
    size_t m_main = 0;
};

// Copies bytes instead of storing through a cast pointer, so a field offset needs no alignment and
// the byte buffer is not read as another type.
void PutWord(uint8_t* p, uint32_t at, uint32_t v)
{
    std::memcpy(p + at, &v, sizeof v);
}
void PutFloat(uint8_t* p, uint32_t at, float v)
{
    std::memcpy(p + at, &v, sizeof v);
}

// The base fixture: one race car record with a model, standing in a faked vehicle world. Tests
// change g_game, the car's fields or the bytes behind the data pointers between updates, and the
// controllers meet the new values on their next step.
class VehicleControllersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_game = FakeGame();
        GetEntityTable().Reset();
        // The heap must be ready before the registry is given it below and before a test creates a
        // controller from it.
        ASSERT_TRUE(heap.Init(heapBlock.get(), kHeapBytes));
        renderInterface = std::make_unique<RenderInterfaceState>();
        VehicleControllerServices& s = GetVehicleControllerServices();
        s = VehicleControllerServices();
        // The view is filled even when the answer is false, so a controller that ignored the
        // return value would still see plausible data and fail the tests that clear the present
        // flag.
        s.getVehicle = [](uint16_t, VehicleControllerView& out)
        {
            out = g_game.vehicle;
            return g_game.present;
        };
        s.getCompetitorValue = [](uint32_t) { return g_game.competitorValue; };
        s.isCompetitorListedForLocalPlayer = [](uint32_t) { return g_game.listed; };
        s.getLocalPlayerRaceCarIndex = [] { return g_game.localCar; };
        s.isPhotoModeHidingDamage = [] { return g_game.hideDamage; };
        s.getSparkIntervals = []() -> const float* { return g_game.sparkIntervals; };
        // The services get the addresses of the fixture's flags, not their values, so a test can
        // flip paused or night later and the controllers follow. The same addresses are the reason
        // TearDown has to reset the services.
        s.clockPaused = &paused;
        s.night = &night;
        s.renderInterface = renderInterface.get();

        module = std::make_unique<RaceCarModule>();
        module->Construct();
        // The record belongs to the module; car is only a borrowed pointer to entry 0. Part sounds
        // depend on that index, since the local car is named by its race car index.
        car = module->GetCarRecord(0);
        registry.Init(&heap, 0);
        car->SetControllerRegistry(&registry);
        car->model = data.HandleTo(BuildModel());
        car->hasModel = 1;
        car->SetActive();
        // No rotation and a position of (10, 0, 20): a body locator at (x, y, z) ends up at (10 +
        // x, y, 20 + z) in the world, which is where the expected positions in the lamp tests come
        // from.
        car->worldMatrix.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        car->worldMatrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        car->worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        car->worldMatrix.rows[3] = {10.0f, 0.0f, 20.0f, 1.0f};
    }
    void TearDown() override
    {
        // Controllers leave the car while the services, the emitter table and the heap still
        // exist. Only then are the services reset, because they hold pointers to members of this
        // fixture that are about to be destroyed.
        car->RemoveAllControllers();
        GetVehicleControllerServices() = VehicleControllerServices();
    }

    // A model with three locator lists (key 100: one locator at x = 0.5; key 200: two locators;
    // key 300: a locator on part id 77) and a part table of two parts (ids 77 and 88).
    uint8_t* BuildModel()
    {
        uint8_t* model = data.Make(64);
        // One array serves all three lists: element 0 belongs to key 100, elements 1 and 2 to key
        // 200, element 3 to key 300. Because they lie next to each other, a list whose count is
        // raised later still reads valid placements.
        placements = data.Make<KeyedPlacement>(sizeof(KeyedPlacement) * 4);
        for (uint32_t i = 0; i < 4; ++i)
        {
            placements[i] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
        }
        placements[0].position[0] = 0.5f;
        placements[0].position[1] = 1.0f;
        placements[0].position[2] = 2.0f;
        placements[1].position[0] = 1.0f;
        placements[2].position[0] = -1.0f;
        placements[3].position[1] = 3.0f;
        auto* partIds = data.Make<uint32_t>(sizeof(uint32_t));
        partIds[0] = 77;
        auto* records = data.Make<KeyedRecord>(sizeof(KeyedRecord) * 3);
        // Each record gives a locator count, the first placement and the part ids, where null puts
        // the locators on the body. Record i goes with keys[i], so the two arrays must keep the
        // same order.
        records[0] = {1, &placements[0], nullptr};
        records[1] = {2, &placements[1], nullptr};
        records[2] = {1, &placements[3], partIds};
        auto* keys = data.Make<uint32_t>(sizeof(uint32_t) * 3);
        keys[0] = 100;
        keys[1] = 200;
        keys[2] = 300;
        KeyedRecordList list = {3, keys, records};
        std::memcpy(model + kModelKeyedRecordsAt, &list, sizeof list);

        tableIds = data.Make<uint32_t>(sizeof(uint32_t) * 2);
        tableIds[0] = 77;
        tableIds[1] = 88;
        // Part 0 gets the pivot (0, 1, 0) and the remaining bytes stay zero. The pivot shows up in
        // later numbers: it lowers the part-mounted lamp by 1 and turns the bumper's hinge arm
        // into (1, -1, 0).
        pivots = data.Make(64);
        PutFloat(pivots, 0, 0.0f);
        PutFloat(pivots, 4, 1.0f);
        bones = data.Make<int32_t>(sizeof(int32_t) * 2);
        // Part 0 is tied to bone 0, while -1 means part 1 has no bone. The pose test uses the
        // difference: only the first matrix may change.
        bones[0] = 0;
        bones[1] = -1;
        table = data.Make<CarPartTable>(sizeof(CarPartTable));
        table->partIds = tableIds;
        table->count = 2;
        table->pivots = pivots;
        table->boneIndices = bones;
        PutWord(model, kModelPartFlagAt, 1);
        // The model stores the table's address as a 32-bit word, whereas the fixture keeps
        // ordinary pointers to the table, its ids and its pivots so that tests can edit them after
        // the model is built.
        PutWord(model, kModelPartTableAt, LowData::Address(table));
        return model;
    }

    // A lamp-emitter definition for the locator list of `key`.
    uint8_t* EmitterDefinition(uint32_t key, uint32_t condition, uint32_t timeClass, bool mirrored)
    {
        uint8_t* def = data.Make(64);
        PutWord(def, LampEmitterDefinition::kFirstEffectAt, 0x1234);
        PutWord(def, LampEmitterDefinition::kSecondEffectAt, 8);
        // The condition is a bit number in the lamp state mask, not a mask: 10 is the bit that
        // flagD raises, 12 comes from the drive state, and low numbers such as 4 or 5 come from
        // the car's lamp flags.
        PutWord(def, LampEmitterDefinition::kConditionAt, condition);
        PutWord(def, LampEmitterDefinition::kLocatorKeyAt, key);
        // Class 0 lights by day and night, 1 by day only, 2 by night only, and 3 at neither time.
        PutWord(def, LampEmitterDefinition::kTimeClassAt, timeClass);
        def[LampEmitterDefinition::kMirroredAt] = mirrored ? 1 : 0;
        return def;
    }

    // Builds the instance block for a lamp controller: a table of 32-bit definition addresses, its
    // count and the start flag. With start at 0 the car still takes the controller, but
    // AddController returns false. The fields this helper doesn't fill stay zero, so the instance
    // has no light definitions until a test adds them.
    ControllerInstanceRef LightInstance(std::initializer_list<uint8_t*> definitions, uint8_t start = 1)
    {
        uint8_t* instance = data.Make(96);
        auto* table = data.Make<uint32_t>(sizeof(uint32_t) * definitions.size());
        uint32_t n = 0;
        for (uint8_t* d : definitions)
            table[n++] = LowData::Address(d);
        PutWord(instance, VehicleLightInstance::kEmitterDefinitionsAt, LowData::Address(table));
        PutWord(instance, VehicleLightInstance::kEmitterDefinitionCountAt, n);
        instance[VehicleLightInstance::kStartFlagAt] = start;
        ControllerInstanceRef ref;
        ref.instance = data.HandleTo(instance);
        ref.typeId = VehicleLightController::kTypeId;
        ref.controllerId = 5;
        return ref;
    }

    // Creates the controller straight from its factory, without a registry. The caller then either
    // hands it to the car or ends it with an explicit destructor call followed by heap.Free, since
    // the memory comes from the fixture's heap and not from new.
    VehicleLightController* MakeLight(const ControllerInstanceRef& ref)
    {
        return static_cast<VehicleLightController*>(VehicleLightController::Create(heap, ref, car));
    }

    EffectEmitterTable& Emitters() { return renderInterface->emitters; }
    const EffectEmitterRecord* Record(uint32_t handle) { return Emitters().GetRecord(handle); }
    // A stricter question than the table's IsEmitting: a lamp that has been switched off can keep
    // a live record whose emitting bit is clear. Tests ask both to tell a lamp that merely stopped
    // from one that ended. A handle without a record counts as not spawning.
    bool Spawning(uint32_t handle)
    {
        const EffectEmitterRecord* r = Record(handle);
        return r != nullptr && (r->state & kEmitterEmitting) != 0;
    }

    static constexpr uint32_t kHeapBytes = 256 * 1024;
    // Declared ahead of the heap and everything built on it, because members are destroyed in
    // reverse order and this memory has to go last among them.
    std::unique_ptr<uint8_t[]> heapBlock{new uint8_t[kHeapBytes]};
    MemoryHeap heap;
    ControllerTypeRegistry registry;
    LowData data;
    std::unique_ptr<RenderInterfaceState> renderInterface;
    std::unique_ptr<RaceCarModule> module;
    RaceCarRecord* car = nullptr;
    KeyedPlacement* placements = nullptr;
    uint32_t* tableIds = nullptr;
    uint8_t* pivots = nullptr;
    int32_t* bones = nullptr;
    CarPartTable* table = nullptr;
    // True is the state in which controllers do their work: with the clock running, lamps skip the
    // step and part animators only save up its time. A test that wants an unfinished frame sets it
    // to false.
    bool paused = true;
    bool night = false;
};

// --- Registry -----------------------------------------------------------------------------------

TEST_F(VehicleControllersTest, TheVehicleRegistryHoldsTheSixTypesInOrder)
{
    // A local registry that hides the fixture's member of the same name, so building and releasing
    // the types here leaves the car's own registry alone.
    ControllerTypeRegistry registry;
    ASSERT_TRUE(VehicleControllerTypes::Build(registry, &heap));
    const uint32_t expected[6] = {272088, 354112, 283164, 283165, 283177, 283231};
    ASSERT_EQ(registry.GetCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(registry.GetType(i)->typeId, expected[i]) << i;
        // Two alignments are at stake: the type descriptors need 4 bytes, while the controllers
        // created from them further down need 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(registry.GetType(i)) % 4, 0u);
    }
    // A lamp reference makes a lamp controller; an unknown type makes nothing.
    EntityController* c =
        registry.CreateForVehicle(LightInstance({EmitterDefinition(100, 10, 0, false)}), car);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->typeId, 354112u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    // The controller goes back before the types do, so the registry that made it is still whole
    // when it is released.
    registry.Release(c);
    ControllerInstanceRef unknown;
    unknown.typeId = 1;
    EXPECT_EQ(registry.CreateForVehicle(unknown, car), nullptr);
    VehicleControllerTypes::Release(registry);
    EXPECT_EQ(registry.GetCount(), 0u);
    // Without a heap there is nothing to build the types from.
    EXPECT_FALSE(VehicleControllerTypes::Build(registry, nullptr));
}

// --- Lamp emitters ------------------------------------------------------------------------------

TEST_F(VehicleControllersTest, TheHandleCountIsTheLocatorSumDoubledWhenMirrored)
{
    VehicleLightController* c =
        MakeLight(LightInstance({EmitterDefinition(100, 10, 0, true), EmitterDefinition(200, 10, 0, false)}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetEmitterCount(), 4u); // 1 x 2 + 2
    // 0xFFF is the handle value for no emitter. Creating the controller only reserves the slots;
    // emitters appear at the first Update that finds a lamp's condition met.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(c->GetHandle(i), 0xFFFu);
    EXPECT_EQ(c->typeId, 354112u);
    EXPECT_EQ(c->startFlag, 1u);
    // The car counts the same lamps.
    car->AddController(c);
    EXPECT_EQ(car->GetLightWeight(), 4u);
    // Taking the lamp controller out takes its lamps with it.
    car->StopController(0);
    EntityController* removed = car->RemoveController(0);
    EXPECT_EQ(removed, c);
    EXPECT_EQ(car->GetLightWeight(), 0u);
    registry.Release(removed);
}

TEST_F(VehicleControllersTest, ALampControllerWithAFourthShapeLampIsTheCarsLightControllerUntilRemoved)
{
    // A lamp definition whose shape record's descriptor names the fourth lamp shape.
    auto* descriptor = data.Make<uint32_t>(16);
    // The lamp shape is found over two handles: the lamp definition leads to the shape record,
    // whose first bytes lead to this descriptor, whose second word names the shape. All three
    // records are needed for HasFourthShapeLamp to answer true.
    descriptor[1] = VehicleLightController::kFourthLampShape;
    uint8_t* shape = data.Make(64);
    const DovResource::THandle toDescriptor = data.HandleTo(descriptor);
    std::memcpy(shape, &toDescriptor, sizeof toDescriptor);
    uint8_t* lamp = data.Make(80);
    const DovResource::THandle toShape = data.HandleTo(shape);
    std::memcpy(lamp + LampLightDefinition::kShapeAt, &toShape, sizeof toShape);
    ControllerInstanceRef ref = LightInstance({EmitterDefinition(100, 10, 0, false)}, 0);
    // GetData gives a read-only view of the instance. The test casts that away to add the light
    // definition, and must do so before MakeLight, because the controller is checked for the shape
    // right after it is created.
    uint8_t* instance = const_cast<uint8_t*>(ref.instance.GetData());
    auto* lamps = data.Make<uint32_t>(4);
    lamps[0] = LowData::Address(lamp);
    PutWord(instance, VehicleLightInstance::kLightDefinitionsAt, LowData::Address(lamps));
    PutWord(instance, VehicleLightInstance::kLightDefinitionCountAt, 1);

    VehicleLightController* plain = MakeLight(LightInstance({EmitterDefinition(200, 10, 0, false)}, 0));
    VehicleLightController* fourth = MakeLight(ref);
    ASSERT_TRUE(fourth->HasFourthShapeLamp());
    EXPECT_FALSE(plain->HasFourthShapeLamp());
    // False here doesn't mean refused: the controller is in the car's list all the same. The
    // weight of 3 below proves it, one lamp from key 100 plus two from key 200.
    EXPECT_FALSE(car->AddController(fourth)); // its start flag is clear
    car->AddController(plain);
    EXPECT_EQ(car->GetLightController(), fourth);
    EXPECT_EQ(car->GetLightWeight(), 3u);
    // Taking it out leaves the car no pointer to it.
    EntityController* removed = car->RemoveController(0);
    EXPECT_EQ(removed, fourth);
    EXPECT_EQ(car->GetLightController(), nullptr);
    registry.Release(removed);
}

TEST_F(VehicleControllersTest, TheMirroredPassPlacesTheLampAcrossTheCentrePlane)
{
    VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(100, 10, 0, true)}));
    car->AddController(c);
    // flagD raises mask bit 10, the condition this definition was built with; without it neither
    // pass would create an emitter.
    g_game.vehicle.flagD = 1;
    c->Update(0.016f);
    ASSERT_TRUE(Emitters().IsEmitting(c->GetHandle(0)));
    ASSERT_TRUE(Emitters().IsEmitting(c->GetHandle(1)));
    const Vector4 first = Record(c->GetHandle(0))->body.moving.transform.rows[3];
    const Vector4 second = Record(c->GetHandle(1))->body.moving.transform.rows[3];
    // The car sits at (10, 0, 20) with no turn.
    EXPECT_FLOAT_EQ(first.x, 10.5f);
    EXPECT_FLOAT_EQ(second.x, 9.5f);
    EXPECT_FLOAT_EQ(first.y, 1.0f);
    EXPECT_FLOAT_EQ(second.y, 1.0f);
    EXPECT_FLOAT_EQ(first.z, 22.0f);
    EXPECT_FLOAT_EQ(second.z, 22.0f);
    EXPECT_FLOAT_EQ(Record(c->GetHandle(0))->body.moving.intensity, 1.0f);
}

TEST_F(VehicleControllersTest, TheMaskHasFlagDFirstFrameAndWreckBits)
{
    g_game.vehicle.flagD = 1;
    // The second argument is the mask of the frame before. A previous mask of 0 brings in bit 11,
    // the first-frame bit; passing the result back in drops it, which is why the next call expects
    // bit 10 alone.
    uint32_t m = VehicleLightController::ComputeStateMask(car, 0);
    EXPECT_EQ(m, (1u << 10) | (1u << 11));
    m = VehicleLightController::ComputeStateMask(car, m);
    EXPECT_EQ(m, 1u << 10);
    g_game.vehicle.driveState = 3;
    EXPECT_EQ(VehicleLightController::ComputeStateMask(car, m), (1u << 10) | (1u << 12));
    // Without an owner no game-logic or lamp-flag bit comes in.
    g_game.competitorValue = {0.0f, 0.0f, 1.0f, 0.0f};
    g_game.listed = true;
    module->GetCarRenderState(0)->lampFlags = 0x8001;
    EXPECT_EQ(VehicleLightController::ComputeStateMask(car, m), (1u << 10) | (1u << 12));
    car->owner = 3;
    EXPECT_EQ(VehicleLightController::ComputeStateMask(car, m),
              (1u << 10) | (1u << 12) | (1u << 13) | (1u << 16) | 0x8001u);
    // Only race cars get bits.
    car->type = 7;
    EXPECT_EQ(VehicleLightController::ComputeStateMask(car, m), 0u);
    // The type is put back so that teardown works on a race car again.
    car->type = RaceCarRecord::kEntityType;
}

TEST_F(VehicleControllersTest, TimeOfDayClassesGateTheLamps)
{
    // Each time class is tried by day and by night. The lamp's condition, bit 4, holds in all
    // eight cases, so the class alone decides whether it lights.
    struct Case
    {
        uint32_t timeClass;
        bool night;
        bool lit;
    } cases[] = {{0, false, true},  {0, true, true}, {1, false, true},  {1, true, false},
                 {2, false, false}, {2, true, true}, {3, false, false}, {3, true, false}};
    // Lamp flags reach the mask only for a car with an owner; without this line no case would
    // light.
    car->owner = 1;
    module->GetCarRenderState(0)->lampFlags = 1u << 4;
    for (const Case& k : cases)
    {
        // Clears the emitters of the case before, so a handle that is live in this round was made
        // in this round.
        Emitters().Reset();
        VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(100, 4, k.timeClass, false)}));
        night = k.night;
        c->Update(0.01f);
        EXPECT_EQ(Emitters().IsEmitting(c->GetHandle(0)), k.lit) << k.timeClass << " " << k.night;
        c->~VehicleLightController();
        heap.Free(c);
    }
}

TEST_F(VehicleControllersTest, ALampWhoseConditionGoesKeepsItsHandleOrEndsInTheStopSet)
{
    car->owner = 1;
    RaceCarRenderState& state = *module->GetCarRenderState(0);
    // Same locator, different conditions: bit 5 comes from the lamp flags and bit 12 from the
    // drive state, so each lamp can be switched off by itself.
    VehicleLightController* brake = MakeLight(LightInstance({EmitterDefinition(100, 5, 0, false)}));
    VehicleLightController* wreck = MakeLight(LightInstance({EmitterDefinition(100, 12, 0, false)}));
    car->AddController(brake);
    car->AddController(wreck);
    state.lampFlags = 1u << 5;
    g_game.vehicle.driveState = 1;
    car->UpdateControllers(0.01f);
    const uint32_t brakeHandle = brake->GetHandle(0), wreckHandle = wreck->GetHandle(0);
    ASSERT_TRUE(Spawning(brakeHandle));
    ASSERT_TRUE(Spawning(wreckHandle));

    // Bit 5 goes while bit 12 holds: the brake lamp only stops spawning.
    state.lampFlags = 0;
    // Bit 12 still stands in the mask, so the brake lamp takes the gentle way out: the handle and
    // the record stay and only spawning stops. That is what lets the next step relight the same
    // emitter.
    car->UpdateControllers(0.01f);
    EXPECT_EQ(brake->GetHandle(0), brakeHandle);
    EXPECT_TRUE(Emitters().IsEmitting(brakeHandle));
    EXPECT_FALSE(Spawning(brakeHandle));
    // Coming back while alive reuses the emitter.
    state.lampFlags = 1u << 5;
    car->UpdateControllers(0.01f);
    EXPECT_EQ(brake->GetHandle(0), brakeHandle);
    EXPECT_TRUE(Spawning(brakeHandle));

    // Bit 12 goes with none of 10 to 12 left: that lamp ends at once.
    g_game.vehicle.driveState = 0;
    // Now the mask holds bit 5 only. Bit 11 doesn't return, since the mask before was not 0, so
    // bits 10 to 12 are all clear and the lamp on bit 12 loses its record instead of just its
    // spawning.
    car->UpdateControllers(0.01f);
    EXPECT_FALSE(Emitters().IsEmitting(wreckHandle));
}

TEST_F(VehicleControllersTest, LeavingTheVehicleWorldSwitchesEveryLampOff)
{
    VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(200, 10, 0, false)}));
    car->AddController(c);
    g_game.vehicle.flagD = 1;
    car->UpdateControllers(0.01f);
    ASSERT_TRUE(Spawning(c->GetHandle(0)));
    ASSERT_TRUE(Spawning(c->GetHandle(1)));
    // Although no mask bit is left, the lamps here only stop spawning and keep their records,
    // unlike a lamp whose condition ends inside the world. Returning therefore picks up the same
    // handle again.
    g_game.present = false;
    car->UpdateControllers(0.01f);
    EXPECT_FALSE(Spawning(c->GetHandle(0)));
    EXPECT_FALSE(Spawning(c->GetHandle(1)));
    EXPECT_TRUE(Emitters().IsEmitting(c->GetHandle(0)));
    g_game.present = true;
    const uint32_t kept = c->GetHandle(0);
    car->UpdateControllers(0.01f);
    EXPECT_EQ(c->GetHandle(0), kept);
    EXPECT_TRUE(Spawning(kept));
}

TEST_F(VehicleControllersTest, OnlyTheDrawnSubStepLightsAndTrafficOwnersDoNothing)
{
    VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(100, 10, 0, false)}));
    g_game.vehicle.flagD = 1;
    // The controller was never given to the car, so the test calls Update itself and can check
    // each gate in turn: first the running clock, then an owner that isn't a race car. Only when
    // both are right does a handle appear.
    paused = false;
    c->Update(0.01f);
    EXPECT_EQ(c->GetHandle(0), 0xFFFu);
    paused = true;
    car->type = 7;
    c->Update(0.01f);
    EXPECT_EQ(c->GetHandle(0), 0xFFFu);
    car->type = RaceCarRecord::kEntityType;
    c->Update(0.01f);
    EXPECT_NE(c->GetHandle(0), 0xFFFu);
    // The flicker lamp takes the fade: none with the flicker idle (6 s in), full at its start.
    c->~VehicleLightController();
    heap.Free(c);
    car->owner = 1;
    module->GetCarRenderState(0)->lampFlags = 1u << 15;
    // At 2.5 s the flicker fade stands at one half, and that becomes the emitter's intensity. The
    // lamp is on bit 15, which the lamp flags supply to an owned car.
    module->GetCarRenderState(0)->flickerTime = 2.5f;
    c = MakeLight(LightInstance({EmitterDefinition(100, 15, 0, false)}));
    c->Update(0.01f);
    ASSERT_TRUE(Emitters().IsEmitting(c->GetHandle(0)));
    EXPECT_FLOAT_EQ(Record(c->GetHandle(0))->body.moving.intensity, 0.5f);
    c->~VehicleLightController();
    heap.Free(c);
}

TEST_F(VehicleControllersTest, ALocatorOnAPartFollowsThePartAndAnUnknownPartStaysOnTheBody)
{
    VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(300, 10, 0, false)}));
    g_game.vehicle.flagD = 1;
    // The pose has to be bound to the part table before a part id can be looked up in it; the
    // locator of key 300 names part 77, the table's entry 0.
    car->pose.Bind(table);
    car->pose.positions[0] = {0.0f, 0.0f, 5.0f, 0.0f};
    c->Update(0.01f);
    ASSERT_TRUE(Emitters().IsEmitting(c->GetHandle(0)));
    // Locator (0, 3, 0) on part 77, moved by (0, 0, 5) with its pivot at (0, 1, 0) and no turn.
    Vector4 p = Record(c->GetHandle(0))->body.moving.transform.rows[3];
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 25.0f);
    // With no part 77 left in the table the locator falls back to the body: (0, 3, 0) from the car
    // at (10, 0, 20) gives y = 3 and z = 20, without the pivot and without the part's 5 along z.
    tableIds[0] = 99;
    c->Update(0.01f);
    p = Record(c->GetHandle(0))->body.moving.transform.rows[3];
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 20.0f);
    c->~VehicleLightController();
    heap.Free(c);
}

TEST_F(VehicleControllersTest, AModelWithMoreLocatorsThanHandlesWritesNoFurther)
{
    VehicleLightController* c = MakeLight(LightInstance({EmitterDefinition(100, 10, 0, false)}));
    ASSERT_EQ(c->GetEmitterCount(), 1u);
    // The list grows after the controller was made.
    auto* list = reinterpret_cast<KeyedRecordList*>(car->model.GetData() + kModelKeyedRecordsAt);
    // The extra two locators read placements 1 and 2, which are valid memory, so reading would go
    // unnoticed. What is tested is the write side: the controller has room for one handle, fixed
    // when it was created.
    const_cast<KeyedRecord*>(list->Find(100))->itemCount = 3;
    g_game.vehicle.flagD = 1;
    c->Update(0.01f);
    // Counts the slots in use in the whole table instead of asking the controller, because an
    // emitter made for a locator beyond its handles would not show in GetHandle(0).
    uint32_t live = 0;
    for (uint32_t i = 0; i < EffectEmitterTable::kSlots; ++i)
        live += Emitters().IsSlotInUse(i) ? 1u : 0u;
    EXPECT_EQ(live, 1u);
    c->~VehicleLightController();
    heap.Free(c);
}

// --- Damage -------------------------------------------------------------------------------------

TEST(HingeChannelTest, EmptyAxesGetTheirSmallLimitsAndAThousandfoldGain)
{
    // An axis record without values must not divide by zero or leave a zero-width range: the gain
    // comes out at 1000 and the limits at plus and minus 0.001.
    uint8_t axis[24] = {};
    HingeChannel c;
    c.Init(axis);
    EXPECT_NEAR(c.driveGain, 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ(c.lower, -0.001f);
    EXPECT_FLOAT_EQ(c.upper, 0.001f);
    // In record order: stiffness, damping, the value behind the drive gain, one the test leaves at
    // 0, then the lower and upper limits. The gain is the reciprocal of the third value, so 4
    // gives 0.25.
    const float values[6] = {2.0f, 0.5f, 4.0f, 0.0f, -30.0f, 45.0f};
    std::memcpy(axis, values, sizeof values);
    c.Init(axis);
    EXPECT_FLOAT_EQ(c.stiffness, 2.0f);
    EXPECT_FLOAT_EQ(c.damping, 0.5f);
    EXPECT_NEAR(c.driveGain, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(c.lower, -30.0f);
    EXPECT_FLOAT_EQ(c.upper, 45.0f);
}

TEST(HingeChannelTest, TheStepSpringsDampsClampsAndStopsAtALimit)
{
    HingeChannel c;
    c.stiffness = 1.0f;
    c.damping = 0.5f;
    c.lower = -10.0f;
    c.upper = 10.0f;
    c.angle = 2.0f;
    c.velocity = 4.0f;
    HingeChannelStep(c, 0.5f);
    // v = 4 - 2 = 2; v = 2 - 1 = 1; a = 2 + 0.5.
    EXPECT_FLOAT_EQ(c.velocity, 1.0f);
    EXPECT_FLOAT_EQ(c.angle, 2.5f);
    // From 2.5 this speed carries the angle far past the upper limit of 10 in one second. The step
    // puts the angle on the limit and drops the velocity to 0, so the part doesn't keep pushing
    // against the stop.
    c.velocity = 100.0f;
    HingeChannelStep(c, 1.0f);
    EXPECT_FLOAT_EQ(c.angle, 10.0f);
    EXPECT_FLOAT_EQ(c.velocity, 0.0f);
    // Equal limits hold the angle with no velocity.
    HingeChannel fixed;
    fixed.lower = fixed.upper = 3.0f;
    fixed.angle = 3.0f;
    fixed.velocity = 5.0f;
    HingeChannelStep(fixed, 0.1f);
    EXPECT_FLOAT_EQ(fixed.angle, 3.0f);
    EXPECT_FLOAT_EQ(fixed.velocity, 0.0f);
}

// Adds a system module with a running clock to the base fixture, plus builders for zones, damage
// instances and animations. Derived from the base so the car, the heap and the faked game are
// shared.
class DamageControllerTest : public VehicleControllersTest
{
protected:
    // The system module's simulation clock runs, so the hinge step works as in a race.
    void SetUp() override
    {
        VehicleControllersTest::SetUp();
        system = std::make_unique<SystemModule>();
        system->simClock.Init(0.02f);
        system->simClock.running = 1;
        systemHandle = ModuleHandle(system.get());
        // The directory keeps the address of systemHandle, a member of this fixture. TearDown
        // clears the slot first, before the handle and the module behind it are destroyed.
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, nullptr);
        VehicleControllersTest::TearDown();
    }
    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;

    // A hinged zone on the part named "bumper" (part 0 of the model's table, pivot (0, 1, 0)),
    // hanging one metre out along x under gravity; each axis has its own spring and limits so a
    // record read for the wrong axis shows. Selector 0: the region damage weighs it.
    uint8_t* BumperZone()
    {
        uint8_t* zone = data.Make(256);
        const char name[] = "bumper";
        uint8_t* text = data.Make(16);
        std::memcpy(text, name, sizeof name);
        // The name is stored relative to its own field, as a signed distance from that field to
        // the text. The text is allocated right behind the 256-byte zone, so the word is 256 less
        // the field's offset.
        PutWord(zone, DamageZoneRecord::kNameAt, uint32_t(int32_t(text - (zone + DamageZoneRecord::kNameAt))));
        const struct
        {
            uint32_t at;
            float k, d, g, lower, upper;
        } axes[] = {
            {DamageZoneRecord::kXAxisAt, 0.25f, 0.5f, 4.0f, -2.0f, 3.0f},
            {DamageZoneRecord::kYAxisAt, 0.5f, 0.25f, 2.0f, -5.0f, 6.0f},
            {DamageZoneRecord::kZAxisAt, 0.0f, 0.0f, 1.0f, -40.0f, 40.0f},
        };
        for (const auto& a : axes)
        {
            PutFloat(zone, a.at + 0, a.k);
            PutFloat(zone, a.at + 4, a.d);
            // Stored as a plain value and inverted when the channel is set up: the y axis writes 2
            // here and the swing test expects a drive gain of 0.5. The word at 12 is left at zero.
            PutFloat(zone, a.at + 8, a.g);
            PutFloat(zone, a.at + 16, a.lower);
            PutFloat(zone, a.at + 20, a.upper);
        }
        PutFloat(zone, DamageZoneRecord::kSparkValuesAt + 12, 1.0f);
        PutFloat(zone, DamageZoneRecord::kForceScaleAt, 1.0f);
        PutFloat(zone, DamageZoneRecord::kAttachmentAt, 1.0f);
        PutWord(zone, DamageZoneRecord::kSelectorAt, 0);
        // Zones find their part by the checksum of the name, so part 0 trades its id 77 for that
        // of the six letters without the ending zero. Binding follows at once, so the pose works
        // on the table with this id.
        tableIds[0] = Crc32Raw(name, 6);
        car->pose.Bind(table);
        return zone;
    }
    // A damage instance with one smoke item on the list of key 100, and `zones` zone records.
    ControllerInstanceRef DamageInstance(uint8_t* zone = nullptr, const uint8_t* animation = nullptr)
    {
        uint8_t* instance = data.Make(64);
        uint8_t* item = data.Make(48);
        PutWord(item, SmokeItemRecord::kLocatorKeyAt, 100);
        PutWord(item, SmokeItemRecord::kFirstEffectAt, 0x4321);
        auto* items = data.Make<uint32_t>(4);
        items[0] = LowData::Address(item);
        PutWord(instance, CarDamageInstance::kSmokeItemsAt, LowData::Address(items));
        PutWord(instance, CarDamageInstance::kSmokeItemCountAt, 1);
        if (zone != nullptr)
        {
            auto* zones = data.Make<uint32_t>(4);
            zones[0] = LowData::Address(zone);
            PutWord(instance, CarDamageInstance::kZonesAt, LowData::Address(zones));
            PutWord(instance, CarDamageInstance::kZoneCountAt, 1);
        }
        if (animation != nullptr)
        {
            // The animation is embedded as a handle, not as an address like the item and zone
            // tables. Without an animation the handle's bytes stay zero.
            const DovResource::THandle h = data.HandleTo(animation);
            std::memcpy(instance + CarDamageInstance::kAnimationAt, &h, sizeof h);
        }
        instance[CarDamageInstance::kStartFlagAt] = 1;
        ControllerInstanceRef ref;
        ref.instance = data.HandleTo(instance);
        ref.typeId = CarDamageController::kTypeId;
        return ref;
    }

    // An animation set of `channels` clips, each of `keys` keys, 0.5 s a key, one channel whose
    // root moves 1 along x per key from key 0 (its reference key).
    uint8_t* Animation(uint16_t channels, uint32_t keys)
    {
        auto* list = data.Make<AnimationList>(sizeof(AnimationList));
        auto* table = data.Make<Ptr32<AnimationClip>>(sizeof(Ptr32<AnimationClip>) * channels);
        list->clipCount = channels;
        list->clips = table;
        for (uint32_t c = 0; c < channels; ++c)
        {
            // The header is filled in a temporary first because GetTotalBytes works out the
            // allocation from its counts. Two keys a second and five keys give a length of (5 - 1)
            // / 2 = 2 s, the length most of the tests' expected times are built on.
            AnimationClip shape{};
            shape.keyCount = keys;
            shape.channelCount = 1;
            shape.keyStride = 4;
            shape.keysPerSecond = 2.0f;
            auto* clip = data.Make<AnimationClip>(size_t(shape.GetTotalBytes()));
            *clip = shape;
            // Has to come after the header was copied in, since that assignment overwrites the
            // whole clip. Only from here on can the block pointers used in the lines below be
            // followed.
            clip->LayOutBlocks();
            auto* root = const_cast<AnimationFloat4*>(clip->rootTranslations.Get());
            auto* keyWords = const_cast<uint8_t*>(clip->keys.Get());
            for (uint32_t k = 0; k < keys; ++k)
            {
                root[k] = {{float(k), 0.0f, 0.0f, 0.0f}};
                // The same rotation word goes into each key, so two keys differ in nothing but the
                // root's x. A sampled x of 3 therefore says directly that key 3 was read.
                const uint32_t identity = 0xDFF7FDFFu;
                std::memcpy(keyWords + 4 * k, &identity, 4);
            }
            const_cast<AnimationFloat4*>(clip->channelWeights.Get())[0] = {{1.0f, 1.0f, 1.0f, 1.0f}};
            const_cast<int8_t*>(clip->translationSlots.Get())[0] = AnimationClip::kNoTranslationSlot;
            table[c] = clip;
        }
        return reinterpret_cast<uint8_t*>(list);
    }

    // Creates and starts the controller without handing it to the car, so every test ends it
    // through Free. A failed creation is passed on as null and is not started.
    CarDamageController* Make(const ControllerInstanceRef& ref)
    {
        auto* c = static_cast<CarDamageController*>(CarDamageController::Create(heap, ref, car));
        if (c != nullptr)
            c->Start();
        return c;
    }
    void Free(CarDamageController* c)
    {
        c->~CarDamageController();
        heap.Free(c);
    }
};

TEST_F(DamageControllerTest, AWreckedCarLosesItsSmokeWhenFastAndRegainsItWhenStopped)
{
    car->vehicleWorldSlot = 0;
    car->vulnerableToWrecking = 1;
    g_game.vehicle.driveState = 2;
    CarDamageController* c = Make(DamageInstance());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetSmokeEmitterCount(), 1u);
    // Standing: the target is 1, rising 0.4 a second.
    for (int i = 0; i < 10; ++i)
        c->Update(0.25f);
    EXPECT_NEAR(c->GetSmokeIntensity(), 1.0f, 1e-5f);
    ASSERT_TRUE(Spawning(c->GetSmokeEmitter(0)));
    // Faster than 3 m/s: gone within a quarter second.
    car->velocity = {4.0f, 0.0f, 0.0f, 0.0f};
    c->Update(0.25f);
    EXPECT_FLOAT_EQ(c->GetSmokeIntensity(), 0.0f);
    EXPECT_FALSE(Spawning(c->GetSmokeEmitter(0)));
    // Stopped again: 2.5 s back to full.
    car->velocity = {};
    // Nine steps of 0.1 stop at about 0.9, still short of full; the tenth below completes it.
    // Fading is much faster than rising: the single step at 4 m/s took the whole intensity away.
    for (int i = 0; i < 9; ++i)
        c->Update(0.25f);
    EXPECT_LT(c->GetSmokeIntensity(), 1.0f);
    c->Update(0.25f);
    EXPECT_NEAR(c->GetSmokeIntensity(), 1.0f, 1e-5f);
    Free(c);
}

TEST_F(DamageControllerTest, ADamagedCarThatIsNotWreckedSmokesFullyAtAnySpeed)
{
    car->vehicleWorldSlot = 0;
    // Just over the damage level of 0.9, and full intensity comes on the first update without the
    // slow rise of a wrecked car. Exactly 0.9, tried below, is not enough.
    car->damageLevel = {0.91f, 0.0f, 0.0f, 0.0f};
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f};
    CarDamageController* c = Make(DamageInstance());
    c->Update(0.02f);
    ASSERT_TRUE(Spawning(c->GetSmokeEmitter(0)));
    EXPECT_FLOAT_EQ(Record(c->GetSmokeEmitter(0))->body.moving.intensity, 1.0f);
    // Below the damage level there is nothing to smoke.
    car->damageLevel = {0.9f, 0.0f, 0.0f, 0.0f};
    c->Update(0.02f);
    EXPECT_FALSE(Spawning(c->GetSmokeEmitter(0)));
    // Leaving the vehicle world ends the emitter at once.
    car->damageLevel = {1.0f, 0.0f, 0.0f, 0.0f};
    c->Update(0.02f);
    const uint32_t h = c->GetSmokeEmitter(0);
    ASSERT_TRUE(Spawning(h));
    g_game.present = false;
    // Update reports false and the record itself is gone. Falling below the damage level, by
    // contrast, is only checked to stop the spawning.
    EXPECT_FALSE(c->Update(0.02f));
    EXPECT_FALSE(Emitters().IsEmitting(h));
    Free(c);
}

TEST_F(DamageControllerTest, ALiveSmokeEmitterFollowsTheCarsGroundAndPaint)
{
    car->vehicleWorldSlot = 0;
    car->damageLevel = {1.0f, 0.0f, 0.0f, 0.0f};
    CarDamageController* c = Make(DamageInstance());
    c->Update(0.02f);
    const uint32_t h = c->GetSmokeEmitter(0);
    ASSERT_TRUE(Spawning(h));
    // The emitter is live: the next update feeds it the car's values as they are now.
    car->groundPlane = {0.0f, 1.0f, 0.0f, -2.5f};
    car->paint[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    c->Update(0.02f);
    // The same handle proves that the running emitter was fed and not replaced. The ground plane
    // arrives in the first vehicle parameter and the first paint colour in the second.
    ASSERT_EQ(c->GetSmokeEmitter(0), h);
    const EffectEmitterRecord* rec = Record(h);
    EXPECT_EQ(rec->body.moving.vehicleParams[0].y, 1.0f);
    EXPECT_EQ(rec->body.moving.vehicleParams[0].w, -2.5f);
    EXPECT_EQ(rec->body.moving.vehicleParams[1].x, 0.25f);
    EXPECT_EQ(rec->body.moving.vehicleParams[1].z, 0.75f);
    EXPECT_FLOAT_EQ(rec->body.moving.intensity, 1.0f);
    Free(c);
}

TEST_F(DamageControllerTest, TwoChannelsSampleAtTheDeformationValuesOthersAtTheRegionDamage)
{
    car->vehicleWorldSlot = 0;
    g_game.vehicle.damageRegion = {0.25f, 0.0f, 0.0f, 0.0f};
    g_game.vehicle.deformationA = 0.5f;
    g_game.vehicle.deformationB = 1.0f;
    struct Case
    {
        // Traced on the 2 s clip: two channels take A and B, 0.5 x 2 = 1 and 1.0 x 2 = 2. With one
        // or three channels each cursor takes the region damage, 0.25 x 2 = 0.5. Unused entries
        // are 0 and not compared.
        uint16_t channels;
        float expected[3];
    } cases[] = {{2, {1.0f, 2.0f, 0.0f}}, {1, {0.5f, 0.0f, 0.0f}}, {3, {0.5f, 0.5f, 0.5f}}};
    for (const Case& k : cases)
    {
        // Five keys of 0.5 s: a length of 2 s.
        CarDamageController* c = Make(DamageInstance(nullptr, Animation(k.channels, 5)));
        ASSERT_EQ(c->GetChannelCount(), k.channels);
        EXPECT_TRUE(c->Update(0.02f));
        for (uint32_t i = 0; i < k.channels; ++i)
            EXPECT_FLOAT_EQ(c->GetCursors()[i].time, k.expected[i]) << k.channels << " " << i;
        // Photo mode without damage shows the car at rest.
        g_game.hideDamage = true;
        c->Update(0.02f);
        for (uint32_t i = 0; i < k.channels; ++i)
            EXPECT_FLOAT_EQ(c->GetCursors()[i].time, 0.0f);
        g_game.hideDamage = false;
        Free(c);
    }
}

TEST_F(DamageControllerTest, AHingedPartSwingsOnlyWithDamageWeight)
{
    car->vehicleWorldSlot = 0;
    uint8_t* zone = BumperZone();
    CarDamageController* c = Make(DamageInstance(zone));
    ASSERT_EQ(c->GetZoneCount(), 1u);
    EXPECT_EQ(c->GetZone(0).nameHash, tableIds[0]);
    // Each axis from its own record: x at 64, y at 128, z at 96.
    const CarDamageController::Zone& z = c->GetZone(0);
    EXPECT_FLOAT_EQ(z.axes[0].upper, 3.0f);
    EXPECT_FLOAT_EQ(z.axes[1].upper, 6.0f);
    EXPECT_FLOAT_EQ(z.axes[1].stiffness, 0.5f);
    EXPECT_FLOAT_EQ(z.axes[1].driveGain, 0.5f);
    EXPECT_FLOAT_EQ(z.axes[2].upper, 40.0f);
    EXPECT_FLOAT_EQ(z.axes[2].lower, -40.0f);

    // The arm (1, -1, 0) under gravity turns the part about z only: the z channel swings down
    // while x and y stay at rest. With no region damage the part's pose stays at rest.
    g_game.vehicle.damageRegion = {0.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 identity = {0.0f, 0.0f, 0.0f, 1.0f};
    // Each frame of 0.1 s adds 0.1 x -9.81 to the velocity after the angle moved: the angle runs
    // 0, -0.0981, -0.2943, -0.5886, -0.981.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(c->Update(0.1f));
    // The hinge swings although the region damage is 0; damage only weighs how much of the angle
    // reaches the pose. That is why the orientation below is still at rest while the channel has
    // already moved.
    EXPECT_NEAR(z.axes[2].angle, -0.981f, 1e-4f);
    EXPECT_NEAR(z.axes[2].velocity, -4.905f, 1e-4f);
    EXPECT_EQ(z.axes[0].angle, 0.0f);
    EXPECT_EQ(z.axes[1].angle, 0.0f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR((&car->pose.orientations[0].x)[lane], (&identity.x)[lane], 1e-6f) << lane;

    // Full damage: one more frame turns the part from rest by the channel's new angle about z.
    g_game.vehicle.damageRegion = {1.0f, 0.0f, 0.0f, 0.0f};
    // The turn is applied on top of the orientation in the pose, so the part is put back to rest
    // to make the result comparable with this frame's angle alone.
    car->pose.orientations[0] = identity;
    EXPECT_TRUE(c->Update(0.1f));
    // The channel angle is in degrees. It becomes radians and is halved because a quaternion holds
    // the sine and cosine of half the turn. This sixth step brings the angle to -0.981 - 0.4905 =
    // -1.4715 degrees.
    const float half = z.axes[2].angle * 0.017453292f * 0.5f;
    EXPECT_NEAR(car->pose.orientations[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(car->pose.orientations[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(car->pose.orientations[0].z, std::sin(half), 1e-4f);
    EXPECT_NEAR(car->pose.orientations[0].w, std::cos(half), 1e-4f);

    // Half the damage through deformation value A (selector 1) turns it half way.
    PutWord(zone, DamageZoneRecord::kSelectorAt, 1);
    g_game.vehicle.deformationA = 0.5f;
    car->pose.orientations[0] = identity;
    EXPECT_TRUE(c->Update(0.1f));
    // Half the damage weight times the half angle of the quaternion gives the factor 0.25. The
    // hinge itself keeps falling at full rate; only its share in the pose is halved.
    const float quarter = z.axes[2].angle * 0.017453292f * 0.25f;
    EXPECT_NEAR(car->pose.orientations[0].z, std::sin(quarter), 1e-3f);
    Free(c);
}

// Sparks fly from a damaged zone only while the car moves faster than 8 m/s and is not wrecked.
TEST_F(DamageControllerTest, ADamagedZoneSparksOnlyWhenMovingAndNotWrecked)
{
    car->vehicleWorldSlot = 0;
    g_game.vehicle.damageRegion = {1.0f, 0.0f, 0.0f, 0.0f};
    // The first two rows fix the speed limit: exactly 8 m/s gives no sparks, 8.5 does. The row
    // with drive state 3 is fast enough and fails only because the car is wrecked.
    const struct
    {
        float speed;
        uint32_t driveState;
        bool sparks;
    } cases[] = {{8.0f, 0, false}, {8.5f, 0, true}, {20.0f, 0, true}, {20.0f, 3, false}, {0.0f, 0, false}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.speed);
        uint8_t* zone = BumperZone();
        PutWord(zone, DamageZoneRecord::kFirstEffectAt, 0x5151);
        PutWord(zone, DamageZoneRecord::kLocatorKeyAt, 100);
        // The zone's damage threshold. The region damage is 1 in each case, well above it, so only
        // speed and drive state decide. A fresh controller is made per row, which keeps spark
        // timers from carrying over.
        PutFloat(zone, DamageZoneRecord::kSparkValuesAt + 8, 0.5f);
        car->velocity = {0.0f, 0.0f, k.speed, 0.0f};
        g_game.vehicle.driveState = k.driveState;
        CarDamageController* c = Make(DamageInstance(zone));
        c->Update(0.02f);
        EXPECT_EQ(Spawning(c->GetZone(0).sparkEmitter), k.sparks) << k.driveState;
        c->Stop();
        Free(c);
    }
}

// A sparking zone arms for a draw from the second pair of interval bounds, then rests for a draw
// from the first pair before it may spark again; a zone below its damage threshold never sparks.
TEST_F(DamageControllerTest, SparksComeInBurstsBetweenTheIntervalBounds)
{
    car->vehicleWorldSlot = 0;
    car->velocity = {0.0f, 0.0f, 20.0f, 0.0f};
    g_game.vehicle.driveState = 0;
    uint8_t* zone = BumperZone();
    PutWord(zone, DamageZoneRecord::kFirstEffectAt, 0x5151);
    PutWord(zone, DamageZoneRecord::kLocatorKeyAt, 100);
    PutFloat(zone, DamageZoneRecord::kSparkValuesAt + 8, 0.5f);

    // Half the threshold, at a speed that would otherwise spark. The zone must not even arm, which
    // is checked apart from the emitter.
    g_game.vehicle.damageRegion = {0.25f, 0.0f, 0.0f, 0.0f};
    CarDamageController* below = Make(DamageInstance(zone));
    below->Update(0.02f);
    EXPECT_FALSE(Spawning(below->GetZone(0).sparkEmitter)) << "0.25 is below the zone's threshold of 0.5";
    EXPECT_EQ(below->GetZone(0).sparkArmed, 0);
    below->Stop();
    Free(below);

    g_game.vehicle.damageRegion = {1.0f, 0.0f, 0.0f, 0.0f};
    CarDamageController* c = Make(DamageInstance(zone));
    c->Update(0.02f);
    const auto& z = c->GetZone(0);
    EXPECT_TRUE(Spawning(z.sparkEmitter));
    EXPECT_EQ(z.sparkArmed, 1);
    EXPECT_GE(z.sparkTimer, 0.1f);
    EXPECT_LE(z.sparkTimer, 0.2f);
    // Shorter than the smallest burst of 0.1 s, so the burst is still on whatever length was
    // drawn. The 0.25 s step after it is longer than the largest burst of 0.2 s, so it ends it for
    // any draw.
    c->Update(0.05f);
    EXPECT_EQ(z.sparkArmed, 1) << "the burst goes on while its timer lasts";
    EXPECT_TRUE(Spawning(z.sparkEmitter));
    c->Update(0.25f);
    EXPECT_EQ(z.sparkArmed, 0) << "the burst is over";
    EXPECT_GE(z.sparkTimer, 0.5f);
    EXPECT_LE(z.sparkTimer, 1.0f);
    c->Update(0.02f);
    EXPECT_FALSE(Spawning(z.sparkEmitter)) << "resting";
    int updates = 0;
    // The rest is 1.0 s at most and 0.02 s of it has passed, so ten steps of 0.1 s are enough and
    // 11 leaves room for rounding. The limit of 20 only keeps a failing test from looping forever.
    while (z.sparkArmed == 0 && updates < 20)
    {
        c->Update(0.1f);
        ++updates;
    }
    EXPECT_EQ(z.sparkArmed, 1) << "it sparks again within the rest's upper bound";
    EXPECT_LE(updates, 11);
    EXPECT_TRUE(Spawning(z.sparkEmitter));
    c->Stop();
    Free(c);
}

// A zone count larger than its pointer table, a record pointer from outside the instance block
// and a record running past its end: each such zone is skipped, the good one still works.
TEST_F(DamageControllerTest, ZoneRecordsOutsideTheInstanceBlockAreSkipped)
{
    car->vehicleWorldSlot = 0;
    uint8_t* zone = BumperZone();
    uint8_t* instance = data.Make(64);
    instance[CarDamageInstance::kStartFlagAt] = 1;
    uint8_t* cut = data.Make(16); // a record whose 189 bytes run past the block's end
    auto* zones = data.Make<uint32_t>(3 * sizeof(uint32_t));
    zones[0] = LowData::Address(zone);
    zones[1] = 0x1000u; // far below the block
    zones[2] = LowData::Address(cut);
    PutWord(instance, CarDamageInstance::kZonesAt, LowData::Address(zones));
    // Twice the number of entries the table has. Entries 3 to 5 would be read from beyond the
    // block once its size is cut below.
    PutWord(instance, CarDamageInstance::kZoneCountAt, 6);
    ControllerInstanceRef ref;
    ref.instance = data.HandleTo(instance);
    ref.typeId = CarDamageController::kTypeId;
    // The block ends with the three-entry table.
    ResourceEntry* entry = ref.instance.entry.Get();
    // Shrinks MAIN to end right behind the table, which is only possible after all records are
    // allocated. The good zone and the instance lie before that point, while the cut record starts
    // inside and would run out of it.
    entry->size[MAIN] = uint32_t(reinterpret_cast<uint8_t*>(zones + 3) - entry->Main());
    ASSERT_LT(reinterpret_cast<uint8_t*>(zones + 3), cut + DamageZoneRecord::kBytes);

    CarDamageController* c = Make(ref);
    ASSERT_NE(c, nullptr);
    // The count is kept as stated, so the indices of the zones don't shift; a skipped zone is
    // known by its name hash of 0.
    ASSERT_EQ(c->GetZoneCount(), 6u);
    EXPECT_EQ(c->GetZone(0).nameHash, tableIds[0]);
    for (uint32_t i = 1; i < 6; ++i)
        EXPECT_EQ(c->GetZone(i).nameHash, 0u) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(c->Update(0.1f));
    // Three steps give 0, -0.0981 and -0.2943, as in the swing test, so the bad neighbours did not
    // disturb the good zone.
    EXPECT_NEAR(c->GetZone(0).axes[2].angle, -0.2943f, 1e-4f) << "the good zone still swings";
    EXPECT_EQ(c->GetZone(2).axes[2].upper, 0.0f) << "a skipped zone is never initialised";

    // A table that starts outside the block gives nothing either.
    PutWord(instance, CarDamageInstance::kZonesAt, 0x2000u);
    CarDamageController* none = Make(ref);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetZone(0).nameHash, 0u);
    none->Update(0.1f);
    Free(none);
    Free(c);
}

// --- Part animators -----------------------------------------------------------------------------

class PartAnimatorTest : public DamageControllerTest
{
protected:
    void SetUp() override
    {
        DamageControllerTest::SetUp();
        // Puts the car into a vehicle world slot for the part animators. It follows the base
        // SetUp, which creates the car record.
        car->vehicleWorldSlot = 0;
    }
    // A part-animator instance: the animation, then up to five values (the last word the start
    // flag's place).
    ControllerInstanceRef PartInstance(uint32_t typeId, const uint8_t* animation,
                                       std::initializer_list<float> values)
    {
        uint8_t* instance = data.Make(64);
        const DovResource::THandle h = data.HandleTo(animation);
        std::memcpy(instance + PartAnimatorInstance::kAnimationAt, &h, sizeof h);
        uint32_t i = 0;
        // The values fill consecutive words, and words not given stay zero. Their meaning depends
        // on the controller type: thresholds and times for one, a mode number for another.
        for (float v : values)
            PutFloat(instance, PartAnimatorInstance::kFirstValueAt + 4 * i++, v);
        ControllerInstanceRef ref;
        ref.instance = data.HandleTo(instance);
        ref.typeId = typeId;
        return ref;
    }
    // Like Make for the damage controller, but for a part controller type: the test owns the
    // result and ends it with FreePart, and null comes back without a start.
    template <class T> T* MakePart(const ControllerInstanceRef& ref)
    {
        auto* c = static_cast<T*>(T::Create(heap, ref, car));
        if (c != nullptr)
            c->Start();
        return c;
    }
    template <class T> void FreePart(T* c)
    {
        c->~T();
        heap.Free(c);
    }
};

TEST_F(PartAnimatorTest, CursorsFollowTheClipsOfTheAnimationSet)
{
    AnimationCursor cursors[3];
    uint8_t* anim = Animation(3, 5); // 2 s long
    EXPECT_EQ(PartAnimationChannels::CountOf(anim, 1024), 3u);
    // The size argument bounds what may be read: one byte less than the list header and the count
    // is 0, without a look at the header's contents.
    EXPECT_EQ(PartAnimationChannels::CountOf(anim, sizeof(AnimationList) - 1), 0u);
    auto* list = reinterpret_cast<AnimationList*>(anim);
    // An empty clip slot keeps its place. Its cursor has no clip and a length of 0, and the third
    // cursor still gets the third clip instead of moving up.
    const_cast<Ptr32<AnimationClip>*>(list->clips.Get())[1] = nullptr; // an empty slot
    PartAnimationChannels::ResetCursors(cursors, 3, anim, 1024);
    EXPECT_EQ(cursors[0].clip, list->GetClip(0));
    EXPECT_FLOAT_EQ(cursors[0].secondsPerKey, 0.5f);
    EXPECT_FLOAT_EQ(PartAnimationChannels::LengthOf(cursors[0]), 2.0f);
    EXPECT_EQ(cursors[1].clip, nullptr);
    EXPECT_EQ(PartAnimationChannels::LengthOf(cursors[1]), 0.0f);
    AnimationCursor later = cursors[0];
    later.start = 0.5f;
    EXPECT_FLOAT_EQ(PartAnimationChannels::LengthOf(later), 1.5f) << "end less start";
    EXPECT_EQ(cursors[2].clip, list->GetClip(2));

    // Sampled into a one-part pose toward the clip: 1.5 s is key 3.
    CarPartPose pose;
    pose.Reset();
    pose.partCount = 1;
    PartAnimationChannels::SampleAt(&pose, &cursors[2], 1, 1.5f, 1.0f);
    EXPECT_FLOAT_EQ(cursors[2].time, 1.5f);
    EXPECT_FLOAT_EQ(pose.positions[0].x, 3.0f);
    // The set moved (another clip in the slot): the cursor takes it and keeps its time.
    const_cast<Ptr32<AnimationClip>*>(list->clips.Get())[2] = list->GetClip(0);
    // The clip pointers are taken anew from the list while the time is kept, and the key index is
    // worked out again from it: 1.5 s at 0.5 s a key is key 3. Without this step a cursor would go
    // on using the clip it was first given.
    PartAnimationChannels::RefreshKeys(cursors, 3, anim, 1024);
    EXPECT_EQ(cursors[2].clip, list->GetClip(0));
    EXPECT_FLOAT_EQ(cursors[2].time, 1.5f);
    EXPECT_EQ(cursors[2].keyIndexA, 3u);
}

TEST_F(PartAnimatorTest, TheSteeringLinkedPartFollowsTheControlAtOneSecondPerSecond)
{
    auto* c = MakePart<SteeringLinkedPartController>(
        PartInstance(SteeringLinkedPartController::kTypeId, Animation(1, 5), {0.0f}));
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetTime(), 1.0f); // starts in the middle
    // A control value of 0.4 already means full travel, so the target is the clip's end at 2 s.
    // The part goes there at one second per second: 1 + 0.25 after this update.
    g_game.vehicle.controlVector = {0.4f, 0.0f, 0.0f, 0.0f};
    c->Update(0.25f);
    EXPECT_FLOAT_EQ(c->GetTime(), 1.25f);
    EXPECT_EQ(c->GetMotion(), uint32_t(SteeringLinkedPartController::kRising));
    // Only three more steps are needed; the others check that the time stays at the end and that
    // the motion state returns to still.
    for (int i = 0; i < 10; ++i)
        c->Update(0.25f);
    EXPECT_FLOAT_EQ(c->GetTime(), 2.0f);
    EXPECT_EQ(c->GetMotion(), uint32_t(SteeringLinkedPartController::kStill));
    EXPECT_FLOAT_EQ(c->GetCursors()[0].time, 2.0f);
    // Back to 0: the middle, reached exactly.
    g_game.vehicle.controlVector = {0.0f, 0.0f, 0.0f, 0.0f};
    c->Update(0.3f);
    EXPECT_FLOAT_EQ(c->GetTime(), 1.7f);
    // From 1.7 the time runs 1.4, 1.1 and then stops at 1.0, although a full step would reach 0.8.
    // The last step is cut to the target so that the part doesn't swing around it.
    for (int i = 0; i < 4; ++i)
        c->Update(0.3f);
    EXPECT_FLOAT_EQ(c->GetTime(), 1.0f);
    // -0.2 sits halfway down: (0.5 x -0.5 + 0.5) x 2.
    g_game.vehicle.controlVector = {-0.2f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        c->Update(0.3f);
    EXPECT_FLOAT_EQ(c->GetTime(), 0.5f);
    FreePart(c);
}

TEST_F(PartAnimatorTest, TwoSubStepsInOneFrameWorkOnceWithTheirSum)
{
    auto* c = MakePart<SteeringLinkedPartController>(
        PartInstance(SteeringLinkedPartController::kTypeId, Animation(1, 5), {0.0f}));
    g_game.vehicle.controlVector = {1.0f, 0.0f, 0.0f, 0.0f};
    paused = false;
    // With the clock running the step's time is only stored and Update reports false. The next
    // call, on the paused clock, works with 0.1 + 0.15 = 0.25 s and moves the part from 1.0 to
    // 1.25.
    EXPECT_FALSE(c->Update(0.1f));
    EXPECT_FLOAT_EQ(c->GetTime(), 1.0f);
    paused = true;
    EXPECT_TRUE(c->Update(0.15f));
    EXPECT_FLOAT_EQ(c->GetTime(), 1.25f);
    // Outside the vehicle world the part does nothing.
    g_game.present = false;
    EXPECT_FALSE(c->Update(0.25f));
    EXPECT_FLOAT_EQ(c->GetTime(), 1.25f);
    FreePart(c);
}

TEST_F(PartAnimatorTest, TheSpeedTriggeredPartOpensOnlyAfterTheHoldTime)
{
    // Threshold 50 mph, hold 1 s, level 0.5.
    auto* c = MakePart<SpeedTriggeredPartController>(
        PartInstance(SpeedTriggeredPartController::kTypeId, Animation(1, 5), {50.0f, 1.0f, 0.5f}));
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f}; // 67 mph
    car->controls.values[1] = 1.0f;
    // Four steps add up to exactly the hold time of 1 s, which is not enough since the timer has
    // to exceed it. The fifth makes the part open.
    for (int i = 0; i < 4; ++i)
        c->Update(0.25f);
    // 1 s is not more than the hold time.
    EXPECT_EQ(c->GetPlayerState(), 0u);
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 1u);
    // Below the level the timer clears and the request goes.
    car->controls.values[1] = 0.0f;
    c->Update(0.25f);
    EXPECT_FLOAT_EQ(c->GetHoldTimer(), 0.0f);
    EXPECT_EQ(c->GetPlayerState(), 2u);
    // An air-brake value holds the part at that fraction whatever the speed.
    for (int i = 0; i < 10; ++i)
        c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 0u);
    car->airBrake = 0.75f;
    car->velocity = {};
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 3u);
    // Sampled relatively into the car's pose: 1.5 s is key 3, three along x from key 0.
    car->pose.Reset();
    car->pose.partCount = 1;
    c->Update(0.25f);
    EXPECT_FLOAT_EQ(c->GetCursors()[0].time, 1.5f);
    EXPECT_FLOAT_EQ(car->pose.positions[0].x, 3.0f);
    EXPECT_EQ(c->GetPartState().previous, 3u);
    // The binding is shared by the animator's users and points into this controller's own state.
    // Stop must clear it, or it would still point there after the controller is freed.
    EXPECT_EQ(ToggledPartAnimator::Binding().state, &c->GetPartState());
    EXPECT_FALSE(c->Stop());
    EXPECT_EQ(ToggledPartAnimator::Binding().state, nullptr);
    FreePart(c);
}

TEST_F(PartAnimatorTest, TheInputDrivenPartPassesTheBrakeOnlyAfterFourTenths)
{
    // The instance holds the mode as an integer, but the builder writes floats. This makes a float
    // with the bit pattern of the integer 1, so PutFloat stores exactly that word; a plain 1.0f
    // would store another one.
    const float modeOne = []
    {
        const uint32_t one = 1;
        float f;
        std::memcpy(&f, &one, sizeof f);
        return f;
    }();
    auto* c = MakePart<InputDrivenPartController>(
        PartInstance(InputDrivenPartController::kTypeId, Animation(5, 3), {10.0f, 20.0f, modeOne}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetChannelCount(), 5u);
    car->velocity = {60.0f, 0.0f, 0.0f, 0.0f}; // 134 mph: the low-speed air brake's range
    car->controls.values[1] = 0.7f;
    // The brake value must be held: 0.2 s does nothing, and the second step brings the timer to
    // 0.4 s and the state to 4. Letting go clears the timer at once.
    c->Update(0.2f);
    EXPECT_EQ(c->GetPlayerState(), 0u) << "held 0.2 s: not yet";
    c->Update(0.2f);
    EXPECT_EQ(c->GetPlayerState(), 4u);
    EXPECT_EQ(ActiveWingAnimator::Binding().cursors, c->GetCursors());
    car->controls.values[1] = 0.0f;
    c->Update(0.2f);
    EXPECT_FLOAT_EQ(c->GetHoldTimer(), 0.0f);
    EXPECT_EQ(c->GetPlayerState(), 5u);
    EXPECT_FALSE(c->Stop());
    EXPECT_EQ(ActiveWingAnimator::Binding().cursors, nullptr);
    FreePart(c);

    // The air-brake value poses the wing's air brake directly (C2), the spoiler value its raise.
    auto* w = MakePart<InputDrivenPartController>(
        PartInstance(InputDrivenPartController::kTypeId, Animation(5, 3), {10.0f, 20.0f, modeOne}));
    car->airBrake = 0.5f;
    w->Update(0.2f);
    EXPECT_EQ(w->GetPlayerState(), 13u);
    car->spoiler = 0.25f;
    w->Update(0.2f);
    // Three keys make a clip of 1 s, so each cursor's time equals the value that drives it: cursor
    // 2 takes the air brake's 0.5 and cursor 0 the spoiler's 0.25.
    EXPECT_FLOAT_EQ(w->GetCursors()[2].time, 0.5f);
    EXPECT_FLOAT_EQ(w->GetCursors()[0].time, 0.25f);
    // Both values live on the car, not in the controller. Left set, the spoiler would drive the
    // next controller directly and hide its speed thresholds.
    car->airBrake = 0.0f;
    car->spoiler = 0.0f;
    FreePart(w);

    // Mode 0: the speed-deploy part with the two thresholds and the spoiler as its direct value.
    auto* d = MakePart<InputDrivenPartController>(
        PartInstance(InputDrivenPartController::kTypeId, Animation(1, 3), {100.0f, 80.0f, 0.0f}));
    car->velocity = {50.0f, 0.0f, 0.0f, 0.0f}; // 112 mph
    d->Update(0.2f);
    EXPECT_EQ(d->GetPlayerState(), 1u);
    // Opening needs more than 100 mph and closing less than 80. At 89 the state must stay as it
    // was, which keeps the part from flapping around a single limit.
    car->velocity = {40.0f, 0.0f, 0.0f, 0.0f}; // 89 mph: between the thresholds
    d->Update(0.2f);
    EXPECT_EQ(d->GetPlayerState(), 1u);
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f};
    d->Update(0.2f);
    EXPECT_EQ(d->GetPlayerState(), 2u);
    FreePart(d);
}

TEST_F(PartAnimatorTest, ThePlayerAwarePartRaisesItsRequestsAtItsSpeeds)
{
    // S0 20 mph, S1 60 mph, hold 0.5 s, close delay 0.25 s.
    auto* c = MakePart<PlayerAwarePartController>(
        PartInstance(PlayerAwarePartController::kTypeId, Animation(1, 3), {20.0f, 60.0f, 0.5f, 0.25f}));
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f}; // 67 mph
    c->Update(0.25f);
    // Two steps make 0.5 s, equal to the hold time and not yet over it, so the part opens on the
    // third. The five steps after that outlast the 1 s clip and leave it open in state 2.
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 0u);
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 1u);
    EXPECT_FLOAT_EQ(c->GetHoldTimer(), 0.0f);
    for (int i = 0; i < 5; ++i)
        c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 2u);
    // Slower than S0: the close request, then the delay.
    car->velocity = {5.0f, 0.0f, 0.0f, 0.0f};
    c->Update(0.25f);
    // State 4 is the wait before closing, with the timer loaded from the 0.25 s delay. The next
    // update uses it up and closing, state 3, begins.
    EXPECT_EQ(c->GetPlayerState(), 4u);
    EXPECT_FLOAT_EQ(c->GetPartState().timer, 0.25f);
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 3u);
    EXPECT_EQ(TimedDoorAnimator::Binding().cursors, c->GetCursors());
    EXPECT_FALSE(c->Stop());
    EXPECT_EQ(TimedDoorAnimator::Binding().cursors, nullptr);
    // A restart begins closed, with no previous state and a clear timer.
    c->Start();
    EXPECT_EQ(c->GetPlayerState(), 0u);
    EXPECT_EQ(c->GetPartState().previous, 0xFFFFFFFFu);
    EXPECT_EQ(c->GetPartState().timer, 0.0f);
    EXPECT_EQ(TimedDoorAnimator::Binding().soundListA, nullptr);
    FreePart(c);
}

TEST_F(PartAnimatorTest, PartSoundsComeFromTheInstancesListsForTheLocalCarOnly)
{
    auto* lists = data.Make<uint64_t>(16 * sizeof(uint64_t));
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The upper half of each value tells the lists apart and the lower half gives the index,
        // so a sound taken from the wrong list or place shows up in the comparison.
        lists[i] = 0x1100000000ull + i;     // list A
        lists[8 + i] = 0x2200000000ull + i; // list B
    }
    // S0 20 mph, S1 60 mph, no hold, no close delay.
    ControllerInstanceRef ref = PartInstance(PlayerAwarePartController::kTypeId, Animation(1, 3), {20.0f, 60.0f, 0.0f, 0.0f});
    uint8_t* instance = const_cast<uint8_t*>(ref.instance.GetData());
    PutWord(instance, PartAnimatorInstance::kSoundListAAt, LowData::Address(lists));
    PutWord(instance, PartAnimatorInstance::kSoundListBAt, LowData::Address(lists + 8));
    auto inbox = std::make_unique<RaceCarInbox>();
    inbox->Construct();
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::RaceCar);
    d.SetInboxSlot(InboxSlot::RaceCar, inbox.get());
    // Returns what was posted since the last call and empties the inbox by constructing it again,
    // so each check sees only new sounds. Of each record it keeps the first word and the 64-bit
    // sound value, whose low half is word 4 and high half word 5. Shorter records are padded with
    // zeroes.
    auto posted = [&]() {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        for (int32_t i = 0; i < inbox->GetCount(); ++i)
        {
            const RecordEntry& e = inbox->GetEntry(i);
            uint32_t words[6] = {};
            std::memcpy(words, e.data, e.size < sizeof words ? e.size : sizeof words);
            out.push_back({words[0], uint64_t(words[5]) << 32 | words[4]});
        }
        inbox->Construct();
        return out;
    };

    // Index 0 is the record under test, so this car counts as the local player's. Sounds are
    // posted only in that case, as the second half with -1 shows.
    g_game.localCar = 0;
    auto* c = MakePart<PlayerAwarePartController>(ref);
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f}; // 67 mph
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 1u);
    auto sounds = posted();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].first, 34u);
    EXPECT_EQ(sounds[0].second, lists[0]);
    for (int i = 0; i < 5; ++i)
        c->Update(0.25f);
    car->velocity = {};
    c->Update(0.25f); // the close request; no delay
    c->Update(0.25f);
    EXPECT_EQ(c->GetPlayerState(), 3u);
    sounds = posted();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].second, lists[8]) << "the close sound from list B";
    FreePart(c);

    // Another player's car opens silently.
    g_game.localCar = -1;
    auto* other = MakePart<PlayerAwarePartController>(ref);
    car->velocity = {30.0f, 0.0f, 0.0f, 0.0f};
    other->Update(0.25f);
    EXPECT_EQ(other->GetPlayerState(), 1u);
    EXPECT_TRUE(posted().empty());
    FreePart(other);
    // The inbox is a local object, so the slot gets its former value back before it is destroyed.
    d.SetInboxSlot(InboxSlot::RaceCar, saved);
}

TEST_F(PartAnimatorTest, EveryControllerTheRegistryMakesCarriesItsTypesId)
{
    ControllerTypeRegistry registry;
    ASSERT_TRUE(VehicleControllerTypes::Build(registry, &heap));
    // The ids the owner tests its controllers by.
    const uint32_t parts[] = {272088, 283164, 283165, 283231};
    for (uint32_t id : parts)
    {
        EntityController* c = registry.CreateForVehicle(PartInstance(id, Animation(1, 5), {0.0f}), car);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->typeId, id);
        registry.Release(c);
    }
    ControllerInstanceRef damage = DamageInstance(nullptr, Animation(1, 5));
    damage.typeId = 283177;
    EntityController* c = registry.CreateForVehicle(damage, car);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->typeId, 283177u);
    registry.Release(c);
    VehicleControllerTypes::Release(registry);
}

// --- The pose step ------------------------------------------------------------------------------

TEST_F(PartAnimatorTest, APartTableGivesThePartMatricesAndNoTableStillRunsTheControllers)
{
    // A controller that turns part 0 a quarter about y and moves it.
    struct Turner : EntityController
    {
        explicit Turner(RaceCarRecord* r) : record(r) {}
        bool Update(float) override
        {
            ++runs;
            CarPartPose& pose = record->pose;
            pose.positions[0] = {0.0f, 0.0f, 5.0f, 0.0f};
            // A quarter turn, given as the same angle in all four lanes, with the weight at 1 and
            // for part 0.
            pose.RotatePartLocalY(Vector4{1.5707964f, 1.5707964f, 1.5707964f, 1.5707964f},
                                  Vector4{1.0f, 1.0f, 1.0f, 1.0f}, 0);
            // Notes whether the parameters can be seen from inside an update. The car shows them
            // only for the length of a pose step that has a part table, and the checks outside
            // expect null again.
            sawParameters = record->GetPoseParameters() != nullptr;
            return true;
        }
        RaceCarRecord* record;
        int runs = 0;
        bool sawParameters = false;
    };
    auto* turner = ControllerTypeRegistry::Make<Turner>(heap, car);
    turner->startFlag = 1;
    car->AddController(turner);
    // Identity until a pose step has run.
    EXPECT_FLOAT_EQ(car->GetPartMatrices()[0].rows[0].x, 1.0f);
    EXPECT_FLOAT_EQ(car->GetPartMatrices()[0].rows[0].w, 0.0f);

    // Not in the vehicle world: the controllers run, the matrices stay.
    const int parameters = 0;
    module->UpdateCarPoses(Vector4{0.02f, 0.02f, 0.02f, 0.02f}, &parameters);
    EXPECT_EQ(turner->runs, 1);
    EXPECT_FALSE(turner->sawParameters);
    EXPECT_FLOAT_EQ(car->GetPartMatrices()[0].rows[0].x, 1.0f);
    EXPECT_EQ(car->GetPoseParameters(), nullptr);

    // Directly with the table: the first part (bone 0) gives a matrix; part 1 has no bone.
    car->UpdatePose(table, 0.02f, &parameters);
    EXPECT_EQ(turner->runs, 2);
    EXPECT_TRUE(turner->sawParameters);
    EXPECT_EQ(car->GetPoseParameters(), nullptr);
    const CarPartMatrix& m = car->GetPartMatrices()[0];
    // R about y by 90 degrees: right becomes (0, 0, -1), at becomes (1, 0, 0); translation =
    // (0, 0, 5) - pivot (0, 1, 0) R = (0, -1, 5), in lane 3 of the transposed rows.
    EXPECT_NEAR(m.rows[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(m.rows[2].x, -1.0f, 1e-5f);
    EXPECT_NEAR(m.rows[0].z, 1.0f, 1e-5f);
    EXPECT_NEAR(m.rows[0].w, 0.0f, 1e-5f);
    EXPECT_NEAR(m.rows[1].w, -1.0f, 1e-5f);
    EXPECT_NEAR(m.rows[2].w, 5.0f, 1e-5f);
    // The second stored matrix is untouched: part 1 has no bone.
    EXPECT_FLOAT_EQ(car->GetPartMatrices()[1].rows[0].x, 1.0f);
}
} // namespace vehicle_controllers_test

// Without the frame's own answers the controllers ask the graphics module the directory
// publishes; a handle without a module answers no.
TEST(VehicleControllerServicesTest, TheClockAndNightComeFromThePublishedGraphicsModule)
{
    // Runs without the fixture, so it saves and restores the global services and the directory
    // slot itself.
    VehicleControllerServices& s = GetVehicleControllerServices();
    const VehicleControllerServices saved = s;
    // A null pointer in the services sends the question to the graphics module; the fixture's
    // flags would otherwise answer first.
    s.clockPaused = nullptr;
    s.night = nullptr;
    ModuleDirectory& d = GetModuleDirectory();
    void* savedHandle = d.GetHandleSlot(HandleSlot::Graphics);
    auto graphics = std::make_unique<GraphicsModule>();
    ModuleHandle handle{graphics.get()};
    d.SetHandleSlot(HandleSlot::Graphics, &handle);

    graphics->environment.state.isNight = 1;
    graphics->clockSnapshot.frozen = 1;
    EXPECT_TRUE(VehicleControllers::IsNight());
    EXPECT_TRUE(VehicleControllers::IsClockPaused());
    graphics->environment.state.isNight = 0;
    graphics->clockSnapshot.frozen = 0;
    EXPECT_FALSE(VehicleControllers::IsNight());
    EXPECT_FALSE(VehicleControllers::IsClockPaused());

    // Night is set again before the module is taken away, so a false answer can only come from the
    // empty handle and not from the module's own state.
    graphics->environment.state.isNight = 1;
    ModuleHandle empty{nullptr};
    d.SetHandleSlot(HandleSlot::Graphics, &empty);
    EXPECT_FALSE(VehicleControllers::IsNight());
    // One step further: the directory has no handle at all, and the answer is still false instead
    // of a null access.
    d.SetHandleSlot(HandleSlot::Graphics, nullptr);
    EXPECT_FALSE(VehicleControllers::IsClockPaused());

    // Restored before the local handles go out of scope, since the slot would otherwise keep a
    // pointer to one of them.
    d.SetHandleSlot(HandleSlot::Graphics, savedHandle);
    s = saved;
}
