/*
 * Turns one collation view into the argument block the character module draws from, and installs
 * the callback that does so. CharacterViewFor gathers the visible drivers, detail levels, car
 * light values, fog, eye and local car; SubmitCharacterView then passes the result on. The block
 * mostly points at data owned elsewhere, so it is good only while the view, the links and the two
 * arrays live.
 */
#include "app/application/character_collation.h"

#include <algorithm>

#include "animation/character/character_module.h"
#include "graphics/graphics_module.h"
#include "graphics/visible_entities.h"
#include "racecar/race_car_module.h"
#include "render/packets/render_camera.h"

namespace
{
void SubmitCharacterView(void* context, const CollationView& view, const CollationSlots& slots)
{
    auto& links = *static_cast<WorldCollationLinks*>(context);
    CharacterDrawArgs args;
    // The arguments point into these two arrays, so the draw has to finish with them before this
    // function returns.
    uint32_t lods[8];
    float scales[8];
    if (CharacterViewFor(links, view, slots, args, lods, scales))
        links.characters->DrawCharacters(args);
}
} // namespace

bool CharacterViewFor(const WorldCollationLinks& links, const CollationView& view, const CollationSlots& slots,
                      CharacterDrawArgs& out, uint32_t (&lods)[8], float (&scales)[8])
{
    // Every refusal happens before the first write, so on false the outputs are untouched.
    if (links.characters == nullptr || links.graphics == nullptr || view.entities == nullptr ||
        view.objectLists == nullptr || slots.list == kNoCollationSlot)
        return false;
    GraphicsModule& g = *links.graphics;
    const EnvironmentFrameValues& env = g.environmentValues;
    const FilteredEntityData& e = *view.entities;
    out.context = &g.renderer.frame.globalContext;
    out.commands = &view.objectLists->commands;
    out.lists = view.objectLists;
    out.list = slots.list;
    PacketSlotBytes(slots, out.slots);
    out.ids = e.characters;
    out.count = std::min(e.characterCount, FilteredEntityData::kCharacters);
    for (uint32_t i = 0; i < 8; ++i)
        lods[i] = g.characterDetailLevels.levels[i];
    out.lods = lods;
    out.lightColour = env.keyLightColour;
    // The detail step's light value at each listed race car, by the car's index.
    for (float& scale : scales)
        scale = 1.0f;
    // Light value i belongs to entry i of the view's car list, so the loop stops at the shorter of
    // the two.
    const uint32_t cars = std::min(std::min(e.raceCarCount, FilteredEntityData::kRaceCars), links.carLightCount);
    for (uint32_t i = 0; links.raceCars != nullptr && i < cars && i < kDetailSlots; ++i)
    {
        // Values are moved from list order to car order: with a base id of 600, ids 604 and 601
        // put the first value at car 4 and the second at car 1.
        const int32_t car = links.raceCars->EntityIdToCarIndex(e.raceCars[i]);
        if (car >= 0 && car < 8)
            scales[car] = links.carLightValues[i];
    }
    out.carLightScales = scales;
    // Each driver is lit by its car's set-up; the fog for cars from the frame's fog values.
    if (CarFrameLighting* lighting = links.carLighting.get())
    {
        out.carLighting = lighting->setups;
        // The links are const, but the lighting they point to is not: this rewrites the shared fog
        // for each view.
        FogParameters::Set(lighting->fog, env.fog.distance, env.fog.height, env.fog.blend.y, env.fog.blend.z,
                           env.keyLightDirection, env.fog.awayColour, env.fog.towardColour);
        out.fog = &lighting->fog;
    }
    out.eye = view.camera != nullptr ? view.camera->cameraToWorld.rows[3] : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    // Without a local player lookup, localCar keeps what the caller's block held, so a new block
    // should be passed in.
    if (links.raceCars != nullptr && links.raceCars->links.getLocalPlayerRaceCar != nullptr)
        out.localCar = links.raceCars->links.getLocalPlayerRaceCar();
    out.envmapPass = view.kind == kCollationEnvmapFace;
    return true;
}

void InstallCharacterSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    submitters.context = &links;
    submitters.characters = SubmitCharacterView;
}
