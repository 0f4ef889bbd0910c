#pragma once
// Puts players straight into the players module's table for tests of the modules that read it,
// without the notifications a real join sends game logic.
#include <initializer_list>

#include "player/player_module.h"

namespace player_test
{
// A remote player (user id 100 + slot) in each given slot, with the given competitor; a slot
// already held keeps its player and takes the competitor.
inline void OccupySlots(VX::Player::PlayerModule& module, std::initializer_list<uint32_t> slots,
                        int32_t competitor = -1)
{
    for (uint32_t slot : slots)
    {
        if (slot >= VX::Player::PlayerModule::kPlayerSlots)
            continue;
        if (module.players[slot] != nullptr)
        {
            module.players[slot]->competitorIndex = competitor;
            continue;
        }
        for (VX::Player::RemotePlayer& r : module.remotePlayers)
            if (r.active == 0)
            {
                r.Reset();
                r.kind = VX::Player::Player::kRemote;
                r.active = 1;
                r.slot = int32_t(slot);
                r.userId = 100 + slot;
                r.competitorIndex = competitor;
                module.players[slot] = &r;
                ++module.playerCount;
                break;
            }
    }
}

// Local player `localIndex` active, with its competitor and controller, outside the table.
inline void SetLocalPlayer(VX::Player::PlayerModule& module, uint32_t localIndex, int32_t competitor,
                           int32_t controller)
{
    VX::Player::LocalPlayer& p = module.localPlayers[localIndex];
    p.active = 1;
    p.competitorIndex = competitor;
    p.controllerIndex = controller;
}
} // namespace player_test
