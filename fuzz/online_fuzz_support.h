#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/tdf/heat2_decoder.h"
#include "online/client/tdf/heat2_encoder.h"
#include "online/client/tdf/tdf_print_encoder.h"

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
// Payload bytes decoded into an object (in place or copying its strings): the decoder's result.
// The read stays inside the bytes.
inline uint32_t DecodeHeat2Payload(const uint8_t* data, size_t size, Fenra::Tdf& into, bool inPlace)
{
    Fenra::RawBuffer buffer(const_cast<uint8_t*>(data), uint32_t(size));
    buffer.put(uint32_t(size));
    Fenra::Heat2Decoder decoder(inPlace);
    const uint32_t result = decoder.decode(buffer, into);
    DOV_FUZZ_CHECK(buffer.data() >= data && buffer.data() <= data + size);
    return result;
}

// A payload read into a message class T: whatever the bytes, the decode stays inside them, and
// what it produced encodes, decodes and encodes again to the same bytes, survives a clone and
// prints.
template <class T> void CheckHeat2Payload(const uint8_t* data, size_t size, bool inPlace)
{
    // The payload in memory of exactly its size, so a read past it is reported.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(payload.get(), data, size);
    T object(1);
    const uint32_t result = DecodeHeat2Payload(payload.get(), size, object, inPlace);
    DOV_FUZZ_CHECK(result == 0 || result == Fenra::ERR_SYSTEM);

    std::vector<uint8_t> first = Heat2Bytes(object);
    T again(1);
    DOV_FUZZ_CHECK(DecodeHeat2Payload(first.data(), first.size(), again, false) == 0);
    DOV_FUZZ_CHECK(Heat2Bytes(again) == first);

    Fenra::Tdf* clone = object.clone(0x81);
    DOV_FUZZ_CHECK(clone != nullptr);
    DOV_FUZZ_CHECK(Heat2Bytes(*clone) == first);
    delete clone;

    Fenra::RawBuffer text(0u);
    Fenra::TdfPrintEncoder print(1);
    print.setBuffer(&text);
    DOV_FUZZ_CHECK(print.visit(object, object));
}
} // namespace dovfuzz
