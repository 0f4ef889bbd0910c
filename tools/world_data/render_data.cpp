/*
 * Builds the graphics resources of the test world as byte images: vertex layouts, assembled shader
 * programs, pass states, shader records, materials, textures and meshes. Records point at each
 * other by name through their imports, so the names made from a prefix and a pass number must
 * agree between the function that builds a record and the one that refers to it. MeshRecords joins
 * the shader, material and model builders for one mesh, while BuildShaderDataSet packs shaders
 * alone into bundles. ShaderRecords drops assembly errors, so WriteShaderData runs
 * CheckShaderSources first.
 */
#include "tools/world_data/render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/global_render_data.h"
#include "tools/world_data/race_car_data.h"

#include "platform/shader_assembler.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/resources/render_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace WorldData
{
namespace
{
constexpr uint32_t kRasterType = 0x1;
constexpr uint32_t kMaterialType = 0x2;
constexpr uint32_t kVertexDescriptorType = 0x3;
constexpr uint32_t kVertexProgramStateType = 0x4;
constexpr uint32_t kRenderableType = 0x5;
constexpr uint32_t kMaterialStateType = 0x6;
constexpr uint32_t kSamplerStateType = 0x7;
constexpr uint32_t kShaderProgramType = 0x8;
constexpr uint32_t kModelType = 0x51;
constexpr uint32_t kShaderType = 0x53;
// Element types carry Direct3D 9's declaration type numbers. Their sizes fix the offsets in
// LayoutOf: 4 bytes a float, and 4 bytes for a colour, a packed normal or a pair of halves.
constexpr uint32_t kFloat1Type = 0;
constexpr uint32_t kFloat2Type = 1;
constexpr uint32_t kFloat3Type = 2;
constexpr uint32_t kFloat4Type = 3;
constexpr uint32_t kColourType = 4; // D3DCOLOR
// Four bytes read in memory order: a glyph's colour is packed with red in its low byte.
constexpr uint32_t kByteColourType = 8; // UBYTE4N
constexpr uint32_t kDec3nType = 14;
constexpr uint32_t kHalf2Type = 15; // FLOAT16_2
// The device's numbers for the states the passes set.
constexpr uint32_t kCompareLessEqual = 4;
constexpr uint32_t kCompareAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kFillSolid = 3;
// Blend words: source factor in bits 0-4, operation in 5-7, destination factor from bit 8.
constexpr uint32_t kBlendSourceAlphaOver = 5 | 1 << 5 | 6 << 8; // SRCALPHA, ADD, INVSRCALPHA
// Source alpha 5, add 1 << 5 and one 2 << 8 make 0x225; the blend above it makes 0x625.
constexpr uint32_t kBlendSourceAlphaAdd = 5 | 1 << 5 | 2 << 8;  // SRCALPHA, ADD, ONE

const ShaderSourceFile kShaderSources[] = {
#include "tools/world_data/shader_sources.inc"
};

// The image is zero-filled, so the builders below write only the fields that differ from 0.
Resource RenderRecord(const std::string& name, uint32_t type, uint32_t bytes)
{
    Resource r{name, type, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

// Returns a pointer into the static list of ShaderSourceFiles, which stays valid for the whole
// run, or null for an unknown name. The name must match exactly.
const ShaderSourceFile* FindSource(const std::string& file)
{
    for (const ShaderSourceFile& s : ShaderSourceFiles())
        if (file == s.file)
            return &s;
    return nullptr;
}

// The bytes the game's program record needs after its 20-byte head: 8 a constant and each
// constant's name with its NUL.
uint32_t ConstantRoom(const char* text)
{
    // A constant called `world` takes 8 + 5 + 1 = 14 bytes.
    uint32_t room = 0;
    for (const ShaderConstantLine& c : ShaderConstantLines(text))
        room += 8 + uint32_t(c.name.size()) + 1;
    return room;
}

} // namespace

const std::vector<ShaderSourceFile>& ShaderSourceFiles()
{
    // Filled once on the first call and not changed after it, which is what lets FindSource hand
    // out pointers to its elements.
    static const std::vector<ShaderSourceFile> files(std::begin(kShaderSources), std::end(kShaderSources));
    return files;
}

bool AssembleShaderFile(const std::string& file, std::vector<uint32_t>* words, std::string* error)
{
    // Assembled code is kept by file name, because the same files are asked for again by each
    // bundle and pass. Only successes are stored: a file that fails is tried again and reports its
    // error on each call.
    static std::map<std::string, std::vector<uint32_t>> assembled;
    const auto known = assembled.find(file);
    if (known != assembled.end())
    {
        *words = known->second;
        return true;
    }
    words->clear();
    const ShaderSourceFile* source = FindSource(file);
    if (source == nullptr)
    {
        *error = "shaders/" + file + ": no such file";
        return false;
    }
    if (!AssembleShaderText(file, source->text, words, error))
        return false;
    assembled[file] = *words;
    return true;
}

bool AssembleShaderText(const std::string& file, const char* text, std::vector<uint32_t>* words, std::string* error)
{
    // The assembler reports where it stopped; the file's name is put in front, since the text
    // alone doesn't tell which file it came from.
    platform::shader::AssemblyError at;
    if (platform::shader::AssembleShader(text, words, &at))
        return true;
    *error = "shaders/" + file + ": " + platform::shader::FormatAssemblyError(at);
    return false;
}

std::vector<ShaderConstantLine> ShaderConstantLines(const char* text)
{
    // Reads lines of the form `.constant name type register`. The directive must be the first word
    // on the line, and a line without both a name and a type is skipped. The register's leading
    // letter is dropped, so `c12` gives 12 and `s3` gives 3; a missing number gives 0.
    std::vector<ShaderConstantLine> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string directive, name, type, reg;
        if (words >> directive >> name >> type && directive == ".constant")
        {
            words >> reg;
            names.push_back({name, type, reg.size() > 1 ? uint32_t(std::strtoul(reg.c_str() + 1, nullptr, 10)) : 0});
        }
    }
    return names;
}

bool CheckShaderSources(std::string* error)
{
    // Stops at the first file that fails, leaving its message in `error`. Files that pass stay in
    // AssembleShaderFile's store, so building the records afterwards doesn't assemble them again.
    std::vector<uint32_t> words;
    for (const ShaderSourceFile& s : ShaderSourceFiles())
        if (!AssembleShaderFile(s.file, &words, error))
            return false;
    return true;
}

// `kind` is 0 for a vertex program and 1 for a pixel program, as ShaderRecords numbers them. The
// code goes to the disposable part, which starts empty and is extended word by word; with no words
// the record has a head and no code.
Resource ProgramRecord(const std::string& name, uint32_t kind, const std::vector<uint32_t>& words)
{
    Resource program = RenderRecord(name, kShaderProgramType, sizeof(ShaderProgram));
    Put32(program.main, offsetof(ShaderProgram, kind), kind);
    Put32(program.main, offsetof(ShaderProgram, reserved), 0); // the code at DISPOSABLE 0
    for (uint32_t i = 0; i < words.size(); ++i)
        Put32(program.disposable, 4 * i, words[i]);
    return program;
}

namespace
{
// The vertex layouts' elements in stream 0, their usages from the semantic table.
struct LayoutElement
{
    // Bytes from the start of the vertex.
    uint16_t offset;
    uint32_t type;
    // Also the element's bit in the descriptor's 32-bit semantic mask, so it must stay below 32.
    uint8_t semantic;
};
// Each element's offset is the sum of the sizes before it, and the last one must end at the
// format's VertexStride. Glyph runs 8 + 4 + 8 + 16 = 36 bytes and Groundcover 12 + 12 + 8 + 4 + 4
// + 4 = 44. The Textured elements end at byte 28, where AddVertex stops writing. A changed layout
// therefore needs its stride and the code that fills its vertices changed with it.
std::vector<LayoutElement> LayoutOf(VertexFormat format)
{
    switch (format)
    {
    case VertexFormat::PositionNormal:
        return {{0, kFloat3Type, 1}, {12, kDec3nType, 3}};
    case VertexFormat::Textured:
        return {{0, kFloat3Type, 1}, {12, kDec3nType, 3}, {16, kFloat2Type, 6}, {24, kColourType, 4}};
    case VertexFormat::Screen:
        return {{0, kFloat3Type, 1}, {12, kFloat2Type, 6}};
    case VertexFormat::Glyph:
        return {{0, kFloat2Type, 1}, {8, kByteColourType, 4}, {12, kFloat2Type, 6}, {20, kFloat4Type, 7}};
    case VertexFormat::Sky:
        return {{0, kFloat3Type, 1}, {12, kFloat3Type, 6}};
    case VertexFormat::Particle:
        return {{0, kFloat3Type, 1}, {12, kByteColourType, 4}, {16, kFloat2Type, 6}};
    case VertexFormat::ScreenCapsule:
    case VertexFormat::ParticleFrame:
        return {{0, kFloat3Type, 1}, {12, kByteColourType, 4}, {16, kFloat4Type, 6}};
    case VertexFormat::Groundcover:
        return {{0, kFloat3Type, 1},  {12, kFloat3Type, 7}, {24, kFloat2Type, 8},
                {32, kFloat1Type, 9}, {36, kColourType, 4}, {40, kHalf2Type, 6}};
    }
    return {};
}

// Writes the descriptor's head followed directly by its elements. The mask gathers one bit for
// each semantic: Textured has 1, 3, 6 and 4, which makes 0x5A.
Resource LayoutRecord(const std::string& name, VertexFormat format)
{
    const std::vector<LayoutElement> elements = LayoutOf(format);
    const uint32_t count = uint32_t(elements.size());
    Resource descriptor =
        RenderRecord(name, kVertexDescriptorType, uint32_t(sizeof(VertexDescriptor) + count * sizeof(VertexElement)));
    uint32_t mask = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const LayoutElement& e = elements[i];
        const uint32_t at = uint32_t(sizeof(VertexDescriptor) + i * sizeof(VertexElement));
        // The stream's stride as the stored layout gives it: the load makes the declaration
        // only, and the immediate builder and the stream binding read it from here.
        descriptor.main[at + offsetof(VertexElement, stride)] = uint8_t(VertexStride(format));
        Put16(descriptor.main, at + offsetof(VertexElement, offset), e.offset);
        Put32(descriptor.main, at + offsetof(VertexElement, type), e.type);
        // Neither usage byte names a usage here; the semantic number below identifies the element.
        descriptor.main[at + offsetof(VertexElement, usage)] = 0xFF;
        descriptor.main[at + offsetof(VertexElement, usageIndex)] = 0xFF;
        descriptor.main[at + offsetof(VertexElement, semantic)] = e.semantic;
        mask |= 1u << e.semantic;
    }
    Put32(descriptor.main, offsetof(VertexDescriptor, semanticMask), mask);
    descriptor.main[offsetof(VertexDescriptor, elementCount)] = uint8_t(count);
    return descriptor;
}

// Grows the image when the record reaches past its end and never shrinks it. The record is copied
// byte for byte, so T must be a plain structure.
template <typename T> void PutRecord(std::vector<uint8_t>& bytes, uint32_t at, const T& record)
{
    if (bytes.size() < at + sizeof record)
        bytes.resize(at + sizeof record, 0);
    std::memcpy(bytes.data() + at, &record, sizeof record);
}

// The blend, depth-stencil and rasterizer blocks after the record's three pointers, as the game's
// own initialisers lay them out.
Resource MaterialStateRecord(const std::string& name, const PassStates& states)
{
    // The first 32 bytes hold the head with its three pointers, and each block begins where the
    // one before it ends. The pointers are written as offsets from the record's start.
    constexpr uint32_t kBlendAt = 32;
    constexpr uint32_t kDepthAt = kBlendAt + sizeof(BlendState);
    constexpr uint32_t kRasterAt = kDepthAt + sizeof(DepthStencilState);
    Resource r = RenderRecord(name, kMaterialStateType, kRasterAt + uint32_t(sizeof(RasterizerState)));
    Put32(r.main, offsetof(MaterialState, blend), kBlendAt);
    Put32(r.main, offsetof(MaterialState, depthStencil), kDepthAt);
    Put32(r.main, offsetof(MaterialState, rasterizer), kRasterAt);

    BlendStateDescription blend{};
    // An opaque pass still gets the additive blend word below, but with blending off it has no
    // effect.
    blend.blendingEnabled = states.blend != PassBlend::Opaque;
    blend.blend = states.blend == PassBlend::Alpha ? kBlendSourceAlphaOver : kBlendSourceAlphaAdd;
    // All four colour channels are written in each target.
    for (uint32_t& mask : blend.writeMasks)
        mask = 0xF;
    // The alpha test lets every pixel through.
    blend.alphaFunction = kCompareAlways;
    BlendState blendState{};
    // Each block is set up in a local of its real type and then copied, because the image is only
    // a vector of bytes.
    PutRecord(r.main, kBlendAt, *BlendState::Initialize(&blendState, blend));

    DepthStencilStateDescription depth{};
    // Less-or-equal lets a surface drawn again at the same depth pass the test.
    depth.words[0] = kCompareLessEqual;
    // Words 1 to 3 and 5 to 7 are stencil operations, and words 4 and 8 are the compares that go
    // with them. With keep and always, the stencil neither rejects a pixel nor changes its value.
    for (uint32_t i : {1u, 2u, 3u, 5u, 6u, 7u})
        depth.words[i] = kStencilKeep;
    depth.words[4] = depth.words[8] = kCompareAlways;
    depth.words[10] = depth.words[11] = 0xFFFFFFFFu;
    depth.zEnable = states.depthTest;
    depth.zWriteEnable = states.depthWrite;
    DepthStencilState depthState{};
    PutRecord(r.main, kDepthAt, *DepthStencilState::Initialize(&depthState, depth));

    RasterizerStateDescription raster{};
    raster.fillMode = kFillSolid;
    raster.cullMode = states.cull;
    // All bits set, so no sample is masked out.
    raster.multisampleMask = 0xFFFFFFFFu;
    RasterizerState rasterState{};
    PutRecord(r.main, kRasterAt, *RasterizerState::Initialize(&rasterState, raster));
    return r;
}

// A pass's names: the constants of each side and the samplers of the pixel side, each with its
// register, as its programs' `.constant` lines give them: those bound per draw, and those bound
// from the material's textures.
struct PassNames
{
    // Index 0 is the vertex side and index 1 the pixel side. Only names are kept, since
    // ShaderRecord leaves the constants' registers at 0.
    std::vector<std::string> constants[2];
    // Bound per draw; their order here is the order of the shader's stage list.
    std::vector<ShaderConstantLine> samplers;
    // Named in the pass's materialTextures; they follow the per-draw samplers in the pass's list
    // of ids.
    std::vector<ShaderConstantLine> textures;
};

PassNames NamesOf(const PassSource& pass)
{
    PassNames names;
    const char* files[2] = {pass.vertexProgram, pass.pixelProgram};
    // A file that isn't among the sources adds no names, so its side of the pass stays empty.
    for (uint32_t side = 0; side < 2; ++side)
        if (const ShaderSourceFile* source = FindSource(files[side]))
            for (const ShaderConstantLine& c : ShaderConstantLines(source->text))
            {
                // Samplers of both sides go into the same two lists, those of the vertex program
                // first.
                if (c.type == "sampler")
                {
                    // The pass decides which samplers belong to the material: a name found in
                    // materialTextures is bound from there, and any other sampler is set per draw.
                    const bool own = std::find(pass.materialTextures.begin(), pass.materialTextures.end(),
                                               c.name) != pass.materialTextures.end();
                    (own ? names.textures : names.samplers).push_back(c);
                }
                else
                    names.constants[side].push_back(c.name);
            }
    return names;
}

// The shader record with what follows it: the pass table, the passes with their lists, the name
// table and the texts, each 4-byte aligned.
Resource ShaderRecord(const std::string& prefix, const char* shaderName, const std::vector<PassSource>& passes)
{
    Resource shader = RenderRecord(prefix + "_MESH_SHADER", kShaderType, sizeof(Shader));
    std::vector<uint8_t>& b = shader.main;
    // Appends a zeroed block and returns its offset. `alignment` must be a power of two: with 85
    // bytes used, an alignment of 16 gives 96. Offsets are kept rather than pointers, because each
    // resize may move the storage.
    const auto take = [&b](uint32_t bytes, uint32_t alignment = 4)
    {
        const uint32_t at = (uint32_t(b.size()) + alignment - 1) & ~(alignment - 1);
        b.resize(at + bytes, 0);
        return at;
    };
    std::vector<PassNames> names;
    std::vector<std::string> table;
    // Gives a name its place in the shader's shared name table, adding it on first use, so two
    // passes that use the same constant get the same index. The index is one byte, which limits a
    // shader to 256 different names.
    const auto indexOf = [&table](const std::string& name)
    {
        const auto found = std::find(table.begin(), table.end(), name);
        if (found != table.end())
            return uint8_t(found - table.begin());
        table.push_back(name);
        return uint8_t(table.size() - 1);
    };
    for (const PassSource& pass : passes)
        names.push_back(NamesOf(pass));

    const uint32_t passTable = take(4 * uint32_t(passes.size()));
    Put32(b, offsetof(Shader, passes), passTable);
    b[offsetof(Shader, passCount)] = uint8_t(passes.size());
    Put32(b, offsetof(Shader, storedSize), sizeof(Shader));
    // Each technique starts as not drawn, and the passes then claim theirs. When two passes list
    // the same technique, the later one takes it.
    std::memset(b.data() + offsetof(Shader, techniquePass), kTechniqueNotDrawn, kShaderTechniques);
    std::vector<uint32_t> passAt;
    for (uint32_t p = 0; p < passes.size(); ++p)
    {
        // All passes are reserved before any of their lists, so passAt is complete when the lists
        // are filled in and when the imports are made at the end.
        passAt.push_back(take(sizeof(ShaderPass), 16));
        Put32(b, passTable + 4 * p, passAt[p]);
        for (uint8_t t : passes[p].techniques)
            b[offsetof(Shader, techniquePass) + t] = uint8_t(p);
    }
    for (uint32_t p = 0; p < passes.size(); ++p)
    {
        const uint32_t at = passAt[p];
        const PassNames& n = names[p];
        for (uint32_t side = 0; side < 2; ++side)
        {
            // Every constant a per-draw value (the second of the three groups).
            const uint32_t count = uint32_t(n.constants[side].size());
            // A side without constants keeps its pointers and group lengths at 0.
            if (count == 0)
                continue;
            // Three parallel lists for each side: a name index in one byte, an id in one byte and
            // a register in four. Only the name indices are filled; the other two are room that
            // stays 0.
            const uint32_t entries = take(count);
            for (uint32_t i = 0; i < count; ++i)
                b[entries + i] = indexOf(n.constants[side][i]);
            Put32(b, at + offsetof(ShaderPass, entries) + 4 * side, entries);
            Put32(b, at + offsetof(ShaderPass, ids) + 4 * side, take(count));
            Put32(b, at + offsetof(ShaderPass, registers) + 4 * side, take(4 * count));
            // Each side has three group lengths, so the per-draw count goes to index 1 for the
            // vertex side and index 4 for the pixel side.
            b[at + offsetof(ShaderPass, groupLengths) + 3 * side + 1] = uint8_t(count);
        }
        // The sampler names: the per-draw group from 0, the material's textures after it, each
        // texture with its stage.
        const uint32_t draws = uint32_t(n.samplers.size()), textures = uint32_t(n.textures.size());
        if (draws + textures != 0)
        {
            // One list holds both groups. With two per-draw samplers and one texture, the samplers
            // take places 0 and 1, the texture takes place 2, and textureStart is 2.
            const uint32_t ids = take(draws + textures);
            for (uint32_t i = 0; i < draws; ++i)
                b[ids + i] = indexOf(n.samplers[i].name);
            for (uint32_t i = 0; i < textures; ++i)
                b[ids + draws + i] = indexOf(n.textures[i].name);
            Put32(b, at + offsetof(ShaderPass, samplerIds), ids);
            b[at + offsetof(ShaderPass, drawSamplerCount)] = uint8_t(draws);
        }
        if (textures != 0)
        {
            // The stages run parallel to the texture part of the id list only, so entry 0 belongs
            // to the id at textureStart.
            const uint32_t stages = take(textures);
            for (uint32_t i = 0; i < textures; ++i)
                b[stages + i] = uint8_t(n.textures[i].reg);
            Put32(b, at + offsetof(ShaderPass, textureStages), stages);
            b[at + offsetof(ShaderPass, textureStart)] = uint8_t(draws);
            b[at + offsetof(ShaderPass, textureCount)] = uint8_t(textures);
        }
    }
    // The per-draw samplers' stages, from the first pass that samples.
    for (const PassNames& n : names)
    {
        if (n.samplers.empty())
            continue;
        const uint32_t stages = take(uint32_t(n.samplers.size()));
        for (uint32_t i = 0; i < n.samplers.size(); ++i)
            b[stages + i] = uint8_t(n.samplers[i].reg);
        // The block at index 1, the same place that the per-draw values have among the constants'
        // groups.
        const uint32_t block = offsetof(Shader, samplerBlocks) + sizeof(ShaderSamplerBlock);
        Put32(b, block + offsetof(ShaderSamplerBlock, count), uint32_t(n.samplers.size()));
        Put32(b, block + offsetof(ShaderSamplerBlock, lists), stages);
        // There is one stage list for the whole shader, so the search ends with the first pass
        // that has per-draw samplers.
        break;
    }
    // The extra byte is the closing NUL, already 0 because `take` clears what it adds.
    const auto text = [&](const std::string& value)
    {
        const uint32_t at = take(uint32_t(value.size()) + 1);
        std::memcpy(b.data() + at, value.c_str(), value.size());
        return at;
    };
    // The table's size is fixed here, so each indexOf call has to come before this line. It holds
    // the count, then one offset for each name.
    const uint32_t nameTable = take(4 + 4 * uint32_t(table.size()));
    Put32(b, offsetof(Shader, nameTable), nameTable);
    Put32(b, nameTable, uint32_t(table.size()));
    // These offsets count from the name table's own start, while the shader's and passes' names
    // below are stored as offsets from the record's start.
    for (uint32_t i = 0; i < table.size(); ++i)
        Put32(b, nameTable + 4 + 4 * i, text(table[i]) - nameTable);
    Put32(b, offsetof(Shader, name), text(shaderName));
    for (uint32_t p = 0; p < passes.size(); ++p)
        Put32(b, passAt[p] + offsetof(ShaderPass, name), text(passes[p].name));
    b.resize(Align16(uint32_t(b.size())), 0);

    shader.imports.push_back({prefix + "_MESH_LAYOUT", offsetof(Shader, immediateDescriptor), false});
    // The suffix must be made exactly as in ShaderRecords: the first pass has none and the second
    // ends in 1, as in `_MESH_PP1`. The offsets use passAt, so each pass gets its own programs and
    // state.
    for (uint32_t p = 0; p < passes.size(); ++p)
    {
        const std::string n = p == 0 ? "" : std::to_string(p);
        shader.imports.push_back(
            {prefix + "_MESH_PROGRAMS" + n, passAt[p] + uint32_t(offsetof(ShaderPass, vertexProgramState)), false});
        shader.imports.push_back(
            {prefix + "_MESH_PP" + n, passAt[p] + uint32_t(offsetof(ShaderPass, pixelProgram)), false});
        shader.imports.push_back(
            {prefix + "_MESH_STATE" + n, passAt[p] + uint32_t(offsetof(ShaderPass, materialState)), false});
    }
    return shader;
}
} // namespace

// The bytes from one vertex to the next, which must equal the end of the last element in LayoutOf.
// The value is also stored with each element of the layout record. A value outside the enumeration
// gives 0.
uint32_t VertexStride(VertexFormat format)
{
    switch (format)
    {
    case VertexFormat::PositionNormal:
        return kMeshVertexStride;
    case VertexFormat::Textured:
        return kTexturedVertexStride;
    case VertexFormat::Screen:
        return 20;
    case VertexFormat::Glyph:
        return 36;
    case VertexFormat::Sky:
    case VertexFormat::Particle:
        return 24;
    case VertexFormat::ScreenCapsule:
    case VertexFormat::ParticleFrame:
        return 32;
    case VertexFormat::Groundcover:
        return 44;
    }
    return 0;
}

// `vertex` must be below the vertex count. The position is read as three floats from the vertex's
// first byte, which doesn't suit Glyph, whose position has only two. The copy avoids reading
// floats through a byte pointer.
void MeshSource::Position(uint32_t vertex, float out[3]) const
{
    std::memcpy(out, vertices.data() + size_t(vertex) * Stride(), 3 * sizeof(float));
}

std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName,
                                    const std::vector<PassSource>& passes, VertexFormat format)
{
    std::vector<Resource> out;
    // One layout serves all passes, so each pass's vertex program must work with the same vertex
    // format.
    out.push_back(LayoutRecord(prefix + "_MESH_LAYOUT", format));
    for (uint32_t p = 0; p < passes.size(); ++p)
    {
        // The first pass has no number in its names, so a shader with a single pass has plain
        // names, and the later ones count from 1.
        const std::string n = p == 0 ? "" : std::to_string(p);
        const char* files[2] = {passes[p].vertexProgram, passes[p].pixelProgram};
        const char* programs[2] = {"_MESH_VP", "_MESH_PP"};
        for (uint32_t kind = 0; kind < 2; ++kind)
        {
            // A file that does not assemble gives a program with no code; the tool checks every
            // file before it writes anything (CheckShaderSources).
            std::vector<uint32_t> words;
            std::string error;
            AssembleShaderFile(files[kind], &words, &error);
            Resource program = ProgramRecord(prefix + programs[kind] + n, kind, words);
            const ShaderSourceFile* source = FindSource(files[kind]);
            // The record is enlarged for the constants its text declares, and the size is passed
            // through Align16. An unknown file gets the head alone.
            program.main.resize(Align16(uint32_t(sizeof(ShaderProgram)) + (source ? ConstantRoom(source->text) : 0)),
                                0);
            out.push_back(std::move(program));
        }
        // Ties the pass's vertex program to the shared layout; both are filled in through imports,
        // so the record itself stays 0.
        Resource state = RenderRecord(prefix + "_MESH_PROGRAMS" + n, kVertexProgramStateType, sizeof(VertexProgramState));
        state.imports = {{prefix + "_MESH_VP" + n, offsetof(VertexProgramState, vertexProgram), false},
                         {prefix + "_MESH_LAYOUT", offsetof(VertexProgramState, descriptor), false}};
        out.push_back(state);
        out.push_back(MaterialStateRecord(prefix + "_MESH_STATE" + n, passes[p].states));
    }
    // Comes last and refers by name to the records above.
    out.push_back(ShaderRecord(prefix, shaderName, passes));
    return out;
}

