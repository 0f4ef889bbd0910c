#pragma once
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "ai/ai_commands.h"
#include "ai/ai_controller.h"
#include "ai/ai_frame.h"
#include "ai/ai_links.h"
#include "ai/route_planner.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "resource/loader/request_lists.h"

struct AIData;
struct GameClock;

// The AI module's inbox: 32 commands and their payload area, then the two arrays game logic
// writes straight in, one entry per controller, that live for one running frame.
struct AIModuleInput : ModuleCommandBuffer
{
    static constexpr int32_t kCommands = 32;
    // 2048 bytes on the 32-bit build, where the largest command (AssignController) takes 112;
    // our records are larger, so the area grows with them.
    static constexpr uint32_t kNominalBytes = 2048;
    static constexpr uint32_t kDataBytes =
        uint32_t(RecordSlotBytes(kNominalBytes * RecordSlotBytes(sizeof(AIAssignControllerCommand)) / 112));
    static constexpr uint32_t kControllers = 8;
    static constexpr float kNoCatchUpSpeed = FLT_MAX;

    AIModuleInput() { Construct(); }

    // Count 0, capacity 32, no payload used, every catch-up speed none, every avoid-traffic 1.
    void Reset()
    {
        list.count = 0;
        list.capacity = kCommands;
        list.used = 0;
        for (float& s : CatchUpSpeed)
            s = kNoCatchUpSpeed;
        for (uint8_t& a : AvoidTraffic)
            a = 1;
    }
    // The inbox built in place: flags 1, the tables bound, then reset.
    void Construct()
    {
        flags = kValid;
        list.Init(m_entries, nullptr, kCommands, m_data, kDataBytes);
        Reset();
    }

private:
    RecordEntry m_entries[kCommands];
    alignas(16) uint8_t m_data[kDataBytes];

public:
    float CatchUpSpeed[kControllers];
    uint8_t AvoidTraffic[kControllers];
};
// Eighteen of the largest command fit, as on the 32-bit build.
static_assert(AIModuleInput::kDataBytes >= 18 * RecordSlotBytes(sizeof(AIAssignControllerCommand)));

// The computer-controlled drivers: eight controllers, the route planner with the eight route
// records, and the AI road graph. Others reach it through its handle (the accessors below) and
// its inbox.
class AIModule
{
public:
    static constexpr int32_t kControllers = 8;
    static constexpr int32_t kSlots = 8;
    static constexpr uint32_t kRunning = 3;
    static constexpr const char* kBundleName = "AI\\AIDATA.BNDL";
    static constexpr const char* kResourceName = "AIData";
    static constexpr const char* kName = "AI";

    // One pair per competitor slot, kept by the behaviours.
    struct SlotPair
    {
        float value;
        uint32_t word;
    };

    AIModule() = default;
    AIModule(const AIModule&) = delete;
    AIModule& operator=(const AIModule&) = delete;

    // The construction: controllers with their slot indexes, cleared slot pairs, the planner with
    // its records, the random source seeded from the local file time, lifecycle 0.
    void Initialise();
    // As Initialise, with the random source's file time given (tests).
    void Initialise(uint64_t fileTime);

    // Every frame until it returns true: loads and binds the road graph. The handle and the inbox
    // in the module directory are marked busy for the whole call.
    bool Prepare();
    // The module's one update step.
    void Update();
    bool Shutdown();
    void Release();
    bool IsRunning() const { return state == kRunning; }

    // The parts of Update, with the inbox and the clock given.
    void Update(AIModuleInput& input, const GameClock& clock, ModuleHandle* handle);
    // Runs every queued command in posting order, then empties the inbox's list.
    void Drain(AIModuleInput& input);
    // The running frame of the controllers: snapshots, the candidate list and each active
    // controller's step.
    void UpdateControllers(float dt);
    void RefreshSnapshot(int32_t slot, int32_t car);

    // Controller operations of the inbox.
    int32_t AssignController(int32_t competitor, uint32_t behaviourType, const AIDriveRequest& parameters);
    void ReleaseController(int32_t competitor);

