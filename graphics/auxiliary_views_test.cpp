/*
 * Checks the order in which the cube face, mirror and planar reflection passes wait, clear, draw,
 * light and composite. One recording object receives the pass calls as overrides and the auxiliary
 * steps as callbacks, and writes both into the same vector of strings, so comparing it with an
 * expected list proves how the two interleave. The numbers in the strings are the raw entries,
 * slots, views and targets the passes handed over. Constant values are kept apart in a map, and
 * the cull flip is read from the global SwapCullDirection at the moment of a draw or sky call.
 */
#include "graphics/auxiliary_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "render/device/state_blocks.h"

namespace auxiliary_views_tests
{
using KoMathVPU::Vector4;

// One log for the frame's passes and the auxiliary steps, the cull flip noted on every draw.
class AuxiliaryLog final : public RenderFramePasses
{
public:
    // Entries are row numbers of CollateAndSortJobTable: rows 30 and 31 there fill slots 56 and
    // 57, so the mirror has to wait for both before it draws those slots.
    void WaitCollate(uint32_t entry) override { log.push_back("wait " + std::to_string(entry)); }
    void WaitAllCollate() override { log.push_back("wait all"); }
    int32_t DrawSlot(FrameView view, uint32_t slot, uint32_t, int32_t) override
    {
        // The flip is sampled here because the passes clear it again before they return; a check
        // after the pass could not tell which draws ran with it.
        log.push_back(std::string("draw ") + (view == FrameView::WorldView ? "W" : "E") +
                      std::to_string(slot) + (SwapCullDirection != 0 ? " flipped" : ""));
        return -1;
    }
    // Depth-only draws and the empty overrides below leave no trace in the log, so the expected
    // lists say nothing about them.
    int32_t DrawSlotDepthOnly(uint32_t, uint32_t, int32_t) override { return -1; }
    void BeginDepthPrepass() override {}
    void EndDepthPrepass() override {}
    void BeginDepthEqualPass() override {}
    void EndPass() override {}
    bool Pass(FramePass pass, uint32_t argument) override
    {
        log.push_back((pass == FramePass::SkyReflection ? "sky reflection " : "pass ") +
                      std::to_string(argument));
        return true;
    }
    void SetConstant(const char* name, const Vector4& value) override
    {
        log.push_back(std::string("const ") + name);
        // A constant set twice in one pass leaves two log lines but one map entry, the last value
        // written.
        constants[name] = value;
    }
    void SetSrgbRead(bool on) override { log.push_back(on ? "srgb on" : "srgb off"); }
    void SetAlphaWriteSuppressed(bool) override {}
    void SetStencilOverride(bool, uint32_t) override {}
    bool HasReadableDepthTexture() override { return true; }
    bool HasPagePostFx() override { return false; }
    CapturePasses CaptureOperations() override { return {}; }

    // The lambdas capture nothing and reach the log through the context pointer, so the returned
    // steps must not be used after this object is gone.
    AuxiliaryViewSteps Steps()
    {
        AuxiliaryViewSteps s;
        s.context = this;
        s.bindAndClear =
            [](void* c, AuxiliaryTarget t, uint32_t flags, const Vector4&, float, uint32_t stencil)
        {
            Of(c).log.push_back("clear " + std::to_string(uint32_t(t)) + " flags " + std::to_string(flags) +
                                " stencil " + std::to_string(stencil));
        };
        s.lightingSetUp = [](void* c, uint32_t view, AuxiliaryTarget t, const KoRaster*)
        {
            Of(c).log.push_back("light " + std::to_string(view) + " into " + std::to_string(uint32_t(t)));
            // The answer decides whether the view goes on: when it is false, the cube face stops
            // here without sky, key light or effects.
            return Of(c).lit;
        };
        s.sky = [](void* c, uint32_t view)
        { Of(c).log.push_back("sky " + std::to_string(view) + (SwapCullDirection != 0 ? " flipped" : "")); };
        s.keyLight = [](void* c, uint32_t view) { Of(c).log.push_back("key light " + std::to_string(view)); };
        s.composite = [](void* c, uint32_t view)
        { Of(c).log.push_back("composite " + std::to_string(view)); };
        s.effects = [](void* c, AuxiliaryEffects pass, uint32_t face)
        { Of(c).log.push_back("effects " + std::to_string(uint32_t(pass)) + " " + std::to_string(face)); };
        s.blurReflection = [](void* c) { Of(c).log.push_back("blur"); };
        return s;
    }
    // The cast back is valid because Steps stores the pointer as AuxiliaryLog, not as the base
    // class.
    static AuxiliaryLog& Of(void* c) { return *static_cast<AuxiliaryLog*>(c); }

