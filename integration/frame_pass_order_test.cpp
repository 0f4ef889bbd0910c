// The whole game in the world data tool's folder, drawn on the recording device: one race frame's
// passes come in their order. The main view's G-buffer takes the district's surfaces first, then
// its light buffer is lit from it, the lit picture is composed into the main target with the
// forward slots over it, the headlights are blurred and added after it, landing also in the
// second output, and the post-processing chain comes last, its composite the last draw into the
// back buffer before the present.
#include "integration/driver_run_support.h"

#include "graphics/composite.h"
#include "graphics/render_target_table.h"
#include "platform/software_graphics.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"
#include "render/device/device.h"
#include "render/device/render_target_set.h"
#include "render/device/shader_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace frame_pass_order_test
{
using namespace traffic_run;

constexpr uint32_t kEventFrames = 200;
// Frames of the race after the driver takes the seat before the frame is read.
constexpr uint32_t kSettleFrames = 20;

struct Seen
{
    bool seated = false;
    uint32_t seatedAt = 0;
    bool taken = false;
    std::vector<std::string> calls;
    // The device labels of the targets the passes bind.
    std::string gbufferColour;
    std::string gbufferAlbedo;
    std::string lightBuffer;
    std::string backBuffer;
    std::string headlightFirst;
    std::string secondOutput;
    bool readableDepth = false;
    // The post-processing composite's pixel programs, one a permutation.
    std::vector<std::string> compositePrograms;
};

std::string SurfaceLabel(const RenderTargetSet* set, uint32_t target)
{
    if (set == nullptr)
        return "none";
    return platform::GraphicsLabel(set->targets[target][0].surface.Get());
}

void Observe(GameApplication& app, EventRun& run)
{
    Seen& s = DriverRun<Seen>::Current();
    if (!s.seated)
    {
        if (PlayerDriverSeated(app, run))
        {
            s.seated = true;
            s.seatedAt = run.runFrames;
        }
        return;
    }
    if (s.taken)
        return;
    // The log holds one frame: emptied after the frame before, read after this one.
    if (run.runFrames < s.seatedAt + kSettleFrames)
    {
        platform::ClearGraphicsCallLog();
        return;
    }
    s.calls = platform::GraphicsCallLog();
    const RenderTargetTable& table = GetRenderTargetTable();
    s.gbufferColour = SurfaceLabel(table.Entry(kTargetGBuffer), 0);
    s.gbufferAlbedo = SurfaceLabel(table.Entry(kTargetGBuffer), 1);
    s.lightBuffer = SurfaceLabel(table.Entry(kTargetLightAccumulation), 0);
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        s.backBuffer = platform::GraphicsLabel(device->BackBuffer());
    s.headlightFirst = SurfaceLabel(table.Entry(kTargetHeadlightFirst), 0);
    s.secondOutput = SurfaceLabel(table.Entry(kTargetSecondOutput), 0);
    s.readableDepth = gGpuCapabilities.depthTextureFormat != 0;
    for (const PostFxShaderPair& pair : app.graphics.renderer.renderFrame.postFx.compositePairs)
        if (pair.pixel != nullptr)
            s.compositePrograms.push_back(platform::GraphicsLabel(pair.pixel->shader.Get()));
    s.taken = true;
}

using FramePassOrder = DriverRun<Seen>;

std::string Word(const std::string& line, size_t n)
{
    std::istringstream in(line);
    std::string w;
    for (size_t i = 0; i <= n && (in >> w); ++i)
    {
    }
    return w;
}

// The frame's calls as the passes see them: each draw with the two first targets bound for it and
// its pixel program, each bind of the first target, and the scene's end and the present.
struct FrameEvent
{
    enum Kind
    {
        Bind,
        IndexedDraw,
        Draw,
        End,
        Present,
    } kind;
    std::string target0;
    std::string target1;
    std::string pixelProgram;
};

std::vector<FrameEvent> ReadEvents(const std::vector<std::string>& calls)
{
    std::vector<FrameEvent> events;
    std::string target[2] = {"null", "null"}, pixel = "null";
    for (const std::string& line : calls)
    {
        const std::string name = Word(line, 0);
        if (name == "SetRenderTarget")
        {
            const std::string index = Word(line, 1);
            if (index == "0" || index == "1")
                target[index == "1"] = Word(line, 2);
            if (index == "0")
                events.push_back({FrameEvent::Bind, target[0], target[1], pixel});
        }
        else if (name == "SetPixelShader")
            pixel = Word(line, 1);
        else if (name == "DrawIndexedPrimitive")
            events.push_back({FrameEvent::IndexedDraw, target[0], target[1], pixel});
        else if (name == "DrawPrimitive")
            events.push_back({FrameEvent::Draw, target[0], target[1], pixel});
        else if (name == "EndScene")
            events.push_back({FrameEvent::End, target[0], target[1], pixel});
        else if (name == "Present")
            events.push_back({FrameEvent::Present, target[0], target[1], pixel});
    }
    return events;
}

TEST_F(FramePassOrder, OneRaceFramesPassesComeInTheirOrder)
{
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.seated) << "the player's driver never took the seat";
    ASSERT_TRUE(seen.taken) << "seated at event frame " << seen.seatedAt;
    ASSERT_NE(seen.gbufferAlbedo, "none");
    ASSERT_NE(seen.lightBuffer, "none");
    ASSERT_FALSE(seen.compositePrograms.empty());
    const std::vector<FrameEvent> events = ReadEvents(seen.calls);
    const auto find = [&events](auto&& match, bool last = false, long from = 0) -> long
    {
        long found = -1;
        for (size_t i = size_t(from); i < events.size(); ++i)
            if (match(events[i]))
            {
                found = long(i);
                if (!last)
                    break;
            }
        return found;
    };
    const auto intoGBuffer = [this](const FrameEvent& e)
    { return e.kind == FrameEvent::IndexedDraw && e.target0 == seen.gbufferColour && e.target1 == seen.gbufferAlbedo; };
    const auto lightBind = [this](const FrameEvent& e)
    { return e.kind == FrameEvent::Bind && e.target0 == seen.lightBuffer; };
    const auto intoMainTarget = [this](const FrameEvent& e)
    {
        return (e.kind == FrameEvent::IndexedDraw || e.kind == FrameEvent::Draw) && e.target0 == seen.gbufferColour &&
               e.target1 == "null";
    };
    const auto postComposite = [this](const FrameEvent& e)
    {
        return e.kind == FrameEvent::Draw && e.target0 == seen.backBuffer &&
               std::find(seen.compositePrograms.begin(), seen.compositePrograms.end(), e.pixelProgram) !=
                   seen.compositePrograms.end();
    };

    // The main view's G-buffer takes the district's surfaces.
    const long firstSurface = find(intoGBuffer);
    const long lastSurface = find(intoGBuffer, true);
    ASSERT_GE(firstSurface, 0) << "no surface drawn into the G-buffer";
    // Its light buffer is bound (and lit) after the last of them, and before the G-buffer's
    // picture is composed into the main target, over which the forward slots draw the cars.
    const long light = find(lightBind, true);
    ASSERT_GE(light, 0) << "no light buffer bound";
    EXPECT_GT(light, lastSurface);
    const long composed = find(intoMainTarget, false, light);
    ASSERT_GT(composed, light) << "nothing composed into the main target after the lighting";
    EXPECT_GT(find([](const FrameEvent& e) { return e.kind == FrameEvent::IndexedDraw; }, false, composed), composed)
        << "no forward draw over the composed picture";
    // The post-processing chain last: its composite is drawn into the back buffer after every draw
    // into the main target, once, and the frame's scene ends after it and is presented.
    const long post = find(postComposite);
    ASSERT_GE(post, 0) << "no post-processing composite into the back buffer";
    EXPECT_EQ(find(postComposite, true), post) << "one composite a frame";
    EXPECT_GT(post, find(intoMainTarget, true));
    EXPECT_GT(post, find(intoGBuffer, true));
    const long end = find([](const FrameEvent& e) { return e.kind == FrameEvent::End; });
    const long present = find([](const FrameEvent& e) { return e.kind == FrameEvent::Present; });
    EXPECT_GT(end, post);
    EXPECT_EQ(present, end + 1);
    // Nothing binds another target after the chain: whatever draws after it (the UI) draws over
    // its picture, the output bound again for it.
    const long otherBind = find([this](const FrameEvent& e)
                                { return e.kind == FrameEvent::Bind && e.target0 != seen.backBuffer; }, true);
    EXPECT_LT(otherBind, post);
    EXPECT_GT(find([this](const FrameEvent& e) { return e.kind == FrameEvent::Bind && e.target0 == seen.backBuffer; },
                   true),
              post)
        << "the frame's output is bound again after the chain";
    for (long i = post; i < present; ++i)
        EXPECT_EQ(events[size_t(i)].target0, seen.backBuffer) << "event " << i;

    // The plain recording adapter offers no depth texture to read: no headlight step runs.
    EXPECT_FALSE(seen.readableDepth);
    EXPECT_LT(find([this](const FrameEvent& e) { return e.target0 == seen.headlightFirst; }), 0);
}

