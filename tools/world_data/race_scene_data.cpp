/*
 * Builds the three bundles of effects, camera takes and cutscenes in memory and hands them to
 * WriteBundles. The effects bundle holds the global effects resource, the particle materials and
 * then the shader records those and the lamp glow bring with them. The two lists are zero-filled
 * images, with only the take list needing an address.
 */
#include "tools/world_data/race_scene_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/effects_lamp_glow.h"

namespace WorldData
{
namespace race_scene_data
{
constexpr uint32_t kPlainRecordType = 0x80;

Resource GlobalEffects()
{
    // One zeroed image serves as the word list, the import table and the settings record at once,
    // so the words each of them uses must not overlap.
    Resource r{"GlobalEffects", kPlainRecordType, 0, std::vector<uint8_t>(4 * kGlobalEffectsWords, 0), {}, {}, {}};
    r.id = NumberedIdOf(kGlobalEffectsNumber);
    // The table keeps word indices as floats, hence the cast: word 9 lands at byte 36.
    for (const auto& [word, value] : kGlobalEffectsSettings)
        PutF32(r.main, 4 * uint32_t(word), value);
    // The import table: four numbers, the particles' sprite, chunk, capsule and frame materials.
    Put32(r.main, 4 * (kGlobalEffectsTableWord + 1), 4);
    // The material numbers follow the count in word 1, so the first lies at byte 8.
    Put32(r.main, 4 * (kGlobalEffectsTableWord + 2), kParticleMaterialNumber);
    Put32(r.main, 4 * (kGlobalEffectsTableWord + 3), kParticleChunkMaterialNumber);
    Put32(r.main, 4 * (kGlobalEffectsTableWord + 2 + kParticleCapsuleMaterialResource),
          kParticleCapsuleMaterialNumber);
    Put32(r.main, 4 * (kGlobalEffectsTableWord + 2 + kParticleFrameMaterialResource), kParticleFrameMaterialNumber);
    // Both words take the resource's own address.
    r.imports = {{r.name, 4 * kGlobalEffectsTableWord, false, r.id},
                 {r.name, 4 * kGlobalEffectsSettingsWord, false, r.id}};
    return r;
}

// Byte 8 holds an offset within the image and is listed in `references` so that it is fixed up to
// an address. The count at byte 12 stays 0 from the fill.
Resource TakeList()
{
    Resource r{kTakeListName, kTakeListType, 0, std::vector<uint8_t>(kTakeListBytes, 0), {}, {}, {}};
    Put32(r.main, 8, kTakeHandlesAt);
    r.references = {8};
    return r;
}
} // namespace race_scene_data

std::vector<Bundle> BuildRaceSceneDataSet()
{
    using namespace race_scene_data;
    const Resource cutscenes{kCutsceneListName, kCutsceneListType, 0, std::vector<uint8_t>(kCutsceneListBytes, 0),
                             {}, {}, {}};
    std::vector<Resource> effects = {GlobalEffects(), QuonGlobalParametersRecord(), ParticleMaterialRecord(),
                                     ParticleChunkMaterialRecord(), ParticleCapsuleMaterialRecord(),
                                     ParticleFrameMaterialRecord()};
    // The records are moved out of the returned vector, which lives until the loop ends.
    for (Resource& r : ParticleShaderRecords())
        effects.push_back(std::move(r));
    for (Resource& r : ParticleChunkShaderRecords())
        effects.push_back(std::move(r));
    for (Resource& r : ParticleCapsuleShaderRecords())
        effects.push_back(std::move(r));
    for (Resource& r : ParticleFrameShaderRecords())
        effects.push_back(std::move(r));
    for (Resource& r : LampGlowRecords())
        effects.push_back(std::move(r));
    return {{kGlobalEffectsBundle, false, effects},
            {kCamerasBundle, false, {TakeList()}},
            {kCutscenesBundle, false, {cutscenes}}};
}

bool WriteRaceSceneData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildRaceSceneDataSet(), error);
}
} // namespace WorldData
