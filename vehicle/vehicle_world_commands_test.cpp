// The vehicle world's command lists: race-car switches and damage, the world's objects, pushes,
// the race-car requests and the vehicle states, each command checked before it acts.
#include "vehicle/vehicle_world_module.h"

#include "core/time/game_clock.h"

#include "physics/pair_contact_set.h"
#include "physics/physics_definition.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "physics/vehicle_contact_set.h"
#include "racecar/sound_test_resource.h"
#include "racecar/vehicle_world_commands.h"
#include "vehicle/damage_commands.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/vehicle_physics_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vehicle_world_commands_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

// Translation sits in the fourth row, so the tests place an object by overwriting rows[3] of a
// copy of this matrix.
constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A one-part model in static (low) memory, as loaded data is.
struct CommandsModel
{
    // Only four bytes in the middle are filled, offsets 40 to 43, with the address of the record
    // below. The rest stays zero.
    alignas(16) uint8_t resource[64];
    PhysicsModelRecord record;
    PhysicsModelPart part;
};
// This has to be a global. Its address is stored in 32 bits, and a stack or heap address could
// lose its upper half that way.
CommandsModel g_commandsModel;

// Wires the one global model together and returns its raw bytes, in the form SetModel takes. Each
// call resets and refills the same storage, so a pointer from an earlier call sees the refilled
// model.
const uint8_t* CommandsModelResource()
{
    g_commandsModel = CommandsModel{};
    // The cast keeps only the low 32 bits of the address, so the link holds only while static data
    // lies below 4 GiB.
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_commandsModel.record));
    std::memcpy(g_commandsModel.resource + 40, &table, 4);
    g_commandsModel.record.parts = &g_commandsModel.part;
    g_commandsModel.record.partCount = 1;
    // The four wheels get the distinct ids 1 to 4, although the model has a single part.
    for (int i = 0; i < 4; ++i)
        g_commandsModel.record.wheelPartIds[i] = i + 1;
    g_commandsModel.part.local = kIdentity;
    return g_commandsModel.resource;
}

// Race cars and props made from the one-box definition, commands posted and run.
class VehicleWorldCommandsTest : public VehiclePhysicsWorldTest
{
protected:
    // Queues a raw copy of the record in the inbox; nothing acts on it until Run. Because the
    // bytes are copied, a test may change and repost the same variable. A size below sizeof(T)
    // makes a record that is cut short; a larger one would read past the command. The ASSERT
    // leaves only this helper when it fails, not the calling test.
    template <class T> void Post(const T& command, uint32_t size = sizeof(T))
    {
        void* memory = inbox->AllocateVehicleWorldCommand(size);
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, &command, size);
    }
    // Plays one update: the module works through everything queued, then the inbox is emptied so
    // that the next Run sees only what is posted after this one.
    void Run()
    {
        module->HandleInputs();
        inbox->Clear();
    }
    // A generic prop with entry id 5 and a helicopter with id 6.
    void CreatePropAndHelicopter()
    {
        // Both creates are queued before the single Run, so the two objects come into being in the
        // same update.
        Post(Prop(5));
        Commands::CreateObjectCommand heli = Prop(6);
        heli.type = Commands::kObjectHelicopter;
        Post(heli);
        Run();
    }
    // One block shared by every command that Prop makes. The commands carry a handle to it and not
    // a copy, so it must outlive the Run that reads it, which is why it is a member of the
    // fixture.
    SoundTestResource definitionResource{uint32_t(sizeof(PhysicsDefinition))};
    // Returns a create command that is valid as it stands; tests then spoil or change single
    // fields, such as the type or the definition. Each call rewrites the shared definition block,
    // so commands still queued refer to the newest contents.
    Commands::CreateObjectCommand Prop(uint16_t entryId)
    {
        Commands::CreateObjectCommand c;
        c.entryId = entryId;
        c.modelNumber = 9;
        c.type = Commands::kObjectGeneric;
        // Posters hand the definition as a handle into loaded data.
        new (definitionResource.main) PhysicsDefinition(definition);
        c.definition = definitionResource.At(0);
        c.transform = kIdentity;
        // The id doubles as the x position, which keeps objects apart and lets a test recognise
        // them: Prop(11) must end up at x = 11.
        c.transform.rows[3] = Vector4{float(entryId), 2.0f, 0.0f, 1.0f};
        return c;
    }
};

// The expected numbers are written out as literals instead of being taken from the constants, so
// inserting a command in the middle of the list shows up here as a row of mismatches.
TEST(VehicleWorldCommandIds, EveryIdOfTheCommandTable)
{
    // The ids other modules post, row by row as the vehicle world's command table numbers them.
    const struct
    {
        const char* command;
        uint32_t id;
        uint32_t expected;
    } rows[] = {
        {"set car pose from samples", Commands::kSetCarPoseFromSamples, 0},
        {"traffic create", Commands::kTrafficCreate, 1},
        {"traffic remove", Commands::kTrafficRemove, 2},
        {"traffic drive", Commands::kTrafficDrive, 3},
        {"traffic network state", Commands::kTrafficNetState, 4},
        {"traffic hold", Commands::kTrafficHold, 5},
        {"create object", Commands::kCreateObject, 6},
        {"place object", Commands::kPlaceObject, 7},
        {"remove object", Commands::kRemoveObject, 8},
        {"set effect", Commands::kSetEffect, 9},
        {"fade effect", Commands::kFadeEffect, 10},
        {"repair car", Commands::kRepairCar, 11},
        {"set damage level", Commands::kSetDamageLevel, 12},
        {"enable collision", Commands::kEnableCollision, 13},
        {"set damage enabled", Commands::kSetDamageEnabled, 14},
        {"set driven by AI", Commands::kSetDrivenByAI, 15},
        {"set protection", Commands::kSetProtection, 16},
        {"set hard stop allowed", Commands::kSetHardStopAllowed, 17},
        {"not acted on", Commands::kNotActedOn, 18},
        {"weapon hit", Commands::kWeaponHit, 19},
        {"tracked hit", Commands::kTrackedHit, 20},
        {"wreck car", Commands::kWreckCar, 21},
        {"push traffic", Commands::kPushTraffic, 22},
        {"push object", Commands::kPushObject, 23},
    };
    // EXPECT and not ASSERT, so one run reports each id that has moved, with its name.
    for (const auto& r : rows)
        EXPECT_EQ(r.id, r.expected) << r.command;
    // The highest valid id. The test for malformed commands relies on it when it posts 24 as the
    // first unknown id.
    EXPECT_EQ(Commands::kLastCommand, 23u);
    // This is a count and not the highest level: 2 is still accepted and 3 is refused, as the
    // damage tracking test checks.
    EXPECT_EQ(Commands::kTrackedHitLevels, 3u) << "levels 0 to 2";
    EXPECT_EQ(Commands::kObjectGeneric, 1u);
    EXPECT_EQ(Commands::kObjectHelicopter, 2u);
    EXPECT_EQ(Commands::kObjectSpikeStrip, 3u);
}

