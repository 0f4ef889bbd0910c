/*
 * Drives the handler through the life of a list: placed as offsets, resolved to addresses,
 * checked, moved, and turned back into offsets. Images come from BuildList, whose Layout records
 * where each table, header and array lies, so expected addresses are the block's base plus a
 * recorded offset. The fixture remembers the size of the last placed image, and Resolve uses it,
 * so Place has to run first. Many tests end by comparing the bytes with the original image, which
 * catches a stray write as well as a wrong reference. Vertex and edge decoding is tested here too.
 */
#include "resource/poly_soup_list_resource_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "collision/primitives/poly_soup_list.h"
#include "resource/poly_soup_test_support.h"

using namespace PolySoupTest;

namespace
{
// Uses memcpy so that a word can be read out of a byte buffer without alignment or aliasing
// trouble.
uint32_t Word(const uint8_t* at)
{
    uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
}
void SetWord(uint8_t* at, uint32_t w)
{
    std::memcpy(at, &w, 4);
}
// Lets a float be compared by exact bit pattern, which also works for masks that are not ordinary
// numbers.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class PolySoupListTest : public testing::Test
{
protected:
    // The first standard list, placed in low memory, and the handler's load steps over it.
    uint8_t* Place(const std::vector<uint8_t>& image)
    {
        uint8_t* at = images.Place(image);
        // Later calls check against this size, so it always describes the image placed last.
        size = uint32_t(image.size());
        return at;
    }
    void Resolve(uint8_t* at)
    {
        // Stored references count from 0, so the delta for main memory is simply the block's
        // address.
        ResourceDeltas deltas = {int32_t(Address(at)), 0, 0, 0};
        type.ResolvePointersWithin(deltas, at, size);
    }
    // The defragmenter's copy of the block at `at` to a new place, the old bytes scribbled over.
    uint8_t* MoveBlock(const std::vector<uint8_t>& image, uint8_t* at)
    {
        // Placing the image again only serves to get a block of the right size; the next line
        // overwrites it with the resolved bytes.
        uint8_t* moved = images.Place(image);
        std::memcpy(moved, at, image.size());
        // With the old block overwritten, a reference that still points there leads to junk
        // instead of to a convincing copy.
        std::memset(at, 0xCD, image.size());
        return moved;
    }

    PolySoupListResourceType type;
    LowImages images;
    uint32_t size = 0;
};

TEST_F(PolySoupListTest, TheHandlerRegistersTypeSixtyFour)
{
    EXPECT_EQ(type.GetTypeId(), 0x60u);
    EXPECT_EQ(type.GetFlags(), 1u);
    EXPECT_STREQ(type.GetName(), "PolySoupList");
    EXPECT_EQ(type.GetMemoryCategory(), 0u);
    // Slot 2 keeps the base's answer.
    EXPECT_TRUE(type.FixUp(nullptr));
}

TEST_F(PolySoupListTest, FixUpTurnsEveryReferenceIntoAnAddressAndUnfixRestoresTheBytes)
{
    // Filled by BuildList with offsets into the image, not addresses.
    Layout layout;
    const std::vector<uint8_t> image = BuildList(FirstListSoups(), &layout);
    uint8_t* at = Place(image);
    const uint32_t base = Address(at);
    Resolve(at);
    ASSERT_TRUE(type.FixUpWithin(at, size));

    const auto* list = reinterpret_cast<const PolySoupList*>(at);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->soups.Raw(), base + layout.table);
    EXPECT_EQ(list->boundsBlocks.Raw(), base + layout.bounds);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Goes through the table entry just resolved, so a wrong entry would also spoil the header
        // checks below.
        const PolySoup* soup = list->soups.Get()[i].Get();
        EXPECT_EQ(Address(soup), base + layout.headers[i]) << i;
        EXPECT_EQ(soup->polygons.Raw(), base + layout.polygons[i]) << i;
        EXPECT_EQ(soup->vertices.Raw(), base + layout.vertices[i]) << i;
        EXPECT_EQ(soup->soupWord, 11 + i);
    }
    // Nothing else moved: bounds, counts, polygons and vertices are as stored.
    for (size_t b = 0; b < image.size(); b += 4)
    {
        // The words that may differ are the two references in the list header at 32 and 36, three
        // 4-byte table entries, and the first two words of each soup header, its polygons and
        // vertices.
        const bool reference = b == 32 || b == 36 || (b >= layout.table && b < layout.table + 12) ||
                               b == layout.headers[0] || b == layout.headers[0] + 4 ||
                               b == layout.headers[1] || b == layout.headers[1] + 4 ||
                               b == layout.headers[2] || b == layout.headers[2] + 4;
        if (!reference)
        {
            EXPECT_EQ(Word(at + b), Word(image.data() + b)) << "byte " << b;
        }
    }

    // The handler ignores the delta here and works from the record's own address, which is why
    // other tests pass empty deltas.
    type.UnresolvePointersWithin(ResourceDeltas{int32_t(base), 0, 0, 0}, at, size);
    EXPECT_EQ(std::memcmp(at, image.data(), image.size()), 0);
    // The slots without a size cannot check the list and leave it alone.
    ResourceType& handler = type;
    // The list holds offsets again at this point, so an added delta would show up in the
    // comparison.
    handler.ResolvePointers(ResourceDeltas{int32_t(base), 0, 0, 0}, at);
    EXPECT_EQ(std::memcmp(at, image.data(), image.size()), 0);
}

