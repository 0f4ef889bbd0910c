#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/ui_data.h"

#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

uint16_t Half(const std::vector<uint8_t>& bytes, uint32_t at)
{
    return at + 2 <= bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : uint16_t(0xFFFF);
}

float Float(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

const Bundle* FindBundle(const std::vector<Bundle>& bundles, const std::string& path)
{
    for (const Bundle& b : bundles)
        if (b.path == path)
            return &b;
    return nullptr;
}

const Resource* FindResource(const Bundle& bundle, const std::string& name)
{
    for (const Resource& r : bundle.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// A definition's field record with the name hash: {type, count, offset, element size}, or all 0xFF.
struct FieldSeen
{
    uint32_t type = ~0u, count = ~0u, offset = ~0u, size = ~0u;
};
FieldSeen Field(const Resource& definition, uint32_t hash)
{
    FieldSeen seen;
    const uint32_t count = Word(definition.main, 12);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = Word(definition.main, 8) + 20 * i;
        if (Word(definition.main, at) == hash)
            return {Word(definition.main, at + 4), Word(definition.main, at + 8), Word(definition.main, at + 12),
                    Word(definition.main, at + 16)};
    }
    return seen;
}

// The import of a resource at the site, or null.
const WorldData::Import* ImportAt(const Resource& r, uint32_t site)
{
    for (const WorldData::Import& im : r.imports)
        if (im.site == site)
            return &im;
    return nullptr;
}

// No two fields of a definition share a byte: a list takes its 12-byte header.
void ExpectNoFieldsOverlap(const Resource& definition)
{
    const auto span = [&](uint32_t n) {
        const uint32_t at = Word(definition.main, 8) + 20 * n;
        const uint32_t type = Word(definition.main, at + 4);
        const uint32_t bytes =
            (type & 0x1000u) != 0 ? 12u : Word(definition.main, at + 8) * Word(definition.main, at + 16);
        const uint32_t from = Word(definition.main, at + 12);
        return std::pair<uint32_t, uint32_t>(from, from + bytes);
    };
    const uint32_t fieldCount = Word(definition.main, 12);
    for (uint32_t i = 0; i < fieldCount; ++i)
        for (uint32_t k = i + 1; k < fieldCount; ++k)
        {
            const auto [a0, a1] = span(i);
            const auto [b0, b1] = span(k);
            EXPECT_TRUE(a1 <= b0 || b1 <= a0) << definition.name << ": fields " << i << " and " << k << " overlap";
        }
}

class GameLogicData : public testing::Test
{
protected:
    std::vector<Bundle> bundles = WorldData::BuildGameLogicDataSet();
};

TEST_F(GameLogicData, EveryBundleIsWhereTheGameAsksForIt)
{
    for (const char* path : {"GAMELOGIC/GAMEPLAY.BNDL", "GAMELOGIC/CHALLENGEINSTANCES.BNDL",
                             "GAMELOGIC/CHALLENGEDEFINITIONS.BNDL", "TRIGGERS.BNDL", "GAMELOGIC/LUA.BNDL",
                             "GAMELOGIC/ROADDATA.BNDL", "EN_US/FEEDBACKGROUPS/590114.BNDL",
                             "EN_US/FEEDBACKGROUPS/590115.BNDL", "EN_US/FEEDBACKGROUPS/299332.BNDL"})
        EXPECT_NE(FindBundle(bundles, path), nullptr) << path;
    EXPECT_EQ(bundles.size(), 9u);
}

// The game modes' paint map, resource 224676 of the paint-map type (145) in the gameplay bundle:
// 2 x 2 tiles of 1000 units from (-1000, -1000), every quarter of every tile painted 2, and import
// entries 0 to 2 all naming the open-road zone 265301, a record of the same bundle; each entry's
// handle site lies in the map, after its tiles and tree.
TEST_F(GameLogicData, TheGameModesPaintMapPaintsTheDistrictAsTheOpenRoadZone)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* map = nullptr;
    const Resource* zone = nullptr;
    for (const Resource& r : gameplay->resources)
    {
        if (r.id == WorldData::NumberedIdOf(224676))
            map = &r;
        if (r.id == WorldData::NumberedIdOf(265301))
            zone = &r;
    }
    ASSERT_NE(map, nullptr);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(map->typeId, 145u);
    const struct
    {
        uint32_t at, value;
    } header[] = {{12, 2}, {16, 2}, {20, 1}, {24, 1}, {40, 48}};
    for (const auto& h : header)
        EXPECT_EQ(Word(map->main, h.at), h.value) << h.at;
    EXPECT_FLOAT_EQ(Float(map->main, 32), 0.001f);
    for (uint32_t tile = 0; tile < 4; ++tile)
    {
        const uint32_t tree = Word(map->main, 48 + 8 * tile);
        EXPECT_EQ(Word(map->main, 48 + 8 * tile + 4), 1u) << "tile " << tile << " has data";
        for (uint32_t quarter = 0; quarter < 4; ++quarter)
        {
            ASSERT_LT(tree + quarter, map->main.size());
            EXPECT_EQ(map->main[tree + quarter], 2) << tile << " " << quarter;
        }
    }
    // Every pointer is fixed up: the tree's, the tile table's and each tile's.
    EXPECT_EQ(map->references, (std::vector<uint32_t>{8, 40, 48, 56, 64, 72}));
    ASSERT_EQ(map->imports.size(), 3u);
    std::vector<uint32_t> sites;
    for (const WorldData::Import& im : map->imports)
    {
        EXPECT_EQ(im.id, WorldData::NumberedIdOf(265301));
        EXPECT_EQ(im.target, zone->name);
        EXPECT_TRUE(im.handle);
        EXPECT_GE(im.site, 84u) << "past the tree";
        EXPECT_LE(im.site + 8, map->main.size());
        sites.push_back(im.site);
    }
    std::sort(sites.begin(), sites.end());
    EXPECT_TRUE(std::adjacent_find(sites.begin(), sites.end(), [](uint32_t a, uint32_t b) { return b - a < 8; }) ==
                sites.end())
        << "the sites do not overlap";
}

// The mode manager's two lists (256277 and 256278), each a record whose "GameModes" list holds
// references to game-mode definitions known by their game mode id (0x32D8B2B1).
TEST_F(GameLogicData, TheGameModeListsNameTheRaceAndThePursuitModes)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* listDefinition = FindResource(*gameplay, "GameModeListDef");
    const Resource* modeDefinition = FindResource(*gameplay, "GameModeDef");
    ASSERT_NE(listDefinition, nullptr);
    ASSERT_NE(modeDefinition, nullptr);
    EXPECT_EQ(listDefinition->typeId, 0x12u);
    const FieldSeen modes = Field(*listDefinition, 0x7BE7C271);
    EXPECT_EQ(modes.type, 0x1000u | 6u) << "a list of eight-byte references";
    EXPECT_EQ(modes.size, 8u);
    EXPECT_EQ(Field(*modeDefinition, 0x32D8B2B1).offset, 0u);
    EXPECT_EQ(Field(*modeDefinition, 0x0CF5D18E).size, 1u) << "the open-play flag is a byte";
    EXPECT_NE(Field(*modeDefinition, 0x1CCDDA30).type, ~0u);
    EXPECT_NE(Field(*modeDefinition, 0x8239AC66).type, ~0u);
    EXPECT_NE(Field(*modeDefinition, 0x0E479D20).type, ~0u);

    const struct
    {
        const char* list;
        uint32_t number;
        const char* mode;
        uint32_t modeId;
    } lists[] = {{"GameModeList", 256277, "GameModeRace", 256262},
                 {"GameModeListOnline", 256278, "GameModePursuit", 590984}};
    for (const auto& l : lists)
    {
        SCOPED_TRACE(l.list);
        const Resource* list = FindResource(*gameplay, l.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->typeId, 0x13u);
        EXPECT_EQ(list->id, (uint64_t(0x01000000u) << 32) | l.number);
        ASSERT_NE(ImportAt(*list, 0), nullptr);
        EXPECT_EQ(ImportAt(*list, 0)->target, "GameModeListDef");
        EXPECT_TRUE(ImportAt(*list, 0)->handle);
        // The data follows the 16-byte head; the list header there: elements, one, eight bytes.
        EXPECT_EQ(Word(list->main, 8), 16u);
        const uint32_t elements = Word(list->main, 16);
        EXPECT_EQ(Word(list->main, 20), 1u);
        EXPECT_EQ(Word(list->main, 24), 8u);
        const WorldData::Import* reference = ImportAt(*list, elements);
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->target, l.mode);
        EXPECT_FALSE(reference->handle) << "the container word is an address";
        const Resource* mode = FindResource(*gameplay, l.mode);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(Word(mode->main, 16), l.modeId);
        // Both sound lists are empty lists at the offsets their fields give: elements past the
        // data, no element, eight bytes each.
        for (const uint32_t hash : {0x1CCDDA30u, 0x8239AC66u})
        {
            const uint32_t at = 16 + Field(*modeDefinition, hash).offset;
            EXPECT_GE(Word(mode->main, at), 16u + 68u) << std::hex << hash;
            EXPECT_EQ(Word(mode->main, at + 4), 0u) << std::hex << hash;
            EXPECT_EQ(Word(mode->main, at + 8), 8u) << std::hex << hash;
        }
    }
}