// Pins the default values, since a poster that leaves a field alone sends exactly these. An
// attacker starts as -1, nobody, but a victim or car starts as 0, which is a real car, so a poster
// has to fill that field in.
TEST(VehicleWorldCommandIds, RecordsStartAsTheirIdAndNobody)
{
    const Commands::SetDamageEnabledCommand enable;
    EXPECT_EQ(enable.id, 14u);
    EXPECT_EQ(enable.zero, 0u);
    EXPECT_EQ(enable.enabled, 0);
    const Commands::SetDrivenByAICommand ai;
    EXPECT_EQ(ai.id, 15u);
    EXPECT_EQ(ai.zero, 0u);
    EXPECT_EQ(ai.drivenByAI, 0) << "handed back";
    EXPECT_EQ(ai.car, 0);
    const Commands::WeaponHitCommand weapon;
    EXPECT_EQ(weapon.id, 19u);
    EXPECT_EQ(weapon.zero, 0u);
    EXPECT_EQ(weapon.victim, 0);
    EXPECT_EQ(weapon.attacker, -1);
    EXPECT_EQ(weapon.flag, 0);
    const Commands::TrackedHitCommand tracked;
    EXPECT_EQ(tracked.id, 20u);
    EXPECT_EQ(tracked.zero, 0u);
    EXPECT_EQ(tracked.victim, 0);
    EXPECT_EQ(tracked.attacker, -1);
    EXPECT_EQ(tracked.level, 0u);
    const Commands::WreckCarCommand wreck;
    EXPECT_EQ(wreck.id, 21u);
    EXPECT_EQ(wreck.zero, 0u);
    EXPECT_EQ(wreck.victim, 0);
    EXPECT_EQ(wreck.attacker, -1);

    // A traffic create starts parked, with no key, handle or definition.
    const Commands::VehicleCreateCommand create;
    EXPECT_EQ(create.id, 1u);
    EXPECT_EQ(create.zero, 0u);
    EXPECT_EQ(create.modelNumber, 0u);
    EXPECT_EQ(create.key, -1);
    EXPECT_EQ(create.handle, -1);
    // The four words are joined with OR, so the result is zero only if each of them is zero.
    EXPECT_EQ(create.dataWords[0] | create.dataWords[1] | create.words[0] | create.words[1], 0u);
    EXPECT_EQ(create.definition, nullptr);
    EXPECT_EQ(create.definitionIndex, 0u);
    EXPECT_EQ(create.simulate, 0u) << "parked";
    EXPECT_EQ(create.hold, 0);
    EXPECT_EQ(create.lastFlag, 0);
}

// Two commands share one byte per car. It is 1 only while the hard stop is allowed and protection
// is off, so the steps form one sequence and their order matters. After step 1 sets it, protection
// on gives 0 and protection off gives 1 again without a second hard stop command: the permission
// survives the protected phase.
TEST_F(VehicleWorldCommandsTest, ContactFlagsSetThePerCarByte)
{
    RaceCarPhysicsObject* car = MakeCar(2);
    ASSERT_NE(car, nullptr);
    const struct
    {
        uint32_t id;
        uint8_t value;
        uint8_t expected;
    } steps[] = {
        {Commands::kSetHardStopAllowed, 1, 1}, // second set, first clear
        {Commands::kSetProtection, 0, 1},      // 16 with 0 while the second is set
        {Commands::kSetProtection, 1, 0},      {Commands::kSetProtection, 0, 1},
        {Commands::kSetHardStopAllowed, 0, 0}, // 17 with 0
    };
    for (const auto& s : steps)
    {
        if (s.id == Commands::kSetProtection)
        {
            Commands::SetProtectionCommand c;
            c.protection = s.value;
            c.slot = 2;
            Post(c);
        }
        else
        {
            Commands::SetHardStopAllowedCommand c;
            c.value = s.value;
            c.car = 2;
            Post(c);
        }
        // Run after every single step, because each expected value describes the byte between two
        // commands and not at the end of the list.
        Run();
        EXPECT_EQ(module->carBytes[2], s.expected) << s.id << " " << int(s.value);
    }
}

TEST_F(VehicleWorldCommandsTest, DamageAndRepairOfACar)
{
    RaceCarPhysicsObject* car = MakeCar(1);
    ASSERT_NE(car, nullptr);
    Commands::SetDamageLevelCommand damage;
    damage.car = 1;
    damage.level = 0.7f;
    // With spread set, the level is also expected in the last lane of damageLevel and in
    // damageExtra, not just in the first lane.
    damage.spread = 1;
    Post(damage);
    Run();
    EXPECT_EQ(car->damageLevel.w, 0.7f);
    EXPECT_EQ(car->damageExtra.y, 0.7f);
    // These two are set by hand to values other than zero, so that the zeros after the repair can
    // only come from the repair.
    car->driveState = 3;
    car->contactFlagA = 1;
    VehicleDamageManager& damageManager = module->damageManager;
    const KoMathVPU::Vector4 zero{};
    // Cars 1 and 6 each get an open impact record. Only car 1 exists as a vehicle, which separates
    // what a repair does to the car from what it does to the damage manager.
    ASSERT_TRUE(damageManager.StartImpact(ImpactRecord::kWorld, 1, 1, -1, 0, zero, zero, zero));
    ASSERT_TRUE(damageManager.StartImpact(ImpactRecord::kWorld, 1, 6, -1, 0, zero, zero, zero));
    damageManager.hitFlags[6] = 1;
    damageManager.lastHits[6].kind = 4;
    Commands::RepairCarCommand repair;
    repair.car = 1;
    Post(repair);
    repair.car = 6; // no vehicle: only its impact records go
    Post(repair);
    Run();
    EXPECT_EQ(car->damageLevel.x, 0.0f);
    EXPECT_EQ(car->damageExtra.y, 0.0f);
    EXPECT_EQ(car->driveState, 0u);
    EXPECT_EQ(car->contactFlagA, 0);
    EXPECT_FALSE(damageManager.HasImpact(1));
    EXPECT_FALSE(damageManager.HasImpact(6));
    EXPECT_EQ(damageManager.hitFlags[6], 0);
    // A cleared last hit has kind -1, not 0, so zeroing the entry would not be enough to reset it.
    EXPECT_EQ(damageManager.lastHits[6].kind, -1);
}

