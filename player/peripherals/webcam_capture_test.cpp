#include "player/peripherals/webcam_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "core/memory/memory_heap.h"

namespace cap = platform::capture;

namespace
{
#include "player/peripherals/testdata/webcam_fixtures.inc"

constexpr uint32_t kFixtureWidth = 22;
constexpr uint32_t kFixtureHeight = 14;

cap::MediaType Format(uint32_t subtype, int32_t w, int32_t h)
{
    cap::MediaType t;
    t.subtype = subtype;
    t.width = w;
    t.height = h;
    return t;
}

cap::DeviceDescription Camera(const char16_t* name, const char16_t* path, std::vector<cap::MediaType> formats)
{
    cap::DeviceDescription d;
    d.friendlyName = name;
    d.path = path;
    d.formats = std::move(formats);
    return d;
}

// The webcam over the capture layer's device table, with a heap of its own and the game window
// for device-change messages. The capture thread does not run: the tests step its passes.
class WebcamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformWindow::ResetForTests();
        ConfigFile windowSettings("", false);
        windowSettings.pendingWidth = 16;
        windowSettings.pendingHeight = 16;
        PlatformWindow::Create(0, nullptr, 1, u"Webcam Test", windowSettings);
        ASSERT_NE(PlatformWindow::GetWindowHandle(), nullptr);
        cap::ResetForTests();
        block.assign(kHeapBytes + 128, 0);
        void* base = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.data()) + 127) & ~uintptr_t(127));
        ASSERT_TRUE(heap.Init(base, kHeapBytes));
        webcam->runThread = false;
        webcam->Construct();
    }
    void TearDown() override
    {
        webcam->Shutdown();
        webcam->Release();
        EXPECT_EQ(cap::GetCounters().graphsAlive, 0u) << "every graph given back";
        EXPECT_EQ(cap::GetCounters().filtersAlive, 0u);
        EXPECT_EQ(cap::GetCounters().threadUses, 0u);
        webcam.reset();
        heap.Shutdown();
        cap::ResetForTests();
        PlatformWindow::ResetForTests();
    }
    void Start(const char16_t* path = u"") { ASSERT_TRUE(webcam->Start(&heap, path)); }
    // A sample of the fixture's rows at the renderer's pitch, padding bytes filled with junk that
    // must not show in the picture.
    static std::vector<uint8_t> Sample(const uint8_t* rows, uint32_t rowBytes, uint32_t pitch, uint32_t h)
    {
        std::vector<uint8_t> out(size_t(pitch) * h, 0xEE);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(out.data() + size_t(y) * pitch, rows + size_t(y) * rowBytes, rowBytes);
        return out;
    }
    void Deliver(const std::vector<uint8_t>& sample)
    {
        ASSERT_EQ(cap::DeliverFrame(sample.data(), uint32_t(sample.size())), 1u);
    }
    // Streams from a device offering one format.
    void StreamFrom(const cap::MediaType& format)
    {
        cap::AddDevice(Camera(u"Cam", u"\\\\?\\usb#cam", {format}));
        Start();
        webcam->StartStream();
        webcam->camera.ThreadPass();
        ASSERT_EQ(cap::GetCounters().runs, 1u);
    }

    static constexpr uint32_t kHeapBytes = 4 * 1024 * 1024;
    std::vector<uint8_t> block;
    MemoryHeap heap;
    std::unique_ptr<WebcamCapture> webcam = std::make_unique<WebcamCapture>();
};

TEST_F(WebcamTest, WithoutADeviceTheWebcamStaysUnavailableAndTheThreadIdles)
{
    Start();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 1u);
    webcam->StartStream();
    webcam->camera.ThreadPass();
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 1u);
    EXPECT_EQ(cap::GetCounters().runs, 0u);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 0u) << "a failed build keeps no graph";
    WebcamDeviceInfo list[2];
    EXPECT_EQ(EnumerateWebcams(list, 2), 0u);
}