// The lobby's view of each game mode: the team limits by their names, and the public-game
// (0x24D29420) and private-game (0xEE91328E) settings references to records whose time
// (0xFEE19C8A) is the car choice's seconds.
TEST_F(GameLogicData, TheGameModesGiveTheLobbyTheirTeamLimitsAndCarChoiceTimes)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* modeDefinition = FindResource(*gameplay, "GameModeDef");
    const Resource* settingsDefinition = FindResource(*gameplay, "GameSettingsDef");
    ASSERT_NE(modeDefinition, nullptr);
    ASSERT_NE(settingsDefinition, nullptr);
    const FieldSeen time = Field(*settingsDefinition, 0xFEE19C8A);
    EXPECT_EQ(time.type, 0u);
    EXPECT_EQ(time.count, 1u);
    EXPECT_EQ(time.size, 4u);
    const struct
    {
        const char* mode;
        int32_t limits[4];
    } modes[] = {{"GameModeRace", {0, 0, 2, 2}}, {"GameModePursuit", {1, 4, 1, 4}}};
    const char* const names[4] = {"MinCops", "MaxCops", "MinRacers", "MaxRacers"};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.mode);
        const Resource* mode = FindResource(*gameplay, m.mode);
        ASSERT_NE(mode, nullptr);
        for (uint32_t i = 0; i < 4; ++i)
        {
            const FieldSeen f = Field(*modeDefinition, StringCrc32(names[i]));
            EXPECT_EQ(f.type, 0u) << names[i];
            EXPECT_EQ(f.count, 1u) << names[i];
            EXPECT_EQ(f.size, 4u) << names[i];
            EXPECT_EQ(int32_t(Word(mode->main, 16 + f.offset)), m.limits[i]) << names[i];
        }
        const struct
        {
            uint32_t hash;
            const char* record;
            uint32_t seconds;
        } settings[] = {{0x24D29420, "PublicGameSettings", 5}, {0xEE91328E, "PrivateGameSettings", 60}};
        for (const auto& k : settings)
        {
            const FieldSeen f = Field(*modeDefinition, k.hash);
            EXPECT_EQ(f.type, 6u) << "an eight-byte reference";
            EXPECT_EQ(f.size, 8u);
            const WorldData::Import* reference = ImportAt(*mode, 16 + f.offset);
            ASSERT_NE(reference, nullptr) << k.record;
            EXPECT_EQ(reference->target, k.record);
            EXPECT_FALSE(reference->handle) << "the container word is an address";
            const Resource* record = FindResource(*gameplay, k.record);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->typeId, 0x13u);
            ASSERT_NE(ImportAt(*record, 0), nullptr);
            EXPECT_EQ(ImportAt(*record, 0)->target, "GameSettingsDef");
            EXPECT_EQ(Word(record->main, 16 + time.offset), k.seconds) << k.record;
        }
    }
    ExpectNoFieldsOverlap(*modeDefinition);
}

// The playlists: record 251318 of the gameplay bundle, a table whose root (its data the root
// itself) lists at byte 32 its entries' offsets; each entry a record of "PlaylistDef" with its id
// at byte 16 and its data after its 20-byte head: "MaxPlayers" (0xD6477D64), "Name", and the
// "Events" list (0xB66F339D) of challenge numbers.
TEST_F(GameLogicData, ThePlaylistListHoldsTheRacesAndThePursuits)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* list = FindResource(*gameplay, "PlaylistList");
    const Resource* listDefinition = FindResource(*gameplay, "PlaylistListDef");
    const Resource* definition = FindResource(*gameplay, "PlaylistDef");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(listDefinition, nullptr);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(list->typeId, 0x13u);
    EXPECT_EQ(list->id, (uint64_t(0x01000000u) << 32) | 251318u);
    ASSERT_NE(ImportAt(*list, 0), nullptr);
    EXPECT_EQ(ImportAt(*list, 0)->target, "PlaylistListDef");
    EXPECT_TRUE(ImportAt(*list, 0)->handle);
    EXPECT_EQ(Word(list->main, 8), 0u) << "the list's data is the list record itself";
    const FieldSeen entries = Field(*listDefinition, StringCrc32("Playlists"));
    EXPECT_EQ(entries.type, 0x1000u | 8u) << "a list of record addresses";
    EXPECT_EQ(entries.offset, 32u);
    const FieldSeen maxPlayers = Field(*definition, 0xD6477D64);
    const FieldSeen name = Field(*definition, StringCrc32("Name"));
    const FieldSeen events = Field(*definition, 0xB66F339D);
    EXPECT_EQ(maxPlayers.type, 0u);
    EXPECT_EQ(maxPlayers.size, 4u);
    EXPECT_EQ(name.type, 0u);
    EXPECT_EQ(events.type, 0x1000u) << "a list of whole numbers";
    EXPECT_EQ(events.size, 4u);
    ExpectNoFieldsOverlap(*definition);

    const uint32_t table = Word(list->main, 32);
    ASSERT_EQ(Word(list->main, 36), 2u);
    EXPECT_EQ(Word(list->main, 40), 4u);
    const struct
    {
        uint32_t id, maxPlayers, name;
        std::vector<uint32_t> events;
    } playlists[] = {{7, 8, 0x52414345, {1101}}, {8, 8, 0x50555253, {1102}}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const uint32_t entry = Word(list->main, table + 4 * i);
        ASSERT_NE(ImportAt(*list, entry), nullptr);
        EXPECT_EQ(ImportAt(*list, entry)->target, "PlaylistDef");
        EXPECT_TRUE(ImportAt(*list, entry)->handle);
        EXPECT_EQ(Word(list->main, entry + 16), playlists[i].id);
        const uint32_t data = Word(list->main, entry + 8);
        EXPECT_EQ(data, entry + 20);
        EXPECT_EQ(Word(list->main, data + maxPlayers.offset), playlists[i].maxPlayers);
        EXPECT_EQ(Word(list->main, data + name.offset), playlists[i].name);
        const uint32_t header = data + events.offset;
        ASSERT_EQ(Word(list->main, header + 4), playlists[i].events.size());
        EXPECT_EQ(Word(list->main, header + 8), 4u);
        for (uint32_t e = 0; e < playlists[i].events.size(); ++e)
            EXPECT_EQ(Word(list->main, Word(list->main, header) + 4 * e), playlists[i].events[e]) << e;
    }
}

