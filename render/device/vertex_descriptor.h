#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "platform/ptr32.h"
#include "platform/software_graphics.h"

// Vertex layouts and the thin records around vertex and index buffers. Descriptors and buffer
// records live in resource memory, so their device pointers stay 32-bit fields.

constexpr uint32_t kDeclTypeUnused = 17;
constexpr uint32_t kVertexStreams = 8;
constexpr uint32_t kSemanticCount = 28;
constexpr uint32_t kMaxVertexElements = 16;

struct VertexElement
{
    uint8_t stream;
    uint8_t stride;  // 0: computed
    uint16_t offset; // 256 or more: placed automatically
    uint32_t type;
    uint8_t method;
    uint8_t usage;      // 255: from the semantic table
    uint8_t usageIndex; // 255: from the semantic table
    uint8_t semantic;
    uint32_t streamClass; // 2: per-instance data
};
static_assert(sizeof(VertexElement) == 16);

struct SemanticUsage
{
    uint8_t usage;
    uint8_t usageIndex;
};
extern const SemanticUsage kSemanticTable[kSemanticCount];

struct VertexDescriptor
{
    uint32_t one;
    Ptr32<platform::GraphicsVertexDeclaration> declaration;
    uint32_t semanticMask;
    uint8_t elementCount;
    uint8_t highestStream;
    uint16_t zero;

    VertexElement* Elements() { return reinterpret_cast<VertexElement*>(this + 1); }
    const VertexElement* Elements() const { return reinterpret_cast<const VertexElement*>(this + 1); }

    static void GetResourceDescriptor(ko::core::MemoryRequirements* out, const VertexElement* input);
    // Null when the device refuses the declaration, or when an element names a stream above 7
    // or a semantic above 27.
    static VertexDescriptor* Create(void* memory, const VertexElement* input);
    static bool CreateDeclaration(VertexDescriptor* descriptor);
    static void Release(VertexDescriptor* descriptor);
    // Records each element's stride for its stream, binds the descriptor and makes it current.
    void Apply() const;
};
static_assert(sizeof(VertexDescriptor) == 16);

uint32_t DeclTypeSize(uint32_t type);
uint32_t DeclTypeComponents(uint32_t type);

enum BufferFlags : uint32_t
{
    kBufferDynamic = 1,
    kBufferReadable = 2,
};

struct VertexBufferDescription
{
    uint8_t flags;
    uint32_t size;
};

struct VertexBuffer
{
    uint32_t zero;
    Ptr32<platform::GraphicsVertexBuffer> buffer;
    uint32_t size;
    uint32_t flags;

    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    // The record is returned whether or not the device made the buffer.
    static VertexBuffer* Create(void* memory, const VertexBufferDescription& desc);
    VertexBufferDescription GetDescription() const;
    void Release();
};
static_assert(sizeof(VertexBuffer) == 16);

struct IndexBufferDescription
{
    uint32_t flags;
    uint32_t bits;
    uint32_t count;
};

// In-process record of a locked index range.
struct IndexLock
{
    void* data;
    uint32_t format;
    uint32_t offset;
    uint32_t size;
};

struct IndexBuffer
{
    uint32_t count;
    uint32_t zero;
    Ptr32<platform::GraphicsIndexBuffer> buffer;
    uint32_t format;

    static void GetResourceDescriptor(ko::core::MemoryRequirements* out);
    static IndexBuffer* Create(void* memory, const IndexBufferDescription& desc);
    IndexBufferDescription GetDescription() const;
    // Size 0: the whole buffer. False without a device buffer (logged).
    bool Lock(uint32_t access, IndexLock* out, uint32_t offset, uint32_t size);
    void Unlock();
    void Release();
};
static_assert(sizeof(IndexBuffer) == 16);

uint32_t IndexBufferSize(uint32_t count, uint32_t format);
