#include "collision/primitives/poly_soup_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "collision/primitives/lane_test_support.h"
#include "platform/virtual_memory.h"

namespace
{
using namespace ko::collision::test;

TEST(PolySoupDecodeVertex, QuantaScaleAndOffset)
{
    struct Case
    {
        uint16_t q[3];
        Vector4 offset;
        float x, y, z;
    } cases[] = {
        {{65535, 0, 32768}, {500, -500, 0, 0}, 1499.9847412109375f, -500.0f, 500.0f},
        {{0, 1, 65535}, {0, 0, -1000, 0}, 0.0f, 0.0152587890625f, -0.0152587890625f},
    };
    for (const Case& c : cases)
    {
        // Exactly the vertex's six bytes on the heap: reading a word past them would be caught.
        const auto bytes = std::make_unique<uint8_t[]>(6);
        std::memcpy(bytes.get(), c.q, 6);
        Vector4 out;
        EXPECT_EQ(&PolySoup::DecodeVertex(bytes.get(), out, c.offset), &out);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.z, c.z);
    }
}
} // namespace

namespace
{
TEST(PolySoupHeader, TrianglesFollowTheQuads)
{
    PolySoup soup;
    soup.Clear();
    soup.polygonCount = 9;
    soup.quadCount = 4;
    EXPECT_EQ(soup.TriangleCount(), 5);
    soup.quadCount = 9;
    EXPECT_EQ(soup.TriangleCount(), 0);
}
} // namespace

namespace
{
// A list of five soups in offset form (two bounds blocks, so the second block's lanes 1-3 stay
// unused), placed in low memory: the header at 0, the soup table at 48, the bounds blocks at 80,
// the soup headers from 304 and each soup's polygon and vertex arrays behind them.
class PolySoupListImage : public testing::Test
{
protected:
    static constexpr uint32_t kSoups = 5;
    static constexpr uint32_t kTable = 48;
    static constexpr uint32_t kBlocks = 80;
    static constexpr uint32_t kHeaders = 304;
    static constexpr uint32_t kArrays = 384;
    static constexpr uint32_t kBytes = 1024;

    void SetUp() override
    {
        low = static_cast<uint8_t*>(platform::AllocateLow(2 * kBytes));
        ASSERT_NE(low, nullptr);
        std::memset(image, 0, sizeof image);
        Word(32, kTable);
        Word(36, kBlocks);
        Word(40, kSoups);
        for (uint32_t i = 0; i < kSoups; ++i)
        {
            const uint32_t header = kHeaders + 16 * i;
            Word(kTable + 4 * i, header);
            Word(header, kArrays + 64 * i);      // polygons
            Word(header + 4, kArrays + 64 * i + 32); // vertices
            image[header + 10] = uint8_t(int8_t(i)); // offsetX: 500 i
            image[header + 11] = uint8_t(int8_t(-1));
            image[header + 12] = 2;
            image[header + 15] = 2; // two vertices
            // Quanta: (0, 0, 0) and (65536 * i / 1000 rounded, 6554, 13107).
            const uint16_t q[6] = {0, 0, 0, uint16_t(6554 * i), 6554, 13107};
            std::memcpy(image + kArrays + 64 * i + 32, q, sizeof q);
        }
    }
    void TearDown() override { platform::Release(low, 2 * kBytes); }
    void Word(uint32_t at, uint32_t v) { std::memcpy(image + at, &v, 4); }
    static uint32_t WordAt(const uint8_t* p, uint32_t at)
    {
        uint32_t v;
        std::memcpy(&v, p + at, 4);
        return v;
    }
    // Every reference of the image at `p` is base + its offset.
    void ExpectFixedAt(const uint8_t* p, uint32_t base, const char* what) const
    {
        EXPECT_EQ(WordAt(p, 32), base + kTable) << what;
        EXPECT_EQ(WordAt(p, 36), base + kBlocks) << what;
        for (uint32_t i = 0; i < kSoups; ++i)
        {
            const uint32_t header = kHeaders + 16 * i;
            EXPECT_EQ(WordAt(p, kTable + 4 * i), base + header) << what << " entry " << i;
            EXPECT_EQ(WordAt(p, header), base + kArrays + 64 * i) << what << " polygons " << i;
            EXPECT_EQ(WordAt(p, header + 4), base + kArrays + 64 * i + 32) << what << " vertices " << i;
        }
    }
    PolySoupList& List(uint8_t* p) const { return *reinterpret_cast<PolySoupList*>(p); }

