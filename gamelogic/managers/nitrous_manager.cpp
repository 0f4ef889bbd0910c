/*
 * Keeps a nitrous tank for each competitor slot: driving feats fill it and boosting drains it.
 * Load has to be polled until the four tuning resources are in; before that Update does nothing.
 * Update first works out one route-distance reference for balancing, then takes each enabled slot
 * through near-miss detection, the earning rules, and the drain and boost strength, in that order.
 * Boost input and awards change the same records between updates. Tuning is read through a
 * bounds-checked view, and facts about cars, roads, traffic and busts come through a replaceable
 * table of function links whose defaults look up the published modules at call time.
 */
#include "gamelogic/managers/nitrous_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/roads/road_manager.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/vehicle_list.h"
#include "traffic/traffic_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace
{
const GameClock* SimClock()
{
    const SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    return system != nullptr ? system->GetSimClock() : nullptr;
}

const RaceCarModule* RaceCars()
{
    return FindModule<RaceCarModule>(HandleSlot::RaceCar);
}

const VehicleWorldModule* VehicleWorld()
{
    return FindModule<VehicleWorldModule>(HandleSlot::VehicleWorld);
}

// The sign test matters because CarOf gives -1 for a competitor without a car.
const VehiclePhysicsObject* WorldVehicle(int32_t car)
{
    const VehicleWorldModule* world = VehicleWorld();
    return world != nullptr && car >= 0 ? world->GetCarVehicle(car) : nullptr;
}

// The published game-logic module, null while none is.
const GameLogicModuleData* Logic()
{
    const auto* state = static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
    return state != nullptr ? state->module : nullptr;
}

const TrafficSystem* Traffic()
{
    const TrafficModule* traffic = FindModule<TrafficModule>(HandleSlot::Traffic);
    return traffic != nullptr ? &traffic->system : nullptr;
}

// Goes through double so that a long time keeps its microseconds, and drops the fraction: a step
// of 1/60 s becomes 16666.
int64_t Microseconds(float seconds)
{
    return int64_t(double(seconds) * 1000000.0);
}

// The count may end below zero; Expired treats that like zero, so no clamp is needed.
void CountDown(MicrosecondTimer& timer, float dt)
{
    timer.count -= Microseconds(dt);
}

// A timer at zero has already run out, which is the state NitrousRecord::Reset leaves the delays
// in. Earn loads a delay in the updates where its condition does not hold.
bool Expired(const MicrosecondTimer& timer)
{
    return timer.count <= 0;
}

// Copies the bytes, so the data needs no float alignment. There is no range check here: the caller
// passes a pointer that TuningView has already checked for enough bytes.
float ReadFloat(const uint8_t* p, uint32_t byte)
{
    float v;
    std::memcpy(&v, p + byte, sizeof v);
    return v;
}

// Rule sub-record bytes.
constexpr uint32_t kRuleBytes = 56;
// Sizes handed to TuningView::Sub. They have to reach past the last byte read from the record: the
// balancing gap is a float at 52, so 56 bytes, and the ramp time is a float at 44, so 48.
constexpr uint32_t kBalancingBytes = 56;
constexpr uint32_t kRampBytes = 48;
} // namespace

