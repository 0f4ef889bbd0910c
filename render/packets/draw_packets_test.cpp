/*
 * Exercises packet drawing from end to end: sort key layout, object packets checked byte for byte,
 * conversion into view slots, and the device calls that drawing makes. Most tests fill an object
 * list from `context`, run Convert to expand it into `views`, then draw a slot and compare the
 * calls logged since Mark. Others skip conversion and submit pass packets through a RenderView.
 * Constants and samplers travel through all stages as 32-bit addresses, so the values in the
 * command buffers must outlive the packets that name them. Expected numbers are written out by
 * hand, so a change to a layout has to be made here too.
 */
#include "render/packets/draw_packets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/instancing.h"
#include "render/packets/object_packet_test_support.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Matrices here are laid out for row vectors: the fourth row is the translation, which is why
// Translation writes rows[3] and why the world upload expected further down ends in its x, y, z
// and 1.
const Matrix44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

Matrix44 Translation(float x, float y, float z)
{
    Matrix44 m = kIdentity;
    m.rows[3] = Vector4{x, y, z, 1};
    return m;
}

using PacketTest = ObjectPacketTest;


// The pass record's flag bits as the data writes them.
TEST(DrawPacketConstants, PassFlagBits)
{
    EXPECT_EQ(kPassTransparentList, 1);
    EXPECT_EQ(kPassShadowOptional, 2);
    EXPECT_EQ(kPassInstanced, 4);
    EXPECT_EQ(kPassIgnoresAlternateSlot, 32);
}

// No fixture is needed, since the key functions depend on their arguments alone. Depths are scaled
// to the field's largest value and truncated: 0.5 x 63 = 31.5 gives 31 and 0.99 x 63 = 62.37 gives
// 62. Depths outside 0 to 1 are clamped, so 2.0 gives 63 and -1.0 gives 0 and neither spills into
// the bits above.
TEST(SortKeys, FieldsSitWhereTheLayoutPutsThem)
{
    // In the layered rows the depth is squared before scaling: 0.5 x 0.5 x 15 = 3.75 gives 3.
    // Layer 0xF comes out as 7, the largest value of a three-bit field. The shadow rows scale by
    // 4095, so 0.75 gives 3071, and bit 28 of the word becomes bit 44 of the key once the hash
    // takes the low 16 bits.
    const struct
    {
        uint64_t key, expected;
    } cases[] = {
        // Depth-sorted: 6-bit depth at bit 41 over the 25-bit sort word and the 16-bit hash.
        {DepthSortedKey(0.5f, 0xFFFFFFFFu, 0x1234), (31ull << 41) | (0x1FFFFFFull << 16) | 0x1234},
        {DepthSortedKey(2.0f, 0, 0), 63ull << 41},
        {DepthSortedKey(1.0f, 0, 0), 63ull << 41},
        {DepthSortedKey(0.99f, 0, 0), 62ull << 41},
        {DepthSortedKey(-1.0f, 0, 0), 0},
        // Layered: the layer at bit 45, a 4-bit depth (d squared) at bit 41.
        {LayeredKey(0.5f, 5, false, 0x0300, 0x00FF), (5ull << 45) | (3ull << 41) | (0x300ull << 16) | 0xFF},
        {LayeredKey(1.0f, 0xF, false, 0, 0), (7ull << 45) | (15ull << 41)},
        // Far first for the transparent list: nearest 15, farthest 0.
        {LayeredKey(0.0f, 0, true, 0, 0), 15ull << 41},
        {LayeredKey(1.0f, 0, true, 0, 0), 0},
        {LayeredKey(0.0f, 0, false, 0, 0), 0},
        // Shadow: a 12-bit depth at bit 28 of the full sort word, then the hash.
        {ShadowKey(0.5f, 0x0ABCDEF1u, 0x4321), ((2047ull << 28) | 0x0ABCDEF1ull) << 16 | 0x4321},
        {ShadowKey(3.0f, 0, 0), 4095ull << 44},
        {ShadowKey(0.75f, 0, 0), 3071ull << 44},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].key, cases[i].expected) << i;
    // The hash folds the 32-bit sort value into 16 bits by XOR of its two halves, here 0xABCD ^
    // 0x1234 = 0xB9F9, so that it fits below the sort word in each key.
    Material m{};
    m.sortValue = 0xABCD1234u;
    EXPECT_EQ(MaterialKeyHash(&m), 0xABCDu ^ 0x1234u);
}

TEST_F(PacketTest, TheObjectPacketCarriesItsSlotsAndBothChangeLists)
{
    // The renderable needs no primitives because writing a packet copies just its lastPrimitive.
    // That is set by hand to 0x1234 so that its two low bytes can be told apart in the body, where
    // they appear as 0x34, 0x12.
    Renderable* r = MakeRenderable({});
    r->lastPrimitive = 0x1234;
    SetMatrices(kIdentity, kIdentity);
    const uint32_t* slot = reinterpret_cast<uint32_t*>(context.samplers.Reserve(2));
    // The slot, technique and parameter arguments are nearly all different numbers, so two swapped
    // fields would show up in the comparison below. With `false` for markAllChanged the packet
    // carries the two matrices and the one sampler reserved above, not the whole tables.
    const DrawPacketRef ref =
        context.WriteDrawPacket(r, &objects.commands, false, 3, 4, 5, 1, 6, 1, 7, 8, 9, 10, 11, 12);
    ASSERT_NE(ref.packet, 0u);
    // The packet begins where packetStart points and ends at the cursor, so the next one follows
    // it without a gap.
    EXPECT_EQ(objects.commands.packetStart, ref.packet);
    EXPECT_EQ(objects.commands.cursor, ref.packet + ref.size);
    const DrawPacketHeader& h = Header(ref.packet);
    // 1 header + 1 body head + 1 unit for two constants + 1 unit for one sampler.
    EXPECT_EQ(h.unitsMinusOne, 3u);
    EXPECT_EQ(ref.size, 64u);
    // From the top byte down: main slot 3, flagged slot 5, technique 6, cull flag 1. The alternate
    // slot does not fit here and travels in the body.
    EXPECT_EQ(h.key, 0x03050601u);
    EXPECT_EQ(h.record, arena.Address(r));
    EXPECT_EQ(h.body, ref.packet + 16);
    const uint8_t* body = At<uint8_t>(h.body);
    // In the order of ObjectPacketBody: depth sorting 1, shadow slot 7 and technique 8, draw
    // parameter 9, skip mask 10, alternate slot 4, second slot 11 and technique 12. Then come
    // units and count for constants (1, 2) and samplers (1, 1), and lastPrimitive.
    const uint8_t expected[16] = {1, 7, 8, 9, 10, 4, 11, 12, 1, 2, 1, 1, 0x34, 0x12, 0, 0};
    EXPECT_EQ(std::memcmp(body, expected, 16), 0);
    // Each change list is its id bytes, padded to four bytes, then one 32-bit address per id, the
    // whole rounded up to 16 bytes. Two constants take 4 + 8 = 12 bytes, so the sampler list
    // starts at offset 16, with its id there and its address at 20.
    const uint8_t* lists = body + 16;
    EXPECT_EQ(lists[0], kConstantWorld);
    EXPECT_EQ(lists[1], kConstantViewProjection);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(lists + 4), context.constants.values[kConstantWorld]);
    EXPECT_EQ(lists[16], 2);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(lists + 20), arena.Address(slot));
    // Writing a packet empties both change lists; otherwise the next packet would repeat values
    // its converter already has.
    EXPECT_EQ(context.constants.changedCount, 0);
    EXPECT_EQ(context.samplers.changedCount, 0);
    // The next packet carries nothing changed: two units.
    EXPECT_EQ(
        context.WriteDrawPacket(r, &objects.commands, false, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0).size,
        32u);
}

