/*
 * Runs a character's animation node list: a loop reads a type word, a switch picks the handler,
 * and the handler takes its operands from the same reader and changes the pose, the reach offsets
 * or the palette memory. All nodes of a run share one state, so their order counts: a probe has to
 * come before the reach that adds its offsets, and a palette shows the pose as it stands at that
 * node. Handlers read and check their operands before they write, and a false from one stops the
 * loop.
 */
#include "animation/job/animation_job.h"

#include <cstring>

#include "animation/job/bone_adjustment.h"
#include "animation/job/skinning.h"
#include "animation/job/surface_probe.h"
#include "animation/skeleton_pose.h"
#include "core/jobs/job_scratch_buffers.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
using BoneRoutine = void (*)(SkeletonPose*, const Vector4*, const Vector4*, uint32_t);

using JobState = AnimationJobState;

class Interpreter
{
public:
    Interpreter(AnimationParameterBlock& block, JobState& state)
        : block(block), state(state), skeleton(*block.skeleton),
          boneCount(skeleton.boneCount < SkeletonPose::kMaxBones ? skeleton.boneCount
                                                                 : SkeletonPose::kMaxBones),
          reader(block.nodes, block.NodeAreaEnd(), block.nodes)
    {
    }

    // Node by node until End; false at the first node that cannot be read or run.
    bool RunList()
    {
        for (;;)
        {
            // Stored before the type word is read, so that after a refusal the cursor names the
            // start of the failing node and not the operand where reading stopped.
            block.cursor = const_cast<uint8_t*>(reader.Position());
            uint32_t type;
            if (!reader.ReadWord(type))
                return false;
            if (type == uint32_t(EAnimationNodeType::End))
            {
                block.cursor = const_cast<uint8_t*>(reader.Position());
                return true;
            }
            // The type is unsigned, so 0x80000000 lands here too. Only one word is skipped:
            // operands behind an unknown code would be read as node types themselves.
            if (type > uint32_t(EAnimationNodeType::End))
                continue; // unknown codes are one word long
            if (!RunNode(EAnimationNodeType(type)))
                return false;
        }
    }

private:
    bool IsBone(uint32_t bone) const { return bone < boneCount; }

    bool RunNode(EAnimationNodeType type)
    {
        switch (type)
        {
        case EAnimationNodeType::SampleAbsolute:
        case EAnimationNodeType::SampleRelative:
            return Sample(type == EAnimationNodeType::SampleRelative);
        case EAnimationNodeType::LocalToModel:
            state.pose.LocalToModel();
            return true;
        case EAnimationNodeType::SurfaceProbe:
            return Probe();
        case EAnimationNodeType::TwoBoneIK:
            return Reach();
        case EAnimationNodeType::WritePalette:
            return Palette();
        case EAnimationNodeType::PreRotateX:
            return Rotate(&PreRotateBoneX);
        case EAnimationNodeType::PreRotateY:
            return Rotate(&PreRotateBoneY);
        case EAnimationNodeType::PreRotateZ:
            return Rotate(&PreRotateBoneZ);
        case EAnimationNodeType::PostRotateX:
            return Rotate(&PostRotateBoneX);
        case EAnimationNodeType::PostRotateY:
            return Rotate(&PostRotateBoneY);
        case EAnimationNodeType::PostRotateZ:
            return Rotate(&PostRotateBoneZ);
        case EAnimationNodeType::SetPoseFlag:
            return PoseFlag();
        case EAnimationNodeType::AddTranslation:
            return Translate();
        case EAnimationNodeType::End:
            break;
        }
        return false;
    }

    bool Sample(bool relative)
    {
        uint32_t slot;
        float w;
        if (!reader.ReadWord(slot) || !reader.ReadFloat(w))
            return false;
        if (slot >= kAnimationCursorSlots || block.stateBlock == nullptr)
            return false;
        // The slot becomes a byte offset through the fixed stride, not through
        // sizeof(AnimationCursor), so the state block has to keep its cursors exactly that far
        // apart, starting at its first byte.
        const auto* cursor = reinterpret_cast<const AnimationCursor*>(
            static_cast<const uint8_t*>(block.stateBlock) + kAnimationCursorStride * slot);
        const Vector4 weight{w, w, w, w};
        if (relative)
            SampleQuantisedChannelsB(&state.pose, cursor, &weight, 0);
        else
            SampleQuantisedChannelsA(&state.pose, cursor, &weight, 0);
        return true;
    }