// The instance table (411487) lists the race (1101), the pursuit (1102) and the circuit (1103); each instance has
// its own definition number, AI counts, car, route and game-mode reference.
TEST_F(GameLogicData, TheInstancesHoldTheEventsValues)
{
    const Bundle* instances = FindBundle(bundles, "GAMELOGIC/CHALLENGEINSTANCES.BNDL");
    ASSERT_NE(instances, nullptr);
    const Resource* table = FindResource(*instances, "ChallengeInstanceTable");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->id, (uint64_t(0x01000000u) << 32) | 411487u);
    EXPECT_EQ(Word(table->main, 0), 3u);
    EXPECT_EQ(Word(table->main, 4), 1101u);
    EXPECT_EQ(Word(table->main, 12), 1102u);
    EXPECT_EQ(Word(table->main, 20), 1103u);
    ASSERT_NE(ImportAt(*table, 8), nullptr);
    ASSERT_NE(ImportAt(*table, 16), nullptr);
    ASSERT_NE(ImportAt(*table, 24), nullptr);
    EXPECT_EQ(ImportAt(*table, 8)->target, "ChallengeRace");
    EXPECT_EQ(ImportAt(*table, 16)->target, "ChallengePursuit");
    EXPECT_EQ(ImportAt(*table, 24)->target, "ChallengeCircuit");

    const Resource* definition = FindResource(*instances, "ChallengeInstanceDef");
    ASSERT_NE(definition, nullptr);
    // The game-mode reference's hash is not the definition number's.
    const FieldSeen link = Field(*definition, 0x58BEB7AF);
    EXPECT_EQ(link.size, 8u);
    const FieldSeen route = Field(*definition, 0x67DEA92A);
    EXPECT_EQ(route.type, 0x1000u) << "a list of whole numbers";

    const Resource* race = FindResource(*instances, "ChallengeRace");
    const Resource* pursuit = FindResource(*instances, "ChallengePursuit");
    ASSERT_NE(race, nullptr);
    ASSERT_NE(pursuit, nullptr);
    const auto value = [](const Resource& r, uint32_t offset) { return Word(r.main, 16 + offset); };
    EXPECT_EQ(value(*race, 0), 412101u);
    EXPECT_EQ(value(*pursuit, 0), 412102u);
    EXPECT_EQ(value(*race, 4), 3u) << "three AI racers";
    EXPECT_EQ(value(*race, 8), 0u);
    EXPECT_EQ(value(*pursuit, 4), 1u) << "one AI racer and one AI cop, whichever side the player takes";
    EXPECT_EQ(value(*pursuit, 8), 1u);
    EXPECT_EQ(value(*pursuit, 16), 0u) << "no car: either side plays it";
    EXPECT_EQ(value(*race, 16), WorldData::kRaceCarVehicleId);
    EXPECT_EQ(Float(race->main, 16 + 24), 20.0f);
    EXPECT_EQ(Float(race->main, 16 + 32), 30.0f);
    EXPECT_EQ(value(*race, 100), 5000u);
    EXPECT_EQ(value(*race, 104), 2500u);
    // The route: four checkpoints, 30 to 33, on road 7001.
    const uint32_t checkpoints = value(*race, 132);
    EXPECT_EQ(value(*race, 136), 4u);
    EXPECT_EQ(value(*race, 140), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Word(race->main, checkpoints + 4 * i), 30u + i);
    EXPECT_EQ(Word(race->main, value(*race, 156)), 7001u);
    const WorldData::Import* raceMode = ImportAt(*race, 16 + link.offset);
    ASSERT_NE(raceMode, nullptr);
    EXPECT_EQ(raceMode->target, "ChallengeRaceMode");
    // The circuit: its own definition, three AI racers, the race car, the medal times 237, 250
    // and 265 s, the sprint's bounties; two laps of three checkpoints after its start, 60 to 66,
    // each on road 7001; the race's game mode.
    const Resource* circuit = FindResource(*instances, "ChallengeCircuit");
    ASSERT_NE(circuit, nullptr);
    EXPECT_EQ(value(*circuit, 0), 412103u);
    EXPECT_EQ(value(*circuit, 4), 3u);
    EXPECT_EQ(value(*circuit, 8), 0u);
    EXPECT_EQ(value(*circuit, 16), WorldData::kRaceCarVehicleId);
    const float medals[3] = {237.0f, 250.0f, 265.0f};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Float(circuit->main, 16 + 24 + 4 * i), medals[i]) << i;
    EXPECT_EQ(value(*circuit, 100), 5000u);
    EXPECT_EQ(value(*circuit, 104), 2500u);
    const uint32_t circuitCheckpoints = value(*circuit, 132);
    EXPECT_EQ(value(*circuit, 136), 7u);
    const uint32_t circuitRoads = value(*circuit, 156);
    EXPECT_EQ(value(*circuit, 160), 7u);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(Word(circuit->main, circuitCheckpoints + 4 * i), 60u + i) << i;
        EXPECT_EQ(Word(circuit->main, circuitRoads + 4 * i), 7001u) << i;
    }
    ASSERT_NE(ImportAt(*circuit, 16 + link.offset), nullptr);
    EXPECT_EQ(ImportAt(*circuit, 16 + link.offset)->target, "ChallengeRaceMode");
    const Resource* modeLink = FindResource(*instances, "ChallengeRaceMode");
    ASSERT_NE(modeLink, nullptr);
    EXPECT_EQ(Word(modeLink->main, 16), 256262u);
}

// The pursuit rules' tuning record 204583 in the gameplay bundle: each field the roles read by its
// hash, with its type, and the value the pursuit plays with.
TEST_F(GameLogicData, ThePursuitRulesRecordHoldsTheTuning)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* definition = FindResource(*gameplay, "PursuitRulesDef");
    const Resource* rules = FindResource(*gameplay, "PursuitRules");
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->id, (uint64_t(0x01000000) << 32) | 204583u);
    EXPECT_EQ(rules->typeId, 0x13u);
    ASSERT_EQ(rules->imports.size(), 1u);
    EXPECT_EQ(rules->imports[0].target, "PursuitRulesDef");
    const FieldSeen radius = Field(*definition, 0x46F2153B);
    EXPECT_EQ(radius.type, 0u);
    EXPECT_EQ(radius.size, 4u);
    EXPECT_EQ(Word(rules->main, 16 + radius.offset), 120u);
    const struct
    {
        uint32_t hash;
        float value;
    } reals[] = {{0x1B8FAEE9, 0.5f}, {0x3A5E6EB4, 60.0f}, {0xD3E70CE2, 80.0f}, {0x59D3A994, 1.0f},
                 {0x2ECB5FCB, 10.0f}, {0x964104F0, 3.0f}, {0xFD988C6F, 1.0f}, {0x838B1B46, 10.0f}};
    for (const auto& r : reals)
    {
        SCOPED_TRACE(r.hash);
        const FieldSeen f = Field(*definition, r.hash);
        EXPECT_EQ(f.type, 1u);
        EXPECT_EQ(f.count, 1u);
        EXPECT_EQ(f.size, 4u);
        EXPECT_EQ(Float(rules->main, 16 + f.offset), r.value);
    }
}

