#include "tools/world_data/groundcover_data.h"

#include <algorithm>
#include <cmath>

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/district_mesh_data.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/render_data.h"

namespace WorldData
{
namespace groundcover_data
{
constexpr uint32_t kVersion = 3;
constexpr uint32_t kHeaderBytes = 64, kNodeBytes = 96, kPatchBytes = 64, kMaterialRecordBytes = 272;
constexpr uint32_t kInstanceBytes = 16;
constexpr uint32_t kChildren = 4;
// Instance sizes are in 127ths of a metre (a size shift of 0); the draw radius is 125 times the
// mean of the two sizes, some 50 m.
constexpr uint8_t kSizeShift = 0;

struct Tuft
{
    float x, z;
    uint8_t width, height;
    int8_t variation;
    uint32_t colour;
};

struct Box
{
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Add(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
        {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
    void Add(const Box& b)
    {
        Add(b.min[0], b.min[1], b.min[2]);
        Add(b.max[0], b.max[1], b.max[2]);
    }
};

struct Patch
{
    uint32_t first = 0, count = 0;
    Box box;
    float maxSize = 0.0f;
};

// The same tufts on every run: a small generator of our own.
struct Random
{
    uint32_t state = 0x9E3779B9u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    }
};

bool OnARoad(float x, float z)
{
    for (const RoadRectangle& r : DistrictRoads())
        if (x > r.x0 - 0.5f && x < r.x1 + 0.5f && z > r.z0 - 0.5f && z < r.z1 + 0.5f)
            return true;
    // Another stretch of the loop passing near this verge.
    static const std::vector<LoopPoint> centre = LoopPoints(1.0f, true);
    for (const LoopPoint& p : centre)
    {
        const float dx = x - p.x, dz = z - p.z;
        if (dx * dx + dz * dz < (kGroundcoverVergeNear - 0.3f) * (kGroundcoverVergeNear - 0.3f))
            return true;
    }
    return false;
}

// The tufts of one verge (side +1 left of the loop's direction, -1 right), in the order they lie
// along it.
std::vector<Tuft> VergeTufts(float side, Random& random)
{
    std::vector<Tuft> out;
    const float length = LoopLength();
    for (float d = 0.0f; d < length; d += kGroundcoverSpacing)
    {
        const LoopPoint p = LoopPointAt(d + random.Next() * kGroundcoverSpacing * 0.8f);
        const float off = kGroundcoverVergeNear + random.Next() * (kGroundcoverVergeFar - kGroundcoverVergeNear);
        // Left of the direction (dx, dz) is (dz, -dx) on the ground seen from above with +y up.
        const float x = p.x + side * p.dz * off, z = p.z - side * p.dx * off;
        const uint8_t width = uint8_t(50 + random.Next() * 40), height = uint8_t(40 + random.Next() * 35);
        const int8_t variation = int8_t(random.Next() * 254.0f - 127.0f);
        // A strong green, well away from the tarmac's greys even where the light is low.
        const uint32_t colour = PackColour(uint8_t(40 + random.Next() * 30), uint8_t(130 + random.Next() * 50),
                                           uint8_t(15 + random.Next() * 25));
        if (!OnARoad(x, z))
            out.push_back({x, z, width, height, variation, colour});
    }
    return out;
}

uint16_t Quantize(float v, float lo, float hi)
{
    if (!(hi > lo))
        return 0;
    const float t = (v - lo) / (hi - lo);
    return uint16_t(std::lround(std::clamp(t, 0.0f, 1.0f) * 65535.0f));
}

void PutBox(std::vector<uint8_t>& out, uint32_t at, const Box& b)
{
    for (int i = 0; i < 3; ++i)
    {
        PutF32(out, at + 4 * i, b.min[i]);
        PutF32(out, at + 16 + 4 * i, b.max[i]);
    }
}
} // namespace groundcover_data

std::vector<Resource> GroundcoverRecords()
{
    using namespace groundcover_data;
    Random random;
    std::vector<Tuft> tufts;
    std::vector<Patch> patches;
    for (const float side : {1.0f, -1.0f})
    {
        const std::vector<Tuft> verge = VergeTufts(side, random);
        for (size_t i = 0; i < verge.size(); i += kGroundcoverPatchTufts)
        {
            Patch patch;
            patch.first = uint32_t(tufts.size());
            patch.count = uint32_t(std::min<size_t>(kGroundcoverPatchTufts, verge.size() - i));
            for (uint32_t k = 0; k < patch.count; ++k)
            {
                const Tuft& t = verge[i + k];
                patch.box.Add(t.x, 0.0f, t.z);
                patch.maxSize = std::max(patch.maxSize, float(t.width / 2 + t.height / 2) / 127.0f);
                tufts.push_back(t);
            }
            patch.box.Add(patch.box.min[0], kGroundcoverTuftHeight, patch.box.min[2]);
            patches.push_back(patch);
        }
    }

    // The instances, each across its patch's box (at its foot: y at the box's minimum).
    Resource instances{kGroundcoverInstancesName, kGroundcoverInstancesType, 0, {}, {}, {}, {}};
    instances.main.assign(tufts.size() * kInstanceBytes, 0);
    for (const Patch& patch : patches)
        for (uint32_t k = 0; k < patch.count; ++k)
        {
            const Tuft& t = tufts[patch.first + k];
            const uint32_t at = (patch.first + k) * kInstanceBytes;
            Put16(instances.main, at, Quantize(t.x, patch.box.min[0], patch.box.max[0]));
            Put16(instances.main, at + 2, 0);
            Put16(instances.main, at + 4, Quantize(t.z, patch.box.min[2], patch.box.max[2]));
            instances.main[at + 6] = t.width;
            instances.main[at + 7] = t.height;
            instances.main[at + 8] = 0;
            instances.main[at + 9] = 127; // standing up
            instances.main[at + 10] = 0;
            instances.main[at + 11] = uint8_t(t.variation);
            Put32(instances.main, at + 12, t.colour);
        }

    // The collection: its header, the root node and its four children, each child's run of
    // patches, the material record and the instance block table.
    const uint32_t nodes = kHeaderBytes;
    const uint32_t nodeCount = 1 + kChildren;
    const uint32_t patchesAt = nodes + nodeCount * kNodeBytes;
    const uint32_t materialsAt = patchesAt + uint32_t(patches.size()) * kPatchBytes;
    const uint32_t tableAt = materialsAt + kMaterialRecordBytes;
    Resource collection{kGroundcoverCollectionName, kGroundcoverCollectionType, 0, {}, {}, {}, {}};
    std::vector<uint8_t>& c = collection.main;
    c.assign(Align16(tableAt + 4), 0);
    Put32(c, 0, kVersion);
    Put32(c, 4, nodes);
    Put32(c, 8, nodeCount);
    Put32(c, 12, uint32_t(tufts.size()));
    Put32(c, 40, 1);
    Put32(c, 44, uint32_t(tufts.size()));
    Put32(c, 48, materialsAt);
    Put32(c, 60, tableAt);
    Box all;
    const uint32_t perChild = uint32_t((patches.size() + kChildren - 1) / kChildren);
    for (uint32_t child = 0; child < kChildren; ++child)
    {
        const uint32_t node = nodes + (1 + child) * kNodeBytes;
        const uint32_t first = std::min(uint32_t(patches.size()), child * perChild);
        const uint32_t count = std::min(uint32_t(patches.size()) - first, perChild);
        Box box;
        for (uint32_t p = first; p < first + count; ++p)
            box.Add(patches[p].box);
        if (count == 0)
            box.Add(0.0f, 0.0f, 0.0f);
        all.Add(box);
        Put32(c, node + 0x14, count != 0 ? patchesAt + first * kPatchBytes : 0);
        Put32(c, node + 0x18, count);
        PutBox(c, node + 0x40, box);
        Put32(c, nodes + 4 * child, 1 + child);
    }
    Put32(c, nodes + 0x10, kChildren);
    PutBox(c, nodes + 0x40, all);
    for (uint32_t p = 0; p < patches.size(); ++p)
    {
        const Patch& patch = patches[p];
        const uint32_t at = patchesAt + p * kPatchBytes;
        PutBox(c, at, patch.box);
        Put32(c, at + 0x24, 0); // the one material record
        c[at + 0x30] = kSizeShift;
        Put32(c, at + 0x34, patch.count);
        Put16(c, at + 0x38, 0);
        Put16(c, at + 0x3A, uint16_t(patch.first));
        PutF32(c, at + 0x3C, patch.maxSize);
    }
    // The material record's texture regions: the whole texture for every region.
    for (uint32_t r = 0; r < 16; ++r)
    {
        PutF32(c, materialsAt + 16 + 16 * r + 8, 1.0f);
        PutF32(c, materialsAt + 16 + 16 * r + 12, 1.0f);
    }
    collection.imports = {{kGroundcoverMaterialName, materialsAt, true}, {kGroundcoverInstancesName, tableAt, false}};
    // The loader turns these offsets into addresses: the layer's nodes, the material records and
    // the instance block table, and each node's patches where it has any (the root has none).
    collection.references = {4, 48, 60};
    for (uint32_t node = 0; node < nodeCount; ++node)
        collection.optionalReferences.push_back(nodes + node * kNodeBytes + 0x14);

    // The tufts' material: drawn into the G-buffer (technique 13), with the groundcover job's
    // 44-byte corners.
    std::vector<Resource> out =
        ShaderRecords("WORLD_GROUNDCOVER", "World_Groundcover",
                      std::vector<PassSource>{{"GBuffer", "groundcover.vsa", "groundcover.psa", {13}}},
                      VertexFormat::Groundcover);
    out.push_back(MaterialRecord(kGroundcoverMaterialName, "WORLD_GROUNDCOVER_MESH_SHADER"));
    out.push_back(std::move(instances));
    out.push_back(std::move(collection));
    return out;
}

} // namespace WorldData
