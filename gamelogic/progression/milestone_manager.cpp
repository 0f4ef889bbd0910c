/*
 * Follows the local competitor through a running challenge: each update adds its weapon hits and
 * driving to the online report's statistics, then has the tracker compare them with the milestone
 * thresholds. The tracker reads the manager through a small adapter, and a passed threshold comes
 * back the same way as an award, which posts a message and invalidates the unlocks. The update
 * starts the tracker itself when a timed competitor first appears. Outside a challenge the lookups
 * work from the same definitions, profile totals and statistics.
 */
#include "gamelogic/progression/milestone_manager.h"

#include <cmath>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/progression/milestone_stats.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "player/system_module.h"
#include "resource/road_data.h"
#include "resource/vehicle_list.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"

namespace
{
// The simulation step times the time scale; 0 while the clock stands.
float SimulationDelta()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    // A step of 0.5 at scale 2 gives 1 second. A missing module or clock gives 0 as well, which
    // CountDriving takes as nothing to add.
    return clock != nullptr && clock->running != 0 ? clock->step * clock->scale : 0.0f;
}

// A weapon event's report: whether it worked, the weapon's code and its level.
void SendWeaponTelemetry(uint32_t kind, bool success, const char* code, uint32_t level)
{
    const auto* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    TelemetryEvent event = TelemetryEvent::Create(kind, network);
    event.AddIntParameter("succ", success ? 1 : 0);
    event.AddStringParameter("type", code);
    event.AddIntParameter("levl", int32_t(level));
    event.Send(network, static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)));
}

// The manager as the tracker reads it; awards go to the manager given for them.
class ManagerSource final : public MilestoneSource
{
public:
    // Without an awards manager the adapter just reads, which lets const methods build one from
    // *this. Update passes the manager twice so that awards reach it.
    explicit ManagerSource(const MilestoneManager& manager, MilestoneManager* awards = nullptr)
        : m_manager(manager), m_awards(awards)
    {
    }
    uint32_t GetDefinitionCount() const override { return m_manager.GetDefinitionCount(); }
    bool GetDefinition(uint32_t index, MilestoneDefinitionView* out) const override
    {
        return m_manager.GetDefinition(index, out);
    }
    bool FindDefinition(uint32_t id, MilestoneDefinitionView* out) const override
    {
        return m_manager.FindDefinition(id, out);
    }
    int64_t GetStatValue(uint32_t id) const override { return m_manager.GetStatValue(id); }
    int64_t GetSessionValue(uint32_t id) const override { return m_manager.GetSessionValue(id); }
    void OnMilestoneAwarded(const MilestoneDefinitionView& definition, uint32_t level) override
    {
        if (m_awards != nullptr)
            m_awards->OnMilestoneAwarded(definition, level);
    }

private:
    // Both are borrowed, not owned: the adapters are temporaries or locals that live within one
    // manager method.
    const MilestoneManager& m_manager;
    MilestoneManager* m_awards;
};
} // namespace

void MilestoneManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Milestones", "Construct");
    m_module = owner;
    m_tracker = MilestoneTracker();
    m_fullNitrous = FullNitrousLatch();
    m_crash = MilestoneOnceLatch();
    m_overdrive = MilestoneOnceLatch();
}

void MilestoneManager::Start()
{
    // Starting also re-arms the latches, so a bar that is already full, or a contact that already
    // exists, counts in the first update.
    m_tracker.Start(ManagerSource(*this));
    m_fullNitrous = FullNitrousLatch();
    m_crash = MilestoneOnceLatch();
    m_overdrive = MilestoneOnceLatch();
}

void MilestoneManager::Stop()
{
    // The awarded bounty goes with the old tracker, so it has to be read before this call. The
    // latches can wait, as the next Start resets them.
    m_tracker = MilestoneTracker();
}

void MilestoneManager::Release()
{
    ManagerCallLog::Record("Milestones", "Release");
    // From here on the lookups answer 0 or false, and Update returns early because
    // TimedLocalCompetitor finds no module.
    m_module = nullptr;
}

uint32_t MilestoneManager::GetDefinitionCount() const
{
    return m_module != nullptr ? m_module->progression.lists.GetMilestoneCount() : 0;
}

bool MilestoneManager::GetDefinition(uint32_t index, MilestoneDefinitionView* out) const
{
    // The record is read into the shared m_definition because the view handed out points at the
    // record's levels. The next lookup overwrites them, so a caller has to finish with one view
    // before asking for another.
    if (m_module == nullptr || out == nullptr || !m_module->progression.lists.GetMilestone(index, m_definition))
        return false;
    *out = m_definition.view;
    return true;
}

