/*
 * Owns the graphics device through its whole life, moving from no system, to a created system, to
 * a live device and back. InitDeviceLayer has to run before CreateDevice, because it makes the
 * system object and clears the shared globals that the other functions here read and write.
 * CreateDevice then builds the device along with its queries, handler lists, primary targets and
 * dynamic buffers, and DestroyDevice takes them down again. Between those two, BeginScene and
 * EndScene pace the frames with event queries. ResetDevice recovers a lost device by releasing
 * what cannot survive a reset, retrying the reset, then rebuilding and telling the registered
 * handlers.
 */
#include "render/device/device.h"

#include <cstring>

#include "core/memory/default_allocator.h"
#include "platform/clock.h"
#include "platform/window_frame.h"
#include "render/device/capabilities.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"

namespace
{
// InitDeviceLayer replaces this whole structure, so anything that must outlive a new
// initialisation is either saved around that assignment or kept outside it.
DeviceGlobals g;
// Kept outside g so that the clear in InitDeviceLayer does not forget the caller's choice.
CoreAllocator* g_installedAllocator = nullptr;
// The primary targets live in static data, so the 32-bit fields of the default surface set can
// hold them.
RenderTarget g_backBufferTarget;
RenderTarget g_depthTarget;
// Set once a reset has released the device objects, so a reset retried after a failure does
// not release them twice.
bool g_releasedForReset = false;

// Returns null when there is no allocator or the allocation fails, so callers test the result. The
// memory is not cleared here; callers that need zeros clear it themselves.
void* Allocate(uint32_t size, uint32_t alignment, const char* tag)
{
    // The allocator is fetched once and then kept, so that Free hands a block back to the one it
    // came from.
    if (g.allocator == nullptr)
        g.allocator = GetDeviceAllocator();
    if (g.allocator == nullptr)
        return nullptr;
    // Only the first of the four memory kinds is requested. The other three have size 0 and
    // alignment 1, and blocks[0] is the result.
    ko::core::MemoryRequirements requirements = {{{size, alignment}, {0, 1}, {0, 1}, {0, 1}}};
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    g.allocator->AllocateBlocks(&blocks, &requirements, tag);
    return blocks.blocks[0];
}

void Free(void* block)
{
    if (block != nullptr && g.allocator != nullptr)
        g.allocator->FreeBlocks(ko::core::MemoryBlocks{{block, nullptr, nullptr, nullptr}});
}

// Accepts null and nulls the caller's pointer afterwards, so a second call on the same variable
// does nothing.
template <class T> void ReleaseObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

bool DisplayFormatAllowed(uint32_t format)
{
    return format == kFormatX8R8G8B8 || format == kFormatA8R8G8B8 || format == kFormatA2R10G10B10;
}

bool BackBufferFormatAllowed(uint32_t format)
{
    switch (format)
    {
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8:
    case kFormatA2R10G10B10:
    case kFormatG16R16:
    case kFormatG16R16F:
    case kFormatR32F:
    case kFormatA16B16G16R16:
    case kFormatA16B16G16R16F:
    case kFormatG32R32F:
        return true;
    default:
        return false;
    }
}

// Fills the existing ring array and rewinds its cursors; it does not allocate the array.
// CreateDevice and ResetDevice both use it, since a reset releases the queries but keeps the
// array.
void CreateRingQueries()
{
    g.queryRingCursors[0] = g.queryRingCursors[1] = g.queryRingCursors[2] = 0;
    if (!g.eventQueriesSupported || g.queryRing == nullptr)
        return;
    for (uint32_t i = 0; i < g.queryRingCapacity; ++i)
        g.device->CreateQuery(platform::kQueryEvent, &g.queryRing[i]);
}

// Empties the slots and leaves the array allocated, so CreateRingQueries can refill it after a
// reset.
void ReleaseRingQueries()
{
    if (g.queryRing == nullptr)
        return;
    for (uint32_t i = 0; i < g.queryRingCapacity; ++i)
        ReleaseObject(g.queryRing[i]);
}

void CreateDynamicVertexBuffers()
{
    // Rounds up to a multiple of 32: 100 becomes 131 and then 128, while 128 becomes 159 and stays
    // 128.
    const uint32_t size = (g.active.dynamicBufferSize + 31) & ~31u;
    const uint32_t count = g.active.dynamicBufferCount;
    // The count stays 0 until the array is filled, so a failed array allocation leaves an empty
    // set and not a count without storage.
    g.dynamicBufferCount = 0;
    g.dynamicBuffers = count != 0 ? static_cast<VertexBuffer**>(Allocate(
                                        uint32_t(sizeof(VertexBuffer*)) * count, 16, "DynamicVertexBuffers"))
                                  : nullptr;
    if (g.dynamicBuffers == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* record = static_cast<VertexBuffer*>(Allocate(sizeof(VertexBuffer), 4, "DynamicVertexBuffer"));
        g.dynamicBuffers[i] = record;
        // A failed record leaves a null entry and the loop goes on, so users of the array must
        // expect gaps.
        if (record == nullptr)
            continue;
        *record = {};
        record->size = size;
        record->flags = kBufferDynamic;
        platform::GraphicsBuffer* buffer = nullptr;
        // Default-pool buffers do not survive a device reset, which is why ResetDevice releases
        // this set and builds it again.
        g.device->CreateVertexBuffer(size, platform::kUsageDynamic | platform::kUsageWriteOnly, 0,
                                     platform::kPoolDefault, &buffer);
        record->buffer = buffer;
    }
    g.dynamicBufferCount = count;
}

// Builds the layout in memory owned by this module. A failure leaves screenVertexDescriptor null
// and does not make CreateDevice fail.
void CreateScreenVertexDescriptor()
{
    // Position (two floats), colour bytes R, G, B, A (normalised), texture coordinate 0 (two floats).
    constexpr uint32_t kFloat2 = 1, kUByte4Normalised = 8;
    constexpr uint8_t kPosition = 1, kColour0 = 4, kTexcoord0 = 6;
    VertexElement elements[kMaxVertexElements];
    // Marks every element unused first, so only the three filled in below describe data.
    for (VertexElement& e : elements)
        e = VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
    // The offsets follow the packed vertex: position at 0 takes 8 bytes, colour at 8 takes 4,
    // texture coordinate at 12 takes 8, giving the stride of 20.
    elements[0] = VertexElement{0, 20, 0, kFloat2, 0, 255, 255, kPosition, 0};
    elements[1] = VertexElement{0, 20, 8, kUByte4Normalised, 0, 255, 255, kColour0, 0};
    elements[2] = VertexElement{0, 20, 12, kFloat2, 0, 255, 255, kTexcoord0, 0};
    ko::core::MemoryRequirements requirements;
    VertexDescriptor::GetResourceDescriptor(&requirements, elements);
    void* memory = Allocate(requirements.kinds[ko::core::MemoryKindMain].size, 16, "ScreenVertexDescriptor");
    if (memory == nullptr)
        return;
    g.screenVertexDescriptor = VertexDescriptor::Create(memory, elements);
    if (g.screenVertexDescriptor == nullptr)
        Free(memory);
}

void ReleaseScreenVertexDescriptor()
{
    if (g.screenVertexDescriptor == nullptr)
        return;
    // Release comes before Free because the descriptor lives inside the block being freed. Freeing
    // through this pointer relies on Create returning the start of the memory it was given.
    VertexDescriptor::Release(g.screenVertexDescriptor);
    Free(g.screenVertexDescriptor);
    g.screenVertexDescriptor = nullptr;
}

// Frees the records and the array as well as the buffers, so pointers from GetDynamicVertexBuffer
// are dead after a reset or a destroy.
void ReleaseDynamicVertexBuffers()
{
    if (g.dynamicBuffers != nullptr)
    {
        for (uint32_t i = 0; i < g.dynamicBufferCount; ++i)
        {
            VertexBuffer* record = g.dynamicBuffers[i];
            if (record == nullptr)
                continue;
            // Stream bindings are cleared before the buffer and its record go away.
            ClearStreamSources();
            if (record->buffer)
                record->buffer->Release();
            Free(record);
        }
        Free(g.dynamicBuffers);
    }
    g.dynamicBuffers = nullptr;
    g.dynamicBufferCount = 0;
    g.dynamicCursors[0] = g.dynamicCursors[1] = g.dynamicCursors[2] = 0;
}

// GetRenderTarget and GetDepthStencilSurface each add a reference, which the wrappers hold until
// ReleasePrimarySurfaces gives it back.
void WrapPrimarySurfaces()
{
    platform::GraphicsSurface* back = nullptr;
    g.device->GetRenderTarget(0, &back);
    g_backBufferTarget = RenderTarget{};
    g_backBufferTarget.surface = back;
    g_backBufferTarget.kind = kRenderTargetColour;
    g_backBufferTarget.flags = kRenderTargetSupplied | (g.active.srgbBackBuffer ? kRenderTargetSrgb : 0);
    g.backBuffer = &g_backBufferTarget;
    g_depthTarget = RenderTarget{};
    // Stays null when no automatic depth surface was requested; the other functions test for that.
    g.depthBuffer = nullptr;
    if (g.active.autoDepthStencil)
    {
        platform::GraphicsSurface* depth = nullptr;
        g.device->GetDepthStencilSurface(&depth);
        g_depthTarget.surface = depth;
        g_depthTarget.kind = kRenderTargetDepthStencil;
        g_depthTarget.flags = kRenderTargetSupplied;
        g.depthBuffer = &g_depthTarget;
    }
}

// Drops the surfaces but keeps g.backBuffer and g.depthBuffer pointing at their wrappers, so
// ResetDevice can put new surfaces into the same objects.
void ReleasePrimarySurfaces()
{
    if (g.backBuffer != nullptr && g.backBuffer->surface)
        g.backBuffer->surface->Release();
    if (g.backBuffer != nullptr)
        g.backBuffer->surface = nullptr;
    if (g.depthBuffer != nullptr && g.depthBuffer->surface)
        g.depthBuffer->surface->Release();
    if (g.depthBuffer != nullptr)
        g.depthBuffer->surface = nullptr;
}

uint32_t NumSimultaneousRenderTargets()
{
    return gDeviceInfo->caps.numSimultaneousRenderTargets;
}

void BindPrimaryTargets()
{
    platform::GraphicsDevice* d = g.device;
    d->SetRenderTarget(0, g.backBuffer->surface.Get());
    // Starts at 1 because target 0 has just been bound and the device does not accept null there.
    for (uint32_t i = 1; i < NumSimultaneousRenderTargets(); ++i)
        d->SetRenderTarget(i, nullptr);
    d->SetDepthStencilSurface(g.depthBuffer != nullptr ? g.depthBuffer->surface.Get() : nullptr);
    d->SetRenderState(kRsFogEnable, 0);
    d->SetRenderState(kRsZEnable, 1);
}

// Runs in reverse order of registration, with the extra handler last. CallResetHandlers mirrors
// this, so a later handler may depend on an earlier one in both directions.
void CallLostHandlers()
{
    // The test happens before the decrement is used: a count of 3 visits 2, 1, 0, and a count of 0
    // visits nothing.
    for (uint32_t i = g.lostHandlerCount; i-- > 0;)
        if (g.lostHandlers[i].function != nullptr)
            g.lostHandlers[i].function(g.lostHandlers[i].context);
    if (g.extraLostHandler.function != nullptr)
        g.extraLostHandler.function(g.extraLostHandler.context);
}

void CallResetHandlers()
{
    if (g.extraResetHandler.function != nullptr)
        g.extraResetHandler.function(g.extraResetHandler.context);
    for (uint32_t i = 0; i < g.resetHandlerCount; ++i)
        if (g.resetHandlers[i].function != nullptr)
            g.resetHandlers[i].function(g.resetHandlers[i].context);
}

// Keeps the window answering while the device is lost. A quit goes back on the queue for the
// main loop and ends the wait.
bool PumpMessages()
{
    platform::WindowMessage message;
    while (platform::TakeMessage(message))
    {
        if (message.message == platform::WM_QUIT)
        {
            // Taking the message removed it from the queue, so it is posted again with the same
            // exit code; otherwise the main loop would not see the quit.
            platform::PostQuit(int32_t(message.wParam));
            return false;
        }
        platform::DispatchWindowMessage(message);
    }
    return true;
}

// Fails when the list is absent, as it is before CreateDevice, or full: with a capacity of 50 the
// fiftieth entry fits and the next is refused. Duplicates are not filtered, so a handler added
// twice is called twice.
bool AddHandler(DeviceHandler* list, uint32_t& count, DeviceHandlerFunction function, void* context)
{
    if (list == nullptr || count >= g.handlerCapacity)
        return false;
    list[count++] = DeviceHandler{function, context};
    return true;
}
} // namespace