// The best-scoring capability is set on the pin: 24-bit RGB before YUY2, 320 x 240 before 640 x 480
// before other sizes in range; index 0 when nothing scores.
TEST_F(WebcamTest, TheBestFormatIsSetAndIndexZeroWhenNoneScores)
{
    const uint32_t rgb = cap::kSubtypeRgb24, yuy2 = cap::kSubtypeYuy2;
    cap::MediaType shortBlock = Format(rgb, 320, 240);
    shortBlock.formatBytes = 80;
    cap::MediaType otherKind = Format(rgb, 320, 240);
    otherKind.format = cap::FormatKind::Other;
    const struct
    {
        std::vector<cap::MediaType> formats;
        int32_t chosen;
    } cases[] = {
        {{Format(yuy2, 640, 480), Format(yuy2, 320, 240), Format(rgb, 640, 480), Format(rgb, 320, 240)}, 3},
        {{Format(yuy2, 320, 240), Format(rgb, 640, 480)}, 1},          // 12 against 18
        {{Format(rgb, 400, 300), Format(yuy2, 320, 240)}, 0},          // 17 against 12
        {{Format(yuy2, 640, 480), Format(yuy2, 500, 400)}, 0},         // 10 against 9
        {{Format(rgb, 160, 120), Format(yuy2, 160, 120)}, 0},          // nothing scores
        {{Format(rgb, 641, 480), Format(rgb, 320, 239), Format(yuy2, 330, 250)}, 2},
        {{shortBlock, otherKind, Format(yuy2, 320, -240)}, 2},          // a top-down height counts too
        {{Format(cap::kSubtypeOther, 320, 240), Format(rgb, 352, 288)}, 1},
    };
    for (const auto& c : cases)
    {
        cap::ResetForTests();
        cap::AddDevice(Camera(u"Cam", u"path", c.formats));
        BackgroundCamera camera;
        camera.heap = &heap;
        camera.BuildGraph();
        EXPECT_EQ(cap::GetCounters().formatSet[0], c.chosen) << c.formats.size();
        camera.TearDown();
        camera.ReleaseCaptureFilter();
        if (camera.renderer != nullptr)
            heap.Free(camera.renderer);
        camera.FreeBuffers();
    }
}

TEST_F(WebcamTest, TheSettingsPathPicksItsDeviceElseTheFirstUsableOne)
{
    cap::DeviceDescription noPath = Camera(u"No path", u"", {Format(cap::kSubtypeRgb24, 320, 240)});
    noPath.hasPath = false;
    cap::DeviceDescription audio = Camera(u"Small caps", u"p-small", {Format(cap::kSubtypeRgb24, 320, 240)});
    audio.capsBytes = 64;
    cap::DeviceDescription unbound = Camera(u"Unbound", u"p-unbound", {Format(cap::kSubtypeRgb24, 320, 240)});
    unbound.binds = false;
    cap::AddDevice(noPath);
    cap::AddDevice(audio);
    cap::AddDevice(unbound);
    cap::AddDevice(Camera(u"First", u"p-first", {Format(cap::kSubtypeRgb24, 320, 240)}));
    cap::AddDevice(Camera(u"Second", u"p-second", {Format(cap::kSubtypeYuy2, 320, 240)}));

    WebcamDeviceInfo list[4];
    ASSERT_EQ(EnumerateWebcams(list, 4), 2u) << "only the usable devices are listed";
    EXPECT_EQ(std::u16string(list[0].name), u"First");
    EXPECT_EQ(std::u16string(list[1].path), u"p-second");
    EXPECT_EQ(EnumerateWebcams(list, 1), 1u) << "no more than the capacity";

    Start(u"p-second");
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), u"Second") << "the settings' device though the first is usable";
    EXPECT_EQ(webcam->camera.renderer->pixelFormat, TextureRenderer::kPixelFormatYuy2);
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 0u);
    webcam->Shutdown();

    Start(u"p-unplugged");
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), u"First");
    EXPECT_EQ(cap::GetCounters().filtersAlive, 1u) << "the devices looked at and not chosen are given back";
    webcam->Shutdown();
    EXPECT_EQ(webcam->heap, nullptr) << "the heap is forgotten at shutdown";
    EXPECT_EQ(webcam->camera.heap, nullptr);

    // A name longer than the field is cut to 255 characters.
    cap::ResetForTests();
    cap::AddDevice(Camera(std::u16string(300, u'n').c_str(), u"p-long", {Format(cap::kSubtypeRgb24, 320, 240)}));
    Start();
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), std::u16string(255, u'n'));
    webcam->Shutdown();
    cap::ResetForTests();
    cap::AddDevice(Camera(u"First", u"p-first", {Format(cap::kSubtypeRgb24, 320, 240)}));
    cap::AddDevice(Camera(u"Second", u"p-second", {Format(cap::kSubtypeYuy2, 320, 240)}));

    // Without a path in the settings the earlier one is not kept.
    Start(u"p-second");
    webcam->Shutdown();
    ASSERT_TRUE(webcam->Start(&heap, nullptr));
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), u"First");
}

