/*
 * Tests the three handlers and AnimationResourceCheck on small resources built by hand in low
 * memory. The Write helpers lay out a valid clip, list or skeleton and answer its size; a test
 * then fixes it up, moves it or spoils one detail. Refused resources are compared with a copy
 * taken beforehand, to show that nothing was written, and must then fail FixUpWithin. The expected
 * offsets are worked out from the counts, so a change to a record's size or to a helper's defaults
 * shifts many of them.
 */
#include "resource/animation_resource_types.h"

#include "resource/animation_resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace animation_resource_types_test
{
constexpr uint32_t kBlockBytes = 64 * 1024;

// Bundle memory: below 4 GiB, as the relocated 32-bit fields need.
class LowBlock
{
public:
    // The zeroing matters: the helpers write just some fields and leave the rest, such as key data
    // and name hashes, at zero.
    LowBlock() : m_bytes(static_cast<uint8_t*>(platform::AllocateLow(kBlockBytes))) { std::memset(m_bytes, 0, kBlockBytes); }
    ~LowBlock() { platform::Release(m_bytes, kBlockBytes); }
    // The destructor releases the memory, so a copy would release it a second time.
    LowBlock(const LowBlock&) = delete;
    LowBlock& operator=(const LowBlock&) = delete;
    uint8_t* Bytes() const { return m_bytes; }
    uint32_t Address() const { return uint32_t(reinterpret_cast<uintptr_t>(m_bytes)); }
    // The offset counts bytes from the block's start and is not checked; the caller keeps it
    // inside the block and aligned for T.
    template <class T> T& At(uint32_t offset) const { return *reinterpret_cast<T*>(m_bytes + offset); }
    // Copies the four bytes out, so a field can be compared as a raw number whatever type it was
    // written as.
    uint32_t Word(uint32_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, m_bytes + offset, 4);
        return w;
    }

private:
    uint8_t* m_bytes;
};

// The defaults make a clip that passes the check, so a test has to change just what it is about. A
// stride of 12 is the least accepted for three channels: 11 is refused below.
struct ClipShape
{
    uint32_t keys = 2, channels = 3, stride = 12, translationBytes = 16, auxBytes = 0;
    float keysPerSecond = 30.0f;
    uint16_t referenceKey = 0;
    // One entry per channel, -1 for a channel without a slot. With 16 translation bytes per key
    // there is a single float4, so 0 is the one valid slot.
    std::vector<int8_t> slots = {-1, 0, -1};
};

// Writes a clip at `at` and answers the offset just past it.
uint32_t WriteClip(const LowBlock& block, uint32_t at, const ClipShape& shape)
{
    AnimationClip& clip = block.At<AnimationClip>(at);
    clip.keyCount = shape.keys;
    clip.channelCount = shape.channels;
    clip.keyStride = shape.stride;
    clip.translationBytesPerKey = shape.translationBytes;
    clip.auxBytesPerKey = shape.auxBytes;
    clip.keysPerSecond = shape.keysPerSecond;
    clip.referenceKey = shape.referenceKey;
    // A mark that the list test reads back, to show that laying out the blocks leaves this field
    // alone.
    clip.clipWord = 0xC11B;
    // The blocks before the slots, in order: a 64-byte header, 16 bytes per key, the translation
    // rows, the auxiliary rows and 16 bytes per channel. The default shape gives 64 + 32 + 32 + 0
    // + 48 = 176.
    const uint32_t slotsAt =
        at + 64 + 16 * shape.keys + shape.keys * shape.translationBytes + shape.keys * shape.auxBytes + 16 * shape.channels;
    // The bound on the block is for the shape with 200000 keys, whose slots would start far past
    // its 64 KiB.
    for (size_t i = 0; i < shape.slots.size() && slotsAt + i < kBlockBytes; ++i)
        block.At<int8_t>(slotsAt + uint32_t(i)) = shape.slots[i];
    // Rounds up to 16, since a clip must start on such a boundary: the default 216 bytes become
    // 224, so a clip at 64 is followed by one at 288.
    return at + uint32_t(clip.GetTotalBytes() + 15) / 16 * 16;
}

