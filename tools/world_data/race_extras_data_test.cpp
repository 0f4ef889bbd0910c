// The race's sound banks, global effects, camera and cutscene lists and road map as the tool lays
// them out, byte for byte where the game's readers look.
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/road_map_data.h"
#include "tools/world_data/stream_sound_data.h"
#include "tools/world_data/traffic_car_data.h"
#include "tools/world_data/traffic_data.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace race_extras_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float Float(const std::vector<uint8_t>& b, uint32_t at)
{
    float v = 0.0f;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

struct BundleRow
{
    const char* path;
    std::vector<std::string> names;
    std::vector<uint32_t> types;
    std::vector<uint64_t> ids; // 0: the name's hash
    // A compressed bundle whose first resources are the row's, followed by more (the speech
    // banks, which their own tests check).
    bool speech = false;
};

void ExpectBundles(const std::vector<Bundle>& bundles, const std::vector<BundleRow>& rows)
{
    ASSERT_EQ(bundles.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Bundle& b = bundles[i];
        EXPECT_EQ(b.path, rows[i].path) << i;
        EXPECT_EQ(b.compressed, rows[i].speech) << b.path;
        if (rows[i].speech)
            ASSERT_GT(b.resources.size(), rows[i].names.size()) << b.path;
        else
            ASSERT_EQ(b.resources.size(), rows[i].names.size()) << b.path;
        for (size_t k = 0; k < rows[i].names.size(); ++k)
        {
            EXPECT_EQ(b.resources[k].name, rows[i].names[k]) << b.path;
            EXPECT_EQ(b.resources[k].typeId, rows[i].types[k]) << b.path << " " << k;
            const uint64_t id = rows[i].ids[k] != 0 ? rows[i].ids[k] : NameHash64(rows[i].names[k].c_str());
            EXPECT_EQ(WorldData::ResourceIdOf(b.resources[k]), id) << b.path << " " << k;
        }
    }
}

// Every bank where its reader asks for it, each resource under the id and type the game looks up.
TEST(RaceSoundData, TheBanksAndTheirResources)
{
    ExpectBundles(WorldData::BuildRaceSoundDataSet(),
                  {{"VEHICLES/COMPETITORSOUNDS.BNDL", {"EngineTavriRacer", "EngineTavriCop"}, {0x80, 0x80}, {0, 0}},
                   {"SOUND/PASSBY.BNDL", {"PassbySwell"}, {0x81}, {0x0100000000040BC4ull}},
                   {"SOUND/AMBIENCES.BNDL", {"OpenRoadAmbience"}, {0x81}, {0x0100000000040C55ull}},
                   {"GAMELOGIC/WEAPONSOUND.BNDL",
                    {"RacerSpikeStripDrop", "CopSpikeStripDrop", "HelicopterCall"},
                    {0x81, 0x81, 0x81},
                    {0x01000000000903DBull, 0x010000000003FC5Bull, 0x0100000000036E2Bull}},
                   {"GAMELOGIC/HELICOPTERSOUNDS.BNDL",
                    {"HelicopterSoundData", "HelicopterVoiceData", "HelicopterSoundBank", "HelicopterMidChop",
                     "HelicopterLowChop", "HelicopterRotorClose", "HelicopterRotorFar", "HelicopterHowl",
                     "HelicopterWash"},
                    {0x12, 0x12, 0x13, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81},
                    {0, 0, 0x0100000000000000ull, 0, 0, 0, 0, 0, 0}},
                   {"EN_US/SPEECHEVENTS.BNDL", {"SpeechEvents", "SpeechBank695842"}, {0x80, 0x80}, {0, 0}, true},
                   {"EN_US/ROADSPEECH.BNDL", {"SpeechBank744148"}, {0x80}, {0x01000000000B5AD4ull}, true},
                   {"UI/SONGS/SONGS.BNDL",
                    {"SongBank", "MusicPlaylist", "MusicPlaylist.Songs", "MusicSong1", "MusicSong2", "MusicSong3",
                     "MusicSong1.Sound", "MusicSong2.Sound", "MusicSong3.Sound"},
                    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x81, 0x81},
                    {367807, 367901, 0, 0, 0, 0, 0x0100000000059D27ull, 0x0100000000059D28ull,
                     0x0100000000059D29ull}}});
}

