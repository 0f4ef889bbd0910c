/*
 * Implements the AI rows that scripts call as Lua C functions, and the table that registers them.
 * A row reads its arguments, clears them, does its work through the game-logic, race-car or AI
 * interfaces, and then pushes its results or returns 0. Drive rows build an AIDriveRequest and
 * post it to a competitor's controlling driver, or hand it to the module together with the local
 * player's controller. Opponent rows look up the event's entry for a competitor and read a field
 * of it. Out-of-range slots and missing drivers, cars or entries end in no action or a neutral
 * result, not in a Lua error.
 */
#include "gamelogic/scriptapi/ai_script_functions.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include <lua.hpp>

#include "gamelogic/field_readers.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/scriptapi/script_api_helpers.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_paint.h"
#include "resource/vehicle_list.h"

namespace ai_scripts_detail
{
using namespace ScriptApi;
using KoMathVPU::Vector4;

// The position in this list is the behaviour number that gets posted, so the order must agree with
// kFreeRoam (3), kEscape (4) and kBusting (10) in the header. Inserting a name in the middle would
// renumber the ones after it.
const char* const kBehaviourNames[AIScripts::kBehaviourCount] = {
    "KeepBehaviour", "Race", "RaceStart", "FreeRoam", "Escape",  "GroupEscape",   "TurnAround",
    "PostRace",      "StartingGrid", "Idle", "Busting", "Chasing", "ChasingStandby"};

// Passed as the behaviour when the player gets the car back, together with a null request.
constexpr uint32_t kPlayerDriveMode = 3;
constexpr uint8_t kDrivenByAI = 1;
constexpr uint8_t kDrivenByPlayer = 0;

// The request's speed, in metres per second, from a script's miles per hour.
float MetresPerSecond(float mph)
{
    // The product is taken in double and narrowed once at the end; 100 mph becomes 44.704.
    return float(double(mph) * kMetresPerSecondPerMph);
}

// A target argument: a competitor slot or -1 for none; false for anything else.
bool IsTarget(int32_t target)
{
    return target == kNone || IsSlot(target);
}

// The controlling driver slot of an active competitor, -1 without one.
int32_t DriverOf(int32_t c)
{
    // The lookup goes through ActiveCompetitor, so an inactive competitor counts as having no
    // driver even if its record still holds one.
    const Competitor* competitor = ActiveCompetitor(c);
    return competitor != nullptr ? competitor->aiDriver : kNone;
}

// The drive request goes to the competitor's controlling driver; a competitor without one (or
// outside the slots) is left alone.
void PushToDriver(int32_t c, uint32_t behaviour, const AIDriveRequest& request)
{
    // Driver numbers are separate from competitor slots: competitor 1 driven by driver 3 posts to
    // 3. The sign test must come before the cast, because -1 would turn into a huge unsigned
    // driver number. Driver 0 is valid.
    const int32_t driver = DriverOf(c);
    if (driver >= 0)
        AICommands::PushDriveRequest(&request, uint32_t(driver), behaviour);
}

// The event's race balancing and interceptor set-ups fill the request; without a module it keeps
// its defaults.
void FillRaceSetupRequest(int32_t c, AIDriveRequest& request)
{
    GameLogicModule* m = Module();
    if (m != nullptr)
        m->raceBalancing.FillDriveRequest(c, request);
    else
        request.SetDefaults();
}
void FillInterceptorRequest(AIDriveRequest& request)
{
    GameLogicModule* m = Module();
    if (m != nullptr)
        m->interceptorBalancing.FillDriveRequest(request);
    else
        request.SetDefaults();
}

// Has two forms, chosen by the argument count and not by the value. With a third argument the
// request keeps its defaults and takes just the target, even when that is -1. Without one, the
// event's race settings fill the request instead.
int AIDrive(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    // The name is turned into a number before Clear, so no pointer to a script string is used
    // after the arguments are gone.
    const uint32_t behaviour = AIScripts::BehaviourNumber(args.GetString(1));
    const bool targeted = args.argumentCount >= 3;
    const int32_t target = targeted ? args.GetInt(2) : kNone;
    Clear(args);
    AIDriveRequest request = DefaultAIDriveRequest();
    if (targeted)
    {
        // A target outside the slots, such as 8 or -2, refuses the whole call instead of driving
        // without a target.
        if (!IsTarget(target))
            return 0;
        request.index = target;
    }
    else
        FillRaceSetupRequest(c, request);
    PushToDriver(c, behaviour, request);
    return 0;
}

int AIDriveAtSpeed(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const uint32_t behaviour = AIScripts::BehaviourNumber(args.GetString(1));
    const float mph = args.GetFloat(2);
    Clear(args);
    AIDriveRequest request = DefaultAIDriveRequest();
    // The speed is the one field changed here, so the target stays at its default of none and the
    // event's race settings play no part.
    request.first = MetresPerSecond(mph);
    PushToDriver(c, behaviour, request);
    return 0;
}

int AIDriveInterceptor(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const bool targeted = args.argumentCount >= 2;
    const int32_t target = targeted ? args.GetInt(1) : kNone;
    Clear(args);
    if (targeted && !IsTarget(target))
        return 0;
    AIDriveRequest request;
    // The target is written after the fill, since the fill sets up the whole request and would
    // overwrite an index stored earlier. Both of its branches initialise the request, which is why
    // it is declared without defaults.
    FillInterceptorRequest(request);
    if (targeted)
        request.index = target;
    PushToDriver(c, AIScripts::kEscape, request);
    return 0;
}

// Acts on the local competitor whatever the first argument says; that argument is not read. The
// target is the second one, and a bad target returns before the controller changes.
int AIBustedBehaviour(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t target = args.GetInt(1);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr || !IsTarget(target))
        return 0;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.index = target;
    m->SetLocalCompetitorController(kControllerAI, AIScripts::kBusting, &request);
    const int32_t car = CarOf(Local());
    // The notice is addressed by car and not by competitor, so it is left out when the local
    // competitor has no car. The change of controller above stands either way.
    if (car >= 0)
        RoleWorld::PostDrivenByAI(car, kDrivenByAI);
    return 0;
}

