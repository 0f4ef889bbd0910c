#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/lockfree_append_array.h"
#include "physics/chassis_contact_set.h"
#include "physics/collision_world.h"
#include "physics/contact_process_jobs.h"
#include "physics/island_builder.h"
#include "physics/pair_contact_params.h"
#include "physics/pair_contact_set.h"
#include "physics/physics_storage.h"
#include "physics/second_pool_joints.h"
#include "physics/solver_context.h"
#include "physics/vehicle_contact_set.h"

class LinearArena;
class PhysicsJobSet;
struct Joint;
class PhysicsWorld;
class PhysicsObject;
class RigidBody;
struct PointPairJoint;
struct AngleJoint;
struct AxisPairJoint;
struct AnchorAxisJoint;
struct PhysicsDefinition;
struct PhysicsBodyDefinition;
struct PhysicsJointDefinition;

// The physics world of one race. It is not an object of its own: its record starts the vehicle
// world module's state, which is handed wherever the physics world is expected. Until the
// collision, island and solver code lands it holds its tables and steps every object through
// its interface. Main thread only.

constexpr uint32_t kPhysicsVehicleSlots = 46;
constexpr uint32_t kPhysicsBodySlots = 192;

// What the chassis sets need of the vehicle code, installed by the vehicle world. Without them no
// object has a chassis set.
struct ChassisSetLinks
{
    // Bit i set: the object's body i reaches the ground through a chassis set.
    uint32_t (*wheelBodies)(const PhysicsObject& object) = nullptr;
    // A car's part of its new set: the mount and the wheel's rows (added through the set's AddRow),
    // and for a race car the tyre model switch and the tyre records.
    void (*linkVehicle)(PhysicsObject& object, ChassisContactSet& set) = nullptr;
    // After the solve: a traffic car takes the wheel number and the result vector, a race car a
    // copy of the tyre contact record into its record of that wheel.
    void (*storeTrafficResult)(PhysicsObject& object, uint8_t wheel,
                               const KoMathVPU::Vector4& result) = nullptr;
    void (*storeRaceCarResult)(PhysicsObject& object, uint8_t wheel,
                               const TyreContactRecord& record) = nullptr;
};

// Bodies, constraints and islands of the race. Until the island solver lands it holds the body
// pool and the per-body group numbers that adding objects and posing shapes need, and counts
// frames.
struct IslandManager
{
    static constexpr uint16_t kNoGroup = 0xFFFF;