// For a single pass drawn with the PositionNormal format; other formats need the overload that
// takes a list.
std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName, const PassSource& pass)
{
    return ShaderRecords(prefix, shaderName, std::vector<PassSource>{pass}, VertexFormat::PositionNormal);
}

// Packs a normal into three signed 10-bit fields, x lowest, with the top two bits 0. Each
// component is clamped to -1..1 and scaled by 511: 1 becomes 511 and -1 becomes -511, stored as
// 513. The normal (0, 1, 0) packs to 0x7FC00.
uint32_t PackNormal(float x, float y, float z)
{
    const auto code = [](float v)
    {
        const float clamped = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        // The cast cuts towards zero, so the half is added away from zero to round both signs
        // alike.
        const int32_t q = int32_t(clamped * 511.0f + (clamped < 0 ? -0.5f : 0.5f));
        return uint32_t(q) & 0x3FFu;
    };
    return code(x) | code(y) << 10 | code(z) << 20;
}

// Appends one vertex at the end of the byte array. Position and normal take the first 16 bytes.
// Only the Textured format goes on to the texture coordinates and colour, which end at byte 28;
// for PositionNormal `u`, `v` and `colour` are ignored. The other formats have different layouts
// and can't be filled this way.
void AddVertex(MeshSource* mesh, const float position[3], const float normal[3], float u, float v, uint32_t colour)
{
    const uint32_t at = uint32_t(mesh->vertices.size());
    for (uint32_t k = 0; k < 3; ++k)
        PutF32(mesh->vertices, at + 4 * k, position[k]);
    Put32(mesh->vertices, at + 12, PackNormal(normal[0], normal[1], normal[2]));
    if (mesh->format != VertexFormat::Textured)
        return;
    PutF32(mesh->vertices, at + 16, u);
    PutF32(mesh->vertices, at + 20, v);
    Put32(mesh->vertices, at + 24, colour);
}