// Hands the local competitor to the AI with a speed and no target. In contrast to
// AIBustedBehaviour, it does not post the driven-by-AI notice for the car.
int AIDrivePlayerAtSpeed(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t behaviour = AIScripts::BehaviourNumber(args.GetString(0));
    const float mph = args.GetFloat(1);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return 0;
    AIDriveRequest request = DefaultAIDriveRequest();
    request.first = MetresPerSecond(mph);
    m->SetLocalCompetitorController(kControllerAI, behaviour, &request);
    return 0;
}

// Undoes both hand-overs: the human controller comes back with no drive request, and the car, if
// there is one, is reported as driven by the player. After AIDrivePlayerAtSpeed that report goes
// out as well, although no opposite one preceded it.
int AIStopDrivingPlayer(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return 0;
    m->SetLocalCompetitorController(kControllerHuman, kPlayerDriveMode, nullptr);
    const int32_t car = CarOf(Local());
    if (car >= 0)
        RoleWorld::PostDrivenByAI(car, kDrivenByPlayer);
    return 0;
}

// The opponent entry the event gives the competitor; null without one (a slot outside 0..7, no
// event, or a plain vehicle list whose choices have no entries).
const VastrelInstance* OpponentEntry(int32_t c)
{
    // Starts as null so that a selection that finds no entry, or a slot that fails the range test,
    // gives the caller null.
    const VastrelInstance* entry = nullptr;
    if (IsSlot(c))
        ScriptApiHelpers::SelectOpponentEntry(c, nullptr, &entry);
    return entry;
}

bool IsAICompetitor(int32_t c)
{
    const Competitor* competitor = ActiveCompetitor(c);
    return competitor != nullptr && competitor->type == kCompetitorAI;
}

// Asks for the vehicle instead of the entry, so it also answers for an event with a plain vehicle
// list, where the entry rows give 0 or false. The result is 0 when nothing is selected.
int GetOpponentVehicleId(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    uint32_t vehicle = 0;
    if (IsSlot(c))
        ScriptApiHelpers::SelectOpponentEntry(c, &vehicle, nullptr);
    args.PushUInt(vehicle);
    return Done(args);
}

