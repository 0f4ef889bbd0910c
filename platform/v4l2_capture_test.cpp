/*
 * Runs the camera code and the capture layer above it against a scripted kernel. The fixture
 * installs kFakeCalls, so opens, ioctls, maps and waits land in the FakeCameras that g_cams points
 * to, and the tests read back its counters and recorded settings. Each dequeued buffer is filled
 * with bytes computed from the frame number, which makes the converted output predictable. In the
 * graph test a streaming thread makes these calls while the test thread watches, hence the lock on
 * the fake state. The conversion test needs no node, and the last test asks the machine's own
 * nodes.
 */
#include "platform/v4l2_capture.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{
using namespace platform::capture;

// The kernel's side of three nodes: /dev/video0 a camera, /dev/video1 its metadata node (no video
// capture), /dev/video3 a camera that gives compressed frames only.
struct FakeCameras
{
    std::mutex lock;
    // Once set, opening /dev/video0 and ioctls on its descriptor fail, and a wait on whichever
    // descriptor returns -1, which is how a camera pulled out mid-stream shows itself.
    bool gone = false;
    int opens = 0, closes = 0;
    uint32_t setPixelFormat = 0, setWidth = 0, setHeight = 0;
    // The denominator of the time per frame, so 10 stands for a tenth of a second when the
    // numerator is 1.
    uint32_t rateAsked = 0;
    bool adjustSize = false;
    // Two empty buffers until VIDIOC_S_FMT sizes them. The fake mmap hands out pointers into them,
    // so they must not be resized while a stream has them mapped.
    std::vector<std::vector<uint8_t>> buffers{2};
    // Indexes of the buffers the driver holds, oldest first: VIDIOC_QBUF appends one and
    // VIDIOC_DQBUF takes the front, so a stream that did not give buffers back would run dry after
    // two frames.
    std::deque<uint32_t> queued;
    uint32_t frame = 0;
    int maps = 0, unmaps = 0;
    bool streaming = false;
};
// The members of v4l2::Calls are plain function pointers without a context argument, so the fakes
// reach the running test's state through this pointer.
FakeCameras* g_cams = nullptr;

struct Size
{
    uint32_t pixelFormat, width, height, fps;
};
// The order matters: sizes of one pixel format are numbered in the order they stand here, and the
// enumeration test expects that order.
const Size kSizes[] = {
    {V4L2_PIX_FMT_YUYV, 8, 4, 30}, {V4L2_PIX_FMT_YUYV, 6, 2, 15}, {V4L2_PIX_FMT_MJPEG, 1280, 720, 30},
    {V4L2_PIX_FMT_RGB24, 3, 2, 10},
};
const uint32_t kFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24};

// Rows padded to a multiple of 8 bytes, as drivers may.
uint32_t BytesPerLine(uint32_t pixelFormat, uint32_t width)
{
    // For RGB24 at width 3, 9 bytes become 16; YUYV at width 6 goes from 12 to 16, while width 8
    // already fills 16.
    return ((width * (pixelFormat == V4L2_PIX_FMT_RGB24 ? 3 : 2)) + 7) & ~7u;
}