TEST_F(PacketTest, SubmittedPrimitivesGoToTheirSlotUnlessTheTechniqueDoesNotDrawThem)
{
    Material* material = MakeDrawable(0x40);
    RenderPrimitive* p = MakePrimitive(material);
    RenderPacketProcessor processor;
    // A constant's table entry is the address of its value, not the value itself, and the same
    // address must turn up in the packet body below.
    const uint32_t world = MatrixValue(kIdentity);
    processor.constants[kConstantWorld] = world;
    RenderView view{};
    view.Initialize(&views, &context, 0, uintptr_t(processor.constants), uintptr_t(processor.samplers));
    const uint32_t cursor = views.commands.cursor;
    // A technique that does not draw the primitive counts as success, so the result alone does not
    // tell whether a packet was written. The cursor, the entry count and the slot's used flag show
    // that nothing was.
    EXPECT_TRUE(view.SubmitPrimitive(p, 2, 5)); // technique 5 has byte 255
    EXPECT_EQ(views.commands.cursor, cursor);
    EXPECT_EQ(ListEntryCount(views.buffers[2]), 0u);
    EXPECT_EQ(used[2], 0);

    ASSERT_TRUE(view.SubmitPrimitive(p, 2, 0));
    EXPECT_EQ(used[2], 1);
    ASSERT_EQ(ListEntryCount(views.buffers[2]), 1u);
    const RenderPacketEntry e = *ListEntry(views.buffers[2], 0);
    EXPECT_EQ(e.Key(), 0u);
    // One 16-byte header plus one 4-byte constant pointer, rounded up to a second unit.
    EXPECT_EQ(e.size, 32u);
    const DrawPacketHeader& h = Header(e.packet);
    EXPECT_EQ(h.unitsMinusOne, 0x01000001u); // kind 1, two units
    EXPECT_EQ(h.key, 0u);
    EXPECT_EQ(h.record, arena.Address(p));
    EXPECT_EQ(At<uint32_t>(h.body)[0], world);
    EXPECT_EQ(views.commands.recordStart, 0u); // the record window is closed again
    // Slots run from 0 to kSlots - 1, so kSlots itself is the first one refused.
    EXPECT_FALSE(view.SubmitPrimitive(p, kSlots, 0));

    // With the context: its pointers, and its change lists are cleared.
    SetMatrices(Translation(1, 2, 3), kIdentity);
    ASSERT_EQ(context.constants.changedCount, 2);
    // The record above names the processor's tables: it holds no render context to use.
    EXPECT_FALSE(view.SubmitPrimitiveWithContext(p, 3, 0));
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 0u);
    RenderView processorView{};
    // This record has a packet processor, not a render context, in its processor word, and its
    // tables are the processor's own. The submit has to refuse it instead of reading the processor
    // as if it were a context.
    processorView.Initialize(&views, &processor, 0, uintptr_t(processor.constants),
                             uintptr_t(processor.samplers));
    EXPECT_FALSE(processorView.SubmitPrimitiveWithContext(p, 3, 0));
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 0u);
    // A refused submit leaves the change list as it was, so the two matrices still reach whatever
    // packet is written next.
    EXPECT_EQ(context.constants.changedCount, 2);
    // Now the tables named are those of the context in the processor word, and the same call is
    // accepted.
    view.Initialize(&views, &context, 0, uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    ASSERT_TRUE(view.SubmitPrimitiveWithContext(p, 3, 0));
    EXPECT_EQ(context.constants.changedCount, 0);
    const DrawPacketHeader& c = Header(ListEntry(views.buffers[3], 0)->packet);
    EXPECT_EQ(At<uint32_t>(c.body)[0], context.constants.values[kConstantWorld]);
    // Technique 9 draws nothing: the result is true, but the slot still holds the one entry from
    // before.
    EXPECT_TRUE(view.SubmitPrimitiveWithContext(&context, p, 3, 9));
    EXPECT_EQ(ListEntryCount(views.buffers[3]), 1u);
}

TEST_F(PacketTest, ConversionCullsOnlyWhenAskedAndTheCubeCanSwitchItOff)
{
    Material* material = MakeDrawable(0x40);
    RenderPrimitive* inside = MakePrimitive(material);
    RenderPrimitive* far = MakePrimitive(material);
    // The far primitive's box sits at x = 10 (exponent 4: 32 / 32767 per step).
    int16_t x = 10240;
    // The compact box is patched in place: its first 16-bit word is the centre's x and the second
    // holds the exponent from bit 7 up. 10240 x 32 / 32767 is just over 10.
    std::memcpy(far->compactBox, &x, 2);
    uint16_t exponentWord = 4 << 7;
    std::memcpy(reinterpret_cast<uint8_t*>(far->compactBox) + 2, &exponentWord, 2);
    // Used as the view-projection, this halves x, y and z with w staying 1. The far box lands near
    // x = 5, well past the clip edge at 1. A cube of half size 1 reaches 0.5 and is wholly inside,
    // while one of half size 4 reaches 2 and is not.
    const Matrix44 scale{{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}}};

    struct Case
    {
        // The second and third rows have the same cube and differ in the number of primitives
        // alone: the third one brings the cube test into play, and the far primitive is then drawn
        // although its own box is outside.
        std::initializer_list<RenderPrimitive*> primitives;
        uint8_t cull;
        float cubeHalf;
        size_t drawn;
    };
    const Case cases[] = {
        {{inside, far}, 0, 1.0f, 2},         // cull flag 0: nothing is culled
        {{inside, far}, 1, 1.0f, 1},         // two primitives: no cube test, the far one is culled
        {{inside, far, inside}, 1, 1.0f, 3}, // cube wholly inside: the per-primitive test is off
        {{inside, far, inside}, 1, 4.0f, 2}, // cube not inside: per primitive again
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        views.Reset();
        objects.Reset();
        // The context's matrices were reserved in the command buffer that was just reset, so it
        // has to start again before SetMatrices. Without this its tables would go on naming memory
        // that new packets overwrite.
        context.Initialize(&objects.commands);
        SetMatrices(kIdentity, scale);
        WriteObject(MakeRenderable(cases[i].primitives, cases[i].cubeHalf), cases[i].cull);
        RenderPacketProcessor processor;
        Convert(processor);
        EXPECT_EQ(ListEntryCount(views.buffers[0]), cases[i].drawn) << i;
    }
}

