/*
 * Drives the vehicle script functions from Lua and checks both ends: the values a snippet returns
 * and the commands or requests it leaves in the modules. A test first builds its world with Racer
 * (a competitor) and SetCar (an active car), then calls Run; results are read back by their place
 * in the return list, counted from 1, and posted commands are read out of the race-car, traffic or
 * vehicle-world inbox. Inboxes keep their commands from one Run to the next, so a test that checks
 * counts per case resets the list first. Some tests put a module of their own into the
 * process-wide module directory and must put the saved pointer back before they end, because their
 * module is a local object.
 */
#include <string>
#include <vector>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/modes/mode_test_data.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "gamelogic/scriptapi/vehicle_script_functions.h"
#include "racecar/race_car_commands.h"
#include "player/peripherals/peripherals_module.h"
#include "traffic/traffic_commands.h"
#include "traffic/traffic_module.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"
#include "vehicle/damage_commands.h"
#include "vehicle/vehicle_world_module.h"
#include "app/modules/entity_table.h"
#include "core/memory/linear_arena.h"

namespace vehicle_script_functions_test
{
using roads_test::FakeRoads;
using script_api_test::ScriptWorldTest;

// Fixture for the race-car side of the script world; the trigger tests further down derive from it
// in turn.
class VehicleScriptsTest : public ScriptWorldTest
{
protected:
    // Counts the commands with this id among all that were posted since the inbox was last
    // emptied, so two Runs in one test add up. Each entry pairs the command id with the command's
    // bytes.
    size_t RaceCarCommandsOf(uint32_t id)
    {
        size_t n = 0;
        for (const auto& c : Commands(*raceCarInbox))
            n += c.first == id ? 1 : 0;
        return n;
    }
};

// Checks the registered names as a subsequence of the list: a listed name that is not registered
// is passed over, but a registered name that is not listed, or that comes too early, fails.
TEST_F(VehicleScriptsTest, EveryBuiltRowIsRegisteredInTheTablesOrder)
{
    // The vehicle table's rows, in order.
    const std::vector<std::string> table = {
        "IsInTrigger", "IsInTriggerList", "IsInCar", "IsVehicleCop", "IsHittingRaceCar", "ChangeRaceCar",
        "SpawnVehicle", "TeleportVehicle", "ClearResetOnRoad", "SetRaceCarInvulnerable", "SetRaceCarDamageAllowed",
        "SetEngineState", "SetHeadlightsState", "SetSirenState", "ResetAlongRoad", "HasFinishedStreamingWorld",
        "HasFinishedStreamingCameraWorld", "GetPlayerVehicleIndex", "GetVehiclePosition", "GetPointDistanceToVehicle",
        "GetPointDistanceSquaredToVehicle", "GetVehicleDistanceToVehicle", "GetVehicleDirection",
        "GetSignedVehicleSpeed", "GetVehicleSpeedMph", "GetClosingSpeed", "GetPlayerSpeedMPH", "GetPlayerTopSpeedMPH",
        "IsPlayerCarMoving", "GetRaceCarDistanceFromPlayer", "GetTriggerDistanceFromPlayer", "GetFirstTriggerIndex",
        "GetNextTriggerIndex", "GetTriggerPosition", "GetTriggerDirection", "GetTriggerRotation", "GetTriggerRadius",
        "IsVehicleActive", "ResetCarDamageLevel", "SetCarDamageLevel", "GetCarDamageLevel", "ResetBurstTyres",
        "SetVulnerableToWrecking", "IsVulnerableToWrecking", "IsVehiclePhysical", "IsVehicleLoaded", "StopTraffic",
        "ResetTraffic", "StartTraffic", "IsTrafficRunningForCompetitor", "AwardNitrous", "SetInfiniteNitrous",
        "EnableNitrousEarning", "ResetNitrousAmount", "GetCutsceneStartPosition", "GetCutsceneStartDirection",
        "EnableKillTrafficAtLocation", "SetTrafficDensity",
        "GetTrafficEntityPosition", "EnablePhysicsEffects", "IsCarWrecked", "GetSteering", "SetToughness",
        "SetHardStopAllowed", "CalculateForwardDirection", "GetSelectedVehicleId", "GetSelectedColourId",
        "GetPlayerVehicleToughness"};
    // GetNames writes at most the capacity it is given, so the array must stay larger than the
    // table. Raise both 96s together if the table outgrows them.
    const char* names[96] = {};
    const uint32_t n = VehicleScripts::GetNames(names, 96);
    size_t at = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
        // The cursor only moves forward. A name that belongs before the previous one is therefore
        // not found, the cursor runs to the end, and the names after it fail as well; the first
        // message is the one to read.
        while (at < table.size() && table[at] != names[i])
            ++at;
        EXPECT_LT(at, table.size()) << names[i] << " is not in the table, or out of its order";
    }
}

// The script names car 6, yet the request lands in slot 4: the function looks up the competitor
// that drives the car and files the request under that competitor. Different numbers for car and
// competitor make a mix-up of the two show.
TEST_F(VehicleScriptsTest, TeleportReadsDirectionAndSpeedByArgumentCount)
{
    Racer(4, kCompetitorAI, -1);
    module->competitors.records[4].car = 6;
    struct Case
    {
        const char* call;
        float dx, dz, speed;
    };
    // With five or six arguments the direction falls back to +x and the speed to 0. Eight give a
    // direction, which is normalised: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). Nine add
    // the speed. A tenth argument matches no known form, so direction and speed fall back to the
    // defaults again.
    const Case cases[] = {
        {"TeleportVehicle(6, 1, 2, 3, true)", 1.0f, 0.0f, 0.0f},
        {"TeleportVehicle(6, 1, 2, 3, true, 0)", 1.0f, 0.0f, 0.0f},
        {"TeleportVehicle(6, 1, 2, 3, true, 0, 0, 4)", 0.0f, 1.0f, 0.0f},
        {"TeleportVehicle(6, 1, 2, 3, true, 3, 0, 4, 12.5)", 0.6f, 0.8f, 12.5f},
        {"TeleportVehicle(6, 1, 2, 3, true, 3, 0, 4, 12.5, 9)", 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Without this reset a call that wrote nothing would still pass on the values of the case
        // before it.
        module->roadResets.requests[4].Reset();
        Run(c.call);
        const VehicleResetRequest& r = module->roadResets.requests[4];
        EXPECT_EQ(r.position.x, 1.0f) << c.call;
        EXPECT_EQ(r.position.z, 3.0f) << c.call;
        EXPECT_NEAR(r.direction.x, c.dx, 1e-6f) << c.call;
        EXPECT_NEAR(r.direction.z, c.dz, 1e-6f) << c.call;
        EXPECT_EQ(r.speed, c.speed) << c.call;
        EXPECT_EQ(r.trafficOption, 1u) << c.call;
    }
    // After the reset the position reads 0, so an x of 1 below would mean that the call for car 5
    // had been filed under competitor 4.
    module->roadResets.requests[4].Reset();
    Run("TeleportVehicle(5, 1, 2, 3, true)");
    EXPECT_EQ(module->roadResets.requests[4].position.x, 0.0f) << "no competitor drives car 5";
}

TEST_F(VehicleScriptsTest, CarCommandsNeedACar)
{
    // No competitor exists yet, so ChangeRaceCar, which takes no car argument and works on the
    // player's car, has nothing to act on either.
    Run("SetSirenState(-1, true); SetEngineState(-1, true); SetHeadlightsState(-1, 'On'); ChangeRaceCar(77)");
    EXPECT_EQ(raceCarInbox->GetCount(), 0) << "car -1 posts nothing, nor a player without a car";
    Racer(0, kCompetitorLocalPlayer, 0);
    // Car 2 was never made active with SetCar, yet its three commands are posted: siren, engine
    // and headlights only refuse a missing index. The damage functions are stricter and want an
    // active car.
    Run("SetSirenState(2, true); SetEngineState(2, false); SetHeadlightsState(2, 'On'); ChangeRaceCar(77)");
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetSirenState), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetEngineState), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetHeadlightsState), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kChangeRaceCar), 1u);
}

