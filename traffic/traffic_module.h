#pragma once
// The traffic module: the ambient road traffic's lifecycle, its four frame steps and its render
// step around the one traffic system it holds. It is the one module the runner reaches through
// virtual operations.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "traffic/traffic_commands.h"
#include "traffic/traffic_system.h"

struct VisibleEntityList;

// What the traffic module reads of the modules above it; the application fills it in.
struct TrafficModuleLinks
{
    // The game flow's world-started byte; null: never started.
    const uint8_t* worldStarted = nullptr;
};

class TrafficModule
{
public:
    static constexpr const char* kModuleName = "Traffic";
    static constexpr uint32_t kRunningState = 6;
    static constexpr uint32_t kVoiceBank = 26;
    static constexpr uint32_t kVoiceType = 1;
    static constexpr const char* kVoiceSetName = "TrafficEntity";
    static constexpr uint32_t kEntityCount = TrafficLimits::kRecords;
    // The traffic voices nearest the listener that keep their full priority gain.
    static constexpr uint32_t kAudibleVoices = 6;
    // Traffic entity ids travel in 16 bits.
    static_assert(EntityTable::kIds - 1 + TrafficLimits::kRecords - 1 < 65536);

    TrafficModule() = default;
    TrafficModule(const TrafficModule&) = delete;
    TrafficModule& operator=(const TrafficModule&) = delete;
    virtual ~TrafficModule() = default;

    // Once, before the handle and inbox are built: the defaults, the 409 traffic entities, the
    // network side and the sounds, then a reset.
    virtual void Initialise();
    // Every frame until running: false while it waits for the network start-up or the sound bank.
    virtual bool Prepare();
    // Always done in one call; false only for an unknown shutdown state.
    virtual bool Shutdown();
    virtual void Release();

    bool IsRunning() const { return system.lifecycleState == kRunningState; }
    // The entity id of the first traffic vehicle; the others follow it.
    uint32_t GetFirstVehicleEntityId() const { return system.firstEntityId; }
    // The traffic vehicle with the entity id is in purpose set `set` (0..7), as its mark command
    // put it there: the competitor's set of the vehicles it hit. False for an id that is no
    // traffic vehicle's and for a set outside the eight.
    bool IsVehicleMarked(uint32_t set, uint32_t entityId) const
    {
        const uint32_t record = entityId - system.firstEntityId;
        return set < TrafficLimits::kPurposeSets && record < TrafficLimits::kRecords && system.purpose[set].Test(record);
    }

    // Step A, after the trigger update: the load, the spawn wait and the scene passes.
    void UpdateEarly();
    // Step B: the camera matrix.
    void UpdateCamera();
    // Step C: crash records and the vehicle-world side of traffic.
    void UpdatePhysics();
    // Step D: the commands, the phases, the local car and the sounds.
    void UpdateLate();
    // Marks the models of the visible traffic vehicles among the ids the graphics module collated.
    void MarkVisibleModels(const VisibleEntityList* list);
    // The race car whose surroundings the traffic models follow: the camera's competitor's, else
    // the local player's; -1 for none.
    int32_t WatchedRaceCar() const;
    // The graphics module's hooks of a view: which traffic vehicles it draws, and their drawing.
    uint32_t SelectEntities(const KoMathVPU::Vector4& viewPosition, const TrafficVehicleDrawRequest& templateRecord,
                            const uint32_t* ids, uint32_t count, TrafficRenderRecord* out)
    {
        return system.SelectEntities(viewPosition, templateRecord, ids, count, out);
    }
    void SubmitEntities(const TrafficRenderRecord* records, uint32_t count, const TrafficVehiclePass& pass,
                        const KoMathVPU::Vector4& keyLightColour, VisibleEntityList* drawn) const
    {
        system.SubmitEntities(records, count, pass, keyLightColour, drawn);
    }
    uint32_t SubmitModelParts(const TrafficRenderRecord* records, uint32_t count) const
    {
        return system.SubmitModelParts(records, count);
    }

    // Whether the traffic around a position is all there.
    bool IsAreaReady(const KoMathVPU::Vector4& position) const { return system.IsAreaReady(position); }

    TrafficSystem system{};
    TrafficModuleLinks links;

private:
    bool IsLoadedOrPastSpawning() const
    {
        return system.loadState == TrafficSystem::kLoaded || system.phase != TrafficSystem::kWaitingToSpawn;
    }
    void RunStopSteps();
    void ResetVoiceSlots();
    void RefreshLocalCar();
};
