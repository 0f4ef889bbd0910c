/*
 * Exercises the simulation world at two levels. Some tests call it directly on pools, entries,
 * ids, the random ring and the engine channels. Others stage a race car record, run a whole
 * VehicleWorldUpdate, and then compare the car's slot, its entry, the id tables and the module's
 * vehicle list, which must agree with each other. Blocks exist only once the pools are built, so
 * those tests first call BuildPools or PrepareUntilRunning.
 */
#include "vehicle/vehicle_sim_world.h"

#include <bit>
#include <vector>

#include "physics/rigid_body.h"
#include "vehicle/models/helicopter_physics_object.h"
#include "vehicle/models/spike_strip_physics_object.h"
#include "vehicle/vehicle_environment.h"
#include "vehicle/vehicle_world_test_support.h"

namespace
{
using SimWorldTest = VehicleWorldTest;

TEST_F(SimWorldTest, ConstructionClearsTheTablesAndFillsTheRandomRing)
{
    const VehicleSimWorld& w = module->simWorld;
    // The id, model and car slot arrays have no default initializer in the class, so the -1 that
    // means "none" has to be written during construction. Zero would not do, because 0 is a
    // possible id and a valid entry index.
    for (int32_t i = 0; i < 46; ++i)
    {
        EXPECT_EQ(w.entryIds[i], -1);
        EXPECT_EQ(w.modelIds[i], -1);
        EXPECT_EQ(w.sceneRegistered[i], 0);
    }
    for (int32_t car = 0; car < 8; ++car)
        EXPECT_EQ(w.raceCarSlots[car], -1);
    EXPECT_EQ(w.module, module.get());
    EXPECT_EQ(w.sideRecord, &module->sideRecord);
    EXPECT_EQ(w.sounds.pools[1], &module->voicePools.Pool(VehicleVoicePool::PlayerVehicleLoops));
    EXPECT_EQ(w.sounds.passbyPool, &module->voicePools.Pool(VehicleVoicePool::Passbys));
    // Eight draws from the seed 0x31613979FB637EC0, in ring order, and the index back at 0.
    const uint32_t ring[8] = {0x3F98B09C, 0x3FDA23E0, 0x3FE21EDC, 0x3FDDEB96,
                              0x3F9C9A72, 0x3F923D76, 0x3FDAF198, 0x3FF7F5D4};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::bit_cast<uint32_t>(w.random.delayLine[i]), ring[i]) << i;
    EXPECT_EQ(w.random.index, 0u);
    EXPECT_EQ(w.random.state, 0xE9581A5626360B98ull);
}

TEST_F(SimWorldTest, TheRingStepsOneSlotPerDraw)
{
    VehicleSimWorld& w = module->simWorld;
    // The state is saved before the draw because the refilled slot is made from the old state, not
    // the stepped one.
    const uint64_t state = w.random.state;
    const float first = w.DrawRandom();
    // A draw returns what the slot already held, here the first ring value from construction, and
    // only then refills the slot.
    EXPECT_EQ(std::bit_cast<uint32_t>(first), 0x3F98B09Cu);
    // The top 23 bits of the state become the mantissa under the exponent of 1.0. From
    // 0xE9581A5626360B98 the high word 0xE9581A56 shifted right by 9 is 0x74AC0D, which gives
    // 0x3FF4AC0D, about 1.91.
    EXPECT_EQ(std::bit_cast<uint32_t>(w.random.delayLine[0]), (uint32_t(state >> 32) >> 9) | 0x3F800000u);
    // The step is a multiply and add on an unsigned 64-bit value, so overflow wraps and is part of
    // the sequence.
    EXPECT_EQ(w.random.state, state * 0x5851F42D4C957F2Dull + 1);
    EXPECT_EQ(w.random.index, 1u);
}