// The four nitrous tunings in the gameplay bundle (racers and cops, offline and online), all alike:
// the tuning's values where the nitrous manager reads them, and each of its thirteen parts (the
// balancing, the ramp, a rule for each way of earning) a record of its own that a field of the
// tuning's definition names; only the speed rule is on.
TEST_F(GameLogicData, TheNitrousTuningsFillTheReserveAboveTwentyMphAndBurnIt)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* definition = FindResource(*gameplay, "NitrousTuningDef");
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(FindResource(*gameplay, "NitrousTuningPartDef"), nullptr);
    // The part each byte of the tuning names: balancing, airborne, drift, speed ratio, speed,
    // bust, car contact, ramp, slipstream, shortcut, near miss, oncoming near miss, oncoming.
    const uint32_t parts[13] = {32, 36, 44, 48, 52, 56, 60, 76, 84, 88, 92, 96, 100};
    EXPECT_EQ(Word(definition->main, 12), 13u);
    for (const uint32_t number : {411153u, 591010u, 256762u, 591011u})
    {
        SCOPED_TRACE(number);
        const Resource* tuning = nullptr;
        for (const Resource& r : gameplay->resources)
            if (r.id == ((uint64_t(0x01000000) << 32) | number))
                tuning = &r;
        ASSERT_NE(tuning, nullptr);
        EXPECT_EQ(tuning->typeId, 0x13u);
        ASSERT_NE(ImportAt(*tuning, 0), nullptr);
        EXPECT_EQ(ImportAt(*tuning, 0)->target, "NitrousTuningDef");
        EXPECT_EQ(Word(tuning->main, 8), 16u);
        EXPECT_EQ(Float(tuning->main, 40), 50.0f);
        EXPECT_EQ(Float(tuning->main, 64), 10.0f);
        EXPECT_EQ(Float(tuning->main, 68), 0.0f);
        EXPECT_EQ(Float(tuning->main, 72), 0.5f);
        EXPECT_EQ(Word(tuning->main, 80), 0u);
        std::vector<uint32_t> seen;
        for (const uint32_t byte : parts)
        {
            SCOPED_TRACE(byte);
            bool named = false;
            for (uint32_t i = 0; i < Word(definition->main, 12); ++i)
            {
                const uint32_t at = 16 + 20 * i;
                named = named || (Word(definition->main, at + 4) == 8 && Word(definition->main, at + 8) == 1 &&
                                  Word(definition->main, at + 12) == byte - 16 && Word(definition->main, at + 16) == 4);
            }
            EXPECT_TRUE(named) << "no field of the definition names the part";
            const uint32_t part = Word(tuning->main, byte);
            EXPECT_EQ(part % 16, 0u);
            ASSERT_LE(part + 64, tuning->main.size());
            ASSERT_NE(ImportAt(*tuning, part), nullptr);
            EXPECT_EQ(ImportAt(*tuning, part)->target, "NitrousTuningPartDef");
            EXPECT_EQ(Word(tuning->main, part + 8), part + 16);
            EXPECT_EQ(std::find(seen.begin(), seen.end(), part), seen.end()) << "two bytes name one part";
            seen.push_back(part);
            // Every rule but the speed rule's is off (its flag at 44, 48 or 52).
            if (byte != 32 && byte != 76 && byte != 52)
            {
                for (const uint32_t flag : {44u, 48u, 52u})
                    EXPECT_EQ(tuning->main[part + flag], 0u);
            }
        }
        const uint32_t speed = Word(tuning->main, 52);
        EXPECT_EQ(Float(tuning->main, speed + 36), 20.0f);
        EXPECT_EQ(Float(tuning->main, speed + 40), 20.0f);
        EXPECT_EQ(tuning->main[speed + 44], 1u);
        const uint32_t balancing = Word(tuning->main, 32);
        const float scales[6] = {1.0f, 1.0f, 1.0f, 1.0f, 100.0f, 50.0f};
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(Float(tuning->main, balancing + 32 + 4 * i), scales[i]) << i;
        EXPECT_EQ(Float(tuning->main, Word(tuning->main, 76) + 44), 0.0f) << "no ramp";
    }
}

// Every field the game reads of an instance by name, found through the definition's records as
// the game finds it: its element count and the race's and the pursuit's values there.
TEST_F(GameLogicData, TheInstanceFieldsAreWhereTheDefinitionSays)
{
    const Bundle* instances = FindBundle(bundles, "GAMELOGIC/CHALLENGEINSTANCES.BNDL");
    ASSERT_NE(instances, nullptr);
    const Resource* definition = FindResource(*instances, "ChallengeInstanceDef");
    const Resource* race = FindResource(*instances, "ChallengeRace");
    const Resource* pursuit = FindResource(*instances, "ChallengePursuit");
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(race, nullptr);
    ASSERT_NE(pursuit, nullptr);
    const struct
    {
        const char* name;
        uint32_t count;
        uint32_t size;
        uint32_t race;
        uint32_t pursuit;
    } words[] = {
        {"DefinitionNumber", 1, 4, 412101, 412102}, {"AIRacers", 1, 4, 3, 1},  {"AICops", 1, 4, 0, 1},
        {"Car", 1, 4, 2101, 0},                     {"OnlineCar", 1, 4, 2101, 0},
        {"MedalPosition", 3, 4, 1, 1},              {"MedalBusts", 3, 4, 0, 1}, {"Name", 1, 4, 0x52414345, 0x50555253},
        {"RaceBounty", 8, 4, 5000, 0},              {"Type", 1, 4, 0, 0},
    };
    for (const auto& w : words)
    {
        SCOPED_TRACE(w.name);
        const FieldSeen f = Field(*definition, StringCrc32(w.name));
        EXPECT_EQ(f.count, w.count);
        EXPECT_EQ(f.size, w.size);
        EXPECT_EQ(Word(race->main, 16 + f.offset), w.race);
        EXPECT_EQ(Word(pursuit->main, 16 + f.offset), w.pursuit);
    }
    const FieldSeen positions = Field(*definition, StringCrc32("MedalPosition"));
    EXPECT_EQ(Word(race->main, 16 + positions.offset + 8), 3u) << "bronze for third";
    const FieldSeen times = Field(*definition, StringCrc32("Time"));
    EXPECT_EQ(times.type, 1u);
    EXPECT_EQ(times.count, 3u);
    EXPECT_EQ(Float(race->main, 16 + times.offset + 4), 25.0f);
    EXPECT_EQ(Float(race->main, 16 + Field(*definition, StringCrc32("TimeOfDay")).offset), 12.0f);
    const FieldSeen medals = Field(*definition, StringCrc32("RacerPositionMedals"));
    EXPECT_EQ(medals.size, 1u);
    EXPECT_EQ(race->main[16 + medals.offset], 1u);
    EXPECT_EQ(pursuit->main[16 + medals.offset], 0u);
    EXPECT_EQ(Field(*definition, StringCrc32("TeamChallenge")).size, 1u);
    // The pursuit has no route.
    EXPECT_EQ(Word(pursuit->main, 16 + Field(*definition, 0x67DEA92A).offset + 4), 0u);
    ExpectNoFieldsOverlap(*definition);
    // The route's checkpoints and the road of each are lists of words.
    EXPECT_EQ(Field(*definition, 0x67DEA92A).type, 0x1000u);
    EXPECT_EQ(Field(*definition, StringCrc32("Road")).type, 0x1000u);
    EXPECT_EQ(Field(*definition, StringCrc32("Road")).size, 4u);
}

// The checkpoint triggers: version 8, four collidable spheres down the road from the grid, one
// grid cell over the world that lists them all.
TEST_F(GameLogicData, TheTriggersAreTheRacesCheckpoints)
{
    const Bundle* triggers = FindBundle(bundles, "TRIGGERS.BNDL");
    ASSERT_NE(triggers, nullptr);
    const Resource* data = FindResource(*triggers, "TriggerData");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->typeId, 0x202u);
    const std::vector<uint8_t>& b = data->main;
    EXPECT_EQ(Word(b, 0), 8u);
    EXPECT_EQ(Word(b, 8), 4u) << "the road's two ends and the car-select screen's two spawn points";
    EXPECT_EQ(Word(b, 16), 11u) << "the sprint's four checkpoints and the circuit's seven";
    EXPECT_EQ(Word(b, 24), 0u) << "no points";
    EXPECT_EQ(Word(b, 32), 1u);
    EXPECT_EQ(Word(b, 36), 1u);
    EXPECT_EQ(Float(b, 40), -500.0f);
    EXPECT_EQ(Float(b, 44), -500.0f);
    EXPECT_EQ(Float(b, 48), 1000.0f);
    EXPECT_EQ(Float(b, 52), 1000.0f);
    const uint32_t spheres = Word(b, 12);
    // The sprint's down the grid's road; the circuit's: its start line 10 m ahead of the grid, then
    // round the loop one on the south straight, one on the east straight and the line 20 m past
    // the loop's start, and again for the second lap, the finish on the line.
    const struct
    {
        float x, z;
        uint32_t id;
    } spheresSeen[11] = {{12.0f, 20.0f, 30},    {12.0f, -30.0f, 31},  {12.0f, -85.0f, 32},  {12.0f, -140.0f, 33},
                         {12.0f, 10.0f, 60},    {200.0f, -450.0f, 61}, {470.0f, 50.0f, 62}, {12.0f, -70.0f, 63},
                         {200.0f, -450.0f, 64}, {470.0f, 50.0f, 65},  {12.0f, -70.0f, 66}};
    for (uint32_t i = 0; i < 11; ++i)
    {
        SCOPED_TRACE("trigger " + std::to_string(i));
        const uint32_t at = spheres + 24 * i;
        EXPECT_EQ(Float(b, at), spheresSeen[i].x);
        EXPECT_EQ(Float(b, at + 4), 0.0f);
        EXPECT_EQ(Float(b, at + 8), spheresSeen[i].z);
        EXPECT_EQ(Word(b, at + 12), spheresSeen[i].id);
        EXPECT_EQ(b[at + 16], 3u);
        EXPECT_EQ(b[at + 17], 1u) << "a sphere";
        EXPECT_EQ(b[at + 18], 0x02u) << "collidable";
        EXPECT_EQ(Float(b, at + 20), 14.0f) << "wide enough for the grid's four abreast";
    }
    // The road's ends: boxes 16 m across, 8 m high, 6 m along the road; the start's quaternion
    // the identity (third axis +z, behind the grid), the far one's half a turn round y (-z).
    const uint32_t boxes = Word(b, 4);
    EXPECT_EQ(spheres, boxes + 4 * 48) << "the spheres follow the boxes";
    const float endZ[2] = {21.0f, -115.0f};
    const float quaternion[2][4] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("road end " + std::to_string(i));
        const uint32_t at = boxes + 48 * i;
        EXPECT_EQ(Float(b, at), 12.0f);
        EXPECT_EQ(Float(b, at + 4), 0.0f);
        EXPECT_EQ(Float(b, at + 8), endZ[i]);
        EXPECT_EQ(Word(b, at + 12), 40u + i);
        EXPECT_EQ(b[at + 16], 0u);
        EXPECT_EQ(b[at + 17], 0u) << "a box";
        EXPECT_EQ(b[at + 18], 0x02u) << "collidable";
        EXPECT_EQ(b[at + 19], 0u);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Float(b, at + 20 + 4 * k), quaternion[i][k]) << k;
        EXPECT_EQ(Float(b, at + 36), 16.0f);
        EXPECT_EQ(Float(b, at + 40), 8.0f);
        EXPECT_EQ(Float(b, at + 44), 6.0f);
    }
    const uint32_t cell = Word(b, 28);
    EXPECT_EQ(cell, spheres + 11 * 24);
    EXPECT_EQ(Word(b, 20), cell);
    const uint32_t list = Word(b, cell);
    EXPECT_EQ(list, cell + 8);
    EXPECT_EQ(Half(b, cell + 4), 15u) << "one cell lists every trigger";
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(Half(b, list + 2 * i), i);
    EXPECT_EQ(b.size(), list + 30u);
}