bool MilestoneManager::FindDefinition(uint32_t id, MilestoneDefinitionView* out) const
{
    // This uses the same record as GetDefinition, so a lookup by id also replaces the levels
    // behind a view obtained by index.
    if (m_module == nullptr || out == nullptr || !m_module->progression.lists.FindMilestone(id, m_definition))
        return false;
    *out = m_definition.view;
    return true;
}

int64_t MilestoneManager::GetStatValue(uint32_t id) const
{
    return m_module != nullptr ? GetMilestoneProfileTotal(m_module->saveGame.profile, id) : 0;
}

int64_t MilestoneManager::GetSessionValue(uint32_t id) const
{
    // This is read straight from the report that the counting methods write to, so a crash counted
    // earlier in an update is already part of the value when the thresholds are checked.
    return m_module != nullptr ? GetMilestoneSessionValue(m_module->saveGameOnline.report.stats, id) : 0;
}

int64_t MilestoneManager::GetNextThreshold(uint32_t id, int64_t value, uint32_t* level) const
{
    MilestoneDefinitionView definition;
    // An id with no definition goes on as an empty one, so its -1 comes from the same function
    // that answers when every level is passed.
    if (!FindDefinition(id, &definition))
        definition = MilestoneDefinitionView();
    return GetNextMilestoneThreshold(definition, value, level);
}

// With useProgress false this is the number of levels defined: thresholds 3, 5 and 6 give 3
// whatever the total. With it true a profile total of 5 gives 2; the running event's value is not
// added, unlike in IsLevelReached.
uint32_t MilestoneManager::CountReachedLevels(uint32_t id, bool useProgress) const
{
    MilestoneDefinitionView definition;
    return FindDefinition(id, &definition) ? MilestoneTracker::CountReachedLevels(ManagerSource(*this), definition, useProgress)
                                           : 0;
}

uint32_t MilestoneManager::SumProgressForType(int32_t type, bool useProgress) const
{
    return MilestoneTracker::SumProgressForType(ManagerSource(*this), type, useProgress);
}

bool MilestoneManager::IsLevelReached(uint32_t id, uint32_t level) const
{
    return MilestoneTracker::IsLevelReached(ManagerSource(*this), id, level);
}

const Competitor* MilestoneManager::TimedLocalCompetitor() const
{
    if (m_module == nullptr || !m_module->challenges.IsChallengeRunning())
        return nullptr;
    const Competitor* local = m_module->competitors.GetLocalCompetitor();
    if (local == nullptr || !m_module->challenges.IsCompetitorTakingPart(local->index))
        return nullptr;
    // Still timing: inside the challenge's parts, the current part without a time yet.
    const ChallengeParticipant& p = local->participant;
    // The order matters: IsSetUp comes before p.challenge is followed, the sign is tested before
    // the part is made unsigned, and the split time is asked for once the part is known to be in
    // range. With two parts, part 2 is past the end.
    if (!p.IsSetUp() || p.finished != 0 || p.part < 0 || uint32_t(p.part) >= p.challenge->GetPartCount() ||
        p.CurrentSplitTime() != ChallengeParticipant::kNoTime)
        return nullptr;
    return local;
}

void MilestoneManager::Update()
{
    ManagerCallLog::Record("Milestones", "Update");
    const Competitor* local = TimedLocalCompetitor();
    if (local == nullptr)
        return;
    // Starting has to come before the counting. Start resets the latches, so run afterwards it
    // would make an overdrive reported in this update report again in the next.
    if (!m_tracker.IsStarted())
        Start();
    CountWeaponEvents(*local);
    CountDriving(*local);
    ManagerSource source(*this, this);
    // The check follows the counting so that a hit or crash of this update is awarded in this
    // update.
    m_tracker.CheckThresholds(source);
}

void MilestoneManager::CountWeaponEvents(const Competitor& local)
{
    // The module needs no test here or in CountDriving, as TimedLocalCompetitor gives no
    // competitor without one.
    const WeaponsManager* weapons = m_module->modes.weaponsManager;
    if (weapons == nullptr)
        return;
    VantixStats& stats = m_module->saveGameOnline.report.stats;
    const uint32_t self = uint32_t(local.index);
    // The events are read but not removed. The mode manager's frame start empties the queue, so a
    // second Update within one frame would count the same hits again.
    for (int32_t i = 0; const WeaponHitEvent* hit = weapons->GetHitEvent(i); ++i)
    {
        // The values are positional and must keep the field order of MilestoneWeaponEvent: the
        // victim is the target and the owner is the source.
        const MilestoneWeaponEvent event{hit->victim, hit->owner, hit->type, hit->success != 0, hit->level};
        const uint32_t kind = CountMilestoneWeaponEvent(stats, event, self);
        if (kind != 0)
            SendWeaponTelemetry(kind, event.success, MilestoneWeaponCode(event.weaponType), event.level);
    }
    // The overdrive reports once as it comes on.
    if (m_overdrive.Update(weapons->IsWeaponActive(local.index, kOverdrive)))
        SendWeaponTelemetry(kWeaponFiredTelemetry, true, MilestoneWeaponCode(kOverdrive),
                            uint32_t(weapons->GetWeaponLevel(local.index, kOverdrive)));
}