// The same race on an adapter whose depth can be read as a texture: after the forward draws over
// the composed picture and before the chain, both headlight targets are cleared, the first is
// blurred and added onto the main target, and the second run lands in the second output.
TEST_F(FramePassOrder, WithAReadableDepthTheHeadlightsRunBetweenTheCompositeAndTheChain)
{
    platform::SoftwareGraphicsConfig& config = platform::GetSoftwareGraphicsConfig();
    config.identifier.vendorId = 0x8086;
    config.formats.push_back({platform::kUsageDepthStencil, platform::kResourceSurface, kFormatIntz});
    config.formats.push_back({platform::kUsageDepthStencil, platform::kResourceTexture, kFormatIntz});
    ASSERT_NO_FATAL_FAILURE(RunEvent(kEventFrames, Observe));
    ASSERT_TRUE(seen.taken) << "seated at event frame " << seen.seatedAt;
    ASSERT_TRUE(seen.readableDepth);
    ASSERT_NE(seen.secondOutput, "none");
    const std::vector<FrameEvent> events = ReadEvents(seen.calls);
    const auto find = [&events](auto&& match, bool last = false) -> long
    {
        long found = -1;
        for (size_t i = 0; i < events.size(); ++i)
            if (match(events[i]))
            {
                found = long(i);
                if (!last)
                    break;
            }
        return found;
    };
    const long composed = find([this](const FrameEvent& e)
                               { return e.kind == FrameEvent::Bind && e.target0 == seen.gbufferColour && e.target1 == "null"; },
                               true);
    const long post = find([this](const FrameEvent& e)
                           {
                               return e.kind == FrameEvent::Draw && e.target0 == seen.backBuffer &&
                                      std::find(seen.compositePrograms.begin(), seen.compositePrograms.end(),
                                                e.pixelProgram) != seen.compositePrograms.end();
                           });
    ASSERT_GE(post, 0) << "no post-processing composite into the back buffer";
    const long headlights =
        find([this](const FrameEvent& e) { return e.kind == FrameEvent::Bind && e.target0 == seen.headlightFirst; });
    ASSERT_GE(headlights, 0) << "no headlight step";
    EXPECT_LT(headlights, post);
    EXPECT_GT(find([this](const FrameEvent& e) { return e.kind == FrameEvent::Draw && e.target0 == seen.headlightFirst; }),
              headlights)
        << "the first headlight target is not blurred into";
    const long second =
        find([this](const FrameEvent& e) { return e.kind == FrameEvent::Draw && e.target0 == seen.secondOutput; }, true);
    EXPECT_GT(second, headlights) << "nothing drawn into the second output";
    EXPECT_LT(second, post);
    // The main target is bound again to take the first run's light before the chain.
    EXPECT_GT(composed, headlights);
    EXPECT_LT(composed, post);
}
} // namespace frame_pass_order_test
