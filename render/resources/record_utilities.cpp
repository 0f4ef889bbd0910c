/*
 * Moves, copies and converts render records whose pointers are stored as 32-bit address words. The
 * relocation routines add a delta to the pointer words of a record and then, through the moved
 * word, to the entries of the tables it leads to, so those tables must already lie at their new
 * address. The scratch copies duplicate a record's bytes and shift the pointers that led into the
 * copied range, leaving others on the source's data. Name binding reads name pointers as live
 * addresses, so it has to follow relocation. The colour conversions at the end stand alone.
 */
#include "render/resources/record_utilities.h"

#include <cmath>
#include <cstring>

#include "render/packets/shader_constant_registry.h"
#include "resource/resource_relocation.h"

void RelocateConstantBlock(ShaderConstantBlock* block, int32_t delta)
{
    // With a count of 0 the words are left exactly as they are, even if they are not null.
    if (block->count == 0)
        return;
    for (uint32_t& list : block->lists)
        FixPointer(&list, delta);
    FixPointer(&block->optional, delta);
    // FixPointer returns the moved address, or 0 for null, and the entries are then reached
    // through that moved address. Walking them first would read the table at its old place.
    if (FixPointer(&block->array, delta) != 0)
        for (uint32_t i = 0; i < block->count; ++i)
            FixPointer(At<uint32_t>(block->array) + i, delta);
}

void RelocateSamplerBlock(ShaderSamplerBlock* block, int32_t delta)
{
    if (block->count == 0)
        return;
    for (uint32_t& list : block->lists)
        FixPointer(&list, delta);
    if (FixPointer(&block->array, delta) != 0)
        for (uint32_t i = 0; i < block->count; ++i)
            FixPointer(At<uint32_t>(block->array) + i, delta);
}

// There is no count to test here: a null word stays null by itself, so absent lists need no
// special case. The contents of the lists are not touched.
void RelocatePassRecord(ShaderPass* pass, int32_t delta)
{
    for (uint32_t side = 0; side < 2; ++side)
    {
        FixPointer(&pass->entries[side], delta);
        FixPointer(&pass->ids[side], delta);
        FixPointer(&pass->registers[side], delta);
    }
    FixPointer(&pass->textureStages, delta);
    FixPointer(&pass->samplerIds, delta);
    FixPointer(&pass->name, delta);
}

void RelocateMaterialLists(Material* material, int32_t delta)
{
    // Constants and textures are gated by their own counts, so one group can move while the other
    // keeps its stored words.
    if (material->constantCount != 0)
    {
        for (uint32_t& list : material->constantLists)
            FixPointer(&list, delta);
        FixPointer(&material->constantOptional, delta);
    }
    if (material->textureCount != 0)
        for (uint32_t& list : material->textureLists)
            FixPointer(&list, delta);
}

void RelocateBindingBlock(ModelBindingBlock* block, int32_t delta)
{
    if (block->constantCount != 0)
    {
        // The names are a table of pointers, so both the table's address and its entries move. The
        // ids and the other words need just their own address moved.
        if (FixPointer(&block->constantNames, delta) != 0)
            for (uint32_t i = 0; i < block->constantCount; ++i)
                FixPointer(At<uint32_t>(block->constantNames) + i, delta);
        FixPointer(&block->constantIds, delta);
        FixPointer(&block->constantWord, delta);
    }
    if (block->samplerCount != 0)
    {
        if (FixPointer(&block->samplerNames, delta) != 0)
            for (uint32_t i = 0; i < block->samplerCount; ++i)
                FixPointer(At<uint32_t>(block->samplerNames) + i, delta);
        FixPointer(&block->samplerIds, delta);
        FixPointer(&block->samplerWords[0], delta);
        FixPointer(&block->samplerWords[1], delta);
    }
}

