#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animation/animation_test_support.h"
#include "animation/job/surface_probe.h"

namespace surface_probe_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace data = AnimationTestData;

// Probe space: model x maps to probe up (y), model y to probe -x, model z stays; the model
// origin sits at (2, -1, 3). Orthonormal, so the offset turns back exactly.
Matrix44 ProbeSpace()
{
    Matrix44 m{};
    m.rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {2.0f, -1.0f, 3.0f, 1.0f};
    return m;
}

struct Fixture
{
    data::LowMemory memory;
    Skeleton* skeleton;
    SkeletonPose pose;
    std::vector<TrianglePacket> packets;
    Vector4 offsets[4] = {};
    const uint32_t hashes[2] = {0xA11CEu, 0xB0B0u};

    Fixture()
    {
        skeleton = data::BuildSkeleton(memory.At(0), {0, 0, 0});
        auto* table = reinterpret_cast<uint32_t*>(memory.At(4096));
        table[0] = 0x5EEDu;
        table[1] = 0xA11CEu;
        table[2] = 0xB0B0u;
        skeleton->boneNameHashes = table;
        pose.Init();
        pose.SetSkeleton(skeleton);
        // Model positions: bone 1 maps to probe (2 - 0.5, -1 + 0.75, 3 + 1) = (1.5, -0.25, 4).
        pose.translations[1] = {0.75f, 0.5f, 1.0f, 0.0f};
        // Bone 2 maps to probe (2 - 2, -1 - 3, 3 - 2) = (0, -4, 1).
        pose.translations[2] = {-3.0f, 2.0f, -2.0f, 0.0f};
    }
    TrianglePacket& Packet(size_t k)
    {
        while (packets.size() <= k)
        {
            TrianglePacket p;
            std::memset(&p, 0, sizeof p);
            packets.push_back(p);
        }
        return packets[k];
    }
    // A flat triangle at probe height h around (x, z), facing up unless `down`.
    void Flat(size_t k, int lane, float x, float z, float h, bool down = false, uint32_t mask = 0xFFFFFFFFu)
    {
        TrianglePacket& p = Packet(k);
        const float bz = down ? 0.0f : 4.0f, cz = down ? 4.0f : 0.0f;
        const float bx = down ? 4.0f : 0.0f, cx = down ? 0.0f : 4.0f;
        p.ax[lane] = x - 1.0f, p.ay[lane] = h, p.az[lane] = z - 1.0f;
        p.bx[lane] = x - 1.0f + bx, p.by[lane] = h, p.bz[lane] = z - 1.0f + bz;
        p.cx[lane] = x - 1.0f + cx, p.cy[lane] = h, p.cz[lane] = z - 1.0f + cz;
        p.mask[lane] = mask;
    }
    void Probe(uint32_t items, int32_t count = -1)
    {
        RunSurfaceProbe(pose, *skeleton, packets.data(), count < 0 ? int32_t(packets.size()) : count, hashes,
                        items, ProbeSpace(), offsets);
    }
};

// A lift l up probe y comes back as l along model x (and l r3.y in the meaningless w lane).
void ExpectLift(const Vector4& o, float lift, const std::string& what)
{
    EXPECT_NEAR(o.x, lift, 2e-6f) << what;
    EXPECT_NEAR(o.y, 0.0f, 1e-6f) << what;
    EXPECT_NEAR(o.z, 0.0f, 1e-6f) << what;
    EXPECT_NEAR(o.w, -lift, 2e-6f) << what;
}

TEST(SurfaceProbeTest, CrossingsByTheTable)
{
    // Bone 1 is at probe height -0.25; the segment runs from 0 down to -0.25.
    struct Case
    {
        const char* what;
        void (*build)(Fixture&);
        float lift;
    };
    const Case cases[] = {
        {"0.1 below the top", [](Fixture& f) { f.Flat(0, 0, 1.5f, 4.0f, -0.1f); }, 0.15f},
        {"wound the other way", [](Fixture& f) { f.Flat(0, 0, 1.5f, 4.0f, -0.1f, true); }, 0.0f},
        {"at the position", [](Fixture& f) { f.Flat(0, 1, 1.5f, 4.0f, -0.25f); }, 0.0f},
        {"0.26 above the position", [](Fixture& f) { f.Flat(0, 2, 1.5f, 4.0f, 0.01f); }, 0.0f},
        {"beside the segment", [](Fixture& f) { f.Flat(0, 0, 7.5f, 4.0f, -0.1f); }, 0.0f},
        {"nearer in a later packet",
         [](Fixture& f)
         {
             f.Flat(0, 2, 1.5f, 4.0f, -0.2f);
             f.Flat(1, 0, 1.5f, 4.0f, -0.05f);
         },
         0.2f},
        {"nearer in a lower lane",
         [](Fixture& f)
         {
             f.Flat(0, 3, 1.5f, 4.0f, -0.2f);
             f.Flat(0, 1, 1.5f, 4.0f, -0.15f);
         },
         0.1f},
        {"a nearer one masked out",
         [](Fixture& f)
         {
             f.Flat(0, 0, 1.5f, 4.0f, -0.2f);
             f.Flat(0, 1, 1.5f, 4.0f, -0.05f, false, 0u);
         },
         0.05f},
        {"a down-facing nearer one",
         [](Fixture& f)
         {
             f.Flat(0, 0, 1.5f, 4.0f, -0.2f);
             f.Flat(1, 3, 1.5f, 4.0f, -0.05f, true);
         },
         0.05f},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        c.build(f);
        f.Probe(1);
        ExpectLift(f.offsets[0], c.lift, c.what);
        ExpectLift(f.offsets[1], 0.0f, c.what); // not an item
    }
}

