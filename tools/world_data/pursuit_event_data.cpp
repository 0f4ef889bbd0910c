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
    for (const auto& [name, value] : values)
    {
        const std::string key = std::string("@") + name + "@";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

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
constexpr uint32_t kInitialChargeField = 0x588f18d4;
constexpr uint32_t kRechargeOverrideField = 0x820d4639;
// A type record: its field holds the record's address (an offset in the resource until the
// fix-up), and the record after the levels and the fields is its definition's handle, the
// address of its data, then the data (count, initial charge, the override flag, its recharge).
constexpr uint32_t kInstanceField = FieldType::kRecordAddress;
constexpr uint32_t kTypeRecordBytes = 32;
constexpr uint32_t kTypeDataAt = 16;
constexpr uint32_t kLevelsBytes = 16;
constexpr uint32_t kFieldBytes = 4;

uint32_t TypeFieldAt(uint32_t i)
{
    return kLevelsBytes + kFieldBytes * i;
}

// Every type the availability definition names: the player's, then the AI drivers'.
std::vector<const char*> AvailabilityTypes()
{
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
    const std::vector<const char*> all = AvailabilityTypes();
    const uint32_t types = uint32_t(all.size());
    const uint32_t recordsAt = (TypeFieldAt(types) + 15u) & ~15u;
    FieldRecord head(name, "WeaponAvailabilityDef", recordsAt + kTypeRecordBytes * uint32_t(N), NumberedIdOf(number));
    head.Word(0, kPursuitWeaponLevel);
    head.Word(4, kPursuitWeaponLevel);
    Resource r = head.Get();
    uint32_t placed = 0;
    for (uint32_t i = 0; i < types; ++i)
        for (const PursuitWeapon& w : given)
        {
            if (std::string(w.type) != all[i])
                continue;
            const uint32_t at = kDataRecordHead + recordsAt + kTypeRecordBytes * placed++;
            Put32(r.main, kDataRecordHead + TypeFieldAt(i), at);
            r.imports.push_back({"WeaponAvailabilityTypeDef", at, true});
            Put32(r.main, at + 8, at + kTypeDataAt);
            Put32(r.main, at + kTypeDataAt, uint32_t(w.count));
            PutF32(r.main, at + kTypeDataAt + 4, w.initialCharge);
        }
    return r;
}
} // namespace

std::vector<Resource> PursuitWeaponAvailability()
{
    std::vector<DefinitionField> fields = {{kCopLevelField, FieldType::kInt, 1, 0, 4},
                                           {kRacerLevelField, FieldType::kInt, 1, 4, 4}};
    const std::vector<const char*> types = AvailabilityTypes();
    for (uint32_t i = 0; i < types.size(); ++i)
        fields.push_back({StringCrc32(types[i]), kInstanceField, 1, TypeFieldAt(i), kFieldBytes});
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
    text += cop ? "twice to the pursuit as a cop" : "once to the pursuit as a racer";
    text += "; accept\n# starts it.\n"
            "500 down down\n503 down up\n";
    if (cop)
        text += "510 down down\n513 down up\n";
    text += "540 enter down\n543 enter up\n";
    if (cop)
        text += "# The cop drives after the racer (the keyboard's accelerate key), calls the helicopter (the\n"
                "# fourth weapon button, numpad 2) as it brakes to a stop on the loop's first straight and,\n"
                "# once the two seconds after a weapon have passed, lays a spike strip (the second, numpad 6).\n"
                "# It waits there while the racer flees round the loop with the AI cop on its tail, so far off\n"
                "# so soon that the pursuit never loses it, until the racer's time runs out: the racer gets\n"
                "# away from a cop still on its tail.\n"
                "700 a down\n900 numpad2 down\n900 a up\n900 z down\n903 numpad2 up\n960 z up\n"
                "1030 numpad6 down\n1033 numpad6 up\n";
    else
        text += "# The racer flees down the road with the cop behind it (the keyboard's accelerate key),\n"
                "# kept to the middle of it by short presses of the steering keys; braking, it lays a spike\n"
                "# strip (the second weapon button, numpad 6) in the way of the cop on its tail. It brakes\n"
                "# before the loop's first bend, a right-hander, and drives round it with presses of the\n"
                "# steering keys and the throttle, onto the east road and along it, and brakes into the\n"
                "# second bend, where it drives through the cop's roadblock. Just past it the racer comes to\n"
                "# a stop and stands there until the roadblock busts it for the cop; a few seconds into the\n"
                "# bust's cutscene the skip-cutscene key (enter) skips it.\n"
                "700 a down\n700 left down\n720 left up\n730 left down\n810 left up\n820 right down\n"
                "832 right up\n850 right down\n856 right up\n910 left down\n916 left up\n940 left down\n"
                "946 left up\n970 left down\n976 left up\n1030 left down\n1036 left up\n1120 left down\n"
                "1126 left up\n1150 right down\n1156 right up\n1180 left down\n1186 left up\n1210 a up\n"
                "1240 z down\n1260 numpad6 down\n1263 numpad6 up\n1270 z up\n1270 right down\n1276 right up\n"
                "1330 z down\n1360 z up\n1420 right down\n1440 right up\n1450 right down\n1480 a down\n"
                "1486 right up\n1510 a up\n1510 right down\n1546 right up\n1570 right down\n1600 a down\n"
                "1620 right up\n1630 right down\n1660 a up\n1660 right up\n1660 left down\n1660 z down\n"
                "1690 z up\n1690 a down\n1702 left up\n1720 right down\n1726 right up\n1750 right down\n"
                "1780 a up\n1780 right up\n1780 left down\n1786 left up\n1810 right down\n1852 right up\n"
                "1870 a down\n1870 right down\n1900 right up\n1900 left down\n1906 left up\n1930 right down\n"
                "1942 right up\n1960 left down\n1966 left up\n2020 left down\n2026 left up\n2050 a up\n"
                "2080 right down\n2080 z down\n2086 right up\n2110 z up\n2170 right down\n2182 right up\n"
                "2200 right down\n2200 z down\n2220 right up\n2230 right down\n2266 right up\n2290 right down\n"
                "2350 right up\n2350 left down\n2380 left up\n2380 z up\n2836 enter down\n2839 enter up\n";
    return text + "# The results: accept goes back to the main menu.\n"
                  "3600 enter down\n"
                  "3603 enter up\n";
}

bool WritePursuitData(const std::string& folder, std::string* error)
{
    return WriteSampleInput(folder, kSamplePursuitInput, SamplePursuitInput(false), error) &&
           WriteSampleInput(folder, kSampleCopPursuitInput, SamplePursuitInput(true), error);
}
} // namespace WorldData
