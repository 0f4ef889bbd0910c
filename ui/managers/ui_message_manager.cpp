/*
 * Keeps the feedback message queues in one table, lets at most one of them hold the screen, and
 * shows their messages to the UI bindings. Initialise fills the table and registers the bindings;
 * lookups, removals and Update then walk the first queueCount entries, so before Initialise and
 * after Reset they find nothing. Update runs the queues first and settles exclusivity afterwards,
 * through the suspended flag of each queue. The bound getters work on raw addresses inside the
 * manager, which must therefore stay where it is while the bindings are in use.
 */
#include "ui/managers/ui_message_manager.h"

#include <cstring>

#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_record_reader.h"

// Entry i names the queue at objects[i] in Initialise, so both lists must change together. The 14
// single names come first, which is kFirstSequenceQueue; the macro then adds 9 times 5 = 45 equal
// names, making 59. A missing entry would be a null pointer that still passes the compiler.
const char* const kUIMessageQueueNames[UIMessageManager::kQueues] = {
    "Online",         "Instructions", "Hud",           "Milestone", "Camera",     "Bounty", "Vantix",
    "Nitrous",        "SecondaryQueue", "DamageQueue", "Notifications", "Song",   "Transition", "System",
#define DOV_SEQUENCE_QUEUES_5                                                                                    \
    UIMessageManager::kSequenceQueueName, UIMessageManager::kSequenceQueueName,                                 \
        UIMessageManager::kSequenceQueueName, UIMessageManager::kSequenceQueueName,                             \
        UIMessageManager::kSequenceQueueName
    DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5,
    DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5, DOV_SEQUENCE_QUEUES_5,
#undef DOV_SEQUENCE_QUEUES_5
};

