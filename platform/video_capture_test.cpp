/*
 * Exercises the capture layer through its free functions, with devices described in memory and a
 * sink that records what it is given. The usual path is to add a device, bind it to a filter,
 * create a graph, add sink and filter, render the preview, run, and then deliver or stream frames.
 * Render depends on the sink and filter being added, and Run on a successful render. The layer's
 * device table and counters are shared by the whole process, so the fixture resets the layer
 * around each test.
 */
#include "platform/video_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace cap = platform::capture;

namespace
{
// A sink that takes the types it is told to and counts what reaches it.
class Sink : public cap::FrameSink
{
public:
    // The offer is recorded before the answer is given, so refused types appear in checked as
    // well.
    int32_t CheckMediaType(const cap::MediaType* type) override
    {
        checked.push_back(*type);
        return accept ? cap::kOk : cap::kTypeNotAccepted;
    }
    int32_t SetMediaType(const cap::MediaType& type) override
    {
        set = type;
        return cap::kOk;
    }
    // Keeps its own copy, so a frame can be compared after the caller's buffer is gone. During
    // streaming this runs on the layer's thread, so a test has to stop the graph before it reads
    // frames.
    int32_t DoRenderSample(const uint8_t* data, uint32_t bytes) override
    {
        frames.emplace_back(data, data + bytes);
        return cap::kOk;
    }
    bool accept = true;
    std::vector<cap::MediaType> checked;
    cap::MediaType set;
    std::vector<std::vector<uint8_t>> frames;
};

// The other fields keep their defaults: a video-info block at 30 frames per second. The sign of h
// carries the row order, negative being top-down.
cap::MediaType Type(uint32_t subtype, int32_t w, int32_t h)
{
    cap::MediaType t;
    t.subtype = subtype;
    t.width = w;
    t.height = h;
    return t;
}

cap::DeviceDescription Device(const char16_t* name, std::vector<cap::MediaType> formats)
{
    cap::DeviceDescription d;
    d.friendlyName = name;
    d.path = name;
    d.formats = std::move(formats);
    return d;
}

std::vector<platform::WindowMessage> g_messages;
// Stores lParam as the bare number; what it points to is not copied here.
intptr_t Record(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    g_messages.push_back({window, message, wParam, lParam});
    return 0;
}

class VideoCaptureTest : public ::testing::Test
{
protected:
    // A reset before the first enumeration also keeps the machine's own cameras out, so the device
    // counts below hold on a machine that has one.
    void SetUp() override { cap::ResetForTests(); }
    void TearDown() override { cap::ResetForTests(); }
};

TEST_F(VideoCaptureTest, DevicesListInOrderAndBindToFiltersWithTheirFormats)
{
    EXPECT_EQ(cap::GetDeviceCount(), 0u);
    EXPECT_EQ(cap::BindDevice(0), 0u);
    cap::AddDevice(Device(u"A", {Type(cap::kSubtypeYuy2, 640, 480), Type(cap::kSubtypeRgb24, 320, 240)}));
    cap::DeviceDescription unbound = Device(u"B", {});
    unbound.binds = false;
    cap::AddDevice(unbound);
    ASSERT_EQ(cap::GetDeviceCount(), 2u);
    cap::DeviceDescription d;
    ASSERT_TRUE(cap::GetDevice(1, d));
    EXPECT_EQ(d.friendlyName, u"B");
    EXPECT_FALSE(cap::GetDevice(2, d));
    // B still takes up index 1 in the enumeration; not binding doesn't hide it.
    EXPECT_EQ(cap::BindDevice(1), 0u) << "a device that does not bind";

    const cap::FilterId f = cap::BindDevice(0);
    ASSERT_NE(f, 0u);
    // The second filter's id is not kept, so it stays alive until TearDown and counts in
    // filtersAlive below.
    EXPECT_NE(cap::BindDevice(0), f) << "each bind is its own filter";
    EXPECT_EQ(cap::GetCapsBytes(f), 128u);
    ASSERT_EQ(cap::GetFormatCount(f), 2u);
    cap::MediaType t;
    ASSERT_TRUE(cap::GetFormat(f, 1, t));
    EXPECT_EQ(t.subtype, cap::kSubtypeRgb24);
    EXPECT_EQ(t.width, 320);
    EXPECT_FALSE(cap::GetFormat(f, 2, t));
    EXPECT_TRUE(cap::SetFormat(f, 1));
    EXPECT_FALSE(cap::SetFormat(f, 2));
    // The refused index 2 leaves the earlier choice of 1 in place, and B, never configured, stays
    // at -1.
    EXPECT_EQ(cap::GetCounters().formatSet, (std::vector<int32_t>{1, -1}));
    // The two binds of A count; the failed binds, on the empty table and on B, do not.
    EXPECT_EQ(cap::GetCounters().filtersAlive, 2u);
    cap::ReleaseFilter(f);
    cap::ReleaseFilter(f);
    EXPECT_EQ(cap::GetCounters().filtersAlive, 1u) << "a second release is nothing";

    // Both devices were listed a moment ago, so the zero count comes from the switch alone.
    // TearDown's reset turns it off again.
    cap::SetEnumeratorsFail(true);
    EXPECT_FALSE(cap::CanCreateEnumerators());
    EXPECT_EQ(cap::GetDeviceCount(), 0u);
    EXPECT_EQ(cap::BindDevice(0), 0u);
}

// A graph renders the format set on the filter (else its first) into the sink, runs, and hands
// every delivered frame to it; a refused type renders nothing.
TEST_F(VideoCaptureTest, AGraphRendersTheSetFormatRunsAndDeliversFrames)
{
    // The formats differ in subtype and in the sign of the height, so the checks below can tell
    // the set format from the first one.
    cap::AddDevice(Device(u"A", {Type(cap::kSubtypeYuy2, 640, 480), Type(cap::kSubtypeRgb24, 320, -240)}));
    const cap::FilterId f = cap::BindDevice(0);
    const cap::GraphId g = cap::CreateGraph();
    ASSERT_NE(g, 0u);
    Sink sink;
    EXPECT_FALSE(cap::Run(g)) << "nothing rendered yet";
    EXPECT_FALSE(cap::RenderPreview(g, f)) << "no sink, no filter";
    ASSERT_TRUE(cap::AddSink(g, &sink));
    ASSERT_TRUE(cap::AddFilter(g, f));
    // No format is set yet, so the sink is offered the first one and refuses it.
    sink.accept = false;
    EXPECT_FALSE(cap::RenderPreview(g, f));
    sink.accept = true;
    // The format must be set before rendering, because that is when it is offered to the sink.
    ASSERT_TRUE(cap::SetFormat(f, 1));
    ASSERT_TRUE(cap::RenderPreview(g, f));
    EXPECT_EQ(sink.checked.back().subtype, cap::kSubtypeRgb24);
    EXPECT_EQ(sink.set.height, -240);

    // Five bytes are far less than a 320 x 240 frame; DeliverFrame passes on the given length
    // without holding it against the format.
    const uint8_t frame[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(cap::DeliverFrame(frame, sizeof frame), 0u) << "not running";
    ASSERT_TRUE(cap::Run(g));
    EXPECT_EQ(cap::DeliverFrame(frame, sizeof frame), 1u);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], std::vector<uint8_t>(frame, frame + 5));
    cap::StopWhenReady(g);
    EXPECT_EQ(cap::DeliverFrame(frame, sizeof frame), 0u);
    // Run was called twice, but the call before rendering failed and is not counted.
    EXPECT_EQ(cap::GetCounters().runs, 1u);
    EXPECT_EQ(cap::GetCounters().stopRequests, 1u);
    cap::ReleaseGraph(g);
    EXPECT_EQ(cap::GetCounters().graphsAlive, 0u);
    EXPECT_FALSE(cap::Run(g)) << "a released graph is gone";

