// Writes the test world folder: dov_world_data <folder> [--fault cut-toc|bad-deflate|missing-import|
// unknown-type <bundle>].
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/world_data/audio_data.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/progression_data.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/road_map_data.h"
#include "tools/world_data/traffic_car_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/world_start_data.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/world_data.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 5)
    {
        std::fprintf(stderr,
                     "usage: %s <folder> [--fault cut-toc|bad-deflate|missing-import|unknown-type "
                     "<bundle file name>]\n",
                     argv[0]);
        return 2;
    }
    WorldData::Fault fault = WorldData::Fault::None;
    std::string bundle;
    if (argc == 5)
    {
        const struct
        {
            const char* name;
            WorldData::Fault fault;
        } faults[] = {{"cut-toc", WorldData::Fault::CutTableOfContents},
                      {"bad-deflate", WorldData::Fault::BadDeflate},
                      {"missing-import", WorldData::Fault::MissingImport},
                      {"unknown-type", WorldData::Fault::UnknownType}};
        bool known = false;
        for (const auto& f : faults)
            if (std::strcmp(argv[3], f.name) == 0)
            {
                fault = f.fault;
                known = true;
            }
        if (std::strcmp(argv[2], "--fault") != 0 || !known)
        {
            std::fprintf(stderr, "%s: unknown option %s %s\n", argv[0], argv[2], argv[3]);
            return 2;
        }
        bundle = argv[4];
    }
    std::string error;
    // The race cars' tables and vehicle come with every folder, so a car can be added in it.
    // The shader programs are assembled first: a file that does not assemble stops the tool
    // before it writes anything.
    if (!WorldData::CheckShaderSources(&error) || !WorldData::WriteDataFolder(argv[1], fault, bundle, &error) ||
        !WorldData::WriteRaceCarData(argv[1], &error) || !WorldData::WriteAudioData(argv[1], &error) ||
        !WorldData::WriteFlowData(argv[1], &error) ||
        !WorldData::WriteGameLogicAndProgressionData(argv[1], &error) || !WorldData::WriteTrafficData(argv[1], &error) ||
        !WorldData::WriteUIData(argv[1], &error) || !WorldData::WriteWeaponData(argv[1], &error) ||
        !WorldData::WriteWorldStartData(argv[1], &error) || !WorldData::WriteSurfaceEffectsData(argv[1], &error) ||
        !WorldData::WriteCharacterData(argv[1], &error) ||
        !WorldData::WriteCarSelectData(argv[1], &error) || !WorldData::WriteRaceSoundData(argv[1], &error) ||
        !WorldData::WriteRaceSceneData(argv[1], &error) || !WorldData::WriteRoadMapData(argv[1], &error) ||
        !WorldData::WriteTrafficCarData(argv[1], &error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
