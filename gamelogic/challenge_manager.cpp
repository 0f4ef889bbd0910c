/*
 * Runs one challenge at a time: picks its instance, loads and parses its definition, evaluates it
 * frame by frame and stops it. StartChallenge only requests the definition; Update starts it once
 * it has arrived and from then on evaluates the competitors, merges them into teams and advances
 * the teams. Online, HandleMessage changes the same state between frames, bringing remote members'
 * progress and the part moves decided on other machines. `active` stays null until the definition
 * has started, and the per-frame work waits for it. Load and Unload are polled state machines,
 * called again until they return true.
 */
#include "gamelogic/challenge_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <lua.hpp>

#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "core/memory/memory_heap.h"
#include "core/text/bounded_print.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/module_interfaces.h"
#include "flow/script/script_function_call.h"
#include "flow/script/xml_reader.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "resource/vehicle_list.h"

namespace
{
// The definition is parsed in a heap of its own, released once the challenge has started.
constexpr uint32_t kParseHeapBytes = 0x28000;
// Room for the heap's own records beside the reader's arena. The allocation is 0x28000 + 0x1000 =
// 0x29000 bytes, of which the reader is given 0x28000.
constexpr uint32_t kParseHeapSlack = 0x1000;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// Looked up on each call rather than kept, and null while the slot is empty; the helpers below
// turn that null into "offline" or "not host".
const NetworkModuleState* NetworkState()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// A missing network module counts as offline, so the local rules apply.
bool IsOnline()
{
    const NetworkModuleState* n = NetworkState();
    return n != nullptr && n->IsInOnlineGame();
}

// This is false offline as well, so a test for authority has to be "offline or host", as in
// HasAuthority, and not this alone.
bool IsHost()
{
    const NetworkModuleState* n = NetworkState();
    return n != nullptr && n->IsHost();
}

// The message came from the session's host.
bool IsFromHost(const NetworkMessage& message)
{
    const NetworkModuleState* n = NetworkState();
    const int32_t host = n != nullptr ? n->GetHostPlayerId() : -1;
    // The sign test comes before the cast: without it a host of -1 would be compared as
    // 0xFFFFFFFF. With no known host, no message counts as the host's.
    return host >= 0 && message.peerSlot == uint32_t(host);
}

// The online user id of a player slot; 0 without the network module or the player.
uint64_t PlayerUserId(int32_t player)
{
    // These ids decide which member speaks for a team, the smallest winning, so an unknown
    // player's 0 sorts ahead of any other id.
    const NetworkModuleState* n = NetworkState();
    return n != nullptr && n->GetModule() != nullptr && player >= 0 ? n->GetModule()->GetPlayerSlots().GetPlayerId(player)
                                                                    : 0;
}

// May be null; callers then use a time of 0 and a step of 0.
const GameClock* SimClock()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* system = handle != nullptr ? handle->Module<SystemModule>() : nullptr;
    return system != nullptr ? system->GetSimClock() : nullptr;
}

// The step of the clock in microseconds, truncated.
int64_t StepMicroseconds(const GameClock* clock)
{
    // A step of 1/60 s at scale 1 gives 16666 and at scale 0.5 gives 8333. The lost fraction is
    // not carried over, so summed times run slightly short of the clock.
    return clock != nullptr ? int64_t(double(clock->step) * double(clock->scale) * kMicrosecondsPerSecond) : 0;
}

// The kind goes in the upper 32 bits and the low 32 bits of the value below it: kind 2 with value
// -1 is recorded as 0x00000002FFFFFFFF. Larger values lose their upper half.
void Telemetry(uint32_t kind, const char* tag, int64_t value)
{
    // The telemetry service is not built yet: the event's fields are only recorded.
    ManagerCallLog::Record("Telemetry", tag, uint64_t(kind) << 32 | uint32_t(value));
}

// Null is stored as an empty text, so the buffers can be measured with strlen when a challenge
// starts.
void CopyOrigin(char* out, const char* text)
{
    FormatToBuffer(out, ChallengeManager::kOriginCapacity, "%s", text != nullptr ? text : "");
}

// A script table field of text.
// The table is a script's: its metamethods run protected.
void SetTextField(lua_State* L, const char* name, const char* value)
{
    // The table must be on top of the stack on entry; once the value is pushed, the table sits at
    // -2.
    lua_pushstring(L, value);
    ScriptHost::SetField(L, -2, name);
}

void SetNumberField(lua_State* L, const char* name, double value)
{
    lua_pushnumber(L, value);
    ScriptHost::SetField(L, -2, name);
}
} // namespace

// ---- Lifecycle -------------------------------------------------------------------------------

void ChallengeManager::Construct(GameLogicModule* owner)
{
    // Also has to undo what Shutdown leaves behind: a state of 3, with which Load would report
    // success without requesting anything.
    ManagerCallLog::Record("Challenges", "Construct");
    module = owner;
    state = 0;
    // No unload is pending until one is asked for (the sequence starts again from 0).
    unloadState = kUnloadDone;
    active = nullptr;
    challenge.Reset();
    // Borrowed from the owner and set only here. StartChallenge resets the challenge without
    // setting these two again, so they have to outlast a Reset.
    challenge.scriptHost = owner != nullptr ? &owner->scriptHost : nullptr;
    challenge.competitors = owner != nullptr ? &owner->competitors : nullptr;
    currentChallenge = ChallengeInstance();
    hasStartData = 0;
    // The registry is reached through static calls, not through this manager, so entries of an
    // earlier construction would otherwise remain.
    ChallengePrimitiveRegistry::Clear();
    startOriginWhere[0] = startOriginHow[0] = '\0';
    instanceIndex.Clear();
    unloadCountdown = kUnloadCountdown;
    for (uint8_t& b : slotBytes)
        b = 0;
}

// Polled until it returns true. States 0 and 1 run straight on to the pending test in 2, so the
// first call already submits the request; state 3 answers at once.
bool ChallengeManager::Load()
{
    ManagerCallLog::Record("Challenges", "IsReady", state);
    // Each state runs on into the next within one call while it need not wait.
    switch (state)
    {
    case 0:
        instanceIndex.Clear();
        state = 1;
        [[fallthrough]];
    case 1:
        instancesRequest.ResetAndAddByNumber(kInstancesBundle, kInstancesTable, kInstancesName, 0, 0, kInstancesTable,
                                             &instancesCompletion, &instancesHandle, 0);
        instancesRequest.Submit();
        state = 2;
        [[fallthrough]];
    case 2:
        // The handle is read only once the request is no longer pending.
        if (Contract::IsPending(instancesRequest.state))
            return false;
        // A table cut short is reported but does not hold up loading: the instances indexed so far
        // stay usable and the state still becomes 3. A null handle passes without the message.
        if (!instanceIndex.Build(instancesHandle) && !instancesHandle.IsNull())
            std::fprintf(stderr, "challenges: the instance table is cut short; %u instances indexed\n",
                         instanceIndex.GetCount());
        state = 3;
        return true;
    default:
        return true;
    }
}

// Polled until it returns true: 0 asks for the release, 1 waits for it, 2 counts calls down, 3 is
// done. Starting an unload means setting the state back to 0.
bool ChallengeManager::Unload()
{
    switch (unloadState)
    {
    case 0:
        // The index goes with the bundle: the load sequence builds it again.
        instanceIndex.Clear();
        state = 0;
        // releaseRequest also serves to release the definitions bundle, so it must not be reset
        // here while that earlier release still waits. A definition still on its way is waited for
        // too.
        if (definitionRequest.state == Contract::StateWaiting || releaseRequest.state == Contract::StateWaiting)
            return false;
        releaseRequest.ResetAndAddBundle(kInstancesBundle, kInstancesTable, &releaseCompletion);
        releaseRequest.Submit();
        unloadState = 1;
        return false;
    case 1:
        if (Contract::IsPending(releaseRequest.state))
            return false;
        unloadState = 2;
        return false;
    case 2:
        // Counts calls, not time: a countdown of 3 would return false twice and true on the third
        // call. It is set again just below for the next unload.
        if (--unloadCountdown > 0)
            return false;
        unloadCountdown = kUnloadCountdown;
        unloadState = 3;
        return true;
    default:
        return true;
    }
}