// The other engines are the player's recording at other notes: the first block's second sample,
// 0.8 sin(2 pi w / 256) kept to 12 bits, is 0x1B50 for the cop's 11 periods a cycle (0.2134) and
// 0x0F00 for the racer's 6 (0.1174), against 0x13F0 for the player's 8.
TEST(RaceSoundData, TheOtherEnginesPlayTheRecordingAtTheirOwnNotes)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceSoundDataSet();
    const Resource& racer = bundles[0].resources[0];
    const Resource& cop = bundles[0].resources[1];
    const Resource player = WorldData::BuildEngineSoundEntry();
    constexpr uint32_t kBlocks = 112;
    for (const Resource* r : {&racer, &cop, &player})
    {
        ASSERT_EQ(r->main.size(), kBlocks + 128u * 19u) << r->name;
        EXPECT_EQ(Float(r->main, 0), 0.5f) << r->name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->main.data()) + 4, 5), "Tvri2");
        EXPECT_EQ(Word(r->main, kBlocks), uint32_t(Word(r->main, kBlocks)) & 0xFFFF0000u) << "sample 0 is 0";
    }
    EXPECT_EQ(Word(cop.main, kBlocks) >> 16, 0x1B50u);
    EXPECT_EQ(Word(racer.main, kBlocks) >> 16, 0x0F00u);
    EXPECT_EQ(Word(player.main, kBlocks) >> 16, 0x13F0u);
    // Everything but the waves is the player's: the range, the cycles and their offsets.
    EXPECT_TRUE(std::equal(cop.main.begin() + 4, cop.main.begin() + kBlocks, player.main.begin() + 4));
}

// The pass-by swell: silent at its ends, 0.4999 at sample 9636 (the peak of a period near the
// middle); the ambience's first noise values 0.04554, 0.00544, -0.01271, every value within 0.06.
TEST(RaceSoundData, TheSwellAndTheNoiseBed)
{
    const std::vector<float> passby = WorldData::PassbySamples();
    ASSERT_EQ(passby.size(), 19200u);
    EXPECT_NEAR(passby[9636], 0.49992f, 1e-4f);
    EXPECT_NEAR(passby[100], -0.000124f, 1e-5f);
    EXPECT_NEAR(passby[19100], 0.000124f, 1e-5f);
    EXPECT_EQ(passby[0], 0.0f);
    const std::vector<float> noise = WorldData::AmbienceSamples();
    ASSERT_EQ(noise.size(), 48000u);
    EXPECT_NEAR(noise[0], 0.045536f, 1e-5f);
    EXPECT_NEAR(noise[1], 0.005439f, 1e-5f);
    EXPECT_NEAR(noise[2], -0.012712f, 1e-5f);
    float peak = 0.0f;
    for (float v : noise)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, 0.06f);
    EXPECT_GT(peak, 0.059f);
    // The ambience's nibbles are of 1/64: its sub-blocks' header words carry shift 3.
    const std::vector<Bundle> bundles = WorldData::BuildRaceSoundDataSet();
    const Resource& ambience = bundles[2].resources[0];
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ambience.main[0x50 + 4 * k + 2] & 0x0F, 3) << k;
    const Resource& swell = bundles[1].resources[0];
    EXPECT_EQ(swell.main[0x50 + 2] & 0x0F, 1);
    // Both entries: the sample at 0x40, gain 1; 16 bytes of head, then 150 and 375 groups.
    for (const Resource* r : {&swell, &ambience})
    {
        EXPECT_EQ(Word(r->main, 0), 0x40u) << r->name;
        EXPECT_EQ(Float(r->main, 16), 1.0f) << r->name;
    }
    EXPECT_EQ(swell.main.size(), 0x50u + 150u * 76u);
    EXPECT_EQ(ambience.main.size(), 0x50u + 375u * 76u);
}

// The helicopter bank's bytes where the loader and the helicopter's reader look: the bank's data
// at 16, the chop and rotor list headers {elements, 2, 4} with their record addresses, the howl's
// and wash's record addresses, each record's data address, its range, and the imports of the
// definitions and sounds at their sites.
TEST(RaceSoundData, TheHelicopterBankPointsAtItsVoiceRecords)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceSoundDataSet();
    const Bundle& heli = bundles[4];
    ASSERT_GE(heli.resources.size(), 9u);
    const Resource& bank = heli.resources[2];
    EXPECT_EQ(bank.name, "HelicopterSoundBank");
    EXPECT_EQ(Word(bank.main, 8), 16u);
    const uint32_t words[][2] = {{16, 64},  {20, 2},   {24, 4},   {28, 72},  {32, 2},   {36, 4},
                                 {40, 192}, {44, 208}, {64, 128}, {68, 144}, {72, 160}, {76, 176}};
    for (const auto& w : words)
        EXPECT_EQ(Word(bank.main, w[0]), w[1]) << w[0];
    const float ranges[6] = {400.0f, 500.0f, 150.0f, 600.0f, 300.0f, 80.0f};
    const char* const sounds[6] = {"HelicopterMidChop",  "HelicopterLowChop", "HelicopterRotorClose",
                                   "HelicopterRotorFar", "HelicopterHowl",    "HelicopterWash"};
    for (uint32_t v = 0; v < 6; ++v)
    {
        EXPECT_EQ(Word(bank.main, 128 + 16 * v + 8), 256 + 16 * v) << v;
        EXPECT_EQ(Float(bank.main, 256 + 16 * v + 8), ranges[v]) << v;
        bool definition = false, sound = false;
        for (const WorldData::Import& i : bank.imports)
        {
            definition |= i.target == "HelicopterVoiceData" && i.site == 128 + 16 * v && i.handle;
            sound |= i.target == sounds[v] && i.site == 256 + 16 * v && i.handle;
        }
        EXPECT_TRUE(definition && sound) << v;
        EXPECT_EQ(heli.resources[3 + v].name, sounds[v]);
    }
    ASSERT_FALSE(bank.imports.empty());
    EXPECT_EQ(bank.imports[0].target, "HelicopterSoundData");
    EXPECT_EQ(bank.imports[0].site, 0u);
}

