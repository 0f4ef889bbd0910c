/*
 * Ranks the competitors of a running challenge, works out the bounty for each finishing place, and
 * fetches the challenge's speedwall and lays it out for display. While a challenge runs, each
 * update rebuilds the result list from the competitors, sorts it, numbers the places of each side
 * and then awards medals; the result getters only read that list. A speedwall request merely notes
 * a challenge id, and the last step of an update sends the query once that id differs from the one
 * fetched. Until the answer arrives, the local player's own best time serves as a wall of one row.
 */
#include "gamelogic/modes/challenge_results.h"

#include <cstdio>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "core/text/crc.h"
#include "gamelogic/challenge_manager.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_interfaces.h"
#include "gamelogic/modes/mode_manager.h"
#include "network/network_module.h"
#include "flow/script/script_host.h"
#include "player/save/json_document.h"

#include <lua.hpp>

namespace challenge_results_detail
{
using Entry = ChallengeResults::ResultEntry;

// A missing network module counts as offline.
bool IsOnline()
{
    const auto* n =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    return n != nullptr && n->IsInOnlineGame();
}

// Members are looked up by the CRC-32 of their name. A null object gives null, so callers can pass
// on an answer that is not there without testing it.
const JsonValue* Member(const JsonObject* object, const char* name)
{
    return object != nullptr ? object->FindMember(StringCrc32(name)) : nullptr;
}

// An integer member; false when it is absent or of another kind.
bool IntegerMember(const JsonObject* object, const char* name, int64_t& out)
{
    // The kind has to be tested before the cast, since static_cast checks nothing. On failure out
    // keeps its former value.
    const JsonValue* v = Member(object, name);
    if (v == nullptr || v->kind != kJsonInteger)
        return false;
    out = static_cast<const JsonInteger*>(v)->value;
    return true;
}

// Milliseconds from the service as microseconds; false when absent, mistyped or too large to
// hold (a hostile answer must not overflow the product).
bool MillisecondsMember(const JsonObject* object, const char* name, int64_t& out)
{
    int64_t ms = 0;
    // INT64_MAX / 1000 is 9223372036854775, the largest count of milliseconds whose product still
    // fits. The test comes before the multiplication because signed overflow is undefined.
    if (!IntegerMember(object, name, ms) || ms > INT64_MAX / 1000 || ms < -(INT64_MAX / 1000))
        return false;
    out = ms * 1000;
    return true;
}

// A 32-bit integer member; false as well when the value does not fit.
bool Int32Member(const JsonObject* object, const char* name, int32_t& out)
{
    int64_t v = 0;
    if (!IntegerMember(object, name, v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

// Null stands for a missing answer, a missing member and a member that is no array alike, and
// callers treat it as an empty wall.
const JsonArray* Speedwall(const JsonObject* answer)
{
    const JsonValue* v = Member(answer, "speedwall");
    return v != nullptr && v->kind == kJsonArray ? static_cast<const JsonArray*>(v) : nullptr;
}

// Left squared, so that the caller can compare it with a squared limit and needs no square root.
// The w components are not used.
float DistanceSquared(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The AI module's answer: the driver of the competitor's car has a route target, is on its
// route and knows its distance to the checkpoint.
bool AIRouteDistanceKnown(const Competitor& c)
{
    const int32_t record = c.aiRecordId;
    // The sign test comes first so that a negative id never reaches the AI calls. A competitor
    // without an AI record therefore counts as unknown.
    return record >= 0 && AIInterface::HasDriverRoute(record) && AIInterface::IsDriverOnRoute(record) &&
           AIInterface::HasDistanceToCheckpoint(record);
}

// Script functions receive no object, so they find the results through the module instance. Each
// link may be missing, and the two functions below then do nothing or answer -1.
ChallengeResults* ModuleResults()
{
    GameLogicModule* module = GameLogicModule::GetInstance();
    ChallengeGameMode* mode = module != nullptr ? module->modes.challengeMode : nullptr;
    return mode != nullptr ? &mode->results : nullptr;
}

int FetchSpeedwallResultsFunction(lua_State*)
{
    if (ChallengeResults* r = ModuleResults())
        r->FetchSpeedwallResults();
    return 0;
}

// A Lua function returns how many results it pushed: one here, none for the fetch. Without results
// the script gets -1, the same as when no target is found.
int GetTargetCompetitorFunction(lua_State* state)
{
    const ChallengeResults* r = ModuleResults();
    lua_pushnumber(state, r != nullptr ? r->GetTargetCompetitor() : -1);
    return 1;
}
} // namespace challenge_results_detail

void ChallengeResults::RegisterScriptFunctions(ScriptHost& host)
{
    host.RegisterFunction("FetchSpeedwallResults", challenge_results_detail::FetchSpeedwallResultsFunction);
    host.RegisterFunction("GetTargetCompetitor", challenge_results_detail::GetTargetCompetitorFunction);
}

// ---- Lifecycle and the rules -------------------------------------------------------------------

void ChallengeResults::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("ChallengeResults", "Init");
    // Runs before Client() is asked, because Client() goes through module, which this class does
    // not set itself.
    GameModeRules::Init(owner, &resultsLink);
    challengeManager = owner != nullptr ? &owner->challenges : nullptr;
    if (WebServiceClient* client = Client())
        client->Reset(speedwallQuery);
    else
        speedwallQuery = WebServiceClient::Query{};
    // Equal ids mean that there is nothing to fetch, so SpeedwallStep stays idle until a request
    // is made.
    fetchedChallengeId = requestedChallengeId = 0;
    for (uint32_t c = 0; c < kCompetitors; ++c)
    {
        copPositionBounty[c] = racerPositionBounty[c] = 0;
        // A placeholder order by slot, which OnActivate replaces with the starting grid.
        cutscenePriority[c] = c;
        lastDistance[c] = kUnknownDistance;
    }
    // Clears the whole buffer and not only its first character.
    std::memset(localName.GetText(), 0, sizeof(char16_t) * kNameCapacity);
    localBestTime = kNoTime;
    displayCount = resultCount = 0;
}

void ChallengeResults::Shutdown()
{
    ManagerCallLog::Record("ChallengeResults", "Shutdown");
    // The answer lives in the client's heap: give it back while the client is known.
    if (WebServiceClient* client = Client())
        client->Release(speedwallQuery);
    challengeManager = nullptr;
    GameModeRules::Shutdown();
}

void ChallengeResults::Reset()
{
    ManagerCallLog::Record("ChallengeResults", "Reset");
}

void ChallengeResults::OnDeactivate()
{
    ManagerCallLog::Record("ChallengeResults", "OnDeactivate");
}

void ChallengeResults::OnActivate()
{
    ManagerCallLog::Record("ChallengeResults", "OnActivate");
    for (uint32_t c = 0; c < kCompetitors; ++c)
    {
        const Competitor* r = module != nullptr ? module->competitors.GetActive(int32_t(c)) : nullptr;
        // Active competitors take their place on the starting grid, and empty slots get
        // kNoPriority.
        cutscenePriority[c] = r != nullptr ? uint32_t(module->competitors.GetStartingGridIndex(int32_t(c))) : kNoPriority;
        // RebuildResults falls back on this value while the tracker has none, so a distance from
        // the previous event must not survive here.
        lastDistance[c] = kUnknownDistance;
    }
    if (IsChallengeCurrent())
        ComputePositionBounties();
    displayCount = 0;
    // If an id was fetched earlier, the two now differ, which makes the next SpeedwallStep release
    // the old query and set the fetched id to 0 as well.
    requestedChallengeId = 0;
}

void ChallengeResults::Update()
{
    ManagerCallLog::Record("ChallengeResults", "Update");
    if (IsChallengeCurrent())
        RebuildResults();
    // Runs without a current challenge too, so that a query left open can still be released and a
    // request made outside a challenge is still sent.
    SpeedwallStep();
}

bool ChallengeResults::IsChallengeCurrent() const
{
    return challengeManager != nullptr && challengeManager->IsChallengeRunning();
}

// Stricter than IsChallengeCurrent: the manager must also have an active challenge object.
bool ChallengeResults::IsPrepared() const
{
    return IsChallengeCurrent() && challengeManager->active != nullptr;
}

// When this is true, module is set and GetActive returns a competitor. RebuildResults and
// GetTimePenalties rely on that and dereference both without another test.
bool ChallengeResults::TakesPart(int32_t competitor) const
{
    return IsChallengeCurrent() && module != nullptr && module->competitors.GetActive(competitor) != nullptr &&
           challengeManager->IsCompetitorTakingPart(competitor);
}

const ChallengeResults::ResultEntry* ChallengeResults::EntryOf(int32_t competitor) const
{
    // Entries are stored in finishing order and not by competitor index, so the list has to be
    // searched.
    for (uint32_t i = 0; i < resultCount && i < kCompetitors; ++i)
        if (int32_t(results[i].competitor) == competitor)
            return &results[i];
    return nullptr;
}

// The place counts from 1 within the competitor's own side, so a racer and a cop can both be
// first. -1 means that the competitor has no entry.
int32_t ChallengeResults::GetFinishPosition(int32_t competitor)
{
    const ResultEntry* e = EntryOf(competitor);
    return e != nullptr ? e->position : -1;
}

void ChallengeResults::GetRaceTime(uint64_t& out, int32_t competitor)
{
    const ResultEntry* e = EntryOf(competitor);
    out = e != nullptr ? uint64_t(e->raceTime) : 0;
}

void ChallengeResults::GetBestTime(uint64_t& out, int32_t competitor)
{
    const ResultEntry* e = EntryOf(competitor);
    out = e != nullptr ? uint64_t(e->personalBest) : 0;
}

int32_t ChallengeResults::GetMedal(int32_t competitor)
{
    const ResultEntry* e = EntryOf(competitor);
    return e != nullptr ? e->medal : 0;
}

// Answers true when no challenge is prepared or the competitor takes no part, so only a recorded
// failure counts as one. RebuildResults awards medals by this answer.
bool ChallengeResults::IsSuccessful(int32_t competitor)
{
    if (!IsPrepared() || !TakesPart(competitor))
        return true;
    return module->competitors.GetActive(competitor)->challengeSuccess != 0;
}

// Finds the first active competitor on the other side from the local player. Without a local
// competitor the side is taken as racer, so the first cop is returned.
int32_t ChallengeResults::GetTargetCompetitor() const
{
    if (module == nullptr)
        return -1;
    const Competitor* local = module->competitors.GetLocalCompetitor();
    const uint8_t localCop = local != nullptr ? local->isCop : 0;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        const Competitor* r = module->competitors.GetActive(c);
        if (r != nullptr && r->isCop != localCop)
            return c;
    }
    return -1;
}

void ChallengeResults::GetTimePenalties(int64_t& out, int32_t competitor) const
{
    out = 0;
    if (IsPrepared() && TakesPart(competitor))
        out = module->competitors.GetActive(competitor)->timePenalties;
}

int64_t ChallengeResults::GetLocalPersonalBest() const
{
    if (module == nullptr || !IsChallengeCurrent())
        return kNoTime;
    return module->saveGame.profile.GetEventBestTime(int32_t(challengeManager->currentChallenge.number));
}

// ---- Results -----------------------------------------------------------------------------------

void ChallengeResults::RebuildResults()
{
    // Emptied before the module is tested, so that without a module the getters find no entries
    // rather than old ones.
    resultCount = 0;
    if (module == nullptr)
        return;
    const RaceDistanceTracker& tracker = module->raceDistances;
    const bool online = challenge_results_detail::IsOnline();
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        if (!TakesPart(c))
            continue;
        const Competitor& r = *module->competitors.GetActive(c);
        ResultEntry e;
        e.competitor = uint32_t(c);
        if (r.participant.IsSetUp())
        {
            e.raceTime = r.participant.PartTimes()[0];
            // Online, a finished racer's time is its final split. The race time is exact only
            // for this machine's own player: another machine's arrives in tenths of a second,
            // cut down and up to an update's interval late, and counts the wait for the team's
            // word that its timed part began. Every machine compared its own exact time with the
            // others' cut-down ones, so each placed the others ahead. The team's decider hands
            // every machine the same final splits, so every game gives the same order and times.
            if (online && HasSetFinalTime(r))
                e.raceTime = r.participant.SplitTimes()[r.participant.lastTimedPart];
            e.personalBest = c == module->competitors.localIndex ? GetLocalPersonalBest() : r.participant.bestTime;
        }
        // Only a finished calculation with a known distance replaces the stored one. Otherwise the
        // last known distance is used again, so a gap in the tracking does not lose the
        // competitor's place.
        if (tracker.IsDone() && tracker.GetRemainingDistance(c) != RaceDistanceTracker::kUnknown)
            lastDistance[c] = tracker.GetRemainingDistance(c);
        e.distance = lastDistance[c];
        results[resultCount++] = e;
    }

    // An insertion sort that only asks whether an entry comes before another: the ordering is
    // not a strict weak order (the proximity rule is not transitive), which a library sort may
    // not be handed. With at most eight entries the result is fixed by the starting order.
    for (uint32_t i = 1; i < resultCount; ++i)
        for (uint32_t j = i; j > 0 && ComesFirst(results[j], results[j - 1]); --j)
        {
            const ResultEntry t = results[j];
            results[j] = results[j - 1];
            results[j - 1] = t;
        }

    int32_t racers = 0, cops = 0;
    // One counter per side runs along the sorted list, so the order racer, racer, cop gets the
    // places 1, 2 and 1. This must come after the sort and before the medals, which depend on the
    // place.
    for (uint32_t i = 0; i < resultCount; ++i)
        results[i].position = module->competitors.records[results[i].competitor].isCop != 0 ? ++cops : ++racers;

    const PlayerStatusManager* status = module->modes.playerStatusManager;
    for (uint32_t i = 0; i < resultCount; ++i)
    {
        ResultEntry& e = results[i];
        const int32_t c = int32_t(e.competitor);
        // An unsuccessful competitor keeps the medal value that a new entry starts with.
        if (!IsSuccessful(c))
            continue;
        const Competitor& r = module->competitors.records[c];
        const int32_t score = status != nullptr ? status->GetScore(c) : 0;
        e.medal = challengeManager->GetEventMedal(challengeManager->currentChallenge.number, e.raceTime, e.position,
                                                  score, r.GetDamagePercent(), r.isCop != 0);
    }
}

bool ChallengeResults::ComesFirst(const ResultEntry& a, const ResultEntry& b) const
{
    using namespace challenge_results_detail;
    // The mask keeps the index within 0 to 7, the range of the eight competitors.
    const Competitor& A = module->competitors.records[a.competitor & 7u];
    const Competitor& B = module->competitors.records[b.competitor & 7u];
    // 1. Progress data first.
    const bool pa = A.participant.IsSetUp(), pb = B.participant.IsSetUp();
    if (pa != pb)
        return pa;
    // With no progress data on either side neither comes first, so the insertion sort leaves the
    // pair in competitor order.
    if (!pa)
        return false;
    // 2. Racers before cops.
    if (A.isCop != B.isCop)
        return A.isCop == 0;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    // 3. Cops by the larger status value.
    if (A.isCop != 0)
    {
        const int32_t va = status != nullptr ? status->GetStatus(A.index)->bounty : 0;
        const int32_t vb = status != nullptr ? status->GetStatus(B.index)->bounty : 0;
        // A strict comparison: cops with equal bounties do not pass each other and keep their
        // starting order.
        return va > vb;
    }
    // 4. Racers still in the race first; eliminated ones by the smaller distance.
    const bool ea = status != nullptr && status->IsEliminated(A.index);
    const bool eb = status != nullptr && status->IsEliminated(B.index);
    if (ea != eb)
        return !ea;
    if (ea)
        return a.distance < b.distance;
    // 5. A final time first; two final times by the smaller race time.
    const bool fa = HasSetFinalTime(A), fb = HasSetFinalTime(B);
    if (fa != fb)
        return fa;
    // Two equal final times decide nothing here and fall through to the position and distance
    // rules below.
    if (fa && a.raceTime != b.raceTime)
        return a.raceTime < b.raceTime;
    // 6. Close cars by which is ahead along its own facing, unless a car is missing or both AI
    // drivers know their route distance.
    const bool carsThere = A.HasCar() && B.HasCar();
    const bool bothKnown = carsThere && RouteKnown(A) && RouteKnown(B);
    if (carsThere && !bothKnown)
    {
        const KoMathVPU::Vector4 posA = RaceCarInterface::GetPosition(A.car);
        const KoMathVPU::Vector4 posB = RaceCarInterface::GetPosition(B.car);
        if (DistanceSquared(posA, posB) < kProximityDistance * kProximityDistance)
        {
            const KoMathVPU::Vector4 facing = RaceCarInterface::GetOrientation(A.car);
            // The dot product of A's facing with the vector from B to A, positive when A is in
            // front. With A facing (1, 0, 0) at x = 5 and B at x = 3 it is 2, so A comes first.
            const float ahead =
                facing.x * (posA.x - posB.x) + facing.y * (posA.y - posB.y) + facing.z * (posA.z - posB.z);
            return ahead > 0.0f;
        }
    }
    // 7. The smaller distance to the finish.
    return a.distance < b.distance;
}

// The order of the tests matters: IsSetUp comes before p.challenge is read, and the part count is
// checked before lastTimedPart is used as an index into the split times.
bool ChallengeResults::HasSetFinalTime(const Competitor& c)
{
    const ChallengeParticipant& p = c.participant;
    return p.IsSetUp() && p.firstTimedPart != ChallengeParticipant::kNoTimedPart &&
           p.lastTimedPart < p.challenge->GetPartCount() &&
           p.SplitTimes()[p.lastTimedPart] != ChallengeParticipant::kNoTime;
}

bool ChallengeResults::RouteKnown(const Competitor& c) const
{
    // A callback, when one is set, replaces the question to the AI module. It receives the
    // competitor's index and the stored context.
    if (routeDistanceKnown != nullptr)
        return routeDistanceKnown(c.index, routeDistanceContext);
    return challenge_results_detail::AIRouteDistanceKnown(c);
}

// ---- Position bounties ---------------------------------------------------------------------------

void ChallengeResults::ComputePositionBounties()
{
    // Cleared first, so that places beyond the number of competitors present stay at 0.
    for (uint32_t k = 0; k < kCompetitors; ++k)
        copPositionBounty[k] = racerPositionBounty[k] = 0;
    if (module == nullptr)
        return;
    uint32_t cops = 0, racers = 0;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        if (!TakesPart(c))
            continue;
        if (module->competitors.records[c].isCop != 0)
        {
            ++cops;
            // The slot stands for a place and not for the competitor being visited: the second cop
            // found fills slot 1 with the bounty for place 2.
            copPositionBounty[cops - 1] = PositionBounty(int32_t(cops), true);
        }
        else
        {
            ++racers;
            racerPositionBounty[racers - 1] = PositionBounty(int32_t(racers), false);
        }
    }
}

