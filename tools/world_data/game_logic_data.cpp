#include "tools/world_data/game_logic_data.h"

#include "tools/world_data/audio_data.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/pursuit_event_data.h"
#include "tools/world_data/ui_data.h"
#include "tools/world_data/ui_screen_layouts.h"
#include "tools/world_data/world_environment_data.h"

#include <array>
#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"

namespace WorldData
{
namespace game_logic_data
{
// Resource types: data definitions and their records, text files, and plain data whose only
// pointers are the imports the loader writes.
constexpr uint32_t kTextType = 0x70;
constexpr uint32_t kPlainType = 0x80;
// Field type codes; the 8-byte value is one nothing moves (a reference whose container the
// loader writes as an address import).
using FieldType::kFlag;
using FieldType::kFloat;
using FieldType::kInt;
using FieldType::kList;
constexpr uint32_t kEightBytes = FieldType::kResourceHandle;
// The numbers the mode manager and the challenge manager acquire.
constexpr uint32_t kGameModeList = 256277;
constexpr uint32_t kSecondGameModeList = 256278;
constexpr uint32_t kInstanceTable = 411487;

using Field = DefinitionField;
using Record = FieldRecord;

// --- Game modes ---

// A game-mode list: "GameModes", references to definitions.
constexpr uint32_t kGameModesField = 0x7BE7C271;
// A game-mode definition: its game mode id, the open-play flag, the two sound lists (empty here)
// and the position-bounty settings id.
constexpr uint32_t kModeIdField = 0x32D8B2B1;
constexpr uint32_t kOpenPlayField = 0x0CF5D18E;
constexpr uint32_t kCopSoundsField = 0x1CCDDA30;
constexpr uint32_t kRacerSoundsField = 0x8239AC66;
constexpr uint32_t kPositionBountyField = 0x0E479D20;

Resource GameModeListDefinition()
{
    return DefinitionResource("GameModeListDef", {{kGameModesField, kList | kEightBytes, 1, 0, 8}});
}

// The lobby: the team limits (whole numbers read by name), and the references to the public-game
// and the private-game settings records, whose time field is the car choice's seconds.
constexpr uint32_t kTeamLimitsAt = 36;
constexpr const char* kTeamLimitNames[4] = {"MinCops", "MaxCops", "MinRacers", "MaxRacers"};
constexpr uint32_t kPublicSettingsField = 0x24D29420;
constexpr uint32_t kPrivateSettingsField = 0xEE91328E;
constexpr uint32_t kSettingsTimeField = 0xFEE19C8A;
constexpr uint32_t kPublicSettingsAt = 52;
constexpr uint32_t kPrivateSettingsAt = 60;
constexpr uint32_t kGameModeBytes = 68;

Resource GameModeDefinition()
{
    std::vector<Field> fields = {{kModeIdField, kInt, 1, 0, 4},
                                 {kOpenPlayField, kFlag, 1, 4, 1},
                                 {kCopSoundsField, kList | kEightBytes, 1, 8, 8},
                                 {kRacerSoundsField, kList | kEightBytes, 1, 20, 8},
                                 {kPositionBountyField, kInt, 1, 32, 4}};
    for (uint32_t i = 0; i < 4; ++i)
        fields.push_back({StringCrc32(kTeamLimitNames[i]), kInt, 1, kTeamLimitsAt + 4 * i, 4});
    fields.push_back({kPublicSettingsField, kEightBytes, 1, kPublicSettingsAt, 8});
    fields.push_back({kPrivateSettingsField, kEightBytes, 1, kPrivateSettingsAt, 8});
    return DefinitionResource("GameModeDef", fields);
}

Resource GameSettingsDefinition()
{
    return DefinitionResource("GameSettingsDef", {{kSettingsTimeField, kInt, 1, 0, 4}});
}

Resource GameSettings(const std::string& name, uint32_t seconds)
{
    Record r(name, "GameSettingsDef", 4);
    r.Word(0, seconds);
    return r.Get();
}

Resource GameMode(const std::string& name, uint32_t modeId, const int32_t (&teamLimits)[4])
{
    Record r(name, "GameModeDef", kGameModeBytes);
    r.Word(0, modeId);
    r.Byte(4, 0);
    r.ReferenceList(8, {});
    r.ReferenceList(20, {});
    r.Word(32, 0);
    for (uint32_t i = 0; i < 4; ++i)
        r.Word(kTeamLimitsAt + 4 * i, uint32_t(teamLimits[i]));
    r.Reference(kPublicSettingsAt, "PublicGameSettings");
    r.Reference(kPrivateSettingsAt, "PrivateGameSettings");
    return r.Get();
}

Resource GameModeList(const std::string& name, uint32_t number, const std::vector<std::string>& modes)
{
    Record r(name, "GameModeListDef", 12, NumberedIdOf(number));
    r.ReferenceList(0, modes);
    return r.Get();
}

// --- Playlists ---

// The playlist list: a table whose root lists its entries at byte 32 (the list instance's words 8
// and 9). An entry is a record of its own, its id at byte 16 of its 20-byte head, then its data:
// the player count, the name's text id and the list of event ids.
constexpr uint32_t kMaxPlayersField = 0xD6477D64;
constexpr uint32_t kEventsField = 0xB66F339D;
constexpr uint32_t kPlaylistHead = 20;
constexpr uint32_t kPlaylistId = 16;
constexpr uint32_t kPlaylistDataBytes = 8 + DataTable::kListHeaderBytes;

struct PlaylistValues
{
    uint32_t id;
    uint32_t name;
    std::vector<uint32_t> events;
};

std::vector<Resource> PlaylistDefinitions()
{
    return {DefinitionResource("PlaylistListDef",
                               {{StringCrc32("Playlists"), kList | FieldType::kRecordAddress, 1, DataTable::kRootList, 4}}),
            DefinitionResource("PlaylistDef", {{kMaxPlayersField, kInt, 1, 0, 4},
                                               {StringCrc32("Name"), kInt, 1, 4, 4},
                                               {kEventsField, kList | kInt, 1, 8, 4}})};
}

Resource PlaylistList(const std::vector<PlaylistValues>& playlists)
{
    DataTable t("PlaylistList", kPlaylistList, "PlaylistListDef");
    std::vector<uint32_t> entries;
    for (const PlaylistValues& p : playlists)
    {
        const uint32_t at = t.Record("PlaylistDef", kPlaylistHead, kPlaylistDataBytes);
        t.Word(at + kPlaylistId, p.id);
        t.Word(at + kPlaylistHead + 0, kPlaylistMaxPlayers);
        t.Word(at + kPlaylistHead + 4, p.name);
        t.List(at + kPlaylistHead + 8, p.events);
        entries.push_back(at);
    }
    return t.Finish(entries);
}

// --- Pursuit rules ---

// The pursuit rules' tuning, by the field names the roles read them by.
constexpr uint32_t kPursuitRadiusField = 0x46F2153B;
constexpr uint32_t kSpottingTimeField = 0x1B8FAEE9;
constexpr uint32_t kSpottingRangeField = 0x3A5E6EB4;
constexpr uint32_t kReacquireRangeField = 0xD3E70CE2;
constexpr uint32_t kReacquireTimeField = 0x59D3A994;
constexpr uint32_t kEscapeTimeField = 0x2ECB5FCB;
constexpr uint32_t kBustSpeedField = 0x964104F0;
constexpr uint32_t kContactCountdownField = 0xFD988C6F;
constexpr uint32_t kBustRadiusField = 0x838B1B46;

Resource PursuitRulesDefinition()
{
    return DefinitionResource("PursuitRulesDef", {{kPursuitRadiusField, kInt, 1, 0, 4},
                                          {kSpottingTimeField, kFloat, 1, 4, 4},
                                          {kSpottingRangeField, kFloat, 1, 8, 4},
                                          {kReacquireRangeField, kFloat, 1, 12, 4},
                                          {kReacquireTimeField, kFloat, 1, 16, 4},
                                          {kEscapeTimeField, kFloat, 1, 20, 4},
                                          {kBustSpeedField, kFloat, 1, 24, 4},
                                          {kContactCountdownField, kFloat, 1, 28, 4},
                                          {kBustRadiusField, kFloat, 1, 32, 4}});
}

Resource PursuitRules()
{
    Record r("PursuitRules", "PursuitRulesDef", 36, NumberedIdOf(kPursuitRulesRecord));
    r.Word(0, uint32_t(kPursuitRadius));
    r.Float(4, kPursuitSpottingSeconds);
    r.Float(8, kPursuitSpottingRange);
    r.Float(12, kPursuitReacquireRange);
    r.Float(16, kPursuitReacquireSeconds);
    r.Float(20, kPursuitCooldownSeconds);
    r.Float(24, kPursuitBustSpeed);
    r.Float(28, kPursuitContactSeconds);
    r.Float(32, kPursuitBustRadius);
    return r.Get();
}

// --- Nitrous ---

// A nitrous tuning: the record's head (its definition and the address of its data), its fields at
// bytes 32 to 103 of the record, then its sub-records, 64 bytes each from byte 112: the
// balancing, the ramp and a rule for each way of earning. Each sub-record is a record of its own
// (a head of its definition and its data's address, then its fields from byte 32); the record
// names them in fields of its definition, which the load turns from offsets in the record into
// their addresses.
constexpr uint32_t kNitrousSubRecordsAt = 112;
constexpr uint32_t kNitrousSubRecordBytes = 64;
// The rule sub-record of each way of earning, by the kinds' order (speed, speed ratio, shortcut,
// oncoming, slipstream, drift, airborne, near miss, oncoming near miss, car contact, bust).
constexpr uint32_t kNitrousRuleBytes[11] = {52, 48, 88, 100, 84, 44, 36, 92, 96, 60, 56};
constexpr uint32_t kNitrousBalancingByte = 32;
constexpr uint32_t kNitrousRampByte = 76;
// The field type of a record's address.
constexpr uint32_t kInstanceField = 8;

std::vector<Resource> NitrousTuningDefinitions()
{
    std::vector<DefinitionField> fields = {
        {StringCrc32("Balancing"), kInstanceField, 1, kNitrousBalancingByte - kDataRecordHead, 4},
        {StringCrc32("Ramp"), kInstanceField, 1, kNitrousRampByte - kDataRecordHead, 4}};
    for (uint32_t kind = 0; kind < 11; ++kind)
        fields.push_back({StringCrc32(("Rule" + std::to_string(kind)).c_str()), kInstanceField, 1,
                          kNitrousRuleBytes[kind] - kDataRecordHead, 4});
    return {DefinitionResource("NitrousTuningPartDef", {}), DefinitionResource("NitrousTuningDef", fields)};
}

Resource NitrousTuning(uint32_t number)
{
    Resource r{"NitrousTuning" + std::to_string(number), kDataRecordType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(number);
    r.main.assign(kNitrousSubRecordsAt + 13 * kNitrousSubRecordBytes, 0);
    Put32(r.main, 8, kDataRecordHead);
    r.references = {8};
    r.imports.push_back({"NitrousTuningDef", 0, true});
    uint32_t next = kNitrousSubRecordsAt;
    const auto sub = [&](uint32_t at)
    {
        const uint32_t record = next;
        next += kNitrousSubRecordBytes;
        Put32(r.main, at, record);
        Put32(r.main, record + 8, record + kDataRecordHead);
        r.imports.push_back({"NitrousTuningPartDef", record, true});
        return record;
    };
    const uint32_t balancing = sub(kNitrousBalancingByte);
    // No catch-up: the scales are 1 near and far.
    for (const uint32_t at : {32u, 36u, 40u, 44u})
        PutF32(r.main, balancing + at, 1.0f);
    PutF32(r.main, balancing + 48, 100.0f);
    PutF32(r.main, balancing + 52, 50.0f);
    sub(kNitrousRampByte); // the ramp: none
    PutF32(r.main, 40, kNitrousDrainRate);
    PutF32(r.main, 64, kNitrousMinimumReserve);
    PutF32(r.main, 68, kNitrousMinimumSpeedMph);
    PutF32(r.main, 72, kNitrousMinimumBoostSeconds);
    for (uint32_t kind = 0; kind < 11; ++kind)
    {
        const uint32_t rule = sub(kNitrousRuleBytes[kind]);
        if (kind == 0)
        {
            PutF32(r.main, rule + 36, kNitrousEarnSpeedMph);
            PutF32(r.main, rule + 40, kNitrousEarnRate);
            r.main[rule + 44] = 1;
        }
    }
    return r;
}

// --- Challenge instances ---

// The instance record's fields, by the names the game reads them by.
constexpr uint32_t kCheckpointsField = 0x67DEA92A;
constexpr uint32_t kWeatherField = 0x0194DACF;
// The challenge's game-mode reference.
constexpr uint32_t kLinkField = 0x58BEB7AF;

Resource InstanceDefinition()
{
    return DefinitionResource("ChallengeInstanceDef", {
                                                  {StringCrc32("DefinitionNumber"), kInt, 1, 0, 4},
                                                  {StringCrc32("AIRacers"), kInt, 1, 4, 4},
                                                  {StringCrc32("AICops"), kInt, 1, 8, 4},
                                                  {StringCrc32("TeamChallenge"), kFlag, 1, 12, 1},
                                                  {StringCrc32("RacerPositionMedals"), kFlag, 1, 13, 1},
                                                  {StringCrc32("CopPositionMedals"), kFlag, 1, 14, 1},
                                                  {StringCrc32("Car"), kInt, 1, 16, 4},
                                                  {StringCrc32("OnlineCar"), kInt, 1, 20, 4},
                                                  {StringCrc32("Time"), kFloat, 3, 24, 4},
                                                  {StringCrc32("MedalPosition"), kInt, 3, 36, 4},
                                                  {StringCrc32("MedalBusts"), kInt, 3, 48, 4},
                                                  {StringCrc32("MedalMaxDamage"), kInt, 3, 60, 4},
                                                  {StringCrc32("MedalBounty"), kInt, 3, 72, 4},
                                                  {StringCrc32("Name"), kInt, 1, 84, 4},
                                                  {StringCrc32("Description"), kInt, 1, 88, 4},
                                                  {StringCrc32("ResultsTitle"), kInt, 1, 92, 4},
                                                  {StringCrc32("TimeOfDay"), kFloat, 1, 96, 4},
                                                  {StringCrc32("RaceBounty"), kInt, 8, 100, 4},
                                                  {kCheckpointsField, kList | kInt, 1, 132, 4},
                                                  {kWeatherField, kList | kInt, 1, 144, 4},
                                                  {StringCrc32("Road"), kList | kInt, 1, 156, 4},
                                                  {StringCrc32("Type"), kInt, 1, 168, 4},
                                                  {kLinkField, kEightBytes, 1, 176, 8},
                                              });
}

// The record the challenge's game-mode reference names: its game mode id.
Resource ModeLinkDefinition()
{
    return DefinitionResource("ChallengeModeLinkDef", {{kModeIdField, kInt, 1, 0, 4}});
}

Resource ModeLink(const std::string& name, uint32_t modeId)
{
    Record r(name, "ChallengeModeLinkDef", 4);
    r.Word(0, modeId);
    return r.Get();
}

struct EventValues
{
    std::string name;
    uint32_t definition;
    uint32_t aiRacers, aiCops;
    uint8_t racerPositionMedals;
    const float* medalTimes;
    const uint32_t* medalBusts;
    uint32_t nameText;
    std::vector<uint32_t> bounties;
    std::vector<uint32_t> checkpoints;
    std::vector<uint32_t> roads;
    std::string modeLink;
    // The car the event names for the local player; 0 names none, and either side may play it.
    uint32_t car = kRaceCarVehicleId;
};

Resource Instance(const EventValues& v)
{
    Record r(v.name, "ChallengeInstanceDef", 184);
    r.Word(0, v.definition);
    r.Word(4, v.aiRacers);
    r.Word(8, v.aiCops);
    r.Byte(13, v.racerPositionMedals);
    r.Word(16, v.car);
    r.Word(20, v.car);
    for (uint32_t i = 0; i < 3; ++i)
    {
        if (v.medalTimes != nullptr)
            r.Float(24 + 4 * i, v.medalTimes[i]);
        r.Word(36 + 4 * i, i + 1);
        if (v.medalBusts != nullptr)
            r.Word(48 + 4 * i, v.medalBusts[i]);
    }
    r.Word(84, v.nameText);
    r.Float(96, 12.0f);
    for (size_t i = 0; i < v.bounties.size() && i < 8; ++i)
        r.Word(100 + 4 * uint32_t(i), v.bounties[i]);
    r.WordList(132, v.checkpoints);
    r.WordList(144, {});
    r.WordList(156, v.roads);
    r.Word(168, 0);
    r.Reference(176, v.modeLink);
    return r.Get();
}

// The table: a count, then per instance its challenge number and the address of its record.
Resource InstanceTable(const std::vector<std::pair<int32_t, std::string>>& instances)
{
    Resource r{"ChallengeInstanceTable", kPlainType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(kInstanceTable);
    r.main.assign(4 + 8 * instances.size(), 0);
    Put32(r.main, 0, uint32_t(instances.size()));
    for (size_t i = 0; i < instances.size(); ++i)
    {
        Put32(r.main, 4 + 8 * uint32_t(i), uint32_t(instances[i].first));
        r.imports.push_back({instances[i].second, 8 + 8 * uint32_t(i), false});
    }
    return r;
}

Resource Text(const std::string& name, uint32_t number, const std::string& text)
{
    Resource r{name, kTextType, 0, std::vector<uint8_t>(text.begin(), text.end()), {}, {}, {}};
    r.main.push_back(0);
    r.id = NumberedIdOf(number);
    return r;
}

// --- Triggers ---

// The world's trigger payload: a 56-byte header, the records, one grid cell over the whole world
// listing every trigger. Its words of addresses hold offsets from the payload until loaded.
constexpr uint32_t kTriggerDataType = 0x202;
constexpr uint32_t kTriggerVersion = 8;

Resource Triggers()
{
    Resource r{"TriggerData", kTriggerDataType, 0, {}, {}, {}, {}};
    constexpr uint32_t kHeader = 64;
    constexpr uint32_t boxes = kHeader;
    const std::vector<SpawnTriggerBox> spawns = CarSelectSpawnTriggers();
    const uint32_t boxCount = 2 + uint32_t(spawns.size());
    const uint32_t spheres = boxes + 48 * boxCount;
    // The sprint's checkpoints, then the circuit's.
    struct Sphere
    {
        float x, z;
        uint32_t id;
    };
    std::vector<Sphere> checkpoints;
    for (uint32_t i = 0; i < kRaceCheckpointCount; ++i)
        checkpoints.push_back({kRaceCheckpointX, kRaceCheckpointZ[i], kRaceCheckpoints[i]});
    for (uint32_t i = 0; i < kCircuitCheckpointCount; ++i)
    {
        const float* place = i == 0 ? kCircuitStartPlace : kCircuitLapCheckpointPlaces[(i - 1) % kCircuitLapCheckpoints];
        checkpoints.push_back({place[0], place[1], kCircuitCheckpoints[i]});
    }
    const uint32_t sphereCount = uint32_t(checkpoints.size());
    const uint32_t total = boxCount + sphereCount;
    const uint32_t cell = spheres + 24 * sphereCount;
    const uint32_t list = cell + 8;
    std::vector<uint8_t>& b = r.main;
    b.assign(list + 2 * total, 0);
    Put32(b, 0, kTriggerVersion);
    Put32(b, 4, boxes);
    Put32(b, 8, boxCount);
    Put32(b, 12, spheres);
    Put32(b, 16, sphereCount);
    Put32(b, 20, cell); // no points
    Put32(b, 28, cell);
    Put32(b, 32, 1);
    Put32(b, 36, 1);
    PutF32(b, 40, -kCellHalfSize);
    PutF32(b, 44, -kCellHalfSize);
    PutF32(b, 48, 2.0f * kCellHalfSize);
    PutF32(b, 52, 2.0f * kCellHalfSize);
    // The road's two ends: the start's third axis +z (the grid's back), the far one's turned half
    // round y to -z.
    for (uint32_t i = 0; i < 2; ++i)
    {
        const uint32_t at = boxes + 48 * i;
        PutF32(b, at, kRaceCheckpointX);
        PutF32(b, at + 4, 0.0f);
        PutF32(b, at + 8, kRaceRoadEndZ[i]);
        Put32(b, at + 12, kRaceRoadEndTriggers[i]);
        b[at + 17] = 0;    // a box
        b[at + 18] = 0x02; // that the scene tests the cars against
        PutF32(b, at + 20 + 4 * (i == 0 ? 3 : 1), 1.0f);
        for (uint32_t k = 0; k < 3; ++k)
            PutF32(b, at + 36 + 4 * k, kRaceRoadEndSize[k]);
    }
    // The car-select screen's spawn points after them.
    for (uint32_t i = 0; i < spawns.size(); ++i)
    {
        const uint32_t at = boxes + 48 * (2 + i);
        for (uint32_t k = 0; k < 3; ++k)
            PutF32(b, at + 4 * k, spawns[i].position[k]);
        Put32(b, at + 12, spawns[i].id);
        b[at + 16] = spawns[i].kind;
        for (uint32_t k = 0; k < 4; ++k)
            PutF32(b, at + 20 + 4 * k, spawns[i].quaternion[k]);
        for (uint32_t k = 0; k < 3; ++k)
            PutF32(b, at + 36 + 4 * k, spawns[i].size[k]);
    }
    for (uint32_t i = 0; i < sphereCount; ++i)
    {
        const uint32_t at = spheres + 24 * i;
        PutF32(b, at, checkpoints[i].x);
        PutF32(b, at + 4, 0.0f);
        PutF32(b, at + 8, checkpoints[i].z);
        Put32(b, at + 12, checkpoints[i].id);
        b[at + 16] = kCheckpointTriggerKind;
        b[at + 17] = 1;    // a sphere
        b[at + 18] = 0x02; // that the scene tests the cars against
        PutF32(b, at + 20, kRaceCheckpointRadius);
    }
    for (uint32_t i = 0; i < total; ++i)
        Put16(b, list + 2 * i, uint16_t(i));
    Put32(b, cell, list);
    Put16(b, cell + 4, uint16_t(total));
    r.references = {4, 12, 20, 28, cell};
    return r;
}

// --- Roads ---

// The road network payload: its 20-byte header (roads, junctions and their counts), the road
// records, their lanes, the lanes' points. Addresses hold offsets from the payload until loaded.
constexpr uint32_t kRoadDataType = 0x203;

namespace
{
// One road of one lane: its ids, name, flags, end triggers, the points of its centre line and the
// direction it runs (along x or z).
struct RoadSource
{
    uint32_t road, lane, name;
    uint8_t flags;
    uint32_t endTriggers[2];
    std::vector<std::array<float, 2>> points; // x, z
    float tangent[2];
};

std::vector<RoadSource> RoadSources()
{
    RoadSource race{kRaceRoad, kRaceLane, kRaceRoadName, 1, {kRaceRoadEndTriggers[0], kRaceRoadEndTriggers[1]}, {}, {0.0f, -1.0f}};
    for (uint32_t i = 0; i < kRaceRoadPointCount; ++i)
        race.points.push_back({kRaceCheckpointX, kRaceRoadStartZ - kRaceRoadPointSpacing * float(i)});
    RoadSource east{kLoopEastRoad, kLoopEastLane, kLoopEastRoadName, 0, {0, 0}, {}, {1.0f, 0.0f}};
    for (uint32_t i = 0; i < kLoopEastRoadPointCount; ++i)
        east.points.push_back({kLoopEastRoadStartX + kLoopEastRoadPointSpacing * float(i), kLoopEastRoadZ});
    return {race, east};
}
} // namespace

Resource Roads()
{
    Resource r{"RoadData", kRoadDataType, 0, {}, {}, {}, {}};
    const std::vector<RoadSource> sources = RoadSources();
    const uint32_t count = uint32_t(sources.size());
    constexpr uint32_t road = 20;
    const uint32_t lanes = road + 48 * count;
    uint32_t points = lanes + 32 * count;
    std::vector<uint8_t>& b = r.main;
    uint32_t total = points;
    for (const RoadSource& source : sources)
        total += 32 * uint32_t(source.points.size());
    b.assign(total, 0);
    Put32(b, 4, road);
    Put32(b, 8, road); // no junctions
    Put32(b, 12, count);
    Put32(b, 16, 0);
    r.references = {4, 8};
    for (uint32_t n = 0; n < count; ++n)
    {
        const RoadSource& source = sources[n];
        const uint32_t at = road + 48 * n, lane = lanes + 32 * n;
        float bounds[4] = {source.points[0][0], source.points[0][1], source.points[0][0], source.points[0][1]};
        for (const auto& p : source.points)
            for (uint32_t k = 0; k < 2; ++k)
            {
                bounds[k] = std::fmin(bounds[k], p[k]);
                bounds[k + 2] = std::fmax(bounds[k + 2], p[k]);
            }
        // Its box: a metre past its ends, a metre past its sides.
        for (uint32_t k = 0; k < 2; ++k)
        {
            const float margin = source.tangent[k] != 0.0f ? 1.0f : kRaceRoadRadius + 1.0f;
            bounds[k] -= margin;
            bounds[k + 2] += margin;
        }
        for (uint32_t k = 0; k < 4; ++k)
        {
            PutF32(b, at + 4 * k, bounds[k]);
            PutF32(b, lane + 4 * k, bounds[k]);
        }
        Put32(b, at + 24, source.road);
        Put32(b, at + 28, source.name);
        Put32(b, at + 32, source.endTriggers[0]);
        Put32(b, at + 36, source.endTriggers[1]);
        Put32(b, at + 40, lane);
        Put16(b, at + 44, 1);
        b[at + 46] = source.flags;
        Put32(b, lane + 16, source.lane);
        Put32(b, lane + 20, points);
        Put32(b, lane + 24, uint32_t(source.points.size()));
        for (const auto& p : source.points)
        {
            PutF32(b, points, p[0]);
            PutF32(b, points + 4, 0.0f);
            PutF32(b, points + 8, p[1]);
            PutF32(b, points + 12, kRaceRoadRadius);
            PutF32(b, points + 24, -1.0f);
            for (uint32_t k = 0; k < 4; ++k)
                b[points + 28 + k] = uint8_t(kRaceRoadBand[k]);
            points += 32;
        }
        r.references.insert(r.references.end(), {at + 40, lane + 20});
    }
    return r;
}

// --- The bust's sequences ---

// A list of sequence ids: the address of its ids (an address import), the count and the capacity.
void SequenceList(Resource& r, uint32_t at, const char* ids, uint32_t count)
{
    r.imports.push_back({ids, at, false});
    Put32(r.main, at + 4, count);
    Put32(r.main, at + 8, count);
}

// The set: the onlookers' lists at 32, 44, 60, 72, 84 and 96 and the victim's record's address
// at 56; the victim's record's eight lists from 32 on, 12 bytes apart. Every list holds the one
// bust sequence.
std::vector<Resource> BustSequenceSet()
{
    constexpr char kIds[] = "BustSequenceIds";
    constexpr char kVictim[] = "BustVictimSequences";
    Resource ids{kIds, kPlainType, 0, std::vector<uint8_t>(4, 0), {}, {}, {}};
    Put32(ids.main, 0, kBustSequenceId);
    Resource set{"BustWreckSequences", kPlainType, 0, std::vector<uint8_t>(108, 0), {}, {}, {}};
    set.id = NumberedIdOf(kBustSequenceSetNumber);
    for (const uint32_t at : {32u, 44u, 60u, 72u, 84u, 96u})
        SequenceList(set, at, kIds, 1);
    set.imports.push_back({kVictim, 56, false});
    Resource victim{kVictim, kPlainType, 0, std::vector<uint8_t>(128, 0), {}, {}, {}};
    for (uint32_t k = 0; k < 8; ++k)
        SequenceList(victim, 32 + 12 * k, kIds, 1);
    return {set, victim, ids};
}

// A plain resource of that many zero bytes, as the feedback groups' records are.
Resource PlainRecord(const char* name, uint32_t bytes)
{
    return Resource{name, kPlainType, 0, std::vector<uint8_t>(bytes, 0), {}, {}, {}};
}

// A feedback group "<name>Group" (numbered as itself) and "<name>Definitions", the list of its one
// definition's handle, at 32.
std::vector<Resource> GroupWithOneDefinition(const std::string& name, uint32_t number, const char* definition)
{
    Resource group = PlainRecord((name + "Group").c_str(), 48);
    group.id = NumberedIdOf(number);
    group.imports.push_back({name + "Definitions", 32, false});
    Put32(group.main, 36, 1);
    Resource definitions = PlainRecord((name + "Definitions").c_str(), 8);
    definitions.imports.push_back({definition, 0, true});
    return {group, definitions};
}

// A feedback message: its id at 16, its display time at 256 and its text id at 260.
Resource MessageRecord(const std::string& name, uint32_t id, float seconds, uint32_t text)
{
    Resource m = PlainRecord(name.c_str(), 320);
    Put32(m.main, 16, id);
    PutF32(m.main, 256, seconds);
    Put32(m.main, 260, text);
    return m;
}

// The scene record: the head, then its one actor's path handle (an import), kind and model (none).
Resource BustCutscene()
{
    constexpr uint32_t paths = kBustCutsceneHeadBytes, kinds = paths + 8, models = kinds + 8;
    Resource r = PlainRecord(kBustCutsceneName, models + 8);
    r.typeId = kCutsceneDataType;
    PutF32(r.main, 52, kBustCutsceneSeconds);
    Put32(r.main, 60, 1);
    Put32(r.main, 68, paths);
    Put32(r.main, 72, kinds);
    Put32(r.main, 76, models);
    Put32(r.main, 84, kBustCutscenePlacement);
    Put32(r.main, kinds, kBustCutsceneCameraKind);
    r.references = {68, 72, 76};
    r.imports.push_back({kBustCutscenePathName, paths, true});
    return r;
}

// The camera's path: the 60-byte head (4 at byte 32, the length at 40, the duration at 44, the
// point count at 48, the points' offset at 52), then the points from byte 64, 32 bytes each: the
// position with the length of the span starting there, and the tangent (the chord to the next
// point at the ends, half the chord over both neighbours between).
Resource BustCutscenePath()
{
    constexpr uint32_t count = 3, pointsAt = 64;
    Resource r = PlainRecord(kBustCutscenePathName, pointsAt + 32 * count);
    r.typeId = kPathAnimationType;
    const auto& p = kBustCameraPoints;
    float length = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = pointsAt + 32 * i;
        const uint32_t before = i == 0 ? 0 : i - 1, after = i + 1 == count ? i : i + 1;
        const float share = after - before == 2 ? 0.5f : 1.0f;
        float span = 0.0f;
        if (i + 1 < count)
            span = std::sqrt((p[i + 1][0] - p[i][0]) * (p[i + 1][0] - p[i][0]) +
                             (p[i + 1][1] - p[i][1]) * (p[i + 1][1] - p[i][1]) +
                             (p[i + 1][2] - p[i][2]) * (p[i + 1][2] - p[i][2]));
        length += span;
        for (uint32_t k = 0; k < 3; ++k)
        {
            PutF32(r.main, at + 4 * k, p[i][k]);
            PutF32(r.main, at + 16 + 4 * k, (p[after][k] - p[before][k]) * share);
        }
        PutF32(r.main, at + 12, span);
    }
    Put32(r.main, 32, 4);
    PutF32(r.main, 40, length);
    PutF32(r.main, 44, kBustCutsceneSeconds);
    r.main[48] = uint8_t(count);
    Put32(r.main, 52, pointsAt);
    r.references = {52};
    return r;
}

// The feedback group: its definitions' handles listed at 32 (address, count). The sequence: its
// id at 16, its tracks' handles at 40 (address, count), its display time at 52, its skippable
// time at 60 and its skip area value at 80. A track: its items at 48 (address of the items' addresses,
// count). An item: its message's handle at 40 and its start in seconds at 48. A message: its id at
// 16, display time at 256, text id at 260; the cutscene's also its path record's address at 168
// and, at 307, that its time runs on the simulation clock. The path record: the scene's handle at
// 32 and the scene time it starts from at 40.
Bundle BustFeedbackGroup()
{
    Bundle b{kBustFeedbackGroupBundle, false, GroupWithOneDefinition("BustFeedback", kBustFeedbackGroup, "BustSequence")};
    Resource sequence = PlainRecord("BustSequence", 96);
    Put32(sequence.main, 16, kBustSequenceId);
    sequence.imports.push_back({"BustSequenceTracks", 40, false});
    Put32(sequence.main, 44, 2);
    PutF32(sequence.main, 52, kBustSequenceSeconds);
    PutF32(sequence.main, 60, kBustSkippableSeconds);
    PutF32(sequence.main, 80, kBustSkipAreaMetres);
    Resource tracks = PlainRecord("BustSequenceTracks", 16);
    tracks.imports.push_back({"BustSequenceTrack", 0, true});
    tracks.imports.push_back({"BustCutsceneTrack", 8, true});
    Resource track = PlainRecord("BustSequenceTrack", 64);
    track.imports.push_back({"BustSequenceItems", 48, false});
    Put32(track.main, 52, 2);
    Resource items = PlainRecord("BustSequenceItems", 8);
    for (uint32_t k = 0; k < 2; ++k)
        items.imports.push_back({"BustSequenceStep" + std::to_string(k), 4 * k, false});
    b.resources.insert(b.resources.end(), {sequence, tracks, track, items});
    for (uint32_t k = 0; k < 2; ++k)
    {
        const std::string item = "BustSequenceStep" + std::to_string(k);
        const std::string message = "BustStepMessage" + std::to_string(k);
        Resource i = PlainRecord(item.c_str(), 52);
        i.imports.push_back({message, 40, true});
        PutF32(i.main, 48, kBustStepStarts[k]);
        b.resources.push_back(i);
        b.resources.push_back(MessageRecord(message, kBustStepIds[k], kBustStepSeconds, kBustStepIds[k]));
    }

    Resource cutsceneTrack = PlainRecord("BustCutsceneTrack", 64);
    cutsceneTrack.imports.push_back({"BustCutsceneItems", 48, false});
    Put32(cutsceneTrack.main, 52, 1);
    Resource cutsceneItems = PlainRecord("BustCutsceneItems", 4);
    cutsceneItems.imports.push_back({"BustCutsceneStep", 0, false});
    Resource step = PlainRecord("BustCutsceneStep", 52);
    step.imports.push_back({"BustCutsceneMessage", 40, true});
    Resource message = MessageRecord("BustCutsceneMessage", kBustCutsceneMessageId, kBustCutsceneSeconds, 0);
    message.imports.push_back({"BustCutscenePathRecord", 168, false});
    message.main[307] = 1;
    // The camera shot (its data's handle at 32) and its two paths, as the take names at 40 and
    // 48: each entry holds the offset from itself to its text, which follows the record.
    message.imports.push_back({kBustCameraDataName, 32, true});
    for (const auto& [entry, text] : {std::pair{40u, kBustCameraPositionPath}, std::pair{48u, kBustCameraTargetPath}})
    {
        Put32(message.main, entry, uint32_t(message.main.size()) - entry);
        message.main.insert(message.main.end(), text, text + std::strlen(text) + 1);
    }
    Resource camera = PlainRecord(kBustCameraDataName, kBustCameraDataBytes);
    Put32(camera.main, 36, kBustCameraAimAt);
    camera.main[kBustCameraAimAt + 8] = 1;
    camera.references = {36};
    Resource path = PlainRecord("BustCutscenePathRecord", 44);
    path.imports.push_back({kBustCutsceneName, 32, true});
    PutF32(path.main, 40, 0.0f);
    b.resources.insert(b.resources.end(), {cutsceneTrack, cutsceneItems, step, message, path, BustCutscene(),
                                         BustCutscenePath(), camera});
    return b;
}

// The online race's notices: the group lists its one message's handle at 32 (address, count); the
// message has its id at 16, its display time at 256 and its text id at 260.
Bundle NotificationsFeedbackGroup()
{
    Bundle b{kNotificationsFeedbackGroupBundle, false,
             GroupWithOneDefinition("NotificationsFeedback", kNotificationsFeedbackGroup, "PlayerLeftMessage")};
    b.resources.push_back(MessageRecord("PlayerLeftMessage", kPlayerLeftMessage, kPlayerLeftSeconds, kPlayerLeftText));
    return b;
}

// The friends' notices: the group lists its three messages' handles at 32 (address, count).
Bundle FriendsFeedbackGroup()
{
    const struct
    {
        const char* name;
        uint32_t id;
        uint32_t text;
    } messages[] = {{"FriendRequestMessage", kFriendRequestMessage, kFriendRequestText},
                    {"GameInviteMessage", kGameInviteMessage, kGameInviteText},
                    {"FriendAddedMessage", kFriendAddedMessage, kFriendAddedText}};
    Resource group = PlainRecord("FriendsFeedbackGroup", 48);
    group.id = NumberedIdOf(kFriendsFeedbackGroup);
    group.imports.push_back({"FriendsFeedbackDefinitions", 32, false});
    Put32(group.main, 36, uint32_t(std::size(messages)));
    Resource definitions = PlainRecord("FriendsFeedbackDefinitions", 8 * uint32_t(std::size(messages)));
    Bundle b{kFriendsFeedbackGroupBundle, false, {}};
    for (uint32_t k = 0; k < std::size(messages); ++k)
        definitions.imports.push_back({messages[k].name, 8 * k, true});
    b.resources = {group, definitions};
    for (const auto& m : messages)
        b.resources.push_back(MessageRecord(m.name, m.id, kFriendNoticeSeconds, m.text));
    return b;
}

// --- Scripts ---

// The scripts: one bundle for the whole world, shared with the flow's.
Bundle Scripts()
{
    return BuildScriptBundle(AllScripts());
}
} // namespace game_logic_data

namespace
{
// A race's definition: the root (whose own flags count for nothing) puts the cars on the grid and
// starts the clock when the countdown ends (its start primitive also carries `extra`, the route's
// laps and the AI racers' speed where the race names them); under it one timed part whose
// primitives go in order, a checkpoint each after the start and the finish. Every racer is on
// team 0: the part is done once every one has finished.
std::string RouteDefinitionText(uint32_t checkpoints, const std::string& extra)
{
    const std::string car = std::to_string(kRaceCarVehicleId);
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<Challenge>\n"
                       "  <Part>\n"
                       "    <Primitive type=\"StartTimer\" countdown=\"" +
                       std::to_string(kRaceCountdown) + "\" car=\"" + car + "\"" + extra +
                       "/>\n"
                       "    <Part timed=\"true\" in_order=\"true\" as_team=\"true\">\n";
    for (uint32_t i = 1; i < checkpoints; ++i)
        text += "      <Primitive type=\"ReachCheckpoint\" index=\"" + std::to_string(i) + "\"/>\n";
    return text + "      <Primitive type=\"RaceFinish\"/>\n"
                  "    </Part>\n"
                  "  </Part>\n"
                  "</Challenge>\n";
}
} // namespace

std::string RaceDefinitionText()
{
    return RouteDefinitionText(kRaceCheckpointCount, "");
}

std::string CircuitDefinitionText()
{
    return RouteDefinitionText(kCircuitCheckpointCount,
                               " laps=\"" + std::to_string(kCircuitLaps) + "\" lap_checkpoints=\"" +
                                   std::to_string(kCircuitLapCheckpoints) + "\" ai_speed=\"" +
                                   std::to_string(int(kCircuitAISpeedMph)) + "\"");
}

std::string PursuitDefinitionText()
{
    // Under the root, the racer gets away or the cop busts it.
    const std::string car = std::to_string(kRaceCarVehicleId);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<Challenge>\n"
           "  <Part>\n"
           "  <Part timed=\"true\" in_order=\"true\">\n"
           "    <Primitive type=\"PursuitStart\" car=\"" +
           car + "\" cop_car=\"" + std::to_string(kPoliceCarVehicleId) +
           "\"/>\n"
           "    <Primitive type=\"BustOrEscape\" escape_time=\"" + std::to_string(int(kPursuitEscapeSeconds)) + "\"/>\n"
           "  </Part>\n"
           "  </Part>\n"
           "</Challenge>\n";
}

std::string ChallengeScriptText()
{
    const auto number = [](float v) { return std::to_string(v); };
    return "-- The primitives of the events. Each is called with its primitive's table and answers\n"
           "-- whether it has succeeded and how many frames to wait before its next call (-1: none).\n"
           "Primitive = {}\n"
           "Primitive_AI = Primitive\n"
           "EventRacers = {}\n"
           "local function Racer(c)\n"
           "  local r = EventRacers[c]\n"
           "  if r == nil then\n"
           "    r = {}\n"
           "    EventRacers[c] = r\n"
           "  end\n"
           "  return r\n"
           "end\n"
           "local function PlaceOnGrid(c, car)\n"
           "  local slot = GetStartingGridIndex(c)\n"
           "  local across = slot % 2\n"
           "  SpawnVehicle(c, car, " +
           number(kGridX) + " + " + number(kGridSpacing) + " * across, 0.5, " + number(kGridZ) + " + " +
           number(kGridRowSpacing) + " * (slot - across) / 2, true, 0, 0, -1)\n"
           "end\n"
           "-- The HUD shows the checkpoint the local player heads for (0 on the grid) and the lap it\n"
           "-- drives: a race of laps has the route's checkpoints after its start a lap's count at a\n"
           "-- time, the last of a lap on its line, and the finish ends the last lap.\n"
           "local function ShowCheckpoints(c, index)\n"
           "  if c == GetLocalPlayerCompetitorIndex() then\n"
           "    SetReporterValue(\"Checkpoint\", index)\n"
           "    SetReporterValue(\"Lap\", math.min(EventLaps or 1, 1 + math.floor(math.max(index - 1, 0) / (EventLapCheckpoints or 1))))\n"
           "  end\n"
           "end\n"
           "-- A local player still racing when the race's time runs out (the first medal's time) has\n"
           "-- the rest of the route passed for it, and finishes there without success: the race ends\n"
           "-- with every racer's result, whether or not the player drives on.\n"
           "local function OutOfTime(c)\n"
           "  return c == GetLocalPlayerCompetitorIndex() and Racer(c).going and HasRanOutOfTime()\n"
           "end\n"
           "-- The end of a racer's countdown: the cars go, the road times run on with the clock, the\n"
           "-- racers earn nitrous, the player may change the camera's view, and a racer the AI drives\n"
           "-- is sent racing, at the race's speed for the AI where the race names one (one without an AI\n"
           "-- driver is left alone). Once.\n"
           "local function LetGo(c)\n"
           "  local r = Racer(c)\n"
           "  if r.going then\n"
           "    return\n"
           "  end\n"
           "  r.going = true\n"
           "  SetCarFrozen(false)\n"
           "  EnableRoadTimes(true, false)\n"
           "  EnableNitrousEarning(true)\n"
           "  AllowCameraSwitching(true)\n"
           "  if EventAISpeed ~= nil then\n"
           "    AIDriveAtSpeed(c, \"Race\", EventAISpeed)\n"
           "  else\n"
           "    AIDrive(c, \"Race\")\n"
           "  end\n"
           "end\n"
           "-- Every car goes on its grid slot and is held there; the countdown runs once every\n"
           "-- racer's car is in the world (in an online race also the cars the other machines\n"
           "-- place, which come when those games have loaded the race), and its end starts the\n"
           "-- clock. The first racer placed\n"
           "-- sets up the route the checkpoints are counted on. The race runs on a timed road: the\n"
           "-- road times, which the challenge mode turns off, go on with the clock.\n"
           "-- The race's start names its laps (1 when it names none), the checkpoints a lap and the\n"
           "-- speed (mph) its AI racers go at (their own when it names none).\n"
           "function Primitive.StartTimer(p)\n"
           "  EventLaps = tonumber(p.laps) or 1\n"
           "  EventLapCheckpoints = tonumber(p.lap_checkpoints) or 1\n"
           "  EventAISpeed = tonumber(p.ai_speed)\n"
           "  local c = p.competitor_index\n"
           "  local r = Racer(c)\n"
           "  if not r.placed then\n"
           "    PlaceOnGrid(c, tonumber(p.car))\n"
           "    SetCarFrozen(true)\n"
           "    ShowCheckpoints(c, 0)\n"
           "    if not EventRouteSet then\n"
           "      SetupRaceDistanceToFinish()\n"
           "      EventRouteSet = true\n"
           "    end\n"
           "    r.placed = true\n"
           "    return 0, 0\n"
           "  end\n"
           "  if r.start == nil then\n"
           "    for other = 0, 7 do\n"
           "      if IsCompetitorActive(other) then\n"
           "        local car = GetPlayerVehicleIndex(other)\n"
           "        if car < 0 or not IsVehiclePhysical(car) then\n"
           "          return 0, 0\n"
           "        end\n"
           "      end\n"
           "    end\n"
           "    r.start = GetSimTime()\n"
           "  end\n"
           "  if GetSimTime() - r.start < tonumber(p.countdown) then\n"
           "    return 0, 0\n"
           "  end\n"
           "  LetGo(c)\n"
           "  return 1, -1\n"
           "end\n"
           "-- In an online race the racers are one team, which moves on together: a racer whose\n"
           "-- countdown another machine's racer ended first is let go at its first checkpoint.\n"
           "function Primitive.ReachCheckpoint(p)\n"
           "  LetGo(p.competitor_index)\n"
           "  if OutOfTime(p.competitor_index) then\n"
           "    return 1, -1\n"
           "  end\n"
           "  local index = UpdateCheckpoints(p.competitor_index)\n"
           "  ShowCheckpoints(p.competitor_index, index)\n"
           "  if index > tonumber(p.index) then\n"
           "    return 1, -1\n"
           "  end\n"
           "  return 0, 0\n"
           "end\n"
           "-- The local racer's finish awards its medal, which the HUD then names. A racer the AI\n"
           "-- drives lets go of the line it raced for and drives on down the road, easing off; left\n"
           "-- heading for the line, it would turn back and drive at it again.\n"
           "function Primitive.RaceFinish(p)\n"
           "  local c = p.competitor_index\n"
           "  Racer(c).finish = GetSimTime()\n"
           "  InvalidateRaceTarget(c)\n"
           "  AIDrive(c, \"PostRace\")\n"
           "  if OutOfTime(c) then\n"
           "    SetChallengeSuccessful(c, false)\n"
           "    return 1, -1\n"
           "  end\n"
           "  SetChallengeSuccessful(c, true)\n"
           "  if c == GetLocalPlayerCompetitorIndex() then\n"
           "    UpdateMedalAwarded()\n"
           "  end\n"
           "  return 1, -1\n"
           "end\n"
           + PursuitPrimitivesText();
}

namespace game_logic_data
{
Resource GameModeZone()
{
    Resource zone{kGameModeZoneName, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    zone.id = NumberedIdOf(kOpenRoadZoneNumber);
    return zone;
}

Resource GameModePaintMap()
{
    const Import zone{kGameModeZoneName, 0, true, NumberedIdOf(kOpenRoadZoneNumber)};
    return DistrictPaintMap(kGameModePaintMapNumber, kOpenRoadPaint, std::vector<Import>(kOpenRoadPaint + 1, zone));
}
} // namespace game_logic_data

std::vector<Bundle> BuildGameLogicDataSet()
{
    using namespace game_logic_data;
    Bundle gameplay{"GAMELOGIC/GAMEPLAY.BNDL",
                    false,
                    {GameModeListDefinition(), GameModeDefinition(), GameSettingsDefinition(),
                     GameSettings("PublicGameSettings", kPublicCarChoiceSeconds),
                     GameSettings("PrivateGameSettings", kPrivateCarChoiceSeconds),
                     GameMode("GameModeRace", kRaceModeId, kRaceTeamLimits),
                     GameMode("GameModePursuit", kPursuitModeId, kPursuitTeamLimits),
                     GameModeList("GameModeList", kGameModeList, {"GameModeRace"}),
                     GameModeList("GameModeListOnline", kSecondGameModeList, {"GameModePursuit"}),
                     PursuitRulesDefinition(), PursuitRules(), GameModeZone(), GameModePaintMap()}};
    for (const Resource& r : NitrousTuningDefinitions())
        gameplay.resources.push_back(r);
    for (const uint32_t number : kNitrousTuningRecords)
        gameplay.resources.push_back(NitrousTuning(number));
    for (const Resource& r : PlaylistDefinitions())
        gameplay.resources.push_back(r);
    gameplay.resources.push_back(PlaylistList({{kRacePlaylist, kRaceName, {uint32_t(kRaceChallenge)}},
                                               {kPursuitPlaylist, kPursuitName, {uint32_t(kPursuitChallenge)}}}));
    for (const Resource& r : BustSequenceSet())
        gameplay.resources.push_back(r);
    for (const Resource& r : CarSelectDataResources())
        gameplay.resources.push_back(r);

    const EventValues race{"ChallengeRace",
                           kRaceDefinitionNumber,
                           kRaceAIRacers,
                           0,
                           1,
                           kRaceMedalTimes,
                           nullptr,
                           kRaceName,
                           {kRaceBounties[0], kRaceBounties[1]},
                           {kRaceCheckpoints, kRaceCheckpoints + kRaceCheckpointCount},
                           std::vector<uint32_t>(kRaceCheckpointCount, kRaceRoad),
                           "ChallengeRaceMode"};
    const EventValues circuit{"ChallengeCircuit",
                              kCircuitDefinitionNumber,
                              kCircuitAIRacers,
                              0,
                              1,
                              kCircuitMedalTimes,
                              nullptr,
                              kCircuitName,
                              {kRaceBounties[0], kRaceBounties[1]},
                              {kCircuitCheckpoints, kCircuitCheckpoints + kCircuitCheckpointCount},
                              std::vector<uint32_t>(kCircuitCheckpointCount, kRaceRoad),
                              "ChallengeRaceMode"};
    const EventValues pursuit{"ChallengePursuit", kPursuitDefinitionNumber, kPursuitAIRacers, kPursuitAICops, 0, nullptr, kPursuitMedalBusts,
                              kPursuitName,      {},                       {},  {}, "ChallengePursuitMode", kPursuitEventCar};
    Bundle instances{"GAMELOGIC/CHALLENGEINSTANCES.BNDL",
                     false,
                     {InstanceDefinition(), ModeLinkDefinition(), ModeLink("ChallengeRaceMode", kRaceModeId),
                      ModeLink("ChallengePursuitMode", kPursuitModeId), Instance(race), Instance(pursuit),
                      Instance(circuit),
                      InstanceTable({{kRaceChallenge, race.name}, {kPursuitChallenge, pursuit.name},
                                     {kCircuitChallenge, circuit.name}})}};

    Bundle definitions{"GAMELOGIC/CHALLENGEDEFINITIONS.BNDL",
                       false,
                       {Text("RaceDefinition", kRaceDefinitionNumber, RaceDefinitionText()),
                        Text("PursuitDefinition", kPursuitDefinitionNumber, PursuitDefinitionText()),
                        Text("CircuitDefinition", kCircuitDefinitionNumber, CircuitDefinitionText())}};
    return {gameplay, instances, definitions, {"TRIGGERS.BNDL", false, {Triggers()}},
            {"GAMELOGIC/ROADDATA.BNDL", false, {Roads()}}, Scripts(), BustFeedbackGroup(),
            NotificationsFeedbackGroup(), FriendsFeedbackGroup()};
}

bool WriteGameLogicData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildGameLogicDataSet(), error);
}
} // namespace WorldData