// The word, float or flag of the competitor's opponent entry; 0 or false without one. With
// AIOnly, 0 for a competitor that is not an AI, whose opponent data is not read at all.
// Colour ids are hashes, pushed unsigned; the join trigger is a signed integer.
template <uint32_t Field, bool AIOnly = false> int PushEntryWord(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    // The condition groups as (!AIOnly || IsAICompetitor(c)), so the competitor's type is looked
    // at just for AIOnly rows. A remote player therefore gets its colour id but 0 for the join
    // trigger.
    const VastrelInstance* entry = !AIOnly || IsAICompetitor(c) ? OpponentEntry(c) : nullptr;
    const uint32_t word = entry != nullptr ? VastrelFieldAccessor::ReadWord(*entry, Field) : 0;
    // The same 32 bits are pushed in two ways: a stored 0xFFFFFFFF must reach the script as -1 for
    // a trigger, while colour 0xC0FFEE01 must arrive as 3237998081 and not as a negative number.
    if (AIOnly)
        args.PushInt(int32_t(word));
    else
        args.PushUInt(word);
    return Done(args);
}
template <uint32_t Field, bool AIOnly = false> int PushEntryFloat(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    const VastrelInstance* entry = !AIOnly || IsAICompetitor(c) ? OpponentEntry(c) : nullptr;
    args.PushFloat(entry != nullptr ? VastrelFieldAccessor::ReadFloat(*entry, Field) : 0.0f);
    return Done(args);
}
template <uint32_t Field> int PushEntryFlag(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    const VastrelInstance* entry = OpponentEntry(c);
    // The null test comes first and guards the read; a byte other than 0 counts as true.
    args.PushBool(entry != nullptr && VastrelFieldAccessor::ReadByte(*entry, Field) != 0);
    return Done(args);
}

// Tells whether the competitor is controlled by something other than the kind that belongs to its
// type. A local player under AI control gives true, an AI competitor under AI control gives false,
// and one under human control gives true. An inactive or out-of-range competitor gives false.
int IsAIControllingCompetitor(lua_State* L)
{
    ScriptArgs args(L);
    const Competitor* c = ActiveCompetitor(Slot(args, 0));
    Clear(args);
    bool differs = false;
    if (c != nullptr)
        switch (c->type)
        {
        case kCompetitorLocalPlayer:
            differs = c->controller != kControllerHuman;
            break;
        case kCompetitorRemotePlayer:
            differs = c->controller != kControllerNetwork;
            break;
        case kCompetitorAI:
            differs = c->controller != kControllerAI;
            break;
        default:
            break;
        }
    args.PushBool(differs);
    return Done(args);
}

int IsCompetitorTurningAround(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t driver = DriverOf(Slot(args, 0));
    Clear(args);
    args.PushBool(driver >= 0 && AIInterface::IsDriverTurningAround(driver));
    return Done(args);
}

// Uses the sign of the dot product of the player's forward vector and the offset to the other car.
// The offset needs no normalising, as its length cannot change the sign. Heading (0.6, 0, 0.8)
// with offset (3, 0, 4) gives 1.8 + 3.2 = 5, so facing; exactly square to the side gives 0, which
// is not.
int IsPlayerFacingCompetitor(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    Clear(args);
    const int32_t local = CarOf(Local());
    bool facing = false;
    if (car >= 0 && local >= 0)
    {
        const Vector4 forward = RaceCarInterface::GetOrientation(local);
        const Vector4 from = RaceCarInterface::GetPosition(local), to = RaceCarInterface::GetPosition(car);
        facing = forward.x * (to.x - from.x) + forward.y * (to.y - from.y) + forward.z * (to.z - from.z) > 0.0f;
    }
    args.PushBool(facing);
    return Done(args);
}

int GetFirstAICompetitor(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    int32_t first = kNone;
    // Ends at the first hit through its own condition, so the lowest slot wins and kNone remains
    // when no active AI competitor exists.
    for (int32_t c = 0; c < kCompetitors && first == kNone; ++c)
        if (IsAICompetitor(c))
            first = c;
    args.PushInt(first);
    return Done(args);
}