// All participants of both sides pay into one pool according to their level, and a place receives
// a percentage of it that also depends on how many compete on its side. Missing managers or
// settings, a place below 1 or an empty side give 0.
int32_t ChallengeResults::PositionBounty(int32_t position, bool cops) const
{
    if (module == nullptr || module->modes.pursuitManager == nullptr || position < 1)
        return 0;
    VastrelReference definition;
    module->modes.GetCurrentGameModeDefinition(definition);
    const uint32_t settingsId = GameModeDefinitionFields::GetPositionBountyId(definition);
    const DovResource::THandle settings = module->modes.pursuitManager->FindTableEntry(settingsId);
    int32_t base = 0, perLevel = 0;
    if (!GameModeDefinitionFields::ReadPositionBountyBase(settings, base, perLevel))
        return 0;
    int64_t pool = 0;
    uint32_t sideCount = 0;
    for (int32_t c = 0; c < int32_t(kCompetitors); ++c)
    {
        if (!TakesPart(c))
            continue;
        const Competitor& r = module->competitors.records[c];
        // Widened to 64 bits before multiplying, so that large figures from the table cannot
        // overflow a 32-bit product.
        pool += int64_t(base) + int64_t(perLevel) * r.GetPlayerLevel(r.isCop);
        if ((r.isCop != 0) == cops)
            ++sideCount;
    }
    if (sideCount == 0)
        return 0;
    int32_t percent = 0;
    // Both indexes count from 0, so the second place on a side of three reads row 2, column 1.
    if (!GameModeDefinitionFields::ReadPositionPercentage(settings, sideCount - 1, uint32_t(position - 1), percent))
        return 0;
    const float product = float(percent) * 0.01f * float(pool);
    // Data-driven figures far out of range must not reach the conversion.
    if (!(product > -2147483520.0f && product < 2147483520.0f))
        return 0;
    // The range test above has left a value that fits an int32_t, and the conversion drops its
    // fraction.
    const int32_t bounty = int32_t(product);
    // Cuts the amount to whole hundreds. Half of a pool of 5250 is 2625, which becomes 26 * 100 =
    // 2600.
    return (bounty / 100) * 100;
}