void ChallengeManager::Shutdown()
{
    ManagerCallLog::Record("Challenges", "Shutdown");
    challenge.Reset();
    currentChallenge = ChallengeInstance();
    active = nullptr;
    challenge.scriptHost = nullptr;
    challenge.competitors = nullptr;
    module = nullptr;
    // With 3, Load returns true without submitting a request; only Construct or Unload brings the
    // state back to 0.
    state = 3;
}

void ChallengeManager::Release()
{
    ManagerCallLog::Record("Challenges", "Release");
    challenge.Reset();
    currentChallenge = ChallengeInstance();
    active = nullptr;
    module = nullptr;
}

// ---- Queries ---------------------------------------------------------------------------------

uint32_t ChallengeManager::GetLoadingScreenId() const
{
    // kNoTime marks a beat-it result without a time; having a time to beat can select a different
    // loading screen.
    const bool timed = module != nullptr && module->modes.results.beatIt.time != ModeResultList::kNoTime;
    return ChallengeInstanceFields::GetLoadingScreen(currentChallenge, timed);
}

uint32_t ChallengeManager::GetOutroScreenId() const
{
    return ChallengeInstanceFields::GetOutroScreen(currentChallenge);
}

ChallengeInstance ChallengeManager::GetChallengeInstance(int32_t number) const
{
    // Both an unfinished load and an unknown number give an empty instance, so callers test
    // IsEmpty rather than the load state.
    return IsLoaded() ? instanceIndex.Find(number) : ChallengeInstance();
}

Competitor* ChallengeManager::CompetitorAt(int32_t slot) const
{
    return module != nullptr ? module->competitors.GetActive(slot) : nullptr;
}

// Offline counts as having authority, so a local game takes the same path as the host of an online
// one.
bool ChallengeManager::HasAuthority()
{
    return !IsOnline() || IsHost();
}

// True only on a machine with authority, and only when each competitor taking part has finished. A
// slot without an active competitor is passed over, so one who left does not hold up the end.
bool ChallengeManager::IsChallengeOver() const
{
    if (!IsChallengeRunning() || active == nullptr || !HasAuthority())
        return false;
    // Without this a challenge with nobody taking part would count as over, since no slot would
    // object.
    bool anyone = false;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
    {
        const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
        if (c == nullptr)
            continue;
        // A remote player's own part stays where its last update left it: its team's finish,
        // which the team's decider sent, is its finish. The others follow their teams here.
        const bool finished =
            c->type == kCompetitorRemotePlayer ? HasCompetitorFinished(*c) : c->participant.HasFinished();
        if (!finished)
            return false;
        anyone = true;
    }
    return anyone;
}

bool ChallengeManager::IsCompetitorTakingPart(int32_t competitor) const
{
    // The range is tested before the array is indexed, so an index of -1 or past the last slot is
    // answered with false.
    return IsChallengeRunning() && competitor >= 0 && competitor < int32_t(ActiveChallenge::kSlots) &&
           challenge.takingPart[competitor] != 0;
}

// A competitor has finished through its own participant or through its team. The second way
// matters for remote players, whose own part stops changing before the finish.
bool ChallengeManager::HasCompetitorFinished(const Competitor& competitor) const
{
    if (competitor.participant.HasFinished())
        return true;
    if (!IsCompetitorTakingPart(competitor.index))
        return false;
    // The team the member follows in the frame's update.
    const uint32_t t = uint32_t(competitor.team) < ActiveChallenge::kTeams ? uint32_t(competitor.team) : 0;
    return challenge.teams[t].HasFinished();
}

// Counts the slots that both take part and still hold an active competitor, so the number falls
// when someone leaves in the middle of a challenge.
uint32_t ChallengeManager::GetRacerCount() const
{
    uint32_t n = 0;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        if (const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr)
            n += c->isCop == 0 ? 1 : 0;
    return n;
}

uint32_t ChallengeManager::GetCopCount() const
{
    uint32_t n = 0;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        if (const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr)
            n += c->isCop != 0 ? 1 : 0;
    return n;
}

void ChallengeManager::WriteChallengeId(KeyValueWriter& writer) const
{
    if (IsChallengeRunning())
        writer.WriteInt("chal_id", currentChallenge.number);
}

void ChallengeManager::SetStartOrigin(const char* where, const char* how)
{
    CopyOrigin(startOriginWhere, where);
    CopyOrigin(startOriginHow, how);
}

uint32_t ChallengeManager::GetEventCar(const ChallengeInstance& instance) const
{
    return ChallengeInstanceFields::GetCar(instance, IsOnline());
}

// Three answers: 1 for a car whose lowest bit in flags[0] is set, 0 for another car or one absent
// from the list, and 2 when the event fixes no car, so the side must come from elsewhere.
int32_t ChallengeManager::GetEventCopSide(const ChallengeInstance& instance) const
{
    const uint32_t car = GetEventCar(instance);
    if (car == 0)
        return 2;
    const VehicleListSet* list = RaceCarInterface::GetVehicleList();
    const VehicleListEntry* entry = list != nullptr ? list->FindVehicle(car) : nullptr;
    return entry != nullptr && (entry->flags[0] & 1u) != 0 ? 1 : 0;
}

uint32_t ChallengeManager::GetLoadingScreenLayout(const ChallengeInstance& instance) const
{
    if (instance.IsEmpty())
        return 0;
    const int32_t side = GetEventCopSide(instance);
    // Only when the event fixes no car does the local competitor's own side choose the layout;
    // without a module that counts as racer.
    const bool cop = side == 2 ? module != nullptr && module->competitors.IsLocalCompetitorCop() : side == 1;
    return ChallengeInstanceFields::GetLoadingLayout(instance, cop);
}

// Returns a medal number from 1, or 0 for none. Position medals use the finishing place directly;
// otherwise the medals are tried from index 0 and the first with all four conditions met wins, so
// their order decides when several would fit.
int32_t ChallengeManager::GetEventMedal(int32_t number, int64_t timeUs, int32_t position, int32_t busts,
                                        int32_t damage, bool cop) const
{
    const ChallengeInstance instance = GetChallengeInstance(number);
    if (instance.IsEmpty())
        return 0;
    if (ChallengeInstanceFields::HasPositionMedals(instance, cop))
        return position >= 1 && position <= 3 ? position : 0;
    for (uint32_t i = 0; i < ChallengeInstanceFields::kMedals; ++i)
    {
        ChallengeInstanceFields::Medal m;
        if (!ChallengeInstanceFields::GetMedal(instance, i, m))
            break;
        // A limit of 0 asks for nothing. A limit of 90.5 s is met by 90500000 us and missed by
        // 90500001; a time of 0 or less counts as no time and fails any real limit.
        const bool timeMet =
            m.timeSeconds == 0.0f || (timeUs > 0 && double(timeUs) <= double(m.timeSeconds) * kMicrosecondsPerSecond);
        // Position and damage are upper bounds, busts a lower bound. A required position or bust
        // count of 0 asks for nothing, and so does a damage limit of 99 or more; a negative result
        // fails wherever something is asked.
        const bool positionMet = m.position == 0 || (position != 0 && position > 0 && uint32_t(position) <= m.position);
        const bool bustsMet = m.busts == 0 || (busts >= 0 && uint32_t(busts) >= m.busts);
        const bool damageMet = m.maxDamage >= 99 || (damage >= 0 && uint32_t(damage) <= m.maxDamage);
        if (timeMet && positionMet && bustsMet && damageMet)
            return int32_t(i) + 1;
    }
    return 0;
}

uint32_t ChallengeManager::TeamOf(const Competitor& c) const
{
    // A team challenge puts each side in its own team: racers 0, cops 1.
    return ChallengeInstanceFields::IsTeamChallenge(currentChallenge) && c.isCop != 0 ? 1u : 0u;
}