    bool Probe()
    {
        const void* packets;
        int32_t packetCount, itemCount;
        if (!reader.ReadPointer(packets) || !reader.ReadInt(packetCount) || !reader.ReadInt(itemCount))
            return false;
        // Has to come before the loop, because hashes has room for kMaxItems entries only.
        if (itemCount < 0 || itemCount > int32_t(SurfaceProbeLimits::kMaxItems))
            return false;
        uint32_t hashes[SurfaceProbeLimits::kMaxItems] = {};
        for (int32_t i = 0; i < itemCount; ++i)
        {
            uint32_t unread;
            if (!reader.ReadProbeItem(hashes[i], unread))
                return false;
        }
        Matrix44 probeSpace;
        if (!reader.ReadMatrix(probeSpace))
            return false;
        // With a count of zero or less the address is not needed, so null passes.
        if (packetCount > 0 && packets == nullptr)
            return false;
        RunSurfaceProbe(state.pose, skeleton, static_cast<const TrianglePacket*>(packets), packetCount,
                        hashes, uint32_t(itemCount), probeSpace, state.reachOffsets);
        return true;
    }

    // Bends the chain a, b, end, where b is the end bone's parent and a its grandparent. With
    // parents {0, 0, 1, 2}, end 3 gives b = 2 and a = 1, while end 1 is refused because its parent
    // is the root.
    bool Reach()
    {
        uint32_t end, mode, index;
        Vector4 target;
        Matrix44 endRotation;
        if (!reader.ReadWord(end) || !reader.ReadWord(mode) || !reader.ReadWord(index) ||
            !reader.ReadVector(target) || !reader.ReadMatrix(endRotation))
            return false;
        // The end bone needs a parent and a grandparent, bone 0 being the root.
        if (!IsBone(end) || end == 0)
            return false;
        const SkeletonBone* bones = skeleton.bones.Get();
        const uint32_t b = bones[end].parent;
        // Together with the tests on a below, this keeps the three bones distinct even when a bone
        // names itself as parent or two bones name each other.
        if (!IsBone(b) || b == 0 || b == end)
            return false;
        const uint32_t a = bones[b].parent;
        if (!IsBone(a) || a == b || a == end)
            return false;
        // The range test sits inside because only mode 1 uses the index; mode 0 with index 9 is
        // valid. Without an earlier probe in the list the offset added is zero.
        if (mode == 1)
        {
            if (index >= 4)
                return false;
            KoMathVPU::Store(target,
                             _mm_add_ps(KoMathVPU::Load(target), KoMathVPU::Load(state.reachOffsets[index])));
        }
        state.pose.SolveTwoBoneIK(a, b, end, &target, &endRotation);
        return true;
    }