// Adds 24 vertices and 36 indices. The corners aren't shared between faces, because each face has
// its own normal and texture coordinates. Indices are 16 bits wide, so one mesh has room for 2730
// boxes.
void AddBox(MeshSource* mesh, const float centre[3], const float half[3], uint32_t colour)
{
    // Must be read before the faces are added, because the vertex count no longer tells
    // afterwards.
    const bool first = mesh->VertexCount() == 0;
    // Each face: its normal axis and sign; its four corners go round it so that (0, 1, 2) and
    // (0, 2, 3) face out.
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (const float sign : {-1.0f, 1.0f})
        {
            // The axes are taken in cyclic order, so u cross v points along the positive axis: the
            // x face uses y and z. That makes the corner order face outwards on the positive side.
            const uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t firstVertex = uint16_t(mesh->VertexCount());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (uint32_t c = 0; c < 4; ++c)
            {
                float p[3];
                p[axis] = centre[axis] + sign * half[axis];
                // On the negative face the corners go the other way round, so it faces out too.
                p[u] = centre[u] + corners[c][0] * half[u];
                p[v] = centre[v] + corners[c][1] * sign * half[v];
                float n[3] = {0, 0, 0};
                n[axis] = sign;
                // Each face spans the texture once, from 0 to 1 both ways, whatever the box's
                // size.
                AddVertex(mesh, p, n, corners[c][0] * 0.5f + 0.5f, corners[c][1] * 0.5f + 0.5f, colour);
            }
            for (const uint16_t i : {0, 1, 2, 0, 2, 3})
                mesh->indices.push_back(uint16_t(firstVertex + i));
        }
    // The cube: the smallest about the first box's centre that holds every box so far.
    if (first)
        std::memcpy(mesh->centre, centre, sizeof mesh->centre);
    // The centre stays put and only the half size grows. After a box of half size 1 at the origin,
    // a second one at x = 5 reaches 6, so the half size becomes 6.
    for (uint32_t k = 0; k < 3; ++k)
    {
        const float reach = std::max(std::abs(centre[k] + half[k] - mesh->centre[k]),
                                     std::abs(centre[k] - half[k] - mesh->centre[k]));
        mesh->halfSize = std::max(mesh->halfSize, reach);
    }
}

