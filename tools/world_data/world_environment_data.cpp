#include "tools/world_data/world_environment_data.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/render_data.h"

namespace WorldData
{
namespace
{
constexpr uint32_t kPlainRecordType = 0x80;
constexpr uint32_t kPaintMapType = 0x91;
constexpr uint32_t kArgbFormat = 21;
constexpr uint32_t kDxt1Format = 0x31545844; // 'D' 'X' 'T' '1'

constexpr char kRegionRecordName[] = "ENVIRONMENT_REGION_DISTRICT";
constexpr char kFogRegionName[] = "FOG_REGION_DISTRICT";
constexpr char kFogLowLayerName[] = "FOG_REGION_DISTRICT_LOW";
constexpr char kFogHighLayerName[] = "FOG_REGION_DISTRICT_HIGH";

// The cloud textures the settings keys name, full resolution then low resolution, as the game asks.
struct CloudName
{
    uint32_t number;
    const char* full;
    const char* low;
};
constexpr CloudName kCloudNames[12] = {
    {226103, "gamedb://vornex/Environment/Textures/CloudTexture_01.tga?ID=226103",
     "gamedb://vornex/Environment/Textures/CloudTexture_01_lowres.tga?ID=748011"},
    {226102, "gamedb://vornex/Environment/Textures/CloudTexture_02.tga?ID=226102",
     "gamedb://vornex/Environment/Textures/CloudTexture_02_lowres.tga?ID=748010"},
    {226101, "gamedb://vornex/Environment/Textures/CloudTexture_03.tga?ID=226101",
     "gamedb://vornex/Environment/Textures/CloudTexture_03_lowres.tga?ID=748009"},
    {226100, "gamedb://vornex/Environment/Textures/CloudTexture_04.tga?ID=226100",
     "gamedb://vornex/Environment/Textures/CloudTexture_04_lowres.tga?ID=748008"},
    {226099, "gamedb://vornex/Environment/Textures/CloudTexture_05.tga?ID=226099",
     "gamedb://vornex/Environment/Textures/CloudTexture_05_lowres.tga?ID=748007"},
    {226098, "gamedb://vornex/Environment/Textures/CloudTexture_06.tga?ID=226098",
     "gamedb://vornex/Environment/Textures/CloudTexture_06_lowres.tga?ID=748006"},
    {226097, "gamedb://vornex/Environment/Textures/CloudTexture_07.tga?ID=226097",
     "gamedb://vornex/Environment/Textures/CloudTexture_07_lowres.tga?ID=748005"},
    {226096, "gamedb://vornex/Environment/Textures/CloudTexture_08.tga?ID=226096",
     "gamedb://vornex/Environment/Textures/CloudTexture_08_lowres.tga?ID=748004"},
    {226127, "gamedb://vornex/Environment/Textures/CloudTexture_09.tga?ID=226127",
     "gamedb://vornex/Environment/Textures/CloudTexture_09_lowres.tga?ID=748003"},
    {226126, "gamedb://vornex/Environment/Textures/CloudTexture_10.tga?ID=226126",
     "gamedb://vornex/Environment/Textures/CloudTexture_10_lowres.tga?ID=748002"},
    {226125, "gamedb://vornex/Environment/Textures/CloudTexture_11.tga?ID=226125",
     "gamedb://vornex/Environment/Textures/CloudTexture_11_lowres.tga?ID=748011"},
    {226124, "gamedb://vornex/Environment/Textures/CloudTexture_12.tga?ID=226124",
     "gamedb://vornex/Environment/Textures/CloudTexture_12_lowres.tga?ID=748010"},
};
constexpr char kCloudShadowsName[] = "gamedb://vornex/Environment/Textures/CloudShadows.psd?ID=226086";
constexpr char kDayCloudName[] = "gamedb://vornex/Environment/Textures/cloud_day.tga?ID=562020";

Resource Plain(const std::string& name, uint32_t bytes)
{
    Resource r{name, kPlainRecordType, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

void PutVector(std::vector<uint8_t>& bytes, uint32_t at, float x, float y, float z, float w)
{
    PutF32(bytes, at, x);
    PutF32(bytes, at + 4, y);
    PutF32(bytes, at + 8, z);
    PutF32(bytes, at + 12, w);
}

} // namespace

Resource DistrictPaintMap(uint32_t number, uint8_t value, const std::vector<Import>& imports)
{
    constexpr uint32_t kCellsAt = 48, kTreeAt = 80, kSitesAt = 96;
    Resource map{"", kPaintMapType, 0, {}, {}, {}, {}};
    map.id = NumberedIdOf(number);
    map.main.assign(kSitesAt + 8 * uint32_t(imports.size()), 0);
    Put32(map.main, 8, kTreeAt);
    Put32(map.main, 12, 2);
    Put32(map.main, 16, 2);
    // Cell coordinates -1 and 0 of the district become cells 0 and 1.
    Put32(map.main, 20, 1);
    Put32(map.main, 24, 1);
    PutF32(map.main, 32, 1.0f / 1000.0f);
    Put32(map.main, 40, kCellsAt);
    for (uint32_t c = 0; c < 4; ++c)
    {
        Put32(map.main, kCellsAt + 8 * c, kTreeAt);
        Put32(map.main, kCellsAt + 8 * c + 4, 1);
    }
    // The tree: a root whose four quarters are leaves of the value.
    for (uint32_t q = 0; q < 4; ++q)
        map.main[kTreeAt + q] = value;
    map.references = {8, 40, kCellsAt, kCellsAt + 8, kCellsAt + 16, kCellsAt + 24};
    for (uint32_t i = 0; i < imports.size(); ++i)
        map.imports.push_back({imports[i].target, kSitesAt + 8 * i, true, imports[i].id});
    return map;
}

namespace
{

// The settings record: the seven sub-records after the slot words, 0x80 bytes apart.
constexpr uint32_t kSubRecordsAt = 0x40, kSubRecordStride = 0x80;
constexpr uint32_t SubRecordAt(uint32_t slot)
{
    return kSubRecordsAt + slot * kSubRecordStride;
}

Resource SettingsRecord()
{
    Resource r = Plain("ENVIRONMENT_SETTINGS", SubRecordAt(7));
    r.id = NumberedIdOf(kEnvironmentSettingsNumber);
    for (uint32_t slot = 0; slot < 7; ++slot)
    {
        Put32(r.main, 0x20 + 4 * slot, SubRecordAt(slot));
        r.references.push_back(0x20 + 4 * slot);
    }
    std::vector<uint8_t>& m = r.main;
    // Forced lighting: a sun high in the south-west, and a low one in the east.
    PutF32(m, SubRecordAt(0) + 0x20, 225.0f);
    PutF32(m, SubRecordAt(0) + 0x24, 55.0f);
    PutF32(m, SubRecordAt(1) + 0x20, 90.0f);
    PutF32(m, SubRecordAt(1) + 0x24, 15.0f);
    // Timing: night lights ramp up over an hour from half an hour after sunset; the second night
    // window is outside 5:00 to 22:00; the day ramp takes an hour from sunrise.
    const uint32_t timing = SubRecordAt(2);
    PutF32(m, timing + 0x20, 1.0f);
    PutF32(m, timing + 0x24, 0.5f);
    PutF32(m, timing + 0x28, 5.0f);
    PutF32(m, timing + 0x2C, 22.0f);
    PutF32(m, timing + 0x30, 1.0f);
    PutF32(m, timing + 0x34, 0.0f);
    // The lighting keys: five colours at 0x20 to 0x60. The colour at 0x50 is the sun's, scaled by
    // the third lane of the one at 0x60.
    const uint32_t day = SubRecordAt(3), night = SubRecordAt(4);
    PutVector(m, day + 0x20, 0.55f, 0.6f, 0.7f, 1.0f);
    PutVector(m, day + 0x30, 0.8f, 0.85f, 0.95f, 1.0f);
    PutVector(m, day + 0x40, 0.35f, 0.4f, 0.5f, 1.0f);
    PutVector(m, day + 0x50, 1.0f, 0.94f, 0.82f, 1.0f);
    PutVector(m, day + 0x60, 1.0f, 1.0f, 1.0f, 1.0f);
    PutVector(m, night + 0x20, 0.05f, 0.06f, 0.12f, 1.0f);
    PutVector(m, night + 0x30, 0.1f, 0.12f, 0.2f, 1.0f);
    PutVector(m, night + 0x40, 0.03f, 0.04f, 0.08f, 1.0f);
    PutVector(m, night + 0x50, 0.35f, 0.42f, 0.6f, 1.0f);
    PutVector(m, night + 0x60, 1.0f, 1.0f, 0.4f, 1.0f);
    // Day and night values: the pairs, the night value, a 60-degree angle, the day value.
    const uint32_t values = SubRecordAt(5);
    PutF32(m, values + 0x20, 0.2f);
    PutF32(m, values + 0x24, 0.1f);
    PutF32(m, values + 0x28, 1.0f);
    PutF32(m, values + 0x2C, 0.5f);
    PutF32(m, values + 0x34, 0.25f);
    PutF32(m, values + 0x38, 60.0f);
    PutF32(m, values + 0x3C, 1.0f);
    // The orbit: the sun swings 20 degrees about south-east; the key light stays above the
    // horizon (the moon's at night); the sun climbs to 65 degrees and sinks to -40.
    const uint32_t orbit = SubRecordAt(6);
    PutF32(m, orbit + 0x20, 135.0f);
    PutF32(m, orbit + 0x24, 0.0f);
    PutF32(m, orbit + 0x28, 20.0f);
    PutF32(m, orbit + 0x2C, 60.0f);
    PutF32(m, orbit + 0x30, 35.0f);
    PutF32(m, orbit + 0x34, 12.0f);
    PutF32(m, orbit + 0x38, -40.0f);
    PutF32(m, orbit + 0x3C, 65.0f);
    PutF32(m, orbit + 0x40, 0.0f);
    PutF32(m, orbit + 0x44, kSunriseHour);
    PutF32(m, orbit + 0x48, kSunsetHour);
    return r;
}

// The look of one settings key.
struct KeyLook
{
    float keyLight[3];
    float skyScale;
    float skyTint[3];
    float fogColour[3];
    float fogFar;
    float cloudOpacity;
    uint32_t cloudNumber;
};
constexpr KeyLook kKeyLooks[kEnvironmentKeyCount] = {
    {{1.6f, 1.1f, 0.75f}, 0.6f, {1.0f, 0.8f, 0.7f}, {0.7f, 0.55f, 0.5f}, 2000.0f, 0.5f, 226103},
    {{2.2f, 2.1f, 1.9f}, 1.0f, {1.0f, 1.0f, 1.0f}, {0.6f, 0.7f, 0.85f}, 3000.0f, 0.7f, 226102},
    {{1.5f, 0.8f, 0.5f}, 0.55f, {1.0f, 0.7f, 0.6f}, {0.65f, 0.45f, 0.4f}, 2000.0f, 0.5f, 226101},
    {{0.25f, 0.3f, 0.45f}, 0.12f, {0.5f, 0.6f, 1.0f}, {0.05f, 0.06f, 0.1f}, 1200.0f, 0.3f, 226100},
};

// A settings key, laid out as the game reads one: the keyframe's fields (hours at 0x28, the cloud
// texture number at 0x2C) and the ten groups from 0x40; 0x3D4 bytes.
constexpr uint32_t kKeyBytes = 0x3D4;
constexpr uint32_t kGroup1At = 0x40, kGroup2At = 0xC0, kGroup3At = 0x280, kGroup4At = 0x2D0, kGroup8At = 0x3B8;

void PutKey(std::vector<uint8_t>& m, uint32_t at, float hours, const KeyLook& look)
{
    PutF32(m, at + 0x28, hours);
    Put32(m, at + 0x2C, look.cloudNumber);
    // Group 1: the key light's colour, the six sky colours (the key light's side, the far side,
    // two more around it, from below and from above) and the sky scale.
    const uint32_t g1 = at + kGroup1At;
    PutVector(m, g1, look.keyLight[0], look.keyLight[1], look.keyLight[2], 1.0f);
    constexpr float kSkyColours[6][3] = {{0.45f, 0.42f, 0.38f}, {0.25f, 0.3f, 0.4f}, {0.3f, 0.35f, 0.45f},
                                         {0.3f, 0.35f, 0.45f},  {0.15f, 0.14f, 0.12f}, {0.35f, 0.45f, 0.65f}};
    for (uint32_t c = 0; c < 6; ++c)
        PutVector(m, g1 + 16 * (c + 1), kSkyColours[c][0] * look.skyTint[0], kSkyColours[c][1] * look.skyTint[1],
                  kSkyColours[c][2] * look.skyTint[2], 1.0f);
    PutF32(m, g1 + 4 * 28, look.skyScale);
    // Group 2: three colours (the horizon, the fog and the zenith), the fog's near and far ends and
    // its scattering, the layer fog's two weights, the lightning's two values, the stars' share of
    // the night and one cloud layer (value 1, scrolling, its opacity).
    const uint32_t g2 = at + kGroup2At;
    PutVector(m, g2, look.fogColour[0] * 1.1f, look.fogColour[1] * 1.1f, look.fogColour[2] * 1.1f, 0.0f);
    PutVector(m, g2 + 16, look.fogColour[0], look.fogColour[1], look.fogColour[2], 1.0f);
    PutVector(m, g2 + 32, look.fogColour[0] * 0.6f, look.fogColour[1] * 0.7f, look.fogColour[2], 1.0f);
    PutVector(m, g2 + 48, 1.0f, 1.0f, 1.0f, 1.0f);
    PutF32(m, g2 + 4 * 16, 20.0f);
    PutF32(m, g2 + 4 * 17, look.fogFar);
    PutF32(m, g2 + 4 * 18, 0.35f);
    PutF32(m, g2 + 4 * 19, 0.6f);
    PutF32(m, g2 + 4 * 20, 0.5f);
    PutF32(m, g2 + 4 * 21, 1.0f);
    PutF32(m, g2 + 4 * 22, 0.5f);
    PutF32(m, g2 + 4 * 23, 0.5f);
    PutF32(m, g2 + 4 * 24, 1.0f);
    PutF32(m, g2 + 4 * 25, 1.0f);
    for (uint32_t v = 0; v < 6; ++v)
        PutVector(m, g2 + 4 * (28 + 4 * v), look.fogColour[0], look.fogColour[1], look.fogColour[2], 1.0f);
    PutF32(m, g2 + 4 * 64, 1.0f);
    PutF32(m, g2 + 4 * 74, 1.0f);
    PutF32(m, g2 + 4 * 92, 1.0f);
    PutF32(m, g2 + 4 * 93, 1.0f);
    PutF32(m, g2 + 4 * 94, 1.0f);
    PutF32(m, g2 + 4 * 95, look.cloudOpacity);
    // Group 3: the two light colours, three values of 1, a light wind from 30 degrees, the cloud
    // layers' scale and the cloud shadows' two darkness values and strength.
    const uint32_t g3 = at + kGroup3At;
    PutVector(m, g3, look.keyLight[0] * 0.5f, look.keyLight[1] * 0.5f, look.keyLight[2] * 0.5f, 1.0f);
    PutVector(m, g3 + 16, look.fogColour[0], look.fogColour[1], look.fogColour[2], 1.0f);
    for (const uint32_t f : {8u, 9u, 10u, 12u})
        PutF32(m, g3 + 4 * f, 1.0f);
    PutF32(m, g3 + 4 * 11, 3.0f);
    PutF32(m, g3 + 4 * 13, 30.0f);
    PutF32(m, g3 + 4 * 14, 0.1f);
    PutF32(m, g3 + 4 * 15, 0.45f);
    PutF32(m, g3 + 4 * 16, 1.0f);
    // Group 4: an exposure between -1 and 1 aiming at the reference, so it holds.
    const uint32_t g4 = at + kGroup4At;
    PutVector(m, g4, 0.5f, 0.5f, 0.5f, 1.0f);
    PutF32(m, g4 + 4 * 19, -1.0f);
    PutF32(m, g4 + 4 * 20, 1.0f);
    PutF32(m, g4 + 4 * 21, 0.5f);
    // Group 8, the wetness block: only the storm's intensity; the wet reflections' values stay 0.
    PutF32(m, at + kGroup8At, kStormIntensity);
}

// The district's environment region: the keyframe table at 96 and the keys after it.
Resource RegionRecord()
{
    constexpr uint32_t kTableAt = 96;
    constexpr uint32_t kKeysAt = kTableAt + 16 * ((4 * kEnvironmentKeyCount + 15) / 16);
    constexpr uint32_t kKeyStride = (kKeyBytes + 15) / 16 * 16;
    Resource r = Plain(kRegionRecordName, kKeysAt + kEnvironmentKeyCount * kKeyStride);
    Put32(r.main, 32, kTableAt);
    Put32(r.main, 36, kEnvironmentKeyCount);
    r.references = {32};
    for (uint32_t k = 0; k < kEnvironmentKeyCount; ++k)
    {
        Put32(r.main, kTableAt + 4 * k, kKeysAt + k * kKeyStride);
        r.references.push_back(kTableAt + 4 * k);
        PutKey(r.main, kKeysAt + k * kKeyStride, kEnvironmentKeyHours[k], kKeyLooks[k]);
    }
    return r;
}

// A fog layer: its height, thickness, the distance that lets 1/50 through and how far the
// camera's height pulls the layer, at 0x20, 0x24, 0x2C and 0x28.
Resource FogLayer(const char* name, float height, float thickness, float distance, float follow)
{
    Resource r = Plain(name, 0x30);
    PutF32(r.main, 0x20, height);
    PutF32(r.main, 0x24, thickness);
    PutF32(r.main, 0x28, follow);
    PutF32(r.main, 0x2C, distance);
    return r;
}

Resource FogRegion()
{
    Resource r = Plain(kFogRegionName, 48);
    r.imports = {{kFogLowLayerName, 32, true, 0}, {kFogHighLayerName, 40, true, 0}};
    return r;
}

// A square cloud texture: soft lumps that differ by `seed`, white with the cover in alpha.
Resource CloudTexture(const char* name, uint32_t size, uint32_t seed)
{
    std::vector<uint32_t> texels(size_t(size) * size);
    const float a = 1.0f + float(seed % 3), b = 2.0f + float(seed % 4), phase = 0.7f * float(seed);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            const float u = 6.2831853f * float(x) / float(size), v = 6.2831853f * float(y) / float(size);
            const float cover = 0.5f + 0.3f * std::sin(a * u + phase) * std::cos(b * v) + 0.2f * std::sin(u + 2 * v + phase);
            const uint32_t alpha = uint32_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, cover)) * 255.0f));
            texels[size_t(y) * size + x] = alpha << 24 | 0x00FFFFFFu;
        }
    return RasterRecord(name, size, size, kArgbFormat, texels);
}

