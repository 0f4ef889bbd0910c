/*
 * Steers AI racers towards a timed speed profile and fills their drive settings from per-rank
 * tuning lists. Setup stores the resource numbers and starts the bundle load, Update then steps
 * through loading, acquiring and running, and Release clears the handles and goes back to idle,
 * through an unload if a bundle was needed. While running, Update passes the speed from Balance to
 * the AI module's input for each balanced competitor, then counts the player's incidents, which
 * change the schedule Balance works with. FillDriveRequest reads the same handles on request and
 * keeps the defaults where a list has no entry.
 */
#include "gamelogic/managers/race_balancing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_module.h"
#include "player/system_module.h"
#include "resource/vastrel_definition.h"

namespace
{
// Null when the handle has no data or fewer bytes than the struct, so callers treat absent tuning
// as not set.
const VastrelInstance* Instance(const DovResource::THandle& handle)
{
    return handle.GetData() != nullptr && handle.GetBytes() >= sizeof(VastrelInstance)
               ? reinterpret_cast<const VastrelInstance*>(handle.GetData())
               : nullptr;
}

// Element `rank` of a per-rank list; false when the list has no such entry.
bool RankValue(const VastrelInstance& record, const char* name, int32_t rank, float& out)
{
    const uint32_t hash = StringCrc32(name);
    // Zeroed before the range test: a caller that ignores the result reads 0, and one with another
    // default has to put it back after a failure.
    out = 0.0f;
    if (rank < 0 || uint32_t(rank) >= VastrelFieldAccessor::ReadArrayCount(record, hash))
        return false;
    out = VastrelFieldAccessor::ReadFloatAt(record, hash, uint32_t(rank));
    return true;
}

// Microseconds since the competitor's own start time, or 0 when the system module or the
// competitor can't be found.
int64_t SimulationTimeSinceStart(const GameLogicModuleData& module, int32_t competitor)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    const SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    const Competitor* c = module.competitors.Get(competitor);
    if (system == nullptr || c == nullptr)
        return 0;
    return int64_t(system->GetSimClock()->timeUs) - c->participant.startTime;
}

// Element `rank` of a per-rank list of words (integers and flags).
bool RankWord(const VastrelInstance& record, const char* name, int32_t rank, uint32_t& out)
{
    out = 0;
    return rank >= 0 && VastrelFieldAccessor::ReadArrayElement(record, StringCrc32(name), uint32_t(rank), out);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// 0 at `lower`, 1 at `upper`, clamped; 0 for an empty range.
float InverseLerpClamped(float value, float lower, float upper)
{
    // An empty or reversed range becomes a step: 0 below upper and 1 from upper on, which also
    // keeps the division below from a zero divisor.
    if (!(upper > lower))
        return value >= upper ? 1.0f : 0.0f;
    return std::clamp((value - lower) / (upper - lower), 0.0f, 1.0f);
}
} // namespace

void RaceBalancingManager::Initialise(GameLogicModuleData* module)
{
    m_module = module;
    m_state = kIdle;
    for (uint32_t& n : numbers)
        n = 0;
    for (DovResource::THandle& h : data)
        h = {};
    m_incidentActive = 0;
    m_incidentCount = 0;
    // The default clock; Balance calls it through this pointer and takes 0 when the pointer is
    // null.
    raceClock = SimulationTimeSinceStart;
}

// Slots 0 and 1 count only as a pair, because Balance needs both tables. A number in slot 2 alone
// does not request the bundle.
bool RaceBalancingManager::NeedsBundle() const
{
    return (numbers[0] != 0 && numbers[1] != 0) || numbers[3] != 0 || numbers[4] != 0;
}

// Drops the requests and handles of the previous setup before storing the new numbers. With
// nothing to load the manager runs at once, so incidents are counted even without tuning data.
void RaceBalancingManager::Setup(const uint32_t (&setup)[kDataSets])
{
    bundleList.Reset();
    acquireList.Reset();
    unloadList.Reset();
    for (uint32_t i = 0; i < kDataSets; ++i)
    {
        numbers[i] = setup[i];
        data[i] = {};
    }
    m_incidentCount = 0;
    m_incidentActive = 0;
    if (NeedsBundle())
    {
        m_state = kLoading;
        bundleList.AddBundle(kBundle, kBundleTable, &m_bundleCompletion, kBundleFlags);
        bundleList.Submit();
    }
    else
        m_state = kRunning;
}

void RaceBalancingManager::Release()
{
    bundleList.Reset();
    acquireList.Reset();
    unloadList.Reset();
    // Asked before the loop below clears the numbers, because the answer is worked out from them;
    // the other way round the bundle would never be unloaded.
    if (NeedsBundle())
    {
        m_state = kUnloading;
        unloadList.AddBundle(kBundle, kBundleTable, &m_unloadCompletion);
        unloadList.Submit();
    }
    else
        m_state = kIdle;
    for (uint32_t i = 0; i < kDataSets; ++i)
    {
        numbers[i] = 0;
        data[i] = {};
    }
}