// One shared, mutable policy. ResetDevice reads it through a reference, so changes made beforehand
// apply to the next reset.
DeviceResetPolicy& GetDeviceResetPolicy()
{
    static DeviceResetPolicy policy;
    return policy;
}

DeviceGlobals& GetDeviceGlobals()
{
    return g;
}

platform::GraphicsDevice* GetGraphicsDevice()
{
    return g.device;
}

// Null before InitDeviceLayer or if its allocation failed. The block outlasts individual devices
// and is freed in ShutdownDevice.
void* GetDeviceScratch()
{
    return g.deviceScratch;
}

// Null for an index out of range and also for an entry whose record could not be allocated. Fetch
// it again after a reset rather than keeping it.
VertexBuffer* GetDynamicVertexBuffer(uint32_t index)
{
    return g.dynamicBuffers != nullptr && index < g.dynamicBufferCount ? g.dynamicBuffers[index] : nullptr;
}

const VertexDescriptor* GetScreenVertexDescriptor()
{
    return g.screenVertexDescriptor;
}

// With no device the answer is "lost", so callers need no separate null check.
int32_t TestDeviceCooperativeLevel()
{
    return g.device != nullptr ? g.device->TestCooperativeLevel() : kDeviceLost;
}

// Call this before InitDeviceLayer, which copies the choice into g; a later change is not picked
// up while that copy is set.
void SetDeviceAllocator(CoreAllocator* allocator)
{
    g_installedAllocator = allocator;
}

