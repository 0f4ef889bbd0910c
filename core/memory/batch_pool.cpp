#include "core/memory/batch_pool.h"

#include "core/memory/lockfree_head.h"

namespace
{
uint32_t RoundTo128(uint32_t bytes)
{
    return (bytes + 127u) & ~127u;
}
} // namespace

void BatchPool::Init(uint32_t count, int32_t elementSize, void* elementStorage, uint32_t /*payloadCount*/,
                     uint32_t payloadSize, void* payloadStorage)
{
    header.busy = 0;
    StoreHead(&header.head, 0);

    const uint32_t storageBytes = RoundTo128(count * uint32_t(elementSize));
    header.storage = static_cast<uint8_t*>(elementStorage);
    header.reserved = storageBytes;
    header.count = 0;
    spare[0] = spare[1] = spare[2] = 0;
    header.elementSize = uint32_t(elementSize);
    capacity = elementSize != 0 ? uint32_t(int32_t(storageBytes) / elementSize) : 0;

    templateWords.elementSize = uint32_t(elementSize);
    templateWords.elementCount = count;
    templateWords.payloadSize = payloadSize;
    templateWords.payloadStride = RoundTo128(payloadSize);
    // No payload array without a payload size.
    templateWords.payloadStorage = payloadSize != 0 ? static_cast<uint8_t*>(payloadStorage) : nullptr;
    templateWords.zero = 0;
    templateWords.self = this;

    published = 0;
    slotCount = 0;
}