// Answers as the real call does, 0 or -1 with errno set. Descriptors 10, 11 and 13 are the ones
// the fake open gives for video0, video1 and video3.
int FakeIoctl(int fd, unsigned long request, void* argument)
{
    FakeCameras& c = *g_cams;
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.gone && fd == 10)
        return errno = ENODEV, -1;
    switch (request)
    {
    case VIDIOC_QUERYCAP:
    {
        auto* caps = static_cast<v4l2_capability*>(argument);
        std::strcpy(reinterpret_cast<char*>(caps->card), fd == 10 ? "Desk Camera" : fd == 11 ? "Desk Camera meta" : "Jpeg Cam");
        // The same for all three nodes, as this field describes the whole device; only device_caps
        // below tells the metadata node from a camera, so a reader of this field alone would list
        // video1 too.
        caps->capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        caps->device_caps = fd == 11 ? V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    case VIDIOC_ENUM_FMT:
    {
        auto* d = static_cast<v4l2_fmtdesc*>(argument);
        if (fd == 13)
            return d->index == 0 ? (d->pixelformat = V4L2_PIX_FMT_MJPEG, 0) : (errno = EINVAL, -1);
        // EINVAL past the last index is how the interface ends an enumeration.
        if (d->index >= 3 || d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return errno = EINVAL, -1;
        d->pixelformat = kFormats[d->index];
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES:
    {
        auto* f = static_cast<v4l2_frmsizeenum*>(argument);
        uint32_t n = 0;
        // n counts only the rows of the asked pixel format. For YUYV with index 1 the first row
        // raises n to 1 and the second matches, giving 6x2.
        for (const Size& s : kSizes)
            if (s.pixelFormat == f->pixel_format && n++ == f->index)
            {
                f->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                f->discrete = {s.width, s.height};
                return 0;
            }
        return errno = EINVAL, -1;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS:
    {
        auto* i = static_cast<v4l2_frmivalenum*>(argument);
        for (const Size& s : kSizes)
            if (s.pixelFormat == i->pixel_format && s.width == i->width && s.height == i->height && i->index == 0)
            {
                i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                i->discrete = {1, s.fps};
                return 0;
            }
        return errno = EINVAL, -1;
    }
    case VIDIOC_S_FMT:
    {
        auto* f = static_cast<v4l2_format*>(argument);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return errno = EINVAL, -1;
        // Recorded before the size is adjusted, so these hold what was asked and not what the node
        // settled on.
        c.setPixelFormat = f->fmt.pix.pixelformat;
        c.setWidth = f->fmt.pix.width;
        c.setHeight = f->fmt.pix.height;
        // A driver may answer with another size instead of failing, so the caller has to compare
        // what comes back with what it asked for.
        if (c.adjustSize)
            f->fmt.pix.width = 8, f->fmt.pix.height = 4;
        f->fmt.pix.bytesperline = BytesPerLine(f->fmt.pix.pixelformat, f->fmt.pix.width);
        f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * f->fmt.pix.height;
        // RGB24 at 3x2 gives two rows of 16, so each buffer holds 32 bytes.
        c.buffers.assign(2, std::vector<uint8_t>(f->fmt.pix.sizeimage));
        return 0;
    }
    case VIDIOC_S_PARM:
        c.rateAsked = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe.denominator;
        return 0;
    case VIDIOC_REQBUFS:
    {
        auto* r = static_cast<v4l2_requestbuffers*>(argument);
        if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->count < 2)
            return errno = EINVAL, -1;
        // The count is in and out: whatever number of two or more was asked for, two buffers are
        // granted.
        r->count = 2;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    {
        auto* b = static_cast<v4l2_buffer*>(argument);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || b->index >= 2)
            return errno = EINVAL, -1;
        b->length = uint32_t(c.buffers[b->index].size());
        // The offset is only a token for mmap; the fake mmap divides it by 4096 to get the index
        // back.
        b->m.offset = b->index * 4096;
        return 0;
    }
    case VIDIOC_QBUF:
        if (static_cast<v4l2_buffer*>(argument)->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return errno = EINVAL, -1;
        c.queued.push_back(static_cast<v4l2_buffer*>(argument)->index);
        return 0;
    case VIDIOC_DQBUF:
    {
        if (c.queued.empty())
            return errno = EAGAIN, -1;
        auto* b = static_cast<v4l2_buffer*>(argument);
        b->index = c.queued.front();
        c.queued.pop_front();
        std::vector<uint8_t>& data = c.buffers[b->index];
        // Byte i of frame n is i * 3 + n * 50 + 1, cut to 8 bits, so neighbouring frames differ in
        // every byte.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 3 + c.frame * 50 + 1);
        ++c.frame;
        b->bytesused = uint32_t(data.size());
        return 0;
    }
    case VIDIOC_STREAMON:
        if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return errno = EINVAL, -1;
        c.streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        c.streaming = false;
        return 0;
    }
    return errno = ENOTTY, -1;
}

// The entries follow the member order of v4l2::Calls: open, close, ioctl, mmap, munmap,
// waitReadable.
const v4l2::Calls kFakeCalls = {
    [](const char* path, int) {
        std::lock_guard<std::mutex> hold(g_cams->lock);
        const std::string p = path;
        if (g_cams->gone && p == "/dev/video0")
            return -1;
        // Other paths give -1 and are not counted, so opens equals closes exactly when each
        // descriptor handed out was closed again.
        const int fd = p == "/dev/video0" ? 10 : p == "/dev/video1" ? 11 : p == "/dev/video3" ? 13 : -1;
        g_cams->opens += fd >= 0 ? 1 : 0;
        return fd;
    },
    [](int) {
        std::lock_guard<std::mutex> hold(g_cams->lock);
        ++g_cams->closes;
        return 0;
    },
    &FakeIoctl,
    [](size_t length, int, off_t offset) -> void* {
        std::lock_guard<std::mutex> hold(g_cams->lock);
        std::vector<uint8_t>& b = g_cams->buffers.at(size_t(offset / 4096));
        ++g_cams->maps;
        return length == b.size() ? b.data() : nullptr;
    },
    [](void*, size_t) {
        std::lock_guard<std::mutex> hold(g_cams->lock);
        ++g_cams->unmaps;
        return 0;
    },
    [](int, int timeoutMs) {
        {
            // Held only for the check; sleeping with it would block the test thread and the other
            // calls.
            std::lock_guard<std::mutex> hold(g_cams->lock);
            if (g_cams->gone)
                return -1;
        }
        // At most 2 ms even for a longer wait, which paces the frames without slowing the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
        return 1;
    },
};

class V4l2Test : public testing::Test
{
protected:
    void SetUp() override
    {
        g_cams = &cams;
        v4l2::SetCalls(&kFakeCalls);
        ResetForTests();
    }
    void TearDown() override
    {
        // Must come first: it joins streaming threads, which still call the fakes through g_cams
        // until they end.
        ResetForTests();
        v4l2::SetCalls(nullptr);
        g_cams = nullptr;
    }
    FakeCameras cams;
};

TEST_F(V4l2Test, TheCameraNodesAndTheFormatsTheGameTakes)
{
    const std::vector<DeviceDescription> found = v4l2::EnumerateDevices();
    EXPECT_EQ(cams.opens, 3);
    EXPECT_EQ(cams.closes, 3) << "every node closed again";
    ASSERT_EQ(found.size(), 1u) << "the metadata node and the compressed-only camera are left out";
    const DeviceDescription& d = found[0];
    EXPECT_EQ(d.friendlyName, u"Desk Camera");
    EXPECT_EQ(d.path, u"/dev/video0");
    EXPECT_EQ(d.source, FrameSource::Camera);
    EXPECT_EQ(d.sourcePath, "/dev/video0");
    struct Row
    {
        uint32_t subtype;
        int32_t width, height;
        uint32_t fps;
    };
    // The rows of kSizes without the compressed one, YUYV before RGB24 as in kFormats.
    const Row expected[] = {{kSubtypeYuy2, 8, 4, 30}, {kSubtypeYuy2, 6, 2, 15}, {kSubtypeRgb24, 3, 2, 10}};
    ASSERT_EQ(d.formats.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(d.formats[i].major, MajorType::Video) << i;
        EXPECT_EQ(d.formats[i].format, FormatKind::VideoInfo) << i;
        EXPECT_EQ(d.formats[i].subtype, expected[i].subtype) << i;
        EXPECT_EQ(d.formats[i].width, expected[i].width) << i;
        EXPECT_EQ(d.formats[i].height, expected[i].height) << i;
        EXPECT_EQ(d.formats[i].formatBytes, kVideoInfoBytes) << i;
        EXPECT_EQ(d.formats[i].framesPerSecond, expected[i].fps) << i;
    }
}

// YUYV rows lose the driver's padding and keep their order; RGB rows turn B, G, R and bottom-up.
TEST(V4l2Frames, FramesInTheLayersLayout)
{
    MediaType yuy2;
    yuy2.subtype = kSubtypeYuy2;
    yuy2.width = 2;
    yuy2.height = 2;
    // Two rows of 4 bytes, 8 apart. The last row carries no padding, so 8 + 4 = 12 bytes are
    // enough and 11 are not.
    const uint8_t yuyv[] = {1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8};
    std::vector<uint8_t> out;
    ASSERT_TRUE(v4l2::ConvertFrame(yuy2, 8, yuyv, sizeof yuyv, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(v4l2::ConvertFrame(yuy2, 8, yuyv, 11, out)) << "the last row cut";
    EXPECT_FALSE(v4l2::ConvertFrame(yuy2, 3, yuyv, sizeof yuyv, out)) << "rows shorter than the width";

    MediaType rgb;
    rgb.subtype = kSubtypeRgb24;
    rgb.width = 3;
    rgb.height = 2;
    const uint8_t top[] = {10, 11, 12, 20, 21, 22, 30, 31, 32, 0, 0, 0};
    const uint8_t bottom[] = {40, 41, 42, 50, 51, 52, 60, 61, 62};
    std::vector<uint8_t> frame(top, top + 12);
    frame.insert(frame.end(), bottom, bottom + 9);
    ASSERT_TRUE(v4l2::ConvertFrame(rgb, 12, frame.data(), uint32_t(frame.size()), out));
    // Rows of 12 bytes (9 and the pitch's 3), the camera's bottom row first.
    EXPECT_EQ(out, (std::vector<uint8_t>{42, 41, 40, 52, 51, 50, 62, 61, 60, 0, 0, 0,
                                         12, 11, 10, 22, 21, 20, 32, 31, 30, 0, 0, 0}));
}

TEST_F(V4l2Test, AFormatTheNodeChangesIsRefused)
{
    MediaType type;
    type.subtype = kSubtypeYuy2;
    type.width = 6;
    type.height = 2;
    // The node now answers the 6x2 request with 8x4.
    cams.adjustSize = true;
    EXPECT_EQ(v4l2::Stream::Open("/dev/video0", type), nullptr);
    // The refusal comes after the node was opened, so its descriptor has to be closed on that path
    // as well.
    EXPECT_EQ(cams.opens, cams.closes);
    EXPECT_FALSE(cams.streaming);
    type.subtype = kSubtypeOther;
    EXPECT_EQ(v4l2::Stream::Open("/dev/video0", type), nullptr);
    EXPECT_EQ(v4l2::Stream::Open("/dev/video9", MediaType{}), nullptr);
}

namespace
{
struct CameraSink final : FrameSink
{
    int32_t CheckMediaType(const MediaType* type) override { return type != nullptr ? kOk : kInvalidPointer; }
    int32_t SetMediaType(const MediaType& type) override { return set = type, kOk; }
    int32_t DoRenderSample(const uint8_t* data, uint32_t bytes) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Copied, because the streaming thread reuses its frame buffer for the next frame.
        frames.emplace_back(data, data + bytes);
        return kOk;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
    std::mutex lock;
    MediaType set;
    std::vector<std::vector<uint8_t>> frames;
};
} // namespace

// Through the capture layer as the game drives it: the camera joins the table, its RGB format is
// set on the node when the graph runs, its frames reach the sink converted, and a node that goes
// is a lost device.
TEST_F(V4l2Test, TheGamesGraphStreamsTheCameraUntilItGoes)
{
    // The fixture's reset marks the machine as already scanned, so the cameras have to be added
    // explicitly.
    ASSERT_EQ(AddMachineDevices(), 1u);
    ASSERT_EQ(GetDeviceCount(), 1u);
    const FilterId filter = BindDevice(0);
    ASSERT_NE(filter, 0u);
    // Index 2 is the RGB24 format, 3x2 at 10 frames a second.
    ASSERT_TRUE(SetFormat(filter, 2));
    CameraSink sink;
    const GraphId graph = CreateGraph();
    ASSERT_TRUE(AddSink(graph, &sink));
    ASSERT_TRUE(AddFilter(graph, filter));
    ASSERT_TRUE(RenderPreview(graph, filter));
    EXPECT_EQ(sink.set.subtype, kSubtypeRgb24);
    ASSERT_TRUE(platform::capture::Run(graph));
    EXPECT_EQ(cams.setPixelFormat, V4L2_PIX_FMT_RGB24);
    EXPECT_EQ(cams.setWidth, 3u);
    EXPECT_EQ(cams.setHeight, 2u);
    EXPECT_EQ(cams.rateAsked, 10u);
    EXPECT_TRUE(cams.streaming);
    for (int i = 0; i < 2000 && sink.Count() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(sink.Count(), 3u);
    {
        std::lock_guard<std::mutex> hold(sink.lock);
        // The first frame: bytes i*3+1 in rows of 16 (9 used); out bottom-up B, G, R rows of 12.
        const std::vector<uint8_t> first = {55, 52, 49, 64, 61, 58, 73, 70, 67, 0, 0, 0,
                                            7,  4,  1,  16, 13, 10, 25, 22, 19, 0, 0, 0};
        EXPECT_EQ(sink.frames[0], first);
        EXPECT_NE(sink.frames[1], sink.frames[0]) << "frame after frame";
    }
    {
        std::lock_guard<std::mutex> hold(cams.lock);
        cams.gone = true;
    }
    GraphEvent event;
    bool lost = false;
    for (int i = 0; i < 2000 && !lost; ++i)
    {
        lost = NextEvent(graph, event);
        if (!lost)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(lost);
    EXPECT_EQ(event.code, kEventDeviceLost);
    EXPECT_EQ(event.param1, intptr_t(filter));
    EXPECT_EQ(event.param2, 0);
    EXPECT_EQ(GetDeviceCount(), 0u);
    // Joins the streaming thread, which owns the open camera. Only after that are the unmap and
    // close counts below final.
    StopWhenReady(graph);
    ReleaseGraph(graph);
    ReleaseFilter(filter);
    EXPECT_EQ(cams.maps, cams.unmaps);
    EXPECT_EQ(cams.opens, cams.closes);
}

// This machine has no camera: the system's nodes give nothing, and nothing is left open.
TEST(V4l2Machine, NoCameraEnumeratesNothing)
{
    if (std::filesystem::exists("/dev/video0"))
        GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(v4l2::EnumerateDevices().empty());
}
} // namespace