TEST_F(PolySoupListTest, AListOfNoSoupsTouchesNoSoupAndUnfixKeepsNullReferencesNull)
{
    std::vector<uint8_t> image = BuildList({});
    image.resize(64, 0xEE); // bytes after the header are never read
    uint8_t* at = Place(image);
    Resolve(at);
    const auto* list = reinterpret_cast<const PolySoupList*>(at);
    // A stored 0 is relocated like any other offset, so it becomes the block's own address.
    EXPECT_EQ(list->soups.Raw(), Address(at)) << "offset 0 is the list itself";
    EXPECT_TRUE(type.FixUpWithin(at, size));
    // Compares bytes 44 to 63, all that follows the 44-byte list header.
    EXPECT_EQ(std::memcmp(at + 44, image.data() + 44, 20), 0);
    type.UnresolvePointersWithin(ResourceDeltas{}, at, size);
    EXPECT_EQ(std::memcmp(at, image.data(), image.size()), 0);

    // Null array references stay null through the unfix.
    EXPECT_EQ(list->soups.Raw(), 0u);
    EXPECT_EQ(list->boundsBlocks.Raw(), 0u);
    // Runs Unfix a second time on references that are already 0; subtracting the base from them
    // would wrap to a huge value.
    reinterpret_cast<PolySoupList*>(at)->Unfix();
    EXPECT_EQ(list->soups.Raw(), 0u);
    EXPECT_EQ(list->boundsBlocks.Raw(), 0u);
}

