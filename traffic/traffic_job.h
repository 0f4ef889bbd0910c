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

// What the job knows of the racers around the traffic. Until the racer sensing lands it holds
// none, so the searches over it find nothing.
struct TrafficRacerSnapshot
{
    uint32_t count;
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
    void Wait();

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
    // The signed lateral offset of a world point from the driver's route at the point's distance
    // from the route frame's position (negative behind the vehicle's forward axis), and the route
    // centre there. A point past the road's end is looked up along the planned next roads (lane
    // changes skipped, an empty entry ending the search); one behind on the current road only.
    static float RouteLateralOffset(const TrafficData& data, const TrafficDriver& driver,
                                    const KoMathVPU::Matrix44& routeFrame, const KoMathVPU::Vector4& forward,
                                    const KoMathVPU::Vector4& point, KoMathVPU::Vector4& centre);
};