// The road data: the timed race road (7001) named 0x524F4144 between end triggers 40 and 41, with
// one lane (7101) of 35 points down x = 12 from z = 28 every 5 m; then the plain east road (7002)
// named 0x45415354 without end triggers, with one lane (7102) of 14 points along z = -450 from
// x = 132 every 10 m; each point radius 6, lane bands -5..5; no junctions. Every address an offset
// inside the payload, the points in road order ending it.
TEST_F(GameLogicData, TheRaceRoadRunsAlongTheCheckpointsAndTheEastRoadPastTheFirstBend)
{
    const Bundle* roads = FindBundle(bundles, "GAMELOGIC/ROADDATA.BNDL");
    ASSERT_NE(roads, nullptr);
    EXPECT_FALSE(roads->compressed);
    ASSERT_EQ(roads->resources.size(), 1u);
    const Resource* data = FindResource(*roads, "RoadData");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->typeId, 0x203u);
    EXPECT_EQ(data->tableSlot, 0u);
    // Fix-up moves the roads' and the junctions' references, then each road's lane reference (at
    // 40 of the records from 20) and its lane's points reference (at 20 of the lanes from 116).
    EXPECT_EQ(data->references, (std::vector<uint32_t>{4, 8, 20 + 40, 116 + 20, 68 + 40, 148 + 20}));
    const std::vector<uint8_t>& b = data->main;
    ASSERT_GE(b.size(), 20u);
    const uint32_t road = Word(b, 4);
    EXPECT_EQ(Word(b, 0), 0u);
    EXPECT_EQ(Word(b, 12), 2u) << "two roads";
    EXPECT_EQ(Word(b, 16), 0u) << "no junctions";
    EXPECT_LE(Word(b, 8), b.size());
    ASSERT_LE(road + 96, b.size());
    const struct
    {
        uint32_t id, name, ends[2];
        uint8_t flags;
        uint32_t lane, count;
        float bounds[4];
        float x, z, stepX, stepZ;
    } expected[] = {
        {7001, 0x524F4144, {40, 41}, 1, 7101, 35, {5.0f, -143.0f, 19.0f, 29.0f}, 12.0f, 28.0f, 0.0f, -5.0f},
        {7002, 0x45415354, {0, 0}, 0, 7102, 14, {131.0f, -457.0f, 263.0f, -443.0f}, 132.0f, -450.0f, 10.0f, 0.0f},
    };
    uint32_t next = 0;
    for (uint32_t r = 0; r < 2; ++r)
    {
        const auto& e = expected[r];
        SCOPED_TRACE("road " + std::to_string(e.id));
        const uint32_t at = road + 48 * r;
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Float(b, at + 4 * k), e.bounds[k]) << k;
        EXPECT_EQ(Word(b, at + 16), 0u) << "no speech";
        EXPECT_EQ(Word(b, at + 20), 0u);
        EXPECT_EQ(Word(b, at + 24), e.id);
        EXPECT_EQ(Word(b, at + 28), e.name);
        EXPECT_EQ(Word(b, at + 32), e.ends[0]);
        EXPECT_EQ(Word(b, at + 36), e.ends[1]);
        EXPECT_EQ(Half(b, at + 44), 1u) << "one lane";
        EXPECT_EQ(b[at + 46], e.flags) << "1: timed";
        EXPECT_EQ(b[at + 47], 0u);
        const uint32_t lane = Word(b, at + 40);
        ASSERT_LE(lane + 32, b.size());
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Float(b, lane + 4 * k), e.bounds[k]) << k;
        EXPECT_EQ(Word(b, lane + 16), e.lane);
        EXPECT_EQ(Word(b, lane + 24), e.count);
        const uint32_t points = Word(b, lane + 20);
        ASSERT_EQ(points % 4, 0u);
        if (r > 0)
        {
            EXPECT_EQ(points, next) << "after the road before";
        }
        next = points + e.count * 32u;
        ASSERT_LE(next, b.size());
        for (uint32_t i = 0; i < e.count; ++i)
        {
            SCOPED_TRACE("point " + std::to_string(i));
            const uint32_t p = points + 32 * i;
            EXPECT_EQ(Float(b, p), e.x + e.stepX * float(i));
            EXPECT_EQ(Float(b, p + 4), 0.0f);
            EXPECT_EQ(Float(b, p + 8), e.z + e.stepZ * float(i));
            EXPECT_EQ(Float(b, p + 12), 6.0f);
            EXPECT_EQ(Float(b, p + 16), 0.0f);
            EXPECT_EQ(Float(b, p + 20), 0.0f);
            EXPECT_EQ(Float(b, p + 24), -1.0f);
            EXPECT_EQ(int8_t(b[p + 28]), -5);
            EXPECT_EQ(int8_t(b[p + 29]), 5);
            EXPECT_EQ(int8_t(b[p + 30]), -5);
            EXPECT_EQ(int8_t(b[p + 31]), 5);
        }
    }
    EXPECT_EQ(b.size(), next) << "the points end the payload";
}

