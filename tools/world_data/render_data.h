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
// The names and types (bool, int4, float4, sampler) the text's `.constant` lines give, in their
// order.
struct ShaderConstantLine
{
    std::string name;
    std::string type;
};
std::vector<ShaderConstantLine> ShaderConstantLines(const char* text);
// Every file in shaders/ assembles; false with the first that does not.
bool CheckShaderSources(std::string* error);

// The shader's one pass as a bundle holds it: the pass's name, its vertex and pixel programs
// (file names in shaders/), and the techniques that draw it.
struct PassSource
{
    const char* name;
    const char* vertexProgram;
    const char* pixelProgram;
    std::vector<uint8_t> techniques;
};

// A mesh's vertices: float3 positions (semantic 1) and DEC3N normals (semantic 3), 16 bytes a
// vertex in one stream, drawn as indexed triangles with 16-bit indices.
constexpr uint32_t kMeshVertexStride = 16;
struct MeshSource
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // The bounding cube: its centre and half size.
    float centre[3] = {0, 0, 0};
    float halfSize = 0;
    uint32_t VertexCount() const { return uint32_t(vertices.size() / kMeshVertexStride); }
};
// A unit normal packed as DEC3N: x, y and z as 10-bit signed codes of 511 a unit, x lowest.
uint32_t PackNormal(float x, float y, float z);
// Appends an axis-aligned box about `centre` of `half` extents: four corners a face, each with the
// face's normal, two triangles a face wound outward; the cube is widened to hold it.
void AddBox(MeshSource* mesh, const float centre[3], const float half[3]);
// The records of a shader named `shaderName` with its one pass: a vertex layout of a float3
// position and a DEC3N normal, the two programs, their state, a material state and the shader, named `prefix` +
// "_" + what ("MESH_LAYOUT", "MESH_VP", "MESH_PP", "MESH_PROGRAMS", "MESH_STATE", "MESH_SHADER"),
// each naming the others by import, in the order the loader needs them.
std::vector<Resource> ShaderRecords(const std::string& prefix, const char* shaderName, const PassSource& pass);

// The program record: its kind (0 vertex, 1 pixel) and its code at DISPOSABLE offset 0, with room
// after the record for the constant entries and names the game writes there at load.
Resource ProgramRecord(const std::string& name, uint32_t kind, const std::vector<uint32_t>& words);

// A mesh drawn by `shaderName`'s pass (see ShaderRecords), with a material, a renderable of one
// primitive and the model (`prefix` + "_MESH") with one level of detail drawn to `drawDistance`,
// named at each of `levels` level-table entries.
std::vector<Resource> MeshRecords(const std::string& prefix, const char* shaderName, const PassSource& pass,
                                  const MeshSource& mesh, uint32_t levels, float drawDistance);

// The shader bundles, one a depth technique the renderer can pick without a vendor depth format:
// "SHADERS0.BNDL" to "SHADERS2.BNDL".
constexpr uint32_t kShaderBundles = 3;
std::string ShaderBundlePath(uint32_t depthTechnique);
std::vector<Bundle> BuildShaderDataSet();
bool WriteShaderData(const std::string& folder, std::string* error);
} // namespace WorldData