CoreAllocator* GetDeviceAllocator()
{
    return g_installedAllocator != nullptr ? g_installedAllocator : ko::core::GetDefaultAllocator();
}

// The structure must hold valid size, refresh and full-screen values on entry, because those are
// read before it is cleared.
void InitPresentSettings(PresentSettings* s, uint32_t preset)
{
    // Size, refresh and the full-screen byte are the preset's or the caller's, never defaults.
    const PresentSettings kept = *s;
    *s = {};
    s->width = kept.width;
    s->height = kept.height;
    s->windowWidth = kept.windowWidth;
    s->windowHeight = kept.windowHeight;
    s->refresh = kept.refresh;
    s->fullScreen = kept.fullScreen;
    s->adapter = 0;
    s->deviceType = 1;
    s->format = kFormatA8R8G8B8;
    s->displayFormat = kFormatX8R8G8B8;
    s->frameLatency = 2;
    s->queryRingSize = 128;
    s->handlerCapacity = 50;
    s->swapEffect = 1;
    s->depthFormat = kFormatD24S8;
    s->interval = 1;
    s->autoDepthStencil = 1;
    s->autoDepthFormat = kFormatD24S8;
    s->dynamicBufferCount = kDefaultDynamicBufferCount;
    s->dynamicBufferSize = kDefaultDynamicBufferSize;
    static const uint32_t sizes[][2] = {{1280, 1024}, {1024, 768}, {800, 600}, {640, 480}, {640, 480}};
    // Presets count from 1: preset 2 reads sizes[1] and gives 1024 by 768 at 60. Any value outside
    // 1 to 5, such as 0, leaves the caller's size and refresh alone.
    if (preset >= 1 && preset <= 5)
    {
        s->width = s->windowWidth = sizes[preset - 1][0];
        s->height = s->windowHeight = sizes[preset - 1][1];
        s->refresh = 60;
    }
}

