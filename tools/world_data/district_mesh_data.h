#pragma once
// What the zone draws: the ground over the whole cell, the roads the data drives on with a verge
// either side, the wall of the collision and a row of posts beside the race road. Every surface
// lies on the zone's collision, so a car sits on what is drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"

namespace WorldData
{
// The surfaces stand this far above the ground they lie on, so that each draws over the one
// below: the verges, then the roads. Both stay within a centimetre of the collision.
constexpr float kVergeLift = 0.004f;
constexpr float kRoadLift = 0.008f;
constexpr float kVergeWidth = 1.5f;
constexpr float kOnCollisionTolerance = 0.01f;
// The markings and kerbs lie over the road and the verges, still within the centimetre.
constexpr float kMarkingLift = 0.0095f;
// The loop's drawn bands go round its bends in steps of at most this many metres (one quad takes
// a straight).
constexpr float kLoopMeshSpacing = 4.0f;
// The loop's lines: one along each edge this far in from it, and dashes down the middle.
constexpr float kLineWidth = 0.15f;
constexpr float kEdgeLineInset = 0.3f;
constexpr float kDashLength = 3.0f;
constexpr float kDashGap = 6.0f;
// The grid's road's edge lines are laid a metre at a time, so that they break where another road
// comes in over them.
constexpr float kStretchMarkingStep = 1.0f;
// The kerbs: blocks this long and wide on the verge along both edges of every bend.
constexpr float kKerbBlockLength = 2.0f;
constexpr float kKerbWidth = 0.8f;

// The roads as rectangles on the ground, x from x0 to x1 and z from z0 to z1: the grid's road
// from where it joins the loop up to the wall (the drive test starts on it), the two traffic
// lanes' road and the southward lane. The race loop (race_loop.h) is drawn along its bends beside them.
struct RoadRectangle
{
    const char* name;
    float x0, x1, z0, z1;
};
std::vector<RoadRectangle> DistrictRoads();

// The posts: one post mesh, placed every kPostSpacing metres on both sides of the race road and
// the stretch (on the right only up to the loop's last bend), this far out beyond the verge.
constexpr float kPostSpacing = 10.0f;
constexpr float kPostHalfExtents[3] = {0.1f, 0.6f, 0.1f};
constexpr float kPostOffset = 0.5f;
struct PostPlace
{
    float x, z;
};
std::vector<PostPlace> PostPlaces();

// The buildings: one box, placed inside the loop and outside it, each well clear of the roads.
constexpr float kBuildingHalfExtents[3] = {8.0f, 6.0f, 10.0f};
constexpr float kBuildingPlaces[][2] = {{60, -250},  {200, -200}, {330, -330}, {300, 0},
                                         {300, 160}, {-70, -300}, {200, -480}, {150, -135}};
std::vector<PostPlace> BuildingPlaces();

constexpr uint32_t kGroundColour = PackColour(70, 96, 52);
constexpr uint32_t kVergeColour = PackColour(128, 116, 84);
constexpr uint32_t kRoadColour = PackColour(64, 64, 70);
constexpr uint32_t kWallColour = PackColour(150, 138, 120);
constexpr uint32_t kPostColour = PackColour(236, 236, 236);
constexpr uint32_t kMarkingColour = PackColour(232, 232, 224);
constexpr uint32_t kKerbColour = PackColour(200, 40, 36);
constexpr uint32_t kBuildingColour = PackColour(168, 150, 132);

// One drawn piece: the model's name part, its mesh in the zone's frame (the post's about its own
// foot), how far it is drawn, and whether every vertex lies on the collision (the post: its foot).
struct DistrictPiece
{
    std::string name;
    MeshSource mesh;
    float drawDistance;
    bool surface;
};
// GROUND, ROAD, VERGE, WALL, POST, MARKING, KERB (red), KERB_WHITE and BUILDING, in that order.
std::vector<DistrictPiece> DistrictPieces();

// The zone's render records: its shader, one material, a model a piece, and the instance list
// (`zone` + "_INSTANCES", type 0x50) placing each: the surfaces where they are, the post and the
// building at each of their places.
constexpr uint32_t kInstanceListType = 0x50;
std::string DistrictInstanceListName(const std::string& zone);
std::vector<Resource> DistrictRenderRecords(const std::string& zone);

// Where a piece is placed: a surface where it lies, the post and the building at their places.
std::vector<PostPlace> PiecePlaces(const DistrictPiece& piece);

// Every surface vertex, and every post's and building's foot at each place, lies within kOnCollisionTolerance of
// the zone's collision: false with the bundle, the piece and the vertex otherwise.
bool CheckDistrictOnCollision(std::string* error);
// The same for pieces given.
bool CheckPiecesOnCollision(const std::vector<DistrictPiece>& pieces, std::string* error);
} // namespace WorldData