// A list of three entries (the middle one empty) at offset 0 with its table at 32.
uint32_t WriteList(const LowBlock& block, const ClipShape& first, const ClipShape& second)
{
    AnimationList& list = block.At<AnimationList>(0);
    list.clipCount = 3;
    list.clips.SetRaw(32);
    // Zero on purpose: this field is relocated even then, unlike a zero clip entry. The 100 and
    // 200 below fall inside the first clip, and the list still passes the check.
    list.table12 = 0;
    list.table16 = 100;
    list.table20 = 200;
    const uint32_t a = 64;
    const uint32_t b = WriteClip(block, a, first);
    const uint32_t end = WriteClip(block, b, second);
    // Filled in last, because the second clip's offset depends on the size of the first. With two
    // default clips the entries are 64, 0 and 288, and the list ends at 512.
    block.At<uint32_t>(32) = a;
    block.At<uint32_t>(36) = 0;
    block.At<uint32_t>(40) = b;
    // A clip too large for the block makes a resource of the whole block.
    return end < kBlockBytes ? end : kBlockBytes;
}

TEST(AnimationResourceTypes, HandlersDescribeTheirTypes)
{
    AnimationListResourceType list;
    PathAnimationResourceType path;
    AnimSkelResourceType skeleton;
    // The ids are written out instead of using the header's constants, so a change to a constant
    // fails here.
    const struct
    {
        const ResourceType* handler;
        uint32_t typeId;
        const char* name;
    } cases[] = {{&list, 176, "AnimationList"}, {&path, 177, "PathAnimation"}, {&skeleton, 178, "Skeleton"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.handler->GetTypeId(), c.typeId);
        EXPECT_STREQ(c.handler->GetName(), c.name);
        EXPECT_EQ(c.handler->GetFlags(), 0);
        EXPECT_EQ(c.handler->GetMemoryCategory(), 7u);
    }
}

TEST(AnimationResourceTypes, AClipsBlocksFollowItsCounts)
{
    LowBlock block;
    WriteClip(block, 0, ClipShape());
    AnimationClip& clip = block.At<AnimationClip>(0);
    clip.LayOutBlocks();
    const uint32_t base = block.Address();
    // Two keys of 16 bytes lead from 64 to 96, and two translation rows of 16 to 128. The
    // auxiliary block is empty, so it shares 128 with the weights. Three channels of 16 bytes lead
    // to 176, and the three slot bytes round up to 192.
    EXPECT_EQ(clip.rootTranslations.Raw(), base + 64);
    EXPECT_EQ(clip.slotTranslations.Raw(), base + 96);
    EXPECT_EQ(clip.auxiliary.Raw(), base + 128);
    EXPECT_EQ(clip.channelWeights.Raw(), base + 128);
    EXPECT_EQ(clip.translationSlots.Raw(), base + 176);
    EXPECT_EQ(clip.keys.Raw(), base + 192);
    // The keys end the clip: two of 12 bytes after 192 give 216, with no padding at the end.
    EXPECT_EQ(clip.GetTotalBytes(), 192u + 24u);

    // Sizes that all differ from the defaults, with an auxiliary block that is not empty, so a
    // block length taken from the wrong count shows up.
    ClipShape wide;
    wide.keys = 3;
    wide.channels = 17;
    wide.translationBytes = 32;
    wide.auxBytes = 16;
    wide.stride = 80;
    wide.slots.assign(17, -1);
    WriteClip(block, 1024, wide);
    AnimationClip& other = block.At<AnimationClip>(1024);
    other.LayOutBlocks();
    const uint32_t at = base + 1024;
    // Three keys: 64 + 48 = 112, then 3 x 32 leads to 208, 3 x 16 to 256, and 17 weights of 16
    // bytes to 528.
    EXPECT_EQ(other.slotTranslations.Raw(), at + 64 + 48);
    EXPECT_EQ(other.auxiliary.Raw(), at + 112 + 96);
    EXPECT_EQ(other.channelWeights.Raw(), at + 208 + 48);
    EXPECT_EQ(other.translationSlots.Raw(), at + 256 + 272);
    EXPECT_EQ(other.keys.Raw(), at + 528 + 32) << "17 slot bytes round up to 32";
}