void BuildPresentParameters(platform::GraphicsPresentParameters* pp, const PresentSettings* s)
{
    *pp = {};
    pp->backBufferWidth = s->width;
    pp->backBufferHeight = s->height;
    pp->backBufferFormat = s->format;
    pp->backBufferCount = 1;
    pp->multisampleType = s->multisampleType;
    pp->multisampleQuality = s->multisampleQuality;
    pp->swapEffect = s->swapEffect;
    pp->deviceWindow = s->window;
    // The full-screen byte is inverted here, and a windowed device must be given a refresh rate of
    // 0, which the later choice on the same byte ensures.
    pp->windowed = s->fullScreen ? 0 : 1;
    pp->enableAutoDepthStencil = g.active.autoDepthStencil;
    pp->autoDepthStencilFormat = s->autoDepthFormat;
    pp->flags = s->presentFlags;
    pp->fullScreenRefresh = s->fullScreen ? s->refresh : 0;
    pp->presentationInterval = s->interval;
    // A full-screen window loses its frame bits and becomes a popup. The frame is refreshed
    // afterwards because changed style bits alone do not redraw it.
    if (s->fullScreen && s->window != nullptr)
    {
        const uint32_t style = platform::GetWindowStyleBits(s->window);
        platform::SetWindowStyleBits(s->window, (style & ~platform::kStyleFrameMask) | platform::WS_POPUP);
        platform::RefreshWindowFrame(s->window);
    }
}

