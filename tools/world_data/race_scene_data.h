#pragma once
// What a race loads for its effects and its authored scenes: the global effects resource the
// render interface reads its settings from, the camera take list and the cutscene list. The test
// world authors no takes and no cutscenes, so both lists are empty, and its effects keep their
// neutral settings.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kGlobalEffectsBundle[] = "GLOBALEFFECTS.BNDL";
constexpr char kCamerasBundle[] = "CAMERAS.BNDL";
constexpr char kCutscenesBundle[] = "CUTSCENES.BNDL";

// The global effects resource, under the number the render interface asks for: 32 words, of which
// word 0 names the import table and word 25 the settings record. The loader can point a word at a
// resource's start only, so both lie there: the table's count is word 1 (four imports, the
// particles' sprite, chunk, capsule and frame materials, their numbers in words 2 to 5), the
// settings' tenth, eleventh and fourteenth floats are words 9, 10 and 13, each 1 (the effects
// draw as bright as their own data says). Word 27 (the vehicle lights' record) and the two glow
// templates' words 28 and 29 stay 0: none.
constexpr uint32_t kGlobalEffectsNumber = 234048;
constexpr uint32_t kGlobalEffectsWords = 32;
constexpr uint32_t kGlobalEffectsTableWord = 0;
constexpr uint32_t kGlobalEffectsSettingsWord = 25;
constexpr float kGlobalEffectsSettings[][2] = {{9, 1.0f}, {10, 1.0f}, {13, 1.0f}};

// The camera take list "TakList" (a camera take list resource): the handles' address at byte 8
// (fixed up from offset 16), their count 0 at byte 12.
constexpr char kTakeListName[] = "TakList";
constexpr uint32_t kTakeListType = 0x20E;
constexpr uint32_t kTakeListBytes = 24;
constexpr uint32_t kTakeHandlesAt = 16;
// The cutscene list "CutsceneList": its 20-byte header all 0, so no scenes.
constexpr char kCutsceneListName[] = "CutsceneList";
constexpr uint32_t kCutsceneListType = 0x212;
constexpr uint32_t kCutsceneListBytes = 20;

std::vector<Bundle> BuildRaceSceneDataSet();
bool WriteRaceSceneData(const std::string& folder, std::string* error);
} // namespace WorldData
