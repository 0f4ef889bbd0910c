/*
 * Tests the light instance and the random table behind its flicker, using hand-built resource
 * data. The fixture lays out a descriptor, a light record and a placement in low memory, publishes
 * its own System and graphics modules, and collects posted commands in a small inbox. Tests change
 * the record, the clock or the switch factor, call Update, and then check the inbox along with the
 * light's flags and intensity. With the fixture's defaults a bound light reaches intensity 1 and,
 * against a reference of 4, scale 0.5. The last two tests work on the random table alone and need
 * no fixture.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "core/math/shake_random.h"
#include "graphics/graphics_module.h"
#include "platform/virtual_memory.h"
#include "player/system_module.h"
#include "world/world_light_instance.h"

using DovResource::THandle;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr size_t kLowBytes = 64 * 1024;

// A light with its transform stored right after it.
struct InlineLight
{
    explicit InlineLight(uint32_t id) : light(id) {}
    LightInstance light;
    Matrix44 transform = {};
};

// Loaded data for the lights: blocks and records in low memory (their handles keep 32-bit block
// fields), the System and graphics modules published in the directory, and a small scene inbox.
class LightInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        ASSERT_NE(m_low, nullptr);
        // Entries sit at the bottom of the allocation and their data blocks start at 0x1000,
        // spaced so that a test can shift a block by 0x100 without reaching the next one.
        descriptorBlock = MakeEntry(0x000, 0x1000);
        recordBlock = MakeEntry(0x100, 0x2000);
        placementBlock = MakeEntry(0x200, 0x3000);
        parameters = reinterpret_cast<LightAnimationParameters*>(m_low + 0x4000);
        record = recordBlock->Main();
        placement = placementBlock->Main();

        ModuleDirectory& d = GetModuleDirectory();
        // The previous slots are kept because the directory is global and outlives the fixture.
        m_savedSystem = d.GetHandleSlot(HandleSlot::System);
        m_savedGraphics = d.GetHandleSlot(HandleSlot::Graphics);
        systemHandle = ModuleHandle(&system);
        graphicsHandle = ModuleHandle(&graphics);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        // A factor of 1 leaves the base intensity as it is, so tests that do not care about
        // switching can ignore it.
        graphics.environment.state.lightSwitchFactor = 1.0f;

        // Needs the descriptor block and the record pointer, so it runs after both are set.
        SetLightType(kLightTypeSteady);
        SetF32(0x30, 4.0f); // reference intensity
        SetF32(0x38, 1.0f); // steady base
        Matrix44 placed = {};
        placed.rows[3] = Vector4{10.0f, 20.0f, 30.0f, 1.0f};
        std::memcpy(placement, &placed, sizeof(placed));
        // The placement finds the record through this handle, stored right behind the 64-byte
        // matrix just as FindLightRecord expects.
        THandle toRecord;
        toRecord.entry = recordBlock;
        std::memcpy(placement + LightInstance::kPlacementLightHandleOffset, &toRecord, sizeof(toRecord));
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // Restored before the fixture goes away, as the published handles and modules are its own
        // members and the directory would otherwise keep pointers to them.
        d.SetHandleSlot(HandleSlot::System, m_savedSystem);
        d.SetHandleSlot(HandleSlot::Graphics, m_savedGraphics);
        if (m_low != nullptr)
            platform::Release(m_low, kLowBytes);
    }

    // A resource entry at `at` whose MAIN block lies at `data` (both offsets into the low block).
    ResourceEntry* MakeEntry(uint32_t at, uint32_t data)
    {
        auto* entry = new (m_low + at) ResourceEntry{};
        // The MAIN word is 32 bits wide, so the cast keeps the whole address only because the
        // block comes from AllocateLow.
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(m_low + data));
        return entry;
    }

    void SetLightType(uint32_t typeId)
    {
        // LightRecordTypeId reads the word at byte 4, so the type id goes second. There is one
        // descriptor and one record, so a call changes the kind for every light bound to them.
        const uint32_t descriptor[2] = {0, typeId};
        std::memcpy(descriptorBlock->Main(), descriptor, sizeof(descriptor));
        THandle toDescriptor;
        toDescriptor.entry = descriptorBlock;
        std::memcpy(record, &toDescriptor, sizeof(toDescriptor));
    }
    void SetF32(uint32_t offset, float value) { std::memcpy(record + offset, &value, sizeof(value)); }
    // Stores the block's address in the record at the offset the chosen kind reads: 0x38 for the
    // animated kind, 0x34 for the short one. Null means no animation.
    void SetAnimation(uint32_t offset, const LightAnimationParameters* block)
    {
        const uint32_t raw = uint32_t(reinterpret_cast<uintptr_t>(block));
        std::memcpy(record + offset, &raw, sizeof(raw));
    }
    // Fills the shared block but does not link it to the record; the overload above does that.
    void SetAnimation(uint32_t mode, float on, float off, float minimum, float phase)
    {
        parameters->mode = mode;
        parameters->onTime = on;
        parameters->offTime = off;
        parameters->minimum = minimum;
        parameters->phase = phase;
    }
    // The clock holds whole microseconds, so 1.5 becomes 1500000 and anything finer is cut off.
    void SetSimSeconds(double seconds) { system.simClock.timeUs = uint64_t(seconds * 1000000.0); }

    // A light that refers to the placement record.
    void BindToPlacement(LightInstance& light) { light.Bind(placement, placementBlock, 0); }

    template <class Command> Command CommandAt(int32_t index) const
    {
        Command command;
        // Copied out instead of cast in place, so the result stays valid whatever is posted later.
        // The caller must name the command type that was really posted at that index.
        std::memcpy(&command, inbox.GetEntry(index).data, sizeof(command));
        return command;
    }
    // The first word of a command is its id: 3 add, 4 remove, 10 radius, 13 move.
    uint32_t IdAt(int32_t index) const { return *static_cast<const uint32_t*>(inbox.GetEntry(index).data); }

    ResourceEntry* descriptorBlock = nullptr;
    ResourceEntry* recordBlock = nullptr;
    ResourceEntry* placementBlock = nullptr;
    LightAnimationParameters* parameters = nullptr;
    uint8_t* record = nullptr;
    uint8_t* placement = nullptr;

    SystemModule system;
    GraphicsModule graphics;
    ModuleHandle systemHandle;
    ModuleHandle graphicsHandle;
    ModuleCommandBufferStorage<16, 2048> inbox;

private:
    uint8_t* m_low = nullptr;
    void* m_savedSystem = nullptr;
    void* m_savedGraphics = nullptr;
};
} // namespace

TEST_F(LightInstanceTest, ConstructionRecordsTypeFiveAndTheGroupIsTheId)
{
    LightInstance light(321);
    EXPECT_EQ(light.GetId(), 321u);
    EXPECT_EQ(light.GetType(), 5u);
    EXPECT_EQ(GetEntityType(321), 5u);
    EXPECT_EQ(light.lightGroup, 321u);
    EXPECT_EQ(light.flags, 0u);
    EXPECT_EQ(light.intensity, 0.0f);
    EXPECT_TRUE(light.handle.IsNull());
    EXPECT_EQ(light.GetTransform(), nullptr);

    // Everything is given a value other than its default first, so that Reset has something to
    // clear.
    BindToPlacement(light);
    light.flags = LightInstance::kAdded;
    light.intensity = 3.0f;
    light.Reset();
    EXPECT_TRUE(light.handle.IsNull());
    EXPECT_EQ(light.flags, 0u);
    // Reset leaves the group at 0 rather than back at the id; Initialise is what sets it again.
    EXPECT_EQ(light.lightGroup, 0u);
    EXPECT_EQ(light.intensity, 0.0f);
}

TEST_F(LightInstanceTest, BindTakesTheOffsetLessTheBiasAndFollowsAMovedBlock)
{
    LightInstance light(1);
    light.intensity = 5.0f;
    // The bias moves the origin: (block + 0x48) - (block + 0x48) is 0, so the handle lands on the
    // matrix at the block's start. The intensity of 5 set above must be gone afterwards.
    light.Bind(placement + 0x48, placementBlock, 0x48);
    EXPECT_EQ(light.handle.entry.Get(), placementBlock);
    EXPECT_EQ(light.handle.offset, 0u);
    EXPECT_EQ(light.intensity, 0.0f);
    EXPECT_EQ(light.GetWorldMatrix(), reinterpret_cast<Matrix44*>(placement));

    light.Bind(placement + 0x40, placementBlock, 0);
    EXPECT_EQ(light.handle.offset, 0x40u);

    // The defragmenter moves the block and rewrites the entry's MAIN word: the handle follows.
    light.Bind(placement, placementBlock, 0);
    // Only the entry changes, not the light. The handle keeps an entry and an offset and resolves
    // them on each call, so the address returned shifts by the same 0x100.
    placementBlock->data[MAIN] += 0x100;
    EXPECT_EQ(light.GetTransform(), reinterpret_cast<Matrix44*>(placement + 0x100));
    placementBlock->data[MAIN] -= 0x100;
    EXPECT_EQ(light.GetTransform(), reinterpret_cast<Matrix44*>(placement));

    // An address in front of the block (or of the bias) cannot be an offset into it.
    light.Bind(placement, placementBlock, 16);
    EXPECT_TRUE(light.handle.IsNull());
    light.Bind(placement, nullptr, 0);
    EXPECT_TRUE(light.handle.IsNull());
}

TEST_F(LightInstanceTest, AnInlineLightKeepsItsTransformAfterItselfAndItsHandleOnTheRecord)
{
    InlineLight held(2);
    // Bind leaves the flags alone, so setting this one first is fine. It makes the handle mean the
    // light record instead of a placement.
    held.light.flags = LightInstance::kTransformInline;
    held.light.Bind(record, recordBlock, 0);
    EXPECT_EQ(held.light.GetTransform(), &held.transform);
    held.transform.rows[3] = Vector4{1.0f, 2.0f, 3.0f, 1.0f};

    held.light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 1);
    const VX::Scene::AddEntityCommand add = CommandAt<VX::Scene::AddEntityCommand>(0);
    // The fixture's placement sits at 10, 20, 30, so 1, 2, 3 can only come from the matrix behind
    // the light.
    EXPECT_EQ(add.bounds.x, 1.0f);
    EXPECT_EQ(add.bounds.y, 2.0f);
    EXPECT_EQ(add.bounds.z, 3.0f);
}

TEST_F(LightInstanceTest, TheScaleIsTheRootOfIntensityOverReferenceForTheThreeKinds)
{
    LightInstance light(3);
    BindToPlacement(light);
    // Set after binding, because Bind clears it. Against the reference of 4 this gives sqrt(1 / 4)
    // = 0.5.
    light.intensity = 1.0f;
    for (uint32_t kind : {kLightTypeAnimated, kLightTypeAnimatedShort, kLightTypeSteady})
    {
        SetLightType(kind);
        const Vector4 scale = light.GetScale();
        EXPECT_FLOAT_EQ(scale.x, 0.5f) << std::hex << kind;
        EXPECT_EQ(scale.x, scale.w);
        EXPECT_EQ(scale.y, scale.z);
    }
    // An id outside the three kinds makes GetScale skip the record altogether, and so does the
    // empty handle after Reset.
    SetLightType(0x12345);
    EXPECT_EQ(light.GetScale().x, 1.0f);
    light.Reset();
    EXPECT_EQ(light.GetScale().w, 1.0f);
}

TEST_F(LightInstanceTest, TheAddCarriesPositionScaleAndId)
{
    graphics.environment.state.lightSwitchFactor = 0.25f; // mask 5: the factor as it stands
    // Base 4 times factor 0.25 gives intensity 1, and so a radius of sqrt(1 / 4) = 0.5 in the w
    // lane.
    SetF32(0x38, 4.0f);
    LightInstance light(0x1234);
    BindToPlacement(light);
    light.Update(0.016f, &inbox);

    EXPECT_FLOAT_EQ(light.intensity, 1.0f);
    EXPECT_EQ(light.flags, LightInstance::kAdded);
    ASSERT_EQ(inbox.GetCount(), 1);
    EXPECT_EQ(inbox.GetEntry(0).size, 48u);
    EXPECT_EQ(inbox.GetTag(0), ModuleCommandBuffer::kNoTag);
    const VX::Scene::AddEntityCommand add = CommandAt<VX::Scene::AddEntityCommand>(0);
    EXPECT_EQ(add.id, 3u);
    EXPECT_EQ(add.zero, 0u);
    EXPECT_EQ(add.bounds.x, 10.0f);
    EXPECT_EQ(add.bounds.y, 20.0f);
    EXPECT_EQ(add.bounds.z, 30.0f);
    EXPECT_FLOAT_EQ(add.bounds.w, 0.5f);
    EXPECT_EQ(add.entity, 0x1234u);
    EXPECT_EQ(add.value, 0x10000u);

    // Nothing changed: nothing to say.
    light.Update(0.016f, &inbox);
    EXPECT_EQ(inbox.GetCount(), 1);
}

TEST_F(LightInstanceTest, ALightThatStaysDarkPostsNothing)
{
    // Base 1 times 0 is not above 0, so the add branch is skipped on each of the three updates and
    // kAdded stays clear.
    graphics.environment.state.lightSwitchFactor = 0.0f;
    LightInstance light(4);
    BindToPlacement(light);
    for (int i = 0; i < 3; ++i)
        light.Update(0.016f, &inbox);
    EXPECT_EQ(inbox.GetCount(), 0);
    EXPECT_EQ(light.flags, 0u);
}

TEST_F(LightInstanceTest, GoingDarkRemovesOnceAndBrighteningAddsAgain)
{
    LightInstance light(5);
    BindToPlacement(light);
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 1);

    graphics.environment.state.lightSwitchFactor = 0.0f;
    light.Update(0.016f, &inbox);
    // The first dark update posts the remove and clears kAdded; the second then takes the branch
    // for lights the scene does not know and stays silent.
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 2);
    EXPECT_EQ(inbox.GetEntry(1).size, 12u);
    const VX::Scene::RemoveEntityCommand remove = CommandAt<VX::Scene::RemoveEntityCommand>(1);
    EXPECT_EQ(remove.id, 4u);
    EXPECT_EQ(remove.zero, 0u);
    EXPECT_EQ(remove.entity, 5u);
    EXPECT_EQ(remove.removeObjects, 0u);
    EXPECT_EQ(light.flags & LightInstance::kAdded, 0u);

    graphics.environment.state.lightSwitchFactor = 0.5f;
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 3);
    // Coming back is a fresh add with position and radius, not a radius change, since the scene
    // has dropped the entity.
    EXPECT_EQ(IdAt(2), 3u);
}

TEST_F(LightInstanceTest, AMovedLightWithANewIntensityPostsOnlyTheMove)
{
    LightInstance light(6);
    BindToPlacement(light);
    light.Update(0.016f, &inbox);

    // Raised by hand, as Update only reads and clears this flag. The intensity changes in the same
    // update, so move and radius compete for the single command.
    light.flags = uint16_t(light.flags | LightInstance::kMoved);
    graphics.environment.state.lightSwitchFactor = 0.5f;
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 2);
    const VX::Scene::MoveEntityCommand move = CommandAt<VX::Scene::MoveEntityCommand>(1);
    EXPECT_EQ(move.id, 13u);
    EXPECT_EQ(move.value.x, 10.0f);
    EXPECT_EQ(move.value.y, 20.0f);
    EXPECT_EQ(move.value.z, 30.0f);
    // The move carries the matrix's fourth row unchanged, so w is the row's 1 and not the light's
    // scale of sqrt(0.5 / 4).
    EXPECT_EQ(move.value.w, 1.0f);
    EXPECT_EQ(move.entity, 6u);
    EXPECT_EQ(light.flags & LightInstance::kMoved, 0u);

    // The scale follows only when the intensity changes again.
    light.Update(0.016f, &inbox);
    EXPECT_EQ(inbox.GetCount(), 2);
    graphics.environment.state.lightSwitchFactor = 1.0f;
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 3);
    const VX::Scene::UpdateEntityRadiusCommand setScale = CommandAt<VX::Scene::UpdateEntityRadiusCommand>(2);
    EXPECT_EQ(setScale.id, 10u);
    EXPECT_EQ(inbox.GetEntry(2).size, 48u);
    for (float lane : {setScale.value.x, setScale.value.y, setScale.value.z, setScale.value.w})
        EXPECT_FLOAT_EQ(lane, 0.5f); // sqrt(1 / 4)
    EXPECT_EQ(setScale.entity, 6u);
}

TEST_F(LightInstanceTest, AFullInboxLeavesTheFlagsSoTheNextUpdatePostsAgain)
{
    ModuleCommandBufferStorage<1, 256> full;
    // Takes the only entry, so every later post to this inbox fails.
    ASSERT_NE(full.AllocateSceneCommand(16), nullptr);

    LightInstance light(7);
    BindToPlacement(light);
    light.Update(0.016f, &full);
    EXPECT_EQ(light.flags & LightInstance::kAdded, 0u);
    // The intensity was stored by the failed update and is the same now. The add still goes out
    // because it depends on kAdded being clear.
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 1);
    EXPECT_EQ(IdAt(0), 3u);
    EXPECT_NE(light.flags & LightInstance::kAdded, 0u);

    light.flags = uint16_t(light.flags | LightInstance::kMoved);
    light.Update(0.016f, &full);
    // The move was dropped, so the flag must survive; clearing it would leave the scene with the
    // old position.
    EXPECT_NE(light.flags & LightInstance::kMoved, 0u);
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 2);
    EXPECT_EQ(IdAt(1), 13u);

    graphics.environment.state.lightSwitchFactor = 0.0f;
    // A null inbox counts as a failed post, the same as a full one: kAdded stays set and the
    // remove is posted by the next update.
    light.Update(0.016f, nullptr);
    EXPECT_NE(light.flags & LightInstance::kAdded, 0u);
    light.Update(0.016f, &inbox);
    ASSERT_EQ(inbox.GetCount(), 3);
    EXPECT_EQ(IdAt(2), 4u);
    EXPECT_EQ(light.flags & LightInstance::kAdded, 0u);
}

TEST_F(LightInstanceTest, TheChannelMaskPicksHowTheNightFactorApplies)
{
    // Factor 0.3: raw (mask 5) gives 0.3; staggered (mask 1) gives 1 for group 0 and 0 for
    // group 1; with the night channel (masks 3 and 7) the light is always on.
    struct Case
    {
        uint16_t flags;
        uint8_t nightByte;
        uint16_t group;
        float expected;
    };
    // Columns are flags, night byte, group and expected factor. No flags gives mask 1 + 4 = 5,
    // kNoThirdChannel alone gives 1, a night byte or kNightLight adds 2 for 7, and both flags
    // together give 3.
    const Case cases[] = {
        {0, 0, 1, 0.3f},
        {LightInstance::kNoThirdChannel, 0, 0, 1.0f},
        {LightInstance::kNoThirdChannel, 0, 1, 0.0f},
        {0, 1, 1, 1.0f},
        {LightInstance::kNightLight, 0, 1, 1.0f},
        {LightInstance::kNightLight | LightInstance::kNoThirdChannel, 0, 1, 1.0f},
    };
    graphics.environment.state.lightSwitchFactor = 0.3f;
    SetLightType(kLightTypeAnimatedShort);
    SetF32(0x38, 2.0f);
    // Without an animation block the base of 2 passes straight through, so the intensity is just
    // twice the factor: 0.6 in the first case.
    SetAnimation(0x34, nullptr);
    for (const Case& c : cases)
    {
        record[0x3C] = c.nightByte;
        LightInstance light(100);
        BindToPlacement(light);
        light.flags = c.flags;
        // Overrides the group the constructor took from the id, since staggering depends on the
        // group and not on the id.
        light.lightGroup = c.group;
        light.Update(0.016f, &inbox);
        EXPECT_FLOAT_EQ(light.intensity, 2.0f * c.expected) << c.flags << " " << int(c.nightByte);
    }
}

TEST_F(LightInstanceTest, EachKindReadsItsOwnFields)
{
    // A period of 2 s at 0.5 s gives r = 0.5 - 1 = -0.5, which is off; at 1.5 s r is 0.5, which is
    // on.
    SetSimSeconds(0.5); // blink of 1 s on after 1 s off: off, so the minimum
    SetAnimation(LightAnimationParameters::Blink, 1.0f, 1.0f, 0.125f, 0.0f);

    SetLightType(kLightTypeAnimated);
    SetF32(0x3C, 8.0f);
    SetAnimation(0x38, parameters);
    LightInstance first(8);
    BindToPlacement(first);
    first.Update(0.016f, &inbox);
    EXPECT_FLOAT_EQ(first.intensity, 0.125f);
    SetSimSeconds(1.5);
    first.Update(0.016f, &inbox);
    EXPECT_FLOAT_EQ(first.intensity, 8.0f);

    SetLightType(kLightTypeAnimatedShort);
    // This offset held the animated kind's block address until now, so the first light has to be
    // finished with before the record is laid out for the second kind.
    SetF32(0x38, 6.0f);
    SetAnimation(0x34, parameters);
    LightInstance second(9);
    BindToPlacement(second);
    second.Update(0.016f, &inbox);
    EXPECT_FLOAT_EQ(second.intensity, 6.0f);

    // Any other type keeps its own intensity as the base.
    SetLightType(0x777);
    LightInstance other(10);
    BindToPlacement(other);
    graphics.environment.state.lightSwitchFactor = 0.5f;
    // Comes after the bind, which would have cleared it. The update then takes it as the base: 4 *
    // 0.5 = 2.
    other.intensity = 4.0f;
    other.Update(0.016f, &inbox);
    EXPECT_FLOAT_EQ(other.intensity, 2.0f);
}

TEST_F(LightInstanceTest, AnUnboundLightDoesNothing)
{
    LightInstance light(11);
    light.Update(0.016f, &inbox);
    // Now the transform exists, as it lies behind the instance, but the empty handle leads to no
    // record. Update has to stop on that alone and must not read the matrix.
    light.flags = LightInstance::kTransformInline;
    light.Update(0.016f, &inbox);
    EXPECT_EQ(inbox.GetCount(), 0);

    // A placement whose light handle is empty.
    std::memset(placement + LightInstance::kPlacementLightHandleOffset, 0, sizeof(THandle));
    LightInstance placed(12);
    BindToPlacement(placed);
    placed.Update(0.016f, &inbox);
    EXPECT_EQ(inbox.GetCount(), 0);
}

TEST_F(LightInstanceTest, BlinkAndPulseFollowTheSimulationClockAndPhase)
{
    struct Case
    {
        uint32_t mode;
        float on, off, minimum, phase;
        double seconds;
        float expected;
    };
    // Pulse with 2 s on, 1 s off, base 10 and minimum 0.2: at 2.5 s r = 1.5, so w = 2 * |0.75 -
    // 0.5| = 0.5 and the result is 9.8 * 0.5 + 0.2 = 5.1. With a phase of 1, blink at 0.5 s
    // behaves as at 1.5 s. Mode 7 is none of the known ones and returns the base.
    const Case cases[] = {
        {LightAnimationParameters::Blink, 1, 1, 0.25f, 0, 0.5, 0.25f},
        {LightAnimationParameters::Blink, 1, 1, 0.25f, 0, 1.5, 10.0f},
        {LightAnimationParameters::Blink, 1, 1, 0.25f, 1, 0.5, 10.0f}, // the phase moves it on
        {LightAnimationParameters::Blink, 1, 1, 0.25f, 0, 2.5, 0.25f}, // the next period
        {LightAnimationParameters::Pulse, 2, 1, 0.2f, 0, 0.5, 10.0f},  // off: w = 1
        {LightAnimationParameters::Pulse, 2, 1, 0.2f, 0, 1.0, 10.0f},  // start of on: w = 1
        {LightAnimationParameters::Pulse, 2, 1, 0.2f, 0, 2.0, 2.16f},  // middle: w = 0, so M
        {LightAnimationParameters::Pulse, 2, 1, 0.2f, 0, 2.5, 5.1f},   // w = 0.5
        {LightAnimationParameters::None, 2, 1, 0.2f, 0, 2.0, 10.0f},
        {7, 2, 1, 0.2f, 0, 2.0, 10.0f},
    };
    for (const Case& c : cases)
    {
        SetAnimation(c.mode, c.on, c.off, c.minimum, c.phase);
        SetSimSeconds(c.seconds);
        EXPECT_NEAR(EvaluateLightAnimation(10.0f, parameters), c.expected, 1e-4f)
            << c.mode << " at " << c.seconds;
    }
    EXPECT_EQ(EvaluateLightAnimation(3.0f, nullptr), 3.0f);
}

TEST_F(LightInstanceTest, FlickerDrawsOnEveryCallSoTwoLightsGetDifferentEntries)
{
    ShakeRandom& table = GetLightShakeRandom();
    // A fixed seed makes the draws predictable. The entries are read before the first evaluation
    // because each draw replaces the entry it uses.
    table.Seed(0x0123456789ABCDEFull);
    const float first = table.delayLine[0] - 1.0f;
    const float second = table.delayLine[1] - 1.0f;
    // If the first two entries were equal, the checks below could not tell a shared draw from two
    // separate ones.
    ASSERT_NE(first, second);

    SetAnimation(LightAnimationParameters::Flicker, 1, 1, 0.0f, 0);
    SetSimSeconds(1.5); // on
    // With a minimum of 0 the formula reduces to base times draw, so the draw itself can be read
    // off the result.
    EXPECT_FLOAT_EQ(EvaluateLightAnimation(10.0f, parameters), 10.0f * first);
    EXPECT_FLOAT_EQ(EvaluateLightAnimation(10.0f, parameters), 10.0f * second);
    EXPECT_EQ(table.index, 2u);

    // Off: the base, yet the draw still happens.
    SetSimSeconds(0.5);
    EXPECT_EQ(EvaluateLightAnimation(10.0f, parameters), 10.0f);
    EXPECT_EQ(table.index, 3u);

    // A minimum above the draw holds the light at the minimum.
    SetSimSeconds(1.5);
    SetAnimation(LightAnimationParameters::Flicker, 1, 1, 2.0f, 0);
    // A draw is below 1, so the minimum of 2 wins as the weight: (10 - 2) * 2 + 2 = 18.
    EXPECT_FLOAT_EQ(EvaluateLightAnimation(10.0f, parameters), 8.0f * 2.0f + 2.0f);
}

TEST(ShakeRandomTest, SeedFillsTheTableFromTheHighWordsAfterTwoSteps)
{
    const uint64_t seed = 42;
    uint64_t state = seed;
    // Repeats the generator's step independently of the class. Unsigned 64-bit arithmetic wraps,
    // and the sequence relies on that.
    auto step = [&] { state = state * 0x5851F42D4C957F2Dull + 1; };
    step();
    step();
    float expected[8];
    for (float& value : expected)
    {
        // The top 23 bits of the high word become the mantissa under the exponent of 1.0, so each
        // value lies in [1, 2): a word of 0 gives exactly 1.0. Subtracting 1 later yields a draw
        // in [0, 1).
        value = std::bit_cast<float>((uint32_t(state >> 32) >> 9) | 0x3F800000u);
        step();
    }

    ShakeRandom table;
    // A nonzero index shows that Seed puts it back to the start.
    table.index = 5;
    table.Seed(seed);
    EXPECT_EQ(table.index, 0u);
    // The loop steps once after each value, so the state is already one past the last entry: two
    // steps, then eight. The refill below is built from that same state.
    EXPECT_EQ(table.state, state);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(table.delayLine[i], expected[i]) << i;
        EXPECT_GE(table.delayLine[i], 1.0f);
        EXPECT_LT(table.delayLine[i], 2.0f);
    }

    // Each draw refills its entry with the next word, and the index wraps after the eighth.
    const float refill = std::bit_cast<float>((uint32_t(state >> 32) >> 9) | 0x3F800000u);
    EXPECT_EQ(table.NextUnitFloat(), expected[0] - 1.0f);
    // The draw returns the old value and then overwrites its slot, so the table always holds eight
    // values for later draws.
    EXPECT_EQ(table.delayLine[0], refill);
    for (int i = 1; i < 8; ++i)
        table.NextUnitFloat();
    EXPECT_EQ(table.index, 0u);
}

TEST(ShakeRandomTest, SeedingFromTheClockGivesValuesInRange)
{
    // The seed is not known here, so exact values cannot be checked; the range holds for any seed
    // because of how the entries are built.
    SeedLightShakeRandom();
    const ShakeRandom& table = GetLightShakeRandom();
    EXPECT_EQ(table.index, 0u);
    for (float value : table.delayLine)
    {
        EXPECT_GE(value, 1.0f);
        EXPECT_LT(value, 2.0f);
    }
}
