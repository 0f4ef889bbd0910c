/*
 * Checks the world controllers by building them from hand-written instance bytes, driving them
 * directly, and comparing what they leave on the object, in an inbox or in a voice pool. An
 * instance block stands for loaded data, a context filled field by field stands for the game, and
 * the controllers live in one shared heap, from which a custom deleter frees them. Since
 * controllers keep reaching into the instance, the context and the object, the tests declare those
 * first so that they are destroyed last. The closing test goes through the registry and the entity
 * instead, as a check that the pieces work together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "audio/module/voice_set_test_support.h"
#include "audio/voices/stream_voices.h"
#include "gamelogic/world_object_value_table.h"
#include "effects/environment/environment_state.h"
#include "resource/loader/loader_test_support.h"
#include "world/controllers/world_motion_controllers.h"
#include "world/controllers/world_object_controller.h"
#include "world/controllers/world_switch_controllers.h"

namespace world_object_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The heap the controllers of these tests come from, and the owner that gives them back to it.
MemoryHeap& TestHeap()
{
    // The statics are built in this order on the first call, so the bytes exist before Init takes
    // them, and Init runs just once however many tests ask for the heap.
    static std::unique_ptr<uint8_t[]> block(new uint8_t[256 * 1024]);
    static MemoryHeap heap;
    static const bool ready = heap.Init(block.get(), 256 * 1024);
    (void)ready;
    return heap;
}
struct HeapDelete
{
    void operator()(EntityController* c) const
    {
        if (c == nullptr)
            return;
        // The memory came from the test heap, so an ordinary delete would hand it to the wrong
        // allocator. The destructor must run first: a pass-by sound, for one, takes itself off its
        // object there.
        c->~EntityController();
        TestHeap().Free(c);
    }
};
template <class T> using HeapPtr = std::unique_ptr<T, HeapDelete>;

// One instance block in low memory: a resource entry at the base, its data 256 bytes on.
class InstanceBlock
{
public:
    // The gap leaves room for the resource entry, which is built at the base of the same block.
    static constexpr uint32_t kDataAt = 256;

    // The argument is only the size the entry reports. The memory behind the data is always 1024
    // bytes, so a test can claim a short block, or write beyond the claimed size, without leaving
    // the allocation.
    explicit InstanceBlock(uint32_t bytes = 256) : m_block(kDataAt + 1024)
    {
        m_entry = new (m_block.Base()) ResourceEntry();
        m_entry->data[MAIN] = m_block.Address(kDataAt);
        m_entry->size[MAIN] = bytes;
    }
    uint8_t* Data() const { return m_block.Base() + kDataAt; }
    template <class T> void Put(uint32_t at, const T& value)
    {
        // Copying bytes lets a field sit at any offset, aligned or not.
        std::memcpy(Data() + at, &value, sizeof value);
    }
    // The reference holds a pointer to this block's entry, so the block must outlive the reference
    // and any controller built from it.
    ControllerInstanceRef Ref(uint32_t type, uint32_t controllerId = 0, uint32_t offset = 0) const
    {
        ControllerInstanceRef ref{};
        ref.instance.entry = m_entry;
        ref.instance.offset = offset;
        ref.typeId = type;
        ref.controllerId = controllerId;
        return ref;
    }

private:
    loader_test::LowBlock m_block;
    ResourceEntry* m_entry;
};

// An object turned a quarter turn about x (up is the old forward), at (5, 6, 7); its w lanes
// hold 9 so that a write that touched them would show.
Matrix44 TiltedRest()
{
    return Matrix44{{{1.0f, 0.0f, 0.0f, 9.0f},
                     {0.0f, 0.0f, 1.0f, 9.0f},
                     {0.0f, -1.0f, 0.0f, 9.0f},
                     {5.0f, 6.0f, 7.0f, 9.0f}}};
}

// The first three lanes allow for rounding, but w is compared exactly, because a lane that ought
// to be untouched or plainly set has no rounding to excuse.
void ExpectRow(const Vector4& row, float x, float y, float z, float w)
{
    EXPECT_NEAR(row.x, x, 1e-6f);
    EXPECT_NEAR(row.y, y, 1e-6f);
    EXPECT_NEAR(row.z, z, 1e-6f);
    EXPECT_EQ(row.w, w);
}

struct Owner
{
    Owner()
    {
        // The id is the key under which tests store this object's values, as in values.Set(4242,
        // 8, ...).
        entity.Initialise(4242);
        entity.transform = TiltedRest();
    }
    WorldEntity entity;
};

TEST(WorldRotator, TurnsAQuarterPerSecondAboutItsOwnAxisFromTheRestTransform)
{
    InstanceBlock block;
    // The axis has length 2 on purpose: the controller is expected to hold it at unit length.
    block.Put(RotatorController::kAxisAt, Vector4{0.0f, 2.0f, 0.0f, 0.0f});
    block.Put(RotatorController::kRateAt, 90.0f);
    // Byte 78 is the rotator's start flag. Other controllers keep theirs at other offsets.
    block.Data()[78] = 1;
    Owner owner;
    WorldControllerContext context;
    HeapPtr<RotatorController> c(RotatorController::Create(
        TestHeap(), block.Ref(RotatorController::kTypeId, 3), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    // The instance gives degrees per second, and the controller keeps radians: 90 becomes about
    // 1.5708.
    EXPECT_FLOAT_EQ(c->rate, 90.0f * 0.017453292f);
    EXPECT_EQ(c->GetStartFlag(), 1);
    EXPECT_EQ(c->controllerId, 3u);
    EXPECT_EQ(c->typeId, 127002u);
    ExpectRow(c->axis, 0.0f, 1.0f, 0.0f, 0.0f);

    // The start reads the transform as GetTransform gives it: the header word is word 2 of the
    // object's own instance data.
    InstanceBlock object;
    object.Put(8, uint32_t(0x0BADF00Du));
    owner.entity.definition = object.Ref(0).instance;
    c->Start();
    EXPECT_EQ(owner.entity.transformHeader, 0x0BADF00Du);
    // Moving the object after the start changes nothing: results come from the rest copy.
    owner.entity.transform.rows[3] = Vector4{100.0f, 100.0f, 100.0f, 9.0f};
    // The update applies the angle first and advances it afterwards. This full second therefore
    // still shows the rest pose, and the next update, although it adds no time, shows the quarter
    // turn.
    EXPECT_TRUE(c->Update(1.0f));
    ExpectRow(owner.entity.transform.rows[0], 1.0f, 0.0f, 0.0f, 9.0f);
    ExpectRow(owner.entity.transform.rows[3], 5.0f, 6.0f, 7.0f, 9.0f);
    // One second on: a quarter turn about the object's own up axis (world z here).
    EXPECT_TRUE(c->Update(0.0f));
    // The local axis (0, 1, 0) is row 1 of the rest transform, which is world z. A quarter turn
    // about it takes (1, 0, 0) to (0, 1, 0) and row 2 from (0, -1, 0) to (1, 0, 0), while row 1
    // and the position stay.
    ExpectRow(owner.entity.transform.rows[0], 0.0f, 1.0f, 0.0f, 9.0f);
    ExpectRow(owner.entity.transform.rows[1], 0.0f, 0.0f, 1.0f, 9.0f);
    ExpectRow(owner.entity.transform.rows[2], 1.0f, 0.0f, 0.0f, 9.0f);
    ExpectRow(owner.entity.transform.rows[3], 5.0f, 6.0f, 7.0f, 9.0f);

    // The angle is never wrapped.
    for (int i = 0; i < 4; ++i)
        c->Update(1.0f);
    // One second from the first update, none from the second and four from the loop make five
    // quarter turns, about 7.85 radians, which is more than a full circle.
    EXPECT_NEAR(c->angle, 5.0f * 1.5707963f, 1e-5f);
    // A restart begins again from the object as it stands.
    c->Start();
    EXPECT_EQ(c->angle, 0.0f);
}

TEST(WorldSlider, MovesByTheGameLogicShareNeverPastTheDistance)
{
    InstanceBlock block;
    block.Put(SliderController::kAxisIndexAt, uint32_t(2));
    block.Put(SliderController::kDistanceAt, 4.0f);
    Owner owner;
    WorldObjectValueTable values;
    WorldControllerContext context;
    context.values = &values;
    // Controller id 8 together with object id 4242 picks the value this slider follows.
    HeapPtr<SliderController> c(SliderController::Create(TestHeap(), block.Ref(SliderController::kTypeId, 8),
                                                         &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 0);
    c->Start();

    struct Case
    {
        float value;
        float offset;
    };
    // No value yet, then full, half and beyond the distance; the rest axis 2 is (0, -1, 0).
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 4.0f}, {0.5f, 2.0f}, {2.0f, 4.0f}};
    bool first = true;
    for (const Case& k : cases)
    {
        // The first case stores nothing, so it tests an absent entry rather than a stored zero.
        if (!first)
            values.Set(4242, 8, k.value);
        first = false;
        EXPECT_TRUE(c->Update(0.016f));
        // The offset is the value times the distance of 4, held at that distance: 0.5 gives 2, and
        // 2.0 gives 4 rather than 8.
        EXPECT_FLOAT_EQ(c->offset, k.offset) << k.value;
        // Axis 2 points down y, so an offset of 4 takes y from 6 to 2. Measuring from the rest
        // position each time is what lets the slider come back from 4 to 2 between cases.
        ExpectRow(owner.entity.transform.rows[3], 5.0f, 6.0f - k.offset, 7.0f, 9.0f);
        ExpectRow(owner.entity.transform.rows[2], 0.0f, -1.0f, 0.0f, 9.0f);
    }
    // Another controller's value is not ours.
    values.Set(4242, 9, 0.25f);
    c->Update(0.0f);
    // The last value stored for controller 8 was 2.0, so the offset stays 4. Reading controller
    // 9's 0.25 would have given 1.
    EXPECT_FLOAT_EQ(c->offset, 4.0f);
}

TEST(WorldControllers, InstancesTheirBlockCannotHoldMakeNoController)
{
    Owner owner;
    WorldControllerContext context;
    struct Case
    {
        uint32_t type;
        uint32_t needed; // bytes the class reads
    };
    // Each size is the smallest block its class accepts, so a class that reads a further field
    // needs its number raised here.
    const Case cases[] = {{127002, 79}, {151023, 51}, {151021, 43}, {226002, 69}, {164086, 43},
                          {164244, 43}, {224290, 43}, {265064, 76}, {265065, 63}, {127006, 79}};
    for (const Case& k : cases)
    {
        // The descriptor comes from plain new, unlike the controllers, so an ordinary unique_ptr
        // owns it.
        std::unique_ptr<ControllerType> type(CreateWorldControllerType(k.type));
        ASSERT_NE(type, nullptr) << k.type;
        EXPECT_EQ(type->typeId, k.type);
        // The descriptor takes its context as an integer word and casts it back to a
        // WorldControllerContext pointer, so the address must be of exactly that type.
        const uintptr_t word = uintptr_t(&context);
        {
            // The inner scope frees the controller before the block goes, as locals are destroyed
            // in reverse order.
            InstanceBlock fits(k.needed);
            const ControllerInstanceRef ref = fits.Ref(k.type);
            HeapPtr<EntityController> made(type->CreateForWorldObject(TestHeap(), word, ref, &owner.entity));
            ASSERT_NE(made, nullptr) << k.type;
            EXPECT_EQ(made->typeId, k.type);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(made.get()) % 16, 0u);
            // A vehicle owner gets nothing of a world type.
            EXPECT_EQ(type->CreateForVehicle(TestHeap(), ref, nullptr), nullptr);
        }
        // One byte less than needed must be refused, which pins the limit from below, just as the
        // block above pins it from the other side.
        InstanceBlock shortBlock(k.needed - 1);
        const ControllerInstanceRef ref = shortBlock.Ref(k.type);
        EXPECT_EQ(type->CreateForWorldObject(TestHeap(), word, ref, &owner.entity), nullptr) << k.type;
        // An offset that leaves too little of the block.
        InstanceBlock block(k.needed);
        // The block is the full size, but starting at offset 1 leaves one byte too few. The check
        // must count from the offset, not from the start of the data.
        const ControllerInstanceRef shifted = block.Ref(k.type, 0, 1);
        EXPECT_EQ(type->CreateForWorldObject(TestHeap(), word, shifted, &owner.entity), nullptr) << k.type;
        // No data at all.
        ControllerInstanceRef none{};
        none.typeId = k.type;
        EXPECT_EQ(type->CreateForWorldObject(TestHeap(), word, none, &owner.entity), nullptr);
    }
    // Axis 3 and light slot 8 name nothing on the object.
    InstanceBlock block;
    // The block's size is ample here, so the refusal comes from the field's value alone.
    block.Put(SliderController::kAxisIndexAt, uint32_t(3));
    EXPECT_EQ(SliderController::Create(TestHeap(), block.Ref(151023), &owner.entity, &context), nullptr);
    block.Put(LightColourController::kSlotAt, uint32_t(8));
    EXPECT_EQ(LightColourController::Create(TestHeap(), block.Ref(226002), &owner.entity, &context), nullptr);
    // A type of no world controller has no descriptor; every world type has one.
    for (uint32_t type : {1u, 272088u})
        EXPECT_EQ(CreateWorldControllerType(type), nullptr) << type;
    // These four are the world types that the size table above does not list. For them only the
    // descriptor is checked, and no controller is made.
    for (uint32_t type : {272012u, 234001u, 332764u, 524135u})
    {
        std::unique_ptr<ControllerType> t(CreateWorldControllerType(type));
        ASSERT_NE(t, nullptr) << type;
        EXPECT_EQ(t->typeId, type);
    }
}

TEST(WorldParameterSwitch, StoppingEitherOfTwoClearsTheSharedParameter)
{
    InstanceBlock block;
    // Byte 42 is the start flag for the switch.
    block.Data()[42] = 1;
    Owner owner;
    WorldControllerContext context;
    HeapPtr<ParameterSwitchController> a(
        ParameterSwitchController::Create(TestHeap(), block.Ref(151021), &owner.entity, &context));
    HeapPtr<ParameterSwitchController> b(
        ParameterSwitchController::Create(TestHeap(), block.Ref(151021), &owner.entity, &context));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetStartFlag(), 1);
    a->Start();
    b->Start();
    ExpectRow(owner.entity.GetKeyedVector(100), 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(a->Update(0.1f));
    a->Stop();
    // The second switch was started and never stopped, yet the parameter is zero: both write the
    // same keyed vector and keep no count of who is on.
    ExpectRow(owner.entity.GetKeyedVector(100), 0.0f, 0.0f, 0.0f, 0.0f);
    b->Start();
    b->OnTrigger();
    // A trigger clears the parameter too, even though this switch had just set it and has its
    // start flag on.
    ExpectRow(owner.entity.GetKeyedVector(100), 0.0f, 0.0f, 0.0f, 0.0f);
    // Two switches and several writes still leave one entry, because each write replaces the
    // vector stored under key 100.
    EXPECT_EQ(owner.entity.keyedVectorCount, 1u);
}

TEST(WorldLightColour, WritesIntensityAndOneLaneOfTheSlotsColours)
{
    InstanceBlock block;
    block.Put(LightColourController::kColourAt, Vector4{1.0f, 0.5f, 0.25f, 0.0f});
    block.Put(LightColourController::kScaleAt, 2.0f);
    block.Put(LightColourController::kSlotAt, uint32_t(6));
    // Byte 66 decides whether the intensity goes to vector 15. The second light below clears it,
    // and 15 then keeps the first light's 0.4.
    block.Data()[66] = 1;
    block.Data()[68] = 1;
    Owner owner;
    // The other lanes of 20 to 22 hold what earlier lights wrote.
    for (uint8_t key = 20; key <= 22; ++key)
        owner.entity.SetKeyedVector(key, Vector4{7.0f, 7.0f, 7.0f, 7.0f});
    WorldObjectValueTable values;
    values.Set(4242, 11, 0.5f);
    EnvironmentState environment;
    environment.lightSwitchFactor = 0.8f;
    WorldControllerContext context;
    context.values = &values;
    context.environment = &environment;
    HeapPtr<LightColourController> c(
        LightColourController::Create(TestHeap(), block.Ref(226002, 11), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Update(0.016f));
    // Start flag clear: f = value 0.5 x night factor 0.8 = 0.4.
    ExpectRow(owner.entity.GetKeyedVector(15), 0.4f, 0.4f, 0.4f, 0.4f);
    // Red is 1.0 x scale 2 x 0.4 = 0.8, and green and blue follow as 0.4 and 0.2 in the next two
    // vectors. Slot 6 is lane 6 - 4 = 2 of vectors 20 to 22, and the 7s show that the other lanes
    // are kept.
    ExpectRow(owner.entity.GetKeyedVector(20), 7.0f, 7.0f, 0.8f, 7.0f);
    ExpectRow(owner.entity.GetKeyedVector(21), 7.0f, 7.0f, 0.4f, 7.0f);
    ExpectRow(owner.entity.GetKeyedVector(22), 7.0f, 7.0f, 0.2f, 7.0f);
    // No one has written vector 17 yet, and an unwritten key reads as zeros, so this shows that
    // slot 6 stays out of the first group.
    ExpectRow(owner.entity.GetKeyedVector(17), 0.0f, 0.0f, 0.0f, 0.0f);

    // With its start flag the value is 1; slot 1 writes lane 1 of 17 to 19.
    block.Data()[67] = 1;
    block.Put(LightColourController::kSlotAt, uint32_t(1));
    block.Data()[66] = 0;
    HeapPtr<LightColourController> d(
        LightColourController::Create(TestHeap(), block.Ref(226002, 11), &owner.entity, &context));
    ASSERT_NE(d, nullptr);
    d->Update(0.016f);
    // The table still holds 0.5 for controller 11, but the start flag puts 1 in its place: 1 x
    // night factor 0.8 x scale 2 = 1.6. Blue gives 0.25 x 2 x 0.8 = 0.4 in vector 19.
    ExpectRow(owner.entity.GetKeyedVector(17), 0.0f, 1.6f, 0.0f, 0.0f);
    ExpectRow(owner.entity.GetKeyedVector(19), 0.0f, 0.4f, 0.0f, 0.0f);
    ExpectRow(owner.entity.GetKeyedVector(15), 0.4f, 0.4f, 0.4f, 0.4f);
}

using TestInbox = ModuleCommandBufferStorage<16, 1024>;

// Each posted command as its 16 bytes: id, 0, entity, 0, flags.
void ExpectQueryFlags(const TestInbox& inbox, int32_t index, uint16_t entity, uint32_t flags)
{
    // A failed ASSERT leaves only this helper, not the test that called it, but it does keep the
    // entry below from being read out of range.
    ASSERT_GT(inbox.GetCount(), index);
    const RecordEntry& e = inbox.GetEntry(index);
    ASSERT_EQ(e.size, 16u);
    const auto* bytes = static_cast<const uint8_t*>(e.data);
    uint32_t words[4];
    std::memcpy(words, bytes, 16);
    EXPECT_EQ(words[0], 14u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], uint32_t(entity));
    EXPECT_EQ(words[3], flags);
}

TEST(WorldQueryFlags, EachTypePostsItsFlagsOnStartAndStop)
{
    InstanceBlock block;
    Owner owner;
    // The id is wider than 16 bits so that the narrowing shows: the command carries 0x2345, the
    // low half.
    owner.entity.id = 0x12345;
    TestInbox inbox;
    WorldControllerContext context;
    context.sceneInbox = &inbox;

    HeapPtr<QueryFlagsOnStartController> on(
        QueryFlagsOnStartController::Create(TestHeap(), block.Ref(164244), &owner.entity, &context));
    HeapPtr<QueryFlagsOffStartController> off(
        QueryFlagsOffStartController::Create(TestHeap(), block.Ref(224290), &owner.entity, &context));
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    on->Start();
    on->Stop();
    off->Start();
    off->Stop();
    // The off-start type stops itself on a trigger while it does not start on triggers.
    off->OnTrigger();
    // The count is asserted before the entries are read. The order matters too, since the entries
    // are checked by their place in the inbox.
    ASSERT_EQ(inbox.GetCount(), 5);
    ExpectQueryFlags(inbox, 0, 0x2345, 0);
    ExpectQueryFlags(inbox, 1, 0x2345, 9408);
    ExpectQueryFlags(inbox, 2, 0x2345, 9408);
    ExpectQueryFlags(inbox, 3, 0x2345, 0);
    ExpectQueryFlags(inbox, 4, 0x2345, 0);
    // A posting mark left set would mean that a command was begun and not finished.
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);

    // Now the off-start type does start on triggers, so its trigger posts nothing. The on-start
    // type has its flag clear and posts nothing either, so the count stays 5.
    block.Data()[42] = 1;
    HeapPtr<QueryFlagsOffStartController> triggered(
        QueryFlagsOffStartController::Create(TestHeap(), block.Ref(224290), &owner.entity, &context));
    triggered->OnTrigger();
    on->OnTrigger();
    EXPECT_EQ(inbox.GetCount(), 5);
}

TEST(WorldMarker, DoesNothing)
{
    InstanceBlock block;
    // The start flag is set so that the marker is tested while it claims to start on triggers, and
    // still leaves the object alone.
    block.Data()[42] = 1;
    Owner owner;
    WorldControllerContext context;
    HeapPtr<MarkerController> c(
        MarkerController::Create(TestHeap(), block.Ref(164086), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 1);
    c->Start();
    EXPECT_FALSE(c->Update(1.0f));
    c->OnTrigger();
    c->Stop();
    ExpectRow(owner.entity.transform.rows[3], 5.0f, 6.0f, 7.0f, 9.0f);
    EXPECT_EQ(owner.entity.keyedVectorCount, 0u);
}

TEST(WorldPassBySound, AWindowFromTwentyTwoToSixWrapsPastMidnight)
{
    EXPECT_TRUE(PassBySoundController::InWindow(23.0f * 3600.0f, 22, 6));
    EXPECT_TRUE(PassBySoundController::InWindow(3.0f * 3600.0f, 22, 6));
    EXPECT_FALSE(PassBySoundController::InWindow(12.0f * 3600.0f, 22, 6));
    // The end hour is outside: at exactly 6:00 the hour is neither 22 or later nor below 6.
    EXPECT_FALSE(PassBySoundController::InWindow(6.0f * 3600.0f, 22, 6));
    EXPECT_TRUE(PassBySoundController::InWindow(22.0f * 3600.0f, 22, 6));
    // A plain window holds its start hour and not its end hour.
    EXPECT_TRUE(PassBySoundController::InWindow(8.5f * 3600.0f, 8, 9));
    EXPECT_FALSE(PassBySoundController::InWindow(9.0f * 3600.0f, 8, 9));
}

TEST(WorldPassBySound, RegistersAsTheObjectsSoundWhileInTheWindow)
{
    // The sound's data: float word 5 is its length, 2500 ms.
    InstanceBlock sound(64);
    sound.Put(20, 2500.0f);
    // 96 bytes leave room for the bank name at byte 80, beyond the fields the controller itself
    // needs.
    InstanceBlock block(96);
    const ControllerInstanceRef soundRef = sound.Ref(0);
    block.Put(PassBySoundController::kSoundReferenceAt, soundRef.instance);
    block.Put(PassBySoundController::kEndHourAt, uint32_t(6));
    block.Put(PassBySoundController::kStartHourAt, uint32_t(22));
    block.Put(PassBySoundController::kMinimumSpeedAt, 2.0f);
    block.Put(PassBySoundController::kTimeFactorAt, 0.5f);
    block.Data()[74] = 1;
    // The object is declared before its controllers because a controller's destructor still
    // changes the object's list of sounds.
    Owner owner;
    float time = 23.0f * 3600.0f;
    WorldControllerContext context;
    // The context holds the address of the local, so each later assignment to time is what the
    // next update sees.
    context.timeOfDay = &time;
    HeapPtr<PassBySoundController> c(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetStartFlag(), 1);
    EXPECT_FLOAT_EQ(c->leadTime, 2.5f);
    EXPECT_FLOAT_EQ(c->minimumSpeed, 2.0f);
    EXPECT_FLOAT_EQ(c->timeFactor, 0.5f);
    // Its sound reference and bank name answer from the instance.
    block.Put(PassBySoundController::kBankNameAt, int32_t(40));
    std::memcpy(block.Data() + 80, "Pass_By", 8);
    uint32_t words[2] = {};
    ASSERT_TRUE(c->GetSoundReference(words));
    uint32_t expected[2] = {};
    std::memcpy(expected, &soundRef.instance, sizeof expected);
    EXPECT_EQ(words[0], expected[0]);
    EXPECT_EQ(words[1], expected[1]);
    EXPECT_STREQ(c->GetBankName(), "Pass_By");
    // False means that the object was not moved. The registration with the object happens all the
    // same.
    EXPECT_FALSE(c->Update(0.1f));
    EXPECT_EQ(owner.entity.emitterCount, 1u);
    // The object points at a member inside the controller, so the pointer must be cleared before
    // the controller's memory is freed.
    EXPECT_EQ(owner.entity.soundEmitter, &c->emitter);
    time = 12.0f * 3600.0f;
    c->Update(0.1f);
    EXPECT_EQ(owner.entity.emitterCount, 0u);
    time = 3.0f * 3600.0f;
    c->Update(0.1f);
    EXPECT_EQ(owner.entity.emitterCount, 1u);
    // A controller that goes takes itself off the object's sound sources.
    c.reset();
    EXPECT_EQ(owner.entity.emitterCount, 0u);
    EXPECT_EQ(owner.entity.soundEmitter, nullptr);
    // Out of the window at creation, the start flag is clear.
    HeapPtr<PassBySoundController> late(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(late, nullptr);
    time = 12.0f * 3600.0f;
    HeapPtr<PassBySoundController> noon(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(noon, nullptr);
    // Both were built from the same instance bytes, so the difference in start flag comes only
    // from the time at creation: 3:00 lies in the window and 12:00 does not.
    EXPECT_EQ(late->GetStartFlag(), 1);
    EXPECT_EQ(noon->GetStartFlag(), 0);
}

TEST(WorldPassBySound, ASelfPlayedSoundStartsAsTheListenerPassesAndFollows)
{
    InstanceBlock sound(64);
    sound.Put(20, 2000.0f); // 2 s long
    InstanceBlock block(96);
    const ControllerInstanceRef soundRef = sound.Ref(0);
    block.Put(PassBySoundController::kSoundReferenceAt, soundRef.instance);
    // Hours 0 to 24 cover the whole day, so the time plays no part in this test.
    block.Put(PassBySoundController::kEndHourAt, uint32_t(24));
    block.Put(PassBySoundController::kStartHourAt, uint32_t(0));
    block.Put(PassBySoundController::kMinimumSpeedAt, 2.0f);
    block.Put(PassBySoundController::kTimeFactorAt, 0.5f);
    // Byte 75 makes the controller play the sound itself instead of registering with the object.
    block.Data()[75] = 1;
    block.Put(PassBySoundController::kBankNameAt, int32_t(40));
    std::memcpy(block.Data() + 80, "World_Passby", 13);
    WorldStreamVoice voices[2];
    SoundVoice* voicePointers[2] = {};
    VoicePool pool;
    GiveTestVoices(pool, voices, voicePointers);
    AudioSettingsFields fields;
    // The field's name must match the bank name in the instance. Its two words then turn up as the
    // voice's channel, 55 as the offset and 56 as the valid word.
    fields.fields[0] = {"World_Passby", {55, 56}};
    float time = 12.0f * 3600.0f;
    WorldListener listener;
    WorldControllerContext context;
    context.timeOfDay = &time;
    context.voices = &pool;
    context.audioSettings = &fields;
    Owner owner;
    owner.entity.transform.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    owner.entity.velocity = {10.0f, 0.0f, 0.0f, 0.0f};
    HeapPtr<PassBySoundController> c(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->selfPlayed, 1);
    // No one listening: silent.
    listener.position = {10.0f, 3.0f, 0.0f, 1.0f};
    c->Update(0.1f);
    EXPECT_EQ(c->voice, 0u);
    // Heard: the object closes on the listener at 10 m/s, 1 s away, within 0.5 x 2 s.
    context.listener = &listener;
    // The passing time is 10 x 10 / 100 = 1 s and the limit 0.5 x 2 = 1 s, so a time equal to the
    // limit still counts.
    EXPECT_FALSE(c->Update(0.1f)) << "starting its sound changes nothing of the object";
    ASSERT_NE(c->voice, 0u);
    EXPECT_EQ(owner.entity.emitterCount, 0u) << "a self-played sound is not the object's source";
    SoundVoice* v = pool.FindVoice(c->voice);
    ASSERT_NE(v, nullptr);
    uint32_t expected[2] = {};
    std::memcpy(expected, &soundRef.instance, sizeof expected);
    EXPECT_EQ(v->sound.entry.Raw(), expected[0]);
    EXPECT_EQ(v->sound.offset, expected[1]);
    EXPECT_EQ(v->channel.offset, 55u);
    EXPECT_EQ(v->channel.valid, 56u);
    // Played at the object at once (the closest distance is the listener's distance).
    ExpectRow(v->Position(), 0.0f, 0.0f, 0.0f, 1.0f);
    ExpectRow(v->velocity, 10.0f, 0.0f, 0.0f, 0.0f);
    // The held voice follows without a second play.
    owner.entity.transform.rows[3] = {4.0f, 0.0f, 0.0f, 1.0f};
    c->Update(0.1f);
    // The counter less one is 1 after a single play, so this update moved the held voice and did
    // not start another.
    EXPECT_EQ((pool.counter - 1), 1u);
    // The listener is now about 6.7 m away, nearer than the 10.4 m at the start. The closest
    // distance shrinks with it, so the voice stays on the object.
    ExpectRow(v->Position(), 4.0f, 0.0f, 0.0f, 1.0f);
    // Once it ends the handle is forgotten.
    FinishTestVoice(*v);
    // The handle is still 0 after this update, so the one that notices the end does not start the
    // sound again.
    c->Update(0.1f);
    EXPECT_EQ(c->voice, 0u);
}

TEST(WorldPassBySound, ASelfPlayedSoundStaysSilentOutsideItsHoursOrWithoutItsBank)
{
    // The instance names no sound, so no length can be read from it. That is why the lead time is
    // set by hand further down.
    InstanceBlock block(96);
    block.Put(PassBySoundController::kEndHourAt, uint32_t(6));
    block.Put(PassBySoundController::kStartHourAt, uint32_t(22));
    block.Data()[75] = 1;
    block.Put(PassBySoundController::kBankNameAt, int32_t(40));
    std::memcpy(block.Data() + 80, "World_Passby", 13);
    WorldStreamVoice voices[2];
    SoundVoice* voicePointers[2] = {};
    VoicePool pool;
    GiveTestVoices(pool, voices, voicePointers);
    AudioSettingsFields fields;
    fields.fields[0] = {"Other_Bank", {1, 2}};
    float time = 23.0f * 3600.0f;
    WorldListener listener;
    listener.position = {10.0f, 0.0f, 0.0f, 1.0f};
    WorldControllerContext context;
    context.timeOfDay = &time;
    context.voices = &pool;
    context.audioSettings = &fields;
    context.listener = &listener;
    Owner owner;
    owner.entity.transform.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    owner.entity.velocity = {10.0f, 0.0f, 0.0f, 0.0f};
    HeapPtr<PassBySoundController> c(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    c->leadTime = 2.0f;
    c->timeFactor = 1.0f;
    // The hour and the approach are both right here, so only the unmatched bank name keeps it
    // silent. Each later step changes one condition in the same way.
    c->Update(0.1f);
    EXPECT_EQ(c->voice, 0u) << "no settings field of the instance's name";
    // The settings are searched when the sound is about to play, so a field added after creation
    // is found.
    fields.fields[1] = {"World_Passby", {3, 4}};
    time = 12.0f * 3600.0f;
    c->Update(0.1f);
    EXPECT_EQ(c->voice, 0u) << "outside its hours";
    time = 23.0f * 3600.0f;
    c->Update(0.1f);
    // With the name present and the hour back in the window, the same controller plays, so neither
    // earlier refusal was final.
    EXPECT_NE(c->voice, 0u);
}

TEST(WorldPassBySound, PassesByOnlyFastNearAndSoon)
{
    InstanceBlock block(96);
    Owner owner;
    WorldControllerContext context;
    HeapPtr<PassBySoundController> c(
        PassBySoundController::Create(TestHeap(), block.Ref(265064), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    // Setting the limits directly keeps this test on the arithmetic alone: at least 2 m/s, and at
    // most 0.5 x 2 = 1 s ahead.
    c->minimumSpeed = 2.0f;
    c->timeFactor = 0.5f;
    c->leadTime = 2.0f;
    // Listener 10 m ahead along x and 3 m aside; closing at 10 m/s: t = 1 s, within 0.5 x 2.
    const Vector4 p = {10.0f, 3.0f, 0.0f, 0.0f};
    EXPECT_TRUE(c->PassesBy(p, {10.0f, 0.0f, 0.0f, 0.0f}));
    // The closest distance starts as the present distance, the root of 10 x 10 + 3 x 3, and not as
    // the 3 m of the pass itself.
    EXPECT_NEAR(c->closestDistance, std::sqrt(109.0f), 1e-4f);
    // Too slow, too late, or already long past.
    EXPECT_FALSE(c->PassesBy(p, {1.5f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(c->PassesBy(p, {5.0f, 0.0f, 0.0f, 0.0f}));                            // t = 2 s > 1 s
    EXPECT_FALSE(c->PassesBy(p, {-4.0f, 0.0f, 0.0f, 0.0f}));                           // t = -2.5 s
    // Speed and time match the accepted case, so the distance alone rules this one out.
    EXPECT_FALSE(c->PassesBy({10.0f, 600.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f})); // 600 m aside
    // The voice: 8 m closest, the listener 10 m away: 2 m of the way toward it.
    c->closestDistance = 8.0f;
    // The voice moves toward the listener by the present distance less the closest one: 10 - 8 =
    // 2, so x goes from 1 to 3.
    const Vector4 at = c->VoicePosition({1.0f, 0.0f, 0.0f, 1.0f}, {11.0f, 0.0f, 0.0f, 1.0f});
    ExpectRow(at, 3.0f, 0.0f, 0.0f, 1.0f);
    // Nearer than ever: the closest distance follows and the voice sits on the object.
    const Vector4 near = c->VoicePosition({1.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(c->closestDistance, 4.0f);
    ExpectRow(near, 1.0f, 0.0f, 0.0f, 1.0f);
    // With both at one point there is no direction to move in. The result must be the object's
    // position and not the outcome of dividing by a zero length.
    const Vector4 same = c->VoicePosition({1.0f, 2.0f, 3.0f, 1.0f}, {1.0f, 2.0f, 3.0f, 1.0f});
    ExpectRow(same, 1.0f, 2.0f, 3.0f, 1.0f);
}

TEST(WorldSoundSource, KeepsItsDataAndAnswersItsSoundFromTheInstance)
{
    InstanceBlock block(96);
    block.Put(SoundSourceRecord::kBankNameAt, int32_t(40)); // the string at byte 80
    std::memcpy(block.Data() + 80, "Bank_A", 7);
    block.Put(SoundSourceRecord::kSoundReferenceAt, uint32_t(0x1234));
    block.Put(SoundSourceRecord::kSoundReferenceAt + 4, uint32_t(0x5678));
    block.Put(SoundSourceRecord::kDataWordAt, uint32_t(77));
    // Byte 62 is the start flag for this record.
    block.Data()[62] = 1;
    Owner owner;
    WorldControllerContext context;
    HeapPtr<SoundSourceRecord> c(
        SoundSourceRecord::Create(TestHeap(), block.Ref(265065, 3), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->typeId, 265065u);
    EXPECT_EQ(c->controllerId, 3u);
    EXPECT_EQ(c->dataWord, 77u);
    EXPECT_EQ(c->GetStartFlag(), 1);
    uint32_t words[2] = {};
    // The two words come back as they stand in the instance, so arbitrary numbers serve as well as
    // a real reference.
    ASSERT_TRUE(c->GetSoundReference(words));
    EXPECT_EQ(words[0], 0x1234u);
    EXPECT_EQ(words[1], 0x5678u);
    ASSERT_NE(c->GetBankName(), nullptr);
    EXPECT_STREQ(c->GetBankName(), "Bank_A");
    // Its operations leave the object alone.
    c->Start();
    EXPECT_FALSE(c->Update(1.0f));
    c->OnTrigger();
    EXPECT_FALSE(c->Stop());
    ExpectRow(owner.entity.transform.rows[3], 5.0f, 6.0f, 7.0f, 9.0f);
    EXPECT_EQ(owner.entity.keyedVectorCount, 0u);
    // The record is only data for others to read: unlike the pass-by sound, it does not register
    // itself with the object.
    EXPECT_EQ(owner.entity.emitterCount, 0u);
}

TEST(WorldSoundSource, ABankNameOutsideTheBlockOrUnendedIsNone)
{
    // The reported size of 96 is the limit a name must respect. The memory itself goes on beyond
    // it, so a null here comes from the check and not from where the allocation ends.
    InstanceBlock block(96);
    Owner owner;
    WorldControllerContext context;
    HeapPtr<SoundSourceRecord> c(
        SoundSourceRecord::Create(TestHeap(), block.Ref(265065), &owner.entity, &context));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetBankName(), nullptr);                   // offset 0: none
    block.Put(SoundSourceRecord::kBankNameAt, int32_t(56)); // starts at byte 96, past the end
    EXPECT_EQ(c->GetBankName(), nullptr);
    // Counted from byte 40, -41 is byte -1, just before the instance.
    block.Put(SoundSourceRecord::kBankNameAt, int32_t(-41)); // before the instance
    EXPECT_EQ(c->GetBankName(), nullptr);
    std::memset(block.Data() + 90, 'x', 6); // runs to the end without a terminator
    // Offset 50 is byte 90, the first of the six x's that fill the block to its last byte, 95.
    block.Put(SoundSourceRecord::kBankNameAt, int32_t(50));
    EXPECT_EQ(c->GetBankName(), nullptr);
    // A terminator in the last byte of the block is enough, and it leaves the five x's of bytes 90
    // to 94 as the name.
    block.Data()[95] = 0;
    EXPECT_STREQ(c->GetBankName(), "xxxxx");
}

TEST(WorldControllers, TheWorldRegistryMakesThemAndTheEntityDrivesThem)
{
    WorldControllerRegistry registry;
    // The registry builds its controllers in the test heap, so no HeapPtr holds the one made
    // below.
    registry.Initialise(nullptr, &TestHeap());
    // The fourteen world-object types in their fixed order.
    const uint32_t order[14] = {127002, 272012, 151023, 127006, 151021, 226002, 164086,
                                164244, 224290, 234001, 265064, 265065, 332764, 524135};
    ASSERT_EQ(registry.GetCount(), 14u);
    for (uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(registry.GetTypes().GetType(i)->typeId, order[i]) << i;
    InstanceBlock block;
    block.Data()[42] = 1; // the switch starts on the trigger event
    Owner owner;
    const ControllerInstanceRef ref = block.Ref(151021, 5);
    // The registry takes the reference as raw bytes, so what is passed must be laid out exactly as
    // a ControllerInstanceRef.
    EntityController* made = registry.Create(151021, reinterpret_cast<const uint8_t*>(&ref), &owner.entity);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<WorldObjectController*>(made)->controllerId, 5u);
    ASSERT_TRUE(owner.entity.AddComponent(made));
    // The trigger event: the switch's trigger clears, then its start sets the parameter.
    owner.entity.RefreshComponents();
    EXPECT_EQ(owner.entity.activeComponents, 1u);
    ExpectRow(owner.entity.GetKeyedVector(100), 1.0f, 1.0f, 1.0f, 1.0f);
    // Deactivating stops the switch, and its stop clears the parameter as in the direct test.
    owner.entity.DeactivateAll();
    ExpectRow(owner.entity.GetKeyedVector(100), 0.0f, 0.0f, 0.0f, 0.0f);
    // The controller goes back through the registry that made it, while the entity and the heap
    // are both still there.
    registry.ReleaseComponents(owner.entity);
    EXPECT_EQ(owner.entity.componentCount, 0u);
}

} // namespace world_object_controllers_test