// ---- The speedwall -------------------------------------------------------------------------------

WebServiceClient* ChallengeResults::Client() const
{
    return module != nullptr ? &module->webService : nullptr;
}

// Null until the wall last asked for has been answered, which lets the readers below fall back on
// their defaults.
const JsonObject* ChallengeResults::Answer() const
{
    return IsSpeedwallReady() ? WebServiceClient::GetAnswerObject(speedwallQuery) : nullptr;
}

// Sends nothing to the web service itself. It notes the id from the launch settings, which
// SpeedwallStep picks up in an update, and sends the local best time out as a message.
void ChallengeResults::FetchSpeedwallResults()
{
    ChallengeGameMode* mode = module != nullptr ? module->modes.challengeMode : nullptr;
    // Without a challenge mode the id is 0, which SpeedwallStep treats as no request.
    requestedChallengeId = mode != nullptr ? mode->GetLaunchSettings()->challengeId : 0;
    PersonalBestUpdateMessage m;
    m.recipientMask = 0xFF;
    m.value = uint64_t(GetLocalPersonalBest());
    SendGameLogicMessage(m);
}

bool ChallengeResults::IsSpeedwallReady() const
{
    // The ids must match because the query may still hold the answer to an earlier request: after
    // a new id is noted, the old answer stays until SpeedwallStep releases it.
    return requestedChallengeId != 0 && requestedChallengeId == fetchedChallengeId && speedwallQuery.open != 0 &&
           speedwallQuery.state == WebServiceClient::kAnswered;
}