TEST_F(PacketTest, SkipMasksSlotsAndPasses)
{
    Material* plain = MakeDrawable(0x10);
    Material* transparent = MakeDrawable(0x20, kPassTransparentList);
    Material* pinned = MakeDrawable(0x30, kPassIgnoresAlternateSlot);
    Material* hidden = MakeDrawable(0x40);
    // Technique 0 is cut off in the shader's own table, so the primitive is otherwise drawable and
    // is left out for that reason alone. The arena address gives a writable view of a shader the
    // material holds as const.
    At<Shader>(arena.Address(hidden->shader.Get()))->techniquePass[0] = kTechniqueNotDrawn;
    SetMatrices(kIdentity, kIdentity);
    // The second primitive has skip bit 4, which meets the object's skip mask of 4, so it is
    // dropped. Five primitives thus give three packets, each in a slot of its own.
    WriteObject(MakeRenderable({MakePrimitive(plain), MakePrimitive(plain, 0, 4), MakePrimitive(transparent),
                                MakePrimitive(pinned), MakePrimitive(hidden)}),
                0, 0, 0, /*skip*/ 4, /*alternate*/ 5, /*flagged*/ 6);
    RenderPacketProcessor processor;
    // The base is added to the main, alternate and flagged slots alike, so one object list can be
    // converted into different groups of view slots.
    processor.slotBase = 1;
    Convert(processor);
    // Base 1: main 1, alternate 6, flagged 7.
    EXPECT_EQ(ListEntryCount(views.buffers[6]), 1u); // the plain one (the masked copy skipped)
    EXPECT_EQ(ListEntryCount(views.buffers[7]), 1u); // the transparent-list pass
    EXPECT_EQ(ListEntryCount(views.buffers[1]), 1u); // the pass that ignores the alternate slot
    // Each used flag counts 1 here, so a sum of 3 over these slots, and 0 over the rest, shows
    // that no packet strayed.
    EXPECT_EQ(used[6] + used[7] + used[1], 3);
    EXPECT_EQ(used[0] + used[2] + used[3] + used[4] + used[5], 0);
    const DrawPacketHeader& h = Header(ListEntry(views.buffers[7], 0)->packet);
    EXPECT_EQ(h.unitsMinusOne >> 24, kPacketKindNormal);
}

// The writers of a frame share one context, so a list's converter, which starts from an empty
// table, sees only what its own packets carry: the first packet of each list and of each
// conversion chunk carries every value, so the view-projection set once before either list
// reaches both, and a chunk converted on its own.
TEST_F(PacketTest, AStreamsFirstPacketCarriesTheValuesItsConverterNeverSaw)
{
    // Two lists share one command buffer and one context, which is the arrangement in which a
    // change written for one list could be missing from the other.
    RenderPacketBuffer* buffers = arena.Make<RenderPacketBuffer>(2);
    RenderListSet lists{};
    lists.Initialize(2, buffers, nullptr, memory);
    RenderContext writer{};
    writer.Initialize(&lists.commands);
    Material* material = MakeDrawable(0x40);
    const Matrix44 viewProjection = Translation(0.25f, -0.5f, 0.75f);
    *reinterpret_cast<Matrix44*>(writer.constants.Reserve(kConstantViewProjection)) = viewProjection;
    // Every packet gets a new world matrix, while the view-projection was reserved once and is
    // never reserved again. StartsStream must be called once per packet and before its Push: it
    // remembers the list and tests the entry count as it stands before this entry.
    auto write = [&](uint32_t list)
    {
        *reinterpret_cast<Matrix44*>(writer.constants.Reserve(kConstantWorld)) = Translation(float(list), 0, 0);
        const DrawPacketRef ref = writer.WriteDrawPacket(MakeRenderable({MakePrimitive(material)}), &lists.commands,
                                                         writer.StartsStream(lists.buffers[list]), 0, kNoSlot, 1,
                                                         0, 0, 0, kNoSlot, 0, 0, 0, kNoSlot, 0);
        ASSERT_NE(ref.packet, 0u);
        lists.buffers[list].Push(0, 0, ref.packet, ref.size);
    };
    // The first packet of list 0 and the first of list 1 start streams, the next one continues
    // list 1, and the last starts a stream because the writer has changed lists.
    for (uint32_t list : {0u, 1u, 1u, 0u})
        write(list);
    // Stands in for a conversion job: a fresh processor with empty tables converts from entry
    // `first` to the end, and the matrix it was left with is returned. If no packet carried the
    // view-projection its address is 0, and the zero matrix returned makes the comparison fail
    // without reading address 0.
    auto seenFrom = [&](uint32_t list, uint32_t first)
    {
        RenderPacketProcessor processor;
        processor.ClearTables();
        processor.ConvertObjectList(lists.buffers[list], first, -1, views);
        const uint32_t at = processor.constants[kConstantViewProjection];
        return at != 0 ? *At<Matrix44>(at) : Matrix44{};
    };
    for (uint32_t list : {0u, 1u})
    {
        const Matrix44 seen = seenFrom(list, 0);
        EXPECT_EQ(std::memcmp(&seen, &viewProjection, sizeof viewProjection), 0) << list;
    }
    // Back to list 0 after list 1: that packet starts a stream again.
    EXPECT_TRUE(writer.StartsStream(lists.buffers[1]));
    // List 1 holds two entries, and 2 % 256 is not 0, so neither reason for a new stream applies.
    EXPECT_FALSE(writer.StartsStream(lists.buffers[1])) << "the same list again, within its chunk";
    // A list's second chunk, converted by a job of its own.
    while (ListEntryCount(lists.buffers[0]) < kObjectListChunkEntries)
        write(0);
    // The list now holds 256 entries, so this packet becomes entry 256. The list has not changed
    // since the last write, but 256 % 256 is 0, so it starts the second chunk and carries
    // everything.
    write(0);
    const Matrix44 second = seenFrom(0, kObjectListChunkEntries);
    EXPECT_EQ(std::memcmp(&second, &viewProjection, sizeof viewProjection), 0);
    // Every frame starts its streams afresh.
    writer.Initialize(&lists.commands);
    EXPECT_EQ(writer.lastList, nullptr);
}

