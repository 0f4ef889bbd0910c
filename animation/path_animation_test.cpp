#include "animation/path_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

struct Key
{
    float time, value, tangentTime, tangentValue;
};

// A path in low memory, as loaded: the header at 0, three points at 64 (position with its span's
// length in w, then the tangent), the track table at 192 and the keys from 256.
class PathAnimationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        block = static_cast<uint8_t*>(platform::AllocateLow(8192));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xBE, 8192);
        entry = new (block) ResourceEntry();
        header = reinterpret_cast<PathAnimationData*>(block + 256);
        header->Construct();
        entry->data[MAIN] = uint32_t(uintptr_t(header));
        entry->size[MAIN] = 4096;
        handle.entry = entry;
        handle.offset = 0;
        // A straight path of 20 along x whose tangents make the parameter run with the distance.
        SetPoints({{0, 0, 0, 10, 10, 0, 0, 0}, {10, 0, 0, 10, 10, 0, 0, 0}, {20, 0, 0, 0, 10, 0, 0, 0}});
        header->pathLength = 20.0f;
        header->duration = 0.5f;
        path.Init(handle, table, 64);
    }
    void TearDown() override { platform::Release(block, 8192); }

    uint8_t* Data(uint32_t at) const { return reinterpret_cast<uint8_t*>(header) + at; }
    void SetPoints(const std::vector<std::vector<float>>& points)
    {
        header->pointCount = uint16_t(points.size());
        header->points = uint32_t(uintptr_t(Data(64)));
        for (size_t i = 0; i < points.size(); ++i)
            std::memcpy(Data(64 + 32 * uint32_t(i)), points[i].data(), 32);
    }
    void AddTrack(const char (&tag)[5], const std::vector<Key>& keys)
    {
        const uint32_t index = header->trackCount++;
        header->tracks = uint32_t(uintptr_t(Data(192)));
        PathAnimationTrack track{PathTrackTag(tag), uint16_t(keys.size()), 0, uint32_t(uintptr_t(Data(keyAt)))};
        std::memcpy(Data(192 + 12 * index), &track, sizeof track);
        for (const Key& k : keys)
        {
            PathTrackKey key{k.time, k.value, {0, 0}, k.tangentTime, k.tangentValue, {0, 0}};
            std::memcpy(Data(keyAt), &key, sizeof key);
            keyAt += 32;
        }
    }
    float Track(const char (&tag)[5], float t) const
    {
        Vector4 out;
        path.EvaluateTrack(out, path.FindTrack(PathTrackTag(tag)), t);
        EXPECT_EQ(out.x, out.w);
        return out.x;
    }

    uint8_t* block = nullptr;
    ResourceEntry* entry = nullptr;
    PathAnimationData* header = nullptr;
    DovResource::THandle handle;
    alignas(16) float table[64] = {};
    uint32_t keyAt = 256;
    PathAnimation path;
};

