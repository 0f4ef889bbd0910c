/*
 * Turns hand-written tables of roadblocks into game records. Layouts name segments by number,
 * segments hold pieces, and pieces name props by model key, so the three tables must agree on
 * those numbers. BuildRoadblockDataSet packs the definitions, segments and layouts into one
 * bundle, while RoadblockPropRecords separately returns the shader, material, models and world
 * objects of the props for its caller to place. The byte offsets below are shared by the
 * definitions that describe a record and the functions that fill it.
 */
#include "tools/world_data/roadblock_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/weapon_mesh_data.h"

#include "gamelogic/modes/roadblock_layouts.h"

namespace WorldData
{
namespace roadblock_data
{
constexpr uint32_t kRecordPlain = 0x80;
// Field types: a whole number, a float, the address of an instance record; the list bit.
constexpr uint32_t kRecordInt = 0;
constexpr uint32_t kRecordFloat = 1;
constexpr uint32_t kRecordInstance = 8;
// Combined with the type of the elements: a list of instance records is 0x1008, a list of whole
// numbers 0x1000.
constexpr uint32_t kRecordList = 0x1000;
// A list takes three words in its owner: the address of its elements, their count, and 4, which is
// also the size of one element here.
constexpr uint32_t kRecordListHeader = 12;
// The data of each record: the layout's centre, spacing and two lists; the segment's centre
// piece, its two steps and two lists; the piece's model key and yaw.
constexpr uint32_t kLayoutCentreAt = 0, kLayoutSpacingAt = 4, kLayoutNegativeAt = 8, kLayoutPositiveAt = 20,
                   kLayoutBytes = 32;
// Each list header takes 12 bytes, so the second starts at 12 + 12 = 24 and the data ends at 36. A
// field added before them moves every later offset and the total.
constexpr uint32_t kSegmentCentreAt = 0, kSegmentStepAt = 4, kSegmentFirstStepAt = 8, kSegmentFirstAt = 12,
                   kSegmentSecondAt = 24, kSegmentBytes = 36;
constexpr uint32_t kPieceModelAt = 0, kPieceYawAt = 4, kPieceBytes = 8;
// A world object with no parts: the words up to the part list's address and its keyed records.
constexpr uint32_t kObjectBytes = 32;
constexpr char kPropShaderPrefix[] = "RB_PROP";

// Rounds up to the next multiple of 16 and leaves a multiple as it is: 33 becomes 48, 32 stays 32.
uint32_t AlignRecord(uint32_t at)
{
    return (at + 15u) & ~15u;
}

std::string SegmentName(uint32_t number)
{
    return "RoadblockSegment" + std::to_string(number);
}

// Both the model records and the world object's import are named from this prefix, so key 498762
// gives "RB_498762" and the mesh "RB_498762_MESH".
std::string PropMeshPrefix(uint32_t key)
{
    return "RB_" + std::to_string(key);
}

// A segment record with its pieces inside its own resource: the instance at the start, its data,
// then for each piece an instance record (its definition's handle, the address of its data) and
// the data. Addresses inside are offsets from the resource's start until the fix-up.
Resource SegmentRecord(const RoadblockSegmentSource& s)
{
    Resource r{SegmentName(s.number), kDataRecordType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(s.number);
    r.main.assign(kDataRecordHead + kSegmentBytes, 0);
    Put32(r.main, 8, kDataRecordHead);
    r.references = {8};
    r.imports.push_back({"RoadblockSegmentDef", 0, true});
    // Appends one piece at the end of the resource and returns the offset of its instance record.
    // Offsets are used throughout because each resize may move the bytes, which would leave a
    // pointer dangling. Equal pieces aren't shared: a side that lists the same model twice gets
    // two records.
    auto piece = [&](const RoadblockPieceSource& p)
    {
        const uint32_t at = AlignRecord(uint32_t(r.main.size()));
        r.main.resize(at + kDataRecordHead + kPieceBytes, 0);
        r.imports.push_back({"RoadblockPieceDef", at, true});
        Put32(r.main, at + 8, at + kDataRecordHead);
        r.references.push_back(at + 8);
        Put32(r.main, at + kDataRecordHead + kPieceModelAt, p.model);
        PutF32(r.main, at + kDataRecordHead + kPieceYawAt, p.yaw);
        return at;
    };
    // Writes the pieces first and the array of their offsets after them, then fills the list
    // header in the segment's data.
    auto list = [&](uint32_t header, const std::vector<RoadblockPieceSource>& pieces)
    {
        std::vector<uint32_t> refs;
        for (const RoadblockPieceSource& p : pieces)
            refs.push_back(piece(p));
        // Taken only after every piece is appended, since each one moves the end of the resource.
        const uint32_t at = AlignRecord(uint32_t(r.main.size()));
        // An empty list still reserves one zero word, but its header gets address 0 and count 0.
        r.main.resize(at + (refs.empty() ? 4u : 4u * uint32_t(refs.size())), 0);
        for (size_t i = 0; i < refs.size(); ++i)
            Put32(r.main, at + 4 * uint32_t(i), refs[i]);
        Put32(r.main, kDataRecordHead + header, refs.empty() ? 0u : at);
        Put32(r.main, kDataRecordHead + header + 4, uint32_t(refs.size()));
        Put32(r.main, kDataRecordHead + header + 8, 4);
    };
    PutF32(r.main, kDataRecordHead + kSegmentStepAt, s.step);
    PutF32(r.main, kDataRecordHead + kSegmentFirstStepAt, s.firstStep);
    // Model key 0 means the segment has no centre piece; its word then keeps the zero from the
    // initial fill.
    if (s.centre.model != 0)
        Put32(r.main, kDataRecordHead + kSegmentCentreAt, piece(s.centre));
    list(kSegmentFirstAt, s.firstSide);
    list(kSegmentSecondAt, s.secondSide);
    return r;
}

// The centre and both lists hold segment numbers, not addresses. SegmentRecord makes its id from
// the same number with NumberedIdOf, which is what ties the two kinds of record together.
Resource LayoutRecord(const RoadblockLayoutSource& l)
{
    FieldRecord r("RoadblockLayout" + std::to_string(l.number), "RoadblockLayoutDef", kLayoutBytes,
                  NumberedIdOf(l.number));
    r.Word(kLayoutCentreAt, l.centre);
    r.Float(kLayoutSpacingAt, l.spacing);
    r.WordList(kLayoutNegativeAt, l.negative);
    r.WordList(kLayoutPositiveAt, l.positive);
    return r.Get();
}
} // namespace roadblock_data

// Each model key used here has an entry in RoadblockProps; a new key needs one there too, or this
// code makes no mesh or world object for it. The works barrier's two sawhorses are turned by
// opposite yaws, 10 and -10, so that they mirror each other.
const std::vector<RoadblockSegmentSource>& RoadblockSegments()
{
    // Police sawhorse, the two plastic barricades, the cones, the works barrier and its sawhorses,
    // the causeway's posts.
    static const std::vector<RoadblockSegmentSource> segments = {
        {kRoadblockBarrierSegment, {498762, 0.0f}, 2.2f, 1.6f, {{618168, 0.0f}, {618168, 0.0f}},
         {{618172, 0.0f}, {618172, 0.0f}}},
        {kRoadblockConeSegment, {295618, 0.0f}, 1.5f, 1.0f, {{295618, 0.0f}}, {{295618, 0.0f}}},
        {kRoadblockWorksSegment, {417500, 0.0f}, 2.4f, 1.8f, {{143052, 10.0f}}, {{143052, -10.0f}}},
        {kRoadblockCausewaySegment, {286275, 0.0f}, 1.2f, 1.0f, {{286275, 0.0f}, {286275, 0.0f}},
         {{286275, 0.0f}, {286275, 0.0f}}},
    };
    return segments;
}

const std::vector<RoadblockLayoutSource>& RoadblockLayouts()
{
    // A layout may leave one side empty, as the second and third do. The numbers come from
    // kRoadblockLayouts, so a layout added here needs an entry there first.
    static const std::vector<RoadblockLayoutSource> layouts = {
        {kRoadblockLayouts[0], kRoadblockBarrierSegment, {kRoadblockConeSegment}, {kRoadblockConeSegment}, 4.0f},
        {kRoadblockLayouts[1], kRoadblockWorksSegment, {}, {kRoadblockConeSegment}, 5.0f},
        {kRoadblockLayouts[2], kRoadblockCausewaySegment, {kRoadblockBarrierSegment}, {}, 4.0f},
    };
    return layouts;
}

const std::vector<RoadblockPropSource>& RoadblockProps()
{
    // Each prop stands on its origin; its z axis lies across the road.
    constexpr uint32_t white = PackColour(235, 235, 235), blue = PackColour(30, 60, 200),
                       red = PackColour(210, 30, 30), orange = PackColour(240, 110, 20),
                       yellow = PackColour(235, 200, 30), grey = PackColour(90, 90, 96),
                       black = PackColour(25, 25, 25);
    static const std::vector<RoadblockPropSource> props = {
        {498762,
         "gamedb://vornex/World/World_Components/XOs_Sawhorse_Police?ID=498762",
         {{{0.0f, 0.9f, 0.0f}, {0.06f, 0.15f, 1.0f}, white},
          {{0.0f, 0.9f, 0.0f}, {0.07f, 0.05f, 1.01f}, blue},
          {{0.0f, 0.4f, -0.85f}, {0.3f, 0.4f, 0.05f}, grey},
          {{0.0f, 0.4f, 0.85f}, {0.3f, 0.4f, 0.05f}, grey}}},
        {295618,
         "gamedb://vornex/World/World_Components/XOs_PylonB_1?ID=295618",
         {{{0.0f, 0.03f, 0.0f}, {0.25f, 0.03f, 0.25f}, black},
          {{0.0f, 0.38f, 0.0f}, {0.12f, 0.35f, 0.12f}, orange},
          {{0.0f, 0.45f, 0.0f}, {0.13f, 0.06f, 0.13f}, white}}},
        {417500,
         "gamedb://vornex/World/World_Components/XOs_BarrierConstruction_1?ID=417500",
         {{{0.0f, 0.5f, 0.0f}, {0.25f, 0.5f, 1.2f}, orange}, {{0.0f, 0.75f, 0.0f}, {0.26f, 0.1f, 1.21f}, white}}},
        {286275,
         "gamedb://vornex/World/World_Components/XOs_PylonCausewayA_1?ID=286275",
         {{{0.0f, 0.05f, 0.0f}, {0.2f, 0.05f, 0.2f}, black}, {{0.0f, 0.6f, 0.0f}, {0.08f, 0.55f, 0.08f}, yellow}}},
        {618168,
         "gamedb://vornex/World/World_Components/XOs_BarricadePlasticA_RoadBlock?ID=618168",
         {{{0.0f, 0.45f, 0.0f}, {0.3f, 0.45f, 1.0f}, red}, {{0.0f, 0.7f, 0.0f}, {0.31f, 0.08f, 1.01f}, white}}},
        {618172,
         "gamedb://vornex/World/World_Components/XOs_BarricadePlasticB_RoadBlock?ID=618172",
         {{{0.0f, 0.45f, 0.0f}, {0.3f, 0.45f, 1.0f}, white}, {{0.0f, 0.7f, 0.0f}, {0.31f, 0.08f, 1.01f}, red}}},
        {143052,
         "gamedb://vornex/World/World_Components/XOs_Sawhorse_1?ID=143052",
         {{{0.0f, 0.9f, 0.0f}, {0.06f, 0.15f, 1.0f}, yellow},
          {{0.0f, 0.9f, 0.0f}, {0.07f, 0.05f, 1.01f}, black},
          {{0.0f, 0.4f, -0.85f}, {0.3f, 0.4f, 0.05f}, grey},
          {{0.0f, 0.4f, 0.85f}, {0.3f, 0.4f, 0.05f}, grey}}},
    };
    return props;
}

MeshSource RoadblockPropMesh(const RoadblockPropSource& prop)
{
    MeshSource mesh;
    // Set before any box is added, and the same format that RoadblockPropRecords gives the shader
    // records; the two must change together.
    mesh.format = VertexFormat::Textured;
    for (const RoadblockPropSource::Box& b : prop.boxes)
        AddBox(&mesh, b.centre, b.half, b.colour);
    // Comes after the last box, so that it works on the whole mesh.
    FitCube(&mesh);
    return mesh;
}

// The shader and the material are made once and shared by all props; each prop then adds its own
// model records and one world object.
std::vector<Resource> RoadblockPropRecords()
{
    using namespace roadblock_data;
    std::vector<Resource> out = ShaderRecords(kPropShaderPrefix, kWorldShaderName, WorldOpaquePasses(),
                                              VertexFormat::Textured);
    // Records refer to each other by name, so this string and the shader name below must match
    // what ShaderRecords creates from the same prefix.
    const std::string material = std::string(kPropShaderPrefix) + "_MESH_MATERIAL";
    out.push_back(MaterialRecord(material, std::string(kPropShaderPrefix) + "_MESH_SHADER"));
    for (const RoadblockPropSource& p : RoadblockProps())
    {
        const std::string prefix = PropMeshPrefix(p.key);
        // The loop owns the returned temporary until it ends, so its records can be moved out.
        for (Resource& r : ModelRecords(prefix, material, RoadblockPropMesh(p), 1, kWeaponMeshDrawDistance))
            out.push_back(std::move(r));
        // The world object the roadblock places: no parts, drawn with its mesh.
        Resource object{p.path, kRecordPlain, 0, std::vector<uint8_t>(kObjectBytes, 0), {}, {}, {}};
        // The object finds its model through this import, so the name must be that of the mesh
        // ModelRecords made from the same prefix.
        object.imports = {{prefix + "_MESH", kObjectModelAt, true}};
        out.push_back(std::move(object));
    }
    return out;
}

std::vector<Bundle> BuildRoadblockDataSet()
{
    using namespace roadblock_data;
    using namespace RoadblockData;
    Bundle b{kRoadblockBundleName, false, {}};
    // Each row gives a field's key, type and place, ending with the bytes it takes: 4 for a single
    // value, 12 for a list header. Offsets must stay those LayoutRecord writes to, or the fields
    // would be read from the wrong bytes.
    b.resources.push_back(DefinitionResource("RoadblockLayoutDef",
                                             {{kLayoutCentreField, kRecordInt, 1, kLayoutCentreAt, 4},
                                              {kLayoutSpacingField, kRecordFloat, 1, kLayoutSpacingAt, 4},
                                              {kLayoutNegativeField, kRecordList | kRecordInt, 1, kLayoutNegativeAt,
                                               kRecordListHeader},
                                              {kLayoutPositiveField, kRecordList | kRecordInt, 1, kLayoutPositiveAt,
                                               kRecordListHeader}}));
    // Centre and sides are instance records, matching the offsets SegmentRecord stores; the two
    // steps are plain floats.
    b.resources.push_back(DefinitionResource(
        "RoadblockSegmentDef",
        {{kSegmentCentreField, kRecordInstance, 1, kSegmentCentreAt, 4},
         {kSegmentStepField, kRecordFloat, 1, kSegmentStepAt, 4},
         {kSegmentFirstStepField, kRecordFloat, 1, kSegmentFirstStepAt, 4},
         {kSegmentFirstSideField, kRecordList | kRecordInstance, 1, kSegmentFirstAt, kRecordListHeader},
         {kSegmentSecondSideField, kRecordList | kRecordInstance, 1, kSegmentSecondAt, kRecordListHeader}}));
    b.resources.push_back(DefinitionResource("RoadblockPieceDef", {{kPieceModelField, kRecordInt, 1, kPieceModelAt, 4},
                                                                   {kPieceYawField, kRecordFloat, 1, kPieceYawAt, 4}}));
    for (const RoadblockSegmentSource& s : RoadblockSegments())
        b.resources.push_back(SegmentRecord(s));
    for (const RoadblockLayoutSource& l : RoadblockLayouts())
        b.resources.push_back(LayoutRecord(l));
    return {b};
}

bool WriteRoadblockData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildRoadblockDataSet(), error);
}
} // namespace WorldData
