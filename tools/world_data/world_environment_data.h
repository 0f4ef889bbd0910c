#pragma once
// The test world's environment: the environment bundle (the region maps over the district, the
// settings record that places the sun and colours the day and the night, one environment region
// whose settings keys turn the look over the day, one fog region, and the cloud textures and
// cloud shadows as generated rasters) and the star catalogue.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kEnvironmentBundlePath[] = "ENVIRONMENT/ENVIRONMENT.BNDL";
constexpr char kStarDataPath[] = "ENVIRONMENTSETTINGS/STARDATA.DAT";

// The resource numbers the environment asks for.
constexpr uint32_t kEnvironmentRegionMapNumber = 202625;
constexpr uint32_t kFogRegionMapNumber = 226095;
constexpr uint32_t kEnvironmentSettingsNumber = 234302;

// The district's one environment region's settings keys, by hour: dawn, midday, dusk and night.
constexpr uint32_t kEnvironmentKeyCount = 4;
constexpr float kEnvironmentKeyHours[kEnvironmentKeyCount] = {6.5f, 12.0f, 19.0f, 23.0f};
// The district's storm, as heavy at every hour: the first float of each key's wetness group
// (group 8, at 0x3B8). Its lightning strikes only while an event's time of day turns the storm
// switch (the third) on.
constexpr float kStormIntensity = 0.6f;
// The sun rises and sets at these hours.
constexpr float kSunriseHour = 6.0f;
constexpr float kSunsetHour = 19.5f;

// The star catalogue: 4428 records of x, y and brightness, 53136 bytes.
constexpr uint32_t kStarCount = 4428;
constexpr uint32_t kStarDataBytes = kStarCount * 12;
std::vector<uint8_t> StarData();

// A paint map under `number` of 2 x 2 tiles of 1000 units over the district, every tile painted
// `value`, with one handle site for each import: entry i of its import table names the target
// of imports[i] (its site is the map's own).
Resource DistrictPaintMap(uint32_t number, uint8_t value, const std::vector<Import>& imports);

Bundle EnvironmentBundle();
// The bundle and the star catalogue under `folder`.
bool WriteEnvironmentData(const std::string& folder, std::string* error);
} // namespace WorldData
