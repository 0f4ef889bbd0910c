#pragma once
// What the renderer loads for its own passes: the global texture dictionary (the three textures
// every pass may use), the global material dictionary (the passes' materials and the string
// renderer's text materials, whose shaders every shader bundle carries) and the post-processing
// bundle.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kGlobalTextureDictionaryPath[] = "GLOBALTEXTUREDICTIONARY.BIN";
constexpr char kGlobalMaterialDictionaryPath[] = "GLOBALMATERIALDICTIONARY.BNDL";
constexpr char kPostFxBundlePath[] = "POSTFX/POSTFX.BNDL";

// A global shader: the records' name part, the shader's name, its passes and its vertex layout.
struct GlobalShaderSource
{
    const char* prefix;
    const char* name;
    std::vector<PassSource> passes;
    VertexFormat format;
};
const std::vector<GlobalShaderSource>& GlobalShaders();
// Their records, for the shader bundles.
std::vector<Resource> GlobalShaderRecords();

// A global material: its name as the renderer asks for it (its id is the name's), and the prefix
// of the shader that draws it.
struct GlobalMaterialSource
{
    const char* name;
    const char* shader;
};
// The renderer's 35 global materials in the order of its table, then the string renderer's seven
// text materials.
const std::vector<GlobalMaterialSource>& GlobalMaterials();
// The renderer's three global textures, in the order of its table.
extern const char* const kGlobalTextureNames[3];

// A texture made by code: `width` x `height` A8R8G8B8 texels, one word each (alpha in the top
// byte), row by row.
struct GeneratedTexture
{
    uint32_t width;
    uint32_t height;
    std::vector<uint32_t> texels;
};
// The puddle map (32 x 32), the cloud density (64 x 64) and the reference image (16 x 16).
GeneratedTexture GlobalTexture(uint32_t index);

// The post-processing bundle's root, stored under this number, and what it holds: one
// definition, always on at full weight, driving bloom and depth of field with neutral settings
// (no bloom, no depth of field, a luminance key of 1), whose colour cube is the neutral one.
constexpr uint32_t kPostFxRootNumber = 249508;

// Colour cubes: 16 steps on an edge, red, green and blue bytes at each grid point.
constexpr uint32_t kColourCubeEdge = 16;
constexpr char kNeutralColourCubeName[] = "POSTFX_COLOURCUBE_NEUTRAL";
using ColourCubeTexel = std::array<uint8_t, 3> (*)(uint32_t x, uint32_t y, uint32_t z);
// A colour cube resource whose grid point (x, y, z) holds texel(x, y, z).
Resource ColourCubeRecord(const std::string& name, const ColourCubeTexel& texel);
// The cube that leaves colours as they are: grid step i holds i x 17.
std::array<uint8_t, 3> NeutralCubeTexel(uint32_t x, uint32_t y, uint32_t z);

// The texture dictionary, the material dictionary and the post-processing bundle.
std::vector<Bundle> BuildGlobalRenderDataSet();
// The material dictionary under `folder`.
bool WriteGlobalRenderData(const std::string& folder, std::string* error);
} // namespace WorldData