namespace NitrousWorld
{
// Each link finds its module when it is called, not when the table is built, so modules may be
// published or withdrawn at any time; without one the link answers false or zero. gameDataReady is
// not assigned here, which makes Load fall back to the module's own bundle state.
Links DefaultLinks()
{
    Links l;
    l.clockRunning = [] { const GameClock* c = SimClock(); return c != nullptr && c->running != 0; };
    // The step is multiplied by the clock's scale, so earning, draining and every countdown slow
    // down together with the simulation.
    l.stepSeconds = [] { const GameClock* c = SimClock(); return c != nullptr ? c->step * c->scale : 0.0f; };
    l.isOnline = [] { return HudWorld::IsOnlineGame(); };
    l.carActive = [](int32_t car) { const RaceCarModule* m = RaceCars(); return m != nullptr && m->IsCarActive(car); };
    l.carInWorld = [](int32_t car) { return WorldVehicle(car) != nullptr; };
    l.carPosition = [](int32_t car, KoMathVPU::Vector4& out)
    {
        const RaceCarModule* m = RaceCars();
        return m != nullptr && m->GetCarPosition(out, car);
    };
    // Leaves `out` untouched on failure, so callers start from a zeroed vector.
    l.carVelocity = [](int32_t car, KoMathVPU::Vector4& out)
    {
        const RaceCarModule* m = RaceCars();
        const RaceCarRecord* record = m != nullptr ? m->GetCarRecord(car) : nullptr;
        if (record == nullptr)
            return false;
        out = record->velocity;
        return true;
    };
    l.carTopSpeed = [](int32_t car)
    {
        const RaceCarModule* m = RaceCars();
        const VehicleListEntry* e = m != nullptr ? m->GetCarVehicleListEntry(car) : nullptr;
        return e != nullptr ? e->gameTopSpeed : 0.0f;
    };
    // Earn tests bit 0 of this word before it pays for contact with another race car.
    l.carClassFlags = [](int32_t car)
    {
        const RaceCarModule* m = RaceCars();
        const VehicleListEntry* e = m != nullptr ? m->GetCarVehicleListEntry(car) : nullptr;
        return e != nullptr ? uint32_t(e->flags[0]) : 0u;
    };
    l.isDrifting = [](int32_t car)
    {
        const VehiclePhysicsObject* v = WorldVehicle(car);
        return v != nullptr && v->IsMotionOverrideActive();
    };
    l.airTime = [](int32_t car)
    {
        const VehiclePhysicsObject* v = WorldVehicle(car);
        return v != nullptr ? v->airborneTime : 0.0f;
    };
    l.contactCount = [](int32_t car)
    {
        const VehicleWorldModule* w = VehicleWorld();
        return w != nullptr ? w->contactLists.GetCarContactCount(car) : 0u;
    };
    l.inContactWithRaceCar = [](int32_t car)
    {
        const VehicleWorldModule* w = VehicleWorld();
        return w != nullptr && w->IsCarInContactWithCar(car);
    };
    l.slipstreamLevel = [](int32_t car)
    {
        const VehiclePhysicsObject* v = WorldVehicle(car);
        return v != nullptr ? v->aerodynamics.slipstream : 0.0f;
    };
    l.inContactSet = [](int32_t car)
    {
        const VehicleWorldModule* w = VehicleWorld();
        return w != nullptr && car >= 0 && w->IsVehicleInSet(car);
    };
    // A contact record of the car names a traffic vehicle's entity on either side.
    l.touchingTraffic = [](int32_t car)
    {
        const PursuitWorld::Links& p = PursuitWorld::GetLinks();
        if (p.getEntityContacts == nullptr || p.getFirstTrafficEntityId == nullptr)
            return false;
        const uint32_t first = p.getFirstTrafficEntityId();
        // The unsigned subtraction checks both ends of the id block at once. With a first id of
        // 5000, entity 4999 wraps to 4294967295 and fails, while 5000 gives 0 and passes.
        auto traffic = [first](uint32_t entity) { return entity - first < PursuitWorld::kTrafficEntityIds; };
        PursuitWorld::EntityContact contacts[16];
        // The link's count is capped to the array, so a larger answer cannot lead the loop past
        // its 16 entries.
        const uint32_t n = std::min<uint32_t>(p.getEntityContacts(car, contacts, 16), 16);
        for (uint32_t i = 0; i < n; ++i)
            if (traffic(contacts[i].entityA) || traffic(contacts[i].entityB))
                return true;
        return false;
    };
    l.trafficVehicles = [](TrafficVehicle* out, uint32_t capacity)
    {
        const TrafficSystem* traffic = Traffic();
        uint32_t n = 0;
        // A vehicle's entity id is the first id plus its record index, so record 4 with a first id
        // of 5000 is entity 5004. Row 3 of the matrix is the position and row 2 the forward axis.
        for (uint32_t i = 0; traffic != nullptr && i < TrafficLimits::kRecords && n < capacity; ++i)
            if (traffic->alive.Test(i))
                out[n++] = {traffic->firstEntityId + i, traffic->worldMatrices[i].rows[3], traffic->worldMatrices[i].rows[2]};
        return n;
    };
    // How far along the race route the competitor is: the route's length less what it still
    // has to drive, while both are known.
    l.routeDistance = [](int32_t competitor, float& out)
    {
        const GameLogicModuleData* m = Logic();
        if (m == nullptr)
            return false;
        const float length = m->raceDistances.GetRouteLength();
        const float remaining = m->raceDistances.GetRemainingDistance(competitor);
        // Written as a negated comparison so that a NaN length is refused too. A route of 1200
        // with 450 remaining gives 750.
        if (!(length > 0.0f) || remaining == RaceDistanceTracker::kUnknown)
            return false;
        out = length - remaining;
        return true;
    };
    // The road the road manager places the competitor on, its flags and id, and the lane word.
    // No road query tells the traffic direction of a lane: the place is never oncoming.
    l.roadPlace = [](int32_t competitor, RoadPlace& out)
    {
        const GameLogicModuleData* m = Logic();
        const CompetitorRoadState* state = m != nullptr ? m->roads.GetRoadState(competitor) : nullptr;
        if (state == nullptr)
            return false;
        // Clears what an earlier query left in `out`, so flags, id and the oncoming byte are
        // defaults unless set below.
        out = RoadPlace{};
        out.element = state->currentRoad;
        out.lane = state->currentSegment;
        if (const RoadRecord* road = m->roads.GetRoad(state->currentRoad))
        {
            out.flags = road->flags;
            out.elementId = road->id;
        }
        else
            out.element = -1;
        return true;
    };
    l.excluded = [](int32_t competitor)
    {
        const GameLogicModuleData* m = Logic();
        return m != nullptr && competitor >= 0 && competitor < CompetitorsManager::kCompetitors &&
               m->nitrousExcluded[competitor] != 0;
    };
    // This frame's busts, victim first.
    l.bustedPairs = [](BustPair* out, uint32_t capacity)
    {
        const GameLogicModuleData* m = Logic();
        const BustingManager* busting = m != nullptr ? m->modes.bustingManager : nullptr;
        uint32_t n = 0;
        for (uint32_t i = 0; busting != nullptr && n < capacity; ++i)
        {
            // The list is walked by index until it returns null, so its length is not needed
            // beforehand.
            const ::BustPair* bust = busting->GetFrameBust(i);
            if (bust == nullptr)
                break;
            out[n++] = {bust->victim, bust->aggressor};
        }
        return n;
    };
    return l;
}

// Gives out the live table by reference: a link replaced through it takes effect for the manager's
// next read. The table is built on first use.
Links& GetLinks()
{
    static Links links = DefaultLinks();
    return links;
}

void ResetLinks()
{
    GetLinks() = DefaultLinks();
}
} // namespace NitrousWorld

