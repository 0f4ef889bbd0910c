#pragma once
// A camera sequence as it lies loaded, for the tests: one low block holding the resource entry,
// the sequence record (id at 16, item pointers' address and count at 152 and 156), its items and
// their flag bytes, entries and texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

namespace sequence_test
{
struct SequenceItemSpec
{
    uint32_t take = 0; // 0: a bound item
    float tolerance = 0.0f;
    std::vector<uint8_t> flags;
    std::vector<std::string> entries; // take entries, or the position and target paths
    std::string anchor;               // or the third path
    std::string shake;
    DovResource::THandle cameraData;
    uint8_t groundAllowed = 0;
    uint8_t failOnPaint = 0;
    uint8_t avoidance = 0;
    uint8_t failOutOfView = 0;
};

class LowSequence
{
public:
    static constexpr uint32_t kBytes = 1u << 16;

    LowSequence(uint32_t id, const std::vector<SequenceItemSpec>& items)
    {
        std::memset(block, 0, kBytes);
        entry = reinterpret_cast<ResourceEntry*>(block);
        data = block + 256;
        used = 256 + 160;
        Put(data, 16, id);
        uint8_t* array = Take(4 * uint32_t(items.size()));
        Put(data, 152, Address(array));
        Put(data, 156, uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
        {
            const SequenceItemSpec& s = items[i];
            uint8_t* item = Take(96);
            Put(array, 4 * uint32_t(i), Address(item));
            std::memcpy(item + 32, &s.cameraData, sizeof s.cameraData);
            uint8_t* flags = Take(uint32_t(s.flags.size()) + 1);
            if (!s.flags.empty())
                std::memcpy(flags, s.flags.data(), s.flags.size());
            Put(item, 56, Address(flags));
            Put(item, 60, uint32_t(s.flags.size()));
            Put(item, 68, s.take);
            std::memcpy(item + 72, &s.tolerance, 4);
            uint8_t* entries = Take(8 * uint32_t(s.entries.size()) + 8);
            Put(item, 76, Address(entries));
            Put(item, 80, uint32_t(s.entries.size()));
            for (size_t k = 0; k < s.entries.size(); ++k)
                Text(entries + 8 * k, s.entries[k]);
            Text(item + 40, s.shake);
            Text(item + 48, s.anchor);
            item[88] = s.groundAllowed;
            item[89] = s.failOnPaint;
            item[90] = s.avoidance;
            item[91] = s.failOutOfView;
        }
        entry->data[MAIN] = Address(data);
        entry->size[MAIN] = used - 256;
    }
    ~LowSequence() { platform::Release(block, kBytes); }
    LowSequence(const LowSequence&) = delete;
    LowSequence& operator=(const LowSequence&) = delete;

    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = entry;
        return h;
    }
    static void Put(uint8_t* at, uint32_t byte, uint32_t v) { std::memcpy(at + byte, &v, 4); }
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }

    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
    ResourceEntry* entry = nullptr;
    uint8_t* data = nullptr;

private:
    uint8_t* Take(uint32_t bytes)
    {
        used = (used + 15) & ~15u;
        uint8_t* at = block + used;
        used += bytes;
        return at;
    }
    // A self-relative offset at field to a copy of the text (an empty text: offset 0, naming the
    // field's own zero bytes... kept empty by pointing at a zero byte).
    void Text(uint8_t* field, const std::string& text)
    {
        uint8_t* at = Take(uint32_t(text.size()) + 1);
        std::memcpy(at, text.c_str(), text.size() + 1);
        const int32_t relative = int32_t(intptr_t(at) - intptr_t(field));
        std::memcpy(field, &relative, 4);
    }

    uint32_t used = 0;
};
} // namespace sequence_test