// Takes at most one state step per call, so a load that has finished still needs one call to
// request the resources and a later one to start running.
void RaceBalancingManager::Update()
{
    switch (m_state)
    {
    case kLoading:
        if (Contract::IsPending(bundleList.state))
            return;
        acquireList.Reset();
        if (numbers[0] != 0 && numbers[1] != 0)
        {
            acquireList.AddResourceByNumber(numbers[0], kDataType, &data[0], 0, 0);
            acquireList.AddResourceByNumber(numbers[1], kDataType, &data[1], 0, 0);
        }
        // These slots are independent of each other, and a number of 0 means that the slot is
        // unused.
        for (uint32_t i = 2; i < kDataSets; ++i)
            if (numbers[i] != 0)
                acquireList.AddResourceByNumber(numbers[i], kDataType, &data[i], 0, 0);
        acquireList.Submit();
        m_state = kAcquiring;
        return;
    case kAcquiring:
        if (Contract::IsPending(acquireList.state))
            return;
        m_state = kRunning;
        return;
    case kRunning:
    {
        auto* input = static_cast<AIModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput));
        for (int32_t i = 0; m_module != nullptr && i < CompetitorsManager::kCompetitors; ++i)
        {
            Result r;
            if (!Balance(i, r))
                continue;
            const int32_t driver = m_module->competitors.records[i].aiDriver;
            // The driver number indexes the input arrays, so it is checked against both ends;
            // without an input the result is dropped.
            if (input != nullptr && driver >= 0 && driver < int32_t(AIModuleInput::kControllers))
            {
                input->CatchUpSpeed[driver] = r.targetSpeed;
                input->AvoidTraffic[driver] = r.allowed;
            }
        }
        // Runs after the balancing loop, so a new incident reaches the schedule on the next
        // update.
        CountIncidents();
        return;
    }
    case kUnloading:
        if (Contract::IsPending(unloadList.state))
            return;
        m_state = kIdle;
        return;
    default:
        return;
    }
}

// Counts the active AI competitors in lower slots. With a human in slot 0 and AIs in slots 1 and
// 2, slot 2 gets rank 1. AI cops take up a rank too, since isCop is not looked at.
int32_t RaceBalancingManager::GetAIRank(int32_t competitor) const
{
    int32_t rank = 0;
    for (int32_t i = 0; m_module != nullptr && i < competitor && i < CompetitorsManager::kCompetitors; ++i)
        if (m_module->competitors.records[i].active != 0 && m_module->competitors.records[i].type == kCompetitorAI)
            ++rank;
    return rank;
}

// Counts active cops of any type in lower slots, so a human cop also moves the ranks after it.
int32_t RaceBalancingManager::GetCopRank(int32_t competitor) const
{
    int32_t rank = 0;
    for (int32_t i = 0; m_module != nullptr && i < competitor && i < CompetitorsManager::kCompetitors; ++i)
        if (m_module->competitors.records[i].active != 0 && m_module->competitors.records[i].isCop != 0)
            ++rank;
    return rank;
}

