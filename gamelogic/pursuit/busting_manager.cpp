#include "gamelogic/pursuit/busting_manager.h"

#include <cstring>

#include "core/memory/member_offset.h"
#include "core/text/crc.h"
#include "gamelogic/pursuit/bust_sequence.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "resource/binding/binding_manager.h"

namespace busting_detail
{
using DovBinding::EBindingValueType;

KoMathVPU::Matrix44 Identity()
{
    KoMathVPU::Matrix44 m;
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

const char* const kTransformNames[BustingManager::kTransforms] = {
    "Transform",
    "TransformProjected",
    "TransformSpeederMovement",
    "TransformRacerRoad",
    "TransformRacerNearestRoad",
    "TransformRacerFinalStatic",
    "TransformRacerFinalStaticLook",
    "TransformVictimRoadCentre",
    "TransformVictimRoadVerge",
    "TransformTrucking",
    "TransformVictim",
    "TransformAggressor",
};

const BustingManager& Self(const void* object)
{
    return *static_cast<const BustingManager*>(object);
}

bool WriteCompetitor(const Competitor* record, void* out)
{
    if (record == nullptr)
        return false;
    const void* p = record;
    std::memcpy(out, &p, sizeof p);
    return true;
}

bool LastBustSpeederGetter(void* object, void* out, uint32_t)
{
    return WriteCompetitor(Self(object).GetLastBustVictim(), out);
}

bool LastBustCopGetter(void* object, void* out, uint32_t)
{
    return WriteCompetitor(Self(object).GetLastBustAggressor(), out);
}

bool LastPursuitTimeGetter(void* object, void* out, uint32_t)
{
    const BustingManager& b = Self(object);
    const PursuitManager* p = b.module != nullptr ? b.module->modes.pursuitManager : nullptr;
    const int64_t time = p != nullptr ? int64_t(p->lastPursuitTime) : 0;
    std::memcpy(out, &time, sizeof time);
    return true;
}

// The description and verb of a bust: by whether the viewed competitor is the aggressor, then
// by the victim's side (the viewed competitor's when it is not), then the aggressor's.
constexpr uint32_t kDescriptions[2][3] = {{590936, 590935, 590937}, {590933, 590932, 590934}};
constexpr uint32_t kVerbs[2][3] = {{590982, 590980, 590981}, {590982, 590980, 590981}};
} // namespace busting_detail
using namespace busting_detail;

// ---- Lifecycle -------------------------------------------------------------------------------

void BustingManager::Init(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Busting", "Init");
    module = owner;
    loadState = 0;
    acquireList.Reset();
    sequenceSet = resultsSequence = DovResource::THandle();
    requestedSequenceSet = 0;
    victimStrike = aggressorStrike = 0;
    SetKillerBlowFlags(false, false, false, false);
    returnTrigger = StringCrc32("Return Control To User");
    returnTriggerActive = 0;
    ResetLists();
    sequenceState = kIdle;
    lastBustSpeeder = lastBustCop = -1;
    lastBustDescription = lastBustVerb = 0;
    for (KoMathVPU::Matrix44& m : transforms)
        m = Identity();
    bustedRacerStopped = victimHitCameraPlane = 0;
    victimImpactShake = cameraPlaneDistance = truckingDistance = 0.0f;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        bustTimers[c] = 0;
        hardStops[c] = HardStopBlock();
    }
    RegisterBindings();
}

bool BustingManager::Load()
{
    ManagerCallLog::Record("Busting", "Load");
    switch (loadState)
    {
    case 0:
    case 1:
        loadState = 1;
        if (module == nullptr || module->gameplayBundles.state != 2)
            return false;
        acquireList.Reset();
        acquireList.AddResourceByNumber(kResultsRecord, BustSequences::kRecordType, &resultsSequence, 0, 0);
        acquireList.Submit();
        loadState = 2;
        // An answer that came at once is taken in the same call.
        [[fallthrough]];
    case 2:
        if (Contract::IsPending(acquireList.state))
            return false;
        loadState = kLoaded;
        return true;
    case kLoaded:
        return true;
    default:
        return false;
    }
}

