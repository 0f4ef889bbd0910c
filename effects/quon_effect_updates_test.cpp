/*
 * Drives emitters and wheel contacts through the context's frame update and checks what lands in
 * the live instances' data. The fixture keeps one effect image, an emitter table and the frame
 * input. A test fills the table or contact list, calls Frame(), then reads slots and values back
 * through the instance records. Results change only when a frame runs, so creating, changing or
 * stopping an emitter shows in the context after the next Frame(). The last test builds its own
 * images to probe the exact size limit of each slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "effects/quon_context.h"
#include "effects/quon_context_test_support.h"

namespace quon_update_tests
{
using namespace QuonRuntime;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

class EffectUpdates : public QuonContextFixture
{
protected:
    void SetUp() override
    {
        QuonContextFixture::SetUp();
        bytes = SlotEffect().BuildEffect();
        table = std::make_unique<EffectEmitterTable>();
        // The frame input holds a plain pointer into the table, so code that replaces table must
        // set this again before the next Frame().
        frame.emitters = table->records;
        frame.delta = 0.25f;
    }
    // A value of the live instance's data block.
    template <class T> T Read(const QuonInstanceRecord& r, uint32_t offset)
    {
        // The 16-bit value at block + 4 gives the start of the data, and offset counts from there.
        // Nothing is checked here, so the record must have a live instance and offset must lie
        // inside its data. The memcpy makes the read independent of alignment.
        T value;
        std::memcpy(&value, r.block.address + ReadU16(r.block.address + 4) + offset, sizeof value);
        return value;
    }
    void Frame()
    {
        // BeginFrame comes first and the jobs run after it, so expectations that follow Frame()
        // see the finished update.
        context->BeginFrame(frame);
        RunJobs();
    }

    std::vector<uint8_t> bytes;
    std::unique_ptr<EffectEmitterTable> table;
    QuonFrameInput frame;
};

const Matrix44 kTransform = {{{1, 0, 0, 0.5f}, {0, 1, 0, 0.25f}, {0, 0, 1, 0.125f}, {5, 6, 7, 1}}};

TEST_F(EffectUpdates, ATransformEmitterGetsItsSlotsAtCreationAndEveryFrame)
{
    EffectEmitterHandle h = 0;
    table->Create(&h, kTransform, {1, 2, 3, 0}, effects.Add(bytes, 0x1234), 0);
    Frame();
    // This is a reference to the context's record, so the same q shows the new state after each
    // later Frame().
    const QuonInstanceRecord& q = context->emitters[0];
    ASSERT_TRUE(q.HasInstance());
    EXPECT_EQ(q.identity, 0x1234u);
    EXPECT_EQ(q.slots[0], 84u); // IsEmitting first
    EXPECT_EQ(Read<Matrix44>(q, 0).rows[3].y, 6.0f);
    EXPECT_EQ(Read<Vector4>(q, 64).z, 3.0f);
    EXPECT_EQ(Read<float>(q, 80), 1.0f);
    EXPECT_EQ(Read<uint8_t>(q, 84), 1);
    // The creating frame does not add its delta: the age is 0 here and 0.25 only after the second
    // frame.
    EXPECT_EQ(q.age, 0.0f);
    // Not emitting: the instance stays and is told so; it ages by the delta.
    table->records[0].state = kEmitterAlive;
    table->records[0].body.moving.intensity = 0.5f;
    Frame();
    EXPECT_TRUE(q.HasInstance());
    EXPECT_EQ(Read<uint8_t>(q, 84), 0);
    EXPECT_EQ(Read<float>(q, 80), 0.5f);
    EXPECT_EQ(q.age, 0.25f);
    // Stopped: released at the next update.
    table->Stop(h);
    Frame();
    EXPECT_FALSE(q.HasInstance());
    // Release also resets the slot, so the old offset 84 does not outlive the instance.
    EXPECT_EQ(q.slots[0], kQuonNoSlot);
}

TEST_F(EffectUpdates, TheFlaggedEffectSetsTheFlagForOneFrameOnly)
{
    EffectEmitterHandle h = 0;
    table->Create(&h, kTransform, {}, effects.Add(bytes, 0x7701e), 0);
    Frame(); // created
    EXPECT_EQ(context->effectFlag, 0);
    // The flag comes from updating an existing instance, not from creating one, so it needs this
    // second frame.
    Frame(); // updated
    EXPECT_EQ(context->effectFlag, 1);
    table->Stop(h);
    Frame();
    EXPECT_EQ(context->effectFlag, 0);
    EffectEmitterHandle other = 0;
    const Vector4 params[3] = {};
    // Kind 2 with the same identity does not set it.
    table->Retire(0);
    table->CreateVehicle(&other, kTransform, {}, params, effects.Add(bytes, 0x7700d), 0);
    Frame();
    // The first frame only creates the instance. Without a second one the check below would pass
    // even if this kind did set the flag.
    Frame();
    EXPECT_EQ(context->effectFlag, 0);
}

TEST_F(EffectUpdates, AWheelEmitterGetsThePlaneOfItsContactAsVehicleParameters)
{
    const Vector4 contacts[5] = {{0, 2, 0, 0}, {}, {}, {0, 1, 0, 0}, {}};
    EffectEmitterHandle h = 0;
    table->CreateWheel(&h, contacts, kTransform, {0, 0, 0, 9}, {3, 4, 5, 0}, false, effects.Add(bytes, 1), 0);
    Frame();
    const QuonInstanceRecord& q = context->emitters[0];
    ASSERT_TRUE(q.HasInstance());
    // The plane is the contact's normal, contacts[3], with w the negated dot product of normal and
    // contact point: -(0*0 + 1*2 + 0*0) = -2.
    const Vector4 plane = Read<Vector4>(q, 96);
    EXPECT_EQ(plane.y, 1.0f);
    EXPECT_EQ(plane.w, -2.0f);
    EXPECT_EQ(Read<Vector4>(q, 112).x, 1.0f);
    const Vector4 fourths = Read<Vector4>(q, 128);
    EXPECT_EQ(fourths.x, 3.0f);
    EXPECT_EQ(fourths.y, 4.0f);
    EXPECT_EQ(fourths.z, 5.0f);
    EXPECT_EQ(fourths.w, 0.0f);
    // The fourth wheel vector carries the velocity's fourth component.
    EXPECT_EQ(Read<Vector4>(q, 144 + 48).w, 9.0f);
    EXPECT_EQ(Read<uint8_t>(q, 84), 1); // state 3 at creation
}

const Matrix44 g_entity = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};
const Matrix44* FindEntity(void*, uint32_t id)
{
    // Only entity 42 is known; any other id gives null, which leaves the cone emitter without an
    // instance.
    return id == 42 ? &g_entity : nullptr;
}

TEST_F(EffectUpdates, AConeEmitterNeedsItsEntity)
{
    context->entityMatrix = FindEntity;
    EffectEmitterHandle missing = 0, found = 0;
    table->CreateCone(&missing, effects.Add(bytes, 1), {1, 0, 0, 1}, {0, 0, 1, 0}, 41, 0);
    table->CreateCone(&found, effects.Add(bytes, 2), {1, 0, 0, 1}, {0, 0, 1, 0}, 42, 0);
    Frame();
    EXPECT_FALSE(context->emitters[0].HasInstance());
    const QuonInstanceRecord& q = context->emitters[1];
    ASSERT_TRUE(q.HasInstance());
    // The entity's matrix takes the local position to the world as a row vector: (1, 0, 0, 1)
    // gives row 0 plus row 3, (0+10, 1+20, 0+30) = (10, 21, 30). The direction has w = 0, so it
    // takes no translation and stays (0, 0, 1).
    const Vector4 p = Read<Vector4>(q, 224);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 21.0f);
    EXPECT_EQ(p.z, 30.0f);
    EXPECT_EQ(Read<Vector4>(q, 240).z, 1.0f);
}

TEST_F(EffectUpdates, ContactsOfOneSurfaceGoToOneInstanceInOrderAndASeventeenthIsDropped)
{
    auto contacts = std::make_unique<WheelContactList>();
    contacts->count = 0;
    std::vector<DovResource::THandle> surfaces;
    for (uint32_t i = 0; i < 17; ++i)
        surfaces.push_back(effects.Add(bytes, 100 + i));
    const Vector4 v[5] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 4}};
    contacts->Add(v[0], v[1], v[2], v[3], 0, 0, 0, v[4], surfaces[0]);
    for (uint32_t i = 1; i < 17; ++i)
        contacts->Add(v[0], v[1], v[2], v[3], 0, 0, 0, v[4], surfaces[i]);
    const Vector4 second = {9, 9, 9, 0};
    // Added after seventeen surfaces were seen, this contact still reaches surface 0, because that
    // surface already has an instance. It makes the count there 2.
    contacts->Add(second, v[1], v[2], v[3], 0, 0, 0, v[4], surfaces[0]);
    frame.wheelContacts = contacts.get();
    Frame();
    for (uint32_t i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(context->surfaces[i].HasInstance()) << i;
        EXPECT_EQ(context->surfaces[i].identity, 100 + i);
        EXPECT_STREQ(context->surfaces[i].label, "SurfaceFx");
    }
    const QuonInstanceRecord& first = context->surfaces[0];
    EXPECT_EQ(Read<uint32_t>(first, 256 + 7680), 2u);
    // Stored as vectors 0, 2, 3, 1, 4.
    EXPECT_EQ(Read<Vector4>(first, 256 + 16).x, 2.0f);
    EXPECT_EQ(Read<Vector4>(first, 256 + 32).x, 3.0f);
    EXPECT_EQ(Read<Vector4>(first, 256 + 48).x, 1.0f);
    // Contacts lie 80 bytes apart, five vectors of 16, so the second one's first vector is at 256
    // + 80.
    EXPECT_EQ(Read<Vector4>(first, 256 + 80).x, 9.0f);
    EXPECT_EQ(Read<uint32_t>(context->surfaces[15], 256 + 7680), 1u);
    // The next frame starts the counts again.
    contacts->count = 0;
    Frame();
    // The count is written even in a frame without contacts; otherwise the 2 from the frame before
    // would remain.
    EXPECT_EQ(Read<uint32_t>(first, 256 + 7680), 0u);
}
} // namespace quon_update_tests

namespace quon_update_tests
{
// Every slot an emitter kind looks up is taken when it ends exactly where the instance's data
// ends, and refused when the data is one byte short of it; the IsEmitting byte alike.
TEST_F(EffectUpdates, EachSlotIsTakenWhenItEndsAtTheDataAndRefusedOneByteShort)
{
    enum Kind
    {
        kMoving,
        kVehicle,
        kWheel,
        kCone
    };
    // One slot under test. The same name can have a different index by kind: Transform is 1 for
    // kMoving but 3 for kWheel.
    struct Row
    {
        Kind kind;
        const char* name;
        uint8_t type;
        uint32_t size;
        uint32_t index; // in the instance's slot list
    };
    const Row rows[] = {
        {kMoving, "IsEmitting", 0, 1, 0},     {kMoving, "Transform", 3, 64, 1},    {kMoving, "Velocity", 4, 16, 2},
        {kMoving, "Intensity", 2, 4, 3},      {kVehicle, "Transform", 3, 64, 1},   {kVehicle, "Velocity", 4, 16, 2},
        {kVehicle, "Intensity", 2, 4, 3},     {kVehicle, "VehicleParams", 12, 48, 4},
        {kWheel, "IsEmitting", 0, 1, 0},      {kWheel, "WheelContact", 9, 80, 1},  {kWheel, "Velocity", 4, 16, 2},
        {kWheel, "Transform", 3, 64, 3},      {kWheel, "VehicleParams", 12, 48, 4}, {kCone, "ConeParams", 13, 32, 1},
        {kCone, "IsEmitting", 0, 1, 0},
    };
    // Every id finds a matrix here, so a cone emitter cannot fail for want of its entity and only
    // the slot's size decides the result.
    context->entityMatrix = [](void*, uint32_t) { return &kTransform; };
    uint32_t identity = 100;
    for (const Row& row : rows)
        for (const uint32_t shortBy : {0u, 1u})
        {
            const std::string at = std::string(row.name) + " of kind " + std::to_string(row.kind) + " short by " +
                                   std::to_string(shortBy);
            // A fresh builder each round keeps one row's parameters and size out of the next.
            QuonDataBuilder b = SlotEffect();
            // The slot sits at 16, behind an IsEmitting byte at 0 (or at 16 alone when it is the one).
            const bool emitting = std::strcmp(row.name, "IsEmitting") == 0;
            b.parameters = {{row.name, row.type, 16}};
            // Added only when another slot is under test, so the image never lists IsEmitting
            // twice.
            if (!emitting)
                b.parameters.push_back({"IsEmitting", 0, 0});
            // For Transform the slot covers bytes 16 to 79: a size of 80 takes it and 79 refuses
            // it. For IsEmitting the sizes are 17 and 16.
            b.dataSize = 16 + row.size - shortBy;
            table = std::make_unique<EffectEmitterTable>();
            frame.emitters = table->records;
            const auto effect = effects.Add(b.BuildEffect(), identity++);
            EffectEmitterHandle h = 0;
            const Vector4 contacts[5] = {{0, 1, 0, 0}, {}, {}, {0, 1, 0, 0}, {}};
            const Vector4 params[3] = {};
            switch (row.kind)
            {
            case kMoving:
                table->Create(&h, kTransform, {1, 2, 3, 0}, effect, 0);
                break;
            case kVehicle:
                table->CreateVehicle(&h, kTransform, {1, 2, 3, 0}, params, effect, 0);
                break;
            case kWheel:
                table->CreateWheel(&h, contacts, kTransform, {0, 0, 0, 9}, {3, 4, 5, 0}, false, effect, 0);
                break;
            case kCone:
                table->CreateCone(&h, effect, {1, 0, 0, 1}, {0, 0, 1, 0}, 42, 0);
                break;
            }
            Frame();
            const QuonInstanceRecord& q = context->emitters[0];
            // A refused slot does not stop creation: the instance must exist in the short case
            // too, merely without that slot.
            ASSERT_TRUE(q.HasInstance()) << at;
            EXPECT_EQ(q.slots[row.index], shortBy == 0 ? 16u : kQuonNoSlot) << at;
            // Stopping and running one more frame releases the instance before the table is
            // replaced, so the next round starts with emitters[0] empty.
            table->Stop(h);
            Frame();
        }
}
} // namespace quon_update_tests
