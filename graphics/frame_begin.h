#pragma once
#include <cstdint>

#include "graphics/frame_constants.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"

class ImmediatePrimitiveBuilder;
struct InstanceBatcher;

// What one view's collation counted; the graphics inbox's header points at the three of them.
struct GraphicsViewCounter
{
    uint32_t a;
    uint32_t b;
    uint8_t c;
    uint32_t d;
    uint8_t e;
};

constexpr uint32_t kStagingLists = 66;
constexpr uint32_t kFrameViews = 5;

// The direct list set's per-frame arrays: entries per slot, and the order they are reserved in.
constexpr uint32_t kDirectArrayEntries[23] = {72, 64,  2048, 2048, 2048, 1024, 1024, 128, 512, 512, 128, 1024,
                                              1,  128, 128,  128,  128,  128,  128,  128, 128, 1,   64};
constexpr uint8_t kDirectArrayOrder[23] = {0,  1,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                           15, 16, 17, 18, 19, 20, 21, 2,  3,  4,  22};

// The renderer's frame: what every frame begin empties and binds.
struct GraphicsFrameState
{
    GraphicsViewCounter viewCounters[3] = {};
    RenderPacketBuffer stagingLists[kStagingLists] = {};
    // The render thread's packet processor and the global render context of view record 0.
    RenderPacketProcessor processor;
    RenderContext globalContext{};
    RenderView views[kFrameViews] = {};
    // Geometry sources of view records 2 to 4 (the two dynamic geometry pools and a further
    // source); null until their owners set them, and then the records get the main source.
    ImmediatePrimitiveBuilder* geometrySources[3] = {};
    InstanceBatcher* batcher = nullptr;
    FrameConstants constants{};
    // Set once a device frame was begun.
    uint8_t frameFlag = 0;
    // Set from the frame begin that opened the device frame to the frame end that closes it.
    uint8_t deviceFrameOpen = 0;
    uint32_t framesBegun = 0;
};

// Points every registered constant of `table` at its default: the shared zero block, or a copy of
// the default in `commands` (null when the frame memory cannot hold it).
void ApplyConstantDefaults(uint32_t* table, RenderCommandBuffer* commands);