TEST_F(PolySoupListTest, RelocationFollowsTheMovedBlock)
{
    Layout layout;
    const std::vector<uint8_t> image = BuildList(SecondListSoups(), &layout);
    uint8_t* at = Place(image);
    Resolve(at);
    ASSERT_TRUE(type.FixUpWithin(at, size));
    // The defragmenter copies the block and asks the handler to follow it.
    uint8_t* moved = MoveBlock(image, at);
    // Only entry 0, main memory, is filled in; the delta the handler applies is the new address
    // minus the old one.
    uint32_t oldBases[4] = {Address(at), 0, 0, 0};
    uint32_t newBases[4] = {Address(moved), 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    // Passing with the new address as base means the references now lie inside the moved block.
    EXPECT_TRUE(type.FixUpWithin(moved, size));
    const auto* list = reinterpret_cast<const PolySoupList*>(moved);
    // Follows a table entry to a header and reads a reference there, so both levels must have been
    // moved.
    EXPECT_EQ(list->soups.Get()[1]->polygons.Raw(), Address(moved) + layout.polygons[1]);
    // A move of another memory kind changes nothing.
    std::vector<uint8_t> before(moved, moved + image.size());
    // Gives kind 2 a nonzero delta, so applying it by mistake would change the words.
    newBases[2] = 4096;
    type.RelocateWithin(oldBases, newBases, 0, moved, 2, sizes);
    EXPECT_EQ(std::memcmp(moved, before.data(), before.size()), 0);
    // Getting the stored image back shows that the move shifted the references by exactly the
    // distance between the blocks.
    reinterpret_cast<PolySoupList*>(moved)->Unfix();
    EXPECT_EQ(std::memcmp(moved, image.data(), image.size()), 0);
}

// The loader moves with the sized form: the list, fixed up for its old place, is checked there and
// follows the block.
TEST_F(PolySoupListTest, TheSizedMoveFollowsTheMovedBlock)
{
    Layout layout;
    const std::vector<uint8_t> image = BuildList(SecondListSoups(), &layout);
    uint8_t* at = Place(image);
    Resolve(at);
    ASSERT_TRUE(type.FixUpWithin(at, size));
    uint8_t* moved = MoveBlock(image, at);
    const uint32_t oldBases[4] = {Address(at), 0, 0, 0};
    const uint32_t newBases[4] = {Address(moved), 0, 0, 0};
    const uint32_t sizes[4] = {size, 0, 0, 0};
    // Calling through the base type shows that the handler's override is reached by virtual
    // dispatch.
    ResourceType& loaderView = type;
    loaderView.RelocateWithin(oldBases, newBases, 0, moved, 0, sizes);
    EXPECT_TRUE(type.FixUpWithin(moved, size));
    const auto* list = reinterpret_cast<const PolySoupList*>(moved);
    EXPECT_EQ(list->soups.Get()[1]->polygons.Raw(), Address(moved) + layout.polygons[1]);
    reinterpret_cast<PolySoupList*>(moved)->Unfix();
    EXPECT_EQ(std::memcmp(moved, image.data(), image.size()), 0);
}

TEST_F(PolySoupListTest, VerticesAndEdgeCodesDecode)
{
    // Each coordinate decodes as raw x 1000/65536 + offset x 500. Raw 32768 with offset 0 gives
    // 500, and raw 0 with offset -128 gives -64000.
    PolySoupVertex v[3] = {{65535, 0, 32768}, {0, 65535, 1}, {1000, 2, 0}};
    // Vertices are only 2-byte aligned inside a soup, and read through its low-memory reference.
    std::vector<uint8_t> bytes(2 + sizeof v, 0);
    std::memcpy(bytes.data() + 2, v, sizeof v);
    PolySoup soup{};
    // Skips the two padding bytes, so the vertices start 2 bytes into the placed block.
    soup.vertices = images.Place(bytes) + 2;
    soup.vertexCount = 3;
    struct Case
    {
        int8_t offset[3];
        float expected[3][3];
    };
    // The second case uses both ends of the signed offset range. Its values are rounded to float:
    // -64000 + 999.98474 is stored as -63000.015625.
    const Case cases[] = {
        {{0, 0, 0},
         {{999.9847412109375f, 0.0f, 500.0f},
          {0.0f, 999.9847412109375f, 0.0152587890625f},
          {15.2587890625f, 0.030517578125f, 0.0f}}},
        {{-128, 127, 1},
         {{-63000.015625f, 63500.0f, 1000.0f},
          {-64000.0f, 64499.984375f, 500.0152587890625f},
          {-63984.7421875f, 63500.03125f, 500.0f}}},
    };
    for (const Case& c : cases)
    {
        soup.offsetX = c.offset[0];
        soup.offsetY = c.offset[1];
        soup.offsetZ = c.offset[2];
        alignas(16) Vector4 out[3];
        PolySoup::DecompressVertices(out, soup);
        for (int i = 0; i < 3; ++i)
        {
            // The comparison is exact, with no tolerance, so a change in the order of the
            // arithmetic could fail here by one rounding step.
            EXPECT_EQ(out[i].x, c.expected[i][0]) << int(c.offset[0]) << " vertex " << i;
            EXPECT_EQ(out[i].y, c.expected[i][1]) << int(c.offset[0]) << " vertex " << i;
            EXPECT_EQ(out[i].z, c.expected[i][2]) << int(c.offset[0]) << " vertex " << i;
        }
    }

    // Code c gives cos(c x (1/255) x pi), splatted; 0 is exactly 1 and 255 exactly -1.
    const PolySoupPolygon polygon = Polygon(7, 0, 1, 2, 3, 0, 255, 128, 64);
    Vector4 e[4];
    PolySoupPolygon::GetEdgeCosines(polygon, e[0], e[1], e[2], e[3]);
    // As numbers these are 1, -1, about -0.00616 for code 128 (just past a right angle) and about
    // 0.70493 for code 64.
    const uint32_t expected[4] = {0x3F800000u, 0xBF800000u, 0xBBC9DA0Au, 0x3F347600u};
    for (int k = 0; k < 4; ++k)
        for (float lane : {e[k].x, e[k].y, e[k].z, e[k].w})
            EXPECT_EQ(Bits(lane), expected[k]) << "edge " << k;
}

// One broken field per case: the load refuses the list and writes nothing.
TEST_F(PolySoupListTest, MalformedListsAreRefusedUntouched)
{
    Layout l;
    const std::vector<uint8_t> good = BuildList(FirstListSoups(), &l);
    // The lambdas below capture these by reference or through the layout; they are offsets,
    // because each case edits the image before it is placed.
    const uint32_t h0 = l.headers[0], h1 = l.headers[1], h2 = l.headers[2];
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Byte positions used below: the list has its soup table at 32, bounds blocks at 36 and count
    // at 40. A soup header has polygons at 0, vertices at 4, quad count at 13, polygon count at 14
    // and vertex count at 15. A polygon is 12 bytes with vertex indexes at 4 to 7 and edge codes
    // at 8 to 11. A table at size - 8, for example, has room for two of its three entries.
    const Case cases[] = {
        {"a negative count", [](auto& b) { SetWord(&b[40], 0xFFFFFFFFu); }},
        {"more soups than the table holds", [&](auto& b) { SetWord(&b[40], uint32_t(b.size())); }},
        {"a soup table past the end", [&](auto& b) { SetWord(&b[32], uint32_t(b.size()) - 8); }},
        {"a soup table over the list header", [](auto& b) { SetWord(&b[32], 36); }},
        {"misaligned bounds blocks", [&](auto& b) { SetWord(&b[36], l.bounds + 4); }},
        {"bounds blocks past the end", [&](auto& b) { SetWord(&b[36], uint32_t(b.size()) - 96); }},
        {"a header past the end", [&](auto& b) { SetWord(&b[l.table + 4], uint32_t(b.size()) - 8); }},
        {"a misaligned header", [&](auto& b) { SetWord(&b[l.table + 4], h1 + 2); }},
        {"a header inside the soup table", [&](auto& b) { SetWord(&b[l.table + 8], l.table); }},
        {"a header named twice", [&](auto& b) { SetWord(&b[l.table + 8], h0); }},
        {"headers four bytes apart", [&](auto& b) { SetWord(&b[l.table + 8], h1 + 4); }},
        {"polygons past the end", [&](auto& b) { SetWord(&b[h1], uint32_t(b.size()) - 12); }},
        {"misaligned polygons", [&](auto& b) { SetWord(&b[h1], l.polygons[1] + 2); }},
        {"vertices past the end", [&](auto& b) { SetWord(&b[h2 + 4], uint32_t(b.size()) - 6); }},
        {"a reference above 2 GiB", [&](auto& b) { SetWord(&b[h2 + 4], 0x80000000u + l.vertices[2]); }},
        {"more quads than polygons", [&](auto& b) { b[h1 + 13] = 4; }},
        {"a triangle index past the vertices", [&](auto& b) { b[l.polygons[1] + 12 + 6] = 6; }},
        {"a quad's fourth index past the vertices", [&](auto& b) { b[l.polygons[0] + 7] = 200; }},
        {"a vertex count too small for the indexes", [&](auto& b) { b[h2 + 15] = 5; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the faults from adding up, so a refusal belongs to the
        // one field named.
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        uint8_t* at = Place(bad);
        Resolve(at);
        // Compares with the spoiled image, not the good one: Resolve must leave even the broken
        // bytes as they were.
        EXPECT_EQ(std::memcmp(at, bad.data(), bad.size()), 0) << c.what;
        EXPECT_FALSE(type.FixUpWithin(at, size)) << c.what;
        // The bytes are still offsets, so this check with base 0 shows that the spoiled field
        // itself is refused, not just the unresolved form.
        EXPECT_FALSE(CheckPolySoupList(reinterpret_cast<PolySoupList*>(at), size, 0)) << c.what;
    }
    // Too short for a header, or not 16-byte aligned.
    uint8_t* at = Place(good);
    // The count occupies bytes 40 to 43, so 43 bytes is one short of a whole list header.
    EXPECT_FALSE(CheckPolySoupList(reinterpret_cast<PolySoupList*>(at), 43, 0));
    EXPECT_FALSE(CheckPolySoupList(reinterpret_cast<PolySoupList*>(at + 4), size - 4, 0));
    EXPECT_FALSE(CheckPolySoupList(nullptr, size, 0));
    // The same block passes with its true address and size, so the refusals just above come from
    // the changed arguments.
    EXPECT_TRUE(CheckPolySoupList(reinterpret_cast<PolySoupList*>(at), size, 0));
}

TEST_F(PolySoupListTest, WhatTheFormatLeavesFreeIsAccepted)
{
    Layout l;
    std::vector<Soup> soups = FirstListSoups();
    // With the three soups of the first list this makes five: the empty one is soup 3 and the next
    // is soup 4, which needs a second bounds block.
    soups.push_back(MakeSoup(14, 0, 0, Vector4{}, Vector4{})); // an empty soup
    soups.push_back(MakeSoup(15, 2, 0, Vector4{}, Vector4{})); // quads only
    std::vector<uint8_t> image = BuildList(soups, &l);
    // A triangle's unused fourth index and edge code may hold anything; an empty soup's arrays
    // may point at the end of the resource; headers may lie in any order.
    image[l.polygons[1] + 12 + 7] = 255;
    image[l.polygons[1] + 12 + 11] = 255;
    image[l.headers[3] + 14] = 0;
    image[l.headers[3] + 15] = 0;
    // An array of no polygons takes no bytes, so a start right at the end of the image still fits.
    SetWord(&image[l.headers[3]], uint32_t(image.size()));
    // Swaps table entries 0 and 4; entry 4 lies 16 bytes into the table.
    SetWord(&image[l.table], l.headers[4]);
    SetWord(&image[l.table + 16], l.headers[0]);
    uint8_t* at = Place(image);
    Resolve(at);
    ASSERT_TRUE(type.FixUpWithin(at, size));
    // The last bounds block holds soup 4 in lane 0 and nothing in lanes 1 to 3.
    const auto* list = reinterpret_cast<const PolySoupList*>(at);
    // Block 0 covers soups 0 to 3, so block 1 begins with soup 4.
    const Vector4& mask = list->boundsBlocks.Get()[1].laneMask;
    EXPECT_EQ(Bits(mask.x), 0xFFFFFFFFu);
    // Joining the three lanes with OR gives 0 only if each of them is 0.
    EXPECT_EQ(Bits(mask.y) | Bits(mask.z) | Bits(mask.w), 0u);
    // Entry 0 now leads to the soup built with word 15, since the two table entries were swapped.
    EXPECT_EQ(list->soups.Get()[0]->soupWord, 15u);
    type.UnresolvePointersWithin(ResourceDeltas{}, at, size);
    // The unusual but accepted values must survive the round trip too, including the reference to
    // the end of the image.
    EXPECT_EQ(std::memcmp(at, image.data(), image.size()), 0);
}
} // namespace
