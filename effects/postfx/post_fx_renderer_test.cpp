/*
 * Exercises the post-effects renderer, the full-screen vertex writers and the composite draw on a
 * software graphics device that logs its calls, checking both object state and that log. The tint
 * blend passes through three steps: a launch locks a volume and queues a job, the test drains the
 * queue, and a finish waits for the job and unlocks the volume. Rendering finishes a pending blend
 * first, then binds the output and draws the composite. The fixtures build on one another, so the
 * composite tests inherit the cubes, the job queue and the render targets. Mark sets the point
 * from which Count and Since look at the log, so a call counts only if it comes after the latest
 * Mark.
 */
#include "effects/postfx/post_fx_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/jobs/job_queue_test_support.h"
#include "core/memory/default_allocator.h"
#include "effects/effect_run_totals.h"
#include "effects/postfx/full_screen_pass.h"
#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"
#include "render/device/dynamic_vertex_ring.h"
#include "render/device/embedded_programs.h"
#include "render/device/primitive_types.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "render/device/vertex_descriptor.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace post_fx_renderer_tests
{
// Reads each row as four consecutive floats starting at x, so it relies on the vector's components
// lying side by side. The comparison is exact because these entries are set, not computed.
void ExpectIdentity(const Matrix44& m)
{
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((&m.rows[r].x)[c], expected[r][c]) << r << " " << c;
}

TEST(PostFxRendererConstruct, EverythingZeroButTheDepthOfFieldDefaultsAndTheBatch)
{
    // Storage that happens to be zero would let a forgotten field pass unnoticed. Giving the
    // fields other values first means one that Construct skips keeps its dirty value and fails its
    // check.
    PostFxRenderer r;
    // Dirty every block the way a frame would, then construct again.
    r.enabled = 1;
    r.flags = 31;
    r.currentTint = 3;
    r.tintSourceCount = 7;
    r.tintJobPending = 1;
    r.bloomParameters.values[4] = 2.0f;
    r.lens.fisheye = {5, 6, 7, 8};
    r.tintJob.declaration.affinityMask = 1;
    r.tintJob.declaration.priority = 3;
    r.lastComposite.contrast = 4.0f;
    r.lastComposite.colourCube = 1;
    r.composites = 5;
    KoRaster raster;
    SamplerState sampler{};
    ColourCubeHeader cube{};
    CoreAllocator* allocator = ko::core::GetDefaultAllocator();
    // The loop variable is a reference to the pointer, so the member array itself is overwritten.
    // These pointers lead to locals of this test and are borrowed: Construct drops them without
    // releasing what they point to.
    for (KoRaster*& v : r.tintVolumes)
        v = &raster;
    r.tintSampler = &sampler;
    for (uint32_t i = 0; i < kTintSources; ++i)
    {
        r.tintSources[i] = &cube;
        r.tintWeights[i] = 0.5f;
    }
    r.resourceAllocator = allocator;
    r.pagePostFx = 1;
    r.hazePhase = 0.75f;
    for (Vector4& row : r.motionBlurRows)
        row = {1, 2, 3, 4};
    r.Construct();
    EXPECT_EQ(r.resourceAllocator, nullptr);
    EXPECT_EQ(r.tintSampler, nullptr);
    for (uint32_t i = 0; i < kTintSources; ++i)
    {
        EXPECT_EQ(r.tintSources[i], nullptr) << i;
        EXPECT_EQ(r.tintWeights[i], 0.0f) << i;
    }
    EXPECT_EQ(r.pagePostFx, 0);
    EXPECT_EQ(r.hazePhase, 0.0f);
    for (const Vector4& row : r.motionBlurRows)
        EXPECT_EQ(row.w, 0.0f);
    // The neutral contrast is 1, not 0, so this check and the aperture, distance and job checks
    // below would catch a Construct that merely zeroed the whole object.
    EXPECT_EQ(r.lastComposite.contrast, 1.0f);
    EXPECT_EQ(r.lastComposite.colourCube, 0);
    EXPECT_EQ(r.composites, 0u);
    EXPECT_EQ(r.enabled, 0u);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(r.currentTint, 0u);
    EXPECT_EQ(r.tintSourceCount, 0u);
    EXPECT_EQ(r.tintJobPending, 0);
    for (float v : r.bloomParameters.values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(r.lens.fisheye.x, 0.0f);
    EXPECT_EQ(r.lens.fisheye.y, 0.0f);
    EXPECT_EQ(r.depthOfField.focusDistance, 0.0f);
    EXPECT_EQ(r.depthOfField.aperture, 10000.0f);
    EXPECT_EQ(r.depthOfField.further, 100.0f);
    ExpectIdentity(r.depthOfField.projection);
    // The values dirtied above were 3 and 1, so reading 128 and 63 here shows that Construct
    // writes the job's defaults again and does not leave a changed declaration alone.
    EXPECT_EQ(r.tintJob.declaration.priority, 128u);
    EXPECT_EQ(r.tintJob.declaration.affinityMask, 63u);
    for (KoRaster* v : r.tintVolumes)
        EXPECT_EQ(v, nullptr);
}

// Colour cubes in low memory (their texel word is a 32-bit address) and a job manager the test
// drains itself.
class PostFxRendererTest : public DeviceTest
{
protected:
    // Sixteen bytes are kept for the header, then three bytes for each of the 16 * 16 * 16 texels:
    // 16 + 12288 = 12304. The same number is needed again to release the memory.
    static constexpr uint32_t kCubeBytes = 16 + 3 * 16 * 16 * 16;

    void SetUp() override
    {
        DeviceTest::SetUp();
        BuildPresetStateBlocks();
        ASSERT_TRUE(jobs.Start());
        ASSERT_TRUE(r.Initialise(allocator));
        r.jobs = &jobs.manager;
        for (uint32_t i = 0; i < kTintSources; ++i)
        {
            // The fixture owns this memory and the renderer only borrows it through its source
            // pointers. It therefore has to stay allocated until no blend job can read it.
            cubes[i] = static_cast<uint8_t*>(platform::AllocateLow(kCubeBytes));
            ASSERT_NE(cubes[i], nullptr);
            auto* header = reinterpret_cast<ColourCubeHeader*>(cubes[i]);
            header->edge = 16;
            // The texels start 16 bytes in, which keeps them on a 16-byte boundary. A source that
            // is off that boundary is not handed to the job.
            header->texels = cubes[i] + 16;
            // Each cube is filled with one byte value of its own: 11 for cube 0, 21 for cube 1, up
            // to 71 for cube 6. A blended texel can thus be worked out by hand from the weights.
            std::memset(cubes[i] + 16, int(10 * (i + 1) + 1), kCubeBytes - 16);
            r.tintSources[i] = header;
            // Only source 0 has weight, so with no further setup the blend gives back cube 0,
            // apart from the rounding at the end.
            r.tintWeights[i] = i == 0 ? 1.0f : 0.0f;
        }
        r.flags = kPostFxTintBlend;
        r.tintSourceCount = kTintSources;
        // Comes last, so that the calls made while setting up are not counted in the tests' own
        // checks.
        Mark();
    }
    void TearDown() override
    {
        jobs.Drain(); // no blend job outlives the volumes
        // Release comes after the drain because it finishes a blend that is still pending, and
        // before Stop because that wait concerns a job of this queue. The cubes go after both,
        // since the job reads from them.
        r.Release();
        jobs.Stop();
        for (uint8_t* c : cubes)
            platform::Release(c, kCubeBytes);
        // The set of failing calls is global to the device. Clearing it here keeps a failure that
        // one test switched on, perhaps before leaving early on an ASSERT, from reaching the next
        // test.
        platform::GetSoftwareGraphicsConfig().failingCalls.clear();
        DeviceTest::TearDown();
    }
    // The renderer's source pointers lead to these same headers, so a test that changes an edge or
    // a texel address here changes what the next launch sees, with no need to set the source
    // again.
    ColourCubeHeader* Header(uint32_t i) { return reinterpret_cast<ColourCubeHeader*>(cubes[i]); }
    // The first texel of the current volume, read back after the blend.
    void ExpectFirstTexel(const uint8_t (&expected)[4])
    {
        // The volume stays locked while its blend is pending, so this may only be called after
        // FinishTintBlend.
        LockedLevel locked{};
        ASSERT_TRUE(r.CurrentTintVolume()->Lock(1, 0, 0, &locked));
        EXPECT_EQ(std::memcmp(locked.data, expected, 4), 0)
            << int(locked.data[0]) << " " << int(locked.data[1]) << " " << int(locked.data[2]) << " "
            << int(locked.data[3]);
        r.CurrentTintVolume()->Unlock(locked);
    }

    CoreAllocator* allocator = ko::core::GetDefaultAllocator();
    TestJobQueue jobs;
    PostFxRenderer r;
    uint8_t* cubes[kTintSources] = {};
};

TEST_F(PostFxRendererTest, InitialiseMakesTheVolumesTheSamplerTheJobAndTheDefaults)
{
    EXPECT_EQ(r.enabled, 1u);
    EXPECT_EQ(r.resourceAllocator, allocator);
    for (KoRaster* v : r.tintVolumes)
    {
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(bool(v->texture));
        EXPECT_EQ(v->type, kRasterVolume);
        EXPECT_EQ(v->width, 16);
        EXPECT_EQ(v->height, 16);
        EXPECT_EQ(v->depth, 16);
        EXPECT_EQ(v->format, 21u);
        EXPECT_EQ(v->levels, 1);
        EXPECT_EQ(v->pool, 1u) << "managed";
    }
    // Comparing the first and last slot guards against one volume being shared, which would make
    // the blend overwrite the volume still in use.
    EXPECT_NE(r.tintVolumes[0], r.tintVolumes[4]);
    ASSERT_NE(r.tintSampler, nullptr);
    const SamplerState& s = *r.tintSampler;
    // The order of these numbers is the order in which the fields are gathered in the next array,
    // not necessarily the order in the structure.
    const uint32_t sampler[10] = {3, 3, 3, 2, 2, 1, 0, 1, 0, 0};
    const uint32_t got[10] = {s.addressU,    s.addressV,      s.addressW,   s.magFilter,    s.minFilter,
                              s.mipFilter,   s.maxMipLevel,   s.maxAnisotropy, s.mipLodBias, s.borderColour};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], sampler[i]) << i;
    EXPECT_STREQ(r.tintJob.declaration.name, "TintBlend");
    EXPECT_EQ(r.tintJob.declaration.entry, &TintBlendJob);
    EXPECT_EQ(r.tintJob.declaration.affinityMask, 63u);
    EXPECT_EQ(r.tintJob.declaration.priority, 128u);

    // The twenty floats are five vectors read in one run from vignette[0]. Indices 17 and 18 are
    // the y and z of the fifth vector, so the defaults are zero vignette rows and a fisheye of (0,
    // 1, 2, 0). The run depends on fisheye following the vignette rows without a gap.
    const float lens[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((&r.lens.vignette[0].x)[i], lens[i]) << i;
    EXPECT_EQ(r.heatHaze.values[0], 10000.0f);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(r.heatHaze.values[i], 0.0f) << i;
    EXPECT_EQ(r.depthTerms.focusDistance, 10000.0f);
    EXPECT_EQ(r.depthTerms.aperture, 0.0f);
    EXPECT_EQ(r.depthTerms.focalLengthMm, 0.0f);
    ExpectIdentity(r.depthTerms.projection);
    EXPECT_EQ(r.depthTerms.constant.x, 0.0f);
    EXPECT_EQ(r.depthOfField.aperture, 10000.0f);

    // A second initialisation over a frame's values keeps the volumes and sets the defaults again.
    KoRaster* first = r.tintVolumes[2];
    r.heatHaze.values[3] = 5.0f;
    r.heatHaze.depthCoefficients = {1, 2, 3, 4};
    r.lens.vignette[1] = {1, 2, 3, 4};
    r.bloomParameters.values[8] = 0.5f;
    r.depthTerms.aperture = 2.0f;
    r.motionBlur.rows[2] = {1, 1, 1, 1};
    // The default mode is 1, so 0 is the value that shows whether the second initialisation writes
    // it back.
    r.motionBlur.mode = 0;
    r.motionBlurRows[2] = {1, 1, 1, 1};
    // Initialise may be called on a live object. It resets the parameters, but a slot that already
    // holds a volume keeps that same volume, so the pointer saved above must still match.
    ASSERT_TRUE(r.Initialise(allocator));
    EXPECT_EQ(r.tintVolumes[2], first);
    EXPECT_EQ(r.heatHaze.values[3], 0.0f);
    EXPECT_EQ(r.heatHaze.values[0], 10000.0f);
    EXPECT_EQ(r.heatHaze.depthCoefficients.w, 0.0f);
    EXPECT_EQ(r.lens.vignette[1].y, 0.0f);
    EXPECT_EQ(r.lens.fisheye.z, 2.0f);
    EXPECT_EQ(r.bloomParameters.values[8], 0.0f);
    EXPECT_EQ(r.depthTerms.aperture, 0.0f);
    EXPECT_EQ(r.motionBlur.rows[2].x, 0.0f);
    EXPECT_EQ(r.motionBlur.mode, 1u);
    EXPECT_EQ(r.motionBlurRows[2].x, 0.0f);
}

TEST_F(PostFxRendererTest, AVolumeTheDeviceRefusesLeavesTheObjectDisabled)
{
    PostFxRenderer other;
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreateTexture");
    EXPECT_FALSE(other.Initialise(nullptr));
    EXPECT_EQ(other.enabled, 0u);
    // The flag, the count and source 0 are all in order here, which leaves the cleared enabled
    // field as the reason why nothing is launched. This object also has no job manager set by the
    // test.
    other.flags = kPostFxTintBlend;
    other.tintSourceCount = 7;
    other.tintSources[0] = Header(0);
    other.StartTintBlend();
    EXPECT_EQ(other.tintJobPending, 0);
    // Release has to cope with an object whose Initialise failed part of the way.
    other.Release();
}

TEST_F(PostFxRendererTest, FiveLaunchesWriteTheVolumesInTurnEachByOneJob)
{
    // The launch moves on from the current index before writing, and the index starts at 0. The
    // first launch therefore writes volume 1, and the fifth wraps round to 0, which the texel
    // check after the loop reads.
    const uint32_t order[] = {1, 2, 3, 4, 0};
    for (uint32_t expected : order)
    {
        r.StartTintBlend();
        EXPECT_EQ(r.currentTint, expected);
        EXPECT_EQ(r.tintJobPending, 1);
        const TintBlendParameters& p = r.tintParameters;
        EXPECT_EQ(p.edge, 16u);
        EXPECT_EQ(p.count, 7u);
        // The job writes straight into the locked memory, so the lock has to last from the launch
        // until FinishTintBlend.
        EXPECT_EQ(p.destination, r.tintLock.data);
        EXPECT_EQ(r.tintLock.raster, r.tintVolumes[expected]);
        EXPECT_EQ(p.rowPitch, r.tintLock.rowPitch);
        EXPECT_EQ(p.slicePitch, r.tintLock.slicePitch);
        // A row is 16 texels of 4 bytes, 64 bytes, and a slice is 16 such rows. The device may pad
        // both, so the test sets only a lower bound.
        EXPECT_GE(p.rowPitch, 64u);
        EXPECT_GE(p.slicePitch, 16 * p.rowPitch);
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(p.sources[i], cubes[i] + 16) << i;
        // The job is given the address of the renderer's own parameter block. The block, and the
        // renderer holding it, must therefore stay in place until the job has been waited for.
        EXPECT_EQ(r.tintJob.GetUserData(), &r.tintParameters);
        EXPECT_EQ(r.tintJob.GetUserDataSize(), uint32_t(sizeof(TintBlendParameters)));
        EXPECT_EQ(jobs.Drain(), 1u);
        r.FinishTintBlend();
        EXPECT_EQ(r.tintJobPending, 0);
    }
    // Source 0 at full weight: its odd byte 11 comes out as 12, alpha 255.
    ExpectFirstTexel({12, 12, 12, 255});
}

TEST_F(PostFxRendererTest, ShortCountsLeaveTheLaterEntriesEmptyAndBlendInOrder)
{
    r.tintSourceCount = 2;
    r.tintWeights[0] = 0.5f;
    r.tintWeights[1] = 0.5f;
    r.tintWeights[2] = 0.7f; // past the count: not handed over
    r.StartTintBlend();
    const TintBlendParameters& p = r.tintParameters;
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(p.weights[1], 0.5f);
    // These entries held live pointers, and entry 2 a weight, in the renderer's source arrays. The
    // launch has to blank what lies past the count instead of copying the arrays whole.
    for (uint32_t i = 2; i < 7; ++i)
    {
        EXPECT_EQ(p.sources[i], nullptr) << i;
        EXPECT_EQ(p.weights[i], 0.0f) << i;
    }
    EXPECT_EQ(jobs.Drain(), 1u);
    // The halfway case goes to the even neighbour. That is why 16.5 ends at 16 here, while byte 11
    // at full weight gives 11.5 and ends at 12 in the test before.
    r.FinishTintBlend();
    // Bytes 11 and 21 at half weight each: 16 / 256 + 1/512, times 256, is 16.5, which rounds to 16.
    ExpectFirstTexel({16, 16, 16, 255});
}

TEST_F(PostFxRendererTest, NothingIsLaunchedWithoutTheObjectTheBitTheCountOrSourceZero)
{
    const auto expectNoLaunch = [this](const char* why)
    {
        // An unchanged index shows that the conditions are checked before the launch moves on to
        // another volume, so a refused launch leaves the volume of the last blend current.
        const uint32_t current = r.currentTint;
        r.StartTintBlend();
        EXPECT_EQ(r.tintJobPending, 0) << why;
        EXPECT_EQ(r.currentTint, current) << why;
        EXPECT_EQ(jobs.Drain(), 0u) << why;
        // There is no Mark between the cases, so this counts locks since SetUp: one stray lock in
        // an early case would fail the later ones too.
        EXPECT_EQ(Count("LockBox"), 0u) << why;
    };
    r.enabled = 0;
    expectNoLaunch("not enabled");
    // Each condition is put right before the next is broken, so a case up to this point fails for
    // its own reason only. The last two both leave source 0 unusable and need no repair between
    // them.
    r.enabled = 1;
    r.flags = kPostFxBloom | kPostFxDepthOfField;
    expectNoLaunch("bit 3 clear");
    r.flags = kPostFxTintBlend;
    r.tintSourceCount = 0;
    expectNoLaunch("no sources");
    r.tintSourceCount = 7;
    Header(0)->edge = 8;
    expectNoLaunch("source 0 of another edge");
    Header(0)->edge = 16;
    Header(0)->texels.SetRaw(0);
    expectNoLaunch("source 0 without texels");
    r.tintSources[0] = nullptr;
    expectNoLaunch("no source 0");
}

TEST_F(PostFxRendererTest, ACubeTheJobCannotReadStandsInAsSourceZero)
{
    // An edge of 32 would mean 3 * 32768 = 98304 bytes, while this cube holds 12288.
    Header(2)->edge = 32;     // the job would read past its texels
    Header(5)->texels.SetRaw(0); // not loaded
    Header(6)->texels = cubes[6] + 17; // off the 16 bytes the job loads at a time
    r.StartTintBlend();
    ASSERT_EQ(r.tintJobPending, 1);
    EXPECT_EQ(r.tintParameters.sources[2], cubes[0] + 16);
    EXPECT_EQ(r.tintParameters.sources[5], cubes[0] + 16);
    EXPECT_EQ(r.tintParameters.sources[6], cubes[0] + 16);
    EXPECT_EQ(r.tintParameters.sources[3], cubes[3] + 16);
    // The blend is left unfinished on purpose for the teardown, whose Release waits for it and
    // unlocks the volume.
    EXPECT_EQ(jobs.Drain(), 1u);
}

TEST_F(PostFxRendererTest, AFailedLockLaunchesNothingAndKeepsTheLastVolumeBound)
{
    r.StartTintBlend();
    EXPECT_EQ(jobs.Drain(), 1u);
    r.FinishTintBlend();
    ASSERT_EQ(r.currentTint, 1u);

    platform::GetSoftwareGraphicsConfig().failingCalls.insert("LockBox");
    r.StartTintBlend();
    // The index may only move once the lock has succeeded. Moving it earlier would make volume 2
    // current although nothing had been written to it.
    EXPECT_EQ(r.currentTint, 1u);
    EXPECT_EQ(r.tintJobPending, 0);
    EXPECT_EQ(jobs.Drain(), 0u);
    platform::GetSoftwareGraphicsConfig().failingCalls.erase("LockBox");

    // The next frame writes the next volume as usual.
    r.StartTintBlend();
    EXPECT_EQ(r.currentTint, 2u);
    EXPECT_EQ(jobs.Drain(), 1u);
    r.FinishTintBlend();
}

TEST_F(PostFxRendererTest, ALaunchWhileOneIsPendingFinishesTheFirst)
{
    r.StartTintBlend();
    // Running the job now means that the wait inside the second launch finds it done.
    EXPECT_EQ(jobs.Drain(), 1u);
    r.StartTintBlend(); // the first is waited for and its volume unlocked
    EXPECT_EQ(r.currentTint, 2u);
    EXPECT_EQ(jobs.Drain(), 1u);
    r.FinishTintBlend();
    LockedLevel locked{};
    ASSERT_TRUE(r.tintVolumes[1]->Lock(1, 0, 0, &locked)) << "volume 1 was unlocked";
    r.tintVolumes[1]->Unlock(locked);
}

// Static storage: the surface sets hold 32-bit addresses of the set's target records.
RenderTargetSet g_scene;
RenderTargetSet g_bloom;
RenderTargetSet g_output;

class PostFxRenderTest : public PostFxRendererTest
{
protected:
    void SetUp() override
    {
        PostFxRendererTest::SetUp();
        // The three sets differ in size, so a value derived from the wrong one shows up: the half
        // texel checked later is 0.5 / 640 by 0.5 / 360 and can come only from the scene.
        ASSERT_TRUE(g_scene.Create(Colour(640, 360)));
        ASSERT_TRUE(g_bloom.Create(Colour(160, 90)));
        ASSERT_TRUE(g_output.Create(Colour(1280, 720)));
        targets.bloomTarget = &g_bloom;
        // Set after the base SetUp has initialised the renderer, so it steers the inputs that
        // Render picks for each frame. The variant of the composite programs is chosen when they
        // are created, and a test that wants another one has to create them again.
        gGpuCapabilities.depthTextureFormat = 0x5A574152; // a readable depth format
        Mark();
    }
    void TearDown() override
    {
        // The sets are globals and outlive the test, so their surfaces must go back before the
        // base teardown looks for device objects left behind. The record of the bound set is
        // dropped as well, since it would otherwise name a released one.
        g_output.Release();
        g_bloom.Release();
        g_scene.Release();
        ForgetBoundRenderTargetSet();
        PostFxRendererTest::TearDown();
    }
    static RenderTargetSetDescription Colour(uint32_t w, uint32_t h)
    {
        RenderTargetSetDescription d{};
        d.width = w;
        d.height = h;
        d.levels = 1;
        d.layout = kTargetFlat;
        d.colour[0] = {1, 1, 21};
        return d;
    }
    void Render(const KoRaster* override = nullptr, bool motionBlur = true)
    {
        // The numbers differ from each other so that swapped arguments would be noticed: 0.25 and
        // 0.75 are the smallest and largest motion blur, 0.2 the brightness and 1.3 the contrast.
        r.Render(targets, &g_scene, &g_output, 3, 4, motionBlur, 0.25f, 0.75f, 0.2f, 1.3f, 0.6f, override,
                 nullptr);
    }
    PostFxTargetSet targets;
};

TEST_F(PostFxRenderTest, RenderFinishesTheBlendAppliesTheStatesClearsBloomAndComposites)
{
    r.flags = kPostFxTintBlend | kPostFxVignette;
    r.StartTintBlend();
    ASSERT_EQ(jobs.Drain(), 1u);
    // Another user holds the rasterizer state: it is left alone.
    GetGraphicsStateCache().rasterizerLocked = 1;
    // Placed after the launch so that its lock is not counted. The zero LockBox calls expected
    // below then mean that Render finishes a blend but never starts one.
    Mark();
    Render();
    EXPECT_EQ(r.tintJobPending, 0);
    EXPECT_EQ(Count("LockBox"), 0u);
    // The default depth-stencil state went first; the composite then applied its own.
    EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, r.compositeDepthStencil);
    EXPECT_EQ(GetGraphicsStateCache().currentRasterizer, nullptr);
    // Bloom off: its target is cleared to (0, 0, 0, 1) before the output is bound without sRGB writes.
    EXPECT_EQ(Since({"Clear"}), Calls{"Clear 0 1 0xFF000000 1 0"});
    EXPECT_EQ(Device().renderTargets[0], g_output.targets[0][0].surface.Get());
    const Calls srgb = Since({"SetRenderState"});
    ASSERT_FALSE(srgb.empty());
    // The list holds the render state changes since Mark in whatever number they came, so this
    // looks for the one that turns sRGB writes off and says nothing of its position.
    EXPECT_NE(std::find(srgb.begin(), srgb.end(), "SetRenderState 194 0"), srgb.end());

    const PostFxCompositeInputs& c = r.lastComposite;
    EXPECT_EQ(r.composites, 1u);
    EXPECT_EQ(c.source, g_scene.Texture(0));
    EXPECT_EQ(c.output, &g_output);
    EXPECT_EQ(c.halfTexel.x, 0.5f / 640.0f);
    EXPECT_EQ(c.halfTexel.y, 0.5f / 360.0f);
    EXPECT_EQ(c.brightness, 0.2f);
    EXPECT_EQ(c.contrast, 1.3f);
    EXPECT_EQ(c.colourCube, 1);
    EXPECT_EQ(c.vignette, 1);
    EXPECT_EQ(c.depthOfField, 0);
    EXPECT_EQ(c.fisheye, 0);
    // Motion blur has no bit among the flags: it follows the argument given to Render, which is
    // true by default in this fixture.
    EXPECT_EQ(c.motionBlur, 1);
    EXPECT_EQ(c.motionBlurMin, 0.25f);
    EXPECT_EQ(c.motionBlurMax, 0.75f);
    EXPECT_EQ(c.tintVolume, r.tintVolumes[1]);
    EXPECT_EQ(c.tintSampler, r.tintSampler);
    // The volume is unlocked: the composite can bind it.
    LockedLevel locked{};
    ASSERT_TRUE(r.tintVolumes[1]->Lock(1, 0, 0, &locked));
    r.tintVolumes[1]->Unlock(locked);
}