// The competitor's name becomes the localised text; an unknown text leaves the name alone.
int SetAICompetitorName(lua_State* L)
{
    ScriptArgs args(L);
    Competitor* c = ActiveCompetitor(Slot(args, 0));
    const uint32_t textId = args.GetUInt(1);
    Clear(args);
    const auto text = GetLinks().localisedText;
    char name[Competitor::kNameCapacity] = {};
    if (c != nullptr && text != nullptr && text(textId, name, sizeof name))
    {
        // Ends the text inside the buffer even if the text source filled it to the last byte.
        name[sizeof name - 1] = 0;
        c->SetName(name);
    }
    return 0;
}

// The competitor's name becomes the localised name of its opponent vehicle's vehicle-list entry;
// nothing changes without a vehicle, an entry or its text.
int SetAIRacerName(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t slot = Slot(args, 0);
    Clear(args);
    Competitor* c = ActiveCompetitor(slot);
    uint32_t vehicle = 0;
    if (c != nullptr)
        ScriptApiHelpers::SelectOpponentEntry(slot, &vehicle, nullptr);
    // Vehicle 0 stands for no vehicle, and it stays 0 when the competitor is missing. A non-null
    // entry below therefore implies a non-null competitor, which is why c is used there without a
    // test of its own.
    const VehicleListSet* list = vehicle != 0 ? RaceCarInterface::GetVehicleList() : nullptr;
    const VehicleListEntry* entry = list != nullptr ? list->FindVehicle(vehicle) : nullptr;
    const auto text = GetLinks().localisedText;
    char name[Competitor::kNameCapacity] = {};
    if (entry != nullptr && text != nullptr && text(entry->name, name, sizeof name))
    {
        name[sizeof name - 1] = 0;
        c->SetName(name);
    }
    return 0;
}

// The road point `distance` ahead of the competitor's car, optionally moved to the lane beside
// it and turned towards it; the car's own place and heading when no road point is found.
int GetPositionAlongRoute(lua_State* L)
{
    constexpr float kMostSideStep = 2.5f;
    // 15 degrees in radians.
    constexpr float kSideTurn = 0.2617994f;
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    const float distance = args.GetFloat(1);
    const bool sideways = args.argumentCount >= 3 && args.GetBool(2);
    Clear(args);
    Vector4 position{}, direction{};
    if (car >= 0)
    {
        // The car's own place and heading are both the query's input and the fallback; they are
        // replaced only when a road point is found. Without a car both vectors stay zero and are
        // still pushed, so the script gets two results in each case.
        position = RaceCarInterface::GetPosition(car);
        direction = RaceCarInterface::GetOrientation(car);
        RoleWorld::RoadPosition found;
        if (RoleWorld::GetPositionAlongRoute(position, direction, distance, 0, found))
        {
            position = found.position;
            direction = found.direction;
            if (sideways)
            {
                // (0, 1, 0) x D, normalised.
                float sx = direction.z, sz = -direction.x;
                // The length covers x and z alone, so the side step stays one unit across the road
                // on a slope: direction (0.48, 0.6, 0.64) has length 0.8 here and gives (0.8,
                // -0.6). For a vertical direction the length is 0, the division is skipped and the
                // position does not move.
                const float length = std::sqrt(sx * sx + sz * sz);
                if (length > 0.0f)
                {
                    sx /= length;
                    sz /= length;
                }
                // Half the span, capped at 2.5, plus the edge offset. A span of 4 with an offset
                // of 0.5 gives 1.25 + 0.5 = 1.75; a span of 1 gives 0.5 + 0.5 = 1.
                const float step = std::fmin(found.span, kMostSideStep) / 2.0f + found.edgeOffset;
                position.x += sx * step;
                position.z += sz * step;
                const float s = std::sin(kSideTurn), k = std::cos(kSideTurn);
                // Copies are needed because direction.x is overwritten before direction.z is
                // worked out from the old x. The turn is about the vertical axis, towards the side
                // vector, and leaves y alone. (0.6, 0.8) becomes about (0.787, 0.617).
                const float dx = direction.x, dz = direction.z;
                direction.x = dx * k + dz * s;
                direction.z = dz * k - dx * s;
            }
        }
    }
    args.PushVector(position);
    args.PushVector(direction);
    return Done(args);
}

// The car's stored colour id; 0 for a car that is not there.
uint32_t ColourOf(int32_t car)
{
    const RaceCarRecord* r = RaceCarInterface::GetStateBlock(car);
    return r != nullptr ? r->GetColourId() : 0;
}