void ChallengeResults::SpeedwallStep()
{
    // The fetched id is set when a query is sent and not when it is answered. The ids are
    // therefore equal while waiting too, and asking again for the same challenge sends nothing.
    if (requestedChallengeId == fetchedChallengeId)
        return;
    WebServiceClient* client = Client();
    if (client == nullptr)
        return;
    if (speedwallQuery.open != 0)
    {
        // A query that could not be sent is over as well: waiting on it would block every later
        // fetch.
        const uint32_t s = speedwallQuery.state;
        if (s != WebServiceClient::kAnswered && s != WebServiceClient::kFailed && s != WebServiceClient::kNotSent)
            return;
        // The finished query gives its answer back before the same query object is used again or
        // the request is dropped.
        client->Release(speedwallQuery);
    }
    if (requestedChallengeId == 0)
    {
        fetchedChallengeId = 0;
        return;
    }
    fetchedChallengeId = requestedChallengeId;

    const Competitor* local = module->competitors.GetLocalCompetitor();
    const bool cop = local != nullptr && local->isCop != 0;
    // Without a current challenge the query names the one asked for.
    const uint32_t challengeId =
        IsChallengeCurrent() ? uint32_t(challengeManager->currentChallenge.number) : requestedChallengeId;
    char id[16];
    // The largest 32-bit number has ten digits, so with the terminator it fits the 16 characters.
    std::snprintf(id, sizeof id, "%u", challengeId);
    VastrelReference definition;
    if (IsChallengeCurrent())
        module->modes.GetCurrentGameModeDefinition(definition);
    const char* type = GameModeDefinitionFields::GetSpeedwallType(definition, challenge_results_detail::IsOnline(), cop);
    client->BeginQuery(speedwallQuery, kSpeedwallComponent);
    client->AddParameter(speedwallQuery, "action", kSpeedwallAction);
    client->AddParameter(speedwallQuery, "challenge_id", id);
    client->AddParameter(speedwallQuery, "is_cop", cop ? "true" : "false");
    // Without a type an empty text is sent, so the query carries the same four parameters every
    // time.
    client->AddParameter(speedwallQuery, "speedwall_type", type != nullptr ? type : "");

    // Taken as the query goes out, because this time and the name below form the one row shown
    // until the answer is there.
    localBestTime = module->saveGame.profile.GetEventBestTime(int32_t(challengeId));
    localName.Assign(local != nullptr ? local->name : u"");
    client->Submit(speedwallQuery);
}