// Invalid commands are mixed with a witness that must stay untouched: car 0 exists, has no damage
// and has an open impact record. A command that slipped through, or was clamped to a valid car,
// would show on it.
TEST_F(VehicleWorldCommandsTest, MalformedCommandsAreDropped)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    Commands::RepairCarCommand repair;
    // Valid cars are 0 to 7, so 8 and -1 are the nearest values outside the range on either side.
    repair.car = 8;
    Post(repair);
    repair.car = -1;
    Post(repair);
    Commands::SetDamageLevelCommand damage;
    damage.car = 0;
    damage.level = 0.5f;
    // The record names a real car and a real level, but only its first 12 bytes are sent. It has
    // to be refused for its length, before the level is read.
    Post(damage, 12); // cut before its level
    Commands::CreateObjectCommand prop = Prop(40);
    // Valid object types are 1 to 3. Everything else in this create is good, so only the type can
    // get it refused.
    prop.type = 4;
    Post(prop);
    // Post takes its argument by reference, so the array keeps its type and sizeof gives the full
    // 8 bytes, not the size of a pointer.
    uint32_t unknown[2] = {24, 0};
    Post(unknown);
    const KoMathVPU::Vector4 zero{};
    // Opened before Run, so the record is already there when the bad repairs are handled.
    ASSERT_TRUE(module->damageManager.StartImpact(ImpactRecord::kWorld, 1, 0, -1, 0, zero, zero, zero));
    Run();
    // An unknown id is skipped without being counted, unlike a known command with bad contents.
    // Five commands are posted and four are counted.
    EXPECT_EQ(module->droppedCommands, 4u) << "two bad cars, a short record, a bad type; id 24 is ignored";
    EXPECT_TRUE(module->damageManager.HasImpact(0)) << "no bad command clears a record";
    EXPECT_EQ(car->damageLevel.x, 0.0f);
    EXPECT_EQ(module->simWorld.GetObjectById(40), nullptr);
}

// Ten props can exist at once. The one that gives way is chosen by its key, the clock time at its
// creation, and not by its id or the order of creation.
TEST_F(VehicleWorldCommandsTest, TheEleventhPropReplacesTheOldest)
{
    for (uint16_t id = 1; id <= 10; ++id)
        Post(Prop(id));
    Run();
    for (uint16_t id = 1; id <= 10; ++id)
        ASSERT_NE(module->simWorld.GetObjectById(id), nullptr) << id;
    // The first ten were made at the same clock time. Moving the clock on gives the eleventh a key
    // of its own, which the check below compares with the clock.
    system->simClock.timeUs += 1000;
    // The first prop is made a little older than the others.
    static_cast<GenericPhysicsObject*>(module->simWorld.GetObjectById(4))->key = -5;
    Post(Prop(11));
    Run();
    // Prop 4 has the smallest key, -5, so it goes even though prop 1 was posted first.
    EXPECT_EQ(module->simWorld.GetObjectById(4), nullptr);
    auto* newest = static_cast<GenericPhysicsObject*>(module->simWorld.GetObjectById(11));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->key, int64_t(system->simClock.timeUs));
    ASSERT_NE(newest->GetMainBody(), nullptr);
    EXPECT_FLOAT_EQ(newest->GetMainBody()->position.x, 11.0f);

    Commands::RemoveObjectCommand remove;
    remove.entryId = 11;
    Post(remove);
    // Removing an id that nobody has is a valid command without effect: the dropped counter must
    // still be 0 at the end.
    remove.entryId = 77; // no such object
    Post(remove);
    Run();
    EXPECT_EQ(module->simWorld.GetObjectById(11), nullptr);
    EXPECT_EQ(module->droppedCommands, 0u);
}

TEST_F(VehicleWorldCommandsTest, PushesAndEffects)
{
    Post(Prop(3));
    Run();
    auto* prop = static_cast<PhysicsObject*>(module->simWorld.GetObjectById(3));
    ASSERT_NE(prop, nullptr);
    RigidBody& b = *prop->GetMainBody();
    // The body is put to sleep first, to show that a push wakes it.
    b.SetInactive(true);
    Commands::PushObjectCommand push;
    push.entryId = 3;
    // The first three lanes give the direction and w the speed. The direction is not normalised:
    // (1, 0, 2) times 3 gives the velocity (3, 0, 6).
    push.push = Vector4{1.0f, 0.0f, 2.0f, 3.0f};
    Post(push);
    Run();
    EXPECT_FALSE(b.IsInactive());
    EXPECT_FLOAT_EQ(b.linearVelocity.x, 3.0f);
    EXPECT_FLOAT_EQ(b.linearVelocity.z, 6.0f);
    // -s (v x up) = -3 x (-2, 0, 1).
    EXPECT_FLOAT_EQ(b.angularVelocity.x, 6.0f);
    EXPECT_FLOAT_EQ(b.angularVelocity.z, -3.0f);

    Commands::SetEffectCommand effect;
    effect.entryId = 3;
    effect.colour = Vector4{1, 0.5f, 0, 1};
    effect.strength = 0.8f;
    Post(effect);
    Run();
    // Effects are indexed by the object's entry, not by its entity id. This is a reference into
    // the table, so it shows the state after each later Run.
    const VehicleEntryEffect& fx = module->simWorld.entryEffects[prop->entryIndex];
    EXPECT_EQ(fx.colour.y, 0.5f);
    EXPECT_EQ(fx.strength.x, 0.8f);
    EXPECT_EQ(fx.strength.z, 0.0f);
    EXPECT_EQ(fx.effect, 1);
    Commands::FadeEffectCommand fade;
    fade.entryId = 3;
    // The first fade finds the effect flag set. It writes 0.3 to x, keeps the smaller of 0 and 0.3
    // in z, and clears the flag.
    fade.strength = 0.3f;
    Post(fade);
    Run();
    EXPECT_EQ(fx.strength.x, 0.3f);
    EXPECT_EQ(fx.strength.z, 0.0f) << "min of the second pair and the value";
    EXPECT_EQ(fx.effect, 0);
    EXPECT_EQ(fx.update, 1);
    // The same record again, but the flag is now clear, so the command takes the other path and
    // writes 0.3 to all four lanes.
    Post(fade);
    Run();
    EXPECT_EQ(fx.strength.w, 0.3f) << "without the effect flag all four lanes";
}

