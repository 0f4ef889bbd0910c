/*
 * Finds cameras through Video4Linux and streams frames from them in memory-mapped buffers.
 * EnumerateDevices probes the device nodes and lists the formats that can be used; Stream::Open
 * sets one of them, maps and queues the buffers and starts the stream. NextFrame then waits, takes
 * a filled buffer, converts it and queues it again. Every system call goes through the table
 * g_calls points to, which SetCalls can replace.
 */
#include "platform/v4l2_capture.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::capture::v4l2
{
namespace
{
constexpr uint32_t kNodes = 64;
// The number asked for; the driver may grant another, so later code goes by the count it returns.
constexpr uint32_t kBuffers = 4;

// Repeats a call that a signal interrupted, so callers see only real results and errors.
int SystemIoctl(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Turns MAP_FAILED into null, the one failure value the callers test for.
void* SystemMmap(size_t length, int fd, off_t offset)
{
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    return address == MAP_FAILED ? nullptr : address;
}

// Gives 1 when a frame can be read, 0 on time-out and -1 when the device is lost. A signal counts
// as a time-out, so the wait can end early. An error or hang-up wins even if data is readable too.
int SystemWait(int fd, int timeoutMs)
{
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0)
        return ready < 0 && errno == EINTR ? 0 : ready;
    return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;
}

// open is wrapped in a lambda because it is variadic and its address does not match a two-argument
// pointer.
const Calls kSystemCalls = {[](const char* path, int flags) { return ::open(path, flags); }, &::close, &SystemIoctl,
                            &SystemMmap, &::munmap, &SystemWait};
const Calls* g_calls = &kSystemCalls;

// Returns 0 for a pixel format that is not handled, and callers skip those. PixelFormat is the
// reverse and must list the same pairs.
uint32_t Subtype(uint32_t pixelFormat)
{
    if (pixelFormat == V4L2_PIX_FMT_YUYV)
        return kSubtypeYuy2;
    if (pixelFormat == V4L2_PIX_FMT_RGB24)
        return kSubtypeRgb24;
    return 0;
}

uint32_t PixelFormat(uint32_t subtype)
{
    return subtype == kSubtypeYuy2 ? V4L2_PIX_FMT_YUYV : subtype == kSubtypeRgb24 ? V4L2_PIX_FMT_RGB24 : 0;
}

// The first discrete frame rate of a size, 30 when the node gives none.
uint32_t FramesPerSecond(int fd, uint32_t pixelFormat, uint32_t width, uint32_t height)
{
    v4l2_frmivalenum interval;
    std::memset(&interval, 0, sizeof interval);
    interval.pixel_format = pixelFormat;
    interval.width = width;
    interval.height = height;
    // An interval is seconds per frame, so the rate is its inverse: 1/30 gives 30, and 1001/30000
    // gives 29 after integer division. One frame in 2 seconds would give 0 and is raised to 1.
    if (g_calls->ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0 && interval.type == V4L2_FRMIVAL_TYPE_DISCRETE &&
        interval.discrete.numerator != 0)
        return std::max<uint32_t>(1, interval.discrete.denominator / interval.discrete.numerator);
    return 30;
}

void AddFormats(int fd, std::vector<MediaType>& formats)
{
    // The driver ends the list by failing the call; the limit of 64 also ends it for a driver that
    // never does.
    for (uint32_t f = 0; f < 64; ++f)
    {
        v4l2_fmtdesc description;
        std::memset(&description, 0, sizeof description);
        description.index = f;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (g_calls->ioctl(fd, VIDIOC_ENUM_FMT, &description) != 0)
            break;
        const uint32_t subtype = Subtype(description.pixelformat);
        if (subtype == 0)
            continue;
        for (uint32_t s = 0; s < 64; ++s)
        {
            v4l2_frmsizeenum size;
            std::memset(&size, 0, sizeof size);
            size.index = s;
            size.pixel_format = description.pixelformat;
            // Stepwise and continuous ranges name no single size, so such a format contributes
            // nothing here.
            if (g_calls->ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
            MediaType type;
            type.subtype = subtype;
            type.width = int32_t(size.discrete.width);
            type.height = int32_t(size.discrete.height);
            type.framesPerSecond = FramesPerSecond(fd, description.pixelformat, size.discrete.width, size.discrete.height);
            if (type.width > 0 && type.height > 0 && FrameBytes(type) != 0)
                formats.push_back(type);
        }
    }
}

// Widens byte by byte without decoding. Going through uint8_t keeps 0xE9 as 0x00E9 where a signed
// char would become 0xFFE9. The capacity stops the loop when a fixed field has no terminator.
std::u16string Wide(const char* text, size_t capacity)
{
    std::u16string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i)
        out.push_back(char16_t(uint8_t(text[i])));
    return out;
}
} // namespace

// Null brings the system's calls back. Change the table only while no Stream is alive, because a
// stream closes and unmaps through whichever table is current at that moment.
void SetCalls(const Calls* calls)
{
    g_calls = calls != nullptr ? calls : &kSystemCalls;
}

std::vector<DeviceDescription> EnumerateDevices()
{
    std::vector<DeviceDescription> devices;
    for (uint32_t n = 0; n < kNodes; ++n)
    {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = g_calls->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability caps;
        std::memset(&caps, 0, sizeof caps);
        if (g_calls->ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0)
        {
            // capabilities describes the whole device, device_caps just this node. One camera can
            // have several nodes, so the node's own set is preferred when the driver fills it in.
            const uint32_t has = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
            if ((has & V4L2_CAP_VIDEO_CAPTURE) != 0 && (has & V4L2_CAP_STREAMING) != 0)
            {
                DeviceDescription d;
                d.friendlyName = Wide(reinterpret_cast<const char*>(caps.card), sizeof caps.card);
                d.path = Wide(path.c_str(), path.size());
                d.source = FrameSource::Camera;
                d.sourcePath = path;
                AddFormats(fd, d.formats);
                // A node with no usable format is left out, so a listed device has at least one.
                if (!d.formats.empty())
                    devices.push_back(std::move(d));
            }
        }
        g_calls->close(fd);
    }
    return devices;
}

bool ConvertFrame(const MediaType& type, uint32_t bytesPerLine, const uint8_t* data, uint32_t bytes,
                  std::vector<uint8_t>& out)
{
    const uint32_t w = uint32_t(std::abs(type.width));
    const uint32_t h = uint32_t(std::abs(type.height));
    const uint32_t rowBytes = w * (type.subtype == kSubtypeRgb24 ? 3 : 2);
    // The last row needs only its pixels, not the padding after them: 640 by 480 at 2 bytes with
    // lines of 1344 needs 1344 * 479 + 1280 = 645056 bytes. The product is taken in 64 bits so it
    // cannot wrap.
    if (h == 0 || bytesPerLine < rowBytes || uint64_t(bytesPerLine) * (h - 1) + rowBytes > bytes)
        return false;
    // Cleared first, so bytes between the end of a row's pixels and the next row are zero.
    out.assign(FrameBytes(type), 0);
    // The output's row length is derived from FrameBytes and may differ from the camera's, which
    // is why rows are copied one by one.
    const uint32_t pitch = uint32_t(out.size() / h);
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint8_t* in = data + size_t(y) * bytesPerLine;
        if (type.subtype == kSubtypeRgb24)
        {
            // The camera's top row is the bitmap's last; R, G, B become B, G, R.
            uint8_t* row = out.data() + size_t(h - 1 - y) * pitch;
            for (uint32_t x = 0; x < w; ++x)
            {
                row[3 * x] = in[3 * x + 2];
                row[3 * x + 1] = in[3 * x + 1];
                row[3 * x + 2] = in[3 * x];
            }
        }
        else
            std::memcpy(out.data() + size_t(y) * pitch, in, rowBytes);
    }
    return true;
}