TEST_F(SimWorldTest, ThePoolBlockIsCutIntoFivePoolsOfConsecutiveEntries)
{
    VehicleSimWorld& w = module->simWorld;
    ASSERT_TRUE(w.BuildPools(&worldArena));
    EXPECT_EQ(VehicleSimWorld::kPoolBlockBytes, 409600u * 2u);
    // The arena is charged for exactly one pool block, so the descriptors and the entry table are
    // carved out of that block too and take nothing more from the arena.
    EXPECT_EQ(worldArena.GetUsedSize(), VehicleSimWorld::kPoolBlockBytes);
    // These are lower bounds, not exact sizes. A block must hold at least this much and also at
    // least the size of its class in this build.
    const uint32_t nominal[5] = {576, 13056, 7584, 704, 720};
    const uint32_t sizes[5] = {uint32_t(sizeof(GenericPhysicsObject)), uint32_t(sizeof(RaceCarPhysicsObject)),
                               uint32_t(sizeof(TrafficPhysicsObject)),
                               uint32_t(sizeof(HelicopterPhysicsObject)),
                               uint32_t(sizeof(SpikeStripPhysicsObject))};
    const uint32_t counts[5] = {10, 8, 10, 1, 17};
    // Each first entry is the sum of the counts before it: 10, 10 + 8 = 18, 18 + 10 = 28, 28 + 1 =
    // 29. The last pool ends at 29 + 17 = 46, the size of the entry table. Changing one count
    // moves every later pool's entries.
    const int32_t firsts[5] = {0, 10, 18, 28, 29};
    for (uint32_t k = 0; k < 5; ++k)
    {
        const VehiclePoolDescriptor& d = w.pools[k];
        EXPECT_GE(d.blockSize, nominal[k]) << k;
        EXPECT_GE(d.blockSize, sizes[k]) << k;
        // The pool starts on a 128-byte boundary, so a block size that is a multiple of 16 keeps
        // every later block 16-byte aligned as well.
        EXPECT_EQ(d.blockSize % 16, 0u);
        EXPECT_EQ(d.blockCount, counts[k]) << k;
        EXPECT_EQ(d.firstEntry, firsts[k]) << k;
        // The last address is inclusive, hence the minus 1; code that walks a pool must not treat
        // it as one past the end.
        EXPECT_EQ(d.last, d.first + d.blockSize * d.blockCount - 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.first) % 128, 0u);
        EXPECT_EQ(w.GetPoolBlockCount(w.GetPoolHandle(k)), counts[k]);
        EXPECT_EQ(w.poolHandles[k].kind, k);
        EXPECT_EQ(w.poolHandles[k].owner, &w);
        EXPECT_EQ(w.poolHandles[k].first, d.first);
        for (uint32_t b = 0; b < counts[k]; ++b)
        {
            const VehicleEntry& e = w.entries[firsts[k] + int32_t(b)];
            EXPECT_EQ(e.inUse, 0);
            EXPECT_EQ(e.kind, k);
            // An entry points at its block even while it is free. The use mark alone tells whether
            // the block is taken, so a non-null object proves nothing.
            EXPECT_EQ(e.object, d.first + b * d.blockSize);
            EXPECT_EQ(w.GetPoolObject(w.GetPoolHandle(k), int32_t(b)), e.object);
        }
    }
    // The strip pool has 17 blocks, so 16 is the last valid index and 17 is the first refused one.
    EXPECT_EQ(w.GetPoolObject(w.GetPoolHandle(4), 17), nullptr);
    // A handle past the five pools names none.
    for (const uint32_t kind : {5u, 99u})
    {
        const VehiclePoolHandle beyond{kind, &w, nullptr};
        EXPECT_EQ(w.GetPoolBlockCount(beyond), 0u) << kind;
        EXPECT_EQ(w.GetPoolObject(beyond, 0), nullptr) << kind;
    }
    EXPECT_LE(VehicleSimWorld::GetPoolBlockNeed(), VehicleSimWorld::kPoolBlockBytes);
}

TEST_F(SimWorldTest, ABlockTooSmallBuildsNoPools)
{
    std::vector<uint8_t> memory(VehicleSimWorld::kPoolBlockBytes);
    LinearArena small;
    // One byte less than the block size is enough for a refusal, so there is no fallback to
    // smaller or fewer pools.
    small.Init(memory.data(), uint32_t(memory.size()) - 1);
    EXPECT_FALSE(module->simWorld.BuildPools(&small));
    EXPECT_FALSE(module->simWorld.HasPools());
    // The handle is built by hand because no pools exist to supply one. Its owner is set, so the
    // zero count and the null object come from the world's missing pools and not from a missing
    // owner.
    const VehiclePoolHandle first{0, &module->simWorld, nullptr};
    EXPECT_EQ(module->simWorld.GetPoolBlockCount(first), 0u) << "no pools: no blocks";
    EXPECT_EQ(module->simWorld.GetPoolObject(first, 0), nullptr);
    EXPECT_FALSE(module->simWorld.BuildPools(nullptr));
}

// Each kind of world object comes out of its pool set up as an empty object: no bodies, unit
// bounds, the default step values and no main body. The strip starts collapsed.
void ExpectEmptyObject(const PhysicsObject& o, const char* kind)
{
    EXPECT_EQ(o.bodyCount, 0) << kind;
    EXPECT_EQ(o.shapeCount, 0) << kind;
    EXPECT_EQ(o.mainBodyIndex, -1) << kind;
    EXPECT_EQ(o.GetMainBody(), nullptr) << kind;
    EXPECT_EQ(o.localBoundsMin.x, -0.5f) << kind;
    EXPECT_EQ(o.localBoundsMax.z, 0.5f) << kind;
    EXPECT_EQ(o.boundingSphere.w, 5.0f) << kind;
    EXPECT_EQ(o.offsetMatrix.rows[0].x, 1.0f) << kind;
    EXPECT_EQ(o.offsetMatrix.rows[1].y, 1.0f) << kind;
    EXPECT_EQ(o.offsetMatrix.rows[2].z, 1.0f) << kind;
    // Only z and w are common to all kinds. The y value depends on the kind, 1 for a prop and 2
    // for the helicopter and the strip, so the callers check it themselves.
    EXPECT_EQ(o.stepParameters.z, 1.5f) << kind;
    EXPECT_EQ(o.stepParameters.w, 1.5f) << kind;
}

