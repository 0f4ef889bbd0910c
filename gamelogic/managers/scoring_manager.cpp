/*
 * Awards bounty to the local competitor for events of a race or pursuit and keeps the totals per
 * score category. Every award ends in RegisterBountyScore, which finds the score type, matches its
 * category to the ones built from the current mode's definition, and passes the scaled amount to
 * the totals, the view model, the statistics and a pursuit's bounty. Update builds those
 * categories when there are none, then tests for the completed route and for close passes. The
 * rest of the game is reached through the table of links that Construct fills. Construct comes
 * first, then IsReady is polled until the tables are in; awards made before the categories exist
 * are dropped.
 */
#include "gamelogic/managers/scoring_manager.h"

#include <iterator>

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/field_readers.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/data_table.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "flow/script/script_host.h"
#include "network/telemetry_event.h"
#include "player/system_module.h"
#include "ui/viewmodels/scoring_view_model.h"

namespace
{
SystemModule* FindSystem()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

bool ReadRaceCar(const GameLogicModuleData&, int32_t car, ScoringManager::Links::Car& out)
{
    const CompetitorServices::CarState state = CompetitorServices::ReadCar(car);
    // Cleared before the loaded test, so a failed read leaves no values of an earlier car behind.
    out = {};
    if (state.loaded == 0)
        return false;
    out.present = 1;
    out.wrecked = state.wrecked;
    // A car that is no longer active in the world cannot drive on.
    out.disabled = state.active == 0 ? 1 : 0;
    out.speed = state.speed;
    out.position = state.position;
    // Moving: faster than walking pace while the car drives under its own power, on the ground
    // or in the vehicle world, or knocked round by an impact.
    out.moving = (state.speed > ScoringManager::kMovingSpeed && (state.active != 0 || state.physical != 0)) ||
                         state.spun != 0
                     ? 1
                     : 0;
    return true;
}

bool IsHardStop(const GameLogicModuleData& module, int32_t competitor)
{
    const BustingManager* busting = module.modes.bustingManager;
    return busting != nullptr && busting->IsHardStopInProgress(competitor);
}

// The busts the busting manager saw this frame, each as {victim, aggressor}.
uint32_t EngagementPairs(const GameLogicModuleData& module, int32_t (*pairs)[2], uint32_t capacity)
{
    const BustingManager* busting = module.modes.bustingManager;
    uint32_t n = 0;
    // The body has already raised n when the next bust is fetched, so the index runs 0, 1, 2 and
    // so on until the manager has no more or the caller's array is full.
    for (const BustPair* p = busting != nullptr ? busting->GetFrameBust(0) : nullptr; p != nullptr && n < capacity;
         p = busting->GetFrameBust(n))
    {
        // Victim first, aggressor second: UpdateClosePasses relies on this order.
        pairs[n][0] = p->victim;
        pairs[n][1] = p->aggressor;
        ++n;
    }
    return n;
}

// The pair of the bust sequence that runs; -1 and -1 without one.
void CurrentPair(const GameLogicModuleData& module, int32_t& first, int32_t& second)
{
    const BustingManager* busting = module.modes.bustingManager;
    const bool running = busting != nullptr && busting->sequencePair.count != 0;
    first = running ? busting->sequencePair.pairs[0].victim : -1;
    second = running ? busting->sequencePair.pairs[0].aggressor : -1;
}

// Reports one car at most, whatever the capacity, because the service answers with a single car; a
// negative answer means no contact.
uint32_t CarsInContact(const GameLogicModuleData&, int32_t car, int32_t* others, uint32_t capacity)
{
    const int32_t other = CompetitorServices::FindCarInContact(car);
    if (other < 0 || capacity == 0)
        return 0;
    others[0] = other;
    return 1;
}

void SendTelemetry(uint32_t kind, const char* tag, int32_t value)
{
    ModuleDirectory& d = GetModuleDirectory();
    const auto* state = static_cast<const NetworkModuleState*>(d.GetInboxSlot(InboxSlot::NetworkHandle));
    auto* input = static_cast<NetworkModuleInput*>(d.GetInboxSlot(InboxSlot::NetworkInput));
    TelemetryEvent event = TelemetryEvent::Create(kind, state);
    event.AddIntParameter(tag, value);
    event.Send(state, input);
}

// Scaled seconds of this frame: a step of 0.02 at scale 0.5 gives 0.01. Without a clock, or while
// it is stopped, the result is 0, which makes the close-pass timers stand still.
float SimulationStep()
{
    const SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    return clock != nullptr && clock->running != 0 ? clock->step * clock->scale : 0.0f;
}

float Distance(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

namespace
{
// A number argument truncated to an integer; `fallback` when it is not a number. A value out of
// the integers' range counts as the fallback.
int32_t IntegerArgument(lua_State* state, int index, int32_t fallback)
{
    // The type is tested directly because lua_tonumber would also convert a string such as "5";
    // here a string gives the fallback.
    if (lua_type(state, index) != LUA_TNUMBER)
        return fallback;
    const double value = lua_tonumber(state, index);
    // The bounds lie just outside the integers because the cast drops the fraction: 2147483647.5
    // still fits as 2147483647, while 2147483648.0 does not. NaN fails both comparisons and gives
    // the fallback.
    return value > -2147483649.0 && value < 2147483648.0 ? int32_t(value) : fallback;
}

ScoringManager* ModuleScoring()
{
    GameLogicModule* module = GameLogicModule::GetInstance();
    return module != nullptr ? &module->scoring : nullptr;
}

// Script arguments are competitor, score type and amount. A missing amount becomes -1, which
// stands for the type's own value; a missing competitor becomes -1 and is refused.
int RegisterBountyScoreFunction(lua_State* state)
{
    if (ScoringManager* scoring = ModuleScoring())
        scoring->RegisterBountyScore(IntegerArgument(state, 1, -1), uint32_t(IntegerArgument(state, 2, 0)),
                                     IntegerArgument(state, 3, -1));
    return 0;
}

// Hands back the type's own value, before any category multiplier. An unknown type or an absent
// module gives 0, so the script gets one number in every case.
int GetScoreValueFunction(lua_State* state)
{
    int32_t value = 0;
    if (const ScoringManager* scoring = ModuleScoring())
    {
        const DovResource::THandle type = scoring->FindScoreType(uint32_t(IntegerArgument(state, 1, 0)));
        if (!type.IsNull())
            ScoreTypeRecord::GetValue(type, value);
    }
    lua_pushnumber(state, value);
    return 1;
}

// A number is on when it is not 0, anything else by the language's truth.
int EnableBountyEarningFunction(lua_State* state)
{
    // Lua counts the number 0 as true, so numbers need their own test. A missing argument or nil
    // turns earning off.
    const bool on = lua_type(state, 1) == LUA_TNUMBER ? lua_tonumber(state, 1) != 0.0 : lua_toboolean(state, 1) != 0;
    if (ScoringManager* scoring = ModuleScoring())
        scoring->EnableBountyEarning(on);
    return 0;
}
} // namespace

namespace
{
constexpr ScriptHost::FunctionEntry kScoringFunctions[] = {
    {"RegisterBountyScore", RegisterBountyScoreFunction},
    {"GetScoreValue", GetScoreValueFunction},
    {"EnableBountyEarning", EnableBountyEarningFunction},
};
} // namespace

void ScoringManager::RegisterScriptFunctions(ScriptHost& host)
{
    host.RegisterFunctions(kScoringFunctions, uint32_t(std::size(kScoringFunctions)));
}

ScriptHost::Function ScoringManager::FindScriptFunction(const char* name)
{
    return ScriptHost::FindFunction(kScoringFunctions, uint32_t(std::size(kScoringFunctions)), name);
}

// The pursuits' bounties and the local player's status record (named apart: the unity batches
// share anonymous namespaces).
namespace scoring_links
{
// Returns a pointer into the pursuit's record, so the caller adds to the bounty in place. The
// state is asked for first, and a competitor without one gives null instead of a record.
int32_t* PursuitBounty(GameLogicModuleData& module, int32_t competitor)
{
    PursuitManager* pursuits = module.modes.pursuitManager;
    if (pursuits == nullptr || pursuits->GetPursuitState(competitor) == nullptr)
        return nullptr;
    return &pursuits->records[competitor].bounty;
}

int32_t CurrentPursuitBounty(const GameLogicModuleData& module)
{
    const PursuitManager* pursuits = module.modes.pursuitManager;
    return pursuits != nullptr ? pursuits->currentBounty : 0;
}

uint16_t ReadStatusScore(const GameLogicModuleData& module)
{
    const PlayerStatusManager* status = module.modes.playerStatusManager;
    const CompetitorStatus* local = status != nullptr ? status->GetLocalStatus() : nullptr;
    return local != nullptr ? uint16_t(local->score) : 0;
}

// The score crosses as a signed 16-bit value, and the cast in ReadStatusScore undoes this: 40000
// goes in as -25536, and -25536 cast back is 40000.
void WriteStatusScore(GameLogicModuleData& module, uint16_t score)
{
    if (PlayerStatusManager* status = module.modes.playerStatusManager)
        status->SetLocalScore(int16_t(score));
}
} // namespace scoring_links

// Binds the links to the game's own managers and services. The code that calls a link first tests
// it for null, so a replacement table may leave entries empty.
ScoringManager::Links ScoringManager::DefaultLinks()
{
    Links links;
    links.pursuitBounty = scoring_links::PursuitBounty;
    links.currentPursuitBounty = scoring_links::CurrentPursuitBounty;
    links.readStatusScore = scoring_links::ReadStatusScore;
    links.writeStatusScore = scoring_links::WriteStatusScore;
    links.readCar = ReadRaceCar;
    links.isHardStop = IsHardStop;
    links.engagementPairs = EngagementPairs;
    links.currentPair = CurrentPair;
    links.carContacts = CarsInContact;
    links.sendTelemetry = SendTelemetry;
    links.simulationStep = SimulationStep;
    return links;
}

// Share of the route covered: with a length of 5000 and 1250 left it is 0.75, and it reaches 1
// when nothing is left. An unset length or an unknown distance counts as no progress, which keeps
// the route award from being given by mistake.
float ScoringManager::GetRouteProgress(const GameLogicModuleData& module, int32_t competitor)
{
    const float length = module.raceTracker.raceLength;
    const float left = module.raceTracker.GetDistanceToTarget(competitor);
    if (!(length > 0.0f) || left == GameMode::kNoDistance)
        return 0.0f;
    return (length - left) / length;
}

// ---- Lifecycle -------------------------------------------------------------------------------

void ScoringManager::Initialise(GameLogicModuleData* module)
{
    m_module = module;
    m_loadState = 0;
    // Earning starts switched on. ClearModeState does not touch this flag, so a script's choice
    // lasts through Reset.
    m_earning = 1;
    ClearModeState();
}

void ScoringManager::EnableBountyEarning(bool on)
{
    ManagerCallLog::Record("Scoring", "EnableBountyEarning", on ? 1 : 0);
    m_earning = on ? 1 : 0;
}

void ScoringManager::Construct(GameLogicModuleData* module)
{
    ManagerCallLog::Record("Scoring", "Construct");
    // Initialise leaves the links alone, so links replaced after Construct survive another
    // Initialise.
    links = DefaultLinks();
    Initialise(module);
}

// Asking is what drives the load: each call takes it as far as it can go, so it has to be repeated
// until it returns true.
bool ScoringManager::IsReady()
{
    ManagerCallLog::Record("Scoring", "IsReady");
    return Load();
}

bool ScoringManager::Shutdown()
{
    ManagerCallLog::Record("Scoring", "Shutdown");
    return true;
}

void ScoringManager::Release()
{
    ManagerCallLog::Record("Scoring", "Release");
}

// Resumes at the stored state and falls through as long as nothing is pending, so a single call
// can run from start to finish when the requests are answered at once. After a false result the
// next call goes on from the step that waited.
bool ScoringManager::Load()
{
    switch (m_loadState)
    {
    case 0:
    case 1:
        m_loadState = 1;
        if (m_module == nullptr || m_module->gameplayBundles.state != 2)
            return false;
        [[fallthrough]];
    case 2:
        // Both requests share this list, so the second may only be filled once the first is no
        // longer pending.
        acquireList.Reset();
        acquireList.AddResourceByNumber(kScoreTable, kTableType, &scoreTable, 0, 0);
        acquireList.Submit();
        m_loadState = 3;
        [[fallthrough]];
    case 3:
        if (Contract::IsPending(acquireList.state))
            return false;
        [[fallthrough]];
    case 4:
        acquireList.Reset();
        acquireList.AddResourceByNumber(kSecondRecord, kTableType, &secondRecord, 0, 0);
        acquireList.Submit();
        m_loadState = 5;
        [[fallthrough]];
    case 5:
        if (Contract::IsPending(acquireList.state))
            return false;
        m_loadState = kLoaded;
        [[fallthrough]];
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void ScoringManager::Reset()
{
    ManagerCallLog::Record("Scoring", "Reset");
    ClearModeState();
}

void ScoringManager::ClearModeState()
{
    m_routeAwarded = 0;
    m_firstNitrousAwarded = 0;
    // The stored cut ids stay in place; the count alone says how many are valid.
    m_shortcutCount = 0;
    m_lastShortcut = -1;
    std::memset(m_categoryIds, 0, sizeof m_categoryIds);
    std::memset(m_categoryTotals, 0, sizeof m_categoryTotals);
    std::memset(m_multipliers, 0, sizeof m_multipliers);
    std::memset(m_categoryNames, 0, sizeof m_categoryNames);
    // A count of 0 makes the next Update build the categories afresh, which is how the definition
    // of a new mode is picked up.
    m_builtCount = 0;
    ClearAllPasses();
}

// ---- Score types ------------------------------------------------------------------------------

// ---- Scoring ----------------------------------------------------------------------------------

void ScoringManager::RegisterBountyScore(int32_t competitor, uint32_t typeId, int32_t amount)
{
    // Scores of other competitors are ignored here, so callers may report them without checking
    // first.
    if (m_module == nullptr || m_earning == 0 || competitor < 0 || competitor != m_module->competitors.localIndex)
        return;
    const DovResource::THandle type = FindScoreType(typeId);
    if (type.IsNull())
        return;
    // Since -1 asks for the type's own value, it cannot be used as a real amount.
    if (amount == -1)
        ScoreTypeRecord::GetValue(type, amount);
    if (amount == 0)
        return;
    const uint32_t category = ScoreTypeRecord::GetCategory(type);
    uint32_t c = 0;
    while (c < m_builtCount && m_categoryIds[c] != category)
        ++c;
    // A category that the mode does not list earns nothing at all, not even in the statistics. The
    // same happens while no categories have been built.
    if (c == m_builtCount)
        return;
    // An amount of 500 in a category with multiplier 2 counts as 1000. The zero test above looks
    // at the unscaled amount, so a multiplier of 0 still sends a score of 0 to the view model.
    const int32_t scaled = m_multipliers[c] * amount;
    m_categoryTotals[c] += scaled;
    if (competitor < int32_t(kSlots))
        m_module->scoringViewModels[competitor].OnScore({type, scaled});
    m_module->saveGameOnline.report.stats.AddBounty(scaled);
    if (links.pursuitBounty != nullptr)
        if (int32_t* bounty = links.pursuitBounty(*m_module, competitor))
            *bounty += scaled;
}

void ScoringManager::BuildCategories()
{
    // Cops and racers have separate category lists; without a local competitor the racers' list is
    // used.
    const Competitor* local = m_module->competitors.GetLocalCompetitor();
    const bool cop = local != nullptr && local->isCop != 0;
    VastrelReference definition;
    m_module->modes.GetCurrentGameModeDefinition(definition);
    const uint32_t count = GameModeDefinitionFields::GetScoreCategoryCount(definition, cop);
    for (uint32_t i = 0; i < count && m_builtCount < kCategories; ++i)
    {
        const VastrelReference reference = GameModeDefinitionFields::GetScoreCategory(definition, cop, i);
        const VastrelInstance* record = reference.container.Get();
        // A reference without a record takes no slot, so the built entries stay contiguous: if
        // only records 0 and 2 exist, they fill slots 0 and 1. If none exists the count stays 0
        // and Update tries again.
        if (record == nullptr)
            continue;
        m_categoryIds[m_builtCount] = VastrelFieldAccessor::ReadWord(*record, StringCrc32("Category"));
        m_categoryNames[m_builtCount] = VastrelFieldAccessor::ReadWord(*record, StringCrc32("Name"));
        // Truncated toward zero; a multiplier out of the integers' range counts as none.
        const float multiplier = VastrelFieldAccessor::ReadFloat(*record, StringCrc32("Multiplier"));
        // A multiplier of 1.9 becomes 1 and 0.5 becomes 0; NaN fails both comparisons and also
        // becomes 0.
        m_multipliers[m_builtCount] = multiplier > -2147483648.0f && multiplier < 2147483648.0f ? int32_t(multiplier) : 0;
        m_categoryTotals[m_builtCount] = 0;
        ++m_builtCount;
    }
}

void ScoringManager::AwardFirstNitrous()
{
    if (m_firstNitrousAwarded != 0 || m_module == nullptr)
        return;
    // Set before the award, so the one chance per mode is used up even when RegisterBountyScore
    // drops the score, for example while earning is off.
    m_firstNitrousAwarded = 1;
    RegisterBountyScore(m_module->competitors.localIndex, kFirstNitrous, -1);
}

// Awards only the highest step reached, and needs the thresholds in ascending order. The first
// must be exceeded, the later ones only met: with 10, 20, 30 and 40, a value of 10 earns nothing,
// 20 and 25 earn the second step, and 100 earns the fourth.
void ScoringManager::ScoreStreak(const StreakStep (&steps)[4], float value)
{
    if (m_module == nullptr || !(value > steps[0].threshold))
        return;
    uint32_t step = 0;
    while (step + 1 < 4 && !(steps[step + 1].threshold > value))
        ++step;
    RegisterBountyScore(m_module->competitors.localIndex, steps[step].type, -1);
}

void ScoringManager::SendShortcutTelemetry(uint32_t kind, int32_t cutId)
{
    if (links.sendTelemetry != nullptr)
        links.sendTelemetry(kind, "rdid", cutId);
}

// A cut pays once per mode while the list has room to remember it; coming back to it only sends
// telemetry, and only if another cut was reported in between. For the reports 7, 7, 9, 7 the first
// 7 and the 9 pay, the second 7 does nothing, and the last one sends telemetry alone.
void ScoringManager::ReportShortcut(int32_t cutId)
{
    if (m_module == nullptr)
        return;
    for (uint32_t i = 0; i < m_shortcutCount; ++i)
        if (int32_t(m_shortcuts[i]) == cutId)
        {
            if (cutId != m_lastShortcut)
            {
                SendShortcutTelemetry(kShortcutUsedTelemetry, cutId);
                m_lastShortcut = cutId;
            }
            return;
        }
    uint32_t kind = kShortcutUsedTelemetry;
    // The profile remembers cuts beyond this mode, so it decides between the award for a known cut
    // and the one for a new cut. The visit is stored only after this question, or each cut would
    // count as known.
    if (m_module->saveGame.profile.HasBeenOnShortcut(uint32_t(cutId)))
        RegisterBountyScore(m_module->competitors.localIndex, kKnownShortcut, -1);
    else
    {
        RegisterBountyScore(m_module->competitors.localIndex, kNewShortcut, -1);
        m_module->saveGame.profile.SetShortcutVisited(uint32_t(cutId), true);
        kind = kShortcutFoundTelemetry;
    }
    SendShortcutTelemetry(kind, cutId);
    // Past the list's room a cut is no longer remembered for this mode.
    if (m_shortcutCount < kShortcuts)
        m_shortcuts[m_shortcutCount++] = uint32_t(cutId);
    m_lastShortcut = cutId;
}

// ---- The frame --------------------------------------------------------------------------------

void ScoringManager::ClearPass(int32_t slot)
{
    // The range test lets callers pass slots taken from bust pairs and contacts unchecked.
    if (slot >= 0 && slot < int32_t(kSlots))
    {
        m_passTimers[slot] = 0.0f;
        m_passPending[slot] = 0;
    }
}

void ScoringManager::ClearAllPasses()
{
    for (int32_t i = 0; i < int32_t(kSlots); ++i)
        ClearPass(i);
}

void ScoringManager::Update()
{
    ManagerCallLog::Record("Scoring", "Update");
    // These early returns also freeze the close-pass timers, as they advance only further down.
    if (m_module == nullptr || !m_module->eventData.HasCurrentEvent() || m_module->uiSystem.feedbackSequenceRunning != 0)
        return;
    // Has to come before any award of this frame, because RegisterBountyScore needs the
    // categories.
    if (m_builtCount == 0)
        BuildCategories();
    const int32_t local = m_module->competitors.localIndex;
    const Competitor* me = m_module->competitors.GetActive(local);
    if (me == nullptr)
        return;
    Links::Car myCar;
    const bool haveCar = me->car != -1 && links.readCar != nullptr && links.readCar(*m_module, me->car, myCar);
    // A wrecked car does not use up the award: the flag stays 0, and a later frame can still give
    // it.
    if (m_routeAwarded == 0 && haveCar && myCar.wrecked == 0 && GetRouteProgress(*m_module, local) >= 1.0f)
    {
        m_routeAwarded = 1;
        RegisterBountyScore(local, kRouteComplete, -1);
    }
    UpdateClosePasses();
}

// A close pass is first noted as pending and pays only after kPassDelay without a cancelling
// event. Cancellations are handled before the timers, so a contact in the very frame in which the
// delay runs out still prevents the award.
void ScoringManager::UpdateClosePasses()
{
    const int32_t local = m_module->competitors.localIndex;
    const Competitor* me = m_module->competitors.GetActive(local);
    const float dt = links.simulationStep != nullptr ? links.simulationStep() : 0.0f;
    if (links.engagementPairs != nullptr)
    {
        int32_t pairs[8][2];
        const uint32_t n = links.engagementPairs(*m_module, pairs, 8);
        // Only busts in which the local competitor is the aggressor cancel a pass, and only the
        // one on that victim.
        for (uint32_t i = 0; i < n && i < 8; ++i)
            if (pairs[i][1] == local)
                ClearPass(pairs[i][0]);
    }
    if (links.isHardStop != nullptr && links.isHardStop(*m_module, local))
        ClearAllPasses();
    Links::Car myCar;
    const bool haveCar =
        me != nullptr && me->car != -1 && links.readCar != nullptr && links.readCar(*m_module, me->car, myCar);
    if (haveCar && links.carContacts != nullptr)
    {
        int32_t others[16];
        const uint32_t n = links.carContacts(*m_module, me->car, others, 16);
        for (uint32_t i = 0; i < n && i < 16; ++i)
        {
            // The contact may be with a car that belongs to no competitor; such a car cancels
            // nothing.
            const int32_t other = m_module->competitors.FindCompetitorByRaceCar(others[i]);
            if (other < 0)
                continue;
            ClearPass(other);
            Links::Car theirs;
            // Touching a wrecked or disabled competitor cancels the pending passes on all the
            // others too.
            if (links.readCar(*m_module, others[i], theirs) && (theirs.wrecked != 0 || theirs.disabled != 0))
                ClearAllPasses();
        }
    }
    for (int32_t i = 0; i < int32_t(kSlots); ++i)
    {
        const Competitor* c = m_module->competitors.GetActive(i);
        if (c == nullptr)
            continue;
        // One timer serves both waits. It restarts when a pass is noted and is not reset when the
        // pass pays, so kPassRearm counts from the pass itself. An inactive slot is skipped above,
        // which holds its timer and its pending pass as they are.
        m_passTimers[i] += dt;
        // haveCar also guarantees that the readCar link is set, so the call below needs no test of
        // its own.
        if (m_passTimers[i] > kPassRearm && m_passPending[i] == 0 && c->car != -1 && i != local && haveCar &&
            myCar.speed > kPassSpeed)
        {
            Links::Car theirs;
            if (links.readCar(*m_module, c->car, theirs) && theirs.moving != 0 &&
                Distance(theirs.position, myCar.position) < kPassDistance)
            {
                m_passTimers[i] = 0.0f;
                m_passPending[i] = 1;
            }
        }
        if (m_passPending[i] != 0 && m_passTimers[i] > kPassDelay)
        {
            // Cleared along with the award, so one pass pays once even though the timer stays
            // above the delay.
            m_passPending[i] = 0;
            RegisterBountyScore(local, kClosePass, -1);
        }
    }
}
