/*
 * Keeps who chases whom as one record per competitor slot, and turns starts, ends and cooldown
 * cancels into record changes, role hooks and network messages. Local callers and received
 * messages meet in StartPursuitPair and EndPursuitPair, which edit the records of both sides; the
 * notify flag decides whether other machines are told, so a received change is applied without
 * being sent on. Update measures the local competitor's record through localRecord and refreshes
 * the roles of competitors that are not remote. Init supplies the module the rest reads, and Load
 * needs the gameplay bundles ready before it requests its two resources.
 */
#include "gamelogic/pursuit/pursuit_manager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_roles.h"
#include "gamelogic/managers/data_table.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "network/network_module.h"
#include "resource/vastrel_definition.h"

namespace pursuit_manager_detail
{
// Indexed by EPursuitEndReason from kPursuitBusted = 0 to kPursuitCancelled = 3, so the order here
// must follow the enum.
constexpr const char* kOutcomeTexts[] = {"Busted", "Escaped", "Left", "Cancelled"};

// Fetched from the module directory at each call instead of being kept; SenderSpeaksFor allows for
// a null result.
const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

bool IsSlot(int32_t c)
{
    return c >= 0 && c < PursuitManager::kSlots;
}

// Removes every occurrence of c, keeping the order; the new count.
uint32_t RemoveAll(uint32_t* list, uint32_t count, int32_t c)
{
    // Compacts in place: kept never passes i, so a write cannot overwrite an entry still to be
    // read. Removing 1 from {1, 4} moves 4 to the front and returns 1; the entries past the
    // returned count are leftovers, which is why the caller must store the new count.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count && i < PursuitRecord::kListCapacity; ++i)
        if (int32_t(list[i]) != c)
            list[kept++] = list[i];
    return kept;
}

// A message from that player may speak for competitor c: the player owns c, or is the
// session's host and c is an AI competitor.
bool SenderSpeaksFor(const GameLogicModuleData& module, uint32_t sender, int32_t c)
{
    const Competitor* record = module.competitors.GetActive(c);
    if (record == nullptr)
        return false;
    // The sign test comes before the cast, because a player of -1 would turn into 4294967295 and
    // could then equal a sender of that value.
    if (record->player >= 0 && uint32_t(record->player) == sender)
        return true;
    const NetworkModuleState* n = Network();
    // Without a network the host stays -1, so the AI branch below fails and only the owning player
    // can speak for a competitor.
    const int32_t host = n != nullptr ? n->GetHostPlayerId() : -1;
    return record->type == kCompetitorAI && host >= 0 && uint32_t(host) == sender;
}
} // namespace pursuit_manager_detail
using namespace pursuit_manager_detail;

// Puts the manager in its starting state and binds it to the module. The role and handler pointers
// are only set to null here; nothing is freed.
void PursuitManager::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Pursuit", "Init");
    module = owner;
    rulesEnabled = 0;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        roles[c] = nullptr;
        weaponHandlers[c] = nullptr;
    }
    options = PursuitOptions();
    roleHost = RoleHost();
    loadState = 0;
    for (PursuitRecord& r : records)
        r = PursuitRecord();
    localRecord = nullptr;
    lastPursuitTime = 0;
    currentBounty = 0;
    lastOutcome = kPursuitNoOutcome;
}

// Meant to be polled until it returns true. True means the two requests were submitted, not that
// their data is in, so readers of ruleParameters still check the size of what they get.
bool PursuitManager::Load()
{
    ManagerCallLog::Record("Pursuit", "Load");
    switch (loadState)
    {
    case 0:
    case 1:
        // State 1 marks a load that is waiting for the bundles; later calls enter through the same
        // case and test again.
        loadState = 1;
        if (module == nullptr || module->gameplayBundles.state != 2)
            return false;
        acquireList.Reset();
        acquireList.AddResourceByNumber(kRuleParameters, kRecordType, &ruleParameters, 0, 0);
        acquireList.AddResourceByNumber(kPursuitTable, kRecordType, &pursuitTable, 0, 0);
        acquireList.Submit();
        loadState = kLoaded;
        return true;
    case kLoaded:
        return true;
    // A state outside 0, 1 and kLoaded, such as 2, is not recovered from: the answer stays false
    // until something else changes loadState.
    default:
        return false;
    }
}