TEST_F(PacketTest, SecondAndShadowPasses)
{
    PassRecipe main, shadow, optional;
    main.sortWord = 0x100;
    shadow.sortWord = 0x12345678;
    optional.sortWord = 0x777;
    optional.flags = kPassShadowOptional;
    // Techniques 0, 1 and 2 map to passes 0, 1 and 2. The sort words differ so that a key shows
    // which pass it was built from.
    Shader* shader =
        MakeShader({MakePass(main), MakePass(shadow), MakePass(optional)}, {{0, 0}, {1, 1}, {2, 2}});
    Material* material = MakeMaterial(shader, 0x00010002u);
    RenderPrimitive* p = MakePrimitive(material);
    // The translation is in the view-projection, so z becomes the clip depth and w stays 1.
    SetMatrices(kIdentity, Translation(0, 0, 0.5f)); // centre depth 0.5, clip w 1
    // Two packets with the same main and second passes: the first casts its shadow with technique
    // 1, the second with technique 2, whose pass is marked shadow-optional.
    for (uint8_t technique : {uint8_t(1), uint8_t(2)})
    {
        const DrawPacketRef ref =
            context.WriteDrawPacket(MakeRenderable({p}), &objects.commands, true, 0, kNoSlot, 0, 0, 0, 0,
                                    /*shadow*/ 4, technique, 3, 0, /*second*/ 2, 1);
        objects.buffers[0].Push(0, 0, ref.packet, ref.size);
    }
    RenderPacketProcessor processor;
    processor.shadowsEnabled = 1;
    // The nearest point of the box is taken as w - half extent = 1 - 1 = 0, which is within 0.5,
    // so distance does not stop either shadow.
    processor.shadowDistance = 0.5f; // >= w 1 - the largest half extent 1
    Convert(processor);
    ASSERT_EQ(ListEntryCount(views.buffers[0]), 2u);
    ASSERT_EQ(ListEntryCount(views.buffers[2]), 2u);
    // The second slot's packet keeps the main pass's key even though its own pass has another sort
    // word, so both slots sort their objects in the same order. The technique in the packet's low
    // key byte is its own.
    EXPECT_EQ(ListEntry(views.buffers[2], 0)->Key(), ListEntry(views.buffers[0], 0)->Key());
    EXPECT_EQ(Header(ListEntry(views.buffers[2], 0)->packet).key & 0xFF, 1u);
    // Only the plain shadow pass: the optional one is not admitted.
    ASSERT_EQ(ListEntryCount(views.buffers[4]), 1u);
    const RenderPacketEntry s = *ListEntry(views.buffers[4], 0);
    // The material's sort value 0x00010002 folds to 1 ^ 2 = 3. Unlike the second slot, the shadow
    // slot has a key built from the shadow pass's own sort word.
    EXPECT_EQ(s.Key(), ShadowKey(0.5f, 0x12345678, 0x0001 ^ 0x0002));
    EXPECT_EQ(Header(s.packet).unitsMinusOne >> 24, kPacketKindSorted);
    // Technique 1 in the low byte, draw parameter 3 in the next one.
    EXPECT_EQ(Header(s.packet).key, 1u | 3u << 8);

    views.Reset();
    processor.admitShadowOptional = 1;
    // Now both passes are admitted, but the box's 0 is beyond -0.5, so distance alone empties the
    // slot. At 100 below, both shadows come through.
    processor.shadowDistance = -0.5f; // too far now
    Convert(processor);
    EXPECT_EQ(ListEntryCount(views.buffers[4]), 0u);
    views.Reset();
    processor.shadowDistance = 100.0f;
    Convert(processor);
    EXPECT_EQ(ListEntryCount(views.buffers[4]), 2u);
}

TEST_F(PacketTest, ScratchAndStagingGiveTheSamePacketsWithRebasedPointers)
{
    Material* material = MakeDrawable(0x40);
    SetMatrices(kIdentity, kIdentity);
    // Three objects, so that the scratch area's two alternating halves are both used and the first
    // is used again while earlier packets must stay intact.
    for (int i = 0; i < 3; ++i)
        WriteObject(MakeRenderable({MakePrimitive(material), MakePrimitive(material)}), 0);
    RenderPacketProcessor plain;
    Convert(plain);
    const std::vector<RenderPacketEntry> reference = Entries(0);
    ASSERT_EQ(reference.size(), 6u);

    // Only the view lists are reset. The object list is kept and converted a second time, so both
    // runs read the same input.
    views.Reset();
    auto* scratch = static_cast<uint8_t*>(arena.Allocate(2 * 4096, "test", 0, 16, 0));
    auto* staging = static_cast<uint8_t*>(arena.Allocate(kCommandBlockUnits * 16 + 64, "test", 0, 64, 0));
    auto* blockStaging = static_cast<uint8_t*>(arena.Allocate(1024 * kSlots, "test", 0, 64, 0));
    views.SetStaging(arena.Address(staging), arena.Address(blockStaging));
    RenderPacketProcessor scratched;
    scratched.scratch = scratch;
    Convert(scratched);
    // Everything staged has to be flushed before the entries are read back.
    views.Flush();
    const std::vector<RenderPacketEntry> entries = Entries(0);
    ASSERT_EQ(entries.size(), reference.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].Key(), reference[i].Key());
        EXPECT_EQ(entries[i].size, reference[i].size);
        // A reader never sees a staging address: the body follows its header in frame memory.
        const DrawPacketHeader& h = Header(entries[i].packet);
        EXPECT_EQ(h.body, entries[i].packet + 16) << i;
        // Moving a packet out of staging changes its body address but must leave alone the
        // constant pointers inside the body and the primitive address in the header, since those
        // never pointed into staging.
        EXPECT_EQ(At<uint32_t>(h.body)[0], context.constants.values[kConstantWorld]);
        EXPECT_EQ(h.record, Header(reference[i].packet).record);
    }
}