TEST_F(PathAnimationTest, WithoutADistanceTrackTimeMapsLinearlyToDistanceAndThePathEndHolds)
{
    EXPECT_EQ(path.GetLength(), 20.0f);
    EXPECT_EQ(path.GetDuration(), 0.5f);
    struct Case
    {
        float t, x, time;
    };
    // A negative time is not clamped: it extrapolates the first span.
    const Case cases[] = {{0.0f, 0.0f, 0.0f},   {0.125f, 5.0f, 0.125f},  {0.375f, 15.0f, 0.375f},
                          {2.0f, 20.0f, 0.5f}, {-0.125f, -5.0f, -0.125f}};
    for (const Case& c : cases)
    {
        path.EvaluatePosition(c.t);
        const Vector4& p = path.frame.rows[3];
        EXPECT_NEAR(p.x, c.x, 1e-4f) << c.t;
        EXPECT_NEAR(p.y, 0.0f, 1e-6f) << c.t;
        EXPECT_EQ(p.w, p.x) << c.t << ": w repeats x";
        EXPECT_EQ(path.time, c.time) << c.t;
    }
    // Along x: forward x, right -z, up y; the forward row's fourth lane is the derivative's first, normalised.
    path.EvaluatePosition(0.125f);
    EXPECT_NEAR(path.frame.rows[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[2].w, 1.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[0].z, -1.0f, 1e-6f);
    EXPECT_NEAR(path.frame.rows[1].y, 1.0f, 1e-6f);
    EXPECT_EQ(path.lengths.cachedSegment, 0);
    // 64 samples: entry e lane j holds the length to (4 e + j + 1) / 64 of the span.
    EXPECT_NEAR(table[63], 10.0f, 1e-4f) << "span 0's length at its end";
    EXPECT_NEAR(table[15], 2.5f, 1e-5f) << "a quarter in";
    EXPECT_NEAR(table[0], 0.15625f, 1e-6f) << "the first sample";
}

// A key's slope is its tangent's value over its time: tangents of (2, 1) at both ends of a rise
// of 0.5 over 1 s are slopes of 0.5, the straight line.
TEST_F(PathAnimationTest, AKeysSlopeIsItsTangentsValueOverItsTime)
{
    AddTrack("THRT", {{0.0f, 0.0f, 2.0f, 1.0f}, {1.0f, 0.5f, 2.0f, 1.0f}});
    for (float t : {0.1f, 0.3f, 0.7f})
        EXPECT_NEAR(Track("THRT", t), 0.5f * t, 1e-6f) << t;
}

TEST_F(PathAnimationTest, APathThatStandsStillStaysOnItsPoint)
{
    // Every sample of the span's length table is 0: the position is the point, never NaN.
    SetPoints({{5, 1, -2, 0, 0, 0, 0, 0}, {5, 1, -2, 0, 0, 0, 0, 0}});
    header->pathLength = 0.0f;
    path.Init(handle, table, 64);
    for (const float t : {0.0f, 0.25f, 0.5f})
    {
        path.EvaluatePosition(t);
        const Vector4& p = path.frame.rows[3];
        EXPECT_EQ(p.x, 5.0f) << t;
        EXPECT_EQ(p.y, 1.0f) << t;
        EXPECT_EQ(p.z, -2.0f) << t;
    }
}

TEST_F(PathAnimationTest, ADistanceJustPastASpansEndKeepsThatSpan)
{
    header->duration = 20.0f; // distance = time
    path.EvaluatePosition(10.0004f);
    EXPECT_EQ(path.lengths.cachedSegment, 0);
    EXPECT_NEAR(path.frame.rows[3].x, 10.0f, 1e-4f);
    path.EvaluatePosition(10.001f);
    EXPECT_EQ(path.lengths.cachedSegment, 1);
    EXPECT_NEAR(path.frame.rows[3].x, 10.001f, 1e-4f);
}

TEST_F(PathAnimationTest, TheSpanLengthTableIsBuiltOncePerSpan)
{
    path.EvaluatePosition(0.125f);
    table[63] = 1000.0f; // a stale table is not rebuilt while the span stays
    path.EvaluatePosition(0.2f);
    EXPECT_EQ(table[63], 1000.0f);
    path.EvaluatePosition(0.375f);
    EXPECT_NEAR(table[63], 10.0f, 1e-4f);
}

TEST_F(PathAnimationTest, ABentSpanIsPlacedByItsLengthNotItsParameter)
{
    // One span of a quarter circle-like bend: the length table, not u, sets where the object is.
    SetPoints({{0, 0, 0, 0, 0, 0, 20, 0}, {10, 0, 10, 0, 20, 0, 0, 0}});
    path.EvaluatePosition(0.0f);
    const float total = table[63];
    header->pathLength = total;
    header->duration = total;
    path.lengths.cachedSegment = -1;
    path.EvaluatePosition(0.5f * total);
    // By symmetry of the bend, half the length is reached at the middle: x + z = 10.
    EXPECT_NEAR(path.frame.rows[3].x + path.frame.rows[3].z, 10.0f, 2e-3f);
    EXPECT_NEAR(path.frame.rows[2].x, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(path.frame.rows[2].z, std::sqrt(0.5f), 1e-3f);
    // A quarter of the length lies where a fine walk along the same Hermite curve says.
    auto at = [](double u, double* x, double* z)
    {
        const double h01 = -2 * u * u * u + 3 * u * u, h10 = u * u * u - 2 * u * u + u, h11 = u * u * u - u * u;
        *x = 10 * h01 + 20 * h11;
        *z = 10 * h01 + 20 * h10;
    };
    double walked = 0, px = 0, pz = 0, qx = 0, qz = 0;
    for (int i = 1; i <= 100000 && walked < 0.25 * total; ++i)
    {
        at(i / 100000.0, &qx, &qz);
        walked += std::hypot(qx - px, qz - pz);
        px = qx;
        pz = qz;
    }
    path.EvaluatePosition(0.25f * total);
    EXPECT_NEAR(path.frame.rows[3].x, qx, 2e-2);
    EXPECT_NEAR(path.frame.rows[3].z, qz, 2e-2);
}

TEST_F(PathAnimationTest, TracksAreCubicsThroughTheirKeysWithTheKeysSlopes)
{
    AddTrack("THRT", {{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
    AddTrack("DIST", {{0.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f}});
    AddTrack("BRKE", {{0.0f, 0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 1.0f, 0.0f}});
    AddTrack("THRT", {{0.0f, 7.0f, 1.0f, 0.0f}, {1.0f, 7.0f, 1.0f, 0.0f}});
    EXPECT_EQ(path.FindTrack(PathTrackTag("THRT")), 0) << "the first of two";
    EXPECT_EQ(path.FindTrack(PathTrackTag("NITR")), -1);
    struct Case
    {
        const char* tag;
        float t, value;
    };
    const Case cases[] = {
        {"THRT", 0.3f, 0.3f},      // slopes of 1 at both ends: the line
        {"THRT", 5.0f, 1.0f},      // held at the last key
        {"THRT", -0.5f, -0.5f},    // not clamped below
        {"DIST", 0.125f, 0.15625f}, // flat slopes ease in and out
        {"DIST", 0.25f, 0.5f},      {"DIST", 0.5f, 1.0f},
        {"BRKE", 2.0f, 0.5f},       // the second span, halfway
        {"BRKE", 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Vector4 out;
        path.EvaluateTrack(out, path.FindTrack(PathTrackTag(*reinterpret_cast<const char(*)[5]>(c.tag))), c.t);
        EXPECT_NEAR(out.x, c.value, 1e-6f) << c.tag << " " << c.t;
        EXPECT_EQ(out.y, out.x);
        EXPECT_EQ(out.w, out.x);
    }
    // Slope 0 at both keys of the eased track.
    EXPECT_NEAR(Track("DIST", 0.001f), 0.0f, 2e-5f);
    EXPECT_NEAR(Track("DIST", 0.499f), 1.0f, 2e-5f);
    // The distance track reshapes the timing: 0.15625 of the path at 0.125 s.
    path.EvaluatePosition(0.125f);
    EXPECT_NEAR(path.frame.rows[3].x, 3.125f, 1e-4f);
}

TEST_F(PathAnimationTest, ShortTracksAndPathsAreReadSafely)
{
    AddTrack("HLGT", {{0.5f, 3.0f, 1.0f, 9.0f}});
    AddTrack("SIRN", {});
    EXPECT_EQ(Track("HLGT", 2.0f), 3.0f) << "one key: its value";
    EXPECT_EQ(Track("SIRN", 2.0f), 0.0f) << "no keys: 0";
    Vector4 out;
    EXPECT_EQ(path.EvaluateTrack(out, -1, 1.0f).x, 0.0f) << "no track";
    EXPECT_EQ(path.EvaluateTrack(out, 7, 1.0f).x, 0.0f) << "past the table";

    // A distance beyond the whole path stays on the last span.
    AddTrack("DIST", {{0.0f, 2.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 1.0f, 0.0f}});
    path.EvaluatePosition(0.25f);
    EXPECT_EQ(path.lengths.cachedSegment, 1);
    EXPECT_FALSE(std::isnan(path.frame.rows[3].x));
    EXPECT_NEAR(path.frame.rows[3].x, 20.0f, 1e-3f) << "no sample exceeds it: the span's end";

    // A path of one point is no path: the frame stays.
    const Vector4 kept = path.frame.rows[3];
    header->pointCount = 1;
    path.EvaluatePosition(0.1f);
    EXPECT_EQ(path.frame.rows[3].x, kept.x);
    EXPECT_EQ(path.GetLength(), 0.0f);
    EXPECT_EQ(path.GetPointCount(), 0u);
}

TEST_F(PathAnimationTest, APathOffItsAlignmentOrPastItsResourceIsNoPath)
{
    AddTrack("DIST", {{0.0f, 2.0f, 1.0f, 0.0f}, {0.5f, 2.0f, 1.0f, 0.0f}});
    ASSERT_EQ(path.GetPointCount(), 3u);
    ASSERT_EQ(path.GetTrackCount(), 1u);
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t size;
        uint32_t pointsMove;
        uint32_t tracksMove;
    };
    for (const Case c : {Case{"header off its alignment", 2, 4096, 0, 0}, Case{"header past the resource", 0, 59, 0, 0},
                         Case{"offset past the resource", 4100, 4096, 0, 0}, Case{"points off their alignment", 0, 4096, 4, 0},
                         Case{"tracks off their alignment", 0, 4096, 0, 2}})
    {
        SCOPED_TRACE(c.what);
        header->points += c.pointsMove;
        header->tracks += c.tracksMove;
        if (c.offset != 0)
            std::memmove(Data(c.offset), header, 256);
        entry->size[MAIN] = c.size;
        DovResource::THandle at = handle;
        at.offset = c.offset;
        PathAnimation other;
        other.Init(at, table, 64);
        EXPECT_EQ(other.GetPointCount(), 0u);
        EXPECT_EQ(other.GetTrackCount(), 0u);
        EXPECT_EQ(other.GetLength(), 0.0f);
        EXPECT_EQ(other.GetPoint(0), nullptr);
        other.EvaluatePosition(0.25f);
        EXPECT_EQ(other.frame.rows[3].x, 0.0f) << "the frame stays at the origin";
        entry->size[MAIN] = 4096;
        if (c.offset != 0)
            std::memmove(header, Data(c.offset), 256);
        header->points -= c.pointsMove;
        header->tracks -= c.tracksMove;
    }
    EXPECT_EQ(path.GetPointCount(), 3u) << "the path itself is read as before";
}

TEST_F(PathAnimationTest, OrientationTracksTurnThreeRowsInPitchYawRollOrder)
{
    const float quarter = 1.5707964f;
    const Matrix44 start = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    auto expectRow = [](const Vector4& r, const Vector4& e, const char* what)
    {
        EXPECT_NEAR(r.x, e.x, 2e-5f) << what;
        EXPECT_NEAR(r.y, e.y, 2e-5f) << what;
        EXPECT_NEAR(r.z, e.z, 2e-5f) << what;
        EXPECT_NEAR(r.w, e.w, 2e-5f) << what;
    };
    Matrix44 m = start;
    path.EvaluateOrientation(m);
    expectRow(m.rows[0], start.rows[0], "no tracks: unchanged");

    AddTrack("PTCH", {{0.0f, quarter, 1.0f, 0.0f}, {1.0f, quarter, 1.0f, 0.0f}});
    path.time = 0.5f;
    m = start;
    path.EvaluateOrientation(m);
    expectRow(m.rows[0], start.rows[0], "pitch keeps right");
    expectRow(m.rows[1], start.rows[2], "up := old forward");
    expectRow(m.rows[2], {-5, -6, -7, -8}, "forward := -old up");
    expectRow(m.rows[3], start.rows[3], "fourth row untouched");

    // A sixth of a half turn: up := forward sin + up cos, forward := forward cos - up sin.
    Matrix44 sixth = start;
    const int32_t pitch = path.FindTrack(PathAnimation::kPitchTag);
    PathTrackKey* keys = reinterpret_cast<PathTrackKey*>(uintptr_t(path.GetTrack(uint32_t(pitch))->keys));
    keys[0].value = keys[1].value = 0.5235988f;
    path.EvaluateOrientation(sixth);
    keys[0].value = keys[1].value = quarter;
    expectRow(sixth.rows[1], {0.5f * 9 + 0.8660254f * 5, 0.5f * 10 + 0.8660254f * 6, 0.5f * 11 + 0.8660254f * 7,
                              0.5f * 12 + 0.8660254f * 8}, "up by a sixth");
    expectRow(sixth.rows[2], {0.8660254f * 9 - 0.5f * 5, 0.8660254f * 10 - 0.5f * 6, 0.8660254f * 11 - 0.5f * 7,
                              0.8660254f * 12 - 0.5f * 8}, "forward by a sixth");

    // Then yaw: right := -forward, forward := right (of the pitched rows); then roll: right :=
    // up, up := -right.
    AddTrack("YAW ", {{0.0f, quarter, 1.0f, 0.0f}, {1.0f, quarter, 1.0f, 0.0f}});
    m = start;
    path.EvaluateOrientation(m);
    expectRow(m.rows[0], start.rows[1], "right after pitch and yaw");
    expectRow(m.rows[2], start.rows[0], "forward after pitch and yaw");
    AddTrack("ROLL", {{0.0f, quarter, 1.0f, 0.0f}, {1.0f, quarter, 1.0f, 0.0f}});
    m = start;
    path.EvaluateOrientation(m);
    expectRow(m.rows[0], start.rows[2], "right after all three");
    expectRow(m.rows[1], {-5, -6, -7, -8}, "up after all three");
    expectRow(m.rows[2], start.rows[0], "forward after all three");
    expectRow(m.rows[3], start.rows[3], "fourth row untouched");
}

TEST_F(PathAnimationTest, InitKeepsTheTableAndForgetsTheCachedSpan)
{
    path.EvaluatePosition(0.125f);
    EXPECT_EQ(path.Init(handle, table, 64), 16u);
    // The frame back to no turn at the origin.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((&path.frame.rows[0].x)[i], identity[i]) << i;
    EXPECT_EQ(path.lengths.cachedSegment, -1);
    EXPECT_EQ(table[63], 0.0f);
    EXPECT_EQ(path.time, 0.0f);
    EXPECT_EQ(path.Init(handle, table, 3), 0u);
    EXPECT_EQ(path.lengths.sampleCount, 0u);
    path.EvaluatePosition(0.125f); // without a table: the span's start
    EXPECT_NEAR(path.frame.rows[3].x, 0.0f, 1e-6f);
}
} // namespace