// Drops the pursuits without running end hooks or sending messages. Options, the rules flag, roles
// and loaded resources are kept, so new pursuits can start without another Init or Load.
void PursuitManager::Deactivate()
{
    ManagerCallLog::Record("Pursuit", "Deactivate");
    for (PursuitRecord& r : records)
        r = PursuitRecord();
    // Must be cleared along with the records: it points into the array, and Update would go on
    // adding time to the emptied record.
    localRecord = nullptr;
    lastPursuitTime = 0;
    currentBounty = 0;
    lastOutcome = kPursuitNoOutcome;
}

// ---- Competitors -----------------------------------------------------------------------------

int32_t PursuitManager::LocalIndex() const
{
    return module != nullptr ? module->competitors.localIndex : -1;
}

bool PursuitManager::IsRemote(int32_t c) const
{
    // Without a module nobody counts as remote, so the role hooks run for both sides of a pair.
    return module != nullptr && module->competitors.IsRemote(c);
}

bool PursuitManager::IsLocal(int32_t c) const
{
    // LocalIndex gives -1 when there is no module, and -1 is also the usual "no competitor" value;
    // without the first test the two would match and count as local.
    return c != -1 && c == LocalIndex();
}

int32_t PursuitManager::PlayerOf(int32_t c) const
{
    const Competitor* r = module != nullptr ? module->competitors.GetActive(c) : nullptr;
    return r != nullptr ? r->player : -1;
}

const PursuitRecord* PursuitManager::GetPursuitState(int32_t c) const
{
    // The slot test must come first because it guards the array index. An ended record keeps old
    // data in place, so activity is judged by the lists' counts and not by their contents.
    return IsSlot(c) && records[c].IsActiveFor(c) ? &records[c] : nullptr;
}

bool PursuitManager::IsInPursuitWith(int32_t c, int32_t d) const
{
    const PursuitRecord* r = GetPursuitState(c);
    return r != nullptr && (r->HasTarget(d) || r->HasPursuer(d));
}

void PursuitManager::RefreshLocalRecord()
{
    const int32_t local = LocalIndex();
    // Points at the local slot's record only while that record is active, so a non-null
    // localRecord stands for a running local pursuit.
    localRecord = IsSlot(local) && records[local].IsActiveFor(local) ? &records[local] : nullptr;
}

// ---- Start and end ---------------------------------------------------------------------------

bool PursuitManager::StartPursuitPair(int32_t pursuer, int32_t target, float radius, bool notify)
{
    if (!IsSlot(pursuer) || !IsSlot(target) || pursuer == target)
        return false;
    PursuitRecord& t = records[target];
    PursuitRecord& p = records[pursuer];
    // Both flags are taken before anything is written, since filling the lists below changes what
    // IsActiveFor answers. The pursuer == target test above ensures that t and p are different
    // records.
    const bool targetActive = t.IsActiveFor(target);
    const bool pursuerActive = p.IsActiveFor(pursuer);
    // A pair that already runs is not added twice, and a list never grows past its room.
    if ((targetActive && t.HasPursuer(pursuer)) || (pursuerActive && p.HasTarget(target)))
        return false;
    // Both sides are checked before either is changed, so a refused pair leaves no half-written
    // record. Seven entries are enough for a competitor to face the other seven of the eight
    // slots.
    if ((targetActive && t.pursuerCount >= PursuitRecord::kListCapacity) ||
        (pursuerActive && p.targetCount >= PursuitRecord::kListCapacity))
        return false;
    // Clear runs only for a record that was idle. It wipes the old lists, distances, time and
    // bounty and sets the radius; a second cop joining at 80 leaves a racer that started at 120
    // with 120. The racer then lists itself as the target.
    if (!targetActive)
    {
        t.Clear(radius);
        t.targets[t.targetCount++] = uint32_t(target);
    }
    t.pursuers[t.pursuerCount++] = uint32_t(pursuer);
    if (!pursuerActive)
    {
        p.Clear(radius);
        p.pursuers[p.pursuerCount++] = uint32_t(pursuer);
    }
    p.targets[p.targetCount++] = uint32_t(target);
    // Done before the hooks, so that a role reading localRecord already sees the new pursuit.
    // Remote competitors get no hook here; their own machine runs theirs.
    if (IsLocal(pursuer) || IsLocal(target))
        RefreshLocalRecord();
    if (!IsRemote(pursuer))
        NotifyPursuitStarted(pursuer, target);
    if (!IsRemote(target))
        NotifyPursuitStarted(target, pursuer);
    if (notify)
    {
        StartPursuitMessage m;
        m.recipientMask = 0xFF;
        // Messages name players, not competitor slots; the receiver maps them back with
        // FindCompetitorByPlayer.
        m.entities[0] = uint32_t(PlayerOf(pursuer));
        m.entities[1] = uint32_t(PlayerOf(target));
        m.value = radius;
        SendGameLogicMessage(m);
    }
    return true;
}