TEST_F(PacketTest, TwoMaterialsAndThreePrimitivesDrawWithStateChangesOnlyWhereTheyDiffer)
{
    ShaderProgram* secondProgram = MakeProgram(false);
    Material* a = MakeDrawable(0x100, 0, blendA, 1);
    Material* b = MakeDrawable(0x200, 0, blendB, 2, secondProgram);
    // Two triangles take six indices, so start indices 0, 6 and 12 identify the three primitives
    // in the draw calls below.
    RenderPrimitive* p1 = MakePrimitive(a, 0);
    RenderPrimitive* p2 = MakePrimitive(a, 6);
    RenderPrimitive* p3 = MakePrimitive(b, 12);
    SetMatrices(Translation(0, 0, 0.25f), kIdentity);
    // Written b first: the sort puts material a's pass (sort word 0x100) ahead.
    WriteObject(MakeRenderable({p3, p1, p2}), 0);
    RenderPacketProcessor processor;
    Convert(processor);
    SortSlot(0);
    // The upload cache may remember the world address from earlier work and would then skip the
    // upload that the expected calls include.
    GetShaderConstantRegistry().ResetUploadCache();

    Mark();
    // A count larger than the list is cut to its three entries, and -1 reports that the end was
    // reached.
    EXPECT_EQ(processor.DrawList(views.buffers[0], 0, 100), -1);
    const std::string vb = Label(geometry->vertexBuffer->buffer.Get());
    const std::string ib = Label(geometry->indexBuffer->buffer.Get());
    const std::string declaration = Label(layout->declaration.Get());
    // Start register 0, four registers, then the sixteen floats row by row; 0.25 is the z of the
    // translation.
    const std::string world = "SetVertexShaderConstantF 0 4 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0.25 1";
    const std::string geometryCalls[3] = {"SetIndices " + ib, "SetStreamSourceFreq 0 1",
                                          "SetStreamSource 0 " + vb + " 0 12"};
    const Calls expected = {
        // p1: everything of material a's pass, the per-draw world last, then its geometry (the
        // streams are deferred to the draw).
        "SetVertexShader " + Label(vertexShader->shader.Get()),
        "SetVertexDeclaration " + declaration,
        "SetPixelShader " + Label(pixelShader->shader.Get()),
        world,
        geometryCalls[0],
        geometryCalls[1],
        geometryCalls[2],
        "DrawIndexedPrimitive 4 0 0 4 0 2",
        // p2: same material and pass, same world address: no state, only its geometry and draw.
        geometryCalls[0],
        geometryCalls[1],
        geometryCalls[2],
        "DrawIndexedPrimitive 4 0 0 4 6 2",
        // p3: material b with its own vertex program, which forces the world upload again; the
        // pixel program and the layout are the ones bound.
        "SetVertexShader " + Label(secondProgram->shader.Get()),
        world,
        geometryCalls[0],
        geometryCalls[1],
        geometryCalls[2],
        "DrawIndexedPrimitive 4 0 0 4 12 2",
    };
    EXPECT_EQ(Since({"SetVertexShader", "SetPixelShader", "SetVertexDeclaration", "SetVertexShaderConstantF",
                     "SetPixelShaderConstantF", "SetIndices", "SetStreamSource", "SetStreamSourceFreq",
                     "DrawIndexedPrimitive", "DrawPrimitive"}),
              expected);
    // Block a in full after the list's reset; block b only where it differs; depth and raster once.
    EXPECT_EQ(Count("SetRenderState"), 16u + 16u + 8u + 6u);
    EXPECT_EQ(Count("SetTexture"), 16u); // the reset at the list's start

    // A list drawn in parts continues where it stopped.
    EXPECT_EQ(processor.DrawList(views.buffers[0], 0, 2), 2);
    EXPECT_EQ(processor.DrawList(views.buffers[0], 2, 2), -1);
    EXPECT_EQ(processor.DrawList(views.buffers[0], 3, 2), -1);
}

// Drawing through a scratch area reads copies of the primitive, material and shader and gives
// the calls of drawing in place; two materials whose copies share one cache slot (so one copy
// address) still count as two, so the second gets its own pass state.
TEST_F(PacketTest, ScratchDrawingGivesTheCallsOfDrawingInPlace)
{
    ShaderProgram* secondProgram = MakeProgram(false);
    const Material* madeA = MakeDrawable(0x100, 0, blendA, 1);
    const Material* madeB = MakeDrawable(0x200, 0, blendB, 2, secondProgram);
    // Both materials are placed by hand, 104 bytes apart, because the cache slot follows from the
    // address and the test needs a collision. The assertion below stops the test if the slot
    // function changes and they no longer collide.
    auto* block = arena.Make<uint8_t>(256);
    auto* a = new (block) Material(*madeA);
    auto* b = new (block + 8 * 13) Material(*madeB);
    ASSERT_EQ(MaterialCacheSlot(uint32_t(uintptr_t(a))), MaterialCacheSlot(uint32_t(uintptr_t(b))));
    SetMatrices(Translation(0, 0, 0.25f), kIdentity);
    WriteObject(MakeRenderable({MakePrimitive(b, 12), MakePrimitive(a, 0), MakePrimitive(a, 6)}), 0);
    RenderPacketProcessor converter;
    Convert(converter);
    SortSlot(0);

    // Device state, state block shadows and the upload cache are all cleared before each run.
    // Otherwise a later run would skip calls the first one made, and the logs could not be
    // compared.
    auto draw = [&](uint8_t* scratch)
    {
        GetGraphicsStateCache() = GraphicsStateCache{};
        InvalidateStateBlockShadows();
        GetShaderConstantRegistry().ResetUploadCache();
        RenderPacketProcessor processor;
        processor.scratch = scratch;
        Mark();
        EXPECT_EQ(processor.DrawList(views.buffers[0], 0, 100), -1);
        return Since({"SetVertexShader", "SetPixelShader", "SetVertexDeclaration", "SetVertexShaderConstantF",
                      "SetRenderState", "SetIndices", "SetStreamSource", "DrawIndexedPrimitive",
                      "DrawPrimitive"});
    };
    const Calls inPlace = draw(nullptr);
    EXPECT_EQ(
        std::count(inPlace.begin(), inPlace.end(), "SetVertexShader " + Label(secondProgram->shader.Get())),
        1);
    auto* scratch = static_cast<uint8_t*>(arena.Allocate(2 * 4096, "test", 0, 16, 0));
    // The area is filled with garbage, so a cache that was not emptied at the list's start would
    // take a junk source address for a remembered one.
    std::memset(scratch, 0xBE, 2 * 4096);
    EXPECT_EQ(draw(scratch), inPlace);
    EXPECT_EQ(draw(scratch), inPlace) << "a second list starts with empty caches";
    // The copies were read: the cached material points at the shader's copy.
    const auto* caches = reinterpret_cast<const RenderDrawScratch*>(scratch);
    // Both materials use this slot, and b sorts after a (0x200 against 0x100), so b is the one
    // left in it when the list ends.
    const MaterialScratch& slot = caches->materials[MaterialCacheSlot(uint32_t(uintptr_t(b)))];
    EXPECT_EQ(slot.source, b);
    EXPECT_EQ(slot.copy.shader.Raw(),
              uint32_t(uintptr_t(caches->shaders[ShaderCacheSlot(uint32_t(uintptr_t(b->shader.Get())))])));
}

