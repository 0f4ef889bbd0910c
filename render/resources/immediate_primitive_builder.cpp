/*
 * Turns loose per-vertex arrays into packed vertices and 16-bit indexes in staging memory, then
 * copies them into shared frame buffers or into buffers the primitive owns. The staged path runs
 * Begin, then BeginVertices, the source setters and EmitVertices once per batch, then End or
 * EndPersistent. Batches of one primitive append to the same staging blocks, with usedBytes,
 * usedIndices and vertexBase marking how far they have got. Records for the frame path are
 * reserved in the command buffer, so both it and the geometry buffers must be set first.
 * BuildFromArrays, BuildPersistentFromArrays and AddBufferedPrimitive skip staging and fill in a
 * primitive directly.
 */
#include "render/resources/immediate_primitive_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/device/device.h"
#include "render/device/device_constants.h"

namespace
{

// Element types ConvertElement can write. The float types run from 0 to 3, so type + 1 is their
// component count.
enum DeclType : uint32_t
{
    kDeclFloat1 = 0,
    kDeclFloat4 = 3,
    kDeclColour = 4,
    kDeclUByte4 = 5,
    kDeclUByte4N = 8,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
};

// Copies `bytes` into the range at `offset` of a buffer under a no-overwrite lock.
bool CopyIntoBuffer(platform::GraphicsBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes,
                    uint32_t flags)
{
    if (buffer == nullptr)
        return false;
    void* p = nullptr;
    if (buffer->Lock(offset, bytes, &p, flags) != platform::kGraphicsOk || p == nullptr)
        return false;
    std::memcpy(p, data, bytes);
    buffer->Unlock();
    return true;
}

// Saturating: the four-lane and the one-lane conversion agree for values outside 0 ... 1.
uint8_t UnitToByte(float v)
{
    const float scaled = v * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, gives 0 along with zero
    // and negatives.
    if (!(scaled > 0.0f))
        return 0;
    // Clamped before the cast, because converting a float too large for int32_t is undefined.
    // Below this the fraction is dropped: 0.5 scales to 127.5 and gives 127.
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(int32_t(scaled));
}

// The index counts 4-byte floats. Copying through memcpy lets a source start at any byte address.
float ReadFloat(const uint8_t* p, uint32_t i)
{
    float v;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
}

// Writes one element of one vertex. It relies on EmitVertices having zeroed the vertex: components
// the source lacks, and pairs of type and source kind not handled here, are left untouched and so
// stay 0. A two-component float source on a four-float element copies 8 bytes and leaves the last
// two floats 0.
void ConvertElement(uint8_t* out, const VertexElement& element, const ImmediateSource& source)
{
    const uint32_t components = source.components;
    const uint8_t* in = source.pointer;
    switch (element.type)
    {
    case 0:
    case 1:
    case 2:
    case 3:
        // Never more words than the source has, so the last vertex reads nothing past it.
        std::memcpy(out, in, 4 * std::min<uint32_t>(element.type + 1, components));
        break;
    case kDeclColour:
    case kDeclUByte4:
    case kDeclUByte4N:
        // A colour source is already four packed bytes, so it is copied in its own byte order for
        // all three byte types.
        if (source.kind == kSourceColour)
            std::memcpy(out, in, 4);
        else
            for (uint32_t c = 0; c < std::min(components, 4u); ++c)
            {
                uint32_t word;
                std::memcpy(&word, in + 4 * c, 4);
                // Integers keep just their low byte, so 300 becomes 44, while floats are taken as
                // 0 to 1 and scaled.
                out[c] = source.kind == kSourceInteger ? uint8_t(word & 0xFF) : UnitToByte(ReadFloat(in, c));
            }
        break;
    case kDeclDec3N:
        // Packing needs float input; an integer or colour source leaves the element 0.
        if (source.kind == kSourceFloat)
        {
            float v[3] = {0, 0, 0};
            for (uint32_t c = 0; c < std::min(components, 3u); ++c)
                v[c] = ReadFloat(in, c);
            const uint32_t word = PackDec3N(v[0], v[1], v[2]);
            std::memcpy(out, &word, 4);
        }
        break;
    case kDeclFloat16x2:
    case kDeclFloat16x4:
        if (source.kind == kSourceFloat)
        {
            // The element type, not the source, sets the upper limit, so a four-component source
            // on a two-half element loses its last two.
            const uint32_t halves = element.type == kDeclFloat16x2 ? 2 : 4;
            for (uint32_t c = 0; c < std::min(components, halves); ++c)
            {
                const uint16_t h = FloatToHalfTruncated(ReadFloat(in, c));
                std::memcpy(out + 2 * c, &h, 2);
            }
        }
        break;
    default:
        break; // short, normalised-short and unsigned 10:10:10 types are not written
    }
}

// Returns raw memory, or null if refused. No constructor runs, so a record must go through its
// Create before its members are used.
template <class T> T* AllocateRecord(IAllocator* allocator, const char* tag, uint32_t alignment = 16)
{
    void* p = allocator->Allocate(uint32_t(sizeof(T)), tag, 0, alignment, 0);
    return static_cast<T*>(p);
}
} // namespace

