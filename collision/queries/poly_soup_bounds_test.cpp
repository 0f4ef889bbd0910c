/*
 * Tests the bounding boxes of polygon soup lists, along with small operations on soups and
 * polygons. The list tests build a byte image, place it in low memory and resolve its references
 * before use. They then compute or set boxes and read them back from blocks that hold four soups
 * each, one per lane, with a mask marking valid lanes. The remaining tests work on single values
 * and need no image.
 */
#include "collision/primitives/poly_soup_list.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "resource/poly_soup_list_resource_type.h"
#include "resource/poly_soup_test_support.h"

namespace poly_soup_bounds_test
{
using namespace PolySoupTest;

// A list image placed in low memory and fixed up.
PolySoupList* Place(LowImages& images, const std::vector<Soup>& soups)
{
    // The references are resolved first, relative to the address where the image now sits, and
    // only then is the list fixed up. The returned pointer refers to memory managed by images, so
    // that object must outlive it.
    const std::vector<uint8_t> image = BuildList(soups);
    uint8_t* at = images.Place(image);
    PolySoupListResourceType type;
    type.ResolvePointersWithin(ResourceDeltas{int32_t(Address(at)), 0, 0, 0}, at, uint32_t(image.size()));
    // Not a fatal assertion, because those can only be used in functions returning void.
    EXPECT_TRUE(type.FixUpWithin(at, uint32_t(image.size())));
    return reinterpret_cast<PolySoupList*>(at);
}

uint32_t MaskBits(const PolySoupBoundsBlock& b, uint32_t lane)
{
    uint32_t bits;
    // The bits are copied out because all ones is a NaN as a float, and a NaN never compares
    // equal, even to itself.
    std::memcpy(&bits, &b.laneMask.x + lane, 4);
    return bits;
}

TEST(PolySoupBounds, ComputeBoundsCoversEachSoupsVertices)
{
    LowImages images;
    std::vector<Soup> soups = FirstListSoups();
    soups.push_back(MakeSoup(14, 0, 0, Vector4{}, Vector4{}));
    soups.back().vertices.clear(); // a soup without vertices
    PolySoupList* list = Place(images, soups);
    // Scramble what the builder stored, so only the computation can put it right.
    for (uint32_t i = 0; i < 4; ++i)
        list->SetSoupBounds(i, PolySoupBox{Vector4{9, 9, 9, 9}, Vector4{-9, -9, -9, -9}});
    list->ComputeBounds();

    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Soup& s = soups[i];
        double smin[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, smax[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (const PolySoupVertex& v : s.vertices)
        {
            const uint16_t q[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
            {
                // Independent decompression in double: a full 16-bit range spans 1000 units and an
                // offset step adds 500. For q = 32768 and offset 1 this is 500 + 500 = 1000.
                const double p = q[a] * (1000.0 / 65536.0) + s.offset[a] * 500.0;
                smin[a] = std::min(smin[a], p);
                smax[a] = std::max(smax[a], p);
            }
        }
        PolySoupBox box;
        list->GetSoupBounds(box, i);
        EXPECT_NEAR(box.min.x, smin[0], 1e-3);
        EXPECT_NEAR(box.min.y, smin[1], 1e-3);
        EXPECT_NEAR(box.min.z, smin[2], 1e-3);
        EXPECT_EQ(box.min.w, box.min.z);
        EXPECT_NEAR(box.max.x, smax[0], 1e-3);
        EXPECT_NEAR(box.max.y, smax[1], 1e-3);
        EXPECT_NEAR(box.max.z, smax[2], 1e-3);
        EXPECT_EQ(MaskBits(list->boundsBlocks.Get()[0], i), 0xFFFFFFFFu);
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], smin[a]);
            hi[a] = std::max(hi[a], smax[a]);
        }
    }
    // Only the three soups with vertices went into lo and hi. The empty box of the fourth cannot
    // change a minimum or maximum, so the list's box must still match.
    EXPECT_NEAR(list->min.x, lo[0], 1e-3);
    EXPECT_NEAR(list->min.z, lo[2], 1e-3);
    EXPECT_NEAR(list->max.y, hi[1], 1e-3);
    EXPECT_NEAR(list->max.z, hi[2], 1e-3);

    // The soup without vertices keeps the empty box, its lane valid.
    PolySoupBox empty;
    list->boundsBlocks.Get()[0].GetLane(empty, 3);
    EXPECT_EQ(empty.min.x, FLT_MAX);
    EXPECT_EQ(empty.max.y, -FLT_MAX);
    EXPECT_EQ(MaskBits(list->boundsBlocks.Get()[0], 3), 0xFFFFFFFFu);

    // One decompressed vertex is the decompression's.
    const PolySoup& soup = *list->soups.Get()[2].Get();
    alignas(16) Vector4 all[256];
    PolySoup::DecompressVertices(all, soup);
    Vector4 one;
    soup.GetVertex(one, 4);
    // Twelve bytes cover x, y and z; w is left out of the comparison.
    EXPECT_EQ(std::memcmp(&one, &all[4], 12), 0);
}

TEST(PolySoupBounds, AListWithoutSoupsKeepsTheExtremes)
{
    LowImages images;
    PolySoupList* list = Place(images, {});
    list->ComputeBounds();
    for (int k = 0; k < 4; ++k)
    {
        // All four components are checked, so w has to hold the extreme as well.
        EXPECT_EQ((&list->min.x)[k], FLT_MAX);
        EXPECT_EQ((&list->max.x)[k], -FLT_MAX);
    }
}

