/*
 * Draws replicated meshes in part and gathers instances from sorted lists. DrawReplicated shortens
 * a mesh holding several copies to the number wanted. InstanceBatcher owns a unit box mesh and
 * works chunk by chunk: BeginGather binds state, GatherList tests each primitive's box against the
 * reference point and uploads accepted transforms, and EndGather returns to idle.
 * DrawInstancedList runs that cycle before drawing the same chunk, and repeats until the processor
 * reports the end of the list.
 */
#include "render/packets/instancing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/packets/clip_culling.h"
#include "render/packets/draw_packets.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
struct IndexRule
{
    uint32_t multiplier;
    uint32_t add;
};
// Index count = primitive count x m + a, per primitive type.
constexpr IndexRule kIndexRules[7] = {{1, 0}, {1, 0}, {2, 0}, {1, 1}, {3, 0}, {1, 2}, {1, 2}};

constexpr float kBoxCorner = 1.001f;
constexpr uint32_t kSlotColours[InstanceProgramSet::kSlots] = {
    0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu, 0xFF808080u};
} // namespace

uint32_t IndexCountFor(uint32_t primitiveType, uint32_t primitiveCount)
{
    // A type of 7 or more falls back to rule 0, which returns the count unchanged. Two primitives
    // of type 4 need 2 x 3 + 0 = 6 indices, and two of type 5 need 2 x 1 + 2 = 4.
    const IndexRule rule = kIndexRules[primitiveType < 7 ? primitiveType : 0];
    return primitiveCount * rule.multiplier + rule.add;
}

int32_t DrawReplicated(RenderPrimitive* primitive, uint32_t instanceCount, uint32_t copyCount)
{
    const uint32_t saved = primitive->primitiveCount;
    const IndexRule rule = kIndexRules[primitive->primitiveType < 7 ? primitive->primitiveType : 0];
    // With no copies, or with at least as many instances as copies, the whole mesh is drawn. That
    // is what holds n to c.
    if (copyCount != 0 && instanceCount < copyCount)
    {
        // Works in indices, then turns the share back into primitives. Type 4 with 24 primitives
        // in 4 copies and 3 instances: total 72, share 73 x 3 / 4 = 54, so 18 primitives. Where
        // copies of k indices are parted by one index, total + 1 is c(k + 1) and divides evenly.
        // The 64-bit product avoids wrapping at 32 bits.
        const uint64_t total = uint64_t(saved) * rule.multiplier + rule.add;
        const uint64_t share = (total + 1) * instanceCount / copyCount;
        // A share no larger than the rule's add holds no whole primitive; the test also keeps the
        // unsigned subtraction from wrapping.
        primitive->primitiveCount = share > rule.add ? uint32_t((share - rule.add) / rule.multiplier) : 0;
    }
    const int32_t result =
        DrawIndexedRange(primitive->primitiveType, primitive->baseVertex, primitive->minVertexIndex,
                         primitive->vertexCount, primitive->startIndex, primitive->primitiveCount);
    primitive->primitiveCount = saved;
    return result;
}

