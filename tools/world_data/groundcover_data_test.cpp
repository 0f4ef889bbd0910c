#include "tools/world_data/groundcover_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "render/device/vertex_descriptor.h"
#include "resource/groundcover_data.h"
#include "resource/world_payload_types.h"
#include "tools/world_data/district_mesh_data.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/render_data.h"

namespace
{
using WorldData::Resource;

uint32_t U16(const std::vector<uint8_t>& b, uint32_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8;
}
uint32_t U32(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b.at(at), 4);
    return v;
}
float F32(const std::vector<uint8_t>& b, uint32_t at)
{
    float v = 0;
    std::memcpy(&v, &b.at(at), 4);
    return v;
}

const Resource* Named(const std::vector<Resource>& records, const std::string& name)
{
    for (const Resource& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The distance from (x, z) to the loop's centre line, sampled every 10 cm.
float FromCentreLine(float x, float z)
{
    static const std::vector<WorldData::LoopPoint> line = WorldData::LoopPoints(0.1f, true);
    float best = INFINITY;
    for (const WorldData::LoopPoint& p : line)
        best = std::fmin(best, std::hypot(x - p.x, z - p.z));
    return best;
}

class GroundcoverData : public testing::Test
{
protected:
    void SetUp() override
    {
        records = WorldData::GroundcoverRecords();
        collection = Named(records, "WORLD_GROUNDCOVER");
        instances = Named(records, "WORLD_GROUNDCOVER_INSTANCES");
        ASSERT_NE(collection, nullptr);
        ASSERT_NE(instances, nullptr);
    }
    std::vector<Resource> records;
    const Resource* collection = nullptr;
    const Resource* instances = nullptr;
};

// The collection as the world loads it: version 3, one layer of a root over four children, its
// material record naming the tufts' material by handle, its instance block table the instances
// resource's start; after the instances it names, and the material before both.
TEST_F(GroundcoverData, TheCollectionIsOneLayerOfARootOverFourChildren)
{
    const std::vector<uint8_t>& c = collection->main;
    EXPECT_EQ(collection->typeId, 0x20Fu);
    EXPECT_EQ(instances->typeId, 0x214u);
    EXPECT_EQ(U32(c, 0), 3u);
    EXPECT_EQ(U32(c, 40), 1u) << "one layer";
    const uint32_t nodes = U32(c, 4);
    EXPECT_EQ(U32(c, 8), 5u);
    EXPECT_EQ(nodes, 64u) << "right after the header";
    EXPECT_EQ(U32(c, nodes + 0x10), 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(U32(c, nodes + 4 * k), k + 1) << "child " << k;
        EXPECT_EQ(U32(c, nodes + (k + 1) * 96 + 0x10), 0u) << "child " << k << " is a leaf";
    }
    EXPECT_EQ(U32(c, nodes + 0x18), 0u) << "the root holds no patches of its own";
    const uint32_t materials = U32(c, 48), table = U32(c, 60);
    ASSERT_EQ(collection->imports.size(), 2u);
    EXPECT_EQ(collection->imports[0].target, "WORLD_GROUNDCOVER_MESH_MATERIAL");
    EXPECT_EQ(collection->imports[0].site, materials);
    EXPECT_TRUE(collection->imports[0].handle);
    EXPECT_EQ(collection->imports[1].target, "WORLD_GROUNDCOVER_INSTANCES");
    EXPECT_EQ(collection->imports[1].site, table);
    EXPECT_FALSE(collection->imports[1].handle);
    EXPECT_LE(table + 4, c.size());
    EXPECT_EQ(table, materials + 272u);
    // Every texture region is the whole texture.
    for (uint32_t r = 0; r < 16; ++r)
    {
        const float want[4] = {0, 0, 1, 1};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(F32(c, materials + 16 + 16 * r + 4 * k), want[k]) << "region " << r;
    }
    const auto at = [&](const char* name)
    {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].name == name)
                return i;
        return records.size();
    };
    EXPECT_LT(at("WORLD_GROUNDCOVER_MESH_MATERIAL"), at("WORLD_GROUNDCOVER_INSTANCES"));
    EXPECT_LT(at("WORLD_GROUNDCOVER_INSTANCES"), at("WORLD_GROUNDCOVER"));

    // The world's load check takes it, and its fix-up keeps its layer (a tree the culling cannot
    // follow would load empty).
    std::vector<uint8_t> payload = c;
    const uint32_t base = 0x10000;
    ASSERT_TRUE(WorldPayload::Check(WorldPayload::Format::GroundcoverCollection, payload.data(),
                                    uint32_t(payload.size()), 0));
    WorldPayload::Fix(WorldPayload::Format::GroundcoverCollection, payload.data(), uint32_t(payload.size()), 0,
                      int32_t(base));
    EXPECT_EQ(U32(payload, 40), 1u) << "the layer survives the load";
    EXPECT_EQ(U32(payload, 4), base + nodes);
    EXPECT_EQ(U32(payload, 60), base + table);
}