// The global effects: words 0 and 25 import the resource itself, word 1 counts four imports whose
// numbers (the particles' sprite material, 234050, their chunk material, 234051, their capsule
// material, 234052, and their frame material, 234053) are words 2 to 5, words 9, 10 and 13 are 1,
// every other word 0; the bundle also holds the effects' global parameters, those materials (each
// drawn by a shader of the bundle's own) and the shaders' records; the take list's handles at
// offset 16 with count 0;
// the cutscene list 20 zero bytes.
TEST(RaceSceneData, TheEffectsAndTheEmptyLists)
{
    std::vector<Bundle> bundles = WorldData::BuildRaceSceneDataSet();
    ASSERT_EQ(bundles.size(), 3u);
    Bundle global = bundles[0];
    ASSERT_GT(global.resources.size(), 5u);
    const size_t glowAt = global.resources.size() - 2;
    const Resource& chunk = global.resources[3];
    EXPECT_EQ(chunk.name, "gamedb://vornex/GlobalMaterials/Vfx_ParticleChunk?ID=234051");
    EXPECT_EQ(chunk.id, 0x0100000000039243ull);
    ASSERT_EQ(chunk.imports.size(), 1u);
    EXPECT_EQ(chunk.imports[0].target, "VFX_PARTICLE_CHUNK_MESH_SHADER");
    const Resource& capsule = global.resources[4];
    EXPECT_EQ(capsule.name, "gamedb://vornex/GlobalMaterials/Vfx_ParticleCapsule?ID=234052");
    EXPECT_EQ(capsule.id, 0x0100000000039244ull);
    ASSERT_EQ(capsule.imports.size(), 1u);
    EXPECT_EQ(capsule.imports[0].target, "VFX_PARTICLE_CAPSULE_MESH_SHADER");
    const Resource& frames = global.resources[5];
    EXPECT_EQ(frames.name, "gamedb://vornex/GlobalMaterials/Vfx_ParticleFrames?ID=234053");
    EXPECT_EQ(frames.id, 0x0100000000039245ull);
    ASSERT_FALSE(frames.imports.empty());
    EXPECT_EQ(frames.imports[0].target, "VFX_PARTICLE_FRAME_MESH_SHADER");
    bool chunkShader = false, capsuleShader = false, frameShader = false;
    for (size_t k = 6; k < glowAt; ++k)
    {
        EXPECT_EQ(global.resources[k].name.rfind("VFX_PARTICLE", 0), 0u) << global.resources[k].name;
        chunkShader = chunkShader || global.resources[k].name == "VFX_PARTICLE_CHUNK_MESH_SHADER";
        capsuleShader = capsuleShader || global.resources[k].name == "VFX_PARTICLE_CAPSULE_MESH_SHADER";
        frameShader = frameShader || global.resources[k].name == "VFX_PARTICLE_FRAME_MESH_SHADER";
    }
    EXPECT_TRUE(chunkShader);
    EXPECT_TRUE(capsuleShader);
    EXPECT_TRUE(frameShader);
    // The lamp glow last: its one sprite element, then the template that names it.
    const Resource& elements = global.resources[glowAt];
    const Resource& glow = global.resources[glowAt + 1];
    EXPECT_EQ(elements.name, "Vfx_LampGlow_Elements");
    EXPECT_EQ(glow.name, "Vfx_LampGlow");
    EXPECT_EQ(elements.typeId, 0x80u);
    EXPECT_EQ(glow.typeId, 0x80u);
    ASSERT_EQ(elements.main.size(), 56u);
    const uint32_t elementWords[12] = {0, 0, 0, 0x3F800000u,                            // offset (0, 0, 0, 1)
                                       0x3F800000u, 0x3F6B851Fu, 0x3F400000u, 0x3F19999Au, // colour
                                       0x3EE66666u, 0x3EE66666u, 0x3E4CCCCDu, 0};         // half extents
    for (uint32_t w = 0; w < 14; ++w)
        EXPECT_EQ(Word(elements.main, 4 * w), w < 12 ? elementWords[w] : 0u) << w;
    ASSERT_EQ(elements.imports.size(), 1u);
    EXPECT_EQ(elements.imports[0].target, "gamedb://vornex/GlobalMaterials/Vfx_ParticleSprite?ID=234050");
    EXPECT_EQ(elements.imports[0].site, 48u);
    EXPECT_TRUE(elements.imports[0].handle);
    EXPECT_EQ(elements.imports[0].id, 0x0100000000039242ull);
    ASSERT_EQ(glow.main.size(), 88u);
    for (uint32_t w = 0; w < 22; ++w)
        EXPECT_EQ(Word(glow.main, 4 * w), w == 1    ? 1u            // one sprite
                                          : w == 15 ? 0x3F800000u   // scale 1
                                          : w == 21 ? 0x42200000u   // crowd size 40
                                                    : 0u)
            << w;
    ASSERT_EQ(glow.imports.size(), 1u);
    EXPECT_EQ(glow.imports[0].target, "Vfx_LampGlow_Elements");
    EXPECT_EQ(glow.imports[0].site, 0u);
    EXPECT_FALSE(glow.imports[0].handle);
    const Resource& material = global.resources[2];
    ASSERT_EQ(material.imports.size(), 1u);
    EXPECT_EQ(material.imports[0].target, "VFX_PARTICLE_MESH_SHADER");
    global.resources.resize(3);
    bundles[0] = global;
    ExpectBundles(bundles, {{"GLOBALEFFECTS.BNDL",
                             {"GlobalEffects", "QuonGlobalParameters",
                              "gamedb://vornex/GlobalMaterials/Vfx_ParticleSprite?ID=234050"},
                             {0x80, 0x302, 2},
                             {0x0100000000039240ull, 0, 0x0100000000039242ull}},
                            {"CAMERAS.BNDL", {"TakList"}, {0x20E}, {0}},
                            {"CUTSCENES.BNDL", {"CutsceneList"}, {0x212}, {0}}});
    const Resource& effects = bundles[0].resources[0];
    ASSERT_EQ(effects.main.size(), 128u);
    for (uint32_t w = 0; w < 32; ++w)
        EXPECT_EQ(Word(effects.main, 4 * w), w == 9 || w == 10 || w == 13 ? 0x3F800000u
                                             : w == 1                       ? 4u
                                             : w == 2                       ? 234050u
                                             : w == 3                       ? 234051u
                                             : w == 4                       ? 234052u
                                             : w == 5                       ? 234053u
                                                                            : 0u)
            << w;
    ASSERT_EQ(effects.imports.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(effects.imports[k].id, 0x0100000000039240ull);
        EXPECT_FALSE(effects.imports[k].handle);
    }
    EXPECT_EQ(effects.imports[0].site, 0u);
    EXPECT_EQ(effects.imports[1].site, 100u);
    const Resource& takes = bundles[1].resources[0];
    ASSERT_EQ(takes.main.size(), 24u);
    for (uint32_t w = 0; w < 6; ++w)
        EXPECT_EQ(Word(takes.main, 4 * w), w == 2 ? 16u : 0u) << w;
    EXPECT_EQ(bundles[2].resources[0].main, std::vector<uint8_t>(20, 0));
}