TEST_F(PostFxRenderTest, TheCompositeInputsFollowTheFlagsTheDepthFormatAndTheOverride)
{
    KoRaster still{};
    // The flag value 29 is 31 without 2, the bloom bit, which is why that row expects the clear
    // while the override row above it does not.
    const struct
    {
        uint32_t flags;
        bool readableDepth;
        bool override;
        uint8_t dof, vignette, cube, fisheye, motion;
        bool bloomCleared;
    } cases[] = {
        {31, true, false, 1, 1, 1, 1, 1, false},
        {31, false, false, 0, 1, 1, 1, 1, false}, // no depth format: no depth-of-field permutation
        {kPostFxDepthOfField | kPostFxFisheye, true, false, 1, 0, 0, 1, 1, true},
        {31, true, true, 0, 0, 0, 0, 0, false},   // the override turns everything off but bloom
        {29, true, true, 0, 0, 0, 0, 0, true},
    };
    for (const auto& k : cases)
    {
        r.flags = k.flags;
        gGpuCapabilities.depthTextureFormat = k.readableDepth ? 0x5A574152 : 0;
        // A new mark for each case keeps the Clear count to the single Render that follows.
        Mark();
        Render(k.override ? &still : nullptr);
        const PostFxCompositeInputs& c = r.lastComposite;
        const std::string at = std::to_string(k.flags) + (k.readableDepth ? " depth" : "") +
                               (k.override ? " override" : "");
        EXPECT_EQ(c.source, k.override ? &still : g_scene.Texture(0)) << at;
        // With an override the picture is to pass through unchanged, so brightness and contrast
        // take their neutral values 0 and 1 in place of the 0.2 and 1.3 passed in.
        EXPECT_EQ(c.brightness, k.override ? 0.0f : 0.2f) << at;
        EXPECT_EQ(c.contrast, k.override ? 1.0f : 1.3f) << at;
        EXPECT_EQ(c.depthOfField, k.dof) << at;
        EXPECT_EQ(c.vignette, k.vignette) << at;
        EXPECT_EQ(c.colourCube, k.cube) << at;
        EXPECT_EQ(c.fisheye, k.fisheye) << at;
        EXPECT_EQ(c.motionBlur, k.motion) << at;
        EXPECT_EQ(Count("Clear"), k.bloomCleared ? 1u : 0u) << at;
    }
}

