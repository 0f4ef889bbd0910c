/*
 * Checks the animation job by writing node lists into a parameter block, running them and
 * comparing the palette bytes, the cursor word and, where a test passes in its own state, the pose
 * itself. A fixture supplies a four-bone skeleton, the cursors and two palettes filled with a
 * marker byte, so that a write in the wrong place shows. Tests append nodes through the fixture's
 * write position, close the list with End and then run it. The refusal tests look at where the
 * cursor stopped and at marker bytes that have to survive. The last test goes through the job
 * entry, first called directly and then run by a job manager, and needs the scratch buffers set up
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/animation_test_support.h"
#include "animation/job/animation_job.h"
#include "animation/job/animation_node_list.h"
#include "animation/job/bone_adjustment.h"
#include "animation/job/skinning.h"
#include "animation/job/surface_probe.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_scheduler.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/jobs/job_test_support.h"

namespace animation_job_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace data = AnimationTestData;
namespace writer = AnimationNodeWriter;
using T = EAnimationNodeType;

// As a weight it applies an angle or an offset in full in all four lanes.
constexpr Vector4 kOnes{1.0f, 1.0f, 1.0f, 1.0f};
// A two-bit field and three ten-bit fields packed into one word; 700, 511 and 600 are all below
// 1,024, so the fields do not run into each other.
constexpr uint32_t kRotationWord = (3u << 30) | (700u << 20) | (511u << 10) | 600u;

Matrix44 Identity()
{
    Matrix44 m{};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

// A tolerance of 0 asks for equal values in all lanes, which the tests use where both sides come
// from the same arithmetic.
void ExpectNear4(const Vector4& v, const Vector4& e, float tolerance, const std::string& what)
{
    EXPECT_NEAR(v.x, e.x, tolerance) << what;
    EXPECT_NEAR(v.y, e.y, tolerance) << what;
    EXPECT_NEAR(v.z, e.z, tolerance) << what;
    EXPECT_NEAR(v.w, e.w, tolerance) << what;
}

// Four bones in a chain 0 -> 1 -> 2 -> 3 with uneven bind positions; bones name palette slots
// out of order (bone i -> slot kSlots[i]) so that a slot/bone mix-up shows.
struct Fixture
{
    // Bone 0 owns slot 2, bone 1 slot 0, bone 2 slot 5 and bone 3 slot 1. Slots 3, 4 and 6 to 59
    // belong to no bone.
    static constexpr uint32_t kSlots[4] = {2, 0, 5, 1};
    static constexpr float kBind[4][3] = {
        {0.25f, 1.5f, -0.75f}, {0.5f, 2.25f, -0.5f}, {1.25f, 2.0f, 0.5f}, {1.75f, 1.0f, 0.25f}};

    // Holds the skeleton at offset 0, the name hashes at 4096 and the clips at the offsets a test
    // picks. The block and the cursors point into it, so it has to live as long as they are used.
    data::LowMemory memory;
    Skeleton* skeleton;
    std::unique_ptr<AnimationParameterBlock> block = std::make_unique<AnimationParameterBlock>();
    AnimationCursor cursors[kAnimationCursorSlots];
    // The next free byte of the node area; the writer functions move it on, so after End it is
    // also where a finished run leaves the cursor.
    uint8_t* at;
    // The 64 bytes behind the 2,880 of the palette are a guard that shows writes past its end.
    alignas(16) uint8_t palette[SkinningPalette::kBytes + 64];
    alignas(16) uint8_t second[SkinningPalette::kBytes + 64];

    Fixture()
    {
        // The list gives each bone's parent; the root names itself with 0.
        skeleton = data::BuildSkeleton(memory.At(0), {0, 0, 1, 2});
        auto* hashes = reinterpret_cast<uint32_t*>(memory.At(4096));
        for (uint32_t i = 0; i < 4; ++i)
        {
            data::Bone(skeleton, i).bindPosition = {{kBind[i][0], kBind[i][1], kBind[i][2], 0.0f}};
            data::Bone(skeleton, i).paletteSlot = kSlots[i];
            // Bone i gets hash 0x1000 + i, so a probe item with 0x1003 means bone 3.
            hashes[i] = 0x1000u + i;
        }
        skeleton->boneNameHashes = hashes;
        // Has to run before the fields below are set, because it clears the skeleton and state
        // block pointers.
        block->Construct();
        std::memset(block->nodes, 0xEE, sizeof block->nodes); // padding is never read
        block->skeleton = skeleton;
        // The job steps through this array by kAnimationCursorStride bytes, so slot 3 is
        // cursors[3] only while a cursor's size equals that stride.
        block->stateBlock = cursors;
        at = block->nodes;
        std::memset(palette, 0xCD, sizeof palette);
        std::memset(second, 0xCD, sizeof second);
    }

    // Entries are 48 bytes and rows 16, so row 1 of entry 5 starts at byte 48 * 5 + 16 = 256.
    const float* Entry(const uint8_t* p, uint32_t m, uint32_t row) const
    {
        return reinterpret_cast<const float*>(p + 48 * m + 16 * row);
    }
    // Without a state the run goes through the scratch buffer as a job does and its pose is gone
    // afterwards; a test that looks at the pose passes a state in.
    bool Run(AnimationJobState* state = nullptr)
    {
        if (state != nullptr)
            return AnimationJob::RunWithState(block.get(), *state);
        alignas(16) uint8_t scratch[64];
        return AnimationJob::Run(scratch, block.get());
    }
    // A clip of four channels whose bone 1 turns between key 0 and key 1.
    AnimationClip* TurningClip(uint32_t offset, uint32_t word)
    {
        AnimationClip* clip = data::BuildClip(memory.At(offset), {3, 4});
        std::memcpy(data::Word(clip, 1, 1), &word, sizeof word);
        std::memcpy(data::Word(clip, 2, 2), &word, sizeof word);
        data::RootTranslation(clip, 1) = {{0.5f, -0.25f, 1.0f, 0.0f}};
        return clip;
    }
    // Starts from a new cursor so that nothing is left over from an earlier use of the slot, and
    // takes both rates from the clip; at 10 keys a second secondsPerKey is 0.1. The time is set
    // last, after the restart at 0.
    void Bind(uint32_t slot, AnimationClip* clip, float t)
    {
        AnimationCursor& c = cursors[slot];
        c = AnimationCursor();
        c.clip = clip;
        c.keysPerSecond = clip->keysPerSecond;
        c.secondsPerKey = 1.0f / clip->keysPerSecond;
        c.Restart(0.0f);
        c.SetTime(t);
    }
};

TEST(AnimationParameterBlockTest, ConstructPointsTheCursorAtTheNodesAndZeroesTheHeader)
{
    auto block = std::make_unique<AnimationParameterBlock>();
    // Filled with a non-zero byte first, so that the nulls and zeros expected below can only come
    // from Construct.
    std::memset(block.get(), 0x6B, sizeof *block);
    block->Construct();
    EXPECT_EQ(block->cursor, block->nodes);
    EXPECT_EQ(block->skeleton, nullptr);
    EXPECT_EQ(block->stateBlock, nullptr);
    EXPECT_EQ(block->workingPoseSize, 0u);
    EXPECT_EQ(block->stateBlockSize, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 128, 0u);
    EXPECT_EQ(offsetof(AnimationParameterBlock, cursor), 1024u);
}

TEST(AnimationJobTest, AListOfOnlyEndReturnsAtOnceAndTouchesOnlyTheScratchWordAndCursor)
{
    Fixture f;
    writer::WriteEnd(f.at);
    // Cleared so that the value checked at the end has to come from the run.
    f.block->cursor = nullptr;
    alignas(16) uint8_t scratch[64];
    std::memset(scratch, 0xAB, sizeof scratch);
    const std::vector<uint8_t> cursorsBefore(reinterpret_cast<uint8_t*>(f.cursors),
                                             reinterpret_cast<uint8_t*>(f.cursors) + sizeof f.cursors);
    EXPECT_TRUE(AnimationJob::Run(scratch, f.block.get()));
    AnimationParameterBlock* stored;
    std::memcpy(&stored, scratch, sizeof stored);
    EXPECT_EQ(stored, f.block.get());
    // Only the pointer's own bytes of the scratch buffer may change; the rest still carries the
    // fill.
    for (size_t i = sizeof stored; i < sizeof scratch; ++i)
        EXPECT_EQ(scratch[i], 0xAB) << i;
    EXPECT_EQ(f.block->cursor, f.block->nodes + 4);
    EXPECT_EQ(std::memcmp(cursorsBefore.data(), f.cursors, sizeof f.cursors), 0);
}

TEST(AnimationJobTest, UnknownTypesAreOneWordAndTheCursorEndsPastEnd)
{
    Fixture f;
    // Two of these codes have the top bit set. Compared as signed numbers they would be negative
    // and fall below End instead of being skipped.
    for (uint32_t type : {15u, 0xFFFFFFFFu, 99u, 0x80000000u})
        writer::WriteWord(f.at, type);
    writer::WritePalette(f.at, f.palette);
    writer::WriteEnd(f.at);
    ASSERT_TRUE(f.Run());
    // The four skipped words take 16 bytes. The palette node takes 12, its type word and an
    // eight-byte pointer that follows at offset 20 without padding, and End takes the last 4.
    EXPECT_EQ(f.block->cursor, f.block->nodes + 16 + 12 + 4);
    // The palette after the skipped words was written: entry 0 is bone 1's.
    EXPECT_EQ(f.Entry(f.palette, 0, 0)[0], 1.0f);
}

TEST(AnimationJobTest, OperandsAreRoundedUpToSixteenOnTheAddress)
{
    Fixture f;
    uint8_t* at = f.block->nodes;
    const Vector4 value{0.5f, -1.0f, 2.0f, 3.0f};
    const Vector4 weight{1.0f, 0.5f, 0.25f, 0.0f};
    writer::WriteBoneNode(at, T::AddTranslation, value, weight, 2);
    // The type is at 0 and the bone at 4, so the operands reach 8 and are rounded up to 16; the
    // two vectors then fill 16 to 47.
    EXPECT_EQ(at, f.block->nodes + 48);
    uint32_t type, bone;
    std::memcpy(&type, f.block->nodes, 4);
    std::memcpy(&bone, f.block->nodes + 4, 4);
    EXPECT_EQ(type, 13u);
    EXPECT_EQ(bone, 2u);
    EXPECT_EQ(std::memcmp(f.block->nodes + 16, &value, 16), 0);
    EXPECT_EQ(std::memcmp(f.block->nodes + 32, &weight, 16), 0);
    EXPECT_EQ(f.block->nodes[8], 0xEE); // padding left as it was

    // A multiple of 16 stays: a node starting at 12 has its bone at 16 and its vectors at 32 and 48.
    uint8_t* second = f.block->nodes + 48;
    writer::WriteWord(second, 15);
    writer::WriteWord(second, 15);
    writer::WriteWord(second, 15);
    writer::WriteBoneNode(second, T::AddTranslation, value, kOnes, 1);
    // Counted from the start of the area: three filler words at 48, the type at 60, the bone at
    // 64, and the vectors at 80 and 96, which end at 112. End then brings the cursor to 116.
    EXPECT_EQ(second, f.block->nodes + 48 + 64);
    writer::WriteEnd(second);

    AnimationJobState state;
    ASSERT_TRUE(f.Run(&state));
    // Each lane has its own weight: 0.5 * 1, -1 * 0.5, 2 * 0.25 and 3 * 0, added to a translation
    // that the reset left at zero.
    ExpectNear4(state.pose.translations[2], {0.5f, -0.5f, 0.5f, 0.0f}, 0.0f, "bone 2");
    ExpectNear4(state.pose.translations[1], value, 0.0f, "bone 1");
    EXPECT_EQ(f.block->cursor, f.block->nodes + 116);
}

TEST(AnimationJobTest, SampleNodesReadTheirSlotAtTheCursorStrideWithTheWeightInEveryLane)
{
    Fixture f;
    f.Bind(0, f.TurningClip(8192, kRotationWord), 0.05f);
    // The flipped bits all lie in the field that holds 511 and turn it into 515. With the
    // different time as well, the two slots give different samples, so reading the wrong one would
    // show.
    f.Bind(3, f.TurningClip(16384, kRotationWord ^ 0x000FF000u), 0.13f);
    writer::WriteSample(f.at, T::SampleAbsolute, 3, 1.0f);
    writer::WriteSample(f.at, T::SampleRelative, 0, 0.625f);
    writer::WriteEnd(f.at);
    AnimationJobState state;
    ASSERT_TRUE(f.Run(&state));

    // The expected pose calls the same samplers directly, in the order of the list. The comparison
    // therefore covers the slot, the stride, the weight and the choice of sampler, and not the
    // sampling arithmetic.
    SkeletonPose expected;
    expected.Init();
    expected.SetSkeleton(f.skeleton);
    expected.Reset();
    const Vector4 one = kOnes, part{0.625f, 0.625f, 0.625f, 0.625f};
    SampleQuantisedChannelsA(&expected, &f.cursors[3], &one, 0);
    SampleQuantisedChannelsB(&expected, &f.cursors[0], &part, 0);
    for (uint32_t b = 0; b < 4; ++b)
    {
        ExpectNear4(state.pose.rotations[b], expected.rotations[b], 0.0f, "rotation " + std::to_string(b));
        ExpectNear4(state.pose.translations[b], expected.translations[b], 0.0f,
                    "translation " + std::to_string(b));
    }
    // Sampling leaves the pose in local space; turning it into model space takes a node of its
    // own.
    EXPECT_EQ(state.pose.modelSpace, 0u);
    EXPECT_GT(std::fabs(state.pose.rotations[1].x), 0.1f); // the clip did turn the bone
}

TEST(AnimationJobTest, SetPoseFlagSetsOrClearsEveryBitOfEveryLane)
{
    for (uint32_t flag : {1u, 0x80000000u, 0u, 7u})
    {
        Fixture f;
        // The mask is set first, so that with flag 0 the second node has to clear it and a mask
        // that was zero all along cannot pass.
        writer::WriteSetPoseFlag(f.at, 1);
        writer::WriteSetPoseFlag(f.at, flag);
        writer::WriteEnd(f.at);
        AnimationJobState state;
        ASSERT_TRUE(f.Run(&state));
        uint32_t lanes[4];
        std::memcpy(lanes, &state.pose.poseFlagMask, sizeof lanes);
        for (uint32_t lane : lanes)
            EXPECT_EQ(lane, flag != 0 ? 0xFFFFFFFFu : 0u) << flag;
    }
}

TEST(AnimationJobTest, ThePaletteOfTheResetPoseCarriesTheRootOrEachBonesBindPosition)
{
    for (bool model : {true, false})
    {
        Fixture f;
        if (model)
            writer::WriteLocalToModel(f.at);
        writer::WritePalette(f.at, f.palette);
        writer::WriteEnd(f.at);
        ASSERT_TRUE(f.Run());
        for (uint32_t bone = 0; bone < 4; ++bone)
        {
            const uint32_t m = Fixture::kSlots[bone];
            // An entry's translation is the bone's position minus its bind position. In local
            // space the reset position is zero, which leaves minus the bone's own bind. In model
            // space bone 2 sits at (1, 0.5, 1.25); less its bind (1.25, 2, 0.5) that is (-0.25,
            // -1.5, 0.75), minus the root's bind, and the same holds for the other bones.
            const float* r = Fixture::kBind[model ? 0 : bone];
            for (uint32_t row = 0; row < 3; ++row)
            {
                const float* e = f.Entry(f.palette, m, row);
                for (uint32_t c = 0; c < 3; ++c)
                    EXPECT_EQ(e[c], row == c ? 1.0f : 0.0f) << model << " bone " << bone << " row " << row;
                EXPECT_FLOAT_EQ(e[3], -r[row]) << model << " bone " << bone << " row " << row;
            }
        }
        // Slots that no bone names come from cleared work matrices; nothing past 2,880 bytes.
        for (uint32_t m : {3u, 4u, 6u, 59u})
            for (uint32_t row = 0; row < 3; ++row)
                for (uint32_t c = 0; c < 4; ++c)
                    EXPECT_EQ(f.Entry(f.palette, m, row)[c], 0.0f) << m;
        for (size_t i = SkinningPalette::kBytes; i < sizeof f.palette; ++i)
            EXPECT_EQ(f.palette[i], 0xCD) << i;
    }
}

TEST(AnimationJobTest, APaletteEntryIsTheTransposedRotationWithTheSkinningTranslation)
{
    Fixture f;
    writer::WriteLocalToModel(f.at);
    const float angle = 1.5707964f;
    writer::WriteBoneNode(f.at, T::PreRotateZ, {angle, angle, angle, angle}, kOnes, 2);
    writer::WritePalette(f.at, f.palette);
    writer::WriteEnd(f.at);
    AnimationJobState state;
    ASSERT_TRUE(f.Run(&state));
    // Bone 2 turned a quarter about z: R0 = (0, 1, 0), R1 = (-1, 0, 0), R2 = (0, 0, 1).
    const float* t = &state.pose.translations[2].x;
    const float* b = Fixture::kBind[2];
    // The rows of the entry are the columns of R. With the bind position (1.25, 2, 0.5) the fourth
    // column comes to t.x + 2, t.y - 1.25 and t.z - 0.5. The posed position t is read from the
    // state, so only the palette's own arithmetic is under test.
    const float expected[3][4] = {{0.0f, -1.0f, 0.0f, t[0] - b[1] * -1.0f},
                                  {1.0f, 0.0f, 0.0f, t[1] - b[0] * 1.0f},
                                  {0.0f, 0.0f, 1.0f, t[2] - b[2]}};
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(f.Entry(f.palette, Fixture::kSlots[2], row)[c], expected[row][c], 2e-6f) << row << c;
    // The bind position maps to the posed position.
    for (uint32_t row = 0; row < 3; ++row)
    {
        const float* e = f.Entry(f.palette, Fixture::kSlots[2], row);
        // For row 0 this is -1 * 2 + (t.x + 2), which gives t.x back.
        EXPECT_NEAR(e[0] * b[0] + e[1] * b[1] + e[2] * b[2] + e[3], t[row], 2e-6f) << row;
    }
}

TEST(AnimationJobTest, TwoPalettesAroundAnAddTranslationDifferOnlyInThatBonesTranslation)
{
    Fixture f;
    writer::WriteLocalToModel(f.at);
    writer::WriteBoneNode(f.at, T::PreRotateX, {0.4f, 0.4f, 0.4f, 0.4f}, kOnes, 3);
    writer::WritePalette(f.at, f.palette);
    const Vector4 offset{0.125f, -0.5f, 0.75f, 0.0f};
    writer::WriteBoneNode(f.at, T::AddTranslation, offset, kOnes, 3);
    // Both palettes are written in one run: the second has to show the moved bone while the first
    // keeps what it received before the move.
    writer::WritePalette(f.at, f.second);
    writer::WriteEnd(f.at);
    ASSERT_TRUE(f.Run());
    const float moved[3] = {offset.x, offset.y, offset.z};
    for (uint32_t m = 0; m < SkinningPalette::kEntries; ++m)
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t c = 0; c < 4; ++c)
            {
                const float a = f.Entry(f.palette, m, row)[c], b = f.Entry(f.second, m, row)[c];
                // Slot 1 belongs to bone 3, and column 3 is the translation. The small tolerance
                // covers rounding in the subtraction; the other values are not recomputed from the
                // offset and have to match exactly.
                if (m == Fixture::kSlots[3] && c == 3)
                    EXPECT_NEAR(b - a, moved[row], 1e-6f) << row;
                else
                    EXPECT_EQ(a, b) << m << " " << row << " " << c;
            }
}

TEST(AnimationJobTest, TwoBoneReachAddsTheProbeOffsetOnlyInOffsetModeOne)
{
    // The reach's result with a plain target, for comparison.
    const Vector4 target{1.5f, 1.25f, 0.75f, 0.0f};
    const Matrix44 turn = Identity();
    // Builds a fixture of its own for each call, puts the prefix nodes ahead of the reach and
    // returns the final state. The fixture, and with it the skeleton the pose was bound to, is
    // gone on return, so callers read only the stored translations and offsets.
    auto reach = [&](auto&& prefix, uint32_t mode, uint32_t index, const Vector4& goal)
    {
        auto f = std::make_unique<Fixture>();
        writer::WriteLocalToModel(f->at);
        prefix(*f);
        // End bone 3 makes the chain 1, 2, 3.
        writer::WriteTwoBoneIK(f->at, 3, mode, index, goal, turn);
        writer::WriteEnd(f->at);
        auto state = std::make_unique<AnimationJobState>();
        EXPECT_TRUE(f->Run(state.get()));
        return state;
    };
    auto none = [](Fixture&) {};
    const auto plain = reach(none, 0, 0, target);
    // Bone 3 rests at y = -0.5 in model space, hence the 0.5 added here. Without this check,
    // comparisons between two reaches that did nothing would pass.
    EXPECT_GT(std::fabs(plain->pose.translations[3].y + 0.5f), 0.1f); // the chain moved

    // Modes 0 and 2 ignore even an index past the table; mode 1 without a probe adds zero.
    for (auto [mode, index] : {std::pair{0u, 9u}, std::pair{2u, 3u}, std::pair{1u, 2u}})
    {
        const auto s = reach(none, mode, index, target);
        for (uint32_t b = 0; b < 4; ++b)
            ExpectNear4(s->pose.translations[b], plain->pose.translations[b], 0.0f,
                        "mode " + std::to_string(mode));
    }

    // A probe that lifts item 1 by 0.2: mode 1 with index 1 reaches target + lift.
    static TrianglePacket packet;
    // The packet is static, so the probe lambda can use it without a capture and its address in
    // the node list is still valid when the run reads it.
    std::memset(&packet, 0, sizeof packet);
    auto probe = [](Fixture& f)
    {
        // Bone 3 sits at its bind position relative to the root after the reset: (1.5, -0.5, 1).
        const float h = -0.5f + 0.2f;
        const float ax = 0.5f, az = 0.0f;
        for (int lane = 0; lane < 4; ++lane)
        {
            // The four lanes hold the same flat triangle at y = -0.3, with corners at x, z of
            // (0.5, 0), (0.5, 4) and (4.5, 0). Bone 3 at x 1.5, z 1 lies within it and 0.2 below,
            // which is the lift expected further down.
            packet.ax[lane] = ax, packet.ay[lane] = h, packet.az[lane] = az;
            packet.bx[lane] = ax, packet.by[lane] = h, packet.bz[lane] = az + 4.0f;
            packet.cx[lane] = ax + 4.0f, packet.cy[lane] = h, packet.cz[lane] = az;
        }
        // Only the first lane's mask word is set; the others stay zero from the memset.
        packet.mask[0] = 0xFFFFFFFFu;
        // The item order fixes the offset index: bone 2 fills reachOffsets[0] and bone 3 fills
        // reachOffsets[1].
        const uint32_t hashes[2] = {0x1002u, 0x1003u};
        writer::WriteSurfaceProbe(f.at, &packet, 1, hashes, 2, Identity());
    };
    const auto lifted = reach(probe, 1, 1, target);
    EXPECT_NEAR(lifted->reachOffsets[1].y, 0.2f, 1e-6f);
    // The offset is added here with the same float additions as in the job, so a mode 0 reach to
    // this goal has to match bit for bit.
    const Vector4 goal{target.x + lifted->reachOffsets[1].x, target.y + lifted->reachOffsets[1].y,
                       target.z + lifted->reachOffsets[1].z, target.w + lifted->reachOffsets[1].w};
    const auto direct = reach(none, 0, 0, goal);
    for (uint32_t b = 0; b < 4; ++b)
        ExpectNear4(lifted->pose.translations[b], direct->pose.translations[b], 0.0f, "lifted");
    // Index 0 names the other item's offset.
    const auto other = reach(probe, 1, 0, target);
    const Vector4 goal0{target.x + other->reachOffsets[0].x, target.y + other->reachOffsets[0].y,
                        target.z + other->reachOffsets[0].z, target.w + other->reachOffsets[0].w};
    const auto direct0 = reach(none, 0, 0, goal0);
    ExpectNear4(other->pose.translations[3], direct0->pose.translations[3], 0.0f, "index 0");
}

TEST(AnimationJobTest, AProbeWithoutPacketsNeedsNoPacketAddress)
{
    Fixture f;
    const uint32_t hashes[2] = {0x1002u, 0x1003u};
    writer::WriteSurfaceProbe(f.at, nullptr, 0, hashes, 2, Identity());
    // A negative packet count and an item count of zero are accepted as well.
    writer::WriteSurfaceProbe(f.at, nullptr, -4, hashes, 0, Identity());
    writer::WritePalette(f.at, f.palette);
    writer::WriteEnd(f.at);
    AnimationJobState state;
    EXPECT_TRUE(f.Run(&state));
    EXPECT_EQ(f.block->cursor, f.at);
    EXPECT_EQ(f.Entry(f.palette, 0, 0)[0], 1.0f);
    for (const Vector4& offset : state.reachOffsets)
        ExpectNear4(offset, {}, 0.0f, "no packets, no lift");
}

TEST(AnimationJobTest, TheRunStartsFromAFreshStateEachTime)
{
    Fixture f;
    writer::WriteBoneNode(f.at, T::AddTranslation, {1.0f, 2.0f, 3.0f, 4.0f}, kOnes, 1);
    writer::WriteSetPoseFlag(f.at, 1);
    writer::WriteEnd(f.at);
    AnimationJobState state;
    // A run that relied on the state's earlier contents would pick up these bytes.
    std::memset(&state, 0x7F, sizeof state);
    ASSERT_TRUE(f.Run(&state));
    // The same list on the same state: if the pose carried over, bone 1 would end at (2, 4, 6, 8).
    ASSERT_TRUE(f.Run(&state));
    ExpectNear4(state.pose.translations[1], {1.0f, 2.0f, 3.0f, 4.0f}, 0.0f, "moved once, not twice");
    ExpectNear4(state.pose.rotations[2], {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, "reset rotation");
    for (const Vector4& offset : state.reachOffsets)
        ExpectNear4(offset, {}, 0.0f, "offsets");
    // The list has no palette node, so the work matrices still show the zeros from the reset.
    for (uint32_t row = 0; row < 4; ++row)
        ExpectNear4(state.paletteWork[7].rows[row], {}, 0.0f, "work");
}

// Lists the job refuses: the run ends before the faulty node writes, so a palette after it
// stays unwritten, and the cursor word stays on the faulty node.
TEST(AnimationJobTest, AFaultyListEndsTheRunWithoutWritingFurther)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture and reach their fixture
        // only through the argument.
        void (*build)(Fixture&);
    };
    const Case cases[] = {
        {"slot 20", [](Fixture& f) { writer::WriteSample(f.at, T::SampleAbsolute, 20, 1.0f); }},
        {"no state block",
         [](Fixture& f)
         {
             // Slot 0 is in range, so the missing state block alone causes the refusal.
             f.block->stateBlock = nullptr;
             writer::WriteSample(f.at, T::SampleRelative, 0, 1.0f);
         }},
        {"bone past the skeleton",
         [](Fixture& f) { writer::WriteBoneNode(f.at, T::PreRotateY, kOnes, kOnes, 4); }},
        {"translation bone past the skeleton",
         [](Fixture& f) { writer::WriteBoneNode(f.at, T::AddTranslation, kOnes, kOnes, 60); }},
        {"post-rotation bone",
         [](Fixture& f) { writer::WriteBoneNode(f.at, T::PostRotateZ, kOnes, kOnes, 9); }},
        {"offset index 4", [](Fixture& f) { writer::WriteTwoBoneIK(f.at, 3, 1, 4, kOnes, Identity()); }},
        {"end bone under the root",
         [](Fixture& f) { writer::WriteTwoBoneIK(f.at, 1, 0, 0, kOnes, Identity()); }},
        {"end bone the root", [](Fixture& f) { writer::WriteTwoBoneIK(f.at, 0, 0, 0, kOnes, Identity()); }},
        {"end bone past the skeleton",
         [](Fixture& f) { writer::WriteTwoBoneIK(f.at, 4, 0, 0, kOnes, Identity()); }},
        {"probe with three items",
         [](Fixture& f)
         {
             const uint32_t h[3] = {0x1000u, 0x1001u, 0x1002u};
             // Null packets are fine with a count of 0, which leaves the third item as the only
             // reason to refuse.
             writer::WriteSurfaceProbe(f.at, nullptr, 0, h, 3, Identity());
         }},
        {"probe with a negative item count",
         [](Fixture& f) { writer::WriteSurfaceProbe(f.at, nullptr, 0, nullptr, -1, Identity()); }},
        {"probe packets missing",
         [](Fixture& f)
         {
             const uint32_t h[1] = {0x1000u};
             writer::WriteSurfaceProbe(f.at, nullptr, 2, h, 1, Identity());
         }},
        {"palette without a destination", [](Fixture& f) { writer::WritePalette(f.at, nullptr); }},
        {"palette slot 60",
         [](Fixture& f)
         {
             // The slots end at 59. The destination is valid, so its untouched first byte shows
             // that the slots are checked before anything is written.
             data::Bone(f.skeleton, 2).paletteSlot = 60;
             writer::WritePalette(f.at, f.second);
         }},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        // A good node goes first, so that the faulty one does not start at the beginning of the
        // area and a cursor that never moved is noticed.
        writer::WriteBoneNode(f.at, T::AddTranslation, kOnes, kOnes, 1);
        uint8_t* faulty = f.at;
        c.build(f);
        // A run that carried on past the faulty node would overwrite the marker in this palette.
        writer::WritePalette(f.at, f.palette);
        writer::WriteEnd(f.at);
        EXPECT_FALSE(f.Run()) << c.what;
        EXPECT_EQ(f.block->cursor, faulty) << c.what;
        EXPECT_EQ(f.palette[0], 0xCD) << c.what;
        EXPECT_EQ(f.second[0], 0xCD) << c.what;
    }
}

TEST(AnimationJobTest, AListThatRunsPastTheNodeAreaEndsTheRun)
{
    {
        // No End at all: unknown words up to the last byte.
        Fixture f;
        for (uint32_t i = 0; i < AnimationParameterBlock::kNodeAreaBytes / 4; ++i)
            writer::WriteWord(f.at, 15);
        EXPECT_FALSE(f.Run());
        // The cursor is stored before each read, so it has reached the end of the area when the
        // read there fails.
        EXPECT_EQ(f.block->cursor, f.block->NodeAreaEnd());
    }
    {
        // A bone node whose weight vector would end past the area.
        Fixture f;
        // The type is at 992 and the bone at 996; rounding up puts the first vector at 1008 and
        // the weight at 1024, outside the area. The cursor has to name 992, not the operand that
        // failed.
        f.at = f.block->nodes + 992;
        for (uint8_t* p = f.block->nodes; p < f.at; p += 4)
        {
            uint8_t* w = p;
            // 16 is an unknown code, so these words are skipped one at a time until the reader
            // gets to the bone node.
            writer::WriteWord(w, 16);
        }
        writer::WriteWord(f.at, uint32_t(T::AddTranslation));
        writer::WriteWord(f.at, 1);
        EXPECT_FALSE(f.Run());
        EXPECT_EQ(f.block->cursor, f.block->nodes + 992);
    }
    {
        // A type word cut by the end: the last three bytes.
        Fixture f;
        for (uint32_t i = 0; i < AnimationParameterBlock::kNodeAreaBytes / 4 - 1; ++i)
            writer::WriteWord(f.at, 15);
        EXPECT_FALSE(f.Run());
    }
}

TEST(AnimationJobTest, AMissingOrOversizedSkeletonEndsTheRunAtOnce)
{
    Fixture f;
    writer::WriteEnd(f.at);
    uint8_t* marker = f.block->nodes + 100;
    f.block->cursor = marker;
    f.block->skeleton = nullptr;
    EXPECT_FALSE(f.Run());
    // The skeleton is checked before the cursor is reset, so the old value stays.
    EXPECT_EQ(f.block->cursor, marker);
    f.block->skeleton = f.skeleton;
    // The count is refused before any bone is read, so the array behind it can stay at four bones.
    f.skeleton->boneCount = 61;
    EXPECT_FALSE(f.Run());
    f.skeleton->boneCount = 4;
    EXPECT_TRUE(f.Run());
}
TEST(AnimationJobEntryTest, TheEntryRunsTheBodyOnABorrowedBufferAndGivesItBack)
{
    ASSERT_TRUE(InitJobScratchBuffers(4096));
    // Every buffer but the last is held: the entry must take that one.
    void* held[JobScratchBufferCount - 1];
    for (void*& b : held)
        ASSERT_NE(b = AcquireJobScratchBuffer(), nullptr);
    Fixture f;
    writer::WriteLocalToModel(f.at);
    writer::WritePalette(f.at, f.palette);
    writer::WriteEnd(f.at);
    AnimationJobEntry(0, reinterpret_cast<uintptr_t>(f.block.get()), sizeof(AnimationParameterBlock), 0);
    EXPECT_EQ(f.block->cursor, f.at);
    // In model space each entry carries minus the root's bind position, here -0.25 in x.
    EXPECT_FLOAT_EQ(f.Entry(f.palette, Fixture::kSlots[3], 0)[3], -Fixture::kBind[0][0]);
    // This can only be the buffer the entry used, as the others are still held. Its first word
    // still has the block's address, which shows that the run went through it.
    void* last = AcquireJobScratchBuffer();
    ASSERT_NE(last, nullptr) << "given back";
    AnimationParameterBlock* stored;
    std::memcpy(&stored, last, sizeof stored);
    EXPECT_EQ(stored, f.block.get());
    ReleaseJobScratchBuffer(last);
    for (void* b : held)
        ReleaseJobScratchBuffer(b);

    // Run by the job manager as the character module queues it.
    jobs_test::RecordingAllocator allocator;
    jobs_test::ScopedJobAllocator installed{&allocator};
    Ot::Jobs::JobManager manager;
    JobSchedulerParameters p;
    p.allocator = &allocator;
    ASSERT_NE(manager.CreateScheduler(p), nullptr);
    Fixture g;
    writer::WriteBoneNode(g.at, T::AddTranslation, {1.0f, 0.0f, 0.0f, 0.0f}, kOnes, 0);
    writer::WritePalette(g.at, g.palette);
    writer::WriteEnd(g.at);
    Ot::Jobs::JobBatch batch("AnimationJob");
    batch.declaration.SetEntry(&AnimationJobEntry);
    batch.SetUserData(g.block.get(), sizeof(AnimationParameterBlock));
    manager.AddJobBatches(&batch, 1);
    // Runs the queued work on this thread until nothing is left, so the batch is done without any
    // worker threads.
    while (manager.RunOneJob(63))
    {
    }
    EXPECT_TRUE(batch.IsDone());
    EXPECT_EQ(g.block->cursor, g.at);
    // The pose stays local here, so the root's x is the added 1 minus its bind of 0.25, which is
    // 0.75.
    EXPECT_FLOAT_EQ(g.Entry(g.palette, Fixture::kSlots[0], 0)[3], 1.0f - Fixture::kBind[0][0]);
    // The manager is shut down before the buffers its jobs borrow are freed.
    manager.Shutdown();
    FreeJobScratchBuffers();
}
} // namespace animation_job_test
