/*
 * Turns one competitor's nitrous state into values the HUD reads by name, and drives the messages,
 * streak reports, speech and boost sound that go with it. Construct resets the object and
 * registers its properties. Each Update copies the state from the nitrous manager, then runs
 * UpdateFeats for the local competitor alone and UpdateBoostSound for whichever competitor the
 * object serves. The sound step compares wasUsing with usingNitrous, so it has to follow the
 * copying. Message queues, speech, streak reports and audio data are reached through a table of
 * links, whose entries may be null.
 */
#include "gamelogic/hud/nitrous_view_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/hud_bindings.h"
#include "gamelogic/managers/nitrous_manager.h"
#include "gamelogic/pursuit/weapon_event_world.h"
#include "resource/loader/resource_id.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_sound_request_manager.h"

namespace NitrousHudWorld
{
Links DefaultLinks()
{
    Links l;
    l.queue = [](GameLogicModuleData* module, const char* name) -> UIMessageQueue*
    {
        UIMessageManager* messages = module != nullptr ? GetUIMessageManager(module->uiManagers) : nullptr;
        return messages != nullptr ? messages->FindQueue(name) : nullptr;
    };
    // The HL bundle slots are not loaded yet: there is no nitrous audio record.
    l.boostAudio = nullptr;
    // With boostAudio null no boost sound is requested and no boost event is posted; with routing
    // null the routing value is 0.
    l.routing = nullptr;
    l.carAudible = [](int32_t car)
    {
        const NitrousWorld::Links& w = NitrousWorld::GetLinks();
        return w.carInWorld != nullptr && w.carInWorld(car) && w.carActive != nullptr && w.carActive(car);
    };
    l.postSoundEvent = WeaponEventWorld::PostPlaySoundEvent;
    // The value's unit depends on the kind: metres for drift and oncoming, seconds for slipstream.
    // Other kinds are dropped.
    l.reportStreak = [](GameLogicModuleData* module, uint32_t kind, float value)
    {
        if (module == nullptr)
            return;
        if (kind == uint32_t(NitrousEarnKind::Drift))
            module->scoring.ReportDriftDistance(value);
        else if (kind == uint32_t(NitrousEarnKind::Oncoming))
            module->scoring.ReportOncomingDistance(value);
        else if (kind == uint32_t(NitrousEarnKind::Slipstream))
            module->scoring.ReportSlipstreamTime(value);
    };
    l.playSpeech = [](GameLogicModuleData* module, uint32_t event, int32_t speaker)
    {
        if (module != nullptr)
            module->speechEvents.PlaySpeech(event, speaker, -1, 0);
    };
    return l;
}

Links& GetLinks()
{
    static Links links = DefaultLinks();
    return links;
}

void ResetLinks() { GetLinks() = DefaultLinks(); }
} // namespace NitrousHudWorld

