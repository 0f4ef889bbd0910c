/*
 * Fills vertex layout, vertex buffer and index buffer records in memory the caller supplies, and
 * makes the device object behind each. The size query comes first, then Create on memory of that
 * size; Release drops the device object and leaves the memory to its owner. A layout is stored as
 * a 16-byte header followed by its used elements, packed together, and is then translated into the
 * device's own element list.
 */
#include "render/device/vertex_descriptor.h"

#include <algorithm>
#include <cstring>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_errors.h"
#include "render/device/device_state.h"

// Indexed by semantic; supplies the usage or usage index an element leaves at 255. Semantic 7
// gives usage 5, index 1. Row 0 holds 255 itself, so semantic 0 passes 255 on unless the element
// names a usage.
const SemanticUsage kSemanticTable[kSemanticCount] = {
    {255, 0}, {0, 0}, {0, 0}, {3, 0},  {10, 0}, {10, 1}, {5, 0}, {5, 1}, {5, 2}, {5, 3},
    {5, 4},   {5, 5}, {5, 6}, {5, 7},  {2, 0},  {1, 0},  {0, 1}, {3, 1}, {0, 0}, {0, 0},
    {0, 0},   {6, 0}, {7, 0}, {10, 2}, {11, 0}, {4, 0},  {2, 1}, {1, 1},
};

// Bytes one element of this type takes in a vertex. Unknown types and the unused mark, 17, give 0.
uint32_t DeclTypeSize(uint32_t type)
{
    static const uint8_t sizes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < 17 ? sizes[type] : 0;
}

// Not derivable from the size: types 0 and 6 both take four bytes but count one and two
// components.
uint32_t DeclTypeComponents(uint32_t type)
{
    static const uint8_t counts[17] = {1, 2, 3, 4, 1, 1, 2, 4, 1, 2, 4, 2, 4, 1, 1, 2, 4};
    return type < 17 ? counts[type] : 0;
}

// Reads all sixteen slots, as unused ones may lie between used ones. Three used elements need (3 +
// 1) * 16 = 64 bytes, the extra 16 being the header. Create must get the same input, since it
// writes that many elements unchecked.
void VertexDescriptor::GetResourceDescriptor(ko::core::MemoryRequirements* out, const VertexElement* input)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxVertexElements; ++i)
        count += input[i].type != kDeclTypeUnused ? 1 : 0;
    SetMainRequirement(out, (count + 1) * 16, 4);
}

VertexDescriptor* VertexDescriptor::Create(void* memory, const VertexElement* input)
{
    auto* d = static_cast<VertexDescriptor*>(memory);
    *d = {};
    d->one = 1;
    // Streams above 7 have no running size and semantics above 27 no table row or mask bit:
    // such a layout is refused rather than read out of bounds.
    for (uint32_t i = 0; i < kMaxVertexElements; ++i)
        if (input[i].type != kDeclTypeUnused &&
            (input[i].stream >= kVertexStreams || input[i].semantic >= kSemanticCount))
            return nullptr;
    // The end of the data placed so far in each stream; it drives automatic offsets and, at the
    // end, the strides.
    uint32_t running[kVertexStreams] = {};
    VertexElement* out = d->Elements();
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxVertexElements; ++i)
    {
        const VertexElement& e = input[i];
        if (e.type == kDeclTypeUnused)
            continue;
        VertexElement& o = out[count++];
        o = e;
        d->highestStream = std::max(d->highestStream, e.stream);
        d->semanticMask |= 1u << e.semantic;
        const uint32_t size = DeclTypeSize(e.type);
        uint32_t& run = running[e.stream];
        // An automatic element goes where its stream currently ends, so input order matters: 12
        // bytes at offset 0, then an automatic 8-byte element, gives offset 12 and a new end of
        // 20. An explicit offset only ever moves the end forward, so elements may be listed out of
        // order.
        if (e.offset >= 256)
        {
            o.offset = uint16_t(run & 0xFF);
            run += size;
        }
        else
        {
            run = std::max(run, uint32_t(e.offset) + size);
        }
    }
    d->elementCount = uint8_t(count);
    // Needs a second pass, because a stream's end is final only once all its elements are placed.
    // In the example above both elements get stride 20; a stride given in the input is kept.
    for (uint32_t i = 0; i < count; ++i)
        if (out[i].stride == 0)
            out[i].stride = uint8_t(running[out[i].stream] & 0xFF);
    return CreateDeclaration(d) ? d : nullptr;
}

bool VertexDescriptor::CreateDeclaration(VertexDescriptor* d)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return false;
    // One slot more than the maximum, for the terminator that ends the list.
    platform::GraphicsVertexElement list[kMaxVertexElements + 1];
    const uint32_t count = std::min<uint32_t>(d->elementCount, kMaxVertexElements);
    for (uint32_t i = 0; i < count; ++i)
    {
        const VertexElement& e = d->Elements()[i];
        // Usage and usage index fall back to the table separately, so an element can override one
        // and inherit the other.
        const SemanticUsage table =
            e.semantic < kSemanticCount ? kSemanticTable[e.semantic] : SemanticUsage{0, 0};
        list[i] = platform::GraphicsVertexElement{e.stream,
                                                  e.offset,
                                                  uint8_t(e.type),
                                                  e.method,
                                                  e.usage == 255 ? table.usage : e.usage,
                                                  e.usageIndex == 255 ? table.usageIndex : e.usageIndex};
    }
    list[count] = platform::GraphicsVertexElement{0xFF, 0, uint8_t(kDeclTypeUnused), 0, 0, 0};
    platform::GraphicsVertexDeclaration* declaration = nullptr;
    const bool ok = device->CreateVertexDeclaration(list, &declaration) == kDeviceOk;
    d->declaration = declaration;
    return ok;
}

