#pragma once
// The spoken lines of the game (police radio, dispatch and driver remarks) raised as named
// speech events. One event speaks at a time; a more important one replaces a waiting one or
// cuts a speaking one off. Every list keeps a shuffled order of its lines, so no line repeats
// until the list is used up, and silences in a timed challenge are filled with idle chatter.
// Main thread only; the sounds go through the UI sound requests.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"

class UISoundRequestManager;

// One voice's recordings of a line list: the voice id, how many lines it has, and the sound the
// lines are numbered within.
struct SpeechLineEntry
{
    uint32_t voice = 0;
    uint32_t lineCount = 0;
    uint64_t sound = 0;
};

// An authored list of lines: the intro, main part or outro of an event.
struct SpeechLineList
{
    static constexpr uint32_t kNameCapacity = 64;
    enum Variant : int32_t
    {
        kPlain = -1,
        kPerCharacter = 0,
        kPerVehicle = 1,
        kPerColour = 2,
    };
    // The key of the character, vehicle and colour look-ups.
    const char* name = "";
    float delay = 0.0f;
    float chance = 1.0f;
    const SpeechLineEntry* entries = nullptr;
    uint32_t entryCount = 0;
    int32_t variant = kPlain;
    uint8_t positional = 0;
    // Above 0: the lines play through the radio effect.
    int32_t radioCount = 0;
};

// An authored speech event.
struct SpeechEventData
{
    enum Condition : uint32_t
    {
        kAlways = 0,
        // The local competitor is a cop, or a police car is running.
        kCopOrPoliceRunning = 1,
        kPoliceRunning = 2,
    };
    uint32_t id = 0;
    uint32_t condition = kAlways;
    float delay = 0.0f;
    SpeechLineList main;
    // Minutes of the local competitor's challenge time.
    float latest = 1.0e9f;
    float earliest = 0.0f;
    SpeechLineList intro;
    // A lower value is more important.
    int32_t priority = 0;
    SpeechLineList outro;
    // 0: unlimited.
    int32_t maxPlays = 0;
    // Minutes since the event last ended.
    float minTimeSinceEnded = 0.0f;
    uint8_t localOnly = 0;
    // May speak during a feedback sequence, and is raised again when one cuts it off.
    uint8_t sequence = 0;
};

struct SpeechEvent
{
    static constexpr uint32_t kOrderSize = 16;
    static constexpr int32_t kNoSound = 0x7FFFFFFF;
    enum State : uint32_t
    {
        kReset = 1,
        kStopped = 2,
        kReady = 3,
        kWaiting = 4,
        kIntro = 5,
        kIntroSpeaking = 6,
        kMain = 7,
        kMainSpeaking = 8,
        kOutro = 9,
        kOutroSpeaking = 10,
    };
    enum ListIndex : uint32_t
    {
        kIntroList = 0,
        kMainList = 1,
        kOutroList = 2,
    };
    const SpeechLineList& List(uint32_t which) const
    {
        return which == kIntroList ? data->intro : which == kMainList ? data->main : data->outro;
    }

    const SpeechEventData* data = nullptr;
    uint8_t order[3][kOrderSize] = {};
    uint8_t played[3] = {};
    uint8_t totalPlays = 0;
    uint8_t introPlayed = 0;
    uint8_t interrupted = 0;
    int32_t sound = kNoSound;
    uint32_t voice = 0;
    int32_t speaker = -1;
    int32_t second = -1;
    uint32_t weaponType = 0;
    uint32_t state = kReady;
    // The list the sound playing now belongs to.
    uint32_t speakingList = kIntroList;
    float timer = 0.0f;
    // Counted only while ready: seconds since the event last ended.
    float endedTimer = 0.0f;
};