TEST_F(PostFxRenderTest, NotInitialisedOnlyTheBlendIsFinished)
{
    r.StartTintBlend();
    ASSERT_EQ(jobs.Drain(), 1u);
    r.enabled = 0;
    // Emptying the cached state first makes the later null check meaningful: had Render applied
    // its default depth-stencil state, the pointer would be set.
    GetGraphicsStateCache().currentDepthStencil = nullptr;
    Mark();
    Render();
    // The pending blend is finished even when the renderer is disabled, since otherwise the volume
    // would stay locked and the job would never be waited for.
    EXPECT_EQ(r.tintJobPending, 0);
    EXPECT_EQ(r.composites, 0u);
    EXPECT_EQ(Count("Clear"), 0u);
    EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, nullptr);
    LockedLevel locked{};
    ASSERT_TRUE(r.tintVolumes[1]->Lock(1, 0, 0, &locked));
    r.tintVolumes[1]->Unlock(locked);
}

TEST_F(PostFxRenderTest, ReleaseGivesBackTheVolumesOnceAndFinishesAPendingBlend)
{
    r.StartTintBlend();
    EXPECT_EQ(jobs.Drain(), 1u); // the job has run, but no one has waited for it
    r.Release();
    EXPECT_EQ(r.tintJobPending, 0);
    EXPECT_EQ(r.enabled, 0u);
    for (KoRaster* v : r.tintVolumes)
        EXPECT_EQ(v, nullptr);
    // Release clears the pointers it has dealt with, so calling it again is allowed. The fixture's
    // teardown relies on this, as it calls Release once more.
    r.Release(); // a second release changes nothing
    // The teardown checks that no device object is left behind.
}

class FullScreenPassTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The ring is shared by the whole program. Starting from a fresh one gives the offsets
        // below the same values whichever tests ran before.
        GetDynamicVertexRing() = DynamicVertexRing{};
    }
    static platform::GraphicsBuffer& Ring(uint32_t i) { return *GetDynamicVertexBuffer(i)->buffer; }
};

TEST_F(FullScreenPassTest, TheTriangleIsReservedAtWholeVerticesAndDrawnAsOneStrip)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    // The start has to fall on a whole 20-byte vertex, because the draw names a vertex number and
    // not a byte offset: 47 goes up to 60, and 60 / 20 = 3. Three vertices then take 60 bytes and
    // leave the cursor at 120.
    ring.cursor = 47; // rounds up to 60: vertex 3
    Mark();
    ASSERT_EQ(DrawFullScreenTriangle({0.125f, 0.25f, 0.0f, 0.0f}), kDeviceOk);
    const platform::GraphicsBuffer::LockRecord lock = Ring(0).RecentLock(0);
    EXPECT_EQ(lock.offset, 60u);
    EXPECT_EQ(lock.size, 60u);
    EXPECT_EQ(lock.flags, kLockNoOverwrite);
    EXPECT_FALSE(Ring(0).IsLocked());
    EXPECT_EQ(ring.cursor, 120u);
    EXPECT_EQ(Since({"DrawPrimitive"}), Calls{"DrawPrimitive 5 3 1"});
    // Three vertices of position and texture coordinate form one triangle larger than the screen.
    // From x = -1 to x = 3 u grows by 2, so across the visible part, -1 to 1, it grows by exactly
    // 1. The offset 0.125, 0.25 is added on top: the top left corner (-1, 1) gets just that
    // offset.
    const float expected[15] = {-1, -3, 0, 0.125f, 2.25f, 3, 1, 0, 2.125f, 0.25f, -1, 1, 0, 0.125f, 0.25f};
    float written[15];
    std::memcpy(written, Ring(0).Data() + 60, sizeof(written));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(written[i], expected[i]) << i;
}