std::unique_ptr<Stream> Stream::Open(const std::string& path, const MediaType& type)
{
    const uint32_t pixelFormat = PixelFormat(type.subtype);
    // A negative height is accepted and used by its size; a width must be positive.
    if (pixelFormat == 0 || type.width <= 0 || type.height == 0)
        return nullptr;
    // From here on a plain return is enough on failure: the destructor undoes just the steps that
    // the members record.
    std::unique_ptr<Stream> stream(new Stream);
    stream->m_type = type;
    stream->m_fd = g_calls->open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (stream->m_fd < 0)
        return nullptr;
    const int fd = stream->m_fd;
    v4l2_format format;
    std::memset(&format, 0, sizeof format);
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = uint32_t(type.width);
    format.fmt.pix.height = uint32_t(std::abs(type.height));
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // A driver may answer with the nearest format it has and still report success, so the returned
    // values are compared with those asked for.
    if (g_calls->ioctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != pixelFormat ||
        format.fmt.pix.width != uint32_t(type.width) || format.fmt.pix.height != uint32_t(std::abs(type.height)))
        return nullptr;
    // Raises a line length that is missing or too short to the packed one, 1280 for 640 pixels of
    // 2 bytes; ConvertFrame refuses anything less.
    stream->m_bytesPerLine = std::max(format.fmt.pix.bytesperline,
                                      uint32_t(type.width) * (type.subtype == kSubtypeRgb24 ? 3u : 2u));
    // The rate is a wish: a node that keeps its own is still used.
    v4l2_streamparm rate;
    std::memset(&rate, 0, sizeof rate);
    rate.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    rate.parm.capture.timeperframe.numerator = 1;
    rate.parm.capture.timeperframe.denominator = type.framesPerSecond != 0 ? type.framesPerSecond : 30;
    g_calls->ioctl(fd, VIDIOC_S_PARM, &rate);

    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = kBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (g_calls->ioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0)
        return nullptr;
    for (uint32_t i = 0; i < request.count; ++i)
    {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (g_calls->ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return nullptr;
        void* address = g_calls->mmap(buffer.length, fd, off_t(buffer.m.offset));
        if (address == nullptr)
            return nullptr;
        // Recorded before the buffer is queued, so that a failure in the next call still unmaps
        // it.
        stream->m_buffers.push_back({address, buffer.length});
        if (g_calls->ioctl(fd, VIDIOC_QBUF, &buffer) != 0)
            return nullptr;
    }
    int on = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (g_calls->ioctl(fd, VIDIOC_STREAMON, &on) != 0)
        return nullptr;
    // Set only once streaming has started, since the destructor sends STREAMOFF on its strength.
    stream->m_streaming = true;
    return stream;
}

// Works in the reverse order of Open: the driver stops filling the buffers before they are
// unmapped, and the descriptor is closed last.
Stream::~Stream()
{
    if (m_streaming)
    {
        int off = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        g_calls->ioctl(m_fd, VIDIOC_STREAMOFF, &off);
    }
    for (const Buffer& b : m_buffers)
        g_calls->munmap(b.address, b.length);
    if (m_fd >= 0)
        g_calls->close(m_fd);
}

Stream::Next Stream::NextFrame(std::vector<uint8_t>& out, int timeoutMs)
{
    const int ready = g_calls->waitReadable(m_fd, timeoutMs);
    if (ready < 0)
        return Next::Lost;
    if (ready == 0)
        return Next::None;
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // EAGAIN means that no buffer was ready after all, which is not a lost device; the node was
    // opened non-blocking, so the call returns instead of waiting.
    if (g_calls->ioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0)
        return errno == EAGAIN ? Next::None : Next::Lost;
    bool converted = false;
    // A buffer marked as damaged is not converted, but it still goes back to the driver below.
    if (buffer.index < m_buffers.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0)
    {
        const Buffer& b = m_buffers[buffer.index];
        converted = ConvertFrame(m_type, m_bytesPerLine, static_cast<const uint8_t*>(b.address),
                                 uint32_t(std::min<size_t>(buffer.bytesused, b.length)), out);
    }
    // Queued again only after the conversion, because the driver may overwrite the memory from
    // then on. Skipping this on a bad frame would use up the few buffers and stall the stream.
    if (g_calls->ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0)
        return Next::Lost;
    // A frame that could not be converted is reported as None, so the caller keeps polling instead
    // of giving up the device.
    return converted ? Next::Frame : Next::None;
}
} // namespace platform::capture::v4l2