namespace
{
using DovBinding::EBindingValueType;

// Copies the bytes because out is untyped. The callers pass pointers, so the binding receives the
// address of a message or text, not its contents. The constant true lets a getter end its chain of
// tests with this call; when an earlier test fails, out is left unwritten.
template <class T> bool WriteBound(void* out, T value)
{
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The cast is valid because OffsetOf measures each bound queue through a UIMessageQueue reference,
// so the address points at that base and not merely at the derived array.
const UIMessageQueue& QueueOf(void* object)
{
    return *static_cast<const UIMessageQueue*>(object);
}

// A withheld queue shows nothing, so its getters answer with no value.
bool GetCurrentMessage(void* object, void* out, uint32_t)
{
    const UIMessageQueue& q = QueueOf(object);
    const UIMessage* head = !q.IsWithheld() ? q.At(0) : nullptr;
    return head != nullptr && WriteBound(out, head);
}

// No range check is made here: the index goes to At as given, and a null result becomes no value.
bool GetQueuedMessage(void* object, void* out, uint32_t index)
{
    const UIMessageQueue& q = QueueOf(object);
    const UIMessage* message = !q.IsWithheld() ? q.At(index) : nullptr;
    return message != nullptr && WriteBound(out, message);
}

// One body serves all three texts, chosen by the member pointer. An empty text answers false, the
// same as a missing one. The pointer written leads into the message's own buffer, so it is good
// only as long as that record keeps its text.
template <FixedWideString UIMessage::*Text> bool GetMessageText(void* object, void* out, uint32_t)
{
    const FixedWideString& text = static_cast<const UIMessage*>(object)->*Text;
    const char16_t* units = text.GetText();
    return units != nullptr && units[0] != 0 && WriteBound(out, units);
}

// Both pointers must lie in the same object, with member at or after base; otherwise the unsigned
// result would be a meaningless large number.
uint32_t MemberOffset(const void* base, const void* member)
{
    return uint32_t(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(base));
}
} // namespace

uint32_t UIMessageManager::OffsetOf(const UIMessageQueue& queue) const
{
    return MemberOffset(this, &queue);
}

void UIMessageManager::Initialise(DovBinding::BindingManager* bindings, const UIMessageServices& shared, void* logic)
{
    services = shared;
    gameLogic = logic;
    // Same order as kUIMessageQueueNames; the slots from 14 on are filled by the loop below.
    UIMessageQueue* objects[kQueues] = {&online,  &instructions, &hud,       &milestone,     &camera,
                                        &bounty,  &vantix,       &nitrous,   &secondary,     &damage,
                                        &notifications, &song,   &transition, &system};
    for (uint32_t i = 0; i < kSequenceQueues; ++i)
        objects[kFirstSequenceQueue + i] = &sequences[i];
    queueCount = 0;
    for (uint32_t i = 0; i < kQueues; ++i)
    {
        // Hands over the address of the manager's own copy, so the caller's struct need not
        // outlive this call.
        objects[i]->Initialise(kUIMessageQueueNames[i], 1, logic, &services);
        queues[queueCount++] = objects[i];
    }
    exclusiveQueue = kNoExclusiveQueue;
    // Claims start again at the first sequence queue, so pointers claimed before a second
    // Initialise will be handed out anew.
    sequenceQueuesTaken = 0;
    messagesPaused = 0;
    RegisterBindings(bindings);
}

void UIMessageManager::Reset()
{
    for (uint32_t i = 0; i < queueCount; ++i)
        queues[i]->Reset();
    queueCount = 0;
}

void UIMessageManager::RegisterBindings(DovBinding::BindingManager* b)
{
    if (b == nullptr)
        return;
    // Serves only to measure offsets; nothing registered refers to it after the return.
    const UIMessage probe;
    b->RegisterType("UIMessage", sizeof(UIMessage), "A message displayed somewhere in the UI");
    b->RegisterField("UIMessage", "IsTimed", nullptr, MemberOffset(&probe, &probe.IsTimed), 1, EBindingValueType::Bool,
                     0, "Is the message timed?");
    b->RegisterMethod("UIMessage", "Text", nullptr, GetMessageText<&UIMessage::Text>, 1,
                      EBindingValueType::WideTextPointer, 1, "The main text of the message");
    b->RegisterMethod("UIMessage", "SubText1", nullptr, GetMessageText<&UIMessage::SubText1>, 1,
                      EBindingValueType::WideTextPointer, 1, "The 1st text of the message");
    b->RegisterMethod("UIMessage", "SubText2", nullptr, GetMessageText<&UIMessage::SubText2>, 1,
                      EBindingValueType::WideTextPointer, 1, "The 2nd text of the message");
    b->RegisterField("UIMessage", "Colour", nullptr, MemberOffset(&probe, &probe.Colour), 1, EBindingValueType::Int32,
                     0, "The colour this message has been set to, given as a UI Palette Colour enum value");

    b->RegisterType("UIMessageQueue", sizeof(FixedMessageArray<7>), "A queue of ui messages to be displayed");
    b->RegisterMethod("UIMessageQueue", "CurrentMessage", "UIMessage", GetCurrentMessage, 1,
                      EBindingValueType::ObjectReference, 1, "The message at the head of the queue");
    b->RegisterMethod("UIMessageQueue", "Message", "UIMessage", GetQueuedMessage, 7,
                      EBindingValueType::ObjectReference, 2, "Message Queue");

    b->RegisterType("UIMessageManager", sizeof(UIMessageManager), "Handles all messages displayed by the UI");
    // Property names are separate from the names FindQueue compares: "Songs" here is "Song" there,
    // and "Damage" is "DamageQueue". "HUD" and "Weapon" share one queue. The transition and
    // sequence queues have no property.
    const struct
    {
        const char* property;
        const UIMessageQueue* queue;
        const char* description;
    } fields[] = {
        {"HUD", &hud, "Hud messages"},
        {"Milestone", &milestone, "Milestone messages"},
        {"CameraQueue", &camera, "Hud messages"},
        {"Bounty", &bounty, "Bounty messages"},
        {"Instructions", &instructions, "Instruction messages"},
        {"Vantix", &vantix, "Status messages about vantix"},
        {"Nitrous", &nitrous, "Nitrous Messages"},
        {"Damage", &damage, "Damage Messages"},
        {"Online", &online, "Online messages"},
        {"System", &system, "System Status messages"},
        {"Weapon", &hud, "Weapon Messages"},
        {"SecondaryQueue", &secondary, "Weapon Messages"},
        {"Notifications", &notifications, "Notification Messages"},
        {"Songs", &song, "Songs that are playing"},
    };
    for (const auto& f : fields)
        b->RegisterField("UIMessageManager", f.property, "UIMessageQueue", OffsetOf(*f.queue), 1,
                         EBindingValueType::Record, 0, f.description);
    b->RegisterObject("UIMessages", "UIMessageManager", this, "The UI message queues");
}

// Case-sensitive, first match wins. "Message Sequence" therefore yields only the queue at index
// 14; the other 44 are reached through ClaimSequenceQueue or by index.
UIMessageQueue* UIMessageManager::FindQueue(const char* queueName) const
{
    if (queueName == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < queueCount; ++i)
        if (std::strcmp(queues[i]->GetName(), queueName) == 0)
            return queues[i];
    return nullptr;
}

// Still null while the table is empty, so callers must test the result.
UIMessageQueue* UIMessageManager::FindQueueOrHud(const char* queueName) const
{
    UIMessageQueue* queue = FindQueue(queueName);
    return queue != nullptr ? queue : FindQueue("Hud");
}

bool UIMessageManager::ContainsMessage(int32_t handle) const
{
    for (uint32_t i = 0; i < queueCount; ++i)
        if (queues[i]->ContainsMessage(handle))
            return true;
    return false;
}

// Every queue is asked, with no stop at the first that holds the handle.
void UIMessageManager::RemoveMessage(int32_t handle)
{
    for (uint32_t i = 0; i < queueCount; ++i)
        queues[i]->RemoveMessage(handle);
}

void UIMessageManager::RemoveMessagesFromSender(const char* sender)
{
    for (uint32_t i = 0; i < queueCount; ++i)
        queues[i]->RemoveMessagesFromSender(sender);
}

// The last queue in table order whose head asks for exclusivity wins and suspends every other
// suspendable queue; when no head asks any more, every queue is released again.
void UIMessageManager::Update(const GameClock* clock)
{
    UIMessageFrame frame;
    frame.gameClock = clock;
    frame.simulationClock = clock;
    Update(frame);
}

void UIMessageManager::Update(const UIMessageFrame& frame)
{
    uint32_t winner = kNoExclusiveQueue;
    for (uint32_t i = 0; i < queueCount; ++i)
    {
        // The queue is updated before its head is examined, since the update may change which
        // message is at the head. If the heads of queues 1 and 3 both ask, winner becomes 1 and
        // then 3.
        UIMessageQueue& q = *queues[i];
        q.Update(frame);
        if (q.Count() > 0 && !q.IsWithheld() && q.HeadIsExclusive())
            winner = i;
    }
    if (winner != kNoExclusiveQueue)
    {
        // The others were suspended when this queue took over, so there is nothing to do until the
        // winner changes.
        if (winner == exclusiveQueue)
            return;
        for (uint32_t i = 0; i < queueCount; ++i)
            if (i != winner && queues[i]->suspendable != 0)
                queues[i]->suspended = 1;
        exclusiveQueue = winner;
    }
    else if (exclusiveQueue != kNoExclusiveQueue)
    {
        // Runs once, on the first frame without a winner; resetting exclusiveQueue keeps later
        // frames out of this branch.
        for (uint32_t i = 0; i < queueCount; ++i)
            queues[i]->suspended = 0;
        exclusiveQueue = kNoExclusiveQueue;
    }
}

uint32_t UIMessageManager::GetDefinitionFlags(uint32_t definitionId) const
{
    // Without a group service the handle stays empty. The size passed to Holding is the flag
    // offset plus 4, the end of the 32-bit word being read.
    const DovResource::THandle definition = services.groups != nullptr
                                                ? services.groups->FindMessageDefinition(definitionId, nullptr)
                                                : DovResource::THandle();
    return UIRecord::U32(UIRecord::Holding(definition, UIMessageQueue::kDefinitionFlagsOffset + 4),
                         UIMessageQueue::kDefinitionFlagsOffset);
}