// Accepts null, and clearing the pointer makes a second call do nothing. The elements stay
// readable.
void VertexDescriptor::Release(VertexDescriptor* d)
{
    if (d != nullptr && d->declaration)
        d->declaration->Release();
    if (d != nullptr)
        d->declaration = nullptr;
}

void VertexBuffer::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(VertexBuffer), 4);
}

namespace
{
uint32_t BufferUsage(uint32_t flags)
{
    uint32_t usage = (flags & kBufferDynamic) ? platform::kUsageDynamic : 0;
    if (!(flags & kBufferReadable))
        usage |= platform::kUsageWriteOnly;
    return usage;
}

// Tests the same flag as the usage, so dynamic usage is never paired with the managed pool.
uint32_t BufferPool(uint32_t flags)
{
    return (flags & kBufferDynamic) ? platform::kPoolDefault : platform::kPoolManaged;
}
} // namespace

VertexBuffer* VertexBuffer::Create(void* memory, const VertexBufferDescription& desc)
{
    auto* b = static_cast<VertexBuffer*>(memory);
    *b = {};
    b->flags = desc.flags;
    // Rounded up to a multiple of 32: 100 becomes 128, 256 stays. GetDescription reports the
    // rounded size.
    b->size = (desc.size + 31) & ~31u;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsBuffer* buffer = nullptr;
    if (device != nullptr)
        device->CreateVertexBuffer(b->size, BufferUsage(b->flags), 0, BufferPool(b->flags), &buffer);
    // Null if there is no device, so callers have to look at this field, not at the returned
    // pointer.
    b->buffer = buffer;
    return b;
}

VertexBufferDescription VertexBuffer::GetDescription() const
{
    return VertexBufferDescription{uint8_t(flags), size};
}

void VertexBuffer::Release()
{
    // Stream sources are cleared before the reference is dropped, even when this record has no
    // buffer.
    ClearStreamSources();
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

uint32_t IndexBufferSize(uint32_t count, uint32_t format)
{
    // Rounded up to 16 bytes: seven 16-bit indices take 14, so 16; seven 32-bit ones take 28, so
    // 32.
    return ((format == kFormatIndex16 ? 2 : 4) * count + 15) & ~15u;
}

void IndexBuffer::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(IndexBuffer), 4);
}

IndexBuffer* IndexBuffer::Create(void* memory, const IndexBufferDescription& desc)
{
    auto* b = static_cast<IndexBuffer*>(memory);
    *b = {};
    b->count = desc.count;
    // Any width other than 16 is treated as 32 bits.
    b->format = desc.bits == 16 ? kFormatIndex16 : kFormatIndex32;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    platform::GraphicsBuffer* buffer = nullptr;
    const int32_t result =
        device->CreateIndexBuffer(IndexBufferSize(b->count, b->format), BufferUsage(desc.flags), b->format,
                                  BufferPool(desc.flags), &buffer);
    b->buffer = buffer;
    return result == kDeviceOk ? b : nullptr;
}

// The creation flags are not kept in the record, so they come back as 0.
IndexBufferDescription IndexBuffer::GetDescription() const
{
    return IndexBufferDescription{0, format == kFormatIndex16 ? 16u : 32u, count};
}

bool IndexBuffer::Lock(uint32_t access, IndexLock* out, uint32_t offset, uint32_t size)
{
    if (!buffer)
    {
        LogDeviceFailure("IndexBuffer::Lock");
        return false;
    }
    if (size == 0)
        size = IndexBufferSize(count, format);
    // Bit 2 of the access decides the branch: without it, bit 1 asks for a read-only lock; with
    // it, bit 1 is ignored and 4 wins over 8. Access 3 adds nothing, 6 adds no-overwrite, 10 adds
    // discard.
    uint32_t flags = platform::kLockNoSysLock;
    if (!(access & 2))
    {
        if (access & 1)
            flags |= platform::kLockReadOnly;
    }
    else if (access & 4)
    {
        flags |= platform::kLockNoOverwrite;
    }
    else if (access & 8)
    {
        flags |= platform::kLockDiscard;
    }
    void* data = nullptr;
    const int32_t result = buffer->Lock(offset, size, &data, flags);
    out->data = data;
    // The range is filled in only when there is memory to describe; otherwise just the null
    // pointer is stored.
    if (data != nullptr)
    {
        out->format = format;
        out->offset = offset;
        out->size = size;
    }
    return result == kDeviceOk;
}

void IndexBuffer::Unlock()
{
    if (buffer)
        buffer->Unlock();
}

void IndexBuffer::Release()
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    // Unbinds whatever index buffer the device has set, before this one's reference goes.
    if (device != nullptr)
        device->SetIndices(nullptr);
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}
