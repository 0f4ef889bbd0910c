#pragma once
// A traffic vehicle type's streamed model and graphics record as the loader leaves them: the race
// cars' loaded model (model_record_test_support.h) with two wheel parts at 0x0C (the first with
// two meshes, the second with one empty mesh word), and a graphics record whose node hierarchy
// lists three nodes, two of them present. Every pointer word is filled as the loader fills
// imports.
#include "racecar/model_record_test_support.h"
#include "traffic/traffic_system.h"

namespace traffic_model_test_support
{
using model_record_test_support::LoadedModel;
using model_record_test_support::Put;

class TrafficLoadedModel : public LoadedModel
{
public:
    static constexpr uint32_t kGraphicsBytes = 0xC0;
    static constexpr uint32_t kHierarchyBytes = 0x4C;
    static constexpr uint32_t kNodeBytes = 0x60;
    // The locator node indices: steered first side, steered turned side, fixed first side, fixed
    // turned side.
    static constexpr uint32_t kLocators[4] = {1, 0, 2, 1};

    ResourceEntry* parts = nullptr;
    ResourceEntry* partMeshes[2] = {};
    ResourceEntry* graphics = nullptr;
    ResourceEntry* hierarchy = nullptr;
    ResourceEntry* nodeList = nullptr;
    ResourceEntry* nodes[2] = {};

    TrafficLoadedModel()
    {
        parts = Add(2 * 80);
        partMeshes[0] = Add(2 * 4);
        partMeshes[1] = Add(1 * 4);
        graphics = Add(kGraphicsBytes);
        hierarchy = Add(kHierarchyBytes);
        nodeList = Add(3 * 4);
        nodes[0] = Add(kNodeBytes);
        nodes[1] = Add(kNodeBytes);
        // Traffic reads the locator word's top byte as its part count and never follows it.
        Raw(Model, 16, 0x02000000u);
        Import(e[Model], TrafficWheelData::kPartsAt, parts);
        Put(parts, 8, 2);
        Import(parts, 0, partMeshes[0]);
        Import(partMeshes[0], 0, e[Mesh]);
        Import(partMeshes[0], 4, e[Mesh]);
        // Wheel part 1: the turned side on the steered axle, one empty mesh word.
        Put(parts, 80 + 8, 1);
        parts->Main()[80 + 0x18] = 1;
        parts->Main()[80 + 0x19] = 1;
        Import(parts, 80, partMeshes[1]);

        Put(graphics, TrafficWheelData::kSteeredFirstSideAt, kLocators[0]);
        Put(graphics, TrafficWheelData::kSteeredTurnedSideAt, kLocators[1]);
        Put(graphics, TrafficWheelData::kFixedFirstSideAt, kLocators[2]);
        Put(graphics, TrafficWheelData::kFixedTurnedSideAt, kLocators[3]);
        Import(graphics, TrafficWheelData::kHierarchyAt, hierarchy);
        Import(hierarchy, TrafficWheelData::kNodeListAt, nodeList);
        Import(nodeList, 0, nodes[0]);
        Import(nodeList, 4, nodes[1]);
        // Node 2 is absent (its word 0).
    }

    DovResource::THandle Graphics() const
    {
        DovResource::THandle h;
        h.entry = graphics;
        return h;
    }
};
} // namespace traffic_model_test_support
