#include "animation/path_animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace
{
using KoMathVPU::Vector4;

// A path of three points in low memory, as loaded: the header at 0 with its points at 64, each
// a position with its span's length in w and a tangent. The spans bend differently in y and z,
// so every component of both ends' positions and tangents shows in the places between.
class PathAnimationTest : public testing::Test
{
protected:
    static constexpr uint32_t kBytes = 64 + 3 * 32;

    void SetUp() override
    {
        block = static_cast<uint8_t*>(platform::AllocateLow(4096));
        ASSERT_NE(block, nullptr);
        entry = new (block) ResourceEntry();
        data = block + 256;
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        entry->size[MAIN] = kBytes;
        Float(PathAnimation::kLengthAt, 20.0f);
        Float(PathAnimation::kDurationAt, 0.5f);
        const uint16_t count = 3;
        std::memcpy(data + PathAnimation::kPointCountAt, &count, 2);
        const uint32_t points = uint32_t(uintptr_t(data + 64));
        std::memcpy(data + PathAnimation::kPointsAt, &points, 4);
        const float p[3][8] = {{0, 0, 0, 10, 10, 5, 0, 0}, {10, 0, 0, 10, 10, -5, 0, 0}, {20, 0, 5, 0, 10, 0, 0, 0}};
        std::memcpy(data + 64, p, sizeof p);
        handle.entry = entry;
        handle.offset = 0;
    }
    void TearDown() override { platform::Release(block, 4096); }
    void Float(uint32_t at, float v) { std::memcpy(data + at, &v, 4); }

    uint8_t* block = nullptr;
    uint8_t* data = nullptr;
    ResourceEntry* entry = nullptr;
    DovResource::THandle handle;
};

TEST_F(PathAnimationTest, TimeMapsUniformlyToDistanceAndEachSpanIsAHermiteCurve)
{
    PathAnimation path;
    path.Init(handle, nullptr, 0);
    EXPECT_EQ(path.GetLength(), 20.0f);
    EXPECT_EQ(path.GetDuration(), 0.5f);
    struct Case
    {
        float t;
        Vector4 position;
        float time;
    };
    // Halfway along span 0: (h00, h01, h10, h11) = (1/2, 1/2, 1/8, -1/8); halfway along span 1
    // likewise between points 1 and 2; past the duration the end of the path.
    const Case cases[] = {{0.0f, {0, 0, 0, 0}, 0.0f},
                          {0.125f, {5, 1.25f, 0, 5}, 0.125f},
                          {0.375f, {15, -0.625f, 2.5f, 15}, 0.375f},
                          {2.0f, {20, 0, 5, 20}, 0.5f}};
    for (const Case& c : cases)
    {
        path.EvaluatePosition(c.t);
        const Vector4& p = path.frame.rows[3];
        EXPECT_NEAR(p.x, c.position.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.position.y, 1e-5f) << c.t;
        EXPECT_NEAR(p.z, c.position.z, 1e-5f) << c.t;
        EXPECT_NEAR(p.w, c.position.w, 1e-5f) << c.t << ": w repeats x";
        EXPECT_EQ(path.time, c.time) << c.t;
    }
    // Halfway along span 0 the curve runs along x: forward is x, right -z, up y.
    path.EvaluatePosition(0.125f);
    EXPECT_NEAR(path.frame.rows[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[2].y, 0.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[0].z, -1.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[1].y, 1.0f, 1e-6f);
}

TEST_F(PathAnimationTest, APathWhosePointsLeaveItsBlockLeavesTheFrameAsItIs)
{
    PathAnimation path;
    path.Init(handle, nullptr, 0);
    path.EvaluatePosition(0.125f);
    entry->size[MAIN] = kBytes - 1;
    path.EvaluatePosition(0.375f);
    EXPECT_NEAR(path.frame.rows[3].x, 5.0f, 1e-5f);
    EXPECT_EQ(path.time, 0.125f);
    EXPECT_EQ(path.GetLength(), 0.0f);
}
} // namespace
