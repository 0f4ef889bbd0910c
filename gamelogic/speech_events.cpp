/*
 * Chooses which authored speech event may be heard and carries it through its intro, main and
 * outro lines. PlaySpeech checks a request and makes it the single current event; Update starts it
 * on a later call, and AdvanceEvent then steps its timers and has SpeakLine ask for the lines. Two
 * state machines run together: the manager's, which holds the current slot, and the event's own,
 * whose return to ready lets the next Update free that slot. Construct and then Load have to come
 * first, and after StopAll the manager answers again only once Load has run.
 */
#include "gamelogic/speech_events.h"

#include <cstring>

#include "app/modules/manager_call_log.h"
#include "gamelogic/game_logic_managers.h"
#include "gamelogic/game_logic_module_ui.h"
#include "ui/managers/ui_sound_request_manager.h"

namespace
{
uint32_t FirstLineCount(const SpeechLineList& list)
{
    return list.entryCount > 0 && list.entries != nullptr ? list.entries[0].lineCount : 0;
}

// The key of a list name: spaces become '_', at most the name capacity.
void MakeVariantKey(const char* name, char (&key)[SpeechLineList::kNameCapacity + 1])
{
    uint32_t n = 0;
    for (; name != nullptr && name[n] != 0 && n < SpeechLineList::kNameCapacity; ++n)
        key[n] = name[n] == ' ' ? '_' : name[n];
    key[n] = 0;
}
} // namespace

// The host is kept as a bare pointer, so it has to outlive its use here. Until Load runs,
// PlaySpeech answers kNotReady and Update returns early.
void SpeechEventManager::Construct(SpeechEventHost* host)
{
    ManagerCallLog::Record("SpeechEvents", "Construct");
    m_host = host;
    m_count = 0;
    m_state = kNotLoaded;
    m_current = nullptr;
    m_random.Reset();
    m_voiceCounter = 0;
    m_idleTimer = 0.0f;
    m_speakingTimer = 0.0f;
}

// Resets one table slot and shuffles its three lists. The slot points into the caller's data and
// copies nothing, so the authored table must stay in place for as long as the event is loaded.
void SpeechEventManager::InitialiseEvent(SpeechEvent& event, const SpeechEventData& data)
{
    event.data = &data;
    for (uint8_t& p : event.played)
        p = 0;
    event.totalPlays = 0;
    event.introPlayed = 0;
    event.interrupted = 0;
    event.speaker = -1;
    event.second = -1;
    event.voice = 0;
    event.weaponType = 0;
    event.sound = SpeechEvent::kNoSound;
    event.state = SpeechEvent::kReady;
    event.speakingList = SpeechEvent::kIntroList;
    event.timer = 0.0f;
    // A fresh event may speak at once.
    event.endedTimer = data.minTimeSinceEnded * 60.0f;
    for (uint32_t which = 0; which < 3; ++which)
    {
        uint8_t* order = event.order[which];
        for (uint32_t i = 0; i < SpeechEvent::kOrderSize; ++i)
            order[i] = uint8_t(i);
        // The table holds sixteen lines: a longer list is shuffled and spoken over its first 16.
        uint32_t n = FirstLineCount(event.List(which));
        if (n > SpeechEvent::kOrderSize)
            n = SpeechEvent::kOrderSize;
        for (uint32_t i = 0; i < n; ++i)
        {
            // A Fisher-Yates pass: slot i swaps with a slot from i to n - 1, so each line number
            // stays in the table exactly once. With n = 4, i = 1 and h = 11, j = 1 + 11 % 3 = 3.
            // The divisor is at least 1 because i stays below n.
            const uint32_t h = m_random.Step();
            const uint32_t j = i + h % (n - i);
            const uint8_t t = order[i];
            order[i] = order[j];
            order[j] = t;
        }
    }
}

void SpeechEventManager::Load(const SpeechEventData* events, uint32_t count)
{
    if (events == nullptr)
        count = 0;
    if (count > kMaxEvents)
        count = kMaxEvents;
    for (uint32_t i = 0; i < count; ++i)
        InitialiseEvent(m_events[i], events[i]);
    m_count = count;
    // This has to follow the loop: the shuffles draw from the generator as it stood before the
    // load. Resetting first would make each load of the same table shuffle alike.
    m_random.Reset();
    m_voiceCounter = 0;
    m_current = nullptr;
    m_state = kIdle;
}

SpeechEvent* SpeechEventManager::FindEvent(uint32_t eventId)
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_events[i].data->id == eventId)
            return &m_events[i];
    return nullptr;
}

