// The bloom, depth-of-field and composite passes as the software device records them (the
// programs' pixel arithmetic is drawn through the OpenGL backend in post_fx_programs_gl_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/default_allocator.h"
#include "effects/postfx/post_fx_program_sources.h"
#include "effects/postfx/post_fx_renderer.h"
#include "render/device/device_test_support.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"

using KoMathVPU::Vector4;

namespace post_fx_passes_tests
{
// Target sets live in static storage (low memory), as the graphics module's do.
RenderTargetSet g_scene, g_half, g_quarter, g_bloom, g_level1, g_level1Scratch, g_level2, g_level2Scratch,
    g_dofA, g_dofB, g_depth, g_output;

// One draw as the device saw it: the colour target bound, and the constants uploaded since the
// draw before, each as (register, four values).
struct Draw
{
    // Label of the surface at index 0. It carries over to later draws until another one is bound.
    std::string target;
    // In call order, so a register written twice before a draw appears twice and the later entry
    // counts.
    std::vector<std::pair<int, Vector4>> pixel, vertex;
    // Each entry is a logged SetTexture call without its name: the stage, a space and the
    // texture's label.
    std::vector<std::string> textures;
    std::string vertexShader, pixelShader;
};

// Replays the log as a small state machine: calls update the current record and DrawPrimitive
// stores a copy of it. Calls after the last draw are dropped, since no draw used them.
std::vector<Draw> Draws(const Calls& calls)
{
    std::vector<Draw> out;
    Draw current;
    for (const std::string& line : calls)
    {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name == "SetRenderTarget")
        {
            int index;
            std::string surface;
            in >> index >> surface;
            if (index == 0)
                current.target = surface;
        }
        else if (name == "SetPixelShaderConstantF" || name == "SetVertexShaderConstantF")
        {
            // Only the first vector of an upload is kept, even when count is larger. The fourth
            // letter of the call's name, P or V, then decides which list it joins.
            int reg, count;
            Vector4 v{};
            in >> reg >> count >> v.x >> v.y >> v.z >> v.w;
            (name[3] == 'P' ? current.pixel : current.vertex).push_back({reg, v});
        }
        else if (name == "SetTexture")
            current.textures.push_back(line.substr(11));
        else if (name == "SetVertexShader")
            in >> current.vertexShader;
        else if (name == "SetPixelShader")
            in >> current.pixelShader;
        else if (name == "DrawPrimitive")
        {
            out.push_back(current);
            // Uploads and textures belong to one draw and are cleared. Target and shaders stay in
            // the record because the device keeps them bound, so a draw that binds no new shader
            // still shows the one in use.
            current.pixel.clear();
            current.vertex.clear();
            current.textures.clear();
        }
    }
    return out;
}

void ExpectVector(const Vector4& got, const Vector4& want, const std::string& at)
{
    // Walks the lanes from x, relying on the four floats lying next to each other.
    const float* g = &got.x;
    const float* w = &want.x;
    // The tolerance grows with the expected value: 0.0001 around 0, about 0.128 around 1280.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(g[i], w[i], 1e-4f * (1.0f + std::fabs(w[i]))) << at << " lane " << i;
}

// The vector uploaded to `reg` in the draw, or a failure.
Vector4 Uploaded(const std::vector<std::pair<int, Vector4>>& list, int reg, const std::string& at)
{
    // Searched from the back, because the last upload to a register is the one the draw used.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->first == reg)
            return it->second;
    // ADD_FAILURE marks the test as failed but lets it go on, so a zero vector is returned and the
    // caller's remaining checks still run.
    ADD_FAILURE() << at << ": nothing uploaded to c" << reg;
    return {};
}