void PursuitManager::EndPursuitPair(int32_t pursuer, int32_t target, int32_t reason, bool notify)
{
    if (!IsSlot(pursuer) || !IsSlot(target))
        return;
    // The hooks run before the lists change, the reverse of a start, so a role can still find the
    // pair in the records. They are called without a test that the pair is listed, which is left
    // to callers such as HandleMessage.
    if (!IsRemote(pursuer))
        NotifyPursuitEnded(pursuer, target, reason);
    if (!IsRemote(target))
        NotifyPursuitEnded(target, pursuer, reason);
    PursuitRecord& t = records[target];
    if (t.IsActiveFor(target))
    {
        t.pursuerCount = RemoveAll(t.pursuers, t.pursuerCount, pursuer);
        // The racer's only target is itself, so once the last cop is gone the target count is
        // zeroed too and the record becomes inactive. The pursuer side below mirrors this. Time
        // and bounty stay in the record until the next Clear.
        if (t.pursuerCount == 0)
            t.targetCount = 0;
    }
    PursuitRecord& p = records[pursuer];
    if (p.IsActiveFor(pursuer))
    {
        p.targetCount = RemoveAll(p.targets, p.targetCount, target);
        if (p.targetCount == 0)
            p.pursuerCount = 0;
    }
    const int32_t local = LocalIndex();
    // Only the end of the last local pair closes the local pursuit. With cops 3 and 5 on the local
    // racer, ending 3 changes nothing here, and ending 5 stores its reason and the total time. The
    // time can still be read because the removal above touches only the lists.
    if (localRecord != nullptr && !IsInPursuit(local))
    {
        lastOutcome = reason;
        lastPursuitTime = localRecord->time;
        localRecord = nullptr;
    }
    // Counted per pair, so an escape from one cop counts even while another still chases. The
    // friend looked up is the other side of the pair, and an id of 0 means it is no friend.
    if (reason == kPursuitEscaped && (IsLocal(pursuer) || IsLocal(target)) && module != nullptr)
    {
        const uint64_t friendId = FindFriendUserId(*module, IsLocal(pursuer) ? target : pursuer);
        module->saveGameOnline.report.stats.Escape(friendId != 0, friendId);
    }
    // A competitor without a player, such as an AI, cannot be named in the message, so an end
    // involving one is not sent.
    if (notify && PlayerOf(pursuer) != -1 && PlayerOf(target) != -1)
    {
        EndPursuitMessage m;
        m.recipientMask = 0xFF;
        m.entities[0] = uint32_t(PlayerOf(pursuer));
        m.entities[1] = uint32_t(PlayerOf(target));
        std::memcpy(m.tail, &reason, sizeof m.tail);
        SendGameLogicMessage(m);
    }
}

bool PursuitManager::StartPursuit(int32_t pursuer, int32_t target)
{
    const float radius = GetRuleParameterAsReal(kRadiusParameter);
    // An AI pursuer starts without a message. The radius is 0 when the rule record or its field is
    // not available.
    const bool notify = module == nullptr || !module->competitors.IsAI(pursuer);
    return StartPursuitPair(pursuer, target, radius, notify);
}

void PursuitManager::EndPursuit(int32_t c, int32_t other, int32_t reason)
{
    const PursuitRecord* r = GetPursuitState(c);
    // Accepts the two competitors in either order: c counts as the pursuer if its own active
    // record lists it as one, otherwise the pair is swapped. An inactive c is therefore taken as
    // the target.
    if (r != nullptr && r->HasPursuer(c))
        EndPursuitPair(c, other, reason, true);
    else
        EndPursuitPair(other, c, reason, true);
}