// Falls back to team 0 when there is no local competitor or its team is out of range, so the
// result can be used as an index into the teams.
int32_t ChallengeManager::LocalTeam() const
{
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    return local != nullptr && local->team >= 0 && local->team < int32_t(ActiveChallenge::kTeams) ? local->team : 0;
}

// ---- Start and stop --------------------------------------------------------------------------

void ChallengeManager::StartChallenge(int32_t number, uint8_t mask, const StartMidChallengeMessage* start)
{
    // An unknown number leaves a challenge already in progress untouched, because this test comes
    // before anything is reset.
    const ChallengeInstance instance = GetChallengeInstance(number);
    if (instance.IsEmpty())
        return;
    ManagerCallLog::Record("Challenges", "StartChallenge", uint64_t(uint32_t(number)));
    currentChallenge = instance;
    active = nullptr;
    challenge.Reset();
    challenge.number = number;
    teamMask = mask;
    // Bit s stands for slot s: a mask of 0b101 lets slots 0 and 2 take part.
    for (uint32_t s = 0; s < ActiveChallenge::kSlots; ++s)
        challenge.takingPart[s] = (mask >> s) & 1u;
    // Update sets up only participants that are not set up yet, so without this reset they would
    // keep the parts and times of the previous challenge.
    if (module != nullptr)
        for (Competitor& c : module->competitors.records)
            c.participant.Reset();
    clearedAtStart = 0;
    // Emptied before the request, so that StartDefinition does not find the previous definition's
    // text if the new request brings nothing.
    definitionHandle = {};
    definitionRequest.ResetAndAddByNumber(kDefinitionsBundle, kInstancesTable,
                                          ChallengeInstanceFields::GetDefinitionNumber(instance), 0, 0,
                                          kInstancesTable, &definitionCompletion, &definitionHandle, 0);
    definitionRequest.Submit();
    // A mid-game join: the payload fields, one by one.
    hasStartData = start != nullptr ? 1 : 0;
    // Cleared even without a payload, so a normal start carries nothing over from an earlier
    // mid-game join.
    startData = ActiveChallenge::StartData();
    if (start != nullptr)
    {
        // The count comes from the message and bounds the copies into fixed arrays of kFlags
        // entries below, hence the clamp.
        const uint32_t n = std::min<uint32_t>(start->n, ActiveChallenge::StartData::kFlags);
        for (uint32_t t = 0; t < ActiveChallenge::kTeams; ++t)
        {
            startData.teamParts[t] = start->slotValues[t];
            for (uint32_t i = 0; i < n; ++i)
                startData.teamFlags[t][i] = start->slotFlags[t][i];
        }
        startData.splitTimeCount = n;
        // Times travel unsigned and are cast back here, which also restores the value that means
        // "no time".
        for (uint32_t i = 0; i < n; ++i)
            startData.splitTimes[i] = int64_t(start->flagValues[i]);
    }
    // The per-event state starts over, and the world puts its objects back.
    ManagerCallLog::Record("Challenges", "ResetEventState");
    WorldCommands::RebuildZoneEntities();
    const uint32_t car = GetEventCar(instance);
    Telemetry(kStartTelemetry, "evid", number);
    Telemetry(kStartTelemetry, "vhid", car);
    Telemetry(kStartTelemetry, "vhco", 0);
    // The two counts read currentChallenge and the takingPart marks, so they must come after those
    // are filled above.
    Telemetry(kStartTelemetry, "rcrs", GetRacerCount());
    Telemetry(kStartTelemetry, "cops", GetCopCount());
    Telemetry(kStartTelemetry, "rcmd", 0);
    Telemetry(kStartTelemetry, "medl", 0);
    Telemetry(kStartTelemetry, "why1", int64_t(std::strlen(startOriginWhere)));
    Telemetry(kStartTelemetry, "why2", int64_t(std::strlen(startOriginHow)));
}

void ChallengeManager::StartLocalChallenge(int32_t number)
{
    const ChallengeInstance instance = GetChallengeInstance(number);
    if (instance.IsEmpty())
        return;
    // The AI competitors are added before the mask is built, so their slots are included in it.
    AddAICompetitors(ChallengeInstanceFields::GetAIRacerCount(instance), ChallengeInstanceFields::GetAICopCount(instance));
    uint8_t mask = 0;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        mask |= CompetitorAt(s) != nullptr ? uint8_t(1u << s) : 0;
    StartChallenge(number, mask, nullptr);
}

// Tops the AI up to the wanted total instead of adding that many, so AI competitors already
// present are counted. Does nothing online.
void ChallengeManager::AddAICompetitors(uint32_t racers, uint32_t cops)
{
    if (module == nullptr || IsOnline())
        return;
    CompetitorsManager& competitors = module->competitors;
    const uint32_t wanted = racers + cops;
    // Eight slots at most: a full table ends the loop.
    while (uint32_t(competitors.CountCompetitorsOfType(kCompetitorAI, CompetitorsManager::kCompetitors)) < wanted &&
           competitors.FirstFreeSlot() < CompetitorsManager::kCompetitors)
    {
        // Racers are filled before cops: with 3 racers and 2 cops wanted and none present, the
        // counts 0, 1 and 2 add racers, 3 and 4 add cops.
        const bool cop =
            uint32_t(competitors.CountCompetitorsOfType(kCompetitorAI, CompetitorsManager::kCompetitors)) >= racers;
        // A refused competitor leaves the count unchanged, so without the break the loop would not
        // end.
        if (module->AddCompetitor(kCompetitorAI, -1, -1, cop) < 0)
            break;
    }
}

void ChallengeManager::HandleStartMessage(const NetworkMessage& message)
{
    const uint32_t id = message.GetType();
    if (id != GameLogicNetwork::kStartChallenge && id != GameLogicNetwork::kStartMidChallenge)
        return;
    // Each class is read as itself only: the message of one id is never the other's.
    const bool mid = id == GameLogicNetwork::kStartMidChallenge;
    // The cast gives null when the object is not of the class its id promises, and the message is
    // then dropped.
    const auto* s = mid ? nullptr : dynamic_cast<const StartChallengeMessage*>(&message);
    const auto* m = mid ? dynamic_cast<const StartMidChallengeMessage*>(&message) : nullptr;
    if (s == nullptr && m == nullptr)
        return;
    const uint32_t* ids = mid ? m->entities : s->entities;
    // Bounds the reads from the message's fixed array, whatever count it carries.
    const uint32_t count = std::min<uint32_t>(mid ? m->count : s->count, StartChallengeMessage::kMaxEntities);
    // The message names the players taking part; each machine knows them by its own slots.
    uint8_t mask = 0;
    // If the message names players 3 and 5, and here slot 0 holds player 5 and slot 2 holds player
    // 3, the mask is 0b101. Competitors without a player are left out.
    for (uint32_t t = 0; t < ActiveChallenge::kSlots; ++t)
    {
        const Competitor* c = CompetitorAt(int32_t(t));
        for (uint32_t i = 0; c != nullptr && c->player >= 0 && i < count; ++i)
            if (ids[i] == uint32_t(c->player))
                mask |= uint8_t(1u << t);
    }
    // m is null for a plain start, which tells StartChallenge that there is no progress to take
    // over.
    StartChallenge(mid ? m->challenge : s->challenge, mask, m);
}

