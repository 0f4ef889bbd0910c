#include "graphics/frame_begin.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "core/threads/atomics.h"
#include "graphics/graphics_module.h"
#include "graphics/graphics_renderer.h"
#include "platform/virtual_memory.h"
#include "render/device/state_blocks.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/immediate_primitive_builder.h"

namespace
{
uint32_t LowAddress(const void* p)
{
    assert(uintptr_t(p) < platform::LowMemoryLimit);
    return uint32_t(uintptr_t(p));
}
} // namespace

void ApplyConstantDefaults(uint32_t* table, RenderCommandBuffer* commands)
{
    const ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    const uint8_t* zero = ShaderConstantRegistry::ZeroBlock();
    for (uint32_t id = 0; id < kShaderConstantIds; ++id)
    {
        if (registry.Name(id) == nullptr)
            continue;
        const uint8_t* data = registry.DefaultData(id);
        if (data == zero)
        {
            table[id] = LowAddress(zero);
            continue;
        }
        // Defaults live in the process heap; the tables hold 32-bit addresses, so each frame
        // takes a copy in its own memory.
        const uint32_t units = registry.ReservationUnits(id);
        uint8_t* copy = commands != nullptr && units != 0 ? commands->Reserve(units) : nullptr;
        if (copy != nullptr)
        {
            // A default shorter than the constant's room fills its start; the rest is zero.
            const size_t room = size_t(units) * 16;
            const size_t known = std::min<size_t>(room, registry.DefaultBytes(id));
            std::memcpy(copy, data, known);
            std::memset(copy + known, 0, room - known);
        }
        table[id] = copy != nullptr ? LowAddress(copy) : 0;
    }
}