bool InstanceBatcher::Create(IAllocator* allocator)
{
    // State is reset before the allocator is checked, so the batcher is idle with default flags
    // even when Create returns false.
    gathered = accepted = 0;
    mode = kIdle;
    referenceX = referenceY = 0.0f;
    alternativeSetUp = 0;
    alternativeNeedsNoProgramSet = 1;
    drawingAllowed = 1;
    std::memcpy(slotColours, kSlotColours, sizeof slotColours);
    if (allocator == nullptr)
        return false;
    VertexElement elements[kMaxVertexElements] = {};
    for (VertexElement& e : elements)
        e.type = kDeclTypeUnused;
    elements[0] = VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0}; // float3 position
    void* descriptorMemory = allocator->Allocate(32, "InstanceBatcher layout", 0, 16, 0);
    auto* vb = static_cast<VertexBuffer*>(
        allocator->Allocate(sizeof(VertexBuffer), "InstanceBatcher vertices", 0, 16, 0));
    auto* ib = static_cast<IndexBuffer*>(
        allocator->Allocate(sizeof(IndexBuffer), "InstanceBatcher indices", 0, 16, 0));
    descriptor = descriptorMemory != nullptr ? VertexDescriptor::Create(descriptorMemory, elements) : nullptr;
    bool ok = descriptor != nullptr && vb != nullptr && ib != nullptr;
    if (ok)
    {
        float corners[8][3];
        for (uint32_t i = 0; i < 8; ++i)
        {
            // Bits 0, 1 and 2 of the corner number pick the sign of x, y and z: corner 5 is (+, -,
            // +). kFaces depends on this numbering.
            corners[i][0] = (i & 1) ? kBoxCorner : -kBoxCorner;
            corners[i][1] = (i & 2) ? kBoxCorner : -kBoxCorner;
            corners[i][2] = (i & 4) ? kBoxCorner : -kBoxCorner;
        }
        static constexpr uint16_t kFaces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        VertexBuffer::Create(vb, VertexBufferDescription{0, sizeof corners});
        void* p = nullptr;
        ok = vb->buffer && vb->buffer->Lock(0, 0, &p, 0) == platform::kGraphicsOk;
        if (ok)
        {
            std::memcpy(p, corners, sizeof corners);
            vb->buffer->Unlock();
            // Reached only once the corners are uploaded. The description's 36 indices of 16 bits
            // must match kFaces in size and type.
            ok = IndexBuffer::Create(ib, IndexBufferDescription{0, 16, 36}) != nullptr &&
                 ib->buffer->Lock(0, 0, &p, 0) == platform::kGraphicsOk;
            if (ok)
            {
                std::memcpy(p, kFaces, sizeof kFaces);
                ib->buffer->Unlock();
            }
        }
    }
    vertexBuffer = vb;
    indexBuffer = ib;
    if (!ok)
    {
        // Release frees the layout memory through descriptor, so memory whose descriptor was not
        // built has to be freed here.
        if (descriptorMemory == nullptr)
            descriptor = nullptr;
        else if (descriptor == nullptr)
            allocator->Free(descriptorMemory, 32);
        Release(allocator);
        return false;
    }
    return true;
}

void InstanceBatcher::Release(IAllocator* allocator)
{
    if (allocator == nullptr)
        return;
    if (vertexBuffer != nullptr)
    {
        vertexBuffer->Release();
        allocator->Free(vertexBuffer, sizeof(VertexBuffer));
    }
    if (indexBuffer != nullptr)
    {
        indexBuffer->Release();
        allocator->Free(indexBuffer, sizeof(IndexBuffer));
    }
    if (descriptor != nullptr)
    {
        VertexDescriptor::Release(descriptor);
        // The same 32 bytes that Create asked for; this relies on the descriptor lying at the
        // start of that memory.
        allocator->Free(descriptor, 32);
    }
    // Cleared so that a second Release finds nothing to free.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    descriptor = nullptr;
}

// Has three outcomes. With alternativeSetUp and a callback, the callback does all the binding.
// With the flag but no callback, just the program set is bound, if there is one. Without the flag,
// texture stages are reset and the box mesh is bound after the program set, so the batcher's own
// descriptor is the one left in place.
void InstanceBatcher::BeginGather()
{
    gathered = accepted = 0;
    mode = kGathering;
    if (alternativeSetUp)
    {
        if (alternative != nullptr)
        {
            alternative(alternativeContext);
            return;
        }
    }
    else
        ResetTextureStages();
    if (programSet != nullptr)
    {
        SetVertexShaderCached(programSet->vertexProgram);
        SetPixelShaderCached(programSet->pixelProgram);
        SetVertexDescriptorCached(programSet->descriptor);
    }
    if (alternativeSetUp)
        return;
    SetVertexDescriptorCached(descriptor);
    SetStreamSourceDeferred(vertexBuffer, 0, 0);
    if (indexBuffer != nullptr)
        BindIndexBuffer(indexBuffer);
}

bool InstanceBatcher::AddInstance(const Matrix44& transform)
{
    const Vector4& c = transform.rows[3];
    float reach = 0.0f;
    for (int i = 0; i < 3; ++i)
        reach += std::fabs(transform.rows[i].x + transform.rows[i].y);
    // reach is how far the box extends from its centre along x + y, so this compares the box's
    // lowest x + y with the reference. With an identity transform reach is 2: at reference (0, 0)
    // a centre of (1.5, 0) passes, while (1, 1) only touches and is rejected. Writing the test
    // negated also rejects NaN.
    if (!((c.x - referenceX) + (c.y - referenceY) < reach))
        return false;
    // The upload of the four rows is optional: with no program set, a slot of 8 or more, or no
    // device, the transform still counts as accepted.
    if (programSet != nullptr && programSet->currentSlot < InstanceProgramSet::kSlots)
        if (platform::GraphicsDevice* device = GetGraphicsDevice())
            device->SetVertexShaderConstantF(programSet->slotRegisters[programSet->currentSlot],
                                             &transform.rows[0].x, 4);
    return true;
}