    alignas(16) uint8_t image[kBytes];
    uint8_t* low = nullptr;
};

// The fix-up is the move from address 0; a second move and the un-fix walk the same references.
TEST_F(PolySoupListImage, RelocateMovesEveryReferenceAndUnfixGivesTheStoredBytesBack)
{
    uint8_t* a = low;
    uint8_t* b = low + kBytes;
    const uint32_t addressA = uint32_t(uintptr_t(a));
    const uint32_t addressB = uint32_t(uintptr_t(b));
    std::memcpy(a, image, kBytes);
    ASSERT_TRUE(CheckPolySoupList(&List(a), kBytes, 0));
    List(a).Relocate(int32_t(addressA));
    ExpectFixedAt(a, addressA, "fixed up");
    EXPECT_TRUE(CheckPolySoupList(&List(a), kBytes, addressA));

    std::memcpy(b, a, kBytes);
    List(b).Relocate(int32_t(addressB - addressA));
    ExpectFixedAt(b, addressB, "moved");

    List(b).Unfix();
    EXPECT_EQ(std::memcmp(b, image, kBytes), 0) << "the un-fixed list is the stored one";
}

// The list's box starts from nothing, whatever its bytes held: it is the box round the soups'
// vertices, and each soup's lane holds that soup's own box.
TEST_F(PolySoupListImage, ComputeBoundsIgnoresWhatTheBoxHeldAndFillsEveryLane)
{
    std::memcpy(low, image, kBytes);
    List(low).Relocate(int32_t(uint32_t(uintptr_t(low))));
    List(low).min = Vector4{-1e6f, -1e6f, -1e6f, 0};
    List(low).max = Vector4{1e6f, 1e6f, 1e6f, 0};
    List(low).ComputeBounds();
    const float step = 6554 * 1000.0f / 65536.0f; // 100.006...
    EXPECT_NEAR(List(low).min.x, 0.0f, 1e-3f);
    EXPECT_NEAR(List(low).min.y, -500.0f, 1e-3f);
    EXPECT_NEAR(List(low).min.z, 1000.0f, 1e-3f);
    EXPECT_NEAR(List(low).max.x, 2000.0f + 4 * step, 1e-2f);
    EXPECT_NEAR(List(low).max.y, -500.0f + step, 1e-2f);
    EXPECT_NEAR(List(low).max.z, 1000.0f + 13107 * 1000.0f / 65536.0f, 1e-2f);
    for (uint32_t i = 0; i < kSoups; ++i)
    {
        PolySoupBox box;
        List(low).GetSoupBounds(box, i);
        EXPECT_NEAR(box.min.x, 500.0f * float(i), 1e-3f) << i;
        EXPECT_NEAR(box.max.x, 500.0f * float(i) + float(i) * step, 1e-2f) << i;
        EXPECT_NEAR(box.max.z, 1000.0f + 13107 * 1000.0f / 65536.0f, 1e-2f) << i;
    }
    const PolySoupBoundsBlock& second = List(low).boundsBlocks.Get()[1];
    uint32_t used = 0, unused = 0;
    std::memcpy(&used, &second.laneMask.x, 4);
    std::memcpy(&unused, &second.laneMask.y, 4);
    EXPECT_EQ(used, 0xFFFFFFFFu) << "soup 4";
    EXPECT_EQ(unused, 0u);
}
} // namespace