TEST_F(VehicleScriptsTest, PositionsAndTopSpeed)
{
    // Without a player car the top speed is a high fallback rather than 0, the index is -1 and the
    // car is not active.
    Run("return GetPlayerTopSpeedMPH(), GetPlayerVehicleIndex(), IsVehicleActive()");
    EXPECT_FLOAT_EQ(float(Number(1)), 999.9f) << "no player car";
    EXPECT_EQ(Number(2), -1.0);
    EXPECT_FALSE(Bool(3));
    Racer(1, kCompetitorLocalPlayer, 0);
    // Competitor 1 drives car 3, so a function that returned the competitor's index in place of
    // the car's would give 1 and fail.
    module->competitors.records[1].car = 3;
    SetCar(3, 10.0f, {5.0f, 6.0f, 7.0f, 1.0f});
    // Row 2 of a car's world matrix is its forward axis and row 3 its position. The axis points to
    // -z here so that it can't be mistaken for an identity matrix.
    raceCars->cars[3].worldMatrix.rows[2] = {0.0f, 0.0f, -1.0f, 0.0f};
    // Calls without an argument mean the local player's car. Car 2 was not set up and so is not
    // active, and competitor 9 lies outside the slots 0 to 7, which gives -1.
    Run("local p = GetVehiclePosition() local d = GetVehicleDirection(3) "
        "return p.x, p.y, p.z, d.z, GetPlayerVehicleIndex(), IsVehicleActive(), IsVehicleActive(2), "
        "GetPlayerVehicleIndex(9)");
    EXPECT_EQ(Number(1), 5.0);
    EXPECT_EQ(Number(2), 6.0);
    EXPECT_EQ(Number(3), 7.0);
    EXPECT_EQ(Number(4), -1.0);
    EXPECT_EQ(Number(5), 3.0);
    EXPECT_TRUE(Bool(6));
    EXPECT_FALSE(Bool(7));
    EXPECT_EQ(Number(8), -1.0);
    // The car selection asks this callback whose choice it holds; the test answers competitor 0
    // although the local player in this world is competitor 1. The selection is thus independent
    // of the race's records.
    module->carSelect.links.localCompetitor = [](void*) { return 0; };
    module->carSelect.SetSelectedVehicle(0xC0FFEE);
    module->carSelect.SetSelectedColour(0xBEE5);
    Run("return GetSelectedVehicleId(), GetSelectedColourId()");
    // Lua hands numbers back as doubles, which hold every 32-bit id exactly, so an exact
    // comparison is right here.
    EXPECT_EQ(Number(1), double(0xC0FFEE));
    EXPECT_EQ(Number(2), double(0xBEE5)) << "the local competitor's colour";
}

TEST_F(VehicleScriptsTest, CutsceneStartRowsAreThoseOfTheCompetitorsCarActor)
{
    // Asked before any scene plays, the functions still return vectors instead of nil: position
    // (0, 0, 0) and direction (0, 0, 1), which are rows 3 and 2 of an identity matrix.
    Run("local p = GetCutsceneStartPosition(2) local d = GetCutsceneStartDirection(2) return p.x, p.y, p.z, d.x, d.z");
    EXPECT_EQ(Number(1), 0.0) << "no scene: the identity";
    EXPECT_EQ(Number(3), 0.0);
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_EQ(Number(5), 1.0);
    // The cutscene module is given the address of this local, so Stop has to run before the test
    // returns.
    DovViewModels::CutsceneScene scene;
    scene.actorCount = 2;
    DovViewModels::CutsceneTestStage::Play(module->cutscenes, &scene);
    // A turn about y with sine 0.6 and cosine 0.8. The direction is read from row 2, giving (0.6,
    // 0, 0.8), and the position from row 3; a function reading row 0 would return x 0.8 and fail.
    KoMathVPU::Matrix44 at = {};
    at.rows[0] = {0.8f, 0.0f, -0.6f, 0.0f};
    at.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    at.rows[2] = {0.6f, 0.0f, 0.8f, 0.0f};
    at.rows[3] = {-12.5f, 3.0f, 40.25f, 1.0f};
    DovViewModels::CutsceneTestStage::AddActor(module->cutscenes, 1, 19, 2, at);
    Run("local p = GetCutsceneStartPosition(2) local d = GetCutsceneStartDirection(2) "
        "local q = GetCutsceneStartPosition(3) return p.x, p.y, p.z, d.x, d.z, q.x, q.y");
    EXPECT_EQ(Number(1), -12.5);
    EXPECT_EQ(Number(2), 3.0);
    EXPECT_EQ(Number(3), 40.25);
    EXPECT_FLOAT_EQ(float(Number(4)), 0.6f);
    EXPECT_FLOAT_EQ(float(Number(5)), 0.8f);
    EXPECT_EQ(Number(6), 0.0) << "competitor 3 plays no actor";
    EXPECT_EQ(Number(7), 0.0);
    DovViewModels::CutsceneTestStage::Stop(module->cutscenes);
}

TEST_F(VehicleScriptsTest, TrafficAndResets)
{
    // Both commands go into one inbox, and their order matters: read the other way round, a stop
    // and a start would leave traffic stopped.
    Run("StopTraffic(); StartTraffic()");
    const auto t = Commands(*traffic);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].first, uint32_t(kTrafficStop));
    EXPECT_EQ(t[1].first, uint32_t(kTrafficStart));
    Racer(2, kCompetitorAI);
    // Marks a request as waiting by hand, so that the check afterwards can only pass if the script
    // call cleared it.
    module->roadResets.pending[2] = 1;
    Run("ClearResetOnRoad(2)");
    EXPECT_FALSE(module->roadResets.IsRequestPending(2));
}
TEST_F(VehicleScriptsTest, DistancesAndSpeeds)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(5);
    SetCar(0, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    // The place makes whole distances: from car 0 at the origin it is the root of 9 + 16 + 144 =
    // 169, so 13, and from the point (3, 4, 0) it is 12.
    SetCar(5, 0.0f, {3.0f, 4.0f, 12.0f, 1.0f});
    // The signed speed is the velocity along this forward axis. With forward +z and velocity (3,
    // 0, -8) the result is -8: the sideways 3 does not count and no conversion to mph takes place.
    raceCars->cars[0].worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    raceCars->cars[0].velocity = {3.0f, 0.0f, -8.0f, 0.0f};
    // The closing speed is the length of the velocity difference: (3, 0, -8) less (0, 4, -8) is
    // (3, -4, 0), length 5, and times 2.2369363 about 11.18 mph. The shared -8 cancels out, which
    // a function that took one car's speed alone would not manage.
    raceCars->cars[5].velocity = {0.0f, 4.0f, -8.0f, 0.0f};
    Run("return GetPointDistanceToVehicle({x=3, y=4, z=0}), GetPointDistanceSquaredToVehicle({x=3, y=4, z=0}), "
        "GetPointDistanceToVehicle({x=3, y=4, z=0}, 5), GetVehicleDistanceToVehicle(0, 5), "
        "GetRaceCarDistanceFromPlayer(5), GetRaceCarDistanceFromPlayer(6), GetSignedVehicleSpeed(), "
        "GetClosingSpeed(0, 5), GetClosingSpeed(0, 6)");
    EXPECT_FLOAT_EQ(float(Number(1)), 5.0f);
    EXPECT_FLOAT_EQ(float(Number(2)), 25.0f);
    EXPECT_FLOAT_EQ(float(Number(3)), 12.0f) << "two arguments: the car given";
    EXPECT_FLOAT_EQ(float(Number(4)), 13.0f);
    EXPECT_FLOAT_EQ(float(Number(5)), 13.0f);
    EXPECT_EQ(Number(6), 0.0) << "an inactive car";
    EXPECT_FLOAT_EQ(float(Number(7)), -8.0f) << "reversing is negative";
    EXPECT_NEAR(Number(8), 5.0 * 2.2369363, 1e-4) << "the velocity difference in mph";
    EXPECT_EQ(Number(9), 0.0);
}