void ChallengeManager::SendResultTelemetry()
{
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    // Entry 0 of the part times gathers the time of the parts beneath it (see EvaluatePart). It is
    // reported in whole seconds, so 83900000 us is sent as 83.
    const int64_t time = local != nullptr && local->participant.IsSetUp() ? local->participant.PartTimes()[0] : 0;
    Telemetry(kResultTelemetry, "evid", currentChallenge.number);
    Telemetry(kResultTelemetry, "vhid", GetEventCar(currentChallenge));
    Telemetry(kResultTelemetry, "iscp", local != nullptr && local->isCop != 0 ? 1 : 0);
    Telemetry(kResultTelemetry, "damg", local != nullptr ? local->GetDamagePercent() : 0);
    Telemetry(kResultTelemetry, "time", time / 1000000);
    Telemetry(kResultTelemetry, "rcmd", 0);
    if (IsOnline())
    {
        Telemetry(kOnlineResultTelemetry, "evid", currentChallenge.number);
        Telemetry(kOnlineResultTelemetry, "rcrs", GetRacerCount());
        Telemetry(kOnlineResultTelemetry, "cops", GetCopCount());
    }
}

void ChallengeManager::StopChallenge(uint32_t reason)
{
    if (!IsChallengeRunning())
        return;
    ManagerCallLog::Record("Challenges", "StopChallenge", reason);
    // Must come before End and the resets below: the telemetry reads the current challenge and the
    // local participant's time. Other reasons send no result.
    if (reason == 0)
        SendResultTelemetry();
    challenge.End(uint32_t(LocalTeam()), reason == 1);
    currentChallenge = ChallengeInstance();
    active = nullptr;
    if (module != nullptr)
    {
        for (Competitor& c : module->competitors.records)
            c.participant.Reset();
        // Every AI competitor goes; a removal that leaves it in place ends the loop.
        for (int32_t ai = module->competitors.FindCompetitorByType(kCompetitorAI); ai != -1;)
        {
            module->RemoveCompetitorIfActive(ai, kStopRemovesAIReason);
            // Searched afresh after each removal, because the removal changes which AI competitor
            // is found first.
            const int32_t next = module->competitors.FindCompetitorByType(kCompetitorAI);
            if (next == ai)
                break;
            ai = next;
        }
    }
    static constexpr const char* kStopResets[] = {"EventBrowser",   "AIStatistics", "Milestones",
                                                  "EventBrowserB",  "ModeReset",    "ModeCounters",
                                                  "PursuitReset",   "ProgressionFlag"};
    for (const char* reset : kStopResets)
        ManagerCallLog::Record("ChallengeStopReset", reset);
    // The next event's milestones start from the statistics as they will stand then.
    if (module != nullptr)
        module->milestones.Stop();
    // The origin belongs to one start; left in place, the next start would report it again.
    startOriginWhere[0] = startOriginHow[0] = '\0';
}

// ---- Competitors -----------------------------------------------------------------------------

void ChallengeManager::AddCompetitor(int32_t competitor)
{
    // Joins a competitor to a challenge in progress. The marks and the team are set on each
    // machine that calls this; only the host, or an offline game, goes on to send the newcomer the
    // state so far.
    Competitor* c = CompetitorAt(competitor);
    if (!IsChallengeRunning() || c == nullptr)
        return;
    challenge.takingPart[competitor] = 1;
    // Until the slot is ready, Update evaluates nobody. A local or AI competitor becomes ready in
    // the next Update, a remote one when its first update message arrives.
    challenge.ready[competitor] = 0;
    c->team = int32_t(TeamOf(*c));
    if (IsOnline() && !IsHost())
        return;
    StartMidChallengeMessage m;
    // Addressed to the newcomer alone: player 3 gives the mask 0x08.
    m.recipientMask = c->player >= 0 && c->player < 8 ? uint8_t(1u << c->player) : 0;
    m.challenge = currentChallenge.number;
    // The module is known to exist here, because CompetitorAt returns null without one.
    m.values[0] = module->modes.modeValues[0];
    m.values[1] = module->modes.modeValues[1];
    // One count serves both the primitive flags and the split times, so the larger is taken: 12
    // primitives and 5 parts give 12, if kMaxFlags allows. Split entries 5 to 11 are then sent as
    // kNoTime.
    const uint32_t n = std::min<uint32_t>(std::max(challenge.GetPrimitiveCount(), challenge.GetPartCount()),
                                          StartMidChallengeMessage::kMaxFlags);
    m.n = n;
    // The newcomer is named too, since its takingPart mark is already set.
    for (uint32_t s = 0; s < ActiveChallenge::kSlots; ++s)
    {
        const Competitor* member = challenge.takingPart[s] != 0 ? CompetitorAt(int32_t(s)) : nullptr;
        if (member != nullptr && member->player >= 0 && m.count < StartMidChallengeMessage::kMaxEntities)
            m.entities[m.count++] = uint32_t(member->player);
    }
    for (uint32_t t = 0; t < ActiveChallenge::kTeams; ++t)
    {
        const ChallengeParticipant& team = challenge.teams[t];
        m.slotValues[t] = team.part >= 0 ? uint32_t(team.part) : 0;
        for (uint32_t i = 0; team.IsSetUp() && i < n && i < challenge.GetPrimitiveCount(); ++i)
            m.slotFlags[t][i] = team.Succeeded()[i];
    }
    // TeamOf returns 0 or 1, so the index is in range. The split times sent are those of the
    // newcomer's own team.
    const ChallengeParticipant& own = challenge.teams[c->team];
    for (uint32_t i = 0; i < n; ++i)
        m.flagValues[i] = uint64_t(own.IsSetUp() && i < challenge.GetPartCount() ? own.SplitTimes()[i]
                                                                                 : ChallengeParticipant::kNoTime);
    SendGameLogicMessage(m);
}

void ChallengeManager::OnCompetitorRemoved(int32_t competitor)
{
    ManagerCallLog::Record("Challenges", "OnCompetitorRemoved", uint64_t(int64_t(competitor)));
    if (competitor < 0 || competitor >= int32_t(ActiveChallenge::kSlots))
        return;
    // Clearing both marks takes the slot out of the readiness test, the team merge and the end
    // test, and a later competitor in this slot has to become ready anew.
    challenge.takingPart[competitor] = 0;
    challenge.ready[competitor] = 0;
}

// ---- Per frame -------------------------------------------------------------------------------

bool ChallengeManager::StartDefinition()
{
    // Called by Update each frame while `active` is null; false means either keep waiting or,
    // after a refusal, that the challenge was dropped.
    if (Contract::IsPending(definitionRequest.state))
        return false;
    const uint8_t* text = definitionHandle.GetData();
    const uint32_t bytes = definitionHandle.GetBytes();
    // Without its definition the challenge keeps waiting.
    if (text == nullptr || bytes == 0)
        return false;
    // Teams are given out before the start because LocalTeam, passed to it below, reads the local
    // competitor's team.
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        if (Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr)
            c->team = int32_t(TeamOf(*c));
    // The reader's arena of kParseHeapBytes, in a heap with room for its own records.
    std::unique_ptr<uint8_t[]> heapMemory(new uint8_t[kParseHeapBytes + kParseHeapSlack]);
    MemoryHeap heap;
    auto reader = std::make_unique<XmlReader>();
    // The definition is parsed from a terminated copy: the resource's bytes need not end in a zero.
    const uint32_t length = uint32_t(strnlen(reinterpret_cast<const char*>(text), bytes));
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    bool parsed = heap.Init(heapMemory.get(), kParseHeapBytes + kParseHeapSlack);
    if (parsed)
    {
        reader->Init(&heap, kParseHeapBytes);
        // A full arena counts as a failure even when parsing reports success.
        parsed = reader->Parse(copy.get()) && reader->GetRoot() != nullptr && !reader->IsArenaFull();
    }
    // The root is asked for only after a successful parse. Start has to take over all it needs
    // from the tree, because the reader and its heap are released right after it.
    const bool started = parsed && challenge.Start(reader->GetRoot(), uint32_t(LocalTeam()),
                                                   hasStartData != 0 ? &startData : nullptr);
    // The reader lives in the heap, so it is released before the heap is shut down.
    reader->Release();
    heap.Shutdown();
    // The bundle goes whether or not the start succeeded; the text was parsed from a copy and is
    // not needed again.
    releaseRequest.ResetAndAddBundle(kDefinitionsBundle, kInstancesTable, &releaseCompletion);
    releaseRequest.Submit();
    if (!started)
    {
        // A definition that cannot be read or does not fit is never started.
        std::fprintf(stderr, "challenge %d: the definition is refused (%s)\n", currentChallenge.number,
                     parsed ? "too large" : "no element or no memory");
        // The instance is emptied along with the challenge, as in StopChallenge, so the refused
        // definition does not stay the current challenge.
        challenge.Reset();
        currentChallenge = ChallengeInstance();
        return false;
    }
    // AdvanceTeam arms a time limit for a team only while its byte here is not 0.
    for (uint8_t& b : slotBytes)
        b = 1;
    // Set last: from the next Update on, this pointer is what lets the per-frame work run.
    active = &challenge;
    return true;
}

