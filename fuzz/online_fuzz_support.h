#pragma once
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/heat2_encoder.h"

// What the online harnesses share: every memory group of the online library on one counting
// allocator (the groups' allocators are global, so one counter sees every harness's blocks), and
// an object's Heat2 bytes.
namespace dovfuzz
{
inline MallocAllocator& OnlineAllocator()
{
    static MallocAllocator allocator;
    static const bool installed = []
    {
        for (uint32_t slot = 0; slot < Fenra::kMemoryGroupSlots; ++slot)
            Fenra::FenraHub::setAllocator(Fenra::MemoryGroup(slot), &allocator);
        return true;
    }();
    (void)installed;
    return allocator;
}

inline std::vector<uint8_t> Heat2Bytes(Fenra::Tdf& object)
{
    Fenra::RawBuffer buffer(0u);
    Fenra::Heat2Encoder encoder;
    encoder.setBuffer(&buffer);
    DOV_FUZZ_CHECK(encoder.visit(object, object));
    return std::vector<uint8_t>(buffer.data(), buffer.tail());
}
} // namespace dovfuzz
