/*
 * Runs the AI drivers of a race: it loads and checks the road graph, takes in posted commands,
 * photographs the race cars, then steps the controllers and the route planner. Initialise comes
 * first, then Prepare is called until it returns true, which binds the graph; after that Update
 * does the frame's work. In a running frame the order is commands, per-controller inputs,
 * snapshots, controllers, planner. Controllers, snapshots and planner records are separate arrays
 * with their own indices: snapshots go by competitor, while a controller stores its competitor and
 * record numbers. Other modules are reached through the links table, and the accessors at the end
 * let callers read the results.
 */
#include "ai/ai_module.h"

#include "ai/route_follower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "core/time/date_time.h"
#include "core/time/game_clock.h"
#include "platform/debug_output.h"
#include "player/system_module.h"
#include "resource/ai_data.h"
#include "resource/loader/contract.h"

namespace
{
// A name's position here is its behaviour type number, so "Race" is type 1. Keep the order in step
// with the behaviour type constants.
constexpr const char* kBehaviourNames[kAIBehaviourTypes] = {
    "KeepBehaviour", "Race", "RaceStart", "FreeRoam", "Escape", "GroupEscape", "TurnAround",
    "PostRace", "StartingGrid", "Idle", "Busting", "Chasing", "ChasingStandby"};

// The directory slot is untyped, so the cast relies on the AI's own handle having been put there.
ModuleHandle* PublishedHandle()
{
    return static_cast<ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle));
}

// Update treats null here as "no input published" and does nothing that frame.
AIModuleInput* PublishedInput()
{
    return static_cast<AIModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput));
}

// The unsigned comparison covers both ends: a controller number of -1 posted as a uint32_t becomes
// 4294967295 and is rejected.
bool IsControllerIndex(uint32_t index)
{
    return index < uint32_t(AIModule::kControllers);
}
} // namespace