// The definitions by number, and the scripts: a manifest naming one master script by number,
// each a byte count and the text.
TEST_F(GameLogicData, TheDefinitionsAndScriptsAreTextsByNumber)
{
    const Bundle* definitions = FindBundle(bundles, "GAMELOGIC/CHALLENGEDEFINITIONS.BNDL");
    ASSERT_NE(definitions, nullptr);
    const Resource* race = FindResource(*definitions, "RaceDefinition");
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->typeId, 0x70u);
    EXPECT_EQ(race->id, (uint64_t(0x01000000u) << 32) | 412101u);
    const std::string text(race->main.begin(), race->main.end() - 1);
    EXPECT_EQ(text, WorldData::RaceDefinitionText());
    EXPECT_EQ(race->main.back(), 0u);
    EXPECT_NE(text.find("<Primitive type=\"StartTimer\" countdown=\"1\" car=\"2101\"/>"), std::string::npos);
    EXPECT_NE(text.find("in_order=\"true\""), std::string::npos);
    // The circuit's: its start names two laps of three checkpoints and the AI racers' 55 mph; under
    // the timed part, in order, the route's checkpoints after the start, both laps', and the finish.
    const Resource* circuit = FindResource(*definitions, "CircuitDefinition");
    ASSERT_NE(circuit, nullptr);
    EXPECT_EQ(circuit->id, WorldData::NumberedIdOf(412103));
    const std::string laps(circuit->main.begin(), circuit->main.end() - 1);
    EXPECT_NE(laps.find("<Primitive type=\"StartTimer\" countdown=\"1\" car=\"2101\" laps=\"2\" lap_checkpoints=\"3\" "
                        "ai_speed=\"55\"/>"),
              std::string::npos)
        << laps;
    std::vector<std::string> timed;
    for (size_t at = laps.find("<Part timed"); (at = laps.find("<Primitive ", at)) != std::string::npos; ++at)
        timed.push_back(laps.substr(at, laps.find("/>", at) + 2 - at));
    EXPECT_EQ(timed, (std::vector<std::string>{
                          "<Primitive type=\"ReachCheckpoint\" index=\"1\"/>",
                          "<Primitive type=\"ReachCheckpoint\" index=\"2\"/>",
                          "<Primitive type=\"ReachCheckpoint\" index=\"3\"/>",
                          "<Primitive type=\"ReachCheckpoint\" index=\"4\"/>",
                          "<Primitive type=\"ReachCheckpoint\" index=\"5\"/>",
                          "<Primitive type=\"ReachCheckpoint\" index=\"6\"/>",
                          "<Primitive type=\"RaceFinish\"/>",
                      }));
    EXPECT_EQ(text.find("laps="), std::string::npos) << "the sprint names no laps";
    EXPECT_EQ(text.find("ai_speed="), std::string::npos) << "nor a speed for its AI racers";
    // The pursuit starts the racer in the race car and the cop in the police car.
    const Resource* pursuit = FindResource(*definitions, "PursuitDefinition");
    ASSERT_NE(pursuit, nullptr);
    EXPECT_EQ(pursuit->id, (uint64_t(0x01000000u) << 32) | 412102u);
    const std::string chase(pursuit->main.begin(), pursuit->main.end() - 1);
    EXPECT_NE(chase.find("<Primitive type=\"PursuitStart\" car=\"2101\" cop_car=\"2102\"/>"), std::string::npos);
    EXPECT_NE(chase.find("<Primitive type=\"BustOrEscape\" escape_time=\"45\"/>"), std::string::npos);
    // Each text whole: its type, table 0, its bytes and a zero after them, nothing imported.
    for (const Resource* r : {race, pursuit})
    {
        SCOPED_TRACE(r->name);
        EXPECT_EQ(r->typeId, 0x70u);
        EXPECT_EQ(r->tableSlot, 0u);
        EXPECT_TRUE(r->imports.empty());
        EXPECT_TRUE(r->references.empty());
    }
    EXPECT_EQ(chase, WorldData::PursuitDefinitionText());
    EXPECT_EQ(pursuit->main.back(), 0u);

    const Bundle* scripts = FindBundle(bundles, "GAMELOGIC/LUA.BNDL");
    ASSERT_NE(scripts, nullptr);
    const Resource* manifest = FindResource(*scripts, "Lua.XML");
    const Resource* primitives = FindResource(*scripts, "ChallengePrimitives");
    ASSERT_NE(manifest, nullptr);
    ASSERT_NE(primitives, nullptr);
    EXPECT_EQ(Word(manifest->main, 0) + 4u, manifest->main.size()) << "count, then text";
    const std::string listed(manifest->main.begin() + 4, manifest->main.end());
    EXPECT_NE(listed.find("<Script name=\"ChallengePrimitives\" id=\"412201\" ismasterscript=\"true\"/>"),
              std::string::npos);
    EXPECT_NE(listed.find("<Script name=\"StartUp\" id=\"1\""), std::string::npos)
        << "one bundle holds the flow's scripts too";
    EXPECT_EQ(primitives->id, (uint64_t(0x01000000u) << 32) | 412201u);
    const std::string script(primitives->main.begin() + 4, primitives->main.end());
    EXPECT_EQ(script, WorldData::ChallengeScriptText());
    EXPECT_EQ(Word(primitives->main, 0), script.size());
}
// A sequence-id list at that offset: the ids' address from an import of "BustSequenceIds", one id
// and room for one.
void ExpectOneIdList(const Resource& r, uint32_t at)
{
    SCOPED_TRACE(at);
    const WorldData::Import* ids = ImportAt(r, at);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->target, "BustSequenceIds");
    EXPECT_FALSE(ids->handle) << "an address";
    EXPECT_EQ(Word(r.main, at), 0u);
    EXPECT_EQ(Word(r.main, at + 4), 1u) << "count";
    EXPECT_EQ(Word(r.main, at + 8), 1u) << "capacity";
}

// The bust-and-wreck sequence set in the gameplay bundle (table 13), numbered 590110: the
// onlookers' lists at 32, 44, 60, 72, 84 and 96 and the victim record's address at 56; the victim
// record's eight lists at 32, 44, 56, 68, 80, 92, 104 and 116. Every list holds sequence 590111.
TEST_F(GameLogicData, TheBustSequenceSetNamesTheBustSequenceInEveryList)
{
    const Bundle* gameplay = FindBundle(bundles, "GAMELOGIC/GAMEPLAY.BNDL");
    ASSERT_NE(gameplay, nullptr);
    const Resource* set = FindResource(*gameplay, "BustWreckSequences");
    const Resource* victim = FindResource(*gameplay, "BustVictimSequences");
    const Resource* ids = FindResource(*gameplay, "BustSequenceIds");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(set->id, (uint64_t(0x01000000u) << 32) | 590110u);
    EXPECT_EQ(set->tableSlot, 0u);
    ASSERT_GE(set->main.size(), 108u);
    ASSERT_GE(victim->main.size(), 128u);
    for (uint32_t at = 0; at < 32; at += 4)
        EXPECT_EQ(Word(set->main, at), 0u) << at;
    for (const uint32_t at : {32u, 44u, 60u, 72u, 84u, 96u})
        ExpectOneIdList(*set, at);
    const WorldData::Import* record = ImportAt(*set, 56);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->target, "BustVictimSequences");
    EXPECT_FALSE(record->handle);
    EXPECT_EQ(set->imports.size(), 7u);
    for (const uint32_t at : {32u, 44u, 56u, 68u, 80u, 92u, 104u, 116u})
        ExpectOneIdList(*victim, at);
    EXPECT_EQ(victim->imports.size(), 8u);
    ASSERT_EQ(ids->main.size(), 4u);
    EXPECT_EQ(Word(ids->main, 0), 590111u);
}

