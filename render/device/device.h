#pragma once
#include <cstdint>

#include "core/memory/allocator.h"
#include "platform/software_graphics.h"
#include "platform/window_system.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/vertex_descriptor.h"

// The program's one graphics device and everything whose lifetime follows it: presentation
// settings, the primary colour and depth targets, the dynamic vertex buffers, the scratch
// block, the scene begin and end with the frame-latency limit, the reset after a lost device and
// the teardown. Render thread only.

// Presentation settings; in-process, so the window handle is a full pointer.
struct PresentSettings
{
    uint32_t adapter;
    uint32_t deviceType;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t windowWidth;
    uint32_t windowHeight;
    uint32_t displayFormat;
    uint32_t frameLatency;
    uint32_t queryRingSize;
    uint32_t handlerCapacity;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
    uint32_t swapEffect;
    uint32_t depthFormat;
    uint32_t presentFlags;
    uint32_t refresh;
    uint32_t interval;
    platform::WindowHandle window;
    uint8_t autoDepthStencil;
    uint8_t srgbBackBuffer;
    uint8_t reserved0;
    uint32_t autoDepthFormat;
    uint8_t softwareVertexProcessing;
    uint8_t mixedVertexProcessing;
    uint8_t multithreaded;
    uint32_t extraFlags;
    uint8_t reserved1[1];
    uint8_t fullScreen;
    uint8_t reserved2;
    uint32_t dynamicBufferCount;
    uint32_t dynamicBufferSize;
};

// Fills every default; presets 1 to 5 choose the size (with refresh 60), others leave it.
void InitPresentSettings(PresentSettings* settings, uint32_t preset);

enum DeviceLayerStateValue : uint32_t
{
    kDeviceStateNone = 0,
    kDeviceStateCreated = 1, // the adapter object exists
    kDeviceStateDevice = 2,
};

using DeviceHandlerFunction = void (*)(void* context);
struct DeviceHandler
{
    DeviceHandlerFunction function;
    void* context;
};

constexpr uint32_t kDeviceScratchBytes = 4096;
constexpr uint32_t kDefaultDynamicBufferCount = 4;
constexpr uint32_t kDefaultDynamicBufferSize = 0x80000;

// How long a reset waits for a lost device before it gives up (the polls of one reset, each
// after a pause that pumps the window's messages), and how often it tries Reset.
struct DeviceResetPolicy
{
    uint32_t pollIntervalMs = 10;
    uint32_t maxPolls = 500;
    uint32_t maxAttempts = 20;
};
DeviceResetPolicy& GetDeviceResetPolicy();

bool InitDeviceLayer();
bool CreateDevice(const PresentSettings* settings);
// The reset sequence with the current present parameters. False when the device stayed lost
// or Reset kept failing past the bounds above; the device objects are then released and the
// caller may try again later.
bool ResetDevice();
bool ResetDeviceWithSettings(const PresentSettings* settings);
bool BeginScene();
void EndScene();
void DestroyDevice();
void ShutdownDevice();
void SetDeviceAllocator(CoreAllocator* allocator);
CoreAllocator* GetDeviceAllocator();
void BuildPresentParameters(platform::GraphicsPresentParameters* out, const PresentSettings* settings);

// Handlers called around a reset: lost handlers last to first before it, reset handlers first
// to last after it. False when the list is full (or the device has none).
bool AddDeviceLostHandler(DeviceHandlerFunction function, void* context);
bool AddDeviceResetHandler(DeviceHandlerFunction function, void* context);
void SetExtraDeviceLostHandler(DeviceHandlerFunction function, void* context);
void SetExtraDeviceResetHandler(DeviceHandlerFunction function, void* context);

// The device layer's globals.
struct DeviceGlobals
{
    platform::GraphicsSystem* system = nullptr;
    platform::GraphicsDevice* device = nullptr;
    uint32_t state = kDeviceStateNone;
    PresentSettings active{};
    platform::GraphicsPresentParameters presentParameters{};
    RenderTarget* backBuffer = nullptr;
    RenderTarget* depthBuffer = nullptr;
    SurfaceSet* defaultSurfaceSet = nullptr;
    uint32_t frameCounter = 0;
    uint64_t creationTime = 0;
    uint8_t* deviceScratch = nullptr;
    VertexBuffer** dynamicBuffers = nullptr;
    uint32_t dynamicBufferCount = 0;
    // Cursor words of the graphics module's per-frame geometry writer, kept with the array.
    uint32_t dynamicCursors[3] = {};
    platform::GraphicsQuery* newestFrameQuery = nullptr;
    platform::GraphicsQuery* previousFrameQuery = nullptr;
    platform::GraphicsQuery** queryRing = nullptr;
    uint32_t queryRingCapacity = 0;
    uint32_t queryRingCursors[3] = {};
    uint8_t eventQueriesSupported = 0;
    DeviceHandler* lostHandlers = nullptr;
    DeviceHandler* resetHandlers = nullptr;
    uint32_t lostHandlerCount = 0;
    uint32_t resetHandlerCount = 0;
    uint32_t handlerCapacity = 0;
    DeviceHandler extraLostHandler{};
    DeviceHandler extraResetHandler{};
    platform::GraphicsSurface* captureSurface = nullptr;
    CoreAllocator* allocator = nullptr;
    // The layout of the screen passes' 20-byte vertices, made with the device.
    VertexDescriptor* screenVertexDescriptor = nullptr;
};
DeviceGlobals& GetDeviceGlobals();

// The device, or null while there is none.
platform::GraphicsDevice* GetGraphicsDevice();
// The 4 KiB scratch block the shader-constant uploads read from (null before InitDeviceLayer).
void* GetDeviceScratch();
// Dynamic vertex buffer i, or null.
VertexBuffer* GetDynamicVertexBuffer(uint32_t index);
// The screen vertex layout (x, y as floats at 0, colour bytes red, green, blue, alpha at 8, u, v
// as floats at 12; 20 bytes a vertex), or null while there is no device or it refused the layout.
const VertexDescriptor* GetScreenVertexDescriptor();
// The device's answer, or "lost" while there is no device.
int32_t TestDeviceCooperativeLevel();