// The cloud shadows: 256 x 256 BC1, every block one green level (both end colours alike), the
// levels rolling across the tile in two waves.
Resource CloudShadows()
{
    constexpr uint32_t kBlocks = 64;
    std::vector<uint32_t> words(kBlocks * kBlocks * 2, 0);
    for (uint32_t by = 0; by < kBlocks; ++by)
        for (uint32_t bx = 0; bx < kBlocks; ++bx)
        {
            const float u = 6.2831853f * float(bx) / kBlocks, v = 6.2831853f * float(by) / kBlocks;
            const float level = 0.5f + 0.3f * std::sin(2 * u) * std::sin(v) + 0.2f * std::cos(u + 3 * v);
            const uint32_t green = uint32_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, level)) * 63.0f));
            const uint32_t colour = green << 5;
            words[2 * (by * kBlocks + bx)] = colour | colour << 16;
        }
    return RasterRecord(kCloudShadowsName, 256, 256, kDxt1Format, words);
}

float StarRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / 16777216.0f;
}
} // namespace

std::vector<uint8_t> StarData()
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kStarDataBytes);
    uint32_t state = 4428u;
    for (uint32_t i = 0; i < kStarCount; ++i)
    {
        // Across the patch from -1 to 1 on both axes; most stars faint.
        const float x = 2.0f * StarRandom(state) - 1.0f;
        const float y = 2.0f * StarRandom(state) - 1.0f;
        const float r = StarRandom(state);
        const float brightness = r * r * r;
        const uint32_t at = uint32_t(bytes.size());
        PutF32(bytes, at, x);
        PutF32(bytes, at + 4, y);
        PutF32(bytes, at + 8, brightness);
    }
    return bytes;
}