// For a strip the effect commands do double duty: setting an effect makes it grow and fading one
// makes it contract, with the strength read as the duration. The create command's vector is its
// starting velocity.
TEST_F(VehicleWorldCommandsTest, AStripBodyIsThrownCollapsedAndGrowsAndShrinksOnCommand)
{
    Commands::CreateObjectCommand c = Prop(7);
    c.type = Commands::kObjectSpikeStrip;
    // 60 m/s along (0.6, 0, 0.8), over the 120 mph a strip may start with.
    c.vector = Vector4{36.0f, 0.0f, 48.0f, 0.0f};
    Post(c);
    Run();
    auto* object = static_cast<PhysicsObject*>(module->simWorld.GetObjectById(7));
    ASSERT_NE(object, nullptr);
    // The type token is checked before the cast, since a static_cast to the wrong class would read
    // foreign memory without any error.
    ASSERT_TRUE(object->IsA(&SpikeStripPhysicsObject::kTypeToken));
    auto* strip = static_cast<SpikeStripPhysicsObject*>(object);
    const RigidBody& body = *strip->GetMainBody();
    // The speed is cut to 120 mph, 53.6448 m/s, while the direction is kept: 0.6 of it on x is
    // about 32.19 and 0.8 on z about 42.92. Clamping each lane by itself would have left 36 and 48
    // unchanged.
    EXPECT_NEAR(body.linearVelocity.x, 53.6448f * 0.6f, 1e-4f);
    EXPECT_NEAR(body.linearVelocity.z, 53.6448f * 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ(body.position.x, 7.0f);
    // Creation alone does not unfold the strip; it waits for the set effect command.
    EXPECT_EQ(strip->deploying, 0);

    Commands::SetEffectCommand grow;
    grow.entryId = 7;
    // For a strip these four lanes are taken over as its full extents, while they are also stored
    // as the colour of the entry's effect.
    grow.colour = Vector4{0.66f, 1.0f, 1.0f, 0.66f};
    grow.strength = 0.25f;
    Post(grow);
    Run();
    EXPECT_EQ(strip->deploying, 1);
    EXPECT_EQ(strip->fullExtents.x, 0.66f);
    EXPECT_EQ(strip->fullExtents.w, 0.66f);
    EXPECT_EQ(strip->deployDuration.y, 0.25f);
    EXPECT_EQ(strip->deployTime.x, 0.0f);
    // The entry's effect is stored as for any object.
    EXPECT_EQ(module->simWorld.entryEffects[strip->entryIndex].effect, 1);

    // A third of the way out, it is told to contract over 0.75 s: from where it has got to.
    strip->deployTime = KoMathVPU::Vector4Splat(0.1f);
    // The contraction has to start from the time reached so far, 0.1, which is expected in the z
    // lane of deployTime, and to run for its own 0.75 s, not for the 0.25 s of the growth.
    Commands::FadeEffectCommand contract;
    contract.entryId = 7;
    contract.strength = 0.75f;
    Post(contract);
    Run();
    EXPECT_EQ(strip->deploying, 0);
    EXPECT_EQ(strip->retracting, 1);
    EXPECT_EQ(strip->deployTime.z, 0.1f);
    EXPECT_EQ(strip->deployDuration.x, 0.75f);

    // The same commands on a prop touch only its effect.
    Post(Prop(8));
    Run();
    grow.entryId = 8;
    Post(grow);
    Run();
    // A failed search returns kEntryCount, one past the last entry, so the result must be checked
    // before it is used as an index.
    const int32_t prop = module->simWorld.FindEntryById(8);
    ASSERT_NE(prop, VehicleSimWorld::kEntryCount);
    EXPECT_EQ(module->simWorld.entryEffects[prop].effect, 1);
}

// A strip made from a definition that is no physics description (a world entity's 32-byte
// record) has no bodies, but it is in the vehicle table, so that it can be released; a
// description that builds no body leaves no entry behind, and its block is free again.
TEST_F(VehicleWorldCommandsTest, AStripWithoutAPhysicsDescriptionHasNoBodiesAndIsStillReleased)
{
    // The block is smaller than a PhysicsDefinition, so reading it as one would run past its end.
    // The create has to notice this from the size of the resource.
    SoundTestResource shortRecord{32};
    Commands::CreateObjectCommand c = Prop(7);
    c.type = Commands::kObjectSpikeStrip;
    c.definition = shortRecord.At(0);
    Post(c);
    Run();
    auto* object = static_cast<PhysicsObject*>(module->simWorld.GetObjectById(7));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsA(&SpikeStripPhysicsObject::kTypeToken));
    EXPECT_EQ(object->GetMainBody(), nullptr);
    EXPECT_EQ(object->bodyCount, 0);
    // Kept in a variable because the id can no longer be looked up after the removal, while the
    // table slot still has to be checked for being empty.
    const int32_t entry = module->simWorld.FindEntryById(7);
    ASSERT_NE(entry, VehicleSimWorld::kEntryCount);
    EXPECT_EQ(module->vehicles.Get(entry), object) << "in the vehicle table";
    // The same record one byte into its resource: no more whole description either.
    SoundTestResource barelyShort{uint32_t(sizeof(PhysicsDefinition))};
    c = Prop(9);
    c.type = Commands::kObjectSpikeStrip;
    // The block itself is large enough, but the handle points 16 bytes into it, so 16 bytes are
    // lacking. What counts is the space left after the handle, not the size of the whole resource.
    c.definition = barelyShort.At(16);
    Post(c);
    Run();
    auto* second = static_cast<PhysicsObject*>(module->simWorld.GetObjectById(9));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetMainBody(), nullptr);

    Commands::RemoveObjectCommand remove;
    remove.entryId = 7;
    Post(remove);
    Run();
    EXPECT_EQ(module->simWorld.GetObjectById(7), nullptr);
    EXPECT_EQ(module->simWorld.FindEntryById(7), VehicleSimWorld::kEntryCount);
    EXPECT_EQ(module->vehicles.Get(entry), nullptr);

    // A whole description with no bodies cannot be built: nothing is kept, and all 17 strip
    // blocks can still be taken afterwards.
    SoundTestResource empty{uint32_t(sizeof(PhysicsDefinition))};
    // Here the size is right but the contents describe no body, so the create passes the size
    // check and fails later, while building.
    new (empty.main) PhysicsDefinition();
    c = Prop(11);
    c.type = Commands::kObjectSpikeStrip;
    c.definition = empty.At(0);
    // Twenty attempts are more than the 17 blocks there are. If a failed create kept its block,
    // none would be left for the strips made below.
    for (int32_t k = 0; k < 20; ++k)
        Post(c);
    Run();
    EXPECT_EQ(module->simWorld.GetObjectById(11), nullptr);
    EXPECT_EQ(module->simWorld.FindEntryById(11), VehicleSimWorld::kEntryCount);
    // Strip 9 still holds a block, and strip 7 is already gone. Only after this removal are all 17
    // free.
    remove.entryId = 9;
    Post(remove);
    Run();
    // Ids 20 to 36 make exactly 17 strips, one for each block, this time with the complete one-box
    // definition.
    for (uint16_t id = 20; id < 37; ++id)
    {
        c = Prop(id);
        c.type = Commands::kObjectSpikeStrip;
        Post(c);
    }
    Run();
    for (uint16_t id = 20; id < 37; ++id)
        EXPECT_NE(module->simWorld.GetObjectById(id), nullptr) << "strip " << id;
}