// The bust sequence's feedback group 590114 in the language's folder: the group (numbered as
// itself) lists one definition's handle at 32; the sequence 590111 has two tracks' handles at 40,
// a display time of eight seconds at 52; its first track two items at 48, each a message's handle
// at 40 and its start at 48 (0 and half a second); the messages 590112 and 590113 show for half a
// second (256) with their own text (260). Its second track plays the bust's cutscene from the
// start: one item whose message 590116 (no text) points at 168 to a path record that names the
// scene "BustCutscene" at 32 from scene time 0 (40), and runs on the simulation clock (307).
TEST_F(GameLogicData, TheBustSequencePlaysTwoStepsAndTheBustsCutscene)
{
    const Bundle* group = FindBundle(bundles, "EN_US/FEEDBACKGROUPS/590114.BNDL");
    ASSERT_NE(group, nullptr);
    const auto get = [&](const char* name)
    {
        const Resource* r = FindResource(*group, name);
        EXPECT_NE(r, nullptr) << name;
        EXPECT_TRUE(r == nullptr || r->tableSlot == 0) << name;
        return r;
    };
    const auto import = [](const Resource* r, uint32_t site, const char* target, bool handle)
    {
        const WorldData::Import* im = r != nullptr ? ImportAt(*r, site) : nullptr;
        ASSERT_NE(im, nullptr) << target;
        EXPECT_EQ(im->target, target);
        EXPECT_EQ(im->handle, handle) << target;
    };
    const Resource* root = get("BustFeedbackGroup");
    const Resource* definitions = get("BustFeedbackDefinitions");
    const Resource* sequence = get("BustSequence");
    const Resource* tracks = get("BustSequenceTracks");
    const Resource* track = get("BustSequenceTrack");
    const Resource* items = get("BustSequenceItems");
    ASSERT_TRUE(root && definitions && sequence && tracks && track && items);
    EXPECT_EQ(root->id, (uint64_t(0x01000000u) << 32) | 590114u);
    import(root, 32, "BustFeedbackDefinitions", false);
    EXPECT_EQ(Word(root->main, 36), 1u);
    import(definitions, 0, "BustSequence", true);
    EXPECT_EQ(Word(sequence->main, 16), 590111u);
    import(sequence, 40, "BustSequenceTracks", false);
    EXPECT_EQ(Word(sequence->main, 44), 2u);
    EXPECT_EQ(Float(sequence->main, 52), 8.0f);
    EXPECT_EQ(Float(sequence->main, 60), 8.0f) << "skippable to its end";
    EXPECT_EQ(Float(sequence->main, 80), 20.0f) << "once the world 20 m round the bust is in";
    EXPECT_EQ(Word(sequence->main, 72), 0u) << "no jump points";
    import(tracks, 0, "BustSequenceTrack", true);
    EXPECT_EQ(Word(track->main, 32), 0u) << "no condition";
    import(track, 48, "BustSequenceItems", false);
    EXPECT_EQ(Word(track->main, 52), 2u);
    EXPECT_EQ(Word(track->main, 64 - 4), 0u) << "no overrides";
    const struct
    {
        const char* item;
        const char* message;
        uint32_t id;
        float start;
    } steps[] = {{"BustSequenceStep0", "BustStepMessage0", 590112, 0.0f},
                 {"BustSequenceStep1", "BustStepMessage1", 590113, 0.5f}};
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(steps[k].item);
        import(items, 4 * k, steps[k].item, false);
        const Resource* item = get(steps[k].item);
        const Resource* message = get(steps[k].message);
        ASSERT_TRUE(item && message);
        import(item, 40, steps[k].message, true);
        EXPECT_EQ(Word(item->main, 32), 0u) << "no condition";
        EXPECT_EQ(Float(item->main, 48), steps[k].start);
        ASSERT_EQ(message->main.size(), 320u);
        EXPECT_EQ(Word(message->main, 16), steps[k].id);
        EXPECT_EQ(Float(message->main, 256), 0.5f);
        EXPECT_EQ(Word(message->main, 260), steps[k].id);
    }

    import(tracks, 8, "BustCutsceneTrack", true);
    const Resource* cutsceneTrack = get("BustCutsceneTrack");
    const Resource* cutsceneItems = get("BustCutsceneItems");
    const Resource* step = get("BustCutsceneStep");
    const Resource* message = get("BustCutsceneMessage");
    const Resource* path = get("BustCutscenePathRecord");
    ASSERT_TRUE(cutsceneTrack && cutsceneItems && step && message && path);
    EXPECT_EQ(Word(cutsceneTrack->main, 32), 0u) << "no condition";
    import(cutsceneTrack, 48, "BustCutsceneItems", false);
    EXPECT_EQ(Word(cutsceneTrack->main, 52), 1u);
    import(cutsceneItems, 0, "BustCutsceneStep", false);
    import(step, 40, "BustCutsceneMessage", true);
    EXPECT_EQ(Float(step->main, 48), 0.0f);
    const std::string position = "Cutscene.Camera[1].Transform", target = "Bust.TransformSpeederMovement";
    ASSERT_EQ(message->main.size(), 320u + position.size() + 1 + target.size() + 1);
    EXPECT_EQ(Word(message->main, 16), 590116u);
    EXPECT_EQ(Float(message->main, 256), 8.0f);
    EXPECT_EQ(Word(message->main, 260), 0u);
    EXPECT_EQ(message->main[307], 1u);
    import(message, 168, "BustCutscenePathRecord", false);
    import(path, 32, "BustCutscene", true);
    EXPECT_EQ(Float(path->main, 40), 0.0f);
    // Its camera shot: the camera data's handle at 32, the position and target paths as the
    // first two take names (40 and 48, each the offset from the entry to its text), read every
    // frame (flags 294 and 295 clear).
    import(message, 32, "BustCutsceneCameraData", true);
    const auto text = [&](uint32_t entry)
    { return std::string(reinterpret_cast<const char*>(message->main.data() + entry + Word(message->main, entry))); };
    EXPECT_EQ(Word(message->main, 40), 320u - 40u);
    EXPECT_EQ(text(40), position);
    EXPECT_EQ(text(48), target);
    EXPECT_EQ(Word(message->main, 56), 0u) << "no third take";
    EXPECT_EQ(message->main[294], 0u);
    EXPECT_EQ(message->main[295], 0u);
    // The camera data: no default paths, the aim block at 64 (its address at 36), no eye offset,
    // no zoom block; the aim at the screen's middle from the first frame.
    const Resource* camera = get("BustCutsceneCameraData");
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->main.size(), 80u);
    EXPECT_EQ(camera->references, std::vector<uint32_t>{36});
    EXPECT_EQ(Word(camera->main, 32), 0u);
    EXPECT_EQ(Word(camera->main, 36), 64u);
    EXPECT_EQ(Word(camera->main, 40), 0u);
    for (uint32_t at : {44u, 48u, 52u, 56u, 64u, 68u})
        EXPECT_EQ(Word(camera->main, at), 0u) << at;
    EXPECT_EQ(camera->main[72], 1u) << "aimed from the first frame";
}

// The bust's cutscene, in the same bundle: a cutscene data record (type 0x211) of eight seconds
// (52) with one actor (60), placed in the world (84 = 1); its arrays (offsets at 68, 72 and 76,
// behind the 96-byte head) hold the actor's path handle (an import of the camera's path), kind 1
// (a camera) and no model. The path (type 177): three points from byte 64 (52), each its position
// with the span's length in the fourth float, then its tangent; the length (40) their sum, the
// duration eight seconds (44), no tracks.
TEST_F(GameLogicData, TheBustsCutsceneFliesACameraRoundTheBustedCar)
{
    const Bundle* group = FindBundle(bundles, "EN_US/FEEDBACKGROUPS/590114.BNDL");
    ASSERT_NE(group, nullptr);
    const Resource* scene = FindResource(*group, "BustCutscene");
    const Resource* path = FindResource(*group, "BustCutsceneCameraPath");
    ASSERT_TRUE(scene && path);
    EXPECT_EQ(scene->typeId, 0x211u);
    ASSERT_EQ(scene->main.size(), 120u);
    EXPECT_EQ(Float(scene->main, 44), 0.0f);
    EXPECT_EQ(Float(scene->main, 48), 0.0f);
    EXPECT_EQ(Float(scene->main, 52), 8.0f);
    EXPECT_EQ(Word(scene->main, 60), 1u);
    EXPECT_EQ(Word(scene->main, 64), 0u) << "no authored camera";
    EXPECT_EQ(Word(scene->main, 68), 96u);
    EXPECT_EQ(Word(scene->main, 72), 104u);
    EXPECT_EQ(Word(scene->main, 76), 112u);
    EXPECT_EQ(Word(scene->main, 80), 0u);
    EXPECT_EQ(Word(scene->main, 84), 1u);
    EXPECT_EQ(scene->main[88], 0u) << "not paused";
    EXPECT_EQ(scene->main[90], 0u) << "no loop";
    const WorldData::Import* actorPath = ImportAt(*scene, 96);
    ASSERT_NE(actorPath, nullptr);
    EXPECT_EQ(actorPath->target, "BustCutsceneCameraPath");
    EXPECT_TRUE(actorPath->handle);
    EXPECT_EQ(Word(scene->main, 104), 1u);
    EXPECT_EQ(Word(scene->main, 112), 0u);
    EXPECT_EQ(Word(scene->main, 116), 0u);

    EXPECT_EQ(path->typeId, 177u);
    ASSERT_EQ(path->main.size(), 160u);
    EXPECT_EQ(Word(path->main, 32), 4u);
    EXPECT_EQ(path->main[48], 3u);
    EXPECT_EQ(path->main[50], 0u) << "no tracks";
    EXPECT_EQ(Word(path->main, 52), 64u);
    EXPECT_EQ(Float(path->main, 44), 8.0f);
    // The points and tangents, whole: spans of sqrt(18^2 + 1 + 14^2) and sqrt(14^2 + 2^2 + 16^2).
    const float spans[2] = {std::sqrt(521.0f), std::sqrt(456.0f)};
    const float rows[3][8] = {{-8.0f, 4.0f, -14.0f, spans[0], 18.0f, 1.0f, 14.0f, 0.0f},
                              {10.0f, 5.0f, 0.0f, spans[1], 2.0f, 1.5f, 15.0f, 0.0f},
                              {-4.0f, 7.0f, 16.0f, 0.0f, -14.0f, 2.0f, 16.0f, 0.0f}};
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t k = 0; k < 8; ++k)
            EXPECT_NEAR(Float(path->main, 64 + 32 * i + 4 * k), rows[i][k], 1e-5f) << i << " " << k;
    EXPECT_NEAR(Float(path->main, 40), spans[0] + spans[1], 1e-4f);
}

