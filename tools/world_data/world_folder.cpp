#include "tools/world_data/world_folder.h"

#include "tools/world_data/audio_data.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/movie_data.h"
#include "tools/world_data/progression_data.h"
#include "tools/world_data/pursuit_event_data.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/road_map_data.h"
#include "tools/world_data/traffic_car_data.h"
#include "tools/world_data/traffic_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/weapon_data.h"
#include "tools/world_data/roadblock_data.h"
#include "tools/world_data/world_start_data.h"

namespace WorldData
{
bool WriteWorldFolder(const std::string& folder, Fault fault, const std::string& faultyBundle, std::string* error)
{
    // The race cars' tables and vehicle come with every folder, so a car can be added in it.
    // The shader programs are assembled first: a file that does not assemble stops the tool
    // before it writes anything.
    return CheckShaderSources(error) && WriteDataFolder(folder, fault, faultyBundle, error) &&
           WriteRaceCarData(folder, error) && WriteAudioData(folder, error) && WriteFlowData(folder, error) &&
           WriteGameLogicAndProgressionData(folder, error) && WriteTrafficData(folder, error) &&
           WriteUIData(folder, error) && WriteWeaponData(folder, error) && WriteRoadblockData(folder, error) && WriteWorldStartData(folder, error) &&
           WriteSurfaceEffectsData(folder, error) && WriteCharacterData(folder, error) &&
           WriteCarSelectData(folder, error) && WriteRaceSoundData(folder, error) &&
           WriteRaceSceneData(folder, error) && WriteRoadMapData(folder, error) && WriteTrafficCarData(folder, error) &&
           WritePursuitData(folder, error) && WriteMovieData(folder, error);
}
} // namespace WorldData