TEST_F(VehicleScriptsTest, DamageAndToughnessNeedAnActiveCar)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    // The competitors exist but no car is active yet, so the four calls must leave the inbox
    // empty. The same four calls are repeated below with the cars in place, which shows that the
    // active car makes the difference.
    Run("ResetCarDamageLevel(); SetCarDamageLevel(3, 0.5, true); ResetBurstTyres(3); SetVulnerableToWrecking(3, true)");
    EXPECT_EQ(raceCarInbox->GetCount(), 0) << "no car is active";
    SetCar(0, 0.0f);
    SetCar(3, 0.0f);
    // The last two calls name 9 and 8, beyond the slots 0 to 7. The counts of exactly one below
    // therefore also prove that out-of-range indices post nothing.
    Run("ResetCarDamageLevel(); SetCarDamageLevel(3, 0.5, true); ResetBurstTyres(3); SetVulnerableToWrecking(3, true); "
        "SetToughness(3, 2.5); SetHardStopAllowed(3, true); SetToughness(9, 1); SetCarDamageLevel(8, 1)");
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kResetCarDamageLevel), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetCarDamageLevel), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kResetBurstTyres), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetVulnerableToWrecking), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetToughness), 1u) << "competitor 9 has no car";
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetHardStopAllowed), 1u);
    Run("return IsVehiclePhysical(3), IsVehicleCop(3)");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "no vehicle-list entry";
    // Being physical means having an entry in the vehicle world: giving the car a slot there is
    // enough to turn the answer from false to true.
    raceCars->cars[3].vehicleWorldSlot = 2;
    Run("return IsVehiclePhysical(3)");
    EXPECT_TRUE(Bool(1));
    // With the flag off the 0.7 is dropped and 0 is sent along with set 0; with the flag on the
    // value goes through as given.
    Run("SetTrafficDensity(false, 0.7); SetTrafficDensity(true, 0.7)");
    const auto density = CommandsOf<TrafficDensityCommand>(*traffic, kTrafficSetDensity);
    ASSERT_EQ(density.size(), 2u);
    EXPECT_EQ(density[0].density, 0.0f) << "no override: density 0";
    EXPECT_EQ(density[0].set, 0u);
    EXPECT_FLOAT_EQ(density[1].density, 0.7f);
    EXPECT_EQ(density[1].set, 1u);
}
TEST_F(VehicleScriptsTest, CommandsCarryTheirValuesAndReturnNothing)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    SetCar(0, 0.0f);
    SetCar(3, 0.0f);
    // In this world competitor 3 also drives car 3, so functions that take a competitor and those
    // that take a car post the same index. The values 2.5 and 0.25 are exact in binary, which
    // allows comparing them without a tolerance.
    Run("SetEngineState(3, true); SetEngineState(3, false); SetToughness(3, 2.5); SetSirenState(3, true); "
        "SetSirenState(3, false); SetHardStopAllowed(3, true); SetCarDamageLevel(3, 0.25, true)");
    const auto engine = CommandsOf<RaceCarCommands::CarByteCommand>(*raceCarInbox, RaceCarCommands::kSetEngineState);
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_EQ(engine[0].car, 3);
    EXPECT_EQ(engine[0].value, 1u);
    EXPECT_EQ(engine[1].value, 0u);
    const auto tough = CommandsOf<RaceCarCommands::CarFloatCommand>(*raceCarInbox, RaceCarCommands::kSetToughness);
    ASSERT_EQ(tough.size(), 1u);
    EXPECT_EQ(tough[0].car, 3) << "competitor 3's car";
    EXPECT_EQ(tough[0].value, 2.5f);
    const auto siren =
        CommandsOf<RaceCarCommands::SetSirenStateCommand>(*raceCarInbox, RaceCarCommands::kSetSirenState);
    ASSERT_EQ(siren.size(), 2u);
    // One true from the script switches on both siren fields of the command.
    EXPECT_EQ(siren[0].car, 3);
    EXPECT_EQ(siren[0].sirenOn, 1u);
    EXPECT_EQ(siren[0].secondSiren, 1u);
    // Off turns both sirens off.
    EXPECT_EQ(siren[1].car, 3);
    EXPECT_EQ(siren[1].sirenOn, 0u);
    EXPECT_EQ(siren[1].secondSiren, 0u);
    const auto hardStop =
        CommandsOf<RaceCarCommands::CarByteCommand>(*raceCarInbox, RaceCarCommands::kSetHardStopAllowed);
    ASSERT_EQ(hardStop.size(), 1u);
    EXPECT_EQ(hardStop[0].value, 1u);
    const auto damage =
        CommandsOf<RaceCarCommands::SetCarDamageLevelCommand>(*raceCarInbox, RaceCarCommands::kSetCarDamageLevel);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].level, 0.25f);
    // The third argument of SetCarDamageLevel arrives as the spread field.
    EXPECT_EQ(damage[0].spread, 1u);

    // These functions act only and give the script no result. Each call gets a "return" put before
    // it, so a value pushed by mistake would stay on the Lua stack and be counted.
    const char* const calls[] = {"ChangeRaceCar(5)", "TeleportVehicle(3, 1, 2, 3, false)", "ClearResetOnRoad()",
                                 "SetEngineState(3, true)", "SetHeadlightsState(3, 'Off')", "SetSirenState(3, false)",
                                 "ResetAlongRoad(3, 0, 0, 0, 0, 0, 1, 0, 10, false)", "ResetCarDamageLevel(3)",
                                 "SetCarDamageLevel(3, 0)", "ResetBurstTyres(3)", "SetVulnerableToWrecking(3, true)",
                                 "StopTraffic()", "StartTraffic()", "SetTrafficDensity(true, 1)",
                                 "SetToughness(3, 1)", "SetHardStopAllowed(3, false)"};
    for (const char* call : calls)
    {
        // The joined string is a temporary that lives until the end of this statement, so its
        // pointer is good for the whole Run but must not be kept beyond it.
        Run((std::string("return ") + call).c_str());
        EXPECT_EQ(lua_gettop(L), 0) << call;
    }
}
TEST_F(VehicleScriptsTest, ResetAlongRoadPassesItsSpeedFlagAndMode)
{
    Racer(2, kCompetitorAI);
    module->roadResets.requests[2].Reset();
    // The arguments are the competitor, three numbers for the position, three for the direction,
    // then the speed 17.5, a further number and the traffic flag. Here the first argument picks
    // the request slot directly, unlike TeleportVehicle, which takes a car.
    Run("ResetAlongRoad(2, 1, 2, 3, 0, 0, 1, 17.5, 40, true)");
    const VehicleResetRequest& r = module->roadResets.requests[2];
    EXPECT_EQ(r.speed, 17.5f);
    EXPECT_EQ(r.trafficOption, 1u);
    EXPECT_EQ(r.flags, 6u);
    // Competitor 9 has no slot. With request 2 cleared first, a speed of 17.5 there would show
    // that the call had reached the wrong record.
    module->roadResets.requests[2].Reset();
    Run("ResetAlongRoad(9, 1, 2, 3, 0, 0, 1, 17.5, 40, true)");
    EXPECT_EQ(module->roadResets.requests[2].speed, 0.0f);
}
TEST_F(VehicleScriptsTest, CarZeroIsACar)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    SetCar(0, 0.0f);
    // Index 0 is a real competitor and a real car; only -1 stands for none. A guard written as a
    // test for zero or "not positive" would silently drop the first car, and these counts would
    // fall to 0.
    Run("SetToughness(0, 3); SetHardStopAllowed(0, true); SetEngineState(0, true); SetSirenState(0, true)");
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetToughness), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetHardStopAllowed), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetEngineState), 1u);
    EXPECT_EQ(RaceCarCommandsOf(RaceCarCommands::kSetSirenState), 1u);
}
} // namespace vehicle_script_functions_test

