#pragma once
// Feedback message sequences: scripted timelines of feedback messages (tutorials, event
// introductions, weapon and helicopter call-outs, background chatter). Five named slots each play
// one sequence definition from the loaded feedback groups through nine "Message Sequence"
// queues, one per track. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_path.h"
#include "resource/loader/resource_handle.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/pages/ui_shared_constants.h"

class UIFeedbackEffects;
class UIFeedbackGroups;
class UIMessageManager;
class UIMessageQueue;
struct UIMessageFrame;
namespace DovBinding
{
class BindingManager;
}

// What the sequences use of the block and the game logic.
struct UISequenceServices
{
    const UIFeedbackGroups* groups = nullptr;
    UIMessageManager* messages = nullptr;
    DovBinding::BindingManager* bindings = nullptr;
    const LocalisedTextFormatter* formatter = nullptr;
    UIFeedbackEffects* effects = nullptr;
};

// The sequence definition and the records it reaches.
namespace UISequenceDefinition
{
constexpr uint32_t kId = 16;
constexpr uint32_t kTracks = 40; // handles, count behind
constexpr uint32_t kDisplayTime = 52;
constexpr uint32_t kSkippableTime = 60;
constexpr uint32_t kAlternativeSound = 64;
constexpr uint32_t kJumpPoints = 68; // pointers, count behind
constexpr uint32_t kSkipArea = 80;
constexpr uint32_t kTrackCondition = 32;
constexpr uint32_t kTrackItems = 48;
constexpr uint32_t kTrackOverrides = 60;
constexpr uint32_t kItemCondition = 32;
constexpr uint32_t kItemDefinition = 40;
constexpr uint32_t kItemStart = 48;
constexpr uint32_t kOverrideDefinition = 32;
constexpr uint32_t kOverrideCondition = 40;
constexpr uint32_t kJumpCondition = 32;
constexpr uint32_t kJumpTime = 40;
constexpr uint32_t kJumpTarget = 44;
constexpr uint32_t kJumpMode = 48;
} // namespace UISequenceDefinition

class UIMessageSequenceInstance
{
public:
    static constexpr uint32_t kTracks = 9;
    static constexpr uint32_t kJumpPoints = 3;
    static constexpr uint32_t kTriggers = 8;
    static constexpr uint32_t kParameters = 3;
    static constexpr uint32_t kCompetitorSlots = 8;
    static constexpr int64_t kSkipDelayMicroseconds = 3000000;
    static constexpr int64_t kSkipCheckMicroseconds = 1000000;
    static constexpr const char* kSender = "MessageSequence";

    enum State : uint32_t
    {
        Idle = 0,
        Running = 1,
    };
    enum TrackState : uint32_t
    {
        TrackRunning = 1,
        TrackWaiting = 2,
        TrackDisabled = 3,
        TrackFinished = 4,
    };
    enum RunnerState : uint32_t
    {
        RunnerRunning = 1,
        RunnerWaiting = 2,
        RunnerFinished = 3,
    };

    // A parsed condition: a binding path, or none.
    struct Condition
    {
        DovBinding::BindingPath path;
        uint8_t present = 0;
    };
    struct Track
    {
        const uint8_t* record = nullptr;
        int32_t cursor = -1;
        Condition enabledCondition;
        uint8_t enabled = 1;
        DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
        uint32_t group = 0;
        uint32_t state = TrackRunning;
        uint64_t wait = 0;
    };
    struct JumpPoint
    {
        const uint8_t* record = nullptr;
        Condition condition;
        int32_t state = 0;
    };
    struct Timeline
    {
        DovResource::THandle sequence;
        Track tracks[kTracks];
        uint32_t trackCount = 0;
        uint64_t elapsed = 0;
        JumpPoint jumps[kJumpPoints];
        uint32_t jumpCount = 0;
        uint32_t triggers[kTriggers] = {};
        uint32_t triggerCount = 0;
        uint32_t state = RunnerFinished;
        uint64_t wait = 0;
    };
    struct SkipGate
    {
        uint8_t skippable = 0;
        uint8_t skipping = 0;
        uint8_t armed = 0;
        KoMathVPU::Vector4 position{0, 0, 0, 0};
        KoMathVPU::Vector4 area{0, 0, 0, 0};
        uint8_t ready[kCompetitorSlots] = {};
        MicrosecondTimer delay;
        MicrosecondTimer check;
    };

