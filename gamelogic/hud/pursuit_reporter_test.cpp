/*
 * Runs a PursuitReporter inside a test HUD world and checks what the UI and the Lua scripts get
 * from it. A test places competitors, starts a challenge or sets a mode, writes tracker, pursuit
 * or clock state straight into the module, then steps the reporter and reads its fields or goes
 * through the binding manager. Most tests use the challenge mode's reporter, and the lobby's comes
 * in where the current mode matters. Order counts throughout: world state has to be in place
 * before Update, and a value refreshed on the quarter-second timer stays old until enough clock
 * steps have passed.
 */
#include "core/text/crc.h"
#include "core/memory/member_offset.h"
#include "gamelogic/hud/pursuit_reporter.h"

#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include "gamelogic/pursuit/weapons/weapons_manager.h"

#include <lua.hpp>

#include <string>
#include <vector>

#include "gamelogic/hud/hud_test_world.h"
#include "gamelogic/hud/reporter_scripts.h"

namespace pursuit_reporter_test
{
using hud_test::Hud;
using DovBinding::EBindingValueType;

// Adds to the HUD world the three ways into a reporter: the bound property getters, Lua chunks,
// and list entries written by hand. The helpers share the module owned by the base fixture, so
// what one of them changes is seen by the others for the rest of the test.
class ReporterTest : public hud_test::HudWorldTest
{
protected:
    // This is the challenge mode's reporter whichever mode is current, so a test that needs it to
    // be the current one has to call SetMode(1) itself.
    PursuitReporter& reporter() { return challengeMode().reporter; }
    // The getter's answer through the binding manager, as the UI reads it.
    template <class T> bool Read(void* object, const char* type, const char* name, uint32_t element, T& out)
    {
        // The element selects what the getter answers for. Per-competitor properties count from 1,
        // so competitor 0 is element 1, while keyed properties take a name hash instead.
        const DovBinding::BindingPropertyRecord* p = Property(type, name);
        // The failure is recorded and the null check still follows, because an EXPECT does not
        // leave the function and the record is dereferenced below.
        EXPECT_NE(p, nullptr) << name;
        if (p == nullptr)
            return false;
        // The result says whether the getter gave a value at all. That differs from a getter that
        // succeeds and writes a null reference, and the tests below tell the two apart.
        return module->bindingManager.CallGetter(object, &out, p->arity, p->location, element);
    }
    // A keyed property's element: the name's hash.
    template <class T> bool ReadKeyed(const char* name, const char* key, T& out)
    {
        // The hash is taken from the key exactly as spelled, so a key differing only in case is a
        // different element.
        return Read(&reporter(), PursuitReporter::kType, name, StringCrc32(key), out);
    }
    // Runs a chunk in the module's Lua state and fails on any load or runtime error, with Lua's
    // own message from the top of the stack. The ASSERT leaves only this helper, so the calling
    // test carries on after a failure.
    void Script(const char* chunk)
    {
        lua_State* L = module->scriptHost.GetState();
        // Without a state yet, one is loaded here, but the reporter functions are not registered
        // on this path. Chunks that call them need WithScripts first.
        if (L == nullptr)
            L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    void WithScripts()
    {
        // The functions are registered before the state is loaded, and both steps must come before
        // the first chunk that calls a reporter function.
        ReporterScripts::Register(module->scriptHost);
        script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
    }
    // Competitor c in the list as the HUD shows it.
    void Listed(int32_t c, bool cop, int32_t position)
    {
        // Fills only the player list, not the competitor manager, so tests that need a real
        // competitor also call Place. A negative position stands for not racing: position 1 gives
        // racing 1, and -1 gives racing 0.
        CompetitorInfoVM r;
        r.competitorIndex = c;
        r.valid = 1;
        r.isCop = cop ? 1 : 0;
        r.position = position;
        r.racing = position >= 0 ? 1 : 0;
        reporter().playerList.Append(c, r);
    }
};

// Holds the registered type to a full table of names, descriptions, value codes and arities. UI
// data looks properties up by name hash, so renaming one breaks the lookup even though the C++
// still builds.
TEST_F(ReporterTest, TheTypeIsRegisteredInItsOrderWithItsDescriptions)
{
    const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("PursuitReporter"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Pursuit Reporter");
    struct Row
    {
        const char* name;
        const char* description;
        EBindingValueType code;
        uint32_t arity;
    };
    // The row order is part of the check, so a new property needs its row at the place where it is
    // registered, not at the end.
    const Row rows[] = {
        {"PlayerList", "Pursuit Mode competitors List View Model", EBindingValueType::Record, 0},
        {"CutscenePlayerList", "Pursuit Mode competitors ordered by priority in the cutscene", EBindingValueType::Record, 0},
        {"CutsceneRacerList", "Pursuit Mode racers ordered by priority in the cutscene", EBindingValueType::Record, 0},
        {"CutsceneCopList", "Pursuit Mode cops ordered by priority in the cutscene", EBindingValueType::Record, 0},
        {"RacePlayerList", "Race Mode competitors List View Model", EBindingValueType::Record, 0},
        {"BountyReasons", "Reasons why you earn bounty overall in a race", EBindingValueType::Record, 0},
        {"LocalPlayer", "Pursuit Mode Local Player State", EBindingValueType::ObjectReference, 0},
        {"NitrousState", "Nitrous State", EBindingValueType::ObjectReference, 1},
        {"ScoringState", "Scoring State", EBindingValueType::ObjectReference, 1},
        {"CopsPresent", "no of cops in the list", EBindingValueType::Int32, 0},
        {"FirstCop", "Competitor info for the first cop in the list", EBindingValueType::ObjectReference, 1},
        {"SplitTime", "Split time to show for the local player", EBindingValueType::TimeMicroseconds, 0},
        {"TimeoutTime", "Timeout Time for local competitor", EBindingValueType::TimeMicroseconds, 0},
        {"TotalTime", "Total time for the challenge", EBindingValueType::TimeMicroseconds, 0},
        {"RacersPresent", "no of racers in the list", EBindingValueType::Int32, 0},
        {"FirstRacer", "Competitor info for the first racer in the list", EBindingValueType::ObjectReference, 1},
        {"EnabledAndIsCop", "Enabled && IsCop", EBindingValueType::Bool, 2},
        {"EnabledAndIsRacing", "Enabled && IsRacing", EBindingValueType::Bool, 2},
        {"IsPursuitTarget", "Is Pursuit Target", EBindingValueType::Bool, 2},
        {"EnabledAndNOTIsRacing", "Enabled && NOT IsRacing", EBindingValueType::Bool, 2},
        {"EnabledAndNOTIsCop", "Enabled && NOT IsCop", EBindingValueType::Bool, 2},
        {"EnabledAndIsCopAndIsInPursuit", "Enabled && IsCop && IsInPursuit", EBindingValueType::Bool, 2},
        {"CompetitorHighlighted", "Is Competitor Highlighted", EBindingValueType::Bool, 2},
        {"ShouldShowGamerTag", "Should Show GamerTag", EBindingValueType::Bool, 0},
        {"ShouldShowDamageBar", "Should Show Damage Bar", EBindingValueType::Bool, 0},
        {"ShouldShowProfilePic", "Should Show ProfilePic", EBindingValueType::Bool, 2},
        {"CloakingDeviceEnabled", "Cloaking Device Enabled", EBindingValueType::Bool, 2},
        {"PursuitInvolvement", "Draws a colour based on the type of involvement of the current pursuit",
         EBindingValueType::Int32, 2},
        {"IsInGameMenuOptionEnabled", "IsInGameMenuOptionEnabled", EBindingValueType::Bool, 2},
        {"IsInGameMenuOptionActive", "IsInGameMenuOptionActive", EBindingValueType::Bool, 2},
        {"EnabledAndChallengeActive", "Enabled And Challenge Active", EBindingValueType::Bool, 2},
        {"GetLocalPlayerRaceProgress", "GetLocalPlayerRaceProgress", EBindingValueType::Float, 0},
        {"GetLocalPlayerRaceProgressAsDistance", "GetLocalPlayerRaceProgressAsDistance", EBindingValueType::Float, 0},
        {"GetRaceProgress", "GetRaceProgress", EBindingValueType::Float, 2},
        {"Info", "Challenge Info", EBindingValueType::ObjectReference, 1},
        {"RivalVehicleInfo", "Rival's VehicleInfo", EBindingValueType::ObjectReference, 0},
        {"CameraTarget", "Camera Target", EBindingValueType::Matrix44, 0},
        {"Boolean", "Boolean reporter value", EBindingValueType::Bool, 2},
        {"Number", "Floating point reporter value", EBindingValueType::Float, 2},
        {"Integer", "Integer reporter value", EBindingValueType::Int32, 2},
        {"Competitor", "Competitor info from reporter value", EBindingValueType::ObjectReference, 2},
        {"CompetitorActive", "Competitor active bool from reporter value", EBindingValueType::Bool, 2},
        {"ChallengeTarget", "Challenge Target Player", EBindingValueType::ObjectReference, 1},
        {"IsLocalPlayerFirst", "IsLocalPlayerFirst", EBindingValueType::Bool, 1},
        {"CameraTargetDistanceToFinish", "The Camera Target Distance To Finish", EBindingValueType::Float, 1},
        {"CameraTargetDistanceToFinishAsDistance", "The Camera Target Distance To Finish as a distance",
         EBindingValueType::Float, 1},
        {"IsLocalPlayerLast", "IsLocalPlayerLast", EBindingValueType::Bool, 1},
        {"GetRaceDistance", "GetRaceDistance", EBindingValueType::Float, 1},
        {"NewCopInfo", "Competitor info for the new cop being introduced", EBindingValueType::ObjectReference, 1},
        {"NewCopPositonTransform", "The position of the new cop", EBindingValueType::Matrix44, 0},
        {"NewCopLookAtTransform", "The position of the new cop", EBindingValueType::Matrix44, 0},
        {"HasSeenAnyCop", "Returns whether the player has seen any cop yet", EBindingValueType::Bool, 0},
        {"WeaponLookAtTransform", "The Look at Transform for the given weapon", EBindingValueType::Matrix44, 0},
        {"WeaponTransform", "The Transform for the given weapon", EBindingValueType::Matrix44, 0},
        {"JammedSpikeStripTransform", "The Transform for the given weapon", EBindingValueType::Matrix44, 0},
        {"JammedSpikeStripLookAtTransform", "The Look at Transform for the given weapon", EBindingValueType::Matrix44, 0},
        {"WeaponUpgradeName", "The weapon upgrade string ID", EBindingValueType::StringId, 0},
        {"WeaponHitTransform", "The Transform for a weapon that someone has hit", EBindingValueType::Matrix44, 0},
    };
    // Record addresses stand in for registration order. This relies on the manager keeping
    // property records in one array in the order they were added.
    const DovBinding::BindingPropertyRecord* previous = nullptr;
    for (const Row& row : rows)
    {
        const DovBinding::BindingPropertyRecord* p = Property("PursuitReporter", row.name);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_STREQ(p->description, row.description) << row.name;
        EXPECT_EQ(p->valueCode, row.code) << row.name;
        EXPECT_EQ(p->arity, row.arity) << row.name;
        if (previous != nullptr)
        {
            EXPECT_GT(p, previous) << row.name << " is registered after the one before it";
        }
        previous = p;
    }
    // The loop alone would miss a property that has no row here. Matching the counts closes that
    // gap.
    EXPECT_EQ(type->propertyCount, sizeof rows / sizeof rows[0]);
    // One element for each of the eight competitor slots.
    EXPECT_EQ(Property("PursuitReporter", "EnabledAndIsCop")->count, 8u);
    // The location of a plain member property is its byte offset in the reporter, so moving the
    // member is fine as long as registration takes the offset from the member itself.
    EXPECT_EQ(Property("PursuitReporter", "PlayerList")->location, MemberOffset(&PursuitReporter::playerList));
    // The list and info types come first, and the challenge view model before "Info".
    const DovBinding::BindingPropertyRecord* info = Property("PursuitReporter", "Info");
    EXPECT_NE(module->bindingManager.FindType(StringCrc32("ChallengeViewModel")), nullptr);
    // A reference property stores a pointer to the type record of what it refers to, so that type
    // has to be registered by the time \"Info\" is.
    EXPECT_EQ(info->referencedType, module->bindingManager.FindType(StringCrc32("ChallengeViewModel")));
    const DovBinding::BindingTypeRecord* list = module->bindingManager.FindType(StringCrc32("CompetitorListVM"));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->description, "Pursuit Competitor List");
    // Compares records of two different types, which works on the same assumption of one shared
    // array in registration order.
    EXPECT_LT(Property("CompetitorListVM", "IsEnabled"), Property("PursuitReporter", "PlayerList"));
    EXPECT_STREQ(module->bindingManager.FindType(StringCrc32("CompetitorInfoVM"))->description,
                 "Pursuit Local Player State");
    EXPECT_STREQ(Property("CompetitorInfoVM", "HasSetValidTime")->description,
                 "Have we set a time that the Vantix Gentlemen care about?");
    EXPECT_STREQ(Property("CompetitorListVM", "CompetitorInfo")->description, "information on the given competitor");
    EXPECT_STREQ(Property("RacePlayerListVM", "Pack")->description, "First slot in the race player list");
    EXPECT_EQ(Property("RacePlayerListVM", "Pack")->count, 3u);
    EXPECT_STREQ(Property("BountyReasonsVM", "GetBountyReason")->description, "Each slot the list of bounty reasons");
    EXPECT_STREQ(Property("BountyEntryVM", "Amount")->description, "Amount of bounty");
}

// Checks the starting values twice: on the fixture's reporter, which the world has already set up,
// and on a second one that is filled with junk first.
TEST_F(ReporterTest, InitLeavesACleanReporterAndRegistersOnce)
{
    PursuitReporter& r = reporter();
    EXPECT_EQ(r.module, module.get());
    EXPECT_EQ(r.challengeManager, &module->challenges);
    EXPECT_EQ(r.results, &challengeMode().results);
    // For the index fields -1 means none, since 0 is a valid competitor. Times use INT64_MIN
    // instead, which leaves 0 free as a real time.
    EXPECT_EQ(r.probeCursor, -1);
    EXPECT_EQ(r.cameraTarget.rows[0].x, 1.0f);
    EXPECT_EQ(r.cameraTarget.rows[2].z, 1.0f);
    EXPECT_EQ(r.cameraTarget.rows[3].w, 0.0f) << "a zero fourth row";
    EXPECT_EQ(r.nitrous[6].competitorIndex, 6u);
    EXPECT_EQ(r.nitrous[6].module, module.get());
    EXPECT_EQ(r.localPlayer, nullptr);
    EXPECT_EQ(r.firstCop, -1);
    EXPECT_EQ(r.previousRacerCount, -1);
    EXPECT_EQ(r.splitTime, INT64_MIN);
    EXPECT_EQ(r.splits[7], INT64_MIN);
    EXPECT_EQ(r.playerList.module, module.get());
    EXPECT_EQ(r.competitorInfo[4].road, -1);
    ASSERT_NE(r.bountyReasons.GetBountyReason(0), nullptr);
    // Taken before the second Init, so the comparison at the end shows whether that call added any
    // properties.
    const uint32_t properties = module->bindingManager.PropertyCount();
    PursuitReporter other;
    // The junk is written before Init so that the zeros found afterwards must come from Init and
    // not from the constructor's defaults.
    other.visible[2] = other.shouldShowGamerTag[3] = other.shouldShowDamageBar[4] = 1;
    other.jammedSpikeStripTransform.rows[3] = {5.0f, 5.0f, 5.0f, 5.0f};
    other.weaponHitTransform.rows[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    other.Init(module.get());
    EXPECT_EQ(other.visible[2], 0);
    EXPECT_EQ(other.shouldShowGamerTag[3], 0);
    EXPECT_EQ(other.shouldShowDamageBar[4], 0);
    EXPECT_EQ(other.jammedSpikeStripTransform.rows[3].x, 0.0f) << "reset to the identity rotation, zero fourth row";
    EXPECT_EQ(other.jammedSpikeStripTransform.rows[2].z, 1.0f);
    EXPECT_EQ(other.weaponHitTransform.rows[0].x, 1.0f);
    EXPECT_EQ(module->bindingManager.PropertyCount(), properties) << "a second reporter registers nothing";
}

// The binding name \"Reporter\" moves with the mode, while \"ChallengeReporter\" stays on the
// challenge mode's reporter. UI bound to the first name therefore follows the mode without knowing
// which one is active.
TEST_F(ReporterTest, ReporterNamesTheCurrentModesReporter)
{
    modes().SetMode(2);
    const DovBinding::BindingObjectRecord* root = module->bindingManager.FindObject(StringCrc32("Reporter"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &modes().lobbyMode->reporter);
    EXPECT_STREQ(root->description, "Current Reporter View Model");
    EXPECT_EQ(root->type, module->bindingManager.FindType(StringCrc32("PursuitReporter")));
    modes().SetMode(1);
    // Looked up again because SetMode may have replaced the record, so the pointer from before the
    // switch should not be reused.
    root = module->bindingManager.FindObject(StringCrc32("Reporter"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &reporter());
    const DovBinding::BindingObjectRecord* challenge =
        module->bindingManager.FindObject(StringCrc32("ChallengeReporter"));
    ASSERT_NE(challenge, nullptr);
    EXPECT_EQ(challenge->object, &reporter());
    // Unregistering takes away only the moving name, and the fixed one must survive it.
    reporter().UnregisterInstance(module->bindingManager);
    EXPECT_EQ(module->bindingManager.FindObject(StringCrc32("Reporter")), nullptr);
    EXPECT_NE(module->bindingManager.FindObject(StringCrc32("ChallengeReporter")), nullptr);
}

TEST_F(ReporterTest, ScriptValuesAndTheirDefaults)
{
    modes().SetMode(1);
    WithScripts();
    // Each variable starts away from its expected default (false, 0 and -1), so a getter that
    // returns true without writing anything would fail here.
    bool b = true;
    float f = 1.0f;
    int32_t i = 0;
    ASSERT_TRUE(ReadKeyed("Boolean", "Lap", b));
    ASSERT_TRUE(ReadKeyed("Number", "Lap", f));
    ASSERT_TRUE(ReadKeyed("Integer", "Lap", i));
    EXPECT_FALSE(b);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(i, -1);
    // The type of the Lua value picks the map: the boolean and the number are stored side by side
    // under one key, and the string changes neither. Integer has no map of its own and is derived
    // from the number, so -2.75 reads as -2.
    Script("SetReporterValue('Lap', true); SetReporterValue('Lap', -2.75); SetReporterValue('Lap', 'text')");
    ReadKeyed("Boolean", "Lap", b);
    ReadKeyed("Number", "Lap", f);
    ReadKeyed("Integer", "Lap", i);
    EXPECT_TRUE(b) << "one key in both maps";
    EXPECT_EQ(f, -2.75f);
    EXPECT_EQ(i, -2) << "truncated toward zero";
    // A nil name is not an error. The value is filed under the hash of \"<invalid>\".
    Script("SetReporterValue(nil, 4)");
    EXPECT_EQ(reporter().GetInteger(StringCrc32("<invalid>")), 4);
    reporter().Reset();
    ReadKeyed("Boolean", "Lap", b);
    EXPECT_FALSE(b);
}

// A reporter number can name a competitor. It is truncated to an index and then has to be both
// within the eight slots and present in the player list.
TEST_F(ReporterTest, CompetitorValuesCheckTheirIndexes)
{
    PursuitReporter& r = reporter();
    Listed(3, false, 1);
    // 3.9 truncates to 3, the listed competitor. Of the others, 9 is past the last slot, -1 is
    // below the first, and 5 is in range but was never listed. \"unset\" is not stored at all and
    // falls back to -1.
    r.SetReporterNumber("target", 3.9f);
    r.SetReporterNumber("nine", 9.0f);
    r.SetReporterNumber("none", -1.0f);
    r.SetReporterNumber("absent", 5.0f);
    EXPECT_EQ(r.GetCompetitor(StringCrc32("target")), &r.playerList.competitorInfo[3]);
    EXPECT_TRUE(r.GetCompetitorActive(StringCrc32("target")));
    for (const char* name : {"nine", "none", "absent", "unset"})
    {
        EXPECT_EQ(r.GetCompetitor(StringCrc32(name)), nullptr) << name;
        EXPECT_FALSE(r.GetCompetitorActive(StringCrc32(name))) << name;
    }
    // Starts as a non-null pointer so that the null seen afterwards is known to have been written
    // by the getter. The read itself succeeds, unlike NewCopInfo without a new cop, which returns
    // false.
    const void* out = &r;
    ASSERT_TRUE(ReadKeyed("Competitor", "nine", out));
    EXPECT_EQ(out, nullptr) << "an empty reference";
}

TEST_F(ReporterTest, MenuOptionsAskTheModeByTheirIndex)
{
    modes().SetMode(1);
    // The position in this array is the option index that the mode is asked about, so the order
    // must stay in step with the availability table below it.
    const char* names[12] = {"Restart", "CarSelect", "Invite",   "PhotoMode", "Map",      "Lobby",
                             "EndGame", "Quit",      "Audio",    "Graphics",  "Gameplay", "QuitShowFloor"};
    // Offline, not open play.
    const bool available[12] = {true, false, false, true, true, false, false, true, true, true, true, false};
    for (uint32_t k = 0; k < 12; ++k)
    {
        // Both start as the opposite of the expected answer, so an unwritten result cannot pass.
        bool enabled = !available[k], active = !available[k];
        ASSERT_TRUE(ReadKeyed("IsInGameMenuOptionEnabled", names[k], enabled));
        ASSERT_TRUE(ReadKeyed("IsInGameMenuOptionActive", names[k], active));
        EXPECT_EQ(enabled, available[k]) << names[k];
        EXPECT_EQ(active, available[k]) << names[k];
    }
    bool unknown = false;
    // A name outside the twelve never reaches the mode's answer and comes back as true, so a
    // misspelt option shows up as available.
    ASSERT_TRUE(ReadKeyed("IsInGameMenuOptionEnabled", "Options", unknown));
    EXPECT_TRUE(unknown);
    // The lobby offers none of the twelve, and still answers true for other names.
    modes().SetMode(2);
    PursuitReporter& lobby = modes().lobbyMode->reporter;
    EXPECT_FALSE(lobby.IsInGameMenuOption(StringCrc32("Map"), false));
    // \"map\" hashes differently from \"Map\" and so counts as an unknown name, which gives true
    // where the correctly spelled option gives false.
    EXPECT_TRUE(lobby.IsInGameMenuOption(StringCrc32("map"), false)) << "names are hashed as given";
}

// Covers the per-competitor flags for each mix of cop and racing, then the answers that depend on
// the local pursuit, and last the highlight and cloaking flags.
TEST_F(ReporterTest, ListFlagsAndPursuitInvolvement)
{
    PursuitReporter& r = reporter();
    Place(0, false, kCompetitorLocalPlayer);
    Place(2, true);
    Place(5, true);
    Place(6, false);
    Listed(0, false, 1);
    Listed(2, true, 1);
    Listed(5, true, -1);
    Listed(6, false, -1);
    struct Row
    {
        int32_t c;
        bool cop, racing, notRacing, notCop;
    };
    // Competitor 7 is not in the list and answers false to all four, so the NOT variants are no
    // plain negation: being listed is required first.
    for (const Row row : {Row{0, false, true, false, true}, Row{2, true, true, false, false},
                          Row{5, true, false, true, false}, Row{6, false, false, true, true},
                          Row{7, false, false, false, false}})
    {
        // 9 is neither possible answer, so a getter that leaves the byte alone fails whichever
        // value is expected.
        uint8_t v[4] = {9, 9, 9, 9};
        // Elements count from 1 here, hence competitor c is read as c + 1.
        Read(&r, "PursuitReporter", "EnabledAndIsCop", uint32_t(row.c + 1), v[0]);
        Read(&r, "PursuitReporter", "EnabledAndIsRacing", uint32_t(row.c + 1), v[1]);
        Read(&r, "PursuitReporter", "EnabledAndNOTIsRacing", uint32_t(row.c + 1), v[2]);
        Read(&r, "PursuitReporter", "EnabledAndNOTIsCop", uint32_t(row.c + 1), v[3]);
        EXPECT_EQ(v[0], row.cop ? 1 : 0) << row.c;
        EXPECT_EQ(v[1], row.racing ? 1 : 0) << row.c;
        EXPECT_EQ(v[2], row.notRacing ? 1 : 0) << row.c;
        EXPECT_EQ(v[3], row.notCop ? 1 : 0) << row.c;
    }
    // Without a local pursuit record nobody is involved.
    EXPECT_FALSE(r.IsPursuitTarget(2));
    EXPECT_FALSE(r.EnabledAndIsCopAndIsInPursuit(2));
    EXPECT_EQ(r.PursuitInvolvement(2), 0);
    PursuitManager& pursuit = *module->modes.pursuitManager;
    // The pursuing cop comes first and the pursued racer second. The local competitor 0 is the
    // racer, which is what makes GetLocalRecord return this pursuit.
    ASSERT_TRUE(pursuit.StartPursuitPair(2, 0, 100.0f, false));
    ASSERT_NE(pursuit.GetLocalRecord(), nullptr);
    // Both ends of the pair count as targets, the local competitor included, while cop 5 is listed
    // but belongs to no pair.
    EXPECT_TRUE(r.IsPursuitTarget(2));
    EXPECT_TRUE(r.IsPursuitTarget(0));
    EXPECT_FALSE(r.IsPursuitTarget(5));
    EXPECT_TRUE(r.EnabledAndIsCopAndIsInPursuit(2));
    EXPECT_FALSE(r.EnabledAndIsCopAndIsInPursuit(5));
    // 3 is the value for a cop paired with the local racer. Competitors outside the pursuit stay
    // at 0.
    EXPECT_EQ(r.PursuitInvolvement(2), 3);
    EXPECT_EQ(r.PursuitInvolvement(0), 0) << "never the local competitor";
    EXPECT_EQ(r.PursuitInvolvement(5), 0);
    module->modes.playerStatusManager->SetHighlighted(6, true);
    EXPECT_TRUE(r.CompetitorHighlighted(6));
    EXPECT_FALSE(r.CompetitorHighlighted(5));
    WeaponsManager& weapons = *module->modes.weaponsManager;
    JammerWeapon jammer;
    jammer.owner = 5;
    jammer.type = WeaponType::Jammer;
    // The manager now holds a pointer to an object on this function's stack.
    weapons.live[weapons.liveCount++] = &jammer;
    EXPECT_TRUE(r.CloakingDeviceEnabled(5)) << "a live jammer";
    EXPECT_FALSE(r.CloakingDeviceEnabled(2));
    // Takes the jammer out again before it goes out of scope, since the fixture's manager outlives
    // the test body. The checks in between are EXPECTs, so this line is reached even when one
    // fails.
    --weapons.liveCount;
}

// The picture needs several conditions at once: a distance within range, not hidden, taking part
// in a loaded challenge if there is one, and an active car. Each is broken in turn while the
// others hold.
TEST_F(ReporterTest, ProfilePicturesShowBetweenEightAndTwentyFromTheCamera)
{
    PursuitReporter& r = reporter();
    Place(0, false, kCompetitorLocalPlayer);
    Place(4, false, kCompetitorAI, {0.0f, 0.0f, 0.0f, 0.0f});
    Listed(4, false, 2);
    struct Row
    {
        float distance;
        bool shown;
    };
    // The competitor stands at the origin and the camera moves along z, so the z value is the
    // distance. Both limits are inclusive: 8.0 and 20.0 show the picture, 7.9 and 20.1 do not.
    for (const Row row : {Row{7.9f, false}, Row{8.0f, true}, Row{20.0f, true}, Row{20.1f, false}})
    {
        Hud().camera = {0.0f, 0.0f, row.distance, 1.0f};
        EXPECT_EQ(r.ShouldShowProfilePic(4), row.shown) << row.distance;
    }
    // 12 lies well inside the range, so any refusal from here on comes from one of the other
    // conditions.
    Hud().camera = {0.0f, 0.0f, 12.0f, 1.0f};
    module->modes.playerStatusManager->SetHidden(4, true);
    EXPECT_FALSE(r.ShouldShowProfilePic(4));
    module->modes.playerStatusManager->SetHidden(4, false);
    // The second argument is a mask with one bit per competitor. Bit 0 alone leaves competitor 4
    // out, and the next call adds bit 4 to bring it in.
    RunChallenge(12, 1u << 0);
    EXPECT_FALSE(r.ShouldShowProfilePic(4)) << "a loaded challenge it takes no part in";
    RunChallenge(12, (1u << 0) | (1u << 4));
    EXPECT_TRUE(r.ShouldShowProfilePic(4));
    raceCars->cars[4].active = 0;
    EXPECT_FALSE(r.ShouldShowProfilePic(4)) << "without an active car";
}

TEST_F(ReporterTest, WithoutAChallengeEveryMarkerIsHiddenAndNoListIsBuilt)
{
    PursuitReporter& r = reporter();
    Place(1, false, kCompetitorLocalPlayer);
    Place(3, true);
    // Cleared to 0 first, because 1 is the hidden mode and would otherwise prove nothing if it was
    // there already.
    for (RivalMarker& m : module->rivalMarkers.records)
        m.displayMode = 0;
    r.Update();
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(module->rivalMarkers.GetRecord(i).displayMode, 1u) << i;
    EXPECT_EQ(r.localPlayer, nullptr) << "step 5 did not run";
    EXPECT_EQ(r.cutscenePlayerList.count, 0u);

    // Bits 1, 3 and 5 take part. Competitor 5 is hidden as well, so its marker shows that taking
    // part is not enough.
    RunChallenge(12, (1u << 1) | (1u << 3) | (1u << 5));
    Place(5, false);
    module->modes.playerStatusManager->SetHidden(5, true);
    r.Update();
    EXPECT_EQ(module->rivalMarkers.GetRecord(1).displayMode, 0u);
    EXPECT_EQ(module->rivalMarkers.GetRecord(3).displayMode, 0u);
    EXPECT_EQ(module->rivalMarkers.GetRecord(5).displayMode, 1u) << "hidden by the status manager";
    EXPECT_EQ(module->rivalMarkers.GetRecord(2).displayMode, 1u) << "not taking part";
    // The cutscene player list fills all eight slots although only three competitors take part,
    // whereas the cop list counts just competitor 3.
    EXPECT_EQ(r.cutscenePlayerList.count, 8u) << "step 5 ran";
    EXPECT_EQ(r.cutsceneCopList.count, 1u);
}

TEST_F(ReporterTest, TheListsRefreshEveryQuarterSecondOfRunningClock)
{
    PursuitReporter& r = reporter();
    Place(1, false, kCompetitorLocalPlayer);
    Place(3, true);
    RunChallenge(12, (1u << 1) | (1u << 3));
    modes().SetMode(1);
    GameClock& clock = *system->GetSimClock();
    // At 0.1 s a step, two updates give 0.2 s, which is too little, and the third running one
    // gives 0.3 s and triggers the refresh.
    clock.step = 0.1f;
    clock.scale = 1.0f;
    module->scoringViewModels[1].totalScore = 321;
    r.Update();
    r.Update();
    EXPECT_EQ(r.localPlayer, nullptr) << "0.2 s";
    clock.running = 0;
    r.Update();
    EXPECT_EQ(r.localPlayer, nullptr) << "a stopped clock adds nothing";
    clock.running = 1;
    r.Update();
    ASSERT_EQ(r.localPlayer, &r.competitorInfo[1]);
    // The sum goes back to 0 rather than keeping the extra 0.05 s, so with this step each refresh
    // again takes three updates.
    EXPECT_EQ(r.listRefreshAccumulator, 0.0f);
    EXPECT_EQ(r.playerList.count, 2u);
    EXPECT_EQ(r.firstRacer, 1);
    EXPECT_EQ(r.firstCop, 3);
    EXPECT_EQ(r.bountyReasons.GetBountyReason(0)->amount, 321);
    // The counts are taken from the list before it is rebuilt, so they lag one refresh behind. The
    // next three updates bring the second refresh, which counts one racer and one cop.
    EXPECT_EQ(r.racersPresent, 0) << "the list was empty before";
    r.Update();
    r.Update();
    r.Update();
    EXPECT_EQ(r.racersPresent, 1);
    EXPECT_EQ(r.copsPresent, 1);
    EXPECT_EQ(r.totalTime, 0) << "the rules' race time";
    // INT64_MIN means there is no timeout, which the HUD can tell from a timeout that has run down
    // to 0.
    EXPECT_EQ(r.timeoutTime, INT64_MIN) << "no timeout";
    Hud().timeoutRunning = true;
    // An overrun timeout of -5 is clamped to 0. One Update is enough to show it, although the list
    // timer is still short of a quarter second.
    Hud().timeoutRemaining = -5;
    r.Update();
    EXPECT_EQ(r.timeoutTime, 0) << "never below 0";
    Hud().timeoutRemaining = 2500000;
    r.Update();
    EXPECT_EQ(r.timeoutTime, 2500000);
}

// As the challenge ends the records and lists are refreshed at once, between two quarter-second
// refreshes, so the result screens read the finish; without a running challenge, or once the
// local competitor no longer takes part, nothing changes.
TEST_F(ReporterTest, ARefreshNowShowsTheFinishBetweenTwoQuarterSeconds)
{
    PursuitReporter& r = reporter();
    Place(1, false, kCompetitorLocalPlayer);
    Place(3, true);
    r.RefreshNow();
    EXPECT_EQ(r.localPlayer, nullptr) << "no challenge";
    // Only competitor 3 takes part, so a running challenge alone does not let the refresh through.
    RunChallenge(12, 1u << 3);
    r.RefreshNow();
    EXPECT_EQ(r.localPlayer, nullptr) << "the local competitor takes no part";
    RunChallenge(12, (1u << 1) | (1u << 3));
    modes().SetMode(1);
    GameClock& clock = *system->GetSimClock();
    clock.step = 0.1f;
    clock.scale = 1.0f;
    // Leaves 0.1 s in the accumulator, so that the zero after RefreshNow shows the forced refresh
    // clearing it.
    r.Update();
    ASSERT_EQ(r.localPlayer, nullptr) << "0.1 s";
    r.RefreshNow();
    ASSERT_EQ(r.localPlayer, &r.competitorInfo[1]);
    EXPECT_EQ(r.competitorInfo[1].valid, 1u);
    EXPECT_EQ(r.competitorInfo[3].valid, 1u);
    EXPECT_EQ(r.listRefreshAccumulator, 0.0f) << "the next refresh is a quarter second on";
    EXPECT_EQ(r.playerList.count, 2u);
    EXPECT_EQ(r.firstRacer, 1);
    EXPECT_EQ(r.firstCop, 3);
    // Once the challenge has stopped the records keep what the last refresh gave them.
    module->challenges.currentChallenge = {};
    r.RefreshNow();
    EXPECT_EQ(r.localPlayer, &r.competitorInfo[1]);
    EXPECT_EQ(r.competitorInfo[1].valid, 1u);
    EXPECT_EQ(r.playerList.count, 2u);
}

// Follows one map icon through its life: absent without a local pursuit, placed on the nearest
// pursuer, left in place when that pursuer has no active car, and removed when suppressed.
TEST_F(ReporterTest, ThePoliceRangeIconFollowsTheNearestPursuer)
{
    PursuitReporter& r = reporter();
    Place(0, false, kCompetitorLocalPlayer, {0.0f, 0.0f, 0.0f, 0.0f});
    Place(2, true, kCompetitorAI, {50.0f, 0.0f, 0.0f, 0.0f});
    Place(4, true, kCompetitorAI, {-20.0f, 0.0f, 7.0f, 0.0f});
    // A handle of 0 means no icon exists.
    r.Update();
    EXPECT_EQ(r.policeRangeIcon, 0u) << "no local pursuit";
    PursuitManager& pursuit = *module->modes.pursuitManager;
    ASSERT_TRUE(pursuit.StartPursuitPair(2, 0, 100.0f, false));
    ASSERT_TRUE(pursuit.StartPursuitPair(4, 0, 100.0f, false));
    // Both cops chase target 0, so the two pairs share the first record.
    PursuitRecord& record = pursuit.records[0];
    // Distances are indexed by cop, then target, and written by hand. Cop 4 at 21 beats cop 2 at
    // 50, so the icon goes to cop 4's position, x -20 and z 7.
    record.distance[2][0] = 50.0f;
    record.distance[4][0] = 21.0f;
    r.Update();
    ASSERT_NE(r.policeRangeIcon, 0u);
    const MapIcon* icon = GetUIRoadMapData().FindIcon(r.policeRangeIcon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->typeHash, StringCrc32("Challenges"));
    EXPECT_EQ(icon->nameHash, StringCrc32("PoliceRange"));
    EXPECT_EQ(icon->styleHash, 0u);
    EXPECT_EQ(icon->owner, -1);
    EXPECT_EQ(icon->visible, 1);
    EXPECT_EQ(icon->heading, 0.0f);
    EXPECT_EQ(icon->position.x, -20.0f);
    EXPECT_EQ(icon->position.z, 7.0f);
    // Kept to show that the next update reuses the same icon, and later to look it up once the
    // reporter's handle is cleared.
    const uint32_t id = r.policeRangeIcon;
    // Cop 4 remains the nearest in the record, so the icon neither jumps to the car's new x of 99
    // nor passes to cop 2 at 50.
    raceCars->cars[4].active = 0;
    raceCars->cars[4].worldMatrix.rows[3] = {99.0f, 0.0f, 0.0f, 1.0f};
    r.Update();
    EXPECT_EQ(r.policeRangeIcon, id) << "one icon";
    EXPECT_EQ(GetUIRoadMapData().FindIcon(id)->position.x, -20.0f) << "a pursuer without an active car moves nothing";
    r.SetPursuitRangeIconDisabled(true);
    r.Update();
    EXPECT_EQ(r.policeRangeIcon, 0u);
    EXPECT_EQ(GetUIRoadMapData().FindIcon(id), nullptr) << "removed while suppressed";
}

// When the local competitor is the cop, the icon marks its own car at x 5, z 6 and not the racer
// it is chasing at x 40.
TEST_F(ReporterTest, ALocalCopsOwnCarCarriesTheRangeIcon)
{
    PursuitReporter& r = reporter();
    Place(1, true, kCompetitorLocalPlayer, {5.0f, 0.0f, 6.0f, 0.0f});
    Place(3, false, kCompetitorAI, {40.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(module->modes.pursuitManager->StartPursuitPair(1, 3, 100.0f, false));
    r.Update();
    const MapIcon* icon = GetUIRoadMapData().FindIcon(r.policeRangeIcon);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->position.x, 5.0f);
    EXPECT_EQ(icon->position.z, 6.0f);
}

// Two kinds of message leave Update: the race progress, sent to one network slot, and the local
// crash, sent to everybody. They have separate switches, being online for the first and
// EnableOnlineMessages for the second.
TEST_F(ReporterTest, OnlineTheRaceProgressAndTheCrashAreSent)
{
    PursuitReporter& r = reporter();
    Place(2, false, kCompetitorLocalPlayer);
    RunChallenge(12, 1u << 2);
    GameMode& race = module->raceTracker;
    race.runState = GameMode::kRunning;
    race.raceLength = 1000.0f;
    // Static because the race tracker keeps a pointer to it, and the tracker outlives the test
    // body.
    static const GameMode::TargetRecord target{1000.0f};
    race.currentTarget = &target;
    race.measuresDistance = 1;
    race.distanceToTarget[2] = 250.0f;
    r.Update();
    // 250 of 1000 left gives 1 - 250 / 1000 = 0.75. The distance form is the length still to go
    // plus 0.1, hence 250.1, and not the 750 already covered.
    EXPECT_FLOAT_EQ(r.localPlayerRaceProgress, 0.75f);
    EXPECT_FLOAT_EQ(r.localPlayerRaceProgressAsDistance, 250.1f);
    EXPECT_TRUE(SentIds().empty()) << "offline nothing is sent";
    Hud().online = true;
    Hud().networkSlot = 3;
    r.Update();
    std::vector<NetworkMessage*> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->GetType(), 40u);
    // The slot number becomes a single bit, so slot 3 gives mask 8.
    EXPECT_EQ(sent[0]->recipientMask, 1u << 3);
    EXPECT_FLOAT_EQ(static_cast<UpdatePercentCompleteMessage*>(sent[0])->percent, 0.75f);
    ClearSent();
    // With slot -1 there is no bit to set, so nothing is sent. It stays -1 for the rest of the
    // test, which keeps progress messages out of the crash check below.
    Hud().networkSlot = -1;
    r.Update();
    EXPECT_TRUE(SentIds().empty()) << "no slot known";
    // Without a distance the progress falls to 0, and the whole length remains: 1000 plus 0.1.
    race.distanceToTarget[2] = GameMode::kNoDistance;
    r.Update();
    EXPECT_EQ(r.localPlayerRaceProgress, 0.0f);
    EXPECT_FLOAT_EQ(r.localPlayerRaceProgressAsDistance, 1000.1f);

    // The crash is told once, on the change to disabled, and only with online messages on.
    Hud().disabled[2] = true;
    r.Update();
    EXPECT_TRUE(SentIds().empty()) << "online messages are off";
    r.EnableOnlineMessages(true);
    // An update with the flag off gives the reporter a fresh false to true change to notice. The
    // second update after it shows that a crash that lasts is not sent again.
    Hud().disabled[2] = false;
    r.Update();
    Hud().disabled[2] = true;
    r.Update();
    r.Update();
    ASSERT_EQ(SentIds(), (std::vector<uint32_t>{41u}));
    // All eight recipient bits are set, unlike the single slot used for progress.
    EXPECT_EQ(Sent()[0]->recipientMask, 0xFFu);
}

// Goes through the reporter host, which steps the current mode's reporter and no other. Each
// reporter keeps its own nitrous values, so one that is not stepped holds its last ones.
TEST_F(ReporterTest, TheUpdateStepsNitrousAndScoringOfActiveCompetitors)
{
    PursuitReporter& r = reporter();
    Place(0, false, kCompetitorLocalPlayer);
    Place(6, true);
    module->nitrous.records[0].amount = 40.0f;
    module->nitrous.records[6].amount = 60.0f;
    // Slot 3 has nitrous but no competitor, so only a missing check for active competitors could
    // bring 0.7 into the reporter.
    module->nitrous.records[3].amount = 70.0f;
    modes().SetMode(1);
    module->reporterHost.Update();
    // The stored amount runs to 100 and the view model to 1, so 40 becomes 0.4.
    EXPECT_FLOAT_EQ(r.nitrous[0].amount, 0.4f);
    EXPECT_FLOAT_EQ(r.nitrous[6].amount, 0.6f);
    EXPECT_EQ(r.nitrous[3].amount, 0.0f) << "slot 3 holds no competitor";
    module->nitrous.records[0].amount = 80.0f;
    modes().SetMode(2);
    module->reporterHost.Update();
    EXPECT_FLOAT_EQ(r.nitrous[0].amount, 0.4f) << "the lobby's reporter runs now";
    EXPECT_FLOAT_EQ(modes().lobbyMode->reporter.nitrous[0].amount, 0.8f);
    module->nitrous.records[0].amount = 20.0f;
    // Set directly and not through SetMode, so the lobby reporter is still there to show that it
    // was not stepped: 20 would have given 0.2.
    modes().modeKind = ModeManager::kNoMode;
    module->reporterHost.Update();
    EXPECT_FLOAT_EQ(modes().lobbyMode->reporter.nitrous[0].amount, 0.8f) << "no mode kind: no step";
    const void* state = nullptr;
    modes().modeKind = 2;
    ASSERT_TRUE(Read(&modes().lobbyMode->reporter, "PursuitReporter", "NitrousState", 1, state));
    EXPECT_EQ(state, &modes().lobbyMode->reporter.nitrous[0]);
    ASSERT_TRUE(Read(&modes().lobbyMode->reporter, "PursuitReporter", "ScoringState", 1, state));
    // Scoring state lives in the module and is shared between reporters, whereas nitrous state
    // belongs to the reporter that was asked.
    EXPECT_EQ(state, &module->scoringViewModels[0]);
}

// Each getter reads the tracker at the moment of the call, so no Update is needed between changing
// a field and checking the answer.
TEST_F(ReporterTest, RaceGettersReadTheRaceTracker)
{
    PursuitReporter& r = reporter();
    Place(1, false, kCompetitorLocalPlayer);
    Place(2, false);
    Place(3, false);
    // 0xE sets bits 1, 2 and 3, the three placed racers.
    RunChallenge(12, 0xE);
    GameMode& race = module->raceTracker;
    static const GameMode::TargetRecord target{800.0f};
    race.currentTarget = &target;
    race.measuresDistance = 1;
    // Differs from the target's 800 on purpose. Progress is 1 - 200 / 800 = 0.75, while dividing
    // by 3000 would give about 0.93.
    race.raceLength = 3000.0f;
    race.distanceToTarget[1] = 200.0f;
    EXPECT_EQ(r.GetRaceProgress(1), 0.0f) << "not running";
    race.runState = GameMode::kRunning;
    EXPECT_FLOAT_EQ(r.GetRaceProgress(1), 0.75f);
    EXPECT_EQ(r.GetRaceProgress(2), 0.0f) << "no distance";
    // The flag chooses the form: false gives the fraction of the race done, true the raw distance
    // of 200.
    EXPECT_FLOAT_EQ(r.CameraTargetDistanceToFinish(false), 0.75f);
    EXPECT_EQ(r.CameraTargetDistanceToFinish(true), 200.0f);
    EXPECT_EQ(r.GetRaceDistance(), 3000.0f);
    race.measuresDistance = 0;
    EXPECT_EQ(r.GetRaceDistance(), 0.0f);
    // Positions count from 1, so with three racers 1 is first and 3 is last.
    r.competitorInfo[1].position = 1;
    EXPECT_TRUE(r.IsLocalPlayerFirst());
    EXPECT_FALSE(r.IsLocalPlayerLast());
    r.competitorInfo[1].position = 3;
    EXPECT_TRUE(r.IsLocalPlayerLast()) << "three racers";
    // All three are racers, so there is nobody on the other side and the answer is -1.
    EXPECT_EQ(r.GetChallengeTarget(), -1);
    // The challenge's target: the first active competitor on the other side.
    module->competitors.records[2].isCop = 1;
    const void* out = nullptr;
    ASSERT_TRUE(Read(&r, "PursuitReporter", "ChallengeTarget", 1, out));
    EXPECT_EQ(out, &module->competitors.records[2]);
    EXPECT_FALSE(Read(&r, "PursuitReporter", "NewCopInfo", 1, out)) << "no new cop";
    // The new cop's reference points into the player list, so the competitor needs an entry there
    // as well as its index in newCopIndex.
    Listed(3, true, 1);
    r.newCopIndex = 3;
    EXPECT_TRUE(r.HasNewCop());
    ASSERT_TRUE(Read(&r, "PursuitReporter", "NewCopInfo", 1, out));
    EXPECT_EQ(out, &r.playerList.competitorInfo[3]);
}

// Some script functions go to the challenge mode's reporter directly and others to the reporter of
// the current mode. Running the same calls before and after SetMode tells them apart.
TEST_F(ReporterTest, ScriptFunctionsReachTheirReporter)
{
    WithScripts();
    // No mode is set yet, so the cop calls have no reporter to reach. They must still return
    // without a script error, even for index 12, which is beyond the eight slots.
    Script("EnableOnlineMessages(true); OnCopAddedToBlitzhunt(4, true); OnCopAddedToBlitzhunt(12)");
    EXPECT_EQ(reporter().onlineMessagesEnabled, 1) << "the challenge mode's reporter, current or not";
    EXPECT_EQ(reporter().newCopState[4], 0u) << "no current mode";
    modes().SetMode(1);
    // The second argument is false this time and the state still becomes 1, so that argument does
    // not decide whether the cop is recorded.
    Script("OnCopAddedToBlitzhunt(4, false); SetPursuitRangeIconDisabled(true)");
    EXPECT_EQ(reporter().newCopState[4], 1u);
    EXPECT_EQ(reporter().policeRangeSuppressed, 1);
    // Reset clears what belongs to one run, here the online switch and the new cop states.
    reporter().Reset();
    EXPECT_EQ(reporter().onlineMessagesEnabled, 0);
    EXPECT_EQ(reporter().newCopState[4], 0u);
    EXPECT_EQ(reporter().policeRangeSuppressed, 1) << "the suppression outlives a reset";
}
} // namespace pursuit_reporter_test