// Gives each test a recording device, the preset state blocks and a full set of targets for the
// bloom and depth-of-field passes. Those passes are created by the tests themselves, so each test
// pays only for the programs it needs.
class PostFxPassTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The passes apply entries of the preset tables, and a test compares the state cache with
        // them, so they have to exist before any pass runs.
        BuildPresetStateBlocks();
        // Each step of the chain halves both edges, from 256 x 128 down to 16 x 8. Width is twice
        // the height throughout, so a constant computed from the wrong axis gives a wrong number
        // instead of passing by chance.
        const struct
        {
            RenderTargetSet* set;
            uint32_t w, h;
        } sizes[] = {{&g_scene, 256, 128},   {&g_half, 128, 64},        {&g_quarter, 64, 32},
                     {&g_bloom, 64, 32},     {&g_level1, 32, 16},       {&g_level1Scratch, 32, 16},
                     {&g_level2, 16, 8},     {&g_level2Scratch, 16, 8}, {&g_dofA, 128, 64},
                     {&g_dofB, 128, 64},     {&g_output, 256, 128}};
        for (const auto& s : sizes)
            ASSERT_TRUE(s.set->Create(Colour(s.w, s.h)));
        // The only set with a depth part besides its colour; the depth-of-field downsample reads
        // it as a texture.
        RenderTargetSetDescription depth = Colour(256, 128);
        depth.depth = {1, 1, 21};
        ASSERT_TRUE(g_depth.Create(depth));
        // The luminance entries are not filled in, which is why the draws expected from the bloom
        // chain contain no exposure strips.
        targets.bloomTarget = &g_bloom;
        targets.halfTarget = &g_half;
        targets.quarterTarget = &g_quarter;
        targets.level1Target = &g_level1;
        targets.level1Scratch = &g_level1Scratch;
        targets.level2Target = &g_level2;
        targets.level2Scratch = &g_level2Scratch;
        targets.dofTargetA = &g_dofA;
        targets.dofTargetB = &g_dofB;
        targets.depth = &g_depth;
    }
    void TearDown() override
    {
        // Both are released whether or not the test created them, so Release has to accept an
        // object that was never created. It comes before the base TearDown, while the device is
        // still there.
        bloom.Release();
        dof.Release();
        for (RenderTargetSet* s : {&g_scene, &g_half, &g_quarter, &g_bloom, &g_level1, &g_level1Scratch, &g_level2,
                                   &g_level2Scratch, &g_dofA, &g_dofB, &g_depth, &g_output})
            s->Release();
        ForgetBoundRenderTargetSet();
        DeviceTest::TearDown();
    }
    // Everything not named here is zero, so the set has one colour target and no depth unless the
    // caller adds it.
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
    static std::string Target(const RenderTargetSet& set) { return Label(set.targets[0][0].surface.Get()); }
    std::vector<Draw> Recorded() const
    {
        // These are exactly the calls that Draws interprets. A new case there needs its name added
        // here too, or the line never reaches it.
        return Draws(Since({"SetRenderTarget", "SetPixelShaderConstantF", "SetVertexShaderConstantF", "SetTexture",
                            "SetVertexShader", "SetPixelShader", "DrawPrimitive"}));
    }

    CoreAllocator* allocator = ko::core::GetDefaultAllocator();
    PostFxTargetSet targets;
    BloomPasses bloom;
    DepthOfFieldPasses dof;
};

TEST(PostFxBloomGain, ThresholdsSquaredWhenPositiveAndTheCeiling)
{
    // A positive threshold is squared first: 0.5 gives 1 / (1 - 0.25) = 1.3333. A negative one is
    // not: -0.5 gives 1 / 1.5 = 0.6667. For 0.9995 the quotient would be about 1000.25 and for 2
    // it would be negative; both end at the ceiling of 1000. The bias is the gain minus 1 in each
    // row.
    const struct
    {
        float p4, gain, bias;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},
        {0.5f, 1.0f / 0.75f, 1.0f / 0.75f - 1.0f},
        {-0.5f, 1.0f / 1.5f, 1.0f / 1.5f - 1.0f}, // negative: taken as it is, gain below 1
        {0.999f, 1.0f / (1.0f - 0.998001f), 1.0f / (1.0f - 0.998001f) - 1.0f},
        {0.9995f, 1000.0f, 999.0f},
        {2.0f, 1000.0f, 999.0f},
    };
    for (const auto& k : cases)
    {
        const BloomGain g = ComputeBloomGain(k.p4);
        // Relative tolerance: near a threshold of 1 the divisor is the small difference of two
        // close floats, so rounding has a large effect on the gain.
        EXPECT_NEAR(g.gain, k.gain, 1e-3f * k.gain) << k.p4;
        EXPECT_NEAR(g.bias, k.bias, 1e-3f * (1.0f + std::fabs(k.bias))) << k.p4;
    }
}