bool InitDeviceLayer()
{
    // Repeated initialisation unwinds in two steps: DestroyDevice drops the state to created,
    // which then makes the next test true and shuts the system down.
    if (g.state == kDeviceStateDevice)
        DestroyDevice();
    if (g.state == kDeviceStateCreated)
        ShutdownDevice();
    platform::GraphicsSystem* system = platform::CreateGraphicsSystem(platform::kSdkVersion);
    if (system == nullptr)
        return false;
    // Saved across the clear so that extra handlers set before initialisation, or under an earlier
    // device, stay registered.
    const DeviceHandler extraLost = g.extraLostHandler, extraReset = g.extraResetHandler;
    g = DeviceGlobals{};
    g.extraLostHandler = extraLost;
    g.extraResetHandler = extraReset;
    g.system = system;
    // Preset 4 gives 640 by 480 as the starting size; CreateDevice overwrites these settings with
    // the caller's.
    InitPresentSettings(&g.active, 4);
    g_releasedForReset = false;
    g.allocator = GetDeviceAllocator();
    // A failed scratch allocation is tolerated: the layer still counts as created and
    // GetDeviceScratch returns null.
    g.deviceScratch = static_cast<uint8_t*>(Allocate(kDeviceScratchBytes, 16, "DeviceScratch"));
    if (g.deviceScratch != nullptr)
        std::memset(g.deviceScratch, 0, kDeviceScratchBytes);
    g.state = kDeviceStateCreated;
    return true;
}