// The road map: the header, then the four roads and segments row by row, each road's one index,
// and each segment's points from its start to its end: the grid's road from the wall, then the
// race loop's 113 steps and its start again, 6 m either side reaching from x = 6 to 476 and
// z = -456 to 356.
TEST(RoadMapData, TheRoadsSegmentsAndPoints)
{
    const Bundle bundle = WorldData::BuildRoadMapBundle();
    ExpectBundles({bundle}, {{"UI/ROADMAP.BNDL", {"RoadMapData"}, {0x208}, {0}}});
    const std::vector<uint8_t>& b = bundle.resources[0].main;
    ASSERT_EQ(b.size(), 384u + 16u * (115 + 29 + 29 + 28));
    const uint32_t header[7] = {0, 32, 4, 160, 4, 368, 0};
    for (uint32_t w = 0; w < 7; ++w)
        EXPECT_EQ(Word(b, 4 * w), header[w]) << w;
    // The words the loader's road data handler turns into addresses: the header's three, each
    // road's index list, each segment's points.
    const std::vector<uint32_t> references = {4, 12, 20, 56, 184, 88, 232, 120, 280, 152, 328};
    EXPECT_EQ(bundle.resources[0].references, references);
    struct Row
    {
        uint32_t road, segment;
        float halfWidth;
        uint32_t pointsAt, points;
        float first[2], last[2];
        float box[4];
        uint8_t roadClass;
    };
    const Row rows[4] = {{7001, 1, 6.0f, 384, 115, {12, 59.99756f}, {12, -50}, {6, -456, 476, 356}, 0},
                         {1, 2, 2.0f, 2224, 29, {-280, -100}, {280, -100}, {-282, -102, 282, -98}, 1},
                         {2, 3, 2.0f, 2688, 29, {280, -94}, {-280, -94}, {-282, -96, 282, -92}, 1},
                         {3, 4, 2.0f, 3152, 28, {-40, 50}, {-40, -490}, {-42, -492, -38, 52}, 1}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t road = 32 + 32 * i, segment = 160 + 48 * i;
        EXPECT_EQ(Word(b, road + 16), rows[i].road) << i;
        EXPECT_EQ(Word(b, road + 24), 352 + 4 * i) << i;
        EXPECT_EQ(Word(b, road + 28), 1u) << i;
        EXPECT_EQ(Word(b, 352 + 4 * i), i) << i;
        EXPECT_EQ(Word(b, segment + 16), rows[i].segment) << i;
        EXPECT_EQ(Float(b, segment + 20), rows[i].halfWidth) << i;
        EXPECT_EQ(Word(b, segment + 24), rows[i].pointsAt) << i;
        EXPECT_EQ(b[segment + 28], rows[i].points) << i;
        EXPECT_EQ(Word(b, segment + 32), 0xFFFFFFFFu) << "no lists at either end " << i;
        EXPECT_EQ(b[segment + 36], rows[i].roadClass) << i;
        EXPECT_EQ(b[segment + 37], 0u) << "flags " << i;
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(Float(b, segment + 4 * k), rows[i].box[k], 1e-3f) << "box " << i << " " << k;
        const uint32_t first = rows[i].pointsAt, last = first + 16 * (rows[i].points - 1);
        EXPECT_NEAR(Float(b, first), rows[i].first[0], 1e-4f) << i;
        EXPECT_NEAR(Float(b, first + 8), rows[i].first[1], 1e-4f) << i;
        EXPECT_NEAR(Float(b, last), rows[i].last[0], 1e-4f) << i;
        EXPECT_NEAR(Float(b, last + 8), rows[i].last[1], 1e-4f) << i;
        EXPECT_EQ(Float(b, first + 4), 0.0f) << i;
        EXPECT_EQ(Float(b, first + 12), 0.0f) << i;
    }
    // The loop's start after the wall, its first straight in 14 steps: its second point 20 m down
    // it; the first bend's 188.5 m in ten, the fifth point of it 45 degrees round (132, -330); the
    // eastbound lane's every 20 m.
    EXPECT_NEAR(Float(b, 384 + 16 + 8), -50.0f, 1e-4f);
    EXPECT_NEAR(Float(b, 384 + 32 + 8), -70.0f, 1e-4f);
    EXPECT_NEAR(Float(b, 384 + 16 * 20), 132.0f - 120.0f * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(Float(b, 384 + 16 * 20 + 8), -330.0f - 120.0f * std::sqrt(0.5f), 1e-3f);
    EXPECT_EQ(Float(b, 2224 + 16), -260.0f);
}
} // namespace race_extras_data_test

