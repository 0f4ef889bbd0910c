#include "tools/world_data/render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/character_data.h"

#include "platform/shader_assembler.h"
#include "render/resources/render_records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace WorldData
{
namespace
{
constexpr uint32_t kMaterialType = 0x2;
constexpr uint32_t kVertexDescriptorType = 0x3;
constexpr uint32_t kVertexProgramStateType = 0x4;
constexpr uint32_t kRenderableType = 0x5;
constexpr uint32_t kMaterialStateType = 0x6;
constexpr uint32_t kShaderProgramType = 0x8;
constexpr uint32_t kModelType = 0x51;
constexpr uint32_t kShaderType = 0x53;
constexpr uint32_t kDec3nType = 14;

const ShaderSourceFile kShaderSources[] = {
#include "tools/world_data/shader_sources.inc"
};

Resource RenderRecord(const std::string& name, uint32_t type, uint32_t bytes)
{
    Resource r{name, type, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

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
    uint32_t room = 0;
    for (const ShaderConstantLine& c : ShaderConstantLines(text))
        room += 8 + uint32_t(c.name.size()) + 1;
    return room;
}

// The shader's stored form: its record (256 bytes), the pass table at 256 holding one pass at
// 320, the shader's name at 600, the pass's name at 640.
constexpr uint32_t kPassTableAt = 256;
constexpr uint32_t kPassAt = 320;
constexpr uint32_t kShaderNameAt = 600;
constexpr uint32_t kPassNameAt = 640;
constexpr uint32_t kShaderBytes = 768;
} // namespace

const std::vector<ShaderSourceFile>& ShaderSourceFiles()
{
    static const std::vector<ShaderSourceFile> files(std::begin(kShaderSources), std::end(kShaderSources));
    return files;
}

bool AssembleShaderFile(const std::string& file, std::vector<uint32_t>* words, std::string* error)
{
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
    platform::shader::AssemblyError at;
    if (platform::shader::AssembleShader(text, words, &at))
        return true;
    *error = "shaders/" + file + ": " + platform::shader::FormatAssemblyError(at);
    return false;
}

std::vector<ShaderConstantLine> ShaderConstantLines(const char* text)
{
    std::vector<ShaderConstantLine> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string directive, name, type;
        if (words >> directive >> name >> type && directive == ".constant")
            names.push_back({name, type});
    }
    return names;
}

bool CheckShaderSources(std::string* error)
{
    std::vector<uint32_t> words;
    for (const ShaderSourceFile& s : ShaderSourceFiles())
        if (!AssembleShaderFile(s.file, &words, error))
            return false;
    return true;
}

Resource ProgramRecord(const std::string& name, uint32_t kind, const std::vector<uint32_t>& words)
{
    Resource program = RenderRecord(name, kShaderProgramType, sizeof(ShaderProgram));
    Put32(program.main, offsetof(ShaderProgram, kind), kind);
    Put32(program.main, offsetof(ShaderProgram, reserved), 0); // the code at DISPOSABLE 0
    for (uint32_t i = 0; i < words.size(); ++i)
        Put32(program.disposable, 4 * i, words[i]);
    return program;
}

std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName, const PassSource& pass)
{
    std::vector<Resource> out;
    // Two elements in stream 0, their usages from the semantic table: the float3 position at 0
    // (semantic 1, POSITION 0) and the DEC3N normal at 12 (semantic 3, NORMAL 0).
    constexpr struct
    {
        uint16_t offset;
        uint32_t type;
        uint8_t semantic;
    } kElements[2] = {{0, kDriverVertexType, 1}, {12, kDec3nType, 3}};
    Resource descriptor = RenderRecord(prefix + "_MESH_LAYOUT", kVertexDescriptorType,
                                       sizeof(VertexDescriptor) + 2 * sizeof(VertexElement));
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 2; ++i)
    {
        const uint32_t at = sizeof(VertexDescriptor) + i * sizeof(VertexElement);
        Put16(descriptor.main, at + offsetof(VertexElement, offset), kElements[i].offset);
        Put32(descriptor.main, at + offsetof(VertexElement, type), kElements[i].type);
        descriptor.main[at + offsetof(VertexElement, usage)] = 0xFF;
        descriptor.main[at + offsetof(VertexElement, usageIndex)] = 0xFF;
        descriptor.main[at + offsetof(VertexElement, semantic)] = kElements[i].semantic;
        mask |= 1u << kElements[i].semantic;
    }
    Put32(descriptor.main, offsetof(VertexDescriptor, semanticMask), mask);
    descriptor.main[offsetof(VertexDescriptor, elementCount)] = 2;
    out.push_back(descriptor);

    const char* files[2] = {pass.vertexProgram, pass.pixelProgram};
    const char* programs[2] = {"MESH_VP", "MESH_PP"};
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        // A file that does not assemble gives a program with no code; the tool checks every
        // file before it writes anything (CheckShaderSources).
        std::vector<uint32_t> words;
        std::string error;
        AssembleShaderFile(files[kind], &words, &error);
        Resource program = ProgramRecord(prefix + "_" + programs[kind], kind, words);
        const ShaderSourceFile* source = FindSource(files[kind]);
        program.main.resize(Align16(uint32_t(sizeof(ShaderProgram)) + (source ? ConstantRoom(source->text) : 0)), 0);
        out.push_back(std::move(program));
    }

    Resource state = RenderRecord(prefix + "_MESH_PROGRAMS", kVertexProgramStateType, sizeof(VertexProgramState));
    state.imports = {{prefix + "_MESH_VP", offsetof(VertexProgramState, vertexProgram), false},
                     {prefix + "_MESH_LAYOUT", offsetof(VertexProgramState, descriptor), false}};
    out.push_back(state);

    // The blend, depth-stencil and rasterizer blocks after the three pointers.
    Resource materialState = RenderRecord(prefix + "_MESH_STATE", kMaterialStateType, 32 + 48 + 68 + 44);
    Put32(materialState.main, offsetof(MaterialState, blend), 32);
    Put32(materialState.main, offsetof(MaterialState, depthStencil), 80);
    Put32(materialState.main, offsetof(MaterialState, rasterizer), 148);
    out.push_back(materialState);

    // Only the techniques listed draw the pass.
    Resource shader = RenderRecord(prefix + "_MESH_SHADER", kShaderType, kShaderBytes);
    Put32(shader.main, offsetof(Shader, passes), kPassTableAt);
    Put32(shader.main, offsetof(Shader, name), kShaderNameAt);
    shader.main[offsetof(Shader, passCount)] = 1;
    Put32(shader.main, offsetof(Shader, storedSize), 256);
    std::memset(shader.main.data() + offsetof(Shader, techniquePass), kTechniqueNotDrawn, kShaderTechniques);
    for (uint8_t t : pass.techniques)
        shader.main[offsetof(Shader, techniquePass) + t] = 0;
    Put32(shader.main, kPassTableAt, kPassAt);
    Put32(shader.main, kPassAt + offsetof(ShaderPass, name), kPassNameAt);
    std::strncpy(reinterpret_cast<char*>(shader.main.data() + kShaderNameAt), shaderName, 39);
    std::strncpy(reinterpret_cast<char*>(shader.main.data() + kPassNameAt), pass.name, 63);
    shader.imports = {{prefix + "_MESH_PROGRAMS", kPassAt + offsetof(ShaderPass, vertexProgramState), false},
                      {prefix + "_MESH_PP", kPassAt + offsetof(ShaderPass, pixelProgram), false},
                      {prefix + "_MESH_STATE", kPassAt + offsetof(ShaderPass, materialState), false}};
    out.push_back(shader);
    return out;
}