    void Initialise(void* logic, const UISequenceServices* services);
    // The new handle; the request stays null when no loaded group holds the definition. At most
    // three parameters are kept; position and direction, and the slot values, may be null.
    int32_t Start(uint32_t definitionId, UIMessageParameter* const* parameters, uint32_t count, int32_t competitor,
                  uint8_t flag, uint8_t withTime, const KoMathVPU::Vector4* position,
                  const KoMathVPU::Vector4* direction, const int32_t* slotValues);
    bool IsRunning(int32_t queried) const { return queried == handle && requested.GetData() != nullptr; }
    bool IsEnding(const GameClock* clock) const;
    // A sequence is requested and not about to end.
    bool IsActive(const GameClock* clock) const { return requested.GetData() != nullptr && !IsEnding(clock); }
    bool CanSkip() const;
    bool IsSkipping() const;
    bool HasSkipped() const;
    void RequestSkip(uint32_t definitionId);
    bool IsTriggerActive(uint32_t hash) const;
    void Update(const UIMessageFrame& frame);
    void StopRunner();
    // The slot let go at once: no sequence requested or playing, its runner stopped and its
    // queues cleared, so that a following start plays from the beginning.
    void Empty();
    uint32_t DefinitionId() const;

    UIMessageQueue* queues[kTracks] = {};
    uint32_t queueCount = 0;
    void* gameLogic = nullptr;
    uint32_t state = Idle;
    uint32_t group = 0;
    TextMessageParameter parameters[kParameters];
    UIMessageParameter* parameterList[kParameters] = {};
    uint32_t parameterCount = 0;
    uint32_t pathDisplay = 0;
    uint32_t pendingPathDisplay = 0;
    DovResource::THandle requested;
    DovResource::THandle current;
    Timeline timeline;
    DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
    SkipGate gate;
    uint8_t startFlag = 0;
    uint8_t runWithTime = 0;
    uint8_t paused = 0;
    int32_t handle = 0;
    uint8_t queuesClaimed = 0;
    const UISequenceServices* owner = nullptr;

private:
    void Prepare();
    void ArmGate();
    bool TickGate(const UIMessageFrame& frame);
    void RunTimeline(const UIMessageFrame& frame, bool ready);
    void StepTrack(Track& track, UIMessageQueue* queue, const UIMessageFrame& frame);
    void SetTrackState(Track& track, UIMessageQueue* queue, const UIMessageFrame& frame);
    void PushDefinition(Track& track, UIMessageQueue* queue, DovResource::THandle definition);
    void ParseCondition(Condition& condition, const uint8_t* record, uint32_t offset) const;
    bool HoldsCondition(const Condition& condition) const;
    int32_t ReadInteger(const Condition& condition) const;
    void ClearQueues();
    void Leave();
};

class UIMessageSequenceManager
{
public:
    static constexpr uint32_t kSlots = 5;
    static constexpr uint32_t kNotFound = kSlots;

    void Initialise(void* logic, const UISequenceServices& services);
    // 0 to 4, case ignored; 0 ("NONINTERACTIVE") for an unknown name.
    uint32_t FindSlotByName(const char* name) const;
    UIMessageSequenceInstance* FindSlotByNameHash(uint32_t hash);
    UIMessageSequenceInstance* FindFreeWeaponSlot();
    bool IsRunningInWeaponSlots(int32_t handle) const;
    bool IsDefinitionRunningInWeaponSlots(uint32_t definitionId) const;
    void StopSequences(uint64_t mask);
    void StopAll() { StopSequences(0x1f); }
    void StopWeaponSequences() { StopSequences(0x0e); }
    void StopWeaponSequence(int32_t handle);
    void RequestSkip(uint32_t definitionId);
    // Whether the hash is in the trigger set of a slot with a requested sequence.
    bool IsTriggerActive(uint32_t hash) const;
    void Update(const UIMessageFrame& frame);
    void Reset();

    UIMessageSequenceInstance slots[kSlots];
    UISequenceServices services;

private:
    void RegisterBindings(DovBinding::BindingManager* bindings);
};

// The slots' names in slot order.
extern const char* const kUIMessageSequenceSlotNames[UIMessageSequenceManager::kSlots];