// Empties the tank and ends any boost, but leaves `infinite` and `competitorIndex` alone:
// Construct and SetInfinite set those themselves. The near-miss id arrays are not wiped either,
// since the zeroed counts already make them empty.
void NitrousRecord::Reset()
{
    for (uint8_t& f : earning)
        f = 0;
    amount = boostStrength = boostTime = overdrive = startAmount = 0.0f;
    earnScale = drainScale = 1.0f;
    boostHeld = nearMissWindowOpen = touchingTraffic = boostContact = 0;
    driftDelay.count = oncomingDelay.count = oncomingGraceLane.count = contactDelay.count = minimumBoost.count = 0;
    nearMissWindow.count = kNearMissWindowUs;
    oncomingGraceOffLane.count = kOffLaneGraceUs;
    nearMissCount = oncomingNearMissCount = 0;
}

// Keeps the amount between 0 and kFull. Points may be negative, as AwardNitrous passes on whatever
// percentage it is given.
void NitrousRecord::AddNitrous(float points)
{
    amount = std::min(amount + points, kFull);
    if (amount < 0.0f)
        amount = 0.0f;
}

// Byte in the tuning data of the word that holds the rule's address. The table follows the order
// of NitrousEarnKind, so the two must change together, and the kind must be below kKinds: nothing
// is checked here.
uint32_t NitrousManager::Tuning::RuleByte(NitrousEarnKind kind)
{
    static constexpr uint32_t kBytes[NitrousRecord::kKinds] = {52, 48, 88, 100, 84, 44, 36, 92, 96, 60, 56};
    return kBytes[uint32_t(kind)];
}

// Reads zero when there is no tuning or the four bytes would pass its end, so a caller cannot tell
// a missing value from a stored zero.
float NitrousManager::TuningView::Float(uint32_t byte) const
{
    return data != nullptr && data + byte + 4 <= end ? ReadFloat(data, byte) : 0.0f;
}

uint32_t NitrousManager::TuningView::Word(uint32_t byte) const
{
    uint32_t v = 0;
    if (data != nullptr && data + byte + 4 <= end)
        std::memcpy(&v, data + byte, sizeof v);
    return v;
}

// The word is an absolute 32-bit address, with zero for no sub-record. The result is non-null only
// if all `bytes` lie between `begin` and `end`, which is what lets callers read fields up to that
// size without further checks.
const uint8_t* NitrousManager::TuningView::Sub(uint32_t byte, uint32_t bytes) const
{
    const uint32_t address = Word(byte);
    if (address == 0)
        return nullptr;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    return p >= begin && p + bytes <= end ? p : nullptr;
}

// Earning and balancing start switched off, so tanks neither fill nor drain until `earningEnabled`
// is set. Every record gets its slot number, by which UpdateCompetitor finds its competitor.
void NitrousManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Nitrous", "Construct");
    module = owner;
    loadState = 0;
    mode = kActive;
    acquireList.Reset();
    tuningOfflineRacer = tuningOnlineRacer = tuningOfflineCop = tuningOnlineCop = DovResource::THandle();
    earningEnabled = 0;
    balancingEnabled = 0;
    balanceReference = kNoDistance;
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        records[i].competitorIndex = i;
        // Cleared by hand because Reset keeps it.
        records[i].infinite = 0;
        records[i].Reset();
    }
}

// There is nothing to wait for, so the first call already reports completion.
bool NitrousManager::Shutdown()
{
    ManagerCallLog::Record("Nitrous", "Shutdown");
    return true;
}

void NitrousManager::Release()
{
    ManagerCallLog::Record("Nitrous", "Release");
}

// A joining competitor does not change the slot's record; clearing it takes ResetRecord or
// ResetAll.
void NitrousManager::OnCompetitorAdded(int32_t competitor)
{
    ManagerCallLog::Record("Nitrous", "OnCompetitorAdded", uint64_t(int64_t(competitor)));
}

void NitrousManager::OnCompetitorRemoved(int32_t competitor)
{
    ManagerCallLog::Record("Nitrous", "OnCompetitorRemoved", uint64_t(int64_t(competitor)));
}

// One step of the load; false means call again. State 1 waits for the game data, state 2 for the
// acquire list, and once kLoaded is reached further calls return true without doing anything.
bool NitrousManager::Load()
{
    ManagerCallLog::Record("Nitrous", "Load");
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        // A readiness link, when set, decides alone. Otherwise the module must exist and its
        // gameplay bundles must be in state 2.
        if (l.gameDataReady != nullptr ? !l.gameDataReady() : module == nullptr || module->gameplayBundles.state != 2)
            return false;
        // Has to come before the adds, so that the list holds just these four requests.
        acquireList.Reset();
        acquireList.AddResourceByNumber(kOfflineRacer, kTuningType, &tuningOfflineRacer, 0, 0);
        acquireList.AddResourceByNumber(kOnlineRacer, kTuningType, &tuningOnlineRacer, 0, 0);
        acquireList.AddResourceByNumber(kOfflineCop, kTuningType, &tuningOfflineCop, 0, 0);
        acquireList.AddResourceByNumber(kOnlineCop, kTuningType, &tuningOnlineCop, 0, 0);
        acquireList.Submit();
        loadState = 2;
        [[fallthrough]];
    // Also entered straight from the submit above, so a list that is finished at once completes
    // the load in the same call.
    case 2:
        // List states 2 and 3 count as still busy. Any other state ends the load, so kLoaded alone
        // does not prove that each handle has data; TuningData checks that for itself.
        if (acquireList.state == 2 || acquireList.state == 3)
            return false;
        loadState = kLoaded;
        return true;
    default:
        return true;
    }
}

