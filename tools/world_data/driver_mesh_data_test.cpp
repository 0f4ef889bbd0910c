#include "tools/world_data/character_data.h"
#include "tools/world_data/mesh_test_support.h"
#include "tools/world_data/render_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace driver_mesh_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t MeshWord(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0xDEADBEEF;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float MeshFloat(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = MeshWord(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct Named
{
    std::map<std::string, const Resource*> byName;
    const Resource& operator()(const std::string& name) const
    {
        const auto it = byName.find(name);
        EXPECT_NE(it, byName.end()) << name;
        static const Resource none{};
        return it != byName.end() ? *it->second : none;
    }
};

// Every import of the mesh's records: {importer, site, target}; all 32-bit addresses.
void ExpectImports(const Resource& r, const std::vector<std::pair<uint32_t, std::string>>& want)
{
    ASSERT_EQ(r.imports.size(), want.size()) << r.name;
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(r.imports[i].site, want[i].first) << r.name << " " << i;
        EXPECT_EQ(r.imports[i].target, want[i].second) << r.name << " " << i;
        EXPECT_FALSE(r.imports[i].handle) << r.name << " " << i;
    }
}

// Each driver's mesh as the renderer's records lie in a bundle: type ids 3 (vertex layout), 8
// (programs), 4 (vertex program state), 6 (material state), 0x53 (shader), 2 (material), 5
// (renderable), 0x51 (model); the renderable's layout (primitive count at 18, pointer array at
// 20, the primitive's material at 40, stream count at 45, index record at 48, streams from 52;
// index record {count, data}; vertex record {data, buffer, size}) with its data in the
// DISPOSABLE block; the shader's technique 0 drawing pass 0.
TEST(DriverMeshData, EachDriverCarriesAMeshOfOneBoxDrawnByOnePass)
{
    const std::vector<Bundle> bundles = WorldData::BuildCharacterDataSet();
    ASSERT_EQ(bundles.size(), 4u);
    const uint32_t ids[3] = {117042, 283195, 283199};
    for (uint32_t d = 0; d < 3; ++d)
    {
        const Bundle& b = bundles[1 + d];
        const std::string p = "CHR_" + std::to_string(ids[d]) + "_";
        SCOPED_TRACE(p);
        Named at;
        for (const Resource& r : b.resources)
            at.byName[r.name] = &r;
        const struct
        {
            std::string name;
            uint32_t type;
            size_t bytes;
            size_t disposable;
        } records[] = {{p + "MESH_LAYOUT", 3, 48, 0},   {p + "MESH_VP", 8, 80, 328},       {p + "MESH_PP", 8, 32, 100},
                       {p + "MESH_PROGRAMS", 4, 8, 0}, {p + "MESH_STATE", 6, 192, 0},     {p + "MESH_SHADER", 0x53, 464, 0},
                       {p + "MESH_MATERIAL", 2, 48, 0}, {p + "MESH_OBJECT", 5, 176, 464}, {p + "MESH", 0x51, 56, 0}};
        // In this order, after the record, the skeleton and the animations: what a record imports
        // comes before it.
        for (size_t i = 0; i < 9; ++i)
        {
            const Resource& r = b.resources.at(3 + i);
            EXPECT_EQ(r.name, records[i].name);
            EXPECT_EQ(r.typeId, records[i].type) << r.name;
            EXPECT_EQ(r.main.size(), records[i].bytes) << r.name;
            EXPECT_EQ(r.disposable.size(), records[i].disposable) << r.name;
            EXPECT_EQ(r.tableSlot, 0u) << r.name;
        }

        // The layout: two elements in stream 0 of stride 16, usage and index from the semantic
        // table: a float3 (type 2) position at 0 (semantic 1), a DEC3N (type 14) normal at 12
        // (semantic 3); the semantic mask has bits 1 and 3.
        const Resource& layout = at(p + "MESH_LAYOUT");
        EXPECT_EQ(MeshWord(layout.main, 8), 0x0Au);
        EXPECT_EQ(layout.main[12], 2u);
        const uint32_t elements[2][3] = {{0x00001000u, 2, 0x01FFFF00u}, {0x000C1000u, 14, 0x03FFFF00u}};
        for (uint32_t e = 0; e < 2; ++e)
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(MeshWord(layout.main, 16 + 16 * e + 4 * k), elements[e][k]) << e << " " << k;
        // The programs: kind 0 vertex, 1 pixel, the code at DISPOSABLE 0 from its version token
        // to its end token, as shaders/driver_opaque.* assemble; the vertex record keeps room for
        // its two constants' entries and names ("world" and "ViewProjectionModified": 8 + 6 and
        // 8 + 23 bytes after the 20).
        const uint32_t versions[2] = {0xFFFE0300u, 0xFFFF0300u};
        const std::string programs[2] = {p + "MESH_VP", p + "MESH_PP"};
        const char* files[2] = {"driver_opaque.vsa", "driver_opaque.psa"};
        for (uint32_t k = 0; k < 2; ++k)
        {
            const Resource& program = at(programs[k]);
            EXPECT_EQ(MeshWord(program.main, 0), k);
            EXPECT_EQ(MeshWord(program.main, 16), 0u);
            EXPECT_EQ(MeshWord(program.disposable, 0), versions[k]);
            EXPECT_EQ(MeshWord(program.disposable, uint32_t(program.disposable.size()) - 4), 0x0000FFFFu);
            std::vector<uint32_t> words;
            std::string error;
            ASSERT_TRUE(WorldData::AssembleShaderFile(files[k], &words, &error)) << error;
            EXPECT_EQ(program.disposable.size(), 4 * words.size());
            EXPECT_EQ(std::memcmp(program.disposable.data(), words.data(), program.disposable.size()), 0);
        }
        ExpectImports(at(p + "MESH_PROGRAMS"), {{0, p + "MESH_VP"}, {4, p + "MESH_LAYOUT"}});
        const Resource& state = at(p + "MESH_STATE");
        EXPECT_EQ(MeshWord(state.main, 0), 32u);
        EXPECT_EQ(MeshWord(state.main, 4), 80u);
        EXPECT_EQ(MeshWord(state.main, 8), 148u);
        // Opaque: no blending (source one, destination zero) with every channel written, depth
        // tested (less or equal) and written, solid, no face culled; each block marked made.
        const uint32_t blend[] = {0x01220122u, 0xF, 0xF, 0xF, 0xF};
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(MeshWord(state.main, 32 + 4 * k), blend[k]) << k;
        EXPECT_EQ(MeshWord(state.main, 32 + 24), 0u) << "blending off";
        EXPECT_EQ(MeshWord(state.main, 32 + 44), 1u);
        EXPECT_EQ(MeshWord(state.main, 80), 4u);
        EXPECT_EQ(MeshWord(state.main, 80 + 48), 1u) << "depth test";
        EXPECT_EQ(MeshWord(state.main, 80 + 52), 1u) << "depth write";
        EXPECT_EQ(MeshWord(state.main, 80 + 64), 1u);
        EXPECT_EQ(MeshWord(state.main, 148), 3u) << "solid";
        EXPECT_EQ(MeshWord(state.main, 152), 1u) << "no culling";
        EXPECT_EQ(MeshWord(state.main, 148 + 40), 1u);

        // The shader: its pass table after the record, holding the one pass; its stored size 256;
        // technique 0 draws pass 0 and the 47 others nothing (255); the pass lists its vertex
        // program's two constants, named in the shader's name table.
        const Resource& shader = at(p + "MESH_SHADER");
        const uint32_t pass = MeshWord(shader.main, MeshWord(shader.main, 0));
        EXPECT_EQ(MeshWord(shader.main, 0), 256u);
        EXPECT_EQ(pass % 16, 0u);
        EXPECT_EQ(shader.main[12], 1u);
        EXPECT_EQ(MeshWord(shader.main, 208), 256u);
        EXPECT_EQ(shader.main[160], 0u);
        for (uint32_t t = 1; t < 48; ++t)
            EXPECT_EQ(shader.main[160 + t], 0xFFu) << t;
        EXPECT_STREQ(reinterpret_cast<const char*>(shader.main.data() + MeshWord(shader.main, 8)),
                     "Character_Driver_Opaque");
        EXPECT_STREQ(reinterpret_cast<const char*>(shader.main.data() + MeshWord(shader.main, pass + 64)), "Opaque");
        const uint32_t table = MeshWord(shader.main, 4);
        EXPECT_EQ(MeshWord(shader.main, table), 2u);
        const char* names[2] = {"world", "ViewProjectionModified"};
        for (uint32_t i = 0; i < 2; ++i)
        {
            EXPECT_STREQ(reinterpret_cast<const char*>(shader.main.data() + table + MeshWord(shader.main, table + 4 + 4 * i)),
                         names[i]);
            EXPECT_EQ(shader.main[MeshWord(shader.main, pass) + i], i);
        }
        EXPECT_EQ(shader.main[pass + 31], 2u) << "two per-draw constants";
        ExpectImports(shader, {{156, p + "MESH_LAYOUT"},
                               {pass + 68, p + "MESH_PROGRAMS"},
                               {pass + 72, p + "MESH_PP"},
                               {pass + 76, p + "MESH_STATE"}});
        ExpectImports(at(p + "MESH_MATERIAL"), {{8, p + "MESH_SHADER"}});

        const Resource& object = at(p + "MESH_OBJECT");
        // The cube about the box's centre, as large as its longest half extent.
        const float cube[4] = {0.38f, 0.65f, -0.1f, 0.25f};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(MeshFloat(object.main, 4 * k), cube[k]) << k;
        EXPECT_EQ(MeshWord(object.main, 16), 1u << 16) << "one primitive";
        EXPECT_EQ(MeshWord(object.main, 20), 32u);
        EXPECT_EQ(MeshWord(object.main, 32), 48u);
        // Primitive: triangle list (4), base 0, start 0, 24 vertices (four a face), min 0, 12
        // triangles.
        const uint32_t primitive[6] = {4, 0, 0, 24, 0, 12};
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(MeshWord(object.main, 48 + 16 + 4 * k), primitive[k]) << k;
        EXPECT_EQ(MeshWord(object.main, 48 + 44), 1u << 8) << "no copies, one stream";
        EXPECT_EQ(MeshWord(object.main, 48 + 48), 128u);
        EXPECT_EQ(MeshWord(object.main, 48 + 52), 144u);
        EXPECT_EQ(MeshWord(object.main, 128), 36u);
        EXPECT_EQ(MeshWord(object.main, 132), 0u);
        EXPECT_EQ(MeshWord(object.main, 144), 80u);
        EXPECT_EQ(MeshWord(object.main, 152), 384u);
        ExpectImports(object, {{88, p + "MESH_MATERIAL"}});
        // DISPOSABLE: 36 indices, then from 80 the 24 vertices of 16 bytes. The first is the -x
        // face's first corner, the thirteenth the +y face's; normals -x (x code -511) and +y (y
        // code 511).
        EXPECT_EQ(std::vector<uint8_t>(object.disposable.begin() + 72, object.disposable.begin() + 80),
                  std::vector<uint8_t>(8, 0));
        const struct
        {
            uint32_t vertex;
            float position[3];
            uint32_t normal;
        } corners[] = {{0, {0.18f, 0.4f, 0.05f}, 0x00000201u}, {12, {0.18f, 0.9f, -0.25f}, 0x0007FC00u}};
        for (const auto& c : corners)
        {
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_NEAR(MeshFloat(object.disposable, 80 + 16 * c.vertex + 4 * k), c.position[k], 1e-6f)
                    << c.vertex << " " << k;
            EXPECT_EQ(MeshWord(object.disposable, 80 + 16 * c.vertex + 12), c.normal) << c.vertex;
        }
        mesh_test::ExpectOutwardTriangles(object, 24, 36, true);

        // The model: the renderable's reference at 32, the level table at 40 (entry 0 at each of
        // the five levels), one distance at 48; one renderable, a table of five entries, one
        // distance.
        const Resource& model = at(p + "MESH");
        const uint32_t words[3] = {32, 40, 48};
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(MeshWord(model.main, 4 * k), words[k]) << k;
        EXPECT_EQ(MeshWord(model.main, 12), 0u) << "no binding block";
        EXPECT_EQ(MeshWord(model.main, 16), 0x00050001u) << "one renderable, flags 0, five level-table entries";
        EXPECT_EQ(MeshWord(model.main, 20), 1u);
        for (uint32_t level = 0; level < 5; ++level)
            EXPECT_EQ(model.main[40 + level], 0u) << level;
        EXPECT_EQ(MeshFloat(model.main, 48), 50.0f);
        ExpectImports(model, {{32, p + "MESH_OBJECT"}});
    }
}
} // namespace driver_mesh_data_test