    void Construct();
    // The body pool from the arena; false without an arena or the room for it.
    bool Start(LinearArena* arena);
    void Clear();
    // The second half of a step: constraints gathered, contact sets built from the contact
    // lists, islands formed and solved, the race cars' contact memory kept.
    void Frame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
               const KoMathVPU::Vector4& dtArgument);
    // Each run of list Q into a one-body or vehicle contact set: the contact-set job's work, on
    // this thread.
    void BuildContactSetsInline(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
                                const KoMathVPU::Vector4& dtArgument);
    // The contact-set job over the run table (onJob), or the same work here; the sets are
    // counted by FinishContactSets.
    void LaunchContactSets(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
                           const KoMathVPU::Vector4& dtArgument, bool onJob = true);
    // Waits for the contact-set job, then adds the rows and sets it appended.
    void FinishContactSets();
    // One chassis set per marked wheel body of every race car and traffic car whose main body is
    // active, over the next rows.
    void BuildChassisSets();
    // A chassis set of the wheel body on the object's main body; null when the sets or the rows
    // are used up, or when the body is neither the main body nor one of the four wheels.
    ChassisContactSet* CreateChassisSet(PhysicsObject& object, RigidBody& wheel, bool raceCar);
    // The eight surface records reset, then each vehicle set's memory into its race car's record.
    void StoreSurfaceResults();
    // Each chassis set's result back to its object.
    void StoreChassisResults();
    // The Solver job over the island records (it takes the islands of 15 bodies or fewer); the
    // same islands here when no job can run. Nothing is launched without an island.
    void LaunchSolver(const KoMathVPU::Vector4& dt);
    // Every island of 16 bodies or more, in island order, on this thread.
    void SolveLargeIslands(const KoMathVPU::Vector4& dt);
    void WaitSolver();
    // Each run of list P with one pair of bodies into a pair contact set and its reference.
    void BuildPairContactSets(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument);
    // A solver context over this frame's bodies, sets and joints.
    SolverContext MakeSolverContext(const KoMathVPU::Vector4& dt) const;
    // The job set the frame launches on; null runs everything on this thread.
    PhysicsJobSet* GetJobSet() const;

    static constexpr uint32_t kRowCapacity = 1950;
    static constexpr uint32_t kPairRowCapacity = 2000;
    static constexpr uint32_t kBodySetCapacity = 192;
    static constexpr uint32_t kVehicleSetCapacity = 8;
    static constexpr uint32_t kPairSetCapacity = 192;
    static constexpr uint32_t kChassisSetCapacity = 128;
    // Friction of the one-body sets: the default, and rough ground (kind 3).
    static constexpr float kDefaultFriction = 0.5f;
    static constexpr float kRoughFriction = 0.8f;
    // Restitution of the chassis sets.
    static constexpr float kChassisRestitution = 0.0f;
    // The joint pools: the first with eight kind ranges, the second with three.
    struct JointKindRange
    {
        uint32_t kind;
        uint32_t recordSize;
        uint32_t recordCount;
    };
    static constexpr uint32_t kJointPoolABytes = 307200;
    static constexpr uint32_t kJointPoolASlots = 512;
    static constexpr uint32_t kJointPoolBBytes = 51200;
    static constexpr uint32_t kJointPoolBSlots = 300;
    static constexpr JointKindRange kJointRangesA[8] = {{1, 128, 64}, {0, 256, 10}, {4, 128, 64},
                                                        {5, 128, 72}, {7, 384, 72}, {2, 128, 10},
                                                        {6, 384, 10}, {8, 128, 10}};
    static constexpr JointKindRange kJointRangesB[3] = {{1, 128, 100}, {0, 128, 100}, {2, 128, 100}};

    // A record of the kind from the first (pool 0) or second pool, its header reset; null when
    // the kind is full or not in the pool.
    Joint* CreateJoint(uint32_t pool, uint32_t kind);
    // The first pool's joints by pool kind, initialised and set up between the bodies; null when
    // the kind's range is full. Kinds 0, 2 and 6 only take their bodies and id.
    Joint* CreateJointA0(const RigidBody& a, const RigidBody& b, int16_t id);
    PointPairJoint* CreateJointA1(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& point1,
                                  const KoMathVPU::Vector4& point2, int16_t id);
    Joint* CreateJointA2(const RigidBody& a, const RigidBody& b, int16_t id);
    AngleJoint* CreateJointA4(const RigidBody& a, const RigidBody& b, int16_t id);
    AxisPairJoint* CreateJointA5(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& direction1,
                                 const KoMathVPU::Vector4& direction2, int16_t id);
    Joint* CreateJointA6(const RigidBody& a, const RigidBody& b, int16_t id);
    // The anchor and the axis given in body A's frame.
    AnchorAxisJoint* CreateJointA8(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& anchor,
                                   const KoMathVPU::Vector4& axis, int16_t id);
    // The second pool's joints, set up between the bodies; null when the kind is full.
    PointJoint* CreatePointJoint(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& anchorA,
                                 const KoMathVPU::Vector4& anchorB,
                                 const KoMathVPU::Vector4& springParameters, float closingDamping,
                                 const KoMathVPU::Vector4& axis, int16_t id);
    AxisJoint* CreateAxisJoint(const RigidBody& a, const RigidBody& b, const KoMathVPU::Vector4& direction,
                               const KoMathVPU::Vector4& first, const KoMathVPU::Vector4& second, int16_t id);
    // An anti-roll joint between the two bodies with its stiffness in every lane of its first
    // vector. It is a second-pool axis record with no axis: kept with its bodies and woken and put
    // to rest with them, but no row of the solve acts on it.
    AxisJoint* CreateAntiRollJoint(const RigidBody& a, const RigidBody& b, float stiffness, int16_t id);
    ThreeBodyJoint* CreateThreeBodyJoint(const RigidBody& a, const RigidBody& b, const RigidBody& c,
                                         const KoMathVPU::Vector4& lowerRadians,
                                         const KoMathVPU::Vector4& upperRadians, int16_t id);
    bool FreeJointA(const void* joint) { return jointPools[0].Free(joint) >= 0; }
    bool FreeJointB(const void* joint) { return jointPools[1].Free(joint) >= 0; }
    // Back to whichever pool holds it; false for an address in neither.
    bool FreeJoint(const Joint* joint);

    // A body from the pool, reset, set up, with its centre of mass and group 0xFFFF; null when
    // the pool is full.
    RigidBody* CreateBody(const KoMathVPU::Matrix44& pose, const KoMathVPU::Vector4& localInverseInertia,
                          const KoMathVPU::Vector4& centreOfMass, const KoMathVPU::Vector4& mass,
                          const KoMathVPU::Vector4& gravity);
    void FreeBody(const RigidBody* body);
    // The used body of the pool slot, or null.
    RigidBody* GetBody(int32_t index) const;
    uint16_t GetGroup(int32_t index) const
    {
        return index >= 0 && uint32_t(index) < kPhysicsBodySlots ? bodyGroups[index] : kNoGroup;
    }
    void SetGroup(int32_t index, uint16_t group)
    {
        if (index >= 0 && uint32_t(index) < kPhysicsBodySlots)
            bodyGroups[index] = group;
    }

    // Handed to every vehicle contact set: its glancing, head-on, resolve and forced parameters.
    static constexpr float kVehicleContactTuning[25] = {
        25.0f, -0.5f, 0.1f,  0.4f,  60.0f, 0.0f,  -0.89f, 0.25f, 60.0f, 30.0f, 0.0f, 0.0f, 32.0f,
        15.0f, 75.0f, 35.0f, 0.06f, 0.06f, 75.0f, 35.0f,  20.0f, 40.0f, -0.8f, 0.0f, 0.5f};

    float vehicleContactTuning[25] = {};
    // The world whose lists the frame reads; set by the physics world.
    PhysicsWorld* world = nullptr;
    IslandBuilder* builder = nullptr;
    ContactRow* rowArea = nullptr;
    uint32_t rowCount = 0;
    PairContactRow* pairRowArea = nullptr;
    uint32_t pairRowCount = 0;
    BodyContactSet* bodySets = nullptr;
    uint32_t bodySetCount = 0;
    VehicleContactSet* vehicleSets = nullptr;
    uint32_t vehicleSetCount = 0;
    PairContactSet* pairSets = nullptr;
    uint32_t pairSetCount = 0;
    ChassisContactSet* chassisSets = nullptr;
    uint32_t chassisSetCount = 0;
    // The object of each chassis set, for its results.
    PhysicsObject* chassisSetObjects[kChassisSetCapacity] = {};
    uint8_t chassisSetIsRaceCar[kChassisSetCapacity] = {};
    ChassisSetLinks chassisLinks;
    VehicleContactMemory surfaceRecords[kVehicleSetCapacity] = {};
    int32_t velocityPasses = 2;
    int32_t restitutionSubSteps = 2;
    float restTime = 1.0f;
    float linearRestSpeed = 0.5f;
    float angularRestSpeed = 0.2f;
    LinearArena jointArenas[2];
    // The eleven kind ranges of the two pools, in the order they are carved.
    ko::physics::TypedPoolRange jointRanges[11];
    ko::physics::TypedPool jointPools[2];
    ko::physics::TypedPool::Slot jointSlotsA[kJointPoolASlots] = {};
    ko::physics::TypedPool::Slot jointSlotsB[kJointPoolBSlots] = {};
    uint32_t frames = 0;
    // The contact-set job's three outputs: rows in 128-byte units, vehicle sets, one-body sets.
    AtomicAppendArray outRows;
    AtomicAppendArray outVehicleSets;
    AtomicAppendArray outBodySets;
    // The launch slots of the Solver and contact-set jobs, -1 when none.
    int32_t solverSlot = -1;
    int32_t contactSetSlot = -1;
    RigidBody* bodies = nullptr;
    ko::physics::FixedPool bodyPool;
    uint16_t bodyGroups[kPhysicsBodySlots] = {};
};