    // ---- Accessors of the handle -------------------------------------------------------------
    DovResource::THandle GetAIDataRef() const { return keptRef; }
    // The bound graph; null before the module binds it.
    const AIData* GetAIData() const { return boundData; }
    bool IsControllerActive(int32_t controller) const;
    bool AreControlsWritten(int32_t controller) const;
    const AIControls* GetControls(int32_t controller) const;
    bool IsRepositionRequested(int32_t controller) const;
    bool GetRepositionPosition(int32_t controller, KoMathVPU::Vector4& out) const;
    bool GetRepositionDirection(int32_t controller, KoMathVPU::Vector4& out) const;
    float GetRepositionSpeed(int32_t controller) const;
    bool IsRecoverRequested(int32_t controller) const;
    float GetAwarenessParameter(int32_t controller) const;
    bool IsCompetitorTurningAround(int32_t controller) const;
    bool HasDistanceToCheckpoint(int32_t record) const;
    float GetDistanceToCheckpoint(int32_t record) const;
    bool IsDriverOnRoute(int32_t record) const;
    const RoutePath* GetDriverRoute(int32_t record) const;
    bool HasRouteTarget(int32_t record) const;
    bool GetRouteTarget(int32_t record, KoMathVPU::Vector4& out) const;
    // The route's direction at its current node (x, y, z, x); false unless the record is on a
    // route with a target, and false where the route turns back on itself.
    bool GetDriverRoutePoint(int32_t record, KoMathVPU::Vector4& out) const;
    // The unit direction in which the record's route leaves its current node, whether or not the
    // route turns back; false off the route, and when the route's next point is where the car is.
    bool GetRouteDirection(int32_t record, KoMathVPU::Vector4& out) const;

    const AIController* GetController(int32_t controller) const
    {
        return controller >= 0 && controller < kControllers ? &controllers[controller] : nullptr;
    }
    AIController* GetController(int32_t controller)
    {
        return controller >= 0 && controller < kControllers ? &controllers[controller] : nullptr;
    }

    // ---- What the controllers read -----------------------------------------------------------
    // The competitor is active and has a race car.
    bool HasCar(int32_t competitor) const;
    // And the race-car module reports that car active with its entity.
    bool HasSimulatedCar(int32_t competitor) const;
    // The same for the controller's competitor; with `needsVehicle`, instead that the car has a
    // physics vehicle in the vehicle world this frame.
    bool ControllerHasSimulatedCar(int32_t controller, bool needsVehicle = false) const;
    int32_t CountActiveControllers() const;
    const SlotPair* GetSlotPair(int32_t slot) const { return slot >= 0 && slot < kSlots ? &slotPairs[slot] : nullptr; }
    // The controller's route record; null when it has none.
    const AIDriverRecord* GetControllerRecord(int32_t controller) const;
    // The route record game logic keeps for the competitor; null when it has none.
    const AIDriverRecord* GetCompetitorRecord(int32_t competitor) const;
    // The race car in contact with the competitor's car; -1 when none, or when the competitor
    // has no car or its car no physics vehicle.
    int32_t FindCarInContact(int32_t competitor) const;
    // The stored points of the contacts of the competitor's car, up to `capacity`; 0 when the
    // competitor has no car or its car no physics vehicle.
    uint32_t GetContactPoints(int32_t competitor, KoMathVPU::Vector4* out, uint32_t capacity) const;
    const AICarSnapshot* GetSnapshot(int32_t slot) const
    {
        return slot >= 0 && slot < kSlots ? &snapshots[slot] : nullptr;
    }
    // Game logic's answers, neutral without it: no race length, kind 0, progress 0, no cop.
    float GetRaceLength() const { return links.getRaceLength != nullptr ? links.getRaceLength() : 0.0f; }
    int32_t GetCompetitorKind(int32_t competitor) const
    {
        return links.getCompetitorKind != nullptr ? links.getCompetitorKind(competitor) : 0;
    }
    float GetRaceProgress(int32_t competitor) const
    {
        return links.getRaceProgress != nullptr ? links.getRaceProgress(competitor) : 0.0f;
    }
    bool IsCop(int32_t competitor) const { return links.isCop != nullptr && links.isCop(competitor); }
    int32_t GetStatusCount() const { return links.getStatusCount != nullptr ? links.getStatusCount() : 0; }
    uint32_t CountLiveWeapons(uint32_t type) const
    {
        return links.countLiveWeapons != nullptr ? links.countLiveWeapons(type) : 0;
    }
    // A fresh list of the race route's junction choices (empty without a race route); false
    // while the module has no road graph.
    bool LoadJunctionChoices(AIJunctionChoices& out) const;
    // The local player's competitor's snapshot.
    const AICarSnapshot* GetLocalSnapshot() const;

    RoutePlanner* routePlanner = &planner;
    DovResource::THandle aiDataRef;
    AIController controllers[kControllers];
    SlotPair slotPairs[kSlots] = {};
    AICarSnapshot snapshots[kSlots] = {};
    RoutePlanner planner;
    uint32_t state = 0;
    BundleResourceRequest request;
    DovResource::THandle loadedRef;
    DovResource::THandle keptRef;
    uint32_t loadStatus = 0;

    AIRandom random;
    AIModuleLinks links;
    // The flag the game flow raises once game resources may load; null waits for ever.
    const uint8_t* resourcesMayLoad = nullptr;
    // The graph as bound in state 2; stays null when the checks refuse it.
    const AIData* boundData = nullptr;
    uint8_t bindRefused = 0;

private:
    bool PrepareSteps();
    bool Bind();
    void ClearSlotPairs();
};