TEST(PolySoupBounds, SetSoupBoundsWritesOneLaneOfItsBlock)
{
    LowImages images;
    std::vector<Soup> soups;
    for (uint16_t i = 0; i < 6; ++i)
        soups.push_back(MakeSoup(i, 0, 1, Vector4{float(i), 0, 0, 0}, Vector4{float(i) + 1, 1, 1, 0}));
    PolySoupList* list = Place(images, soups);
    // Soup 5 lives in block 5 / 4 = 1, lane 5 % 4 = 1, which is the y component of each vector.
    // The copy is taken before the mask is cleared.
    PolySoupBoundsBlock before = list->boundsBlocks.Get()[1];
    const uint32_t none = 0;
    // Marks the lane invalid, so the later check proves that SetSoupBounds itself sets the mask.
    std::memcpy(&list->boundsBlocks.Get()[1].laneMask.y, &none, 4);
    list->SetSoupBounds(5, PolySoupBox{Vector4{-1, -2, -3, 0}, Vector4{4, 5, 6, 0}});
    const PolySoupBoundsBlock& after = list->boundsBlocks.Get()[1];
    EXPECT_EQ(after.minX.y, -1.0f);
    EXPECT_EQ(after.minY.y, -2.0f);
    EXPECT_EQ(after.minZ.y, -3.0f);
    EXPECT_EQ(after.maxX.y, 4.0f);
    EXPECT_EQ(after.maxY.y, 5.0f);
    EXPECT_EQ(after.maxZ.y, 6.0f);
    EXPECT_EQ(MaskBits(after, 1), 0xFFFFFFFFu);
    for (uint32_t lane : {0u, 2u, 3u})
    {
        PolySoupBox a, b;
        before.GetLane(a, lane);
        after.GetLane(b, lane);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << lane;
        EXPECT_EQ(MaskBits(after, lane), MaskBits(before, lane));
    }
    PolySoupBox read;
    list->GetBlockBounds(read, 1, 1);
    // w repeats z on reading: 6 and -3 come back although the box was passed in with w = 0.
    EXPECT_EQ(read.max.w, 6.0f);
    EXPECT_EQ(read.min.w, -3.0f);
}

TEST(PolySoupBounds, EdgeCosinesOfSingleEdges)
{
    // The last four bytes belong to edges 0 to 3, and the expected values follow cos(pi * b /
    // 255): 85 is a third of 255, so cos 60 degrees = 0.5.
    const PolySoupPolygon p{0, 0, 0, 0, 0, 0, 255, 85, 170};
    EXPECT_EQ(p.GetEdgeCosine(0), 1.0f);
    EXPECT_EQ(p.GetEdgeCosine(1), -1.0f);
    EXPECT_NEAR(p.GetEdgeCosine(2), 0.5, 1e-6);
    EXPECT_NEAR(p.GetEdgeCosine(3), -0.5, 1e-6);
    Vector4 c[4];
    PolySoupPolygon::GetEdgeCosines(p, c[0], c[1], c[2], c[3]);
    for (uint32_t e = 0; e < 4; ++e)
        EXPECT_NEAR(p.GetEdgeCosine(e), c[e].x, 1e-7) << e;
}

TEST(PolySoupBounds, UnionTakesTheOuterLanes)
{
    PolySoupBox a{Vector4{0, 5, -1, 0}, Vector4{1, 6, 2, 0}};
    // Each box supplies some of the outer values, so keeping either one whole would fail: the low
    // x and high y come from this one, the rest from a.
    a.Union(PolySoupBox{Vector4{-1, 6, 0, 0}, Vector4{0, 9, 1, 0}});
    EXPECT_EQ(a.min.x, -1.0f);
    EXPECT_EQ(a.min.y, 5.0f);
    EXPECT_EQ(a.min.z, -1.0f);
    EXPECT_EQ(a.max.x, 1.0f);
    EXPECT_EQ(a.max.y, 9.0f);
    EXPECT_EQ(a.max.z, 2.0f);
}

TEST(PolySoupBounds, ClearsAndReferenceShifts)
{
    PolySoup soup;
    // A non-zero fill makes any byte that Clear skips visible; the first 16 bytes are compared.
    std::memset(static_cast<void*>(&soup), 0x5A, sizeof soup);
    soup.Clear();
    const uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(&soup, zeros, 16), 0);
    PolySoupPolygon polygon{7, 1, 2, 3, 4, 5, 6, 7, 8};
    polygon.Clear();
    EXPECT_EQ(std::memcmp(&polygon, zeros, 12), 0);

    struct Case
    {
        uint32_t polygons, vertices, d, shifted[2], unshifted[2];
    };
    const Case cases[] = {
        {0x100, 0x200, 0x10, {0x110, 0x210}, {0xF0, 0x1F0}},
        {0xFFFFFFF0u, 4, 0x20, {0x10, 0x24}, {0xFFFFFFD0u, 0xFFFFFFE4u}},
    };
    for (const Case& k : cases)
    {
        PolySoup a{};
        a.polygons.SetRaw(k.polygons);
        a.vertices.SetRaw(k.vertices);
        // Copied before the shift, so both directions start from the same raw values.
        PolySoup b = a;
        EXPECT_EQ(a.ShiftReferences(k.d), k.d);
        EXPECT_EQ(a.polygons.Raw(), k.shifted[0]);
        EXPECT_EQ(a.vertices.Raw(), k.shifted[1]);
        EXPECT_EQ(b.UnshiftReferences(k.d), k.d);
        EXPECT_EQ(b.polygons.Raw(), k.unshifted[0]);
        EXPECT_EQ(b.vertices.Raw(), k.unshifted[1]);
    }
}
} // namespace poly_soup_bounds_test