namespace race_extras_data_test
{
const Resource* Named(const std::vector<Resource>& records, const std::string& name)
{
    for (const Resource& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

size_t IndexOf(const std::vector<Resource>& records, const std::string& name)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].name == name)
            return i;
    return records.size();
}

// The traffic car's model: under {3101, subtype 1}, one mesh, four wheel parts at word 12 (their
// count the top byte of word 16), the mesh list at 68; each part one wheel mesh, the front two
// steered, the left two turned; the model last, after everything it names.
TEST(TrafficCarData, TheModelItsMeshAndItsFourWheelParts)
{
    const Bundle bundle = WorldData::BuildTrafficCarBundle();
    EXPECT_EQ(bundle.path, "VEHICLES/VEH_3101_GR.bin");
    EXPECT_TRUE(bundle.compressed);
    const std::vector<Resource>& r = bundle.resources;
    ASSERT_FALSE(r.empty());
    const Resource& model = r.back();
    EXPECT_EQ(model.name, "VEH_3101_MODEL");
    EXPECT_EQ(model.id, 0x0100000100000C1Dull);
    ASSERT_EQ(model.main.size(), 80u);
    for (uint32_t w = 0; w < 20; ++w)
        EXPECT_EQ(Word(model.main, 4 * w), w == 1 ? 1u : w == 4 ? 0x04000000u : 0u) << w;
    ASSERT_EQ(model.imports.size(), 2u);
    EXPECT_EQ(model.imports[0].target, "VEH_3101_WHEELPARTS");
    EXPECT_EQ(model.imports[0].site, 12u);
    EXPECT_EQ(model.imports[1].target, "VEH_3101_MESHLIST");
    EXPECT_EQ(model.imports[1].site, 68u);
    const Resource* parts = Named(r, "VEH_3101_WHEELPARTS");
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->main.size(), 320u);
    const uint8_t turned[4] = {1, 0, 1, 0}, steered[4] = {1, 1, 0, 0};
    ASSERT_EQ(parts->imports.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(Word(parts->main, 80 * k + 8), 1u) << k;
        EXPECT_EQ(parts->main[80 * k + 0x18], turned[k]) << k;
        EXPECT_EQ(parts->main[80 * k + 0x19], steered[k]) << k;
        EXPECT_EQ(parts->imports[k].target, "VEH_3101_WHEELMESHLIST");
        EXPECT_EQ(parts->imports[k].site, 80 * k);
    }
    for (const char* name : {"VEH_3101_MESHLIST", "VEH_3101_WHEELMESHLIST", "VEH_3101_WHEELPARTS", "VEH_3101_MESH",
                             "VEH_3101_WHEEL_MESH"})
        EXPECT_LT(IndexOf(r, name), r.size() - 1) << name;
    EXPECT_LT(IndexOf(r, "VEH_3101_WHEEL_MESH"), IndexOf(r, "VEH_3101_WHEELMESHLIST"));
    EXPECT_LT(IndexOf(r, "VEH_3101_WHEELMESHLIST"), IndexOf(r, "VEH_3101_WHEELPARTS"));
}