namespace vehicle_script_functions_test
{
TEST_F(VehicleScriptsTest, NitrousFunctionsReachTheCompetitorsRecord)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    NitrousManager& n = module->nitrous;
    // The amount is capped at 100, so 150 is cut while 35 passes unchanged.
    Run("AwardNitrous(3, 150); AwardNitrous(0, 35)");
    EXPECT_EQ(n.GetAmount(3), 100.0f) << "clamped";
    EXPECT_EQ(n.GetAmount(0), 35.0f);
    // Competitor 3 enters with a full 100. The amount of 0 afterwards shows that switching
    // infinite nitrous on clears the record before it sets the flag; in the other order the flag
    // would be lost.
    Run("SetInfiniteNitrous(3, true)");
    EXPECT_EQ(n.GetAmount(3), 0.0f) << "the record is reset first";
    EXPECT_EQ(n.records[3].infinite, 1);
    Run("SetInfiniteNitrous(3, false)");
    EXPECT_EQ(n.records[3].infinite, 0);
    Run("EnableNitrousEarning(true)");
    EXPECT_EQ(n.earningEnabled, 1);
    Run("EnableNitrousEarning(false)");
    EXPECT_EQ(n.earningEnabled, 0);
    // The award brings the amount back above 0 first, since otherwise the reset would have nothing
    // to clear and the check would prove nothing.
    Run("AwardNitrous(3, 20); ResetNitrousAmount(3)");
    EXPECT_EQ(n.GetAmount(3), 0.0f);
    Run("ResetNitrousAmount()");
    EXPECT_EQ(n.GetAmount(0), 0.0f) << "no argument: the local competitor";
    // Indices on both sides of the valid range must be turned away before they are used to reach
    // into the records.
    Run("AwardNitrous(9, 50); AwardNitrous(-1, 50)");
    EXPECT_EQ(n.GetAmount(3), 0.0f) << "no slot: nothing";
}

TEST_F(VehicleScriptsTest, SpeedsDamageAndWreckedStateOfTheCompetitorsCar)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(4);
    // Competitor 4 drives car 6. GetCarDamageLevel, IsCarWrecked and GetPlayerSpeedMPH are asked
    // with the competitor, IsVehicleLoaded and GetVehicleSpeedMph with the car, so 4 and 6 are not
    // interchangeable in the calls below.
    module->competitors.records[4].car = 6;
    // Without an active car the damage level is nil, not 0, so a script can tell a missing car
    // from an undamaged one. The speed has no such distinction and reads 0.
    Run("return GetCarDamageLevel(4), IsCarWrecked(4), IsVehicleLoaded(6), IsPlayerCarMoving(), "
        "GetPlayerSpeedMPH(4)");
    EXPECT_TRUE(IsNil(1)) << "no active car";
    EXPECT_FALSE(Bool(2));
    EXPECT_FALSE(Bool(3));
    EXPECT_FALSE(Bool(4));
    EXPECT_EQ(Number(5), 0.0);
    // The second argument of SetCar is the speed in mph. A speed of 0.5 still counts as standing
    // and 0.6 as moving, so the limit itself is not included.
    SetCar(0, 0.5f);
    SetCar(6, 30.0f);
    raceCars->cars[6].damageLevel.x = 0.375f;
    Run("return GetCarDamageLevel(4), IsVehicleLoaded(6), IsPlayerCarMoving(), GetPlayerSpeedMPH(4), "
        "GetVehicleSpeedMph(6), GetPlayerSpeedMPH()");
    EXPECT_FLOAT_EQ(float(Number(1)), 0.375f);
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3)) << "0.5 mph is not moving";
    EXPECT_NEAR(Number(4), 30.0, 1e-3);
    EXPECT_NEAR(Number(5), 30.0, 1e-3);
    EXPECT_NEAR(Number(6), 0.5, 1e-3) << "no argument: the local competitor";
    SetCar(0, 0.6f);
    Run("return IsPlayerCarMoving()");
    EXPECT_TRUE(Bool(1));
}
} // namespace vehicle_script_functions_test

namespace vehicle_script_functions_test
{
TEST_F(VehicleScriptsTest, InvulnerabilityDamageSwitchAndWreckingState)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(4);
    module->competitors.records[4].car = 6;
    // The two commands order their fields differently: the first carries the flag at byte 16 and
    // the car at 20, the second the car at 16 and the flag at 20. The bytes are read at fixed
    // offsets because the layout itself is under test.
    Run("SetRaceCarInvulnerable(6, true); SetRaceCarDamageAllowed(6, false)");
    const auto posted = Commands(*raceCarInbox);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, 27u);
    // Stops the test before the reads at bytes 16 and 20 to 23 could run past a shorter command.
    ASSERT_GE(posted[0].second.size(), 24u);
    EXPECT_EQ(posted[0].second[16], 1) << "the flag at 16";
    int32_t car = 0;
    // Copying the four bytes out avoids reading an int through a byte pointer, which C++ does not
    // allow in general.
    std::memcpy(&car, posted[0].second.data() + 20, 4);
    EXPECT_EQ(car, 6) << "the car at 20";
    EXPECT_EQ(posted[1].first, 25u);
    std::memcpy(&car, posted[1].second.data() + 16, 4);
    EXPECT_EQ(car, 6);
    EXPECT_EQ(posted[1].second[20], 0);
    // Wrecking: 0.91 of damage or the car's flag, only for an active car.
    Run("return IsVulnerableToWrecking(4), IsInCar(0x51, 6)");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
    SetCar(6, 0.0f);
    // The model id is set after SetCar has made car 6 active. Before that, IsInCar is false for
    // the very same arguments, so the match needs an active car as well as the id.
    raceCars->cars[6].SetModelId(0x51);
    struct Case
    {
        float damage;
        uint8_t flag;
        bool vulnerable;
    };
    // The three cases sit around the rule: 0.9 without the flag is not enough, 0.91 just reaches
    // the limit and counts, and 0.2 counts through the flag alone.
    for (const Case c : {Case{0.9f, 0, false}, Case{0.91f, 0, true}, Case{0.2f, 1, true}})
    {
        raceCars->cars[6].damageLevel.x = c.damage;
        raceCars->cars[6].vulnerableToWrecking = c.flag;
        Run("return IsVulnerableToWrecking(4)");
        EXPECT_EQ(Bool(1), c.vulnerable) << c.damage << " " << int(c.flag);
    }
    Run("return IsInCar(0x51, 6), IsInCar(0x52, 6), IsInCar(0x51)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2));
    EXPECT_FALSE(Bool(3)) << "the player has no car";
}
} // namespace vehicle_script_functions_test

