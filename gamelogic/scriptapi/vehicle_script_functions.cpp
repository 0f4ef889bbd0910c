/*
 * Lets Lua scripts query and change cars, nitrous, triggers and traffic through a table that pairs
 * script names with C functions. A handler typically reads its arguments, empties the stack, looks
 * up the module it needs and then pushes results or forwards a command, returning the result count
 * to Lua. Arguments have to be read before the stack is emptied, and results pushed after it. Some
 * functions take a competitor slot, 0 to 7, and others a race car index; CarOf turns the first
 * into the second. The handlers keep no state of their own between calls, and when a car, slot or
 * module is absent the queries answer a fixed fallback.
 */
#include "gamelogic/scriptapi/vehicle_script_functions.h"

#include <cfloat>
#include <cmath>
#include <iterator>

#include <lua.hpp>

#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/roads/road_world.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_module.h"
#include "ai/ai_controls.h"
#include "vehicle/damage_commands.h"
#include "vehicle/vehicle_world_module.h"
#include "app/modules/entity_table.h"
#include "resource/vehicle_list.h"
#include "world/trigger_module.h"

namespace vehicle_scripts_detail
{
using namespace ScriptApi;
using KoMathVPU::Vector4;

// What GetPlayerTopSpeedMPH answers without a vehicle list entry, so that a missing car reads as
// having a very high top speed and not as one that cannot move.
constexpr float kNoTopSpeed = 999.9f;

// Looked up through the module directory on each call, so no pointer outlives the module between
// script calls. Null when the slot has no handle, which callers have to test before use.
RaceCarModule* RaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

// Worked out afresh on each call, because the local competitor's car can change. It is -1 while
// the local competitor is inactive or has no car, so test the sign before casting to unsigned.
int32_t PlayerCar()
{
    return CarOf(Local());
}

// The optional car argument: the argument when it is the only one, else the player's car.
int32_t OptionalCar(const ScriptArgs& args)
{
    // With two or more arguments the first is ignored and the player's car is used. A car index
    // given by the script comes back without a range check, so the bounds are left to the caller
    // or to the race car module.
    return args.argumentCount == 1 ? args.GetInt(0) : PlayerCar();
}

// The usual guard in front of commands and reads that need a live car. Callers pass CarOf's -1
// straight in, so the refusal of a negative index rests on IsCarActive. Code that calls
// GetCarRecord directly skips the active test.
const RaceCarRecord* ActiveCar(int32_t car)
{
    const RaceCarModule* cars = RaceCars();
    return cars != nullptr && cars->IsCarActive(car) ? cars->GetCarRecord(car) : nullptr;
}

// Scales the direction to length 1 and sets w to 0: (3, 0, 4) has length 5 and gives (0.6, 0,
// 0.8). A zero vector would divide by zero, so it gives the +X axis, the same default
// TeleportVehicle and SpawnVehicle use when no direction is passed.
Vector4 Normalised(const Vector4& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector4{v.x / length, v.y / length, v.z / length, 0.0f} : Vector4{1.0f, 0.0f, 0.0f, 0.0f};
}

// Arguments are the car index, the position in 1 to 3, the flag in 4, then optionally a direction
// in 5 to 7 and a speed in 8.
int TeleportVehicle(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const Vector4 position{args.GetFloat(1), args.GetFloat(2), args.GetFloat(3), 1.0f};
    const bool flag = args.GetBool(4);
    Vector4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    // The count must match exactly: 8 adds the direction and 9 the direction and speed. With any
    // other count, such as 7 or 10, the direction stays +X and the speed 0.
    if (args.argumentCount == 8 || args.argumentCount == 9)
        direction = Normalised(Vector4{args.GetFloat(5), args.GetFloat(6), args.GetFloat(7), 0.0f});
    const float speed = args.argumentCount == 9 ? args.GetFloat(8) : 0.0f;
    Clear(args);
    GameLogicModule* m = Module();
    // The road resets work on competitors while the script names a car, so the owner is searched
    // for first. A car that no competitor drives gives no slot and the call does nothing.
    const int32_t competitor = m != nullptr ? m->competitors.FindCompetitorByRaceCar(car) : kNone;
    if (IsSlot(competitor))
        m->roadResets.TeleportVehicle(competitor, position, direction, speed, flag, 0);
    return 0;
}

int ClearResetOnRoad(lua_State* L)
{
    ScriptArgs args(L);
    // The local competitor stands in only when no argument is given. An argument outside 0..7
    // becomes kNone and the call does nothing; it does not fall back to the local slot.
    const int32_t c = args.argumentCount >= 1 ? Slot(args, 0) : Local();
    Clear(args);
    GameLogicModule* m = Module();
    if (m != nullptr && IsSlot(c))
        m->roadResets.ClearResetOnRoad(c);
    return 0;
}

// Takes ten arguments: a competitor slot (not a car index, as TeleportVehicle does), position in 1
// to 3, direction in 4 to 6, then speed, distance and the flag. The direction is passed on as
// given, without being normalised.
int ResetAlongRoad(lua_State* L)
{
    constexpr uint32_t kResetMode = 6;
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const Vector4 position{args.GetFloat(1), args.GetFloat(2), args.GetFloat(3), 1.0f};
    const Vector4 direction{args.GetFloat(4), args.GetFloat(5), args.GetFloat(6), 0.0f};
    const float speed = args.GetFloat(7), distance = args.GetFloat(8);
    const bool flag = args.GetBool(9);
    Clear(args);
    GameLogicModule* m = Module();
    if (m != nullptr && IsSlot(c))
        m->roadResets.ResetAlongRoad(c, position, direction, speed, distance, flag, kResetMode);
    return 0;
}

int SetEngineState(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const bool on = args.GetBool(1);
    Clear(args);
    // The command takes an unsigned index, and a cast would turn -1 into 4294967295, so negative
    // indexes are dropped first. The other car commands with a sign test need it for the same
    // reason.
    if (car >= 0)
        RaceCarCommands::SetEngineState(uint32_t(car), on ? 1 : 0);
    return 0;
}

int SetHeadlightsState(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const char* state = args.GetString(1);
    // Runs before Clear, unlike the neighbouring setters: Lua guarantees a string's memory only
    // while the value is still reachable, and emptying the stack could remove the last reference
    // to it.
    if (car >= 0)
        RaceCarCommands::SetHeadlightsState(state, uint32_t(car));
    Clear(args);
    return 0;
}

int SetSirenState(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const bool on = args.GetBool(1);
    Clear(args);
    // The single script flag fills both state arguments, so scripts cannot set the two separately.
    if (car >= 0)
        RaceCarCommands::SetSirenState(on ? 1 : 0, on ? 1 : 0, uint32_t(car));
    return 0;
}

int ChangeRaceCar(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t vehicle = args.GetUInt(0);
    Clear(args);
    // Scripts pass only the vehicle id; the car changed is the local competitor's, and without one
    // the request is dropped.
    const int32_t car = PlayerCar();
    if (car >= 0)
        RaceCarCommands::ChangeRaceCar(uint32_t(car), vehicle, 1);
    return 0;
}

int GetPlayerVehicleIndex(lua_State* L)
{
    ScriptArgs args(L);
    // One argument selects a competitor slot; with none, or with more than one, the local
    // competitor is used.
    const int32_t c = args.argumentCount == 1 ? Slot(args, 0) : Local();
    Clear(args);
    const GameLogicModule* m = Module();
    const Competitor* record = m != nullptr ? m->competitors.Get(c) : nullptr;
    // A competitor without a record answers -1, the same value scripts see elsewhere for no car.
    args.PushInt(record != nullptr ? record->car : -1);
    return Done(args);
}

int IsVehicleActive(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    args.PushBool(ActiveCar(car) != nullptr);
    return Done(args);
}

// One body serves two table entries: row 3 of the world matrix is the car's position and row 2 its
// direction. Having the row as a template parameter keeps each instance a plain Lua C function
// with no extra argument.
template <uint32_t Row> int PushCarRow(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    // Asks for the record without testing that the car is active, so use IsVehicleActive first
    // where that matters. Without a record the answer is a zero vector, which for a position looks
    // the same as the origin.
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    args.PushVector(r != nullptr ? r->worldMatrix.rows[Row] : Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    return Done(args);
}

int GetPlayerTopSpeedMPH(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    const int32_t car = PlayerCar();
    const VehicleListEntry* entry = cars != nullptr && car >= 0 ? cars->GetCarVehicleListEntry(car) : nullptr;
    args.PushFloat(entry != nullptr ? entry->topSpeed : kNoTopSpeed);
    return Done(args);
}

int StopTraffic(lua_State* L)
{
    // No arguments are used and nothing is returned, so the stack is emptied directly without
    // building a ScriptArgs.
    lua_settop(L, 0);
    TrafficCommands::StopTraffic();
    return 0;
}

int StartTraffic(lua_State* L)
{
    lua_settop(L, 0);
    TrafficCommands::StartTraffic();
    return 0;
}

int GetSelectedVehicleId(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    // 0 stands for no selection when the game logic module is absent.
    args.PushUInt(m != nullptr ? m->carSelect.GetSelectedVehicleId() : 0);
    return Done(args);
}

int GetSelectedColourId(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushUInt(m != nullptr ? m->carSelect.GetSelectedColourId() : 0);
    return Done(args);
}

constexpr float kMphPerMetrePerSecond = 2.2369363f;

// The car's position; false for a car that is not there.
bool CarPosition(int32_t car, Vector4& out)
{
    // Needs only a record, not an active car. On failure `out` is left untouched, so callers must
    // either preset it or test the result.
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    if (r == nullptr)
        return false;
    out = r->worldMatrix.rows[3];
    return true;
}

// Leaves w out, so a position with w 1 and one with w 0 can be compared without adding to the
// distance.
float Distance3(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

// The point is a single vector argument, so the car, when given, is argument 1. The template
// parameter picks between the distance and its square.
template <bool Squared> int GetPointDistanceToVehicle(lua_State* L)
{
    ScriptArgs args(L);
    Vector4 point{};
    args.GetVector(0, point);
    // Only a count of exactly two uses the given car; otherwise the player's car is measured.
    const int32_t car = args.argumentCount == 2 ? args.GetInt(1) : PlayerCar();
    Clear(args);
    Vector4 at{};
    // Stays 0 when the car has no record, which a script cannot tell from a car standing exactly
    // on the point.
    float d = 0.0f;
    if (CarPosition(car, at))
    {
        d = Distance3(point, at);
        // Squares the finished distance: a point 3 m and 4 m away on two axes gives 5, then 25.
        if (Squared)
            d *= d;
    }
    args.PushFloat(d);
    return Done(args);
}

int GetVehicleDistanceToVehicle(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t a = args.GetInt(0), b = args.GetInt(1);
    Clear(args);
    Vector4 pa{}, pb{};
    // Both positions must be found. If either car has no record the answer is 0, not a large
    // distance, so a test for closeness also passes for a missing car.
    args.PushFloat(CarPosition(a, pa) && CarPosition(b, pb) ? Distance3(pa, pb) : 0.0f);
    return Done(args);
}

int GetSignedVehicleSpeed(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    float speed = 0.0f;
    if (r != nullptr)
    {
        const Vector4& v = r->velocity;
        const Vector4& f = r->worldMatrix.rows[2];
        // The dot product with the car's forward row keeps only the motion along its nose, in
        // metres per second and not miles per hour. Velocity (0, 0, -5) with forward (0, 0, 1)
        // gives -5, so reversing is negative, and a pure sideways slide gives 0.
        speed = v.x * f.x + v.y * f.y + v.z * f.z;
    }
    args.PushFloat(speed);
    return Done(args);
}

int GetClosingSpeed(lua_State* L)
{
    ScriptArgs args(L);
    // The arguments are competitor slots, not car indexes. Both records are fetched before Clear
    // because the slots are still on the stack.
    const RaceCarRecord* a = ActiveCar(CarOf(Slot(args, 0)));
    const RaceCarRecord* b = ActiveCar(CarOf(Slot(args, 1)));
    Clear(args);
    float mph = 0.0f;
    if (a != nullptr && b != nullptr)
    {
        const Vector4 d{a->velocity.x - b->velocity.x, a->velocity.y - b->velocity.y, a->velocity.z - b->velocity.z,
                        0.0f};
        // Measures the length of the velocity difference, so the result is never negative and
        // carries no sign for approaching or parting. Cars at 30 and 20 m/s in the same direction
        // give 10 m/s, about 22.4 mph; head on they give 50 m/s, about 111.8 mph.
        mph = Distance3(d, Vector4{}) * kMphPerMetrePerSecond;
    }
    args.PushFloat(mph);
    return Done(args);
}

int GetRaceCarDistanceFromPlayer(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    Clear(args);
    // Stricter than GetVehicleDistanceToVehicle: both cars must be active as well as have a
    // record, otherwise the answer is 0.
    const RaceCarRecord* player = ActiveCar(PlayerCar());
    const RaceCarRecord* other = ActiveCar(car);
    args.PushFloat(player != nullptr && other != nullptr
                       ? Distance3(player->worldMatrix.rows[3], other->worldMatrix.rows[3])
                       : 0.0f);
    return Done(args);
}

int IsVehicleCop(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    // The sign is tested here because OptionalCar can return -1 when there is no player car.
    const VehicleListEntry* entry = cars != nullptr && car >= 0 ? cars->GetCarVehicleListEntry(car) : nullptr;
    // Bit 0 of the vehicle list entry's first flag word marks a cop vehicle, so the answer depends
    // on the vehicle model and not on who drives it.
    args.PushBool(entry != nullptr && (entry->flags[0] & 1) != 0);
    return Done(args);
}

int IsVehiclePhysical(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* r = cars != nullptr ? cars->GetCarRecord(car) : nullptr;
    // A car counts as physical while it holds a slot in the vehicle world; a negative slot means
    // it has none.
    args.PushBool(r != nullptr && r->vehicleWorldSlot >= 0);
    return Done(args);
}

int ResetCarDamageLevel(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    // ActiveCar is used only as a test here; it also keeps a -1 from OptionalCar away from the
    // unsigned cast.
    if (ActiveCar(car) != nullptr)
        RaceCarCommands::ResetCarDamageLevel(uint32_t(car));
    return 0;
}

int SetCarDamageLevel(lua_State* L)
{
    ScriptArgs args(L);
    // Argument 0 is a competitor slot, while ResetCarDamageLevel takes a car index. The same
    // number can therefore name different cars in the two calls.
    const int32_t car = CarOf(Slot(args, 0));
    const float level = args.GetFloat(1);
    const bool flag = args.GetBool(2);
    Clear(args);
    if (ActiveCar(car) != nullptr)
        RaceCarCommands::SetCarDamageLevel(uint32_t(car), level, flag ? 1 : 0);
    return 0;
}

int ResetBurstTyres(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    if (ActiveCar(car) != nullptr)
        RaceCarCommands::ResetBurstTyres(uint32_t(car));
    return 0;
}

// Takes a car index, whereas IsVulnerableToWrecking takes a competitor slot, so a script has to
// convert between the two when it pairs them.
int SetVulnerableToWrecking(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const bool on = args.GetBool(1);
    Clear(args);
    if (ActiveCar(car) != nullptr)
        RaceCarCommands::SetVulnerableToWrecking(uint32_t(car), on ? 1 : 0);
    return 0;
}

int SetTrafficDensity(lua_State* L)
{
    ScriptArgs args(L);
    const bool set = args.GetBool(0);
    const float density = args.GetFloat(1);
    Clear(args);
    // With the flag off, the density argument is ignored and 0 is sent: (false, 0.7) forwards 0
    // and 0, while (true, 0.7) forwards 0.7 and 1.
    TrafficCommands::SetTrafficDensity(set ? density : 0.0f, set ? 1 : 0);
    return 0;
}

int SetToughness(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    const float value = args.GetFloat(1);
    Clear(args);
    // CarOf already requires an active competitor with a car, so the sign test alone rejects bad
    // slots and empty ones.
    if (car >= 0)
        RaceCarCommands::SetToughness(uint32_t(car), value);
    return 0;
}

int SetHardStopAllowed(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    const bool allowed = args.GetBool(1);
    Clear(args);
    if (car >= 0)
        RaceCarCommands::SetHardStopAllowed(uint32_t(car), allowed ? 1 : 0);
    return 0;
}

// ---- Nitrous, speeds and the car's state ----------------------------------------------------------

NitrousManager* Nitrous()
{
    // The manager is a member of the game logic module, so the pointer is good only as long as
    // that module and should not be stored.
    GameLogicModule* m = Module();
    return m != nullptr ? &m->nitrous : nullptr;
}

int AwardNitrous(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.GetInt(0);
    const float amount = args.GetFloat(1);
    Clear(args);
    // Nitrous is kept per competitor slot, not per car. GetInt does no range check, so IsSlot has
    // to stop values outside 0..7 before they reach the manager.
    if (NitrousManager* n = Nitrous(); n != nullptr && IsSlot(c))
        n->AwardNitrous(c, amount);
    return 0;
}

int SetInfiniteNitrous(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.GetInt(0);
    const bool on = args.GetBool(1);
    Clear(args);
    if (NitrousManager* n = Nitrous(); n != nullptr && IsSlot(c))
        n->SetInfinite(c, on);
    return 0;
}

int EnableNitrousEarning(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    // This is one switch for the whole manager, so it applies to all competitors at once.
    if (NitrousManager* n = Nitrous())
        n->earningEnabled = on ? 1 : 0;
    return 0;
}

// A row of the start transform the playing cutscene gives a competitor's car actor (the identity
// when it has none: the origin, or (0, 0, 1) for the direction).
template <uint32_t Row> int PushCutsceneStartRow(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t competitor = args.GetInt(0);
    Clear(args);
    GameLogicModule* m = Module();
    // Rows 0 and 1 may stay zero because the table instantiates this function only for rows 2 and
    // 3. Fill in the others before adding an entry that reads them. The preset is used only
    // without a module; otherwise the cutscene's transform replaces it.
    KoMathVPU::Matrix44 start = {};
    start.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    start.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (m != nullptr)
        start = m->cutscenes.GetCompetitorActorTransform(competitor);
    args.PushVector(start.rows[Row]);
    return Done(args);
}

int ResetNitrousAmount(lua_State* L)
{
    ScriptArgs args(L);
    // Here one or more arguments select the competitor, unlike GetPlayerVehicleIndex, where the
    // count must be exactly one.
    const int32_t c = args.argumentCount >= 1 ? args.GetInt(0) : Local();
    Clear(args);
    if (NitrousManager* n = Nitrous(); n != nullptr && IsSlot(c))
        n->ResetRecord(c);
    return 0;
}

// The car's speed in miles per hour: the vehicle dynamics' signed value when it has a vehicle in
// the vehicle world, else the length of its velocity.
float CarSpeedMph(int32_t car)
{
    // Answers 0 for no car before the dynamics interface is asked, so callers may pass an
    // unchecked -1.
    if (car < 0)
        return 0.0f;
    return VehicleDynamicsInterface::GetCarSpeed(car);
}

int GetVehicleSpeedMph(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    Clear(args);
    args.PushFloat(CarSpeedMph(car));
    return Done(args);
}

int GetPlayerSpeedMPH(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.argumentCount >= 1 ? args.GetInt(0) : Local();
    Clear(args);
    // The argument is a competitor slot. An inactive competitor or one without a car reads as 0
    // mph, the same as a parked car.
    const Competitor* record = IsSlot(c) ? ActiveCompetitor(c) : nullptr;
    args.PushFloat(record != nullptr && record->car >= 0 ? CarSpeedMph(record->car) : 0.0f);
    return Done(args);
}

int IsPlayerCarMoving(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const int32_t car = PlayerCar();
    const RaceCarModule* cars = RaceCars();
    // The tests go from cheapest precondition to the speed itself, and each protects the ones
    // after it. The speed can be signed, so its absolute value is compared: -3 mph counts as
    // moving, while 0.4 mph counts as standing still.
    const bool moving = car >= 0 && cars != nullptr && cars->IsCarActive(car) && RaceCarInterface::IsVehicleLoaded(car) &&
                        std::fabs(CarSpeedMph(car)) > 0.5f;
    args.PushBool(moving);
    return Done(args);
}

int GetCarDamageLevel(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(args.GetInt(0));
    Clear(args);
    // Nil, not 0, marks a competitor without an active car, so scripts can tell it from an
    // undamaged one. One result is pushed in either case.
    if (ActiveCar(car) == nullptr)
        args.PushNil();
    else
        args.PushFloat(RaceCarInterface::GetDamageLevel(car));
    return Done(args);
}

int IsVehicleLoaded(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = OptionalCar(args);
    Clear(args);
    // The sign test comes first so that the interface is not asked about a -1 car.
    args.PushBool(car >= 0 && RaceCarInterface::IsVehicleLoaded(car));
    return Done(args);
}

int IsCarWrecked(lua_State* L)
{
    ScriptArgs args(L);
    // The argument counts only when it is the single one.
    const int32_t c = args.argumentCount == 1 ? args.GetInt(0) : Local();
    Clear(args);
    const int32_t car = IsSlot(c) ? CarOf(c) : -1;
    // The active test must stay on the left: the car's state is read only once the car is known to
    // be live. A missing car therefore answers false, not wrecked.
    args.PushBool(ActiveCar(car) != nullptr && CompetitorServices::ReadCar(car).wrecked != 0);
    return Done(args);
}

// The command to post is a template parameter, which lets one body serve both the invulnerability
// and the damage-allowed entries. Any command with the same signature can be added as another
// table row.
template <void (*Post)(uint32_t, uint8_t)> int PostCarFlag(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = args.GetInt(0);
    const bool on = args.GetBool(1);
    Clear(args);
    Post(uint32_t(car), on ? 1 : 0);
    return 0;
}

int IsInCar(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t vehicleId = uint32_t(args.GetInt(0));
    // A second argument replaces the player's car. The first is the vehicle id to compare with,
    // not a car index.
    const int32_t car = args.argumentCount >= 2 ? args.GetInt(1) : PlayerCar();
    Clear(args);
    args.PushBool(ActiveCar(car) != nullptr && RaceCarInterface::GetVehicleId(car) == vehicleId);
    return Done(args);
}

int IsVulnerableToWrecking(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(args.GetInt(0));
    Clear(args);
    const RaceCarRecord* r = ActiveCar(car);
    // Either condition is enough: damage of 0.95 answers true even with the flag clear, damage of
    // 0.5 only when the flag is set. The null test on the record also keeps the damage read away
    // from inactive cars.
    args.PushBool(r != nullptr && (RaceCarInterface::GetDamageLevel(car) >= 0.91f || r->vulnerableToWrecking != 0));
    return Done(args);
}

// ---- Triggers ----------------------------------------------------------------------------------

const TriggerModule* Triggers()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
    return handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
}

const TriggerShape* TriggerAt(int32_t index)
{
    const TriggerModule* t = Triggers();
    // Refuses negative indexes here because -1 is what scripts hold after a failed search. The
    // upper bound is left to GetTrigger.
    return t != nullptr && index >= 0 ? t->GetTrigger(index) : nullptr;
}

// A trigger index as the scripts see it: -1 for none.
int32_t ScriptIndex(uint16_t index)
{
    // The sentinel must be translated before widening; otherwise scripts would receive it as a
    // large positive index and could pass it on as a real trigger.
    return index == TriggerData::kNone ? -1 : int32_t(index);
}

// Shared by the single and list tests. The car's sign is checked before the unsigned cast, so
// having no player car answers false.
bool PlayerInTrigger(uint32_t id, uint8_t kind)
{
    const TriggerModule* t = Triggers();
    const int32_t car = PlayerCar();
    return t != nullptr && car >= 0 && t->IsCarInTrigger(uint32_t(car), id, kind);
}

int IsInTrigger(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t count = args.argumentCount;
    const uint32_t id = uint32_t(args.GetInt(0));
    // One argument matches a trigger of any kind and two restrict the match to a kind. Other
    // counts are rejected when the result is pushed, so a call with no arguments or with three
    // answers false.
    const uint8_t kind = count == 2 ? uint8_t(args.GetInt(1)) : TriggerShape::kAnyKind;
    Clear(args);
    args.PushBool((count == 1 || count == 2) && PlayerInTrigger(id, kind));
    return Done(args);
}

int IsInTriggerList(lua_State* L)
{
    ScriptArgs args(L);
    int32_t found = -1;
    // Stops at the first match and returns its argument position counted from 0, not the trigger
    // id. With ids 7, 9 and 12 and the car inside 9 and 12, the answer is 1. The loop reads
    // arguments as it goes, so Clear has to wait until it ends.
    for (uint32_t i = 0; i < args.argumentCount && found == -1; ++i)
        if (PlayerInTrigger(uint32_t(args.GetInt(i)), TriggerShape::kAnyKind))
            found = int32_t(i);
    Clear(args);
    args.PushInt(found);
    return Done(args);
}

int GetTriggerDistanceFromPlayer(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = uint32_t(args.GetInt(0));
    Clear(args);
    const int32_t car = PlayerCar();
    const TriggerModule* t = Triggers();
    // The largest float stands for "no trigger or no car", so a test such as distance < 50 fails.
    // The car-to-car distances above use 0 instead.
    float distance = FLT_MAX;
    uint16_t index = TriggerData::kNone;
    if (t != nullptr)
        t->FindTrigger(&index, id, TriggerShape::kAnyKind);
    // A failed search leaves the sentinel in place, ScriptIndex turns it into -1 and TriggerAt
    // turns that into null, so the single null test below covers it.
    const TriggerShape* trigger = TriggerAt(ScriptIndex(index));
    if (ActiveCar(car) != nullptr && trigger != nullptr)
    {
        const Vector4 p = RaceCarInterface::GetPosition(car);
        const Vector4 q = trigger->GetPosition();
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    args.PushFloat(distance);
    return Done(args);
}

int GetFirstTriggerIndex(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = uint32_t(args.GetInt(0));
    const uint8_t kind = args.argumentCount >= 2 ? uint8_t(args.GetInt(1)) : TriggerShape::kAnyKind;
    Clear(args);
    // Preset to the sentinel so that a missing trigger module gives -1, like a search that finds
    // nothing.
    uint16_t index = TriggerData::kNone;
    if (const TriggerModule* t = Triggers())
        t->FindTrigger(&index, id, kind);
    args.PushInt(ScriptIndex(index));
    return Done(args);
}

// Continues a search begun by GetFirstTriggerIndex. The previous index comes first, then the id
// and the optional kind, which should match those of the first call. A script loops until it
// receives -1.
int GetNextTriggerIndex(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t previous = args.GetInt(0);
    const uint32_t id = uint32_t(args.GetInt(1));
    const uint8_t kind = args.argumentCount >= 3 ? uint8_t(args.GetInt(2)) : TriggerShape::kAnyKind;
    Clear(args);
    uint16_t index = TriggerData::kNone;
    // Does the reverse of ScriptIndex: a negative previous index becomes the sentinel before the
    // narrowing to 16 bits.
    if (const TriggerModule* t = Triggers())
        t->FindNextTrigger(&index, id, kind, previous < 0 ? TriggerData::kNone : uint16_t(previous));
    args.PushInt(ScriptIndex(index));
    return Done(args);
}

int GetTriggerPosition(lua_State* L)
{
    ScriptArgs args(L);
    const TriggerShape* t = TriggerAt(args.GetInt(0));
    Clear(args);
    const Vector4 p = t != nullptr ? t->GetPosition() : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // w is forced to 0 whatever the trigger holds. A missing trigger answers the origin, so check
    // the index first where that matters.
    args.PushVector(Vector4{p.x, p.y, p.z, 0.0f});
    return Done(args);
}

int GetTriggerDirection(lua_State* L)
{
    ScriptArgs args(L);
    const TriggerShape* t = TriggerAt(args.GetInt(0));
    Clear(args);
    // A missing trigger answers the +Z axis, which keeps the result a usable unit direction
    // instead of a zero vector.
    args.PushVector(t != nullptr ? t->GetAxis() : Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    return Done(args);
}

int GetTriggerRotation(lua_State* L)
{
    ScriptArgs args(L);
    const TriggerShape* t = TriggerAt(args.GetInt(0));
    Clear(args);
    float rotation = 0.0f;
    if (t != nullptr && t->shape == TriggerShape::kBox)
    {
        const Vector4 axis = t->GetAxis();
        // The heading around the vertical axis in radians, measured from +Z and negated: an axis
        // of (1, 0, 0) gives about -1.571, and (0, 0, 1) gives 0. Shapes other than boxes keep 0.
        rotation = -std::atan2(axis.x, axis.z);
    }
    args.PushFloat(rotation);
    return Done(args);
}

int GetTriggerRadius(lua_State* L)
{
    ScriptArgs args(L);
    const TriggerShape* t = TriggerAt(args.GetInt(0));
    Clear(args);
    args.PushFloat(t != nullptr ? t->GetBoundingRadius() : 0.0f);
    return Done(args);
}

// Arguments are the competitor slot, the vehicle id, the position in 2 to 4 and the flag in 5,
// then optionally a direction in 6 to 8, an extra value in 9 and a speed in 10.
int SpawnVehicle(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    const uint32_t vehicle = args.GetUInt(1);
    const Vector4 position{args.GetFloat(2), args.GetFloat(3), args.GetFloat(4), 1.0f};
    const bool flag = args.GetBool(5);
    Vector4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    // The optional parts use minimum counts, not the exact ones of TeleportVehicle. Passing a
    // speed therefore means passing the direction and extra value too: 9 arguments bring only the
    // direction, 10 add the extra value and 11 the speed.
    if (args.argumentCount >= 9)
        direction = Normalised(Vector4{args.GetFloat(6), args.GetFloat(7), args.GetFloat(8), 0.0f});
    const uint32_t extra = args.argumentCount >= 10 ? args.GetUInt(9) : 0;
    // A nil speed reads 0, as an absent one.
    const float speed = args.argumentCount >= 11 ? args.GetFloat(10) : 0.0f;
    Clear(args);
    GameLogicModule* m = Module();
    // Fetched without an active test, so a competitor record that is not yet active can still be
    // given a car.
    Competitor* competitor = m != nullptr && IsSlot(c) ? m->competitors.Get(c) : nullptr;
    if (competitor == nullptr)
        return 0;
    // The flow picked the start road: the local car leaves it the other way.
    if (c == Local() && m->spawnPositionSet != 0)
        direction = Vector4{-direction.x, -direction.y, -direction.z, 0.0f};
    // The car is spawned before the teleport so that there is a car to move. SpawnCar receives
    // neither the speed nor the flag; they reach the car only through the teleport, which repeats
    // the same position and direction.
    competitor->SpawnCar(vehicle, extra, position, direction, false);
    m->roadResets.TeleportVehicle(c, position, direction, speed, flag, 0);
    return 0;
}

// The world is ready and loaded within 10 m of the point: the given one with exactly three
// arguments, else the player's car (none: false).
int HasFinishedStreamingWorld(lua_State* L)
{
    constexpr float kLoadedRadius = 10.0f;
    ScriptArgs args(L);
    // The three numbers are read even when the player's car is wanted; CarPosition then overwrites
    // the point.
    Vector4 point{args.GetFloat(0), args.GetFloat(1), args.GetFloat(2), 1.0f};
    const bool given = args.argumentCount == 3;
    Clear(args);
    const RoadWorld::Links& world = RoadWorld::GetLinks();
    bool finished = false;
    // Without a given point and without a player car, both world checks are skipped. The links may
    // be unset, so each is tested before it is called, and an unset one answers false, which
    // leaves a waiting script waiting.
    if (given || CarPosition(PlayerCar(), point))
        finished = world.isWorldReady != nullptr && world.isWorldReady() && world.isAreaLoaded != nullptr &&
                   world.isAreaLoaded(point, kLoadedRadius);
    args.PushBool(finished);
    return Done(args);
}

int HasFinishedStreamingCameraWorld(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const RoadWorld::Links& world = RoadWorld::GetLinks();
    // Only the readiness of the world is asked; no point or loaded area is involved, unlike
    // HasFinishedStreamingWorld.
    args.PushBool(world.isWorldReady != nullptr && world.isWorldReady());
    return Done(args);
}

// An online client in an event others may join asks the host to restart the traffic; everyone
// else restarts it here.
int ResetTraffic(lua_State* L)
{
    lua_settop(L, 0);
    const GameLogicModule* m = Module();
    const NetworkModuleState* network = Network();
    // All conditions must hold for the request to go out. Offline play, the host itself and an
    // event that is not open play all fall through to the local reset.
    if (m != nullptr && m->modes.IsCurrentChallengeOpenPlay() && network != nullptr && network->IsInOnlineGame() &&
        !network->IsHost())
    {
        SendGameLogicMessage(TrafficRestartMessage());
        // Leaving here keeps the client from also resetting its own traffic in addition to asking
        // the host.
        return 0;
    }
    TrafficCommands::ResetTraffic();
    return 0;
}

const TrafficModule* Traffic()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Traffic);
    return handle != nullptr ? handle->Module<TrafficModule>() : nullptr;
}

int IsTrafficRunningForCompetitor(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = Slot(args, 0);
    Clear(args);
    const Competitor* competitor = ActiveCompetitor(c);
    // True by default: for an empty slot or a remote player's car there is no local traffic to
    // wait for, so a script that polls this does not hang.
    bool running = true;
    if (competitor != nullptr && competitor->type != kCompetitorRemotePlayer)
    {
        const RaceCarModule* cars = RaceCars();
        const TrafficModule* traffic = Traffic();
        const int32_t car = competitor->car;
        // The active test must precede the record access, because the record is dereferenced
        // without a null test of its own.
        running = cars != nullptr && traffic != nullptr && cars->IsCarActive(car) && cars->HasCarModel(car) &&
                  traffic->IsAreaReady(cars->GetCarRecord(car)->worldMatrix.rows[3]);
    }
    args.PushBool(running);
    return Done(args);
}

// Off sends the origin; on with the flag alone the local competitor's car position.
int EnableKillTrafficAtLocation(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Vector4 position{args.GetFloat(1), args.GetFloat(2), args.GetFloat(3), 1.0f};
    // Tells (true), meaning the player's position, from (true, 10, 0, 20), which sends (10, 0,
    // 20). The other arguments have been read by then but are replaced in the first case.
    const bool flagOnly = args.argumentCount == 1;
    Clear(args);
    // CarPosition writes the car's position into `position` as part of the second condition, so
    // that branch body runs only when the lookup failed, and then the origin is sent.
    if (!on)
        position = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    else if (flagOnly && !CarPosition(CarOf(Local()), position))
        position = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    TrafficCommands::EnableKillTrafficAtLocation(position, on ? 1 : 0, 0);
    return 0;
}

int EnablePhysicsEffects(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    VehicleWorldPosts::SetPhysicsEffects(on);
    return 0;
}

int GetPlayerVehicleToughness(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t car = CarOf(Slot(args, 0));
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* r = cars != nullptr && car >= 0 ? cars->GetCarRecord(car) : nullptr;
    args.PushFloat(r != nullptr ? r->toughness : 0.0f);
    return Done(args);
}

// The local competitor's steering is its controller's right axis less its left; another's that
// of the AI driver that controls it, 0 without one.
int GetSteering(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.argumentCount >= 1 ? Slot(args, 0) : Local();
    Clear(args);
    float steering = 0.0f;
    const Competitor* competitor = ActiveCompetitor(c);
    // The local slot is handled first, so for it the controller is read even if an AI driver is
    // set as its controller.
    if (competitor != nullptr && c == Local())
    {
        // Two one-sided values become one signed number: right 0.75 and left 0.25 give 0.5, left
        // alone gives a negative value, and both fully pressed cancel to 0. Without a controller
        // state the steering stays 0.
        if (const ControllerState* state = PeripheralsInterface::GetControllerState())
            steering = state->actions[kActionSteerRight].value - state->actions[kActionSteerLeft].value;
    }
    else if (competitor != nullptr && competitor->controller == kControllerAI)
    {
        // The lookup goes by the competitor's AI driver, not its slot. Competitors that are
        // neither local nor AI controlled keep 0.
        if (const AIControls* controls = AIInterface::GetDriverControlBlock(competitor->aiDriver))
            steering = controls->steering;
    }
    args.PushFloat(steering);
    return Done(args);
}

// Car A touches car B: a contact of A's between two race cars with B's entity on either side, or
// one of A's race-car contacts with B's entity. False while A has no vehicle in the vehicle world.
int IsHittingRaceCar(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t a = args.GetInt(0), b = args.GetInt(1);
    Clear(args);
    const RaceCarModule* cars = RaceCars();
    const RaceCarRecord* record = cars != nullptr ? cars->GetCarRecord(a) : nullptr;
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    const VehicleWorldModule* world = handle != nullptr ? handle->Module<VehicleWorldModule>() : nullptr;
    bool hitting = false;
    // A non-null record implies the race car module exists, which is why `cars` is used below
    // without another test.
    if (record != nullptr && record->vehicleWorldSlot >= 0 && world != nullptr)
    {
        // Contacts store entity ids, so B's car index is converted once before the lists are
        // searched.
        const uint32_t target = cars->CarIndexToEntityId(b);
        const EntityTypeTable& types = GetEntityTypeTable();
        auto isRaceCar = [&](uint32_t id) { return types.Get(id) == RaceCarRecord::kEntityType; };
        const VehicleContactLists& lists = world->contactLists;
        const VehicleContactRecord* contacts = lists.GetCarContacts(a);
        // The null test sits in the loop condition, so a car without a contact list simply runs no
        // iterations. The search ends at the first hit.
        for (uint32_t i = 0; contacts != nullptr && i < lists.GetCarContactCount(a) && !hitting; ++i)
        {
            const VehicleContactRecord& c = contacts[i];
            // B may be recorded on either side of the contact, so both ids are compared. The type
            // tests limit this list to contacts between two race cars.
            hitting = isRaceCar(c.ownEntityId) && isRaceCar(c.otherEntityId) &&
                      (c.ownEntityId == target || c.otherEntityId == target);
        }
        const RaceCarContactRecord* extended = lists.GetCarExtendedContacts(a);
        // Searched only if the first list gave no hit. These records are race-car contacts
        // already, so there is no entity type test.
        for (uint32_t i = 0; extended != nullptr && i < lists.GetCarExtendedContactCount(a) && !hitting; ++i)
            hitting = extended[i].contact.ownEntityId == target || extended[i].contact.otherEntityId == target;
    }
    args.PushBool(hitting);
    return Done(args);
}

// The traffic vehicle of that entity id: the position row of its slot's matrix; the origin for
// an id outside the traffic module's slots.
int GetTrafficEntityPosition(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t entity = args.GetUInt(0);
    Clear(args);
    const TrafficModule* traffic = Traffic();
    Vector4 position{0.0f, 0.0f, 0.0f, 0.0f};
    // The subtraction is unsigned on purpose: if the first id were 100, id 98 would wrap to
    // 4294967294 and fail the upper bound, so one comparison rejects ids on both sides of the
    // range.
    const uint32_t slot = traffic != nullptr ? entity - traffic->GetFirstVehicleEntityId() : 0;
    if (traffic != nullptr && slot < TrafficLimits::kRecords)
    {
        // The matrix is read for whatever slot the id names; nothing here tests whether a vehicle
        // currently occupies it.
        const Vector4& p = traffic->system.worldMatrices[slot].rows[3];
        position = Vector4{p.x, p.y, p.z, 0.0f};
    }
    args.PushVector(position);
    return Done(args);
}

// The way the competitor's route leaves its current point; nil without a route to follow.
int CalculateForwardDirection(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t c = args.argumentCount >= 1 ? Slot(args, 0) : Local();
    Clear(args);
    const Competitor* competitor = ActiveCompetitor(c);
    Vector4 direction{};
    // Nil, not a zero vector, reports the lack of a route, so scripts must test the result before
    // using it as a direction. An inactive competitor is treated the same way.
    if (competitor != nullptr && AIInterface::GetRouteDirection(competitor->aiRecordId, direction))
        args.PushVector(direction);
    else
        args.PushNil();
    return Done(args);
}

// The rows built so far, in the table's order.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"IsInTrigger", IsInTrigger},
    {"IsInTriggerList", IsInTriggerList},
    {"IsInCar", IsInCar},
    {"IsVehicleCop", IsVehicleCop},
    {"IsHittingRaceCar", IsHittingRaceCar},
    {"ChangeRaceCar", ChangeRaceCar},
    {"SpawnVehicle", SpawnVehicle},
    {"TeleportVehicle", TeleportVehicle},
    {"ClearResetOnRoad", ClearResetOnRoad},
    {"SetRaceCarInvulnerable", PostCarFlag<RaceCarCommands::SetRaceCarInvulnerable>},
    {"SetRaceCarDamageAllowed", PostCarFlag<RaceCarCommands::SetRaceCarDamageAllowed>},
    {"SetEngineState", SetEngineState},
    {"SetHeadlightsState", SetHeadlightsState},
    {"SetSirenState", SetSirenState},
    {"ResetAlongRoad", ResetAlongRoad},
    {"HasFinishedStreamingWorld", HasFinishedStreamingWorld},
    {"HasFinishedStreamingCameraWorld", HasFinishedStreamingCameraWorld},
    {"GetPlayerVehicleIndex", GetPlayerVehicleIndex},
    {"GetVehiclePosition", PushCarRow<3>},
    {"GetPointDistanceToVehicle", GetPointDistanceToVehicle<false>},
    {"GetPointDistanceSquaredToVehicle", GetPointDistanceToVehicle<true>},
    {"GetVehicleDistanceToVehicle", GetVehicleDistanceToVehicle},
    {"GetVehicleDirection", PushCarRow<2>},
    {"GetSignedVehicleSpeed", GetSignedVehicleSpeed},
    {"GetVehicleSpeedMph", GetVehicleSpeedMph},
    {"GetClosingSpeed", GetClosingSpeed},
    {"GetPlayerSpeedMPH", GetPlayerSpeedMPH},
    {"GetPlayerTopSpeedMPH", GetPlayerTopSpeedMPH},
    {"IsPlayerCarMoving", IsPlayerCarMoving},
    {"GetRaceCarDistanceFromPlayer", GetRaceCarDistanceFromPlayer},
    {"GetTriggerDistanceFromPlayer", GetTriggerDistanceFromPlayer},
    {"GetFirstTriggerIndex", GetFirstTriggerIndex},
    {"GetNextTriggerIndex", GetNextTriggerIndex},
    {"GetTriggerPosition", GetTriggerPosition},
    {"GetTriggerDirection", GetTriggerDirection},
    {"GetTriggerRotation", GetTriggerRotation},
    {"GetTriggerRadius", GetTriggerRadius},
    {"IsVehicleActive", IsVehicleActive},
    {"ResetCarDamageLevel", ResetCarDamageLevel},
    {"SetCarDamageLevel", SetCarDamageLevel},
    {"GetCarDamageLevel", GetCarDamageLevel},
    {"ResetBurstTyres", ResetBurstTyres},
    {"SetVulnerableToWrecking", SetVulnerableToWrecking},
    {"IsVulnerableToWrecking", IsVulnerableToWrecking},
    {"IsVehiclePhysical", IsVehiclePhysical},
    {"IsVehicleLoaded", IsVehicleLoaded},
    {"StopTraffic", StopTraffic},
    {"ResetTraffic", ResetTraffic},
    {"StartTraffic", StartTraffic},
    {"IsTrafficRunningForCompetitor", IsTrafficRunningForCompetitor},
    {"AwardNitrous", AwardNitrous},
    {"SetInfiniteNitrous", SetInfiniteNitrous},
    {"EnableNitrousEarning", EnableNitrousEarning},
    {"ResetNitrousAmount", ResetNitrousAmount},
    {"GetCutsceneStartPosition", PushCutsceneStartRow<3>},
    {"GetCutsceneStartDirection", PushCutsceneStartRow<2>},
    {"EnableKillTrafficAtLocation", EnableKillTrafficAtLocation},
    {"SetTrafficDensity", SetTrafficDensity},
    {"GetTrafficEntityPosition", GetTrafficEntityPosition},
    {"EnablePhysicsEffects", EnablePhysicsEffects},
    {"IsCarWrecked", IsCarWrecked},
    {"GetSteering", GetSteering},
    {"SetToughness", SetToughness},
    {"SetHardStopAllowed", SetHardStopAllowed},
    {"CalculateForwardDirection", CalculateForwardDirection},
    {"GetSelectedVehicleId", GetSelectedVehicleId},
    {"GetSelectedColourId", GetSelectedColourId},
    {"GetPlayerVehicleToughness", GetPlayerVehicleToughness},
};
} // namespace vehicle_scripts_detail

// Looks a function up by its script name without a Lua state. This, GetNames and Register share
// one table and take its length from std::size, so a new row shows up in all three without further
// edits.
ScriptHost::Function VehicleScripts::Find(const char* name)
{
    using namespace vehicle_scripts_detail;
    return ScriptHost::FindFunction(kFunctions, uint32_t(std::size(kFunctions)), name);
}

// The caller supplies the array and its capacity. The names are literals in the static table, so
// they need not be freed.
uint32_t VehicleScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace vehicle_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

// Hands the whole table to the script host. The text in a row is the name scripts call, so
// renaming one breaks the scripts that use it, while the C++ function behind it can be renamed
// freely.
void VehicleScripts::Register(ScriptHost& host)
{
    using namespace vehicle_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)));
}
