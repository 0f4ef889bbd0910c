#pragma once
// The traffic and AI road data of the test district: the traffic system's road data (zones, their
// roads, stop markers and one junction run by traffic lights, road profiles and the vehicle mix),
// the traffic attribute bundle with the one traffic vehicle model's records, the traffic sounds,
// and the AI road graph along the race road and the traffic roads.
//
// The district's ground is flat at y = 0 over x, z in [-500, 500]. The race runs down x = 12 from
// z = 28 to z = -142 (game_logic_data.h). Traffic keeps to three zones south of the wall:
//   zone 0: x in [-300, 300], z in [-150, 55] (the grid lies in it);
//   zone 1: x in [-300, 300], z in [-400, -150];
//   zone 2: x in [-300, 300], z in [-500, -400].
// Zone 0 holds an eastbound lane (centre z = -100) and a westbound lane (z = -94) from x = -280
// to 280, and a southbound lane down x = -40 from z = 50 to the zone's edge; the southbound lane
// goes on through zone 1 and zone 2. The southbound lane crosses the other two at a junction run
// by traffic lights: phase 0 lets east and west go and stops the southbound lane, phase 1 the
// other way round.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr uint16_t kTrafficZoneCount = 3;
// Zone outlines as {x0, z0, x1, z1}.
constexpr float kTrafficZoneBounds[kTrafficZoneCount][4] = {
    {-300.0f, -150.0f, 300.0f, 55.0f}, {-300.0f, -400.0f, 300.0f, -150.0f}, {-300.0f, -500.0f, 300.0f, -400.0f}};

// The lanes of zone 0, by road index.
constexpr uint8_t kEastRoad = 0;
constexpr uint8_t kWestRoad = 1;
constexpr uint8_t kSouthRoad = 2;
constexpr float kEastLaneZ = -100.0f;
constexpr float kWestLaneZ = -94.0f;
constexpr float kSouthLaneX = -40.0f;
constexpr float kLaneHalfWidth = 2.0f;
// East and west lanes: points every 20 m from x = -280 to 280.
constexpr float kCrossLaneEndX = 280.0f;
constexpr float kCrossLaneSpacing = 20.0f;
constexpr uint32_t kCrossLanePoints = 29;
// The southbound lane in zone 0: points every 10 m from z = 50 to z = -150; in zone 1 every 25 m
// from -150 to -400; in zone 2 every 25 m from -400 to -490.
constexpr float kSouthLaneStartZ = 50.0f;
constexpr uint32_t kSouthLanePoints = 21;
constexpr float kSouthLaneSpacing = 10.0f;
constexpr uint32_t kZoneOneSouthPoints = 11;
constexpr uint32_t kZoneTwoSouthPoints = 4;
constexpr float kFarSouthSpacing = 25.0f;
// Each lane's stop marker before the junction, as a road position (point index + fraction).
constexpr float kEastStopAt = 11.5f;  // x = -50
constexpr float kWestStopAt = 15.5f;  // x = -30
constexpr float kSouthStopAt = 13.5f; // z = -85

// The road profiles: speed (mph) and flow (vehicles a minute) of the cross lanes and of the
// southbound lanes.
constexpr float kCrossLaneSpeedMph = 30.0f;
constexpr float kSouthLaneSpeedMph = 25.0f;
constexpr float kCrossLaneFlow = 12.0f;
constexpr float kSouthLaneFlow = 6.0f;

// The junction: two phases (tenths of a second) and the lights' world object ids.
constexpr uint16_t kJunctionPhases[2] = {80, 60};
constexpr uint8_t kJunctionStopMasks[2] = {0x02, 0x01};
constexpr uint32_t kLightObjects[3] = {9001, 9002, 9003};

// The one traffic vehicle model, and the description its mix entry names.
constexpr uint32_t kTrafficModelNumber = 3101;
// Half extents of the model's box (x, y, z) and its probe distances.
constexpr float kTrafficModelHalfExtents[3] = {0.9f, 0.75f, 2.1f};
constexpr float kTrafficModelFrontProbe = 1.6f;
constexpr float kTrafficModelRearProbe = -1.6f;

// The AI road graph: a ring of nodes round the race loop (race_loop.h) from its start, no two
// more than 10 m apart, each linked to the one after and the one before it; then the grid's road,
// a chain of nodes 10 m apart down x = 12 from z = 30 to the loop's start, which it joins (the
// start links the chain's last node third); one road segment per node. Road width 9 (a 6 m half
// width for the driving line), lateral room 6 m.
constexpr float kAIRoadSpacing = 10.0f;
constexpr uint32_t kAIGridRoadNodes = 8;
constexpr float kAIRoadWidth = 9.0f;
constexpr float kAIRoadRoom = 6.0f;

// DUNMOOR/TRAFFIC.BNDL (the road data with its profiles, mixes and the vehicle description),
// VEHICLES/TRAFFICATTRIBS.BNDL (the model's two records and its vehicle sound),
// VEHICLES/TRAFFICSOUNDS.BNDL and AI/AIDATA.BNDL.
std::vector<Bundle> BuildTrafficDataSet();
// The road data resource alone, as written (offsets where the game keeps addresses).
Resource TrafficRoadData();
// The AI road graph resource alone, and the bundle it goes in.
Resource AIRoadGraph();
constexpr char kAIRoadGraphBundle[] = "AI/AIDATA.BNDL";
bool WriteTrafficData(const std::string& folder, std::string* error);
} // namespace WorldData