void GraphicsRenderer::BeginFrame(uint8_t deviceFrame)
{
    GraphicsFrameState& f = frame;
    // 1, 2. View counters and staging lists (given the frame memory again whenever it changed).
    std::memset(f.viewCounters, 0, sizeof f.viewCounters);
    for (RenderPacketBuffer& list : f.stagingLists)
    {
        if (list.memory.base != frameMemory.base || list.memory.counter.Get() != frameMemory.counter.Get())
            list.Initialize(frameMemory);
        list.Clear();
    }
    // 3. The previous frame's jobs took from the counter with atomic adds.
    if (uint32_t* counter = frameMemory.counter.Get(); counter != nullptr)
        AtomicExchange(counter, 0u);
    // 4. The three list sets.
    if (objectLists.buffers != nullptr)
        objectLists.Reset();
    if (renderLists.buffers != nullptr)
        renderLists.Reset();
    if (directLists.buffers != nullptr)
        directLists.Reset();
    // 5. The frame's processor from the switches; the frame constants.
    RenderPacketProcessor& p = f.processor;
    p.scratch = nullptr;
    p.slotBase = 0;
    p.shadowsEnabled = switches.conversionShadowEnable;
    p.admitShadowOptional = switches.admitsShadowOptional;
    p.shadowDistance = switches.useShadowDistance != 0 ? switches.shadowDistance : 100000.0f;
    p.batcher = f.batcher;
    p.instancingMinimumIndices = switches.instancingMinimumIndexCount;
    FrameConstants::Reset(f.constants);
    // 6. Blob shadows; the global context and the main geometry write into the object lists.
    blobShadows.count = 0;
    RenderCommandBuffer* objectCommands = &objectLists.commands;
    RenderContext& global = f.globalContext;
    global.constants.commands = objectCommands;
    global.samplers.commands = objectCommands;
    mainGeometry.SetCommandBuffer(objectCommands);
    global.constants.Clear();
    global.lastList = nullptr;
    ApplyConstantDefaults(global.constants.values, objectCommands);
    // 7. View record 0.
    f.views[0].Initialize(&objectLists, &global, uintptr_t(&mainGeometry), uintptr_t(global.constants.values),
                          uintptr_t(global.samplers.values));
    // 8. Once more, with the sampler set cleared too.
    global.constants.commands = objectCommands;
    global.samplers.commands = objectCommands;
    global.constants.Clear();
    global.lastList = nullptr;
    ApplyConstantDefaults(global.constants.values, objectCommands);
    global.samplers.Clear();
    // 9. The direct lists' arrays. A slot whose array the frame memory cannot hold keeps none,
    // and its writers fall back to blocks, which the exhausted memory refuses: their packets
    // are dropped and reported once.
    if (directLists.buffers != nullptr)
        for (uint8_t slot : kDirectArrayOrder)
        {
            directLists.MarkUsed(slot);
            directLists.buffers[slot].ReserveArray(kDirectArrayEntries[slot]);
        }
    // 10. The inbox header: the view counters and two zero words.
    if (auto* inbox = static_cast<GraphicsInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::Graphics)))
    {
        inbox->viewCounters = f.viewCounters;
        inbox->headerWords[0] = inbox->headerWords[1] = 0;
    }
    // 11. The groundcover's builder makes its primitives in the direct lists' command memory.
    groundcover.BeginFrame();
    groundcover.Builder().SetCommandBuffer(&directLists.commands);
    groundcoverCollections = nullptr;
    // 12. The processor's tables write into the direct lists. The constants' upload caches held
    // addresses in the frame memory just given back: forgotten, so no draw compares a value
    // against memory the new frame reuses.
    GetShaderConstantRegistry().ResetUploadCache();
    RenderCommandBuffer* directCommands = &directLists.commands;
    p.ClearTables();
    ApplyConstantDefaults(p.constants, directCommands);
    // 13. View records 1 to 4 over the direct lists; records 2 and 3 draw through the dynamic
    // geometry pools once the core load has made them.
    for (uint32_t k = 0; k < 2; ++k)
        f.geometrySources[k] = geometryPools[k].Ready() ? &geometryPools[k].builder : nullptr;
    ImmediatePrimitiveBuilder* sources[4] = {&mainGeometry, f.geometrySources[0], f.geometrySources[1],
                                             f.geometrySources[2]};
    for (uint32_t v = 1; v < kFrameViews; ++v)
    {
        ImmediatePrimitiveBuilder* source = sources[v - 1] != nullptr ? sources[v - 1] : &mainGeometry;
        source->SetCommandBuffer(directCommands);
        f.views[v].Initialize(&directLists, &p, uintptr_t(source), uintptr_t(p.constants),
                              uintptr_t(p.samplers));
    }
    // 14. The device frame.
    if (deviceFrame != 0)
    {
        ResetStateBlocks(true);
        f.frameFlag = 1;
        f.deviceFrameOpen = 1;
    }
    ++f.framesBegun;
}

void GraphicsRenderer::EndFrame()
{
    // The end form of the same reset: the device frame begun above is ended, so its frame query
    // is issued for the frame latency wait of a later begin.
    if (frame.deviceFrameOpen == 0)
        return;
    ResetStateBlocks(false);
    frame.deviceFrameOpen = 0;
}

void GraphicsModule::BeginGraphicsFrame(uint8_t deviceFrame)
{
    currentObjectLists = nullptr;
    currentFrameConstants = nullptr;
    // A new pair for the effects' geometry each frame; view record 4 writes into the first ring.
    for (DynamicGeometryRing& ring : geometryRings)
        ring.Advance();
    renderer.frame.geometrySources[2] = geometryRings[0].IsCreated() ? &geometryRings[0].builder : nullptr;
    renderer.BeginFrame(deviceFrame);
    for (GraphicsParameterBlock& record : effectRecords)
        GraphicsParameterBlock::Reset(record);
    framePhase = 0;
}

void BeginGraphicsFrame(bool deviceUsable)
{
    ModuleCallLog::Record("Graphics", "BeginGraphicsFrame", deviceUsable);
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Graphics);
    if (handle != nullptr && handle->module != nullptr)
        static_cast<GraphicsModule*>(handle->module)->BeginGraphicsFrame(deviceUsable ? 1 : 0);
}