// An AI car that looks just like the player's (same vehicle, same colour) is repainted in the
// first of its own colours that differs from the player's.
int ValidateAICarColour(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    Clear(args);
    const int32_t local = CarOf(Local());
    // Both cars must exist and be loaded before ids and colours are compared; the index tests come
    // first and guard the two calls.
    const bool loaded = car >= 0 && local >= 0 && RaceCarInterface::IsVehicleLoaded(car) &&
                        RaceCarInterface::IsVehicleLoaded(local);
    const uint32_t localColour = loaded ? ColourOf(local) : 0;
    if (loaded && RaceCarInterface::GetVehicleId(car) == RaceCarInterface::GetVehicleId(local) &&
        ColourOf(car) == localColour)
    {
        const uint32_t count = RaceCarInterface::GetColourCount(car);
        for (uint32_t n = 0; n < count; ++n)
        {
            const uint8_t* colour = RaceCarInterface::GetColourAt(car, int32_t(n)).GetData();
            uint32_t id = 0;
            if (colour == nullptr)
                continue;
            // The colour is raw bytes, so the id is copied out instead of being read through a
            // cast pointer. Entries without data were skipped above.
            std::memcpy(&id, colour + PaintColourLayout::kColourId, sizeof id);
            if (id != localColour)
            {
                RaceCarCommands::SetCarColour(uint32_t(car), id);
                // One repaint is enough. With colours 22, 22, 37, 41 and a player in 22, the post
                // carries 37. If no colour differs, nothing is posted.
                break;
            }
        }
    }
    // Reports that both cars were loaded, not that a repaint happened, so a script can call again
    // while the result is false.
    args.PushBool(loaded);
    return Done(args);
}

// The table's rows in their order.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"AIDrive", AIDrive},
    {"AIDriveAtSpeed", AIDriveAtSpeed},
    {"AIDriveInterceptor", AIDriveInterceptor},
    {"AIBustedBehaviour", AIBustedBehaviour},
    {"AIDrivePlayerAtSpeed", AIDrivePlayerAtSpeed},
    {"GetOpponentVehicleId", GetOpponentVehicleId},
    {"GetOpponentColourId", PushEntryWord<AIScripts::kColourIdField>},
    {"DoIntroCutScene", PushEntryFlag<AIScripts::kIntroCutSceneField>},
    {"GetOpponentToughness", PushEntryFloat<AIScripts::kToughnessField>},
    {"GetMidRaceJoinPercentage", PushEntryFloat<AIScripts::kMidRaceJoinPercentageField, true>},
    {"GetMidRaceJoinTrigger", PushEntryWord<AIScripts::kMidRaceJoinTriggerField, true>},
    {"HasToActivateOnPlayer", PushEntryFlag<AIScripts::kActivateOnPlayerField>},
    {"AIStopDrivingPlayer", AIStopDrivingPlayer},
    {"IsAIControllingCompetitor", IsAIControllingCompetitor},
    {"IsCompetitorTurningAround", IsCompetitorTurningAround},
    {"IsPlayerFacingCompetitor", IsPlayerFacingCompetitor},
    {"GetFirstAICompetitor", GetFirstAICompetitor},
    {"SetAICompetitorName", SetAICompetitorName},
    {"SetAIRacerName", SetAIRacerName},
    {"GetPositionAlongRoute", GetPositionAlongRoute},
    {"ValidateAICarColour", ValidateAICarColour},
};
} // namespace ai_scripts_detail

uint32_t AIScripts::BehaviourNumber(const char* name)
{
    using namespace ai_scripts_detail;
    // Exact comparison in list order. A miss, an empty name or null falls through to kFreeRoam, so
    // a misspelt name still drives the car.
    if (name != nullptr)
        for (uint32_t i = 0; i < kBehaviourCount; ++i)
            if (std::strcmp(name, kBehaviourNames[i]) == 0)
                return i;
    return kFreeRoam;
}

uint32_t AIScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace ai_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void AIScripts::Register(ScriptHost& host)
{
    using namespace ai_scripts_detail;
    // No owner is passed because each row here carries its own function.
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)));
}
