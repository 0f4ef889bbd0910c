#pragma once
// The render records of the test world: the shader programs (assembled from the text files in
// tools/world_data/shaders/), the shaders that draw with them, and the meshes, laid out as the
// renderer's records lie in a bundle.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// One program's text as the tool carries it: its file name in shaders/ and the file's text.
struct ShaderSourceFile
{
    const char* file;
    const char* text;
};
const std::vector<ShaderSourceFile>& ShaderSourceFiles();

// The program's tokens; false with "shaders/<file>: line L, column C: expected ..." (or "no such
// file") when it does not assemble. Each file is assembled once and kept for the run.
bool AssembleShaderFile(const std::string& file, std::vector<uint32_t>* words, std::string* error);
// The same for a text under the file name given, without keeping it.
bool AssembleShaderText(const std::string& file, const char* text, std::vector<uint32_t>* words, std::string* error);
// The names, types (bool, int4, float4, sampler) and first registers the text's `.constant` lines
// give, in their order.
struct ShaderConstantLine
{
    std::string name;
    std::string type;
    uint32_t reg = 0;
};
std::vector<ShaderConstantLine> ShaderConstantLines(const char* text);
// Every file in shaders/ assembles; false with the first that does not.
bool CheckShaderSources(std::string* error);

// How a pass writes: its blending, its depth test and write, which faces it culls (the device's
// cull mode: 1 none, 2 clockwise, 3 counter-clockwise) and which colour channels it writes.
enum class PassBlend : uint8_t
{
    Opaque,
    Alpha,    // source alpha over the target
    Additive, // source alpha added to the target
};
struct PassStates
{
    PassBlend blend = PassBlend::Opaque;
    bool depthTest = true;
    bool depthWrite = true;
    uint32_t cull = 1;
};

// One pass of a shader as a bundle holds it: the pass's name, its vertex and pixel programs (file
// names in shaders/), the techniques it is stored at (the game's fix-up adds every technique whose
// names take it) and how it writes.
struct PassSource
{
    const char* name;
    const char* vertexProgram;
    const char* pixelProgram;
    std::vector<uint8_t> techniques;
    PassStates states = {};
    // The samplers of the pixel program that take the material's own textures (bound from the
    // material, in the order its texture list gives them) rather than per draw.
    std::vector<std::string> materialTextures = {};
};

// The vertex layouts, each one stream with its usages from the semantic table:
// - PositionNormal, the meshes': a float3 position (semantic 1) and a DEC3N normal (semantic 3),
//   16 bytes a vertex, drawn as indexed triangles with 16-bit indices;
// - Textured: those followed by a float2 texture coordinate (semantic 6) and a D3DCOLOR colour
//   (semantic 4), 28 bytes;
// - Screen, the screen quads and strips the renderer builds: a float3 position and a float2
//   texture coordinate, 20 bytes;
// - Glyph, the string renderer's text: a float2 position, a colour, a float2 texture coordinate
//   and a float4 of glyph bounds (semantic 7), 36 bytes;
// - Sky, the sky dome's vertex buffer: the float3 direction as its position and the float3 shell
//   distance and texture coordinate as its first texture coordinate, 24 bytes;
// - Particle, the particle sprites' corners the effects build: a float3 position in the world, a
//   colour of four bytes (red first) and a float2 texture coordinate, 24 bytes.
enum class VertexFormat : uint8_t
{
    PositionNormal,
    Textured,
    Screen,
    Glyph,
    Sky,
    Particle,
    // A corner already on the screen (x and y in device units, the depth), a byte colour and four
    // texture coordinates: the capsule quads of the smeared sprites, trails and light beams.
    ScreenCapsule,
    // A sprite's corner on a frame of a texture atlas: a float3 position in the world, a byte
    // colour and a float4 texture coordinate (u, v, the frame, 0), 32 bytes.
    ParticleFrame,
    // A groundcover quad's corner as the groundcover job writes it: the instance's float3
    // position (semantic 1), float3 orientation (semantic 7), float2 sizes (semantic 8), float
    // variation (semantic 9), D3DCOLOR colour (semantic 4) and the corner as two half floats
    // (semantic 6), 44 bytes.
    Groundcover,
};
constexpr uint32_t kMeshVertexStride = 16;
constexpr uint32_t kTexturedVertexStride = 28;
uint32_t VertexStride(VertexFormat format);

struct MeshSource
{
    VertexFormat format = VertexFormat::PositionNormal;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // The bounding cube: its centre and half size.
    float centre[3] = {0, 0, 0};
    float halfSize = 0;
    uint32_t Stride() const { return VertexStride(format); }
    uint32_t VertexCount() const { return uint32_t(vertices.size() / Stride()); }
    // The vertex's position.
    void Position(uint32_t vertex, float out[3]) const;
};
// A unit normal packed as DEC3N: x, y and z as 10-bit signed codes of 511 a unit, x lowest.
uint32_t PackNormal(float x, float y, float z);
// A colour as D3DCOLOR stores it: blue in the low byte, then green, red and alpha.
constexpr uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}
// Appends one vertex in the mesh's layout.
void AddVertex(MeshSource* mesh, const float position[3], const float normal[3], float u, float v,
               uint32_t colour);
