// The sample race (`--input race.input`) in a folder the world data tool wrote, with the bundles a
// race asks for beside its district and cars: the other cars' engines, the pass-by sound, the
// ambience, the weapon, helicopter, speech and song banks, the global effects, the camera and
// cutscene lists, the road map and the traffic car's graphics. None is reported "not loaded", and each is read, once the race
// runs, by the module that asked for it or through the game's own loader, as the game reads it.
#include "app/entry/game_entry.h"
#include "integration/flow_game_fixture.h"

#include "app/application/game_application.h"
#include "audio/codecs/xas_decoder.h"
#include "camera/camera_entity_module.h"
#include "core/text/crc.h"
#include "flow/machine/hsm_behaviour.h"
#include "flow/machine/hsm_test_graph.h"
#include "audio/voices/sound_voice.h"
#include "gamelogic/pursuit/helicopter_sound_record.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/roads/road_placement.h"
#include "gamelogic/roads/road_world.h"
#include "racecar/audio_environment.h"
#include "racecar/race_car_collision_sound.h"
#include "graphics/render_interface_module.h"
#include "graphics/render_interface_passes.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_entry.h"
#include "resource/road_data.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/progression_data.h"
#include "tools/world_data/race_scene_data.h"
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/road_map_data.h"
#include "tools/world_data/traffic_car_data.h"
#include "tools/world_data/weapon_data.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_road_map_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace race_bundles_test
{
// A resource the game loaded, as it stood: its id and its MAIN bytes (with the import records).
struct Seen
{
    bool found = false;
    uint64_t id = 0;
    uintptr_t base = 0;
    std::vector<uint8_t> bytes;
};

Seen Copy(const DovResource::THandle& handle)
{
    Seen s;
    const ResourceEntry* entry = handle.entry.Get();
    if (entry == nullptr || handle.GetData() == nullptr)
        return s;
    s.found = true;
    s.id = uint64_t(entry->id.low) | uint64_t(entry->id.high) << 32;
    s.base = uintptr_t(handle.GetData());
    s.bytes.assign(handle.GetData(), handle.GetData() + (entry->size[MAIN] - handle.offset));
    return s;
}

uint32_t Word(const Seen& s, uint32_t at)
{
    uint32_t w = 0;
    if (at + 4 <= s.bytes.size())
        std::memcpy(&w, s.bytes.data() + at, 4);
    return w;
}

float Float(const Seen& s, uint32_t at)
{
    const uint32_t w = Word(s, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// What the test acquires through the game's loader itself: resources no module keeps a handle of.
struct Acquired
{
    const char* what;
    uint64_t id;
    uint32_t table;
};
constexpr uint64_t kNumbered = 0x0100000000000000ull;
const Acquired kAcquired[] = {
    {"racer engine", 0, 6},
    {"cop engine", 0, 6},
    {"ambience", kNumbered | 265301, 9},
    {"helicopter bank", kNumbered | 0, 9}, // as the weapons manager asks for it
    {"weapon sounds", kNumbered | 590811, 9},
    {"speech events", 0, 6},
    {"road speech", kNumbered | 744148, 6},
};
constexpr uint32_t kAcquiredCount = sizeof kAcquired / sizeof kAcquired[0];
// The named ones, in the order above (0 where the row's id is a number).
const char* const kAcquiredNames[kAcquiredCount] = {"EngineTavriRacer", "EngineTavriCop", nullptr, nullptr,
                                                    nullptr,            "SpeechEvents",   nullptr};

uint64_t IdOf(uint32_t row)
{
    return kAcquiredNames[row] != nullptr ? NameHash64(kAcquiredNames[row]) : kAcquired[row].id;
}

struct RaceWatch
{
    uint32_t frames = 0;
    bool racing = false;
    uint32_t racingFrames = 0;
    bool taken = false;
    // By the modules that asked.
    Seen passby, competitorSounds, globalEffects, takeList, cutsceneList, songBank, roadMap;
    GlobalEffectsSettings settings;
    uint32_t importCount = 99;
    bool importTableRead = false;
    float takeDuration = -1.0f;
    // The road map's segments as the map builds its strips: each strip's vertices (x, z).
    std::vector<std::vector<std::pair<float, float>>> strips;
    std::vector<bool> stripsBuilt;
    // Through the loader.
    std::unique_ptr<ResourceAcquireList[]> lists{new ResourceAcquireList[kAcquiredCount]};
    DovResource::THandle handles[kAcquiredCount];
    bool requested = false;
    Seen acquired[kAcquiredCount];
    // The game modes' paint map through its readers: the roads', the camera's and the cars'
    // listener zones.
    bool roadsMap = false, cameraMap = false, carsMap = false, sameMap = false, restricted = true,
         special = true;
    uint32_t mapImports = 0, surfaceOnRoad = 0, surfaceOutside = 99, zoneValue = 0, zoneImport = 0;
    bool helicopterRead = false;
    uint32_t helicopterLists[4] = {9, 9, 9, 9};
    // Each voice record in the order chops, rotors, howl, wash: its range, and its sound's frames
    // and loop flag.
    float helicopterRanges[6] = {};
    uint32_t helicopterFrames[6] = {};
    bool helicopterLoops[6] = {};
    // The collision sounds the race-car module reads: each list's count, and the frames of the
    // sample its first entry's handle leads to (0 for none).
    // The music: the playlist the start-up script asked for, its songs, and the song playing.
    uint32_t playlistNumber = 0;
    uint32_t songCount = 0;
    uint32_t songSound = 0;
    // Each weapon's start sound as its loaded definition's presentations name it (local, other).
    uint32_t weaponSounds[3][2] = {};
    bool metalCarRead = false;
    uint32_t metalCarCounts[kCarSoundLists + 2] = {};
    uint32_t metalCarFrames[kCarSoundLists + 2] = {};
};

// The frames of the sample a sound entry holds: the low 29 bits of its header's second word.
uint32_t SampleFrames(const DovResource::THandle& sound)
{
    const uint8_t* entry = sound.GetData();
    if (entry == nullptr || sound.GetBytes() < 0x48)
        return 0;
    const uint8_t* head = entry + 0x40;
    return (uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7]) & 0x1FFFFFFFu;
}

void TakeMetalCar(GameApplication& app, RaceWatch& w)
{
    MetalCarSoundLists lists;
    w.metalCarRead = ReadMetalCarSoundLists(app.raceCar.metalCarSounds, lists);
    for (uint32_t i = 0; i < kCarSoundLists + 2; ++i)
    {
        const CarSoundList& list = i < kCarSoundLists ? lists.lists[i] : i == kCarSoundLists ? lists.impact.crumple
                                                                                              : lists.impact.tear;
        w.metalCarCounts[i] = list.count;
        if (list.count > 0 && list.ids.Get() != nullptr)
            w.metalCarFrames[i] = SampleFrames(SoundHandleFromWords(list.ids.Get()[0], list.ids.Get()[1]));
    }
}

void TakeRoadMap(RaceWatch& w)
{
    UIRoadMapData& map = GetUIRoadMapData();
    w.roadMap = Copy(map.roadData);
    const RoadMapData* data = map.GetRoadData();
    if (data == nullptr)
        return;
    for (int32_t i = 0; i < data->segmentCount; ++i)
    {
        UIRoadMapStrip strip;
        w.stripsBuilt.push_back(map.BuildRoadStrip(data->segments.Get()[i], strip));
        std::vector<std::pair<float, float>> vertices;
        for (uint32_t v = 0; v < strip.count; ++v)
            vertices.emplace_back(strip.positions[v][0], strip.positions[v][2]);
        w.strips.push_back(std::move(vertices));
    }
}

void Take(GameApplication& app, RaceWatch& w)
{
    w.taken = true;
    w.passby = Copy(app.vehicleWorld.passbySounds);
    w.competitorSounds = Copy(app.vehicleWorld.competitorSounds);
    const DovResource::THandle& effects = app.renderInterface.GetGlobalEffectsHandle();
    w.globalEffects = Copy(effects);
    w.settings = ReadGlobalEffectsSettings(effects);
    const uint32_t* numbers = nullptr;
    w.importCount = ReadGlobalEffectsImports(effects, &numbers);
    w.importTableRead = numbers != nullptr;
    w.takeList = Copy(app.camera.cameraList);
    w.takeDuration = app.camera.GetTakeDuration(1);
    w.cutsceneList = Copy(app.gameLogic.cutscenes.cutsceneList);
    if (app.gameLogic.uiManagers != nullptr)
    {
        const UISongManager& songs = app.gameLogic.uiManagers->songs;
        w.songBank = Copy(songs.songBank);
        w.playlistNumber = songs.PlaylistNumber();
        w.songCount = songs.SongCount();
        const Seen song = Copy(songs.currentSong);
        w.songSound = Word(song, 40);
    }
    TakeRoadMap(w);
    const WorldPaintMap* map = nullptr;
    const ResourceImportTable* imports = nullptr;
    uint32_t mapBytes = 0;
    const RoadWorld::Links& roads = RoadWorld::GetLinks();
    w.roadsMap = roads.paintMap != nullptr && roads.paintMap(map, mapBytes, imports, w.mapImports);
    RoadPlacementQueries queries;
    queries.module = &app.gameLogic;
    w.surfaceOnRoad = queries.GetSurfaceId(12.0f, -50.0f);
    w.restricted = queries.IsRestrictedSurface(12.0f, -50.0f);
    w.surfaceOutside = queries.GetSurfaceId(5000.0f, 0.0f);
    const WorldPaintMap* cameraMap = nullptr;
    const ResourceImportTable* cameraImports = nullptr;
    uint32_t cameraBytes = 0, cameraCount = 0;
    const PlayerCameraLinks& camera = app.camera.playerCamera.links;
    w.cameraMap = camera.paintMap != nullptr && camera.paintMap(&cameraMap, &cameraBytes, &cameraImports, &cameraCount);
    ListenerZoneMap zones;
    w.carsMap = app.raceCar.links.getListenerZones != nullptr && app.raceCar.links.getListenerZones(zones);
    w.sameMap = map != nullptr && cameraMap == map && zones.map == map;
    w.zoneValue = zones.ValueAt(12.0f, -50.0f);
    w.zoneImport = zones.ImportOf(uint8_t(w.zoneValue));
    w.special = zones.IsInZoneOfKind(12.0f, -50.0f, 224823);
    for (uint32_t i = 0; i < kAcquiredCount; ++i)
        w.acquired[i] = Copy(w.handles[i]);
    HelicopterSoundBankRecords records;
    w.helicopterRead = ReadHelicopterSoundBank(w.handles[3], records);
    w.helicopterLists[0] = records.bank.chopCount;
    w.helicopterLists[1] = records.bank.rotorCount;
    w.helicopterLists[2] = records.bank.howl != nullptr ? 1 : 0;
    w.helicopterLists[3] = records.bank.wash != nullptr ? 1 : 0;
    const HelicopterVoiceRecord* voices[6] = {records.bank.chopCount > 0 ? &records.chops[0] : nullptr,
                                              records.bank.chopCount > 1 ? &records.chops[1] : nullptr,
                                              records.bank.rotorCount > 0 ? &records.rotors[0] : nullptr,
                                              records.bank.rotorCount > 1 ? &records.rotors[1] : nullptr,
                                              records.bank.howl, records.bank.wash};
    for (uint32_t v = 0; v < 6; ++v)
        if (voices[v] != nullptr)
        {
            const DovResource::THandle sound = SoundHandleFromWords(voices[v]->wave[0], voices[v]->wave[1]);
            w.helicopterRanges[v] = voices[v]->range;
            w.helicopterFrames[v] = SampleFrames(sound);
            w.helicopterLoops[v] = sound.GetData() != nullptr && (sound.GetData()[0x44] & 0x20) != 0;
        }
    TakeMetalCar(app, w);
    if (const WeaponsManager* weapons = app.gameLogic.modes.weaponsManager)
    {
        const uint32_t types[3] = {3, 4, 1};
        for (uint32_t t = 0; t < 3; ++t)
        {
            const WeaponDefinition d(weapons->definitions[types[t]]);
            w.weaponSounds[t][0] = d.Presentation(true).StartSound();
            w.weaponSounds[t][1] = d.Presentation(false).StartSound();
        }
    }
}

void Watch(GameApplication& app, void* context)
{
    RaceWatch& w = *static_cast<RaceWatch*>(context);
    ++w.frames;
    const HSMBehaviour* root = app.gameLogic.flowStateMachine.GetRoot();
    const std::string tree = root != nullptr ? hsm_test::Describe(root) : "";
    if (tree.find("RACEHUD:U[WAITEND:U]") == std::string::npos || w.taken)
        return;
    // A second into the race every bundle is in; the test's own acquires go then, and are read
    // half a second later. The test world's flow has no in-game state, whose entry submits the
    // UI's prepared road map request: the test submits it as that state does.
    if (++w.racingFrames == 60 && !w.requested)
    {
        w.requested = true;
        GetUIRoadMapData().Load();
        for (uint32_t i = 0; i < kAcquiredCount; ++i)
        {
            const uint64_t id = IdOf(i);
            w.lists[i].ResetAndAddResource(uint32_t(id), uint32_t(id >> 32), kAcquired[i].table, &w.handles[i]);
            w.lists[i].Submit();
        }
    }
    if (w.racingFrames == 90)
        Take(app, w);
}

std::vector<std::string> NotLoadedLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("not loaded") != std::string::npos)
            lines.push_back(line);
    return lines;
}

