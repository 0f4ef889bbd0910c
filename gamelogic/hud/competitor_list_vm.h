#pragma once
// The competitors in the orders the pursuit HUD, the race standings and the cutscene screens show
// them: a list of up to eight competitors by position, each with a copy of its info record, and
// the race standings (first place and a pack of three around the local player).
#include <cstdint>

#include "gamelogic/hud/competitor_info_vm.h"

struct CompetitorListVM
{
    static constexpr uint32_t kEntries = 8;
    static constexpr const char* kType = "CompetitorListVM";

    static void RegisterBindingType(DovBinding::BindingManager& manager);
    // Every entry reset with the module and no road; the type registered; the list emptied.
    void Init(GameLogicModuleData* owner);
    void Clear();
    // The competitor at the next position, with a copy of its record. A competitor outside 0..7
    // or a full list takes nothing.
    void Append(int32_t competitor, const CompetitorInfoVM& source);

    // The getters; null for no value.
    const CompetitorInfoVM* ListEntry(int32_t position) const;
    const CompetitorInfoVM* RacerListEntry(int32_t n) const;
    const CompetitorInfoVM* CopListEntry(int32_t n) const;
    bool IsEnabledAt(int32_t competitor) const
    {
        return competitor >= 0 && competitor < int32_t(kEntries) && isEnabled[competitor] != 0;
    }

    GameLogicModuleData* module = nullptr;
    uint8_t isEnabled[kEntries] = {};
    int32_t listIndex[kEntries] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t count = 0;
    CompetitorInfoVM competitorInfo[kEntries];

private:
    const CompetitorInfoVM* NthOfSide(int32_t n, bool cops) const;
};

struct RacePlayerListVM
{
    static constexpr uint32_t kSlots = 4;
    static constexpr const char* kType = "RacePlayerListVM";

    static void RegisterBindingType(DovBinding::BindingManager& manager);
    void Reset(CompetitorInfoVM* records);
    const CompetitorInfoVM* FirstPlace() const;
    // Slot n + 1 for 0 <= n and n + 1 < 4.
    const CompetitorInfoVM* Pack(int32_t n) const;

    CompetitorInfoVM* source = nullptr;
    uint8_t slotFilled[kSlots] = {};
    int32_t slotCompetitor[kSlots] = {-1, -1, -1, -1};
};