const SpeechLineEntry* SpeechEventManager::FindEntry(const SpeechEvent& event,
                                                     const SpeechLineList& list) const
{
    // This test precedes the variant branch, so a list that is looked up through the host also
    // needs at least one entry of its own.
    if (list.entryCount == 0 || list.entries == nullptr)
        return nullptr;
    if (list.variant != SpeechLineList::kPlain)
    {
        char key[SpeechLineList::kNameCapacity + 1];
        MakeVariantKey(list.name, key);
        return m_host != nullptr ? m_host->FindVariantEntry(list.variant, key, event.speaker, event.voice)
                                 : nullptr;
    }
    for (uint32_t i = 0; i < list.entryCount; ++i)
        if (list.entries[i].voice == event.voice)
            return &list.entries[i];
    return &list.entries[0];
}

// One used-up list closes the whole event, even if the others have lines left: with 2 intro and 4
// main lines, two spoken intros are the end of it. Lists without entries are passed over.
bool SpeechEventManager::HasLinesLeft(const SpeechEvent& event) const
{
    for (uint32_t which = 0; which < 3; ++which)
    {
        const SpeechLineList& list = event.List(which);
        if (list.entryCount == 0 || list.entries == nullptr)
            continue;
        uint32_t lines = list.entries[0].lineCount;
        for (uint32_t i = 0; i < list.entryCount; ++i)
            if (list.entries[i].voice == event.voice)
                lines = list.entries[i].lineCount;
        if (event.played[which] >= lines)
            return false;
    }
    return event.data->maxPlays <= 0 || int32_t(event.totalPlays) < event.data->maxPlays;
}

bool SpeechEventManager::CanSpeak(const SpeechEvent& event, int32_t second, uint32_t voice) const
{
    if (m_host == nullptr || event.data == nullptr)
        return false;
    const SpeechEventData& data = *event.data;
    if (data.localOnly != 0 && second != -1 && second != m_host->GetLocalCompetitor())
        return false;
    const float minutes = float(double(m_host->GetLocalChallengeTimeUs()) / 1000000.0) * kMinutesPerSecond;
    if (minutes < data.earliest || minutes > data.latest)
        return false;
    SpeechEvent probe = event;
    probe.voice = voice;
    if (!HasLinesLeft(probe))
        return false;
    if (event.endedTimer / 60.0f < data.minTimeSinceEnded)
        return false;
    if (data.condition == SpeechEventData::kCopOrPoliceRunning && !m_host->IsLocalCompetitorCop() &&
        !m_host->IsPoliceCarRunning())
        return false;
    if (data.condition == SpeechEventData::kPoliceRunning && !m_host->IsPoliceCarRunning())
        return false;
    return data.sequence != 0 || !m_host->IsFeedbackSequenceRunning();
}

// Returns a Result code; nothing is heard until Update starts the event. CanSpeak runs before
// priorities are compared, so kMayNotSpeak is reported even when another event is busy.
uint32_t SpeechEventManager::PlaySpeech(uint32_t eventId, int32_t speaker, int32_t second,
                                        uint32_t weaponType)
{
    if (m_state < kIdle)
        return kNotReady;
    SpeechEvent* event = FindEvent(eventId);
    if (event == nullptr)
        return kNoEvent;
    uint32_t voice = 0;
    if (speaker != -1 && m_host != nullptr)
    {
        const int32_t index = m_host->GetVoiceIndex(speaker);
        if (index >= 0 && index < 3)
            voice = kVoiceIds[index];
    }
    if (!CanSpeak(*event, second, voice))
        return kMayNotSpeak;
    const auto makeCurrent = [&](bool interrupted)
    {
        event->speaker = speaker;
        event->second = second;
        event->weaponType = weaponType;
        event->voice = voice;
        if (interrupted)
            event->interrupted = 1;
        m_current = event;
        m_state = kEventWaiting;
    };
    switch (m_state)
    {
    case kIdle:
        makeCurrent(false);
        return kAccepted;
    case kEventWaiting:
    case kEventSpeaking:
    {
        const int32_t now = m_current != nullptr ? m_current->data->priority : INT32_MAX;
        // Lower numbers win and ties keep the current event, so raising the event that is already
        // current does not restart it.
        if (event->data->priority >= now)
            return event->data->priority == now ? kSamePriorityBusy : kMoreImportantBusy;
        // Only a speaking event has to be stopped. One that is still waiting has not left its
        // ready state and holds no sound, so it is simply replaced.
        if (m_state == kEventSpeaking && m_current != nullptr)
        {
            StopEvent(*m_current);
            makeCurrent(true);
        }
        else
            makeCurrent(false);
        return kAccepted;
    }
    default:
        return kOtherState;
    }
}

void SpeechEventManager::StopEvent(SpeechEvent& event)
{
    StopLine(event.sound);
    ResetToReady(event);
}