uint32_t PackNormal(float x, float y, float z)
{
    const auto code = [](float v)
    {
        const float clamped = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        const int32_t q = int32_t(clamped * 511.0f + (clamped < 0 ? -0.5f : 0.5f));
        return uint32_t(q) & 0x3FFu;
    };
    return code(x) | code(y) << 10 | code(z) << 20;
}

void AddBox(MeshSource* mesh, const float centre[3], const float half[3])
{
    // Each face: its normal axis and sign; its four corners go round it so that (0, 1, 2) and
    // (0, 2, 3) face out.
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (const float sign : {-1.0f, 1.0f})
        {
            const uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
            const uint16_t first = uint16_t(mesh->VertexCount());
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
                const uint32_t at = uint32_t(mesh->vertices.size());
                for (uint32_t k = 0; k < 3; ++k)
                    PutF32(mesh->vertices, at + 4 * k, p[k]);
                Put32(mesh->vertices, at + 12, PackNormal(n[0], n[1], n[2]));
            }
            for (const uint16_t i : {0, 1, 2, 0, 2, 3})
                mesh->indices.push_back(uint16_t(first + i));
        }
    // The cube: the smallest about the first box's centre that holds every box so far.
    if (mesh->VertexCount() == 24)
        std::memcpy(mesh->centre, centre, sizeof mesh->centre);
    for (uint32_t k = 0; k < 3; ++k)
    {
        const float reach = std::max(std::abs(centre[k] + half[k] - mesh->centre[k]),
                                     std::abs(centre[k] - half[k] - mesh->centre[k]));
        mesh->halfSize = std::max(mesh->halfSize, reach);
    }
}