// Returns an empty view, which reads as zeros and null sub-records, when the resource has no data
// or is shorter than the tuning's fixed part.
NitrousManager::TuningView NitrousManager::TuningData(bool cop, bool online) const
{
    const DovResource::THandle& h =
        cop ? (online ? tuningOnlineCop : tuningOfflineCop) : (online ? tuningOnlineRacer : tuningOfflineRacer);
    TuningView v;
    const uint8_t* data = h.GetData();
    const uint32_t bytes = h.GetBytes();
    if (data != nullptr && bytes >= Tuning::kBytes)
    {
        // Sub-records may lie before the tuning data within the same entry, so the lower bound for
        // their addresses is the start of the entry's main block and not `data`.
        v.begin = h.entry->Main();
        v.data = data;
        v.end = data + bytes;
    }
    return v;
}

// Makes the same choice as TuningOf but hands out the handle itself. Without a module everyone
// counts as a racer, and without the online link the game counts as offline.
const DovResource::THandle* NitrousManager::GetTuning(int32_t competitor) const
{
    const bool cop = module != nullptr && module->competitors.IsCop(competitor);
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    const bool online = l.isOnline != nullptr && l.isOnline();
    return cop ? (online ? &tuningOnlineCop : &tuningOfflineCop) : (online ? &tuningOnlineRacer : &tuningOfflineRacer);
}

NitrousManager::TuningView NitrousManager::TuningOf(int32_t competitor) const
{
    const bool cop = module != nullptr && module->competitors.IsCop(competitor);
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    return TuningData(cop, l.isOnline != nullptr && l.isOnline());
}

// Accepts levels 0 to 2 and gives 0 above that. The constants count words, hence the factor of 4
// to reach a byte offset.
float NitrousManager::GetLevelBoost(bool cop, bool online, uint32_t level) const
{
    const TuningView v = TuningData(cop, online);
    return level < 3 ? v.Float((kBoostArrayWord + kFirstBoostElement + level) * 4) : 0.0f;
}

int32_t NitrousManager::CarOf(int32_t competitor) const
{
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitor) : nullptr;
    return c != nullptr ? c->car : -1;
}