namespace vehicle_script_functions_test
{
TEST_F(VehicleScriptsTest, HeadlightStatesAndCarlessReadings)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Run("SetHeadlightsState(2, 'On'); SetHeadlightsState(3, 'Off')");
    const auto posted = Commands(*raceCarInbox);
    ASSERT_EQ(posted.size(), 2u);
    // Starts at a value that neither state uses, so the checks can't pass on a variable that was
    // never written.
    uint32_t state = 9;
    std::memcpy(&state, posted[0].second.data() + 16, 4);
    EXPECT_EQ(state, 1u) << "'On' is the second argument";
    std::memcpy(&state, posted[1].second.data() + 16, 4);
    EXPECT_EQ(state, 0u);
    // A car that is not there reads 0 everywhere.
    raceCars->cars[5].velocity = {3.0f, 4.0f, 5.0f, 0.0f};
    raceCars->cars[5].worldMatrix.rows[3] = {7.0f, 8.0f, 9.0f, 1.0f};
    Run("local p = GetVehiclePosition(-1) return GetSignedVehicleSpeed(-1), p.x, p.y, p.z");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_EQ(Number(3), 0.0);
    EXPECT_EQ(Number(4), 0.0);
}
} // namespace vehicle_script_functions_test

#include <cfloat>
#include <cmath>

#include "world/trigger_module.h"
#include "world/trigger_test_support.h"

namespace vehicle_script_functions_test
{
// A spawned car gets the spawn command with its vehicle, extra id, place and direction, and a
// placement at the given speed; the local car faces away from a start road the flow chose.
TEST_F(VehicleScriptsTest, SpawnReadsItsOptionalArgumentsAndFacesAwayFromAChosenStartRoad)
{
    Racer(0, kCompetitorLocalPlayer, -1);
    Racer(3, kCompetitorAI, -1);
    struct Case
    {
        const char* call;
        int32_t competitor;
        uint8_t startRoadChosen;
        float dx, dz, speed;
        uint32_t extra;
    };
    // The order is competitor, vehicle, position, flag, direction, extra id, speed. Left out, the
    // direction is +x, the extra id 0 and the speed 0, and an explicit nil for the speed also
    // means 0. Only the last case turns round: the driver is the local player and a start road was
    // chosen, so (0.6, 0, 0.8) becomes (-0.6, 0, -0.8). The AI competitor with a chosen road keeps
    // its direction.
    const Case cases[] = {
        {"SpawnVehicle(3, 4120, 10, 2, -7, true)", 3, 0, 1.0f, 0.0f, 0.0f, 0},
        {"SpawnVehicle(3, 4120, 10, 2, -7, true, 0, 0, 2)", 3, 0, 0.0f, 1.0f, 0.0f, 0},
        {"SpawnVehicle(3, 4120, 10, 2, -7, false, 3, 0, 4, 17)", 3, 0, 0.6f, 0.8f, 0.0f, 17},
        {"SpawnVehicle(3, 4120, 10, 2, -7, true, 3, 0, 4, 17, 30)", 3, 0, 0.6f, 0.8f, 30.0f, 17},
        {"SpawnVehicle(3, 4120, 10, 2, -7, true, 3, 0, 4, 17, nil)", 3, 0, 0.6f, 0.8f, 0.0f, 17},
        {"SpawnVehicle(3, 4120, 10, 2, -7, true, 3, 0, 4)", 3, 1, 0.6f, 0.8f, 0.0f, 0},
        {"SpawnVehicle(0, 4120, 10, 2, -7, true, 3, 0, 4)", 0, 0, 0.6f, 0.8f, 0.0f, 0},
        {"SpawnVehicle(0, 4120, 10, 2, -7, true, 3, 0, 4)", 0, 1, -0.6f, -0.8f, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Every case spawns one car, so the inbox and the placement request are emptied each time
        // to keep the count at one.
        raceCarInbox->list.Reset();
        module->roadResets.requests[c.competitor].Reset();
        // Marked as done beforehand, so that finding it pending at the end proves that the spawn
        // started a new request.
        module->competitors.records[c.competitor].carRequest.state = RequestStatus::kDone;
        module->spawnPositionSet = c.startRoadChosen;
        Run(c.call);
        const auto spawns = CommandsOf<RaceCarCommands::SpawnVehicleCommand>(*raceCarInbox, RaceCarCommands::kSpawnVehicle);
        ASSERT_EQ(spawns.size(), 1u);
        EXPECT_EQ(spawns[0].owner, uint32_t(c.competitor));
        EXPECT_EQ(spawns[0].vehicleId, 4120u);
        EXPECT_EQ(spawns[0].colourIndex, c.extra);
        EXPECT_EQ(spawns[0].position.x, 10.0f);
        EXPECT_EQ(spawns[0].position.z, -7.0f);
        EXPECT_NEAR(spawns[0].forward.x, c.dx, 1e-6f);
        EXPECT_NEAR(spawns[0].forward.z, c.dz, 1e-6f);
        const VehicleResetRequest& r = module->roadResets.requests[c.competitor];
        EXPECT_EQ(r.position.y, 2.0f);
        EXPECT_NEAR(r.direction.x, c.dx, 1e-6f);
        EXPECT_NEAR(r.direction.z, c.dz, 1e-6f);
        // The speed is checked on the placement request only. Position and direction are given
        // twice, in the spawn command and in the request, and both must already have the turn
        // applied.
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(module->competitors.records[c.competitor].carRequest.state, RequestStatus::kPending);
    }
    raceCarInbox->list.Reset();
    Run("SpawnVehicle(9, 4120, 10, 2, -7, true)");
    EXPECT_EQ(raceCarInbox->GetCount(), 0) << "no competitor 9";
}

TEST_F(VehicleScriptsTest, StreamingAsksTheWorldAboutThePointOrThePlayersCar)
{
    FakeRoads().worldReady = true;
    FakeRoads().areaLoaded = true;
    // With neither a point nor a car there is no place to ask about, so the answer is false and
    // the roads get no query, although both flags say loaded. The camera variant needs no place
    // and is true.
    Run("return HasFinishedStreamingWorld(), HasFinishedStreamingCameraWorld()");
    EXPECT_FALSE(Bool(1)) << "no player car and no point";
    EXPECT_TRUE(Bool(2));
    EXPECT_TRUE(FakeRoads().areaQueries.empty());
    Run("return HasFinishedStreamingWorld(4, 5, 6)");
    EXPECT_TRUE(Bool(1));
    ASSERT_EQ(FakeRoads().areaQueries.size(), 1u);
    EXPECT_EQ(FakeRoads().areaQueries[0].first.x, 4.0f);
    EXPECT_EQ(FakeRoads().areaQueries[0].first.z, 6.0f);
    EXPECT_EQ(FakeRoads().areaQueries[0].second, 10.0f) << "within 10 metres";
    Racer(0, kCompetitorLocalPlayer, 0);
    SetCar(0, 0.0f, {-30.0f, 1.0f, 75.0f, 1.0f});
    // A point needs all three numbers. With two, the function ignores them and uses the player's
    // car at (-30, 1, 75).
    Run("return HasFinishedStreamingWorld(4, 5)");
    EXPECT_TRUE(Bool(1));
    ASSERT_EQ(FakeRoads().areaQueries.size(), 2u);
    EXPECT_EQ(FakeRoads().areaQueries[1].first.x, -30.0f) << "two numbers are not a point: the car's position";
    EXPECT_EQ(FakeRoads().areaQueries[1].first.z, 75.0f);
    FakeRoads().areaLoaded = false;
    Run("return HasFinishedStreamingWorld(4, 5, 6)");
    EXPECT_FALSE(Bool(1));
    FakeRoads().areaLoaded = true;
    // The area flag is back on here, so the false results come from the world not being ready:
    // both functions need that, whatever the area says.
    FakeRoads().worldReady = false;
    Run("return HasFinishedStreamingWorld(4, 5, 6), HasFinishedStreamingCameraWorld()");
    EXPECT_FALSE(Bool(1));
    EXPECT_FALSE(Bool(2));
}

// A client in an event others may join asks the host; offline, on the host or in a closed event
// traffic restarts here.
TEST_F(VehicleScriptsTest, ResetTrafficAsksTheHostOnlyFromAClientInAnOpenEvent)
{
    // Owns the modes, lists and challenges that the module's lists refer to, so it is declared
    // outside the loop and lives through all cases.
    mode_test::GameModeData data;
    struct Case
    {
        mode_test::Session session;
        bool openPlay;
        bool asksHost;
    };
    // Only one combination asks the host: a client together with open play. The closed client
    // shows that the session alone is not enough, and the open host and offline cases that open
    // play alone is not either.
    const Case cases[] = {{mode_test::Session::kOffline, true, false},
                          {mode_test::Session::kHost, true, false},
                          {mode_test::Session::kClient, false, false},
                          {mode_test::Session::kClient, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.session) << " open " << c.openPlay);
        // The 7 ties things together: the mode is added under that id, and the challenge run below
        // is created with the same one.
        const VastrelInstance* definition = data.AddMode({7, uint8_t(c.openPlay ? 1 : 0)});
        module->modes.gameModeLists[0] = data.AddList({definition});
        RunChallengeWithRecord(12, 1, data.AddChallenge(7));
        SetSession(c.session);
        // Sent messages and traffic commands are both emptied, because each case checks that
        // exactly one of the two ways was taken and the other stayed unused.
        ClearSent();
        traffic->list.Reset();
        Run("ResetTraffic()");
        const std::vector<uint32_t> sent = SentIds();
        if (c.asksHost)
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], uint32_t(GameLogicNetwork::kTrafficRestart)) << "the message TrafficRestart";
            EXPECT_EQ(traffic->GetCount(), 0) << "no local restart";
        }
        else
        {
            EXPECT_TRUE(sent.empty());
            const auto t = Commands(*traffic);
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(t[0].first, uint32_t(kTrafficReset));
        }
    }
}