TEST(PostFxSampleOffsets, AFourByFourBoxAroundTheTexel)
{
    Vector4 offsets[16];
    // Unequal sizes show a swap of width and height. Entry 0 is (-1.5 / 64, -1.5 / 16) =
    // (-0.0234375, -0.09375), and x advances first, row by row.
    ASSERT_TRUE(ComputeSampleOffsets4x4(64, 16, offsets));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            ExpectVector(offsets[i * 4 + j], {(j - 1.5f) / 64.0f, (i - 1.5f) / 16.0f, 0.0f, 0.0f},
                         "row " + std::to_string(i) + " column " + std::to_string(j));
    // A null destination is reported with false and not written to.
    EXPECT_FALSE(ComputeSampleOffsets4x4(64, 16, nullptr));
}

TEST(PostFxComposite, PermutationsAndTheHazePhase)
{
    // index = cube + 2 dof + (4 heat-haze, 8 plain) blur, the whole table.
    const struct
    {
        // The mode counts only when blur is on: cube with blur is 1 + 4 = 5 in mode 0 and 1 + 8 =
        // 9 in mode 1. Cube with depth of field and no blur is 3, with nothing added for mode 0.
        bool cube, dof, blur;
        uint32_t mode, index;
    } rows[] = {{false, false, false, 1, 0}, {true, false, false, 1, 1},  {false, true, false, 1, 2},
                {true, true, false, 0, 3},   {false, false, true, 0, 4},  {true, false, true, 0, 5},
                {false, true, true, 0, 6},   {true, true, true, 0, 7},    {false, false, true, 1, 8},
                {true, false, true, 1, 9},   {false, true, true, 1, 10},  {true, true, true, 1, 11}};
    for (const auto& r : rows)
        EXPECT_EQ(CompositePermutation(r.cube, r.dof, r.blur, r.mode), r.index) << r.index;
    // The phase wraps by dropping the whole part, 0.99 + 0.02 = 1.01 becoming 0.01. A sum of
    // exactly 1 gives 0, so 1 itself is never returned in these cases.
    EXPECT_NEAR(AdvanceHazePhase(0.99f, 0.02f), 0.01f, 1e-6f);
    EXPECT_FLOAT_EQ(AdvanceHazePhase(0.25f, 0.5f), 0.75f);
    EXPECT_EQ(AdvanceHazePhase(0.5f, 0.5f), 0.0f);
}

TEST(PostFxComposite, TheNoiseBytesFollowTheGenerator)
{
    uint8_t bytes[kNoiseEdge * kNoiseEdge * 4];
    FillCompositeNoise(bytes);
    // The generator written out: state 16814218166098332568, x 6364136223846793005 + 1.
    uint64_t state = 16814218166098332568ull;
    // The byte is taken before the state advances, so the first one comes from the starting value
    // itself. Bits 32 to 39 are used, and the multiplication relies on unsigned 64-bit wraparound.
    for (uint32_t i = 0; i < sizeof bytes; ++i)
    {
        ASSERT_EQ(bytes[i], uint8_t((state >> 32) & 0xFF)) << i;
        state = state * 6364136223846793005ull + 1;
    }
    // Checks the first byte directly from the starting value, so a loop that advanced the state
    // too early could not hide it.
    EXPECT_EQ(bytes[0], uint8_t(16814218166098332568ull >> 32));
}