// Length of the whole velocity, vertical part included, so a falling car also has speed. An
// unknown car or velocity counts as standing still.
float NitrousManager::SpeedMetres(int32_t car) const
{
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    KoMathVPU::Vector4 v{};
    if (car < 0 || l.carVelocity == nullptr || !l.carVelocity(car, v))
        return 0.0f;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float NitrousManager::SpeedMph(int32_t car) const
{
    return SpeedMetres(car) * kMetresPerSecondToMph;
}

uint32_t NitrousManager::GetFullMessage(int32_t competitor) const
{
    return TuningOf(competitor).Word(Tuning::kFullMessage);
}

// Reads the id without looking at the rule's enabled byte, so a rule that is switched off still
// returns its message. Zero stands for no rule or an unknown kind.
uint32_t NitrousManager::GetRuleMessage(int32_t competitor, NitrousEarnKind kind) const
{
    if (uint32_t(kind) >= NitrousRecord::kKinds)
        return 0;
    const uint8_t* rule = TuningOf(competitor).Sub(Tuning::RuleByte(kind), kRuleBytes);
    uint32_t id = 0;
    if (rule != nullptr)
        std::memcpy(&id, rule + 32, sizeof id);
    return id;
}

// This gate covers more than earning: Update skips a slot that fails it, so draining, boost
// strength and all the record's timers stand still as well.
bool NitrousManager::IsEnabled(int32_t competitor) const
{
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    if (l.clockRunning == nullptr || !l.clockRunning() || earningEnabled == 0)
        return false;
    const int32_t car = CarOf(competitor);
    return car != -1 && l.carActive != nullptr && l.carActive(car);
}

// Starting a boost and keeping one have different conditions. A start needs the minimum reserve
// and the minimum speed, while a running boost just needs something left. With a reserve of 20, a
// tank at 10 cannot start a boost but can go on with one.
bool NitrousManager::CanUseNitrous(int32_t competitor) const
{
    const NitrousRecord* r = GetRecord(competitor);
    if (r == nullptr)
        return false;
    if (IsEnabled(competitor) && loadState == kLoaded && !r->IsBoosting())
    {
        const TuningView t = TuningOf(competitor);
        // The tuned minimum speed is in miles per hour and is converted to match the velocity's
        // metres per second.
        return r->amount >= t.Float(Tuning::kMinimumReserve) &&
               SpeedMetres(CarOf(competitor)) >= t.Float(Tuning::kMinimumSpeed) * kMphToMetresPerSecond;
    }
    return r->IsBoosting() && r->amount > 0.0f;
}

// Input is ignored whenever CanUseNitrous says no, releases included. UpdateCompetitor clears the
// held flag itself when the tank runs empty, so it does not depend on a release getting through.
void NitrousManager::SetBoostInput(int32_t competitor, bool pressed)
{
    NitrousRecord* r = GetRecord(competitor);
    if (r == nullptr || !CanUseNitrous(competitor))
        return;
    // Runs on the press only, not while the button stays down. Otherwise each call would reload
    // the minimum boost time and move the start amount, which the full-burn check in
    // UpdateCompetitor compares with a full tank.
    if (pressed && r->boostHeld == 0)
    {
        r->minimumBoost.count = Microseconds(TuningOf(competitor).Float(Tuning::kMinimumBoost));
        r->startAmount = r->amount;
    }
    r->boostHeld = pressed ? 1 : 0;
}

float NitrousManager::GetBoostStrength(int32_t competitor) const
{
    const NitrousRecord* r = GetRecord(competitor);
    return r != nullptr ? r->boostStrength : 0.0f;
}

float NitrousManager::GetBoostValue(int32_t competitor) const
{
    const NitrousRecord* r = GetRecord(competitor);
    return r != nullptr ? r->overdrive : 0.0f;
}

// A value above zero replaces the normal boost strength during a boost and stops the drain, until
// it is set back or the record is reset.
void NitrousManager::SetBoostValue(int32_t competitor, float value)
{
    if (NitrousRecord* r = GetRecord(competitor))
        r->overdrive = value;
}

// Takes a percentage of a full tank: 25 adds a quarter of kFull. It does not ask IsEnabled, so an
// award also counts while earning is switched off.
void NitrousManager::AwardNitrous(int32_t competitor, float percent)
{
    if (NitrousRecord* r = GetRecord(competitor))
        r->AddNitrous(percent * 0.01f * NitrousRecord::kFull);
}

void NitrousManager::ResetRecord(int32_t competitor)
{
    if (NitrousRecord* r = GetRecord(competitor))
        r->Reset();
}

void NitrousManager::ResetAll()
{
    for (NitrousRecord& r : records)
        r.Reset();
}

// The tank is emptied whether the setting goes on or off. When it goes on, the next
// UpdateCompetitor for the slot fills it again.
void NitrousManager::SetInfinite(int32_t competitor, bool on)
{
    if (NitrousRecord* r = GetRecord(competitor))
    {
        r->Reset();
        r->infinite = on ? 1 : 0;
    }
}

// The balancing reference has to be complete before the first competitor is updated, because each
// of them is measured against it.
void NitrousManager::Update()
{
    ManagerCallLog::Record("Nitrous", "Update");
    if (loadState != kLoaded || module == nullptr)
        return;
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    // True only for an active competitor with a known distance. Otherwise `d` is normally left at
    // kNoDistance, which must be larger than any real distance, as the search for the lowest
    // starts from it.
    auto distanceOf = [&](int32_t competitor, float& d)
    {
        d = kNoDistance;
        return module->competitors.GetActive(competitor) != nullptr && l.routeDistance != nullptr &&
               l.routeDistance(competitor, d) && d != kNoDistance;
    };
    auto packGap = [&](int32_t competitor)
    {
        const uint8_t* b = TuningOf(competitor).Sub(Tuning::kBalancing, kBalancingBytes);
        // With a gap of 0 no competitor can be within reach of another, so the pack below is just
        // the trailing one.
        return b != nullptr ? ReadFloat(b, 52) : 0.0f;
    };

    // Set again on every update, so switching balancing off takes effect at once and no old
    // reference lingers.
    balanceReference = kNoDistance;
    if (balancingEnabled != 0)
    {
        int32_t trailing = -1;
        float lowest = kNoDistance;
        for (int32_t i = 0; i < int32_t(kSlots); ++i)
        {
            float d;
            if (distanceOf(i, d) && d < lowest)
            {
                lowest = d;
                trailing = i;
            }
        }
        if (trailing != -1)
        {
            // Walks forward from the last competitor, from one to another within the current one's
            // gap, to find the front of the trailing pack. With distances 100, 140, 170 and 400
            // and a gap of 50 it goes 100, 140, 170 and stops, as 400 is not below 220. The
            // reference becomes 170 + 50 = 220, and just the competitor at 400 is beyond it.
            int32_t current = trailing;
            float reference = lowest;
            for (;;)
            {
                const float gap = packGap(current);
                int32_t next = -1;
                float nextDistance = 0.0f;
                for (int32_t j = 0; j < int32_t(kSlots); ++j)
                {
                    float d;
                    // The strict comparison with `reference` leaves out the current competitor and
                    // ties. The reference therefore grows with each step, which is what makes the
                    // loop end.
                    if (distanceOf(j, d) && d > reference && d < reference + gap)
                    {
                        next = j;
                        nextDistance = d;
                        break;
                    }
                }
                if (next == -1)
                    break;
                current = next;
                reference = nextDistance;
            }
            // The final margin uses the trailing competitor's tuning, while each step of the walk
            // used that of the competitor it stood on; cops and racers may have different gaps.
            balanceReference = reference + packGap(trailing);
        }
    }

    for (int32_t i = 0; i < int32_t(kSlots); ++i)
    {
        if (!IsEnabled(i) || module->competitors.GetActive(i) == nullptr)
            continue;
        UpdateCompetitor(records[i], TuningOf(i));
    }
}

// Advances one slot by one step. Earning comes before draining, so what is earned in this step can
// already be burned in it. The caller has made sure that the module exists and the competitor is
// active.
void NitrousManager::UpdateCompetitor(NitrousRecord& r, const TuningView& tuning)
{
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    const int32_t competitor = int32_t(r.competitorIndex);
    const Competitor* c = module->competitors.GetActive(competitor);
    const int32_t car = c != nullptr ? c->car : -1;
    const float dt = l.stepSeconds != nullptr ? l.stepSeconds() : 0.0f;

    // Refilled before the drain, so a boost never takes more than one step's worth from an
    // infinite tank.
    if (r.infinite != 0)
        r.amount = NitrousRecord::kFull;

    // Worked out afresh each update; a competitor at or behind the reference earns and drains at
    // the plain rate.
    r.earnScale = r.drainScale = 1.0f;
    float d = kNoDistance;
    if (balanceReference != kNoDistance && l.routeDistance != nullptr && l.routeDistance(competitor, d) &&
        d != kNoDistance && d > balanceReference)
    {
        if (const uint8_t* b = tuning.Sub(Tuning::kBalancing, kBalancingBytes))
        {
            const float drainNear = ReadFloat(b, 32), earnNear = ReadFloat(b, 36);
            const float drainFar = ReadFloat(b, 40), earnFar = ReadFloat(b, 44), blend = ReadFloat(b, 48);
            // Past the reference the scales slide from the near to the far values over `blend`.
            // With a reference of 220, a blend of 100 and a distance of 270, t is 0.5, and an earn
            // scale from 1.0 to 0.5 gives 0.75. A blend of 0 goes to the other branch, so there is
            // no division by zero.
            if (d < balanceReference + blend)
            {
                const float t = (d - balanceReference) / blend;
                r.earnScale = earnNear + (earnFar - earnNear) * t;
                r.drainScale = drainNear + (drainFar - drainNear) * t;
            }
            else
            {
                r.earnScale = earnFar;
                r.drainScale = drainFar;
            }
        }
    }

    const bool remote = c != nullptr && c->type == kCompetitorRemotePlayer;
    const bool excluded = l.excluded != nullptr && l.excluded(competitor);
    const bool local = c != nullptr && c->type == kCompetitorLocalPlayer;
    const bool ai = c != nullptr && c->type == kCompetitorAI;
    // Remote players and excluded competitors do not earn here, nor does an AI with infinite
    // nitrous. A local player with infinite nitrous still goes through the rules, which keeps the
    // earning flags up to date.
    if (!remote && !excluded && (local || (ai && r.infinite == 0)))
    {
        const bool inWorld = car != -1 && l.carInWorld != nullptr && l.carInWorld(car);
        const bool nearMissEnded = inWorld && DetectNearMiss(r, car, dt);
        Earn(r, tuning, car, nearMissEnded, dt);
    }

    if (r.IsBoosting())
    {
        // Boost running on the override value costs nothing.
        if (!(r.overdrive > 0.0f))
            r.amount = std::max(0.0f, r.amount - tuning.Float(Tuning::kDrainRate) * r.drainScale * dt);
        r.boostStrength = 0.0f;
        if (r.overdrive > 0.0f)
            r.boostStrength = r.overdrive;
        else if (r.amount > 0.0f)
        {
            const uint8_t* ramp = tuning.Sub(Tuning::kRamp, kRampBytes);
            const float rampUp = ramp != nullptr ? ReadFloat(ramp, 44) : 0.0f;
            // `boostTime` is advanced at the end of this block, so the first step of a ramp has
            // strength 0; with a ramp of 0.5 s, 0.2 s of boost gives 0.4. AI drivers, and tunings
            // without a ramp, get full strength at once.
            r.boostStrength = !ai && rampUp > 0.0f ? std::clamp(r.boostTime / rampUp, 0.0f, 1.0f) : 1.0f;
        }
        if (car != -1 && l.carInWorld != nullptr && l.carInWorld(car))
        {
            // Once set, the contact mark stays for the rest of the boost and is cleared in an
            // update without boosting.
            if (l.inContactSet != nullptr && l.inContactSet(car))
                r.boostContact = 1;
            if (l.contactCount != nullptr && l.contactCount(car) > 0)
                r.boostContact = 1;
        }
        // A full burn is a boost that began with a full tank and has now emptied it; only the
        // local competitor is credited. Award 31 also requires that the car touched nothing during
        // the boost, while the scoring call does not.
        if (std::fabs(r.startAmount - NitrousRecord::kFull) < kFullBurnEpsilon &&
            std::fabs(r.amount) < kFullBurnEpsilon && competitor == module->competitors.localIndex)
        {
            if (r.boostContact == 0)
                module->awards.Record(31);
            module->scoring.AwardFirstNitrous();
        }
        r.boostTime += dt;
    }
    else
    {
        r.boostTime = r.boostStrength = 0.0f;
        r.boostContact = 0;
    }

    if (r.amount > 0.0f)
    {
        // Runs down whether or not the button is still held.
        if (r.minimumBoost.count > 0)
            CountDown(r.minimumBoost, dt);
    }
    else
    {
        // An empty tank ends the boost even inside its minimum time, and the button has to be
        // pressed again for a new one.
        r.minimumBoost.count = 0;
        r.boostHeld = 0;
    }
}

// Returns true in the single update in which a near-miss window runs out without contact. The
// first close vehicle opens the window, vehicles are collected while it is open, and touching
// traffic at any point throws it all away. Leaving the radius does not close a window.
bool NitrousManager::DetectNearMiss(NitrousRecord& r, int32_t car, float dt)
{
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    if (l.touchingTraffic != nullptr && l.touchingTraffic(car))
    {
        r.touchingTraffic = 1;
        r.nearMissWindowOpen = 0;
        r.nearMissCount = r.oncomingNearMissCount = 0;
        return false;
    }
    KoMathVPU::Vector4 position{}, velocity{};
    if (l.carVelocity != nullptr)
        l.carVelocity(car, velocity);
    if (l.carPosition != nullptr)
        l.carPosition(car, position);
    bool close = false;
    NitrousWorld::TrafficVehicle traffic[64];
    const uint32_t count = l.trafficVehicles != nullptr ? std::min<uint32_t>(l.trafficVehicles(traffic, 64), 64) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const NitrousWorld::TrafficVehicle& t = traffic[i];
        const float dx = t.position.x - position.x, dy = t.position.y - position.y, dz = t.position.z - position.z;
        // Compares squared distances, which saves a square root per vehicle.
        if (!(dx * dx + dy * dy + dz * dz < kNearMissRadiusSquared))
            continue;
        close = true;
        // A negative dot product means that the vehicle faces against the car's travel: velocity
        // (0, 0, 30) with forward (0, 0, -1) gives -30. A standing car gives 0, which counts as
        // the same direction.
        const bool oncoming = velocity.x * t.forward.x + velocity.y * t.forward.y + velocity.z * t.forward.z < 0.0f;
        uint32_t* ids = oncoming ? r.oncomingNearMissIds : r.nearMissIds;
        uint32_t& n = oncoming ? r.oncomingNearMissCount : r.nearMissCount;
        // A vehicle is entered once per list however many updates it stays close. When the list is
        // full, further ones are dropped.
        if (std::find(ids, ids + n, t.id) == ids + n && n < NitrousRecord::kMostNearMisses)
            ids[n++] = t.id;
    }
    // After a contact no window may open until an update finds no vehicle within the radius, so
    // the car that was just hit cannot count as a near miss.
    if (r.touchingTraffic != 0)
    {
        r.nearMissWindowOpen = 0;
        r.touchingTraffic = close ? 1 : 0;
        r.nearMissCount = r.oncomingNearMissCount = 0;
        return false;
    }
    if (r.nearMissWindowOpen == 0)
    {
        if (!close)
        {
            r.nearMissCount = r.oncomingNearMissCount = 0;
            return false;
        }
        r.nearMissWindow.count = NitrousRecord::kNearMissWindowUs;
        r.nearMissWindowOpen = 1;
        return false;
    }
    if (Expired(r.nearMissWindow))
    {
        r.nearMissWindowOpen = 0;
        // The counts are left in place because Earn reads them in this same update. The next
        // update without a close vehicle clears them.
        return true;
    }
    CountDown(r.nearMissWindow, dt);
    return false;
}