namespace
{
using Code = DovBinding::EBindingValueType;
using Kind = NitrousEarnKind;

// Write copies exactly the size of the value it is given, so Signal's return type has to agree
// with the Float code the property is registered with.
bool BindGetSignal(void* o, void* out, uint32_t index)
{
    return HudBindings::Write(out, static_cast<const NitrousViewModel*>(o)->Signal(index));
}

bool BindGetReadySignal(void* o, void* out, uint32_t index)
{
    return HudBindings::Write(out, static_cast<const NitrousViewModel*>(o)->ReadySignal(index));
}

// Goes through double to keep the precision and drops the fraction: 0.25 s becomes 250000.
int64_t Microseconds(float seconds) { return int64_t(double(seconds) * 1000000.0); }

// Pushes a message with sender "Nitrous", no parameters and the empty listener record; the handle,
// or none when the queue is missing or full.
int32_t Push(GameLogicModuleData* module, const char* queueName, uint32_t definition)
{
    const NitrousHudWorld::Links& l = NitrousHudWorld::GetLinks();
    UIMessageQueue* queue = l.queue != nullptr ? l.queue(module, queueName) : nullptr;
    // A definition of 0 means there is no message to show.
    if (definition == 0 || queue == nullptr || queue->IsFull())
        return NitrousViewModel::kNoHandle;
    int32_t handle = NitrousViewModel::kNoHandle;
    queue->PushMessage(handle, definition, "Nitrous", nullptr, 0, nullptr);
    // The queue is asked again after the push, so a message it did not take is reported as no
    // handle.
    return queue->ContainsMessage(handle) ? handle : NitrousViewModel::kNoHandle;
}

// The handle is cleared even when the queue is gone, which leaves the caller free to push again.
void Remove(GameLogicModuleData* module, const char* queueName, int32_t& handle)
{
    const NitrousHudWorld::Links& l = NitrousHudWorld::GetLinks();
    UIMessageQueue* queue = l.queue != nullptr ? l.queue(module, queueName) : nullptr;
    if (queue != nullptr)
        queue->RemoveMessage(handle);
    handle = NitrousViewModel::kNoHandle;
}

void Streak(GameLogicModuleData* module, uint32_t kind, float value)
{
    const NitrousHudWorld::Links& l = NitrousHudWorld::GetLinks();
    if (l.reportStreak != nullptr)
        l.reportStreak(module, kind, value);
}

void Speak(GameLogicModuleData* module, uint32_t speech, int32_t speaker)
{
    const NitrousHudWorld::Links& l = NitrousHudWorld::GetLinks();
    if (l.playSpeech != nullptr)
        l.playSpeech(module, speech, speaker);
}

// Zero while the clock stands still, so the times, fades and phases built on it hold their values.
float StepSeconds()
{
    const NitrousWorld::Links& w = NitrousWorld::GetLinks();
    if (w.clockRunning == nullptr || !w.clockRunning())
        return 0.0f;
    return w.stepSeconds != nullptr ? w.stepSeconds() : 0.0f;
}
} // namespace

void NitrousViewModel::Construct(GameLogicModuleData* owner, uint32_t slot)
{
    *this = NitrousViewModel{};
    module = owner;
    competitorIndex = slot;
    // UpdateFeats pushes a message only where the handle is kNoHandle, so every kind has to start
    // with that value.
    for (int32_t& h : messageHandles)
        h = kNoHandle;
    if (owner != nullptr)
        RegisterBindingType(owner->bindingManager);
}

void NitrousViewModel::RegisterBindingType(DovBinding::BindingManager& m)
{
    using T = NitrousViewModel;
    // The type is registered once per manager; later view models stop here and share the first
    // registration.
    if (!HudBindings::BeginType(m, kType, sizeof(T), "Nitrous Info View Model"))
        return;
    HudBindings::TypeWriter w(m, kType);
    // Fields are bound by their offset in the object, so a member whose type changes needs its
    // code here changed with it.
    w.Field("NitrousAmount", offsetof(T, amount), Code::Float, "Returns the current nitrous amount");
    w.Field("NitrousHighest", offsetof(T, highest), Code::Float,
            "Returns the highest nitrous amount since the player started using nitrous");
    w.Field("IsEnabled", offsetof(T, isEnabled), Code::Bool, "Returns if nitrous is enabled ");
    w.Field("InOverdrive", offsetof(T, inOverdrive), Code::Bool, "Returns true if overdriving");
    w.Field("UsingNitrous", offsetof(T, usingNitrous), Code::Bool, "Returns true if currently using nitrous");
    w.Field("IsAvailable", offsetof(T, isAvailable), Code::Bool,
            "Returns true if you can use nitrous or it is being used");
    w.Field("IsReady", offsetof(T, isReady), Code::Bool, "Returns true if you can use nitrous and it's not being used");
    w.Field("TimeSlipStreaming", offsetof(T, slipstreamTime), Code::TimeMicroseconds, "Time Slip Streaming");
    w.Field("DistanceTakingShortcut", offsetof(T, shortcutDistance), Code::Float, "DistanceTakingShortcut");
    w.Field("DistanceDrifting", offsetof(T, driftDistance), Code::Float, "DistanceDrifting");
    w.Field("DistanceOncoming", offsetof(T, oncomingDistance), Code::Float, "DistanceOncoming");
    w.Field("NearMissCount", offsetof(T, nearMissCount), Code::Int32, "NearMissCount");
    w.Field("OncomingNearMissCount", offsetof(T, oncomingNearMissCount), Code::Int32, "OncomingNearMissCount");
    // A count above 1 makes TypeWriter register these as indexed getters, which receive the
    // interval as an index.
    constexpr int32_t kIntervals = 100000;
    const char* cycles = "A value that cycles from 0-1 over the given interval (milliseconds)";
    w.Method("NitrousSignal", BindGetSignal, kIntervals, Code::Float, cycles);
    w.Method("NitrousReadySignal", BindGetReadySignal, kIntervals, Code::Float, cycles);
    w.Field("NitrousReadyPulse", offsetof(T, readyPulse), Code::Float,
            "Cycles from 0-1 over an interval that decreases with the amount of nitrous available");
}