    bool Palette()
    {
        const void* destination;
        if (!reader.ReadPointer(destination))
            return false;
        if (destination == nullptr)
            return false;
        // All slots are checked before any matrix is built, so one bad slot leaves the destination
        // untouched. A bone with kNone passes.
        const SkeletonBone* bones = skeleton.bones.Get();
        for (uint32_t i = 0; i < boneCount; ++i)
            if (bones[i].paletteSlot != SkeletonBone::kNone &&
                bones[i].paletteSlot >= SkinningPalette::kEntries)
                return false;
        BuildSkinningMatrices(state.paletteWork, state.pose, skeleton);
        auto* out = static_cast<uint8_t*>(const_cast<void*>(destination));
        for (uint32_t m = 0; m < SkinningPalette::kEntries; ++m)
        {
            Matrix44& work = state.paletteWork[m];
            // With the last column set to (0, 0, 0, 1) the transposed fourth row is constant and
            // is not stored. An entry is therefore three rows of 16 bytes, 48 in all, and the
            // translation from row 3 ends up in their fourth lanes.
            work.rows[0].w = 0.0f;
            work.rows[1].w = 0.0f;
            work.rows[2].w = 0.0f;
            work.rows[3].w = 1.0f;
            __m128 r0 = KoMathVPU::Load(work.rows[0]);
            __m128 r1 = KoMathVPU::Load(work.rows[1]);
            __m128 r2 = KoMathVPU::Load(work.rows[2]);
            __m128 r3 = KoMathVPU::Load(work.rows[3]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            uint8_t* entry = out + SkinningPalette::kEntryBytes * m;
            _mm_storeu_ps(reinterpret_cast<float*>(entry), r0);
            _mm_storeu_ps(reinterpret_cast<float*>(entry + 16), r1);
            _mm_storeu_ps(reinterpret_cast<float*>(entry + 32), r2);
        }
        return true;
    }

    bool Rotate(BoneRoutine routine)
    {
        uint32_t bone;
        Vector4 angle, weight;
        if (!reader.ReadWord(bone) || !reader.ReadVector(angle) || !reader.ReadVector(weight))
            return false;
        if (!IsBone(bone))
            return false;
        routine(&state.pose, &angle, &weight, bone);
        return true;
    }

    bool PoseFlag()
    {
        uint32_t flag;
        if (!reader.ReadWord(flag))
            return false;
        // Any non-zero flag counts, so 7 also gives all ones. The copy below moves the raw bits
        // without converting them to a float value.
        const uint32_t bits = flag != 0 ? 0xFFFFFFFFu : 0u;
        const uint32_t lanes[4] = {bits, bits, bits, bits};
        std::memcpy(&state.pose.poseFlagMask, lanes, sizeof lanes);
        return true;
    }

    bool Translate()
    {
        uint32_t bone;
        Vector4 offset, weight;
        if (!reader.ReadWord(bone) || !reader.ReadVector(offset) || !reader.ReadVector(weight))
            return false;
        if (!IsBone(bone))
            return false;
        AddScaledVectorInPlace(state.pose.translations, &offset, &weight, bone);
        return true;
    }

    // Members are initialised in this order, so skeleton has to stay ahead of boneCount, which is
    // computed from it.
    AnimationParameterBlock& block;
    JobState& state;
    const Skeleton& skeleton;
    const uint32_t boneCount;
    AnimationNodeReader reader;
};
} // namespace

namespace AnimationJob
{
// The scratch buffer must have room for one pointer. A null block is passed on and refused in
// RunWithState.
bool Run(void* scratchBuffer, AnimationParameterBlock* parameters)
{
    // The block is reached only through the buffer's first word.
    const uintptr_t address = reinterpret_cast<uintptr_t>(parameters);
    std::memcpy(scratchBuffer, &address, sizeof address);
    AnimationParameterBlock* block;
    std::memcpy(&block, scratchBuffer, sizeof block);
    AnimationJobState state;
    return RunWithState(block, state);
}

bool RunWithState(AnimationParameterBlock* block, AnimationJobState& state)
{
    // These refusals come before anything is reset, so the cursor word and the state keep their
    // old contents. A skeleton of zero bones may come without a bone array.
    if (block == nullptr || block->skeleton == nullptr)
        return false;
    const Skeleton& skeleton = *block->skeleton;
    if (skeleton.boneCount > SkeletonPose::kMaxBones || (skeleton.boneCount > 0 && !skeleton.bones))
        return false;

    state.pose.Init();
    state.pose.SetSkeleton(block->skeleton);
    state.pose.Reset();
    for (Vector4& offset : state.reachOffsets)
        offset = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // Cleared, so that palette entries no bone names come out defined (zero).
    std::memset(state.paletteWork, 0, sizeof state.paletteWork);
    block->cursor = block->nodes;
    return Interpreter(*block, state).RunList();
}
} // namespace AnimationJob

void AnimationJobEntry(uintptr_t, uintptr_t userData, uintptr_t, uintptr_t)
{
    void* buffer = AcquireJobScratchBufferWaiting();
    // Null only while the buffers are not set up: the body's own frame is all it needs.
    alignas(16) uint8_t spare[sizeof(uintptr_t)];
    // The result is dropped here; the block's cursor word still shows where the list ended.
    AnimationJob::Run(buffer != nullptr ? buffer : spare,
                      reinterpret_cast<AnimationParameterBlock*>(userData));
    if (buffer != nullptr)
        ReleaseJobScratchBuffer(buffer);
}
