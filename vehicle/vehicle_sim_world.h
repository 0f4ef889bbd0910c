#pragma once
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_scale.h"
#include "physics/contact_process_jobs.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/physics_vehicle_slots.h"
#include "vehicle/vehicle_world_services.h"

class VehicleDamageManager;

class VehicleWorldModule;
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
struct VehicleWorldSideRecord;

// One pool of equal blocks inside the pool block.
struct VehiclePoolDescriptor
{
    uint8_t* first = nullptr;
    // Address of the pool's last byte.
    uint8_t* last = nullptr;
    int32_t firstEntry = 0;
    uint32_t blockSize = 0;
    uint32_t blockCount = 0;
};

// One of the 46 vehicle entries.
struct VehicleEntry
{
    uint8_t inUse = 0;
    // 255 when the entry belongs to no pool.
    uint8_t kind = 255;
    void* object = nullptr;
};

struct VehiclePoolHandle
{
    uint32_t kind = 0;
    VehicleSimWorld* owner = nullptr;
    uint8_t* first = nullptr;
};

// What the vehicles' creation and sound steps use of the module's voices and sound records.
struct VehicleSimWorldSounds
{
    // Player vehicle physics, player vehicle loops, player vehicle bumps, competitor vehicle
    // physics, player skids, player skid loops, competitor skids.
    VoicePool* pools[7] = {};
    PlayerEngineSound* playerEngineSound = nullptr;
    CompetitorEngineChannel* competitorChannels[2] = {};
    VoicePool* passbyPool = nullptr;
};

// The effect an object shows, set by the effect commands.
struct VehicleEntryEffect
{
    KoMathVPU::Vector4 colour{};
    // Two pairs of strength lanes.
    KoMathVPU::Vector4 strength{};
    uint8_t effect = 0;
    uint8_t update = 0;
};

// A race car's sound emitter, read by the audio side and the engine voice: the vehicle's entry,
// its distance from the listener, the level its engine sounds at (full while it is a listed
// competitor, silent otherwise) and its speed toward the listener in mph.
struct VehicleEmitter
{
    static constexpr uint32_t kDistance = 0;
    static constexpr uint32_t kLevelScale = 1;
    static constexpr uint32_t kSpeedTowardListener = 2;

    uint32_t word = 0;
    float values[3] = {};
};
static_assert(sizeof(VehicleEmitter) == 16);

// Every simulated object of a race: one fixed block cut into five pools of object records, the
// 46 entries they give, each entry's id and model id, the eight race cars' entries, and the
// creation and destruction of the race cars' vehicles. Main thread only.
class VehicleSimWorld
{
public:
    static constexpr int32_t kPoolCount = 5;
    static constexpr int32_t kEntryCount = 46;
    static constexpr int32_t kRaceCars = 8;
    static constexpr uint32_t kPoolAlignment = 128;
    // 409,600 bytes on 32 bits; the records grow with 8-byte pointers.
    static constexpr uint32_t kPoolBlockNominalBytes = 409600;
    static constexpr uint32_t kPoolBlockBytes = kPoolBlockNominalBytes * ko::core::MemoryScale64;
    static constexpr uint64_t kRandomSeed = 0x31613979FB637EC0ull;
    static constexpr float kFallenPropHeight = -500.0f;

    static constexpr uint32_t kKindGeneric = 0;
    static constexpr uint32_t kKindRaceCar = 1;
    static constexpr uint32_t kKindTraffic = 2;
    static constexpr uint32_t kKindHelicopter = 3;
    static constexpr uint32_t kKindSpikeStrip = 4;

    // Block size and count of each kind, in pool order.
    static uint32_t GetKindBlockSize(uint32_t kind);
    static uint32_t GetKindBlockCount(uint32_t kind);
    // Bytes the five pools, their descriptors and the entry table take of the pool block at the
    // pool alignment, at most.
    static uint64_t GetPoolBlockNeed();

    void Construct(VehicleWorldModule* owner, VehicleWorldSideRecord* side,
                   const VehicleSimWorldSounds& sounds);
    // Takes the pool block from the arena and builds the five pools; false (and no pools) when the
    // arena has not the room.
    bool BuildPools(LinearArena* source);
    bool HasPools() const { return entries != nullptr; }

    // The first free block of the handle's kind, marked in use; false, null and -1 when none.
    bool AcquireBlock(const VehiclePoolHandle& handle, void** object, int32_t* entry);
    // Frees the entry that holds the address; an address no entry holds changes nothing.
    void ReleaseBlock(const void* object);
    int32_t FindEntryById(uint16_t id) const;
    bool HasEntryId(uint16_t id) const { return FindEntryById(id) != kEntryCount; }
    // The object of the first entry holding the id; null when none does.
    void* GetObjectById(uint16_t id) const;
    // The first of the two competitor engine channels not in use, marked in use; null when both
    // are taken.
    CompetitorEngineChannel* ClaimEngineChannel();
    // A vehicle leaving the world gives its channel back whole, so no channel keeps its address.
    void ReleaseEngineChannelOf(const void* vehicle);
    // The vehicle body of the entry holding the id: its centre of mass in world space, and its
    // angular velocity (zero while the body is inactive). False, out untouched, when no race-car
    // or traffic vehicle holds the id.
    bool GetVehicleCentreOfMass(KoMathVPU::Vector4& out, uint16_t id) const;
    bool GetVehicleAngularVelocity(KoMathVPU::Vector4& out, uint16_t id) const;
    int32_t GetRaceCarOfEntry(int32_t entry) const;
    bool HasPhysicsVehicle(int32_t entry) const;
    int32_t GetEntryId(int32_t entry) const
    {
        return entry >= 0 && entry < kEntryCount ? entryIds[entry] : -1;
    }
    uint32_t GetPoolBlockCount(const VehiclePoolHandle& handle) const;
    void* GetPoolObject(const VehiclePoolHandle& handle, int32_t i) const;
    void ReleaseAllEntries();
    void RemoveRaceCarVehicle(int32_t car);
    const VehiclePoolHandle& GetPoolHandle(uint32_t kind) const { return poolHandles[kind < 5 ? kind : 0]; }
    // The vehicle of a race car, or null.
    VehiclePhysicsObject* GetCarVehicle(int32_t car) const;