class RaceBundles : public flow_game::Fixture
{
protected:
    void SetUp() override
    {
        EnterGame("dovgame-race-bundles");
        // The rest of what the tool writes, so the folder is the tool's whole.
        std::string error;
        ASSERT_TRUE(WorldData::WriteGameLogicAndProgressionData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteWeaponData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteCharacterData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteCarSelectData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceSoundData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceSceneData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteRoadMapData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteTrafficCarData(game.string(), &error)) << error;
    }

    void RunRace()
    {
        char error[320] = {};
        std::vector<char*> argv;
        for (const char* a : {"dovgame", "--frames", "1400", "--input", "race.input"})
            argv.push_back(const_cast<char*>(a));
        ASSERT_TRUE(ParseGameEntryOptions(int(argv.size()), argv.data(), options, error, sizeof error) &&
                    LoadGameEntryInput(options, error, sizeof error))
            << error;
        options.afterFrame = Watch;
        options.afterFrameContext = &watch;
        testing::internal::CaptureStderr();
        const int status = Run();
        log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, kExitSuccess) << log;
        ASSERT_TRUE(watch.taken) << "the race never ran a second and a half";
    }

    RaceWatch watch;
    std::string log;
};

// The files the race asked for and the modules read: no line names one of them.
TEST_F(RaceBundles, NoneOfTheRacesBundlesIsReportedMissing)
{
    ASSERT_NO_FATAL_FAILURE(RunRace());
    const char* const bundles[] = {"VEHICLES\\COMPETITORSOUNDS.BNDL", "SOUND\\PASSBY.BNDL",
                                   "SOUND\\AMBIENCES.BNDL",           "GAMELOGIC\\WEAPONSOUND.BNDL",
                                   "GAMELOGIC\\HELICOPTERSOUNDS.BNDL", "SPEECHEVENTS.BNDL",
                                   "ROADSPEECH.BNDL",                 "UI\\SONGS\\SONGS.BNDL",
                                   "GLOBALEFFECTS.BNDL",              "CAMERAS.BNDL",
                                   "CUTSCENES.BNDL",                  "UI\\ROADMAP.BNDL",
                                   "VEHICLES\\VEH_3101_GR.BIN"};
    for (const std::string& line : NotLoadedLines(log))
        for (const char* b : bundles)
            EXPECT_EQ(line.find(std::string("\"") + b), std::string::npos) << line;
    for (const std::string& line : NotLoadedLines(log))
        EXPECT_EQ(line.find("EN_US/"), std::string::npos) << line;

    // The vehicle world's pass-by sound: a Wave entry under {265156, numbered}, its sample word
    // fixed up to the address 0x40 into it, gain 1; the sample's head: codec 4, mono, 48000 Hz,
    // 19200 frames, one last block of 8 + 150 x 76 bytes.
    ASSERT_TRUE(watch.passby.found);
    EXPECT_EQ(watch.passby.id, 0x0100000000040BC4ull);
    EXPECT_EQ(uintptr_t(Word(watch.passby, 0)), watch.passby.base + 0x40);
    EXPECT_EQ(Float(watch.passby, 16), 1.0f);
    const uint8_t head[16] = {0x04, 0x00, 0xBB, 0x80, 0x00, 0x00, 0x4B, 0x00,
                              0x80, 0x00, 0x2C, 0x90, 0x00, 0x00, 0x4B, 0x00};
    ASSERT_GE(watch.passby.bytes.size(), 0x50u + 150u * 76u);
    EXPECT_TRUE(std::equal(head, head + 16, watch.passby.bytes.begin() + 0x40));
    // The competitor set the audio configuration names (none): nothing to hand out.
    EXPECT_FALSE(watch.competitorSounds.found);

    // The render interface's global effects: the settings record found with its tenth, eleventh
    // and fourteenth floats 1, no vehicle lights' record (their factors stay 1), an import table
    // read with four entries (the particles' sprite, chunk, capsule and frame materials).
    ASSERT_TRUE(watch.globalEffects.found);
    EXPECT_EQ(watch.globalEffects.id, 0x0100000000039240ull);
    EXPECT_TRUE(watch.settings.found);
    EXPECT_EQ(watch.settings.tenth, 1.0f);
    EXPECT_EQ(watch.settings.eleventh, 1.0f);
    EXPECT_EQ(watch.settings.fourteenth, 1.0f);
    EXPECT_FALSE(watch.settings.vehicleLightsFound);
    for (float f : watch.settings.vehicleLights)
        EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(watch.importCount, 4u);
    EXPECT_TRUE(watch.importTableRead);
    EXPECT_EQ(uintptr_t(Word(watch.globalEffects, 0)), watch.globalEffects.base);
    EXPECT_EQ(uintptr_t(Word(watch.globalEffects, 100)), watch.globalEffects.base);
    for (uint32_t word : {27u, 28u, 29u})
        EXPECT_EQ(Word(watch.globalEffects, 4 * word), 0u) << word;

    // The camera module's take list: its handles' address 16 bytes into it, no takes.
    ASSERT_TRUE(watch.takeList.found);
    EXPECT_EQ(watch.takeList.id, NameHash64("TakList"));
    EXPECT_EQ(uintptr_t(Word(watch.takeList, 8)), watch.takeList.base + 16);
    EXPECT_EQ(Word(watch.takeList, 12), 0u);
    EXPECT_EQ(watch.takeDuration, 0.0f);
    // The cutscene manager's list: 20 bytes, all 0.
    ASSERT_TRUE(watch.cutsceneList.found);
    EXPECT_EQ(watch.cutsceneList.id, NameHash64("CutsceneList"));
    ASSERT_GE(watch.cutsceneList.bytes.size(), 20u);
    for (uint32_t at = 0; at < 20; ++at)
        EXPECT_EQ(watch.cutsceneList.bytes[at], 0) << at;
    // The song manager's bank, under its raw number.
    ASSERT_TRUE(watch.songBank.found);
    EXPECT_EQ(watch.songBank.id, 367807u);
    // The start-up script's playlist, its three songs through their handles, one of them playing.
    EXPECT_EQ(watch.playlistNumber, 367901u);
    EXPECT_EQ(watch.songCount, 3u);
    EXPECT_TRUE(watch.songSound >= 367911u && watch.songSound <= 367913u) << watch.songSound;
}