TEST_F(FullScreenPassTest, AReservationThatDoesNotFitMovesOnWithADiscard)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    // The reservation works out its primitive count from the type already set in the ring, so the
    // type must be set first: 3 vertices make 1 triangle as a strip.
    ring.primitiveType = kTriangleStrip;
    ring.bufferIndex = 3;
    // Only 50 bytes are left and three vertices need 60, so the reservation cannot stay in this
    // buffer.
    ring.cursor = kDefaultDynamicBufferSize - 50;
    uint8_t* vertices = nullptr;
    ASSERT_TRUE(ReserveFullScreenVertices(3, &vertices));
    EXPECT_EQ(ring.bufferIndex, 0u); // the ring wraps from 3 to 0
    EXPECT_EQ(ring.startVertex, 0u);
    EXPECT_EQ(ring.primitiveCount, 1u);
    EXPECT_EQ(Ring(0).RecentLock(0).offset, 0u);
    // Starting a buffer afresh uses discard, which lets the device hand out new memory while
    // earlier draws still read the old. Appending further on uses no-overwrite, which promises not
    // to touch vertices already handed over.
    EXPECT_EQ(Ring(0).RecentLock(0).flags, kLockDiscard);
    EXPECT_EQ(vertices, Ring(0).Data());
    // A reservation leaves the buffer locked for writing, so each one is followed by its draw
    // before the next is made.
    EXPECT_EQ(DrawReservedVertices(), kDeviceOk);

    // A second reservation follows it with no-overwrite; a list of 6 vertices is 2 triangles.
    ring.primitiveType = kTriangleList;
    ASSERT_TRUE(ReserveFullScreenVertices(6, &vertices));
    EXPECT_EQ(Ring(0).RecentLock(0).offset, 60u);
    EXPECT_EQ(Ring(0).RecentLock(0).flags, kLockNoOverwrite);
    EXPECT_EQ(ring.startVertex, 3u);
    EXPECT_EQ(ring.primitiveCount, 2u);
    EXPECT_EQ(DrawReservedVertices(), kDeviceOk);

    // More than one buffer holds locks nothing.
    EXPECT_FALSE(ReserveFullScreenVertices(kDefaultDynamicBufferSize / 20 + 1, &vertices));
    // Dividing the buffer size by 20 gives the most vertices that fit, so one more is the smallest
    // count that must be refused. The refusal comes before locking, leaving nothing to unlock.
    EXPECT_FALSE(Ring(0).IsLocked());
}

