/*
 * Builds small payload images by hand, in which a reference is a byte offset from the payload's
 * start, and drives the payload handlers over them. The usual path is: an image builder fills a
 * vector, Place copies it into a shared low-memory block, Load runs the resolve and fix-up calls,
 * and the test compares 32-bit words or whole byte ranges. Place must come before Load and Unload,
 * since it sets the size they pass on. Most tests vary one word of a valid image and expect either
 * a refused load or an exact result; others cover registration, relocation, self-sizing lists and
 * the camera preparation hook.
 */
#include "resource/world_payload_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "core/memory/linear_allocator.h"
#include "resource/loader/loader_test_support.h"
#include "resource/resource_type_registry.h"

namespace
{
using WorldPayload::Format;

// A payload image in offset form, written word by word.
struct PayloadImage
{
    // The bytes start at zero, so a word a builder does not write reads as a count of 0 or a
    // reference of 0. The builders lean on this: a record with no items often needs no line of its
    // own.
    explicit PayloadImage(size_t size) : bytes(size, 0) {}
    // Copies bytes and does not check the range: the caller keeps at + 4 within the size given to
    // the constructor. Fields narrower than a word are written straight into bytes instead, as a
    // whole word would overwrite their neighbours.
    void Word(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
    uint32_t Word(uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::vector<uint8_t> bytes;
};

// Shared ground for the payload tests. References are 32-bit words even where host pointers are
// wider, so payloads must sit in a block whose addresses fit in 32 bits; a vector's own memory
// would not do for the address form.
class WorldPayloadTest : public testing::Test
{
protected:
    // Places the image in low memory as the loader would and answers its address.
    uint8_t* Place(const PayloadImage& image)
    {
        // The whole block is cleared, not just the image's span, so bytes left by an earlier case
        // or by a copy moved further up cannot take part in the next one.
        std::memset(block.Base(), 0, block.Size());
        std::memcpy(block.Base() + kAt, image.bytes.data(), image.bytes.size());
        // Load, Unload and the byte comparisons all read this size, so they refer to the image
        // placed last. Placing a second image while still checking the first would compare the
        // wrong length.
        size = uint32_t(image.bytes.size());
        return block.Base() + kAt;
    }
    // The same place as the pointer Place returns, but as the 32-bit number that a fixed reference
    // holds: offset 44 must read Address() + 44 after a load.
    uint32_t Address() const { return block.Address(kAt); }
    uint32_t WordAt(const uint8_t* payload, uint32_t at) const
    {
        uint32_t v;
        std::memcpy(&v, payload + at, 4);
        return v;
    }
    // The loader's two calls on arrival.
    bool Load(WorldPayloadResourceType& type, uint8_t* payload)
    {
        // The first delta belongs to main memory, where these payloads lie; the other three kinds
        // stay 0. The resolve call returns nothing, so a refusal shows up in the second call: the
        // words are still offsets then, and do not check out as addresses within the payload.
        const ResourceDeltas bases = {int32_t(Address()), 0, 0, 0};
        type.ResolvePointersWithin(bases, payload, size);
        return type.FixUpWithin(payload, size);
    }
    // Takes the same delta that Load added, so for types with a working un-fix the offsets come
    // back exactly. It is also called on payloads that failed to load, where it must change
    // nothing.
    void Unload(WorldPayloadResourceType& type, uint8_t* payload)
    {
        const ResourceDeltas bases = {int32_t(Address()), 0, 0, 0};
        type.UnresolvePointersWithin(bases, payload, size);
    }

    // Starting above the block's base keeps the payload's address distinct from the block's and
    // leaves room below for a test's own objects, such as the resource entry of the render flags
    // test. Above it remain 61,440 bytes, enough for copies moved 1,024 or 2,048 bytes up.
    static constexpr size_t kAt = 4096;
    loader_test::LowBlock block{65536};
    uint32_t size = 0;
};

WorldPayloadResourceType Handler(Format format)
{
    // The type id, flags, name and category are fillers; the checks and fix-ups under test are
    // chosen by the format. The registry test looks at the real values.
    return WorldPayloadResourceType(format, 0, 1, "Test", 7);
}

PayloadImage ZoneHeaderImage()
{
    // From offset 44 to the end are 20 bytes, room for two handles but not for three. The failing
    // case that raises the count at 36 to 3 depends on this size, so a longer image would make it
    // pass.
    PayloadImage image(64);
    image.Word(4, 0x11111111); // handles: the manager's, never touched
    image.Word(8, 0x22222222);
    image.Word(36, 2);
    image.Word(40, 44);
    return image;
}

PayloadImage InstanceListImage(uint32_t recordBytes, int32_t count)
{
    // A 16-byte header, then the records. For 80-byte records and a count of 2 that gives 176
    // bytes, with records at 16 and 96. The count must not be negative here, because it sizes the
    // vector; tests that want a negative count write it into word 8 afterwards.
    PayloadImage image(16 + size_t(recordBytes) * uint32_t(count));
    image.Word(4, count > 0 ? 16 : 0);
    image.Word(8, uint32_t(count));
    // Word 72 of each record is its key, 100 for the first and 101 for the second, so a test can
    // tell that indexing through the fixed array lands on the right record.
    for (int32_t i = 0; i < count; ++i)
        image.Word(16 + uint32_t(i) * recordBytes + 72, 100 + uint32_t(i));
    return image;
}

// Header, two keys at 32, two records at 40, record 1's placements at 64 and values at 128.
PayloadImage WorldObjectImage()
{
    // A keyed record is 12 bytes: count, placements, values. Record 0 therefore covers 40 to 52
    // and record 1 covers 52 to 64. The two values at 128 end exactly at 136, so a reference of
    // 136 is already outside.
    PayloadImage image(136);
    image.Word(16, 0); // plain: becomes the payload's address
    image.Word(20, 2);
    image.Word(24, 32);
    image.Word(28, 40);
    image.Word(32, 0xAAAA);
    image.Word(36, 0xBBBB);
    image.Word(40, 0); // record 0: no items
    image.Word(52, 2); // record 1: two placements and their values
    image.Word(56, 64);
    image.Word(60, 128);
    return image;
}

PayloadImage GroundcoverImage(uint32_t version)
{
    // A 64-byte header, two 96-byte items at 64 and 160, and 16 spare bytes from 256 for the
    // references at 60 and 84 to name. Layers are 12-byte groups starting at word 4. Neither item
    // counts patches (its word 24 is 0), so a version 3 collection keeps its layers even though it
    // has no material array at 48.
    PayloadImage image(64 + 2 * 96 + 16);
    image.Word(0, version);
    image.Word(4, 64); // layer 0: two items at 64
    image.Word(8, 2);
    image.Word(12, 7);
    image.Word(16, 0); // layer 1: no items
    image.Word(24, 5);
    image.Word(40, 2);
    image.Word(44, 30);
    image.Word(48, 0);
    image.Word(52, 0x5252);
    image.Word(60, 256);
    image.Word(64 + 20, 260); // item 0's reference; item 1 has none
    return image;
}

// Two boxes at 56, a sphere at 152, no points; a 2 x 1 grid at 176 whose first cell lists two
// triggers at 192.
PayloadImage TriggerImage()
{
    // Boxes take 48 bytes and spheres 24, so the arrays run 56 to 152 and 152 to 176. Two 8-byte
    // cells follow, then two 16-bit indexes at 192, which end the payload at 196. The point array
    // at 20 has a count of 0 and may share its offset with the cells.
    PayloadImage image(196);
    image.Word(4, 56);
    image.Word(8, 2);
    image.Word(12, 152);
    image.Word(16, 1);
    image.Word(20, 176);
    image.Word(28, 176);
    image.Word(32, 2);
    image.Word(36, 1);
    image.Word(176, 192);
    image.Word(180, 2);
    image.Word(184, 192);
    return image;
}

PayloadImage VehicleSoundImage()
{
    // Offset 150 is not a multiple of 4 and still loads, so this reference is not held to word
    // alignment. The last reference sits at 144, well past the 100 bytes of the case that is cut
    // short.
    PayloadImage image(160);
    image.Word(80, 150);
    image.Word(144, 4);
    return image;
}

// One road (its segment indexes at 120), one segment, one list (its indexes at 124).
PayloadImage RoadMapImage()
{
    // The road record is 32 bytes (28 to 60), the segment 48 (60 to 108) and the list 12 (108 to
    // 120). The two index arrays hold one word each, at 120 and 124, and nothing follows them, so
    // a larger index count soon leaves the payload.
    PayloadImage image(128);
    image.Word(4, 28);
    image.Word(8, 1);
    image.Word(12, 60);
    image.Word(16, 1);
    image.Word(20, 108);
    image.Word(24, 1);
    image.Word(28 + 24, 120);
    image.Word(28 + 28, 1);
    image.Word(60 + 24, 0); // a plain reference to the payload's start
    image.Word(108 + 4, 124);
    image.Word(108 + 8, 1);
    return image;
}

// One road with two lanes, each with one point; one junction.
PayloadImage RoadNetworkImage()
{
    // The parts in order: header 20 bytes, road 48, junction 24, two lanes of 32 and two points of
    // 32, 220 in all. Lanes start at 92 and 124, their points at 156 and 188.
    PayloadImage image(20 + 48 + 24 + 64 + 64);
    image.Word(4, 20);
    image.Word(8, 68);
    image.Word(12, 1);
    image.Word(16, 1);
    image.Word(20 + 40, 92);
    // The lane count is a signed 16-bit field at offset 44 of the road, so it is copied at that
    // width. A later case stores -1 here to see a negative count refused.
    const int16_t lanes = 2;
    std::memcpy(image.bytes.data() + 20 + 44, &lanes, 2);
    image.Word(92 + 20, 156);
    image.Word(92 + 24, 1);
    image.Word(124 + 20, 188);
    image.Word(124 + 24, 1);
    return image;
}

// Two road records; the first has two entries (one without a reference), the second none.
PayloadImage ReverbImage()
{
    // Road records are 60 bytes (56 and 116) and entries 12 bytes (176 and 188). The second road
    // names the same entry array as the first, which is accepted because its count is 0; a count
    // of 1 makes the two arrays overlap and fails.
    PayloadImage image(56 + 120 + 24 + 8);
    image.Word(48, 56);
    image.Word(52, 2);
    image.Word(56 + 52, 176);
    image.Word(56 + 56, 2);
    image.Word(116 + 52, 176);
    image.Word(116 + 56, 0);
    image.Word(176 + 4, 200);
    image.Word(188 + 4, 0);
    return image;
}

PayloadImage SurfaceSoundsImage()
{
    // References at 8 and 32 are plain, so a 0 means the payload's start, while the one at 40 is
    // optional and a 0 means absent. The tests read both zeros back to tell the two kinds apart.
    PayloadImage image(64);
    image.Word(8, 52);
    image.Word(32, 0);
    image.Word(40, 0);
    image.Word(48, 56);
    return image;
}
} // namespace

TEST(WorldPayloadRegistry, TheWorldTypesRegisterAsTabled)
{
    struct Row
    {
        uint32_t id;
        const char* name;
        uint8_t flag;
        uint32_t category;
    };
    // Ids are decimal here and hexadecimal in the header: 262 is 0x106, 524 is 0x20C and 1793 is
    // 0x701. Names are compared letter by letter, so a changed spelling in the registration must
    // be changed here as well. The vehicle and wheel lists have their own test.
    const Row rows[] = {
        {262, "VehicleGraphicsSpec", 1, 4},
        {512, "AIData", 1, 8},
        {514, "TriggerData", 1, 8},
        {515, "RoadData", 1, 8},
        {516, "DynamicInstanceList", 1, 3},
        {517, "WorldObject", 1, 7},
        {518, "ZoneHeader", 1, 7},
        {519, "VehicleSound", 0, 5},
        {520, "RoadData", 1, 8},
        {521, "CharacterSpec", 0, 7},
        {522, "CharacterList", 0, 7},
        {523, "SurfaceSounds", 0, 5},
        {524, "ReverbRoadData", 1, 5},
        {525, "CameraTake", 0, 7},
        {526, "CameraTakeList", 0, 7},
        {527, "GroundcoverCollection", 1, 2},
        {528, "ControlMesh", 0, 7},
        {529, "CutsceneData", 0, 7},
        {530, "CutsecneList", 0, 7},
        {531, "LightInstanceList", 1, 3},
        {532, "GroundcoverInstances", 1, 2},
        {771, "ConvexHull", 1, 7},
        {1281, "HSMData", 1, 7},
        {1793, "TrafficLaneData", 1, 7},
    };
    // The handlers get 8,192 bytes of main memory at alignment 16; the allocator then reports in
    // carve what it takes to hold that. The 16 extra bytes of the block leave room for Align to
    // move the start up.
    ko::core::MemoryRequirements wanted = {{{8192, 16}, {0, 1}, {0, 1}, {0, 1}}}, carve;
    ko::core::LinearAllocator::GetMemoryRequirements(&carve, &wanted);
    // Declared before the registry, so it is destroyed after it: the registered handlers live in
    // this memory and must not go away while the registry still refers to them.
    loader_test::LowBlock handlers(carve.kinds[0].size + 16);
    ko::core::MemoryBlocks blocks = {{handlers.Base(), nullptr, nullptr, nullptr}};
    blocks.Align(carve);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(ko::core::LinearAllocator::Create(&blocks, &wanted)));
    for (const Row& row : rows)
    {
        const ResourceType* type = registry.FindByTypeId(row.id);
        ASSERT_NE(type, nullptr) << row.id;
        EXPECT_STREQ(type->GetName(), row.name) << row.id;
        EXPECT_EQ(type->GetFlags(), row.flag) << row.id;
        EXPECT_EQ(type->GetMemoryCategory(), row.category) << row.id;
    }
    // Both handlers carry the name RoadData, flag 1 and category 8, so the table above could not
    // notice one object registered under both ids. Comparing the pointers does.
    EXPECT_NE(registry.FindByTypeId(515), registry.FindByTypeId(520)) << "two RoadData handlers";
    // The cast is not checked at run time. It holds as long as the handler registered under this
    // id is a WorldPayloadResourceType; if a registration moves to another class, this line and
    // the ones below must change too.
    const auto* header = static_cast<const WorldPayloadResourceType*>(registry.FindByTypeId(518));
    EXPECT_EQ(header->GetFormat(), Format::ZoneHeader);
    EXPECT_EQ(static_cast<const WorldPayloadResourceType*>(registry.FindByTypeId(527))->GetFormat(),
              Format::GroundcoverCollection);
    EXPECT_EQ(static_cast<const WorldPayloadResourceType*>(registry.FindByTypeId(1281))->GetFormat(),
              Format::HSMData);
    EXPECT_EQ(static_cast<const WorldPayloadResourceType*>(registry.FindByTypeId(532))->GetFormat(),
              Format::GroundcoverInstances);
}

TEST_F(WorldPayloadTest, OwnPairTypesFixUpAndRestoreEveryByte)
{
    struct Case
    {
        const char* name;
        Format format;
        PayloadImage image;
        std::vector<std::pair<uint32_t, uint32_t>> fixed; // word offset, offset it must point at
    };
    // Each pair is a word's place and the offset it held before the load. Nested words are given
    // from the payload's start: in ReverbRoadData, 108 is 56 + 52 and 168 is 116 + 52, the entry
    // references of the two roads, and 180 is 176 + 4, inside the first entry.
    const std::vector<Case> cases = {
        {"ZoneHeader", Format::ZoneHeader, ZoneHeaderImage(), {{40, 44}}},
        {"DynamicInstanceList", Format::DynamicInstanceList, InstanceListImage(80, 2), {{4, 16}}},
        {"LightInstanceList", Format::LightInstanceList, InstanceListImage(96, 1), {{4, 16}}},
        {"GroundcoverCollection",
         Format::GroundcoverCollection,
         GroundcoverImage(3),
         {{4, 64}, {60, 256}, {84, 260}}},
        {"SurfaceSounds", Format::SurfaceSounds, SurfaceSoundsImage(), {{8, 52}, {32, 0}, {48, 56}}},
        {"TriggerData",
         Format::TriggerData,
         TriggerImage(),
         {{4, 56}, {12, 152}, {20, 176}, {28, 176}, {176, 192}, {184, 192}}},
        {"VehicleSound", Format::VehicleSound, VehicleSoundImage(), {{80, 150}, {144, 4}}},
        {"ReverbRoadData",
         Format::ReverbRoadData,
         ReverbImage(),
         {{48, 56}, {108, 176}, {168, 176}, {180, 200}}},
    };
    for (const Case& c : cases)
    {
        WorldPayloadResourceType type = Handler(c.format);
        uint8_t* payload = Place(c.image);
        ASSERT_TRUE(Load(type, payload)) << c.name;
        for (const auto& [at, target] : c.fixed)
            EXPECT_EQ(WordAt(payload, at), Address() + target) << c.name << " word " << at;
        // The comparison after it covers every byte, so an un-fix that misses a nested reference,
        // or that follows an array reference after turning it back into an offset, shows up even
        // for words not listed.
        Unload(type, payload);
        EXPECT_EQ(std::memcmp(payload, c.image.bytes.data(), size), 0) << c.name;
    }
}

TEST_F(WorldPayloadTest, OptionalZerosStayAndFixedFieldsAreLeft)
{
    WorldPayloadResourceType sounds = Handler(Format::SurfaceSounds);
    uint8_t* payload = Place(SurfaceSoundsImage());
    ASSERT_TRUE(Load(sounds, payload));
    EXPECT_EQ(WordAt(payload, 40), 0u) << "an optional 0 is absent";
    EXPECT_EQ(WordAt(payload, 32), Address()) << "a plain 0 is the payload itself";

    WorldPayloadResourceType header = Handler(Format::ZoneHeader);
    payload = Place(ZoneHeaderImage());
    ASSERT_TRUE(Load(header, payload));
    EXPECT_EQ(WordAt(payload, 4), 0x11111111u) << "handles are the manager's";
    EXPECT_EQ(WordAt(payload, 8), 0x22222222u);

    // An empty instance list is left alone both ways.
    WorldPayloadResourceType dynamic = Handler(Format::DynamicInstanceList);
    // With no records the image is just the 16-byte header with an array reference of 0. Comparing
    // bytes after each step shows that this 0 is not turned into the payload's address and back.
    const PayloadImage empty = InstanceListImage(80, 0);
    payload = Place(empty);
    ASSERT_TRUE(Load(dynamic, payload));
    EXPECT_EQ(std::memcmp(payload, empty.bytes.data(), size), 0);
    Unload(dynamic, payload);
    EXPECT_EQ(std::memcmp(payload, empty.bytes.data(), size), 0);

    WorldPayloadResourceType instances = Handler(Format::GroundcoverInstances);
    // The surface sounds image serves as arbitrary bytes. Its words 8 and 48 would be fixed under
    // its own format, so their staying as they are shows that this format leaves them alone.
    payload = Place(SurfaceSoundsImage());
    ASSERT_TRUE(Load(instances, payload));
    EXPECT_EQ(std::memcmp(payload, SurfaceSoundsImage().bytes.data(), size), 0) << "holds no references";
}

TEST_F(WorldPayloadTest, SmallGameDataPayloadsFixTheirWords)
{
    struct Case
    {
        const char* name;
        Format format;
        size_t bytes;
        std::vector<std::pair<uint32_t, uint32_t>> words;   // as stored
        std::vector<std::pair<uint32_t, int64_t>> expected; // offset the word points at; -1: stays 0
        bool restored;                                      // the un-fix gives the bytes back
    };
    // Several types fix nothing when a count or reference is 0: CharacterList leaves word 0 at 12
    // when the count at word 8 is 0. Where restored is true for such a row it holds because
    // nothing changed. CharacterSpec and CutsceneData with data give false, since their un-fix
    // leaves addresses in place.
    const std::vector<Case> cases = {
        {"AIData",
         Format::AIData,
         56,
         {{4, 8}, {8, 0}, {40, 44}, {44, 12}},
         {{4, 8}, {8, 0}, {40, 44}, {44, 12}},
         true},
        {"CameraTakeList", Format::CameraTakeList, 16, {{8, 12}}, {{8, 12}}, true},
        {"CameraTake", Format::CameraTake, 24, {{16, 20}}, {{16, 20}}, true},
        {"CharacterList", Format::CharacterList, 16, {{0, 12}, {8, 1}}, {{0, 12}}, true},
        {"CharacterList empty", Format::CharacterList, 16, {{0, 12}, {8, 0}}, {}, true},
        {"CharacterSpec", Format::CharacterSpec, 24, {{0, 16}, {12, 2}}, {{0, 16}}, false},
        {"CharacterSpec none", Format::CharacterSpec, 16, {}, {{0, -1}}, true},
        {"CutsceneData",
         Format::CutsceneData,
         84,
         {{68, 4}, {80, 8}},
         {{68, 4}, {72, -1}, {76, -1}, {80, 8}},
         false},
        {"CutsceneData none", Format::CutsceneData, 84, {}, {{68, -1}, {72, -1}, {76, -1}, {80, -1}}, true},
        {"ControlMesh", Format::ControlMesh, 8, {{0, 4}}, {}, true},
    };
    for (const Case& c : cases)
    {
        PayloadImage image(c.bytes);
        for (const auto& [at, v] : c.words)
            image.Word(at, v);
        WorldPayloadResourceType type = Handler(c.format);
        uint8_t* payload = Place(image);
        ASSERT_TRUE(Load(type, payload)) << c.name;
        for (const auto& [at, target] : c.expected)
            EXPECT_EQ(WordAt(payload, at), target < 0 ? 0u : Address() + uint32_t(target))
                << c.name << " " << at;
        // An empty list of expected words would let the loop above pass without checking anything,
        // so these rows compare the whole payload instead.
        if (c.expected.empty())
        {
            EXPECT_EQ(std::memcmp(payload, image.bytes.data(), size), 0) << c.name << ": nothing fixed";
        }
        Unload(type, payload);
        // Checked in both directions: a row marked false must differ from its image. If one of
        // those types gained a working un-fix, this would fail and the table would have to follow.
        EXPECT_EQ(std::memcmp(payload, image.bytes.data(), size) == 0, c.restored) << c.name;
    }
}

TEST_F(WorldPayloadTest, RoadDataFixesItsRecordsAndKeepsThemThroughTheUnFix)
{
    struct Case
    {
        const char* name;
        Format format;
        PayloadImage image;
        std::vector<std::pair<uint32_t, uint32_t>> fixed;
    };
    const std::vector<Case> cases = {
        {"RoadMapData",
         Format::RoadMapData,
         RoadMapImage(),
         {{4, 28}, {12, 60}, {20, 108}, {52, 120}, {84, 0}, {112, 124}}},
        {"RoadNetworkData",
         Format::RoadNetworkData,
         RoadNetworkImage(),
         {{4, 20}, {8, 68}, {60, 92}, {112, 156}, {144, 188}}},
    };
    for (const Case& c : cases)
    {
        WorldPayloadResourceType type = Handler(c.format);
        uint8_t* payload = Place(c.image);
        ASSERT_TRUE(Load(type, payload)) << c.name;
        for (const auto& [at, target] : c.fixed)
            EXPECT_EQ(WordAt(payload, at), Address() + target) << c.name << " " << at;
        // The snapshot is taken after the fix-up, because these types stay in address form.
        // Comparing with the original image would fail here even when the un-fix behaves as
        // expected.
        std::vector<uint8_t> fixedBytes(payload, payload + size);
        Unload(type, payload);
        EXPECT_EQ(std::memcmp(payload, fixedBytes.data(), size), 0) << c.name << ": the un-fix does nothing";
    }

    // A segment's points on a 16-byte boundary load and are fixed like the other references.
    {
        PayloadImage i = RoadMapImage();
        // Two 16-byte points at 128 need exactly 32 more bytes, hence 160. The payload is checked
        // again in address form, so its own address has to lie on a 16-byte boundary as well.
        i.bytes.resize(160);
        i.Word(60 + 24, 128);
        i.bytes[60 + 28] = 2;
        WorldPayloadResourceType type = Handler(Format::RoadMapData);
        uint8_t* payload = Place(i);
        ASSERT_TRUE(Load(type, payload));
        EXPECT_EQ(WordAt(payload, 60 + 24), Address() + 128);
        Unload(type, payload);
    }

    // A cutscene list without data fixes nothing; with data, its array and each entry.
    WorldPayloadResourceType list = Handler(Format::CutsceneList);
    // Word 8 decides whether the list is followed. While it is 0 the array at 20 and its count of
    // 2 are left untouched; once it is 28, the array and both entries are fixed, and the entry
    // holding 0 becomes the payload's own address.
    PayloadImage empty(32);
    empty.Word(12, 20);
    empty.Word(16, 2);
    uint8_t* payload = Place(empty);
    ASSERT_TRUE(Load(list, payload));
    EXPECT_EQ(std::memcmp(payload, empty.bytes.data(), size), 0);
    PayloadImage full = empty;
    full.Word(8, 28);
    full.Word(20, 4);
    full.Word(24, 0);
    payload = Place(full);
    ASSERT_TRUE(Load(list, payload));
    EXPECT_EQ(WordAt(payload, 8), Address() + 28);
    EXPECT_EQ(WordAt(payload, 12), Address() + 20);
    EXPECT_EQ(WordAt(payload, 20), Address() + 4);
    EXPECT_EQ(WordAt(payload, 24), Address()) << "plain entries";
}

TEST_F(WorldPayloadTest, DynamicInstancesLoseTheirRunTimeObjectBeforeTheUnFix)
{
    WorldPayloadResourceType type = Handler(Format::DynamicInstanceList);
    uint8_t* payload = Place(InstanceListImage(80, 2));
    ASSERT_TRUE(Load(type, payload));
    auto* list = reinterpret_cast<DynamicInstanceList*>(payload);
    ASSERT_EQ(list->instances.Get(), reinterpret_cast<DynamicInstance*>(payload + 16));
    EXPECT_EQ(list->instances.Get()[1].key, 101u);
    // Any non-zero pointers will do: they stand for objects attached while the list is in use. The
    // un-fix has to clear them, since an address from this run means nothing in offset form.
    list->instances.Get()[0].worldObject = payload;
    list->instances.Get()[1].worldObject = payload + 8;
    Unload(type, payload);
    // The array reference is back to 16, and the cleared fields are word 64 of each record: 16 +
    // 64 = 80 for the first and 96 + 64 = 160 for the second.
    EXPECT_EQ(WordAt(payload, 4), 16u);
    EXPECT_EQ(WordAt(payload, 16 + 64), 0u);
    EXPECT_EQ(WordAt(payload, 96 + 64), 0u);
}

TEST_F(WorldPayloadTest, WorldObjectFixesItsRecordsAndMovesWithTheDefragmenter)
{
    WorldPayloadResourceType type = Handler(Format::WorldObject);
    const PayloadImage image = WorldObjectImage();
    uint8_t* payload = Place(image);
    ASSERT_TRUE(Load(type, payload));
    // Takes both the host pointer to read through and the 32-bit address the references should be
    // based on, so the same checks serve the first place and the moved one.
    auto check = [&](uint8_t* at, uint32_t address)
    {
        const auto* object = reinterpret_cast<const WorldObject*>(at);
        EXPECT_EQ(object->reference, address);
        EXPECT_EQ(object->records.keys.Raw(), address + 32);
        EXPECT_EQ(object->records.records.Raw(), address + 40);
        const KeyedRecord* records = object->records.records.Get();
        EXPECT_EQ(records[0].placements.Raw(), 0u) << "record 0 has none";
        EXPECT_EQ(records[1].placements.Raw(), address + 64);
        EXPECT_EQ(records[1].values.Raw(), address + 128);
    };
    check(payload, Address());

    // Its un-fix does nothing: the payload stays in address form.
    std::vector<uint8_t> fixed(payload, payload + size);
    Unload(type, payload);
    EXPECT_EQ(std::memcmp(payload, fixed.data(), size), 0);

    // The defragmenter moves it as it stands and relocates it.
    const uint32_t sizes[4] = {size, 0, 0, 0};
    uint32_t oldBases[4] = {Address(), 0, 0, 0};
    uint32_t newBases[4] = {Address(), 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, payload, 0, sizes);
    EXPECT_EQ(std::memcmp(payload, fixed.data(), size), 0) << "equal bases change nothing";

    uint8_t* moved = block.Base() + kAt + 1024;
    std::memmove(moved, payload, size);
    // The old place is overwritten, so a reference that still pointed there would read 0xEE bytes
    // and the key search below would not find its record.
    std::memset(payload, 0xEE, size);
    newBases[0] = Address() + 1024;
    type.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    check(moved, Address() + 1024);
    const auto* object = reinterpret_cast<const WorldObject*>(moved);
    EXPECT_EQ(object->records.Find(0xBBBB), object->records.records.Get() + 1);

    // Another kind's block moving leaves the main references alone.
    std::vector<uint8_t> before(moved, moved + size);
    // The main bases are equal and kind 1 moves from 100 to 200. A handler that added another
    // kind's difference of 100 to its main references would change the bytes compared below.
    const uint32_t otherOld[4] = {newBases[0], 100, 0, 0};
    const uint32_t otherNew[4] = {newBases[0], 200, 0, 0};
    type.RelocateWithin(otherOld, otherNew, 0, moved, 1, sizes);
    EXPECT_EQ(std::memcmp(moved, before.data(), size), 0);
}

TEST_F(WorldPayloadTest, GroundcoverOfAnotherVersionLoadsEmpty)
{
    WorldPayloadResourceType type = Handler(Format::GroundcoverCollection);
    const PayloadImage image = GroundcoverImage(2);
    uint8_t* payload = Place(image);
    ASSERT_TRUE(Load(type, payload));
    // A collection of another version is not an error: the zone still loads, with the layer count
    // at 40 and the word at 52 set to 0. References stay as offsets, so the later un-fix must not
    // subtract the address from them.
    EXPECT_EQ(WordAt(payload, 40), 0u);
    EXPECT_EQ(WordAt(payload, 52), 0u);
    EXPECT_EQ(WordAt(payload, 4), 64u) << "not fixed";
    EXPECT_EQ(WordAt(payload, 60), 256u);
    Unload(type, payload);
    EXPECT_EQ(WordAt(payload, 60), 256u) << "an unfixed collection is not un-fixed either";
}

// A collection the culling can walk: two material records at 64, a table of two instance blocks
// at 608, three nodes at 616 (node 0 the parent of 1 and 2) and two patches at 904, one on node 0
// and one on node 1.
PayloadImage GroundcoverTreeImage()
{
    // Material records are 272 bytes (64 to 608), block table entries 4 (608 to 616), nodes 96
    // (616 to 904) and patches 64 (904 to 1032). A node holds four child indexes, the child count
    // at 16, and its patches' reference and count at 20 and 24.
    PayloadImage image(1032);
    image.Word(0, 3);
    image.Word(4, 616);
    image.Word(8, 3);
    image.Word(40, 1);
    image.Word(48, 64);
    image.Word(60, 608);
    const uint32_t node0 = 616, node1 = 712;
    image.Word(node0 + 0, 1);
    image.Word(node0 + 4, 2);
    image.Word(node0 + 16, 2);
    image.Word(node0 + 20, 904);
    image.Word(node0 + 24, 1);
    image.Word(node1 + 20, 968);
    image.Word(node1 + 24, 1);
    image.Word(904 + 0x24, 1); // material 1, block 1
    image.Word(904 + 0x38, 1);
    image.Word(968 + 0x24, 0);
    image.Word(968 + 0x34, 128);
    return image;
}

TEST_F(WorldPayloadTest, GroundcoverTreesTheCullingCannotFollowLoadEmpty)
{
    WorldPayloadResourceType type = Handler(Format::GroundcoverCollection);
    const uint32_t node0 = 616, node1 = 712, node2 = 808;
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> words;
        bool walkable;
    };
    // The numbers go past the real limits, not just past the intended array: material index 2
    // would still lie inside the collection (608 to 880), so index 3 is used, which runs from 880
    // to 1152, past 1032. Block 200 would be at 608 + 800 = 1408, and three patches from 968 end
    // at 1160. The last row passes because a layer whose reference is 0 is not walked, whatever
    // its count.
    const Case cases[] = {
        {"the tree as made", {}, true},
        {"a child index past the nodes", {{node0 + 4, 3}}, false},
        {"five children", {{node0 + 16, 5}}, false},
        {"a child that loops back to the root", {{node2 + 16, 1}, {node2, 0}}, false},
        {"a node reached twice", {{node2 + 16, 1}, {node2, 1}}, false},
        {"a node that is its own child", {{node1 + 16, 1}, {node1, 1}}, false},
        {"the last material record", {{904 + 0x24, 1}}, true},
        {"a material record past the collection", {{904 + 0x24, 3}}, false},
        {"an instance block past the collection", {{968 + 0x38, 200}}, false},
        {"patches past the collection", {{node1 + 24, 3}}, false},
        {"patches without an array", {{node1 + 20, 0}}, false},
        {"no material array", {{48, 0}}, false},
        {"no instance block table", {{60, 0}}, false},
        {"a second layer with no nodes", {{40, 2}, {20, 5}}, true},
    };
    for (const Case& c : cases)
    {
        PayloadImage image = GroundcoverTreeImage();
        for (const auto& [at, value] : c.words)
            image.Word(at, value);
        uint8_t* payload = Place(image);
        ASSERT_TRUE(Load(type, payload)) << c.what << ": the zone loads either way";
        // The layer count is how the result is reported: kept when the tree can be walked, set to
        // 0 when it cannot. Load returns true in both cases, so its answer does not tell them
        // apart.
        EXPECT_EQ(WordAt(payload, 40), c.walkable ? image.Word(40) : 0u) << c.what;
        EXPECT_EQ(WordAt(payload, 52), 0u) << c.what;
        // The material array and the block table move in every case, so the un-fix and later
        // moves see one form.
        if (image.Word(48) != 0)
        {
            EXPECT_EQ(WordAt(payload, 48), Address() + 64) << c.what;
        }
        if (image.Word(60) != 0)
        {
            EXPECT_EQ(WordAt(payload, 60), Address() + 608) << c.what;
        }
        if (c.walkable)
        {
            EXPECT_EQ(WordAt(payload, node0 + 20), Address() + 904) << c.what;
        }
        Unload(type, payload);
        EXPECT_EQ(WordAt(payload, 48), image.Word(48)) << c.what;
        EXPECT_EQ(WordAt(payload, 60), image.Word(60)) << c.what;
    }
}