// Moves the exponent from bias 127 to bias 15 and drops the low 13 mantissa bits. For 1.0 the
// exponent 127 becomes 15, giving 0x3C00.
uint16_t FloatToHalfTruncated(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const int32_t exponent = int32_t((bits >> 23) & 0xFF);
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity keeps an empty mantissa. NaN gets bit 0x200 set, since its payload might sit wholly
    // in the dropped bits and it would then turn into infinity.
    if (exponent == 0xFF)
        return uint16_t(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    const int32_t half = exponent - 127 + 15;
    // Too large for a half becomes infinity: 65536 has exponent 143, which maps to 31. 65535 maps
    // to 30 and truncates to 0x7BFF, which is 65504.
    if (half >= 31)
        return uint16_t(sign | 0x7C00u);
    if (half <= 0)
    {
        // Below the normal range: a subnormal half, still by truncation.
        if (half < -10)
            return sign;
        // A subnormal has no implied leading one, so that bit is made explicit and shifted down
        // with the rest. For 2^-15, half is 0 and 0x800000 >> 14 gives 0x200. Exponents under -10
        // have returned already, which also keeps the shift at 24 or less.
        const uint32_t full = mantissa | 0x800000u;
        return uint16_t(sign | (full >> (14 - half)));
    }
    return uint16_t(sign | uint32_t(half) << 10 | mantissa >> 13);
}

uint32_t PackDec3N(float x, float y, float z)
{
    // Masking keeps the low ten bits of a two's complement value: 1.0 gives 511 (0x1FF) and -1.0
    // gives -511 (0x201). Nothing is clamped, so callers must keep components within -1 to 1.
    auto pack = [](float v) { return uint32_t(int32_t(std::floor(v * 511.0f + 0.5f))) & 0x3FFu; };
    return pack(z) << 20 | pack(y) << 10 | pack(x);
}

// ---- builder ------------------------------------------------------------------------------------

void ImmediatePrimitiveBuilder::Initialize(uint32_t vertexCapacityBytes, uint32_t indexCapacityBytes,
                                           void* vertices, void* indices)
{
    // Memory passed in stays the caller's. The allocator overload sets this to true after calling
    // here, so that order matters.
    ownsStaging = false;
    stagingVertices = static_cast<uint8_t*>(vertices);
    stagingIndices = static_cast<uint16_t*>(indices);
    // A missing block counts as zero capacity, which makes BeginVertices refuse batches instead of
    // writing through null.
    vertexCapacity = vertices != nullptr ? vertexCapacityBytes : 0;
    // Held in 16-bit indexes, not bytes: 4096 bytes give 2048.
    indexCapacity = indices != nullptr ? indexCapacityBytes / 2 : 0;
    current = nullptr;
    Reset();
}

// Overwrites the staging pointers without freeing what they held, so a builder that already owns
// staging needs ReleaseStaging first.
bool ImmediatePrimitiveBuilder::Initialize(uint32_t vertexCapacityBytes, uint32_t indexCapacityBytes,
                                           IAllocator* allocator)
{
    void* vertices = allocator != nullptr
                         ? allocator->Allocate(vertexCapacityBytes, "ImmediateVertices", 0, 16, 0)
                         : nullptr;
    // No index space is asked for when the builder only makes primitives over buffered data.
    void* indices = allocator != nullptr && indexCapacityBytes != 0
                        ? allocator->Allocate(indexCapacityBytes, "ImmediateIndices", 0, 16, 0)
                        : nullptr;
    if (vertices == nullptr || (indices == nullptr && indexCapacityBytes != 0))
    {
        // One request may succeed while the other is refused, so whichever block was obtained goes
        // back before failing.
        if (vertices != nullptr)
            allocator->Free(vertices, vertexCapacityBytes);
        if (indices != nullptr)
            allocator->Free(indices, indexCapacityBytes);
        InitializeWithoutStaging();
        return false;
    }
    Initialize(vertexCapacityBytes, indexCapacityBytes, vertices, indices);
    ownsStaging = true;
    return true;
}

void ImmediatePrimitiveBuilder::InitializeWithoutStaging()
{
    Initialize(0, 0, nullptr, nullptr);
}

// Must be given the allocator that supplied the staging. The builder also loses its geometry and
// command buffers here, through Reset.
void ImmediatePrimitiveBuilder::ReleaseStaging(IAllocator* allocator)
{
    if (ownsStaging && allocator != nullptr)
    {
        allocator->Free(stagingVertices, vertexCapacity);
        if (stagingIndices != nullptr)
            allocator->Free(stagingIndices, indexCapacity * 2);
    }
    InitializeWithoutStaging();
}

// Also drops the geometry and command buffers, so SetGeometryBuffers and SetCommandBuffer must be
// called again before building. Staging memory and its capacities are kept.
void ImmediatePrimitiveBuilder::Reset()
{
    for (ImmediateSource& s : sources)
        s.pointer = nullptr;
    indexSource = nullptr;
    batchIndexCount = batchVertexCount = vertexBase = 0;
    usedBytes = usedIndices = 0;
    batchOpen = 0;
    geometry = nullptr;
    commands = nullptr;
    mode = kImmediateNone;
}

void ImmediatePrimitiveBuilder::SetSource(uint32_t slot, const void* pointer, uint32_t components,
                                          uint8_t kind, uint32_t naturalStride, uint32_t sourceStride)
{
    if (slot >= kSources)
        return;
    ImmediateSource& s = sources[slot];
    // Bytes from one vertex's value to the next. The public setters choose the natural stride used
    // when the caller passes 0.
    s.stride = sourceStride == 0 ? naturalStride : sourceStride;
    s.strideDiffers = s.stride != naturalStride ? 1 : 0;
    s.slot = slot;
    s.pointer = static_cast<const uint8_t*>(pointer);
    s.components = uint8_t(components);
    s.kind = kind;
}

void ImmediatePrimitiveBuilder::SetFloatSource(uint32_t slot, const void* pointer, uint32_t components,
                                               uint32_t sourceStride)
{
    // A count of 0 becomes 1 and anything above 4 becomes 4, before the tightly packed natural
    // stride is derived from it.
    components = std::clamp(components, 1u, 4u);
    SetSource(slot, pointer, components, kSourceFloat, 4 * components, sourceStride);
}

void ImmediatePrimitiveBuilder::SetIntegerSource(uint32_t slot, const void* pointer, uint32_t components,
                                                 uint32_t sourceStride)
{
    components = std::clamp(components, 1u, 4u);
    SetSource(slot, pointer, components, kSourceInteger, 4 * components, sourceStride);
}

void ImmediatePrimitiveBuilder::SetColourSource(uint32_t slot, const void* pointer, uint32_t sourceStride)
{
    SetSource(slot, pointer, 4, kSourceColour, 4, sourceStride);
}

void ImmediatePrimitiveBuilder::SetVector4Source(uint32_t slot, const void* pointer, uint32_t sourceStride)
{
    SetSource(slot, pointer, 4, kSourceFloat, 16, sourceStride);
}

// Three floats are read from each 16-byte vector when the stride is 0. Tightly packed 12-byte
// vectors need SetFloatSource with 3 components, or an explicit stride of 12.
void ImmediatePrimitiveBuilder::SetVector3Source(uint32_t slot, const void* pointer, uint32_t sourceStride)
{
    SetSource(slot, pointer, 3, kSourceFloat, 16, sourceStride);
}

void ImmediatePrimitiveBuilder::SetVector2Source(uint32_t slot, const void* pointer, uint32_t sourceStride)
{
    SetSource(slot, pointer, 2, kSourceFloat, 16, sourceStride);
}

// With stride 0 the values are read from bytes 0, 16, 32 and so on, not from consecutive floats.
void ImmediatePrimitiveBuilder::SetScalarSource(uint32_t slot, const void* pointer, uint32_t sourceStride)
{
    SetSource(slot, pointer, 1, kSourceFloat, 16, sourceStride);
}

// Takes space in the command buffer for one zeroed 80-byte record. Nothing here hands that space
// back, so a build that fails later still uses it up.
ImmediatePrimitive* ImmediatePrimitiveBuilder::ReservePrimitive(const Material* material,
                                                                uint32_t primitiveType, uint8_t flags)
{
    if (commands == nullptr || material == nullptr)
        return nullptr;
    uint8_t* at = commands->Reserve(kPrimitiveUnits);
    if (at == nullptr)
        return nullptr;
    auto* p = reinterpret_cast<ImmediatePrimitive*>(at);
    std::memset(static_cast<void*>(p), 0, sizeof(ImmediatePrimitive));
    p->primitive.material = const_cast<Material*>(material);
    p->primitive.primitiveType = primitiveType;
    p->primitive.streamCount = 1;
    p->primitive.flags = flags;
    return p;
}

bool ImmediatePrimitiveBuilder::Begin(const Material* material, uint32_t primitiveType, uint8_t primitiveMode)
{
    // Cleared before any check, so after a failed Begin the batch calls and End do nothing rather
    // than act on an earlier primitive.
    current = nullptr;
    mode = kImmediateNone;
    const Shader* shader = material != nullptr ? material->shader.Get() : nullptr;
    const VertexDescriptor* layout = shader != nullptr ? shader->immediateDescriptor.Get() : nullptr;
    // The layout comes from the material's shader and must have at least one element, as the
    // stride is read from the first. The mode test also rejects kImmediateNone.
    if (layout == nullptr || layout->elementCount == 0 || primitiveMode > kImmediateNonIndexed)
        return false;
    const uint8_t flags = primitiveMode == kImmediateNonIndexed
                              ? kPrimitiveFrameBuffers | kPrimitiveNonIndexed
                              : kPrimitiveFrameBuffers;
    current = ReservePrimitive(material, primitiveType, flags);
    if (current == nullptr)
        return false;
    mode = primitiveMode;
    descriptor = layout;
    stride = layout->Elements()[0].stride;
    // Staging starts again from the beginning, so a primitive must be finished with End or
    // EndPersistent before the next Begin.
    usedBytes = usedIndices = vertexBase = 0;
    indexSource = nullptr;
    batchIndexCount = batchVertexCount = 0;
    batchOpen = 0;
    return true;
}

// Opens a batch after checking that it fits; the space is taken later, in EmitVertices. It may be
// called repeatedly between Begin and End to append more batches.
bool ImmediatePrimitiveBuilder::BeginVertices(uint32_t vertexCount, uint32_t indexCount)
{
    // Without indexes the vertex count is measured against the index staging, so a builder with no
    // index block refuses non-empty batches in this mode too.
    const uint32_t count = mode == kImmediateNonIndexed ? vertexCount : indexCount;
    // Widened to 64 bits because the product can pass 32: 70000 vertices of 65536 bytes would wrap
    // to a small number and seem to fit. The tests below subtract what is used from the capacity
    // for the same reason.
    const uint64_t bytes = uint64_t(vertexCount) * stride;
    if (current == nullptr || stride == 0 || bytes > uint64_t(vertexCapacity) - usedBytes ||
        count > indexCapacity - usedIndices)
    {
        batchVertexCount = batchIndexCount = 0;
        return false;
    }
    // Sources last for one batch. They must be set after this call and before EmitVertices, or
    // they are lost.
    for (ImmediateSource& s : sources)
        s.pointer = nullptr;
    indexSource = nullptr;
    batchVertexCount = vertexCount;
    batchIndexCount = count;
    batchOpen = 1;
    return true;
}

void ImmediatePrimitiveBuilder::EmitVertices()
{
    if (!batchOpen || current == nullptr)
        return;
    const uint32_t v = batchVertexCount;
    if (mode == kImmediateIndexed)
    {
        uint16_t* out = stagingIndices + usedIndices;
        // Batch indexes are shifted to count from the primitive's first vertex: after a batch of 4
        // vertices, indexes 0, 1, 2 become 4, 5, 6. The result is 16 bits wide, so an indexed
        // primitive can address at most 65536 vertices. With no index source, each index is the
        // batch's first vertex.
        for (uint32_t i = 0; i < batchIndexCount; ++i)
            out[i] = uint16_t((indexSource != nullptr ? indexSource[i] : 0) + vertexBase);
        usedIndices += batchIndexCount;
        // Advanced only after the indexes are written, since they need the base of this batch and
        // not of the next.
        vertexBase += v;
    }
    uint8_t* start = stagingVertices + usedBytes;
    // Elements with no source, or skipped below, read as 0 instead of leftovers from an earlier
    // primitive.
    std::memset(start, 0, size_t(v) * stride);
    usedBytes += v * stride;
    for (uint32_t e = 0; e < descriptor->elementCount; ++e)
    {
        // The element's semantic number is also the source slot, which is how a setter's slot
        // finds its place in the vertex.
        const VertexElement& element = descriptor->Elements()[e];
        if (element.semantic >= kSources)
            continue;
        const ImmediateSource& source = sources[element.semantic];
        // An element that would reach past the vertex is not written.
        if (source.pointer == nullptr || source.slot != element.semantic ||
            uint32_t(element.offset) + DeclTypeSize(element.type) > stride)
            continue;
        // Walks a copy, so two elements with the same semantic both start at the source's first
        // vertex.
        ImmediateSource walk = source;
        uint8_t* out = start + element.offset;
        for (uint32_t i = 0; i < v; ++i)
        {
            ConvertElement(out, element, walk);
            out += stride;
            walk.pointer += walk.stride;
        }
    }
    // A second EmitVertices without a new BeginVertices then does nothing.
    batchOpen = 0;
}

// Copies the staged data into the frame buffers and completes the record reserved by Begin. The
// record lives in the command buffer, so the caller does not free it.
RenderPrimitive* ImmediatePrimitiveBuilder::End()
{
    ImmediatePrimitive* p = current;
    // Cleared up front, so whether this succeeds or fails, another primitive needs a new Begin.
    current = nullptr;
    if (p == nullptr || usedBytes == 0 || geometry == nullptr)
        return nullptr;
    GeometryBuffers* g = geometry;
    uint32_t start = 0, locked = 0;
    void* vertices = g->LockVertices(usedBytes, &locked, &start, stride);
    if (vertices == nullptr)
        return nullptr;
    std::memcpy(vertices, stagingVertices, usedBytes);
    g->UnlockVertices();
    uint32_t indexOffset = 0;
    if (mode == kImmediateIndexed && usedIndices > 0)
    {
        void* indices = g->LockIndexes(usedIndices, &indexOffset);
        // The vertices are already in the frame buffer at this point; they stay there unused
        // because no primitive is returned.
        if (indices == nullptr)
            return nullptr;
        std::memcpy(indices, stagingIndices, size_t(usedIndices) * 2);
        g->UnlockIndexes();
    }
    RenderPrimitive& r = p->primitive;
    const uint32_t vertexCount = usedBytes / stride;
    r.startIndex = indexOffset;
    r.primitiveCount = PrimitiveCountFor(r.primitiveType, usedIndices);
    if (mode == kImmediateNonIndexed)
    {
        r.flags |= kPrimitiveNonIndexed;
        // The lock reports a byte offset, while a draw counts in vertices: offset 2400 with stride
        // 24 is vertex 100. Staged indexes can stay relative to the primitive because this base is
        // added to them.
        r.baseVertex = int32_t(start / stride);
        // Non-indexed primitives carry their primitive count in startIndex, here and in the other
        // build methods. Code that reads the field must check kPrimitiveNonIndexed first.
        r.startIndex = PrimitiveCountFor(r.primitiveType, vertexCount);
    }
    else
    {
        r.baseVertex = int32_t(start / stride);
        r.vertexCount = vertexCount;
        r.minVertexIndex = 0;
    }
    p->vertexCount = vertexCount;
    p->vertexByteOffset = 0;
    // These buffers are shared by the frame's primitives, so a result of End must not go to
    // ReleasePersistentPrimitive, which would release them.
    r.indexBuffer = g->indexBuffer;
    r.streams[0] = g->vertexBuffer;
    return &r;
}

namespace
{
// A 64-byte primitive with a vertex buffer (and, indexed, an index buffer) of its own.
RenderPrimitive* MakePersistent(const Material* material, uint32_t primitiveType, const void* vertices,
                                uint32_t vertexBytes, uint32_t vertexCount, const uint16_t* indices,
                                uint32_t indexCount, bool nonIndexed, IAllocator* allocator)
{
    if (allocator == nullptr || material == nullptr || vertexBytes == 0 || (!nonIndexed && indexCount == 0))
        return nullptr;
    // The three allocations are made before any is checked, so a single cleanup block below can
    // return whichever succeeded.
    auto* p = static_cast<RenderPrimitive*>(allocator->Allocate(64, "ImmediatePrimitive", 0, 16, 0));
    auto* vb = AllocateRecord<VertexBuffer>(allocator, "ImmediatePrimitive vertices");
    auto* ib = nonIndexed ? nullptr : AllocateRecord<IndexBuffer>(allocator, "ImmediatePrimitive indices");
    const bool ok = p != nullptr && vb != nullptr && (nonIndexed || ib != nullptr);
    bool made = false;
    if (ok)
    {
        std::memset(static_cast<void*>(p), 0, 64);
        VertexBuffer::Create(vb, VertexBufferDescription{0, vertexBytes});
        made = vb->buffer && CopyIntoBuffer(vb->buffer.Get(), 0, vertices, vertexBytes, 0);
        if (made && !nonIndexed)
            made = IndexBuffer::Create(ib, IndexBufferDescription{0, 16, indexCount}) != nullptr &&
                   CopyIntoBuffer(ib->buffer.Get(), 0, indices, indexCount * 2, 0);
    }
    if (!made)
    {
        if (vb != nullptr)
        {
            // Release is called only if the vertex record went through Create; before that it is
            // raw memory that can just be freed.
            if (ok)
                vb->Release();
            allocator->Free(vb, sizeof(VertexBuffer));
        }
        if (ib != nullptr)
        {
            if (ok)
                ib->Release();
            allocator->Free(ib, sizeof(IndexBuffer));
        }
        if (p != nullptr)
            allocator->Free(p, 64);
        return nullptr;
    }
    p->primitiveType = primitiveType;
    p->material = const_cast<Material*>(material);
    p->streamCount = 1;
    p->streams[0] = vb;
    if (nonIndexed)
    {
        // The frame-buffer flag is left off because the buffers belong to this primitive. Its
        // baseVertex stays 0 from the clearing, as the data starts at the front of its buffer.
        p->flags = kPrimitiveNonIndexed;
        p->startIndex = PrimitiveCountFor(primitiveType, vertexCount);
    }
    else
    {
        p->indexBuffer = ib;
        p->vertexCount = vertexCount;
        p->primitiveCount = PrimitiveCountFor(primitiveType, indexCount);
    }
    return p;
}
} // namespace

// Needs no geometry buffers: the record Begin reserved supplies just the material and primitive
// type. The data is copied out, so staging can be reused at once, and the result is freed with
// ReleasePersistentPrimitive.
RenderPrimitive* ImmediatePrimitiveBuilder::EndPersistent(IAllocator* allocator)
{
    ImmediatePrimitive* p = current;
    current = nullptr;
    if (p == nullptr || usedBytes == 0)
        return nullptr;
    return MakePersistent(p->primitive.material.Get(), p->primitive.primitiveType, stagingVertices, usedBytes,
                          usedBytes / stride, stagingIndices, usedIndices, mode == kImmediateNonIndexed,
                          allocator);
}

// Needs the allocator that made the primitive, as the records are freed through it with the sizes
// they were allocated with.
void ReleasePersistentPrimitive(RenderPrimitive* p, IAllocator* allocator)
{
    if (p == nullptr || allocator == nullptr)
        return;
    // The buffer pointers live inside the primitive, so its own block is freed last.
    if (VertexBuffer* vb = p->streams[0].Get())
    {
        vb->Release();
        allocator->Free(vb, sizeof(VertexBuffer));
    }
    if (IndexBuffer* ib = p->indexBuffer.Get())
    {
        ib->Release();
        allocator->Free(ib, sizeof(IndexBuffer));
    }
    allocator->Free(p, 64);
}

RenderPrimitive* ImmediatePrimitiveBuilder::BuildFromArrays(const Material* material, uint32_t primitiveType,
                                                            uint32_t vertexCount, uint32_t indexCount,
                                                            uint32_t vertexStride, const void* vertexData,
                                                            const uint16_t* indexData)
{
    // Index data may be null only when the count is 0, which selects a non-indexed primitive.
    if (geometry == nullptr || vertexStride == 0 || vertexCount == 0 || vertexData == nullptr ||
        (indexCount != 0 && indexData == nullptr))
        return nullptr;
    const uint64_t bytes = uint64_t(vertexCount) * vertexStride;
    // Compares with the whole buffer, not the space left, and ensures the size fits the 32-bit
    // argument below. A lock can still fail when the frame is nearly full.
    if (bytes > geometry->vertexCapacity)
        return nullptr;
    const bool nonIndexed = indexCount == 0;
    // Reserved before the lock, so a full command buffer costs no vertex space.
    ImmediatePrimitive* p =
        ReservePrimitive(material, primitiveType,
                         nonIndexed ? kPrimitiveFrameBuffers | kPrimitiveNonIndexed : kPrimitiveFrameBuffers);
    if (p == nullptr)
        return nullptr;
    uint32_t aligned = 0, locked = 0;
    void* out = geometry->LockVertices(uint32_t(bytes), &locked, &aligned, vertexStride);
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, vertexData, size_t(bytes));
    geometry->UnlockVertices();
    uint32_t first = 0;
    if (!nonIndexed)
    {
        void* indices = geometry->LockIndexes(indexCount, &first);
        if (indices == nullptr)
            return nullptr;
        std::memcpy(indices, indexData, size_t(indexCount) * 2);
        geometry->UnlockIndexes();
    }
    RenderPrimitive& r = p->primitive;
    r.baseVertex = int32_t(aligned / vertexStride);
    if (nonIndexed)
        r.startIndex = PrimitiveCountFor(primitiveType, vertexCount);
    else
    {
        r.startIndex = first;
        r.vertexCount = vertexCount;
        r.primitiveCount = PrimitiveCountFor(primitiveType, indexCount);
    }
    p->vertexCount = vertexCount;
    r.indexBuffer = geometry->indexBuffer;
    r.streams[0] = geometry->vertexBuffer;
    return &r;
}