TEST_F(WebcamTest, WithoutMemoryForTheRendererNoGraphIsKept)
{
    cap::AddDevice(Camera(u"Cam", u"p", {Format(cap::kSubtypeRgb24, 320, 240)}));
    ASSERT_TRUE(webcam->Start(nullptr, u""));
    EXPECT_EQ(cap::GetCounters().graphsAlive, 0u);
    EXPECT_EQ(cap::GetCounters().filtersAlive, 0u);
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 1u);
}

TEST_F(WebcamTest, TheRendererAcceptsRgbAndYuy2AndGivesTheirRowPitches)
{
    TextureRenderer r(nullptr);
    EXPECT_EQ(r.CheckMediaType(nullptr), int32_t(0x80004003u));
    cap::MediaType t = Format(cap::kSubtypeRgb24, 320, 240);
    t.format = cap::FormatKind::Other;
    EXPECT_EQ(r.CheckMediaType(&t), int32_t(0x80070057u));
    t = Format(cap::kSubtypeRgb24, 320, 240);
    t.major = cap::MajorType::Audio;
    EXPECT_EQ(r.CheckMediaType(&t), int32_t(0x80004005u));
    t = Format(cap::kSubtypeOther, 320, 240);
    EXPECT_EQ(r.CheckMediaType(&t), int32_t(0x88760091u));
    t = Format(cap::kSubtypeRgb24, 320, 240);
    EXPECT_EQ(r.CheckMediaType(&t), 0);
    EXPECT_EQ(r.pixelFormat, 20u);
    t = Format(cap::kSubtypeYuy2, 320, 240);
    EXPECT_EQ(r.CheckMediaType(&t), 0);
    EXPECT_EQ(r.pixelFormat, 0x32595559u);

    BackgroundCamera camera;
    camera.heap = &heap;
    const uint32_t freeBefore = heap.GetLargestFreeBlock(0);
    TextureRenderer owned(&camera);
    const struct
    {
        uint32_t subtype;
        int32_t w, h;
        int32_t pitch;
    } cases[] = {
        {cap::kSubtypeRgb24, 22, 14, -68},  // bottom-up: ((22 + 1) x 3) down to 4, negated
        {cap::kSubtypeRgb24, 22, -14, 68},  // top-down
        {cap::kSubtypeRgb24, 320, 240, -960},
        {cap::kSubtypeRgb24, 240, 320, -720}, // the same bytes, so the same buffers, turned
        {cap::kSubtypeRgb24, 321, 5, -964},
        {cap::kSubtypeYuy2, 22, 14, 44},    // (22 x 2 + 3) down to 4, never negated
        {cap::kSubtypeYuy2, 321, -5, 644},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(owned.SetMediaType(Format(c.subtype, c.w, c.h)), 0) << c.w;
        EXPECT_EQ(owned.sourcePitch, c.pitch) << c.w << " " << c.h;
        EXPECT_EQ(owned.videoWidth, uint32_t(c.w));
        EXPECT_EQ(owned.videoHeight, uint32_t(c.h < 0 ? -c.h : c.h));
        EXPECT_EQ(camera.width, owned.videoWidth);
        EXPECT_EQ(camera.height, owned.videoHeight);
        EXPECT_EQ(camera.bufferBytes, uint32_t(c.w) * owned.videoHeight * 4);
        ASSERT_NE(camera.frameBuffers[0], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(camera.frameBuffers[1]) % 128, 0u);
    }
    // No buffer of no bytes, nor of 4 GB (65536 x 16384 x 4) or more: refused, the buffers kept.
    const uint8_t* kept = camera.frameBuffers[0];
    EXPECT_FALSE(camera.ProvideBuffers(0, 14));
    EXPECT_FALSE(camera.ProvideBuffers(65536, 16384));
    EXPECT_EQ(camera.frameBuffers[0], kept);
    EXPECT_EQ(camera.width, 321u);
    EXPECT_NE(owned.SetMediaType(Format(cap::kSubtypeRgb24, 0, 14)), 0);
    EXPECT_NE(owned.SetMediaType(Format(cap::kSubtypeRgb24, 4097, 14)), 0);
    EXPECT_NE(owned.SetMediaType(Format(cap::kSubtypeRgb24, 2000, 2000)), 0) << "more than the heap holds";
    camera.FreeBuffers();
    EXPECT_EQ(heap.GetLargestFreeBlock(0), freeBefore) << "every size change gave the old buffers back";
}

