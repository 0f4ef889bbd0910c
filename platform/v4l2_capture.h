#pragma once
// The machine's cameras through the kernel's video capture interface (/dev/videoN): which nodes
// capture video, the formats the game can take from them (packed YUYV and 24-bit RGB at their
// discrete frame sizes), the format set on a node and its frames streamed through mapped buffers,
// each converted to the capture layer's layout (YUY2 rows at the layer's pitch; RGB as B, G, R
// bottom-up).
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/video_capture.h"

namespace platform::capture::v4l2
{
// The system calls made on the nodes; tests put their own.
struct Calls
{
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* argument);
    void* (*mmap)(size_t length, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    // Until the node has a frame or timeoutMs passed: 1 ready, 0 timed out, -1 an error.
    int (*waitReadable)(int fd, int timeoutMs);
};
// Null puts the system's own calls back.
void SetCalls(const Calls* calls);

// The video capture nodes among /dev/video0 .. /dev/video63 with at least one format the game
// takes; each a device of the layer whose frames come from its node (FrameSource::Camera).
std::vector<DeviceDescription> EnumerateDevices();

// The layer's frame of a captured one: rows of bytesPerLine in, rows of the layer's pitch out.
// False when the captured bytes are fewer than the format's rows need.
bool ConvertFrame(const MediaType& type, uint32_t bytesPerLine, const uint8_t* data, uint32_t bytes,
                  std::vector<uint8_t>& out);

// A node streaming one format.
class Stream
{
public:
    // Null when the node cannot be opened, refuses the format (or sets another size or pixel
    // format in its place), or cannot map and start its buffers.
    static std::unique_ptr<Stream> Open(const std::string& path, const MediaType& type);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    enum class Next
    {
        Frame,
        None, // nothing within the wait
        Lost, // the node has gone
    };
    // The next frame in the layer's layout.
    Next NextFrame(std::vector<uint8_t>& out, int timeoutMs);

private:
    Stream() = default;
    struct Buffer
    {
        void* address = nullptr;
        size_t length = 0;
    };
    int m_fd = -1;
    MediaType m_type;
    uint32_t m_bytesPerLine = 0;
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
};
} // namespace platform::capture::v4l2