RenderPrimitive* ImmediatePrimitiveBuilder::BuildPersistentFromArrays(
    const Material* material, uint32_t primitiveType, uint32_t vertexCount, uint32_t indexCount,
    uint32_t vertexStride, const void* vertexData, const uint16_t* indexData, IAllocator* allocator)
{
    // Always makes an indexed primitive, so index data is required, and MakePersistent refuses an
    // index count of 0. The 64-bit test keeps the 32-bit size passed on from wrapping.
    if (vertexStride == 0 || vertexData == nullptr || indexData == nullptr ||
        uint64_t(vertexCount) * vertexStride > 0xFFFFFFFFu)
        return nullptr;
    return MakePersistent(material, primitiveType, vertexData, vertexCount * vertexStride, vertexCount,
                          indexData, indexCount, false, allocator);
}

RenderPrimitive* ImmediatePrimitiveBuilder::AddBufferedPrimitive(const Material* material,
                                                                 uint32_t primitiveType, uint32_t vertexCount,
                                                                 uint32_t indexCount, uint32_t rangeStride,
                                                                 uint32_t vertexByteOffset,
                                                                 uint32_t startIndex)
{
    if (geometry == nullptr || rangeStride == 0)
        return nullptr;
    const bool nonIndexed = indexCount == 0;
    ImmediatePrimitive* p =
        ReservePrimitive(material, primitiveType,
                         nonIndexed ? kPrimitiveFrameBuffers | kPrimitiveNonIndexed : kPrimitiveFrameBuffers);
    if (p == nullptr)
        return nullptr;
    RenderPrimitive& r = p->primitive;
    // Whole vertices only: offset 4800 with stride 48 gives vertex 100, and so would 4810, so the
    // offset must be a multiple of the stride.
    r.baseVertex = int32_t(vertexByteOffset / rangeStride);
    if (nonIndexed)
        r.startIndex = PrimitiveCountFor(primitiveType, vertexCount);
    else
    {
        // Used just for indexed primitives; without indexes the caller's startIndex is ignored.
        r.startIndex = startIndex;
        r.vertexCount = vertexCount;
        r.primitiveCount = PrimitiveCountFor(primitiveType, indexCount);
    }
    p->vertexCount = vertexCount;
    // The byte offset is recorded here beside baseVertex, whereas End and BuildFromArrays leave it
    // 0.
    p->vertexByteOffset = vertexByteOffset;
    r.indexBuffer = geometry->indexBuffer;
    r.streams[0] = geometry->vertexBuffer;
    return &r;
}