// Frames made by ffmpeg come out as its own BGRA conversion: exactly for 24-bit RGB (a bottom-up
// frame top row first), within 3 per channel for YUY2, whose integer formula rounds apart from
// ffmpeg's in a few pixels.
TEST_F(WebcamTest, SamplesConvertToThirtyTwoBitPixelsAsFfmpegDoes)
{
    const uint32_t w = kFixtureWidth, h = kFixtureHeight;
    StreamFrom(Format(cap::kSubtypeRgb24, int32_t(w), int32_t(h))); // bottom-up
    const TextureRenderer& r = *webcam->camera.renderer;
    ASSERT_EQ(r.sourcePitch, -68);
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    const WebcamFrame& f = webcam->frame;
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, w);
    EXPECT_EQ(f.height, h);
    EXPECT_EQ(f.pitch, w * 4);
    EXPECT_EQ(f.frameNumber, 0);
    EXPECT_EQ(f.reserved, 0u);
    EXPECT_TRUE(webcam->frameArrived);
    EXPECT_EQ(std::memcmp(f.pixels, kFrameBgra, sizeof kFrameBgra), 0);
    ASSERT_EQ(sizeof kFrameBgra, size_t(w) * h * 4);

    // The next frame counts on; a top-down type reads its rows in order.
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    EXPECT_EQ(webcam->frame.frameNumber, 1);
    webcam->Shutdown();

    cap::ResetForTests();
    StreamFrom(Format(cap::kSubtypeRgb24, int32_t(w), -int32_t(h)));
    Deliver(Sample(kFrameBgr24, w * 3, 68, h));
    webcam->FrameStep();
    EXPECT_EQ(std::memcmp(webcam->frame.pixels, kFrameBgra, sizeof kFrameBgra), 0);
    webcam->Shutdown();

    cap::ResetForTests();
    StreamFrom(Format(cap::kSubtypeYuy2, int32_t(w), int32_t(h)));
    ASSERT_EQ(webcam->camera.renderer->sourcePitch, 44);
    Deliver(Sample(kFrameYuy2, w * 2, 44, h));
    webcam->FrameStep();
    const uint8_t* p = webcam->frame.pixels;
    ASSERT_NE(p, nullptr);
    int worst = 0;
    for (size_t i = 0; i < sizeof kYuy2Bgra; ++i)
        worst = std::max(worst, std::abs(int(p[i]) - int(kYuy2Bgra[i])));
    EXPECT_LE(worst, 3);
    for (size_t i = 3; i < sizeof kYuy2Bgra; i += 4)
        ASSERT_EQ(p[i], 255) << "alpha";
}

