#include "tools/world_data/district_mesh_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/mesh_test_support.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace district_mesh_data_test
{
using WorldData::Resource;

const Resource* Named(const std::vector<Resource>& resources, const std::string& name)
{
    for (const Resource& r : resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The roads drawn as rectangles: the grid's road (x = 12, 6 m either side) from the loop's start
// at z = -50 up to the wall at z = 60 (59.9976 on the collision's lattice); the traffic lanes' road
// about z = -100 and -94, 2 m out from each, from x = -280 to 280; the southward lane down
// x = -40 from z = 50, 20 spans of 10 m.
TEST(DistrictMeshData, TheRoadsLieWhereTheDataDrives)
{
    const struct
    {
        const char* name;
        float x0, x1, z0, z1;
    } want[] = {{"stretch", 6, 18, -50, 59.99756f},
                {"lanes", -280, 280, -102, -92},
                {"south lane", -42, -38, -150, 50}};
    const std::vector<WorldData::RoadRectangle> roads = WorldData::DistrictRoads();
    ASSERT_EQ(roads.size(), std::size(want));
    for (size_t i = 0; i < roads.size(); ++i)
    {
        SCOPED_TRACE(want[i].name);
        EXPECT_STREQ(roads[i].name, want[i].name);
        EXPECT_FLOAT_EQ(roads[i].x0, want[i].x0);
        EXPECT_FLOAT_EQ(roads[i].x1, want[i].x1);
        EXPECT_NEAR(roads[i].z0, want[i].z0, 1e-4f);
        EXPECT_NEAR(roads[i].z1, want[i].z1, 1e-4f);
    }
    // Posts every 10 m from z = -140, 2 m out beyond each verge: on the left to z = 50, on the
    // right to z = -60, short of where the loop's last bend joins the grid's road.
    const std::vector<WorldData::PostPlace> posts = WorldData::PostPlaces();
    ASSERT_EQ(posts.size(), 29u);
    for (uint32_t i = 0; i < 29; ++i)
    {
        const bool right = i < 18 && i % 2 == 1;
        EXPECT_FLOAT_EQ(posts[i].x, right ? 20.0f : 4.0f) << i;
        EXPECT_FLOAT_EQ(posts[i].z, i < 18 ? -140.0f + 10.0f * float(i / 2) : -50.0f + 10.0f * float(i - 18)) << i;
    }
}

// Nothing stands on a road: every building's box keeps at least 10 m from the loop's road and
// verges (7.5 m either side of its centre line) and from the drawn rectangles, and every post
// stands off both, beside them. A building the loop's bends were laid over fails here.
TEST(DistrictMeshData, NoBuildingOrPostStandsOnARoad)
{
    const std::vector<WorldData::LoopPoint> line = WorldData::LoopPoints(0.5f, true);
    constexpr float kRoadAndVerges = 7.5f;
    // How far a box of the given half extents about (x, z) lies from the loop's centre line and
    // from the rectangles' edges with their verges.
    const auto clearance = [&](float x, float z, float hx, float hz)
    {
        float nearest = 1e9f;
        for (const WorldData::LoopPoint& p : line)
            nearest = std::min(nearest, std::hypot(std::max(std::abs(p.x - x) - hx, 0.0f),
                                                   std::max(std::abs(p.z - z) - hz, 0.0f)) -
                                            kRoadAndVerges);
        for (const WorldData::RoadRectangle& r : WorldData::DistrictRoads())
        {
            const float dx = std::max({r.x0 - WorldData::kVergeWidth - (x + hx), (x - hx) - (r.x1 + WorldData::kVergeWidth), 0.0f});
            const float dz = std::max({r.z0 - WorldData::kVergeWidth - (z + hz), (z - hz) - (r.z1 + WorldData::kVergeWidth), 0.0f});
            nearest = std::min(nearest, std::hypot(dx, dz));
        }
        return nearest;
    };
    for (const WorldData::PostPlace& b : WorldData::BuildingPlaces())
        EXPECT_GE(clearance(b.x, b.z, WorldData::kBuildingHalfExtents[0], WorldData::kBuildingHalfExtents[2]), 10.0f)
            << "building at " << b.x << ", " << b.z;
    for (const WorldData::PostPlace& post : WorldData::PostPlaces())
    {
        // Beside the stretch (and the lanes' road, which crosses it): only the loop counts.
        float nearest = 1e9f;
        for (const WorldData::LoopPoint& p : line)
            nearest = std::min(nearest, std::hypot(p.x - post.x, p.z - post.z) - kRoadAndVerges);
        EXPECT_GT(nearest, WorldData::kPostHalfExtents[0]) << "post at " << post.x << ", " << post.z;
    }
}

// Every piece's triangles face out of its surface, each vertex in the textured layout with the
// piece's colour; the ground spans the whole cell, the wall faces the start positions (-z). The
// race loop goes in 312 steps, one a straight and 4 m or less round its bends (188.5, 314.2, 188.5,
// 172.8, 188.5 and 157.1 m: 48, 79, 48, 44, 48 and 40 steps): the road's three rectangles and a
// quad a step, the verges two a rectangle and two a step, the markings an edge line's quad a step
// on each side and 243 dashes 9 m apart, three of which run over a piece's end in two quads, and
// on the grid's road two edge lines and eight dashes; the kerbs 2 m blocks both sides of the six
// bends (95, 158, 95, 87, 95 and 79 blocks), red and white in turn, but for 20 blocks outside the
// last bend, where it lies over the grid's road.
TEST(DistrictMeshData, EachPieceIsATexturedMeshInItsColour)
{
    const std::vector<WorldData::DistrictPiece> pieces = WorldData::DistrictPieces();
    const struct
    {
        const char* name;
        uint32_t quads;
        uint32_t colour;
        float drawDistance;
    } want[] = {{"GROUND", 1, 0xFF466034u, 1500},
                {"ROAD", 315, 0xFF404046u, 1000},
                {"VERGE", 630, 0xFF807454u, 1000},
                {"WALL", 1, 0xFF968A78u, 1000},
                {"POST", 6, 0xFFECECECu, 300},
                {"MARKING", 880, 0xFFE8E8E0u, 600},
                {"KERB", 604, 0xFFC82824u, 600},
                {"KERB_WHITE", 594, 0xFFE8E8E0u, 600},
                {"BUILDING", 6, 0xFFA89684u, 1200}};
    ASSERT_EQ(pieces.size(), std::size(want));
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const WorldData::MeshSource& mesh = pieces[i].mesh;
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(pieces[i].name, want[i].name);
        EXPECT_EQ(mesh.format, WorldData::VertexFormat::Textured);
        EXPECT_EQ(mesh.VertexCount(), 4 * want[i].quads);
        EXPECT_EQ(mesh.indices.size(), 6 * want[i].quads);
        EXPECT_EQ(pieces[i].drawDistance, want[i].drawDistance);
        for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
            EXPECT_EQ(mesh_test::Word(mesh.vertices, 28 * v + 24), want[i].colour) << v;
        Resource object;
        object.name = pieces[i].name;
        object.disposable.assign(((2 * mesh.indices.size() + 15) / 16) * 16, 0);
        for (size_t k = 0; k < mesh.indices.size(); ++k)
            std::memcpy(object.disposable.data() + 2 * k, &mesh.indices[k], 2);
        object.disposable.insert(object.disposable.end(), mesh.vertices.begin(), mesh.vertices.end());
        mesh_test::ExpectOutwardTriangles(object, mesh.VertexCount(), uint32_t(mesh.indices.size()), false, 28);
        // The cube holds every vertex.
        for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
        {
            float p[3];
            mesh.Position(v, p);
            const float d = std::sqrt((p[0] - mesh.centre[0]) * (p[0] - mesh.centre[0]) +
                                      (p[1] - mesh.centre[1]) * (p[1] - mesh.centre[1]) +
                                      (p[2] - mesh.centre[2]) * (p[2] - mesh.centre[2]));
            EXPECT_LE(d, mesh.halfSize * 1.0001f) << v;
        }
    }
    float p[3];
    pieces[0].mesh.Position(0, p);
    EXPECT_FLOAT_EQ(p[0], -500.0f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], -500.0f);
    pieces[0].mesh.Position(2, p);
    EXPECT_NEAR(p[0], 499.985f, 1e-3f);
    EXPECT_NEAR(p[2], 499.985f, 1e-3f);
    // Texture coordinates run a repeat every 4 m across each quad: the ground's far corner at
    // its size over 4 both ways, the wall's top corner at its height and its width over 4.
    EXPECT_NEAR(mesh_test::Float(pieces[0].mesh.vertices, 2 * 28 + 16), 999.985f / 4, 1e-3f);
    EXPECT_NEAR(mesh_test::Float(pieces[0].mesh.vertices, 2 * 28 + 20), 999.985f / 4, 1e-3f);
    EXPECT_NEAR(mesh_test::Float(pieces[3].mesh.vertices, 2 * 28 + 16), 5.00488f / 4, 1e-4f);
    EXPECT_NEAR(mesh_test::Float(pieces[3].mesh.vertices, 2 * 28 + 20), 200.0122f / 4, 1e-3f);
    EXPECT_EQ(mesh_test::Float(pieces[3].mesh.vertices, 16), 0.0f);
    // The wall's normal: z code -511.
    EXPECT_EQ(mesh_test::Word(pieces[3].mesh.vertices, 12), 0x20100000u);
    // The roads above the verges above the ground, all within the centimetre, and the markings
    // and kerbs over them: every corner of each flat piece, the loop's bands with the rectangles.
    const struct
    {
        size_t piece;
        float height;
    } flat[] = {{0, 0.0f}, {1, 0.008f}, {2, 0.004f}, {5, 0.0095f}, {6, 0.0095f}, {7, 0.0095f}};
    for (const auto& [piece, height] : flat)
        for (uint32_t v = 0; v < pieces[piece].mesh.VertexCount(); ++v)
        {
            pieces[piece].mesh.Position(v, p);
            ASSERT_FLOAT_EQ(p[1], height) << pieces[piece].name << " vertex " << v;
        }
    // The loop's road reaches its far corners: the south straight's outside at z = -456, the east
    // straight's at x = 476, the north straight's at z = 356.
    float least[3], most[3];
    for (uint32_t v = 0; v < pieces[1].mesh.VertexCount(); ++v)
    {
        pieces[1].mesh.Position(v, p);
        for (uint32_t k = 0; k < 3; ++k)
        {
            least[k] = v == 0 ? p[k] : std::min(least[k], p[k]);
            most[k] = v == 0 ? p[k] : std::max(most[k], p[k]);
        }
    }
    EXPECT_NEAR(least[2], -456.0f, 1e-3f);
    EXPECT_NEAR(most[0], 476.0f, 1e-3f);
    EXPECT_NEAR(most[2], 356.0f, 1e-3f);
    EXPECT_NEAR(least[0], -280.0f, 1e-3f) << "the lanes' road";
    // Every flat piece faces up (y code 511), the thin lines and blocks as much as the wide ones.
    for (const uint32_t flat : {0u, 1u, 2u, 5u, 6u, 7u})
        for (uint32_t v = 0; v < pieces[flat].mesh.VertexCount(); ++v)
            ASSERT_EQ(mesh_test::Word(pieces[flat].mesh.vertices, 28 * v + 12), 511u << 10) << pieces[flat].name << " " << v;
    // Down the first straight the markings lie in two edge lines 5.55 to 5.7 m either side of
    // x = 12 and dashes 0.075 m either side of it.
    uint32_t edges[2] = {0, 0}, dashes = 0;
    for (uint32_t v = 0; v < pieces[5].mesh.VertexCount(); ++v)
    {
        pieces[5].mesh.Position(v, p);
        if (!(p[2] > -330.01f && p[2] < -49.99f && std::abs(p[0] - 12.0f) < 30.0f))
            continue;
        const float across = std::abs(p[0] - 12.0f);
        const bool edge = std::abs(across - 5.55f) < 1e-4f || std::abs(across - 5.7f) < 1e-4f;
        EXPECT_TRUE(edge || std::abs(across - 0.075f) < 1e-4f) << v << " at x " << p[0];
        if (edge)
            ++edges[p[0] > 12.0f ? 1 : 0];
        else
            ++dashes;
    }
    EXPECT_EQ(edges[0], edges[1]) << "a line on each side";
    // The loop's verges there: 6 to 7.5 m either side, as many on each.
    uint32_t verges[2] = {0, 0};
    for (uint32_t v = 0; v < pieces[2].mesh.VertexCount(); ++v)
    {
        pieces[2].mesh.Position(v, p);
        if (!(p[2] > -330.01f && p[2] < -49.99f && std::abs(p[0] - 12.0f) < 30.0f))
            continue;
        const float across = std::abs(p[0] - 12.0f);
        EXPECT_TRUE(std::abs(across - 6.0f) < 1e-4f || std::abs(across - 7.5f) < 1e-4f) << v << " at x " << p[0];
        ++verges[p[0] > 12.0f ? 1 : 0];
    }
    EXPECT_EQ(verges[0], verges[1]);
    EXPECT_GE(verges[0], 4u);
    // The grid's road's verges run along it from the loop's start up to the wall, 6 to 7.5 m
    // either side of x = 12, not across its ends.
    uint32_t gridVerges[2] = {0, 0};
    for (uint32_t v = 0; v < pieces[2].mesh.VertexCount(); ++v)
    {
        pieces[2].mesh.Position(v, p);
        if (p[2] > WorldData::kLoopStart[1] + 1.0f && std::abs(std::abs(p[0] - 12.0f) - 7.5f) < 1e-4f)
            ++gridVerges[p[0] > 12.0f ? 1 : 0];
    }
    EXPECT_EQ(gridVerges[0], 1u) << "the left verge's outer corner at the wall";
    EXPECT_EQ(gridVerges[1], 1u) << "the right verge's outer corner at the wall";
    // The first bend's kerbs, 120 m about (132, -330): 0.8 m wide beyond each edge, at 113.2 to
    // 114 m and 126 to 126.8 m from its centre, as many inside as outside; its 95 blocks 48 red
    // and 47 white.
    for (const uint32_t kerb : {6u, 7u})
    {
        uint32_t inside = 0, outside = 0;
        for (uint32_t v = 0; v < pieces[kerb].mesh.VertexCount(); ++v)
        {
            pieces[kerb].mesh.Position(v, p);
            const float r = std::hypot(p[0] - 132.0f, p[2] + 330.0f);
            if (!(p[0] < 132.01f && p[2] < -329.99f && r < 130.0f))
                continue;
            const bool in = std::abs(r - 113.2f) < 1e-3f || std::abs(r - 114.0f) < 1e-3f;
            EXPECT_TRUE(in || std::abs(r - 126.0f) < 1e-3f || std::abs(r - 126.8f) < 1e-3f) << v << " at " << r;
            ++(in ? inside : outside);
        }
        EXPECT_EQ(inside, outside) << pieces[kerb].name;
        EXPECT_EQ(inside, kerb == 6u ? 192u : 188u) << pieces[kerb].name << ": blocks of four corners";
    }
    EXPECT_GE(edges[0], 4u);
    EXPECT_GT(dashes, 120u);
}

// The grid's road carries the loop's lines on up to the wall: its edge lines 0.3 m in from its
// edges, 0.15 m wide, and the dashes down its middle 3 m long with 6 m between, in step with the
// loop's first dash (z -50 to -53). Where the loop's last bend comes in over its east half, the
// lines break: the west edge line starts only where the bend's road has left it, the east one once
// the bend has crossed it, the dashes once it has cleared the middle.
TEST(DistrictMeshData, TheGridsRoadCarriesTheLoopsLinesUpToTheWall)
{
    const std::vector<WorldData::DistrictPiece> pieces = WorldData::DistrictPieces();
    const WorldData::MeshSource* markings = nullptr;
    for (const WorldData::DistrictPiece& piece : pieces)
        if (piece.name == "MARKING")
            markings = &piece.mesh;
    ASSERT_NE(markings, nullptr);
    // The quads lying square on the grid's road's axes, as (x0, x1, z0, z1).
    std::vector<std::array<float, 4>> square;
    for (uint32_t q = 0; 4 * q < markings->VertexCount(); ++q)
    {
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (uint32_t v = 4 * q; v < 4 * q + 4; ++v)
        {
            float p[3];
            markings->Position(v, p);
            for (uint32_t k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        if (lo[0] < 5.0f || hi[0] > 19.0f || lo[2] < -50.0f)
            continue;
        bool onCorners = true;
        for (uint32_t v = 4 * q; v < 4 * q + 4; ++v)
        {
            float p[3];
            markings->Position(v, p);
            onCorners = onCorners && (p[0] == lo[0] || p[0] == hi[0]) && (p[2] == lo[2] || p[2] == hi[2]);
        }
        if (onCorners)
            square.push_back({lo[0], hi[0], lo[2], hi[2]});
    }
    std::sort(square.begin(), square.end());
    const float wall = 59.99756f;
    const std::array<float, 4> want[] = {
        {6.3f, 6.45f, -41.0f, wall},
        {11.925f, 12.075f, -8.0f, -5.0f},
        {11.925f, 12.075f, 1.0f, 4.0f},
        {11.925f, 12.075f, 10.0f, 13.0f},
        {11.925f, 12.075f, 19.0f, 22.0f},
        {11.925f, 12.075f, 28.0f, 31.0f},
        {11.925f, 12.075f, 37.0f, 40.0f},
        {11.925f, 12.075f, 46.0f, 49.0f},
        {11.925f, 12.075f, 55.0f, 58.0f},
        {17.55f, 17.7f, -2.0f, wall},
    };
    ASSERT_EQ(square.size(), std::size(want));
    for (size_t i = 0; i < square.size(); ++i)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(square[i][k], want[i][k], 1e-3f) << "quad " << i << " value " << k;
}

// The check passes for what is written and names the bundle, the piece and the vertex for a piece
// moved off the collision: a road lifted 2 cm, a wall pushed 2 cm back (its foot still on the
// ground, its top not), a ground past the cell's
// edge, a post floating 2 cm up.
TEST(DistrictMeshData, EveryDrawnSurfaceLiesOnTheCollision)
{
    std::string error;
    EXPECT_TRUE(WorldData::CheckDistrictOnCollision(&error)) << error;
    const struct
    {
        uint32_t piece;
        uint32_t axis;
        float by;
        const char* message;
    } cases[] = {
        {1, 1, 0.02f, "DUNMOOR/WORLDZN_7_GR.bndl: ROAD vertex 0 at (6.000, 0.028, -50.000) is not on the collision"},
        {3, 2, 0.02f, "DUNMOOR/WORLDZN_7_GR.bndl: WALL vertex 1 at (-100.006, 5.005, 60.018) is not on the collision"},
        {0, 0, -0.5f, "DUNMOOR/WORLDZN_7_GR.bndl: GROUND vertex 0 at (-500.500, 0.000, -500.000) is not on the collision"},
        {4, 1, 0.02f, "DUNMOOR/WORLDZN_7_GR.bndl: POST vertex 0 at (3.900, 0.020, -139.900) is not on the collision"},
    };
    for (const auto& c : cases)
    {
        std::vector<WorldData::DistrictPiece> pieces = WorldData::DistrictPieces();
        WorldData::MeshSource& mesh = pieces[c.piece].mesh;
        for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
            WorldData::PutF32(mesh.vertices, 28 * v + 4 * c.axis, mesh_test::Float(mesh.vertices, 28 * v + 4 * c.axis) + c.by);
        error.clear();
        EXPECT_FALSE(WorldData::CheckPiecesOnCollision(pieces, &error)) << c.message;
        EXPECT_EQ(error, c.message);
    }
    // 9 mm up is on it.
    std::vector<WorldData::DistrictPiece> pieces = WorldData::DistrictPieces();
    for (uint32_t v = 0; v < pieces[0].mesh.VertexCount(); ++v)
        WorldData::PutF32(pieces[0].mesh.vertices, 28 * v + 4, 0.009f);
    EXPECT_TRUE(WorldData::CheckPiecesOnCollision(pieces, &error)) << error;
}

// The zone's instance list: a 16-byte head {records at 16, 44 records, 44 of them static}, then a
// record a surface where it lies, one a post at its place and one a building at its place, each
// naming its model by import at its start and holding its transform from byte 16 (rows: x, y, z
// axes, then the position).
TEST(DistrictMeshData, TheInstanceListPlacesEverySurfaceAndEachPost)
{
    const std::vector<Resource> records = WorldData::DistrictRenderRecords("WORLDZN_7");
    const Resource* list = Named(records, "WORLDZN_7_INSTANCES");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeId, 0x50u);
    EXPECT_EQ(&records.back(), list) << "after the models it names";
    ASSERT_EQ(list->main.size(), 16u + 44 * 80);
    EXPECT_EQ(mesh_test::Word(list->main, 0), 16u);
    EXPECT_EQ(mesh_test::Word(list->main, 4), 44u);
    EXPECT_EQ(mesh_test::Word(list->main, 8), 44u);
    ASSERT_EQ(list->imports.size(), 44u);
    const float buildings[8][2] = {{60, -250},  {200, -200}, {330, -330}, {300, 0},
                                   {300, 160}, {-70, -300}, {200, -480}, {150, -135}};
    for (uint32_t i = 0; i < 44; ++i)
    {
        const uint32_t at = 16 + 80 * i;
        EXPECT_EQ(list->imports[i].site, at);
        EXPECT_FALSE(list->imports[i].handle);
        // GROUND, ROAD, VERGE, WALL; 29 posts; MARKING, KERB, KERB_WHITE; 8 buildings.
        const char* surfaces[7] = {"GROUND", "ROAD", "VERGE", "WALL", "MARKING", "KERB", "KERB_WHITE"};
        const bool post = i >= 4 && i < 33, building = i >= 36;
        const char* piece = post ? "POST" : building ? "BUILDING" : surfaces[i < 4 ? i : i - 29];
        const std::string model = std::string("WORLDZN_7_") + piece + "_MESH";
        EXPECT_EQ(list->imports[i].target, model) << i;
        ASSERT_NE(Named(records, model), nullptr);
        EXPECT_EQ(Named(records, model)->typeId, 0x51u);
        EXPECT_EQ(mesh_test::Word(list->main, at + 12), 0u) << "the draw distance is filled at load";
        float x = 0.0f, z = 0.0f;
        if (post)
        {
            const uint32_t k = i - 4;
            x = k < 18 && k % 2 == 1 ? 20.0f : 4.0f;
            z = k < 18 ? -140.0f + 10.0f * float(k / 2) : -50.0f + 10.0f * float(k - 18);
        }
        else if (building)
        {
            x = buildings[i - 36][0];
            z = buildings[i - 36][1];
        }
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1};
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(mesh_test::Float(list->main, at + 16 + 4 * k), transform[k]) << i << " " << k;
    }
    // Every piece is drawn by the one material of the world's shader, from its own buffers.
    for (const char* piece : {"GROUND", "ROAD", "VERGE", "WALL", "POST", "MARKING", "KERB", "KERB_WHITE", "BUILDING"})
    {
        const Resource* object = Named(records, std::string("WORLDZN_7_") + piece + "_MESH_OBJECT");
        ASSERT_NE(object, nullptr) << piece;
        ASSERT_EQ(object->imports.size(), 1u);
        EXPECT_EQ(object->imports[0].target, "ZONE_OPAQUE_MESH_MATERIAL");
    }
    // The zone's header names the list as its instance list (a handle at 4).
    for (const WorldData::Bundle& b : WorldData::BuildDataSet())
        if (const Resource* header = Named(b.resources, "WORLDZN_7_hdr"))
        {
            ASSERT_FALSE(header->imports.empty());
            EXPECT_EQ(header->imports[0].target, "WORLDZN_7_INSTANCES");
            EXPECT_EQ(header->imports[0].site, 4u);
            EXPECT_TRUE(header->imports[0].handle);
        }
}
} // namespace district_mesh_data_test
