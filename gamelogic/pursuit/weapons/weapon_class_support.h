/*
 * Small null-tolerant lookups that let a weapon ask about a competitor by index without checking
 * the module first. Most car questions run along one chain, from the competitor to its car index
 * to the facts read from the world, and a gap in that chain ends in a neutral answer such as null,
 * -1 or false. Nothing is cached here, so each call looks its answer up again.
 */
#pragma once
// The competitor and car questions the weapon classes share: present, remote, side, the car's
// place, speed and state, the player status manager and the online session.
#include <cmath>
#include <cstdint>

#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/role_world.h"
#include "network/network_module.h"
#include "ui/managers/ui_message_manager.h"

namespace WeaponClassSupport
{
using KoMathVPU::Vector4;

// Metres per second in one mile per hour; dividing a world speed by it gives mph.
constexpr float kMetresPerSecondPerMph = 0.44704f;

inline const Competitor* Present(const GameLogicModuleData* module, int32_t c)
{
    return module != nullptr ? module->competitors.GetActive(c) : nullptr;
}

// False for an absent competitor too, as IsHere is. One is therefore not the negation of the
// other, and code that acts for a competitor of this machine needs IsHere.
inline bool IsRemote(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* r = Present(module, c);
    return r != nullptr && r->type == kCompetitorRemotePlayer;
}

// Present and run by this machine.
inline bool IsHere(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* r = Present(module, c);
    return r != nullptr && r->type != kCompetitorRemotePlayer;
}

// False means a racer or nobody, so test Present as well before treating the competitor as a
// racer.
inline bool IsCop(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* r = Present(module, c);
    return r != nullptr && r->isCop != 0;
}

// The index is handed out after the local competitor itself has been found; otherwise the result
// is -1.
inline int32_t LocalCompetitor(const GameLogicModuleData* module)
{
    return module != nullptr && module->competitors.GetLocalCompetitor() != nullptr ? module->competitors.localIndex
                                                                                     : -1;
}

inline int32_t CarOf(const GameLogicModuleData* module, int32_t c)
{
    const Competitor* r = Present(module, c);
    return r != nullptr ? r->car : -1;
}

// Without a car these are default facts, which look like an ordinary result. Check CarOf for -1
// where the difference matters.
inline PursuitWorld::CarFacts CarFactsOf(const GameLogicModuleData* module, int32_t c)
{
    const int32_t car = CarOf(module, c);
    return car != -1 ? PursuitWorld::ReadCar(car) : PursuitWorld::CarFacts{};
}

inline bool IsCarActive(const GameLogicModuleData* module, int32_t c)
{
    return CarFactsOf(module, c).active != 0;
}

// No car gives false, the same as a car in working order.
inline bool IsCarWreckedOrDisabled(const GameLogicModuleData* module, int32_t c)
{
    const int32_t car = CarOf(module, c);
    return car != -1 && (RoleWorld::IsCarCrashed(car) || RoleWorld::IsCarDisabled(car));
}

// Row 3 of the transform holds the translation. Without a car it comes from the default facts and
// is no real place.
inline Vector4 CarPosition(const GameLogicModuleData* module, int32_t c)
{
    return CarFactsOf(module, c).transform.rows[3];
}

// Miles per hour along the car's forward axis' sense: negative when it moves backwards.
inline float CarSpeedMph(const GameLogicModuleData* module, int32_t c)
{
    // One read supplies both velocity and heading, so the two belong to the same moment.
    const PursuitWorld::CarFacts f = CarFactsOf(module, c);
    const Vector4& v = f.velocity;
    const Vector4& forward = f.transform.rows[2];
    // The size is the full speed, sideways and vertical motion included; the heading decides just
    // the sign. A velocity of (0, 0, -44.704) with forward (0, 0, 1) gives 100 mph and a negative
    // dot product, so -100.
    const float mph = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / kMetresPerSecondPerMph;
    return v.x * forward.x + v.y * forward.y + v.z * forward.z < 0.0f ? -mph : mph;
}

inline PlayerStatusManager* Status(const GameLogicModuleData* module)
{
    return module != nullptr ? module->modes.playerStatusManager : nullptr;
}

// Without a status manager nobody counts as eliminated.
inline bool IsEliminated(const GameLogicModuleData* module, int32_t c)
{
    const PlayerStatusManager* s = Status(module);
    return s != nullptr && s->IsEliminated(c);
}

inline bool IsOnline()
{
    // The slot's pointer is cast without a type check, so it must hold the network module's state.
    // An empty slot reads as offline.
    const auto* n = static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return n != nullptr && n->IsInOnlineGame();
}

inline float Dot3Of(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Points from b to a. The w of 0 marks it as a direction, whatever w the two points carry.
inline Vector4 Between(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// Squared to spare the root, so limits must be squared too: a radius of 50 is compared as 2500.
inline float DistanceSquaredOf(const Vector4& a, const Vector4& b)
{
    const Vector4 d = Between(a, b);
    return Dot3Of(d, d);
}

// Drops every message of that definition from the HUD queue.
inline void DropHudMessages(GameLogicModuleData* module, uint32_t definition)
{
    // Definition 0 stands for no message and leaves the queue alone.
    if (module == nullptr || definition == 0)
        return;
    if (UIMessageManager* messages = GetUIMessageManager(module->uiManagers))
        messages->hud.RemoveMessagesWithDefinition(definition);
}
} // namespace WeaponClassSupport
