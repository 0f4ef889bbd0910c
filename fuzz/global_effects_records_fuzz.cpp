// The global effects resource's settings records and ambient glow templates, named by 32-bit
// references in its words 26, 28, 29 and 30: the render interface uses a record only when it
// lies inside the resource, and a template only when its element lists do too.
#include "fuzz/fuzz_harness.h"

#include "effects/glow_template.h"
#include "graphics/render_interface_passes.h"
#include "resource/loader/resource_entry.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entryBlock(4096);
    if (size > (1 << 16))
        return;
    uint8_t* resource = block.Place(data, size);
    if (resource == nullptr)
        return;
    // The loader resolves the templates' element lists as well as the four words.
    uint32_t templates[2] = {};
    for (uint32_t k = 0; k < 2; ++k)
        if (size >= 4 * (29 + k) + 4)
            std::memcpy(&templates[k], data + 4 * (28 + k), 4);
    for (uint32_t k = 0; k < 2; ++k)
        if ((k == 0 || templates[1] != templates[0]) && uint64_t(templates[k]) + sizeof(GlowTemplate) <= size)
            for (uint32_t list = 0; list < kGlowKinds; ++list)
                block.ResolveOffset(templates[k] + sizeof(GlowElementList) * list);
    for (size_t word : {25, 27, 28, 29})
        block.ResolveOffset(4 * word);
    auto* entry = reinterpret_cast<ResourceEntry*>(entryBlock.Zeros(sizeof(ResourceEntry)));
    entry->size[MAIN] = uint32_t(size);
    entry->data[MAIN] = block.Address();
    DovResource::THandle handle;
    handle.entry = entry;
    const GlobalEffectsSettings s = ReadGlobalEffectsSettings(handle);
    float sum = s.tenth + s.eleventh + s.fourteenth;
    for (float f : s.vehicleLights)
        sum += f;
    (void)sum;
    const AmbientGlowTemplates t = ReadAmbientGlowTemplates(handle);
    for (const GlowTemplate* glow : {t.night, t.day})
    {
        if (glow == nullptr)
            continue;
        // Every element of an accepted template can be read.
        for (const GlowElementList& list : glow->lists)
            for (uint32_t i = 0; i < list.count; ++i)
                sum += list.elements.Get()[i].colour[0];
    }
    (void)sum;
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // Word 25 names 14 floats at 128; word 27 six at 192; word 28 a template at 224 whose sprite
    // list holds one element at 320.
    std::vector<uint8_t> bytes(400, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    put(4 * 25, 128);
    put(4 * 27, 192);
    put(4 * 28, 224);
    for (uint32_t i = 0; i < 14; ++i)
        put(128 + 4 * i, 0x3F800000u);
    put(224, 320);
    put(228, 1);
    seeds.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    seeds.emplace_back(reinterpret_cast<const char*>(bytes.data()), 120);
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(global_effects_records, Run, Seeds)