void ChallengeManager::StepClock(float dt, bool clockRunning, int64_t now)
{
    (void)dt;
    (void)now;
    // Counted in calls and before anyone is known to be ready, so the first update message does
    // not wait for the others.
    for (uint32_t& counter : challenge.sendCounters)
        ++counter;
    bool timing = false;
    int64_t largest = 0;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
    {
        const Competitor* c = IsCompetitorTakingPart(s) && challenge.ready[s] != 0 ? CompetitorAt(s) : nullptr;
        if (c == nullptr || !c->participant.IsSetUp())
            continue;
        const ChallengeParticipant& p = c->participant;
        largest = std::max(largest, p.PartTimes()[0]);
        // A part outside the list, such as the one past the last that marks a finish, does not
        // keep the clock going.
        if (p.part < 0 || uint32_t(p.part) >= challenge.GetPartCount())
            continue;
        // kNoTimedPart is tested first, so lastTimedPart is not used as an index when the
        // participant has no timed range.
        const bool lastOpen =
            p.firstTimedPart == ChallengeParticipant::kNoTimedPart || p.SplitTimes()[p.lastTimedPart] == ChallengeParticipant::kNoTime;
        const bool started = p.startTimerPrimitive >= 0 && p.Succeeded()[p.startTimerPrimitive] != 0;
        if (lastOpen || uint32_t(p.part) <= p.lastTimedPart || started)
            timing = true;
    }
    // While someone is being timed the shared time advances with the clock. Otherwise it takes the
    // largest time a ready competitor has gathered, which can move it back: from 61200000 to
    // 61050000, say.
    if (timing && clockRunning)
        challenge.challengeTime += StepMicroseconds(SimClock());
    else
        challenge.challengeTime = largest;
}

void ChallengeManager::Update()
{
    // Nothing advances while raceState is 0, not even the start of a definition that has already
    // arrived.
    if (!IsChallengeRunning() || module == nullptr || module->modes.raceState == 0)
        return;
    // The frame that starts the definition does nothing else; evaluation begins with the next one.
    if (active == nullptr)
    {
        StartDefinition();
        return;
    }
    const GameClock* clock = SimClock();
    const bool running = clock != nullptr && clock->running != 0;
    const int64_t now = clock != nullptr ? int64_t(clock->timeUs) : 0;
    StepClock(clock != nullptr ? clock->step * clock->scale : 0.0f, running, now);
    bool allReady = true;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
    {
        Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
        if (c == nullptr)
            continue;
        // Remote players are missing here on purpose: HandleMessage marks them ready when their
        // update arrives, which shows that their machine has the challenge too.
        if (c->type == kCompetitorLocalPlayer || c->type == kCompetitorAI)
            challenge.ready[s] = 1;
        if (!c->participant.IsSetUp())
            c->participant.SetUp(challenge);
        // One slot that is not ready holds up evaluation for all of them, so that nobody gathers
        // time ahead of the others.
        allReady = allReady && challenge.ready[s] != 0;
    }
    if (allReady)
    {
        for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        {
            Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
            if (c == nullptr || c->type == kCompetitorRemotePlayer || !c->participant.IsSetUp())
                continue;
            // The cast also catches negative teams: -1 becomes 0xFFFFFFFF, is out of range and
            // falls to team 0.
            const uint32_t t = uint32_t(c->team) < ActiveChallenge::kTeams ? uint32_t(c->team) : 0;
            ChallengeParticipant& team = challenge.teams[t];
            // The team leads and its members follow. Remote members were skipped above because
            // their part comes from their own messages.
            if (c->participant.part != team.part)
            {
                c->participant.previousPart = c->participant.part;
                c->participant.part = team.part;
            }
            // With the clock stopped no script runs, so wait counters and part times stand still
            // as well.
            if (running && c->participant.finished == 0 && !c->participant.HasFinished())
                EvaluatePart(s, c->participant, team, challenge.GetTeamTableName(t));
        }
        // The order matters: AdvanceTeams reads the merged flags and the teamHasMembers and
        // teamInStep marks that MergeTeams has just written.
        MergeTeams();
        AdvanceTeams(now);
    }
    // Sent outside the readiness test. These messages are what makes this machine ready on the
    // others; sent only after everyone was ready, they would leave the machines waiting for one
    // another.
    const int32_t local = module->competitors.localIndex;
    if (local >= 0 && local < int32_t(ActiveChallenge::kSlots) && IsOnline() &&
        challenge.sendCounters[local] >= kUpdateInterval)
    {
        SendUpdate(local);
        challenge.sendCounters[local] = 0;
    }
}

// Gives each primitive of the part a global script table holding its parameters, and removes the
// tables of the team's previous part. Members of one team share the tables, so only the first
// evaluation after a change of part does the work.
void ChallengeManager::PublishPrimitives(uint32_t team, uint32_t part, const char* teamTable)
{
    const ActiveChallenge::Part& r = challenge.parts[part];
    if (challenge.publishedFirst[team] == int32_t(r.firstPrimitive) && challenge.publishedCount[team] == r.primitiveCount)
        return;
    ScriptHost* host = challenge.scriptHost;
    lua_State* L = host != nullptr ? host->GetState() : nullptr;
    char name[ActiveChallenge::kTableNameCapacity + 8];
    // publishedFirst is negative while nothing has been published, so there is nothing to remove
    // the first time.
    if (L != nullptr && challenge.publishedFirst[team] >= 0)
    {
        for (uint32_t i = 0; i < challenge.publishedCount[team]; ++i)
        {
            challenge.FormatPrimitiveTableName(team, uint32_t(challenge.publishedFirst[team]) + i, name, sizeof name);
            lua_pushnil(L);
            ScriptHost::SetGlobal(L, name);
        }
        // The full collection frees the tables just dropped; the collector is then stopped, so Lua
        // starts no collection of its own during the evaluations that follow.
        ScriptHost::Collect(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCSTOP, 0);
    }
    challenge.publishedFirst[team] = int32_t(r.firstPrimitive);
    challenge.publishedCount[team] = r.primitiveCount;
    // The table, a field's value and its protected write.
    if (L == nullptr || !ScriptHost::MakeRoom(L, 6))
        return;
    for (uint32_t i = 0; i < r.primitiveCount; ++i)
    {
        // Primitives are numbered across the whole definition: a part whose first is 4 and whose
        // count is 3 owns 4, 5 and 6. Table names and prim_index use this number, not the place
        // within the part.
        const uint32_t index = r.firstPrimitive + i;
        const ActiveChallenge::Primitive& primitive = challenge.primitives[index];
        challenge.FormatPrimitiveTableName(team, index, name, sizeof name);
        ScriptFunctionCall tables;
        tables.state = L;
        tables.EnsureGlobalTable(name);
        ScriptHost::GetGlobal(L, name);
        // Parameters reach the script as text, even those that look like numbers.
        for (uint32_t k = 0; k < primitive.parameterCount; ++k)
            SetTextField(L, challenge.GetParameterName(primitive.firstParameter + k),
                         challenge.GetParameterValue(primitive.firstParameter + k));
        SetNumberField(L, "prim_index", index);
        SetNumberField(L, "part_index", part);
        // Links the team's shared table into the primitive's own, so a script can reach team-wide
        // values from its argument.
        ScriptHost::GetGlobal(L, teamTable);
        ScriptHost::SetField(L, -2, "Globals");
        // Removes the primitive's table, keeping the stack level from one round to the next.
        lua_pop(L, 1);
    }
}