void UnrelocateBindingBlock(ModelBindingBlock* block, int32_t delta)
{
    // Entries go first, while the table words still lead to the moved tables. Undoing the words
    // first would send this walk to the old address.
    if (block->constantNames != 0)
        for (uint32_t i = 0; i < block->constantCount; ++i)
            UnfixPointer(At<uint32_t>(block->constantNames) + i, delta);
    if (block->samplerNames != 0)
        for (uint32_t i = 0; i < block->samplerCount; ++i)
            UnfixPointer(At<uint32_t>(block->samplerNames) + i, delta);
    for (uint32_t* word :
         {&block->constantNames, &block->constantIds, &block->constantWord, &block->samplerNames,
          &block->samplerIds, &block->samplerWords[0], &block->samplerWords[1]})
        UnfixPointer(word, delta);
}

void BindBindingBlockNames(ModelBindingBlock* block)
{
    // Ids are written as one byte per name, in the order of the names. Without an id list there is
    // nowhere to write, so the group is skipped.
    if (block->constantNames != 0 && block->constantIds != 0)
        for (uint32_t i = 0; i < block->constantCount; ++i)
            At<uint8_t>(block->constantIds)[i] =
                GetShaderConstantRegistry().FindByName(At<const char>(At<uint32_t>(block->constantNames)[i]));
    if (block->samplerNames != 0 && block->samplerIds != 0)
        for (uint32_t i = 0; i < block->samplerCount; ++i)
            At<uint8_t>(block->samplerIds)[i] =
                GetSamplerRegistry().FindByName(At<const char>(At<uint32_t>(block->samplerNames)[i]));
}

ko::core::MemoryRequirements PrimitiveRecordRequirements(uint32_t streamCount)
{
    ko::core::MemoryRequirements out{};
    // Every kind starts as size 0 with alignment 1, and main memory alone gets a size.
    for (auto& kind : out.kinds)
        kind = {0, 1};
    // 64 bytes plus 4 per stream, rounded up to 16: one to four streams give 80, five give 96.
    out.kinds[ko::core::MemoryKindMain] = {(streamCount * 4 + 79) & ~15u, 16};
    return out;
}

namespace
{
// Moves a pointer that leads into the copied source range onto the copy.
void Rebase(uint32_t* word, uint32_t sourceStart, uint32_t sourceEnd, uint32_t delta)
{
    if (*word >= sourceStart && *word < sourceEnd)
        *word += delta;
}
} // namespace

Shader* CopyShaderToScratch(void* destination, uint32_t capacity, const Shader* shader)
{
    // Rounds up to 16, so a stored size of 300 copies 304 bytes. The copy is never smaller than
    // the Shader struct, whose fields are written below.
    const uint32_t stored = (shader->storedSize + 15) & ~15u;
    const uint32_t bytes = stored > sizeof(Shader) ? stored : uint32_t(sizeof(Shader));
    // The limit tests the raw size because the rounding can wrap: 0xFFFFFFF8 + 15 would come out
    // as 0 and pass the capacity test.
    if (shader->storedSize > 0x01000000u || bytes > capacity)
        return nullptr;
    std::memcpy(destination, shader, bytes);
    auto* copy = static_cast<Shader*>(destination);
    const uint32_t start = uint32_t(uintptr_t(shader));
    const uint32_t end = start + bytes;
    const uint32_t delta = uint32_t(uintptr_t(destination)) - start;
    Rebase(&copy->passes, start, end, delta);
    Rebase(&copy->nameTable, start, end, delta);
    Rebase(&copy->name, start, end, delta);
    // Read after the rebase, so this is the copy's own table if the table was inside the copied
    // bytes.
    const uint32_t tableStart = copy->passes;
    const uint32_t copyStart = start + delta;
    // Entries are rewritten only if the whole table lies in the copy; a table elsewhere still
    // belongs to the source and must not change. The sum is 64-bit so that a large passCount
    // cannot wrap it.
    if (tableStart >= copyStart &&
        uint64_t(tableStart) + 4ull * copy->passCount <= uint64_t(copyStart) + bytes)
        for (uint32_t i = 0; i < copy->passCount; ++i)
            Rebase(At<uint32_t>(tableStart) + i, start, end, delta);
    copy->cachedState[0] = copy->cachedState[1] = 0;
    return copy;
}