TEST_F(PacketTest, NonIndexedPrimitivesAndTheIndexedOnlyVariant)
{
    Material* material = MakeDrawable(0x100);
    RenderPrimitive* p = MakePrimitive(material);
    // Flag 2 makes the primitive non-indexed. Such a draw passes baseVertex and startIndex as its
    // last two arguments, hence 5 and 7 in the expected call, and the index buffer plays no part.
    p->flags = 2;
    p->baseVertex = 5;
    p->startIndex = 7;
    RenderPacketProcessor processor;
    processor.constants[kConstantWorld] = MatrixValue(kIdentity);
    Mark();
    // The immediate draw writes its packet into the given command buffer, so the record window has
    // to be closed again afterwards, as checked below.
    EXPECT_EQ(processor.DrawPrimitiveImmediately(p, 0, views.commands), kDeviceOk);
    EXPECT_EQ(Since({"DrawPrimitive", "DrawIndexedPrimitive"}), (Calls{"DrawPrimitive 4 5 7"}));
    EXPECT_EQ(views.commands.recordStart, 0u);
    // Technique 9 has no pass here. Unlike a submit, an immediate draw reports that as a failure,
    // because nothing was drawn.
    EXPECT_NE(processor.DrawPrimitiveImmediately(p, 9, views.commands), kDeviceOk);

    RenderView view{};
    // A null processor word is enough for SubmitPrimitive, which takes its pointers from the two
    // tables.
    view.Initialize(&views, nullptr, 0, uintptr_t(processor.constants), uintptr_t(processor.samplers));
    ASSERT_TRUE(view.SubmitPrimitive(p, 0, 0));
    Mark();
    processor.DrawList(views.buffers[0], 0, 1);
    EXPECT_EQ(Since({"DrawPrimitive", "DrawIndexedPrimitive"}), (Calls{"DrawPrimitive 4 5 7"}));
    Mark();
    // The indexed variant does not look at the flag: the same entry goes out as an indexed draw
    // with base vertex 5, start index 7 and 2 triangles. That is why it must not be given lists
    // with non-indexed primitives.
    processor.DrawListIndexed(views.buffers[0], 0, 1);
    EXPECT_EQ(Since({"DrawPrimitive", "DrawIndexedPrimitive"}), (Calls{"DrawIndexedPrimitive 4 5 0 4 7 2"}));
}

TEST_F(PacketTest, PerDrawSamplersBindToTheirStagesThroughTheCache)
{
    PassRecipe recipe;
    // The pass reads sampler id 3 for each draw and binds it to stage 0: the id selects the table
    // entry, not the device stage.
    recipe.drawSamplerIds = {3};
    Shader* shader = MakeShader({MakePass(recipe)}, {{0, 0}});
    Material* material = MakeMaterial(shader, 1);
    RenderPrimitive* p = MakePrimitive(material);
    auto* sampler = arena.Make<SamplerState>();
    *sampler = SamplerState{1, 1, 1, 2, 2, 2, 0, 1, 0, 0, 0, 1};
    // A sampler slot has two words; the sampler state's address goes into the second, and the
    // first is left 0.
    auto* slot = reinterpret_cast<uint32_t*>(context.samplers.Reserve(3));
    slot[0] = 0;
    slot[1] = arena.Address(sampler);
    RenderView view{};
    view.Initialize(&views, &context, 0, uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    ASSERT_TRUE(view.SubmitPrimitiveWithContext(p, 0, 0));
    // A new processor with empty tables is enough to draw, since the packet's body already holds
    // the sampler pointer.
    RenderPacketProcessor processor;
    Mark();
    processor.DrawList(views.buffers[0], 0, 1);
    EXPECT_EQ(GetGraphicsStateCache().stageSamplers[0], sampler);
    EXPECT_EQ(Count("SetSamplerState"), 10u + 1u + 1u); // the ten states, the apply's sRGB 0, the read's
    Mark();
    processor.DrawList(views.buffers[0], 0, 1);
    EXPECT_EQ(Count("SetSamplerState"), 12u); // the list's reset forgot the stage
}

TEST_F(PacketTest, ASamplerStateBoundThroughTheSetReachesTheDevice)
{
    PassRecipe recipe;
    recipe.drawSamplerIds = {5};
    Shader* shader = MakeShader({MakePass(recipe)}, {{0, 0}});
    Material* material = MakeMaterial(shader, 1);
    RenderPrimitive* p = MakePrimitive(material);
    auto* sampler = arena.Make<SamplerState>();
    *sampler = SamplerState{3, 3, 3, 2, 2, 1, 0, 1, 0, 0, 0, 1};
    // The same path as the test above, but with the slot filled by SetBinding and not by hand, so
    // the two ways must agree on where the state's address goes.
    ASSERT_TRUE(context.samplers.SetBinding(5, sampler, nullptr));
    RenderView view{};
    view.Initialize(&views, &context, 0, uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    ASSERT_TRUE(view.SubmitPrimitiveWithContext(p, 0, 0));
    RenderPacketProcessor processor;
    Mark();
    processor.DrawList(views.buffers[0], 0, 1);
    EXPECT_EQ(GetGraphicsStateCache().stageSamplers[0], sampler);
    EXPECT_EQ(Count("SetSamplerState"), 10u + 1u + 1u);
}

TEST_F(PacketTest, ReplicatedMeshesDrawTheirFirstCopies)
{
    Material* material = MakeDrawable(0x100);
    RenderPrimitive* p = MakePrimitive(material);
    p->primitiveCount = 60; // five copies of 12 triangles
    // Instances are capped at the number of copies, so 9 of 5 draws all 60 triangles. With 0
    // copies the mesh does not count as replicated and is drawn whole, whatever the instance
    // count.
    const struct
    {
        uint32_t instances, copies, drawn;
    } cases[] = {{1, 5, 12}, {5, 5, 60}, {2, 5, 24}, {9, 5, 60}, {1, 0, 60}};
    for (const auto& c : cases)
    {
        Mark();
        DrawReplicated(p, c.instances, c.copies);
        const Calls draws = Since({"DrawIndexedPrimitive"});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0], "DrawIndexedPrimitive 4 0 0 4 0 " + std::to_string(c.drawn)) << c.instances;
        // The smaller triangle count applies to the one draw; the shared primitive must keep its
        // full 60 for the next.
        EXPECT_EQ(p->primitiveCount, 60u);
    }
    // A strip shares indices between neighbours: n triangles take n + 2 and n lines take n + 1.
    EXPECT_EQ(IndexCountFor(kTriangleStrip, 4), 6u);
    EXPECT_EQ(IndexCountFor(kLineStrip, 3), 4u);

    // An instanced pass draws through DrawReplicated with the packet's draw parameter.
    Material* instanced = MakeDrawable(0x100, kPassInstanced);
    RenderPrimitive* q = MakePrimitive(instanced);
    q->primitiveCount = 60;
    q->copyCount = 5;
    SetMatrices(kIdentity, kIdentity);
    // The draw parameter reaches the pass packet through conversion and is read there as the
    // instance count: 1 of 5 copies, so 12 of the 60 triangles.
    const DrawPacketRef ref =
        context.WriteDrawPacket(MakeRenderable({q}), &objects.commands, false, 0, kNoSlot, 0, 0, 0, 0,
                                kNoSlot, 0, /*instances*/ 1, 0, kNoSlot, 0);
    objects.buffers[0].Push(0, 0, ref.packet, ref.size);
    RenderPacketProcessor processor;
    Convert(processor);
    Mark();
    processor.DrawList(views.buffers[0], 0, 1);
    EXPECT_EQ(Since({"DrawIndexedPrimitive"}), (Calls{"DrawIndexedPrimitive 4 0 0 4 0 12"}));
}