// Appends an axis-aligned box about `centre` of `half` extents: four corners a face, each with the
// face's normal, two triangles a face wound outward; the cube is widened to hold it.
void AddBox(MeshSource* mesh, const float centre[3], const float half[3], uint32_t colour = 0xFFFFFFFF);
// Appends a flat quad whose corners go counter-clockwise about its face's normal, as two
// triangles (0, 1, 2) and (0, 2, 3); its texture coordinate is the corner's position across the
// quad in `tile` metres a repeat.
void AddQuad(MeshSource* mesh, const float corners[4][3], uint32_t colour, float tile);
// Sets the cube to the one about the middle of every vertex that holds them all.
void FitCube(MeshSource* mesh);

// The records of a shader named `shaderName`: a vertex layout, per pass its two programs, their
// state and a material state, and the shader, named `prefix` + "_" + what ("MESH_LAYOUT",
// "MESH_VP", "MESH_PP", "MESH_PROGRAMS", "MESH_STATE" for pass 0, the same with the pass's number
// after it for the others, "MESH_SHADER"), each naming the others by import, in the order the
// loader needs them. Every constant a program names is listed in its pass as a per-draw value
// and every sampler as a per-draw binding at its stage, so the game binds them by name at load;
// the passes of one shader sample the same stages.
std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName,
                                    const std::vector<PassSource>& passes, VertexFormat format);
std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName, const PassSource& pass);

// The program record: its kind (0 vertex, 1 pixel) and its code at DISPOSABLE offset 0, with room
// after the record for the constant entries and names the game writes there at load.
Resource ProgramRecord(const std::string& name, uint32_t kind, const std::vector<uint32_t>& words);

// A flat texture of one level: the raster record, its texels (one 32-bit word each, row by row) at
// the start of its DISPOSABLE block, uploaded when it is fixed up.
Resource RasterRecord(const std::string& name, uint32_t width, uint32_t height, uint32_t format,
                      const std::vector<uint32_t>& texels);

// A sampler state record: address modes, filters, mip level and anisotropy as the device numbers
// them (SamplerStateDescription's words).
Resource SamplerStateRecord(const std::string& name, const uint32_t words[9]);

// One texture a material carries: its raster record and the sampler state it is read with.
struct MaterialTexture
{
    std::string raster;
    std::string sampler;
};

// A material drawn by the shader resource `shader`, under its own name or `id`, with the textures
// its shader's passes bind from it (in the order their `materialTextures` name them). The texture
// list follows the 48-byte head: the keys (the slot the game's registry gives each texture's
// sampler name; it registers none, so 0), then the rasters and the sampler states, each an import.
Resource MaterialRecord(const std::string& name, const std::string& shader, uint64_t id = 0,
                        const std::vector<MaterialTexture>& textures = {});

// A mesh drawn by the material `material`: a renderable of one primitive and the model (`prefix` +
// "_MESH") with one level of detail drawn to `drawDistance`, named at each of `levels`
// level-table entries.
std::vector<Resource> ModelRecords(const std::string& prefix, const std::string& material, const MeshSource& mesh,
                                   uint32_t levels, float drawDistance);

// A mesh drawn by `shaderName`'s passes (see ShaderRecords), with its material (`prefix` +
// "_MESH_MATERIAL") and its model (see ModelRecords).
std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName,
                                  const std::vector<PassSource>& passes, const MeshSource& mesh, uint32_t levels,
                                  float drawDistance);
std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName, const PassSource& pass,
                                  const MeshSource& mesh, uint32_t levels, float drawDistance);

// The world's opaque surfaces' shader: its "GBuffer" pass at the G-buffer technique and those
// that fall back to it, its "ZOnly" pass at the depth technique and the shadow map's.
constexpr char kWorldShaderName[] = "World_Opaque";
std::vector<PassSource> WorldOpaquePasses();
// A car's shader (kCarShaderName): its "Default" pass into the G-buffer, and with `shadowPasses`
// the single-sided depth passes the vehicle shadow techniques name.
std::vector<PassSource> VehiclePasses(bool shadowPasses);

// The shader bundles, one a depth technique the renderer can pick: "SHADERS0.BNDL" to
// "SHADERS8.BNDL", the shadow level's three (0 none, 1 and 2) without a readable depth format,
// then again with one that reads as INTZ or DF24 (3 to 5) and with RAWZ (6 to 8).
constexpr uint32_t kShaderBundles = 9;
// Techniques that come in threes, the first of each without shadows.
constexpr uint32_t kShadowLevels = 3;
std::string ShaderBundlePath(uint32_t depthTechnique);
std::vector<Bundle> BuildShaderDataSet();
bool WriteShaderData(const std::string& folder, std::string* error);
} // namespace WorldData