// Layers the settings: defaults first, then the lists in slots 2 and 4 by AI rank, and for a cop
// the lists in slot 3, which win because they are read last. A list too short for the rank leaves
// the earlier value alone.
void RaceBalancingManager::FillDriveRequest(int32_t competitor, AIDriveRequest& request) const
{
    request.SetDefaults();
    // Cleared after the defaults, so it stays 0 unless one of the lists below sets it.
    request.limits[kRamChanceLimit] = 0.0f;
    const int32_t rank = GetAIRank(competitor);
    float value = 0.0f;
    uint32_t word = 0;
    if (const VastrelInstance* racer = Instance(data[2]))
    {
        if (RankValue(*racer, DriveFields::kRamChance, rank, value))
            request.limits[kRamChanceLimit] = value;
        if (RankValue(*racer, DriveFields::kRamChanceAfter, rank, value))
            request.limits[kRamChanceAfterLimit] = value;
    }
    if (const VastrelInstance* ai = Instance(data[4]))
    {
        if (RankWord(*ai, DriveFields::kNitrousMode, rank, word))
            request.words[2] = word;
        if (RankValue(*ai, DriveFields::kSpeed, rank, value))
            request.first = value * kMphToMetresPerSecond;
        if (RankValue(*ai, DriveFields::kTopSpeed, rank, value))
            request.limits[kTopSpeedLimit] = value * kMphToMetresPerSecond;
        if (RankWord(*ai, DriveFields::kPullsAway, rank, word))
            request.words[1] = word != 0 ? kPullAwayDriveMode : kPlainDriveMode;
        if (RankValue(*ai, DriveFields::kAwareness, rank, value))
            request.limits[kAwarenessLimit] = value;
        if (RankValue(*ai, DriveFields::kSwerveInterval, rank, value))
            request.limits[kSwerveIntervalLimit] = value;
        if (RankValue(*ai, DriveFields::kSwerveTime, rank, value))
            request.limits[kSwerveTimeLimit] = value;
    }
    const Competitor* c = m_module != nullptr ? m_module->competitors.Get(competitor) : nullptr;
    const VastrelInstance* cop = Instance(data[3]);
    if (c == nullptr || c->isCop == 0 || cop == nullptr)
        return;
    // The cop lists are indexed by the position among cops, not by the AI rank used above.
    const int32_t copRank = GetCopRank(competitor);
    // A flag of 0 also takes back a chance set from the racer list.
    if (RankWord(*cop, DriveFields::kCopRams, copRank, word))
        request.limits[kRamChanceLimit] = word != 0 ? kCopRamChance : 0.0f;
    if (RankValue(*cop, DriveFields::kCopSpeed, copRank, value))
        request.first = value * kMphToMetresPerSecond;
    if (RankValue(*cop, DriveFields::kCopTopSpeed, copRank, value))
        request.limits[kTopSpeedLimit] = value * kMphToMetresPerSecond;
    if (RankValue(*cop, DriveFields::kCopAwareness, copRank, value))
        request.limits[kAwarenessLimit] = value;
    if (RankValue(*cop, DriveFields::kCopCatchUpGain, copRank, value))
        request.limits[kCatchUpGainLimit] = value;
}