// A replicated mesh submitted with an instance count: the packet's key carries the count and an
// instanced pass draws that many of the copies; without a context nothing goes.
TEST_F(PacketTest, SubmittedInstancesDrawTheirShareOfTheReplicatedMesh)
{
    Material* instanced = MakeDrawable(0x100, kPassInstanced);
    RenderPrimitive* q = MakePrimitive(instanced);
    q->primitiveCount = 60;
    q->copyCount = 5;
    RenderView view{};
    view.Initialize(&views, &context, 0, uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    EXPECT_FALSE(view.SubmitInstancesWithContext(nullptr, q, 2, 0, 3));
    SetMatrices(kIdentity, kIdentity);
    ASSERT_TRUE(view.SubmitInstancesWithContext(&context, q, 2, 0, 3));
    // The first submit has emptied the change list, yet this packet still finds its matrices,
    // because the context's tables keep the addresses.
    ASSERT_TRUE(view.SubmitInstancesWithContext(&context, q, 2, 0, 5));
    EXPECT_EQ(context.constants.changedCount, 0);
    ASSERT_EQ(ListEntryCount(views.buffers[2]), 2u);
    EXPECT_EQ(Header(ListEntry(views.buffers[2], 0)->packet).key, 3u << 8);
    EXPECT_EQ(Header(ListEntry(views.buffers[2], 1)->packet).key, 5u << 8);
    RenderPacketProcessor processor;
    Mark();
    processor.DrawList(views.buffers[2], 0, 2);
    // 180 indices over five copies: three take ((180 + 1) x 3 / 5) / 3 = 36 triangles, five all 60.
    EXPECT_EQ(Since({"DrawIndexedPrimitive"}),
              (Calls{"DrawIndexedPrimitive 4 0 0 4 0 36", "DrawIndexedPrimitive 4 0 0 4 0 60"}));
}

TEST_F(PacketTest, TheBatcherGathersQualifyingEntriesAndTheLoopRunsInChunks)
{
    InstanceBatcher batcher;
    ASSERT_TRUE(batcher.Create(&arena));
    // Eight corners of three floats: float 0 is the first corner's x and float 21 the eighth's.
    // The 36 indices are six faces of two triangles.
    const float* corners = reinterpret_cast<const float*>(batcher.vertexBuffer->buffer->Data());
    EXPECT_EQ(corners[0], -1.001f);
    EXPECT_EQ(corners[21], 1.001f);
    EXPECT_EQ(batcher.indexBuffer->count, 36u);
    EXPECT_EQ(batcher.drawingAllowed, 1);
    EXPECT_EQ(batcher.alternativeNeedsNoProgramSet, 1);

    Material* material = MakeDrawable(0x100);
    RenderPrimitive* near = MakePrimitive(material);
    RenderPrimitive* replicated = MakePrimitive(material);
    replicated->copyCount = 5;
    RenderPrimitive* small = MakePrimitive(material);
    small->primitiveCount = 1;
    RenderPacketProcessor processor;
    // A two-triangle primitive has 6 indices and just meets the minimum. `small` has one triangle,
    // so 3 indices, and is rejected for that; `replicated` is rejected although its index count is
    // sufficient.
    processor.instancingMinimumIndices = 6;
    RenderView view{};
    view.Initialize(&views, nullptr, 0, uintptr_t(processor.constants), uintptr_t(processor.samplers));
    const Matrix44 away = Translation(10, 10, 0);
    processor.constants[kConstantWorld] = MatrixValue(kIdentity);
    view.SubmitPrimitive(near, 0, 0);
    view.SubmitPrimitive(replicated, 0, 0);
    view.SubmitPrimitive(small, 0, 0);
    // Earlier packets copied the old matrix's address into their bodies, so pointing the table at
    // another matrix affects the next submit alone. That entry has x + y = 20 and is rejected for
    // its position.
    processor.constants[kConstantWorld] = MatrixValue(away);
    view.SubmitPrimitive(near, 0, 0); // beyond the half-space x + y <= 0
    batcher.BeginGather();
    EXPECT_EQ(batcher.mode, InstanceBatcher::kGathering);
    // Rejected entries are counted as gathered too, and each has a result at its own list index,
    // so the draw can look up what to do with every entry.
    EXPECT_EQ(batcher.GatherList(processor, views.buffers[0], 0, 2048), -1);
    EXPECT_EQ(batcher.gathered, 4u);
    EXPECT_EQ(batcher.accepted, 1u);
    EXPECT_EQ(batcher.entryResults[0], 0);
    EXPECT_EQ(batcher.entryResults[1], InstanceBatcher::kRejected);
    EXPECT_EQ(batcher.entryResults[2], InstanceBatcher::kRejected);
    EXPECT_EQ(batcher.entryResults[3], InstanceBatcher::kRejected);
    batcher.EndGather();
    EXPECT_EQ(batcher.mode, InstanceBatcher::kIdle);
    batcher.BeginDraw();
    EXPECT_EQ(batcher.mode, InstanceBatcher::kDrawing);
    batcher.EndDraw();

    // 2,100 entries: two chunks, every entry drawn once.
    views.Reset();
    // The table still names the distant matrix from the gathering part, so it has to be set back
    // first.
    processor.constants[kConstantWorld] = MatrixValue(kIdentity);
    for (int i = 0; i < 2100; ++i)
        ASSERT_TRUE(view.SubmitPrimitive(near, 1, 0));
    Mark();
    DrawInstancedList(processor, batcher, views.buffers[1]);
    // An entry lost or repeated where one chunk meets the next would change this count.
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 2100u);
    EXPECT_EQ(batcher.mode, InstanceBatcher::kIdle);
    batcher.Release(&arena);
}
TEST_F(PacketTest, AViewsBuilderAndContextDrawAStripOfLooseVertices)
{
    // The way text and screen shapes are drawn: 20-byte vertices (x, y, colour, u, v) through the
    // view's builder, submitted with the view's render context, drawn non-indexed.
    struct LooseVertex
    {
        float x, y;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(LooseVertex) == 20);
    // Offsets 0, 8 and 12 match the position, colour and texture coordinates of LooseVertex. The
    // values 1, 4 and 6 near the end of each element are the ids by which the builder's sources
    // are named below.
    VertexDescriptor* screen = MakeDescriptor({VertexElement{0, 0, 0, 1, 0, 255, 255, 1, 0},
                                               VertexElement{0, 0, 8, 4, 0, 255, 255, 4, 0},
                                               VertexElement{0, 0, 12, 1, 0, 255, 255, 6, 0}});
    ASSERT_NE(screen, nullptr);
    PassRecipe recipe;
    recipe.descriptor = screen;
    recipe.drawConstantIds = {kConstantWorld};
    recipe.drawRegisters = {0u | 4u << 24};
    // The shader maps technique 10 to its single pass, so the submit further down must ask for
    // technique 10; another one would succeed without writing anything.
    Material* material = MakeMaterial(MakeShader({MakePass(recipe)}, {{10, 0}}, screen), 7);
    ImmediatePrimitiveBuilder builder;
    // The builder needs its staging, geometry buffers and command buffer before Begin, and its
    // staging is handed back to the same arena at the end of the test.
    ASSERT_TRUE(builder.Initialize(20480, 4096, &arena));
    builder.SetGeometryBuffers(geometry);
    builder.SetCommandBuffer(&views.commands);
    RenderView view{};
    view.Initialize(&views, &context, uintptr_t(&builder), uintptr_t(context.constants.values),
                    uintptr_t(context.samplers.values));
    *reinterpret_cast<Matrix44*>(context.constants.Reserve(kConstantWorld)) = kIdentity;

    const LooseVertex strip[4] = {{0, 0, 0xFF102030u, 0, 0},
                                  {1, 0, 0xFF102030u, 1, 0},
                                  {0, 1, 0xFF102030u, 0, 1},
                                  {1, 1, 0xFF102030u, 1, 1}};
    ImmediatePrimitiveBuilder* b = view.Builder();
    ASSERT_TRUE(b->Begin(material, kTriangleStrip, kImmediateNonIndexed));
    // Four vertices and no indices. The sources are set between this call and EmitVertices, each
    // with the full 20-byte stride, because the attributes are interleaved in one array.
    ASSERT_TRUE(b->BeginVertices(4, 0));
    b->SetFloatSource(1, &strip[0].x, 2, sizeof(LooseVertex));
    b->SetColourSource(4, &strip[0].colour, sizeof(LooseVertex));
    b->SetFloatSource(6, &strip[0].u, 2, sizeof(LooseVertex));
    b->EmitVertices();
    RenderPrimitive* p = b->End();
    ASSERT_NE(p, nullptr);
    // The descriptor's layout equals the source's, so the emitted vertices must match the array
    // byte for byte.
    EXPECT_EQ(std::memcmp(geometry->vertexBuffer->buffer->Data(), strip, sizeof strip), 0);
    ASSERT_TRUE(view.SubmitPrimitiveWithContext(p, 5, 10));
    EXPECT_EQ(context.constants.changedCount, 0);

    RenderPacketProcessor processor;
    Mark();
    EXPECT_EQ(processor.DrawList(views.buffers[5], 0, 16), -1);
    // Type 5 is the triangle strip, starting at vertex 0; four vertices make two triangles.
    EXPECT_EQ(Since({"DrawPrimitive", "DrawIndexedPrimitive"}), (Calls{"DrawPrimitive 5 0 2"}));
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 1u);
    builder.ReleaseStaging(&arena);
}
TEST_F(PacketTest, ConversionTakesTheEntriesAskedFor)
{
    Material* material = MakeDrawable(0x40);
    SetMatrices(kIdentity, kIdentity);
    for (int i = 0; i < 70; ++i) // past one 63-entry block of the object list
        WriteObject(MakeRenderable({MakePrimitive(material)}), 0);
    // The object list is flushed before conversion reads its entries.
    objects.Flush();
    RenderPacketProcessor processor;
    // Each object has one primitive and nothing is culled, so entries converted equal packets
    // added. Entries 60 to 64 lie on both sides of the block boundary at 63.
    processor.ConvertObjectList(objects.buffers[0], 60, 5, views);
    EXPECT_EQ(ListEntryCount(views.buffers[0]), 5u);
    // The count is cut at the list's end: only entries 68 and 69 are left, so 5 + 2 = 7.
    processor.ConvertObjectList(objects.buffers[0], 68, 100, views);
    EXPECT_EQ(ListEntryCount(views.buffers[0]), 7u);
    // A count of -1 means everything from the start index on, here all 70 entries. Starting at 70,
    // the end of the list, is allowed and adds nothing.
    processor.ConvertObjectList(objects.buffers[0], 0, -1, views);
    EXPECT_EQ(ListEntryCount(views.buffers[0]), 77u);
    processor.ConvertObjectList(objects.buffers[0], 70, -1, views);
    EXPECT_EQ(ListEntryCount(views.buffers[0]), 77u);
}
} // namespace