// Runs the scripts of the participant's current part, then records its split time, then adds this
// frame's step to its times. Flags and times go to the participant; the team is only read here,
// for its index and finished child parts.
void ChallengeManager::EvaluatePart(int32_t competitor, ChallengeParticipant& participant, ChallengeParticipant& team,
                                    const char* teamTable)
{
    const int32_t p = participant.part;
    if (p < 0 || uint32_t(p) >= challenge.GetPartCount() || !participant.IsSetUp())
        return;
    const uint32_t part = uint32_t(p);
    // Recovered from the team's address, so the reference has to be an element of challenge.teams.
    const uint32_t teamIndex = uint32_t(&team - challenge.teams);
    if (teamIndex < ActiveChallenge::kTeams)
        PublishPrimitives(teamIndex, part, teamTable);
    const GameClock* clock = SimClock();
    const int64_t now = clock != nullptr ? int64_t(clock->timeUs) : 0;
    const ActiveChallenge::Part& r = challenge.parts[part];
    const bool local = module != nullptr && competitor == module->competitors.localIndex;
    ScriptHost* host = challenge.scriptHost;
    char name[ActiveChallenge::kTableNameCapacity + 8];
    for (uint32_t i = 0; i < r.primitiveCount; ++i)
    {
        const uint32_t index = r.firstPrimitive + i;
        uint8_t& succeeded = participant.Succeeded()[index];
        int16_t& counter = participant.WaitCounters()[index];
        // Past the limit, the primitives of parts before the limit's part count as done without
        // their scripts being asked, which lets the team move on towards that part.
        if (challenge.timeLimitActive != 0 && challenge.timeLimit != ChallengeParticipant::kNoTime &&
            now > challenge.timeLimit && p < challenge.timeLimitPart)
        {
            succeeded = 1;
            participant.timedOut = 1;
            continue;
        }
        // A negative counter keeps the script from being called again, a positive one skips that
        // many frames. After a result of 3, three frames count it down to 0 and the fourth calls
        // the script.
        if (counter < 0)
            ;
        else if (counter > 0)
            --counter;
        else
        {
            const int32_t type = challenge.primitives[index].type;
            const char* function = ChallengePrimitiveRegistry::GetType(type);
            // The local player uses the table registered for the type; the AI uses its own, so the
            // same primitive can have different functions for each.
            const char* table = local ? ChallengePrimitiveRegistry::GetCategory(type) : "Primitive_AI";
            ScriptFunctionCall call;
            lua_State* luaState = host != nullptr ? host->GetState() : nullptr;
            // The stack height before the call: results are found from here, and the stack is cut
            // back to it afterwards.
            const int base = luaState != nullptr ? lua_gettop(luaState) : 0;
            if (luaState != nullptr && function != nullptr && table != nullptr)
                call.Begin(luaState, function, table);
            // A lookup that found no function may have left values on the stack; they are removed
            // here because no call follows to use them.
            if (call.isFunction == 0 && luaState != nullptr)
                lua_settop(luaState, base);
            if (call.isFunction != 0)
            {
                challenge.FormatPrimitiveTableName(teamIndex, index, name, sizeof name);
                // If the global holds something other than a table, a new one takes its place. The
                // value popped was already counted as an argument, so the count is lowered before
                // the replacement is pushed.
                if (call.PushGlobal(name) && !lua_istable(call.state, -1))
                {
                    lua_pop(call.state, 1);
                    --call.argumentCount;
                    call.PushNewTable();
                }
                // Each field: its value and the protected write.
                if (call.Room(5))
                {
                    // Hands the script its previous answer and the competitor's slot, which the
                    // shared table would not otherwise distinguish between members.
                    SetNumberField(call.state, "score", succeeded != 0 ? 1 : 0);
                    SetNumberField(call.state, "competitor_index", competitor);
                }
                // The first two results: whether it succeeded and its counter.
                const uint32_t top = call.Invoke();
                // After a script error the flag and counter keep their values, so a counter of 0
                // means the call is tried again next frame.
                if (call.status == 0 && top > uint32_t(base))
                {
                    // Only a number, or text that converts to one, changes the flag, and it must
                    // be above 0 to succeed. Booleans and nil leave the flag as it was.
                    if (lua_isnumber(call.state, base + 1))
                        succeeded = lua_tonumber(call.state, base + 1) > 0.0 ? 1 : 0;
                    // Clamped before the narrowing cast: 100000 becomes 32767 rather than
                    // wrapping, and -7 becomes -1, which still means no further calls.
                    if (top > uint32_t(base) + 1 && lua_isnumber(call.state, base + 2))
                        counter = int16_t(std::clamp(lua_tonumber(call.state, base + 2), -1.0, 32767.0));
                }
                lua_settop(luaState, base);
            }
            else if (!local)
            {
                // The AI has no function for it: it counts as done.
                succeeded = 1;
                counter = kNoAIFunctionCounter;
            }
        }
        // In an ordered part the first primitive not yet done hides those after it: they are not
        // called and their wait counters do not run.
        if (succeeded == 0 && challenge.PartHasFlag(part, ActiveChallenge::kInOrder))
            break;
    }
    // The split time of a timed part once it and its children are complete for the team.
    int64_t* split = participant.SplitTimes();
    // Written only while empty, so a later frame on the same part does not overwrite the split.
    if (challenge.PartHasFlag(part, ActiveChallenge::kTimed) && split[part] == ChallengeParticipant::kNoTime &&
        challenge.AllPrimitivesSucceeded(part, participant))
    {
        bool childrenDone = true;
        for (uint32_t child = r.firstChild; child != ActiveChallenge::kNoLink && team.IsSetUp();
             child = challenge.parts[child].nextSibling)
            childrenDone = childrenDone && team.PartDone()[child] != 0;
        // Taken before this frame's step is added further down, so the split excludes the current
        // frame.
        if (childrenDone)
            split[part] = participant.PartTimes()[part];
    }
    const bool hasTimedRange = participant.firstTimedPart != ChallengeParticipant::kNoTimedPart;
    const bool lastSplit = hasTimedRange && split[participant.lastTimedPart] != ChallengeParticipant::kNoTime;
    const bool startTimer = participant.startTimerPrimitive >= 0 &&
                            participant.Succeeded()[participant.startTimerPrimitive] != 0;
    // Time does not run before the first timed part unless the start-timer primitive has
    // succeeded, which starts it early.
    const bool beforeRange = part < participant.firstTimedPart && !startTimer;
    if (participant.finished != 0 || lastSplit || beforeRange)
        return;
    const int64_t step = StepMicroseconds(clock);
    // The step is added to the part and each ancestor: if part 5 lies under 2 and 2 under 0, all
    // three grow. A parent's time thus covers its children's.
    for (int32_t a = p; a >= 0; a = challenge.parts[uint32_t(a)].parent)
        participant.PartTimes()[a] += step;
}