// The index is the interval in milliseconds minus one, so index 0 cannot divide by zero. Index 999
// is a 1000 ms interval: after 2500000 microseconds that is 2.5 cycles, and the answer is 0.5.
float NitrousViewModel::Cycle(int64_t microseconds, uint32_t index)
{
    const double cycles = double(microseconds) / ((double(index) + 1.0) * 1000.0);
    return float(cycles - std::floor(cycles));
}

void NitrousViewModel::Update()
{
    if (module == nullptr)
        return;
    const float dt = StepSeconds();
    const int32_t c = int32_t(competitorIndex);
    const NitrousManager& manager = module->nitrous;
    const NitrousRecord* record = manager.GetRecord(c);
    // The manager counts in hundredths of a full tank: 45 becomes 0.45.
    amount = manager.GetAmount(c) * 0.01f;
    isEnabled = manager.IsEnabled(c) ? 1 : 0;
    // Saved before usingNitrous is overwritten, since the pair is what shows a boost starting or
    // stopping in this update.
    wasUsing = usingNitrous;
    usingNitrous = manager.IsBoosting(c) ? 1 : 0;
    inOverdrive = record != nullptr && record->overdrive > 0.0f ? 1 : 0;
    isAvailable = manager.CanUseNitrous(c) ? 1 : 0;
    isReady = isAvailable != 0 && usingNitrous == 0 ? 1 : 0;
    if (usingNitrous != 0)
    {
        // Taken only on the first update of a boost and then held until the next boost starts.
        if (wasUsing == 0)
            highest = amount;
        usingTime += Microseconds(dt);
    }
    if (isAvailable != 0)
        availableTime += Microseconds(dt);
    const NitrousWorld::Links& w = NitrousWorld::GetLinks();
    // Feats are followed only for the local competitor, with earning enabled, the clock running
    // and the manager loaded. At other times their totals and message timers stand still.
    if (module->competitors.localIndex == c && manager.earningEnabled != 0 && w.clockRunning != nullptr &&
        w.clockRunning() && manager.loadState == NitrousManager::kLoaded)
        UpdateFeats(dt);
    UpdateBoostSound(dt);
}

