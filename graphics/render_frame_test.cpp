#include "graphics/render_frame.h"

#include "app/platform/config_file.h"
#include "graphics/frame_view_block.h"
#include "graphics/graphics_device_start.h"
#include "graphics/graphics_module.h"
#include "render/device/device_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using KoMathVPU::Vector4;

namespace render_frame_test
{
// The enumerator's value is the index into the table, with no range check, so the names have to
// stand in the order of FramePass. A pass inserted into the enumeration needs its name at the same
// position, or the later log lines carry the wrong names.
const char* PassName(FramePass p)
{
    static const char* const names[] = {
        "FrameBegin",        "SkyUpdate",         "EffectsPass",      "BindGlobalSamplersAndFog",
        "BindShadowMap",     "CubeFacePass",      "CubeFaceCopy",     "SkyCubeFace",
        "CascadeSetUp",      "SpecularFilter",    "SecondFilter",     "Groundcover",
        "PublishLights",     "RearViewMirror",    "PlanarReflection", "EffectsDraw",
        "MainDepthSetUp",    "GBufferSetUp",      "SkyReflection",    "LightingSetUp",
        "SkyDraw",           "DeferredKeyLight",  "RebindGBuffer",    "ClearTarget",
        "Composite",         "BlobShadows",       "OverlayLists",     "MirrorOverlay",
        "ReflectionOverlay", "BindOverlayTarget", "HeadlightMask",    "HeadlightDrawSetUp",
        "BindSecondOutput",  "HeadlightPass",     "CopyPostToSecond", "UICamera",
        "PostSetUp",         "PostChain",         "EndOfPost",        "BindOutput",
        "ScreenFilter",      "OverlayDrawer",     "DebugQuad",        "FinalCopy",
        "ApplyStateCaches",  "ResetStateLocks",   "Present",
    };
    return names[uint32_t(p)];
}

// Records instead of drawing: each override appends one line to log, and the few answers the frame
// asks for come from the public fields below, which a test sets before the run. The exact wording
// of the lines matters, because the tests look them up as whole strings or by their beginning.
class RecordingPasses final : public RenderFramePasses
{
public:
    void WaitCollate(uint32_t entry) override { log.push_back("wait " + std::to_string(entry)); }
    void WaitAllCollate() override { log.push_back("wait all"); }
    int32_t DrawSlot(FrameView view, uint32_t slot, uint32_t first, int32_t count) override
    {
        // O, W and E keep the three views apart, since the same slot number can occur in more than
        // one of them.
        const char v = view == FrameView::ObjectListView ? 'O' : view == FrameView::WorldView ? 'W' : 'E';
        // A whole draw (first 0 and a negative count) is logged without a start, as "draw W51",
        // and a chunk with it, as "draw W51 2048". The first chunk has a count of 0 or more and so
        // still reads "draw W51 0", which keeps it distinct from a whole draw.
        log.push_back(std::string("draw ") + v + std::to_string(slot) +
                      (first != 0 || count >= 0 ? " " + std::to_string(first) : ""));
        return Next(view, slot, first, count);
    }
    // Depth-only draws are logged under W and continue through the world view's sizes, so this
    // call and DrawSlot return the same next position for the same chunk.
    int32_t DrawSlotDepthOnly(uint32_t slot, uint32_t first, int32_t count) override
    {
        log.push_back("depth W" + std::to_string(slot) + " " + std::to_string(first));
        return Next(FrameView::WorldView, slot, first, count);
    }
    void BeginDepthPrepass() override { log.push_back("begin prepass"); }
    void EndDepthPrepass() override { log.push_back("end prepass"); }
    void BeginDepthEqualPass() override { log.push_back("begin equal"); }
    void EndPass() override { log.push_back("end pass"); }
    bool Pass(FramePass pass, uint32_t argument) override
    {
        log.push_back(std::string(PassName(pass)) + " " + std::to_string(argument));
        // Only the lighting set-up has an answer a test can change; the other passes report
        // success.
        return pass == FramePass::LightingSetUp ? lit : true;
    }
    void SetConstant(const char* name, const Vector4& value) override
    {
        log.push_back(std::string("const ") + name);
        // The log holds just the name, and the map keeps the last value set under it. After
        // several frames a test therefore sees the constant of the latest one.
        constants[name] = value;
    }
    void SetSrgbRead(bool on) override { log.push_back(std::string("srgb ") + (on ? "1" : "0")); }
    void SetAlphaWriteSuppressed(bool on) override
    {
        log.push_back(std::string("alpha ") + (on ? "off" : "on"));
    }
    void SetStencilOverride(bool on, uint32_t reference) override
    {
        log.push_back(on ? "stencil " + std::to_string(reference) : "stencil off");
    }
    bool HasReadableDepthTexture() override { return readableDepth; }
    bool HasPagePostFx() override { return page; }
    // The recorder itself goes along as the context pointer, which the static functions below cast
    // back to reach the log.
    CapturePasses CaptureOperations() override { return {this, &Copy, &Output, &ReadBack}; }