// The body: a box of half extents 0.9, 0.75, 2.1 standing on the ground, every corner blue
// (30, 90, 200), unlike the race cars' red.
TEST(TrafficCarData, TheBodyIsABlueBoxOfTheModelsSize)
{
    const WorldData::MeshSource mesh = WorldData::TrafficCarBodyMesh();
    // The car shader's layout: position, normal, texture coordinate and colour, 28 bytes.
    ASSERT_EQ(mesh.vertices.size(), 24u * 28u);
    ASSERT_EQ(mesh.VertexCount(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    const uint32_t stride = WorldData::VertexStride(mesh.format);
    for (uint32_t v = 0; v < 24; ++v)
    {
        for (uint32_t k = 0; k < 3; ++k)
        {
            const float p = Float(mesh.vertices, v * stride + 4 * k);
            low[k] = std::min(low[k], p);
            high[k] = std::max(high[k], p);
        }
    }
    const float wantLow[3] = {-0.9f, 0.0f, -2.1f}, wantHigh[3] = {0.9f, 1.5f, 2.1f};
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(low[k], wantLow[k]) << k;
        EXPECT_FLOAT_EQ(high[k], wantHigh[k]) << k;
    }
    for (uint32_t v = 0; v < 24; ++v)
        EXPECT_EQ(Word(mesh.vertices, v * 28 + 24), 0xFF1E5AC8u) << v;
    EXPECT_EQ(WorldData::kTrafficCarPaintColour, WorldData::PackColour(30, 90, 200));
    EXPECT_NE(WorldData::kTrafficCarPaintColour, WorldData::PackColour(204, 26, 26));
}

// The wheels' places: the graphics record names nodes 0 to 3 at 0x9C, 0xA0, 0xAC and 0xB0 and
// imports the hierarchy at 0xA8; the hierarchy imports the node list at 0x48, the list each node;
// node n's matrix at 0x20 is a translation to the right front (0.8, 0.33, 1.4), the left front,
// the right rear and the left rear.
TEST(TrafficCarData, TheGraphicsRecordNamesTheFourWheelPlaces)
{
    const std::vector<Bundle> bundles = WorldData::BuildTrafficDataSet();
    const Bundle* attributes = nullptr;
    for (const Bundle& b : bundles)
        if (b.path == "VEHICLES/TRAFFICATTRIBS.BNDL")
            attributes = &b;
    ASSERT_NE(attributes, nullptr);
    const std::vector<Resource>& r = attributes->resources;
    const Resource* graphics = Named(r, "TrafficModelB");
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics->main.size(), 192u);
    const uint32_t at[4] = {0x9C, 0xA0, 0xAC, 0xB0};
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(Word(graphics->main, at[n]), n);
    ASSERT_EQ(graphics->imports.size(), 1u);
    EXPECT_EQ(graphics->imports[0].target, "VEH_3101_HIERARCHY");
    EXPECT_EQ(graphics->imports[0].site, 0xA8u);
    EXPECT_LT(IndexOf(r, "VEH_3101_HIERARCHY"), IndexOf(r, "TrafficModelB"));
    const Resource* hierarchy = Named(r, "VEH_3101_HIERARCHY");
    const Resource* list = Named(r, "VEH_3101_WHEELNODES");
    ASSERT_TRUE(hierarchy != nullptr && list != nullptr);
    ASSERT_EQ(hierarchy->imports.size(), 1u);
    EXPECT_EQ(hierarchy->imports[0].target, "VEH_3101_WHEELNODES");
    EXPECT_EQ(hierarchy->imports[0].site, 0x48u);
    EXPECT_LT(IndexOf(r, "VEH_3101_WHEELNODES"), IndexOf(r, "VEH_3101_HIERARCHY"));
    const float places[4][3] = {{0.8f, 0.33f, 1.4f}, {-0.8f, 0.33f, 1.4f}, {0.8f, 0.33f, -1.4f}, {-0.8f, 0.33f, -1.4f}};
    ASSERT_EQ(list->imports.size(), 4u);
    for (uint32_t n = 0; n < 4; ++n)
    {
        const std::string name = "VEH_3101_WHEELNODE" + std::to_string(n);
        EXPECT_EQ(list->imports[n].target, name);
        EXPECT_EQ(list->imports[n].site, 4 * n);
        EXPECT_LT(IndexOf(r, name), IndexOf(r, "VEH_3101_WHEELNODES"));
        const Resource* node = Named(r, name);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->main.size(), 96u);
        for (uint32_t k = 0; k < 12; ++k)
            EXPECT_EQ(Float(node->main, 0x20 + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << n << " " << k;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(Float(node->main, 0x20 + 48 + 4 * k), places[n][k]) << n << " " << k;
        EXPECT_EQ(Float(node->main, 0x20 + 60), 1.0f);
    }
}
} // namespace race_extras_data_test