void BustingManager::RegisterBindings()
{
    if (module == nullptr)
        return;
    DovBinding::BindingManager& b = module->bindingManager;
    using T = EBindingValueType;
    b.RegisterType(kType, uint32_t(sizeof(BustingManager)), "Manager that handles busts");
    b.RegisterMethod(kType, "LastBustSpeeder", "Competitor", LastBustSpeederGetter, 1, T::ObjectReference, 1,
                     "Last Bust Victim");
    b.RegisterMethod(kType, "LastBustCop", "Competitor", LastBustCopGetter, 1, T::ObjectReference, 1,
                     "Last Bust Aggressor");
    b.RegisterMethod(kType, "LastPursuitTime", nullptr, LastPursuitTimeGetter, 1, T::TimeMicroseconds, 1,
                     "Duration of the last pursuit");
    for (uint32_t i = 0; i < kTransforms; ++i)
        b.RegisterField(kType, kTransformNames[i], nullptr,
                        uint32_t(MemberOffset(&BustingManager::transforms) + i * sizeof(KoMathVPU::Matrix44)), 1,
                        T::Matrix44, 0, "Bust camera transform");
    b.RegisterField(kType, "BustedRacerStopped", nullptr, uint32_t(MemberOffset(&BustingManager::bustedRacerStopped)), 1,
                    T::Bool, 0, "Has busted Victim stopped moving during bust sequence");
    b.RegisterField(kType, "VictimHitCameraPlane", nullptr, uint32_t(MemberOffset(&BustingManager::victimHitCameraPlane)),
                    1, T::Bool, 0, "Has victim hit camera plane (for static camera)");
    b.RegisterField(kType, "VictimImpactShake", nullptr, uint32_t(MemberOffset(&BustingManager::victimImpactShake)), 1,
                    T::Float, 0, "Impact shake factor of victim");
    b.RegisterField(kType, "LastBustDescription", nullptr, uint32_t(MemberOffset(&BustingManager::lastBustDescription)), 1,
                    T::StringId, 0, "String ID of the description of the last bust");
    b.RegisterField(kType, "LastBustVerb", nullptr, uint32_t(MemberOffset(&BustingManager::lastBustVerb)), 1, T::StringId,
                    0, "Verb describing the last bust");
    b.RegisterObject(kRootName, kType, this, "Data about the current busting state");
}

void BustingManager::Update()
{
    ManagerCallLog::Record("Busting", "Update");
    ProcessBustRequests();
    UpdateBustSequence();
    UpdateBustTimers();
    UpdateHardStops();
}

const Competitor* BustingManager::GetLastBustVictim() const
{
    return module != nullptr ? module->competitors.GetActive(lastBustSpeeder) : nullptr;
}

const Competitor* BustingManager::GetLastBustAggressor() const
{
    return module != nullptr ? module->competitors.GetActive(lastBustCop) : nullptr;
}

// ---- Requests --------------------------------------------------------------------------------

void BustingManager::RequestBust(int32_t aggressor, int32_t victim)
{
    if (module == nullptr || module->competitors.IsRemote(aggressor) || pendingRequest.count != 0)
        return;
    pendingRequest.Append({victim, aggressor});
}

bool BustingManager::IsBusy(int32_t c) const
{
    return IsBustSequenceInProgress(c);
}

void BustingManager::Defer(const BustPair& pair)
{
    // The queue never holds a pair twice, nor more than its six: a seventh is dropped.
    if (deferred.Contains(pair) || pair.victim == lastBustSpeeder)
        return;
    deferred.Append(pair);
}

void BustingManager::ProcessBustRequests()
{
    if (pendingRequest.count == 0 && deferred.count != 0 && !IsBusy(deferred.pairs[0].victim) &&
        !IsBusy(deferred.pairs[0].aggressor))
    {
        pendingRequest.Append(deferred.pairs[0]);
        deferred.PopFront();
    }
    if (pendingRequest.count == 0)
        return;
    const BustPair pair = pendingRequest.pairs[0];
    pendingRequest.count = 0;
    if (IsBusy(pair.aggressor) || IsBusy(pair.victim))
    {
        Defer(pair);
        return;
    }
    const CompetitorsManager& competitors = module->competitors;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    const bool eliminated = status != nullptr && status->IsEliminated(pair.victim);
    if (competitors.GetActive(pair.aggressor) != nullptr && competitors.GetActive(pair.victim) != nullptr &&
        !eliminated && module->modes.IsBlitzhuntActive())
        RegisterBust(pair.aggressor, pair.victim);
}

void BustingManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("Busting", "HandleMessage", message.GetType());
    message.handled = 1;
    if (module == nullptr)
        return;
    const CompetitorsManager& competitors = module->competitors;
    const uint32_t id = message.GetType();
    if (id != GameLogicNetwork::kVictimRequestingBust && id != GameLogicNetwork::kVictimBusted)
        return;
    const auto& m = static_cast<const EntityGameLogicMessage&>(message);
    const int32_t sender = competitors.FindCompetitorByPlayer(int32_t(message.peerSlot));
    const int32_t named = competitors.FindCompetitorByPlayer(int32_t(m.entity));
    if (sender == -1 || named == -1)
        return;
    if (id == GameLogicNetwork::kVictimRequestingBust)
        RequestBust(named, sender);
    else if (pendingRequest.count == 0)
        // The sender's own competitor is the aggressor, so the sender speaks for it.
        pendingRequest.Append({named, sender});
}

// ---- Busts -----------------------------------------------------------------------------------

void BustingManager::PlaySpeech(uint32_t event, int32_t speaker, int32_t subject)
{
    ManagerCallLog::Record("Speech", "PlaySpeech", uint64_t(event) << 8 | uint32_t(speaker & 0xF) << 4 | (subject & 0xF));
    module->speechEvents.PlaySpeech(event, speaker, subject, 0);
}

void BustingManager::RegisterBust(int32_t aggressor, int32_t victim)
{
    if (module == nullptr)
        return;
    CompetitorsManager& competitors = module->competitors;
    frameBusts.Append({victim, aggressor});
    const int32_t viewed = competitors.GetCameraTargetIndex();
    if (viewed != -1 && (viewed == aggressor || viewed == victim))
        StartBustSequence(victim, aggressor);
    else if (!competitors.IsRemote(aggressor))
    {
        if (victim >= 0 && victim < kSlots)
            bustTimers[victim] = kBustTimerUs;
        if (aggressor >= 0 && aggressor < kSlots)
            bustTimers[aggressor] = kBustTimerUs;
    }
    const Competitor* v = competitors.GetActive(victim);
    const Competitor* a = competitors.GetActive(aggressor);
    if (v != nullptr && a != nullptr && v->car != -1 && a->car != -1 && !competitors.IsRemote(victim))
    {
        const PursuitWorld::Links& l = PursuitWorld::GetLinks();
        if (l.postWreckCar != nullptr)
            l.postWreckCar(v->car, a->car);
    }
    if (aggressor == competitors.localIndex && competitors.IsCop(aggressor))
    {
        PlaySpeech(kCopBustSpeech, aggressor, victim);
        if (v != nullptr && v->isCop == 0)
            module->awards.Record(kFirstBustAward);
    }
}

void BustingManager::StartBustSequence(int32_t victim, int32_t aggressor)
{
    // A sequence plays already: the slot holds one pair, so this bust shows none.
    if (module == nullptr || sequencePair.count != 0)
        return;
    CompetitorsManager& competitors = module->competitors;
    const bool victimCop = competitors.IsCop(victim);
    const bool aggressorCop = competitors.IsCop(aggressor);
    const int32_t local = competitors.localIndex;
    if (victimCop != aggressorCop)
    {
        if (competitors.IsAI(victim))
            PlaySpeech(victimCop ? kAIVictimCopSpeech : kAIVictimRacerSpeech, victim, aggressor);
        else if (victim == local)
            PlaySpeech(victimCop ? kLocalVictimCopSpeech : kLocalVictimRacerSpeech, aggressor, victim);
    }
    sequencePair.Append({victim, aggressor});
    if (local != -1 && aggressor == local)
    {
        const Competitor* v = competitors.GetActive(victim);
        VictimBustedMessage m;
        m.recipientMask = 0xFF;
        m.entity = uint32_t(v != nullptr ? v->player : -1);
        SendGameLogicMessage(m);
    }
    if (local != -1 && victim == local && victimCop)
        module->saveGameOnline.report.stats.CountWreck();
    if (local != -1 && (victim == local || aggressor == local) && victimCop != aggressorCop)
    {
        // The event's record counts the busts the local player made, and an online encounter
        // with a friend on the other side.
        const bool localCop = (victim == local ? victimCop : aggressorCop) != 0;
        const uint64_t friendId = FindFriendUserId(*module, victim == local ? aggressor : victim);
        module->saveGameOnline.report.stats.Bust(!localCop, localCop, friendId != 0, friendId, aggressor == local);
        if (aggressor == local)
            module->awards.OnBust(victim);
    }
    sequenceState = kStartRequested;
    lastBustSpeeder = victim;
    lastBustCop = aggressor;

    const int32_t viewed = competitors.GetCameraTargetIndex();
    const bool aggressorViewed = viewed == aggressor;
    // The side that names the bust: the victim's when the aggressor is viewed, else the viewer's.
    const bool namingCop = aggressorViewed ? victimCop : competitors.IsCop(viewed);
    const uint32_t column = namingCop ? 0 : (aggressorCop ? 1 : 2);
    lastBustDescription = kDescriptions[aggressorViewed ? 1 : 0][column];
    lastBustVerb = kVerbs[aggressorViewed ? 1 : 0][column];

    const Competitor* v = competitors.GetActive(victim);
    if (v != nullptr && v->car != -1)
    {
        const PursuitWorld::CarFacts car = PursuitWorld::ReadCar(v->car);
        transforms[kTransformSpeederMovement] = car.transform;
        transforms[kTransformRacerRoad].rows[3] = car.transform.rows[3];
    }
    ComputeStartTransforms(aggressor);
    cameraPlaneDistance = kNoCameraPlane;
    bustedRacerStopped = victimHitCameraPlane = 0;
    victimImpactShake = truckingDistance = 0.0f;
}