void PursuitManager::EndAllPursuits(int32_t c)
{
    if (!IsSlot(c))
        return;
    // A reference to the live record, so the loops below see the counts shrink as EndPursuitPair
    // edits the lists.
    const PursuitRecord& r = records[c];
    if (!r.IsActiveFor(c))
        return;
    if (r.HasPursuer(c))
    {
        // Each end removes the first target; a list that did not shrink would loop for ever.
        while (r.IsActiveFor(c) && r.targetCount > 0)
        {
            const uint32_t before = r.targetCount;
            // Index 0 is right every time because the removal moves the rest forward: {2, 3} ends
            // 2 first, then 3. Ending the last pair makes the record inactive and stops the loop.
            EndPursuitPair(c, int32_t(r.targets[0]), kPursuitCancelled, false);
            if (r.targetCount >= before)
                break;
        }
    }
    else
    {
        while (r.IsActiveFor(c) && r.pursuerCount > 0)
        {
            const uint32_t before = r.pursuerCount;
            EndPursuitPair(int32_t(r.pursuers[0]), c, kPursuitCancelled, false);
            if (r.pursuerCount >= before)
                break;
        }
    }
}

void PursuitManager::Release()
{
    ManagerCallLog::Record("Pursuit", "Release");
    module = nullptr;
}

void PursuitManager::RemoveCompetitor(int32_t c)
{
    ManagerCallLog::Record("Pursuit", "RemoveCompetitor", uint64_t(int64_t(c)));
    // Pursuits end before the roles are destroyed, because ending them calls c's role hooks.
    EndAllPursuits(c);
    DestroyRoles(c);
}

void PursuitManager::CancelCooldown(int32_t a, int32_t b)
{
    if (!IsSlot(a) || !IsSlot(b))
        return;
    if (!IsRemote(a))
        NotifyCooldownCancelled(a, b);
    if (!IsRemote(b))
        NotifyCooldownCancelled(b, a);
}

void PursuitManager::SendCancelCooldown(int32_t a, int32_t b)
{
    // The message carries only b; the receiver takes a from the sender's slot. The call after it
    // runs the hooks for whichever of the two is not remote here.
    if (IsRemote(b))
    {
        CancelCooldownMessage m;
        m.recipientMask = 0xFF;
        m.entity = uint32_t(PlayerOf(b));
        SendGameLogicMessage(m);
    }
    CancelCooldown(a, b);
}

// ---- Messages --------------------------------------------------------------------------------

void PursuitManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("Pursuit", "HandleMessage", message.GetType());
    // Set before any check, so a message that is then dropped still counts as handled.
    message.handled = 1;
    if (module == nullptr)
        return;
    const CompetitorsManager& competitors = module->competitors;
    switch (message.GetType())
    {
    case GameLogicNetwork::kStartPursuit:
    {
        const auto& m = static_cast<const StartPursuitMessage&>(message);
        const int32_t p = competitors.FindCompetitorByPlayer(int32_t(m.entities[0]));
        const int32_t t = competitors.FindCompetitorByPlayer(int32_t(m.entities[1]));
        if (p == -1 || t == -1 || !competitors.IsCop(p) || competitors.IsCop(t))
            return;
        // Only the pursuer's side may report a start or an end, so a racer's machine cannot add or
        // remove a cop that it does not own.
        if (!SenderSpeaksFor(*module, message.peerSlot, p))
            return;
        const PursuitRecord& pr = records[p];
        const PursuitRecord& tr = records[t];
        if ((pr.IsActiveFor(p) && pr.HasTarget(t)) || (tr.IsActiveFor(t) && tr.HasPursuer(p)))
            return;
        StartPursuitPair(p, t, m.value, false);
        return;
    }
    case GameLogicNetwork::kEndPursuit:
    {
        const auto& m = static_cast<const EndPursuitMessage&>(message);
        const int32_t p = competitors.FindCompetitorByPlayer(int32_t(m.entities[0]));
        const int32_t t = competitors.FindCompetitorByPlayer(int32_t(m.entities[1]));
        int32_t reason = 0;
        std::memcpy(&reason, m.tail, sizeof reason);
        // Only the four known reasons travel; anything else is a damaged or hostile message.
        if (p == -1 || t == -1 || reason < kPursuitBusted || reason > kPursuitCancelled)
            return;
        if (!SenderSpeaksFor(*module, message.peerSlot, p))
            return;
        // EndPursuitPair would run the hooks even for a pair that is not listed; this test keeps a
        // repeated or mistaken end from doing so.
        const PursuitRecord* pr = GetPursuitState(p);
        if (pr != nullptr && pr->HasTarget(t))
            EndPursuitPair(p, t, reason, false);
        return;
    }
    case GameLogicNetwork::kCancelCooldown:
    {
        const auto& m = static_cast<const CancelCooldownMessage&>(message);
        // The first party comes from the sender's slot and not from the message body, so a player
        // can cancel only a cooldown that involves itself.
        const int32_t a = competitors.FindCompetitorByPlayer(int32_t(message.peerSlot));
        const int32_t b = competitors.FindCompetitorByPlayer(int32_t(m.entity));
        if (a != -1 && b != -1)
            CancelCooldown(a, b);
        return;
    }
    default:
        return;
    }
}