namespace race_extras_data_test
{
// Driven by another, the police car sounds the cop's engine and every other car the AI racer's:
// each competitor bundle holds that recording first and its bank last, whose four engine layers
// name it; the police car's bank also names its siren sound record at 152, which the bundle holds
// between them with the siren's sounds and entry records.
TEST(RaceSoundData, EachCompetitorBankPlaysItsOwnEngine)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    struct Row
    {
        const char* path;
        const char* entry;
        const char* bank;
        bool siren;
    };
    const Row rows[] = {{"VEHICLES/VEH_2101_ENCMP.bin", "EngineTavriRacer", "2101_COMPETITORSOUND", false},
                        {"VEHICLES/VEH_2102_ENCMP.bin", "EngineTavriCop", "2102_COMPETITORSOUND", true},
                        {"VEHICLES/VEH_2103_ENCMP.bin", "EngineTavriRacer", "2103_COMPETITORSOUND", false},
                        {"VEHICLES/VEH_2104_ENCMP.bin", "EngineTavriRacer", "2104_COMPETITORSOUND", false}};
    const std::vector<std::string> siren = {"PoliceSirenWail", "PoliceSirenHorn", "PoliceSiren.Wail",
                                            "PoliceSiren.Horn", "PoliceSiren"};
    for (const Row& row : rows)
    {
        const Bundle* found = nullptr;
        for (const Bundle& b : bundles)
            if (b.path == row.path)
                found = &b;
        ASSERT_NE(found, nullptr) << row.path;
        ASSERT_EQ(found->resources.size(), row.siren ? 7u : 2u) << row.path;
        EXPECT_EQ(found->resources[0].name, row.entry) << row.path;
        for (size_t k = 0; row.siren && k < siren.size(); ++k)
        {
            EXPECT_EQ(found->resources[1 + k].name, siren[k]) << row.path;
        }
        const Resource& bank = found->resources.back();
        EXPECT_EQ(bank.name, row.bank);
        EXPECT_EQ(bank.typeId, 0x207u);
        ASSERT_EQ(bank.imports.size(), row.siren ? 5u : 4u) << row.path;
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(bank.imports[k].target, row.entry) << row.path;
            EXPECT_EQ(bank.imports[k].site, 8 * k) << row.path;
            EXPECT_TRUE(bank.imports[k].handle) << row.path;
        }
        if (row.siren)
        {
            EXPECT_EQ(bank.imports[4].target, "PoliceSiren");
            EXPECT_EQ(bank.imports[4].site, 152u);
            EXPECT_TRUE(bank.imports[4].handle);
        }
    }
    // The police car's own bank (driven by the local player) names the siren too, after the same
    // five resources; the other cars' own banks name none.
    for (const Bundle& b : bundles)
    {
        if (b.path == "VEHICLES/VEH_2102_EN.bin")
        {
            ASSERT_EQ(b.resources.size(), 6u);
            for (size_t k = 0; k < siren.size(); ++k)
                EXPECT_EQ(b.resources[k].name, siren[k]);
            ASSERT_EQ(b.resources[5].imports.size(), 1u);
            EXPECT_EQ(b.resources[5].imports[0].target, "PoliceSiren");
            EXPECT_EQ(b.resources[5].imports[0].site, 152u);
        }
        if (b.path == "VEHICLES/VEH_2103_EN.bin" || b.path == "VEHICLES/VEH_2101_EN.bin")
        {
            for (const WorldData::Import& im : b.resources.back().imports)
            {
                EXPECT_NE(im.site, 152u) << b.path;
            }
        }
    }
    // The cop's recording is the competitor sounds' own, byte for byte.
    const std::vector<Bundle> sounds = WorldData::BuildRaceSoundDataSet();
    for (const Bundle& b : bundles)
    {
        if (b.path == "VEHICLES/VEH_2102_ENCMP.bin")
        {
            EXPECT_EQ(b.resources[0].main, sounds[0].resources[1].main);
        }
    }
}
} // namespace race_extras_data_test