TEST_F(SimWorldTest, EveryObjectKindIsCreatedEmpty)
{
    VehicleSimWorld& w = module->simWorld;
    ASSERT_TRUE(w.BuildPools(&worldArena));
    const GenericPhysicsObject* prop = GenericPhysicsObject::Create(w.GetPoolHandle(VehicleSimWorld::kKindGeneric));
    ASSERT_NE(prop, nullptr);
    ExpectEmptyObject(*prop, "prop");
    EXPECT_EQ(prop->stepParameters.x, 1.5f);
    EXPECT_EQ(prop->stepParameters.y, 1.0f) << "a prop steps with y 1";
    const HelicopterPhysicsObject* heli =
        HelicopterPhysicsObject::Create(w.GetPoolHandle(VehicleSimWorld::kKindHelicopter));
    ASSERT_NE(heli, nullptr);
    ExpectEmptyObject(*heli, "helicopter");
    EXPECT_EQ(heli->stepParameters.y, 2.0f);
    const SpikeStripPhysicsObject* strip =
        SpikeStripPhysicsObject::Create(w.GetPoolHandle(VehicleSimWorld::kKindSpikeStrip));
    ASSERT_NE(strip, nullptr);
    ExpectEmptyObject(*strip, "strip");
    EXPECT_EQ(strip->stepParameters.y, 2.0f);
    EXPECT_EQ(strip->currentExtents.x, 0.05f);
    EXPECT_EQ(strip->currentExtents.y, 0.4f);
    EXPECT_EQ(strip->currentExtents.z, 0.1f);
    EXPECT_EQ(strip->effectHandle, kEffectHandleNone);
    // The helicopter pool holds one: a second asks in vain.
    EXPECT_EQ(HelicopterPhysicsObject::Create(w.GetPoolHandle(VehicleSimWorld::kKindHelicopter)), nullptr);
}

TEST_F(SimWorldTest, AcquireTakesTheFirstFreeBlockUntilThePoolIsFull)
{
    VehicleSimWorld& w = module->simWorld;
    ASSERT_TRUE(w.BuildPools(&worldArena));
    // The helicopter pool has a single block at entry 28, so one acquire fills it and the second
    // shows the refusal.
    const VehiclePoolHandle& helicopter = w.GetPoolHandle(VehicleSimWorld::kKindHelicopter);
    void* object = nullptr;
    int32_t entry = 0;
    ASSERT_TRUE(w.AcquireBlock(helicopter, &object, &entry));
    EXPECT_EQ(entry, 28);
    EXPECT_EQ(object, w.entries[28].object);
    EXPECT_EQ(w.usedCount, 1);
    EXPECT_FALSE(w.AcquireBlock(helicopter, &object, &entry));
    // A refused acquire overwrites both outputs, so a caller cannot go on using the block from an
    // earlier success. The use count must not move either.
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(w.usedCount, 1);

    const VehiclePoolHandle& traffic = w.GetPoolHandle(VehicleSimWorld::kKindTraffic);
    void* blocks[10];
    for (int32_t i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(w.AcquireBlock(traffic, &blocks[i], &entry));
        EXPECT_EQ(entry, 18 + i);
    }
    EXPECT_FALSE(w.AcquireBlock(traffic, &object, &entry));
    // Block 4 of the traffic pool is entry 18 + 4 = 22. It is the only free one, so the next
    // acquire has to return it. The count goes from 1 + 10 = 11 down to 10 and back to 11.
    w.ReleaseBlock(blocks[4]);
    EXPECT_EQ(w.usedCount, 10);
    ASSERT_TRUE(w.AcquireBlock(traffic, &object, &entry));
    EXPECT_EQ(entry, 22);
    // An address no entry holds changes nothing.
    int stranger = 0;
    w.ReleaseBlock(&stranger);
    EXPECT_EQ(w.usedCount, 11);
    // This frees blocks of all kinds at once, the helicopter's included, which is why the count
    // drops from 11 straight to 0.
    w.ReleaseAllEntries();
    EXPECT_EQ(w.usedCount, 0);
    EXPECT_EQ(w.entries[22].inUse, 0);
}

