#pragma once
// The feedback message manager: the 59 named queues (instructions, milestones, bounty, online
// status, songs, transitions and the message sequences' own queues) in one table, the exclusive
// queue that suspends the others, and the bound types through which the UI movies read the
// messages. Main thread only.
#include <cstdint>

#include "ui/managers/feedback_message_queue.h"

namespace DovBinding
{
class BindingManager;
}

class UIMessageManager
{
public:
    static constexpr uint32_t kQueues = 59;
    static constexpr uint32_t kNoExclusiveQueue = 59;
    static constexpr uint32_t kSequenceQueues = 45;
    static constexpr uint32_t kFirstSequenceQueue = 14;
    static constexpr const char* kSequenceQueueName = "Message Sequence";

    // The 59 queue objects with their capacities; their table is filled by Initialise.
    UIMessageManager() = default;
    UIMessageManager(const UIMessageManager&) = delete;
    UIMessageManager& operator=(const UIMessageManager&) = delete;

    void Initialise(DovBinding::BindingManager* bindings, const UIMessageServices& services, void* logic);
    void Reset();
    void Update(const UIMessageFrame& frame);
    // A frame on the one clock, the simulation running.
    void Update(const GameClock* clock);

    UIMessageQueue* FindQueue(const char* queueName) const;
    // The next of the 45 "Message Sequence" queues, in order; null once all are taken.
    UIMessageQueue* ClaimSequenceQueue()
    {
        return sequenceQueuesTaken < kSequenceQueues ? &sequences[sequenceQueuesTaken++] : nullptr;
    }
    UIMessageQueue* FindQueueOrHud(const char* queueName) const;
    UIMessageQueue* GetQueue(uint32_t index) const { return index < queueCount ? queues[index] : nullptr; }
    bool ContainsMessage(int32_t handle) const;
    void RemoveMessage(int32_t handle);
    void RemoveMessagesFromSender(const char* sender);
    // The flag word of the definition a loaded group holds (kDefinitionFlagsOffset); 0 for one
    // that no loaded group holds.
    uint32_t GetDefinitionFlags(uint32_t definitionId) const;

    UIMessageQueue* queues[kQueues] = {};
    uint32_t queueCount = 0;
    void* gameLogic = nullptr;
    uint32_t exclusiveQueue = kNoExclusiveQueue;
    uint32_t sequenceQueuesTaken = 0;
    // Set by the game flow: every queue keeps its messages and shows none.
    uint8_t messagesPaused = 0;
    UIMessageServices services;

    // The queue objects, in table order, held inline so that the bound fields can name them.
    FixedMessageArray<3> online;
    FixedMessageArray<7> instructions;
    FixedMessageArray<7> hud;
    FixedMessageArray<2> milestone;
    FixedMessageArray<2> camera;
    FixedMessageArray<7> bounty;
    FixedMessageArray<7> vantix;
    FixedMessageArray<7> nitrous;
    FixedMessageArray<7> secondary;
    FixedMessageArray<7> damage;
    FixedMessageArray<7> notifications;
    FixedMessageArray<2> song;
    FixedMessageArray<2> transition;
    FixedMessageArray<2> system;
    FixedMessageArray<2> sequences[kSequenceQueues];

private:
    uint32_t OffsetOf(const UIMessageQueue& queue) const;
    void RegisterBindings(DovBinding::BindingManager* bindings);
};

// The names of the 59 queues, in table order (each queue's capacity is that of its class).
extern const char* const kUIMessageQueueNames[UIMessageManager::kQueues];
