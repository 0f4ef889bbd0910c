/*
 * Checks the headlight pass in two ways: through the calls it leaves in the test device's log, and
 * through the CPU versions of its shader arithmetic. The fixture brings up the device, the preset
 * states and an initialised pass for the tests that draw; the arithmetic tests need no device. A
 * drawing test calls Mark, runs the pass, and then turns the text lines from Since into targets,
 * registers and values to compare. The render targets and rasters live at file scope, so they
 * outlast a test and must be released by the one that made them.
 */
#include "effects/lighting/headlight_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/default_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"

namespace
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Per draw of the log: the colour target and the last vector each register took before it.
struct HeadlightDraw
{
    // Only the first register of an upload is kept here, which is enough for the blur because each
    // of its constants is one vector.
    std::string target;
    std::vector<std::pair<int, Vector4>> vertex, pixel;
};

// Replays the log in order, keeping the current target and constants, and copies that state at
// each draw. Uploads after the last draw are therefore dropped.
std::vector<HeadlightDraw> HeadlightDraws(const Calls& calls)
{
    std::vector<HeadlightDraw> out;
    HeadlightDraw current;
    for (const std::string& line : calls)
    {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name == "SetRenderTarget")
        {
            int index = 0;
            std::string surface;
            in >> index >> surface;
            // Only index 0 is the colour target that the tests compare; settings of other indices
            // are ignored.
            if (index == 0)
                current.target = surface;
        }
        else if (name == "SetVertexShaderConstantF" || name == "SetPixelShaderConstantF")
        {
            int reg = 0, count = 0;
            Vector4 v{};
            in >> reg >> count >> v.x >> v.y >> v.z >> v.w;
            (name[3] == 'P' ? current.pixel : current.vertex).push_back({reg, v});
        }
        else if (name == "DrawPrimitive")
        {
            out.push_back(current);
            // Vertex constants are forgotten after each draw, so a pass that fails to upload its
            // offsets is caught and does not inherit the previous ones. Pixel constants carry
            // over, because the blur uploads its weights once for both draws.
            current.vertex.clear();
        }
    }
    return out;
}

Vector4 At(const std::vector<std::pair<int, Vector4>>& list, int reg)
{
    // Searches from the back, so the latest upload to a register wins, as it would on the device.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->first == reg)
            return it->second;
    // This failure does not stop the test; the zero vector returned afterwards only lets the
    // comparison go on.
    ADD_FAILURE() << "nothing in c" << reg;
    return {};
}

void ExpectNear(const Vector4& got, const Vector4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-6f) << what;
}

// Render-target records hold 32-bit addresses: in static storage, which lies low.
RenderTargetSet g_headlightA, g_headlightB;

class HeadlightPassTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        // The device has to exist before the state blocks and the pass are made on it. A failed
        // assertion here keeps the test body from running.
        DeviceTest::SetUp();
        BuildPresetStateBlocks();
        ASSERT_TRUE(pass.Initialise(ko::core::GetDefaultAllocator()));
    }
    void TearDown() override
    {
        // The pass and the targets are released while the device is still up. The bound set is
        // then forgotten, because the targets are static and a later test would otherwise start
        // with a stale binding.
        pass.Release();
        a.Release();
        b.Release();
        ForgetBoundRenderTargetSet();
        DeviceTest::TearDown();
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

    HeadlightPass pass;
    RenderTargetSet& a = g_headlightA;
    RenderTargetSet& b = g_headlightB;
};
} // namespace

TEST_F(HeadlightPassTest, ItsProgramsCarryTheSixProjectionConstantsAndTheBlurIsReady)
{
    // The names are written out again, so reordering either the enum or the array without the
    // other fails here.
    const char* const names[6] = {"worldViewProj",  "g_clipToHeadlight", "g_headlightConeSampler",
                                  "g_depthSampler", "g_depthConversion", "g_headlightConstants"};
    for (uint32_t c = 0; c < HeadlightPass::kProjectionConstants; ++c)
    {
        EXPECT_STREQ(HeadlightPass::kProjectionConstantNames[c], names[c]);
        EXPECT_EQ(pass.ProjectionConstant(HeadlightPass::Constant(c)).valid, 1) << names[c];
    }
    EXPECT_EQ(pass.Projection().pairs, 1u);
    EXPECT_NE(pass.Projection().layout, nullptr);
    EXPECT_NE(pass.ConeSampler(), nullptr);
    EXPECT_NE(pass.DepthSampler(), nullptr);
    EXPECT_TRUE(pass.Ready());
    // Released and made again: nothing is kept twice or left behind (the device checks at the end).
    pass.Release();
    // Releasing has to clear the blur's pixel program, the one thing Ready looks at.
    EXPECT_FALSE(pass.Ready());
    ASSERT_TRUE(pass.Initialise(ko::core::GetDefaultAllocator()));
}