Bundle EnvironmentBundle()
{
    Bundle b{kEnvironmentBundlePath, true, {}};
    // Entry 0 of the region map's imports is the settings the map is painted for; the region
    // records follow. The district is region 0 (painted 1) and fog region 0.
    b.resources.push_back(SettingsRecord());
    b.resources.push_back(RegionRecord());
    b.resources.push_back(FogLayer(kFogLowLayerName, 0.0f, 20.0f, 3000.0f, 0.0f));
    b.resources.push_back(FogLayer(kFogHighLayerName, 15.0f, 40.0f, 1500.0f, 0.5f));
    b.resources.push_back(FogRegion());
    b.resources.push_back(DistrictPaintMap(kEnvironmentRegionMapNumber, 1,
                                           {{"", 0, true, NumberedIdOf(kEnvironmentSettingsNumber)},
                                            {kRegionRecordName}}));
    b.resources.push_back(DistrictPaintMap(kFogRegionMapNumber, 0, {{kFogRegionName}}));
    for (uint32_t i = 0; i < 12; ++i)
    {
        b.resources.push_back(CloudTexture(kCloudNames[i].full, 32, i));
        b.resources.push_back(CloudTexture(kCloudNames[i].low, 8, i));
    }
    b.resources.push_back(CloudShadows());
    b.resources.push_back(CloudTexture(kDayCloudName, 32, 12));
    return b;
}

bool WriteEnvironmentData(const std::string& folder, std::string* error)
{
    if (!WriteBundles(folder, {EnvironmentBundle()}, error))
        return false;
    const std::string dir = folder + "/ENVIRONMENTSETTINGS";
    const std::string path = folder + "/" + kStarDataPath;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    {
        if (error != nullptr)
            *error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    const std::vector<uint8_t> stars = StarData();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(stars.data(), 1, stars.size(), file) == stars.size();
    if (file != nullptr)
        written = std::fclose(file) == 0 && written;
    if (!written && error != nullptr)
        *error = "cannot write " + path;
    return written;
}
} // namespace WorldData