void MilestoneManager::CountDriving(const Competitor& local)
{
    const float dt = SimulationDelta();
    // Written this way round, the test also turns away a step that is not a number.
    if (!(dt > 0.0f) || local.car == -1)
        return;
    const CompetitorServices::CarState car = CompetitorServices::ReadCar(local.car);
    // Leaving here, or above while the clock stands, keeps the full bar and crash latches as they
    // were, so a contact that is still there afterwards is not counted anew.
    if (car.loaded == 0 || car.active == 0 || car.wrecked != 0 || car.physical == 0)
        return;
    VantixStats& stats = m_module->saveGameOnline.report.stats;
    // The speed is in mph and negative in reverse. 50 mph over 1 second gives 22.352 m, and -25
    // mph gives 11.176 m.
    const float d = std::fabs(car.speed) * kMphToMetresPerSecond * dt;
    const float top = car.vehicle != nullptr ? car.vehicle->gameTopSpeed : 0.0f;
    // The statistic is a distance in metres, not a speed. The ratio keeps the sign, so reversing
    // does not count, and the test of top keeps a car without a vehicle entry out of the division.
    if (top > 0.0f && car.speed / top >= 1.0f)
        stats.topSpeed += d;
    const NitrousManager& nitrous = m_module->nitrous;
    if (const NitrousRecord* r = nitrous.GetRecord(local.index))
    {
        // Each kind has its own byte, so one stretch can add to several statistics: drifting while
        // oncoming adds d to both.
        auto earning = [&](NitrousEarnKind kind) { return r->earning[uint32_t(kind)] != 0; };
        if (earning(NitrousEarnKind::Oncoming))
            stats.oncoming += d;
        if (earning(NitrousEarnKind::Drift))
            stats.drift += d;
        if (earning(NitrousEarnKind::Slipstream))
            stats.slipstream += d;
        // Both near miss kinds set in one step count as one, but a byte that stays set counts
        // again in each following step.
        if (earning(NitrousEarnKind::NearMiss) || earning(NitrousEarnKind::OncomingNearMiss))
            ++stats.nearMissCount;
        if (r->IsBoosting())
            stats.nitrousTime += dt;
        if (m_fullNitrous.Update(r->amount))
            ++stats.fullNitrousCount;
    }
    const RoadRecord* road = m_module->roads.GetRoad(local.road);
    // Without a known road just the shortcut distance is left out; the crash check below still
    // runs.
    if (road != nullptr && (road->flags & RoadNetworkRoad::kShortcut) != 0)
        stats.shortcutDistance += d;
    const CompetitorServices::CarContacts contacts = CompetitorServices::ReadCarContacts(local.car, car.transform);
    // The three kinds of contact are joined before the latch, so going from a world contact
    // straight into a competitor is one crash. A new one needs an update free of all three.
    if (m_crash.Update(contacts.world != 0 || contacts.entities != 0 || contacts.competitors != 0))
        ++stats.crashCount;
}

void MilestoneManager::OnMilestoneAwarded(const MilestoneDefinitionView& definition, uint32_t level)
{
    // PostLevelMessage indexes the levels without a test of its own, so the bound has to be
    // checked here.
    if (m_module == nullptr || definition.levels == nullptr || level >= definition.levelCount)
        return;
    PostLevelMessage(definition, level);
    // This runs whether or not a message was posted, so a full queue does not keep the unlocks
    // from being computed again.
    m_module->unlocks.Invalidate();
}

void MilestoneManager::PostLevelMessage(const MilestoneDefinitionView& definition, uint32_t level) const
{
    UIMessageManager* messages = GetUIMessageManager(m_module->uiManagers);
    UIMessageQueue* queue = messages != nullptr ? messages->FindQueue(kQueue) : nullptr;
    if (queue == nullptr || definition.message == 0 || queue->IsFull())
        return;
    NumberMessageParameter valueParameter;
    NumberMessageParameter bountyParameter;
    // The threshold is shown as converted, not as stored: a distance level of 10 miles appears as
    // 16,093. The names "value" and "bounty" are the placeholders of the message texts.
    valueParameter.SetInteger("value", int32_t(GetMilestoneThreshold(definition, level)), 0);
    bountyParameter.SetInteger("bounty", definition.levels[level].bounty, 0);
    UIMessageParameter* const parameters[2] = {&valueParameter, &bountyParameter};
    int32_t handle = -1;
    queue->PushMessage(handle, definition.message, kSender, parameters, 2, nullptr);
}