TEST_F(HeadlightPassTest, TheBlurGoesAcrossIntoBAndDownBackIntoAWithBsSteps)
{
    // The two sizes differ in both directions, so offsets taken from A by mistake (1/128 and 1/64)
    // could not pass for B's 1/40 and 1/20.
    ASSERT_TRUE(a.Create(Colour(128, 64)));
    ASSERT_TRUE(b.Create(Colour(40, 20)));
    // Marked after the targets are created, so that only the blur's own calls are examined.
    Mark();
    pass.Blur(a, b);
    const std::vector<HeadlightDraw> draws = HeadlightDraws(
        Since({"SetRenderTarget", "SetVertexShaderConstantF", "SetPixelShaderConstantF", "DrawPrimitive"}));
    ASSERT_EQ(draws.size(), 2u) << "each pass covers its target once";
    EXPECT_EQ(draws[0].target, Label(b.targets[0][0].surface.Get()));
    EXPECT_EQ(draws[1].target, Label(a.targets[0][0].surface.Get()));
    // Checked on the first draw only, as the weights are uploaded once, ahead of both.
    ExpectNear(At(draws[0].pixel, 0), {0.3f, 0.6f, 0.1f, 0.0f}, "weights");
    const float du = 1.0f / 40.0f, dv = 1.0f / 20.0f;
    // With du = 0.025 the expected taps are about -0.0333, 0.0083 and 0.05 in u; with dv = 0.05
    // the second pass has twice those distances in v.
    ExpectNear(At(draws[0].vertex, 0), {-1.3333334f * du, 0.0f, 0.3333333f * du, 0.0f}, "across, first");
    ExpectNear(At(draws[0].vertex, 1), {2.0f * du, 0.0f, 0.0f, 0.0f}, "across, second");
    ExpectNear(At(draws[1].vertex, 0), {0.0f, -1.3333334f * dv, 0.0f, 0.3333333f * dv}, "down, first");
    ExpectNear(At(draws[1].vertex, 1), {0.0f, 2.0f * dv, 0.0f, 0.0f}, "down, second");
}

