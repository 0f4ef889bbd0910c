/*
 * Lends device buffers and textures from pools and takes them back for reuse. Buffers sit in two
 * arrays of pools ordered by size class, and textures in a 256-bucket hash table keyed by
 * description. Each ObjectPool lists what it made in `all` and stacks the idle ones in `free`;
 * acquiring pops that stack and raises the priority, while returning searches for the pool that
 * owns the object, lowers the priority and pushes it back. Buffers can be had only after
 * Initialize has built their classes, whereas a texture pool is made at the first request for its
 * description.
 */
#include "render/resources/gpu_resource_pool.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "render/device/device.h"

namespace
{
// `parameter` points to the byte size. The result is null when there is no device or the call
// leaves `buffer` unset, and the pools count that as an object not made.
platform::GraphicsObject* CreateVertexBuffer(const void* parameter)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsBuffer* buffer = nullptr;
    if (device != nullptr)
        device->CreateVertexBuffer(*static_cast<const uint32_t*>(parameter), platform::kUsageWriteOnly, 0,
                                   platform::kPoolManaged, &buffer);
    return buffer;
}

platform::GraphicsObject* CreateIndexBuffer(const void* parameter)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    platform::GraphicsBuffer* buffer = nullptr;
    if (device != nullptr)
        device->CreateIndexBuffer(*static_cast<const uint32_t*>(parameter), platform::kUsageWriteOnly, 101,
                                  platform::kPoolManaged, &buffer);
    return buffer;
}

// Here `parameter` points to a whole description, not a byte size; ObjectPool::Parameter makes the
// matching choice.
platform::GraphicsObject* CreateTexture(const void* parameter)
{
    return CreateDeviceTexture(*static_cast<const TextureDescription*>(parameter));
}

void ReleaseObject(platform::GraphicsObject* object)
{
    if (object != nullptr)
        object->Release();
}
} // namespace

ObjectPoolOps VertexBufferPoolOps()
{
    return ObjectPoolOps{CreateVertexBuffer, ReleaseObject};
}
ObjectPoolOps IndexBufferPoolOps()
{
    return ObjectPoolOps{CreateIndexBuffer, ReleaseObject};
}
ObjectPoolOps TexturePoolOps()
{
    return ObjectPoolOps{CreateTexture, ReleaseObject};
}

// --- ObjectPool ---------------------------------------------------------------------------------

const void* ObjectPool::Parameter() const
{
    // The create function tells the kind of pool. Another texture creator would have to be added
    // to this test, or it would be handed the byte size.
    return ops.create == CreateTexture ? static_cast<const void*>(&description)
                                       : static_cast<const void*>(&byteSize);
}

// Needs `ops` and the size or description set first, and a pool that holds no arrays, since the
// old pointers are overwritten without being freed. From here on inUse + top + 1 equals capacity,
// and Pop, Push, Grow and Resize all keep it so.
bool ObjectPool::Create(uint32_t count)
{
    peak = inUse = 0;
    capacity = 0;
    top = -1;
    all = count != 0 ? new platform::GraphicsObject*[count]() : nullptr;
    free = count != 0 ? new platform::GraphicsObject*[count]() : nullptr;
    bool complete = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        platform::GraphicsObject* object = ops.create(Parameter());
        if (object == nullptr)
        {
            complete = false;
            // A refusal does not end the loop. If the second of three objects fails, the other two
            // are packed into slots 0 and 1 and capacity is 2.
            continue;
        }
        all[capacity++] = object;
        free[++top] = object;
    }
    return complete;
}

// Adds up to four objects and succeeds if at least one was made. It also works on a pool created
// with count 0, whose arrays are still null.
bool ObjectPool::Grow()
{
    const uint32_t newCapacity = capacity + 4;
    auto** newAll = new platform::GraphicsObject*[newCapacity]();
    auto** newFree = new platform::GraphicsObject*[newCapacity]();
    if (all != nullptr)
        std::copy(all, all + capacity, newAll);
    if (free != nullptr)
        std::copy(free, free + capacity, newFree);
    delete[] all;
    delete[] free;
    all = newAll;
    free = newFree;
    uint32_t made = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        platform::GraphicsObject* object = ops.create(Parameter());
        if (object == nullptr)
            continue;
        // Indexed by objects made, not by attempts, so a refusal leaves no gap within `capacity`.
        all[capacity + made++] = object;
        free[++top] = object;
    }
    capacity += made;
    return made != 0;
}