// The objects of the race by entry, with the body-to-slot map and each slot's world matrix.
struct VehicleTable
{
    void Construct();
    // The slot's object, or null for an empty or unknown slot.
    PhysicsObject* Get(int32_t slot) const
    {
        return slot >= 0 && uint32_t(slot) < kPhysicsVehicleSlots ? objects[slot] : nullptr;
    }
    void PostStep(const KoMathVPU::Vector4& dt);
    // Every object's shapes refreshed, then each object updated and its world matrix cached.
    void UpdateVehicles(const KoMathVPU::Vector4& dt, uint32_t stepArgument);
    // Every object's end of step.
    void PostSolve(const KoMathVPU::Vector4& dt, const KoMathVPU::Vector4& dtArgument);
    // Stores the object at its pool entry index; false for an object without a valid entry.
    bool Register(PhysicsObject* object);
    // The object whose body this is, through the body-to-slot map at the body's index.
    PhysicsObject* GetObjectOfBody(const RigidBody& body) const;
    void SetBodySlot(uint32_t bodyIndex, int32_t slot)
    {
        if (bodyIndex < kPhysicsBodySlots)
            bodyToSlot[bodyIndex] = slot;
    }

    PhysicsObject* objects[kPhysicsVehicleSlots] = {};
    int32_t bodyToSlot[kPhysicsBodySlots];
    void* state = nullptr;
    KoMathVPU::Matrix44 matrices[kPhysicsVehicleSlots] = {};
};