// Adds four vertices and two triangles. The normal is the edge from corner 0 to 1 crossed with the
// edge from corner 0 to 3: with corner 1 along +z and corner 3 along +x, it points up. The two
// edges must have length and not be parallel, because the normal is divided by its length. The
// cube isn't updated, so a mesh made of quads needs FitCube afterwards.
void AddQuad(MeshSource* mesh, const float corners[4][3], uint32_t colour, float tile)
{
    float a[3], b[3], n[3];
    for (uint32_t k = 0; k < 3; ++k)
    {
        a[k] = corners[1][k] - corners[0][k];
        b[k] = corners[3][k] - corners[0][k];
    }
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& k : n)
        k /= length;
    // `tile` is the length one texture repeat covers and must not be 0: an edge of 10 with a tile
    // of 4 repeats the texture 2.5 times.
    const float across[2] = {std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / tile,
                             std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) / tile};
    const float uv[4][2] = {{0, 0}, {across[0], 0}, {across[0], across[1]}, {0, across[1]}};
    const uint16_t first = uint16_t(mesh->VertexCount());
    for (uint32_t c = 0; c < 4; ++c)
        AddVertex(mesh, corners[c], n, uv[c][0], uv[c][1], colour);
    for (const uint16_t i : {0, 1, 2, 0, 2, 3})
        mesh->indices.push_back(uint16_t(first + i));
}

