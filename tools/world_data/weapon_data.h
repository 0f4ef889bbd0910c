#pragma once
// The weapons data of the test world: the two spike strips the cop and the racer deploy and the
// cop's helicopter, each with its definition and three level records, and the two strip models
// and three helicopter models the weapons manager acquires by name, all in
// GAMELOGIC/WEAPONS.BNDL.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kWeaponBundleName[] = "GAMELOGIC/WEAPONS.BNDL";
// The definition resource numbers of the racer's (type 3) and the cop's (type 4) spike strip.
constexpr uint32_t kRacerSpikeStripDefinition = 590608;
constexpr uint32_t kCopSpikeStripDefinition = 261051;
// Their level records, levels 0, 1 and 2.
constexpr uint32_t kRacerSpikeStripLevels[3] = {590701, 590702, 590703};
constexpr uint32_t kCopSpikeStripLevels[3] = {261101, 261102, 261103};
// What every level of a strip gives: how long a strip lies, in seconds, and the recharge.
constexpr float kSpikeStripLifetimes[3] = {10.0f, 15.0f, 20.0f};
constexpr float kSpikeStripRecharge = 30.0f;
// At most this many strips of one type lie at once; the ending-soon warning, in seconds.
constexpr int32_t kSpikeStripLiveLimit = 2;
constexpr float kSpikeStripEndingSoon = 2.0f;
// The name texts.
constexpr uint32_t kRacerSpikeStripName = 0x53504B52;
constexpr uint32_t kCopSpikeStripName = 0x53504B43;
// The models, by the names the weapons manager acquires them by.
constexpr char kCopSpikeStripModel[] = "gamedb://vornex/World/Models/PSW/Cop_Spikestrip?ID=423680";
constexpr char kRacerSpikeStripModel[] = "gamedb://vornex/World/Models/PSW/Racer_Spikestrip?ID=331406";

std::vector<Bundle> BuildWeaponDataSet();
bool WriteWeaponData(const std::string& folder, std::string* error);
} // namespace WorldData