TEST_F(VehicleWorldCommandsTest, EnablingCollisionRecordsPairsAgain)
{
    RaceCarPhysicsObject* car = MakeCar(3);
    ASSERT_NE(car, nullptr);
    ASSERT_GT(car->shapeCount, 0);
    // The broad phase keeps its flags per owner entry and not per car, so the entry is taken from
    // one of the car's shapes. A shape without an owner would give no valid index, hence the check
    // that follows.
    const int32_t owner = car->shapes[0]->ownerEntry;
    ASSERT_GE(owner, 0);
    // Reads the flag anew at each call, so the same lambda serves before and after each command.
    const auto recorded = [&] {
        return (module->collisionWorld.broadPhase.flags[owner] & ko::physics::BroadPhase::kFlagRecorded) != 0;
    };
    // The flag must be set to begin with, or finding it clear after the disable command would
    // prove nothing.
    ASSERT_TRUE(recorded());
    Commands::EnableCollisionCommand c;
    c.car = 3;
    c.enable = 0;
    Post(c);
    Run();
    EXPECT_FALSE(recorded()) << "disabled: no pairs";
    c.enable = 1;
    Post(c);
    Run();
    EXPECT_TRUE(recorded()) << "enabled: pairs again";
}

// The request is not a posted command but a standing entry per car in the inbox, which the same
// update reads. The old pose, a pending placement and a sleeping body are set up first, so that
// each of them must visibly give way.
TEST_F(VehicleWorldCommandsTest, ARecreatedCarIsPlacedFromItsRequest)
{
    RaceCarPhysicsObject* car = MakeCar(4);
    ASSERT_NE(car, nullptr);
    car->chassisBody = car->GetMainBody();
    car->SetModel(CommandsModelResource(), 0);
    RaceCarRequestEntry& e = inbox->raceCarRequests[4];
    e.recreate = 1;
    e.request.transform = kIdentity;
    e.request.transform.rows[3] = Vector4{30.0f, 1.0f, 2.0f, 1.0f};
    e.request.linearVelocity = Vector4{0.0f, 0.0f, 8.0f, 0.0f};
    e.request.flags[0] = 0;
    e.request.flags[1] = 0;
    // Freezing also stores the pose: the requested x of 30 is expected in the body and in
    // frozenTransform alike.
    e.freezeMode = RaceCarRequestEntry::kFreeze;
    car->GetMainBody()->SetInactive(true);
    // A placement still pending from the old car is dropped.
    car->placementPending = 1;
    // The steering angle belongs to the pending placement and has to go with it. Left behind, it
    // would still be 0.3 after the car is made anew.
    car->placementSteerAngle = 0.3f;
    Run();
    EXPECT_EQ(car->placementPending, 0);
    EXPECT_EQ(car->placementSteerAngle, 0.0f);
    EXPECT_FALSE(car->GetMainBody()->IsInactive());
    // Waking the body is not all: the car also gets a count of 30 frames during which it is to be
    // kept awake.
    EXPECT_EQ(car->wakeFrames, 30u);
    EXPECT_NEAR(car->GetMainBody()->position.x, 30.0f, 1e-5f);
    EXPECT_FLOAT_EQ(car->GetMainBody()->linearVelocity.z, 8.0f);
    EXPECT_EQ(car->soundFade, 0.0f) << "first flag byte clear";
    EXPECT_EQ(car->frozen, 1);
    EXPECT_NEAR(car->frozenTransform.rows[3].x, 30.0f, 1e-5f);
}