// The stack is last in, first out: the object returned most recently is lent next.
platform::GraphicsObject* ObjectPool::Pop()
{
    // Grow may fall short of four; one new object is enough to go on.
    if (inUse >= capacity || top < 0)
        if (!Grow() || top < 0)
            return nullptr;
    platform::GraphicsObject* object = free[top];
    free[top] = nullptr;
    --top;
    ++inUse;
    peak = std::max(peak, inUse);
    return object;
}

// Also refuses null and a pool with nothing lent. It does not look the object up, so the caller
// must first know that it belongs here, which GpuResourcePool settles with OwnerOf.
bool ObjectPool::Push(platform::GraphicsObject* object)
{
    if (object == nullptr || top + 1 >= int32_t(capacity) || inUse == 0)
        return false;
    free[++top] = object;
    --inUse;
    return true;
}

// Lent objects keep their place in the pool, so a count below `inUse` is ignored. The idle ones
// are all released and made anew, even when growing. With capacity 4 and 2 lent, Resize(2)
// releases the two idle objects and leaves capacity 2 with an empty free stack.
void ObjectPool::Resize(uint32_t count)
{
    if (count < inUse || count == capacity)
        return;
    std::vector<platform::GraphicsObject*> kept;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        // Idle means present in the free stack; whatever is only in `all` is out on loan.
        const bool isFree = std::find(free, free + top + 1, all[i]) != free + top + 1;
        if (isFree)
            ops.release(all[i]);
        else
            kept.push_back(all[i]);
    }
    delete[] all;
    delete[] free;
    all = new platform::GraphicsObject*[count == 0 ? 1 : count]();
    free = new platform::GraphicsObject*[count == 0 ? 1 : count]();
    capacity = 0;
    top = -1;
    for (platform::GraphicsObject* object : kept)
        all[capacity++] = object;
    while (capacity < count)
    {
        platform::GraphicsObject* object = ops.create(Parameter());
        // Unlike Create, this stops at the first refusal, and capacity stays below `count`.
        if (object == nullptr)
            break;
        all[capacity++] = object;
        free[++top] = object;
    }
}

// Releases lent objects too, as `all` lists them. `ops`, the byte size and the description
// survive, so Create could fill the pool again.
void ObjectPool::Destroy()
{
    for (uint32_t i = 0; i < capacity; ++i)
        ops.release(all[i]);
    delete[] all;
    delete[] free;
    all = free = nullptr;
    capacity = inUse = peak = 0;
    top = -1;
}

// --- GpuResourcePool ----------------------------------------------------------------------------

bool GpuResourcePool::Initialize(const BufferClassList& vertex, const BufferClassList& index,
                                 const TextureConfigRow* rows, uint32_t wordCount)
{
    // Drops the pools of an earlier start-up, whose arrays would otherwise be overwritten and
    // lost.
    Shutdown();
    bool complete = true;
    auto build = [&](const BufferClassList& list, ObjectPoolOps ops, ObjectPool**& buckets, uint32_t& count)
    {
        count = list.pairCount;
        buckets = count != 0 ? new ObjectPool*[count]() : nullptr;
        for (uint32_t i = 0; i < count; ++i)
        {
            auto* pool = new ObjectPool{};
            pool->ops = ops;
            pool->byteSize = list.pairs[i].byteSize;
            pool->description = kFreshTextureDescription;
            // Create stands to the left of && so that it still runs after an earlier class has
            // failed.
            complete = pool->Create(list.pairs[i].count) && complete;
            buckets[i] = pool;
        }
    };
    build(vertex, VertexBufferPoolOps(), m_vertex, m_vertexCount);
    build(index, IndexBufferPoolOps(), m_index, m_indexCount);
    m_initialized = true;
    if (rows != nullptr && wordCount != 0)
        ConfigureTextures(rows, wordCount);
    return complete;
}

// The first match is the tightest fit only because the classes ascend. Null means the request is
// as large as the last class or larger.
ObjectPool* GpuResourcePool::BucketFor(ObjectPool* const* buckets, uint32_t count, uint32_t byteSize)
{
    for (uint32_t i = 0; i < count; ++i)
        if (buckets[i]->byteSize > byteSize)
            return buckets[i];
    return nullptr;
}

// Null when no class is large enough, or when the class has nothing idle and cannot grow.
platform::GraphicsVertexBuffer* GpuResourcePool::AcquireVertexBuffer(uint32_t byteSize)
{
    ObjectPool* pool = VertexBucketFor(byteSize);
    auto* buffer = pool != nullptr ? static_cast<platform::GraphicsBuffer*>(pool->Pop()) : nullptr;
    if (buffer != nullptr)
        buffer->SetPriority(kPriorityInUse);
    return buffer;
}

