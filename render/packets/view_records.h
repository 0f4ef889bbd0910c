#pragma once
#include <cstddef>
#include <cstdint>

#include "render/packets/draw_packets.h"

// A view record's processor word holds either a render context (record 0, whose constant table
// is the context's own set) or the frame's packet processor (records 1 to 4, whose constant
// table is the processor's). The record's constant-table word tells which: it points into the
// object the processor word names. Null when the record holds the other kind.

inline RenderContext* ViewRenderContext(const RenderView& view)
{
    if (view.processor == nullptr)
        return nullptr;
    constexpr size_t kTable = offsetof(RenderContext, constants) + offsetof(ShaderConstantSet, values);
    return view.words[1] == uintptr_t(view.processor) + kTable ? static_cast<RenderContext*>(view.processor)
                                                               : nullptr;
}

inline RenderPacketProcessor* ViewPacketProcessor(const RenderView& view)
{
    if (view.processor == nullptr)
        return nullptr;
    constexpr size_t kTable = offsetof(RenderPacketProcessor, constants);
    return view.words[1] == uintptr_t(view.processor) + kTable
               ? static_cast<RenderPacketProcessor*>(view.processor)
               : nullptr;
}

// The two kinds must not be told apart by the same word.
static_assert(offsetof(RenderPacketProcessor, constants) !=
              offsetof(RenderContext, constants) + offsetof(ShaderConstantSet, values));