// Vehicle states travel in a queue of their own and are handled by HandleNetworkMessages, so this
// test does not use Post and Run. Bad states share the dropped counter with the commands.
TEST_F(VehicleWorldCommandsTest, VehicleStatesReachTheExtrapolatorWhenWellFormed)
{
    GameClock clock;
    clock.Init(1.0f / 60.0f);
    clock.timeUs = 50000;
    // The extrapolator is given the address of a local clock, so the link has to be cut again
    // before the test returns and the clock is gone.
    module->extrapolator.SetClock(&clock);
    RemoteCarStateRecord s;
    s.state.Reset();
    s.state.time = 50000;
    s.state.transform.rows[3] = KoMathVPU::Vector4{7.0f, 1.0f, -3.0f, 1.0f};
    s.car = 5;
    // Captures the record by reference, so each call sends its current contents, including the car
    // set just before. The copy is bounded by both sizes, so it neither overruns the slot nor
    // reads past the record.
    auto post = [&](uint32_t size)
    {
        void* m = inbox->vehicleStates.AllocateCommand(size);
        ASSERT_NE(m, nullptr);
        std::memcpy(m, static_cast<const void*>(&s), std::min<uint32_t>(size, sizeof s));
    };
    post(sizeof s);
    s.car = 9;
    post(sizeof s);
    // Both short records name car 6, a valid car, so only their length can get them refused, and
    // the time received for car 6 must stay 0.
    s.car = 6;
    post(8);
    post(sizeof s - 16); // a state cut short
    module->HandleNetworkMessages();
    EXPECT_EQ(module->extrapolator.received[5].time, 50000u);
    EXPECT_EQ(module->extrapolator.received[5].transform.rows[3].x, 7.0f);
    EXPECT_EQ(module->extrapolator.received[6].time, 0u);
    // One state for car 9 and two that are cut short make three. The good state for car 5 is not
    // counted.
    EXPECT_EQ(module->droppedCommands, 3u);
    module->extrapolator.SetClock(nullptr);
}

namespace vehicle_world_commands_test
{
TEST_F(VehicleWorldCommandsTest, ObjectsArePublishedToTheSceneButNeverHelicopters)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    CreatePropAndHelicopter();
    VehicleSimWorld& w = module->simWorld;
    // The scene's request lists grow with every publish. They are emptied before each one here, so
    // a count describes a single publish.
    scene->ClearRequestLists();
    w.PublishToScene();
    EXPECT_EQ(scene->slotAcquisitions.count, 2u) << "the car and the prop";
    EXPECT_EQ(scene->slotMoves.count, 2u);
    EXPECT_EQ(w.sceneRegistered[car->entryIndex], 1);
    const int32_t heliEntry = w.FindEntryById(6);
    ASSERT_NE(heliEntry, VehicleSimWorld::kEntryCount);
    EXPECT_EQ(w.sceneRegistered[heliEntry], 0);
    // It answers to the weapon record of its entity id.
    const auto* heli = static_cast<const HelicopterPhysicsObject*>(module->vehicles.Get(heliEntry));
    ASSERT_NE(heli, nullptr);
    EXPECT_EQ(heli->weaponId, 6);
    scene->ClearRequestLists();
    w.PublishToScene();
    EXPECT_EQ(scene->slotAcquisitions.count, 0u) << "known entries are only moved";
    EXPECT_EQ(scene->slotMoves.count, 2u);
    // Remove-all: the car leaves in this update and returns in the next.
    scene->ClearRequestLists();
    // A request for one publish only: PublishToScene carries it out and resets it to 0, which is
    // why the next publish may register the car again.
    w.removeAll = 1;
    w.PublishToScene();
    // One release is expected although two entries were registered, and the car's own flag shows
    // that the car is the one released.
    EXPECT_EQ(scene->slotReleases.count, 1u);
    EXPECT_EQ(w.sceneRegistered[car->entryIndex], 0);
    EXPECT_EQ(w.removeAll, 0);
    scene->ClearRequestLists();
    w.PublishToScene();
    EXPECT_EQ(scene->slotAcquisitions.count, 1u);
    EXPECT_EQ(w.sceneRegistered[car->entryIndex], 1);
}
TEST_F(VehicleWorldCommandsTest, PublishedObjectsHoldSceneHandlesThatRemoveAllGivesBack)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    VehicleSimWorld& w = module->simWorld;
    const int32_t entry = car->entryIndex;
    // Counted before the first publish, because the pool may already be in use. Only the
    // difference is checked: one more while published, and the same number again after the
    // release.
    const int32_t before = module->collisionWorld.shapePool.GetUsedCount();
    w.PublishToScene();
    // Zero means that the entry has no handle, so any real handle differs from zero.
    ASSERT_NE(w.sceneHandles[entry], 0u);
    EXPECT_NE(module->collisionWorld.GetSceneShape(w.sceneHandles[entry]), nullptr);
    EXPECT_EQ(module->collisionWorld.shapePool.GetUsedCount(), before + 1);
    w.FillTriangleCaches();
    // The car only borrows the shape that belongs to its scene handle; it takes no second one from
    // the pool.
    EXPECT_EQ(car->meshShape, module->collisionWorld.GetSceneShape(w.sceneHandles[entry]));
    EXPECT_EQ(car->meshShape->BatchCount(), 0) << "no scene, no batches";
    w.removeAll = 1;
    w.PublishToScene();
    EXPECT_EQ(w.sceneHandles[entry], 0u);
    // The shape has gone back to the pool, so the car must let go of its pointer, or it would go
    // on using a shape that may be handed out again.
    EXPECT_EQ(car->meshShape, nullptr);
    EXPECT_EQ(module->collisionWorld.shapePool.GetUsedCount(), before) << "the handle's mesh went back";
    // In each round the first publish gives the handle back and the second takes a new one. A
    // handle lost per round would add up to 80 by the end. Clearing the lists keeps the requests
    // of 160 publishes from piling up.
    for (int i = 0; i < 80; ++i)
    {
        scene->ClearRequestLists();
        w.removeAll = 1;
        w.PublishToScene();
        w.PublishToScene();
    }
    EXPECT_NE(w.sceneHandles[entry], 0u) << "handles never run out however often everything leaves";
}