TEST(HeadlightProjection, OnlyPixelsInsideTheFrustumTakeTheCone)
{
    // A headlight clip space that halves x, keeps y and maps depth d to z = 2d - 1, w = 1 + d.
    Matrix44 m = {};
    m.rows[0] = {0.5f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 2.0f, -1.0f};
    m.rows[3] = {0.0f, 0.0f, 1.0f, 1.0f};
    const Vector4 conversion = {0.0f, 0.0f, 0.0f, 0.8f};
    struct Case
    {
        // The cap goes into headlightConstants.x, and alpha is the expected result.
        float x, y, w, d, cap, alpha;
    };
    // p = (nx/2, ny, 2d - 1, 1 + d); t = 1 - (z/w + 1)/2.
    const Case cases[] = {
        {0.5f, 0.25f, 1.0f, 0.5f, 1.0f, 0.8f * 0.5f * (1.0f - (0.0f / 1.5f + 1.0f) * 0.5f)},
        {1.0f, -0.5f, 2.0f, 0.25f, 0.1f, 0.8f * 0.5f * 0.1f}, // the cap holds t
        {3.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f},                 // |p.x| = 1.5 = |p.w|: on the edge, outside
        {0.0f, 2.0f, 1.0f, 0.0f, 1.0f, 0.0f},                 // y outside
        {0.2f, 0.2f, 1.0f, 0.25f, 0.0f, 0.0f},                // no distance term: nothing added
        {0.2f, 0.2f, 1.0f, -3.0f, 1.0f, 0.0f},                // behind the headlight: w < 0, |z| > |w|
    };
    for (const Case& c : cases)
    {
        // The cone alpha of 0.5 and conversion.w of 0.8 are the factors in the expected values.
        // First case: p = (0.25, 0.25, 0, 1.5), t = 0.5, alpha 0.2. Second case: n = (0.5, -0.25),
        // p = (0.25, -0.25, -0.5, 1.25), t = 0.7, which the cap cuts to 0.1, so alpha is 0.04.
        const HeadlightPass::Projected p =
            HeadlightPass::Project(c.x, c.y, c.w, c.d, m, {c.cap, 0.0f, 0.0f, 0.0f}, conversion, 0.5f);
        EXPECT_NEAR(p.alpha, c.alpha, 1e-6f) << c.x << " " << c.y << " " << c.d;
    }
    // The empty constants set the cap to zero and so the alpha too, but the coordinates checked
    // below do not depend on it.
    const HeadlightPass::Projected p = HeadlightPass::Project(0.5f, 0.25f, 1.0f, 0.5f, m, {}, conversion, 1.0f);
    EXPECT_NEAR(p.u, 0.75f, 1e-6f);
    EXPECT_NEAR(p.v, 0.375f, 1e-6f) << "y upwards on screen, v downwards";
    EXPECT_NEAR(p.p.x, 0.25f, 1e-6f);
    EXPECT_NEAR(p.p.z, 0.0f, 1e-6f);
    EXPECT_NEAR(p.p.w, 1.5f, 1e-6f);
    // Both cone coordinates come to about 0.5833, which shows that the cone's v is not flipped as
    // the screen's v is.
    EXPECT_NEAR(p.coneU, (0.25f / 1.5f + 1.0f) * 0.5f, 1e-6f);
    EXPECT_NEAR(p.coneV, (0.25f / 1.5f + 1.0f) * 0.5f, 1e-6f);
}