    std::vector<std::string> log;
    std::map<std::string, Vector4> constants;
    bool lit = true;
};

TEST(AuxiliaryViews, ACubeFaceWaitsClearsDrawsFlippedAndIsLitWithItsEffects)
{
    AuxiliaryLog p;
    AuxiliaryCameraBlock cameras;
    cameras.nearPlane = 0.5f;
    cameras.farPlane = 100.0f;
    // Face 2 becomes view 5 (3 + 2) and uses collate entries and slots 8 and 14 (6 + 2 and 12 +
    // 2). The two slots are drawn in the reverse of the order in which they are waited for.
    EnvironmentCubeFacePass(p, p.Steps(), true, 2, 4.0f, cameras, ViewSettings{});
    const std::vector<std::string> expected = {
        "srgb off",
        "wait 8",
        "wait 14",
        "clear 0 flags 1 stencil 0",
        "clear 0 flags 6 stencil 255",
        "draw W14 flipped",
        "draw W8 flipped",
        "sky reflection 5",
        "srgb on",
        "const HDRConstants",
        "const HDRToneMapping",
        "light 5 into 7",
        "sky 5 flipped",
        "key light 5",
        "effects 1 2",
        "draw E15 flipped",
    };
    EXPECT_EQ(p.log, expected);
    // A flip left set would reverse the culling of whatever is drawn after the cube face.
    EXPECT_EQ(SwapCullDirection, 0);
    // Exposure 4 is stored together with its reciprocal, 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].x, 4.0f);
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].y, 0.25f);
    // r = (0.5 + 100) / 100 x 0.9
    const float r = 100.5f / 100.0f * 0.9f;
    // With the planes at 0.5 and 100, r is 1.005 x 0.9 = 0.9045, which gives about 1.1056 for x,
    // 0.5528 for y and 1.809 for w.
    const Vector4 t = p.constants["HDRToneMapping"];
    EXPECT_FLOAT_EQ(t.x, 1.0f / r);
    EXPECT_FLOAT_EQ(t.y, 0.5f / r);
    EXPECT_FLOAT_EQ(t.z, -2.0f);
    EXPECT_FLOAT_EQ(t.w, r / 0.5f);
}

TEST(AuxiliaryViews, AFaceWithoutGeometryOrLightIsStillClearedAndLeavesTheFlipClear)
{
    AuxiliaryLog p;
    p.lit = false;
    ViewSettings noGeometry;
    noGeometry.auxiliaryGeometry = 0;
    EnvironmentCubeFacePass(p, p.Steps(), true, 0, 1.0f, AuxiliaryCameraBlock{}, noGeometry);
    for (const std::string& line : p.log)
    {
        EXPECT_EQ(line.find("draw"), std::string::npos) << line;
        EXPECT_EQ(line.find("effects"), std::string::npos) << line;
    }
    // Index 3 is the place of this clear in the full face too: three lines come before it even
    // when nothing is drawn.
    EXPECT_EQ(p.log[3], "clear 0 flags 1 stencil 0");
    EXPECT_EQ(p.log.back(), "light 3 into 7");
    EXPECT_EQ(SwapCullDirection, 0);
}

// The mirror clears its first target in one step with flags 7, where the cube face uses two steps
// with flags 1 and 6. No line carries the flip, so this view draws with normal culling.
TEST(AuxiliaryViews, TheMirrorFillsItsGBufferThenCompositesDrawsForwardAndEffects)
{
    AuxiliaryLog p;
    AuxiliaryCameraBlock cameras;
    cameras.mirrorTint = {0.5f, 0.6f, 0.7f, 1.0f};
    RearViewMirrorPass(p, p.Steps(), cameras, ViewSettings{}, true, true, true);
    const std::vector<std::string> expected = {
        "srgb off",
        "wait 30",
        "wait 31",
        "clear 1 flags 7 stencil 255",
        "draw W57",
        "draw W56",
        "sky reflection 1",
        "srgb on",
        "const HDRConstants",
        "const HDRToneMapping",
        "light 1 into 2",
        "sky 1",
        "key light 1",
        "clear 3 flags 1 stencil 0",
        "const HDRConstants",
        "const HDRToneMapping",
        "const RearViewMirrorTint",
        "const RearViewMirrorProperties",
        "composite 1",
        "wait 32",
        "draw W59",
        "wait 33",
        "draw W60",
        "effects 3 0",
        "draw E20",
    };
    EXPECT_EQ(p.log, expected);
    // The pass writes HDRConstants twice, so this sees the second write, the one made for the
    // composite.
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].x, 1.0f);
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].y, 1.0f);
    EXPECT_FLOAT_EQ(p.constants["RearViewMirrorTint"].y, 0.6f);
}

TEST(AuxiliaryViews, WithoutSceneGeometryTheReflectionIsStillClearedCompositedAndBlurred)
{
    AuxiliaryLog p;
    AuxiliaryCameraBlock cameras;
    cameras.reflectionExposure = 2.0f;
    // Without scene geometry the sRGB switches, the waits for 34 and 35 and the lighting drop out,
    // while the tone constants are still set because the composite follows.
    PlanarReflectionPass(p, p.Steps(), cameras, ViewSettings{}, false, false, true);
    const std::vector<std::string> expected = {
        "clear 6 flags 3 stencil 0",
        "const HDRConstants",
        "const HDRToneMapping",
        "composite 2",
        "wait 37",
        "draw W65",
        "effects 2 0",
        "draw E19",
        "blur",
    };
    EXPECT_EQ(p.log, expected);
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].x, 2.0f);
    EXPECT_FLOAT_EQ(p.constants["HDRConstants"].y, 0.5f);

    // With it, the reflection's own entries, slots and targets come first.
    AuxiliaryLog q;
    PlanarReflectionPass(q, q.Steps(), cameras, ViewSettings{}, true, true, false);
    // The length has to be asserted first, since the head is copied through begin() + 11.
    ASSERT_GE(q.log.size(), 11u);
    const std::vector<std::string> head(q.log.begin(), q.log.begin() + 11);
    const std::vector<std::string> expectedHead = {
        "srgb off",
        "wait 34",
        "wait 35",
        "clear 4 flags 7 stencil 255",
        "draw W62",
        "draw W61",
        "sky reflection 2",
        "srgb on",
        "const HDRConstants",
        "const HDRToneMapping",
        "light 2 into 5",
    };
    EXPECT_EQ(head, expectedHead);
    EXPECT_NE(std::find(q.log.begin(), q.log.end(), "draw W64"), q.log.end());
}
} // namespace auxiliary_views_tests