// What the speech events read of the rest of game logic.
class SpeechEventHost
{
public:
    virtual int32_t GetLocalCompetitor() const = 0;
    virtual bool IsLocalCompetitorCop() const = 0;
    // An active police competitor has an active car that is not wrecked.
    virtual bool IsPoliceCarRunning() const = 0;
    // The competitor's voice index when it is active, has a race car and a voice; else -1.
    virtual int32_t GetVoiceIndex(int32_t competitor) const = 0;
    // The local competitor's challenge time: the root part's time in microseconds, 0 while it
    // belongs to no challenge.
    virtual int64_t GetLocalChallengeTimeUs() const = 0;
    // The local competitor belongs to a challenge and is inside its timed range.
    virtual bool IsLocalInTimedRange() const = 0;
    virtual bool IsFeedbackSequenceRunning() const = 0;
    // The simulation clock runs; the step times the time scale.
    virtual bool IsSimulationRunning() const = 0;
    virtual float GetStepSeconds() const = 0;
    // The game logic's current event record handle is set.
    virtual bool IsEventLoaded() const = 0;
    // The partner game logic names for idle chatter, or -1.
    virtual int32_t GetPartnerCompetitor() const = 0;
    virtual bool IsIdleFlagSet(uint32_t flag) const = 0;
    // The entry of the voice under the key in the speaker's character, car model or car colour
    // record; null when there is none.
    virtual const SpeechLineEntry* FindVariantEntry(int32_t variant, const char* key, int32_t speaker,
                                                    uint32_t voice) const = 0;
    // Where a positional line sounds from: the speaker's live weapon of the type when set, else
    // its car. False without one.
    virtual bool GetSpeakerPosition(int32_t speaker, uint32_t weaponType, KoMathVPU::Vector4& out) const = 0;
    // The UI sound requests the lines play through; null when there are none (nothing speaks).
    virtual UISoundRequestManager* SoundRequests() = 0;

protected:
    ~SpeechEventHost() = default;
};

class SpeechEventManager
{
public:
    static constexpr uint32_t kMaxEvents = 96;
    static constexpr float kIdleSeconds = 45.0f;
    static constexpr float kShortestSpoken = 1.0f;
    static constexpr float kMinutesPerSecond = 0.016666668f;
    static constexpr uint32_t kVoiceIds[3] = {716188, 716187, 644361};
    static constexpr uint32_t kIdleEvents[4] = {695832, 695833, 695834, 695835};
    static constexpr uint32_t kIdleFlags[4] = {4, 2, 1, 9};
    static constexpr const char* kRequester = "Speech Event";
    // The lines' channel (the UI sounds' speech group) and priority.
    static constexpr uint32_t kSpeechChannel = 2;
    static constexpr uint32_t kSpeechPriority = 20;
    enum State : uint32_t
    {
        kNotLoaded = 0,
        kStopped = 2,
        kIdle = 3,
        kEventWaiting = 4,
        kEventSpeaking = 5,
    };
    enum Result : uint32_t
    {
        kOtherState = 0,
        kNotReady = 1,
        kNoEvent = 2,
        kMayNotSpeak = 3,
        kMoreImportantBusy = 12,
        kSamePriorityBusy = 13,
        kAccepted = 14,
    };

    void Construct(SpeechEventHost* host);
    // Events past the table's size are dropped.
    void Load(const SpeechEventData* events, uint32_t count);
    uint32_t PlaySpeech(uint32_t eventId, int32_t speaker, int32_t second, uint32_t weaponType);
    bool CanSpeak(const SpeechEvent& event, int32_t second, uint32_t voice) const;
    void Update();
    void StopAll();
    // The next police competitor's voice index.
    int32_t AssignVoice() { return int32_t(m_voiceCounter++ % 3); }

    SpeechEvent* FindEvent(uint32_t eventId);
    uint32_t GetState() const { return m_state; }
    const SpeechEvent* GetCurrent() const { return m_current; }
    uint32_t GetEventCount() const { return m_count; }
    const SpeechEvent& GetEvent(uint32_t index) const { return m_events[index]; }
    float GetIdleTimer() const { return m_idleTimer; }
    ShakeRandom& Random() { return m_random; }

private:
    void InitialiseEvent(SpeechEvent& event, const SpeechEventData& data);
    bool HasLinesLeft(const SpeechEvent& event) const;
    const SpeechLineEntry* FindEntry(const SpeechEvent& event, const SpeechLineList& list) const;
    void AdvanceEvent(SpeechEvent& event, float dt);
    bool SpeakLine(SpeechEvent& event, uint32_t which);
    void StopEvent(SpeechEvent& event);
    void ResetToReady(SpeechEvent& event);
    void UpdateIdleChatter(float dt);
    uint32_t RadioMode(const SpeechLineList& list) const;
    UISoundRequestManager* Sounds() const;
    void StopLine(int32_t sound);

    SpeechEvent m_events[kMaxEvents];
    uint32_t m_count = 0;
    uint32_t m_state = kNotLoaded;
    SpeechEventHost* m_host = nullptr;
    SpeechEvent* m_current = nullptr;
    ShakeRandom m_random;
    uint32_t m_voiceCounter = 0;
    float m_idleTimer = 0.0f;
    float m_speakingTimer = 0.0f;
};
