#pragma once
#include <cstdint>

#include "platform/software_graphics.h"
#include "render/device/raster.h"

// Managed vertex buffers, index buffers and textures made up front in size classes and lent to
// the geometry and pooled textures that bundles carry. Render thread only; no lock.

// The key of a texture pool: type, flags, width, height, 0, depth, levels, device pool, format.
using TextureDescription = RasterCreationDesc;
constexpr TextureDescription kFreshTextureDescription{0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 1, 0};

constexpr uint32_t kPriorityInUse = 0xC8000000u;
constexpr uint32_t kPriorityReturned = 0x28000000u;

struct ObjectPoolOps
{
    platform::GraphicsObject* (*create)(const void* parameter);
    void (*release)(platform::GraphicsObject* object);
};

struct ObjectPool
{
    ObjectPoolOps ops;
    uint32_t peak;
    uint32_t inUse;
    uint32_t capacity;
    int32_t top;
    platform::GraphicsObject** all;
    platform::GraphicsObject** free;
    uint32_t byteSize;              // vertex and index pools
    TextureDescription description; // texture pools

    const void* Parameter() const;
    // False when an object could not be made; the pool then holds the ones that were.
    bool Create(uint32_t count);
    // Null when the pool is empty and cannot grow.
    platform::GraphicsObject* Pop();
    // False (the caller releases the object) when the free stack is already full.
    bool Push(platform::GraphicsObject* object);
    bool Grow();
    void Resize(uint32_t count);
    void Destroy();
};

ObjectPoolOps VertexBufferPoolOps();
ObjectPoolOps IndexBufferPoolOps();
ObjectPoolOps TexturePoolOps();

struct BufferClass
{
    uint32_t byteSize;
    uint32_t count;
};
struct BufferClassList
{
    uint32_t pairCount;
    const BufferClass* pairs;
};

// A configuration row: a word not read, the count, then type, flags, width, height, depth,
// levels, device pool, format.
struct TextureConfigRow
{
    uint32_t unused;
    uint32_t count;
    uint32_t type;
    uint32_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t levels;
    uint32_t pool;
    uint32_t format;
};
static_assert(sizeof(TextureConfigRow) == 40);

struct TexturePoolRecord
{
    uint32_t key;
    ObjectPool pool;
    uint8_t stale;
};

struct TextureBucket
{
    uint32_t count;
    TexturePoolRecord* records;
};

class GpuResourcePool
{
public:
    static constexpr uint32_t kTextureBuckets = 256;

    bool Initialize(const BufferClassList& vertex, const BufferClassList& index, const TextureConfigRow* rows,
                    uint32_t wordCount);
    platform::GraphicsVertexBuffer* AcquireVertexBuffer(uint32_t byteSize);
    platform::GraphicsIndexBuffer* AcquireIndexBuffer(uint32_t byteSize);
    void ReturnVertexBuffer(platform::GraphicsVertexBuffer* buffer, uint32_t byteSize);
    void ReturnIndexBuffer(platform::GraphicsIndexBuffer* buffer, uint32_t byteSize);
    ObjectPool* FindOrCreateTexturePool(const TextureDescription& description, uint32_t initialCount);
    // The pool of the description if there is one (nothing created).
    ObjectPool* FindTexturePool(const TextureDescription& description);
    platform::GraphicsTexture* AcquireTexture(const TextureDescription& description);
    void ReturnTexture(const TextureDescription& description, platform::GraphicsTexture* texture);
    void ConfigureTextures(const TextureConfigRow* rows, uint32_t wordCount);
    void PurgeStaleTexturePools();
    void Shutdown();

    // The class a request of `byteSize` is served from: the first strictly larger one.
    ObjectPool* VertexBucketFor(uint32_t byteSize) const
    {
        return BucketFor(m_vertex, m_vertexCount, byteSize);
    }
    ObjectPool* IndexBucketFor(uint32_t byteSize) const { return BucketFor(m_index, m_indexCount, byteSize); }
    uint32_t VertexBucketCount() const { return m_vertexCount; }
    uint32_t TexturePoolCount() const;
    bool IsInitialized() const { return m_initialized; }

    // The compact-key flag of the pass sort words, kept beside the pool.
    uint8_t compactKeys = 0;

private:
    // The pool that made `object`, or null.
    ObjectPool* OwnerOf(const platform::GraphicsObject* object);
    static ObjectPool* BucketFor(ObjectPool* const* buckets, uint32_t count, uint32_t byteSize);
    static TextureDescription PoolKeyDescription(const TextureDescription& description);
    static bool SameDescription(const TextureDescription& a, const TextureDescription& b);

    ObjectPool** m_vertex = nullptr;
    uint32_t m_vertexCount = 0;
    ObjectPool** m_index = nullptr;
    uint32_t m_indexCount = 0;
    TextureBucket m_textures[kTextureBuckets] = {};
    bool m_initialized = false;
};

GpuResourcePool& GetGpuResourcePool();