TEST(AnimationResourceTypes, AListFixesUpAndUnfixesBackToItsOffsets)
{
    LowBlock block;
    const uint32_t size = WriteList(block, ClipShape(), ClipShape());
    // Taken before the fix-up, to compare the offsets with after the un-fix.
    const std::vector<uint8_t> stored(block.Bytes(), block.Bytes() + size);
    AnimationListResourceType handler;
    const int32_t base = int32_t(block.Address());
    // The other three amounts are not zero, so a handler that added one of them would give a wrong
    // address.
    const ResourceDeltas deltas = {base, 0x1000, 0x2000, 0x3000};
    handler.ResolvePointersWithin(deltas, block.Bytes(), size);

    const AnimationList& list = block.At<AnimationList>(0);
    EXPECT_EQ(list.clips.Raw(), uint32_t(base) + 32);
    EXPECT_EQ(list.table12, uint32_t(base)) << "relocated also when zero";
    EXPECT_EQ(list.table16, uint32_t(base) + 100);
    EXPECT_EQ(list.table20, uint32_t(base) + 200);
    EXPECT_EQ(block.Word(32), uint32_t(base) + 64);
    EXPECT_EQ(block.Word(36), 0u) << "an empty slot stays empty";
    const AnimationClip* second = list.GetClip(2);
    ASSERT_NE(second, nullptr);
    // An empty slot and an index equal to the count both give null.
    EXPECT_EQ(list.GetClip(1), nullptr);
    EXPECT_EQ(list.GetClip(3), nullptr);
    EXPECT_EQ(second->keys.Raw(), block.Word(40) + 192) << "each clip laid out";
    EXPECT_EQ(second->clipWord, 0xC11Bu);
    EXPECT_TRUE(handler.FixUpWithin(block.Bytes(), size));

    handler.UnresolvePointersWithin(deltas, block.Bytes(), size);
    // Every offset is back; the clips' block addresses are left for the next fix-up.
    for (uint32_t at : {8u, 12u, 16u, 20u, 32u, 36u, 40u})
        EXPECT_EQ(block.Word(at), *reinterpret_cast<const uint32_t*>(stored.data() + at)) << at;

    // A move of the block: the copy follows it, checked at the old place.
    handler.ResolvePointersWithin(deltas, block.Bytes(), size);
    // The copy is made after the fix-up, so its fields still hold addresses in the first block,
    // which is what RelocateWithin expects.
    LowBlock moved;
    std::memcpy(moved.Bytes(), block.Bytes(), size);
    const uint32_t oldBases[4] = {uint32_t(base), 0, 0, 0};
    const uint32_t newBases[4] = {moved.Address(), 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    // Kind 1 is not the main block, so the call must leave the copy as it is.
    handler.RelocateWithin(oldBases, newBases, 0, moved.Bytes(), 1, sizes);
    EXPECT_EQ(moved.Word(8), uint32_t(base) + 32) << "other kinds hold nothing of it";
    handler.RelocateWithin(oldBases, newBases, 0, moved.Bytes(), 0, sizes);
    EXPECT_EQ(moved.Word(8), moved.Address() + 32);
    // The entry keeps its distance from the base, 288, while the base changes.
    EXPECT_EQ(moved.Word(40), moved.Address() + block.Word(40) - uint32_t(base));
    // The first clip lies at 64 and its keys 192 further on, now counted from the new block: the
    // move has laid the clip out again.
    EXPECT_EQ(moved.At<AnimationList>(0).GetClip(0)->keys.Raw(), moved.Address() + 64 + 192);
    EXPECT_TRUE(handler.FixUpWithin(moved.Bytes(), size));
}

// Each case spoils one property of the default shape, so the refusal can be put down to that
// property.
TEST(AnimationResourceTypes, AClipThatDoesNotHoldTogetherLeavesTheListUnusable)
{
    struct Case
    {
        const char* what;
        void (*change)(ClipShape&);
    } cases[] = {
        {"no keys", [](ClipShape& s) { s.keys = 0; }},
        {"no channels", [](ClipShape& s) { s.channels = 0; s.slots.clear(); }},
        {"a NaN key rate", [](ClipShape& s) { s.keysPerSecond = std::numeric_limits<float>::quiet_NaN(); }},
        {"an endless key rate", [](ClipShape& s) { s.keysPerSecond = std::numeric_limits<float>::infinity(); }},
        {"a zero key rate", [](ClipShape& s) { s.keysPerSecond = 0.0f; }},
        {"a key record too short", [](ClipShape& s) { s.stride = 11; }},
        {"a reference past the keys", [](ClipShape& s) { s.referenceKey = 2; }},
        {"a slot past the slots", [](ClipShape& s) { s.slots[1] = 1; }},
        {"a negative slot other than -1", [](ClipShape& s) { s.slots[2] = -2; }},
        {"translation rows off a float4", [](ClipShape& s) { s.translationBytes = 8; }},
        {"an auxiliary block off a float4", [](ClipShape& s) { s.auxBytes = 4; }},
        {"keys past the resource", [](ClipShape& s) { s.keys = 200000; }},
    };
    for (const Case& c : cases)
    {
        LowBlock block;
        ClipShape bad;
        c.change(bad);
        // The bad clip is the second one. A handler that wrote while it was still checking would
        // already have changed the header and the first clip, and the comparison below would find
        // it.
        const uint32_t size = WriteList(block, ClipShape(), bad);
        const std::vector<uint8_t> stored(block.Bytes(), block.Bytes() + size);
        AnimationListResourceType handler;
        const ResourceDeltas deltas = {int32_t(block.Address()), 0, 0, 0};
        handler.ResolvePointersWithin(deltas, block.Bytes(), size);
        EXPECT_EQ(std::memcmp(stored.data(), block.Bytes(), size), 0) << c.what << ": nothing written";
        EXPECT_FALSE(handler.FixUpWithin(block.Bytes(), size)) << c.what;
    }

    // The table and the clips must lie inside the resource.
    LowBlock block;
    const uint32_t size = WriteList(block, ClipShape(), ClipShape());
    EXPECT_TRUE(AnimationResourceCheck::List(block.Bytes(), size, 0));
    // The last clip ends at 288 + 216 = 504, eight bytes before the padded size of 512. The
    // padding is not required, but the clip's last byte is.
    const uint32_t exact = block.Word(40) + uint32_t(block.At<AnimationClip>(block.Word(40)).GetTotalBytes());
    EXPECT_TRUE(AnimationResourceCheck::List(block.Bytes(), exact, 0));
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), exact - 1, 0)) << "the last clip cut";
    // Three entries of four bytes from 32 need 44 bytes.
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), 40, 0)) << "the table cut";
    // 288 becomes 292, which is no multiple of 16.
    block.At<uint32_t>(40) += 4;
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), size, 0)) << "a clip off its 16-byte boundary";
    // A multiple of 16, so alignment does not refuse it. In 32 bits, adding even the 64-byte
    // header would wrap round to 48, which looks like an offset inside the resource.
    block.At<uint32_t>(40) = 0xFFFFFFF0u;
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), size, 0)) << "a clip far outside";
    // Makes the entry an empty slot again, so the next refusal comes from the table's offset
    // alone.
    block.At<uint32_t>(40) = 0;
    // Twelve bytes of table from here would wrap to 8 in 32 bits.
    block.At<AnimationList>(0).clips.SetRaw(0xFFFFFFFCu);
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), size, 0));
    // The header takes 24 bytes, the size at which an empty list is accepted further down.
    EXPECT_FALSE(AnimationResourceCheck::List(block.Bytes(), 23, 0)) << "no whole header";

    // Tables and clips that overlap what the fix-up writes: the walk must not relocate its own
    // table or lay a clip out over it.
    LowBlock overlap;
    const uint32_t whole = WriteList(overlap, ClipShape(), ClipShape());
    ASSERT_TRUE(AnimationResourceCheck::List(overlap.Bytes(), whole, 0));
    // The three entries would cover bytes 8 to 20, the header's own offsets, which the fix-up
    // changes before it walks the table.
    overlap.At<AnimationList>(0).clips.SetRaw(8);
    EXPECT_FALSE(AnimationResourceCheck::List(overlap.Bytes(), whole, 0)) << "the table on the header";
    overlap.At<AnimationList>(0).clips.SetRaw(32);
    overlap.At<uint32_t>(36) = 0;
    // On a 16-byte boundary and inside the resource, yet its 64-byte header would cover the list's
    // last offset and the table at 32.
    overlap.At<uint32_t>(32) = 16;
    EXPECT_FALSE(AnimationResourceCheck::List(overlap.Bytes(), whole, 0)) << "a clip over the header and table";
}