// The online race's notices, feedback group 590115 in the language's folder: the group (numbered
// as itself) lists one definition's handle at 32, the player-left message 436795, shown for three
// seconds (256) with text 700052 (260), "{PlayerName} LEFT THE RACE" in the language's texts.
TEST_F(GameLogicData, TheOnlineRacesNoticesHoldThePlayerLeftMessage)
{
    const Bundle* group = FindBundle(bundles, "EN_US/FEEDBACKGROUPS/590115.BNDL");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->resources.size(), 3u);
    const Resource* root = FindResource(*group, "NotificationsFeedbackGroup");
    const Resource* definitions = FindResource(*group, "NotificationsFeedbackDefinitions");
    const Resource* message = FindResource(*group, "PlayerLeftMessage");
    ASSERT_TRUE(root && definitions && message);
    EXPECT_EQ(root->id, (uint64_t(0x01000000u) << 32) | 590115u);
    const WorldData::Import* list = ImportAt(*root, 32);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->target, "NotificationsFeedbackDefinitions");
    EXPECT_FALSE(list->handle);
    EXPECT_EQ(Word(root->main, 36), 1u);
    const WorldData::Import* entry = ImportAt(*definitions, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->target, "PlayerLeftMessage");
    EXPECT_TRUE(entry->handle);
    ASSERT_EQ(message->main.size(), 320u);
    EXPECT_EQ(Word(message->main, 16), 436795u);
    EXPECT_EQ(Float(message->main, 256), 3.0f);
    EXPECT_EQ(Word(message->main, 260), 700052u);
    bool text = false;
    for (const WorldData::LanguageText& t : WorldData::LanguageTexts())
        text = text || (t.id == 700052u && t.text == u"{PlayerName} LEFT THE RACE");
    EXPECT_TRUE(text);
}

// The friends' notices, group 299332: its three messages' handles listed at 32 (count 3 at 36),
// each message its id at 16, its time at 256 and its text at 260: a friend request (299125), a
// game invite (299291) and a friend added (299292), in that order, each text in the language's
// texts; the start-up script loads the group.
TEST_F(GameLogicData, TheFriendsNoticesHoldTheRequestTheInviteAndTheFriendAdded)
{
    const Bundle* group = FindBundle(bundles, "EN_US/FEEDBACKGROUPS/299332.BNDL");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->resources.size(), 5u);
    const Resource* root = FindResource(*group, "FriendsFeedbackGroup");
    const Resource* definitions = FindResource(*group, "FriendsFeedbackDefinitions");
    ASSERT_TRUE(root && definitions);
    EXPECT_EQ(root->id, (uint64_t(0x01000000u) << 32) | 299332u);
    const WorldData::Import* list = ImportAt(*root, 32);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->target, "FriendsFeedbackDefinitions");
    EXPECT_FALSE(list->handle);
    EXPECT_EQ(Word(root->main, 36), 3u);
    const struct
    {
        const char* name;
        uint32_t id;
        uint32_t text;
        const char16_t* words;
    } rows[] = {{"FriendRequestMessage", 299125, 1200084, u"{PlayerName} WANTS TO BE YOUR FRIEND"},
                {"GameInviteMessage", 299291, 1200085, u"{PlayerName} INVITES YOU TO A RACE"},
                {"FriendAddedMessage", 299292, 1200086, u"A NEW FRIEND WAS ADDED"}};
    ASSERT_EQ(definitions->main.size(), 24u);
    for (uint32_t k = 0; k < 3; ++k)
    {
        const WorldData::Import* entry = ImportAt(*definitions, 8 * k);
        ASSERT_NE(entry, nullptr) << k;
        EXPECT_EQ(entry->target, rows[k].name);
        EXPECT_TRUE(entry->handle);
        const Resource* message = FindResource(*group, rows[k].name);
        ASSERT_NE(message, nullptr) << rows[k].name;
        ASSERT_EQ(message->main.size(), 320u);
        EXPECT_EQ(Word(message->main, 16), rows[k].id);
        EXPECT_EQ(Float(message->main, 256), 4.0f);
        EXPECT_EQ(Word(message->main, 260), rows[k].text);
        bool text = false;
        for (const WorldData::LanguageText& t : WorldData::LanguageTexts())
            text = text || (t.id == rows[k].text && t.text == rows[k].words);
        EXPECT_TRUE(text) << rows[k].name;
    }
    bool loaded = false;
    for (const WorldData::FlowScript& s : WorldData::FlowScripts())
        loaded = loaded || (s.name == "StartUp" && s.text.find("LoadFeedbackGroup(299332)") != std::string::npos);
    EXPECT_TRUE(loaded);
}

// A racer's finish is a success, and the local racer's awards its medal, before the part ends.
TEST_F(GameLogicData, TheLocalRacersFinishAwardsItsMedal)
{
    const std::string script = WorldData::ChallengeScriptText();
    const size_t start = script.find("function Primitive.RaceFinish(p)");
    ASSERT_NE(start, std::string::npos);
    const std::string body = script.substr(start, script.find("\nend\n", start) - start);
    const size_t success = body.find("SetChallengeSuccessful(c, true)");
    const size_t award = body.find("if c == GetLocalPlayerCompetitorIndex() then\n    UpdateMedalAwarded()\n  end");
    ASSERT_NE(success, std::string::npos) << body;
    ASSERT_NE(award, std::string::npos) << body;
    EXPECT_LT(success, award);
    EXPECT_LT(award, body.rfind("return 1, -1"));
    // Past the line an AI racer lets its target go and drives on; heading for the line still, it
    // would turn back into the cars behind it.
    const size_t letGo = body.find("InvalidateRaceTarget(c)\n  AIDrive(c, \"PostRace\")");
    ASSERT_NE(letGo, std::string::npos) << body;
    EXPECT_LT(letGo, body.find("if OutOfTime(c)")) << "also for a racer out of time";
}

// The pursuit's start asks for the feedback group once and then for the set by its number until
// the set has come in, and goes on only once the group has loaded too.
TEST_F(GameLogicData, ThePursuitStartLoadsTheBustSequences)
{
    const std::string script = WorldData::ChallengeScriptText();
    const size_t start = script.find("function Primitive.PursuitStart(p)");
    const size_t end = script.find("function Primitive.BustOrEscape(p)");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = script.substr(start, end - start);
    const size_t group = body.find("LoadFeedbackGroup(590114)");
    const size_t set = body.find("if not SetBustWreckSequences(590110) then\n      return 0, 0");
    const size_t loaded = body.find("if not IsFeedbackGroupLoaded(590114) then\n    return 0, 0");
    ASSERT_NE(group, std::string::npos);
    ASSERT_NE(set, std::string::npos);
    ASSERT_NE(loaded, std::string::npos);
    EXPECT_LT(group, set);
    EXPECT_LT(set, loaded);
    EXPECT_LT(loaded, body.rfind("return 1, -1"));
}
} // namespace