TEST(FullScreenVertices, WritersAdvanceTheCursorByTheirSize)
{
    uint8_t bytes[52] = {};
    uint8_t* cursor = bytes;
    const Vector4 two[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The writers take the cursor by reference and move it on, so calls can follow one another
    // without working out offsets: two vertices of 16 bytes lead to 32, and one of 20 leads to 52.
    WriteVertices16(cursor, two, 2);
    EXPECT_EQ(cursor, bytes + 32);
    // Only x, y and z of the first vector and x and y of the second are stored. The values 99, 98
    // and 97 mark the components that must be left out, as writing one would shift or spoil the
    // expected run.
    WriteVertex20(cursor, {9, 10, 11, 99}, {12, 13, 98, 97});
    EXPECT_EQ(cursor, bytes + 52);
    float got[13];
    std::memcpy(got, bytes, sizeof(got));
    const float expected[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}
} // namespace post_fx_renderer_tests

namespace post_fx_renderer_tests
{
// Adds nothing to its base and only gives the draw tests a name of their own. The composite's
// resources already exist when a test starts, because SetUp initialises the renderer.
class CompositeDrawTest : public PostFxRenderTest
{
};

TEST_F(CompositeDrawTest, AllFiveFlagsAndMotionBlurMakeOneDrawOfTheCubeDepthBlurPermutation)
{
    // With the same five flags, the permutation depends on the blur mode and the depth format:
    // mode 1 with depth takes 11, mode 0 takes 7, and mode 1 without a depth format drops to 9.
    const struct
    {
        uint32_t mode, depthFormat, permutation;
    } cases[] = {{1, 0x5A574152, 11}, {0, 0x5A574152, 7}, {1, 0, 9}};
    // Another layout of the same shape is the device's before each draw.
    PostFxVertexLayout other;
    ASSERT_TRUE(other.Create(allocator));
    for (const auto& k : cases)
    {
        // Makes the device hold a layout that looks the same but is a different object, so the
        // pointer check below passes only if the composite applies its own layout for this draw.
        other.layout->Apply();
        r.flags = 31;
        r.motionBlur.mode = k.mode;
        r.heatHaze.values[7] = 0.3f;
        gGpuCapabilities.depthTextureFormat = k.depthFormat;
        const float phase = r.hazePhase;
        Mark();
        Render();
        const std::string at = "mode " + std::to_string(k.mode);
        EXPECT_EQ(Count("DrawPrimitive"), 1u) << at;
        ASSERT_NE(r.compositePairs[k.permutation].pixel, nullptr) << at;
        EXPECT_EQ(Device().pixelShader, r.compositePairs[k.permutation].pixel->shader.Get()) << at;
        // The phase moves on once per Render, from the value saved before it, and does so in the
        // plain blur mode as well as in the heat-haze mode.
        EXPECT_NEAR(r.hazePhase, AdvanceHazePhase(phase, 0.3f), 1e-6f) << at;
        // Render's blur amounts 0.25 and 0.75 and contrast 1.3 reach the pixel program.
        const float* amounts = Device().pixelConstants[6];
        EXPECT_FLOAT_EQ(amounts[0], 0.5f) << at;
        EXPECT_FLOAT_EQ(amounts[1], 0.25f) << at;
        EXPECT_FLOAT_EQ(amounts[3], -0.25f) << at;
        EXPECT_FLOAT_EQ(Device().pixelConstants[8][0], 1.3f * 0.9375f) << at;
        EXPECT_FLOAT_EQ(Device().pixelConstants[8][2], 1.1111112f) << at;
        if (k.mode == 0) // only the heat-haze programs declare the haze constants
        {
            EXPECT_FLOAT_EQ(Device().vertexConstants[5][3], r.hazePhase) << at;
        }
        // Stages 0 to 5 in order; without a scene depth texture stage 4 is emptied.
        const Calls textures = Since({"SetTexture"});
        std::vector<std::string> stages;
        // The text before the stage number, including the space, is 11 characters long, so the
        // character at index 11 is the stage. This works as long as stages have a single digit.
        for (const std::string& t : textures)
            stages.push_back(t.substr(11, 1));
        EXPECT_EQ(stages, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"})) << at;
        // The log position equals the stage number here only because the check just above expects
        // the stages in order from 0.
        EXPECT_EQ(textures[0], "SetTexture 0 " + Label(g_scene.rasters[0].texture.Get())) << at;
        EXPECT_EQ(textures[3], "SetTexture 3 " + Label(r.CurrentTintVolume()->texture.Get())) << at;
        EXPECT_EQ(textures[5], "SetTexture 5 " + Label(r.noiseTexture->texture.Get())) << at;
        EXPECT_EQ(GetGraphicsStateCache().currentVertexDescriptor, r.compositeLayout.layout) << at;
        // Empties the stages so that the next case does not begin with textures left from this
        // one.
        ResetTextureStages();
    }
    // The layout belongs to this test and not to the renderer, so it has to be given back here,
    // before the teardown looks for device objects left behind.
    other.Release(allocator);
}

// The end-of-run report's marks: a composite with the camera's motion blur marks the blur, and
// the heat haze as well when the blur took the heat-haze programs with a noise scale and depth
// terms that put the haze somewhere; one frame each.
TEST_F(CompositeDrawTest, TheHazeIsMarkedOnlyWhereTheHazeProgramsHaveSomethingToShimmer)
{
    // Both blur and haze depend on the motion blur argument. The haze also needs mode 0, a noise
    // scale other than 0 and depth coefficients that are not all zero: in the second row the first
    // coefficient is 0, yet 0.4 in the second is enough.
    const struct
    {
        bool motionBlur;
        uint32_t mode;
        float noiseScale;
        Vector4 reach;
        bool blurMarked, hazeMarked;
        const char* what;
    } cases[] = {{true, 0, 4.0f, {37.5f, -37.0f, 0, 0}, true, true, "the haze programs with a reach"},
                 {true, 0, 4.0f, {0.0f, 0.4f, 0, 0}, true, true, "a haze of the same strength everywhere"},
                 {true, 0, 4.0f, {}, true, false, "no depth terms: the camera too fast"},
                 {true, 0, 0.0f, {37.5f, -37.0f, 0, 0}, true, false, "no noise scale"},
                 {true, 1, 4.0f, {37.5f, -37.0f, 0, 0}, true, false, "the plain blur"},
                 {false, 0, 4.0f, {37.5f, -37.0f, 0, 0}, false, false, "no motion blur"}};
    EffectRunTotals& totals = GetEffectRunTotals();
    for (const auto& c : cases)
    {
        r.motionBlur.mode = c.mode;
        r.heatHaze.values[2] = c.noiseScale;
        r.heatHaze.depthCoefficients = c.reach;
        totals.EndFrame();
        // The totals run on through the whole program, so the test saves them here and compares
        // differences. EndFrame comes first so that marks left over from earlier work fall into a
        // frame already counted.
        const uint64_t blur = totals.Frames(EffectPass::MotionBlur), haze = totals.Frames(EffectPass::HeatHaze);
        Render(nullptr, c.motionBlur);
        // Rendering twice within one frame has to add 1 and not 2, because the totals count frames
        // in which a pass was used and not the passes themselves.
        Render(nullptr, c.motionBlur);
        totals.EndFrame();
        EXPECT_EQ(totals.Frames(EffectPass::MotionBlur) - blur, c.blurMarked ? 1u : 0u) << c.what;
        EXPECT_EQ(totals.Frames(EffectPass::HeatHaze) - haze, c.hazeMarked ? 1u : 0u) << c.what;
        ResetTextureStages();
    }
}

TEST_F(CompositeDrawTest, TheThreeSamplersAndTheStates)
{
    // address (u, v, w), magnification, minification, mip filter, maximum mip level, anisotropy.
    const struct
    {
        const SamplerState* state;
        uint32_t address, mip;
    } rows[] = {{r.sourceSampler, 4, 0}, {r.effectSampler, 3, 0}, {r.noiseSampler, 1, 2}};
    // The three samplers differ only in address mode and mip filter, which come from the table.
    // The remaining fields share the same expected values.
    for (const auto& k : rows)
    {
        ASSERT_NE(k.state, nullptr);
        EXPECT_EQ(k.state->addressU, k.address);
        EXPECT_EQ(k.state->addressV, k.address);
        EXPECT_EQ(k.state->addressW, k.address);
        EXPECT_EQ(k.state->magFilter, 2u);
        EXPECT_EQ(k.state->minFilter, 2u);
        EXPECT_EQ(k.state->mipFilter, k.mip);
        EXPECT_EQ(k.state->maxMipLevel, 0u);
        EXPECT_EQ(k.state->maxAnisotropy, 1u);
        EXPECT_EQ(k.state->mipLodBias, 0u);
    }
    ASSERT_NE(r.compositeBlend, nullptr);
    EXPECT_EQ(r.compositeBlend->blendingEnabled, 0u);
    EXPECT_EQ(r.compositeBlend->alphaTestEnabled, 0u);
    EXPECT_EQ(r.compositeBlend->writeMasks[0], 15u);
    ASSERT_NE(r.compositeDepthStencil, nullptr);
    // The composite covers the screen with a triangle at depth 0, so it must neither be tested
    // against the depth buffer nor write to it.
    EXPECT_EQ(r.compositeDepthStencil->zEnable, 0u);
    EXPECT_EQ(r.compositeDepthStencil->zWriteEnable, 0u);
    EXPECT_EQ(r.compositeDepthStencil->stencilEnable, 0u);
    // The 20-byte layout: position at 0, one texture coordinate at 12.
    const VertexElement* e = r.compositeLayout.layout->Elements();
    // These offsets have to match what the vertex writer stores: three position floats fill bytes
    // 0 to 11, and two texture coordinates fill bytes 12 to 19.
    EXPECT_EQ(r.compositeLayout.layout->elementCount, 2u);
    EXPECT_EQ(e[0].offset, 0u);
    EXPECT_EQ(e[1].offset, 12u);
}

// A noise texture the device cannot make or open for writing fails the composite's resources and
// leaves no noise texture; the next try, with the device well, makes them.
TEST_F(CompositeDrawTest, ANoiseTextureThatCannotBeMadeOrFilledFailsTheResources)
{
    for (const char* call : {"CreateTexture", "LockRect"})
    {
        // The resources made by SetUp must go first, so that the creation below really calls the
        // device. In the second pass this also runs on a set that failed part of the way, which it
        // has to accept.
        r.ReleaseCompositeResources(allocator);
        platform::GetSoftwareGraphicsConfig().failingCalls.insert(call);
        EXPECT_FALSE(r.CreateCompositeResources(allocator)) << call;
        platform::GetSoftwareGraphicsConfig().failingCalls.erase(call);
        EXPECT_EQ(r.noiseTexture, nullptr) << call;
        // When LockRect fails the texture has already been made, so the failure path must release
        // it as well as clear the pointer.
        EXPECT_FALSE(bool(r.noiseStorage.texture)) << call;
    }
    r.ReleaseCompositeResources(allocator);
    EXPECT_TRUE(r.CreateCompositeResources(allocator));
    ASSERT_NE(r.noiseTexture, nullptr);
    EXPECT_TRUE(bool(r.noiseTexture->texture));
}

TEST_F(CompositeDrawTest, TheNoiseTextureHoldsTheGeneratorBytesAndTheRawzVariantIsTaken)
{
    LockedLevel locked{};
    ASSERT_NE(r.noiseTexture, nullptr);
    EXPECT_EQ(r.noiseTexture->width, 32u);
    EXPECT_EQ(r.noiseTexture->height, 32u);
    EXPECT_EQ(r.noiseTexture->levels, 1) << "one level";
    ASSERT_TRUE(r.noiseTexture->Lock(1, 0, 0, &locked));
    // Rebuilds the expected bytes: each is bits 32 to 39 of a 64-bit state, which is then
    // multiplied and increased by 1. The unsigned arithmetic wraps at 64 bits, and the sequence
    // depends on that. The start value and multiplier must agree with the generator that fills the
    // texture.
    uint64_t state = 16814218166098332568ull;
    bool same = true;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 128; ++x)
        {
            // A row holds 32 texels of 4 bytes, 128 bytes, but the locked rows may lie further
            // apart. Only the read position uses the pitch, and the state runs on from row to row,
            // so padding uses up no generated byte.
            same = same && locked.data[y * locked.rowPitch + x] == uint8_t(state >> 32);
            state = state * 6364136223846793005ull + 1;
        }
    r.noiseTexture->Unlock(locked);
    EXPECT_TRUE(same);
    // Made on a RAWZ device, every composite pixel program is variant 2; else variant 1.
    for (const auto& [format, variant] : {std::pair{0x5A574152u, 2}, std::pair{0x5A574152u ^ 1u, 1}})
    {
        // Flipping the lowest bit gives a format that is not zero yet not RAWZ, so it tests that
        // the exact value is compared and not just whether a format is present. The format must be
        // set before the resources are created, as the programs are chosen then.
        gGpuCapabilities.depthTextureFormat = format;
        r.ReleaseCompositeResources(allocator);
        ASSERT_TRUE(r.CreateCompositeResources(allocator));
        for (const PostFxShaderPair& pair : r.compositePairs)
        {
            uint32_t bytes = 0;
            // The first call passes no buffer and only asks for the size. The second copies the
            // code into a buffer of that size.
            pair.pixel->shader->GetFunction(nullptr, &bytes);
            std::vector<uint8_t> code(bytes);
            pair.pixel->shader->GetFunction(code.data(), &bytes);
            EXPECT_EQ(EmbeddedProgramVariant(code.data(), bytes), variant);
        }
    }
}
} // namespace post_fx_renderer_tests