TEST(AnimationResourceTypes, APathRelocatesItsPointsAlwaysAndItsTracksWhenPresent)
{
    LowBlock block;
    PathAnimationData& path = block.At<PathAnimationData>(0);
    path.Construct();
    EXPECT_EQ(path.word32, 4u);
    EXPECT_EQ(path.pathLength + path.duration, 0.0f);
    EXPECT_EQ(path.pointCount + path.trackCount + path.points + path.tracks, 0u);
    path.pointCount = 2;
    path.points = 64;
    // A point takes 32 bytes, so two from 64 end at 128.
    const uint32_t size = 64 + 2 * 32;
    PathAnimationResourceType handler;
    const int32_t base = int32_t(block.Address());
    const ResourceDeltas deltas = {base, 7, 7, 7};
    handler.ResolvePointersWithin(deltas, block.Bytes(), size);
    EXPECT_EQ(path.points, uint32_t(base) + 64);
    EXPECT_EQ(path.tracks, 0u);
    EXPECT_TRUE(handler.FixUpWithin(block.Bytes(), size));
    handler.UnresolvePointersWithin(deltas, block.Bytes(), size);
    // The path handler's un-fix is an empty override, so the address stays.
    EXPECT_EQ(path.points, uint32_t(base) + 64) << "no un-fix";

    LowBlock tracked;
    PathAnimationData& p = tracked.At<PathAnimationData>(0);
    p.Construct();
    // The parts follow one another: three points from 64 to 160, two 12-byte tracks to 184, then
    // from 192 two keys of 32 bytes to 256 and one to 288.
    p.pointCount = 3;
    p.points = 64;
    p.trackCount = 2;
    p.tracks = 160;
    // The second value is the key count and the fourth the offset of the keys, the one field of a
    // track that is relocated.
    tracked.At<PathAnimationTrack>(160) = {0x54534944, 2, 0, 192};
    tracked.At<PathAnimationTrack>(172) = {0x48435450, 1, 0, 256};
    const uint32_t trackedSize = 288;
    const ResourceDeltas trackedDeltas = {int32_t(tracked.Address()), 0, 0, 0};
    handler.ResolvePointersWithin(trackedDeltas, tracked.Bytes(), trackedSize);
    EXPECT_EQ(p.tracks, tracked.Address() + 160);
    EXPECT_EQ(tracked.At<PathAnimationTrack>(160).keys, tracked.Address() + 192);
    EXPECT_EQ(tracked.At<PathAnimationTrack>(172).keys, tracked.Address() + 256);
    EXPECT_TRUE(handler.FixUpWithin(tracked.Bytes(), trackedSize));
    // One byte less than 288 cuts into the second track's single key.
    EXPECT_FALSE(handler.FixUpWithin(tracked.Bytes(), trackedSize - 1)) << "the last key cut";
}