// The tufts' material draws the groundcover job's 44-byte corners into the G-buffer, at the
// technique the groundcover batches ask for (13), with the culling's vertex layout.
TEST_F(GroundcoverData, TheMaterialDrawsTheJobsCornersIntoTheGBuffer)
{
    EXPECT_EQ(WorldData::VertexStride(WorldData::VertexFormat::Groundcover), 44u);
    const Resource* material = Named(records, "WORLD_GROUNDCOVER_MESH_MATERIAL");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->imports.size(), 1u);
    EXPECT_EQ(material->imports[0].target, "WORLD_GROUNDCOVER_MESH_SHADER");
    const Resource* layout = Named(records, "WORLD_GROUNDCOVER_MESH_LAYOUT");
    ASSERT_NE(layout, nullptr);
    // The elements after the descriptor's head: offset, type and semantic of each.
    struct Element
    {
        uint32_t offset, type, semantic;
    };
    const Element want[] = {{0, 2, 1}, {12, 2, 7}, {24, 1, 8}, {32, 0, 9}, {36, 4, 4}, {40, 15, 6}};
    EXPECT_EQ(layout->main.at(offsetof(VertexDescriptor, elementCount)), std::size(want));
    for (uint32_t i = 0; i < std::size(want); ++i)
    {
        const uint32_t at = uint32_t(sizeof(VertexDescriptor) + i * sizeof(VertexElement));
        SCOPED_TRACE(i);
        EXPECT_EQ(layout->main.at(at + offsetof(VertexElement, stride)), 44u);
        EXPECT_EQ(U16(layout->main, at + offsetof(VertexElement, offset)), want[i].offset);
        EXPECT_EQ(U32(layout->main, at + offsetof(VertexElement, type)), want[i].type);
        EXPECT_EQ(layout->main.at(at + offsetof(VertexElement, semantic)), want[i].semantic);
    }
}

