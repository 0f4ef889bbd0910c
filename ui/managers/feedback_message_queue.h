#pragma once
// One feedback message queue: a named, fixed-capacity list of messages whose head is shown until
// its display time has run out. The storage is the derived class (FixedMessageArray, 7, 3 or 2
// messages inline); the queue's operations work through the nine storage slots. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "ui/managers/ui_message.h"

class LocalisedTextFormatter;
class ModuleCommandBuffer;
class UIFeedbackEffects;
class UIFeedbackGroups;
class UILayoutManager;
class UIMessageManager;
struct UIEnvironment;
struct UIVideoRequest;
class UIMessageParameter;
class UIRumbleRequestManager;
class UISoundRequestManager;
struct GameClock;

// What the queues use of the other managers of the block.
struct UIMessageServices
{
    const UIFeedbackGroups* groups = nullptr;
    const LocalisedTextFormatter* formatter = nullptr;
    UISoundRequestManager* sounds = nullptr;
    UIRumbleRequestManager* rumbles = nullptr;
    // The presentation's effects outside the block (none: those effects are skipped), the
    // requested screen, the full-screen video and the "Transition" queue's manager.
    UIFeedbackEffects* effects = nullptr;
    UILayoutManager* layouts = nullptr;
    UIVideoRequest* video = nullptr;
    UIMessageManager* messages = nullptr;
    // The UI module's inbox the video is stopped through (the block sets it every frame).
    ModuleCommandBuffer* uiInbox = nullptr;
};

// What one queue update reads of the frame.
struct UIMessageFrame
{
    const GameClock* gameClock = nullptr;
    const GameClock* simulationClock = nullptr;
    uint8_t simulationClockRunning = 1;
    // The video state the video request reads, and the UI module's inbox it posts to.
    const UIEnvironment* env = nullptr;
};

// A queue's storage is its derived class (FixedMessageArray); the operations below work through
// the nine storage slots.
class UIMessageQueue
{
public:
    static constexpr int32_t kNoHandle = 0x7fffffff;
    // Display times within this of zero leave the message untimed.
    static constexpr float kUntimed = 1.1920929e-7f;
    static constexpr uint64_t kExpireMicroseconds = 10000;
    static constexpr float kSoundFadeSeconds = 0.5f;
    static constexpr int64_t kElementTimeUnknown = INT64_MIN;
    // Definition record fields the queue reads.
    static constexpr uint32_t kDefinitionIdOffset = 16;
    static constexpr uint32_t kSubText1Offset = 248;
    static constexpr uint32_t kSubText2Offset = 252;
    static constexpr uint32_t kDisplayTimeOffset = 256;
    static constexpr uint32_t kTextOffset = 260;
    static constexpr uint32_t kTimeIncludesAnimationOffset = 292;
    static constexpr uint32_t kExclusiveOffset = 298;
    // The word the scoring reads to send a score's message to "Hud" rather than "Bounty": the
    // first word after the id, which no presentation step reads.
    static constexpr uint32_t kDefinitionFlagsOffset = 20;

    // ---- the storage slots ----
    virtual void Reset() = 0;
    virtual UIMessage* At(uint32_t index) = 0;
    virtual const UIMessage* At(uint32_t index) const = 0;
    // Moves the later messages down; returns index - 1.
    virtual int32_t RemoveAt(uint32_t index) = 0;
    virtual uint32_t Count() const = 0;
    virtual uint32_t Capacity() const = 0;
    // The next free slot, counted in; null when full.
    virtual UIMessage* PushBack() = 0;
    virtual void ClearAll() = 0;
    // A copy of the message at index (index = count appends); null, changing nothing, when the
    // queue is full or the index lies beyond the count.
    virtual UIMessage* InsertAt(uint32_t index, const UIMessage* message) = 0;

    // ---- the queue ----
    void Initialise(const char* queueName, uint8_t isSuspendable, void* logic, const UIMessageServices* services);
    const char* GetName() const { return name; }
    bool IsFull() const { return Count() >= Capacity(); }

    // The handle goes out even when nothing is queued (no loaded group holds the definition, or
    // the queue is full).
    void PushMessage(int32_t& handle, uint32_t definitionId, const char* sender, UIMessageParameter* const* parameters,
                     uint32_t parameterCount, const DovUI::UIMessageContext* context);
    void PushMessageAtFront(int32_t& handle, uint32_t definitionId, const char* sender,
                            UIMessageParameter* const* parameters, uint32_t parameterCount,
                            const DovUI::UIMessageContext* context);
    void CreateMessage(int32_t& handle, DovResource::THandle definition, uint32_t groupNumber, const char* sender,
                       UIMessageParameter* const* parameters, uint32_t parameterCount, uint32_t position,
                       const DovUI::UIMessageContext* context);

    bool ContainsMessage(int32_t handle) const { return FindIndex(handle) >= 0; }
    UIMessage* FindMessage(int32_t handle);
    bool ContainsDefinition(uint32_t definitionId) const;
    bool IsShowingDefinition(uint32_t definitionId) const;

    void RemoveMessage(int32_t handle);
    void RemoveMessagesFromSender(const char* sender);
    void RemoveMessagesWithDefinition(uint32_t definitionId);
    void RemoveHead();
    void RemoveTail();
    // Every message released, its sounds stopped at once (or faded), then the queue emptied.
    void Clear();
    void ClearWithFade();
    void ExpireMessage(int32_t handle);
    void ExtendHeadTime(uint64_t microseconds);
    // Suspended, paused, hidden, or every queue's messages paused: the queue keeps its messages
    // and shows none (its head neither starts nor times down).
    bool IsWithheld() const;
    // 0 empty or withheld, 1 intro, 2 shown, 3 outro (2 while there is no display element).
    uint32_t GetDisplayPhase() const;