TEST(AnimationResourceTypes, APathThatReadsPastItselfIsUnusable)
{
    // With a resource of 192 bytes, eight points from 64 would end at 320, and two keys from 176
    // at 240. Points at 72 would fit, but 72 is not a multiple of 16.
    struct Case
    {
        const char* what;
        uint16_t points;
        uint32_t pointsAt;
        uint8_t tracks;
        uint32_t tracksAt;
        uint16_t keys;
        uint32_t keysAt;
    } cases[] = {
        {"one point", 1, 64, 0, 0, 0, 0},        {"points cut", 8, 64, 0, 0, 0, 0},
        {"points unaligned", 2, 72, 0, 0, 0, 0}, {"a track table at 0", 2, 64, 1, 0, 1, 160},
        {"keys cut", 2, 64, 1, 128, 2, 176},     {"keys far out", 2, 64, 1, 128, 1, 0xFFFFFF00u},
    };
    for (const Case& c : cases)
    {
        LowBlock block;
        PathAnimationData& p = block.At<PathAnimationData>(0);
        p.Construct();
        p.pointCount = c.points;
        p.points = c.pointsAt;
        p.trackCount = c.tracks;
        p.tracks = c.tracksAt;
        // For the case with its table at 0 the track goes to 140 instead; written at 0 it would
        // overwrite the path's header and spoil more than the case is about.
        if (c.tracks != 0)
            block.At<PathAnimationTrack>(c.tracksAt != 0 ? c.tracksAt : 140) = {1, c.keys, 0, c.keysAt};
        const uint32_t size = 192;
        const std::vector<uint8_t> stored(block.Bytes(), block.Bytes() + size);
        PathAnimationResourceType handler;
        handler.ResolvePointersWithin({int32_t(block.Address()), 0, 0, 0}, block.Bytes(), size);
        EXPECT_EQ(std::memcmp(stored.data(), block.Bytes(), size), 0) << c.what;
        EXPECT_FALSE(handler.FixUpWithin(block.Bytes(), size)) << c.what;
    }
}

