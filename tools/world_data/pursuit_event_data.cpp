#include "tools/world_data/pursuit_event_data.h"

#include "tools/world_data/flow_data.h"
#include "tools/world_data/game_logic_data.h"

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
    r.start = GetSimTime()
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
  return 1, -1
end
-- An AI driver of the event goes once every car of the event is in the world: an AI cop chases
-- the racer nearest it, an AI racer flees. Once.
local function SendOff(c, r)
  if r.sent or GetCompetitorType(c) ~= "AI" then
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
    for other = 0, 7 do
      if other ~= c and IsCompetitorInPursuit(c, other) then
        EndPursuit(other, 1, c)
      end
    end
    SetChallengeSuccessful(c, true)
    return 1, -1
  end
  return 0, 0
end
)";
} // namespace

std::string PursuitPrimitivesText()
{
    return Filled(kPursuitPrimitives, {{"racerZ", std::to_string(kPursuitRacerZ)},
                                       {"copZ", std::to_string(kPursuitCopZ)},
                                       {"laneX", std::to_string(kRaceCheckpointX)},
                                       {"bustGroup", std::to_string(kBustFeedbackGroup)},
                                       {"bustSet", std::to_string(kBustSequenceSetNumber)},
                                       {"copDrive", kPursuitCopBehaviour},
                                       {"racerDrive", kPursuitRacerBehaviour},
                                       {"bustHold", std::to_string(kPursuitBustHoldSeconds)}});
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
                       "# The main menu, well after its page is in: down to its last item";
    text += cop ? ", the pursuit as a cop" : " and up one, the pursuit as a racer";
    text += "; accept\n# starts it.\n"
            "500 down down\n503 down up\n510 down down\n513 down up\n520 down down\n523 down up\n";
    if (!cop)
        text += "530 up down\n533 up up\n";
    text += "540 enter down\n543 enter up\n";
    if (cop)
        text += "# The cop sets off after the racer (the keyboard's accelerate key), and holds the\n"
                "# handbrake while the racer gets away.\n"
                "700 a down\n800 a up\n800 space down\n2600 space up\n";
    else
        text += "# The racer flees down the road with the cop behind it (the keyboard's accelerate key),\n"
                "# brakes, and rolls to a stop where the cop busts it.\n"
                "700 a down\n820 a up\n820 z down\n860 z up\n";
    return text + "# The results: accept goes back to the main menu.\n"
                  "2700 enter down\n"
                  "2703 enter up\n";
}

bool WritePursuitData(const std::string& folder, std::string* error)
{
    return WriteSampleInput(folder, kSamplePursuitInput, SamplePursuitInput(false), error) &&
           WriteSampleInput(folder, kSampleCopPursuitInput, SamplePursuitInput(true), error);
}
} // namespace WorldData