TEST_F(VehicleScriptsTest, KillTrafficPositionAndPhysicsEffects)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    SetCar(0, 0.0f, {12.0f, 3.0f, -44.0f, 1.0f});
    // Switching off ignores the point (1, 2, 3) that comes with it and sends zeros. Switching on
    // takes the given point, or the local car's position when there is none.
    Run("EnableKillTrafficAtLocation(false, 1, 2, 3); EnableKillTrafficAtLocation(true); "
        "EnableKillTrafficAtLocation(true, 7, 8, 9)");
    const auto kills = CommandsOf<TrafficKillAtLocationCommand>(*traffic, kTrafficEnableKillAtLocation);
    ASSERT_EQ(kills.size(), 3u);
    EXPECT_EQ(kills[0].enable, 0u);
    EXPECT_EQ(kills[0].position.x, 0.0f) << "off sends the origin";
    EXPECT_EQ(kills[0].position.z, 0.0f);
    EXPECT_EQ(kills[1].enable, 1u);
    EXPECT_EQ(kills[1].position.x, 12.0f) << "the flag alone: the local car";
    EXPECT_EQ(kills[1].position.z, -44.0f);
    EXPECT_EQ(kills[2].position.x, 7.0f);
    EXPECT_EQ(kills[2].position.y, 8.0f);
    EXPECT_EQ(kills[2].position.z, 9.0f);
    for (const auto& k : kills)
        EXPECT_EQ(k.flag, 0u);

    ModuleDirectory& d = GetModuleDirectory();
    // The directory is shared by the whole process, so the slot's old pointer is kept and put
    // back.
    void* saved = d.GetInboxSlot(InboxSlot::VehicleWorld);
    auto vehicleWorld = std::make_unique<VehicleWorldInbox>();
    vehicleWorld->Construct();
    d.SetInboxSlot(InboxSlot::VehicleWorld, vehicleWorld.get());
    Run("EnablePhysicsEffects(true); EnablePhysicsEffects(false)");
    const auto effects =
        CommandsOf<VehicleWorldCommands::SetDamageEnabledCommand>(*vehicleWorld, VehicleWorldCommands::kSetDamageEnabled);
    // Put back before the checks: a failed ASSERT leaves the test at once, and the directory would
    // then keep pointing at an inbox that is destroyed on return.
    d.SetInboxSlot(InboxSlot::VehicleWorld, saved);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].enabled, 1u);
    EXPECT_EQ(effects[1].enabled, 0u);
}

TEST_F(VehicleScriptsTest, TrafficRunsForOthersAndToughnessIsTheCarsOwn)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(2, kCompetitorRemotePlayer, 1);
    SetCar(0, 0.0f);
    raceCars->cars[0].toughness = 1.75f;
    // Only the local car is really examined for traffic; inactive and remote competitors count as
    // having it, so a script waiting for everybody is not held up by them. The toughness is read
    // from the competitor's car, and is 0 when there is none.
    Run("return IsTrafficRunningForCompetitor(5), IsTrafficRunningForCompetitor(2), "
        "IsTrafficRunningForCompetitor(0), GetPlayerVehicleToughness(0), GetPlayerVehicleToughness(5)");
    EXPECT_TRUE(Bool(1)) << "an inactive competitor";
    EXPECT_TRUE(Bool(2)) << "a remote one";
    EXPECT_FALSE(Bool(3)) << "the local car without traffic around it";
    EXPECT_FLOAT_EQ(float(Number(4)), 1.75f);
    EXPECT_EQ(Number(5), 0.0) << "no car";
}

// The local competitor steers with its controller's two axes; an AI competitor reads its driver.
TEST_F(VehicleScriptsTest, SteeringOfTheControllerOrOfTheDriver)
{
    // Both modules are replaced through handles that live in this function. The two slots have to
    // get their old values back at the end, or later tests would follow pointers to destroyed
    // objects.
    ModuleDirectory& d = GetModuleDirectory();
    void* savedPeripherals = d.GetHandleSlot(HandleSlot::Peripherals);
    void* savedAI = d.GetInboxSlot(InboxSlot::AIHandle);
    auto peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle peripheralsHandle(peripherals.get());
    auto ai = std::make_unique<AIModule>();
    ai->Initialise(0x1234);
    ModuleHandle aiHandle(ai.get());
    d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
    d.SetInboxSlot(InboxSlot::AIHandle, &aiHandle);

    Racer(0, kCompetitorLocalPlayer, 0);
    Competitor& driven = Racer(3, kCompetitorAI);
    // Two fields are needed for a driver's steering: the controller kind says that the AI steers,
    // and aiDriver says which entry, here 5, to read. Competitor 4 has neither set and reads 0.
    driven.controller = kControllerAI;
    driven.aiDriver = 5;
    Racer(4, kCompetitorAI); // no driver controls it
    // Steering is right minus left, so 0.75 - 0.25 = 0.5, positive to the right. The AI value -0.4
    // is passed on as it is, sign included.
    peripherals->controllerState.actions[kActionSteerLeft].value = 0.25f;
    peripherals->controllerState.actions[kActionSteerRight].value = 0.75f;
    ai->controllers[5].controls.steering = -0.4f;
    Run("return GetSteering(), GetSteering(0), GetSteering(3), GetSteering(4), GetSteering(6)");
    EXPECT_FLOAT_EQ(float(Number(1)), 0.5f) << "right less left";
    EXPECT_FLOAT_EQ(float(Number(2)), 0.5f);
    EXPECT_FLOAT_EQ(float(Number(3)), -0.4f);
    EXPECT_EQ(Number(4), 0.0);
    EXPECT_EQ(Number(5), 0.0) << "an inactive competitor";

    d.SetHandleSlot(HandleSlot::Peripherals, savedPeripherals);
    d.SetInboxSlot(InboxSlot::AIHandle, savedAI);
}