TEST_F(SimWorldTest, IdsCompareAsWholeWordsAndAnAbsentIdGivesFortySix)
{
    VehicleSimWorld& w = module->simWorld;
    EXPECT_EQ(w.FindEntryById(5), 46);
    EXPECT_FALSE(w.HasEntryId(5));
    EXPECT_EQ(w.FindEntryById(0xFFFF), 46) << "a free entry's -1 is not the id 0xFFFF";
    // The low 16 bits of 0x10005 are 5, so a comparison cut down to 16 bits would wrongly match
    // here. For the same reason an empty entry's -1 would then match the id 0xFFFF.
    w.entryIds[3] = 0x10005;
    EXPECT_EQ(w.FindEntryById(5), 46);
    w.entryIds[7] = 5;
    // Two entries hold the same id on purpose: the search runs upward and the lowest entry, 7,
    // wins.
    w.entryIds[9] = 5;
    EXPECT_EQ(w.FindEntryById(5), 7);
    EXPECT_TRUE(w.HasEntryId(5));
    EXPECT_EQ(w.GetEntryId(7), 5);
    EXPECT_EQ(w.GetEntryId(46), -1);
    w.raceCarSlots[6] = 12;
    EXPECT_EQ(w.GetRaceCarOfEntry(12), 6);
    EXPECT_EQ(w.GetRaceCarOfEntry(13), -1);
    // Cars without a vehicle hold -1 in their slot, so a plain search for entry -1 would find the
    // first such car. A negative entry has to be turned away instead.
    EXPECT_EQ(w.GetRaceCarOfEntry(-1), -1);
}

TEST_F(SimWorldTest, AnObjectIsFoundByTheIdOfItsEntry)
{
    VehicleSimWorld& w = module->simWorld;
    EXPECT_EQ(w.GetObjectById(5), nullptr) << "no pools yet";
    ASSERT_TRUE(w.BuildPools(&worldArena));
    EXPECT_EQ(w.GetObjectById(5), nullptr) << "an id no entry holds";
    // Neither block was acquired. The lookup goes by the id table alone and does not ask for the
    // use mark, so ids must be cleared when an entry is freed.
    w.entryIds[20] = 5;
    w.entryIds[21] = 5;
    EXPECT_EQ(w.GetObjectById(5), w.entries[20].object);
    // This rules out the case where the comparison above holds only because both sides are null.
    EXPECT_NE(w.GetObjectById(5), nullptr);
    EXPECT_EQ(w.GetObjectById(6), nullptr);
}

// A data record whose model names no chassis or wheels: static, so its address fits a data word.
alignas(16) uint8_t g_unwirableCarData[128] = {};

TEST_F(SimWorldTest, ACarWhoseDataRecordCannotBeWiredIsGivenUpWhole)
{
    PrepareUntilRunning();
    MakeCarReady(4, 0x2345, 9);
    RaceCarRecord& r = raceCars->cars[4];
    // A data word is 32 bits wide, so the record's address is cut to that width.
    r.vehicleData.dataWords[0] = uint32_t(reinterpret_cast<uintptr_t>(g_unwirableCarData));
    r.vehicleData.dataWords[1] = 64;
    const VehicleSimWorld& w = module->simWorld;
    const int32_t usedBefore = w.usedCount;
    VehicleWorldUpdate();
    EXPECT_EQ(module->GetCarVehicle(4), nullptr);
    EXPECT_EQ(w.raceCarSlots[4], -1);
    // The counter counts refused attempts, not cars: the same car refused in two updates makes it
    // 2. The car stays ready in its record, so each update tries it again.
    EXPECT_EQ(w.refusedVehicles, 1u);
    EXPECT_EQ(w.usedCount, usedBefore) << "the block goes back";
    for (int32_t entry = 0; entry < 46; ++entry)
    {
        // The failure comes after a block was taken, so undoing it must cover the car slot, the
        // ids, the vehicle list and the use count together. An id left behind would make lookups
        // find a vehicle that is not there.
        EXPECT_EQ(w.entryIds[entry], -1) << entry;
        EXPECT_EQ(module->vehicles.objects[entry], nullptr) << entry;
    }
    // Another update tries again, and is refused again; nothing piles up.
    VehicleWorldUpdate();
    EXPECT_EQ(w.refusedVehicles, 2u);
    EXPECT_EQ(w.usedCount, usedBefore);
    module->Release();
}

