#pragma once
// One competitor's nitrous as the HUD shows it. Least version until the nitrous screens land: it
// knows its module and competitor slot and counts its frame updates. Eight of them, one per
// competitor slot, held by the pursuit reporter. Main thread only.
#include <cstdint>

struct GameLogicModuleData;

struct NitrousViewModel
{
    static constexpr const char* kType = "NitrousViewModel";

    void Init(GameLogicModuleData* owner, uint32_t slot)
    {
        module = owner;
        competitorIndex = slot;
        updates = 0;
    }
    void Update() { ++updates; }

    GameLogicModuleData* module = nullptr;
    uint32_t competitorIndex = 0;
    uint32_t updates = 0;
};