// Before the answer there is one row if the local player has a best time, and none otherwise. An
// answer without a wall counts as 0 rows.
uint32_t ChallengeResults::GetSpeedwallCount() const
{
    if (!IsSpeedwallReady())
        return localBestTime != kNoTime ? 1 : 0;
    const JsonArray* wall = challenge_results_detail::Speedwall(Answer());
    return wall != nullptr ? wall->count : 0;
}

const JsonObject* ChallengeResults::GetSpeedwallEntry(uint32_t i) const
{
    const JsonArray* wall = challenge_results_detail::Speedwall(Answer());
    const JsonValue* v = wall != nullptr ? wall->GetElement(i) : nullptr;
    return v != nullptr && v->kind == kJsonObject ? static_cast<const JsonObject*>(v) : nullptr;
}

int32_t ChallengeResults::GetSpeedwallPosition(uint32_t i) const
{
    if (!IsSpeedwallReady())
        return i == 0 && localBestTime != kNoTime ? 1 : 0;
    int32_t pos = 0;
    return challenge_results_detail::Int32Member(GetSpeedwallEntry(i), "pos", pos) ? pos : 0;
}

// The text belongs to the answer, so the pointer must not be kept beyond the release of the query.
const char* ChallengeResults::GetSpeedwallName(uint32_t i) const
{
    const JsonValue* v = challenge_results_detail::Member(GetSpeedwallEntry(i), "gamertag");
    return v != nullptr && v->kind == kJsonString ? static_cast<const JsonString*>(v)->text : nullptr;
}