TEST_F(WebcamTest, ShortOrMisshapenSamplesAreDropped)
{
    const uint32_t w = kFixtureWidth, h = kFixtureHeight;
    StreamFrom(Format(cap::kSubtypeRgb24, int32_t(w), -int32_t(h)));
    const std::vector<uint8_t> good = Sample(kFrameBgr24, w * 3, 68, h);
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    cap::DeliverFrame(cut.data(), uint32_t(cut.size()));
    cap::DeliverFrame(nullptr, 0);
    webcam->FrameStep();
    EXPECT_EQ(webcam->camera.frameCounter, -1) << "no frame taken";
    EXPECT_FALSE(webcam->camera.frameArrived);

    // A renderer whose pitch no longer covers its rows.
    webcam->camera.renderer->sourcePitch = 60;
    cap::DeliverFrame(good.data(), uint32_t(good.size()));
    EXPECT_EQ(webcam->camera.frameCounter, -1);
    webcam->camera.renderer->sourcePitch = 68;
    Deliver(good);
    EXPECT_EQ(webcam->camera.frameCounter, 0);
}

// An odd YUY2 width still reads its last whole four-byte group: rows of 2 x width bytes are short.
TEST_F(WebcamTest, AnOddYuy2WidthNeedsItsLastWholeGroup)
{
    StreamFrom(Format(cap::kSubtypeYuy2, 5, 3));
    TextureRenderer& r = *webcam->camera.renderer;
    ASSERT_EQ(r.sourcePitch, 12);
    std::vector<uint8_t> sample(12 * 3, 0x80);
    r.sourcePitch = 10;
    sample.resize(10 * 3);
    cap::DeliverFrame(sample.data(), uint32_t(sample.size()));
    EXPECT_EQ(webcam->camera.frameCounter, -1) << "dropped";
    r.sourcePitch = 12;
    sample.assign(12 * 3, 0x80);
    Deliver(sample);
    EXPECT_EQ(webcam->camera.frameCounter, 0);
    EXPECT_EQ(TextureRenderer::SourceRowBytes(TextureRenderer::kPixelFormatYuy2, 5), 12u);
    EXPECT_EQ(TextureRenderer::SourceRowBytes(TextureRenderer::kPixelFormatYuy2, 6), 12u);
    EXPECT_EQ(TextureRenderer::SourceRowBytes(TextureRenderer::kPixelFormatRgb24, 5), 15u);
}

// Pulling the device out while streaming makes the webcam unavailable within one pass; plugging a
// device in rebuilds the graph and, with the stream still wanted, runs it again.
TEST_F(WebcamTest, ALostDeviceIsFollowedAndAnArrivalRestartsTheStream)
{
    const uint32_t device = cap::AddDevice(Camera(u"Cam", u"p", {Format(cap::kSubtypeRgb24, 320, 240)}));
    Start();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 0u);
    EXPECT_TRUE(webcam->camera.stopped);
    webcam->StartStream();
    webcam->camera.ThreadPass();
    EXPECT_EQ(cap::GetCounters().runs, 1u);
    EXPECT_FALSE(webcam->camera.stopped);

    cap::UnplugDevice(device);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(webcam->camera.removalPending) << "the hook saw the removal";
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 1u);
    EXPECT_GE(cap::GetCounters().eventsFreed, 1u);

    webcam->camera.ThreadPass();
    EXPECT_EQ(cap::GetCounters().runs, 1u) << "nothing to rebuild without an arrival";
    cap::PlugDevice(device);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(webcam->camera.arrivalPending);
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 0u);
    EXPECT_EQ(cap::GetCounters().runs, 2u);
    EXPECT_FALSE(webcam->camera.arrivalPending);
    EXPECT_EQ(webcam->camera.frameCounter, -1);

}

