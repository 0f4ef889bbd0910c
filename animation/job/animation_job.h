#pragma once
// The body of a character's "AnimationJob": reads the node list of the character's parameter
// block from its first node to End, sampling clips into a pose, turning it into model space,
// adjusting single bones, bending a limb toward a target and writing the skinning palette.
#include <cstdint>

#include "animation/job/animation_node_list.h"
#include "animation/job/skinning.h"
#include "animation/skeleton_pose.h"

// What one run works on, built anew by each run: the pose bound to the block's skeleton, the
// reach offsets the surface probe writes and the reach reads, and the palette's work matrices.
struct alignas(16) AnimationJobState
{
    SkeletonPose pose;
    KoMathVPU::Vector4 reachOffsets[4];
    KoMathVPU::Matrix44 paletteWork[SkinningPalette::kEntries];
};
// A run keeps this in its frame on a job worker, whose stack is the system's default (megabytes,
// enough under the sanitizers too).
static_assert(sizeof(AnimationJobState) <= 8192);

namespace AnimationJob
{
// Everything the job works on lives in this frame (no allocation); the scratch buffer is touched
// only in its first word, which receives the block's address. The list is checked as it is read:
// a node or operand that would pass the node area, a cursor slot past 19, a bone outside the
// skeleton, an offset index past 3, an end bone without parent and grandparent, a palette slot of
// 60 or more, a null palette, packet or state block, or a missing skeleton ends the run before
// the faulty node writes anything. True when the run reached End; the block's cursor word then
// points just past it, and at the faulty node's type word otherwise.
bool Run(void* scratchBuffer, AnimationParameterBlock* block);
// The run itself on the caller's state, which it resets first; Run keeps its state in its frame.
bool RunWithState(AnimationParameterBlock* block, AnimationJobState& state);
} // namespace AnimationJob

// What the job manager runs for "AnimationJob": the user data (a1) is the parameter block, a2 its
// size. Borrows a job scratch buffer (waiting for one when all are taken), runs the body on it and
// gives it back.
void AnimationJobEntry(uintptr_t a0, uintptr_t userData, uintptr_t userDataSize, uintptr_t a3);