// Matching is exact and case-sensitive. Null and unknown names both give kAIFreeRoam, so a caller
// cannot tell a misspelt name from a real request for free roam.
uint32_t FindAIBehaviourType(const char* name)
{
    if (name != nullptr)
        for (uint32_t i = 0; i < kAIBehaviourTypes; ++i)
            if (std::strcmp(name, kBehaviourNames[i]) == 0)
                return i;
    return kAIFreeRoam;
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void AIModule::Initialise()
{
    // The current time serves only as the random seed; the overload taking a file time lets a
    // caller choose the seed instead.
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    Initialise(now.GetFileTime());
}

void AIModule::Initialise(uint64_t fileTime)
{
    ModuleCallLog::Record(kName, "Initialise");
    routePlanner = &planner;
    for (int32_t i = 0; i < kControllers; ++i)
        controllers[i].Construct(uint8_t(i));
    ClearSlotPairs();
    // Later refreshes touch only slots whose competitor has a car, so the other slots keep these
    // defaults.
    for (AICarSnapshot& s : snapshots)
        s = AICarSnapshot{};
    planner.Construct();
    random.SeedFromFileTime(fileTime);
    // Back to the first loading step; together with clearing bindRefused below, this lets Prepare
    // try again from the beginning.
    state = 0;
    aiDataRef = DovResource::THandle();
    loadedRef = DovResource::THandle();
    keptRef = DovResource::THandle();
    boundData = nullptr;
    bindRefused = 0;
    request.Construct();
}

// Runs at initialisation and at both the start and the end of a challenge, so no pair carries over
// from one challenge to another.
void AIModule::ClearSlotPairs()
{
    for (SlotPair& p : slotPairs)
        p = {0.0f, 0};
}

// Meant to be polled: false means loading is not finished, or the graph was refused. Once running,
// further calls simply return true.
bool AIModule::Prepare()
{
    ModuleCallLog::Record(kName, "Prepare", state);
    // This local lives until PrepareSteps has returned, so the marks cover each of its exits.
    ModuleBusyMarks marks(PublishedHandle(), PublishedInput());
    return PrepareSteps();
}

// A resumable sequence: each case stores its own number in state before it can return, so the next
// call continues there, and a finished step falls straight through to the next within one call.
bool AIModule::PrepareSteps()
{
    switch (state)
    {
    case 0:
        // Nothing is requested until the application's flag exists and is nonzero; state stays 0,
        // so the flag is tested again on the next call.
        if (resourcesMayLoad == nullptr || *resourcesMayLoad == 0)
            return false;
        loadedRef = DovResource::THandle();
        loadStatus = 0;
        // The request writes to loadStatus and loadedRef through these pointers, so both are reset
        // first and must stay in place while it is pending.
        request.ResetAndAddByName(kBundleName, 0, kResourceName, 0, &loadStatus, &loadedRef, 0);
        request.Submit();
        [[fallthrough]];
    case 1:
        // Set before the pending test, so that a later call waits on the request already submitted
        // instead of submitting another.
        state = 1;
        if (Contract::IsPending(request.state))
            return false;
        // Reached when the request is no longer pending, whether or not it succeeded; Bind finds
        // out by looking at the data.
        keptRef = loadedRef;
        [[fallthrough]];
    case 2:
        state = 2;
        if (!Bind())
            return false;
        state = kRunning;
        return true;
    case kRunning:
        return true;
    default:
        return false;
    }
}

// Checks the loaded graph and hands the same data to the module, the planner and the world's
// controllers. Nothing is bound unless the check passes.
bool AIModule::Bind()
{
    // A refusal is remembered, so polling Prepare neither repeats the check nor prints the message
    // again until Initialise clears the mark.
    if (bindRefused != 0)
        return false;
    const auto* data = reinterpret_cast<const AIData*>(keptRef.GetData());
    // This text is reported when there is no data at all; otherwise CheckSegments is given the
    // pointer to supply its own reason.
    const char* fault = "the road graph did not load";
    if (data == nullptr || !data->CheckSegments(&fault))
    {
        // A graph the AI cannot trust is never run on; say so once.
        char line[160];
        // The output is bounded by the buffer, so an overlong reason is cut short.
        std::snprintf(line, sizeof line, "AIModule: %s is refused: %s\n", kBundleName, fault);
        platform::DebugOutput(line);
        bindRefused = 1;
        return false;
    }
    boundData = data;
    // The handle is kept beside the raw pointer, since boundData points into the resource it
    // refers to.
    aiDataRef = keptRef;
    planner.Bind(keptRef);
    if (links.worldAIData != nullptr)
        *links.worldAIData = data;
    return true;
}

// Only logs the call; the world's pointer to the graph is withdrawn in Release.
bool AIModule::Shutdown()
{
    ModuleCallLog::Record(kName, "Shutdown");
    return true;
}

void AIModule::Release()
{
    ModuleCallLog::Record(kName, "Release");
    // The world's controllers lose the road line with the data.
    if (links.worldAIData != nullptr && *links.worldAIData == boundData)
        *links.worldAIData = nullptr;
}

// ---- Update --------------------------------------------------------------------------------------

void AIModule::Update()
{
    // Gathers the published input, clock and handle, then passes them to the overload that does
    // the work. Without a System module a default clock is used.
    ModuleCallLog::Record(kName, "Update");
    AIModuleInput* input = PublishedInput();
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    if (input == nullptr)
        return;
    GameClock stopped{};
    Update(*input, system != nullptr ? *system->GetSimClock() : stopped, PublishedHandle());
}

// Steps one frame from explicit arguments. With the clock stopped, only commands and route
// planning go ahead.
void AIModule::Update(AIModuleInput& input, const GameClock& clock, ModuleHandle* handle)
{
    if (clock.running == 0)
    {
        // Commands still act and routes are still planned; the drivers wait, and what game
        // logic wrote into the arrays stays for the next running frame.
        Drain(input);
        planner.Step(*this);
        return;
    }
    ModuleBusyMarks marks(handle, &input);
    // Commands come first, so a controller assigned this frame is already active when the inputs
    // below are copied and takes its first step in the same frame.
    Drain(input);
    for (int32_t i = 0; i < kControllers; ++i)
        if (controllers[i].active != 0)
        {
            // Both input arrays are indexed by controller, not by competitor.
            controllers[i].catchUpSpeed = input.CatchUpSpeed[i];
            controllers[i].avoidTraffic = input.AvoidTraffic[i];
        }
    // The drivers run on scaled time: a step of 0.02 at scale 0.5 gives them 0.01.
    UpdateControllers(clock.step * clock.scale);
    // The drivers have already stepped, so whatever the planner changes here reaches them in the
    // next running frame.
    planner.Step(*this);
    input.Reset();
}

// Carries out the posted commands in list order, then empties the list. Order matters to posters:
// a driver record assigned before its controller can be found by AssignController, one assigned
// after it cannot.
void AIModule::Drain(AIModuleInput& input)
{
    RecordList& list = input.list;
    // Bounded by capacity as well as count, so a count beyond the capacity never leads to reading
    // past the entries.
    for (int32_t i = 0; i < list.count && i < list.capacity; ++i)
    {
        const RecordEntry& entry = list.entries[i];
        // The kind takes the first four bytes, so an entry without data or shorter than that
        // cannot be identified and is skipped.
        if (entry.data == nullptr || entry.size < sizeof(uint32_t))
            continue;
        uint32_t kind;
        // Copied out rather than read through a cast pointer, which makes no demand on the
        // alignment of the entry's data.
        std::memcpy(&kind, entry.data, sizeof kind);
        switch (kind)
        {
        case kAIChallengeStarted:
        case kAIChallengeEnded:
            ClearSlotPairs();
            break;
        case kAIAssignController:
            // The poster's status receives the controller index, or -1 when all controllers are
            // taken.
            if (const auto* c = CommandAs<AIAssignControllerCommand>(entry.data, entry.size))
                AnswerModuleRequest(c->header.status,
                                    AssignController(int32_t(c->competitor), c->behaviourType, c->request));
            break;
        case kAIReleaseController:
            if (const auto* c = CommandAs<AICompetitorCommand>(entry.data, entry.size))
                ReleaseController(int32_t(c->competitor));
            break;
        case kAIDriveRequest:
            if (const auto* c = CommandAs<AIDriveRequestCommand>(entry.data, entry.size))
                if (IsControllerIndex(c->controller))
                    controllers[c->controller].ApplyDriveRequest(*this, c->behaviourType, c->request);
            break;
        case kAISetDriveParameters:
            // Replaces the parameters alone; unlike a drive request, it does not go through
            // ApplyDriveRequest and names no behaviour.
            if (const auto* c = CommandAs<AISetDriveParametersCommand>(entry.data, entry.size))
                if (IsControllerIndex(c->controller))
                    controllers[c->controller].parameters = c->request;
            break;
        case kAIAssignDriverRecord:
            if (const auto* c = CommandAs<AICompetitorCommand>(entry.data, entry.size))
                AnswerModuleRequest(c->header.status, planner.AssignRecord(int32_t(c->competitor)));
            break;
        case kAIReleaseDriverRecord:
            if (const auto* c = CommandAs<AICompetitorCommand>(entry.data, entry.size))
                planner.ReleaseRecord(int32_t(c->competitor));
            break;
        case kAISetRouteTarget:
            if (const auto* c = CommandAs<AISetRouteTargetCommand>(entry.data, entry.size))
                if (c->record < uint32_t(RoutePlanner::kRecords))
                {
                    const float target[3] = {c->x, c->y, c->z};
                    planner.SetTarget(int32_t(c->record), target);
                }
            break;
        case kAIClearRouteTarget:
            if (const auto* c = CommandAs<AIRecordCommand>(entry.data, entry.size))
                if (c->record < uint32_t(RoutePlanner::kRecords))
                    planner.ClearTarget(int32_t(c->record));
            break;
        case kAIQueryRoute:
            // A query that is queued is left to the planner to answer; only a refused one is
            // completed here.
            if (const auto* c = CommandAs<AIQueryRouteCommand>(entry.data, entry.size))
                if (!planner.QueueQuery(*c))
                {
                    // The queue is full: rather than leave the poster waiting for ever, the query
                    // is answered at once with the empty route.
                    RoutePath empty = {};
                    empty.Clear();
                    RoutePlanner::CompleteQuery(*c, empty);
                }
            break;
        default:
            break;
        }
    }
    // Emptied even when the clock is stopped, so no command is carried out twice.
    list.count = 0;
    list.used = 0;
}

// All snapshots are refreshed before any controller steps, so every driver judges the field from
// the same moment, whatever its index.
void AIModule::UpdateControllers(float dt)
{
    AIFrameContext context;
    context.Build(*this);
    for (int32_t i = 0; i < kSlots; ++i)
    {
        // The slot number doubles as the competitor number. A slot skipped here keeps its previous
        // snapshot; it is not cleared.
        if (links.isCompetitorActive == nullptr || !links.isCompetitorActive(i) ||
            links.getCompetitorRaceCar == nullptr)
            continue;
        const int32_t car = links.getCompetitorRaceCar(i);
        if (car >= 0 && car < kSlots)
            RefreshSnapshot(i, car);
    }
    for (AIController& c : controllers)
        if (c.active != 0)
        {
            // One context serves all the controllers, so its cursor is reset to keep one driver's
            // use of it from affecting the next.
            context.ResetCursor();
            c.Step(*this, dt, context);
        }
}

// Rebuilds one competitor's snapshot. Here slot is the competitor and car the race car index;
// links about the driver take the first, links about the vehicle the second.
void AIModule::RefreshSnapshot(int32_t slot, int32_t car)
{
    AIRaceCarView view{};
    // On failure the old snapshot stays whole, since nothing has been written yet.
    if (slot < 0 || slot >= kSlots || links.getRaceCar == nullptr || !links.getRaceCar(car, view))
        return;
    AICarSnapshot& s = snapshots[slot];
    s.position = view.position;
    s.forward = view.forward;
    s.velocity = view.velocity;
    AIFlatHeading(view.forward, s.flatHeading);
    // Twice the model's size value: 2.5 gives 5.0. Without a model attached the size is 0.
    s.size = view.hasModel != 0 ? 2.0f * view.modelSize : 0.0f;
    s.threshold = 100.0f;
    s.kind = view.owner;
    // Cleared first because the loop at the end only adds bits.
    s.weaponsReady = 0;
    s.weaponsActive = 0;
    s.competitor = view.owner;

    AIVehicleView vehicle{};
    const bool hasVehicle = links.getCarVehicle != nullptr && links.getCarVehicle(car, vehicle);
    // The sign is dropped, so -12 and 12 read the same; a car without a physics vehicle gives 0.
    s.vehicleValue = hasVehicle ? std::fabs(vehicle.value) : 0.0f;
    // Percent becomes a fraction: 75 is stored as 0.75.
    s.nitrous = links.getNitrous != nullptr ? links.getNitrous(slot) * 0.01f : 0.0f;
    // The vehicle list gives 0 for an unknown top speed, so the default replaces it before the
    // conversion from mph to metres per second.
    const float topSpeedMph = view.topSpeedMph != 0.0f ? view.topSpeedMph : AICarSnapshot::kDefaultTopSpeedMph;
    s.topSpeed = topSpeedMph * kAIMetresPerSecondPerMph;
    s.raceCarValue = view.raceCarValue;
    s.raceProgress = links.getRaceProgress != nullptr ? links.getRaceProgress(slot) : 0.0f;

    // Collected from zero and stored once, so a condition that has ended loses its bit.
    uint32_t flags = 0;
    // A link that is not filled in counts as "no".
    auto ask = [slot](bool (*query)(int32_t)) { return query != nullptr && query(slot); };
    if (hasVehicle)
    {
        flags |= AICarSnapshot::kHasVehicle;
        if (vehicle.inContactSet != 0)
            flags |= AICarSnapshot::kInContact;
        if (vehicle.word != 0)
            flags |= AICarSnapshot::kVehicleWord;
        // Both parts are needed: state 4 counts only while the entry is flagged.
        if (vehicle.entryFlagged != 0 && vehicle.entryState == 4)
            flags |= AICarSnapshot::kEntryState4;
        if (vehicle.byte != 0)
            flags |= AICarSnapshot::kVehicleByte;
    }
    if (ask(links.isHitByEmp))
        flags |= AICarSnapshot::kHitByEmp;
    if (ask(links.weaponsTest))
        flags |= AICarSnapshot::kWeaponsTest;
    if (ask(links.canStartBoost))
        flags |= AICarSnapshot::kCanBoost;
    if (ask(links.isCop))
        flags |= AICarSnapshot::kCop;
    if (ask(links.isBoosting))
        flags |= AICarSnapshot::kBoosting;
    s.flags = flags;
    // Weapon type n uses bit n, so type 3 sets the value 8. Types start at 1, which leaves bit 0
    // unused.
    for (uint32_t type = 1; type <= AICarSnapshot::kWeaponTypes; ++type)
    {
        if (links.isWeaponReady != nullptr && links.isWeaponReady(slot, type))
            s.weaponsReady |= uint64_t(1) << type;
        if (links.isWeaponActive != nullptr && links.isWeaponActive(slot, type))
            s.weaponsActive |= uint64_t(1) << type;
    }
}

// ---- Controllers ---------------------------------------------------------------------------------

int32_t AIModule::AssignController(int32_t competitor, uint32_t behaviourType, const AIDriveRequest& parameters)
{
    // Takes the first free controller and returns its index, or -1 when none is free.
    for (int32_t i = 0; i < kControllers; ++i)
    {
        AIController& c = controllers[i];
        if (c.active != 0)
            continue;
        // Clears what the previous user of this controller left behind; releasing one does not do
        // so.
        c.Construct(uint8_t(i));
        c.routeRecord = -1;
        // Finds the planner record already held by this competitor. Without one routeRecord stays
        // -1.
        for (int32_t r = 0; r < RoutePlanner::kRecords; ++r)
            if (planner.records[r].competitor == competitor)
            {
                c.routeRecord = r;
                break;
            }
        // Competitor, record and active mark are all in place before the request is applied,
        // because ApplyDriveRequest works on this controller with access to the module.
        c.competitor = competitor;
        c.active = 1;
        c.ApplyDriveRequest(*this, behaviourType, parameters);
        return i;
    }
    return -1;
}

// Frees the first active controller of that competitor, and does nothing if there is none. The -1
// makes later car tests on this controller fail.
void AIModule::ReleaseController(int32_t competitor)
{
    for (AIController& c : controllers)
        if (c.active != 0 && c.competitor == competitor)
        {
            c.active = 0;
            c.competitor = -1;
            return;
        }
}

// True when an active competitor has a car index within range. Other methods call it first, which
// is why they use getCompetitorRaceCar without testing it for null again.
bool AIModule::HasCar(int32_t competitor) const
{
    if (competitor < 0 || competitor >= kSlots || links.isCompetitorActive == nullptr ||
        !links.isCompetitorActive(competitor) || links.getCompetitorRaceCar == nullptr)
        return false;
    const int32_t car = links.getCompetitorRaceCar(competitor);
    return car >= 0 && car < kSlots;
}

// Stricter than HasCar: the car must also be active and have its entity. The view is filled only
// to get that answer.
bool AIModule::HasSimulatedCar(int32_t competitor) const
{
    AIRaceCarView view{};
    return HasCar(competitor) && links.getRaceCar != nullptr &&
           links.getRaceCar(links.getCompetitorRaceCar(competitor), view);
}

// Chooses between two tests: with needsVehicle the car must have a physics vehicle this frame,
// otherwise an active race car with its entity is enough.
bool AIModule::ControllerHasSimulatedCar(int32_t controller, bool needsVehicle) const
{
    const AIController* c = GetController(controller);
    if (c == nullptr)
        return false;
    if (!needsVehicle)
        return HasSimulatedCar(c->competitor);
    AIVehicleView vehicle{};
    return HasCar(c->competitor) && links.getCarVehicle != nullptr &&
           links.getCarVehicle(links.getCompetitorRaceCar(c->competitor), vehicle);
}

int32_t AIModule::CountActiveControllers() const
{
    int32_t count = 0;
    for (const AIController& c : controllers)
        count += c.active != 0 ? 1 : 0;
    return count;
}

// Uses the record index stored in the controller when it was assigned, while GetCompetitorRecord
// asks game logic for its own index.
const AIDriverRecord* AIModule::GetControllerRecord(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr ? planner.GetRecord(c->routeRecord) : nullptr;
}

const AIDriverRecord* AIModule::GetCompetitorRecord(int32_t competitor) const
{
    if (competitor < 0 || competitor >= kSlots || links.getCompetitorRecord == nullptr)
        return nullptr;
    return planner.GetRecord(links.getCompetitorRecord(competitor));
}

// Returns a race car index, not a competitor. The answer is -1 with no contact, no car or no
// physics vehicle this frame.
int32_t AIModule::FindCarInContact(int32_t competitor) const
{
    if (!HasCar(competitor) || links.getCarVehicle == nullptr || links.findCarInContact == nullptr)
        return -1;
    const int32_t car = links.getCompetitorRaceCar(competitor);
    AIVehicleView vehicle;
    return links.getCarVehicle(car, vehicle) ? links.findCarInContact(car) : -1;
}

// False only when no graph is bound. A race without route choices still loads, with a count of 0,
// and returns true.
bool AIModule::LoadJunctionChoices(AIJunctionChoices& out) const
{
    out.count = 0;
    if (boundData == nullptr)
        return false;
    RouteTable::Choice choices[RouteTable::kCapacity];
    // The link's count is capped, so Load is never told of more choices than the array can hold.
    const uint32_t count = links.getRaceRouteChoices != nullptr
                               ? std::min(links.getRaceRouteChoices(choices, RouteTable::kCapacity), RouteTable::kCapacity)
                               : 0u;
    out.Load(*boundData, count, choices);
    return true;
}

uint32_t AIModule::GetContactPoints(int32_t competitor, KoMathVPU::Vector4* out, uint32_t capacity) const
{
    if (!HasCar(competitor) || links.getCarVehicle == nullptr || links.getCarContactPoints == nullptr)
        return 0;
    const int32_t car = links.getCompetitorRaceCar(competitor);
    AIVehicleView vehicle;
    if (!links.getCarVehicle(car, vehicle))
        return 0;
    // Capped too, so the caller can loop up to the result without passing the end of its own
    // array.
    return std::min(links.getCarContactPoints(car, out, capacity), capacity);
}

const AICarSnapshot* AIModule::GetLocalSnapshot() const
{
    // Without the link, -1 is asked for, the same as having no local player.
    return GetSnapshot(links.getLocalPlayerCompetitor != nullptr ? links.getLocalPlayerCompetitor() : -1);
}

// ---- Accessors -----------------------------------------------------------------------------------

bool AIModule::IsControllerActive(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr && c->active != 0;
}

bool AIModule::AreControlsWritten(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr && c->controlsWritten != 0;
}

// Points into the controller itself, so the contents change as it steps; copy them if they must
// outlast the frame.
const AIControls* AIModule::GetControls(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr ? &c->controls : nullptr;
}

bool AIModule::IsRepositionRequested(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr && c->repositionRequested != 0;
}

// True means only that the controller exists. Ask IsRepositionRequested first, since the position
// is copied whether or not a request stands.
bool AIModule::GetRepositionPosition(int32_t controller, KoMathVPU::Vector4& out) const
{
    const AIController* c = GetController(controller);
    if (c == nullptr)
        return false;
    out = c->repositionPosition;
    return true;
}

bool AIModule::GetRepositionDirection(int32_t controller, KoMathVPU::Vector4& out) const
{
    const AIController* c = GetController(controller);
    if (c == nullptr)
        return false;
    out = c->repositionDirection;
    return true;
}

float AIModule::GetRepositionSpeed(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr ? c->repositionSpeed : 0.0f;
}

bool AIModule::IsRecoverRequested(int32_t controller) const
{
    const AIController* c = GetController(controller);
    return c != nullptr && c->recoverRequested != 0;
}

// The "not set" marker is turned into 0, so 0 can mean no controller, an unset parameter or a real
// zero.
float AIModule::GetAwarenessParameter(int32_t controller) const
{
    const AIController* c = GetController(controller);
    if (c == nullptr)
        return 0.0f;
    const float word = c->GetParameter(AIController::kAwarenessWord);
    return word == AIController::kNone ? 0.0f : word;
}

bool AIModule::IsCompetitorTurningAround(int32_t controller) const
{
    const AIController* c = GetController(controller);
    // The behaviour objects are part of the controller, so comparing addresses tells which one is
    // current.
    return c != nullptr && c->current == &c->turnAround;
}

// Takes a planner record index, as do the accessors below, not a controller index. NaN needs its
// own test because it compares unequal to kNoDistance and would otherwise pass as a distance.
bool AIModule::HasDistanceToCheckpoint(int32_t record) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    return r != nullptr && r->distanceToTarget != AIDriverRecord::kNoDistance && !std::isnan(r->distanceToTarget);
}