void InstanceBatcher::GatherEntry(const RenderPacketProcessor& processor, const uint8_t* packet)
{
    uint16_t result = kRejected;
    const auto* header = reinterpret_cast<const DrawPacketHeader*>(packet);
    const auto* primitive = reinterpret_cast<const RenderPrimitive*>(uintptr_t(header->record));
    const auto* body = reinterpret_cast<const uint32_t*>(uintptr_t(header->body));
    // Replicated meshes (copyCount not 0) and primitives below the processor's index minimum are
    // recorded as rejected.
    if (primitive != nullptr && primitive->copyCount == 0 &&
        IndexCountFor(primitive->primitiveType, primitive->primitiveCount) >=
            processor.instancingMinimumIndices)
    {
        // The first word of the packet body is taken as the address of the world matrix. If body
        // or matrix is absent, the decoded box is used as it is.
        const auto* world = body != nullptr ? reinterpret_cast<const Matrix44*>(uintptr_t(body[0])) : nullptr;
        Matrix44 box, transform;
        DecodeCompactBox(reinterpret_cast<const uint8_t*>(primitive->compactBox), box);
        if (world != nullptr)
            MultiplyMatrix(transform, box, *world);
        else
            transform = box;
        // Accepted entries are numbered from 0 in the order met. A chunk has at most 2,048
        // entries, so a number cannot equal kRejected.
        if (AddInstance(transform))
            result = uint16_t(accepted++);
    }
    // Past the array's end the result is dropped, though the entry is still counted.
    if (gathered < kChunkEntries)
        entryResults[gathered] = result;
    ++gathered;
}

int32_t InstanceBatcher::GatherList(const RenderPacketProcessor& processor, const RenderPacketBuffer& list,
                                    uint32_t first, uint32_t count)
{
    const uint32_t total = ListEntryCount(list);
    if (first >= total)
        return -1;
    // Added in 64 bits so that a large count cannot wrap. In a list of 5,000, first 2,048 ends at
    // 4,096, which is returned; first 4,096 is cut to 5,000 and gives -1.
    const uint32_t end = uint32_t(std::min<uint64_t>(total, uint64_t(first) + count));
    for (uint32_t i = first; i < end; ++i)
        if (const RenderPacketEntry* entry = ListEntry(list, i))
            if (entry->packet != 0)
                GatherEntry(processor, reinterpret_cast<const uint8_t*>(uintptr_t(entry->packet)));
    return end < total ? int32_t(end) : -1;
}

void InstanceBatcher::EndGather()
{
    mode = kIdle;
    // A program set lasts for one gather; the caller has to set it again for another.
    programSet = nullptr;
    ResetTextureStages();
}

void InstanceBatcher::BeginDraw()
{
    gathered = accepted = 0;
    // If drawing is not allowed the mode stays as it was, which is idle after EndGather.
    if (drawingAllowed)
        mode = kDrawing;
}

void InstanceBatcher::EndDraw()
{
    mode = kIdle;
    ResetTextureStages();
}

void DrawInstancedList(RenderPacketProcessor& processor, InstanceBatcher& batcher,
                       const RenderPacketBuffer& list)
{
    uint32_t first = 0;
    int32_t next;
    do
    {
        batcher.BeginGather();
        batcher.GatherList(processor, list, first, InstanceBatcher::kChunkEntries);
        batcher.EndGather();
        batcher.BeginDraw();
        // Uses the same first and count as the gather, so both cover one chunk. The result of
        // DrawList, not that of GatherList, moves the loop on, and an empty list still makes one
        // pass through the calls.
        next = processor.DrawList(list, first, InstanceBatcher::kChunkEntries);
        batcher.EndDraw();
        first = uint32_t(next);
    } while (next != -1);
}