platform::GraphicsIndexBuffer* GpuResourcePool::AcquireIndexBuffer(uint32_t byteSize)
{
    ObjectPool* pool = IndexBucketFor(byteSize);
    auto* buffer = pool != nullptr ? static_cast<platform::GraphicsBuffer*>(pool->Pop()) : nullptr;
    if (buffer != nullptr)
        buffer->SetPriority(kPriorityInUse);
    return buffer;
}

// The owner is found by searching the pools, not from the size. The priority is set first because
// the buffer may no longer exist after Release.
void GpuResourcePool::ReturnVertexBuffer(platform::GraphicsVertexBuffer* buffer, uint32_t byteSize)
{
    if (buffer == nullptr)
        return;
    (void)byteSize;
    ObjectPool* pool = OwnerOf(buffer);
    buffer->SetPriority(kPriorityReturned);
    // A buffer no pool made would be lost: it is released instead. One a pool made goes back to
    // that pool whatever size it is returned under, so no pool is left holding a released object.
    if (pool == nullptr)
        buffer->Release();
    else
        pool->Push(buffer);
}

void GpuResourcePool::ReturnIndexBuffer(platform::GraphicsIndexBuffer* buffer, uint32_t byteSize)
{
    if (buffer == nullptr)
        return;
    (void)byteSize;
    ObjectPool* pool = OwnerOf(buffer);
    buffer->SetPriority(kPriorityReturned);
    if (pool == nullptr)
        buffer->Release();
    else
        pool->Push(buffer);
}

// Used both when a pool is stored and when it is looked up, so the two keys agree. The stored key
// is also what textures are created from, so they are made without these two flags.
TextureDescription GpuResourcePool::PoolKeyDescription(const TextureDescription& description)
{
    TextureDescription key = description;
    // The pooled and sRGB-read flags of a raster do not split pools.
    key.flags &= ~uint32_t(kRasterFromPool | kRasterSrgb);
    return key;
}

// Compares raw bytes, the same ones the CRC is taken over, so padding in the struct would count as
// well.
bool GpuResourcePool::SameDescription(const TextureDescription& a, const TextureDescription& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The low eight bits of the CRC choose the bucket. The result points into that bucket's record
// array, so it holds only until a pool is added to the bucket or stale pools are purged.
ObjectPool* GpuResourcePool::FindTexturePool(const TextureDescription& description)
{
    const TextureDescription key = PoolKeyDescription(description);
    const uint32_t hash = Crc32Raw(&key, int(sizeof key));
    TextureBucket& bucket = m_textures[hash & 0xFF];
    for (uint32_t i = 0; i < bucket.count; ++i)
    {
        TexturePoolRecord& record = bucket.records[i];
        // The whole description must match: two descriptions may share a CRC.
        if (record.key == hash && SameDescription(record.pool.description, key))
            return &record.pool;
    }
    return nullptr;
}

// `initialCount` matters only for a new pool; one that exists keeps its size.
ObjectPool* GpuResourcePool::FindOrCreateTexturePool(const TextureDescription& description,
                                                     uint32_t initialCount)
{
    const TextureDescription key = PoolKeyDescription(description);
    const uint32_t hash = Crc32Raw(&key, int(sizeof key));
    TextureBucket& bucket = m_textures[hash & 0xFF];
    for (uint32_t i = 0; i < bucket.count; ++i)
    {
        TexturePoolRecord& record = bucket.records[i];
        if (record.key == hash && SameDescription(record.pool.description, key))
        {
            // Clearing the mark saves the pool from the purge that ends ConfigureTextures.
            record.stale = 0;
            return &record.pool;
        }
    }
    // The array grows by one record each time. Records are copied with their array pointers, and
    // ObjectPool has no destructor, so deleting the old records leaves the pooled objects alone.
    auto* records = new TexturePoolRecord[bucket.count + 1]();
    std::copy(bucket.records, bucket.records + bucket.count, records);
    delete[] bucket.records;
    bucket.records = records;
    TexturePoolRecord& added = bucket.records[bucket.count++];
    added.key = hash;
    added.stale = 0;
    added.pool = ObjectPool{};
    added.pool.ops = TexturePoolOps();
    added.pool.description = key;
    added.pool.Create(initialCount);
    return &added.pool;
}

platform::GraphicsTexture* GpuResourcePool::AcquireTexture(const TextureDescription& description)
{
    // The first request for a description makes four textures, lends one and keeps three idle.
    ObjectPool* pool = FindOrCreateTexturePool(description, 4);
    auto* texture = static_cast<platform::GraphicsTexture*>(pool->Pop());
    if (texture != nullptr)
        texture->SetPriority(kPriorityInUse);
    return texture;
}

void GpuResourcePool::ReturnTexture(const TextureDescription& description, platform::GraphicsTexture* texture)
{
    if (texture == nullptr)
        return;
    (void)description;
    ObjectPool* pool = OwnerOf(texture);
    texture->SetPriority(kPriorityReturned);
    // A texture no pool made is released, never lost.
    if (pool == nullptr)
        texture->Release();
    else
        pool->Push(texture);
}

// Marks every texture pool stale, clears the mark on those the rows name, then purges the rest.
// With null rows, each pool that has nothing lent is destroyed.
void GpuResourcePool::ConfigureTextures(const TextureConfigRow* rows, uint32_t wordCount)
{
    for (TextureBucket& bucket : m_textures)
        for (uint32_t i = 0; i < bucket.count; ++i)
            bucket.records[i].stale = 1;
    // Only whole rows count: 25 words give two.
    const uint32_t rowCount = rows != nullptr ? wordCount / 10 : 0;
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        const TextureConfigRow& row = rows[r];
        // The pool key drops this flag, so such a row would otherwise resize the pool of its plain
        // twin.
        if (row.flags & kRasterSrgb)
            continue;
        const TextureDescription description{row.type,  row.flags,  row.width, row.height, 0,
                                             row.depth, row.levels, row.pool,  row.format};
        ObjectPool* pool = FindOrCreateTexturePool(description, row.count);
        // Does nothing for a pool just made in full. An existing pool is brought to the row's
        // count unless more than that are lent.
        pool->Resize(row.count);
    }
    PurgeStaleTexturePools();
}