    // The message's sounds (not its end sound), rumble, video and audio event stopped, its texts
    // dropped, the saved screen restored and its world switch posted again.
    void Release(UIMessage& message, bool fade);
    // The per-frame presentation of the head message: started once, its element, highlight,
    // camera and car kept up, timed down, and finished once its time has run out; a queue whose
    // head's group went away is emptied.
    void Update(const UIMessageFrame& frame);
    // Seconds from a definition as the queue's microseconds: none for 0 or less (or not a
    // number), the longest count for a time past it.
    static uint64_t Microseconds(float seconds);

    // The head's definition asks that the other queues be suspended while it shows.
    bool HeadIsExclusive() const;

    uint64_t runningCameraShot = 0;
    void* gameLogic = nullptr;
    const char* name = "";
    const UIMessageServices* owner = nullptr;
    uint8_t suspendable = 1;
    uint8_t suspended = 0;
    // Set and cleared by the game flow only (exclusivity rewrites suspended every update).
    uint8_t paused = 0;
    // Set and cleared by the HUD's holds only: a hidden queue shows no message until released.
    uint8_t hidden = 0;
    int32_t elementHandle = kNoHandle;
    uint32_t displayState = 0;
    int64_t elementTime = kElementTimeUnknown;
    // The display element's intro and outro durations in seconds, once it reports them.
    float elementIntro = 0.0f;
    float elementOutro = 0.0f;
    uint32_t elementType = 0;
    uint32_t cameraTake = 0;
    uint64_t pathHandle = 0;
    uint32_t pathDisplayId = 0;
    uint32_t cameraRequest = 0;
    struct CarControl
    {
        uint8_t noted = 0;
        uint8_t controlled = 0;
        uint8_t driveRequestSent = 0;
        uint8_t routePointKnown = 0;
        float storedSpeed = 0.0f;
        KoMathVPU::Vector4 storedPosition{0, 0, 0, 0};
        KoMathVPU::Vector4 handBack{0, 0, 0, 0};
    } car;
    uint64_t highlightId = 0;
    uint8_t cameraOverlayActive = 0;
    uint8_t overlayShown = 0;
    uint8_t handBackValue = 0;

protected:
    UIMessageQueue() = default;
    ~UIMessageQueue() = default;
    UIMessageQueue(const UIMessageQueue&) = delete;
    UIMessageQueue& operator=(const UIMessageQueue&) = delete;

private:
    int32_t FindIndex(int32_t handle) const;
    void Push(int32_t& handle, uint32_t definitionId, const char* sender, UIMessageParameter* const* parameters,
              uint32_t parameterCount, bool atFront, const DovUI::UIMessageContext* context);
    void ReleaseAndRemove(uint32_t index);
    void ReleaseAll(bool fade);
    // The presentation steps.
    void UpdateHead(UIMessage& head, const UIMessageFrame& frame);
    void StartHead(UIMessage& head, const UIMessageFrame& frame);
    void UpdateElement(UIMessage& head, const UIMessageFrame& frame);
    void UpdateHighlight(const UIMessage& head);
    void UpdateCamera(UIMessage& head);
    void UpdateCarControl(const UIMessage& head, const UIMessageFrame& frame);
    void UpdateHoldCar(const UIMessage& head);
    void HandBackCar(float value, const UIMessageFrame& frame);
    void FinishHead(const UIMessageFrame& frame);
    void WindDown(const UIMessageFrame& frame);
    void PlaySound(UIMessage& message, uint32_t soundId, uint32_t category, uint32_t word6, uint8_t flag,
                   uint32_t slot);
};

// The next message handle: one counter for every queue, 1 first, wrapping from 0x7fffffff to 0.
int32_t NextUIMessageHandle();
// Back to the start (0): done when the first queue is initialised.
void ResetUIMessageHandles();
// Sets the counter (tests of the wrap).
void SetUIMessageHandleCounter(int32_t value);


// The inline storage of a queue: N messages and their count. Messages move only through the
// message copy, so every text keeps pointing into its own slot.
template <uint32_t N> class FixedMessageArray final : public UIMessageQueue
{
public:
    FixedMessageArray() = default;

    void Reset() override { count = 0; }
    UIMessage* At(uint32_t index) override { return index < count ? &records[index] : nullptr; }
    const UIMessage* At(uint32_t index) const override { return index < count ? &records[index] : nullptr; }
    int32_t RemoveAt(uint32_t index) override
    {
        if (index < count)
        {
            --count;
            for (uint32_t i = index; i < count; ++i)
                UIMessageCopy(&records[i], &records[i + 1]);
        }
        return int32_t(index) - 1;
    }
    uint32_t Count() const override { return count; }
    uint32_t Capacity() const override { return N; }
    UIMessage* PushBack() override { return count < N ? &records[count++] : nullptr; }
    void ClearAll() override { count = 0; }
    UIMessage* InsertAt(uint32_t index, const UIMessage* message) override
    {
        if (count >= N || index > count || message == nullptr)
            return nullptr;
        for (uint32_t i = count; i > index; --i)
            UIMessageCopy(&records[i], &records[i - 1]);
        ++count;
        return UIMessageCopy(&records[index], message);
    }

    UIMessage records[N];
    uint32_t count = 0;
};