// Rebuilds each team's flags for its current part from its members, so a member's lost success
// also disappears from the team. A team outside the part list, such as a finished one, is left as
// it stands.
void ChallengeManager::MergeTeams()
{
    for (uint32_t t = 0; t < ActiveChallenge::kTeams; ++t)
    {
        ChallengeParticipant& team = challenge.teams[t];
        if (!team.IsSetUp() || team.part < 0 || uint32_t(team.part) >= challenge.GetPartCount())
            continue;
        const ActiveChallenge::Part& r = challenge.parts[uint32_t(team.part)];
        const bool asTeam = challenge.PartHasFlag(uint32_t(team.part), ActiveChallenge::kAsTeam);
        challenge.teamHasMembers[t] = 0;
        challenge.teamInStep[t] = 1;
        for (uint32_t i = 0; i < r.primitiveCount; ++i)
            team.Succeeded()[r.firstPrimitive + i] = 0;
        bool first = true;
        for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
        {
            const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
            if (c == nullptr || c->team != int32_t(t) || !c->participant.IsSetUp())
                continue;
            const ChallengeParticipant& member = c->participant;
            challenge.teamHasMembers[t] = 1;
            // A member on another part contributes no flags and holds the team back: AdvanceTeams
            // skips a team that is not in step.
            if (member.part != team.part)
                challenge.teamInStep[t] = 0;
            else
            {
                for (uint32_t i = 0; i < r.primitiveCount; ++i)
                {
                    uint8_t& flag = team.Succeeded()[r.firstPrimitive + i];
                    const uint8_t own = member.Succeeded()[r.firstPrimitive + i];
                    // The first member's flag is copied, since combining with the cleared 0 by
                    // "and" could never give 1. For members 1, 0, 1 the result is 0 in an as-team
                    // part, where all must succeed, and 1 otherwise.
                    flag = first ? own : (asTeam ? uint8_t(flag & own) : uint8_t(flag | own));
                }
                first = false;
            }
            // The largest time any member has gathered, including members out of step; the team's
            // value does not go down here.
            for (uint32_t k = 0; k < challenge.GetPartCount(); ++k)
                team.PartTimes()[k] = std::max(team.PartTimes()[k], member.PartTimes()[k]);
        }
    }
}

// Online, one machine moves a team on: the one whose player has the smallest user id among its
// members. With ids 40 and 17, the machine of 17 decides; a machine without a local member in the
// team does not.
bool ChallengeManager::DecidesForTeam(uint32_t team) const
{
    if (!IsOnline())
        return true;
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    if (local == nullptr || local->team != int32_t(team) || !IsCompetitorTakingPart(local->index))
        return false;
    const uint64_t own = PlayerUserId(local->player);
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
    {
        const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
        if (c != nullptr && c != local && c->team == int32_t(team) && c->player >= 0 && PlayerUserId(c->player) < own)
            return false;
    }
    return true;
}

void ChallengeManager::AdvanceTeams(int64_t now)
{
    const bool deciding = !IsOnline() || IsHost();
    bool keepLimit = false;
    for (uint32_t t = 0; t < ActiveChallenge::kTeams; ++t)
    {
        ChallengeParticipant& team = challenge.teams[t];
        if (challenge.teamHasMembers[t] == 0 || challenge.teamInStep[t] == 0 || !team.IsSetUp() || team.part < 0 ||
            uint32_t(team.part) >= challenge.GetPartCount())
            continue;
        const uint32_t p = uint32_t(team.part);
        // The limit stays active as long as one of the teams looked at has not yet reached the
        // limit's part.
        if (challenge.timeLimitActive != 0 && team.part < challenge.timeLimitPart)
            keepLimit = true;
        // A part shared by all teams is a meeting point. It completes only when each team with
        // members is in step, on this same part and done with its primitives. Once PartDone is
        // set, later frames fall through to the ordinary advance below.
        if (challenge.PartHasFlag(p, ActiveChallenge::kAllTeams) && team.PartDone()[p] == 0)
        {
            bool everyone = deciding;
            for (uint32_t o = 0; o < ActiveChallenge::kTeams && everyone; ++o)
                if (challenge.teamHasMembers[o] != 0)
                    everyone = challenge.teamInStep[o] != 0 && challenge.teams[o].part == team.part &&
                               challenge.AllPrimitivesSucceeded(p, challenge.teams[o]);
            if (everyone)
            {
                CompletePartForAllTeams(p);
                break;
            }
            continue;
        }
        if (DecidesForTeam(t) && challenge.AllPrimitivesSucceeded(p, team))
            AdvanceTeam(t);
    }
    if (!keepLimit)
        challenge.timeLimitActive = 0;
    // AdvanceTeam only names the part; the end time is fixed here, once, while it is still
    // kNoTime. At 10000000 us with a duration of 30 s the limit is 40000000. The end time is sent,
    // not the duration, and receivers store it unchanged.
    if (deciding && challenge.timeLimitPart != ActiveChallenge::kNoPart &&
        challenge.timeLimit == ChallengeParticipant::kNoTime)
    {
        challenge.timeLimit = now + int64_t(double(challenge.timeLimitDuration) * kMicrosecondsPerSecond);
        challenge.timeLimitActive = 1;
        TimeoutSyncTimeMessage m;
        m.recipientMask = 0xFF;
        m.value = uint32_t(challenge.timeLimitPart);
        m.time = challenge.timeLimit;
        SendGameLogicMessage(m);
    }
}

// Walks the tree of parts: on to the first child not done, or, with none left, mark the part done
// and go back to the parent. With root 0 and children 1 and 2 a team goes 0, 1, 0, 2, 0 and then
// 3, the part count, which stands for the finish. A parent is thus visited again after each child.
void ChallengeManager::AdvanceTeam(uint32_t teamIndex)
{
    if (teamIndex >= ActiveChallenge::kTeams)
        return;
    ChallengeParticipant& team = challenge.teams[teamIndex];
    if (!team.IsSetUp() || team.part < 0 || uint32_t(team.part) >= challenge.GetPartCount())
        return;
    const uint32_t p = uint32_t(team.part);
    int32_t next = -1;
    for (uint32_t child = challenge.parts[p].firstChild; child != ActiveChallenge::kNoLink;
         child = challenge.parts[child].nextSibling)
        if (team.PartDone()[child] == 0)
        {
            next = int32_t(child);
            break;
        }
    bool finished = false;
    if (next < 0)
    {
        team.PartDone()[p] = 1;
        if (int32_t(teamIndex) == LocalTeam())
            challenge.PartComplete(teamIndex);
        if (challenge.parts[p].parent < 0)
        {
            team.previousPart = team.part;
            // One past the last part, so it must be kept from being used as an index; the range
            // tests on team.part elsewhere rely on this.
            team.part = int32_t(challenge.GetPartCount());
            finished = true;
        }
        else
            next = challenge.parts[p].parent;
    }
    if (!finished)
    {
        team.previousPart = team.part;
        team.part = next;
        bool humanMember = false;
        for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
            if (const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr)
                humanMember = humanMember || (c->team == int32_t(teamIndex) && c->type != kCompetitorAI);
        // Entering a part with a timeout names it as the limit's part, but only for a team with a
        // member who is not AI.
        if ((challenge.partFlags[uint32_t(next)] & ActiveChallenge::kTimeout) != 0 && next != challenge.timeLimitPart &&
            humanMember && slotBytes[teamIndex] != 0)
            challenge.timeLimitPart = next;
    }
    // HandleMessage also comes through here when another machine moved the team; this test keeps
    // the receivers from sending the move on again.
    if (DecidesForTeam(teamIndex))
        SendPart(teamIndex, p);
}

// Tells the other machines where the team went and, if the part just left was timed, each member's
// split for it. team.part has already moved on, which is why the finished part is passed
// separately.
void ChallengeManager::SendPart(uint32_t teamIndex, uint32_t donePart)
{
    const ChallengeParticipant& team = challenge.teams[teamIndex];
    SetChallengePartMessage m;
    m.recipientMask = 0xFF;
    m.head[0] = uint8_t(teamIndex);
    m.part = uint32_t(team.part);
    m.flag = team.HasFinished() ? 1 : 0;
    const bool timed = (challenge.partFlags[donePart] & ActiveChallenge::kTimed) != 0;
    for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots) && m.count < SetChallengePartMessage::kMaxPairs; ++s)
    {
        const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
        // The other machines know the members by their players.
        if (c == nullptr || c->team != int32_t(teamIndex) || c->player < 0)
            continue;
        const int64_t split = timed && c->participant.IsSetUp() ? c->participant.SplitTimes()[donePart]
                                                                : ChallengeParticipant::kNoTime;
        m.entities[m.count] = uint32_t(c->player);
        m.values[m.count] = uint64_t(split);
        ++m.count;
    }
    SendGameLogicMessage(m);
}