bool ChallengeResults::GetSpeedwallWideName(uint32_t i, FixedWideString& out) const
{
    // Emptied first, so that a false result never leaves a former name in out.
    out.Assign(u"");
    if (!IsSpeedwallReady())
    {
        if (i != 0 || localBestTime == kNoTime)
            return false;
        out.Assign(localName);
        return true;
    }
    const char* name = GetSpeedwallName(i);
    if (name == nullptr)
        return false;
    out.AssignUtf8(name);
    return true;
}

void ChallengeResults::GetSpeedwallTime(int64_t& out, uint32_t i) const
{
    out = kNoTime;
    if (!IsSpeedwallReady())
    {
        // Only row 0 exists before the answer. It passes on the local best time, which may itself
        // be kNoTime.
        if (i == 0)
            out = localBestTime;
        return;
    }
    int64_t t = 0;
    if (challenge_results_detail::MillisecondsMember(GetSpeedwallEntry(i), "timems", t))
        out = t;
}

// Returns the row of the entry flagged as the user's, counted from 1, and not its "pos" member. -1
// means that no row is flagged or that there is no answer.
int32_t ChallengeResults::GetUserSpeedwallPosition() const
{
    const JsonArray* wall = challenge_results_detail::Speedwall(Answer());
    for (uint32_t i = 0; wall != nullptr && i < wall->count; ++i)
    {
        const JsonValue* v = challenge_results_detail::Member(GetSpeedwallEntry(i), "isUser");
        if (v != nullptr && v->kind == kJsonBool && static_cast<const JsonBool*>(v)->value != 0)
            return int32_t(i) + 1;
    }
    return -1;
}

