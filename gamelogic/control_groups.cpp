#include "gamelogic/control_groups.h"

void ControlGroups::Enable(uint32_t group, uint32_t reason)
{
    // The group number comes from scripts and game-flow data: one outside the table is ignored
    // rather than written past it.
    if (group >= kGroups)
        return;
    reasonMask[group] &= ~(1u << (reason & 31u));
    enabled[group] = reasonMask[group] == 0 ? 1 : 0;
}

void ControlGroups::Disable(uint32_t group, uint32_t reason)
{
    if (group >= kGroups)
        return;
    reasonMask[group] |= 1u << (reason & 31u);
    enabled[group] = reasonMask[group] == 0 ? 1 : 0;
}