TEST_F(SimWorldTest, AReadyRaceCarGetsItsVehicleInTheNextUpdate)
{
    PrepareUntilRunning();
    MakeCarReady(2, 0x2345, 9);
    raceCars->cars[2].startMode = RaceCarRecord::kRollingStart;
    raceCars->cars[2].damageLevel = KoMathVPU::Vector4{0.25f, 0.0f, 0.0f, 0.0f};
    raceCars->cars[2].damageScalars[1] = 3.0f;
    raceCars->cars[2].driveState = 4;
    module->damageManager.damageSwitch = 0;
    VehicleWorldUpdate();
    const VehicleSimWorld& w = module->simWorld;
    // Entries 0 to 9 belong to the generic pool, so the first race car block is entry 10, whatever
    // the car's own index is.
    ASSERT_EQ(w.raceCarSlots[2], 10);
    auto* vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(2));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(static_cast<void*>(vehicle), w.entries[10].object);
    EXPECT_EQ(vehicle->entryIndex, 10);
    EXPECT_EQ(w.entryIds[10], 0x2345);
    EXPECT_EQ(w.modelIds[10], 9);
    EXPECT_TRUE(w.HasPhysicsVehicle(10));
    // The vehicle is listed in the module under its entry index, not its car index. The way from
    // car 2 to its vehicle therefore goes through raceCarSlots[2] = 10.
    EXPECT_EQ(module->vehicles.objects[10], vehicle);
    EXPECT_EQ(vehicle->setUpRecord.dataWords[1], 0xB2u);
    EXPECT_EQ(vehicle->definitionIndex, 3u);
    EXPECT_EQ(vehicle->transform.rows[3].x, 10.0f);
    EXPECT_EQ(vehicle->raceCarIndex, 2);
    EXPECT_EQ(vehicle->isPlayerVehicle, 0);
    EXPECT_EQ(vehicle->ownVoices[0], nullptr) << "only the player's car takes loop voices";
    // The full model's own set-up from the record.
    EXPECT_EQ(vehicle->damageCopy.damageLevel.x, 0.25f);
    EXPECT_EQ(vehicle->damageCopy.damageScalars[1], 3.0f);
    EXPECT_EQ(vehicle->driveState, 4u);
    EXPECT_EQ(vehicle->hardStopAllowed, 1);
    EXPECT_EQ(vehicle->hardStopBlocked, 0);
    EXPECT_EQ(module->carBytes[2], 1) << "hard stop allowed and not blocked";
    EXPECT_EQ(vehicle->hasSiren, 0) << "no graphics record";
    EXPECT_EQ(vehicle->countdownTimer, 1.0f);
    EXPECT_EQ(vehicle->drivesEngineSound, 1) << "the only competitor takes an engine channel";
    EXPECT_EQ(vehicle->rolling, 1) << "a rolling start";
    EXPECT_EQ(vehicle->linearVelocity.z, 20.0f);
    EXPECT_EQ(vehicle->damageSwitch, 0);
    EXPECT_TRUE(module->extrapolator.IsRegistered(2));
    // The type check accepts the object's own class and each of its bases, but not a sibling
    // class. Traffic shares only the vehicle base with a race car, so it must be refused.
    EXPECT_TRUE(vehicle->IsA(&RaceCarPhysicsObject::kTypeToken));
    EXPECT_TRUE(vehicle->IsA(&VehiclePhysicsObject::kTypeToken));
    EXPECT_TRUE(vehicle->IsA(&PhysicsObject::kTypeToken));
    EXPECT_FALSE(vehicle->IsA(&TrafficPhysicsObject::kTypeToken));

    // A car that is not ready, or not on a model, gets none.
    MakeCarReady(4, 77, 1);
    // Each of these two cars fails just one condition, the state flags for car 4 and the model
    // mark for car 5, so either one alone must be enough to hold back a vehicle.
    raceCars->cars[4].stateFlags = 0x3;
    MakeCarReady(5, 78, 1);
    raceCars->cars[5].hasModel = 0;
    VehicleWorldUpdate();
    EXPECT_EQ(w.raceCarSlots[4], -1);
    EXPECT_EQ(w.raceCarSlots[5], -1);
    EXPECT_EQ(w.raceCarSlots[2], 10) << "a kept car keeps its vehicle";
}

TEST_F(SimWorldTest, AVanishedRaceCarLosesItsVehicleEvenWhilePaused)
{
    PrepareUntilRunning();
    MakeCarReady(0, 300, 2);
    VehicleWorldUpdate();
    auto* vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(0));
    ASSERT_NE(vehicle, nullptr);
    const int32_t entry = vehicle->entryIndex;
    // The mark is set by hand so that the removal has a scene entry to take back; the release
    // expected further down depends on it.
    module->simWorld.sceneRegistered[entry] = 1;
    vehicle->drivesEngineSound = 1;
    // Channel 1 is tied to the vehicle by hand. The removal has to find it by the vehicle's
    // address and clear both the address and the use mark.
    module->competitorChannels[1].vehicle = vehicle;
    module->competitorChannels[1].active = 1;
    const KoMathVPU::Vector4 zero{};
    ASSERT_TRUE(module->damageManager.StartImpact(ImpactRecord::kWorld, 1, 0, -1, 0, zero, zero, zero));
    // Any ordinary time will do here, because teardown puts back the largest float. Without it the
    // later check could not tell a reset from a value that never changed.
    vehicle->ignitionTime = KoMathVPU::Vector4Splat(2.0f);

    raceCars->cars[0].active = 0;
    // The clock is stopped together with the car's disappearance, so the removal must not depend
    // on simulated time passing.
    system->simClock.running = 0;
    VehicleWorldUpdate();
    const VehicleSimWorld& w = module->simWorld;
    EXPECT_EQ(w.raceCarSlots[0], -1);
    EXPECT_EQ(w.entryIds[entry], -1);
    EXPECT_EQ(w.modelIds[entry], -1);
    EXPECT_EQ(module->vehicles.objects[entry], nullptr);
    EXPECT_EQ(w.entries[entry].inUse, 0);
    EXPECT_EQ(w.usedCount, 0);
    // The old pointer is read after its block was given back. Releasing frees the entry, not the
    // arena memory, so the values written during teardown can still be seen there.
    EXPECT_EQ(vehicle->ignitionTime.x, 3.4028235e38f) << "released while the block was still the vehicle's";
    EXPECT_EQ(vehicle->wheelsCleared, 1);
    EXPECT_EQ(module->competitorChannels[1].active, 0);
    EXPECT_EQ(module->competitorChannels[1].vehicle, nullptr)
        << "no channel keeps a removed vehicle's address";
    EXPECT_FALSE(module->extrapolator.IsRegistered(0));
    EXPECT_FALSE(module->damageManager.HasImpact(0)) << "the car's impact record goes with it";
    // The scene hears of it under the posting bit.
    ASSERT_EQ(scene->slotReleases.GetCount(), 1u);
    EXPECT_EQ(scene->slotReleases[0], uint32_t(entry));
    EXPECT_EQ(w.sceneRegistered[entry], 0);
    // Both bits are held only while one side writes or drains the commands, so after the update
    // they must be clear again.
    EXPECT_EQ(scene->flags & ModuleCommandBuffer::kPosting, 0);
    EXPECT_EQ(inbox->flags & ModuleCommandBuffer::kDraining, 0);
}