// A skeleton at 0 with its bones at 16 and name hashes after them.
uint32_t WriteSkeleton(const LowBlock& block, uint32_t count)
{
    Skeleton& s = block.At<Skeleton>(0);
    // Without bones this offset is zero, but the one for the hashes still becomes 16, so the tests
    // of an empty skeleton set that to zero themselves.
    s.bones.SetRaw(count != 0 ? 16 : 0);
    s.boneCount = uint16_t(count);
    s.boneNameHashes.SetRaw(16 + 32 * count);
    s.table4 = 0;
    // A chain 0 -> 1 -> ... with bone 2 a sibling of bone 1.
    for (uint32_t i = 0; i < count; ++i)
    {
        SkeletonBone& b = block.At<SkeletonBone>(16 + 32 * i);
        b.parent = i == 0 ? SkeletonBone::kNone : i - 1;
        b.firstChild = i + 1 < count ? i + 1 : SkeletonBone::kNone;
        b.nextSibling = SkeletonBone::kNone;
        b.paletteSlot = i;
    }
    // Turns the chain into a branch: bone 0 has the children 1 and 2, and with four bones 2 has
    // the child 3. The cases further down change links of this tree.
    if (count >= 3)
    {
        block.At<SkeletonBone>(16 + 32).firstChild = SkeletonBone::kNone;
        block.At<SkeletonBone>(16 + 32).nextSibling = 2;
        block.At<SkeletonBone>(16 + 64).parent = 0;
    }
    // The header takes 16 bytes, a bone 32 and a name hash 4, so four bones give 160.
    return 16 + 36 * count;
}

