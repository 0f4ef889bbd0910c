#include "tools/world_data/district_mesh_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/race_loop.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/world_data.h"

#include "render/resources/render_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace WorldData
{
namespace
{
constexpr uint32_t kZoneMeshLevels = 1;
constexpr char kZoneShaderPrefix[] = "ZONE_OPAQUE";
constexpr float kWallZ = SoupCoordinate(kWallQuantum);

// A rectangle flat on the ground at height y, facing up.
void AddFlat(MeshSource* mesh, float x0, float x1, float z0, float z1, float y, uint32_t colour)
{
    const float corners[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    AddQuad(mesh, corners, colour, 4.0f);
}

// A quad flat on the ground at height y with its corners in either order, wound to face up.
void AddGroundQuad(MeshSource* mesh, const float (&xz)[4][2], float y, uint32_t colour)
{
    float corners[4][3];
    const float e1x = xz[1][0] - xz[0][0], e1z = xz[1][1] - xz[0][1];
    const float e2x = xz[2][0] - xz[0][0], e2z = xz[2][1] - xz[0][1];
    const bool up = e1z * e2x - e1x * e2z > 0.0f;
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t from = up ? k : 3 - k;
        corners[k][0] = xz[from][0];
        corners[k][1] = y;
        corners[k][2] = xz[from][1];
    }
    AddQuad(mesh, corners, colour, 4.0f);
}

// A band along the loop between `inner` and `outer` metres right of its centre line (negative:
// left of it), from `from` to `to` metres along it: one quad along each straight, and steps no
// longer than kLoopMeshSpacing round each bend.
void AddLoopBand(MeshSource* mesh, float from, float to, float inner, float outer, float y, uint32_t colour)
{
    for (uint32_t piece = 0; piece < std::size(kLoopPieces); ++piece)
    {
        const float start = std::max(from, LoopPieceStart(piece)), end = std::min(to, LoopPieceStart(piece + 1));
        if (!(end > start))
            continue;
        const uint32_t steps = IsLoopBend(piece) ? std::max(1u, uint32_t(std::ceil((end - start) / kLoopMeshSpacing))) : 1u;
        for (uint32_t k = 0; k < steps; ++k)
        {
            LoopPoint a = LoopPointAt(start + (end - start) * float(k) / float(steps));
            LoopPoint b = LoopPointAt(start + (end - start) * float(k + 1) / float(steps));
            // A straight's end takes its own way, not the next bend's.
            if (!IsLoopBend(piece))
            {
                b.dx = a.dx;
                b.dz = a.dz;
            }
            // Right of the direction (dx, dz) is (-dz, dx).
            const float xz[4][2] = {{a.x - a.dz * inner, a.z + a.dx * inner},
                                    {a.x - a.dz * outer, a.z + a.dx * outer},
                                    {b.x - b.dz * outer, b.z + b.dx * outer},
                                    {b.x - b.dz * inner, b.z + b.dx * inner}};
            AddGroundQuad(mesh, xz, y, colour);
        }
    }
}

// The collision's quads: the ground over the cell and the wall across the road, as rectangles
// on one axis-aligned plane.
struct CollisionRectangle
{
    uint32_t axis; // the plane's normal axis
    float at;      // where the plane crosses it
    float lo[3], hi[3];
};
std::vector<CollisionRectangle> CollisionRectangles()
{
    const float lo = SoupCoordinate(kCellLowQuantum), hi = SoupCoordinate(kCellHighQuantum);
    const float ground = SoupCoordinate(kRoadHeightQuantum);
    return {{1, ground, {lo, ground, lo}, {hi, ground, hi}},
            {2,
             kWallZ,
             {SoupCoordinate(kWallLeftQuantum), ground, kWallZ},
             {SoupCoordinate(kWallRightQuantum), SoupCoordinate(kWallTopQuantum), kWallZ}}};
}

bool OnCollision(const float p[3])
{
    for (const CollisionRectangle& r : CollisionRectangles())
    {
        if (std::abs(p[r.axis] - r.at) > kOnCollisionTolerance)
            continue;
        bool inside = true;
        for (uint32_t k = 0; k < 3; ++k)
            inside = inside && (k == r.axis || (p[k] >= r.lo[k] - kOnCollisionTolerance &&
                                                p[k] <= r.hi[k] + kOnCollisionTolerance));
        if (inside)
            return true;
    }
    return false;
}
} // namespace

std::vector<RoadRectangle> DistrictRoads()
{
    const float raceX0 = kRaceRoadX - kRaceRoadRadius, raceX1 = kRaceRoadX + kRaceRoadRadius;
    const float southEnd = kSouthLaneStartZ - float(kSouthLanePoints - 1) * kSouthLaneSpacing;
    return {{"stretch", raceX0, raceX1, kLoopStart[1], kWallZ},
            {"lanes", -kCrossLaneEndX, kCrossLaneEndX, kEastLaneZ - kLaneHalfWidth, kWestLaneZ + kLaneHalfWidth},
            {"south lane", kSouthLaneX - kLaneHalfWidth, kSouthLaneX + kLaneHalfWidth, southEnd, kSouthLaneStartZ}};
}

std::vector<PostPlace> PostPlaces()
{
    // Beside the race road: on its left up to the wall, on its right up to where the loop's last
    // bend joins it.
    const float raceEnd = kRaceRoadStartZ - float(kRaceRoadPointCount - 1) * kRaceRoadPointSpacing;
    const float left = kRaceRoadX - kRaceRoadRadius - kVergeWidth - kPostOffset;
    const float right = kRaceRoadX + kRaceRoadRadius + kVergeWidth + kPostOffset;
    std::vector<PostPlace> places;
    for (float z = std::ceil(raceEnd / kPostSpacing) * kPostSpacing; z < kWallZ; z += kPostSpacing)
        for (const float x : {left, right})
            if (x == left || z < kLoopStart[1])
                places.push_back({x, z});
    return places;
}

std::vector<PostPlace> BuildingPlaces()
{
    std::vector<PostPlace> places;
    for (const auto& at : kBuildingPlaces)
        places.push_back({at[0], at[1]});
    return places;
}

std::vector<DistrictPiece> DistrictPieces()
{
    std::vector<DistrictPiece> pieces;
    // Room for every piece, so a piece's mesh stays where it is while the next is added.
    pieces.reserve(16);
    const auto piece = [&pieces](const char* name, float drawDistance, bool surface)
    {
        pieces.push_back({name, MeshSource{}, drawDistance, surface});
        pieces.back().mesh.format = VertexFormat::Textured;
        return &pieces.back().mesh;
    };
    const float lo = SoupCoordinate(kCellLowQuantum), hi = SoupCoordinate(kCellHighQuantum);
    const float ground = SoupCoordinate(kRoadHeightQuantum);
    const float loop = LoopLength();
    AddFlat(piece("GROUND", 1500.0f, true), lo, hi, lo, hi, ground, kGroundColour);

    MeshSource* roads = piece("ROAD", 1000.0f, true);
    for (const RoadRectangle& r : DistrictRoads())
        AddFlat(roads, r.x0, r.x1, r.z0, r.z1, ground + kRoadLift, kRoadColour);
    AddLoopBand(roads, 0.0f, loop, -kLoopHalfWidth, kLoopHalfWidth, ground + kRoadLift, kRoadColour);

    // Along its length either side: beside x for the roads along z, beside z for the lanes.
    MeshSource* verges = piece("VERGE", 1000.0f, true);
    for (const RoadRectangle& r : DistrictRoads())
    {
        const float y = ground + kVergeLift;
        if (r.x1 - r.x0 < r.z1 - r.z0)
        {
            AddFlat(verges, r.x0 - kVergeWidth, r.x0, r.z0, r.z1, y, kVergeColour);
            AddFlat(verges, r.x1, r.x1 + kVergeWidth, r.z0, r.z1, y, kVergeColour);
        }
        else
        {
            AddFlat(verges, r.x0, r.x1, r.z0 - kVergeWidth, r.z0, y, kVergeColour);
            AddFlat(verges, r.x0, r.x1, r.z1, r.z1 + kVergeWidth, y, kVergeColour);
        }
    }
    for (const float side : {-1.0f, 1.0f})
        AddLoopBand(verges, 0.0f, loop, side * kLoopHalfWidth, side * (kLoopHalfWidth + kVergeWidth),
                    ground + kVergeLift, kVergeColour);

    // The wall's face towards -z, where the start positions are.
    const float wallTop = SoupCoordinate(kWallTopQuantum);
    const float x0 = SoupCoordinate(kWallLeftQuantum), x1 = SoupCoordinate(kWallRightQuantum);
    const float wall[4][3] = {{x0, ground, kWallZ}, {x0, wallTop, kWallZ}, {x1, wallTop, kWallZ}, {x1, ground, kWallZ}};
    AddQuad(piece("WALL", 1000.0f, true), wall, kWallColour, 4.0f);

    const float post[3] = {0.0f, ground + kPostHalfExtents[1], 0.0f};
    AddBox(piece("POST", 300.0f, false), post, kPostHalfExtents, kPostColour);

    // The loop's markings: a line along each edge and dashes down the middle.
    MeshSource* markings = piece("MARKING", 600.0f, true);
    const float edge = kLoopHalfWidth - kEdgeLineInset;
    for (const float side : {-1.0f, 1.0f})
        AddLoopBand(markings, 0.0f, loop, side * (edge - kLineWidth), side * edge, ground + kMarkingLift,
                    kMarkingColour);
    for (float d = 0.0f; d + kDashLength <= loop; d += kDashLength + kDashGap)
        AddLoopBand(markings, d, d + kDashLength, -0.5f * kLineWidth, 0.5f * kLineWidth, ground + kMarkingLift,
                    kMarkingColour);

    // The grid's road takes the loop's markings on from its start up to the wall: its edge lines and
    // the dashes down its middle, in step with the loop's, broken where the last bend's road comes
    // in over it.
    const std::vector<LoopPoint> centre = LoopPoints(0.5f, true);
    const auto onTheLoop = [&centre](float x, float z)
    {
        for (const LoopPoint& q : centre)
            if (std::hypot(x - q.x, z - q.z) < kLoopHalfWidth)
                return true;
        return false;
    };
    const float stretchX[2] = {kRaceRoadX - edge, kRaceRoadX + edge - kLineWidth};
    for (const float x : stretchX)
    {
        float from = kLoopStart[1];
        for (float z = kLoopStart[1]; z < kWallZ; z += kStretchMarkingStep)
        {
            const float to = std::min(kWallZ, z + kStretchMarkingStep);
            if (onTheLoop(x + 0.5f * kLineWidth, 0.5f * (z + to)))
                from = to;
            else if (to >= kWallZ || onTheLoop(x + 0.5f * kLineWidth, to + 0.5f * kStretchMarkingStep))
            {
                AddFlat(markings, x, x + kLineWidth, from, to, ground + kMarkingLift, kMarkingColour);
                from = to;
            }
        }
    }
    for (float z = kLoopStart[1] + kDashGap; z + kDashLength <= kWallZ; z += kDashLength + kDashGap)
        if (!onTheLoop(kRaceRoadX, z) && !onTheLoop(kRaceRoadX, z + kDashLength))
            AddFlat(markings, kRaceRoadX - 0.5f * kLineWidth, kRaceRoadX + 0.5f * kLineWidth, z, z + kDashLength,
                    ground + kMarkingLift, kMarkingColour);

    // The kerbs: red and white blocks along both edges of every bend, on the verge; none where
    // the verge lies on another road (the last bend's outside, where it joins the grid's road).
    MeshSource* red = piece("KERB", 600.0f, true);
    MeshSource* white = piece("KERB_WHITE", 600.0f, true);
    const auto onARoad = [](float x, float z)
    {
        for (const RoadRectangle& r : DistrictRoads())
            if (x > r.x0 && x < r.x1 && z > r.z0 && z < r.z1)
                return true;
        return false;
    };
    for (uint32_t bend = 0; bend < std::size(kLoopPieces); ++bend)
    {
        if (!IsLoopBend(bend))
            continue;
        const float end = LoopPieceStart(bend + 1);
        uint32_t block = 0;
        for (float d = LoopPieceStart(bend); d < end - 0.01f; d += kKerbBlockLength, ++block)
            for (const float side : {-1.0f, 1.0f})
            {
                const float to = std::min(end, d + kKerbBlockLength);
                const LoopPoint mid = LoopPointAt(0.5f * (d + to));
                const float across = side * (kLoopHalfWidth + 0.5f * kKerbWidth);
                if (onARoad(mid.x - mid.dz * across, mid.z + mid.dx * across))
                    continue;
                AddLoopBand(block % 2 == 0 ? red : white, d, to, side * kLoopHalfWidth,
                            side * (kLoopHalfWidth + kKerbWidth), ground + kMarkingLift,
                            block % 2 == 0 ? kKerbColour : kMarkingColour);
            }
    }

    const float building[3] = {0.0f, ground + kBuildingHalfExtents[1], 0.0f};
    AddBox(piece("BUILDING", 1200.0f, false), building, kBuildingHalfExtents, kBuildingColour);
    for (DistrictPiece& p : pieces)
        FitCube(&p.mesh);
    return pieces;
}

std::vector<PostPlace> PiecePlaces(const DistrictPiece& piece)
{
    if (piece.surface)
        return {{0.0f, 0.0f}};
    return piece.name == "BUILDING" ? BuildingPlaces() : PostPlaces();
}

std::string DistrictInstanceListName(const std::string& zone)
{
    return zone + "_INSTANCES";
}

std::vector<Resource> DistrictRenderRecords(const std::string& zone)
{
    std::vector<Resource> out = ShaderRecords(kZoneShaderPrefix, kWorldShaderName, WorldOpaquePasses(), VertexFormat::Textured);
    const std::string material = std::string(kZoneShaderPrefix) + "_MESH_MATERIAL";
    out.push_back(MaterialRecord(material, std::string(kZoneShaderPrefix) + "_MESH_SHADER"));

    // The list's head: the records' offset, their count and how many of them are static (all),
    // then the records: the model, its draw distance (filled at load) and the transform.
    struct Placed
    {
        std::string model;
        float x, z;
    };
    std::vector<Placed> placed;
    for (const DistrictPiece& p : DistrictPieces())
    {
        const std::string prefix = zone + "_" + p.name;
        for (Resource& r : ModelRecords(prefix, material, p.mesh, kZoneMeshLevels, p.drawDistance))
            out.push_back(std::move(r));
        for (const PostPlace& at : PiecePlaces(p))
            placed.push_back({prefix + "_MESH", at.x, at.z});
    }
    constexpr uint32_t kRecordsAt = 16;
    constexpr uint32_t kTransformAt = 16;
    Resource list{DistrictInstanceListName(zone), kInstanceListType, 0, {}, {}, {}, {}};
    list.main.assign(kRecordsAt + placed.size() * sizeof(ModelInstance), 0);
    Put32(list.main, offsetof(InstanceList, instances), kRecordsAt);
    Put32(list.main, offsetof(InstanceList, count), uint32_t(placed.size()));
    Put32(list.main, 8, uint32_t(placed.size()));
    for (uint32_t i = 0; i < placed.size(); ++i)
    {
        const uint32_t at = kRecordsAt + i * uint32_t(sizeof(ModelInstance));
        const float transform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {placed[i].x, 0, placed[i].z, 1}};
        for (uint32_t row = 0; row < 4; ++row)
            for (uint32_t k = 0; k < 4; ++k)
                PutF32(list.main, at + kTransformAt + 16 * row + 4 * k, transform[row][k]);
        list.imports.push_back({placed[i].model, at + uint32_t(offsetof(ModelInstance, model)), false});
    }
    out.push_back(std::move(list));
    return out;
}

bool CheckPiecesOnCollision(const std::vector<DistrictPiece>& pieces, std::string* error)
{
    for (const DistrictPiece& p : pieces)
    {
        float foot = 0;
        for (uint32_t v = 0; v < p.mesh.VertexCount(); ++v)
        {
            float at[3];
            p.mesh.Position(v, at);
            foot = v == 0 ? at[1] : std::min(foot, at[1]);
        }
        for (const PostPlace& place : PiecePlaces(p))
            for (uint32_t v = 0; v < p.mesh.VertexCount(); ++v)
            {
                float at[3];
                p.mesh.Position(v, at);
                if (!p.surface && at[1] != foot)
                    continue;
                at[0] += place.x;
                at[2] += place.z;
                if (OnCollision(at))
                    continue;
                char where[96];
                std::snprintf(where, sizeof where, "(%.3f, %.3f, %.3f)", double(at[0]), double(at[1]), double(at[2]));
                *error = ZoneBundlePath() + ": " + p.name + " vertex " + std::to_string(v) + " at " + where +
                         " is not on the collision";
                return false;
            }
    }
    return true;
}

bool CheckDistrictOnCollision(std::string* error)
{
    return CheckPiecesOnCollision(DistrictPieces(), error);
}
} // namespace WorldData
