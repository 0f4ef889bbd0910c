#pragma once
// Builds a language's texts as a bundle stores them (offsets from the resource's start) and
// places them, fixed up, behind a resource entry in low memory, as a finished load leaves them.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_handle.h"
#include "resource/localised_text_type.h"

namespace localised_text_test
{
using Texts = std::vector<std::pair<uint32_t, std::u16string>>;

// Header, id array, entry array, then the texts; ids in the order given.
inline std::vector<uint8_t> Image(uint32_t languageId, const Texts& texts)
{
    const uint32_t count = uint32_t(texts.size());
    const uint32_t idsAt = 16;
    const uint32_t entriesAt = idsAt + count * 4;
    uint32_t at = entriesAt + count * 8;
    std::vector<uint8_t> bytes(at);
    auto word = [&](uint32_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); };
    word(0, languageId);
    word(4, count);
    word(8, idsAt);
    word(12, entriesAt);
    for (uint32_t i = 0; i < count; ++i)
    {
        word(idsAt + i * 4, texts[i].first);
        word(entriesAt + i * 8, at);
        word(entriesAt + i * 8 + 4, 0x5EC0u + i);
        const std::u16string& text = texts[i].second;
        bytes.resize(at + (text.size() + 1) * 2, 0);
        std::memcpy(bytes.data() + at, text.data(), text.size() * 2);
        at = uint32_t(bytes.size());
    }
    return bytes;
}

// A block with the entry at 0 and the fixed-up texts at 256; the handle the load would hand out.
class LoadedTexts
{
public:
    LoadedTexts() : block(1u << 16) {}

    DovResource::THandle Place(const std::vector<uint8_t>& image)
    {
        std::memset(block.Base(), 0, block.Size());
        auto* entry = new (block.Base()) ResourceEntry();
        uint8_t* base = block.Base() + 256;
        std::memcpy(base, image.data(), image.size());
        entry->data[MAIN] = uint32_t(uintptr_t(base));
        entry->size[MAIN] = uint32_t(image.size());
        const ResourceDeltas bases = {int32_t(entry->data[MAIN]), 0, 0, 0};
        type.ResolvePointersWithin(bases, base, uint32_t(image.size()));
        sound = type.FixUpWithin(base, uint32_t(image.size()));
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }

    loader_test::LowBlock block;
    LocalisedTextResourceType type;
    bool sound = false;
};
} // namespace localised_text_test