TEST(AnimationResourceTypes, ASkeletonRelocatesItsTablesThatAreThere)
{
    LowBlock block;
    const uint32_t size = WriteSkeleton(block, 4);
    AnimSkelResourceType handler;
    const uint32_t base = block.Address();
    handler.ResolvePointersWithin({int32_t(base), 0, 0, 0}, block.Bytes(), size);
    const Skeleton& s = block.At<Skeleton>(0);
    EXPECT_EQ(s.bones.Raw(), base + 16);
    EXPECT_EQ(s.boneNameHashes.Raw(), base + 16 + 128);
    EXPECT_EQ(s.table4, 0u) << "a zero offset stays zero";
    EXPECT_TRUE(handler.FixUpWithin(block.Bytes(), size));

    LowBlock empty;
    WriteSkeleton(empty, 0);
    // With no bones and no hashes, table4 alone is set. It must move while the two zero offsets
    // stay, which shows that each is tested by itself.
    empty.At<Skeleton>(0).boneNameHashes.SetRaw(0);
    empty.At<Skeleton>(0).table4 = 8;
    handler.ResolvePointersWithin({int32_t(empty.Address()), 0, 0, 0}, empty.Bytes(), 16);
    EXPECT_EQ(empty.At<Skeleton>(0).bones.Raw(), 0u);
    EXPECT_EQ(empty.At<Skeleton>(0).boneNameHashes.Raw(), 0u);
    EXPECT_EQ(empty.At<Skeleton>(0).table4, empty.Address() + 8);
}

// Each handler moves its offsets by the main block's amount only; the slots without a size walk
// nothing, since they cannot know where the resource ends.
TEST(AnimationResourceTypes, TheFixUpsUseTheFirstAmountOnlyAndTheSlotsWithoutASizeWalkNothing)
{
    LowBlock block;
    const uint32_t skeletonSize = WriteSkeleton(block, 2);
    AnimSkelResourceType skeleton;
    const ResourceDeltas deltas = {int32_t(block.Address()), 0x100, 0x200, 0x300};
    // This slot gets no size, so the offset must still be 16 afterwards; the same resource is then
    // fixed up once its size is given.
    static_cast<ResourceType&>(skeleton).ResolvePointers(deltas, block.Bytes());
    EXPECT_EQ(block.At<Skeleton>(0).bones.Raw(), 16u);
    skeleton.ResolvePointersWithin(deltas, block.Bytes(), skeletonSize);
    EXPECT_EQ(block.At<Skeleton>(0).bones.Raw(), block.Address() + 16);
    EXPECT_EQ(block.At<Skeleton>(0).boneNameHashes.Raw(), block.Address() + 16 + 64);

    LowBlock path;
    PathAnimationData& p = path.At<PathAnimationData>(0);
    p.Construct();
    p.pointCount = 2;
    p.points = 64;
    PathAnimationResourceType paths;
    static_cast<ResourceType&>(paths).ResolvePointers({int32_t(path.Address()), 0x100, 0x200, 0x300}, path.Bytes());
    EXPECT_EQ(p.points, 64u);
    // The size may be larger than the path needs: here it is the whole block, while the points end
    // at 128.
    paths.ResolvePointersWithin({int32_t(path.Address()), 0x100, 0x200, 0x300}, path.Bytes(), kBlockBytes);
    EXPECT_EQ(p.points, path.Address() + 64);

    LowBlock list;
    const uint32_t size = WriteList(list, ClipShape(), ClipShape());
    AnimationListResourceType lists;
    const ResourceDeltas listDeltas = {int32_t(list.Address()), 0x100, 0x200, 0x300};
    static_cast<ResourceType&>(lists).ResolvePointers(listDeltas, list.Bytes());
    EXPECT_EQ(list.Word(8), 32u);
    lists.ResolvePointersWithin(listDeltas, list.Bytes(), size);
    EXPECT_EQ(list.Word(8), list.Address() + 32);
    EXPECT_TRUE(lists.FixUpWithin(list.Bytes(), size));
    // The un-fix without a size must change nothing either, so the list keeps its addresses until
    // the sized call takes them back to offsets.
    static_cast<ResourceType&>(lists).UnresolvePointers(listDeltas, list.Bytes());
    EXPECT_EQ(list.Word(8), list.Address() + 32);
    lists.UnresolvePointersWithin(listDeltas, list.Bytes(), size);
    EXPECT_EQ(list.Word(8), 32u);
    EXPECT_EQ(list.Word(32), 64u);
}

