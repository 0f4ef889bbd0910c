#pragma once
// The webcam: a capture graph over one video capture device feeds its frames through our own
// renderer into a buffer of 32-bit pixels; a background thread starts and stops the stream and
// follows devices being plugged in and pulled out. The main thread starts and pauses the stream
// with peripherals commands and reads the latest frame description every frame; the photo code
// copies pixels from it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/threads/mutex.h"
#include "core/threads/thread.h"
#include "platform/video_capture.h"

class MemoryHeap;

// The frame handed to readers.
struct WebcamFrame
{
    uint32_t width;
    uint32_t height;
    uint32_t pitch; // width x 4
    int32_t frameNumber;
    uint32_t reserved;
    const uint8_t* pixels;
};

// One entry of the device list the options screens show.
struct WebcamDeviceInfo
{
    static constexpr uint32_t kTextCapacity = 256;
    char16_t name[kTextCapacity];
    char16_t path[kTextCapacity];
};

class BackgroundCamera;

// The renderer filter of the capture graph: accepts 24-bit RGB and YUY2 and hands every sample
// to its camera.
class TextureRenderer : public platform::capture::FrameSink
{
public:
    static constexpr const char* kClassId = "{7A013080-900F-4C19-918B-5560C2819EFB}";
    static constexpr uint32_t kPixelFormatRgb24 = 20;
    static constexpr uint32_t kPixelFormatYuy2 = platform::capture::kSubtypeYuy2;

    explicit TextureRenderer(BackgroundCamera* owner) : owner(owner) {}

    int32_t CheckMediaType(const platform::capture::MediaType* type) override;
    int32_t SetMediaType(const platform::capture::MediaType& type) override;
    int32_t DoRenderSample(const uint8_t* data, uint32_t bytes) override;

    // Bytes per source row for a format and width (before the sign of a bottom-up image).
    static uint32_t SourceRowBytes(uint32_t pixelFormat, uint32_t width);

    BackgroundCamera* owner;
    uint32_t videoWidth = 0;
    uint32_t videoHeight = 0;
    int32_t sourcePitch = 0; // negative: a bottom-up image
    uint32_t pixelFormat = 0;
};

// The capture object: the graph, the chosen device and the frame buffers.
class BackgroundCamera
{
public:
    static constexpr uint32_t kNameCapacity = 256;
    static constexpr uint32_t kBufferAlignment = 128;
    static constexpr uint32_t kMaxSide = 4096;

    BackgroundCamera();
    ~BackgroundCamera();
    BackgroundCamera(const BackgroundCamera&) = delete;
    BackgroundCamera& operator=(const BackgroundCamera&) = delete;

    // Clears every field back to "no graph" (the lock and heap stay).
    void ResetFields();
    bool SelectDevice();
    bool BuildGraph();
    void TearDown();
    void ReleaseCaptureFilter();
    // One pass of the capture thread's loop.
    void ThreadPass();
    // Under the lock: converts one sample into the current buffer.
    int32_t OnSample(const TextureRenderer& renderer, const uint8_t* data, uint32_t bytes);
    // Frame buffers of width x height x 4 bytes; refused while the graph runs.
    bool ProvideBuffers(uint32_t w, uint32_t h);
    void FreeBuffers();
    // False when there is no frame to read.
    bool GetLatestFrame(WebcamFrame& out);

    // The flags the threads share are atomic; the frame buffers and the counter are guarded by
    // `lock`.
    std::atomic<uint32_t> stopRequested{0};
    MemoryHeap* heap = nullptr;
    platform::capture::GraphId graph = 0;
    TextureRenderer* renderer = nullptr;
    platform::capture::FilterId captureFilter = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    Mutex lock;
    char16_t deviceName[kNameCapacity] = {};
    uint8_t* frameBuffers[2] = {};
    uint32_t bufferBytes = 0;
    uint32_t currentBuffer = 1;
    std::atomic<uint32_t> deviceLost{1};
    std::atomic<bool> graphBuilt{false};
    std::atomic<bool> arrivalPending{false};
    std::atomic<bool> removalPending{false};
    int32_t frameCounter = -1;
    std::atomic<bool> frameArrived{false};
    std::atomic<bool> streamWanted{false};
    std::atomic<bool> stopped{false};
    // Between a successful run and the tear-down: the frame buffers keep their size meanwhile.
    std::atomic<bool> graphRunning{false};
    // A pause the capture thread has not carried out yet. Until it has, the old graph may still
    // deliver and its frame flag still stands, so no new stream is started over it.
    std::atomic<bool> stopPending{false};

    // The settings' device path (empty: none), read when the device is chosen.
    char16_t wantedPath[kNameCapacity] = {};
    // Serialises graph builds and tear-downs between the main thread and the capture thread.
    Mutex graphLock;
    bool wantedLastPass = false;
};

class WebcamCapture
{
public:
    static constexpr uint32_t kPassMilliseconds = 15;
    static constexpr int32_t kThreadPriority = -100;
    static constexpr const char* kThreadName = "PCBackgroundCameraThread";

    WebcamCapture() = default;
    // Ends the capture thread if Shutdown did not: it must never outlive the object it reads.
    ~WebcamCapture();
    WebcamCapture(const WebcamCapture&) = delete;
    WebcamCapture& operator=(const WebcamCapture&) = delete;

    void Construct();
    // The heap holds the renderer and the frame buffers. Builds the graph at once, adds the
    // device-change hook and starts the capture thread (unless `runThread` is cleared: tests then
    // drive the passes themselves).
    bool Start(MemoryHeap* heap, const char16_t* devicePath);
    void FrameStep();
    void StartStream();
    void PauseStream();
    // A pause asked for and not yet carried out by the capture thread.
    bool IsStopPending() const { return camera.stopPending; }
    void Restart();
    bool Shutdown();
    void Release();

    uint32_t state = 1;
    WebcamFrame frame = {};
    BackgroundCamera camera;
    bool streamRequested = false;
    bool frameArrived = false;
    MemoryHeap* heap = nullptr;

    bool runThread = true;

private:
    static uint32_t ThreadMain(void* context);
    void StopThread();
    Thread m_thread;
    bool m_threadStarted = false;
    bool m_hookAdded = false;
};

// Up to capacity usable devices in enumeration order; 0 when the enumerators cannot be made.
uint32_t EnumerateWebcams(WebcamDeviceInfo* out, uint32_t capacity);