// Applies each rule of the tuning to one competitor. Lasting feats pay a rate times `dt`; near
// misses, car contact and busts pay a fixed sum. The order of the rules matters only where the
// tank reaches its limit.
void NitrousManager::Earn(NitrousRecord& r, const TuningView& tuning, int32_t car, bool nearMissEnded, float dt)
{
    const NitrousWorld::Links& l = NitrousWorld::GetLinks();
    const int32_t competitor = int32_t(r.competitorIndex);
    const bool inWorld = car != -1 && l.carInWorld != nullptr && l.carInWorld(car);
    const float speed = SpeedMph(car);
    // Returns null for a missing rule and for one that is switched off, and such a rule leaves its
    // earning flag unchanged. The enabled byte's position is passed in because the rules differ in
    // length.
    auto rule = [&](NitrousEarnKind kind, uint32_t enabledByte) -> const uint8_t*
    {
        const uint8_t* p = tuning.Sub(Tuning::RuleByte(kind), kRuleBytes);
        return p != nullptr && p[enabledByte] != 0 ? p : nullptr;
    };
    auto flag = [&](NitrousEarnKind kind) -> uint8_t& { return r.earning[uint32_t(kind)]; };

    if (const uint8_t* p = rule(NitrousEarnKind::Speed, 44))
    {
        const bool on = inWorld && speed > ReadFloat(p, 36);
        if (on)
            r.AddNitrous(ReadFloat(p, 40) * dt);
        flag(NitrousEarnKind::Speed) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::SpeedRatio, 44))
    {
        // Speed as a percentage of the car's top speed, both in the same unit: 150 of 200 is 75
        // and passes a threshold of 70.
        const float top = l.carTopSpeed != nullptr ? l.carTopSpeed(car) : 0.0f;
        // A car without a top speed never qualifies.
        const bool on = inWorld && top > 0.0f && speed / top * 100.0f > ReadFloat(p, 40);
        // The balancing scale enters at this rule alone; the others pay their plain tuned values.
        if (on)
            r.AddNitrous(ReadFloat(p, 36) * r.earnScale * dt);
        flag(NitrousEarnKind::SpeedRatio) = on ? 1 : 0;
    }
    // Queried once and shared by the Shortcut and Oncoming rules.
    NitrousWorld::RoadPlace place;
    const bool placed = l.roadPlace != nullptr && l.roadPlace(competitor, place);
    if (const uint8_t* p = rule(NitrousEarnKind::Shortcut, 44))
    {
        const bool on = speed > ReadFloat(p, 36) && placed && place.element != -1 && (place.flags & 2) != 0;
        if (on)
        {
            // Reported in every update spent on the shortcut, not just on entering it.
            module->scoring.ReportShortcut(int32_t(place.elementId));
            r.AddNitrous(ReadFloat(p, 40) * dt);
        }
        flag(NitrousEarnKind::Shortcut) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::Oncoming, 52))
    {
        const float delay = ReadFloat(p, 40), rate = ReadFloat(p, 44), grace = ReadFloat(p, 48);
        uint8_t& f = flag(NitrousEarnKind::Oncoming);
        // Loads the entry delay and both grace times again, so the next spell in the oncoming lane
        // has to wait out the delay from its start.
        auto reset = [&]
        {
            r.oncomingDelay.count = Microseconds(delay);
            r.oncomingGraceLane.count = Microseconds(grace);
            r.oncomingGraceOffLane.count = NitrousRecord::kOffLaneGraceUs;
            f = 0;
        };
        // Being too slow or out of the world ends the spell at once, without grace.
        if (!inWorld || speed <= ReadFloat(p, 36))
            reset();
        else if (placed && place.oncoming != 0)
        {
            // The delay is tested before it is counted down. With a delay of 1 s and steps of 0.25
            // s, four updates bring it to 0 and the fifth is the first to pay. Each paying update
            // refills both grace times.
            if (Expired(r.oncomingDelay))
            {
                r.AddNitrous(rate * dt);
                r.oncomingGraceLane.count = Microseconds(grace);
                r.oncomingGraceOffLane.count = NitrousRecord::kOffLaneGraceUs;
                f = 1;
            }
            else
            {
                CountDown(r.oncomingDelay, dt);
                f = 0;
            }
        }
        else
        {
            // Having left the oncoming side, a competitor that was already earning goes on earning
            // until a grace time runs out: one for being in another lane, one for being off the
            // lanes or not placed. The delay stays expired meanwhile, so going back in time
            // resumes without a wait.
            MicrosecondTimer& timer = !placed || place.lane == -1 ? r.oncomingGraceOffLane : r.oncomingGraceLane;
            if (f != 0 && !Expired(timer))
            {
                r.AddNitrous(rate * dt);
                CountDown(timer, dt);
            }
            else
                reset();
        }
    }
    if (const uint8_t* p = rule(NitrousEarnKind::Slipstream, 48))
    {
        const float level = l.slipstreamLevel != nullptr && car != -1 ? l.slipstreamLevel(car) : 0.0f;
        // The level is a fraction and the threshold a percentage, so 0.4 is compared as 40.
        const bool on = level * 100.0f > ReadFloat(p, 40) && speed > ReadFloat(p, 36);
        if (on)
            r.AddNitrous(ReadFloat(p, 44) * dt);
        flag(NitrousEarnKind::Slipstream) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::Drift, 44))
    {
        uint8_t& f = flag(NitrousEarnKind::Drift);
        if (inWorld && l.isDrifting != nullptr && l.isDrifting(car))
        {
            // The drift has to last for the tuned delay before it pays, and one update without
            // drifting loads the delay again.
            if (Expired(r.driftDelay))
            {
                r.AddNitrous(ReadFloat(p, 36) * dt);
                f = 1;
            }
            else
            {
                CountDown(r.driftDelay, dt);
                f = 0;
            }
        }
        else
        {
            r.driftDelay.count = Microseconds(ReadFloat(p, 40));
            f = 0;
        }
    }
    if (const uint8_t* p = rule(NitrousEarnKind::Airborne, 44))
    {
        // Compares the time already spent in the air, so short hops below the threshold earn
        // nothing.
        const bool on = inWorld && l.airTime != nullptr && l.airTime(car) > ReadFloat(p, 40);
        if (on)
            r.AddNitrous(ReadFloat(p, 36) * dt);
        flag(NitrousEarnKind::Airborne) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::NearMiss, 44))
    {
        // `nearMissEnded` holds for one update, so a window pays once, however many vehicles it
        // collected. The speed is tested when the window ends, not when the vehicle was passed.
        const bool on = speed > ReadFloat(p, 36) && nearMissEnded && r.nearMissCount > 0;
        if (on)
            r.AddNitrous(ReadFloat(p, 40));
        flag(NitrousEarnKind::NearMiss) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::OncomingNearMiss, 44))
    {
        // Independent of the rule above: a window that collected vehicles of both directions pays
        // both.
        const bool on = speed > ReadFloat(p, 36) && nearMissEnded && r.oncomingNearMissCount > 0;
        if (on)
            r.AddNitrous(ReadFloat(p, 40));
        flag(NitrousEarnKind::OncomingNearMiss) = on ? 1 : 0;
    }
    if (const uint8_t* p = rule(NitrousEarnKind::CarContact, 48))
    {
        uint8_t& f = flag(NitrousEarnKind::CarContact);
        const bool contact = inWorld && speed > ReadFloat(p, 36) && l.inContactWithRaceCar != nullptr &&
                             l.inContactWithRaceCar(car) && l.carClassFlags != nullptr &&
                             (l.carClassFlags(car) & 1) != 0;
        if (contact)
        {
            if (Expired(r.contactDelay))
            {
                // Pays once per contact. The flag stays set while the contact lasts and blocks a
                // second payment, until an update without contact clears it.
                if (f == 0)
                    r.AddNitrous(ReadFloat(p, 44));
                f = 1;
            }
            else
            {
                CountDown(r.contactDelay, dt);
                f = 0;
            }
        }
        else
        {
            r.contactDelay.count = Microseconds(ReadFloat(p, 40));
            f = 0;
        }
    }
    if (const uint8_t* p = rule(NitrousEarnKind::Bust, 40))
    {
        uint8_t& f = flag(NitrousEarnKind::Bust);
        // Cleared first, so the flag shows a bust in this update only.
        f = 0;
        NitrousWorld::BustPair pairs[8];
        const uint32_t n = l.bustedPairs != nullptr ? std::min<uint32_t>(l.bustedPairs(pairs, 8), 8) : 0;
        const bool cop = module->competitors.IsCop(competitor);
        // The competitor must be the aggressor, and the victim still active and on the other side.
        // Each matching pair pays, so two busts in one frame pay twice.
        for (uint32_t i = 0; i < n; ++i)
            if (pairs[i].second == competitor && module->competitors.GetActive(pairs[i].first) != nullptr &&
                module->competitors.IsCop(pairs[i].first) != cop)
            {
                r.AddNitrous(ReadFloat(p, 36));
                f = 1;
            }
    }
}