// The game modes' paint map the gameplay bundle carries: the roads, the player camera and the cars'
// listener zones each find it once the race runs, the one map with its three import entries; the
// race's road is painted 2, the open-road zone 265301, a surface where placements may go and no
// special zone; outside the district nothing is painted.
TEST_F(RaceBundles, TheRoadsTheCameraAndTheCarsReadTheGameModesPaintMap)
{
    ASSERT_NO_FATAL_FAILURE(RunRace());
    EXPECT_TRUE(watch.roadsMap);
    EXPECT_TRUE(watch.cameraMap);
    EXPECT_TRUE(watch.carsMap);
    EXPECT_TRUE(watch.sameMap);
    EXPECT_EQ(watch.mapImports, 3u);
    EXPECT_EQ(watch.surfaceOnRoad, 265301u);
    EXPECT_FALSE(watch.restricted);
    EXPECT_EQ(watch.surfaceOutside, 0u);
    EXPECT_EQ(watch.zoneValue, 2u);
    EXPECT_EQ(watch.zoneImport, 265301u);
    EXPECT_FALSE(watch.special);
    for (const std::string& line : NotLoadedLines(log))
        EXPECT_EQ(line.find("GAMEPLAY"), std::string::npos) << line;
}

// The road map the UI's map data loads: four segments, each built into a strip two vertices a
// sample wide, at 2.5 times its half width either side of its road: the grid's road and the race
// loop's down its first straight at x = 12 - 15 and 12 + 15, reaching 15 m beyond its far
// straights (x = 470, z = -450 and 350); the eastbound lane's at z = -100 -+ 5, the westbound's at -94 +- 5, the
// southbound's at x = -40 +- 5.
TEST_F(RaceBundles, TheMapBuildsAStripForEveryRoad)
{
    ASSERT_NO_FATAL_FAILURE(RunRace());
    ASSERT_TRUE(watch.roadMap.found) << "the road map request's status " << GetUIRoadMapData().status;
    EXPECT_EQ(watch.roadMap.id, NameHash64("RoadMapData"));
    EXPECT_EQ(Word(watch.roadMap, 8), 4u) << "roads";
    EXPECT_EQ(Word(watch.roadMap, 16), 4u) << "segments";
    EXPECT_EQ(Word(watch.roadMap, 24), 0u) << "lists";
    ASSERT_EQ(watch.strips.size(), 4u);
    struct Row
    {
        bool alongX;
        float line;
        float low, high;
    };
    const Row rows[4] = {{false, 12.0f, -465.0f, 365.0f},
                         {true, -100.0f, -280.0f, 280.0f},
                         {true, -94.0f, -280.0f, 280.0f},
                         {false, -40.0f, -490.0f, 50.0f}};
    const float halfWidths[4] = {15.0f, 5.0f, 5.0f, 5.0f};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(watch.stripsBuilt[i]) << i;
        ASSERT_GE(watch.strips[i].size(), 4u) << i;
        EXPECT_EQ(watch.strips[i].size() % 2, 0u) << i;
        float lowest = 1e9f, highest = -1e9f, lowestAcross = 1e9f, highestAcross = -1e9f;
        uint32_t beside = 0;
        for (const auto& [x, z] : watch.strips[i])
        {
            const float across = rows[i].alongX ? z : x, along = rows[i].alongX ? x : z;
            lowest = std::min(lowest, along);
            highest = std::max(highest, along);
            lowestAcross = std::min(lowestAcross, across);
            highestAcross = std::max(highestAcross, across);
            // The loop's bends turn its strip; only its first straight runs along the line (the
            // grid's road above it has the last bend beside it).
            if (i == 0 && !(z > -320.0f && z < -60.0f && x < 40.0f))
                continue;
            EXPECT_NEAR(std::fabs(across - rows[i].line), halfWidths[i], 1e-3f) << i;
            ++beside;
        }
        // The loop's strip: a sample every 20 m or less down the 260 m of its first straight
        // watched, and out to 15 m beyond the far straights.
        const float reach = i == 0 ? 0.5f : 1e-3f;
        EXPECT_GE(beside, i == 0 ? 26u : 4u) << i;
        EXPECT_NEAR(lowest, rows[i].low, reach) << i;
        EXPECT_NEAR(highest, rows[i].high, reach) << i;
        if (i == 0)
        {
            EXPECT_NEAR(lowestAcross, -3.0f, reach);
            EXPECT_NEAR(highestAcross, 485.0f, reach);
        }
    }
}