TEST_F(WebcamTest, PausingTearsTheGraphDownAndStartingBuildsItAgain)
{
    StreamFrom(Format(cap::kSubtypeRgb24, 320, 240));
    webcam->PauseStream();
    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->camera.graphBuilt);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 0u);
    EXPECT_EQ(cap::GetCounters().filtersAlive, 0u);
    EXPECT_FALSE(webcam->streamRequested);
    webcam->camera.ThreadPass();
    EXPECT_EQ(cap::GetCounters().runs, 1u) << "no edge, nothing to do";
    webcam->StartStream();
    webcam->camera.ThreadPass();
    EXPECT_EQ(cap::GetCounters().runs, 2u);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 1u);
    EXPECT_TRUE(webcam->camera.graphBuilt);
}

// A pause that the capture thread has carried out leaves no frame behind it: the stream asked for
// again shows none until the rebuilt graph delivers one, so nothing captures the old graph's last
// frame while the thread is still to rebuild.
TEST_F(WebcamTest, AStreamAskedForAgainShowsNoFrameUntilItsNewGraphDeliversOne)
{
    const uint32_t w = kFixtureWidth, h = kFixtureHeight;
    StreamFrom(Format(cap::kSubtypeRgb24, int32_t(w), int32_t(h)));
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    ASSERT_TRUE(webcam->frameArrived);

    webcam->PauseStream();
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_FALSE(webcam->camera.frameArrived) << "torn down";
    EXPECT_FALSE(webcam->frameArrived);

    webcam->StartStream();
    webcam->FrameStep();
    EXPECT_TRUE(webcam->streamRequested);
    EXPECT_FALSE(webcam->frameArrived) << "asked for, not yet rebuilt";
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_FALSE(webcam->frameArrived) << "rebuilt and running, no frame yet";
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    EXPECT_TRUE(webcam->frameArrived);
    EXPECT_EQ(webcam->frame.frameNumber, 0) << "the new graph's first frame";
}

// A pause the capture thread has not carried out yet holds a new stream back: the old graph still
// runs and its frame flag still stands, so a stream asked for then would pass for streaming on the
// old graph until the thread tore it down under a picture already being taken.
TEST_F(WebcamTest, APauseTheThreadHasNotCarriedOutHoldsTheNextStreamBack)
{
    const uint32_t w = kFixtureWidth, h = kFixtureHeight;
    StreamFrom(Format(cap::kSubtypeRgb24, int32_t(w), int32_t(h)));
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    ASSERT_TRUE(webcam->frameArrived);
    EXPECT_FALSE(webcam->IsStopPending());

    webcam->PauseStream();
    EXPECT_TRUE(webcam->IsStopPending()) << "asked for, not carried out";
    Deliver(Sample(kFlippedBgr24, w * 3, 68, h));
    webcam->FrameStep();
    EXPECT_TRUE(webcam->camera.frameArrived) << "the old graph still delivers";
    EXPECT_TRUE(webcam->IsStopPending());

    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->IsStopPending()) << "carried out";
    EXPECT_FALSE(webcam->camera.frameArrived);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 0u);
    // A second pass with nothing to stop leaves it clear; a stream and another pause set it again.
    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->IsStopPending());
    webcam->StartStream();
    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->IsStopPending());
    webcam->PauseStream();
    EXPECT_TRUE(webcam->IsStopPending());
    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->IsStopPending());
}

