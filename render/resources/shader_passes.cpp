#include "render/resources/shader_passes.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/gpu_resource_pool.h"
#include "render/resources/render_resources.h"

const ShaderLayerRule kShaderLayerRules[7] = {
    {"Vehicle_Opaque_PaintGloss_Textured", 0},
    {"Vehicle_Opaque_PaintGloss_Textured_Traffic", 0},
    {"Vehicle_Opaque", 1},
    {"DriveableSurface_AlphaMask", 4},
    {"Vehicle_Greyscale_Window", 5},
    {"Water_", 6},
    {"*", 3},
};

uint8_t ShaderLayerFor(const char* shaderName)
{
    if (shaderName == nullptr)
        return kDefaultShaderLayer;
    for (const ShaderLayerRule& rule : kShaderLayerRules)
        if (std::strstr(shaderName, rule.fragment) != nullptr)
            return rule.layer;
    return kDefaultShaderLayer;
}

// --- Id maps ------------------------------------------------------------------------------------

void RenderIdMap::Clear()
{
    m_count = 0;
    for (Bucket& b : m_buckets)
        b = Bucket{0, kNone, kNone};
}

const RenderIdMap::Entry* RenderIdMap::Find(uint32_t key, uint32_t* bucketOut) const
{
    const uint32_t b = key % kBuckets;
    if (bucketOut != nullptr)
        *bucketOut = b;
    for (uint16_t i = m_buckets[b].first; i != kNone; i = m_entries[i].next)
    {
        if (m_entries[i].key == key)
            return &m_entries[i];
        if (m_entries[i].key > key)
            break;
    }
    return nullptr;
}

void RenderIdMap::Insert(uint16_t index)
{
    Entry& e = m_entries[index];
    Bucket& b = m_buckets[e.key % kBuckets];
    uint16_t after = kNone;
    uint16_t before = b.first;
    while (before != kNone && m_entries[before].key < e.key)
    {
        after = before;
        before = m_entries[before].next;
    }
    e.previous = after;
    e.next = before;
    if (after != kNone)
        m_entries[after].next = index;
    else
        b.first = index;
    if (before != kNone)
        m_entries[before].previous = index;
    else
        b.last = index;
    ++b.count;
}

int32_t RenderIdMap::GetId(uint32_t key)
{
    if (const Entry* known = Find(key, nullptr))
        return known->id;
    if (m_count >= kEntries)
        return -1;
    const uint16_t index = m_count;
    m_entries[index] = Entry{key, index, kNone, kNone};
    Insert(index);
    ++m_count;
    return index;
}

RenderIdMap& VertexProgramIds()
{
    static RenderIdMap map;
    return map;
}
RenderIdMap& VertexDescriptorIds()
{
    static RenderIdMap map;
    return map;
}
RenderIdMap& PixelProgramIds()
{
    static RenderIdMap map;
    return map;
}

void ClearRenderIdMaps()
{
    VertexProgramIds().Clear();
    VertexDescriptorIds().Clear();
    PixelProgramIds().Clear();
}

uint8_t& CompactSortKeys()
{
    return GetGpuResourcePool().compactKeys;
}

uint32_t PassSortWord(uint8_t layer, uint32_t vp, uint32_t vd, uint32_t pp, bool compact)
{
    if (compact)
    {
        vd &= 0x7F;
        vp &= 0x1FF;
        pp &= 0x1FF;
    }
    return uint32_t(layer) << 25 | vp << 16 | vd << 9 | pp;
}

// --- Pass binding -------------------------------------------------------------------------------

const char* ShaderNameAt(const Shader* shader, uint32_t index)
{
    if (shader->nameTable == 0)
        return nullptr;
    const uint32_t* table = At<const uint32_t>(shader->nameTable);
    if (index >= table[0])
        return nullptr;
    return At<const char>(shader->nameTable + table[1 + index]);
}

namespace
{
uint32_t Descriptor(const ShaderConstantLocation& location)
{
    uint32_t word;
    std::memcpy(&word, &location, sizeof word);
    return word;
}

// One group: the entries the program knows to the front with their descriptors, then in
// ascending entry order. Answers how many were found.
uint8_t BindGroup(uint8_t* entries, uint32_t* registers, uint32_t length, const Shader* shader,
                  const ShaderProgram* program)
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < length; ++i)
    {
        const char* name = ShaderNameAt(shader, entries[i]);
        ShaderConstantLocation location{};
        if (program == nullptr || name == nullptr || !program->FindConstant(name, &location))
            continue;
        std::swap(entries[found], entries[i]);
        registers[found] = Descriptor(location);
        ++found;
    }
    for (uint32_t i = 1; i < found; ++i)
        for (uint32_t j = i; j > 0 && entries[j - 1] > entries[j]; --j)
        {
            std::swap(entries[j - 1], entries[j]);
            std::swap(registers[j - 1], registers[j]);
        }
    return uint8_t(found);
}

void RegisterGroup(uint8_t* ids, uint8_t* entries, uint32_t* registers, uint32_t count, const Shader* shader)
{
    ProgramConstantInfo info[256];
    for (uint32_t i = 0; i < count; ++i)
        info[i] = ProgramConstantInfo{ShaderNameAt(shader, entries[i]), uint8_t(registers[i] >> 24), nullptr};
    RegisterProgramConstants(ids, entries, registers, info, count);
}
} // namespace