std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName, const PassSource& pass,
                                  const MeshSource& mesh, uint32_t levels, float drawDistance)
{
    std::vector<Resource> out = ShaderRecords(prefix, shaderName, pass);

    Resource material = RenderRecord(prefix + "_MESH_MATERIAL", kMaterialType, sizeof(Material));
    material.imports = {{prefix + "_MESH_SHADER", offsetof(Material, shader), false}};
    out.push_back(material);

    // The renderable: its bounding cube, one primitive (at 48, from the pointer array at 32) of
    // indexed triangles with one stream, its index record at 128 and its vertex record at 144.
    // DISPOSABLE: the indices from 0, the vertices from the next 16-byte boundary.
    Resource renderable = RenderRecord(prefix + "_MESH_OBJECT", kRenderableType, 176);
    for (uint32_t k = 0; k < 3; ++k)
        PutF32(renderable.main, 4 * k, mesh.centre[k]);
    PutF32(renderable.main, 12, mesh.halfSize);
    Put16(renderable.main, 18, 1);
    Put32(renderable.main, 20, 32);
    Put32(renderable.main, 32, 48);
    Put32(renderable.main, 48 + 16, kTriangleList);
    Put32(renderable.main, 48 + 28, mesh.VertexCount());
    Put32(renderable.main, 48 + 36, uint32_t(mesh.indices.size() / 3));
    renderable.main[48 + 45] = 1;
    Put32(renderable.main, 48 + 48, 128);
    Put32(renderable.main, 48 + 52, 144);
    std::vector<uint8_t> indices;
    for (uint32_t i = 0; i < mesh.indices.size(); ++i)
        Put16(indices, 2 * i, mesh.indices[i]);
    const uint32_t verticesAt = Align16(uint32_t(indices.size()));
    Put32(renderable.main, 128, uint32_t(mesh.indices.size()));
    Put32(renderable.main, 132, 0);
    Put32(renderable.main, 144, verticesAt);
    Put32(renderable.main, 152, uint32_t(mesh.vertices.size()));
    renderable.disposable = indices;
    renderable.disposable.resize(verticesAt, 0);
    renderable.disposable.insert(renderable.disposable.end(), mesh.vertices.begin(), mesh.vertices.end());
    renderable.imports = {{prefix + "_MESH_MATERIAL", 48 + offsetof(RenderPrimitive, material), false}};
    out.push_back(renderable);

    // The mesh: one renderable (its reference at 32), a level table (at 40) naming it at each of
    // the detail levels it is drawn at, one level of detail (its distance at 48).
    Resource model = RenderRecord(prefix + "_MESH", kModelType, 56);
    Put32(model.main, 0, 32);
    Put32(model.main, 4, 40);
    Put32(model.main, 8, 48);
    model.main[16] = 1;
    model.main[offsetof(Model, lodTableLength)] = uint8_t(levels);
    model.main[20] = 1;
    // The level table's entries stay 0: renderable 0 at every level.
    PutF32(model.main, 48, drawDistance);
    model.imports = {{prefix + "_MESH_OBJECT", 32, false}};
    out.push_back(model);
    return out;
}

std::string ShaderBundlePath(uint32_t depthTechnique)
{
    return "SHADERS" + std::to_string(depthTechnique) + ".BNDL";
}

// The world's opaque shader: its G-buffer pass at the G-buffer technique and those that fall back
// to it, and its depth pass at the depth technique and the shadow map's.
std::vector<Bundle> BuildShaderDataSet()
{
    std::vector<Bundle> bundles;
    for (uint32_t t = 0; t < kShaderBundles; ++t)
    {
        Bundle b{ShaderBundlePath(t), true, {}};
        const PassSource gbuffer{"GBuffer", "world_gbuffer.vsa", "world_gbuffer.psa", {13, 14, 15, 16, 17}};
        const PassSource depth{"ZOnly", "world_zonly.vsa", "world_zonly.psa", {1, 4}};
        for (Resource& r : ShaderRecords("WORLD_OPAQUE_GBUFFER", "World_Opaque", gbuffer))
            b.resources.push_back(std::move(r));
        for (Resource& r : ShaderRecords("WORLD_OPAQUE_ZONLY", "World_Opaque_ZOnly", depth))
            b.resources.push_back(std::move(r));
        bundles.push_back(std::move(b));
    }
    return bundles;
}

bool WriteShaderData(const std::string& folder, std::string* error)
{
    return CheckShaderSources(error) && WriteBundles(folder, BuildShaderDataSet(), error);
}
} // namespace WorldData