// Recomputes the centre and half size from all vertices, replacing what AddBox kept, so it belongs
// after the last vertex is added. An empty mesh gets 0 for both.
void FitCube(MeshSource* mesh)
{
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < mesh->VertexCount(); ++i)
    {
        float p[3];
        mesh->Position(i, p);
        for (uint32_t k = 0; k < 3; ++k)
        {
            lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
            hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
        }
    }
    // Half the box's diagonal: the cube's half size is also the radius culling takes round it.
    float reach = 0;
    for (uint32_t k = 0; k < 3; ++k)
    {
        mesh->centre[k] = 0.5f * (lo[k] + hi[k]);
        // A quarter of each squared extent is the square of the half extent: a flat box of 6 by 8
        // sums to 9 + 16 = 25 and gives a half size of 5.
        reach += 0.25f * (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    mesh->halfSize = std::sqrt(reach);
}

// A texture with a single level. Each texel is one 32-bit word, already packed in the given
// format, and the caller supplies as many as the width and height call for. Width and height are
// stored in 16 bits.
Resource RasterRecord(const std::string& name, uint32_t width, uint32_t height, uint32_t format,
                      const std::vector<uint32_t>& texels)
{
    Resource r = RenderRecord(name, kRasterType, sizeof(KoRaster));
    Put32(r.main, offsetof(KoRaster, reserved0), 0); // the texels at DISPOSABLE 0
    Put32(r.main, offsetof(KoRaster, format), format);
    Put16(r.main, offsetof(KoRaster, width), uint16_t(width));
    Put16(r.main, offsetof(KoRaster, height), uint16_t(height));
    r.main[offsetof(KoRaster, depth)] = 1;
    r.main[offsetof(KoRaster, levels)] = 1;
    for (uint32_t i = 0; i < texels.size(); ++i)
        Put32(r.disposable, 4 * i, texels[i]);
    return r;
}

// The words are copied as they are into the description, so their order is that of
// SamplerStateDescription, and the caller must supply all nine.
Resource SamplerStateRecord(const std::string& name, const uint32_t words[9])
{
    Resource r = RenderRecord(name, kSamplerStateType, sizeof(SamplerState));
    SamplerStateDescription description{};
    std::memcpy(description.words, words, sizeof description.words);
    SamplerState state{};
    PutRecord(r.main, 0, *SamplerState::Initialize(&state, description));
    return r;
}

Resource MaterialRecord(const std::string& name, const std::string& shader, uint64_t id,
                        const std::vector<MaterialTexture>& textures)
{
    // Each texture needs three words after the head, one in each of three lists: keys, rasters and
    // sampler states.
    const uint32_t count = uint32_t(textures.size());
    Resource material = RenderRecord(name, kMaterialType, uint32_t(sizeof(Material)) + 12 * count);
    material.id = id;
    material.imports = {{shader, offsetof(Material, shader), false}};
    // Without textures the count and list pointers stay 0, and the shader is the only import.
    if (count == 0)
        return material;
    Put32(material.main, offsetof(Material, textureCount), count);
    // The lists lie one after the other. With two textures and S the size of Material, the keys
    // start at S, the rasters at S + 8 and the samplers at S + 16, and the imports below use the
    // same offsets.
    for (uint32_t list = 0; list < 3; ++list)
        Put32(material.main, uint32_t(offsetof(Material, textureLists)) + 4 * list,
              uint32_t(sizeof(Material)) + 4 * count * list);
    // The keys stay 0; the rasters and sampler states are filled in by the loader.
    for (uint32_t i = 0; i < count; ++i)
    {
        material.imports.push_back({textures[i].raster, uint32_t(sizeof(Material)) + 4 * (count + i), false});
        material.imports.push_back({textures[i].sampler, uint32_t(sizeof(Material)) + 4 * (2 * count + i), false});
    }
    return material;
}

std::vector<Resource> ModelRecords(const std::string& prefix, const std::string& material, const MeshSource& mesh,
                                   uint32_t levels, float drawDistance)
{
    std::vector<Resource> out;
    // The renderable: its bounding cube, one primitive (at 48, from the pointer array at 32) of
    // indexed triangles with one stream, its index record at 128 and its vertex record at 144.
    // DISPOSABLE: the indices from 0, the vertices from the next 16-byte boundary.
    constexpr uint32_t kPrimitiveAt = 48, kIndexAt = 128, kVertexAt = 144;
    Resource renderable = RenderRecord(prefix + "_MESH_OBJECT", kRenderableType, 176);
    for (uint32_t k = 0; k < 3; ++k)
        PutF32(renderable.main, offsetof(Renderable, boundingCube) + 4 * k, mesh.centre[k]);
    PutF32(renderable.main, offsetof(Renderable, boundingCube) + 12, mesh.halfSize);
    Put16(renderable.main, offsetof(Renderable, primitiveCount), 1);
    Put32(renderable.main, offsetof(Renderable, primitives), 32);
    // The pointer array has a single entry, the primitive right after it.
    Put32(renderable.main, 32, kPrimitiveAt);
    Put32(renderable.main, kPrimitiveAt + offsetof(RenderPrimitive, primitiveType), kTriangleList);
    Put32(renderable.main, kPrimitiveAt + offsetof(RenderPrimitive, vertexCount), mesh.VertexCount());
    // The count is of triangles, so 36 indices give 12. The index list must come in whole threes.
    Put32(renderable.main, kPrimitiveAt + offsetof(RenderPrimitive, primitiveCount), uint32_t(mesh.indices.size() / 3));
    renderable.main[kPrimitiveAt + offsetof(RenderPrimitive, streamCount)] = 1;
    Put32(renderable.main, kPrimitiveAt + offsetof(RenderPrimitive, indexBuffer), kIndexAt);
    Put32(renderable.main, kPrimitiveAt + offsetof(RenderPrimitive, streams), kVertexAt);
    std::vector<uint8_t> indices;
    for (uint32_t i = 0; i < mesh.indices.size(); ++i)
        Put16(indices, 2 * i, mesh.indices[i]);
    // A box's 36 indices take 72 bytes, so its vertices start at byte 80.
    const uint32_t verticesAt = Align16(uint32_t(indices.size()));
    Put32(renderable.main, kIndexAt + offsetof(IndexBuffer, count), uint32_t(mesh.indices.size()));
    Put32(renderable.main, kIndexAt + offsetof(IndexBuffer, zero), 0);
    // The field called `zero` carries the offset of the buffer's data in the disposable part: 0
    // for the indices above and verticesAt here.
    Put32(renderable.main, kVertexAt + offsetof(VertexBuffer, zero), verticesAt);
    Put32(renderable.main, kVertexAt + offsetof(VertexBuffer, size), uint32_t(mesh.vertices.size()));
    renderable.disposable = indices;
    // The padding must go in before the vertices are appended, or they would begin earlier than
    // the offset stored above.
    renderable.disposable.resize(verticesAt, 0);
    renderable.disposable.insert(renderable.disposable.end(), mesh.vertices.begin(), mesh.vertices.end());
    renderable.imports = {{material, kPrimitiveAt + offsetof(RenderPrimitive, material), false}};
    out.push_back(renderable);

    // The mesh: one renderable (its reference at 32), a level table (at 40) naming it at each of
    // the detail levels it is drawn at, one level of detail (its distance at 48).
    Resource model = RenderRecord(prefix + "_MESH", kModelType, 56);
    Put32(model.main, offsetof(Model, renderables), 32);
    Put32(model.main, offsetof(Model, lodTable), 40);
    Put32(model.main, offsetof(Model, lodDistances), 48);
    model.main[offsetof(Model, renderableCount)] = 1;
    // The level table lies between byte 40 and the distance at 48, which leaves it eight bytes.
    model.main[offsetof(Model, lodTableLength)] = uint8_t(levels);
    model.main[offsetof(Model, lodCount)] = 1;
    // The level table's entries stay 0: renderable 0 at every level.
    PutF32(model.main, 48, drawDistance);
    // The name must be the one given to the renderable above, as the model finds it only through
    // this import.
    model.imports = {{prefix + "_MESH_OBJECT", 32, false}};
    out.push_back(model);
    return out;
}

std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName,
                                  const std::vector<PassSource>& passes, const MeshSource& mesh, uint32_t levels,
                                  float drawDistance)
{
    // The layout is taken from the mesh's own format, so the shader reads the vertices the way
    // they were written.
    std::vector<Resource> out = ShaderRecords(prefix, shaderName, passes, mesh.format);
    out.push_back(MaterialRecord(prefix + "_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix, prefix + "_MESH_MATERIAL", mesh, levels, drawDistance))
        out.push_back(std::move(r));
    return out;
}

std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName, const PassSource& pass,
                                  const MeshSource& mesh, uint32_t levels, float drawDistance)
{
    // Wraps the one pass in a list; the records are the same as for a list of one.
    return MeshRecords(prefix, shaderName, std::vector<PassSource>{pass}, mesh, levels, drawDistance);
}

std::string ShaderBundlePath(uint32_t depthTechnique)
{
    return "SHADERS" + std::to_string(depthTechnique) + ".BNDL";
}

std::vector<PassSource> WorldOpaquePasses()
{
    // A pass's place in this list becomes the number in its record names and in the technique
    // table: techniques 13 to 17 draw with pass 0, and 1 and 4 with pass 1.
    return {{"GBuffer", "world_gbuffer.vsa", "world_gbuffer.psa", {13, 14, 15, 16, 17}},
            {"ZOnly", "world_zonly.vsa", "world_zonly.psa", {1, 4}}};
}

std::vector<PassSource> VehiclePasses(bool shadowPasses)
{
    // The paint at every technique the car renderer picks for a body outside mirrors and
    // environment maps: plain, skinned, damaged and both (0, 2, 5, 8); the wheels take 0 or the
    // flipped technique, which falls back to "Default".
    // The car renderer's packets go to the forward slots, drawn over the lit picture.
    std::vector<PassSource> passes = {{"Default", "world_gbuffer.vsa", "vehicle_forward.psa", {0, 2, 5, 8}}};
    if (!shadowPasses)
        return passes;
    // Single-sided: the faces turned from the light are culled.
    PassStates oneSided;
    oneSided.cull = 2;
    // These become passes 1 to 3, after "Default". They share the same two programs and the same
    // culling, and differ only in name and technique. The first pair is spelled out because the
    // list takes its element type from it.
    for (const auto& [name, technique] : {std::pair<const char*, uint8_t>{"ZOnlyVehicleSkinnedOpaqueSingleSided", 3},
                                          {"ZOnlyVehicleDamagedOpaqueSingleSided", 6},
                                          {"ZOnlyVehicleSkinnedDamagedOpaqueSingleSided", 9}})
        passes.push_back({name, "world_zonly.vsa", "world_zonly.psa", {technique}, oneSided});
    return passes;
}

// Every bundle: the world's opaque shader, the vehicle shader and the shaders of the global
// materials; without shadows (bundles 0, 3 and 6) the vehicle shader has no depth passes.
std::vector<Bundle> BuildShaderDataSet()
{
    std::vector<Bundle> bundles;
    for (uint32_t t = 0; t < kShaderBundles; ++t)
    {
        // Each bundle gets its own complete copy of the records, though the shader files behind
        // them are assembled only once.
        Bundle b{ShaderBundlePath(t), true, {}};
        for (Resource& r : ShaderRecords("WORLD_OPAQUE", kWorldShaderName, WorldOpaquePasses(), VertexFormat::Textured))
            b.resources.push_back(std::move(r));
        for (Resource& r : ShaderRecords("VEHICLE_OPAQUE", kCarShaderName, VehiclePasses(t % kShadowLevels != 0),
                                         VertexFormat::Textured))
            b.resources.push_back(std::move(r));
        for (Resource& r : GlobalShaderRecords())
            b.resources.push_back(std::move(r));
        bundles.push_back(std::move(b));
    }
    return bundles;
}

bool WriteShaderData(const std::string& folder, std::string* error)
{
    // The check runs first and stops the rest when it fails, so no bundle is built or written from
    // a program without code.
    return CheckShaderSources(error) && WriteBundles(folder, BuildShaderDataSet(), error);
}
} // namespace WorldData