class PhysicsWorld
{
public:
    void Construct(void* sideRecordAddress);
    // Once per race, from the race arena: false (nothing started) without an arena.
    bool Start(LinearArena* arena, PhysicsJobSet* jobs);
    // Collision, contacts and object updates; nothing when every lane of |dt| is within 2^-23.
    // objectBytes is the vehicle world's PhysicsObjectBytes (464 bytes) and exclusionPlanes its
    // ExclusionPlaneTable (30,304 bytes); either may be null (no kinds, no planes).
    void Step(const uint8_t* objectBytes, const void* exclusionPlanes, const KoMathVPU::Vector4& dt,
              uint32_t stepArgument);
    // The island manager's frame, then each object's end of step.
    void SolveFrame(const uint8_t* objectBytes, const KoMathVPU::Vector4& dt,
                    const KoMathVPU::Vector4& dtArgument);
    void Reset();

    enum class AddStatus
    {
        Added,
        // Added, but the definition held more bodies, shapes or joints than the object has room
        // for: the extra ones were left out.
        Truncated,
        // Nothing added: no object, a bad or taken slot, or no body for the main body.
        Failed
    };
    // Enters the object in its slot of the table, takes its bodies and their shapes from the
    // pools (the chassis box on the main body with withChassis) and sets its local box. Without
    // a definition the object only enters the table. A failure gives back what was taken.
    AddStatus AddObject(PhysicsObject* object, int32_t slot, const PhysicsDefinition* definition,
                        bool withChassis);
    // AddObject with the caller's word for the chassis flag; false when nothing was added.
    bool AddVehicle(PhysicsObject* object, int32_t slot, const void* description, uint32_t flag)
    {
        return AddObject(object, slot, static_cast<const PhysicsDefinition*>(description), flag != 0) !=
               AddStatus::Failed;
    }
    // Every body, shape and the chassis shape back to the pools, the object out of every slot
    // that holds it.
    void RemoveObject(PhysicsObject* object);
    void RemoveVehicle(PhysicsObject* object) { RemoveObject(object); }
    // Pair-list wake-up repeated until a pass changes nothing.
    void WakeTouchedObjects();