// Ends a run but keeps played and totalPlays, so used lines stay used. The time since the end
// restarts only if the event had left the ready state.
void SpeechEventManager::ResetToReady(SpeechEvent& event)
{
    if (event.state != SpeechEvent::kReady)
        event.endedTimer = 0.0f;
    event.speaker = -1;
    event.second = -1;
    event.voice = 0;
    event.weaponType = 0;
    event.sound = SpeechEvent::kNoSound;
    event.interrupted = 0;
    event.state = SpeechEvent::kReady;
}

void SpeechEventManager::StopAll()
{
    if (m_current != nullptr)
        StopEvent(*m_current);
    m_current = nullptr;
    for (uint32_t i = 0; i < m_count; ++i)
    {
        StopLine(m_events[i].sound);
        m_events[i].sound = SpeechEvent::kNoSound;
        m_events[i].state = SpeechEvent::kStopped;
    }
    m_state = kStopped;
}

UISoundRequestManager* SpeechEventManager::Sounds() const
{
    return m_host != nullptr ? m_host->SoundRequests() : nullptr;
}

void SpeechEventManager::StopLine(int32_t sound)
{
    if (sound == SpeechEvent::kNoSound)
        return;
    if (UISoundRequestManager* sounds = Sounds())
        sounds->StopSound(sound, 0, 0.0f);
}

uint32_t SpeechEventManager::RadioMode(const SpeechLineList& list) const
{
    if (list.radioCount <= 0)
        return 0;
    return m_host != nullptr && m_host->IsLocalCompetitorCop() ? 1 : 3;
}

bool SpeechEventManager::SpeakLine(SpeechEvent& event, uint32_t which)
{
    const SpeechLineList& list = event.List(which);
    // An event that cut another one off skips the draw. Otherwise the draw less 1 is held against
    // the chance: with chance 0.25 a draw of 1.5 is refused and one of 1.2 passes. The draw is
    // taken even when the list is empty.
    if (event.interrupted == 0)
    {
        const float r = m_random.NextFloat();
        if (list.chance < r - 1.0f)
            return false;
    }
    const SpeechLineEntry* entry = FindEntry(event, list);
    UISoundRequestManager* sounds = Sounds();
    if (entry == nullptr || sounds == nullptr)
        return false;
    uint32_t line = 0;
    if (list.variant == SpeechLineList::kPlain)
    {
        const uint32_t counter = event.played[which];
        if (counter >= entry->lineCount || counter >= SpeechEvent::kOrderSize)
            return false;
        // The counter walks the shuffled table: with the order 2, 0, 3, 1 the third line spoken is
        // 3.
        line = event.order[which][counter];
        event.played[which] = uint8_t(counter + 1);
    }
    KoMathVPU::Vector4 where = {};
    const bool positioned =
        list.positional != 0 && m_host->GetSpeakerPosition(event.speaker, event.weaponType, where);
    // The speech channel with priority 20; the line is the variant the UI module plays and the
    // radio mode its flags. A line belongs to no object.
    int32_t handle = SpeechEvent::kNoSound;
    sounds->RequestSound(handle, kRequester, entry->sound, kSpeechChannel, kSpeechPriority, 0,
                         positioned ? where : KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, int32_t(line),
                         uint8_t(RadioMode(list)));
    if (handle == SpeechEvent::kNoSound || handle < 0)
        return false;
    event.sound = handle;
    event.speakingList = which;
    // The right to skip the draw covers a single spoken line; the lists after it draw again.
    event.interrupted = 0;
    return true;
}

// Makes at most one state change per call, so even without delays the intro, main and outro are
// tried on separate ticks.
void SpeechEventManager::AdvanceEvent(SpeechEvent& event, float dt)
{
    if (event.state == SpeechEvent::kReady)
    {
        event.endedTimer += dt;
        return;
    }
    event.timer += dt;
    const SpeechEventData& data = *event.data;
    switch (event.state)
    {
    case SpeechEvent::kWaiting:
        if (event.timer >= data.delay)
        {
            event.state = SpeechEvent::kIntro;
            event.timer = 0.0f;
        }
        break;
    case SpeechEvent::kIntro:
        if (event.timer >= data.intro.delay)
        {
            if (SpeakLine(event, SpeechEvent::kIntroList))
            {
                ++event.totalPlays;
                event.introPlayed = 1;
                event.state = SpeechEvent::kIntroSpeaking;
            }
            else
            {
                // An intro that stays silent gives way to the main list, whereas a silent main
                // list ends the run and its outro is not tried.
                event.state = SpeechEvent::kMain;
                event.timer = 0.0f;
            }
        }
        break;
    case SpeechEvent::kMain:
        if (event.timer >= data.main.delay)
        {
            if (SpeakLine(event, SpeechEvent::kMainList))
            {
                if (event.introPlayed == 0)
                    ++event.totalPlays;
                event.state = SpeechEvent::kMainSpeaking;
            }
            else
                ResetToReady(event);
        }
        break;
    case SpeechEvent::kOutro:
        if (event.timer >= data.outro.delay)
        {
            if (SpeakLine(event, SpeechEvent::kOutroList))
                event.state = SpeechEvent::kOutroSpeaking;
            else
                ResetToReady(event);
        }
        break;
    case SpeechEvent::kIntroSpeaking:
    case SpeechEvent::kMainSpeaking:
    case SpeechEvent::kOutroSpeaking:
    {
        // A line sounds from its request until its voice has ended.
        UISoundRequestManager* sounds = Sounds();
        if (sounds != nullptr && sounds->IsSoundInQueue(event.sound))
        {
            if (event.List(event.speakingList).positional != 0)
            {
                KoMathVPU::Vector4 where = {};
                if (event.speaker == -1 ||
                    !m_host->GetSpeakerPosition(event.speaker, event.weaponType, where))
                    StopEvent(event);
                else
                    MoveUISound(*sounds, event.sound, where);
            }
            break;
        }
        event.sound = SpeechEvent::kNoSound;
        event.timer = 0.0f;
        // Adding one to a speaking state gives the next list's state, 6 to 7 and 8 to 9, so the
        // enum order matters. The outro has no successor.
        if (event.state == SpeechEvent::kOutroSpeaking)
            ResetToReady(event);
        else
            ++event.state;
        break;
    }
    default:
        break;
    }
}