// The tables are read as a chain: a body index gives the kind and the entry, the entry gives the
// race car, and the race car gives its contact value. The value 255 marks a place with no answer.
TEST_F(VehicleWorldCommandsTest, ClassificationTablesNameEveryBodysObject)
{
    RaceCarPhysicsObject* healthy = MakeCar(0);
    RaceCarPhysicsObject* knocked = MakeCar(3);
    ASSERT_NE(healthy, nullptr);
    ASSERT_NE(knocked, nullptr);
    healthy->extraFloat = 0.75f;
    knocked->knockedB = 1;
    CreatePropAndHelicopter();
    Commands::CreateObjectCommand stripCommand = Prop(7);
    stripCommand.type = Commands::kObjectSpikeStrip;
    Post(stripCommand);
    Run();
    VehicleSimWorld& w = module->simWorld;
    w.BuildClassificationTables();
    // A reference to the live tables, so the checks after each rebuild see the new contents.
    const PhysicsObjectBytes& t = w.objectBytes;
    // Uses the first body without checking it, so an object must have one. The helicopter's bodies
    // are therefore tested before the lambda is applied to it.
    const auto bodyOf = [](const PhysicsObject& o) { return o.bodies[0]->index; };
    EXPECT_EQ(t.kind[bodyOf(*healthy)], 1);
    EXPECT_EQ(t.vehicleSlot[bodyOf(*healthy)], healthy->entryIndex);
    EXPECT_EQ(t.contactIndex[healthy->entryIndex], 0);
    EXPECT_EQ(t.contactValue[0], 0.75f);
    EXPECT_EQ(t.kind[bodyOf(*knocked)], 2) << "a knocked race car";
    EXPECT_EQ(t.contactIndex[knocked->entryIndex], 3);
    const auto* prop = static_cast<PhysicsObject*>(w.GetObjectById(5));
    const auto* helicopter = static_cast<PhysicsObject*>(w.GetObjectById(6));
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(helicopter, nullptr);
    EXPECT_EQ(t.kind[bodyOf(*prop)], 4);
    EXPECT_EQ(t.vehicleSlot[bodyOf(*prop)], w.FindEntryById(5));
    EXPECT_EQ(t.contactIndex[w.FindEntryById(5)], 255) << "only race cars have a race car";
    const auto* strip = static_cast<PhysicsObject*>(w.GetObjectById(7));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(t.kind[bodyOf(*strip)], 3) << "a spike strip";
    EXPECT_EQ(t.vehicleSlot[bodyOf(*strip)], w.FindEntryById(7));
    if (helicopter->bodyCount > 0 && helicopter->bodies[0] != nullptr)
    {
        EXPECT_EQ(t.kind[bodyOf(*helicopter)], 255) << "helicopters have no class";
    }
    // A car that is no longer knocked is classed healthy again in the next build.
    knocked->knockedB = 0;
    w.BuildClassificationTables();
    EXPECT_EQ(t.kind[bodyOf(*knocked)], 1);
    // The removed car is not read again after this; the last check looks only at the table, where
    // its race-car index must have been replaced by 255.
    module->simWorld.RemoveObject(knocked);
    w.BuildClassificationTables();
    EXPECT_EQ(t.contactIndex[3], 255);
}
} // namespace vehicle_world_commands_test

