/*
 * Shapes a helicopter from coloured boxes and turns a mesh, that one or another, into shader,
 * material and model records. The mesh's vertex format also goes to the shader builder, so it must
 * be set before the records are made. The records refer to each other by names built from one
 * prefix.
 */
#include "tools/world_data/weapon_mesh_data.h"

namespace WorldData
{
MeshSource HelicopterMesh()
{
    MeshSource mesh;
    mesh.format = VertexFormat::Textured;
    struct Part
    {
        float centre[3];
        float half[3];
        uint32_t colour;
    };
    // Sizes are half extents: the cabin's side is at x = 1.1 and the band's at 1.12, so the band
    // stays outside it. The mast spans y 1.0 to 1.5, from cabin roof to blades.
    const Part parts[] = {
        // The cabin and its canopy at the nose.
        {{0.0f, 0.0f, 0.6f}, {1.1f, 1.0f, 2.2f}, kHelicopterBodyColour},
        {{0.0f, 0.25f, 2.7f}, {0.95f, 0.7f, 0.5f}, kHelicopterDarkColour},
        // The band along each side.
        {{0.0f, -0.35f, 0.6f}, {1.12f, 0.18f, 2.0f}, kHelicopterTrimColour},
        // The tail boom and its fin.
        {{0.0f, 0.3f, -3.4f}, {0.25f, 0.25f, 2.2f}, kHelicopterBodyColour},
        {{0.0f, 0.9f, -5.4f}, {0.08f, 0.8f, 0.4f}, kHelicopterTrimColour},
        // The skids.
        {{-0.9f, -1.35f, 0.5f}, {0.08f, 0.08f, 2.0f}, kHelicopterDarkColour},
        {{0.9f, -1.35f, 0.5f}, {0.08f, 0.08f, 2.0f}, kHelicopterDarkColour},
        // The rotor's mast and its two blades, crossing.
        {{0.0f, 1.25f, 0.6f}, {0.12f, 0.25f, 0.12f}, kHelicopterDarkColour},
        {{0.0f, 1.5f, 0.6f}, {5.5f, 0.04f, 0.2f}, kHelicopterDarkColour},
        {{0.0f, 1.5f, 0.6f}, {0.2f, 0.04f, 5.5f}, kHelicopterDarkColour},
    };
    for (const Part& p : parts)
        AddBox(&mesh, p.centre, p.half, p.colour);
    // Comes after the last box, when the mesh has its full extent.
    FitCube(&mesh);
    return mesh;
}

std::vector<Resource> WeaponMeshRecords(const std::string& prefix, const MeshSource& mesh, uint8_t tableSlot)
{
    std::vector<Resource> out = ShaderRecords(prefix, kWorldShaderName, WorldOpaquePasses(), mesh.format);
    out.push_back(MaterialRecord(prefix + "_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix, prefix + "_MESH_MATERIAL", mesh, 1, kWeaponMeshDrawDistance))
        out.push_back(std::move(r));
    // Done last, so that the records of all three builders share one slot.
    for (Resource& r : out)
        r.tableSlot = tableSlot;
    return out;
}
} // namespace WorldData