// Car 2 (entry 12 of the vehicle world) touches others: only a contact between two race cars,
// or a race-car contact, with car 5's entity on either side is a hit on car 5.
TEST_F(VehicleScriptsTest, HittingARaceCarReadsTheFirstCarsContacts)
{
    auto vehicles = std::make_unique<VehicleWorldModule>();
    // 64 KB that both contact tables are carved from. The arena doesn't replace this memory, so it
    // has to outlive every contact record used below.
    auto memory = std::make_unique<uint8_t[]>(1u << 16);
    LinearArena arena;
    arena.Init(memory.get(), 1u << 16);
    VehicleContactLists& lists = vehicles->contactLists;
    lists.simWorld = &vehicles->simWorld;
    ASSERT_TRUE(lists.vehicleTable.Allocate(arena, 8, VehicleSimWorld::kEntryCount));
    ASSERT_TRUE(lists.raceCarTable.Allocate(arena, 8, VehicleSimWorld::kEntryCount));
    // -1 marks a car without an entry in the vehicle world. Each slot is cleared before car 2 gets
    // its own.
    for (int32_t& slot : vehicles->simWorld.raceCarSlots)
        slot = -1;
    vehicles->simWorld.raceCarSlots[2] = 12;
    ModuleHandle handle(vehicles.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::VehicleWorld);
    d.SetHandleSlot(HandleSlot::VehicleWorld, &handle);

    const uint32_t savedBase = raceCars->baseEntityId;
    // A car's entity id is the base plus its index, so cars 2, 5 and 6 become 302, 305 and 306.
    raceCars->baseEntityId = 300; // the cars' ids 300 to 307
    const uint32_t car2 = raceCars->CarIndexToEntityId(2), car5 = raceCars->CarIndexToEntityId(5);
    const uint32_t car6 = raceCars->CarIndexToEntityId(6), trafficCar = 40;
    EntityTypeTable& types = GetEntityTypeTable();
    // The type table is global. The old types are saved here and written back at the end, together
    // with the base id.
    const uint8_t savedTypes[4] = {types.Get(car2), types.Get(car5), types.Get(car6), types.Get(trafficCar)};
    // Type 6 is the one that marks a race car's entity in this test; the function tells a rival
    // from traffic by the type, not by the id.
    types.Set(car2, 6);
    types.Set(car5, kTrafficEntityType); // for now no race car's entity
    types.Set(car6, 6);
    types.Set(trafficCar, kTrafficEntityType);

    // The car's own slot must name the same entry, 12, as the vehicle world's list does, since the
    // contacts are filed under that entry.
    raceCars->cars[2].vehicleWorldSlot = 12;
    Run("return IsHittingRaceCar(2, 5)");
    EXPECT_FALSE(Bool(1)) << "no contacts";

    // A contact with car 5's entity while that entity is no race car's is no race-car contact.
    VehicleContactRecord* withTraffic = lists.vehicleTable.AddPair(12, 20);
    ASSERT_NE(withTraffic, nullptr);
    withTraffic->ownEntityId = car2;
    withTraffic->otherEntityId = car5;
    // A second contact of the same entry. The function has to go through all of them: the first
    // one, with car 5, must not stop it from finding car 6.
    VehicleContactRecord* withSix = lists.vehicleTable.AddPair(12, 21);
    ASSERT_NE(withSix, nullptr);
    withSix->ownEntityId = car2;
    withSix->otherEntityId = car6;
    Run("return IsHittingRaceCar(2, 5), IsHittingRaceCar(2, 6)");
    EXPECT_FALSE(Bool(1));
    EXPECT_TRUE(Bool(2)) << "two race cars, car 6 on the other side";
    // The contact record stays as it was and only the type changes, yet the answer turns true.
    // Types are thus looked up at the moment of the call and not stored with the contact.
    types.Set(car5, 6);
    Run("return IsHittingRaceCar(2, 5)");
    EXPECT_TRUE(Bool(1)) << "now both are race cars";
    types.Set(car5, kTrafficEntityType);

    // A race-car contact with car 5.
    RaceCarContactRecord* rival = lists.raceCarTable.AddPair(12, 15);
    ASSERT_NE(rival, nullptr);
    rival->contact.ownEntityId = car2;
    rival->contact.otherEntityId = car5;
    // The question has a direction: the first car's contacts are searched. Asked with car 5 first
    // it is false, even though the record names both cars.
    Run("return IsHittingRaceCar(2, 5), IsHittingRaceCar(5, 2)");
    EXPECT_TRUE(Bool(1));
    EXPECT_FALSE(Bool(2)) << "car 5 has no vehicle in the vehicle world";

    // The contacts are still in the tables, but without a slot the car has no entry to look under,
    // so the answer is false.
    raceCars->cars[2].vehicleWorldSlot = -1;
    Run("return IsHittingRaceCar(2, 5)");
    EXPECT_FALSE(Bool(1)) << "car 2 left the vehicle world";

    types.Set(car2, savedTypes[0]);
    types.Set(car5, savedTypes[1]);
    types.Set(car6, savedTypes[2]);
    types.Set(trafficCar, savedTypes[3]);
    raceCars->baseEntityId = savedBase;
    d.SetHandleSlot(HandleSlot::VehicleWorld, saved);
}

TEST_F(VehicleScriptsTest, TrafficEntityPositionsComeFromTheirSlotsMatrix)
{
    // Without a traffic module in the directory the function returns a zero vector instead of nil,
    // so p.x can be read without an error.
    Run("local p = GetTrafficEntityPosition(2003); return p.x, p.y, p.z");
    EXPECT_EQ(Number(1), 0.0) << "no traffic module";
    auto traffic = std::make_unique<TrafficModule>();
    // The slot is the entity id minus this base: 2003 - 2000 = 3. The ids 1999 and 102000 would
    // give slots outside the array and have to be turned away before the matrix is read.
    traffic->system.firstEntityId = 2000;
    traffic->system.worldMatrices[3].rows[3] = {41.5f, -2.0f, 17.25f, 1.0f};
    // The next slot gets other values, so an index that is off by one shows up as 9.
    traffic->system.worldMatrices[4].rows[3] = {9.0f, 9.0f, 9.0f, 1.0f};
    ModuleHandle handle(traffic.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::Traffic);
    d.SetHandleSlot(HandleSlot::Traffic, &handle);
    Run("local p = GetTrafficEntityPosition(2003); local q = GetTrafficEntityPosition(1999); "
        "local r = GetTrafficEntityPosition(2000 + 100000); return p.x, p.y, p.z, q.x, r.x");
    EXPECT_EQ(Number(1), 41.5);
    EXPECT_EQ(Number(2), -2.0);
    EXPECT_EQ(Number(3), 17.25);
    EXPECT_EQ(Number(4), 0.0) << "below the first id";
    EXPECT_EQ(Number(5), 0.0) << "past the slots";
    d.SetHandleSlot(HandleSlot::Traffic, saved);
}

