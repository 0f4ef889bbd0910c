#pragma once
// The traffic car's graphics, "VEHICLES/VEH_3101_GR.bin", which the traffic streams in for the
// model the traffic data names: a model record whose one mesh is a box of the model's half extents
// in a blue unlike the race cars' red, and four wheel parts, each the race cars' wheel mesh, the
// front two steered and the left two turned round. The traffic vehicle's graphics record (in the
// traffic attribute bundle) names the wheels' locators.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/render_data.h"
#include "tools/world_data/traffic_data.h"

namespace WorldData
{
constexpr char kTrafficCarBundle[] = "VEHICLES/VEH_3101_GR.bin";
constexpr uint32_t kTrafficCarPaintColour = PackColour(30, 90, 200);
// The model record's id: the model number with subtype 1, as the streamer asks for it.
constexpr uint16_t kTrafficModelSubtype = 1;
// In the model record: the wheel parts' address (word 12) and their count (the top byte of word 16).
constexpr uint32_t kTrafficWheelPartsAt = 0x0C;
constexpr uint32_t kTrafficWheelPartCountAt = 0x13;
constexpr uint32_t kTrafficWheelParts = 4;
// A wheel part: its meshes' address, their count at 8, the turned-side and steered bytes at 0x18
// and 0x19, 80 bytes in all.
constexpr uint32_t kTrafficWheelPartBytes = 80;
// The parts in order: front left, front right, rear left, rear right.
constexpr uint8_t kTrafficWheelSteered[kTrafficWheelParts] = {1, 1, 0, 0};
constexpr uint8_t kTrafficWheelTurned[kTrafficWheelParts] = {1, 0, 1, 0};

// The wheels' places, in the traffic vehicle's graphics record: the node indices of the steered
// wheel on the first side (0x9C) and on the turned side (0xA0), the hierarchy's address (0xA8),
// the fixed wheels' (0xAC, 0xB0); the hierarchy names its node list at 0x48, a node its matrix at
// 0x20. Node 0 is the front right wheel, 1 the front left, 2 the rear right, 3 the rear left: the
// right wheels on +x, this far across, along and up.
constexpr uint32_t kTrafficGraphicsBytes = 192;
constexpr uint32_t kTrafficLocatorIndexAt[4] = {0x9C, 0xA0, 0xAC, 0xB0};
constexpr uint32_t kTrafficHierarchyAt = 0xA8;
constexpr uint32_t kTrafficNodeListAt = 0x48;
constexpr uint32_t kTrafficNodeMatrixAt = 0x20;
constexpr float kTrafficWheelHalfTrack = 0.8f;
constexpr float kTrafficWheelHalfBase = 1.4f;
constexpr float kTrafficWheelHeight = 0.33f;
// The hierarchy, its node list and the four nodes, which the graphics record's bundle holds
// before the record; then the record's words that name them.
std::vector<Resource> TrafficWheelLocatorRecords();
void NameTrafficWheelLocators(Resource& graphics);

MeshSource TrafficCarBodyMesh();
std::vector<Resource> TrafficCarRecords();
Bundle BuildTrafficCarBundle();
bool WriteTrafficCarData(const std::string& folder, std::string* error);
} // namespace WorldData