// Every patch: at most 128 tufts of one verge, the patches together taking every instance once,
// in order; its box holds its tufts from the ground to 0.6 m; its maximum size is its largest
// tuft's mean size. Every tuft stands on a verge, 7 to 9.5 m off the loop's centre line and on
// no road, facing up.
TEST_F(GroundcoverData, EveryTuftGrowsOnAVergeOfTheLoopInItsPatchesBox)
{
    const std::vector<uint8_t>& c = collection->main;
    const std::vector<uint8_t>& in = instances->main;
    const uint32_t count = uint32_t(in.size() / 16);
    EXPECT_EQ(U32(c, 12), count) << "the layer's total";
    EXPECT_EQ(U32(c, 44), count) << "the collection's total";
    // Both verges of the 2160 m loop, a tuft every half metre, less those over other roads.
    EXPECT_GT(count, 7000u);
    EXPECT_LT(count, 8700u);
    uint32_t next = 0, patchesSeen = 0;
    for (uint32_t child = 1; child <= 4; ++child)
    {
        const uint32_t node = 64 + child * 96;
        const uint32_t patches = U32(c, node + 0x14), patchCount = U32(c, node + 0x18);
        for (uint32_t p = 0; p < patchCount; ++p, ++patchesSeen)
        {
            const uint32_t at = patches + 64 * p;
            SCOPED_TRACE(testing::Message() << "patch " << patchesSeen);
            const uint32_t n = U32(c, at + 0x34);
            EXPECT_GT(n, 0u);
            EXPECT_LE(n, 128u);
            EXPECT_EQ(U32(c, at + 0x24), 0u) << "material record";
            EXPECT_EQ(c.at(at + 0x30), 0u) << "size shift";
            EXPECT_EQ(c.at(at + 0x20), 0u) << "not a decal";
            EXPECT_EQ(U16(c, at + 0x38), 0u) << "block";
            EXPECT_EQ(U16(c, at + 0x3A), next) << "first instance";
            const float lo[3] = {F32(c, at), F32(c, at + 4), F32(c, at + 8)};
            const float hi[3] = {F32(c, at + 16), F32(c, at + 20), F32(c, at + 24)};
            EXPECT_EQ(lo[1], 0.0f);
            EXPECT_EQ(hi[1], 0.6f);
            // Inside the node's box.
            for (uint32_t k = 0; k < 3; ++k)
            {
                EXPECT_GE(lo[k], F32(c, node + 0x40 + 4 * k));
                EXPECT_LE(hi[k], F32(c, node + 0x50 + 4 * k));
            }
            float largest = 0.0f;
            for (uint32_t i = next; i < next + n; ++i)
            {
                const uint32_t r = 16 * i;
                const float x = lo[0] + float(U16(in, r)) / 65535.0f * (hi[0] - lo[0]);
                const float y = lo[1] + float(U16(in, r + 2)) / 65535.0f * (hi[1] - lo[1]);
                const float z = lo[2] + float(U16(in, r + 4)) / 65535.0f * (hi[2] - lo[2]);
                EXPECT_EQ(y, 0.0f) << "instance " << i << " on the ground";
                const float off = FromCentreLine(x, z);
                EXPECT_GE(off, 6.9f) << "instance " << i << " at " << x << ", " << z;
                EXPECT_LE(off, 9.6f) << "instance " << i << " at " << x << ", " << z;
                for (const WorldData::RoadRectangle& road : WorldData::DistrictRoads())
                    EXPECT_FALSE(x > road.x0 && x < road.x1 && z > road.z0 && z < road.z1)
                        << "instance " << i << " on " << road.name;
                EXPECT_EQ(in.at(r + 8), 0u);
                EXPECT_EQ(in.at(r + 9), 127u) << "standing up";
                EXPECT_EQ(in.at(r + 10), 0u);
                const uint32_t width = in.at(r + 6), height = in.at(r + 7);
                EXPECT_GE(width, 50u);
                EXPECT_LT(width, 90u);
                EXPECT_GE(height, 40u);
                EXPECT_LT(height, 75u);
                largest = std::fmax(largest, float(width / 2 + height / 2) / 127.0f);
                // A strong green, opaque: far from the greys of the tarmac (whose channels lie
                // within 30 of each other) even at half the light.
                const uint32_t colour = U32(in, r + 12);
                EXPECT_EQ(colour >> 24, 255u);
                EXPECT_GE((colour >> 8 & 255), (colour >> 16 & 255) + 60) << "green over red";
                EXPECT_GE((colour >> 8 & 255), (colour & 255) + 90) << "green over blue";
            }
            EXPECT_FLOAT_EQ(F32(c, at + 0x3C), largest);
            next += n;
        }
    }
    EXPECT_EQ(next, count) << "every instance in a patch";
}
} // namespace