    cap::SetGraphCreationFails(true);
    EXPECT_EQ(cap::CreateGraph(), 0u);
    // The filter outlives the graph it was added to and needs its own release.
    cap::ReleaseFilter(f);
}

// Unplugging gives the rendering graph a device-lost event naming its filter and the window a
// removal message; plugging in again an arrival. The messages point to an interface header.
TEST_F(VideoCaptureTest, UnplugAndPlugReachTheGraphAndTheWindow)
{
    platform::ResetWindowSystem();
    g_messages.clear();
    // The class has to exist before a window can name it; 0 is success here.
    ASSERT_EQ(platform::RegisterWindowClass("CaptureTest", &Record), 0);
    platform::WindowHandle window = platform::CreateHeadlessWindow("CaptureTest", u"t", 0, 0, 0, 10, 10);
    ASSERT_NE(window, nullptr);
    cap::SetNotificationWindow(window);

    // The window is already set at this point, yet just two messages are expected at the end, so
    // adding a device must not send an arrival.
    const uint32_t device = cap::AddDevice(Device(u"A", {Type(cap::kSubtypeRgb24, 320, 240)}));
    const cap::FilterId f = cap::BindDevice(0);
    const cap::GraphId g = cap::CreateGraph();
    Sink sink;
    cap::AddSink(g, &sink);
    cap::AddFilter(g, f);
    ASSERT_TRUE(cap::RenderPreview(g, f));
    ASSERT_TRUE(cap::Run(g));
    cap::GraphEvent e;
    EXPECT_FALSE(cap::NextEvent(g, e));

    cap::UnplugDevice(device);
    EXPECT_EQ(cap::GetDeviceCount(), 0u);
    ASSERT_TRUE(cap::NextEvent(g, e));
    EXPECT_EQ(e.code, 31);
    EXPECT_EQ(cap::FilterId(e.param1), f);
    EXPECT_EQ(e.param2, 0);
    EXPECT_FALSE(cap::NextEvent(g, e));
    // The earlier successful render doesn't help: Run fails while the device is unplugged.
    EXPECT_FALSE(cap::Run(g)) << "the device is gone";
    cap::FreeEventParams(e);
    EXPECT_EQ(cap::GetCounters().eventsFreed, 1u);

    // The index from AddDevice still names the device while it is unplugged, even though
    // GetDeviceCount is 0.
    cap::PlugDevice(device);
    platform::WindowMessage m;
    // The messages wait in the queue until they are pumped; dispatching hands them to Record in
    // order, removal first.
    while (platform::TakeMessage(m))
        platform::DispatchWindowMessage(m);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].message, 537u);
    EXPECT_EQ(g_messages[0].wParam, 0x8004u);
    EXPECT_EQ(g_messages[1].wParam, 0x8000u);
    // The header is read after dispatch has returned, so it must outlive the message that points
    // to it.
    const auto* header = reinterpret_cast<const cap::DeviceChangeHeader*>(g_messages[1].lParam);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->deviceType, 5u);
    EXPECT_EQ(cap::GetDeviceCount(), 1u);

    cap::ReleaseGraph(g);
    cap::ReleaseFilter(f);
    // Detached before the window system is reset, so the layer doesn't hold on to a handle from
    // before the reset.
    cap::SetNotificationWindow(nullptr);
    platform::ResetWindowSystem();
}
} // namespace