TEST_F(SimWorldTest, ARecreateRequestBuildsANewVehicleInTheSameUpdate)
{
    PrepareUntilRunning();
    MakeCarReady(3, 40, 2);
    MakeCarReady(6, 43, 2); // one base for both cars
    VehicleWorldUpdate();
    auto* first = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(3));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->entryIndex, 10);
    first->rolling = 1; // a mark the new vehicle does not carry
    const int32_t otherEntry = module->simWorld.raceCarSlots[6];

    // The request makes the update remove the old vehicle before it builds the new one. The new
    // one may land in the very block just freed, so its address proves nothing, and the rolling
    // mark is compared instead.
    inbox->raceCarRequests[3].recreate = 1;
    VehicleWorldUpdate();
    auto* second = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(3));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rolling, 0) << "constructed anew";
    EXPECT_EQ(second->ignitionTime.x, 3.4028235e38f);
    EXPECT_EQ(module->simWorld.entryIds[second->entryIndex], 40);
    EXPECT_EQ(module->vehicles.objects[second->entryIndex], second);
    EXPECT_EQ(module->simWorld.raceCarSlots[6], otherEntry) << "the other car is untouched";
    // Two cars, two blocks: a count of 3 would mean the old vehicle's block was never given back.
    EXPECT_EQ(module->simWorld.usedCount, 2);
    EXPECT_EQ(inbox->raceCarRequests[3].recreate, 0) << "the request table is reset at the end";
}

TEST_F(SimWorldTest, TheLocalPlayersCarReservesFourLoopVoicesAndGivesThemBack)
{
    PrepareUntilRunning();
    // The local player has to be known before the update that creates the vehicle, since the loop
    // voices are reserved during that set-up.
    SetLocalPlayerCar(1);
    MakeCarReady(1, 9, 4);
    VehicleWorldUpdate();
    auto* vehicle = static_cast<RaceCarPhysicsObject*>(module->GetCarVehicle(1));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->isPlayerVehicle, 1);
    EXPECT_EQ(vehicle->soundSetUp, 1);
    VoicePool& loops = module->voicePools.Pool(VehicleVoicePool::PlayerVehicleLoops);
    // The first loops voice is the player engine's own, reserved in Prepare.
    uint32_t reserved = 0;
    for (uint32_t i = 0; i < loops.voiceCount; ++i)
        reserved += loops.voices[i]->handle == SoundVoiceHandle::kReserved ? 1 : 0;
    // One voice for the player engine plus four for the car make 5. The engine's voice is the
    // first in the pool, so the car's voice i is pool voice i + 1.
    EXPECT_EQ(reserved, 5u);
    EXPECT_EQ(module->playerEngineSound.loopsVoice, loops.voices[0]);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(vehicle->ownVoices[i], loops.voices[i + 1]);

    // Clearing the state flags is enough to lose the vehicle, even though the car's active mark is
    // left as it was.
    raceCars->cars[1].stateFlags = 0;
    VehicleWorldUpdate();
    EXPECT_EQ(module->GetCarVehicle(1), nullptr);
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(loops.voices[i]->handle, 0u) << "given back to the pool: " << i;
    EXPECT_EQ(loops.voices[0]->handle, SoundVoiceHandle::kReserved) << "the engine's own stays";
    EXPECT_EQ(vehicle->soundSetUp, 0);
}

