#pragma once
// The police roadblock of the test world: the three authored layouts and their segments and
// pieces in GAMELOGIC/ROADBLOCKS.BIN, the seven prop models they are built from (world objects in
// the world's global resources, each drawn with its own mesh), and the roadblock weapon's
// definition and level records for the weapons bundle.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kRoadblockBundleName[] = "GAMELOGIC/ROADBLOCKS.BIN";
// The layouts (layout index 0, 1 and 2) and the segments they name.
constexpr uint32_t kRoadblockLayouts[3] = {618074, 618021, 618073};
constexpr uint32_t kRoadblockBarrierSegment = 618081;
constexpr uint32_t kRoadblockConeSegment = 618082;
constexpr uint32_t kRoadblockWorksSegment = 618083;
constexpr uint32_t kRoadblockCausewaySegment = 618084;

// One piece of a segment: its model key and its yaw in degrees.
struct RoadblockPieceSource
{
    uint32_t model;
    float yaw;
};
// A segment: its centre piece (model 0 for none), the lateral steps and the two side lists.
struct RoadblockSegmentSource
{
    uint32_t number;
    RoadblockPieceSource centre;
    float step;
    float firstStep;
    std::vector<RoadblockPieceSource> firstSide;
    std::vector<RoadblockPieceSource> secondSide;
};
// A layout: its centre segment, the segments laid on the negative and the positive side and
// their spacing along the road.
struct RoadblockLayoutSource
{
    uint32_t number;
    uint32_t centre;
    std::vector<uint32_t> negative;
    std::vector<uint32_t> positive;
    float spacing;
};
const std::vector<RoadblockLayoutSource>& RoadblockLayouts();
const std::vector<RoadblockSegmentSource>& RoadblockSegments();

// The prop models by model key, each named by its path; the construction barrier's path is the
// test world's own.
struct RoadblockPropSource
{
    uint32_t key;
    const char* path;
    // The prop's boxes: centre and half extents (metres, the prop's axes) and colour.
    struct Box
    {
        float centre[3];
        float half[3];
        uint32_t colour;
    };
    std::vector<Box> boxes;
};
const std::vector<RoadblockPropSource>& RoadblockProps();
MeshSource RoadblockPropMesh(const RoadblockPropSource& prop);
// The props' world objects and meshes, for the world's global resources.
std::vector<Resource> RoadblockPropRecords();

// The roadblock weapon (type 9): its definition and level records, levels 0, 1 and 2.
constexpr uint32_t kRoadblockDefinition = 224639;
constexpr uint32_t kRoadblockLevels[3] = {224741, 224742, 224743};
// How long a roadblock stands, by level, in seconds, and its recharge; two at once at most.
constexpr float kRoadblockLifetimes[3] = {30.0f, 40.0f, 50.0f};
constexpr float kRoadblockRecharge = 45.0f;
constexpr int32_t kRoadblockLiveLimit = 2;
constexpr uint32_t kRoadblockName = 0x524F4144;

std::vector<Bundle> BuildRoadblockDataSet();
bool WriteRoadblockData(const std::string& folder, std::string* error);
} // namespace WorldData