void BustingManager::FinishSequence()
{
    cameraPlaneDistance = kNoCameraPlane;
    bustedRacerStopped = victimHitCameraPlane = 0;
    sequencePair.count = 0;
    victimImpactShake = truckingDistance = 0.0f;
    sequenceState = kIdle;
}

void BustingManager::UpdateBustSequence()
{
    if (module == nullptr)
        return;
    switch (sequenceState)
    {
    case kStartRequested:
    {
        if (sequencePair.count == 0)
        {
            FinishSequence();
            return;
        }
        const BustPair pair = sequencePair.pairs[0];
        const bool victimViewed = module->competitors.GetCameraTargetIndex() == pair.victim;
        const PursuitManager* pursuit = module->modes.pursuitManager;
        const int32_t bounty = pursuit != nullptr ? pursuit->currentBounty : 0;
        int32_t mask[FeedbackSequences::kIncludeMaskEntries];
        for (int32_t i = 0; i < int32_t(FeedbackSequences::kIncludeMaskEntries); ++i)
            mask[i] = i == pair.victim || i == pair.aggressor ? 0 : -1;
        // The main slot and the weapon slots let go at once: the bust plays from its start.
        if (UIMessageSequenceManager* sequences = FeedbackSequences::Manager(module))
            for (uint32_t i = 0; i < UIMessageSequenceManager::kSlots; ++i)
                if ((FeedbackSequences::kMainAndWeaponSlots >> i & 1u) != 0)
                    sequences->slots[i].Empty();
        const uint32_t sequence = victimViewed ? BustSequences::ChooseVictimSequence(*this, pair.aggressor, pair.victim)
                                               : BustSequences::ChooseObserverSequence(*this, pair.aggressor, pair.victim);
        // A set without the list plays no sequence: the bust ends with the next update.
        UIMessageSequenceInstance* main = FeedbackSequences::MainSlot(module);
        if (sequence != 0 && main != nullptr)
        {
            GamerTagMessageParameter named;
            named.Set(victimViewed ? "cop" : "racer", victimViewed ? pair.aggressor : pair.victim, 0);
            NumberMessageParameter amount;
            amount.SetInteger("bounty", bounty, 0);
            UIMessageParameter* const parameters[2] = {&named, &amount};
            const KoMathVPU::Matrix44& at = transforms[kTransform];
            main->Start(sequence, parameters, 2, pair.victim, 0, 1, &at.rows[3], &at.rows[2], mask);
        }
        sequenceState = kPlaying;
        return;
    }
    case kPlaying:
        UpdateTransforms();
        UpdateFinalStatic();
        UpdateImpactShake();
        returnTriggerActive = BustSequences::IsReturnTriggerActive(*this) ? 1 : 0;
        if (FeedbackSequences::IsMainRunning(module) && returnTriggerActive == 0)
            return;
        module->layoutSets.PopLayoutSetOverride();
        FinishSequence();
        return;
    case kFinished:
        FinishSequence();
        return;
    default:
        return;
    }
}

void BustingManager::UpdateBustTimers()
{
    if (!PursuitWorld::IsClockRunning())
        return;
    const int64_t step = PursuitWorld::FrameMicroseconds();
    for (int64_t& t : bustTimers)
        if (t > 0)
            t -= step;
}
