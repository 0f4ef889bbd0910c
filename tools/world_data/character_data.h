#pragma once
// The drivers of the test world: the character list the character module loads once the game
// flow lets everything load ("CHARACTERS/CHARACTERLIST.BNDL"), and one bundle per known driver
// ("CHARACTERS/CHR_<id>_GR.BNDL", as the loader asks for it) with its character record, a small skeleton with the three
// seatbelt bones and a set of the twenty clips the driver's animation plays.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kCharacterListBundle[] = "CHARACTERS/CHARACTERLIST.BNDL";
// The drivers the character module asks for at start-up, in its order.
constexpr uint32_t kDriverCharacters[3] = {117042, 283195, 283199};
// The skeleton: a root and the three seatbelt bones under it, each with its palette slot.
constexpr uint32_t kDriverBones = 4;
constexpr uint32_t kDriverClips = 20;
// Every clip: a second of keys at 30 a second.
constexpr uint32_t kDriverClipKeys = 31;
constexpr float kDriverClipKeysPerSecond = 30.0f;

// "CHARACTERS/CHR_<id>_GR.BNDL".
std::string CharacterBundlePath(uint32_t id);
std::vector<Bundle> BuildCharacterDataSet();
bool WriteCharacterData(const std::string& folder, std::string* error);
} // namespace WorldData