TEST_F(SimWorldTest, WithNoFreeBlockTheCarGetsNoVehicle)
{
    PrepareUntilRunning();
    VehicleSimWorld& w = module->simWorld;
    void* object = nullptr;
    int32_t entry = -1;
    // The eight blocks are taken directly from the pool, so no car slot refers to them. The
    // creation below then fails for lack of a block and not because car 0 already has a vehicle.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(w.AcquireBlock(w.GetPoolHandle(VehicleSimWorld::kKindRaceCar), &object, &entry));
    const KoMathVPU::Matrix44 pose{};
    const KoMathVPU::Vector4 zero{};
    const uint32_t words[2] = {1, 2};
    EXPECT_EQ(w.CreateRaceCarVehicle(0, words, nullptr, 0, pose, zero, zero, false, 5, 1), nullptr);
    EXPECT_EQ(w.raceCarSlots[0], -1);
    // The refused creation was asked to use id 5, and it must leave neither that id nor a car slot
    // behind.
    EXPECT_EQ(w.FindEntryById(5), 46);
}

TEST_F(SimWorldTest, RemovingARaceCarFreesOnlyItsOwnSlot)
{
    PrepareUntilRunning();
    MakeCarReady(0, 0x2340, 9);
    MakeCarReady(7, 0x2347, 9);
    VehicleWorldUpdate();
    VehicleSimWorld& w = module->simWorld;
    ASSERT_NE(module->GetCarVehicle(0), nullptr);
    ASSERT_NE(module->GetCarVehicle(7), nullptr);
    const int32_t used = w.usedCount;
    // The whole id table is copied, so a call with a car index outside the eight is caught even if
    // it disturbs some unrelated entry.
    std::vector<int32_t> ids(std::begin(w.entryIds), std::end(w.entryIds));

    // Cars outside the eight name no slot.
    for (const int32_t car : {-1, 8, 100})
    {
        w.RemoveRaceCarVehicle(car);
        EXPECT_EQ(w.usedCount, used) << car;
        EXPECT_EQ(std::vector<int32_t>(std::begin(w.entryIds), std::end(w.entryIds)), ids) << car;
    }
    // The first car and the last both go, each alone.
    for (const int32_t car : {0, 7})
    {
        const int32_t entry = w.raceCarSlots[car];
        ASSERT_GE(entry, 0) << car;
        w.RemoveRaceCarVehicle(car);
        EXPECT_EQ(w.raceCarSlots[car], -1) << car;
        EXPECT_EQ(w.entryIds[entry], -1) << car;
        EXPECT_EQ(w.entries[entry].inUse, 0) << car;
        EXPECT_EQ(module->GetCarVehicle(car), nullptr) << car;
    }
    EXPECT_EQ(w.usedCount, used - 2);
}

TEST_F(SimWorldTest, PropsThatFellBelowTheWorldAreRemoved)
{
    PrepareUntilRunning();
    VehicleSimWorld& w = module->simWorld;
    void* blocks[2];
    int32_t entries[2];
    RigidBody bodies[2];
    // The limit is -500 and the comparison is strict: -500.5 lies below it and the prop goes,
    // while exactly -500 stays.
    const float heights[2] = {-500.5f, -500.0f};
    for (int i = 0; i < 2; ++i)
    {
        GenericPhysicsObject* prop =
            GenericPhysicsObject::Create(w.GetPoolHandle(VehicleSimWorld::kKindGeneric));
        ASSERT_NE(prop, nullptr);
        blocks[i] = prop;
        entries[i] = prop->entryIndex;
        bodies[i].Reset();
        bodies[i].position.y = heights[i];
        prop->AddBody(&bodies[i]);
        // A newly created prop has main body index -1 and so no main body. Index 0 selects the
        // body just added, which gives the height check something to read.
        prop->mainBodyIndex = 0;
        module->AddVehicle(prop, entries[i], nullptr, 1);
    }
    VehicleWorldUpdate();
    EXPECT_EQ(w.entries[entries[0]].inUse, 0);
    EXPECT_EQ(module->vehicles.objects[entries[0]], nullptr);
    EXPECT_EQ(w.entries[entries[1]].inUse, 1) << "at -500 it stays";
    EXPECT_EQ(module->vehicles.objects[entries[1]], blocks[1]);
}