    void PreSolve();
    void DestroyRaceCars(NetworkExtrapolator& extrapolator, VehicleDamageManager& damage);
    void CreateRaceCars(NetworkExtrapolator& extrapolator, VehicleDamageManager& damage);
    // One race car's vehicle; null when no block is free.
    RaceCarPhysicsObject* CreateRaceCarVehicle(int32_t car, const uint32_t dataWords[2],
                                               const void* definition, uint32_t definitionIndex,
                                               const KoMathVPU::Matrix44& transform,
                                               const KoMathVPU::Vector4& velocity,
                                               const KoMathVPU::Vector4& angularVelocity, bool localPlayer,
                                               uint32_t entityId, uint16_t modelNumber,
                                               const SoundDataRef& sound = SoundDataRef{});

    // A traffic vehicle from the create command's definition, at its transform and velocities;
    // null when no traffic block is free.
    TrafficPhysicsObject* CreateSimpleVehicle(const VehicleWorldCommands::VehicleCreateCommand& command);
    // A vehicle's engine channels let go, the object's ids cleared, out of the physics world and
    // the scene, its block released. An address no entry holds changes nothing.
    void RemoveObject(PhysicsObject* object);

    // Update step 16, under the Scene inbox's posting bit: with remove-all every registered
    // vehicle leaves the scene; every object not yet known (helicopters never) is added, every
    // known one's bounds are posted, and a stray scene handle is released.
    void PublishToScene();
    // Update step 14, part b: every registered entry holds a scene handle; a vehicle's cache is
    // reset to its scene slot's world batches and loses the triangles its surface flags keep
    // from it (the first of flags 4, 8, 16 and 64 a triangle has decides).
    void FillTriangleCaches();
    // Update step 14, part c: the object bytes the contact work reads (class and vehicle slot by
    // body, race car by slot, contact value by race car) and the exclusion planes of the
    // vehicles' volumes after the fourth.
    void BuildClassificationTables();
    // Whether a triangle with these surface flags stays in the cache of an object of this kind.
    static bool KeepsTriangle(uint32_t surfaceFlags, bool healthyRaceCar, bool localDriver);
    // Clears the enable bit of every present triangle of the mesh's batches that KeepsTriangle
    // refuses.
    static void FilterTriangles(PhysicsShape& mesh, bool healthyRaceCar, bool localDriver);
    // Object class codes of the classification tables.
    static constexpr uint8_t kClassTraffic = 0;
    static constexpr uint8_t kClassRaceCar = 1;
    static constexpr uint8_t kClassWreckedRaceCar = 2;
    static constexpr uint8_t kClassSpikeStrip = 3;
    static constexpr uint8_t kClassGenericProp = 4;
    static constexpr uint8_t kNoClass = 255;

    // One draw of the ring: the slot at the index takes a float in [1, 2) from the state, which
    // then steps; the index moves on.
    float DrawRandom() { return random.NextFloat(); }

    // --- State, in the record's order ---
    LinearArena arena;
    VehiclePoolDescriptor* pools = nullptr;
    VehicleEntry* entries = nullptr;
    int32_t poolCount = kPoolCount;
    int32_t entryCount = kEntryCount;
    int32_t usedCount = 0;
    int32_t nextEntry = 0;
    VehiclePoolHandle poolHandles[kPoolCount];
    PhysicsVehicleSlots trafficSlots;
    // One per race car.
    VehicleEmitter vehicleEmitters[8];
    VehicleWorldModule* module = nullptr;
    VehicleWorldSideRecord* sideRecord = nullptr;
    VehicleSimWorldSounds sounds;
    int32_t raceCarSlots[kRaceCars];
    int32_t entryIds[kEntryCount];
    int32_t modelIds[kEntryCount];
    ShakeRandom random;
    uint8_t removeAll = 0;
    uint8_t sceneRegistered[kEntryCount] = {};
    uint32_t sceneHandles[kEntryCount] = {};
    // Vehicles given up at creation because their data record could not make a car.
    uint32_t refusedVehicles = 0;
    // The classification tables, rebuilt every update before the physics step.
    PhysicsObjectBytes objectBytes = {};
    ExclusionPlaneTable exclusionPlanes = {};
    VehicleEntryEffect entryEffects[kEntryCount];

private:
    // Frees an entry of the scene: its removal posted, its flag and handle cleared.
    void UnregisterFromScene(int32_t entry);
};