// Needs InitDeviceLayer first and no live device. Failures up to the device creation call return
// false with g.device still null, so the call can be repeated; later allocation failures leave
// null members and still return true.
bool CreateDevice(const PresentSettings* s)
{
    if (!DisplayFormatAllowed(s->displayFormat) || !BackBufferFormatAllowed(s->format))
        return false;
    if (g.system == nullptr || g.device != nullptr)
        return false;
    g.active = *s;
    BuildPresentParameters(&g.presentParameters, &g.active);

    platform::GraphicsCaps caps{};
    if (g.system->GetDeviceCaps(s->adapter, s->deviceType, &caps) != kDeviceOk)
        return false;
    uint32_t flags = s->extraFlags | (s->multithreaded ? platform::kCreateMultithreaded : 0);
    const bool hardwareTnl = (caps.devCaps & platform::kDevCapsHardwareTransformAndLight) != 0;
    // Mixed processing is considered first, then an explicit software request, then hardware.
    // Without hardware transform and lighting every path ends in software processing, and a pure
    // device is chosen only alongside hardware processing.
    if (s->mixedVertexProcessing)
        flags |=
            hardwareTnl ? platform::kCreateMixedVertexProcessing : platform::kCreateSoftwareVertexProcessing;
    else if (s->softwareVertexProcessing)
        flags |= platform::kCreateSoftwareVertexProcessing;
    else if (hardwareTnl)
        flags |= (caps.devCaps & platform::kDevCapsPureDevice)
                     ? platform::kCreateHardwareVertexProcessing | platform::kCreatePureDevice
                     : platform::kCreateHardwareVertexProcessing;
    else
        flags |= platform::kCreateSoftwareVertexProcessing;

    platform::GraphicsDevice* device = nullptr;
    if (g.system->CreateDevice(s->adapter, s->deviceType, s->window, flags, &g.presentParameters, &device) !=
            kDeviceOk ||
        device == nullptr)
        return false;
    g.device = device;
    // Comes before BindPrimaryTargets, which reads the render target count from gDeviceInfo.
    UpdateDeviceInfo(nullptr);

    g.newestFrameQuery = g.previousFrameQuery = nullptr;
    g.queryRingCapacity = s->queryRingSize;
    g.queryRingCursors[0] = g.queryRingCursors[1] = g.queryRingCursors[2] = 0;
    // Passing no output pointer asks whether event queries are supported without creating one.
    g.eventQueriesSupported =
        device->CreateQuery(platform::kQueryEvent, nullptr) != kDeviceNotAvailable ? 1 : 0;
    g.queryRing = nullptr;
    if (g.eventQueriesSupported && g.queryRingCapacity != 0)
    {
        g.queryRing = static_cast<platform::GraphicsQuery**>(
            Allocate(uint32_t(sizeof(platform::GraphicsQuery*)) * g.queryRingCapacity, alignof(void*),
                     "EventQueries"));
        if (g.queryRing != nullptr)
        {
            // Null slots are what ReleaseRingQueries skips, so the array is cleared before any
            // query is created.
            std::memset(g.queryRing, 0, sizeof(platform::GraphicsQuery*) * g.queryRingCapacity);
            CreateRingQueries();
        }
    }

    g.handlerCapacity = s->handlerCapacity;
    // Both lists start empty for each device, so handlers have to be added after CreateDevice
    // succeeds, and again for the next device.
    g.lostHandlerCount = g.resetHandlerCount = 0;
    g.lostHandlers = g.resetHandlers = nullptr;
    if (g.handlerCapacity != 0)
    {
        // One block serves both lists: with a capacity of 50 it holds 100 entries, lost handlers
        // from 0 and reset handlers from 50. DestroyDevice therefore frees only lostHandlers.
        const uint32_t bytes = uint32_t(sizeof(DeviceHandler)) * g.handlerCapacity * 2;
        auto* block = static_cast<DeviceHandler*>(Allocate(bytes, alignof(DeviceHandler), "DeviceHandlers"));
        if (block != nullptr)
        {
            std::memset(static_cast<void*>(block), 0, bytes);
            g.lostHandlers = block;
            g.resetHandlers = block + g.handlerCapacity;
        }
    }

    WrapPrimarySurfaces();
    BindPrimaryTargets();

    DeviceStreamState& streams = GetDeviceStreamState();
    streams.descriptorChanged = 0;
    streams.currentDescriptor = nullptr;
    g.creationTime = platform::CounterNs();

    g.defaultSurfaceSet = static_cast<SurfaceSet*>(Allocate(sizeof(SurfaceSet), 4, "DefaultSurfaceSet"));
    if (g.defaultSurfaceSet != nullptr)
    {
        *g.defaultSurfaceSet = SurfaceSet{};
        // The set points at the static wrappers, not at the surfaces, so it stays usable when a
        // reset swaps the surfaces inside them.
        g.defaultSurfaceSet->colour[0] = g.backBuffer;
        g.defaultSurfaceSet->depth = g.depthBuffer;
        g.defaultSurfaceSet->marker = 1;
    }

    CreateDynamicVertexBuffers();
    CreateScreenVertexDescriptor();
    g_releasedForReset = false;
    g.state = kDeviceStateDevice;
    return true;
}