    // The collision half of a step for callers that pose their own objects (CollisionWorld::
    // BeginStep) and build their own islands, as the online game's race-car step does: the mesh
    // collide jobs over the vehicle pair items with dt (false, nothing launched, when the world
    // has not started), their wait with the units they reserved added to the lists, then the
    // contact checks and the run merge of what they found. Each launch is matched by its finish.
    bool LaunchObjectCollision(const KoMathVPU::Vector4& dt);
    // The overlap pairs among the posed objects (a table of kPhysicsVehicleSlots, null where
    // absent) and their collide jobs, so that those objects collide with one another: every two
    // of the first kObjectPairObjects are candidates, the spheres decide. False when nothing was
    // launched (no world, no pair). FinishObjectCollision waits for these too.
    bool LaunchObjectPairCollision(PhysicsObject* const* objects, const KoMathVPU::Vector4& dt);
    static constexpr uint32_t kObjectPairObjects = 8;
    void FinishObjectCollision();
    void SortObjectContacts(const uint8_t* objectBytes, const void* exclusionPlanes);

    void* sideRecord = nullptr;
    IslandManager islandManager;
    CollisionWorld collisionWorld;
    VehicleTable vehicles;
    PhysicsJobSet* jobSet = nullptr;
    // Per object, its race-car number when it is a race car, else -1: the impact summaries are
    // kept only between race cars. Installed by the vehicle world; null treats no object as one.
    int32_t (*raceCarNumberOf)(const PhysicsObject& object) = nullptr;
    // Fills what the pair contact parameters need of a vehicle (its family, driver and flags).
    // Installed by the vehicle world; null leaves every object of class 5.
    void (*describeContactSubject)(const PhysicsObject& object, PairContactSubject* subject) = nullptr;
    // The subject of the body's object: its main body and chassis shape, then the vehicle
    // world's description; class 5 for a body of no object.
    PairContactSubject DescribeContactSubject(const RigidBody& body) const;

private:
    // The run merge's one work item, read by its job until the step's last wait.
    RunMergeItem m_runMergeItem = {};
    // Whether LaunchObjectCollision launched, so its finish waits only for what ran.
    bool m_objectCollisionLaunched = false;
    bool m_objectPairsLaunched = false;

private:
    void CheckContacts(const uint8_t* objectBytes, const void* exclusionPlanes);
    int32_t LaunchRunMerge();
    bool LaunchMeshCollide(const KoMathVPU::Vector4& dt);
    bool LaunchPairCollide(const KoMathVPU::Vector4& dt);
    void FinishMeshCollide();
    void FinishPairCollide();
    bool CreateBodies(PhysicsObject& object, int32_t slot, const PhysicsDefinition& definition,
                      bool* truncated);
    bool CreateBodyShapes(PhysicsObject& object, RigidBody& body, const PhysicsBodyDefinition& definition);
    // Each joint of the definition's two lists from its pool, set up between its two bodies and
    // appended to the object's joints; one that finds no record, no room or no body is left out
    // and reported through truncated.
    void CreateJoints(PhysicsObject& object, const PhysicsDefinition& definition, bool* truncated);
    // A joint of the definition from its pool, through the kind's creator.
    Joint* CreateDefinedJoint(uint32_t pool, const PhysicsJointDefinition& definition, const RigidBody& a,
                              const RigidBody& b);
};

// True when every lane of |dt| is at most 2^-23: the step is empty.
bool IsEmptyStep(const KoMathVPU::Vector4& dt);