TEST_F(SimWorldTest, DriverInputsReachTheVehiclesBeforeTheStep)
{
    PrepareUntilRunning();
    MakeCarReady(7, 3, 3);
    raceCars->cars[7].controls.values[0] = 0.25f; // float 1
    raceCars->cars[7].controls.values[2] = 0.75f; // float 3
    raceCars->cars[7].controls.values[3] = -0.5f; // float 4
    raceCars->cars[7].controls.extraValue = 0.5f; // float 6
    raceCars->cars[7].controls.flags[4] = 1;      // byte 48
    raceCars->cars[7].damageLevel = KoMathVPU::Vector4{0.95f, 0.0f, 0.0f, 0.0f};
    raceCars->cars[7].vulnerableToWrecking = 1;
    raceCars->cars[7].SetPartBits(0x5);
    raceCars->cars[7].insideSpecialZone = 1;
    raceCars->cars[7].ownerValue = KoMathVPU::Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    VehicleWorldUpdate();
    VehiclePhysicsObject* vehicle = module->GetCarVehicle(7);
    ASSERT_NE(vehicle, nullptr);
    // This and the frame inputs below are references into the vehicle, so the later PreSolve calls
    // show through them without fetching the vehicle again.
    const DriveControls& inputs = vehicle->driverInputs;
    EXPECT_EQ(inputs.axes.x, -0.5f) << "float 4 steers";
    EXPECT_EQ(inputs.axes.y, 0.25f) << "float 1 is the throttle";
    EXPECT_EQ(inputs.nitrous.w, 0.5f);
    EXPECT_TRUE(DriveControls::MaskSet(inputs.handbrakeMask)) << "float 3 above 0.1";
    EXPECT_TRUE(DriveControls::MaskSet(inputs.ignitionMask)) << "byte 48";
    // The 0.5 set above is carried over as an amount only; the button is a separate input and
    // stays off.
    EXPECT_FALSE(DriveControls::MaskSet(inputs.nitrousButton));
    const RaceCarFrameInputs& frame = static_cast<RaceCarPhysicsObject*>(vehicle)->frameInputs;
    EXPECT_EQ(frame.damageLevel, 0.95f);
    EXPECT_EQ(frame.vulnerableToWrecking, 1);
    EXPECT_EQ(frame.burstTyreBits, 0x5u);
    EXPECT_EQ(frame.insideSpecialZone, 1);
    EXPECT_EQ(frame.ownerValue.z, 3.0f);
    EXPECT_EQ(frame.remoteOwner, 0) << "no owner";
    EXPECT_EQ(frame.touchedWorld, 0);

    // A world contact the analyser recorded reaches the car in the next update.
    CollisionAnalyzer& analyzer = module->collisionAnalyzer;
    ASSERT_NE(analyzer.carWorldContacts, nullptr);
    module->simWorld.PreSolve();
    // Bit 7 stands for car 7. The mask decides whether the contact record of the same index
    // counts, so the two are set together.
    analyzer.carWorldMask = 1ull << 7;
    analyzer.carWorldContacts[7].normal = KoMathVPU::Vector4{0.0f, 0.0f, -1.0f, 70000.0f};
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.touchedWorld, 1);
    EXPECT_EQ(frame.worldContact.w, 70000.0f);
    // Only the mask is cleared and the record with 70000 is not touched. The frame must still read
    // 0, so a contact is never carried over from an earlier step.
    analyzer.carWorldMask = 0;
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.touchedWorld, 0);
    EXPECT_EQ(frame.worldContact.w, 0.0f);

    // The third value of the car's last-hit entry (the force at byte 8) follows the damage manager.
    EXPECT_EQ(frame.worldEntryValue, 0.0f);
    module->damageManager.lastHits[7].amount = 0.75f;
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.worldEntryValue, 0.75f);
    module->damageManager.lastHits[7] = LastHitRecord{};
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.worldEntryValue, 0.0f);

    // The environment flag is the installed query's answer, false without one.
    EXPECT_EQ(frame.environmentFlagActive, 0);
    Vehicle::SetEnvironmentFlagQuery([] { return true; });
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.environmentFlagActive, 1);
    // The query is installed outside the module and would outlast this fixture, so it is taken out
    // again, which also shows the answer without one.
    Vehicle::SetEnvironmentFlagQuery(nullptr);
    module->simWorld.PreSolve();
    EXPECT_EQ(frame.environmentFlagActive, 0);
}
TEST_F(SimWorldTest, EngineChannelsAreClaimedFirstFreeFirstAndNoneWhenBothAreTaken)
{
    VehicleSimWorld& w = module->simWorld;
    ASSERT_EQ(w.sounds.competitorChannels[0], &module->competitorChannels[0]);
    ASSERT_EQ(w.sounds.competitorChannels[1], &module->competitorChannels[1]);
    // The world holds pointers to the module's own channels, so marks written here are what the
    // claim sees.
    module->competitorChannels[0].active = 0;
    module->competitorChannels[1].active = 0;
    EXPECT_EQ(w.ClaimEngineChannel(), &module->competitorChannels[0]);
    EXPECT_EQ(module->competitorChannels[0].active, 1);
    EXPECT_EQ(w.ClaimEngineChannel(), &module->competitorChannels[1]);
    EXPECT_EQ(module->competitorChannels[1].active, 1);
    EXPECT_EQ(w.ClaimEngineChannel(), nullptr) << "both taken";
    // The use mark alone decides. The search starts at channel 0 each time, so a freed first
    // channel is handed out again while the second is still taken.
    module->competitorChannels[0].active = 0;
    EXPECT_EQ(w.ClaimEngineChannel(), &module->competitorChannels[0]) << "a freed one is found again";
    module->competitorChannels[0].active = 0;
    module->competitorChannels[1].active = 0;
}
} // namespace