// Returns false if a quit arrives, the device stays lost or every attempt fails. The caller may
// simply call again, as the release step is remembered.
bool ResetDevice()
{
    if (g.device == nullptr)
        return false;
    const DeviceResetPolicy& policy = GetDeviceResetPolicy();
    int32_t result = kDeviceInvalidCall;
    // Counted across all attempts, so maxPolls limits the waiting of the whole call and not of
    // each attempt.
    uint32_t polls = 0;
    for (uint32_t attempt = 0; attempt < policy.maxAttempts; ++attempt)
    {
        // Wait for the device to become resettable, answering the window meanwhile.
        int32_t level = g.device->TestCooperativeLevel();
        // Only the lost state waits. Any other level goes on to the reset, including a healthy
        // device whose settings are being changed.
        while (level == kDeviceLost && polls < policy.maxPolls)
        {
            ++polls;
            if (!PumpMessages())
                return false;
            platform::SleepMs(policy.pollIntervalMs);
            level = g.device->TestCooperativeLevel();
        }
        if (level == kDeviceLost)
            return false;
        if (!g_releasedForReset)
        {
            // Handlers run first, while the device's own objects still exist. The releases after
            // them are needed because Reset fails while default-pool resources are held.
            CallLostHandlers();
            ReleaseObject(g.newestFrameQuery);
            ReleaseObject(g.previousFrameQuery);
            ReleaseRingQueries();
            ReleaseDynamicVertexBuffers();
            ReleasePrimarySurfaces();
            g_releasedForReset = true;
        }
        result = g.device->Reset(&g.presentParameters);
        if (result == kDeviceOk)
            break;
        if (!PumpMessages())
            return false;
        platform::SleepMs(policy.pollIntervalMs);
    }
    // Also catches a policy with zero attempts, since result starts as an error code.
    if (result != kDeviceOk)
        return false;
    g_releasedForReset = false;

    platform::GraphicsSurface* back = nullptr;
    g.device->GetRenderTarget(0, &back);
    // Only the surface is replaced; the wrapper's kind and flags from WrapPrimarySurfaces still
    // apply.
    g.backBuffer->surface = back;
    if (g.active.autoDepthStencil && g.depthBuffer != nullptr)
    {
        platform::GraphicsSurface* depth = nullptr;
        g.device->GetDepthStencilSurface(&depth);
        g.depthBuffer->surface = depth;
    }
    CreateDynamicVertexBuffers();
    CreateRingQueries();
    // Runs last, so handlers find the primary surfaces, dynamic buffers and ring queries already
    // restored.
    CallResetHandlers();
    return true;
}

bool ResetDeviceWithSettings(const PresentSettings* settings)
{
    BuildPresentParameters(&g.presentParameters, settings);
    const bool ok = ResetDevice();
    g.creationTime = platform::CounterNs();
    // The caller learns whether the device came back; a reset that gave up leaves it to retry.
    return ok;
}

// Holds the processor back until an earlier frame has finished on the GPU. Call it in a pair with
// EndScene, which issues the queries waited on here.
bool BeginScene()
{
    if (g.device == nullptr)
        return false;
    const uint32_t latency = g.active.frameLatency;
    // After frame 10 ends, newest belongs to frame 10 and previous to frame 9. Latency 1 waits for
    // frame 10 before frame 11 starts, latency 2 waits only for frame 9, and other values do not
    // wait.
    platform::GraphicsQuery** slot = latency == 1   ? &g.newestFrameQuery
                                     : latency == 2 ? &g.previousFrameQuery
                                                    : nullptr;
    if (slot != nullptr && *slot != nullptr)
    {
        // Spins while the query is pending and flushes so that the GPU reaches it. An error result
        // also ends the loop, so a lost device does not hang here.
        while ((*slot)->GetData(nullptr, 0, platform::kGetDataFlush) == kDeviceFalse)
        {
        }
        ReleaseObject(*slot);
    }
    g.device->BeginScene();
    return true;
}

void EndScene()
{
    if (g.device == nullptr)
        return;
    g.device->EndScene();
    // Ages the queries by one frame. The oldest may already be null because BeginScene consumed
    // it.
    ReleaseObject(g.previousFrameQuery);
    g.previousFrameQuery = g.newestFrameQuery;
    g.newestFrameQuery = nullptr;
    // If no query can be created the slot stays null, and the BeginScene that would wait on it
    // goes ahead at once.
    if (g.device->CreateQuery(platform::kQueryEvent, &g.newestFrameQuery) != kDeviceOk)
        g.newestFrameQuery = nullptr;
    if (g.newestFrameQuery != nullptr)
        g.newestFrameQuery->Issue(platform::kIssueEnd);
    ++g.frameCounter;
}