TEST_F(WebcamTest, ARemovalWhileNotStreamingRebuildsOnTheNextDevice)
{
    const uint32_t first = cap::AddDevice(Camera(u"One", u"p1", {Format(cap::kSubtypeRgb24, 320, 240)}));
    cap::AddDevice(Camera(u"Two", u"p2", {Format(cap::kSubtypeYuy2, 320, 240)}));
    Start();
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), u"One");
    cap::UnplugDevice(first);
    PlatformWindow::PumpMessages();
    webcam->camera.ThreadPass();
    EXPECT_FALSE(webcam->camera.removalPending);
    EXPECT_EQ(std::u16string(webcam->camera.deviceName), u"Two");
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 0u);

    cap::ResetForTests();
    webcam->camera.removalPending = true;
    webcam->camera.ThreadPass();
    webcam->FrameStep();
    EXPECT_EQ(webcam->state, 1u) << "a failed rebuild leaves the device lost";
}

TEST_F(WebcamTest, RestartRebuildsTheGraphAtOnceAndForgetsTheFrameCount)
{
    StreamFrom(Format(cap::kSubtypeRgb24, 22, -14));
    Deliver(Sample(kFrameBgr24, 66, 68, 14));
    EXPECT_EQ(webcam->camera.frameCounter, 0);
    const cap::GraphId before = webcam->camera.graph;
    webcam->Restart();
    EXPECT_NE(webcam->camera.graph, before);
    EXPECT_TRUE(webcam->camera.graphBuilt);
    EXPECT_EQ(webcam->camera.frameCounter, -1);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 1u);
    WebcamFrame f{};
    EXPECT_FALSE(webcam->camera.GetLatestFrame(f)) << "no frame since the rebuild";
}

// The real capture thread starts the stream by itself and Shutdown waits for it.
TEST_F(WebcamTest, TheCaptureThreadRunsTheWantedStream)
{
    cap::AddDevice(Camera(u"Cam", u"p", {Format(cap::kSubtypeRgb24, 22, -14)}));
    webcam->runThread = true;
    Start();
    webcam->StartStream();
    // The thread passes every 15 ms; a loaded machine may keep it waiting far longer.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         cap::GetCounters().runs == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(cap::GetCounters().runs, 1u);
    EXPECT_EQ(cap::GetCounters().threadUses, 2u) << "the main thread and the capture thread";
    Deliver(Sample(kFrameBgr24, 66, 68, 14));
    webcam->FrameStep();
    EXPECT_EQ(webcam->frame.frameNumber, 0);
    EXPECT_TRUE(webcam->Shutdown());
    EXPECT_EQ(cap::GetCounters().threadUses, 1u) << "the capture thread ended its use";
    EXPECT_EQ(cap::GetCounters().stopRequests, 1u);
    EXPECT_EQ(webcam->state, 1u);
}
} // namespace

namespace
{
// A device that streams a generated pattern: with the capture thread running, frames arrive on
// their own and the picture holds whole pixels of the pattern's size.
TEST_F(WebcamTest, AStreamingDeviceFillsThePictureByItself)
{
    cap::MediaType type = Format(cap::kSubtypeYuy2, 32, 24);
    type.framesPerSecond = 200;
    cap::DeviceDescription d = Camera(u"Pattern", u"p", {type});
    d.source = cap::FrameSource::Pattern;
    cap::AddDevice(d);
    webcam->runThread = true;
    Start();
    webcam->StartStream();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !(webcam->frameArrived && webcam->frame.frameNumber >= 2) && std::chrono::steady_clock::now() < until;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        webcam->FrameStep();
    }
    ASSERT_TRUE(webcam->frameArrived);
    EXPECT_GE(webcam->frame.frameNumber, 2);
    EXPECT_EQ(webcam->frame.width, 32u);
    EXPECT_EQ(webcam->frame.pitch, 128u);
    EXPECT_TRUE(webcam->Shutdown());
}
} // namespace