// The direction comes from the competitor's route record; nil without one.
TEST_F(VehicleScriptsTest, ForwardDirectionOfTheCompetitorsRoute)
{
    auto ai = std::make_unique<AIModule>();
    ai->Initialise(0x1234);
    ai_test::Graph graph;
    // Neighbouring nodes lie 3 apart in x. The expected step is (3, 0, 10), of length about 10.44,
    // which normalises to about (0.287, 0, 0.958).
    const float xs[] = {0.0f, 3.0f, 6.0f, 9.0f, 12.0f};
    ASSERT_NE(graph.Chain(xs, 5), nullptr);
    ai->planner.Bind(graph.handle);
    // The planner's record is filled by hand: active, with a target, and with a route from node 1
    // to node 3 by way of node 2. Record 2 is left without one, to give the nil case.
    AIDriverRecord& r = ai->planner.records[4];
    r.active = 1;
    r.hasTarget = 1;
    r.route.result = 3;
    r.route.currentNode = 1;
    r.route.goalNode = 3;
    r.route.count = 1;
    r.route.segments[0] = 2;
    ModuleHandle handle(ai.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetInboxSlot(InboxSlot::AIHandle);
    d.SetInboxSlot(InboxSlot::AIHandle, &handle);

    // The competitor points to its planner record through aiRecordId, which need not equal its own
    // index: competitor 3 uses record 4.
    Racer(0, kCompetitorLocalPlayer, 0).aiRecordId = 2; // a record without a route
    Racer(3, kCompetitorAI).aiRecordId = 4;
    Run("local f = CalculateForwardDirection(3); return f.x, f.y, f.z, CalculateForwardDirection(), "
        "CalculateForwardDirection(6)");
    const double length = std::sqrt(9.0 + 100.0);
    EXPECT_NEAR(Number(1), 3.0 / length, 1e-6);
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_NEAR(Number(3), 10.0 / length, 1e-6);
    EXPECT_TRUE(IsNil(4)) << "the local competitor's record has no route";
    EXPECT_TRUE(IsNil(5)) << "no competitor 6";
    d.SetInboxSlot(InboxSlot::AIHandle, saved);
}

// Adds three triggers, one of each shape, to the vehicle tests. The second base holds the payload
// and the means to install it.
class VehicleTriggerScriptsTest : public VehicleScriptsTest, protected script_api_test::ScriptTriggers
{
protected:
    void SetUp() override
    {
        VehicleScriptsTest::SetUp();
        // Box 0 (id 10, kind 1) turned 90 degrees about y, 2 x 4 x 6; sphere 1 (id 10, kind 2) of
        // radius 7.5; point 2 (id 20) facing (0.6, 0, 0.8).
        const float s = std::sqrt(0.5f);
        // The first four numbers in braces are the rotation as a quaternion: a turn by 90 degrees
        // about y has sine and cosine of 45 degrees, both about 0.7071, as its y and w. Triggers
        // are numbered through the shapes in turn, boxes, then spheres, then points, which gives
        // the indexes 0, 1 and 2.
        payload.boxes = {{30.0f, 1.0f, 40.0f, 10, 1, 0, {0.0f, s, 0.0f, s}, {2.0f, 4.0f, 6.0f}}};
        payload.spheres = {{50.0f, 0.0f, 60.0f, 10, 2, 0, 7.5f}};
        payload.points = {{3.0f, 4.0f, 12.0f, 20, 0, {0.6f, 0.0f, 0.8f}}};
        // Comes last because the world has to exist and the payload has to be filled before it is
        // installed.
        InstallTriggers();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the triggers go while the world they were put into
        // still exists.
        RestoreTriggers();
        VehicleScriptsTest::TearDown();
    }
    // The player's car (3) lies inside these triggers this frame.
    void Inside(std::initializer_list<uint16_t> indexes) { InsideTriggers(3, indexes); }
};

TEST_F(VehicleTriggerScriptsTest, ThePlayersCarInTriggersAndLists)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    module->competitors.records[0].car = 3;
    SetCar(3, 0.0f);
    Inside({1});
    // Box and sphere share the id 10, so the id alone is true through the sphere, and the kind
    // decides between them. With a third argument the result is false even though id and kind fit.
    Run("return IsInTrigger(10), IsInTrigger(10, 2), IsInTrigger(10, 1), IsInTrigger(10, 2, 0), IsInTrigger(20)");
    EXPECT_TRUE(Bool(1));
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3)) << "the car is in the sphere, not the box";
    EXPECT_FALSE(Bool(4)) << "three arguments";
    EXPECT_FALSE(Bool(5));
    Inside({2});
    // The call returns where in the list the hit was found, 2 for the id 20, and -1 when the car
    // is in none of the listed triggers.
    Run("return IsInTriggerList(5, 7, 20, 10), IsInTriggerList(5, 7, 9)");
    EXPECT_EQ(Number(1), 2.0);
    EXPECT_EQ(Number(2), -1.0);
}

TEST_F(VehicleTriggerScriptsTest, TriggerIndexesAndShapes)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    // The two functions together walk all triggers of one id: the first gives 0, the next after 0
    // gives 1, and after 1 comes -1, as trigger 2 has another id. With the kind 2 the search skips
    // the box and starts at 1.
    Run("return GetFirstTriggerIndex(10), GetNextTriggerIndex(0, 10), GetNextTriggerIndex(1, 10), "
        "GetFirstTriggerIndex(10, 2), GetFirstTriggerIndex(99), GetTriggerDistanceFromPlayer(20)");
    EXPECT_EQ(Number(1), 0.0);
    EXPECT_EQ(Number(2), 1.0);
    EXPECT_EQ(Number(3), -1.0);
    EXPECT_EQ(Number(4), 1.0);
    EXPECT_EQ(Number(5), -1.0);
    // The largest float stands for "no distance", so a script's check for being closer than some
    // limit stays false without a car.
    EXPECT_FLOAT_EQ(float(Number(6)), FLT_MAX) << "the player has no active car";
    module->competitors.records[0].car = 3;
    SetCar(3, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
    // Index -1 is what the search returns when it finds nothing, so passing it on must do no harm:
    // position 0, direction +z and radius 0. The box's rotation is expected as -1.5708, a quarter
    // turn in radians with the sign reversed.
    Run("local p = GetTriggerPosition(0) local d = GetTriggerDirection(2) local n = GetTriggerPosition(-1) "
        "local m = GetTriggerDirection(-1) "
        "return p.x, p.y, p.z, d.x, d.z, n.x, n.z, m.x, m.z, GetTriggerRotation(0), GetTriggerRotation(2), "
        "GetTriggerRadius(0), GetTriggerRadius(1), GetTriggerRadius(2), GetTriggerRadius(-1), "
        "GetTriggerDistanceFromPlayer(20)");
    EXPECT_EQ(Number(1), 30.0);
    EXPECT_EQ(Number(2), 1.0);
    EXPECT_EQ(Number(3), 40.0);
    EXPECT_FLOAT_EQ(float(Number(4)), 0.6f);
    EXPECT_FLOAT_EQ(float(Number(5)), 0.8f);
    EXPECT_EQ(Number(6), 0.0);
    EXPECT_EQ(Number(7), 0.0);
    EXPECT_EQ(Number(8), 0.0);
    EXPECT_EQ(Number(9), 1.0) << "no trigger faces +z";
    // The box's axis is its rotated +z: (1, 0, 0) after 90 degrees about y.
    EXPECT_NEAR(Number(10), -std::atan2(1.0, 0.0), 1e-5);
    EXPECT_EQ(Number(11), 0.0) << "only boxes have a rotation";
    // The radius of the sphere around the box: half of 2 x 4 x 6 is (1, 2, 3), and the root of 1 +
    // 4 + 9 is about 3.74. A sphere gives its own radius and a point 0.
    EXPECT_NEAR(Number(12), std::sqrt(1.0 + 4.0 + 9.0), 1e-5) << "half the size's diagonal";
    EXPECT_FLOAT_EQ(float(Number(13)), 7.5f);
    EXPECT_EQ(Number(14), 0.0);
    EXPECT_EQ(Number(15), 0.0);
    EXPECT_FLOAT_EQ(float(Number(16)), 13.0f) << "from the car at the origin to (3, 4, 12)";
}
} // namespace vehicle_script_functions_test