// The cases that combine flags fix the precedence. With 4 and 8 together the answer follows 4:
// refused for a healthy car, kept for any other. With 8 and 64, a healthy car that is not the
// local driver keeps the triangle, so 8 decides before 64. Without 4, 8, 16 or 64 a triangle is
// kept for everyone.
TEST(SceneTriangleFlags, TheFirstFlagPresentDecides)
{
    const struct
    {
        uint32_t flags;
        bool healthy, localDriver, kept;
    } cases[] = {
        {0, true, false, true},      {0, false, false, true},      {4, true, false, false},
        {4, false, false, true},     {4 | 8, true, true, false},   {4 | 8, false, false, true},
        {8, true, false, true},      {8, false, false, false},     {16, true, false, false},
        {16, false, false, true},    {64, true, true, true},       {64, true, false, false},
        {8 | 64, true, false, true}, {16 | 64, false, true, true}, {2 | 32 | 128, false, false, true},
        // Bit 0 alone is none of the four.
        {1, true, false, true},      {1 | 2, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VehicleSimWorld::KeepsTriangle(c.flags, c.healthy, c.localDriver), c.kept)
            << "flags " << c.flags << " healthy " << c.healthy << " local " << c.localDriver;
}

// A mask bit stands for batch times four plus lane, so lane 1 of the second batch is bit 5. The
// filter may only clear the bits of triangles that are present and refused.
TEST(SceneTriangleFlags, FilteringClearsOnlyRefusedPresentTriangles)
{
    static ko::collision::TriangleBatch4 batches[2] = {};
    const uint32_t all = ~0u;
    // Presence is a full lane of set bits, copied as raw memory so that no numeric conversion can
    // change the pattern.
    std::memcpy(&batches[0].presence.x, &all, 4);
    std::memcpy(&batches[0].presence.y, &all, 4);
    std::memcpy(&batches[0].presence.z, &all, 4);
    std::memcpy(&batches[1].presence.y, &all, 4);
    batches[0].words[0] = 8;  // healthy race cars only
    batches[0].words[1] = 4;  // everything else only
    batches[0].words[2] = 0;  // everyone
    batches[0].words[3] = 4;  // an empty lane is never touched
    batches[1].words[1] = 16; // everything else only
    PhysicsShape mesh;
    mesh.InitTriangleMesh();
    mesh.area.mesh.batches = batches;
    mesh.area.mesh.batchCount = 2;
    mesh.area.mesh.enableMask[0] = 0xFF;
    VehicleSimWorld::FilterTriangles(mesh, true, false);
    // For a healthy car, flag 4 refuses triangle 1 and flag 16 refuses triangle 5, which leaves
    // 0xDD. Triangle 3 also carries flag 4 but is not present, so its bit stays set.
    EXPECT_EQ(mesh.area.mesh.enableMask[0], 0xFFu & ~0x2u & ~0x20u) << "triangles 1 and 5 refused";
    // Set to full again, because filtering only clears bits and the result for the healthy car
    // would otherwise carry over into the next check.
    mesh.area.mesh.enableMask[0] = 0xFF;
    VehicleSimWorld::FilterTriangles(mesh, false, false);
    // For anyone but a healthy car only flag 8 refuses, so triangle 0 goes and 0xFE is left.
    EXPECT_EQ(mesh.area.mesh.enableMask[0], 0xFFu & ~0x1u);
}

// First one good command of each kind runs in a single update, then one update of bad ones.
// Between the two, the impact records are arranged so that a bad command that got through would
// leave a trace.
TEST_F(VehicleWorldCommandsTest, DamageTrackingCommandsReachTheDamageManagerWhenWellFormed)
{
    ASSERT_NE(MakeCar(2), nullptr);
    ASSERT_NE(MakeCar(4), nullptr);
    ASSERT_NE(MakeCar(7), nullptr);
    VehicleDamageManager& d = module->damageManager;
    const KoMathVPU::Vector4 zero{};
    // Gives car 7 an open record, so that the wreck command has something to end.
    ASSERT_TRUE(d.StartImpact(ImpactRecord::kWorld, 1, 7, -1, 0, zero, zero, zero));
    Commands::SetDamageEnabledCommand off;
    off.enabled = 0;
    Post(off);
    Commands::SetDrivenByAICommand ai;
    ai.car = 3;
    ai.drivenByAI = 1;
    Post(ai);
    Commands::WeaponHitCommand weapon;
    weapon.victim = 2;
    // Nobody made a car 5: an attacker only has to lie in the valid range, and the command is not
    // dropped.
    weapon.attacker = 5;
    weapon.flag = 1;
    Post(weapon);
    Commands::TrackedHitCommand tracked;
    tracked.victim = 4;
    tracked.attacker = -1;
    tracked.level = 2;
    Post(tracked);
    Commands::WreckCarCommand wreck;
    wreck.victim = 7;
    wreck.attacker = 0;
    Post(wreck);
    Run();
    EXPECT_EQ(module->droppedCommands, 0u);
    EXPECT_EQ(d.damageSwitch, 0);
    EXPECT_EQ(d.drivenByAI[3], 1);
    // A weapon hit with the flag and a tracked hit each leave their impact record; a wreck
    // ends the car's record.
    ASSERT_TRUE(d.HasImpact(2));
    EXPECT_EQ(d.impacts[2].type, uint32_t(ImpactRecord::kWeapon));
    ASSERT_TRUE(d.HasImpact(4));
    EXPECT_EQ(d.impacts[4].type, uint32_t(ImpactRecord::kTracked));
    EXPECT_FALSE(d.HasImpact(7));
    // Opened again as a witness: the bad wreck below still names car 7, so if it were accepted,
    // this record would disappear.
    ASSERT_TRUE(d.StartImpact(ImpactRecord::kWorld, 1, 7, -1, 0, zero, zero, zero));
    // The records from the good hits are closed, so finding none for these cars later means that
    // no bad hit opened a new one.
    d.EndImpact(2);
    d.EndImpact(4);

    // Cars outside 0..7, an attacker below -1, a level above 2 and short records are dropped.
    const struct
    {
        int32_t victim, attacker;
        uint32_t level;
    } badHits[] = {{8, 0, 0}, {-1, 0, 0}, {0, -2, 0}, {0, 8, 0}, {0, 1, 3}};
    for (const auto& b : badHits)
    {
        tracked.victim = b.victim;
        tracked.attacker = b.attacker;
        tracked.level = b.level;
        Post(tracked);
    }
    weapon.victim = 9;
    Post(weapon);
    wreck.attacker = 8;
    Post(wreck);
    ai.car = 8;
    Post(ai);
    // Eight bytes stop short of the whole record, so the switch command is refused for its length.
    Post(off, 8);
    Run();
    // Five tracked hits, one weapon hit, one wreck, one AI switch and one short record make nine.
    EXPECT_EQ(module->droppedCommands, 9u);
    EXPECT_FALSE(d.HasImpact(2));
    EXPECT_FALSE(d.HasImpact(4));
    EXPECT_TRUE(d.HasImpact(7)) << "the wreck with a bad attacker never arrives";
    EXPECT_EQ(d.damageSwitch, 0);
}

// Replaces the solver's contact sets with hand-made ones and lets ProbeGround turn them into
// counters on each car. A vehicle set counts for the car that owns its body, and a pair set counts
// for both of its cars.
TEST_F(VehicleWorldCommandsTest, ContactCountersComeFromTheLastSolvesContactSets)
{
    RaceCarPhysicsObject* first = MakeCar(0);
    RaceCarPhysicsObject* second = MakeCar(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->chassisBody = first->GetMainBody();
    second->chassisBody = second->GetMainBody();
    ASSERT_NE(first->chassisBody, nullptr);
    ASSERT_NE(second->chassisBody, nullptr);
    IslandManager& islands = module->islandManager;
    // The originals are put back at the end, since the module outlives this test body and would
    // otherwise keep pointing at the test's arrays. From the swap on there are only EXPECTs, so a
    // failed check cannot skip the restoring.
    VehicleContactSet* savedVehicleSets = islands.vehicleSets;
    PairContactSet* savedPairSets = islands.pairSets;
    const uint32_t savedVehicleCount = islands.vehicleSetCount, savedPairCount = islands.pairSetCount;
    static VehicleContactSet vehicleSets[2];
    static PairContactSet pairSets[2];
    // Static arrays are cleared by hand so that a repeated run of the test does not start with the
    // rows of the run before.
    std::memset(static_cast<void*>(vehicleSets), 0, sizeof vehicleSets);
    std::memset(static_cast<void*>(pairSets), 0, sizeof pairSets);
    vehicleSets[0].bodyIndex = first->chassisBody->GetIndex();
    vehicleSets[0].rowCount = 3;
    vehicleSets[0].flaggedActiveCount = 1;
    // A body of no vehicle counts for nobody.
    vehicleSets[1].bodyIndex = kPhysicsBodySlots - 1;
    vehicleSets[1].rowCount = 7;
    pairSets[0].bodyIndexA = first->chassisBody->GetIndex();
    pairSets[0].bodyIndexB = second->chassisBody->GetIndex();
    // Two rows between the two cars: both cars are expected to show 2 vehicle contacts, not one
    // each.
    pairSets[0].rowCount = 2;
    islands.vehicleSets = vehicleSets;
    islands.vehicleSetCount = 2;
    islands.pairSets = pairSets;
    islands.pairSetCount = 1;
    // A leftover from an earlier solve. No set names the second car's chassis alone, so only a
    // reset before the counting can bring this to 0.
    second->chassisContacts = 9;
    module->ProbeGround();
    // The 3 comes from the first set alone. The 7 rows of the second set belong to no car, and the
    // 2 pair rows go into a separate counter.
    EXPECT_EQ(first->chassisContacts, 3u);
    EXPECT_EQ(first->flaggedChassisContacts, 1u);
    EXPECT_EQ(first->vehicleContacts, 2u);
    EXPECT_EQ(second->chassisContacts, 0u) << "cleared first";
    EXPECT_EQ(second->vehicleContacts, 2u);
    islands.vehicleSets = savedVehicleSets;
    islands.pairSets = savedPairSets;
    islands.vehicleSetCount = savedVehicleCount;
    islands.pairSetCount = savedPairCount;
}

} // namespace vehicle_world_commands_test