namespace race_extras_data_test
{
// A streamed sound as the stream voices read it: the entry's stream at 0x40 (word 0), its size at
// word 6, kind 3 (in memory only) at word 8; the header of 20 bytes naming codec 5, mono, 32000
// Hz; the first packet's 28 groups of 1170 bytes delivering 28 x 576 - 1105 frames, each group the
// block flag 0xEE, a silent granule (0xEC: MPEG-1, 32000 Hz, mono; then zeros), the block's 576
// samples from its first, and the samples, big-endian; after the start delay's silence the first
// samples are the song's; the end marker 'E' last.
TEST(MusicData, TheSongsAreStreamsOfGranuleGroups)
{
    const WorldData::Resource entry =
        WorldData::BuildStreamEntry("Test", 1, std::vector<float>(2000, 0.5f), 32000, 1.0f);
    const std::vector<uint8_t>& m = entry.main;
    EXPECT_EQ(entry.typeId, 0x81u);
    EXPECT_EQ(Word(m, 0), 0x40u);
    EXPECT_EQ(Float(m, 16), 1.0f);
    EXPECT_EQ(Word(m, 32), 3u);
    // 1105 + 2000 frames: six groups of 576, one packet.
    const uint32_t size = 20 + 8 + 6 * 1170 + 4;
    EXPECT_EQ(Word(m, 24), size);
    ASSERT_EQ(m.size(), 0x40u + size);
    const uint8_t header[28] = {0, 0, 0, 20, 0x05, 0x00, 0x7D, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                'P', 0x00, 0x1B, 0x74, 0, 0, 0x09, 0x2F};
    EXPECT_TRUE(std::equal(header, header + 28, m.begin() + 0x40));
    const uint8_t group[18] = {0xEE, 0xEC, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x40, 0, 0, 0, 0};
    for (uint32_t g = 0; g < 6; ++g)
        EXPECT_TRUE(std::equal(group, group + 18, m.begin() + 0x40 + 28 + 1170 * g)) << g;
    // Frame 1105 is group 1's sample 529: 0.5 x 32767 rounded, 0x4000.
    const uint32_t at = 0x40 + 28 + 1170 + 18 + 2 * 529;
    EXPECT_EQ(m[at - 2], 0x00);
    EXPECT_EQ(m[at], 0x40);
    EXPECT_EQ(m[at + 1], 0x00);
    EXPECT_EQ(m[m.size() - 4], 'E');
    // Forty groups: a packet of 28 and one of 12, delivering all their frames.
    const WorldData::Resource longer =
        WorldData::BuildStreamEntry("Longer", 2, std::vector<float>(40 * 576 - 1105, 0.25f), 32000, 1.0f);
    const uint32_t second = 0x40 + 20 + 8 + 28 * 1170;
    ASSERT_EQ(longer.main.size(), size_t(second) + 8 + 12 * 1170 + 4);
    const uint8_t secondHeader[8] = {'P', 0x00, 0x36, 0xE0, 0, 0, 0x1B, 0x00};
    EXPECT_TRUE(std::equal(secondHeader, secondHeader + 8, longer.main.begin() + second));
    EXPECT_EQ(longer.main[0x40 + 20 + 6], 0x3A) << "28 x 576 - 1105 = 0x3AAF";
    EXPECT_EQ(longer.main[0x40 + 20 + 7], 0xAF);
    // The songs: three such entries under their numbers.
    const WorldData::Bundle songs = WorldData::BuildSongsBundle();
    for (uint32_t s = 0; s < 3; ++s)
    {
        const WorldData::Resource& song = songs.resources[6 + s];
        EXPECT_EQ(WorldData::ResourceIdOf(song), WorldData::NumberedIdOf(367911 + s));
        EXPECT_EQ(Word(song.main, 32), 3u);
        EXPECT_EQ(song.tableSlot, 1u) << "in the sound table";
    }
}
} // namespace race_extras_data_test
