/*
 * Runs a capture graph over one webcam and keeps its newest frame as 32-bit pixels. Stream
 * requests and the device-change hook set flags, and ThreadPass acts on them by building, running
 * or tearing down the graph. Samples pass through TextureRenderer to OnSample, which converts them
 * into a frame buffer; FrameStep fetches the description through GetLatestFrame. graphLock covers
 * graph builds and tear-downs, lock covers the buffers and counter. Where both are held graphLock
 * is taken first, and nested calls take each again, so both must be re-entrant.
 */
#include "player/peripherals/webcam_capture.h"

#include <cstring>
#include <new>

#include "app/platform/platform_window.h"
#include "core/memory/memory_heap.h"

namespace cap = platform::capture;

namespace
{
constexpr uint32_t kRendererAlignment = 4;

uint32_t Abs(int32_t v)
{
    return v < 0 ? uint32_t(-int64_t(v)) : uint32_t(v);
}

// Copies at most capacity - 1 characters and then ends the text, so 300 characters into 256 keep
// the first 255. Capacity must be at least 1, since the subtraction is unsigned.
void CopyText(char16_t* out, uint32_t capacity, const std::u16string& text)
{
    const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = u'\0';
}

bool SameText(const char16_t* a, const std::u16string& b)
{
    return std::u16string(a) == b;
}

// The filter of the n-th device when it is usable: its property bag carries a "DevicePath", it
// binds, and its capture pin reports video stream capability records. 0 otherwise (nothing held).
cap::FilterId BindUsableDevice(uint32_t index, cap::DeviceDescription& out)
{
    if (!cap::GetDevice(index, out) || !out.hasPropertyBag || !out.hasPath)
        return 0;
    const cap::FilterId filter = cap::BindDevice(index);
    if (filter != 0 && cap::GetCapsBytes(filter) == cap::kVideoCapsBytes)
        return filter;
    cap::ReleaseFilter(filter);
    return 0;
}

// 20, 18 or 17 for 24-bit RGB, 12, 10 or 9 for YUY2, by size; 0 for anything else.
uint32_t ScoreFormat(const cap::MediaType& t)
{
    if (t.major != cap::MajorType::Video || t.format != cap::FormatKind::VideoInfo ||
        t.formatBytes < cap::kVideoInfoBytes)
        return 0;
    // The bases lie far enough apart that an accepted RGB size beats every YUY2 one: RGB at
    // 640x480 scores 18, YUY2 at 320x240 scores 12.
    uint32_t base;
    if (t.subtype == cap::kSubtypeRgb24)
        base = 20;
    else if (t.subtype == cap::kSubtypeYuy2)
        base = 12;
    else
        return 0;
    const int32_t w = t.width;
    const int32_t h = t.height < 0 ? -t.height : t.height;
    if (w == 320 && h == 240)
        return base;
    if (w == 640 && h == 480)
        return base - 2;
    if (w >= 320 && w <= 640 && h >= 240 && h <= 480)
        return base - 3;
    return 0;
}

uint8_t Clamp255(int32_t v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void StorePixel(uint8_t* out, uint8_t r, uint8_t g, uint8_t b)
{
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = 255;
}

void ConvertRgbRow(const uint8_t* src, uint8_t* dst, uint32_t width)
{
    // Four at a time, then the rest one by one.
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4)
        for (uint32_t k = 0; k < 4; ++k)
            StorePixel(dst + (x + k) * 4, src[(x + k) * 3 + 2], src[(x + k) * 3 + 1], src[(x + k) * 3]);
    for (; x < width; ++x)
        StorePixel(dst + x * 4, src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
}

// Fixed-point conversion with factors scaled by 256; the added 128 rounds before the shift by 8.
// Luma 235 with both chroma values at 128 gives (298 * 219 + 128) >> 8 = 255 in each channel, and
// luma 16 gives 0.
void YuvToPixel(int32_t y, int32_t u, int32_t v, uint8_t* out)
{
    const int32_t c = y - 16, d = u - 128, e = v - 128;
    StorePixel(out, Clamp255((298 * c + 409 * e + 128) >> 8), Clamp255((298 * c - 100 * d - 208 * e + 128) >> 8),
               Clamp255((298 * c + 516 * d + 128) >> 8));
}

void ConvertYuy2Row(const uint8_t* src, uint8_t* dst, uint32_t width)
{
    // A group holds luma, U, luma, V, and its two pixels share U and V. With an odd width the last
    // group yields one pixel, because a second would land past the end of the output row.
    for (uint32_t x = 0; x < width; x += 2)
    {
        const uint8_t* g = src + x * 2;
        YuvToPixel(g[0], g[1], g[3], dst + x * 4);
        if (x + 1 < width)
            YuvToPixel(g[2], g[1], g[3], dst + (x + 1) * 4);
    }
}

// Raises atomic flags and leaves the graph work to ThreadPass, so message handling never waits for
// graphLock. Messages other than device-interface arrivals and removals change nothing.
int32_t DeviceChangeHook(void* userData, PlatformWindow::WindowHandle, uint32_t message, uintptr_t wParam,
                         intptr_t lParam, uint8_t*)
{
    auto* camera = static_cast<BackgroundCamera*>(userData);
    if (message != cap::kDeviceChangeMessage || lParam == 0)
        return 0;
    const auto* header = reinterpret_cast<const cap::DeviceChangeHeader*>(lParam);
    if (header->deviceType != cap::kDeviceTypeInterface)
        return 0;
    if (wParam == cap::kDeviceArrival)
        camera->arrivalPending.store(true);
    else if (wParam == cap::kDeviceRemoveComplete)
        camera->removalPending.store(true);
    return 0;
}
} // namespace

// --- The renderer -----------------------------------------------------------------------------

// YUY2 comes in four-byte groups of two pixels: an odd width still reads its last whole group.
uint32_t TextureRenderer::SourceRowBytes(uint32_t format, uint32_t w)
{
    return format == kPixelFormatRgb24 ? w * 3 : (w + 1) / 2 * 4;
}

// The checks run in order, so a type with both a wrong format and a wrong major type reports
// kInvalidArgument. Acceptance also records the pixel format.
int32_t TextureRenderer::CheckMediaType(const cap::MediaType* type)
{
    if (type == nullptr)
        return cap::kInvalidPointer;
    if (type->format != cap::FormatKind::VideoInfo)
        return cap::kInvalidArgument;
    if (type->major != cap::MajorType::Video)
        return cap::kFailure;
    if (type->subtype == cap::kSubtypeRgb24)
    {
        pixelFormat = kPixelFormatRgb24;
        return cap::kOk;
    }
    if (type->subtype == cap::kSubtypeYuy2)
    {
        pixelFormat = kPixelFormatYuy2;
        return cap::kOk;
    }
    return cap::kTypeNotAccepted;
}

// Records the frame layout and has the camera supply buffers for it. A subtype other than RGB24 is
// taken as YUY2, so the type should have passed CheckMediaType first.
int32_t TextureRenderer::SetMediaType(const cap::MediaType& type)
{
    const uint32_t w = Abs(type.width);
    const uint32_t h = Abs(type.height);
    // A size the buffers cannot hold is refused rather than wrapped.
    if (type.width <= 0 || h == 0 || w > BackgroundCamera::kMaxSide || h > BackgroundCamera::kMaxSide)
        return cap::kInvalidArgument;
    const bool rgb = type.subtype == cap::kSubtypeRgb24;
    videoWidth = w;
    videoHeight = h;
    if (rgb)
    {
        // Rows are padded to a multiple of four bytes: a width of 322 needs 966 bytes and gets
        // (323 * 3) & ~3 = 968. A positive height means the rows are stored bottom-up, which the
        // negative pitch marks.
        sourcePitch = int32_t(((w + 1) * 3) & ~3u);
        if (type.height > 0)
            sourcePitch = -sourcePitch;
    }
    else
    {
        sourcePitch = int32_t((w * 2 + 3) & ~3u);
    }
    pixelFormat = rgb ? kPixelFormatRgb24 : kPixelFormatYuy2;
    if (owner == nullptr || !owner->ProvideBuffers(w, h))
        return cap::kFailure;
    return cap::kOk;
}

int32_t TextureRenderer::DoRenderSample(const uint8_t* data, uint32_t bytes)
{
    return owner != nullptr ? owner->OnSample(*this, data, bytes) : cap::kFailure;
}

// --- The camera -------------------------------------------------------------------------------

BackgroundCamera::BackgroundCamera() = default;

// The renderer and the buffers live in the heap, which goes with its owner; the graph objects
// are given back.
BackgroundCamera::~BackgroundCamera()
{
    TearDown();
    ReleaseCaptureFilter();
}

// The graph and filter handles are zeroed, not released, so they must be given back first. The
// renderer, the frame buffers and wantedPath are kept. deviceLost starts at 1, which lets
// ThreadPass build a graph on a device arrival even if no build has succeeded yet.
void BackgroundCamera::ResetFields()
{
    stopRequested = 0;
    graph = 0;
    captureFilter = 0;
    width = height = 0;
    deviceName[0] = u'\0';
    currentBuffer = 1;
    deviceLost = 1;
    graphBuilt = false;
    arrivalPending = false;
    removalPending = false;
    frameCounter = -1;
    frameArrived = false;
    streamWanted = false;
    stopped = false;
    graphRunning = false;
    stopPending = false;
    wantedLastPass = false;
}

// Picks the device whose path equals wantedPath, or else the first usable one. Filters that lose
// are released along the way, so on return captureFilter is the one filter that can still be held.
bool BackgroundCamera::SelectDevice()
{
    // A filter kept from a lost device is given back before another is chosen.
    ReleaseCaptureFilter();
    if (!cap::CanCreateEnumerators())
        return false;
    const uint32_t count = cap::GetDeviceCount();
    if (count == 0)
        return false;
    cap::FilterId chosen = 0;
    cap::DeviceDescription chosenDevice;
    for (uint32_t i = 0; i < count; ++i)
    {
        cap::DeviceDescription d;
        const cap::FilterId filter = BindUsableDevice(i, d);
        if (filter == 0)
            continue;
        if (wantedPath[0] != u'\0' && SameText(wantedPath, d.path))
        {
            cap::ReleaseFilter(chosen);
            chosen = filter;
            chosenDevice = d;
            break;
        }
        if (chosen == 0)
        {
            chosen = filter;
            chosenDevice = d;
        }
        else
        {
            cap::ReleaseFilter(filter);
        }
    }
    if (chosen == 0)
        return false;
    CopyText(deviceName, kNameCapacity, chosenDevice.friendlyName);
    captureFilter = chosen;
    return true;
}

// Builds a connected graph that is not yet running. The graph handle is overwritten, so an earlier
// graph must have been torn down. Failures after the graph is created tear it down again, and
// deviceLost is cleared only once every step has worked.
bool BackgroundCamera::BuildGraph()
{
    AutoMutex hold(graphLock);
    frameArrived = false;
    // Driver windows may not take the focus while the graph is built (nothing to lock here).
    graph = cap::CreateGraph();
    if (graph == 0)
        return false;
    if (renderer == nullptr && heap != nullptr)
    {
        void* block = heap->Allocate(sizeof(TextureRenderer), kRendererAlignment);
        if (block != nullptr)
            renderer = new (block) TextureRenderer(this);
    }
    if (renderer == nullptr || !cap::AddSink(graph, renderer))
    {
        TearDown();
        return false;
    }
    if (!SelectDevice() || !cap::AddFilter(graph, captureFilter))
    {
        ReleaseCaptureFilter();
        TearDown();
        return false;
    }
    // The best-scoring format; index 0 when none scores.
    if (cap::GetCapsBytes(captureFilter) == cap::kVideoCapsBytes)
    {
        uint32_t best = 0, bestScore = 0;
        const uint32_t n = cap::GetFormatCount(captureFilter);
        for (uint32_t i = 0; i < n; ++i)
        {
            cap::MediaType t;
            if (!cap::GetFormat(captureFilter, i, t))
                continue;
            const uint32_t score = ScoreFormat(t);
            if (score > bestScore)
            {
                bestScore = score;
                best = i;
            }
        }
        cap::SetFormat(captureFilter, best); // the device keeps its own choice when this fails
    }
    if (!cap::RenderPreview(graph, captureFilter))
    {
        ReleaseCaptureFilter();
        TearDown();
        return false;
    }
    stopped = true;
    deviceLost = 0;
    graphBuilt = true;
    return true;
}

// May be called with no graph. The capture filter is left alone, so callers that want the device
// given back also call ReleaseCaptureFilter.
void BackgroundCamera::TearDown()
{
    AutoMutex hold(graphLock);
    if (graph != 0)
        cap::ReleaseGraph(graph);
    graph = 0;
    graphBuilt = false;
    graphRunning = false;
    // No graph, so no frame has arrived from it. Left set, a stream asked for again before the
    // capture thread rebuilt its graph would pass for streaming on the torn-down graph's last
    // frame, until the rebuild cleared the flag under a capture already under way.
    frameArrived = false;
}

void BackgroundCamera::ReleaseCaptureFilter()
{
    AutoMutex hold(graphLock);
    if (captureFilter != 0)
        cap::ReleaseFilter(captureFilter);
    captureFilter = 0;
}

bool BackgroundCamera::ProvideBuffers(uint32_t w, uint32_t h)
{
    AutoMutex hold(lock);
    const uint64_t bytes = uint64_t(w) * h * 4;
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return false;
    // Equal byte counts are enough to reuse the buffers: 640x480 and 480x640 both need 1228800
    // bytes, so only the recorded size changes.
    if (frameBuffers[0] != nullptr && bytes == bufferBytes)
    {
        width = w;
        height = h;
        return true;
    }
    // Readers may hold the old buffers while the graph runs: a new size waits for a stop.
    if (graphRunning && frameBuffers[0] != nullptr)
        return false;
    FreeBuffers();
    if (heap == nullptr)
        return false;
    for (uint8_t*& b : frameBuffers)
    {
        b = static_cast<uint8_t*>(heap->Allocate(uint32_t(bytes), kBufferAlignment));
        if (b == nullptr)
        {
            FreeBuffers();
            return false;
        }
    }
    bufferBytes = uint32_t(bytes);
    width = w;
    height = h;
    return true;
}

// The heap must still be set when this runs, or the pointers would be cleared without their blocks
// being freed.
void BackgroundCamera::FreeBuffers()
{
    AutoMutex hold(lock);
    for (uint8_t*& b : frameBuffers)
    {
        if (b != nullptr && heap != nullptr)
            heap->Free(b);
        b = nullptr;
    }
    bufferBytes = 0;
}

int32_t BackgroundCamera::OnSample(const TextureRenderer& r, const uint8_t* data, uint32_t bytes)
{
    AutoMutex hold(lock);
    const uint32_t w = r.videoWidth, h = r.videoHeight;
    const uint32_t pitch = Abs(r.sourcePitch);
    uint8_t* out = frameBuffers[currentBuffer];
    // A sample shorter than its rows, rows shorter than the pixels, or a size the buffer does
    // not hold is dropped.
    if (data == nullptr || out == nullptr || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        w != width || h != height || uint64_t(w) * h * 4 > bufferBytes ||
        pitch < TextureRenderer::SourceRowBytes(r.pixelFormat, w) || uint64_t(bytes) < uint64_t(h) * pitch)
        return cap::kOk;
    // A bottom-up image is read from its last stored row backwards, so the output is top-down. RGB
    // at 320x240 has a pitch of 960 and starts at byte 239 * 960 = 229440.
    const uint8_t* row = r.sourcePitch < 0 ? data + size_t(h - 1) * pitch : data;
    const ptrdiff_t step = r.sourcePitch;
    for (uint32_t y = 0; y < h; ++y, row += step)
    {
        uint8_t* dst = out + size_t(y) * w * 4;
        if (r.pixelFormat == TextureRenderer::kPixelFormatRgb24)
            ConvertRgbRow(row, dst, w);
        else
            ConvertYuy2Row(row, dst, w);
    }
    ++frameCounter;
    frameArrived = true;
    return cap::kOk;
}

// Describes the frame without copying it: pixels points into the frame buffer and must not be used
// after FreeBuffers.
bool BackgroundCamera::GetLatestFrame(WebcamFrame& out)
{
    AutoMutex hold(lock);
    if (deviceLost == 1 || !graphBuilt || frameCounter == -1)
        return false;
    out = WebcamFrame{width, height, width * 4, frameCounter, 0, frameBuffers[currentBuffer]};
    return true;
}

// Compares streamWanted with its value in the last pass, so a start or stop is acted on once, then
// deals with device changes. graphLock is held throughout, which keeps Restart out until the pass
// ends.
void BackgroundCamera::ThreadPass()
{
    AutoMutex hold(graphLock);
    const bool wanted = streamWanted;
    const bool start = wanted && !wantedLastPass;
    const bool stop = !wanted && wantedLastPass;
    wantedLastPass = wanted;
    // The count starts again before the graph runs, so the first frame it delivers is kept.
    const auto runIfWanted = [this] {
        // Read again because a pause may have come since the pass began. A graph rebuilt for an
        // arriving device also stays idle unless a stream is wanted.
        if (!streamWanted)
            return;
        {
            AutoMutex frames(lock);
            frameCounter = -1;
        }
        if (cap::Run(graph))
        {
            stopped = false;
            graphRunning = true;
        }
    };
    if (stop)
    {
        ReleaseCaptureFilter();
        TearDown();
    }
    else if (start)
    {
        if (!graphBuilt && !BuildGraph())
            return;
        runIfWanted();
    }
    // A pause read here is carried out (or there was nothing to stop): a stream may be asked for
    // again.
    if (!wanted)
        stopPending = false;
    if (deviceLost != 0)
    {
        // An arrival is used up even if the build fails; the next attempt here waits for another
        // arrival.
        if (deviceLost == 1 && arrivalPending)
        {
            arrivalPending = false;
            if (BuildGraph())
                runIfWanted();
            else
                TearDown();
        }
    }
    else if (streamWanted)
    {
        cap::GraphEvent e;
        while (graph != 0 && cap::NextEvent(graph, e))
        {
            const bool lost = e.code == cap::kEventDeviceLost && e.param2 == 0 &&
                              cap::FilterId(e.param1) == captureFilter && captureFilter != 0;
            cap::FreeEventParams(e);
            if (lost)
            {
                // This releases the graph the events came from, so the loop must end here.
                TearDown();
                deviceLost = 1;
                break;
            }
        }
    }
    else if (removalPending)
    {
        // Graph events are read only while a stream is wanted, so an idle camera relies on the
        // removal message and rebuilds in full, perhaps on another device. During a stream the
        // flag stays set until a later idle pass.
        removalPending = false;
        ReleaseCaptureFilter();
        TearDown();
        if (!BuildGraph())
            deviceLost = 1;
    }
}

// --- The peripherals member -------------------------------------------------------------------

void WebcamCapture::Construct()
{
    camera.ResetFields();
    state = 1;
    frame = {};
    streamRequested = false;
    frameArrived = false;
    cap::BeginThreadUse();
}

// Returns true even when no camera can be opened: deviceLost then stays 1 and a later arrival
// builds the graph. wantedPath is filled before BuildGraph because SelectDevice reads it.
bool WebcamCapture::Start(MemoryHeap* h, const char16_t* devicePath)
{
    heap = h;
    camera.heap = h;
    camera.ResetFields();
    camera.wantedPath[0] = u'\0';
    if (devicePath != nullptr)
    {
        uint32_t n = 0;
        for (; devicePath[n] != u'\0' && n + 1 < BackgroundCamera::kNameCapacity; ++n)
            camera.wantedPath[n] = devicePath[n];
        camera.wantedPath[n] = u'\0';
    }
    camera.BuildGraph();
    if (!m_hookAdded)
        m_hookAdded = PlatformWindow::AddMessageHook(DeviceChangeHook, &camera);
    cap::SetNotificationWindow(PlatformWindow::GetWindowHandle());
    if (runThread && !m_threadStarted)
    {
        ThreadParameters parameters;
        ThreadParametersInit(parameters);
        parameters.priority = kThreadPriority;
        parameters.processor = 0;
        parameters.name = kThreadName;
        m_threadStarted = ThreadStart(m_thread, ThreadMain, this, &parameters, nullptr) != 0;
    }
    return true;
}

uint32_t WebcamCapture::ThreadMain(void* context)
{
    auto* self = static_cast<WebcamCapture*>(context);
    cap::BeginThreadUse();
    while (self->camera.stopRequested.load() != 1)
    {
        self->camera.ThreadPass();
        ThreadSleep(kPassMilliseconds);
    }
    cap::EndThreadUse();
    return 0;
}

// Copies the camera's status for main-thread readers. When no frame can be read, the previous
// description stays in place.
void WebcamCapture::FrameStep()
{
    state = camera.deviceLost;
    if (state == 0 && streamRequested)
    {
        WebcamFrame latest;
        if (camera.GetLatestFrame(latest))
            frame = latest;
    }
    frameArrived = camera.frameArrived;
}

void WebcamCapture::StartStream()
{
    streamRequested = true;
    camera.streamWanted = true;
}

void WebcamCapture::PauseStream()
{
    streamRequested = false;
    camera.streamWanted = false;
    camera.stopPending = true;
}

void WebcamCapture::Restart()
{
    // Held across the release and the rebuild, so ThreadPass cannot act on a half-replaced graph.
    // The frame lock is taken inside it, the same order as in ThreadPass.
    AutoMutex hold(camera.graphLock);
    {
        AutoMutex frames(camera.lock);
        camera.frameCounter = -1;
    }
    camera.ReleaseCaptureFilter();
    camera.TearDown();
    camera.BuildGraph();
}

WebcamCapture::~WebcamCapture()
{
    StopThread();
    if (m_hookAdded)
        PlatformWindow::RemoveMessageHook(DeviceChangeHook, &camera);
}

// Waits for the thread's last pass, so the caller must not hold graphLock, which that pass may
// need. A second call finds m_threadStarted false and does not wait.
void WebcamCapture::StopThread()
{
    camera.stopRequested.exchange(1u);
    if (m_threadStarted)
    {
        ThreadWaitForEnd(m_thread);
        ThreadRelease(m_thread);
        m_threadStarted = false;
    }
}

// Order matters: the thread ends before the graph is torn down, the graph goes before the renderer
// it uses, and the renderer and buffers are freed while the heap is still set. ResetFields must
// follow StopThread because it clears stopRequested, which would let a running thread carry on.
bool WebcamCapture::Shutdown()
{
    if (camera.graph != 0)
        cap::StopWhenReady(camera.graph);
    StopThread();
    if (m_hookAdded)
    {
        PlatformWindow::RemoveMessageHook(DeviceChangeHook, &camera);
        m_hookAdded = false;
    }
    camera.TearDown();
    camera.ReleaseCaptureFilter();
    if (camera.renderer != nullptr && camera.heap != nullptr)
    {
        camera.renderer->~TextureRenderer();
        camera.heap->Free(camera.renderer);
    }
    camera.renderer = nullptr;
    camera.FreeBuffers();
    camera.heap = nullptr;
    heap = nullptr;
    camera.ResetFields();
    state = 1;
    return true;
}

// Expects Shutdown to have run, since ResetFields forgets handles without releasing them.
// EndThreadUse matches the BeginThreadUse in Construct.
void WebcamCapture::Release()
{
    camera.ResetFields();
    state = 1;
    streamRequested = false;
    frameArrived = false;
    frame = {};
    cap::EndThreadUse();
}

// Unusable devices are skipped, so positions in the list can differ from device indexes: if only 0
// and 2 are usable, they fill out[0] and out[1]. A filter is bound just to test its device and
// released at once.
uint32_t EnumerateWebcams(WebcamDeviceInfo* out, uint32_t capacity)
{
    if (out == nullptr || !cap::CanCreateEnumerators())
        return 0;
    uint32_t found = 0;
    const uint32_t count = cap::GetDeviceCount();
    for (uint32_t i = 0; i < count && found < capacity; ++i)
    {
        cap::DeviceDescription d;
        const cap::FilterId filter = BindUsableDevice(i, d);
        if (filter == 0)
            continue;
        cap::ReleaseFilter(filter);
        CopyText(out[found].name, WebcamDeviceInfo::kTextCapacity, d.friendlyName);
        CopyText(out[found].path, WebcamDeviceInfo::kTextCapacity, d.path);
        ++found;
    }
    return found;
}