TEST(SurfaceProbeTest, AHitAtTheBaseReplacesAnEarlierOffsetWhileAMissTurnsItAgain)
{
    // Start from an offset of an earlier probe and tell a zero-lift hit from a miss by it.
    const Vector4 earlier{0.5f, 0.25f, -1.0f, 0.0f};
    // Turned once more: (o . r0, o . r1, o . r2, o . r3).
    const Vector4 turned{0.25f, -0.5f, -1.0f, 1.0f - 0.25f - 3.0f};
    for (bool hit : {true, false})
    {
        Fixture f;
        f.Flat(0, 0, 1.5f, 4.0f, hit ? -0.25f : 0.01f);
        f.offsets[0] = earlier;
        f.Probe(1);
        const Vector4 e = hit ? Vector4{} : turned;
        EXPECT_NEAR(f.offsets[0].x, e.x, 1e-6f) << hit;
        EXPECT_NEAR(f.offsets[0].y, e.y, 1e-6f) << hit;
        EXPECT_NEAR(f.offsets[0].z, e.z, 1e-6f) << hit;
        EXPECT_NEAR(f.offsets[0].w, e.w, 1e-6f) << hit;
    }
}

TEST(SurfaceProbeTest, EachItemProbesAtItsOwnBoneAndNoPacketsLeavesZero)
{
    Fixture f;
    f.Flat(0, 0, 1.5f, 4.0f, -0.1f); // under bone 1 only
    f.Flat(0, 2, 0.0f, 1.0f, -3.8f); // under bone 2 only, lift 0.2
    f.Probe(2);
    ExpectLift(f.offsets[0], 0.15f, "item 0");
    ExpectLift(f.offsets[1], 0.2f, "item 1");
    ExpectLift(f.offsets[2], 0.0f, "past the items");

    Fixture none;
    none.Flat(0, 0, 1.5f, 4.0f, -0.1f);
    none.Probe(2, 0);
    ExpectLift(none.offsets[0], 0.0f, "no packets");
    RunSurfaceProbe(none.pose, *none.skeleton, none.packets.data(), -3, none.hashes, 2, ProbeSpace(),
                    none.offsets);
    ExpectLift(none.offsets[0], 0.0f, "negative count");
    // A second probe finding nothing turns a zero offset into zero again.
    ExpectLift(none.offsets[1], 0.0f, "second item");
}

TEST(SurfaceProbeTest, AnItemWhoseHashNamesNoBoneIsLeftAlone)
{
    Fixture f;
    f.Flat(0, 0, 1.5f, 4.0f, -0.1f);
    const Vector4 kept{7.0f, 8.0f, 9.0f, 10.0f};
    f.offsets[1] = kept;
    const uint32_t hashes[2] = {0xA11CEu, 0xDEADu};
    RunSurfaceProbe(f.pose, *f.skeleton, f.packets.data(), 1, hashes, 2, ProbeSpace(), f.offsets);
    ExpectLift(f.offsets[0], 0.15f, "named");
    EXPECT_EQ(std::memcmp(&f.offsets[1], &kept, sizeof kept), 0);
}
TEST(SurfaceProbeTest, ACountOverTheLimitProbesOnlyTheFirstTwoItems)
{
    Fixture f;
    f.Flat(0, 0, 1.5f, 4.0f, -0.1f);
    f.Flat(0, 2, 0.0f, 1.0f, -3.8f);
    // The third hash names bone 1 as well: a probe run over the limit would write it.
    const uint32_t hashes[3] = {0xA11CEu, 0xB0B0u, 0xA11CEu};
    const Vector4 kept{7.0f, 8.0f, 9.0f, 10.0f};
    f.offsets[2] = kept;
    RunSurfaceProbe(f.pose, *f.skeleton, f.packets.data(), 1, hashes, 3, ProbeSpace(), f.offsets);
    ExpectLift(f.offsets[0], 0.15f, "item 0");
    ExpectLift(f.offsets[1], 0.2f, "item 1");
    EXPECT_EQ(std::memcmp(&f.offsets[2], &kept, sizeof kept), 0) << "past the limit";
}
} // namespace surface_probe_test
