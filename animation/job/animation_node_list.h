#pragma once
// The per-character animation program: a list of nodes that the character module and the driver
// controller write into the character's parameter block each frame, and that the animation job
// reads back. One writer and one reader of the byte layout, shared by every producer and by the
// job, so the pointer operands (eight bytes here) and the 16-byte rounding agree everywhere.
#include <cstddef>
#include <cstdint>

#include "animation/animation_cursor.h"
#include "core/math/vector.h"
#include "resource/animation_resources.h"

enum class EAnimationNodeType : uint32_t
{
    SampleAbsolute = 0,
    SampleRelative = 1,
    LocalToModel = 2,
    SurfaceProbe = 3,
    TwoBoneIK = 4,
    WritePalette = 5,
    PreRotateX = 6,
    PreRotateY = 7,
    PreRotateZ = 8,
    PostRotateX = 9,
    PostRotateY = 10,
    PostRotateZ = 11,
    SetPoseFlag = 12,
    AddTranslation = 13,
    End = 14,
};

// The cursor slots of a character's animation state block: slot s at the block start plus
// s x the stride. The stride is the cursor's own size, so the controller and the job agree.
constexpr uint32_t kAnimationCursorSlots = 20;
constexpr size_t kAnimationCursorStride = sizeof(AnimationCursor);

// One per character, handed whole to its animation job.
struct alignas(128) AnimationParameterBlock
{
    static constexpr uint32_t kNodeAreaBytes = 1024;

    uint8_t nodes[kNodeAreaBytes];
    // The launch leaves its write position here; the job reads from the same word.
    uint8_t* cursor;
    const Skeleton* skeleton;
    // The character's animation state block, whose first bytes are the cursor slots.
    void* stateBlock;
    uint32_t workingPoseSize;
    uint32_t stateBlockSize;

    // The write cursor at the node area, the four header words zero.
    void Construct();
    uint8_t* NodeArea() { return nodes; }
    const uint8_t* NodeAreaEnd() const { return nodes + kNodeAreaBytes; }
};
static_assert(offsetof(AnimationParameterBlock, cursor) == AnimationParameterBlock::kNodeAreaBytes);

// Appends nodes at a write position, advancing it. Vectors and matrices start at the next
// multiple of 16 of the address; the bytes skipped are left as they were (nobody reads them).
// The writer trusts its caller to stay inside the node area.
namespace AnimationNodeWriter
{
uint8_t* AlignTo16(uint8_t* at);
void WriteWord(uint8_t*& at, uint32_t word);
void WriteFloat(uint8_t*& at, float value);
void WritePointer(uint8_t*& at, const void* pointer);
void WriteVector(uint8_t*& at, const KoMathVPU::Vector4& v);
void WriteMatrix(uint8_t*& at, const KoMathVPU::Matrix44& m);

void WriteEnd(uint8_t*& at);
void WriteLocalToModel(uint8_t*& at);
void WritePalette(uint8_t*& at, void* destination);
// SampleAbsolute or SampleRelative of cursor slot `slot` with a single weight.
void WriteSample(uint8_t*& at, EAnimationNodeType type, uint32_t slot, float weight);
// The rotation nodes and AddTranslation: type, bone, then the value and weight vectors.
void WriteBoneNode(uint8_t*& at, EAnimationNodeType type, const KoMathVPU::Vector4& value,
                   const KoMathVPU::Vector4& weight, uint32_t bone);
void WriteSetPoseFlag(uint8_t*& at, uint32_t flag);
void WriteTwoBoneIK(uint8_t*& at, uint32_t endBone, uint32_t offsetMode, uint32_t offsetIndex,
                    const KoMathVPU::Vector4& target, const KoMathVPU::Matrix44& endRotation);
// Items are (bone name hash, unread word) pairs, each on its own 16-byte boundary.
void WriteSurfaceProbe(uint8_t*& at, const void* packets, int32_t packetCount, const uint32_t* boneHashes,
                       int32_t itemCount, const KoMathVPU::Matrix44& probeSpace);
} // namespace AnimationNodeWriter

// Reads operands from a position inside [begin, end); every read fails, and reads nothing, when
// it would pass the end. The rounding is of the address, as the writer rounds.
class AnimationNodeReader
{
public:
    AnimationNodeReader(const uint8_t* begin, const uint8_t* end, const uint8_t* at)
        : begin(begin), end(end), at(at)
    {
    }

    const uint8_t* Position() const { return at; }
    bool ReadWord(uint32_t& out);
    bool ReadFloat(float& out);
    bool ReadInt(int32_t& out);
    bool ReadPointer(const void*& out);
    bool ReadVector(KoMathVPU::Vector4& out);
    bool ReadMatrix(KoMathVPU::Matrix44& out);
    // A probe item: rounded to 16, then two words.
    bool ReadProbeItem(uint32_t& hash, uint32_t& unread);

private:
    bool Take(void* out, size_t bytes, bool align);

    const uint8_t* begin;
    const uint8_t* end;
    const uint8_t* at;
};