void BindPassLists(ShaderPass* pass, const Shader* shader, const ShaderProgram* vertexProgram,
                   const ShaderProgram* pixelProgram)
{
    for (uint32_t side = 0; side < 2; ++side)
    {
        const ShaderProgram* program = side == 0 ? vertexProgram : pixelProgram;
        uint8_t* entries = At<uint8_t>(pass->entries[side]);
        uint32_t* registers = At<uint32_t>(pass->registers[side]);
        uint8_t* ids = At<uint8_t>(pass->ids[side]);
        const uint8_t* lengths = pass->groupLengths + 3 * side;
        uint8_t* counts = pass->groupCounts + 3 * side;
        uint32_t start = 0;
        for (uint32_t group = 0; group < 3; ++group)
        {
            counts[group] =
                entries != nullptr && registers != nullptr
                    ? BindGroup(entries + start, registers + start, lengths[group], shader, program)
                    : 0;
            start += lengths[group];
        }
        if (ids != nullptr && entries != nullptr && registers != nullptr)
        {
            RegisterGroup(ids, entries + lengths[0], registers + lengths[0], counts[1], shader);
            RegisterGroup(ids + lengths[1], entries + lengths[0] + lengths[1],
                          registers + lengths[0] + lengths[1], counts[2], shader);
        }
    }
    uint8_t* samplers = At<uint8_t>(pass->samplerIds);
    if (samplers == nullptr)
        return;
    SamplerRegistry& registry = GetSamplerRegistry();
    for (uint32_t i = 0; i < pass->drawSamplerCount; ++i)
        samplers[i] = registry.FindByName(ShaderNameAt(shader, samplers[i]));
    for (uint32_t i = 0; i < pass->materialSamplerCount; ++i)
        samplers[pass->materialStart + i] =
            registry.FindByName(ShaderNameAt(shader, samplers[pass->materialStart + i]));
    for (uint32_t i = 0; i < pass->textureCount; ++i)
        samplers[pass->textureStart + i] =
            registry.FindExtraByName(ShaderNameAt(shader, samplers[pass->textureStart + i]));
}

void FinishPassBinding(ShaderPass* pass, const Shader* shader)
{
    (void)shader;
    const uint8_t* ids = At<const uint8_t>(pass->ids[0]);
    if (ids != nullptr && GetShaderConstantRegistry().Find("InstancingMatrixArray") >= 0)
    {
        bool instanced = false;
        for (uint32_t i = 0; i < pass->groupCounts[1]; ++i)
            instanced = instanced || ids[i] == kConstantInstancingMatrixArray;
        for (uint32_t i = 0; i < pass->groupCounts[2]; ++i)
            instanced = instanced || ids[pass->groupLengths[1] + i] == kConstantInstancingMatrixArray;
        if (instanced)
            pass->flags |= kPassFlagInstanced;
    }
    const char* name = At<const char>(pass->name);
    if (name != nullptr &&
        (std::strcmp(name, "GBufferBlend") == 0 || std::strcmp(name, "GBufferBlendWet") == 0))
        pass->flags &= uint8_t(~kPassFlagBlendable);
}

bool FixUpShader(Shader* shader)
{
    const uint32_t* table = At<const uint32_t>(shader->passes);
    auto passAt = [&](uint32_t i) { return table != nullptr ? At<ShaderPass>(table[i]) : nullptr; };
    const TechniqueNameTable& techniques = GetTechniqueNameTable();
    for (uint32_t t = 0; t < kShaderTechniques; ++t)
    {
        int32_t best = -1;
        int32_t bestPosition = INT_MAX;
        for (uint32_t p = 0; p < shader->passCount; ++p)
        {
            const ShaderPass* pass = passAt(p);
            if (pass == nullptr || pass->name == 0)
                continue;
            const int32_t position = techniques.Position(t, At<const char>(pass->name));
            if (position >= 0 && position < bestPosition)
            {
                best = int32_t(p);
                bestPosition = position;
            }
        }
        if (best >= 0)
            shader->techniquePass[t] = uint8_t(best);
    }

    bool complete = true;
    const uint8_t layer = ShaderLayerFor(At<const char>(shader->name));
    for (uint32_t p = 0; p < shader->passCount; ++p)
    {
        ShaderPass* pass = passAt(p);
        if (pass == nullptr)
            continue;
        // Imports are followed only to records that were checked and resolved; a program's
        // constants are read once its fix-up has built them, whichever comes first in the bundle.
        const VertexProgramState* state = pass->vertexProgramState.Get();
        if (!IsRenderRecordAcceptedAs(state, kTypeVertexProgramState))
            state = nullptr;
        const ShaderProgram* vertexProgram = state != nullptr ? state->vertexProgram.Get() : nullptr;
        const VertexDescriptor* descriptor = state != nullptr ? state->descriptor.Get() : nullptr;
        const ShaderProgram* pixelProgram = pass->pixelProgram.Get();
        BindPassLists(pass, shader, FixedUpShaderProgram(vertexProgram), FixedUpShaderProgram(pixelProgram));
        FinishPassBinding(pass, shader);
        pass->layer = layer;
        const int32_t vp = VertexProgramIds().GetId(uint32_t(uintptr_t(vertexProgram)));
        const int32_t vd = VertexDescriptorIds().GetId(uint32_t(uintptr_t(descriptor)));
        const int32_t pp = PixelProgramIds().GetId(uint32_t(uintptr_t(pixelProgram)));
        if (vp < 0 || vd < 0 || pp < 0)
        {
            platform::DebugOutput("Render: a shader pass id map is full (512 keys); the shader is refused\n");
            complete = false;
            continue;
        }
        pass->sortWord =
            PassSortWord(layer, uint32_t(vp), uint32_t(vd), uint32_t(pp), CompactSortKeys() != 0);
    }
    return complete;
}