TEST_F(WorldPayloadTest, GroundcoverTreesDeeperThanTheCullingWalksLoadEmpty)
{
    WorldPayloadResourceType type = Handler(Format::GroundcoverCollection);
    for (const uint32_t depth : {kGroundcoverMaxTreeDepth, kGroundcoverMaxTreeDepth + 1})
    {
        // A chain: node i's one child is node i + 1.
        PayloadImage image(64 + 272 + 4 + 96 * depth);
        // Header 64, one material record of 272 and one table entry of 4 put the first node at
        // 340. There is one node for each level, so the chain is exactly as deep as it has nodes.
        image.Word(0, 3);
        image.Word(4, 340);
        image.Word(8, depth);
        image.Word(40, 1);
        image.Word(48, 64);
        image.Word(60, 336);
        // Stops one short, so the last node keeps a child count of 0 and ends the chain. Otherwise
        // it would name a node past the array, and the case would fail for that reason instead of
        // for its depth.
        for (uint32_t i = 0; i + 1 < depth; ++i)
        {
            image.Word(340 + 96 * i, i + 1);
            image.Word(340 + 96 * i + 16, 1);
        }
        uint8_t* payload = Place(image);
        ASSERT_TRUE(Load(type, payload));
        EXPECT_EQ(WordAt(payload, 40), depth <= kGroundcoverMaxTreeDepth ? 1u : 0u) << depth;
    }
}