// ---- Per frame -------------------------------------------------------------------------------

void PursuitManager::Update()
{
    ManagerCallLog::Record("Pursuit", "Update");
    if (module == nullptr)
        return;
    const CompetitorsManager& competitors = module->competitors;
    // Distances, time and bounty move only while the clock runs and a local pursuit exists. The
    // role refresh further down depends on neither.
    if (localRecord != nullptr && PursuitWorld::IsClockRunning())
    {
        PursuitRecord& r = *localRecord;
        for (uint32_t i = 0; i < r.pursuerCount && i < PursuitRecord::kListCapacity; ++i)
        {
            const uint32_t p = r.pursuers[i];
            const Competitor* pc = competitors.GetActive(int32_t(p));
            const PursuitWorld::CarFacts pf = pc != nullptr ? PursuitWorld::ReadCar(pc->car) : PursuitWorld::CarFacts{};
            for (uint32_t j = 0; j < r.targetCount && j < PursuitRecord::kListCapacity; ++j)
            {
                const uint32_t t = r.targets[j];
                const Competitor* tc = competitors.GetActive(int32_t(t));
                if (pf.active == 0 || tc == nullptr || p >= uint32_t(kSlots) || t >= uint32_t(kSlots))
                    continue;
                const PursuitWorld::CarFacts tf = PursuitWorld::ReadCar(tc->car);
                if (tf.active == 0)
                    continue;
                // Row 3 of the transform holds the car's position. Cars at (3, 4, 0) and the
                // origin give sqrt(9 + 16) = 5, stored under slot numbers and not list positions.
                const KoMathVPU::Vector4& a = pf.transform.rows[3];
                const KoMathVPU::Vector4& b = tf.transform.rows[3];
                const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                r.distance[p][t] = std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        r.time += uint64_t(PursuitWorld::FrameMicroseconds());
        currentBounty = r.bounty;
    }
    // Walks the slots in ascending order, so roles are refreshed in the same order each frame.
    // Empty slots and remote competitors are passed over.
    for (int32_t c = 0; c < kSlots; ++c)
        if (competitors.GetActive(c) != nullptr && !competitors.IsRemote(c))
            RefreshRoles(c);
}

// ---- Queries ---------------------------------------------------------------------------------

int32_t PursuitManager::GetClosestOpponent() const
{
    const int32_t local = LocalIndex();
    // Only a chased local competitor has an answer; a local cop gets -1, since the pursuers in its
    // record are itself.
    if (localRecord == nullptr || !IsSlot(local) || localRecord->HasPursuer(local))
        return -1;
    int32_t best = -1;
    float bestDistance = FLT_MAX;
    for (uint32_t i = 0; i < localRecord->pursuerCount && i < PursuitRecord::kListCapacity; ++i)
    {
        const uint32_t p = localRecord->pursuers[i];
        if (p >= uint32_t(kSlots))
            continue;
        const float d = localRecord->distance[p][local];
        // The strict comparison keeps the earlier pursuer on a tie, and a distance of FLT_MAX is
        // never chosen.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = int32_t(p);
        }
    }
    return best;
}

const char* PursuitManager::GetOutcomeText(int32_t reason)
{
    return reason >= 0 && reason < int32_t(sizeof kOutcomeTexts / sizeof kOutcomeTexts[0]) ? kOutcomeTexts[reason]
                                                                                           : nullptr;
}

const char* PursuitManager::GetLastPursuitOutcome() const
{
    return GetOutcomeText(lastOutcome);
}

const VastrelInstance* PursuitManager::GetRuleParameters() const
{
    // The handle may not have data yet, and the size must be checked before the bytes are viewed
    // as a VastrelInstance.
    if (ruleParameters.GetBytes() < sizeof(VastrelInstance))
        return nullptr;
    return reinterpret_cast<const VastrelInstance*>(ruleParameters.GetData());
}

float PursuitManager::GetRuleParameterAsReal(const char* name) const
{
    const VastrelInstance* record = GetRuleParameters();
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(name) : nullptr;
    if (field == nullptr || !record->data)
        return 0.0f;
    // The field is stored as a 32-bit integer and converted, not reinterpreted: a stored 250 gives
    // 250.0f. memcpy avoids any alignment demand on the offset.
    int32_t value = 0;
    std::memcpy(&value, record->data.Get() + field->offset, sizeof value);
    return float(value);
}

const uint8_t* PursuitManager::GetRuleParameter(const char* name, uint32_t index, uint32_t* typeCode) const
{
    const VastrelInstance* record = GetRuleParameters();
    const VastrelFieldRecord* field = record != nullptr && name != nullptr ? record->FindField(name) : nullptr;
    if (field == nullptr || !record->data || (field->type & kVastrelListFlag) != 0)
        return nullptr;
    // A count of 0 marks a single value, which is treated as one element so that index 0 works.
    const uint32_t count = field->count > 0 ? field->count : 1;
    if (index >= count)
        return nullptr;
    if (typeCode != nullptr)
        *typeCode = field->type & kVastrelTypeCodeMask;
    // Elements lie one after another: with offset 32 and element size 4, index 2 is at byte 40.
    // The result points into the loaded record, so it is valid only as long as that data stays
    // loaded.
    return record->data.Get() + field->offset + uint64_t(field->elementSize) * index;
}

uint32_t PursuitManager::GetRuleParameterCount(const char* name) const
{
    const VastrelInstance* record = GetRuleParameters();
    const VastrelFieldRecord* field = record != nullptr && name != nullptr ? record->FindField(name) : nullptr;
    // Gives the stored count unchanged, so a single-value field may answer 0 here while
    // GetRuleParameter still accepts its index 0.
    return field != nullptr ? field->count : 0;
}

// ---- Role hooks ------------------------------------------------------------------------------

void PursuitManager::RefreshRoles(int32_t c)
{
    ManagerCallLog::Record("Roles", "RefreshRoles", uint64_t(int64_t(c)));
    PursuitRoles::Refresh(*this, c);
}

void PursuitManager::DestroyRoles(int32_t c)
{
    ManagerCallLog::Record("Roles", "DestroyRoles", uint64_t(int64_t(c)));
    PursuitRoles::Destroy(*this, c);
}

void PursuitManager::NotifyPursuitStarted(int32_t c, int32_t other)
{
    // The log packs c into the upper 32 bits and other into the lower: 1 and 6 give 0x100000006.
    ManagerCallLog::Record("Roles", "OnPursuitStarted", uint64_t(uint32_t(c)) << 32 | uint32_t(other));
    PursuitRoles::OnPursuitStarted(*this, c, other);
}

void PursuitManager::NotifyPursuitEnded(int32_t c, int32_t other, int32_t reason)
{
    // Three values share one word: c from bit 40, other in bits 32 to 39, the reason in the low 32
    // bits. 1, 6 and reason 1 give 0x10600000001. A reader of the log must unpack this operation
    // differently from the other hooks.
    ManagerCallLog::Record("Roles", "OnPursuitEnded",
                           uint64_t(uint32_t(c)) << 40 | uint64_t(uint32_t(other) & 0xFF) << 32 | uint32_t(reason));
    PursuitRoles::OnPursuitEnded(*this, c, other, reason);
}

void PursuitManager::NotifyCooldownCancelled(int32_t c, int32_t other)
{
    ManagerCallLog::Record("Roles", "OnCooldownCancelled", uint64_t(uint32_t(c)) << 32 | uint32_t(other));
    PursuitRoles::OnCooldownCancelled(*this, c, other);
}

DovResource::THandle PursuitManager::FindTableEntry(uint32_t id) const
{
    // The table is read as the other game-data tables are: a root record listing its records.
    const DataTableView view(pursuitTable);
    // A linear search that returns the first match; records the view cannot supply are skipped.
    for (int32_t i = 0; i < view.GetReadableCount(); ++i)
    {
        const uint8_t* record = view.Record(i, kTableEntryBytes);
        if (record != nullptr && DataTableView::Word<uint32_t>(record + kTableEntryIdByte) == id)
            return view.HandleOf(record);
    }
    return {};
}
