/*
 * Builds three parts of the pursuit event: the Lua primitives that run it, the weapon availability
 * resources they ask for, and key files that play it through. The script is a template whose
 * "@name@" marks are filled from the same constants that number the availability records, so the
 * script and the data agree. The availability data is two definitions and two records, and their
 * byte offsets come from shared helpers and must match field for field. The key files are plain
 * text timed in frames, one for each side the player can take. The functions keep no state between
 * calls, so their order does not matter; the script does keep state, in globals and in each
 * competitor's table.
 */
#include "tools/world_data/pursuit_event_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"

#include "core/text/crc.h"

#include <iterator>

namespace WorldData
{
namespace
{
// The text with each "@name@" replaced by its value.
std::string Filled(std::string text, const std::initializer_list<std::pair<const char*, std::string>>& values)
{
    // The values go in one after another over the whole text, so a value that held a later entry's
    // "@name@" would have that replaced too. A mark with no entry here stays in the text as it is.
    for (const auto& [name, value] : values)
    {
        // The left operand has to be a std::string: two character pointers cannot be joined with
        // +.
        const std::string key = std::string("@") + name + "@";
        // The search resumes after the inserted value, not at its start, so a value that contains
        // its own key cannot loop for ever.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// A primitive returns 0, 0 to be called again and 1, -1 when it is done, so each step is guarded
// against repeating. Globals such as PursuitNightfall guard what is done once for the event;
// r.start, r.sent and r.bustOver belong to one competitor. BustOrEscape reads r.start, so
// PursuitStart must have run first for that competitor. The weapon wait also counts from r.start,
// so time spent loading the bust sequences uses it up. SendOff sets r.sent last, so an early
// return is tried again at the next call. A bust is tested before the clock and wins over a
// time-out.
const char kPursuitPrimitives[] = R"(-- The pursuit: the racers in the lane ahead, the cops behind them, whatever their grid slots;
-- the rules run from the start, and a busted racer is out of the event.
function Primitive.PursuitStart(p)
  local c = p.competitor_index
  local r = Racer(c)
  if r.start == nil then
    local cop = IsCompetitorCop(c)
    local z, car, step = @racerZ@, tonumber(p.car), -8
    if cop then
      z, car, step = @copZ@, tonumber(p.cop_car), 8
    end
    -- A second car of the same side stands one length on, so no two cars share a spot.
    for _, o in pairs(EventRacers) do
      if o.start ~= nil and o.cop == cop then
        z = z + step
      end
    end
    r.cop = cop
    SpawnVehicle(c, car, @laneX@, 0.5, z, true, 0, 0, -1)
    SetPursuitRulesEnabled(true)
    EnableRacerRespawnAfterBust(false)
    -- The player may change the camera's view from the start: the pursuit has no countdown.
    AllowCameraSwitching(true)
    r.start = GetSimTime()
    -- The pursuit runs at nightfall, so the cars' lamps and the helicopter's searchlight are on,
    -- in the district's storm (the third switch), whose lightning flashes over the road.
    if not PursuitNightfall then
      SetTimeOfDay(@nightfall@, @nightfall@, 0, false, false, true, false, false, 0)
      PursuitNightfall = true
    end
  end
  -- The bust's sequences: the set every bust picks from and the feedback group that plays them.
  if not BustSequencesLoaded then
    if not BustFeedbackRequested then
      LoadFeedbackGroup(@bustGroup@)
      BustFeedbackRequested = true
    end
    if not SetBustWreckSequences(@bustSet@) then
      return 0, 0
    end
    BustSequencesLoaded = true
  end
  if not IsFeedbackGroupLoaded(@bustGroup@) then
    return 0, 0
  end
  -- The weapons: the player's availability data and the AI drivers', once for all, then
  -- each competitor's charges.
  if not PursuitWeaponsRequested then
    ResetWeaponAvailablilty()
    SetupChallengeWeaponAvailability(@weapons@, @aiWeapons@)
    PursuitWeaponsRequested = true
  end
  -- A world without the data goes on without weapons after a few seconds.
  if not IsWeaponAvailabilityDataLoaded() then
    if GetSimTime() - r.start < @weaponWait@ then
      return 0, 0
    end
  else
    SetupWeaponAvailabilityForCompetitor(c)
    ResetWeaponUseDelayTimer()
  end
  return 1, -1
end
-- An AI driver of the event goes once every car of the event is in the world, while the pursuit
-- rules run: an AI cop chases the racer nearest it with its siren on, an AI racer flees. Once.
local function SendOff(c, r)
  if r.sent or GetCompetitorType(c) ~= "AI" or not ArePursuitRulesEnabled() then
    return
  end
  for other in pairs(EventRacers) do
    local car = GetPlayerVehicleIndex(other)
    if car < 0 or not IsVehiclePhysical(car) then
      return
    end
  end
  if r.cop then
    local target = GetClosestRacer(c)
    if target == nil then
      return
    end
    AIDrive(c, "@copDrive@", target)
    SetSirenState(GetPlayerVehicleIndex(c), true)
    -- The dispatcher calls the pursuit in as the event's first cop sets off.
    local first = true
    for _, o in pairs(EventRacers) do
      if o.cop and o.sent then
        first = false
      end
    end
    if first then
      PlayIntroSounds(true, false, false)
    end
  else
    AIDrive(c, "@racerDrive@")
  end
  r.sent = true
end
-- The racer escapes when the time runs out, and every pursuit it is in ends so; a bust ends the
-- pursuit once its sequence has played and the busted car has stood a moment.
function Primitive.BustOrEscape(p)
  local c = p.competitor_index
  local r = Racer(c)
  SendOff(c, r)
  -- The player's skip-cutscene button skips the bust's sequence (once it may be skipped).
  if IsSkipCutsceneButtonPressed() then
    RequestSkipSequence()
  end
  for other = 0, 7 do
    if HasCopEverBustedRacer(other, c) or HasCopEverBustedRacer(c, other) then
      if IsBustSequenceInProgress(c) then
        return 0, 0
      end
      r.bustOver = r.bustOver or GetSimTime()
      if GetSimTime() - r.bustOver < @bustHold@ then
        return 0, 0
      end
      return 1, -1
    end
  end
  if GetSimTime() - r.start >= tonumber(p.escape_time) then
    -- The local player's pursuit ends last, so a cop who was on the racer's tail to the end sees
    -- it escape (the cops whose pursuits end before the last one's only leave it).
    local player = GetLocalPlayerCompetitorIndex()
    for other = 0, 7 do
      if other ~= c and other ~= player and IsCompetitorInPursuit(c, other) then
        EndPursuit(other, 1, c)
      end
    end
    if player ~= c and IsCompetitorInPursuit(c, player) then
      EndPursuit(player, 1, c)
    end
    SetChallengeSuccessful(c, true)
    return 1, -1
  end
  return 0, 0
end
)";
// The availability data's fields: the cop's and the racer's weapon level (from 1), then one
// record a weapon type by the type's name; the type record's fields.
constexpr uint32_t kCopLevelField = 0xea93e8f7;
constexpr uint32_t kRacerLevelField = 0x47273606;
// This field and the next take the place where "Count" and "Recharge" pass the StringCrc32 of
// their names, and go into the definition as they stand. The first is a float at byte 4 of a
// type's data, the second a one-byte flag at byte 8.
constexpr uint32_t kInitialChargeField = 0x588f18d4;
constexpr uint32_t kRechargeOverrideField = 0x820d4639;
// A type record: its field holds the record's address (an offset in the resource until the
// fix-up), and the record after the levels and the fields is its definition's handle, the
// address of its data, then the data (count, initial charge, the override flag, its recharge).
constexpr uint32_t kInstanceField = FieldType::kRecordAddress;
// Sixteen bytes of head, with the handle at 0 and the data address at 8, then sixteen of data. As
// a multiple of 16 it keeps each following record on a 16-byte boundary when the first one is.
constexpr uint32_t kTypeRecordBytes = 32;
constexpr uint32_t kTypeDataAt = 16;
// The two levels take the first eight bytes; no field covers the other eight.
constexpr uint32_t kLevelsBytes = 16;
constexpr uint32_t kFieldBytes = 4;

// The offset of type i's address field, counted from the start of the record's body and not of the
// resource. The definition and the records both use it, which keeps them in step: type 0 is at 16
// and type 3 at 28.
uint32_t TypeFieldAt(uint32_t i)
{
    return kLevelsBytes + kFieldBytes * i;
}

// Every type the availability definition names: the player's, then the AI drivers'.
std::vector<const char*> AvailabilityTypes()
{
    // The order here fixes each type's field: Helicopter 0, CopSpikeStrip 1, RacerSpikeStrip 2,
    // RoadBlock 3. A type's name may stand only once across the two lists: a repeat would give two
    // fields with the same hash, and AvailabilityRecord would place more type records than it made
    // room for.
    std::vector<const char*> types;
    for (const PursuitWeapon& w : kPursuitWeapons)
        types.push_back(w.type);
    for (const PursuitWeapon& w : kPursuitAIWeapons)
        types.push_back(w.type);
    return types;
}

// A record with a type record for each of `given`; the definition's other types have none.
template <size_t N> Resource AvailabilityRecord(const std::string& name, uint32_t number, const PursuitWeapon (&given)[N])
{
    // Fields are laid out for all the types, not just the given ones, because the player's record
    // and the AI drivers' share one definition.
    const std::vector<const char*> all = AvailabilityTypes();
    const uint32_t types = uint32_t(all.size());
    // Rounds the end of the fields up to a multiple of 16. Four types end at 16 + 4 * 4 = 32,
    // which stays 32; a fifth would end at 36 and move the records to 48.
    const uint32_t recordsAt = (TypeFieldAt(types) + 15u) & ~15u;
    // The size is settled here, with room for exactly N type records: 32 + 3 * 32 = 128 bytes of
    // body for the player's three weapons, 64 for the AI drivers' one.
    FieldRecord head(name, "WeaponAvailabilityDef", recordsAt + kTypeRecordBytes * uint32_t(N), NumberedIdOf(number));
    // The cop's level, then the racer's, at the offsets the definition gives them. Both are set
    // because the player may take either side.
    head.Word(0, kPursuitWeaponLevel);
    head.Word(4, kPursuitWeaponLevel);
    // From here on the bytes are patched directly, so offsets count from the start of the resource
    // and need kDataRecordHead added, which the Word calls above do not.
    Resource r = head.Get();
    uint32_t placed = 0;
    // Going through the types on the outside places the records in field order, whatever the order
    // of `given`. A type that is not given keeps a zero address: the player's RoadBlock field, for
    // one.
    for (uint32_t i = 0; i < types; ++i)
        for (const PursuitWeapon& w : given)
        {
            // Compares the names' text; without the std::string this would compare two pointers.
            if (std::string(w.type) != all[i])
                continue;
            // `placed` counts only the records written, so they are packed without gaps. With a
            // 16-byte head the player's three start at 16 + 32 = 48, 80 and 112, while the AI
            // drivers' roadblock, though type 3, is the first placed and starts at 48.
            const uint32_t at = kDataRecordHead + recordsAt + kTypeRecordBytes * placed++;
            Put32(r.main, kDataRecordHead + TypeFieldAt(i), at);
            // The import's site is the type record's first word, where the handle of its
            // definition belongs.
            r.imports.push_back({"WeaponAvailabilityTypeDef", at, true});
            // The record points at its own data sixteen bytes on: a record at 48 holds 64 in its
            // word at 56.
            Put32(r.main, at + 8, at + kTypeDataAt);
            // Only the count and the initial charge are written. The override flag, eight bytes
            // into the data, is left at zero, so the type's recharge is not overridden.
            Put32(r.main, at + kTypeDataAt, uint32_t(w.count));
            PutF32(r.main, at + kTypeDataAt + 4, w.initialCharge);
        }
    return r;
}
} // namespace

// Returns the two definitions first, then the player's record and the AI drivers'. The tests pick
// them out by these positions.
std::vector<Resource> PursuitWeaponAvailability()
{
    // The fourth value of each row is the field's offset in the body and the fifth its size in
    // bytes; offsets 0 and 4 are where AvailabilityRecord writes the levels.
    std::vector<DefinitionField> fields = {{kCopLevelField, FieldType::kInt, 1, 0, 4},
                                           {kRacerLevelField, FieldType::kInt, 1, 4, 4}};
    const std::vector<const char*> types = AvailabilityTypes();
    // One address field a type, known by the hash of the type's name, at the offset where
    // AvailabilityRecord stores that type's address.
    for (uint32_t i = 0; i < types.size(); ++i)
        fields.push_back({StringCrc32(types[i]), kInstanceField, 1, TypeFieldAt(i), kFieldBytes});
    // The type's fields describe the sixteen bytes from kTypeDataAt on. The flag takes one byte at
    // 8, and Recharge starts at 12 to stay on a 4-byte boundary.
    return {DefinitionResource("WeaponAvailabilityDef", fields),
            DefinitionResource("WeaponAvailabilityTypeDef", {{StringCrc32("Count"), FieldType::kInt, 1, 0, 4},
                                                             {kInitialChargeField, FieldType::kFloat, 1, 4, 4},
                                                             {kRechargeOverrideField, FieldType::kFlag, 1, 8, 1},
                                                             {StringCrc32("Recharge"), FieldType::kFloat, 1, 12, 4}}),
            AvailabilityRecord("PursuitWeaponAvailability", kPursuitWeaponAvailability, kPursuitWeapons),
            AvailabilityRecord("PursuitAIWeaponAvailability", kPursuitAIWeaponAvailability, kPursuitAIWeapons)};
}

std::string PursuitPrimitivesText()
{
    // Each mark in the script needs an entry here, under the same spelling. std::to_string writes
    // a float with six decimals, so 5.0f becomes 5.000000 and 21.5f becomes 21.500000, which Lua
    // reads as numbers. The two behaviours are names, and the script already has the quotes round
    // their marks.
    return Filled(kPursuitPrimitives, {{"racerZ", std::to_string(kPursuitRacerZ)},
                                       {"copZ", std::to_string(kPursuitCopZ)},
                                       {"laneX", std::to_string(kRaceCheckpointX)},
                                       {"bustGroup", std::to_string(kBustFeedbackGroup)},
                                       {"bustSet", std::to_string(kBustSequenceSetNumber)},
                                       {"copDrive", kPursuitCopBehaviour},
                                       {"racerDrive", kPursuitRacerBehaviour},
                                       {"bustHold", std::to_string(kPursuitBustHoldSeconds)},
                                       {"weapons", std::to_string(kPursuitWeaponAvailability)},
                                       {"aiWeapons", std::to_string(kPursuitAIWeaponAvailability)},
                                       {"weaponWait", std::to_string(kPursuitWeaponWaitSeconds)},
                                       {"nightfall", std::to_string(kPursuitNightfallHour)}});
}

// Each line is a frame, a key and its state, and lines starting with # are notes. Frames must not
// go backwards. The start screen, the menu's accept and the results are common to both sides; the
// menu steps and the driving differ.
std::string SamplePursuitInput(bool cop)
{
    std::string text = std::string("# The player's keys for one pursuit ") + (cop ? "as the cop" : "as the racer") +
                       ", for dovgame --input: frame, key,\n"
                       "# down or up.\n"
                       "# Start on the start screen: space held down binds the controller as soon as the screen\n"
                       "# asks for a button.\n"
                       "30 space down\n"
                       "380 space up\n"
                       "# The main menu, well after its page is in: down ";
    // This only words the note; the key presses that make the choice follow below and must agree
    // with it.
    text += cop ? "twice to the pursuit as a cop" : "once to the pursuit as a racer";
    text += "; accept\n# starts it.\n"
            "500 down down\n503 down up\n";
    // The second step down, to the cop's item, must fall between the first one's release at 503
    // and the accept at 540.
    if (cop)
        text += "510 down down\n513 down up\n";
    text += "540 enter down\n543 enter up\n";
    // Both drives begin at frame 700 and are tuned to exact frames, so a change to one press
    // shifts where the car is for all the later ones. The cop is done by frame 1003. The racer's
    // last press, enter at 2930, skips the bust's cutscene and has to come after the bust.
    if (cop)
        text += "# The cop drives after the racer (the keyboard's accelerate key), calls the helicopter (the\n"
                "# fourth weapon button, numpad 2) as it brakes to a stop on the loop's first straight and,\n"
                "# once the two seconds after a weapon have passed, lays a spike strip (the second, numpad 6).\n"
                "# It waits there while the racer flees round the loop with the AI cop on its tail, so far off\n"
                "# so soon that the pursuit never loses it, until the racer's time runs out: the racer gets\n"
                "# away from a cop still on its tail.\n"
                "700 a down\n870 numpad2 down\n870 a up\n870 z down\n873 numpad2 up\n893 z up\n"
                "1000 numpad6 down\n1003 numpad6 up\n";
    else
        text += "# The racer flees down the road with the cop behind it (the keyboard's accelerate key),\n"
                "# kept to the middle of it by short presses of the steering keys; braking, it lays a spike\n"
                "# strip (the second weapon button, numpad 6) in the way of the cop on its tail. It brakes\n"
                "# before the loop's first bend, a right-hander, and drives round it with presses of the\n"
                "# steering keys and the throttle, onto the east road and along it, and brakes into the\n"
                "# second bend, where it drives through the cop's roadblock. Just past it the racer comes to\n"
                "# a stop and stands there until the roadblock busts it for the cop; a few seconds into the\n"
                "# bust's cutscene the skip-cutscene key (enter) skips it.\n"
                "700 a down\n706 left down\n717 left up\n718 left down\n726 left up\n749 left down\n"
                "752 left up\n762 left down\n765 left up\n776 left down\n779 left up\n791 left down\n"
                "793 left up\n801 left down\n803 left up\n810 left down\n812 left up\n819 left down\n"
                "821 left up\n830 left down\n832 left up\n840 left down\n842 left up\n851 left down\n"
                "853 left up\n864 left down\n866 left up\n880 left down\n882 left up\n921 left down\n"
                "924 left up\n1026 left down\n1029 left up\n1076 left down\n1080 left up\n1186 left down\n"
                "1191 left up\n1209 a up\n1215 z down\n1219 z up\n1223 z down\n1227 z up\n1232 z down\n"
                "1236 z up\n1240 z down\n1261 numpad6 down\n1264 numpad6 up\n1271 a down\n1271 z up\n"
                "1289 a up\n1295 z down\n1299 z up\n1303 z down\n1306 z up\n1310 z down\n1313 z up\n"
                "1316 z down\n1319 z up\n1323 z down\n1326 z up\n1330 z down\n1333 z up\n1337 z down\n"
                "1340 z up\n1343 z down\n1346 z up\n1350 z down\n1353 z up\n1357 z down\n1360 z up\n"
                "1365 z down\n1366 right down\n1368 z up\n1370 right up\n1374 z down\n1377 z up\n"
                "1381 z down\n1384 z up\n1389 right down\n1389 z down\n1392 z up\n1393 right up\n"
                "1397 z down\n1400 z up\n1420 right down\n1424 right up\n1435 right down\n1439 right up\n"
                "1445 right down\n1450 right up\n1455 right down\n1460 right up\n1463 right down\n"
                "1469 right up\n1472 right down\n1478 right up\n1480 right down\n1482 a down\n1486 right up\n"
                "1488 right down\n1495 right up\n1496 a up\n1498 right down\n1506 right up\n1508 right down\n"
                "1517 right up\n1519 right down\n1529 right up\n1532 right down\n1542 right up\n"
                "1545 right down\n1555 right up\n1558 right down\n1567 right up\n1569 right down\n"
                "1576 a down\n1577 right up\n1579 right down\n1587 right up\n1590 right down\n1590 a up\n"
                "1598 right up\n1601 right down\n1610 right up\n1613 right down\n1617 z down\n1622 right up\n"
                "1624 right down\n1635 right up\n1637 right down\n1646 right up\n1648 right down\n"
                "1657 a down\n1657 z up\n1670 right up\n1676 right down\n1683 right up\n1684 right down\n"
                "1689 right up\n1691 right down\n1695 right up\n1698 right down\n1701 right up\n"
                "1707 right down\n1710 right up\n1759 right down\n1762 right up\n1768 right down\n"
                "1772 right up\n1777 right down\n1781 right up\n1784 right down\n1789 right up\n"
                "1792 right down\n1798 right up\n1801 right down\n1807 right up\n1810 right down\n1816 a up\n"
                "1817 right up\n1819 right down\n1828 right up\n1831 right down\n1841 right up\n"
                "1844 right down\n1854 right up\n1856 right down\n1866 right up\n1868 right down\n"
                "1878 right up\n1881 right down\n1890 right up\n1892 right down\n1894 a down\n1900 right up\n"
                "1902 right down\n1909 a up\n1910 right up\n1913 right down\n1921 right up\n1923 right down\n"
                "1932 right up\n1935 right down\n1943 right up\n1945 right down\n1953 right up\n"
                "1955 right down\n1963 right up\n1966 right down\n1974 right up\n1977 a down\n"
                "1977 right down\n1984 right up\n1986 right down\n1993 right up\n1996 right down\n"
                "2005 right up\n2009 right down\n2016 right up\n2025 right down\n2031 right up\n"
                "2082 left down\n2087 left up\n2102 left down\n2107 left up\n2119 left down\n2120 a up\n"
                "2124 left up\n2128 z down\n2132 z up\n2133 left down\n2136 z down\n2138 left up\n2140 z up\n"
                "2145 z down\n2149 left down\n2149 z up\n2153 z down\n2154 left up\n2156 z up\n2159 z down\n"
                "2162 z up\n2165 z down\n2168 z up\n2171 z down\n2172 left down\n2174 z up\n2177 z down\n"
                "2177 left up\n2180 z up\n2183 z down\n2186 z up\n2190 z down\n2194 z up\n2199 z down\n"
                "2202 z up\n2205 z down\n2208 z up\n2212 z down\n2215 z up\n2218 z down\n2221 z up\n"
                "2225 z down\n2228 z up\n2255 right down\n2261 right up\n2269 right down\n2276 right up\n"
                "2281 right down\n2289 right up\n2293 z down\n2458 z up\n2930 enter down\n2933 enter up\n";
    // The same frame serves both sides, so it must lie after the longer drive, the racer's, which
    // ends at 2933, and after the results have come up.
    return text + "# The results: accept goes back to the main menu.\n"
                  "3600 enter down\n"
                  "3603 enter up\n";
}

bool WritePursuitData(const std::string& folder, std::string* error)
{
    // The racer's file is written first. If that fails, && leaves the cop's untried, so `error` is
    // not touched by a second attempt; if only the cop's fails, the racer's file stays in the
    // folder.
    return WriteSampleInput(folder, kSamplePursuitInput, SamplePursuitInput(false), error) &&
           WriteSampleInput(folder, kSampleCopPursuitInput, SamplePursuitInput(true), error);
}
} // namespace WorldData
