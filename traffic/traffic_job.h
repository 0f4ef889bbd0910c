#pragma once
// The "Traffic" job: the driven vehicles cut into batches, each stepped on a worker thread from
// a parameter block that points into the traffic system, with its own copy of the draws and its
// own list of physics requests.
#include <cstddef>
#include <cstdint>

#include "core/jobs/job_batch.h"
#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "traffic/traffic_data.h"
#include "traffic/traffic_driver.h"
#include "traffic/traffic_driver_fuzzy.h"
#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_vehicle.h"

struct TrafficVehicleModel;

// A vehicle a batch asks the physical traffic to take over, with the mode and its parameter.
struct TrafficPhysicsRequest
{
    uint16_t vehicle;
    uint8_t mode;
    uint8_t spare;
    uint16_t parameter;
};
static_assert(sizeof(TrafficPhysicsRequest) == 6);

struct TrafficJobOutput
{
    static constexpr uint32_t kRequests = 15;
    TrafficPhysicsRequest requests[kRequests];
    uint32_t count;
};

// What the job knows of the eight race cars, copied on the main thread before the batches are
// queued so that no worker reads another module. The four lists are packed: entry i is the i-th
// present car in slot order. slotState and slotPosition go by car slot; entryState and
// slotEntry tie the two together, so a search over the packed lists finds the local car and
// the target racer even when a lower slot is empty.
struct TrafficRacerSnapshot
{
    static constexpr uint32_t kSlots = 8;
    // slotState values.
    static constexpr int32_t kLocalCar = 0;
    static constexpr int32_t kOtherCar = 1;
    static constexpr int32_t kNoCar = 2;

    KoMathVPU::Vector4 positions[kSlots];
    uint32_t positionCount;
    // The body velocity as the vehicle world holds it, all components.
    KoMathVPU::Vector4 velocities[kSlots];
    uint32_t velocityCount;
    // The horizontal speed in all four lanes.
    KoMathVPU::Vector4 speeds[kSlots];
    uint32_t speedCount;
    // The unit horizontal direction of travel.
    KoMathVPU::Vector4 directions[kSlots];
    uint32_t directionCount;
    int32_t slotState[kSlots];
    // Written only for present cars; an empty slot keeps its last value.
    KoMathVPU::Vector4 slotPosition[kSlots];
    // The slot state of each packed entry, and the packed entry of each slot (-1 for none).
    int32_t entryState[kSlots];
    int8_t slotEntry[kSlots];

    // No racers.
    void Clear();
    // Appends a present car as the next packed entry.
    void Append(uint32_t slot, int32_t state, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& velocity,
                const KoMathVPU::Vector4& forward);
    // The packed entry of a car slot; -1 for a slot out of range or without a car.
    int32_t EntryOfSlot(int32_t slot) const
    {
        return slot >= 0 && slot < int32_t(kSlots) ? slotEntry[slot] : -1;
    }
};

// What a racer search hands back. The caller's start values stay where the search finds
// nothing; only the squared distance is always written.
struct TrafficRacerSearch
{
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    KoMathVPU::Vector4 speed = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 distanceSquared = {0.0f, 0.0f, 0.0f, 0.0f};
};


// One batch's block: every pointer points into the traffic system, so the batches differ only
// in their vehicle range and their draws.
struct TrafficJobParams
{
    uint32_t kind;
    uint32_t reserved;
    uint16_t first;
    uint16_t end;
    const Ptr32<const TrafficZone>* zones;
    uint16_t trafficDataWord;
    TrafficDriver* drivers;
    KoMathVPU::Matrix44* routeFrames;
    TrafficVehicle* vehicles;
    KoMathVPU::Matrix44* matrices;
    TrafficGroundProbe* groundProbes;
    const TrafficVehicleModel* models;
    const TrafficRacerSnapshot* racers;
    float dt;
    float sinceFullUpdate;
    ShakeRandom random;
    float racerBias;
    int8_t targetRacer;
    uint8_t speedSetSelect;
    uint8_t nearestRacerEnabled;
    uint8_t spare;
    uint8_t oncomingRacerEnabled;
    float zoneAheadSq;
    float zoneBehindSq;
    float horizon;
    KoMathVPU::Vector4 reference;
    KoMathVPU::Vector4 roadHeading;
    TrafficJobOutput* output;