// Settles the manager's state first, then advances the events, then looks at idle chatter, so an
// event raised by chatter starts on the next call. While the simulation stands still, dt is 0 and
// the events are not advanced.
void SpeechEventManager::Update()
{
    ManagerCallLog::Record("SpeechEvents", "Update");
    if (m_host == nullptr || m_state < kIdle)
        return;
    const bool running = m_host->IsSimulationRunning();
    const float dt = running ? m_host->GetStepSeconds() : 0.0f;
    const bool sequence = m_host->IsFeedbackSequenceRunning();
    // During a feedback sequence a waiting event is held back, even one that may be raised then.
    if (m_state == kEventWaiting && !sequence && m_current != nullptr)
    {
        m_current->state = SpeechEvent::kWaiting;
        m_current->timer = 0.0f;
        m_speakingTimer = 0.0f;
        m_state = kEventSpeaking;
    }
    else if (m_state == kEventSpeaking && m_current != nullptr)
    {
        SpeechEvent& event = *m_current;
        // Below kWaiting the event has already gone back to ready, and only the current slot is
        // left to free.
        const bool started = event.state >= SpeechEvent::kWaiting;
        if (started && !sequence)
        {
            m_speakingTimer += dt;
            m_idleTimer = 0.0f;
        }
        else
        {
            // These values are read before StopEvent clears the request. The timer runs from the
            // event's start, delays included, so a sequence event cut off after 0.2 s is raised
            // again.
            const bool raiseAgain = started && m_speakingTimer < kShortestSpoken && event.data->sequence != 0;
            const int32_t speaker = event.speaker;
            const int32_t second = event.second;
            const uint32_t weaponType = event.weaponType;
            if (started)
                StopEvent(event);
            // Both are cleared before PlaySpeech is called; otherwise the event would meet its own
            // priority and be answered kSamePriorityBusy.
            m_current = nullptr;
            m_state = kIdle;
            if (raiseAgain)
            {
                // The cut-off line does not count against the event.
                if (event.totalPlays > 0)
                    --event.totalPlays;
                PlaySpeech(event.data->id, speaker, second, weaponType);
            }
        }
    }
    if (running)
        for (uint32_t i = 0; i < m_count; ++i)
            AdvanceEvent(m_events[i], dt);
    UpdateIdleChatter(dt);
}

// Counts the silence and raises a remark once it has lasted long enough. Outside a timed range the
// count is held, not cleared.
void SpeechEventManager::UpdateIdleChatter(float dt)
{
    if (!m_host->IsEventLoaded())
        return;
    if (!m_host->IsLocalInTimedRange())
        return;
    m_idleTimer += dt;
    if (m_idleTimer <= kIdleSeconds)
        return;
    const int32_t partner = m_host->GetPartnerCompetitor();
    if (partner == -1 || m_host->IsLocalCompetitorCop())
        return;
    // The low two bits give 0 to 3, an index shared by the flag and event tables. A barred pick
    // leaves the timer alone, so the next Update can draw again.
    const uint32_t choice = m_random.Step() & 3u;
    if (m_host->IsIdleFlagSet(kIdleFlags[choice]))
        return;
    SpeechEvent* event = FindEvent(kIdleEvents[choice]);
    if (event == nullptr || !HasLinesLeft(*event))
        return;
    PlaySpeech(event->data->id, partner, m_host->GetLocalCompetitor(), 0);
    // Cleared whatever PlaySpeech answered, so a refused remark waits out the full silence again.
    m_idleTimer = 0.0f;
}