// Only marks the part as done; the teams themselves move when AdvanceTeams next looks at them.
void ChallengeManager::CompletePartForAllTeams(uint32_t part)
{
    if (part >= challenge.GetPartCount())
        return;
    for (ChallengeParticipant& team : challenge.teams)
        if (team.IsSetUp())
            team.PartDone()[part] = 1;
    // A machine that reached this through the host's message is not the host and so does not send
    // it again.
    if (!IsOnline() || IsHost())
    {
        TeamsSyncedMessage m;
        m.recipientMask = 0xFF;
        std::memcpy(m.payload, &part, sizeof part);
        SendGameLogicMessage(m);
    }
}

void ChallengeManager::SendUpdate(int32_t competitor)
{
    const Competitor* c = CompetitorAt(competitor);
    if (c == nullptr || !c->participant.IsSetUp())
        return;
    const ChallengeParticipant& p = c->participant;
    ChallengeUpdateMessage m;
    m.recipientMask = 0xFF;
    const bool hasPart = p.part >= 0 && uint32_t(p.part) < challenge.GetPartCount() && p.finished == 0;
    // -1 says that the sender has no open part. The receiver still takes such a message as a sign
    // of readiness before ignoring the rest.
    m.value = hasPart ? int16_t(std::min(p.part, 128)) : int16_t(-1);
    if (hasPart)
    {
        const ActiveChallenge::Part& r = challenge.parts[uint32_t(p.part)];
        m.count = uint8_t(std::min<uint32_t>(r.primitiveCount, ChallengeUpdateMessage::kMaxFlags));
        // Flags are numbered from the part's first primitive; the receiver adds its own
        // firstPrimitive to place them.
        for (uint32_t i = 0; i < m.count; ++i)
            m.flags[i] = p.Succeeded()[r.firstPrimitive + i];
    }
    m.times[0] = hasPart ? p.SplitTimes()[p.part] : ChallengeParticipant::kNoTime;
    m.times[1] = p.PartTimes()[0];
    SendGameLogicMessage(m);
}

// ---- Messages --------------------------------------------------------------------------------

void ChallengeManager::HandleMessage(NetworkMessage& message)
{
    // Marked before any test, so a message that is ignored below also counts as handled.
    message.handled = 1;
    const uint32_t id = message.GetType();
    if (id == GameLogicNetwork::kStartChallenge || id == GameLogicNetwork::kStartMidChallenge)
    {
        // Only the session's host starts a challenge on the other machines.
        if (!IsHost() && IsFromHost(message))
            HandleStartMessage(message);
        return;
    }
    if (!IsChallengeRunning() || module == nullptr || message.peerSlot >= 8)
        return;
    // The sender is found by the slot the message came from, not by anything written in the
    // message.
    Competitor* sender = CompetitorAt(module->competitors.FindCompetitorByPlayer(int32_t(message.peerSlot)));
    const uint32_t parts = challenge.GetPartCount();
    switch (id)
    {
    case GameLogicNetwork::kChallengeUpdate:
    {
        if (sender == nullptr)
            return;
        const auto& m = static_cast<const ChallengeUpdateMessage&>(message);
        // Comes before the tests below on purpose: an update that arrives before this machine has
        // started its definition still makes the sender ready.
        challenge.ready[sender->index] = 1;
        bool allReady = true;
        for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
            allReady = allReady && (!IsCompetitorTakingPart(s) || challenge.ready[s] != 0);
        const uint32_t t = uint32_t(sender->team) < ActiveChallenge::kTeams ? uint32_t(sender->team) : 0;
        ChallengeParticipant& p = sender->participant;
        // An update for a part other than the team's current one is late or early and is dropped,
        // so its flags do not land on the wrong primitives.
        if (active == nullptr || module->modes.allowsChallengeSync == 0 || !allReady || m.value < 0 ||
            uint32_t(m.value) >= parts || m.value != challenge.teams[t].part || !p.IsSetUp())
            return;
        p.part = m.value;
        // kNoTime means nothing to report and must not erase a time already stored.
        if (m.times[0] != ChallengeParticipant::kNoTime)
            p.SplitTimes()[m.value] = m.times[0];
        if (m.times[1] != ChallengeParticipant::kNoTime)
            p.PartTimes()[0] = m.times[1];
        const ActiveChallenge::Part& r = challenge.parts[uint32_t(m.value)];
        // The flags are taken only if both machines count the same number of primitives in the
        // part.
        if (m.count == r.primitiveCount)
            for (uint32_t i = 0; i < m.count; ++i)
                p.Succeeded()[r.firstPrimitive + i] = m.flags[i] != 0 ? 1 : 0;
        return;
    }
    case GameLogicNetwork::kSetChallengePart:
    {
        const auto& m = static_cast<const SetChallengePartMessage&>(message);
        const uint32_t t = m.head[0];
        // A part past the last is the team's finish (the decider's team left the root): it counts,
        // or the other machines never see the team finish.
        if (active == nullptr || t >= ActiveChallenge::kTeams || m.part > parts || challenge.teamHasMembers[t] == 0)
            return;
        ChallengeParticipant& team = challenge.teams[t];
        // A team already on that part has nothing to do, which also absorbs a repeated message.
        if (int32_t(m.part) == team.part || team.part < 0 || uint32_t(team.part) >= parts)
            return;
        // Only the team's decider (its member of the smallest user id) or the host speaks for it.
        if (!IsFromHost(message))
        {
            // Apart from the host, only a member of the team may move it, and the loop below turns
            // away a member who is not the one with the smallest id.
            if (sender == nullptr || sender->team != int32_t(t))
                return;
            const uint64_t senderId = PlayerUserId(sender->player);
            for (int32_t s = 0; s < int32_t(ActiveChallenge::kSlots); ++s)
            {
                const Competitor* c = IsCompetitorTakingPart(s) ? CompetitorAt(s) : nullptr;
                if (c != nullptr && c->team == int32_t(t) && c->player >= 0 && PlayerUserId(c->player) < senderId)
                    return;
            }
        }
        const uint32_t count = std::min<uint32_t>(m.count, SetChallengePartMessage::kMaxPairs);
        for (uint32_t i = 0; i < count; ++i)
        {
            Competitor* member = m.entities[i] < 32 ? CompetitorAt(module->competitors.FindCompetitorByPlayer(
                                                          int32_t(m.entities[i])))
                                                    : nullptr;
            if (member == nullptr || !member->participant.IsSetUp())
                continue;
            // team.part is still the part being left, the one the splits belong to, so this must
            // come before AdvanceTeam changes it.
            if (int64_t(m.values[i]) != ChallengeParticipant::kNoTime)
                member->participant.SplitTimes()[team.part] = int64_t(m.values[i]);
            member->participant.finished = m.flag;
        }
        // The message's part only shows that a move is due; the next part is found by the same
        // walk through the tree as on the deciding machine.
        AdvanceTeam(t);
        return;
    }
    case GameLogicNetwork::kTeamsSynced:
    {
        uint32_t part = 0;
        std::memcpy(&part, static_cast<const TeamsSyncedMessage&>(message).payload, sizeof part);
        if (active != nullptr && part < parts)
            CompletePartForAllTeams(part);
        return;
    }
    case GameLogicNetwork::kPersonalBestUpdate:
        if (sender != nullptr)
            sender->participant.bestTime = int64_t(static_cast<const PersonalBestUpdateMessage&>(message).value);
        return;
    case GameLogicNetwork::kTimeoutSyncTime:
    {
        const auto& m = static_cast<const TimeoutSyncTimeMessage&>(message);
        // The host sets the limit itself in AdvanceTeams, so it ignores this message; the others
        // take it only from the host, and only for a part that exists.
        if (IsHost() || !IsFromHost(message) || module->modes.allowsChallengeSync == 0 || m.value >= parts)
            return;
        challenge.timeLimitPart = int32_t(m.value);
        challenge.timeLimit = m.time;
        challenge.timeLimitActive = 1;
        return;
    }
    default:
        return;
    }
}