    // Every argument in its field; kind 0 and no output yet.
    void Set(uint16_t firstVehicle, uint16_t endVehicle, const Ptr32<const TrafficZone>* zoneTable, uint16_t dataWord,
             TrafficDriver* driverRecords, KoMathVPU::Matrix44* frames, TrafficVehicle* vehicleRecords,
             KoMathVPU::Matrix44* worldMatrices, TrafficGroundProbe* probes, const TrafficVehicleModel* modelRecords,
             const TrafficRacerSnapshot* racerSnapshot, float frameStep, float sinceFull, const ShakeRandom& draws,
             int8_t target, uint8_t nearestEnabled, uint8_t speedSet, uint8_t oncomingEnabled, uint8_t spareByte,
             const KoMathVPU::Vector4& referencePoint, float bias, float aheadSq, float behindSq, float horizonTime,
             const KoMathVPU::Vector4& heading, uint32_t reservedWord);
};

// A batch slot: busy from its launch until the dispatcher has waited for it.
struct TrafficJobBatchSlot
{
    // Points the block's output at this slot, keeps a copy of it and queues the job on it.
    void Launch(const TrafficJobParams& block, Ot::Jobs::JobManager& manager);
    // Waits for the batch, running the manager's queued jobs on this thread meanwhile (one a step,
    // yielding only when none is queued), and clears busy.
    void Wait(Ot::Jobs::JobManager& manager);

    uint8_t busy = 0;
    Ot::Jobs::JobBatch job;
    TrafficJobParams params = {};
    TrafficJobOutput output = {};
};

// The job's state while it runs, in its scratch buffer.
struct TrafficVehicleJobContext
{
    static constexpr uint32_t kFuzzyVariables = 6;
    static constexpr uint32_t kTuning = 8;

    const TrafficJobParams* params;
    TrafficVehicle* vehicle;
    TrafficGroundProbe* groundProbe;
    const TrafficVehicleModel* model;
    TrafficDriver* driver;
    KoMathVPU::Matrix44* routeFrame;
    uint16_t index;
    KoMathVPU::Matrix44 matrix;
    ShakeRandom random;
    int32_t lightStep;
    TrafficFuzzyVariable fuzzy[kFuzzyVariables];
    KoMathVPU::Vector4 tuning[kTuning];
};

// The context lies 128 bytes into a job scratch buffer, which the game reserves at 256 KB.
constexpr uint32_t kTrafficJobContextAt = 128;
static_assert(kTrafficJobContextAt + sizeof(TrafficVehicleJobContext) <= 262144);

struct TrafficJob
{
    // Physics request modes.
    static constexpr uint8_t kRequestReacting = 4;
    static constexpr uint8_t kRequestSideStep = 5;
    static constexpr uint8_t kRequestZone = 6;
    static constexpr uint8_t kRequestOncoming = 7;
    static constexpr uint8_t kRequestStopped = 3;
    static constexpr uint8_t kChaseMode = 3;
    // A vehicle this far (squared metres) or more from the reference is far.
    static constexpr float kFarSquared = 22500.0f;