    static void Copy(void* c, const CaptureSize&, const CaptureRect&)
    {
        static_cast<RecordingPasses*>(c)->log.push_back("capture copy");
    }
    static void Output(void* c) { static_cast<RecordingPasses*>(c)->log.push_back("capture output"); }
    static void ReadBack(void* c, const CaptureSize&, void*, uint32_t)
    {
        static_cast<RecordingPasses*>(c)->log.push_back("capture read");
    }

    // Gives the start of the next chunk, or -1 when the slot is done. With 5000 entries and chunks
    // of 2048 the results are 2048, 4096 and then -1, because 4096 + 2048 passes the end. A slot
    // ending exactly on a chunk boundary also gives -1, so no empty chunk follows. Slots without
    // an entry in sizes, and views other than the world, count as empty and finish after one draw.
    int32_t Next(FrameView view, uint32_t slot, uint32_t first, int32_t count)
    {
        const auto it = view == FrameView::WorldView ? sizes.find(slot) : sizes.end();
        const uint32_t size = it != sizes.end() ? it->second : 0;
        if (count < 0 || first + uint32_t(count) >= size)
            return -1;
        return int32_t(first + uint32_t(count));
    }
    // Position of the first line equal to entry, at or after from, or -1 if there is none, so a
    // result of at least 0 proves that the line is there. The start must not be negative or past
    // the end of the log.
    long Index(const std::string& entry, long from = 0) const
    {
        const auto it = std::find(log.begin() + from, log.end(), entry);
        return it == log.end() ? -1 : long(it - log.begin());
    }
    // Counts the lines that begin with prefix; rfind with position 0 tests the start of the string
    // only. A short prefix takes in a whole family: "Headlight" covers the mask, the draw set-up
    // and the pass, and "draw W" every world slot.
    size_t Count(const std::string& prefix) const
    {
        return size_t(std::count_if(log.begin(), log.end(),
                                    [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    std::vector<std::string> log;
    std::map<std::string, Vector4> constants;
    std::map<uint32_t, uint32_t> sizes; // entries of world slots, for chunked draws
    // Result of the LightingSetUp pass.
    bool lit = true;
    bool readableDepth = true;
    bool page = false;
};

class RenderFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        state.mainNear = 0.1f;
        state.mainFar = 1000.0f;
        RenderSwitches s;
        s.SetDefaults(1);
        // The defaults go straight into the frame's switches, without the combining that
        // BuildFrameRenderParams does, so a test can turn off one frame switch by its index.
        std::copy(std::begin(s.on), std::end(s.on), params.switches);
        params.shadowSetting = 1;
        // The frame reads the fixture's own object through this pointer, so a test can change
        // settings after SetUp and the next Run sees it.
        params.settings = &settings;
    }
    // Plays one frame on the fixture's members. The log is not cleared and state carries over,
    // which the tests spanning several frames rely on.
    void Run(bool enabled = true, bool running = true)
    {
        RenderFrame(state, passes, enabled, running, view, params);
    }

    RenderFrameState state;
    RecordingPasses passes;
    RenderFrameView view;
    FrameRenderParams params;
    PostFxSettings settings;
};

TEST_F(RenderFrameTest, WithRenderingOffTheFrameOnlyWaitsForTheCollation)
{
    Run(false);
    EXPECT_EQ(passes.log, (std::vector<std::string>{"wait all"}));
    // With the collation jobs off there is nothing to wait for, and a disabled frame then makes no
    // call at all.
    state.collateJobsEnabled = 0;
    passes.log.clear();
    Run(false);
    EXPECT_TRUE(passes.log.empty());
}

TEST_F(RenderFrameTest, WithTheMainPathDisabledTheRequestsAreServedAndTheFramePresented)
{
    FrameRequestResult rasterResult{1, 0, 0, 0};
    const RasterWriteRequest raster{&rasterResult, nullptr, nullptr, 0, 1, 1, 4};
    FrameRequestResult captureResult{1, 0, 0, 0};
    FrameCaptureRequest capture{};
    capture.result = &captureResult;
    capture.sizeSelector = 1;
    capture.bufferSize = 921728;
    view.rasterWrite = &raster;
    view.capture = &capture;
    view.mainPathDisable = 1;
    Run();
    EXPECT_EQ(rasterResult.status, 4u); // served (and refused: no raster)
    EXPECT_EQ(state.capture.pending, 1);
    // The log has just these two lines: a frame without the main path still releases the state
    // locks and presents, while the capture stays pending and undrawn.
    EXPECT_EQ(passes.log, (std::vector<std::string>{"ResetStateLocks 0", "Present 0"}));
    EXPECT_EQ(state.capture.drawn, 0);

    // Drawn in the next frame with the main path, read back in the one after.
    view.mainPathDisable = 0;
    // The view no longer names the requests, so the next two frames work from what state.capture
    // kept. The result object has to live until the third frame, where its status is written.
    view.rasterWrite = nullptr;
    view.capture = nullptr;
    Run();
    // These counts run over the log of all frames so far: the copy belongs to the second frame,
    // after its output is bound, and the read is still to come.
    EXPECT_EQ(passes.Count("capture copy"), 1u);
    EXPECT_LT(passes.Index("BindOutput 1"), passes.Index("capture copy"));
    EXPECT_EQ(passes.Count("capture read"), 0u);
    Run();
    EXPECT_EQ(passes.Count("capture read"), 1u);
    EXPECT_EQ(captureResult.status, 3u);
}

TEST_F(RenderFrameTest, FarPlaneToneMappingAndTheOrderOfWaitsAndDraws)
{
    Run();
    for (float lane : {state.executor.farPlane.x, state.executor.farPlane.y, state.executor.farPlane.w})
        EXPECT_EQ(lane, 200.0f);
    // With planes 0.1 and 1000, r is 1000.1 / 1000 x 0.9 = 0.90009, so the four terms are about
    // 1.1110, 0.11110, -10 and 9.0009.
    const float r = (0.1f + 1000.0f) / 1000.0f * 0.9f;
    const Vector4 t = passes.constants["HDRToneMapping"];
    EXPECT_FLOAT_EQ(t.x, 1.0f / r);
    EXPECT_FLOAT_EQ(t.y, 0.1f / r);
    EXPECT_FLOAT_EQ(t.z, -10.0f);
    EXPECT_FLOAT_EQ(t.w, r / 0.1f);

    // Each world slot right after the wait for the entry that fills it.
    const std::pair<uint32_t, uint32_t> pairs[] = {{5, 5},   {2, 2},   {0, 0},   {3, 3},   {1, 1},   {4, 4},
                                                   {18, 48}, {19, 28}, {20, 33}, {21, 38}, {24, 51}, {26, 53},
                                                   {28, 49}, {22, 43}, {29, 50}, {25, 52}, {27, 54}};
    // Starting at -1 lets the very first line of the log pass as a wait. Carrying last along also
    // fixes the order of the waits among themselves: the pairs have to be listed in the order the
    // frame visits them, {18, 48} before {19, 28} and so on.
    long last = -1;
    for (const auto& [entry, slot] : pairs)
    {
        const long wait = passes.Index("wait " + std::to_string(entry));
        const long draw = passes.Index("draw W" + std::to_string(slot));
        ASSERT_GE(wait, 0) << entry;
        ASSERT_GT(draw, wait) << slot;
        EXPECT_GT(wait, last) << entry;
        last = wait;
    }
    EXPECT_LT(passes.Index("PostChain 0"), passes.Index("Present 0"));
    EXPECT_EQ(passes.log.back(), "Present 0");
    // No cube face marked: no face pass, the six sky faces still drawn.
    EXPECT_EQ(passes.Count("CubeFacePass"), 0u);
    EXPECT_EQ(passes.Count("SkyCubeFace"), 6u);

    // Without the override the z lane holds 100000 instead of following the 200 seen in the other
    // three.
    state.options.farPlaneOverride = 0;
    Run();
    EXPECT_EQ(state.executor.farPlane.z, 100000.0f);
}

// The groundcover is drawn into the bound G-buffer after its surfaces, before the lighting; and
// not at all without the world or with its switch off.
TEST_F(RenderFrameTest, TheGroundcoverFollowsTheGBufferSurfaces)
{
    Run();
    const long gbuffer = passes.Index("GBufferSetUp 0");
    const long groundcover = passes.Index("Groundcover 0");
    // Stops here if the set-up is missing, because its position is the starting point of the next
    // search and a negative start would lie before the log.
    ASSERT_GE(gbuffer, 0);
    // Slot 38 is searched from the G-buffer set-up onwards, so a draw of it earlier in the frame
    // cannot satisfy the check.
    EXPECT_GT(groundcover, passes.Index("draw W38", gbuffer));
    EXPECT_LT(groundcover, passes.Index("SkyReflection 0"));
    EXPECT_LT(groundcover, passes.Index("LightingSetUp 0"));
    EXPECT_EQ(passes.Count("Groundcover"), 1u);
    EXPECT_EQ(passes.Count("GBufferSetUp"), 1u);

    params.switches[8] = 0;
    passes.log.clear();
    Run();
    EXPECT_EQ(passes.Count("Groundcover"), 0u);
    // The switch goes back on before the world is turned off, so each of the two conditions is
    // shown to suppress the groundcover by itself.
    params.switches[8] = 1;
    view.worldDraw = 0;
    passes.log.clear();
    Run();
    EXPECT_EQ(passes.Count("Groundcover"), 0u);
}

TEST_F(RenderFrameTest, ThePostProcessingChainFirstTakesThePendingTintBlend)
{
    // Only the pending flag is set here; one frame has to clear it and still reach the post chain.
    state.postFx.tintJobPending = 1;
    Run();
    EXPECT_EQ(state.postFx.tintJobPending, 0);
    // The chain then runs as usual.
    EXPECT_GE(passes.Index("PostChain 0"), 0);
}

TEST_F(RenderFrameTest, MarkedCubeFacesRunInTheirOrderAndAreCopied)
{
    for (uint8_t& f : view.faceUpdate)
        f = 1;
    // One face is left out to show that the marks are looked at singly.
    view.faceUpdate[4] = 0;
    Run();
    std::vector<std::string> faces;
    for (const std::string& s : passes.log)
        if (s.rfind("CubeFacePass", 0) == 0)
            faces.push_back(s);
    // The faces are not visited by number: 5 comes between 1 and 2. The copy and both filters run
    // once for each marked face, hence five of each below.
    EXPECT_EQ(faces, (std::vector<std::string>{"CubeFacePass 0", "CubeFacePass 1", "CubeFacePass 5",
                                               "CubeFacePass 2", "CubeFacePass 3"}));
    EXPECT_EQ(passes.Count("CubeFaceCopy"), 5u);
    EXPECT_EQ(passes.Count("SpecularFilter"), 5u);
    EXPECT_EQ(passes.Count("SecondFilter"), 5u);
}

TEST_F(RenderFrameTest, WithoutTheWorldNoWorldSlotIsDrawnButTheRestRuns)
{
    view.worldDraw = 0;
    Run();
    // The prefix takes in whole and chunked draws of every world slot.
    EXPECT_EQ(passes.Count("draw W"), 0u);
    // The object lists of the running module are not world slots.
    EXPECT_GE(passes.Index("draw O28"), 0);
    EXPECT_EQ(passes.Count("draw O31"), 0u); // needs the scene geometry, which needs the world
    for (const char* step :
         {"ClearTarget 0", "PostChain 0", "OverlayLists 0", "OverlayDrawer 0", "Present 0"})
        EXPECT_GE(passes.Index(step), 0) << step;
    EXPECT_EQ(passes.Count("RearViewMirror"), 0u);
    EXPECT_EQ(passes.Count("CascadeSetUp"), 0u);
}

TEST_F(RenderFrameTest, TheStencilOverrideWrapsTheForwardSlotsWithTheVehicleBlurReference)
{
    // Both the switch and a blur amount are given. For 0.5 the reference expected below is 127.
    settings.stencilSwitch = 1;
    settings.vehicleMotionBlur = 0.5f;
    Run();
    const long slot51 = passes.Index("draw W51");
    // Greater than 0 rather than at least 0, since the line before the draw is read next. The
    // override has to enclose the draw directly, with no other call between.
    ASSERT_GT(slot51, 0);
    EXPECT_EQ(passes.log[size_t(slot51 - 1)], "stencil 127");
    EXPECT_EQ(passes.log[size_t(slot51 + 1)], "stencil off");
}

TEST_F(RenderFrameTest, ChunkedPrepassDrawsInChunksOf2048UntilTheSlotIsDone)
{
    state.options.chunkedPrepass[kChunked51And53] = 1;
    state.executor.supportsPrepass = 1;
    // 5000 entries make three chunks, starting at 0, 2048 and 4096, the last with 904 entries
    // left. The recorder ends the sequence by returning -1 from Next.
    passes.sizes[51] = 5000;
    Run();
    std::vector<std::string> chunk;
    // Entry 24 is the wait for slot 51 and entry 26 the one for slot 53, so the lines between them
    // are what the frame does for slot 51.
    for (long i = passes.Index("wait 24") + 1; passes.log[size_t(i)] != "wait 26"; ++i)
        chunk.push_back(passes.log[size_t(i)]);
    std::vector<std::string> expected;
    for (const char* first : {"0", "2048", "4096"})
    {
        const std::string f = first;
        // Each chunk finishes its depth pass before its own depth-equal pass, and only then does
        // the next chunk start; the depth is not laid down for the whole slot first.
        expected.insert(expected.end(), {"begin prepass", "depth W51 " + f, "end prepass", "begin equal",
                                         "draw W51 " + f, "end pass"});
    }
    EXPECT_EQ(chunk, expected);
    // Without executor support the slot is drawn whole.
    state.executor.supportsPrepass = 0;
    passes.log.clear();
    Run();
    // The line without a start number shows a whole draw, although the chunk option is still on.
    EXPECT_GE(passes.Index("draw W51"), 0);
    EXPECT_EQ(passes.Count("begin prepass"), 0u);
}

TEST_F(RenderFrameTest, DebugDisplayModes)
{
    const char* const techniques[] = {
        "DebugIrradiance", "DebugCubemap", "DebugKeyLight", "DebugIrradiancePlusKeyLight",
        "DebugCubemap",    "DebugCubemap", "DebugCubemap",  "DebugCubemap"};
    for (uint32_t mode = 0; mode < 8; ++mode)
        EXPECT_STREQ(DebugDisplayTechnique(mode), techniques[mode]) << mode;
    // The first mode past the table has no technique. The frame below with mode 8 accordingly
    // draws no quad even though the display is switched on.
    EXPECT_EQ(DebugDisplayTechnique(8), nullptr);

    state.options.debugDisplay = 1;
    state.options.debugMode = 8;
    Run();
    EXPECT_EQ(passes.Count("DebugQuad"), 0u);
    state.options.debugMode = 1;
    Run();
    // The log still holds the frame with mode 8, which added no quad, so exactly one is expected
    // over both.
    EXPECT_EQ(passes.Count("DebugQuad 1"), 1u);
    EXPECT_EQ(passes.constants["HDRConstants"].x, 4.0f);
    // Both positions are the first in a log of two frames. The check therefore also fails if the
    // frame with mode 8 drew E22, as that line would come before the quad of the second frame.
    EXPECT_GT(passes.Index("draw E22"), passes.Index("DebugQuad 1"));
}

TEST_F(RenderFrameTest, WithoutTheSceneViewNoEffectsAreDrawnAndHeadlightsOnlyMask)
{
    view.sceneView = 0;
    Run();
    for (const char* gone : {"EffectsPass", "EffectsDraw", "draw E5", "draw E8", "draw E12",
                             "HeadlightDrawSetUp", "HeadlightPass"})
        EXPECT_EQ(passes.Count(gone), 0u) << gone;
    // Of the headlight steps only the mask is left without the scene view; the post chain is not
    // affected either.
    EXPECT_EQ(passes.Count("HeadlightMask"), 1u);
    EXPECT_EQ(passes.Count("PostChain"), 1u);

    // With it, the effects and the full headlights run; without a readable depth texture no
    // headlight step does.
    view.sceneView = 1;
    passes.log.clear();
    Run();
    EXPECT_EQ(passes.Count("draw E8"), 1u);
    EXPECT_EQ(passes.Count("HeadlightPass"), 2u);
    // The scene view stays on, so the missing depth texture alone has to remove all three kinds of
    // headlight step.
    passes.readableDepth = false;
    passes.log.clear();
    Run();
    EXPECT_EQ(passes.Count("Headlight"), 0u);
}

TEST(FrameRenderParamsTest, SwitchesAreCombinedAsTheFrameReadsThem)
{
    RenderSwitches s;
    s.SetDefaults(0);
    // With shadow setting 0, switches 0, 3 and 5 start off and the rest on. Switch 0 goes on for
    // setting 2, as checked right after.
    const uint8_t defaults[kRenderSwitchCount] = {0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (uint32_t i = 0; i < kRenderSwitchCount; ++i)
        EXPECT_EQ(s.on[i], defaults[i]) << i;
    s.SetDefaults(2);
    EXPECT_EQ(s.on[0], 1);

    GraphicsModule graphics;
    graphics.switches.SetDefaults(1);
    // The module's switches and the frame's are numbered differently. Turning off on[1] and the
    // mirror permission leaves frame switches 2, 6 and 8 at 0 and 7 at 1; which of the two inputs
    // causes which zero is not separated here.
    graphics.switches.on[1] = 0;
    graphics.mirrorAllowed = 0;
    const FrameRenderParams p = graphics.BuildFrameRenderParams();
    EXPECT_EQ(p.switches[6], 0);
    EXPECT_EQ(p.switches[8], 0);
    EXPECT_EQ(p.switches[2], 0);
    EXPECT_EQ(p.switches[7], 1);
    // The parameters point at the module's own settings, so they must not be used after the module
    // is gone.
    EXPECT_EQ(p.settings, &graphics.postFxSettings);

    // A default-constructed set, so these are the values a renderer has before anything changes
    // its options.
    const RendererOptions o;
    EXPECT_EQ(o.farPlaneValue, 200.0f);
    EXPECT_EQ(o.secondFilterStrength, 0.11f);
    EXPECT_EQ(o.depthPrepass, 1);
    EXPECT_EQ(o.slot55Prepass, 0);
    EXPECT_EQ(o.debugDisplay, 0);
    EXPECT_EQ(o.screenFilter, 0);
}

class GraphicsConstructionTest : public DeviceTest
{
};

TEST_F(GraphicsConstructionTest, TheDefaultEnvironmentCubeIsAFourByFourBlackCube)
{
    ConfigFile settings{"", false};
    settings.width = 1280;
    settings.height = 720;
    settings.shadowMapLevel = 0;
    GraphicsModule graphics;
    graphics.Initialise(&settings);
    ASSERT_TRUE(graphics.blackCube.texture);
    EXPECT_EQ(graphics.blackCube.width, 4);
    EXPECT_EQ(graphics.blackCube.height, 4);
    EXPECT_EQ(graphics.blackCube.levels, 1);
    EXPECT_EQ(graphics.blackCube.type, kRasterCube);
    EXPECT_EQ(graphics.blackCube.format, 21u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        LockedLevel l{};
        ASSERT_TRUE(graphics.blackCube.Lock(1, 0, face, &l));
        // A row has 4 texels of 4 bytes, which makes the 16 bytes checked. Rows are stepped by the
        // pitch of the lock, because it may be larger than 16, and bytes beyond the 16 are left
        // alone.
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(l.data[y * l.rowPitch + x], 0) << face;
        graphics.blackCube.Unlock(l);
    }
    EXPECT_EQ(graphics.switches.on[0], 0); // shadow setting 0
    EXPECT_FLOAT_EQ(graphics.fogCurve[0], 2.7f);
    EXPECT_FLOAT_EQ(graphics.fogCurve[1], 8.0f);
    EXPECT_FLOAT_EQ(graphics.furtherParameters[1], 20.0f);
    EXPECT_EQ(graphics.frameScratch, nullptr);
    graphics.Release();
    // Release has to drop the texture itself, not leave it to the destructor.
    EXPECT_FALSE(graphics.blackCube.texture);
}
TEST_F(GraphicsConstructionTest, RenderEvictsManagedTexturesWhenTheSceneViewComesOrGoes)
{
    GraphicsModule graphics;
    RecordingPasses recorder;
    graphics.framePasses = &recorder;
    FrameViewBlock view;
    view.Initialise();
    // The eviction state is reset by a free function and so is not part of the module made here;
    // without the reset, this count could depend on what ran before.
    ResetEvictionState();
    graphics.Render(true, nullptr, &view);
    // A second frame with the same scene view must not evict. Only the change to 0 below brings
    // the count to 1.
    graphics.Render(true, nullptr, &view);
    EXPECT_EQ(GetGraphicsDevice()->managedEvictions, 0u);
    view.sceneView = 0;
    graphics.Render(true, nullptr, &view);
    EXPECT_EQ(GetGraphicsDevice()->managedEvictions, 1u);
    EXPECT_EQ(recorder.log.front(), "FrameBegin 1");
    EXPECT_EQ(recorder.log.back(), "Present 0");

    // A raster write is served once.
    FrameRequestResult result{1, 0, 0, 0};
    const RasterWriteRequest request{&result, nullptr, nullptr, 0, 1, 1, 4};
    view.SetRasterRecord(&request);
    graphics.Render(true, nullptr, &view);
    EXPECT_EQ(result.status, 4u);
    // Rendering takes the record out of the view, so another frame with the same view would not
    // serve it again.
    EXPECT_EQ(view.GetRasterRecord(), nullptr);
}

// The post-processing's depth terms read the depth buffer through the main camera's projection:
// a frame hands the camera's projection to the depth of field and the heat haze. Near plane
// 0.3 m: d = 1.00002 - 0.300006 / z, so a haze from nothing at 25 m to 0.3 at 100 m climbs
// over d from 0.9880 to 0.9970.
TEST_F(GraphicsConstructionTest, AFrameReadsTheDepthThroughTheMainCamerasProjection)
{
    GraphicsModule graphics;
    RecordingPasses recorder;
    graphics.framePasses = &recorder;
    FrameViewBlock view;
    view.Initialise();
    KoMathVPU::Matrix44 projection{};
    projection.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    projection.rows[1] = Vector4{0.0f, 1.68889f, 0.0f, 0.0f};
    // Points are row vectors: this row and the next give a depth of 1.00002 z - 0.300006 and a w
    // of z, and dividing the two leads to the formula for d above.
    projection.rows[2] = Vector4{0.0f, 0.0f, 1.00002f, 1.0f};
    projection.rows[3] = Vector4{0.0f, 0.0f, -0.300006f, 0.0f};
    graphics.viewCamera.projection = projection;
    // Entries 0 and 1 are the far end, 0.3 at 100 m, and entry 3 is the near end at 25 m. Entry 2
    // is expected unchanged in the chain afterwards.
    const float haze[8] = {100.0f, 0.3f, 4.0f, 25.0f, 0.5f, 2.0f, 0.0f, 0.25f};
    std::memcpy(graphics.postFxFrame.haze.values, haze, sizeof haze);
    graphics.Render(true, nullptr, &view);
    const PostFxRenderer& chain = graphics.renderer.renderFrame.postFx;
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(chain.depthTerms.projection.rows[r].z, projection.rows[r].z) << r;
        EXPECT_EQ(chain.depthTerms.projection.rows[r].w, projection.rows[r].w) << r;
        EXPECT_EQ(chain.depthOfField.projection.rows[r].y, projection.rows[r].y) << r;
    }
    // x = 0.3 / (0.300006 (1 / 25 - 1 / 100)) = 33.3327, y = -x (1.00002 - 0.300006 / 25).
    EXPECT_NEAR(chain.heatHaze.depthCoefficients.x, 33.333f, 0.01f);
    // With these two coefficients d x + y is 0 at 25 m, where d is 0.98802, and 33.3327 x
    // 0.0090002 = 0.3 at 100 m.
    EXPECT_NEAR(chain.heatHaze.depthCoefficients.y, -32.934f, 0.01f);
    EXPECT_FLOAT_EQ(chain.heatHaze.values[2], 4.0f);
}

// The tone mapping's depth terms come from the main camera's own planes: near 0.5 m and far 400 m
// give r = (0.5 + 400) / 400 x 0.9 = 0.901125 and (1 / r, n / r, -1 / n, r / n).
TEST_F(GraphicsConstructionTest, AFramesToneMappingTakesTheMainCamerasNearAndFarPlanes)
{
    GraphicsModule graphics;
    RecordingPasses recorder;
    graphics.framePasses = &recorder;
    FrameViewBlock view;
    view.Initialise();
    graphics.viewCamera.Initialize(1.1f, 1.7777778f, 0.5f, 400.0f);
    graphics.Render(true, nullptr, &view);
    const Vector4 t = recorder.constants["HDRToneMapping"];
    EXPECT_FLOAT_EQ(t.x, 1.1097239f);
    EXPECT_FLOAT_EQ(t.y, 0.5548619f);
    EXPECT_FLOAT_EQ(t.z, -2.0f);
    EXPECT_FLOAT_EQ(t.w, 1.80225f);
    // The frame state gets its planes from the camera during Render; the fixture above writes the
    // same two fields by hand.
    EXPECT_EQ(graphics.renderer.renderFrame.mainNear, 0.5f);
    EXPECT_EQ(graphics.renderer.renderFrame.mainFar, 400.0f);
}
} // namespace render_frame_test