TEST_F(WorldPayloadTest, BadReferencesFailTheLoadAndLeaveThePayload)
{
    struct Case
    {
        const char* name;
        Format format;
        PayloadImage image;
    };
    std::vector<Case> cases;
    {
        PayloadImage i = ZoneHeaderImage();
        i.Word(36, 3); // three handles at 44 pass the end
        cases.push_back({"header array past the end", Format::ZoneHeader, i});
    }
    {
        PayloadImage i = ZoneHeaderImage();
        // Two handles from 46 would still end within the 64 bytes, so it is the alignment check
        // that has to refuse this one.
        i.Word(40, 46);
        cases.push_back({"header array misaligned", Format::ZoneHeader, i});
    }
    cases.push_back({"header cut short", Format::ZoneHeader, PayloadImage(40)});
    {
        PayloadImage i = InstanceListImage(80, 2);
        i.Word(8, 3);
        cases.push_back({"instances past the end", Format::DynamicInstanceList, i});
    }
    {
        PayloadImage i = InstanceListImage(80, 2);
        i.Word(8, uint32_t(-1));
        cases.push_back({"negative count", Format::DynamicInstanceList, i});
    }
    {
        PayloadImage i = InstanceListImage(96, 1);
        // From offset 8 the 96-byte record ends at 104 of 112 bytes. The range alone would let it
        // through; alignment is what this case is after.
        i.Word(4, 8);
        cases.push_back({"lights misaligned", Format::LightInstanceList, i});
    }
    {
        PayloadImage i = InstanceListImage(96, 1);
        i.bytes.resize(16 + 95);
        cases.push_back({"a light record cut short", Format::LightInstanceList, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        i.Word(16, 136);
        cases.push_back({"plain reference at the end", Format::WorldObject, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        // Three references of the header would lie inside the array being fixed. Words that are
        // both header and record could be changed twice, or changed while they are still needed to
        // find the array.
        i.Word(28, 8); // records over the header's references
        cases.push_back({"records over the header", Format::WorldObject, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        i.Word(52, 100); // a hundred placements
        cases.push_back({"placements past the end", Format::WorldObject, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        i.Word(20, 0);
        i.Word(44, 64); // the default record of an empty list would keep an offset
        cases.push_back({"empty list, default record with placements", Format::WorldObject, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        i.Word(20, 0);
        // An empty list still hands out record 0 as its default, so 12 readable bytes are needed
        // there: 128 + 12 is 140, past the end at 136.
        i.Word(28, 128); // no room for the default record
        cases.push_back({"empty list, records at the end", Format::WorldObject, i});
    }
    {
        PayloadImage i = WorldObjectImage();
        // At 4 bytes a key, 0x40000000 keys take 2^32 bytes, which becomes 0 in 32-bit arithmetic,
        // and so do the 12-byte records. A size computed that narrowly would appear to fit.
        i.Word(20, 0x40000000);
        cases.push_back({"huge record count", Format::WorldObject, i});
    }
    {
        PayloadImage i = GroundcoverImage(3);
        // The header has room for three 12-byte layers, from word 4 up to the count at 40. A
        // fourth would take the count itself and the words after it for a layer.
        i.Word(40, 4);
        cases.push_back({"four layers", Format::GroundcoverCollection, i});
    }
    {
        PayloadImage i = GroundcoverImage(3);
        // Both layers would reach the item at 64, and its reference at 84 would get the address
        // added once for each layer.
        i.Word(16, 64); // layer 1 over layer 0's items
        i.Word(20, 1);
        cases.push_back({"layers share items", Format::GroundcoverCollection, i});
    }
    {
        PayloadImage i = GroundcoverImage(3);
        i.Word(64 + 20, 5000);
        cases.push_back({"item reference outside", Format::GroundcoverCollection, i});
    }
    {
        PayloadImage i = TriggerImage();
        i.Word(32, uint32_t(-2));
        cases.push_back({"trigger grid of negative width", Format::TriggerData, i});
    }
    {
        PayloadImage i = TriggerImage();
        i.Word(180, 3); // three indexes where two fit
        cases.push_back({"trigger cell list past the end", Format::TriggerData, i});
    }
    {
        PayloadImage i = TriggerImage();
        i.Word(28, 184); // the two cells' 16 bytes run 4 past the end
        i.Word(20, 184);
        cases.push_back({"trigger cells past the end", Format::TriggerData, i});
    }
    {
        const PayloadImage i = GroundcoverImage(1);
        // Version 1 would otherwise load as an empty collection, but the header has to be there in
        // full before any of its fields are used, so being another version does not excuse the
        // missing 4 bytes.
        PayloadImage cut(uint32_t(sizeof(GroundcoverCollection) - 4));
        std::memcpy(cut.bytes.data(), i.bytes.data(), cut.bytes.size());
        cases.push_back({"groundcover cut inside its header", Format::GroundcoverCollection, cut});
    }
    {
        PayloadImage i = TriggerImage();
        i.Word(28, 24); // cells over the header
        i.Word(20, 24);
        cases.push_back({"trigger cells over the header", Format::TriggerData, i});
    }
    // The index written is the second of the first cell's two. With two boxes, one sphere and no
    // points, 0 to 2 are valid: 3 is the first one past them, and -1 catches a comparison made
    // against the upper bound alone.
    for (const int16_t index : {int16_t(3), int16_t(-1)})
    {
        PayloadImage i = TriggerImage(); // three records: 0 to 2 name them
        std::memcpy(i.bytes.data() + 194, &index, 2);
        cases.push_back({"trigger cell index outside the records", Format::TriggerData, i});
    }
    {
        PayloadImage i = TriggerImage();
        i.Word(8, 3); // a third box runs into the sphere and past it
        i.Word(16, 4);
        cases.push_back({"sphere records past the end", Format::TriggerData, i});
    }
    {
        PayloadImage i = RoadNetworkImage();
        i.Word(124 + 20, 156); // both lanes name one point array: fine
        i.Word(20 + 40, 92);
        const int16_t lanes = -1;
        std::memcpy(i.bytes.data() + 20 + 44, &lanes, 2);
        cases.push_back({"negative lane count", Format::RoadNetworkData, i});
    }
    {
        PayloadImage i = RoadNetworkImage();
        i.Word(20 + 40, 4); // the lanes over the header: a lane's reference is the header's 8... words
        cases.push_back({"lanes whose references are the header's", Format::RoadNetworkData, i});
    }
    {
        PayloadImage i = RoadMapImage();
        i.Word(28 + 28, 3); // three segment indexes at 120 run past the end
        cases.push_back({"segment indexes past the end", Format::RoadMapData, i});
    }
    {
        PayloadImage i = RoadMapImage();
        // The reference at this place is plain, and with no points a misplaced offset would point
        // at nothing that is read. The count of 1 below brings the 16-byte alignment into force.
        i.Word(60 + 24, 4); // one 16-byte point off its 16-byte boundary
        i.bytes[60 + 28] = 1;
        cases.push_back({"segment points off their boundary", Format::RoadMapData, i});
    }
    {
        PayloadImage i = ReverbImage();
        i.Word(116 + 52, 176); // the second road shares the first's entries: entry words twice
        i.Word(116 + 56, 1);
        cases.push_back({"two roads sharing entries", Format::ReverbRoadData, i});
    }
    {
        PayloadImage i(48);
        i.Word(44, 48);
        cases.push_back({"AI data reference at the end", Format::AIData, i});
    }
    {
        PayloadImage i = VehicleSoundImage();
        i.Word(96, 1000);
        cases.push_back({"sound reference outside", Format::VehicleSound, i});
    }
    cases.push_back({"vehicle sound cut short", Format::VehicleSound, PayloadImage(100)});
    cases.push_back({"character record cut short", Format::CharacterSpec, PayloadImage(12)});
    {
        PayloadImage i(24);
        i.Word(0, 16);
        i.Word(12, 3); // three mesh words at 16 pass the end
        cases.push_back({"character meshes past the end", Format::CharacterSpec, i});
    }
    {
        PayloadImage i(24);
        // The reference at 0 stays 0, which normally means there are no meshes. Together with a
        // count of 1 it is refused, as users of the count would read through a null table.
        i.Word(12, 1);
        cases.push_back({"character meshes counted without a table", Format::CharacterSpec, i});
    }
    {
        PayloadImage i = SurfaceSoundsImage();
        i.Word(48, 64);
        cases.push_back({"sounds reference at the end", Format::SurfaceSounds, i});
    }
    for (const Case& c : cases)
    {
        WorldPayloadResourceType type = Handler(c.format);
        uint8_t* payload = Place(c.image);
        // Refusal must come before the first write. A handler that fixed words while still
        // checking later ones would return false here too, but the byte comparison that follows
        // would catch the half-changed payload.
        EXPECT_FALSE(Load(type, payload)) << c.name;
        EXPECT_EQ(std::memcmp(payload, c.image.bytes.data(), size), 0) << c.name;
        // The payload is still in offset form. An un-fix that did not check first would subtract
        // the address from offsets and ruin them.
        Unload(type, payload);
        EXPECT_EQ(std::memcmp(payload, c.image.bytes.data(), size), 0) << c.name;
    }
}

TEST_F(WorldPayloadTest, KeyedRecordListFindsByKeyAndFallsBackToRecordZero)
{
    WorldPayloadResourceType type = Handler(Format::WorldObject);
    uint8_t* payload = Place(WorldObjectImage());
    ASSERT_TRUE(Load(type, payload));
    const KeyedRecordList& list = reinterpret_cast<const WorldObject*>(payload)->records;
    const KeyedRecord* records = list.records.Get();
    EXPECT_EQ(list.Find(0xAAAA), records);
    EXPECT_EQ(list.Find(0xBBBB), records + 1);
    EXPECT_EQ(list.Find(0xCCCC), records) << "record 0 is the default";
    EXPECT_TRUE(list.Contains(0xBBBB));
    EXPECT_FALSE(list.Contains(0xCCCC));

    KeyedRecordList empty{};
    // Points at the same records but keeps the count at 0, so no key can match. Find still answers
    // the array's first record, while Contains says no: a result from Find does not prove that the
    // key is present.
    empty.records.SetRaw(Address() + 40);
    EXPECT_EQ(empty.Find(0xAAAA), records) << "a count of 0 answers the array as stored";
    EXPECT_FALSE(empty.Contains(0xAAAA));
    // With no array at all there is no default record to fall back on, so callers have to be ready
    // for null.
    EXPECT_EQ(KeyedRecordList{}.Find(1), nullptr);
}

TEST_F(WorldPayloadTest, InstanceRenderFlagsPackTheSixBytes)
{
    // Built inside the low block, below the payload area at kAt. The record's bytes are reached
    // through the entry's main data address, a 32-bit number that names kAt.
    auto* entry = new (block.Base()) ResourceEntry();
    entry->data[MAIN] = Address();
    DovResource::THandle record;
    record.entry = entry;
    uint8_t* bytes = block.Base() + kAt;
    std::memset(bytes, 0, 96);
    // Starts non-zero so that the check for 0 shows the result really was stored, and not merely
    // returned.
    uint32_t out = 1;
    EXPECT_EQ(BuildInstanceRenderFlags(&out, 0, record, false), 0u);
    EXPECT_EQ(out, 0u);
    for (uint32_t at = 76; at <= 81; ++at)
        bytes[at] = 1;
    // The value 255 fills bits 8 to 15 (0xFF00), the extra flag is 0x40 and the six bytes give
    // 0x3F, which together make 0xFF7F. Bit 7 stays clear.
    EXPECT_EQ(BuildInstanceRenderFlags(&out, 255, record, true), 0xFF7Fu);
    // One byte at a time: 76 -> bit 0, 80 -> 1, 78 -> 2, 79 -> 3, 77 -> 4, 81 -> 5.
    const uint32_t order[6][2] = {{76, 0x01}, {80, 0x02}, {78, 0x04}, {79, 0x08}, {77, 0x10}, {81, 0x20}};
    for (const auto& [at, bit] : order)
    {
        std::memset(bytes, 0, 96);
        // A 7 rather than a 1, because any non-zero byte counts as set. Code that shifted the
        // byte's value into place would spill into neighbouring bits and fail here.
        bytes[at] = 7;
        EXPECT_EQ(BuildInstanceRenderFlags(nullptr, 0, record, false), bit) << at;
    }
    // No record, so the six low bits stay 0: 3 shifted to bit 8 is 0x300, plus 0x40 for the extra
    // flag.
    EXPECT_EQ(BuildInstanceRenderFlags(nullptr, 3, DovResource::THandle(), true), 0x340u);
}

TEST_F(WorldPayloadTest, VehicleAndWheelListsSizeThemselvesAndFixTheirRecords)
{
    WorldListResourceType vehicles(261, 7);
    WorldListResourceType wheels(265, 7);
    EXPECT_EQ(vehicles.GetTypeId(), 261u);
    EXPECT_EQ(wheels.GetTypeId(), 265u);

    // Vehicles run from 32 to 320 and manufacturers from 320 to 352, with no gap, so this size
    // equals what the header asks for. The later cases change one of these numbers at a time.
    PayloadImage list(32 + 3 * 96 + 2 * 16);
    list.Word(4, 3);
    list.Word(8, 2);
    list.Word(12, 32);
    list.Word(16, 32 + 288);
    ko::core::MemoryRequirements wanted{};
    vehicles.GetMemoryRequirements(&wanted, list.bytes.data());
    EXPECT_EQ(wanted.kinds[0].size, 352u) << "96 a vehicle, 16 a manufacturer, 32 of header";
    EXPECT_EQ(wanted.kinds[0].alignment, 16u);
    EXPECT_EQ(wanted.kinds[1].size, 0u);
    EXPECT_EQ(wanted.kinds[3].alignment, 1u);
    PayloadImage wheelList(16 + 2 * 72);
    wheelList.Word(0, 2);
    wheelList.Word(4, 16);
    wheels.GetMemoryRequirements(&wanted, wheelList.bytes.data());
    EXPECT_EQ(wanted.kinds[0].size, 160u);
    PayloadImage huge(32);
    // The request comes to 4,294,967,295 x 96 + 32, about 412 billion bytes, far beyond a 32-bit
    // size. It is answered with the largest value, because a wrapped figure could look like a
    // request that can be met.
    huge.Word(4, 0xFFFFFFFF);
    vehicles.GetMemoryRequirements(&wanted, huge.bytes.data());
    EXPECT_EQ(wanted.kinds[0].size, 0xFFFFFFFFu) << "no allocator meets it";

    // The list handlers take the record before the deltas, the other payload handlers after them.
    // The adapter offers the second form, so from here on the list is driven by the same calls as
    // the other types.
    ResourceTypeAdapter descriptor(&vehicles, "VehicleListResourceType");
    uint8_t* payload = Place(list);
    const ResourceDeltas bases = {int32_t(Address()), 0, 0, 0};
    descriptor.ResolvePointersWithin(bases, payload, size);
    ASSERT_TRUE(descriptor.FixUpWithin(payload, size));
    EXPECT_EQ(WordAt(payload, 12), Address() + 32);
    EXPECT_EQ(WordAt(payload, 16), Address() + 320);
    // The defragmenter moves the list as it stands; its references follow it.
    {
        std::vector<uint8_t> fixed(payload, payload + size);
        uint8_t* moved = payload + 2048;
        std::memcpy(moved, fixed.data(), size);
        const uint32_t oldBases[4] = {Address(), 0, 0, 0};
        const uint32_t newBases[4] = {Address() + 2048, 0, 0, 0};
        const uint32_t sizes[4] = {size, 0, 0, 0};
        // Kind 1 moving must leave the references alone although the main bases differ in this
        // call. The next call, for kind 0, adds the 2,048.
        descriptor.RelocateWithin(oldBases, newBases, 0, moved, 1, sizes);
        EXPECT_EQ(WordAt(moved, 12), Address() + 32) << "another kind's move changes nothing";
        descriptor.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
        EXPECT_EQ(WordAt(moved, 12), Address() + 2048 + 32);
        EXPECT_EQ(WordAt(moved, 16), Address() + 2048 + 320);
        std::memset(moved, 0, size);
    }
    descriptor.UnresolvePointersWithin(bases, payload, size);
    EXPECT_EQ(std::memcmp(payload, list.bytes.data(), size), 0);

    // A list whose header asks for less than its block holds, its manufacturers further on: the
    // load takes it, and a move carries both references along as well.
    {
        // With both counts 0 the header asks for just 32 bytes, while the manufacturers' reference
        // is at 320. A move that took its limit from the header's figure instead of the 352 bytes
        // delivered would refuse to carry that reference along.
        PayloadImage roomy(352);
        roomy.Word(4, 0);
        roomy.Word(8, 0);
        roomy.Word(12, 32);
        roomy.Word(16, 320);
        uint8_t* at = Place(roomy);
        descriptor.ResolvePointersWithin(bases, at, size);
        ASSERT_TRUE(descriptor.FixUpWithin(at, size));
        uint8_t* moved = at + 2048;
        std::memcpy(moved, at, size);
        const uint32_t oldBases[4] = {Address(), 0, 0, 0};
        const uint32_t newBases[4] = {Address() + 2048, 0, 0, 0};
        const uint32_t sizes[4] = {size, 0, 0, 0};
        descriptor.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
        EXPECT_EQ(WordAt(moved, 12), Address() + 2048 + 32);
        EXPECT_EQ(WordAt(moved, 16), Address() + 2048 + 320);
        EXPECT_TRUE(descriptor.FixUpWithin(moved, size)) << "sound where it now lies";
        std::memset(moved, 0, size);
    }

    // Three manufacturers from 320 end at 368, past 352. Unlike the other payload types, a refused
    // list does not keep its bytes: the 32-byte header is cleared and the records behind it stay.
    list.Word(8, 3); // a third manufacturer past the end
    payload = Place(list);
    descriptor.ResolvePointersWithin(bases, payload, size);
    EXPECT_FALSE(descriptor.FixUpWithin(payload, size));
    EXPECT_EQ(std::memcmp(payload + 32, list.bytes.data() + 32, size - 32), 0) << "only the header is cleared";

    // Stored words that already read as addresses inside the block, refused as offsets: the
    // first pass clears the header, so the fix-up does not take them.
    {
        PayloadImage spoofed(352);
        spoofed.Word(4, 3);
        spoofed.Word(8, 2);
        spoofed.Word(12, Address() + 32);
        spoofed.Word(16, Address() + 320);
        uint8_t* at = Place(spoofed);
        descriptor.ResolvePointersWithin(bases, at, size);
        EXPECT_EQ(WordAt(at, 12), 0u);
        EXPECT_FALSE(descriptor.FixUpWithin(at, size));
    }

    // Records that fit only because they overlap: the header asks for more than was delivered.
    const struct
    {
        const char* what;
        uint32_t manufacturersAt;
        uint32_t delivered;
        bool loads;
    } cases[] = {
        {"apart", 320, 352, true},
        {"manufacturers over the vehicles, 32 bytes short", 64, 320, false},
        {"manufacturers over the vehicles, the whole size delivered", 64, 352, true},
    };
    for (const auto& c : cases)
    {
        PayloadImage overlapping(c.delivered);
        overlapping.Word(4, 3);
        overlapping.Word(8, 2);
        overlapping.Word(12, 32);
        overlapping.Word(16, c.manufacturersAt);
        payload = Place(overlapping);
        descriptor.ResolvePointersWithin(bases, payload, size);
        EXPECT_EQ(descriptor.FixUpWithin(payload, size), c.loads) << c.what;
    }
    PayloadImage shortWheels(16 + 72);
    shortWheels.Word(0, 2);
    shortWheels.Word(4, 16);
    shortWheels.Word(12, 0);
    ResourceTypeAdapter wheelDescriptor(&wheels, "WheelListResourceType");
    payload = Place(shortWheels);
    wheelDescriptor.ResolvePointersWithin(bases, payload, size);
    EXPECT_FALSE(wheelDescriptor.FixUpWithin(payload, size)) << "two wheels, room for one";
}

TEST_F(WorldPayloadTest, TrafficLaneDataFixesItemsAndTheZonesThatHoldSomething)
{
    // Item list head at 72, two 40-byte items at 80 and 120, the zone table at 160 and two 64-byte
    // zones at 168 and 232, which end the payload at 296.
    PayloadImage image(296);
    const uint16_t zones = 2;
    std::memcpy(image.bytes.data() + 2, &zones, 2);
    image.Word(8, 72);
    image.Word(12, 160);
    image.Word(72, 2); // two items at 80
    image.Word(76, 80);
    image.Word(80, 4);
    image.Word(120, 8);
    image.Word(160, 168);
    image.Word(164, 232);
    image.bytes[168] = 1; // zone 0 holds something
    image.Word(168 + 44, 12);
    // The twelve words from 16 to 60 of a zone are its references. In zone 1 they all lie outside
    // the payload, so the load can succeed only if the zone's zero bytes 0 to 15 keep them from
    // being checked.
    for (uint32_t at = 16; at <= 60; at += 4)
        image.Word(232 + at, 0xFFFF); // zone 1 is empty: never followed
    WorldPayloadResourceType type = Handler(Format::TrafficLaneData);
    uint8_t* payload = Place(image);
    ASSERT_TRUE(Load(type, payload));
    EXPECT_EQ(WordAt(payload, 8), Address() + 72);
    EXPECT_EQ(WordAt(payload, 44), Address()) << "plain";
    EXPECT_EQ(WordAt(payload, 76), Address() + 80);
    EXPECT_EQ(WordAt(payload, 120), Address() + 8);
    EXPECT_EQ(WordAt(payload, 164), Address() + 232);
    EXPECT_EQ(WordAt(payload, 168 + 44), Address() + 12);
    EXPECT_EQ(WordAt(payload, 168 + 16), Address());
    EXPECT_EQ(WordAt(payload, 232 + 16), 0xFFFFu);
    Unload(type, payload);
    EXPECT_EQ(std::memcmp(payload, image.bytes.data(), size), 0);

    PayloadImage many = image;
    many.Word(72, 200); // 200 items run past the end
    payload = Place(many);
    EXPECT_FALSE(Load(type, payload));
    // The un-fix returned the payload to offset form, but the image itself was never changed, so
    // it can be reused. One non-zero byte makes zone 1 count, and its 0xFFFF references then fail
    // the load.
    image.bytes[232] = 1; // zone 1 now holds something: its references lie outside
    payload = Place(image);
    EXPECT_FALSE(Load(type, payload));
}

TEST_F(WorldPayloadTest, TrafficZonesAreLocatedHereAndTheirReachIsLeftToTraffic)
{
    // One zone at 80 with one 352-byte record at 160; its tables all start at 0 (the payload
    // is 1,024 bytes).
    const uint32_t zone = 80, record = 160;
    // Each row starts from a fresh image and spoils it last, so its change overrides what was set
    // up here. The item list at 144 has a count of 0, which keeps items out of the result.
    auto build = [&](auto&& spoil)
    {
        PayloadImage image(1024);
        const uint16_t zones = 1;
        std::memcpy(image.bytes.data() + 2, &zones, 2);
        image.Word(8, 144); // no items
        image.Word(12, 76);
        image.Word(76, zone);
        image.bytes[zone] = 1;
        image.bytes[zone + 2] = 1;
        image.Word(zone + 44, record);
        spoil(image);
        return image;
    };
    WorldPayloadResourceType type = Handler(Format::TrafficLaneData);
    const struct
    {
        const char* what;
        bool loads;
        void (*spoil)(PayloadImage&, uint32_t zone, uint32_t record);
    } cases[] = {
        {"a zone", true, [](PayloadImage&, uint32_t, uint32_t) {}},
        // What a zone's records reach is the traffic system's to check.
        {"records past the end", true, [](PayloadImage& i, uint32_t z, uint32_t) { i.bytes[z + 2] = 3; }},
        {"a zone past the end", false, [](PayloadImage& i, uint32_t, uint32_t) { i.Word(76, 1000); }},
        // A zone whose active byte 5 is a byte of the table entry naming it (the zone at 72, the
        // table at 76): whether it holds something would change with the payload's address.
        {"a zone over the zone table", false,
         [](PayloadImage& i, uint32_t, uint32_t)
         {
             i.Word(76, 72);
             i.Word(72 + 60, 0);
         }},
    };
    for (const auto& c : cases)
    {
        // The table's lambdas capture nothing so that they convert to plain function pointers; the
        // zone and record offsets therefore come in as arguments, through this wrapper.
        const PayloadImage image = build([&](PayloadImage& i) { c.spoil(i, zone, record); });
        uint8_t* payload = Place(image);
        EXPECT_EQ(Load(type, payload), c.loads) << c.what;
        if (c.loads)
            Unload(type, payload);
    }
}

TEST_F(WorldPayloadTest, VehicleGraphicsPartsTakeTheirSideAndFrontFlags)
{
    // Header, two parts at 48, one keyed record at 208 with its key at 220.
    PayloadImage image(224);
    image.Word(0, 4);
    image.Word(12, 48);
    image.bytes[19] = 2;
    image.Word(28, 1);
    image.Word(32, 220);
    image.Word(36, 208);
    image.Word(48, 16); // part 0's reference; part 1 has none
    // The first and third values decide the flags: byte 24 is set when x is below 0, byte 25 when
    // z is above 0. Part 0 has -1 and 2 and gets both; part 1 has 3 and -4 and gets neither, which
    // also clears the 1 stored in it beforehand.
    const float v0[4] = {-1.0f, 0.0f, 2.0f, 0.0f};
    const float v1[4] = {3.0f, 0.0f, -4.0f, 0.0f};
    std::memcpy(image.bytes.data() + 48 + 32, v0, sizeof v0);
    std::memcpy(image.bytes.data() + 128 + 32, v1, sizeof v1);
    image.bytes[128 + 24] = 1; // stale flags are replaced
    image.Word(220, 0x1234);
    WorldPayloadResourceType type = Handler(Format::VehicleGraphicsSpec);
    uint8_t* payload = Place(image);
    ASSERT_TRUE(Load(type, payload));
    EXPECT_EQ(WordAt(payload, 0), Address() + 4);
    EXPECT_EQ(WordAt(payload, 12), Address() + 48);
    EXPECT_EQ(WordAt(payload, 24), 0u);
    EXPECT_EQ(WordAt(payload, 48), Address() + 16);
    EXPECT_EQ(WordAt(payload, 128), 0u);
    EXPECT_EQ(payload[48 + 24], 1u) << "x below 0";
    EXPECT_EQ(payload[48 + 25], 1u) << "z above 0";
    EXPECT_EQ(payload[128 + 24], 0u);
    EXPECT_EQ(payload[128 + 25], 0u);
    const auto& list = *reinterpret_cast<const KeyedRecordList*>(payload + 28);
    EXPECT_TRUE(list.Contains(0x1234));
    std::vector<uint8_t> fixed(payload, payload + size);
    Unload(type, payload);
    EXPECT_EQ(std::memcmp(payload, fixed.data(), size), 0) << "the un-fix does nothing";

    image.Word(12, 8); // parts over the header
    payload = Place(image);
    EXPECT_FALSE(Load(type, payload));
    // Besides the references, this covers the flag bytes: part 1's stale 1 must survive a refused
    // load, so the flags may not be computed before the checks have passed.
    EXPECT_EQ(std::memcmp(payload, image.bytes.data(), size), 0);
    // Two parts from 200 would end at 360, past the 224 bytes.
    image.Word(12, 200); // parts past the end
    payload = Place(image);
    EXPECT_FALSE(Load(type, payload));
}

TEST(WorldPayloadTriggers, TheRecordTotalStaysBelowSignedSixteenBits)
{
    // 2 boxes and n - 2 spheres, the spheres behind the one empty cell; offsets (base 0).
    for (const auto& [total, passes] : {std::pair{32767, true}, std::pair{32768, false}})
    {
        const uint32_t spheres = uint32_t(total) - 2;
        PayloadImage i(200 + 24 * size_t(spheres));
        i.Word(4, 56);
        i.Word(8, 2);
        i.Word(12, 200);
        i.Word(16, spheres);
        i.Word(20, 152);
        i.Word(28, 152);
        i.Word(32, 1);
        i.Word(36, 1);
        i.Word(152, 160);
        // Calls the check directly in offset form with base 0. The image is about 786,000 bytes,
        // far larger than the fixture's 65,536-byte block, and the base makes its real address
        // irrelevant.
        EXPECT_EQ(WorldPayload::Check(Format::TriggerData, i.bytes.data(), uint32_t(i.bytes.size()), 0),
                  passes)
            << total;
    }
}

namespace
{
// The preparation is a plain function pointer, so the lambda installed below cannot capture; what
// it records has to go into variables outside the test. They are cleared at the start because they
// outlive it.
std::vector<void*> g_preparedTakes;
std::vector<uint32_t> g_preparedBytes;

TEST_F(WorldPayloadTest, CameraTakesArePreparedOncePerLoad)
{
    g_preparedTakes.clear();
    g_preparedBytes.clear();
    SetCameraTakePreparation(
        [](void* take, uint32_t available)
        {
            g_preparedTakes.push_back(take);
            g_preparedBytes.push_back(available);
        });
    WorldPayloadResourceType type = Handler(Format::CameraTake);
    PayloadImage image(32);
    image.Word(16, 24);
    uint8_t* payload = Place(image);
    ASSERT_TRUE(Load(type, payload));
    ASSERT_EQ(g_preparedTakes.size(), 1u);
    EXPECT_EQ(g_preparedTakes[0], payload + 24) << "handed the fixed take data";
    EXPECT_EQ(g_preparedBytes[0], 32u - 24u) << "with the bytes to the resource's end";

    // A move fixes it again but prepares nothing.
    uint8_t* moved = block.Base() + kAt + 1024;
    std::memmove(moved, payload, size);
    const uint32_t sizes[4] = {size, 0, 0, 0};
    const uint32_t oldBases[4] = {Address(), 0, 0, 0};
    const uint32_t newBases[4] = {Address() + 1024, 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    EXPECT_EQ(WordAt(moved, 16), Address() + 1024 + 24);
    EXPECT_EQ(g_preparedTakes.size(), 1u);

    // A take that fails its check is neither fixed nor prepared.
    PayloadImage bad(32);
    // Offset 400 lies outside the 32 bytes. The hook must not run here, as it would be handed an
    // address beyond the resource.
    bad.Word(16, 400);
    payload = Place(bad);
    EXPECT_FALSE(Load(type, payload));
    EXPECT_EQ(g_preparedTakes.size(), 1u);
    // The installed function is shared by all camera take loads, so it is removed again; otherwise
    // later tests in the same run would still call it.
    SetCameraTakePreparation(nullptr);
}
} // namespace