float AIModule::GetDistanceToCheckpoint(int32_t record) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    // The stored value is returned as it is, so HasDistanceToCheckpoint should be asked first.
    return r != nullptr ? r->distanceToTarget : AIDriverRecord::kNoDistance;
}

bool AIModule::IsDriverOnRoute(int32_t record) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    return r != nullptr && r->IsOnRoute();
}

const RoutePath* AIModule::GetDriverRoute(int32_t record) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    return r != nullptr ? &r->route : nullptr;
}

bool AIModule::HasRouteTarget(int32_t record) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    return r != nullptr && r->hasTarget != 0;
}

// Copies the stored target even when none is set; HasRouteTarget tells whether it counts.
bool AIModule::GetRouteTarget(int32_t record, KoMathVPU::Vector4& out) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    if (r == nullptr)
        return false;
    out = {r->target[0], r->target[1], r->target[2], 0.0f};
    return true;
}

// Leaves out untouched on failure, because the direction is worked out in a local first.
bool AIModule::GetRouteDirection(int32_t record, KoMathVPU::Vector4& out) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    const AIData* data = planner.GetData();
    KoMathVPU::Vector4 direction{};
    if (r == nullptr || data == nullptr || !r->IsOnRoute() || !AIRouteFollower::RouteDirection(*data, r->route, direction))
        return false;
    // Two points on one spot give no direction (the unit vector of nothing is zero).
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        return false;
    out = {direction.x, direction.y, direction.z, 0.0f};
    return true;
}

// Writes the route's direction, not a position on it. It asks for more than GetRouteDirection: the
// record must be active and have a target, and the route must not turn back.
bool AIModule::GetDriverRoutePoint(int32_t record, KoMathVPU::Vector4& out) const
{
    const AIDriverRecord* r = planner.GetRecord(record);
    const AIData* data = planner.GetData();
    if (r == nullptr || data == nullptr || r->active == 0 || r->hasTarget == 0 || !r->IsOnRoute())
        return false;
    KoMathVPU::Vector4 direction{};
    if (!AIRouteFollower::RouteDirection(*data, r->route, direction) || AIRouteFollower::RouteTurnsBack(*data, r->route))
        return false;
    out = {direction.x, direction.y, direction.z, direction.x};
    return true;
}
