// A character's animation program as the job reads it: node lists built from the input with
// every node type, in-range and out-of-range slots, bones, modes, offset indexes and probe item
// counts, unknown type codes and lists that run past the node area, run by the job body over a
// small skeleton, clip cursors, triangle packets and a palette of exactly its size. The pointer
// operands name the harness's own buffers (or null): the job trusts their room, not their
// presence.
#include "animation/job/animation_job.h"
#include "animation/job/animation_node_list.h"
#include "animation/job/surface_probe.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>
#include <memory>

namespace
{
namespace writer = AnimationNodeWriter;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct World
{
    dovfuzz::LowBlock low{1 << 14};
    Skeleton* skeleton = nullptr;
    AnimationClip* clip = nullptr;
    AnimationCursor cursors[kAnimationCursorSlots];
    std::unique_ptr<uint8_t[]> palette = std::make_unique<uint8_t[]>(2880);
    std::unique_ptr<TrianglePacket[]> packets = std::make_unique<TrianglePacket[]>(3);
    std::unique_ptr<AnimationParameterBlock> block = std::make_unique<AnimationParameterBlock>();

    World()
    {
        // Skeleton 0 -> 1 -> 2 -> 3, 2 -> 4; palette slots 0..4; name hashes 100..104.
        uint8_t* base = low.Zeros(4096);
        skeleton = reinterpret_cast<Skeleton*>(base);
        auto* bones = reinterpret_cast<SkeletonBone*>(base + 64);
        auto* hashes = reinterpret_cast<uint32_t*>(base + 512);
        const uint32_t parents[5] = {0, 0, 1, 2, 2};
        for (uint32_t i = 0; i < 5; ++i)
        {
            bones[i] = SkeletonBone{{{0.1f * float(i), 0.3f * float(i), -0.2f * float(i), 0.0f}},
                                    parents[i],
                                    SkeletonBone::kNone,
                                    SkeletonBone::kNone,
                                    i};
            hashes[i] = 100 + i;
        }
        bones[0].firstChild = 1;
        bones[1].firstChild = 2;
        bones[2].firstChild = 3;
        bones[3].nextSibling = 4;
        skeleton->bones = bones;
        skeleton->boneNameHashes = hashes;
        skeleton->boneCount = 5;
        // A clip of five channels and three keys, every key the identity.
        AnimationClip shape{};
        shape.keyCount = 3;
        shape.channelCount = 5;
        shape.keyStride = 20;
        shape.keysPerSecond = 10.0f;
        clip = reinterpret_cast<AnimationClip*>(base + 1024);
        *clip = shape;
        clip->LayOutBlocks();
        auto* weights = const_cast<AnimationFloat4*>(clip->channelWeights.Get());
        auto* slots = const_cast<int8_t*>(clip->translationSlots.Get());
        auto* keys = const_cast<uint8_t*>(clip->keys.Get());
        for (uint32_t c = 0; c < 5; ++c)
        {
            weights[c] = {{1.0f, 1.0f, 1.0f, 1.0f}};
            slots[c] = -1;
        }
        for (uint32_t k = 0; k < 15; ++k)
        {
            const uint32_t word = k == 7 ? 0xFFF7FDFFu : 0xDFF7FDFFu;
            std::memcpy(keys + 4 * k, &word, 4);
        }
    }
};

Vector4 VectorOf(dovfuzz::Input& in)
{
    return {in.Float(), in.Float(), in.Float(), in.Float()};
}

Matrix44 MatrixOf(dovfuzz::Input& in)
{
    Matrix44 m;
    for (Vector4& row : m.rows)
        row = VectorOf(in);
    return m;
}

uint32_t Bone(dovfuzz::Input& in)
{
    const uint8_t b = in.U8();
    return b < 200 ? b % 6u : 0xFFFFFFFFu - b;
}

void Run(const uint8_t* data, size_t size)
{
    static World world;
    dovfuzz::Input in(data, size);
    AnimationParameterBlock& block = *world.block;
    block.Construct();
    std::memset(block.nodes, 0xEE, sizeof block.nodes);
    block.skeleton = in.U8() == 255 ? nullptr : world.skeleton;
    block.stateBlock = in.U8() == 255 ? nullptr : world.cursors;
    for (AnimationCursor& c : world.cursors)
    {
        c = AnimationCursor();
        c.clip = in.Bool() ? world.clip : nullptr;
        c.keysPerSecond = 10.0f;
        c.secondsPerKey = 0.1f;
        c.Restart(0.0f);
        c.SetTime(in.Float());
    }
    // Up to three packets of triangles: corners and masks from the input.
    const uint32_t filled = in.U8() % 4u;
    for (uint32_t p = 0; p < 3; ++p)
    {
        std::memset(&world.packets[p], 0, sizeof(TrianglePacket));
        size_t taken = 0;
        const uint8_t* bytes = p < filled ? in.Take(160, &taken) : nullptr;
        if (taken > 0)
            std::memcpy(&world.packets[p], bytes, taken);
    }

    uint8_t* at = block.nodes;
    // Room for the largest node (the probe with two items) before the end.
    uint8_t* const last = block.nodes + AnimationParameterBlock::kNodeAreaBytes - 160;
    while (!in.Empty() && at < last)
    {
        const uint32_t op = in.U8() % 17u;
        switch (op)
        {
        case 0:
        case 1:
            writer::WriteSample(at, EAnimationNodeType(op), in.U8() % 24u, in.Float());
            break;
        case 2:
            writer::WriteLocalToModel(at);
            break;
        case 3:
        {
            writer::WriteWord(at, 3);
            writer::WritePointer(at, in.Bool() ? world.packets.get() : nullptr);
            writer::WriteWord(at, uint32_t(int32_t(in.U8() % 5u) - 1));
            // The items the count names (two for a count the job refuses).
            const uint8_t count = in.U8();
            const int32_t word = count < 240 ? int32_t(count % 3u) : int32_t(count) - 250;
            const uint32_t items = word >= 0 && word <= 2 ? uint32_t(word) : 2u;
            writer::WriteWord(at, uint32_t(word));
            for (uint32_t item = 0; item < items; ++item)
            {
                at = writer::AlignTo16(at);
                writer::WriteWord(at, 100 + in.U8() % 7u);
                writer::WriteWord(at, in.U32());
            }
            writer::WriteMatrix(at, MatrixOf(in));
            break;
        }
        case 4:
        {
            const uint32_t end = Bone(in), mode = in.U8() % 3u, index = in.U8() % 6u;
            writer::WriteTwoBoneIK(at, end, mode, index, VectorOf(in), MatrixOf(in));
            break;
        }
        case 5:
            writer::WritePalette(at, in.U8() == 255 ? nullptr : world.palette.get());
            break;
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
        {
            const uint32_t bone = Bone(in);
            const Vector4 value = VectorOf(in);
            writer::WriteBoneNode(at, EAnimationNodeType(op), value, VectorOf(in), bone);
            break;
        }
        case 12:
            writer::WriteSetPoseFlag(at, in.U32());
            break;
        case 14:
            writer::WriteEnd(at);
            break;
        default:
            writer::WriteWord(at, 15 + in.U8());
            break;
        }
    }
    // The tail: an end, or unknown words (and perhaps an unfinished node) up to the area's end.
    switch (in.U8() % 3u)
    {
    case 0:
        writer::WriteEnd(at);
        break;
    case 1:
        while (at + 4 <= block.nodes + AnimationParameterBlock::kNodeAreaBytes)
            writer::WriteWord(at, 0xFFFFFFFFu);
        break;
    default:
        while (at + 8 <= block.nodes + AnimationParameterBlock::kNodeAreaBytes)
            writer::WriteWord(at, 16);
        writer::WriteWord(at, uint32_t(EAnimationNodeType::AddTranslation));
        break;
    }
    alignas(16) uint8_t scratch[64];
    const bool ended = AnimationJob::Run(scratch, &block);
    AnimationParameterBlock* stored;
    std::memcpy(&stored, scratch, sizeof stored);
    if (stored != &block)
        dovfuzz::Fail("the scratch word names the block", __FILE__, __LINE__);
    if (block.skeleton != nullptr &&
        (block.cursor < block.nodes || block.cursor > block.nodes + AnimationParameterBlock::kNodeAreaBytes))
        dovfuzz::Fail("the cursor word stays in the node area", __FILE__, __LINE__);
    (void)ended;
}

// Samples, a model-space turn, a probe, a reach and a palette, then End.
std::vector<std::string> Seeds()
{
    std::string seed;
    dovfuzz::PutU8(seed, 0); // skeleton
    dovfuzz::PutU8(seed, 0); // state block
    for (uint32_t s = 0; s < kAnimationCursorSlots; ++s)
    {
        dovfuzz::PutU8(seed, 1);
        dovfuzz::PutRaw(seed, 0.05f);
    }
    dovfuzz::PutU8(seed, 0); // no packets
    auto op = [&](uint8_t code) { dovfuzz::PutU8(seed, code); };
    auto f = [&](float v) { dovfuzz::PutRaw(seed, v); };
    op(0), dovfuzz::PutU8(seed, 3), f(1.0f);
    op(1), dovfuzz::PutU8(seed, 0), f(0.5f);
    op(2);
    op(6), dovfuzz::PutU8(seed, 3);
    for (float v : {0.7f, 0.7f, 0.7f, 0.7f, 1.0f, 1.0f, 1.0f, 1.0f})
        f(v);
    op(5), dovfuzz::PutU8(seed, 0);
    op(14);
    dovfuzz::PutU8(seed, 0);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(animation_node_list, Run, Seeds)
