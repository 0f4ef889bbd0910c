/*
 * Builds the traffic car's drawable records and, separately, the locators that say where its
 * wheels go. TrafficCarRecords makes the body, wheel and model records, which
 * BuildTrafficCarBundle wraps and WriteTrafficCarData writes to disk. The locator pair serves the
 * traffic attribute bundle instead: TrafficWheelLocatorRecords supplies the nodes, and
 * NameTrafficWheelLocators makes a graphics record point at them. Records refer to each other by
 * name through imports, so a name built from Prefix must match wherever it is used, and a named
 * record must come earlier in its bundle than the record naming it.
 */
#include "tools/world_data/traffic_car_data.h"

#include "racecar/model_record.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/race_car_data.h"

namespace WorldData
{
namespace traffic_car_data
{
constexpr uint32_t kPlainRecordType = 0x80;

std::string Prefix()
{
    // The record names follow the model number, but kTrafficCarBundle spells its number out, so
    // the two have to change together.
    return "VEH_" + std::to_string(kTrafficModelNumber);
}

// A list of one mesh: its address, by import.
Resource MeshList(const std::string& name, const std::string& mesh)
{
    Resource r{name, kPlainRecordType, 0, std::vector<uint8_t>(4, 0), {}, {}, {}};
    r.imports = {{mesh, 0, false}};
    return r;
}
} // namespace traffic_car_data

std::vector<Resource> TrafficWheelLocatorRecords()
{
    using namespace traffic_car_data;
    const std::string prefix = Prefix() + "_WHEELNODE";
    std::vector<Resource> out;
    Resource list{prefix + "S", kPlainRecordType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    for (uint32_t n = 0; n < 4; ++n)
    {
        Resource node{prefix + std::to_string(n), kPlainRecordType, 0,
                      std::vector<uint8_t>(kTrafficNodeMatrixAt + 64, 0), {}, {}, {}};
        // Even nodes lie on +x and the first two on +z: node 0 is at (0.8, 0.33, 1.4) and node 3
        // at (-0.8, 0.33, -1.4).
        const float position[3] = {n % 2 == 0 ? kTrafficWheelHalfTrack : -kTrafficWheelHalfTrack, kTrafficWheelHeight,
                                   n < 2 ? kTrafficWheelHalfBase : -kTrafficWheelHalfBase};
        // A step of 20 bytes walks the diagonal of a 4x4 float matrix (0, 20, 40, 60), giving an
        // identity; the position then fills the last row from byte 48.
        for (uint32_t k = 0; k < 4; ++k)
            PutF32(node.main, kTrafficNodeMatrixAt + 20 * k, 1.0f);
        for (uint32_t k = 0; k < 3; ++k)
            PutF32(node.main, kTrafficNodeMatrixAt + 48 + 4 * k, position[k]);
        // The name is read here, before the move below empties the node.
        list.imports.push_back({node.name, 4 * n, false});
        out.push_back(std::move(node));
    }
    Resource hierarchy{Prefix() + "_HIERARCHY", kPlainRecordType, 0, std::vector<uint8_t>(kTrafficNodeListAt + 8, 0),
                       {}, {}, {}};
    hierarchy.imports = {{list.name, kTrafficNodeListAt, false}};
    out.push_back(std::move(list));
    out.push_back(std::move(hierarchy));
    return out;
}

void NameTrafficWheelLocators(Resource& graphics)
{
    // The size must be set before the indices are written: the last one ends at 0xB4, or 180
    // bytes, past the 176 the traffic attribute record arrives with.
    graphics.main.resize(kTrafficGraphicsBytes, 0);
    for (uint32_t n = 0; n < 4; ++n)
        Put32(graphics.main, kTrafficLocatorIndexAt[n], n);
    // Appended, so imports the record already has are kept.
    graphics.imports.push_back({traffic_car_data::Prefix() + "_HIERARCHY", kTrafficHierarchyAt, false});
}

MeshSource TrafficCarBodyMesh()
{
    // The box stands on the ground.
    MeshSource mesh;
    mesh.format = VertexFormat::Textured;
    // Raising the centre by the half height puts the box's underside at y = 0.
    const float centre[3] = {0.0f, kTrafficModelHalfExtents[1], 0.0f};
    AddBox(&mesh, centre, kTrafficModelHalfExtents, kTrafficCarPaintColour);
    return mesh;
}

std::vector<Resource> TrafficCarRecords()
{
    using namespace traffic_car_data;
    const std::string prefix = Prefix();
    // The race cars' shader and detail levels; the body's and the wheel's materials, meshes and
    // lists before the parts and the model that name them.
    std::vector<Resource> records = ShaderRecords(prefix, kCarShaderName, VehiclePasses(true), VertexFormat::Textured);
    records.push_back(MaterialRecord(prefix + "_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix, prefix + "_MESH_MATERIAL", TrafficCarBodyMesh(), kCarMeshLevels, 200.0f))
        records.push_back(std::move(r));
    records.push_back(MeshList(prefix + "_MESHLIST", prefix + "_MESH"));
    // The wheel has its own material but shares the body's shader.
    records.push_back(MaterialRecord(prefix + "_WHEEL_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix + "_WHEEL", prefix + "_WHEEL_MESH_MATERIAL", WheelMesh(), kCarMeshLevels, 200.0f))
        records.push_back(std::move(r));
    records.push_back(MeshList(prefix + "_WHEELMESHLIST", prefix + "_WHEEL_MESH"));

    Resource parts{prefix + "_WHEELPARTS", kPlainRecordType, 0,
                   std::vector<uint8_t>(kTrafficWheelParts * kTrafficWheelPartBytes, 0), {}, {}, {}};
    for (uint32_t k = 0; k < kTrafficWheelParts; ++k)
    {
        // Part 2, for example, starts at 160, with its mesh count at 168 and its turned and
        // steered bytes at 184 and 185.
        const uint32_t at = k * kTrafficWheelPartBytes;
        Put32(parts.main, at + 8, 1);
        parts.main[at + 0x18] = kTrafficWheelTurned[k];
        parts.main[at + 0x19] = kTrafficWheelSteered[k];
        // All four parts import the same mesh list, so the wheel's geometry is stored once.
        parts.imports.push_back({prefix + "_WHEELMESHLIST", at, false});
    }
    records.push_back(std::move(parts));

    // The model: one mesh and no moving parts, no wheel locators of its own (the traffic reads
    // that word's top byte as its wheel part count), no attachments.
    Resource model{prefix + "_MODEL", kPlainRecordType, 0, std::vector<uint8_t>(kModelRecordBytes, 0), {}, {}, {}};
    // The id is set from the number and subtype because the streamer asks for the model by these,
    // not by its name.
    model.id = NumberedIdOf(kTrafficModelNumber, kTrafficModelSubtype);
    Put16(model.main, kModelPartFlagAt, 1);
    model.main[kTrafficWheelPartCountAt] = uint8_t(kTrafficWheelParts);
    model.imports = {{prefix + "_WHEELPARTS", kTrafficWheelPartsAt, false}, {prefix + "_MESHLIST", kModelMeshListAt, false}};
    // The loader resolves an import against what the bundle has loaded before it: the model last.
    records.push_back(std::move(model));
    return records;
}

Bundle BuildTrafficCarBundle()
{
    return {kTrafficCarBundle, true, TrafficCarRecords()};
}

bool WriteTrafficCarData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, {BuildTrafficCarBundle()}, error);
}
} // namespace WorldData