    // The entry: a0 and a3 ignored, the block and its size as the user data.
    static void Run(uintptr_t a0, uintptr_t block, uintptr_t size, uintptr_t a3);
    static void Begin(TrafficVehicleJobContext& c, const TrafficJobParams* params);
    // False at the batch's end.
    static bool NextVehicle(TrafficVehicleJobContext& c);
    static void StepVehicle(TrafficVehicleJobContext& c);
    static void StoreMatrix(TrafficVehicleJobContext& c);
    // Dropped once the batch holds 15.
    static void AppendPhysicsRequest(TrafficVehicleJobContext& c, uint16_t vehicle, uint8_t mode, uint16_t parameter);
    // The steadier swerve demand: a flip held off for a while, a reaction kept for half a second.
    static void FilterSwerveDemand(TrafficVehicleJobContext& c, float& d, bool& reacting,
                                   const KoMathVPU::Vector4& racerPosition, bool forced);
    // The point the vehicle steers at: the route frame's position shifted along its cross axis.
    static void ComputeSteerTarget(TrafficVehicleJobContext& c, float d, KoMathVPU::Vector4& target, bool reacting);
    // One frame of a vehicle the vehicle world does not simulate: its probes carried toward the
    // target, its body pose and its matrix.
    static void Drive(TrafficVehicleJobContext& c, const KoMathVPU::Vector4& target, bool far);
    // The probes back on the sections the driver passed last, newest first.
    static void TrackGroundProbes(TrafficVehicleJobContext& c);
    // The racer sensing over the frame's snapshot: the strictly nearest racer (the earlier on a
    // tie), the local player's racer, and whether the vehicle lies in the target racer's zone.
    static bool FindNearestRacer(const TrafficVehicleJobContext& c, TrafficRacerSearch& out);
    static bool FindLocalPlayerRacer(const TrafficVehicleJobContext& c, TrafficRacerSearch& out);
    static bool IsInTargetRacerZone(const TrafficVehicleJobContext& c);
    // rules[0] the oncoming activation, rules[1] the nearby one.
    static void EvaluateNearestRacerRules(const TrafficVehicleJobContext& c, float rules[2], float distance,
                                          float closingSpeed, float lateralOffset, bool behaviourBonus,
                                          bool speedSetSelect, float headingAlignment);
    static float EvaluateOncomingRacerRule(const TrafficVehicleJobContext& c, float distance, float approachSpeed,
                                           float lateralOffset);
    // -25 < distance < 110.
    static bool IsRacerInAvoidRange(const TrafficVehicleJobContext& c, float signedDistance);
    // 0 < distance < 200.
    static bool IsRacerInAlarmRange(const TrafficVehicleJobContext& c, float signedDistance);
    // The signed sideways demand away from the nearest racer; reacting and mode2 are the
    // caller's, false on entry. The racer's speed is not used.
    static float AvoidNearestRacer(TrafficVehicleJobContext& c, const KoMathVPU::Vector4& position,
                                   const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& direction,
                                   const KoMathVPU::Vector4& speed, bool& reacting, bool& mode2);
    // Whether the racer comes head-on in the vehicle's lane close enough to reach it within the
    // block's horizon. Its direction and speed are not used.
    static bool CheckOncomingRacer(TrafficVehicleJobContext& c, const KoMathVPU::Vector4& position,
                                   const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& direction,
                                   const KoMathVPU::Vector4& speed);
    // Horn, lamp request and indicators from the swerve, the speed and the route, then the lamps.
    static void UpdateSignals(TrafficVehicleJobContext& c, const TrafficDriver& driver);
    // The lateral offset of a point from the current vehicle's route, and the route centre there.
    static float RouteLateralOffset(const TrafficVehicleJobContext& c, const KoMathVPU::Vector4& point,
                                    KoMathVPU::Vector4& centre);
    static float RouteLateralOffset(const Ptr32<const TrafficZone>* zones, uint32_t zoneCount,
                                    const TrafficDriver& driver, const KoMathVPU::Matrix44& routeFrame,
                                    const KoMathVPU::Vector4& forward, const KoMathVPU::Vector4& point,
                                    KoMathVPU::Vector4& centre);
    // The signed lateral offset of a world point from the driver's route at the point's distance
    // from the route frame's position (negative behind the vehicle's forward axis), and the route
    // centre there. A point past the road's end is looked up along the planned next roads (lane
    // changes skipped, an empty entry ending the search); one behind on the current road only.
    static float RouteLateralOffset(const TrafficData& data, const TrafficDriver& driver,
                                    const KoMathVPU::Matrix44& routeFrame, const KoMathVPU::Vector4& forward,
                                    const KoMathVPU::Vector4& point, KoMathVPU::Vector4& centre);
};