TEST(HeadlightBlur, AUniformRowStaysAndARampKeepsItsSlopeInside)
{
    const float uniform[8] = {0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f};
    float out[8];
    // Holds up to both ends because the weights add up to 1 and clamped taps read the same value.
    HeadlightPass::BlurRow(uniform, out, 8);
    for (float v : out)
        EXPECT_NEAR(v, 0.7f, 1e-6f);
    // A ramp far from the ends moves by the weighted mean offset: 0.3 x -4/3 + 0.6 x 1/3 + 0.1 x 2 = 0.
    const float ramp[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    HeadlightPass::BlurRow(ramp, out, 8);
    // From i = 2 to 4 the taps read texels 0 to 6, so nothing is clamped. At i = 0 the clamp would
    // show: 0.7 x 0 + 0.2 x 1 + 0.1 x 2 = 0.4 instead of 0.
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR(out[i], float(i), 1e-5f) << i;
    EXPECT_NEAR(HeadlightPass::kTapWeights.x + HeadlightPass::kTapWeights.y + HeadlightPass::kTapWeights.z, 1.0f,
                1e-6f);
}

namespace
{
KoRaster g_coneRaster, g_depthRaster;

// The values of a float-register upload of `count` registers from `reg`, as the device logged it.
std::vector<float> Upload(const Calls& calls, const char* name, int reg, int count)
{
    for (const std::string& line : calls)
    {
        std::istringstream in(line);
        std::string n;
        int r = 0, c = 0;
        in >> n >> r >> c;
        // The register count must match too, so a matrix sent as four single uploads would not be
        // found. The first matching line is returned, and without one the empty list fails the
        // caller's comparison.
        if (n != name || r != reg || c != count)
            continue;
        std::vector<float> values;
        // Reads until the line has no further number, so the result's length also shows how many
        // values were logged.
        for (float v; in >> v;)
            values.push_back(v);
        return values;
    }
    return {};
}
} // namespace

// The projection draws one triangle over the screen with the pair's programs and its 16-byte
// layout: "worldViewProj" the identity, the lamp's matrix in the four registers of
// "g_clipToHeadlight" row by row, its two scales, the cone at stage 0 and the depth at stage 1.
// Without either texture nothing is drawn.
TEST_F(HeadlightPassTest, TheProjectionDrawsTheScreenWithTheLampsMatrixAndTextures)
{
    const RasterCreationDesc flat{kRasterFlat, 0, 8, 8, 0, 1, 1, 1, 21};
    ASSERT_NE(KoRaster::Initialize(&g_coneRaster, flat), nullptr);
    ASSERT_NE(KoRaster::Initialize(&g_depthRaster, flat), nullptr);
    // Its destructor releases both rasters on every way out from here on, including a fatal
    // assertion further down.
    struct Release
    {
        ~Release()
        {
            g_coneRaster.Release();
            g_depthRaster.Release();
        }
    } release;
    // All sixteen entries differ, so a transposed matrix or swapped rows cannot pass.
    const Matrix44 m{{{1.5f, -2.0f, 0.25f, 3.0f}, {0.5f, 4.0f, -1.0f, 2.0f}, {7.0f, 0.125f, 6.0f, -5.0f},
                      {-3.0f, 1.0f, 9.0f, 0.75f}}};
    const Vector4 constants{0.8f, 0.0f, 0.0f, 0.0f}, conversion{0.0f, 0.0f, 0.0f, 0.6f};
    Mark();
    // Each texture is left out on its own, so a check on only one of them would be noticed.
    EXPECT_FALSE(pass.DrawProjection(m, constants, conversion, nullptr, &g_depthRaster));
    EXPECT_FALSE(pass.DrawProjection(m, constants, conversion, &g_coneRaster, nullptr));
    EXPECT_EQ(Count("DrawPrimitive"), 0u);

    // A new mark separates the successful draw from the refused ones above.
    Mark();
    EXPECT_TRUE(pass.DrawProjection(m, constants, conversion, &g_coneRaster, &g_depthRaster));
    const Calls calls = Since({"SetVertexShaderConstantF", "SetPixelShaderConstantF", "SetTexture", "DrawPrimitive",
                               "SetPixelShader", "SetVertexShader", "SetVertexDeclaration"});
    // One strip of one triangle, from wherever the ring stands, in 16-byte vertices.
    const Calls draws = Since({"DrawPrimitive"});
    // A fatal check, because the lines below index the first draw.
    ASSERT_EQ(draws.size(), 1u);
    // The start vertex between the strip type and the primitive count is not compared, since it
    // depends on earlier use of the ring.
    EXPECT_EQ(draws[0].rfind("DrawPrimitive 5 ", 0), 0u) << draws[0];
    EXPECT_EQ(draws[0].substr(draws[0].size() - 2), " 1") << draws[0];
    const Calls streams = Since({"SetStreamSource"});
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams.back().substr(streams.back().size() - 3), " 16") << streams.back();
    EXPECT_EQ(Upload(calls, "SetVertexShaderConstantF", 0, 4),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Upload(calls, "SetPixelShaderConstantF", 0, 4),
              (std::vector<float>{1.5f, -2.0f, 0.25f, 3.0f, 0.5f, 4.0f, -1.0f, 2.0f, 7.0f, 0.125f, 6.0f, -5.0f, -3.0f,
                                  1.0f, 9.0f, 0.75f}));
    // Registers 4 and 5 are those the pixel source gives to the depth conversion and the headlight
    // constants, directly after the matrix in 0 to 3.
    EXPECT_EQ(Upload(calls, "SetPixelShaderConstantF", 4, 1), (std::vector<float>{0, 0, 0, 0.6f}));
    EXPECT_EQ(Upload(calls, "SetPixelShaderConstantF", 5, 1), (std::vector<float>{0.8f, 0, 0, 0}));
    const auto has = [&calls](const std::string& line)
    { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
    // The label ties each stage to its own raster, so swapping cone and depth would fail although
    // both have the same description.
    EXPECT_TRUE(has("SetTexture 0 " + Label(g_coneRaster.texture.Get())));
    EXPECT_TRUE(has("SetTexture 1 " + Label(g_depthRaster.texture.Get())));
    EXPECT_TRUE(has("SetPixelShader " + Label(pass.Projection().pixel[0].program->shader.Get())));
    EXPECT_TRUE(has("SetVertexShader " + Label(pass.Projection().vertex[0].program->shader.Get())));
    // The layout is compared in the state cache, which shows that the projection's own descriptor
    // was current for the draw.
    EXPECT_EQ(GetGraphicsStateCache().currentVertexDescriptor, pass.Projection().layout);
}