void NitrousViewModel::UpdateFeats(float dt)
{
    const int32_t c = int32_t(competitorIndex);
    const NitrousManager& manager = module->nitrous;
    const NitrousRecord& record = *manager.GetRecord(c);
    // Compared within a tolerance because the scaled amount need not be exactly 1. wasFull limits
    // the message and speech to once per filling.
    const bool full = std::fabs(amount - 1.0f) < kFullEpsilon;
    if (full && wasFull == 0)
    {
        Push(module, "Hud", manager.GetFullMessage(c));
        if (!module->competitors.IsCop(c))
            Speak(module, kFullSpeech, c);
    }
    wasFull = full ? 1 : 0;

    const NitrousWorld::Links& w = NitrousWorld::GetLinks();
    const Competitor* competitor = module->competitors.GetActive(c);
    const int32_t car = competitor != nullptr ? competitor->car : -1;
    float metres = 0.0f;
    KoMathVPU::Vector4 v{};
    if (car >= 0 && w.carActive != nullptr && w.carActive(car) && w.carVelocity != nullptr && w.carVelocity(car, v))
    {
        // Distance covered in this step from the car's speed, taken to mph and back. It stays 0
        // without an active car, so the distance totals do not grow.
        const float mph = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * NitrousManager::kMetresPerSecondToMph;
        metres = mph * NitrousManager::kMphToMetresPerSecond * dt;
    }

    const int64_t step = Microseconds(dt);
    for (uint32_t k = 0; k < kKinds; ++k)
    {
        const bool e = record.earning[k] != 0;
        // A feat taken up again before its message timer runs out is not a new start and adds to
        // the old total: 40 m of drift, a short break and 20 m more make one streak of 60 m.
        const bool started = e && wasEarning[k] == 0 && messageTimers[k].IsExpired();
        const bool ended = !e && wasEarning[k] != 0;
        switch (Kind(k))
        {
        case Kind::Shortcut:
            if (started)
                shortcutDistance = 0.0f;
            if (e)
                shortcutDistance += metres;
            break;
        case Kind::Oncoming:
            // The finished streak is reported before the reset below, because a new one can start
            // in the same update and would wipe the total.
            if (EndStreak(k, e, started, ended))
                Streak(module, k, oncomingDistance);
            if (started)
                oncomingDistance = 0.0f;
            if (e)
                oncomingDistance += metres;
            break;
        case Kind::Slipstream:
            // Kept in whole microseconds but reported in seconds: 2500000 goes out as 2.5.
            if (EndStreak(k, e, started, ended))
                Streak(module, k, float(double(slipstreamTime) / 1000000.0));
            if (started)
                slipstreamTime = 0;
            if (e)
                slipstreamTime += step;
            break;
        case Kind::Drift:
            if (EndStreak(k, e, started, ended))
                Streak(module, k, driftDistance);
            if (started)
                driftDistance = 0.0f;
            if (e)
            {
                driftDistance += metres;
                // The awards get the metres of each step as they come, without waiting for the
                // streak to end.
                module->awards.AddDriftDistance(metres);
            }
            break;
        case Kind::NearMiss:
            if (started)
                nearMissCount = 0;
            if (e)
                nearMissCount += record.nearMissCount;
            break;
        case Kind::OncomingNearMiss:
            if (started)
                oncomingNearMissCount = 0;
            if (e)
                oncomingNearMissCount += record.oncomingNearMissCount;
            break;
        default:
            break;
        }
        // The timer starts only if the push gave a handle. After a failed push the handle is still
        // kNoHandle, so the next update tries again while the feat is being earned.
        if (e && messageHandles[k] == kNoHandle)
        {
            messageHandles[k] = Push(module, "Nitrous", manager.GetRuleMessage(c, Kind(k)));
            if (messageHandles[k] != kNoHandle)
                messageTimers[k].SetFromSeconds(kDisplaySeconds[k]);
        }
        else if (!e && messageHandles[k] != kNoHandle && messageTimers[k].IsExpired())
            Remove(module, "Nitrous", messageHandles[k]);
        // Counted down by hand with the same step as the totals, so a message's display time does
        // not pass while the clock is stopped.
        if (!messageTimers[k].IsExpired())
            messageTimers[k].count -= step;
        // Stored last, because the start and end tests above need the previous update's value.
        wasEarning[k] = e ? 1 : 0;
    }

    // The phase is summed step by step, in millionths of a radian, so a change of amount alters
    // the speed without a jump. An empty tank gives 5 radians a second, about 1.26 s a cycle; a
    // full one gives 20, about 0.31 s.
    pulsePhase += int64_t((double(amount) * 15.0 + 5.0) * double(dt) * 1000000.0);
    readyPulse = float((std::sin(double(pulsePhase) / 1000000.0) + 1.0) * 0.5);
}

// Answers true once per streak, at the moment its total is final. The end is only noted at first;
// it is confirmed when the message timer has expired and the feat is either idle or starting
// afresh. A feat resumed before that keeps the note pending.
bool NitrousViewModel::EndStreak(uint32_t k, bool e, bool started, bool ended)
{
    if (ended)
        streakPending[k] = 1;
    if (streakPending[k] == 0 || !messageTimers[k].IsExpired() || (e && !started))
        return false;
    streakPending[k] = 0;
    return true;
}