namespace
{
// A device with a frame source plays it at the connected format's size and rate while its graph
// runs: the pattern moves from frame to frame, a file's frames come in turn and again from the
// start.
TEST_F(VideoCaptureTest, AFrameSourceStreamsWhileTheGraphRuns)
{
    cap::MediaType type = Type(cap::kSubtypeRgb24, 6, 4);
    // 500 frames per second is one every 2 ms, which keeps the wait for three frames short.
    type.framesPerSecond = 500;
    // A row of 6 pixels is 18 bytes, padded to 20, so a frame is 80 bytes. The YUY2 frame is 48
    // bytes, its negative height counting as 4 rows.
    EXPECT_EQ(cap::FrameBytes(type), 20u * 4) << "rows of ((6 + 1) x 3) down to 4";
    EXPECT_EQ(cap::FrameBytes(Type(cap::kSubtypeYuy2, 6, -4)), 12u * 4) << "(6 x 2 + 3) down to 4";

    // A file of two frames: all 1s, then all 2s.
    const std::string path = ::testing::TempDir() + "dov-capture-frames.raw";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 80 bytes is exactly one frame of the type, so the file ends on a frame boundary.
        const std::vector<uint8_t> one(80, 1), two(80, 2);
        std::fwrite(one.data(), 1, one.size(), f);
        std::fwrite(two.data(), 1, two.size(), f);
        std::fclose(f);
    }
    for (cap::FrameSource source : {cap::FrameSource::Pattern, cap::FrameSource::File})
    {
        // SetUp ran just once for both rounds; without this, device 0 would still be the previous
        // round's.
        cap::ResetForTests();
        cap::DeviceDescription d = Device(u"A", {type});
        d.source = source;
        d.sourcePath = path;
        cap::AddDevice(d);
        const cap::FilterId f = cap::BindDevice(0);
        const cap::GraphId g = cap::CreateGraph();
        Sink sink;
        cap::AddSink(g, &sink);
        cap::AddFilter(g, f);
        ASSERT_TRUE(cap::RenderPreview(g, f));
        ASSERT_TRUE(cap::Run(g));
        // Gives up after 4000 sleeps of at least 1 ms, so a stream that never starts fails the
        // test instead of hanging it.
        for (int i = 0; i < 4000 && cap::GetCounters().framesStreamed < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cap::StopWhenReady(g);
        const uint32_t streamed = cap::GetCounters().framesStreamed;
        ASSERT_GE(streamed, 3u);
        ASSERT_GE(sink.frames.size(), 3u);
        EXPECT_EQ(sink.frames[0].size(), 80u);
        if (source == cap::FrameSource::Pattern)
        {
            EXPECT_NE(sink.frames[0], sink.frames[1]) << "the pattern moves";
        }
        else
        {
            EXPECT_EQ(sink.frames[0], std::vector<uint8_t>(80, 1));
            EXPECT_EQ(sink.frames[1], std::vector<uint8_t>(80, 2));
            EXPECT_EQ(sink.frames[2], std::vector<uint8_t>(80, 1)) << "from the start again";
        }
        // Five more frames would fall due in 10 ms at this rate, so a thread still streaming would
        // show in the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(cap::GetCounters().framesStreamed, streamed) << "nothing after the stop";
        // The graph was given a bare pointer to sink, so it is released before sink goes out of
        // scope.
        cap::ReleaseGraph(g);
        cap::ReleaseFilter(f);
    }
    std::remove(path.c_str());
}
} // namespace