ShaderPass* CopyPassToScratch(void* destination, uint32_t capacity, const ShaderPass* pass, uint32_t length)
{
    const uint32_t first = length != 0 ? length : 128;
    const uint32_t bytes = pass->storedSize > first ? pass->storedSize : first;
    // A length below the struct size is refused since the rebases below touch fields across the
    // whole struct.
    if (bytes < sizeof(ShaderPass) || bytes > capacity)
        return nullptr;
    std::memcpy(destination, pass, bytes);
    auto* copy = static_cast<ShaderPass*>(destination);
    const uint32_t start = uint32_t(uintptr_t(pass));
    const uint32_t end = start + bytes;
    const uint32_t delta = uint32_t(uintptr_t(destination)) - start;
    for (uint32_t side = 0; side < 2; ++side)
    {
        Rebase(&copy->entries[side], start, end, delta);
        Rebase(&copy->ids[side], start, end, delta);
        Rebase(&copy->registers[side], start, end, delta);
    }
    Rebase(&copy->textureStages, start, end, delta);
    Rebase(&copy->samplerIds, start, end, delta);
    Rebase(&copy->name, start, end, delta);
    return copy;
}

MaterialScratch* CopyMaterialToScratch(MaterialScratch* destination, const Material* material)
{
    // A shallow copy: its list words still lead to the source material's lists, so those must
    // outlive the scratch copy.
    std::memcpy(&destination->copy, material, sizeof(Material));
    destination->source = material;
    destination->shader = material->shader.Get();
    return destination;
}

ColourRgb HsvToRgb(float h, float s, float v)
{
    // Without saturation the hue has no effect, and the result is grey at v.
    if (!(s != 0.0f))
        return ColourRgb{v, v, v};
    const float scaled = h * 6.0f;
    const float floored = std::floor(scaled);
    const float f = scaled - floored;
    // A hue of 1 (sector 6) is the same colour as 0.
    int32_t sector = std::isfinite(floored) ? int32_t(std::fmod(floored, 6.0f)) : 0;
    // fmod keeps the sign: a hue of -0.25 gives floor(-1.5) = -2, sector 4, the same as 0.75.
    if (sector < 0)
        sector += 6;
    // p is the lowest channel, q falls across a sector and t rises. For h 0.5, s 0.5, v 0.8 the
    // sector is 3 with f 0, giving p 0.4, q 0.8 and the colour (0.4, 0.8, 0.8).
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    switch (sector)
    {
    case 0:
        return ColourRgb{v, t, p};
    case 1:
        return ColourRgb{q, v, p};
    case 2:
        return ColourRgb{p, v, t};
    case 3:
        return ColourRgb{p, q, v};
    case 4:
        return ColourRgb{t, p, v};
    default:
        return ColourRgb{v, p, q};
    }
}

ColourHsv RgbToHsv(float r, float g, float b)
{
    const float maximum = std::fmax(r, std::fmax(g, b));
    const float minimum = std::fmin(r, std::fmin(g, b));
    const float chroma = maximum - minimum;
    ColourHsv out{0.0f, 0.0f, maximum};
    out.s = maximum != 0.0f ? chroma / maximum : 0.0f;
    // Grey returns with hue 0 before the divisions by chroma.
    if (chroma == 0.0f)
        return out;
    float h;
    if (maximum == r)
        h = (g - b) / chroma;
    else if (maximum == g)
        h = 2.0f + (b - r) / chroma;
    else
        h = 4.0f + (r - g) / chroma;
    // Between red and magenta the red branch goes negative: (1, 0, 0.5) gives -0.5, which becomes
    // 5.5 and a hue of about 0.917.
    if (h < 0.0f)
        h += 6.0f;
    out.h = h * (1.0f / 6.0f);
    return out;
}