void NitrousViewModel::StopBoostSound()
{
    UISoundRequestManager* sounds = GetUISoundRequestManager(module->uiManagers);
    if (boostSound != kNoHandle && sounds != nullptr)
        sounds->StopSound(boostSound, 0, 0.0f);
    boostSound = kNoHandle;
}

void NitrousViewModel::UpdateBoostSound(float dt)
{
    const int32_t c = int32_t(competitorIndex);
    const NitrousHudWorld::Links& l = NitrousHudWorld::GetLinks();
    const NitrousWorld::Links& w = NitrousWorld::GetLinks();
    NitrousHudWorld::BoostAudio audio;
    const bool haveAudio = l.boostAudio != nullptr && l.boostAudio(audio);
    const bool local = module->competitors.localIndex == c;
    const uint64_t routing = l.routing != nullptr ? l.routing(local) : 0;
    const Competitor* competitor = module->competitors.GetActive(c);
    const int32_t car = competitor != nullptr ? competitor->car : -1;
    // The local car needs no audibility test; other cars must pass the link. Both need audio
    // events switched on.
    const bool audible =
        (local || (l.carAudible != nullptr && l.carAudible(car))) && module->audioEvents != 0;
    if (car < 0 || w.carActive == nullptr || !w.carActive(car))
    {
        // Without an active car the sound is cut at once, with no fade.
        StopBoostSound();
        return;
    }
    const bool cop = module->competitors.IsCop(c);
    const float fade = cop ? kCopFade : kRacerFade;
    UISoundRequestManager* requests = GetUISoundRequestManager(module->uiManagers);
    if (requests == nullptr)
        return;
    UISoundRequestManager& sounds = *requests;
    // Overdrive counts as not boosting here, so going into it lets a playing boost sound fade out.
    if (audible && usingNitrous != 0 && inOverdrive == 0)
    {
        if (wasUsing == 0)
        {
            // A sound still fading from the last boost is stopped first, since the new request
            // takes over its handle.
            StopBoostSound();
            if (haveAudio)
            {
                const ResourceId id = ResourceId::Numbered(cop ? audio.copSound : audio.racerSound, 0, 0);
                // Positional for the others' cars, heard through the routing pair.
                sounds.RequestSound(boostSound, "Nitrous", id.Value(), local ? 0 : 1, kBoostSoundPriority, routing,
                                    KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
            }
            // Set once at the start of the boost, so it does not sink as the tank empties. An
            // amount of 0.25 gives 0.5, and kQuietest is the floor.
            volume = std::max(std::sqrt(amount), kQuietest);
        }
        if (sounds.IsSoundPlaying(boostSound))
        {
            KoMathVPU::Vector4 where{};
            if (!local && w.carPosition != nullptr && w.carPosition(car, where))
                MoveUISound(sounds, boostSound, where);
            sounds.SetVolume(boostSound, volume);
        }
        // Refilled on every boosting update, so the fade has its full length whenever the boost
        // ends.
        fadeTime = fade;
    }
    else
    {
        // The volume falls in a straight line: with volume 0.8 and a fade of 0.5 s, 0.25 s left
        // gives 0.4. At zero the sound is stopped.
        fadeTime = std::max(0.0f, fadeTime - dt);
        if (fadeTime > 0.0f)
        {
            if (sounds.IsSoundPlaying(boostSound))
                sounds.SetVolume(boostSound, volume / fade * fadeTime);
        }
        else
            StopBoostSound();
    }
    // Posted on both edges of the local player's boost, with usingNitrous telling them apart: 1 at
    // the start, 0 at the end.
    if (local && usingNitrous != wasUsing && haveAudio && uint32_t(audio.boostEvent) != 0 &&
        module->audioEvents != 0 && l.postSoundEvent != nullptr)
        l.postSoundEvent(uint32_t(audio.boostEvent), 0, usingNitrous, kEventChannel);
}