// Does nothing without a device, and keeps the system object so that CreateDevice can be called
// again.
void DestroyDevice()
{
    platform::GraphicsDevice* d = g.device;
    if (d == nullptr)
        return;
    ReleaseDynamicVertexBuffers();
    ReleaseScreenVertexDescriptor();
    // Unbinds shaders, declaration, indices, streams and textures, so the device no longer holds
    // references to them when it is released.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetVertexDeclaration(nullptr);
    d->SetIndices(nullptr);
    for (uint32_t i = 0; i < kVertexStreams; ++i)
        d->SetStreamSource(i, nullptr, 0, 0);

    // The low word holds the shader version, so 0xFFFF0300 becomes 0x0300 and clears 16 stages.
    // Version 1.4 has 6, 1.1 to 1.3 have 4, and older hardware uses its reported texture limit.
    const uint32_t version = gDeviceInfo->caps.pixelShaderVersion & 0xFFFF;
    uint32_t stages = 0;
    if (version >= 0x0200)
        stages = 16;
    else if (version == 0x0104)
        stages = 6;
    else if (version >= 0x0101 && version <= 0x0103)
        stages = 4;
    else if (version < 0x0101)
        stages = gDeviceInfo->caps.maxSimultaneousTextures;
    // The second bound keeps a reported texture limit within the stages the device class has.
    for (uint32_t i = 0; i < stages && i < platform::GraphicsDevice::kStages; ++i)
        d->SetTexture(i, nullptr);

    ReleaseObject(g.captureSurface);
    ReleaseObject(g.newestFrameQuery);
    ReleaseObject(g.previousFrameQuery);
    if (g.queryRing != nullptr)
    {
        ReleaseRingQueries();
        Free(g.queryRing);
        g.queryRing = nullptr;
    }
    Free(g.lostHandlers);
    g.lostHandlers = g.resetHandlers = nullptr;
    g.lostHandlerCount = g.resetHandlerCount = 0;
    Free(g.defaultSurfaceSet);
    g.defaultSurfaceSet = nullptr;

    for (uint32_t i = 1; i < NumSimultaneousRenderTargets(); ++i)
        d->SetRenderTarget(i, nullptr);
    d->SetDepthStencilSurface(nullptr);
    // After a reset that failed part way, the surfaces have already been given back.
    if (!g_releasedForReset)
        ReleasePrimarySurfaces();
    g_backBufferTarget = RenderTarget{};
    g_depthTarget = RenderTarget{};
    g.backBuffer = g.depthBuffer = nullptr;

    d->Release();
    g.device = nullptr;
    g_releasedForReset = false;
    g.state = kDeviceStateCreated;
}

// Destroys a live device first, since it was made by the system object released below.
void ShutdownDevice()
{
    if (g.state == kDeviceStateDevice)
        DestroyDevice();
    ReleaseObject(g.system);
    g.state = kDeviceStateNone;
    Free(g.deviceScratch);
    g.deviceScratch = nullptr;
}

bool AddDeviceLostHandler(DeviceHandlerFunction function, void* context)
{
    return AddHandler(g.lostHandlers, g.lostHandlerCount, function, context);
}

bool AddDeviceResetHandler(DeviceHandlerFunction function, void* context)
{
    return AddHandler(g.resetHandlers, g.resetHandlerCount, function, context);
}

// A single slot outside the capacity-limited list: a new call replaces the old handler and a null
// function turns it off. It can be set before any device exists and survives DestroyDevice.
void SetExtraDeviceLostHandler(DeviceHandlerFunction function, void* context)
{
    g.extraLostHandler = DeviceHandler{function, context};
}

// Replaces the one extra reset handler, which CallResetHandlers runs ahead of the registered list.
void SetExtraDeviceResetHandler(DeviceHandlerFunction function, void* context)
{
    g.extraResetHandler = DeviceHandler{function, context};
}