void ChallengeResults::GetMyTime(int64_t& out) const
{
    out = kNoTime;
    int64_t t = 0;
    // A time of 0 is read as having none, so out stays kNoTime.
    if (challenge_results_detail::MillisecondsMember(Answer(), "myTime", t) && t != 0)
        out = t;
}

int32_t ChallengeResults::GetMyBounty() const
{
    int32_t b = 0;
    return challenge_results_detail::Int32Member(Answer(), "myBounty", b) ? b : 0;
}

void ChallengeResults::AppendDisplay(const SpeedwallEntry& entry)
{
    if (displayCount < kDisplayEntries)
        display[displayCount++] = entry;
}

// Copies the wall into a working list, takes out the player's old row, puts the new one in at
// position, and then shows a few rows around it. Rows are appended after those already in display,
// whose count is reset in OnActivate and not here.
void ChallengeResults::BuildSpeedwallDisplay(int32_t position, int64_t time, bool insert)
{
    SpeedwallEntry fresh;
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    fresh.name.Assign(local != nullptr ? local->name : u"");
    if (!insert)
        position = 1;
    fresh.time = time;
    fresh.position = uint32_t(position);
    if (!IsSpeedwallReady())
    {
        // With no answer to place it in, the new result is shown alone.
        if (insert)
            AppendDisplay(fresh);
        return;
    }

    // The working list: at most this many entries of the answer are read.
    SpeedwallEntry list[kSpeedwallWorkingEntries];
    uint32_t size = 0;
    const uint32_t count = GetSpeedwallCount();
    for (uint32_t i = 0; i < count && size < kSpeedwallWorkingEntries; ++i, ++size)
    {
        GetSpeedwallWideName(i, list[size].name);
        GetSpeedwallTime(list[size].time, i);
        // The row number is used here and not the service's "pos".
        list[size].position = i + 1;
    }

    const int32_t user = GetUserSpeedwallPosition();
    if (user != -1 && insert && uint32_t(user) <= size)
    {
        const uint32_t old = uint32_t(user) - 1;
        // The player's older time is kept when it is better: with 50 seconds on the wall, a new
        // run of 55 is shown as 50. kNoTime is ruled out first because it is no real time to
        // compare.
        if (list[old].time != kNoTime && list[old].time < fresh.time)
            fresh.time = list[old].time;
        // Closes the gap, so that the player does not appear twice after the insertion.
        for (uint32_t i = old; i + 1 < size; ++i)
            list[i] = list[i + 1];
        --size;
    }
    // A position outside the list, or a full list, keeps the new entry out.
    if (insert && position >= 1 && uint32_t(position) <= size + 1 && size < kSpeedwallWorkingEntries)
    {
        // Moves rows from the end towards the gap, so that none is overwritten before it has been
        // copied. With three rows and position 2, rows 3 and 2 move down and index 1 becomes free.
        for (uint32_t i = size; i > uint32_t(position - 1); --i)
            list[i] = list[i - 1];
        list[position - 1] = fresh;
        ++size;
    }
    for (uint32_t i = position > 1 ? uint32_t(position - 1) : 0; i < size; ++i)
        list[i].position = i + 1;

    // The window starts one row before the player's, or two when the player is last of at least
    // three. Position 5 of 9 starts at row 4, and position 5 of 5 at row 3, so the end of the wall
    // still shows two rivals. Position 1 gives a start of -1, which the loop skips. 64-bit
    // arithmetic keeps the subtraction from overflowing.
    int64_t s = int64_t(position) - 1;
    if (int64_t(size) == int64_t(position) && size >= 3)
        --s;
    for (int64_t i = s - 1; i < int64_t(size) && displayCount < kDisplayEntries; ++i)
        if (i >= 0)
            AppendDisplay(list[i]);
}