void GpuResourcePool::PurgeStaleTexturePools()
{
    for (TextureBucket& bucket : m_textures)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < bucket.count; ++i)
        {
            TexturePoolRecord& record = bucket.records[i];
            if (record.stale)
            {
                // A stale pool with textures out must stay so that they can find their owner on
                // return; it is only cut down to those lent.
                if (record.pool.inUse == 0)
                {
                    record.pool.Destroy();
                    continue;
                }
                record.pool.Resize(record.pool.inUse);
                record.stale = 0;
            }
            // Closes the gaps left by destroyed pools. Records past `kept` may still share arrays
            // with moved ones, and the lower count puts them out of reach.
            bucket.records[kept++] = record;
        }
        if (kept == 0)
        {
            delete[] bucket.records;
            bucket.records = nullptr;
        }
        bucket.count = kept;
    }
}

// Searches `all` because lent objects are not in `free`. The cost of a return therefore grows with
// the number of pooled objects.
ObjectPool* GpuResourcePool::OwnerOf(const platform::GraphicsObject* object)
{
    auto owns = [&](ObjectPool& pool)
    { return std::find(pool.all, pool.all + pool.capacity, object) != pool.all + pool.capacity; };
    for (uint32_t i = 0; i < m_vertexCount; ++i)
        if (owns(*m_vertex[i]))
            return m_vertex[i];
    for (uint32_t i = 0; i < m_indexCount; ++i)
        if (owns(*m_index[i]))
            return m_index[i];
    for (TextureBucket& bucket : m_textures)
        for (uint32_t i = 0; i < bucket.count; ++i)
            if (owns(bucket.records[i].pool))
                return &bucket.records[i].pool;
    return nullptr;
}

uint32_t GpuResourcePool::TexturePoolCount() const
{
    uint32_t n = 0;
    for (const TextureBucket& bucket : m_textures)
        n += bucket.count;
    return n;
}

void GpuResourcePool::Shutdown()
{
    for (uint32_t i = 0; i < m_vertexCount; ++i)
    {
        // Destroy has to come first: deleting an ObjectPool frees neither its arrays nor its
        // objects.
        m_vertex[i]->Destroy();
        delete m_vertex[i];
    }
    for (uint32_t i = 0; i < m_indexCount; ++i)
    {
        m_index[i]->Destroy();
        delete m_index[i];
    }
    delete[] m_vertex;
    delete[] m_index;
    m_vertex = m_index = nullptr;
    m_vertexCount = m_indexCount = 0;
    for (TextureBucket& bucket : m_textures)
    {
        for (uint32_t i = 0; i < bucket.count; ++i)
            bucket.records[i].pool.Destroy();
        delete[] bucket.records;
        bucket = TextureBucket{};
    }
    m_initialized = false;
}

GpuResourcePool& GetGpuResourcePool()
{
    // Built at the first call. The class has no destructor of its own, so pooled objects are
    // released only through Shutdown.
    static GpuResourcePool pool;
    return pool;
}