// What no module keeps a handle of, through the game's own loader: the other cars' engines, the
// ambience, the helicopter bank (read by the helicopter's reader, every list empty), and the
// weapon and speech banks.
TEST_F(RaceBundles, TheSoundBanksAreInTheirTables)
{
    ASSERT_NO_FATAL_FAILURE(RunRace());
    for (uint32_t i = 0; i < kAcquiredCount; ++i)
        EXPECT_TRUE(watch.acquired[i].found) << kAcquired[i].what;
    // The engines: gain 0.5, then the recording's tag.
    for (uint32_t i : {0u, 1u})
    {
        EXPECT_EQ(Float(watch.acquired[i], 0), 0.5f) << kAcquired[i].what;
        ASSERT_GE(watch.acquired[i].bytes.size(), 9u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(watch.acquired[i].bytes.data()) + 4, 5), "Tvri2");
    }
    // The helicopter bank through the helicopter's own reader: two chops, two rotors, the howl
    // and the wash, each naming a looping sample of one second by its handle, at its range.
    EXPECT_TRUE(watch.helicopterRead);
    const uint32_t lists[4] = {2, 2, 1, 1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(watch.helicopterLists[i], lists[i]) << i;
    const float ranges[6] = {400.0f, 500.0f, 150.0f, 600.0f, 300.0f, 80.0f};
    for (uint32_t v = 0; v < 6; ++v)
    {
        EXPECT_EQ(watch.helicopterRanges[v], ranges[v]) << v;
        EXPECT_EQ(watch.helicopterFrames[v], 48000u) << v;
        EXPECT_TRUE(watch.helicopterLoops[v]) << v;
    }

    // The weapons: the racer's and the cop's spike strip and the helicopter name their start
    // sounds in both presentations, and the racer's strip's is a Wave entry in the sound table.
    const uint32_t weaponSounds[3] = {590811, 261211, 224811};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t p = 0; p < 2; ++p)
            EXPECT_EQ(watch.weaponSounds[t][p], weaponSounds[t]) << t << " " << p;
    EXPECT_EQ(uintptr_t(Word(watch.acquired[4], 0)), watch.acquired[4].base + 0x40);
    EXPECT_EQ(Float(watch.acquired[4], 16), 1.0f);
    // The speech events' record starts with its mark and version; the new road's bank, by its
    // event's number, holds its two lines.
    EXPECT_EQ(Word(watch.acquired[5], 0), 0x56455053u);
    EXPECT_EQ(Word(watch.acquired[5], 4), 1u);
    EXPECT_EQ(Word(watch.acquired[6], 48), 2u);

    // The collision sounds: every list of the race-car module's one sound, the hits a crash of
    // 14336 frames (112 groups of 128), the bumps and landing a bump of 9600, the debris, the
    // rough surface, the scrape and the tear a scrape of 23936.
    EXPECT_TRUE(watch.metalCarRead);
    constexpr uint32_t kCrash = 14336, kBump = 9600, kScrape = 23936;
    const uint32_t frames[kCarSoundLists + 2] = {kCrash,  kCrash,  kCrash, kCrash,  kCrash, kCrash,  kCrash,
                                                 kScrape, kScrape, kScrape, kScrape, kBump, kBump,   kBump,
                                                 kScrape, kScrape, kCrash, kScrape, kBump, kCrash, kScrape};
    for (uint32_t i = 0; i < kCarSoundLists + 2; ++i)
    {
        EXPECT_EQ(watch.metalCarCounts[i], 1u) << kMetalCarSoundFields[i];
        EXPECT_EQ(watch.metalCarFrames[i], frames[i]) << kMetalCarSoundFields[i];
    }

    // The ambience: one second of noise at 48000 Hz, its level within 0.0625, its RMS that of an
    // even spread over +-0.06 (0.0346).
    const Seen& ambience = watch.acquired[2];
    ASSERT_TRUE(ambience.found);
    EXPECT_EQ(uintptr_t(Word(ambience, 0)), ambience.base + 0x40);
    const uint8_t head[16] = {0x04, 0x00, 0xBB, 0x80, 0x00, 0x00, 0xBB, 0x80,
                              0x80, 0x00, 0x6F, 0x5C, 0x00, 0x00, 0xBB, 0x80};
    constexpr uint32_t kGroups = 48000 / ko::audio::core::kXasBlockSamples;
    ASSERT_GE(ambience.bytes.size(), 0x50u + kGroups * ko::audio::core::kXasBlockBytes);
    EXPECT_TRUE(std::equal(head, head + 16, ambience.bytes.begin() + 0x40));
    double sum = 0.0;
    float peak = 0.0f;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        float out[ko::audio::core::kXasBlockSamples];
        ko::audio::core::XasDecodeBlock(ambience.bytes.data() + 0x50 + g * ko::audio::core::kXasBlockBytes, out);
        for (float v : out)
        {
            sum += double(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
    }
    EXPECT_LE(peak, 0.0625f);
    EXPECT_NEAR(std::sqrt(sum / 48000.0), 0.0346, 0.0035);
}
} // namespace race_bundles_test