TEST(PostFxComposite, ConstantsAsTheTableGivesThem)
{
    PostFxLensParameters lens{};
    // Views the five vectors as 20 consecutive floats; the static_assert beside
    // PostFxLensParameters keeps that size true.
    float* L = &lens.vignette[0].x;
    // Every lane gets its own value, L[4] = 0.25 and L[8] = 0.45 for example, so lanes that change
    // places are noticed.
    for (int i = 0; i < 20; ++i)
        L[i] = 0.05f * float(i + 1);
    L[0] = 0.5f; // k = 500 x 0.75^16
    DepthOfFieldBlock dofBlock{};
    // The last two lanes are 9 so that a leak would show: only x and y may reach pixel constant 9,
    // whose other lanes are expected to be 0.
    dofBlock.constant = {0.4f, -0.2f, 9.0f, 9.0f};
    const Vector4 rows[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    HeatHazeBlock haze{};
    for (int i = 0; i < 8; ++i)
        haze.values[i] = float(i) + 0.5f;
    haze.depthCoefficients = {0.1f, 0.2f, 0.3f, 0.4f};
    SecondFocusBlock terms{};
    terms.constant = {0.7f, 0.8f, 0.0f, 0.0f};
    // Positional initialisation, so the order of the struct's members matters. The 0.25 is the
    // haze phase, 0.001 and 0.5 are the least and greatest motion blur, 0.1 and 1.5 the colour
    // offset and scale, and the three flags are vignette, fisheye and page post-processing.
    CompositeConstantInputs in{&lens, &dofBlock, rows, &haze, &terms, 0.25f, 0.001f, 0.5f, 0.1f, 1.5f,
                               true, true, false, 1280.0f, 720.0f};
    // About 5.011, so the vignette scale and the inner multiplier below are taken with k + 1,
    // about 6.011.
    const float k = 500.0f * std::pow(0.75f, 16.0f);
    CompositeConstants c = BuildCompositeConstants(in);
    ExpectVector(c.vertex[0], {L[12], L[13], (k + 1) * L[14], (k + 1) * L[15]}, "VignetteCentreXyScaleXy");
    ExpectVector(c.vertex[1], {L[1], 0, 0, 0}, "VignetteAngle");
    ExpectVector(c.vertex[2], rows[0], "BlurMatrixXXX");
    ExpectVector(c.vertex[3], rows[1], "BlurMatrixYYY");
    // The fourth lane of this matrix row is not 16 but the y of the depth terms; the z row in
    // pixel constant 7 takes their x in the same way.
    ExpectVector(c.vertex[4], {13, 14, 15, 0.8f}, "BlurMatrixWWW");
    ExpectVector(c.vertex[5], {2.5f, 2.5f, 0.0f, 0.25f}, "HeatHazeOffsetScale");
    // The noise scale goes in twice, and the phase passed in arrives in the last lane.
    ExpectVector(c.vertex[6], {5.5f, 4.5f, 0, 0}, "HeatHazeLayerTransform");
    // Scale first, then offset: the reverse of their order in the block, where the offset is
    // values[4] and the scale values[5].
    ExpectVector(c.vertex[7], {1280, 720, 0, 0}, "ScreenSize");
    for (int i = 0; i < 3; ++i)
        ExpectVector(c.pixel[i], {}, "never uploaded " + std::to_string(i));
    ExpectVector(c.pixel[3], {L[4] * 1.5f, L[5] * 1.5f, L[6] * 1.5f, k + 1}, "VignetteInnerRgbPlusMul");
    // Holds the difference of the two colours, not the outer colour: red is (0.45 - 0.25) x 1.5 =
    // 0.3. The colour scale multiplies inner and difference alike.
    ExpectVector(c.pixel[4], {(L[8] - L[4]) * 1.5f, (L[9] - L[5]) * 1.5f, (L[10] - L[6]) * 1.5f, -k},
                 "VignetteOuterRgbPlusAdd");
    // Only the first two lanes are halved, 0.85 to 0.425 and 0.9 to 0.45; the other two pass
    // unchanged.
    ExpectVector(c.pixel[5], {L[16] * 0.5f, L[17] * 0.5f, L[18], L[19]}, "FisheyeWarpScalePowerOffset");
    // lo is raised to 1/256.
    ExpectVector(c.pixel[6], {0.5f - 0.00390625f, 0.00390625f, -(0.5f - 0.00390625f), -0.00390625f},
                 "MotionBlurAmounts");
    ExpectVector(c.pixel[7], {9, 10, 11, 0.7f}, "BlurMatrixZZZ");
    // Comes to 1.40625 for the scale and -0.11875 for the offset. The third lane is the headroom,
    // which drops to 1 further down when a page's post-processing is on.
    ExpectVector(c.pixel[8], {1.5f * 0.9375f, 0.1f + 0.5f - 0.75f + 0.03125f, 1.1111112f, 0},
                 "ColourCubeScalesOffsetsAndHeadroom");
    ExpectVector(c.pixel[9], {0.4f, -0.2f, 0, 0}, "g_DOF_True_K4K5");
    ExpectVector(c.pixel[10], {0.1f, 0.2f, 0.3f, 0.4f}, "HeatHazeCoeffs");
    ExpectVector(c.pixel[11], {1280, 720, 0, 0}, "ScreenSize");

    // Everything off, a UI page's post-processing, both blur amounts below 1/256.
    in.vignette = in.fisheye = false;
    in.pagePostFx = true;
    in.motionBlurMin = -1.0f;
    in.motionBlurMax = 0.0f;
    // The whole structure is built anew, so values of the first run cannot remain in it.
    c = BuildCompositeConstants(in);
    ExpectVector(c.vertex[0], {1, 1, 1, 1}, "vignette off");
    ExpectVector(c.vertex[1], {}, "angle off");
    // Without a vignette the inner colour is plain white times the scale, with multiplier 1, and
    // the difference is zero, so the colour scale still takes effect through this constant.
    ExpectVector(c.pixel[3], {1.5f, 1.5f, 1.5f, 1}, "inner off");
    ExpectVector(c.pixel[4], {}, "outer off");
    ExpectVector(c.pixel[5], {0, 0.5f, 0, 0}, "fisheye off");
    ExpectVector(c.pixel[6], {0, 0.00390625f, 0, -0.00390625f}, "amounts at the floor");
    EXPECT_EQ(c.pixel[8].z, 1.0f);
}

TEST(PostFxPrograms, EveryProgramAssembles)
{
    std::vector<std::pair<std::string, std::string>> sources = {
        {"bloom downsample vertex", BloomDownsampleVertexSource()},
        {"bloom downsample pixel", BloomDownsamplePixelSource()},
        {"pass-through vertex", PassThroughVertexSource()},
        {"threshold pixel", BloomThresholdPixelSource()},
        {"blur vertex h", BloomBlurVertexSource(true)},
        {"blur vertex v", BloomBlurVertexSource(false)},
        {"blur pixel", BloomBlurPixelSource(false)},
        {"blur add pixel", BloomBlurPixelSource(true)},
        {"dof downsample", DepthOfFieldDownsamplePixelSource()},
        {"dof blur 1", DepthOfFieldBlurPixelSource(false)},
        {"dof blur 3", DepthOfFieldBlurPixelSource(true)}};
    // The composite vertex source depends on the permutation alone, the pixel source also on the
    // depth-texture variant, so each permutation adds three sources.
    for (uint32_t p = 0; p < kCompositePermutations; ++p)
    {
        sources.push_back({"composite vertex " + std::to_string(p), CompositeVertexSource(p)});
        for (uint32_t v = 1; v <= 2; ++v)
            sources.push_back({"composite pixel " + std::to_string(p) + "/" + std::to_string(v),
                               CompositePixelSource(p, v)});
    }
    // An empty token list is how a failed assembly shows itself.
    for (const auto& s : sources)
        EXPECT_FALSE(BuildEmbeddedProgram(s.second.c_str(), 1).empty()) << s.first;
}

TEST_F(PostFxPassTest, TheBloomChainDrawsElevenPassesInOrderWithTheirConstants)
{
    ASSERT_TRUE(bloom.Create(allocator));
    PostFxParameters p{};
    // Entries 0 to 2 tint the bloom, 4 is the threshold, 5 and 6 the cuts of levels 1 and 2, and 9
    // to 11 the weights of levels 0 to 2. They differ from each other so that a wrong index
    // changes an expected constant.
    const float values[13] = {0.9f, 0.8f, 0.7f, 0.25f, 0.5f, 0.6f, -0.2f, 0.0f, 0.5f, 1.5f, 2.5f, 3.5f, 0.0f};
    for (int i = 0; i < 13; ++i)
        p.values[i] = values[i];
    // Another pass left its own states: the chain applies the defaults first.
    SetDepthStencilStateCached(DepthStencilPresets[1]);
    SetRasterizerStateCached(RasterizerPresets[2]);
    Mark();
    bloom.Run(targets, &g_scene, p, 4.0f, 1, 0, ExposureInputs{});
    EXPECT_EQ(GetGraphicsStateCache().currentDepthStencil, DepthStencilPresets[0]);
    EXPECT_EQ(GetGraphicsStateCache().currentRasterizer, RasterizerPresets[0]);
    const std::vector<Draw> d = Recorded();
    // Fatal on purpose: the checks below index draws 0 to 10.
    ASSERT_EQ(d.size(), 11u);
    // Each draw's programs (a draw that keeps the last one's binds nothing new).
    const auto shaders = [](const PostFxProgram& v, const PostFxProgram& p)
    { return Label(v.program->shader.Get()) + " " + Label(p.program->shader.Get()); };
    const std::string down = shaders(bloom.downsampleVertex, bloom.downsamplePixel);
    const std::string threshold = shaders(bloom.thresholdVertex, bloom.thresholdPixel);
    const std::string across = shaders(bloom.horizontalVertex, bloom.horizontalPixel);
    const std::string upDown = shaders(bloom.verticalVertex, bloom.verticalPixel);
    // Five draws go down the chain, then three pairs of horizontal and vertical blur come back up.
    // The threshold sits between the downsamples, so their programs have to be bound a second
    // time.
    const std::string programs[11] = {down, down, threshold, down, down, across, upDown, across, upDown, across, upDown};
    std::string bound;
    for (int i = 0; i < 11; ++i)
    {
        // Splits the pair in force after the draw before at its space. Before draw 0 it is empty
        // and so are both halves, which means that draw must bind both shaders itself to match.
        std::string v = bound.substr(0, bound.find(' ')), px = bound.empty() ? "" : bound.substr(bound.find(' ') + 1);
        if (!d[i].vertexShader.empty())
            v = d[i].vertexShader;
        if (!d[i].pixelShader.empty())
            px = d[i].pixelShader;
        bound = v + " " + px;
        EXPECT_EQ(bound, programs[i]) << "draw " << i;
    }
    // The blurs run from the smallest level upwards, because each vertical pass adds the finished
    // level below it. Level 0 has no scratch of its own: the quarter target takes its horizontal
    // pass, so the downsampled image there does not survive the chain.
    const std::string order[11] = {Target(g_half),   Target(g_quarter),       Target(g_bloom),
                                   Target(g_level1), Target(g_level2),        Target(g_level2Scratch),
                                   Target(g_level2), Target(g_level1Scratch), Target(g_level1),
                                   Target(g_quarter), Target(g_bloom)};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(d[i].target, order[i]) << "draw " << i;
    // gain 1/(1 - 0.25), bias gain - 1; level 1 cut gain x 0.36 - bias, level 2 gain x -0.2 - bias.
    const float gain = 1.0f / 0.75f, bias = gain - 1.0f;
    // The texel steps are those of the texture being read, not of the target: this draw fills the
    // half target from the 256 x 128 scene, the next one reads the half target at 128 x 64.
    ExpectVector(Uploaded(d[0].vertex, 0, "half"), {1.0f / 256, 1.0f / 128, 2.0f / 256, 1.0f / 128}, "kInvWidthHeight");
    ExpectVector(Uploaded(d[0].pixel, 0, "half"), {2.0f, 0.25f, 0.25f, 0.0f}, "kBlurControl half");
    ExpectVector(Uploaded(d[1].vertex, 0, "quarter"), {1.0f / 128, 1.0f / 64, 2.0f / 128, 1.0f / 64},
                 "kInvWidthHeight quarter");
    ExpectVector(Uploaded(d[1].pixel, 0, "quarter"), {2.0f, 0.25f, 0.25f, 0.0f}, "kBlurControl quarter");
    ExpectVector(Uploaded(d[2].pixel, 0, "threshold"), {gain, bias, 0, 0}, "kThreshold");
    // The positive cut 0.6 is squared, the negative -0.2 is not: 1.3333 x 0.36 - 0.3333 = 0.1467
    // here and 1.3333 x -0.2 - 0.3333 = -0.6 for level 2.
    ExpectVector(Uploaded(d[3].pixel, 0, "level 1"), {1, 0.25f, 0, gain * 0.36f - bias}, "level 1 cut");
    ExpectVector(Uploaded(d[4].pixel, 0, "level 2"), {1, 0.25f, 0, gain * -0.2f - bias}, "level 2 cut");
    // Blurs: kScale 1/scratch width then 1/scratch height; the vertical pass weights the colour and
    // adds the lower level with weight 1, none below level 2.
    ExpectVector(Uploaded(d[5].vertex, 0, "level 2 h"), {1.0f / 16, 0, 0, 0}, "kScale h");
    ExpectVector(Uploaded(d[6].vertex, 0, "level 2 v"), {1.0f / 8, 0, 0, 0}, "kScale v");
    // Tint times the weight of level 2: 0.9 x 3.5 = 3.15 for red.
    ExpectVector(Uploaded(d[6].pixel, 0, "level 2 v"), {0.9f * 3.5f, 0.8f * 3.5f, 0.7f * 3.5f, 0.0f}, "add 2");
    ExpectVector(Uploaded(d[8].pixel, 0, "level 1 v"), {0.9f * 2.5f, 0.8f * 2.5f, 0.7f * 2.5f, 1.0f}, "add 1");
    // Derived from the quarter target, 64 x 32, acting as scratch for level 0.
    ExpectVector(Uploaded(d[9].vertex, 0, "level 0 h"), {1.0f / 64, 0, 0, 0}, "kScale level 0");
    ExpectVector(Uploaded(d[10].vertex, 0, "level 0 v"), {1.0f / 32, 0, 0, 0}, "kScale level 0 v");
    ExpectVector(Uploaded(d[10].pixel, 0, "level 0 v"), {0.9f * 1.5f, 0.8f * 1.5f, 0.7f * 1.5f, 1.0f}, "add 0");
    // The horizontal pass of level 1 reads the level; its vertical pass the scratch on stage 0
    // and level 2 on stage 1.
    EXPECT_EQ(d[7].textures, (std::vector<std::string>{"0 " + Label(g_level1.rasters[0].texture.Get())}));
    EXPECT_EQ(d[8].textures, (std::vector<std::string>{"0 " + Label(g_level1Scratch.rasters[0].texture.Get()),
                                                        "1 " + Label(g_level2.rasters[0].texture.Get())}));
}

// The tokens the device was given for a program.
std::vector<uint32_t> DeviceTokens(const PostFxProgram& program)
{
    // Direct3D's two-step query: a null buffer yields the size in bytes, then a second call fills
    // the words. The program must exist, which the caller asserts first.
    uint32_t bytes = 0;
    program.program->shader->GetFunction(nullptr, &bytes);
    std::vector<uint32_t> words(bytes / 4);
    program.program->shader->GetFunction(words.data(), &bytes);
    return words;
}

TEST_F(PostFxPassTest, EachProgramIsMadeFromItsOwnSource)
{
    // Has to be set before Create, since the variant is read while the pixel programs are being
    // assembled.
    gGpuCapabilities.depthTextureFormat = 0x5A574152; // RAWZ: the pixel programs are variant 2
    ASSERT_TRUE(bloom.Create(allocator));
    ASSERT_TRUE(dof.Create(allocator));
    const struct
    {
        const char* name;
        const PostFxProgram& program;
        std::string source;
        // Vertex programs use variant 0 whatever the depth format; only the pixel programs follow
        // it.
        uint32_t variant;
    } rows[] = {
        {"downsample vertex", bloom.downsampleVertex, BloomDownsampleVertexSource(), 0},
        {"downsample pixel", bloom.downsamplePixel, BloomDownsamplePixelSource(), 2},
        {"threshold vertex", bloom.thresholdVertex, PassThroughVertexSource(), 0},
        {"threshold pixel", bloom.thresholdPixel, BloomThresholdPixelSource(), 2},
        {"horizontal vertex", bloom.horizontalVertex, BloomBlurVertexSource(true), 0},
        {"horizontal pixel", bloom.horizontalPixel, BloomBlurPixelSource(false), 2},
        {"vertical vertex", bloom.verticalVertex, BloomBlurVertexSource(false), 0},
        {"vertical pixel", bloom.verticalPixel, BloomBlurPixelSource(true), 2},
        {"dof downsample vertex", dof.downsampleVertex, PassThroughVertexSource(), 0},
        {"dof downsample pixel", dof.downsamplePixel, DepthOfFieldDownsamplePixelSource(), 2},
        {"dof blur vertex", dof.blurVertex, PassThroughVertexSource(), 0},
        {"dof one direction", dof.oneDirectionPixel, DepthOfFieldBlurPixelSource(false), 2},
        {"dof three directions", dof.threeDirectionPixel, DepthOfFieldBlurPixelSource(true), 2},
    };
    for (const auto& r : rows)
    {
        ASSERT_NE(r.program.program, nullptr) << r.name;
        // Comparing the device's own tokens catches two programs created into each other's
        // members, which a check for non-null would miss.
        EXPECT_EQ(DeviceTokens(r.program), BuildEmbeddedProgram(r.source.c_str(), r.variant)) << r.name;
    }
    // The two blur vertex programs step along different axes.
    EXPECT_NE(BloomBlurVertexSource(true).find("mov o2.x, c0.x"), std::string::npos);
    EXPECT_NE(BloomBlurVertexSource(false).find("mov o2.y, c0.x"), std::string::npos);
}

TEST_F(PostFxPassTest, BloomWeightsZeroLeaveTheColourBlackButTheMask)
{
    ASSERT_TRUE(bloom.Create(allocator));
    PostFxParameters p{};
    // The tint is 1 but the level weights in entries 9 to 11 stay 0 from the initialisation, so
    // every product is 0.
    p.values[0] = p.values[1] = p.values[2] = 1.0f;
    p.values[8] = 1.0f;
    Mark();
    bloom.Run(targets, &g_scene, p, 1.0f, 0, 1, ExposureInputs{});
    const std::vector<Draw> d = Recorded();
    // Zero weights do not shorten the chain.
    ASSERT_EQ(d.size(), 11u);
    // The three vertical passes, for levels 2, 1 and 0; they are the ones that upload the weighted
    // tint.
    for (int i : {6, 8, 10})
    {
        const Vector4 add = Uploaded(d[i].pixel, 0, "vertical");
        EXPECT_EQ(add.x, 0.0f) << i;
        EXPECT_EQ(add.z, 0.0f) << i;
    }
}

TEST_F(PostFxPassTest, WithoutItsTargetsTheBloomDrawsNothing)
{
    ASSERT_TRUE(bloom.Create(allocator));
    // The first downsample needs only the half target, yet it is not drawn either, so the targets
    // are checked as a group before any drawing.
    targets.quarterTarget = nullptr;
    Mark();
    bloom.Run(targets, &g_scene, PostFxParameters{}, 1.0f, 0, 1, ExposureInputs{});
    EXPECT_EQ(Count("DrawPrimitive"), 0u);
}

TEST_F(PostFxPassTest, DepthOfFieldDownsamplesThenBlursInThreeDirections)
{
    ASSERT_TRUE(dof.Create(allocator));
    DepthOfFieldBlock block{};
    block.constant = {0.3f, -0.1f, 0.5f, 0.25f};
    Mark();
    // The half target is used twice: the downsample writes it, and the last blur overwrites it
    // while reading only targets A and B, so no draw samples the surface it renders to.
    dof.Run(block, &g_half, &g_dofA, &g_dofB, &g_scene, &g_depth);
    const std::vector<Draw> d = Recorded();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].target, Target(g_half));
    EXPECT_EQ(d[1].target, Target(g_dofA));
    EXPECT_EQ(d[2].target, Target(g_dofB));
    EXPECT_EQ(d[3].target, Target(g_half));
    ExpectVector(Uploaded(d[0].pixel, 0, "downsample"), {0.3f, -0.1f, 0.5f, 0.25f}, "g_DOF_True_K4K5");
    const float w = 128.0f, h = 64.0f;
    // Each vector holds a half-texel step in xy and the same step doubled in zw. The three
    // directions lie 120 degrees apart: straight along y here, then (-0.433, 0.25) and (0.433,
    // 0.25), each of length 0.5.
    ExpectVector(Uploaded(d[1].pixel, 3, "blur 1"), {0, -0.5f / h, 0, -1.0f / h}, "blur 1");
    ExpectVector(Uploaded(d[2].pixel, 3, "blur 2"), {-0.433f / w, 0.25f / h, -0.866f / w, 0.5f / h}, "blur 2");
    // The last draw covers two directions at once: c3 repeats the step of the second blur, while
    // c4 and c5 both hold the third.
    ExpectVector(Uploaded(d[3].pixel, 3, "blur 3"), {-0.433f / w, 0.25f / h, -0.866f / w, 0.5f / h}, "diff 1");
    ExpectVector(Uploaded(d[3].pixel, 4, "blur 3"), {0.433f / w, 0.25f / h, 0.866f / w, 0.5f / h}, "diff 2");
    ExpectVector(Uploaded(d[3].pixel, 5, "blur 3"), {0.433f / w, 0.25f / h, 0.866f / w, 0.5f / h}, "diff 3");
    // The downsample reads the scene on stage 0 and the depth on stage 1; the last blur A and B.
    EXPECT_EQ(d[0].textures, (std::vector<std::string>{"0 " + Label(g_scene.rasters[0].texture.Get()),
                                                        "1 " + Label(g_depth.rasters[4].texture.Get())}));
    EXPECT_EQ(d[3].textures, (std::vector<std::string>{"0 " + Label(g_dofA.rasters[0].texture.Get()),
                                                        "1 " + Label(g_dofB.rasters[0].texture.Get())}));
}
} // namespace post_fx_passes_tests