TEST(AnimationResourceTypes, AnEmptyListOrSkeletonIsUsable)
{
    LowBlock block;
    block.At<AnimationList>(0).clipCount = 0;
    // An offset far outside the block, which would be refused if the list had a clip.
    block.At<AnimationList>(0).clips.SetRaw(0xFFFFFFF0u);
    EXPECT_TRUE(AnimationResourceCheck::List(block.Bytes(), 24, 0)) << "no clip: the table is never read";
    EXPECT_FALSE(AnimationResourceCheck::List(nullptr, 24, 0));
    LowBlock skeleton;
    WriteSkeleton(skeleton, 0);
    skeleton.At<Skeleton>(0).boneNameHashes.SetRaw(0);
    // The 16-byte header is enough when there are no bones; one byte less is not.
    EXPECT_TRUE(AnimationResourceCheck::SkeletonData(skeleton.Bytes(), 16, 0));
    EXPECT_FALSE(AnimationResourceCheck::SkeletonData(skeleton.Bytes(), 15, 0));
    EXPECT_FALSE(AnimationResourceCheck::Path(skeleton.Bytes(), 59, 0)) << "no whole path header";
}

TEST(AnimationResourceTypes, ASkeletonMustBeATreeFromBoneZero)
{
    // Bone i lies at 16 + 32 * i, so 16 + 96 is bone 3, the last of four. Valid links there are 0
    // to 3, and since 1 is already a child of 0, naming it as a sibling of 3 reaches it twice.
    // Cutting the child link of bone 2 leaves 3 with no way to it.
    struct Case
    {
        const char* what;
        uint32_t count;
        // Null where the count alone is at fault, as with 61 bones.
        void (*change)(const LowBlock&);
    } cases[] = {
        {"61 bones", 61, nullptr},
        {"a child link out of range", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 96).firstChild = 4; }},
        {"a cycle back to the root", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 96).firstChild = 0; }},
        {"a bone reached twice", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 96).nextSibling = 1; }},
        {"a bone never reached", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 64).firstChild = SkeletonBone::kNone; }},
        {"a parent out of range", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 32).parent = 9; }},
        {"palette slot 60", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16 + 32).paletteSlot = 60; }},
        {"a sibling of the root", 4, [](const LowBlock& b) { b.At<SkeletonBone>(16).nextSibling = 3; }},
        {"bones off a 16-byte boundary", 4, [](const LowBlock& b) { b.At<Skeleton>(0).bones.SetRaw(24); }},
        {"hashes past the end", 4, [](const LowBlock& b) { b.At<Skeleton>(0).boneNameHashes.SetRaw(150); }},
    };
    for (const Case& c : cases)
    {
        LowBlock block;
        const uint32_t size = WriteSkeleton(block, c.count);
        if (c.change != nullptr)
            c.change(block);
        // Copied after the change, so the comparison shows what the handler wrote and not what the
        // case changed.
        const std::vector<uint8_t> stored(block.Bytes(), block.Bytes() + size);
        AnimSkelResourceType handler;
        handler.ResolvePointersWithin({int32_t(block.Address()), 0, 0, 0}, block.Bytes(), size);
        EXPECT_EQ(std::memcmp(stored.data(), block.Bytes(), size), 0) << c.what;
        EXPECT_FALSE(handler.FixUpWithin(block.Bytes(), size)) << c.what;
    }
    LowBlock sixty;
    const uint32_t size = WriteSkeleton(sixty, 60);
    // The helper gives bone i the slot i, so 60 bones use 0 to 59, all in range; the last bone, at
    // 16 + 32 * 59, gives its slot up to show that having none is accepted.
    sixty.At<SkeletonBone>(16 + 32 * 59).paletteSlot = SkeletonBone::kNone;
    EXPECT_TRUE(AnimationResourceCheck::SkeletonData(sixty.Bytes(), size, 0)) << "60 bones, a bone without a slot";
}
} // namespace animation_resource_types_test
