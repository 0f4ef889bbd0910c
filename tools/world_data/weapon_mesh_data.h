#pragma once
// The meshes the weapons' world objects are drawn with: each is a model of the world's opaque
// surfaces (one renderable of coloured boxes), which a world object names by the model handle
// at byte 8 of its definition.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"

namespace WorldData
{
// Where a world object's definition holds the handle of the model it is drawn with.
constexpr uint32_t kObjectModelAt = 8;
// How far (metres) a weapon's or a prop's mesh is drawn.
constexpr float kWeaponMeshDrawDistance = 1000.0f;

// The police helicopter, in its body's axes (nose along +z): a white cabin with a dark canopy,
// its tail boom and fin, two skids and the main rotor's two blades across the top.
constexpr char kHelicopterMeshPrefix[] = "COP_HEL_MESH";
constexpr uint32_t kHelicopterBodyColour = PackColour(236, 236, 240);
constexpr uint32_t kHelicopterTrimColour = PackColour(20, 40, 140);
constexpr uint32_t kHelicopterDarkColour = PackColour(30, 30, 34);
MeshSource HelicopterMesh();

// The shader, material and model records of a mesh under `prefix` (the model is `prefix` +
// "_MESH"), all in the table `tableSlot`, the one the objects that name them are in.
std::vector<Resource> WeaponMeshRecords(const std::string& prefix, const MeshSource& mesh, uint8_t tableSlot);
} // namespace WorldData