// Works out one AI racer's target speed. Returns false, with out reset, for cops, non-AI
// competitors, those without a car or driver, or when either table is absent.
bool RaceBalancingManager::Balance(int32_t competitor, Result& out) const
{
    out = {};
    if (m_module == nullptr)
        return false;
    const Competitor* ai = m_module->competitors.GetActive(competitor);
    if (ai == nullptr || ai->type != kCompetitorAI || ai->isCop != 0 || ai->car == -1 || ai->aiDriver < 0)
        return false;
    const VastrelInstance* table = Instance(data[0]);
    const VastrelInstance* range = Instance(data[1]);
    if (table == nullptr || range == nullptr)
        return false;
    const int32_t rank = GetAIRank(competitor);
    const GameMode& mode = m_module->raceTracker;
    const CompetitorServices::CarState aiCar = CompetitorServices::ReadCar(ai->car);

    // 1. How far ahead of the player the AI is, as a factor between the rank's two gaps.
    float lower = kDefaultGap;
    float upper = kDefaultGap;
    // RankValue has set lower to 0 on failure, so the default must be restored; the same goes for
    // upper.
    if (!RankValue(*table, Fields::kLowerGap, rank, lower))
        lower = kDefaultGap;
    if (!RankValue(*table, Fields::kUpperGap, rank, upper))
        upper = kDefaultGap;
    const int32_t local = m_module->competitors.localIndex;
    const Competitor* player = m_module->competitors.GetActive(local);
    const float aiLeft = mode.GetDistanceToTarget(competitor);
    float g = 0.0f;
    if (player != nullptr && player->car != -1)
    {
        const float playerLeft = mode.GetDistanceToTarget(local);
        if (playerLeft != GameMode::kNoDistance && aiLeft != GameMode::kNoDistance)
        {
            // Positive when the AI is ahead: with 500 left for the player and 420 for the AI, the
            // lead is 80.
            const float lead = playerLeft - aiLeft;
            const CompetitorServices::CarState playerCar = CompetitorServices::ReadCar(player->car);
            const float dx = aiCar.position.x - playerCar.position.x;
            const float dy = aiCar.position.y - playerCar.position.y;
            const float dz = aiCar.position.z - playerCar.position.z;
            float straight = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (lead < 0.0f)
                straight = -straight;
            // The lead along the route picks the case, but between the gaps the factor comes from
            // the signed straight-line distance. With gaps 50 and 150, a lead of 100 and a
            // straight distance of 80 give (80 - 50) / 100 = 0.3.
            if (lead < lower)
                g = 0.0f;
            else if (lead >= upper)
                g = 1.0f;
            else
                g = InverseLerpClamped(straight, lower, upper);
        }
    }
    out.gap = g;

    // 2, 3. The profile's two speeds for that factor.
    const float v0 = VastrelFieldAccessor::ReadFloat(*range, StringCrc32(Fields::kSpeedAtZero));
    const float v1 = VastrelFieldAccessor::ReadFloat(*range, StringCrc32(Fields::kSpeedAtOne));
    // The table's values are fractions between the two profile speeds: with 100 and 200 mph, 0.5
    // gives 150 mph, converted to metres per second. Fractions outside 0 to 1 extrapolate.
    const auto speedOf = [&](float x) { return (v0 + (v1 - v0) * x) * kMphToMetresPerSecond; };
    float a0 = 0, a1 = 0, b0 = 0, b1 = 0, t0 = 0, t1 = 0;
    RankValue(*table, Fields::kSpeedA0, rank, a0);
    RankValue(*table, Fields::kSpeedA1, rank, a1);
    RankValue(*table, Fields::kSpeedB0, rank, b0);
    RankValue(*table, Fields::kSpeedB1, rank, b1);
    RankValue(*table, Fields::kProfileT0, rank, t0);
    RankValue(*table, Fields::kProfileT1, rank, t1);
    const float sa = speedOf(Lerp(a0, a1, g));
    const float sb = speedOf(Lerp(b0, b1, g));

    // 4, 5. Where the AI is on its route and the speed the profile gives there.
    const float p = mode.GetTargetProximity(competitor);
    const float length = mode.currentTarget != nullptr ? mode.currentTarget->range : 0.0f;
    float scheduled = sa;
    // Speed is sa up to t0, sb from t1 and a straight blend between. Testing t1 first means the
    // division is reached only with t0 <= p < t1, so its divisor is positive.
    if (p >= t1)
        scheduled = sb;
    else if (p >= t0)
        scheduled = sa + (sb - sa) * (p - t0) / (t1 - t0);
    out.scheduledSpeed = scheduled;

    // 6. The time the profile needs to come this far.
    const float base = VastrelFieldAccessor::ReadFloat(*table, StringCrc32(Fields::kBaseTime)) +
                       float(m_incidentCount) * VastrelFieldAccessor::ReadFloat(*table, StringCrc32(Fields::kIncidentTime));
    // Sums the time of each stretch, taking the mean of the end speeds on the blend. With length
    // 1000, speeds 40 and 60, t0 0.2, t1 0.8 and p 0.5, the scheduled speed is 50 and the time is
    // base + 200 / 40 + 300 / 45, about base + 11.7 seconds.
    float time = base;
    if (p < t0)
        time = base + p * length / sa;
    else if (p < t1)
        time = base + t0 * length / sa + length * (p - t0) / ((sa + scheduled) / 2.0f);
    else
        time = base + t0 * length / sa + length * (t1 - t0) / ((sa + sb) / 2.0f) + length * (p - t1) / sb;
    out.scheduledTime = time;

    // 7, 8. Behind schedule pushes on, ahead holds back, by up to the strength.
    const int64_t clock = raceClock != nullptr ? raceClock(*m_module, competitor) : 0;
    // Positive when the AI is late. The microseconds are divided as a double, so precision is lost
    // only in the final seconds value.
    out.lag = float(double(clock) / 1000000.0) - time;
    out.allowed = out.lag < kAheadLimit ? 0 : 1;
    const float s = aiCar.physical != 0 ? kSimulatedStrength : kOtherStrength;
    const float limit = s * scheduled;
    // The correction grows in proportion to the lag and is capped at the strength's share of the
    // scheduled speed: strength 0.2 at speed 50 changes it by at most 10 either way. The absolute
    // values keep the lower bound of the clamp from exceeding the upper one.
    out.targetSpeed = scheduled + std::clamp(out.lag * s * scheduled / kLagForFullStrength, -std::fabs(limit),
                                             std::fabs(limit));
    // 9. No limit for an AI without a target.
    if (aiLeft == GameMode::kNoDistance)
        out.targetSpeed = FLT_MAX;
    return true;
}

// Counts the starts of player incidents, not their duration: a wreck lasting many updates adds
// one, and the next counts only after an update without any incident.
void RaceBalancingManager::CountIncidents()
{
    const int32_t local = m_module->competitors.localIndex;
    const Competitor* player = m_module->competitors.GetActive(local);
    if (player == nullptr || player->car == -1)
        return;
    const CompetitorServices::CarState car = CompetitorServices::ReadCar(player->car);
    // Returns before touching the active flag, so an incident that spans such updates is not
    // counted twice.
    if (car.physical == 0)
        return;
    // Overlapping causes merge into one incident, for example a spin that turns into a roll. The
    // pursuit hook is optional and counts while its value is above 0.
    const bool incident = car.wrecked != 0 || car.spun != 0 || car.rolled != 0 ||
                          (pursuitValue != nullptr && pursuitValue(*m_module, local) > 0);
    if (incident && m_incidentActive == 0)
        ++m_incidentCount;
    m_incidentActive = incident ? 1 : 0;
}
