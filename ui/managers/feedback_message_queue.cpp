/*
 * Queues feedback messages by definition id, hands each push a numbered handle, and removes,
 * expires or reports on the messages afterwards. A push looks the definition up in the owner's
 * groups, builds a message from its record with formatted texts and a time in microseconds, and
 * inserts it at the front or the back. Index 0 is the message on display, so the showing,
 * exclusivity and phase queries look there. Removal releases a message's effects before its slot
 * is overwritten or dropped. Initialise must run before any push, since it supplies the services
 * and prepares the slots' texts.
 */
#include "ui/managers/feedback_message_queue.h"

#include <cstring>
#include <initializer_list>

#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "ui/managers/feedback_message_presentation.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"

namespace
{
// The last handle given out, not the next one; the counter is raised before it is returned.
int32_t g_messageHandle = 0;
bool g_messageHandleStarted = false;

uint32_t SenderHash(const char* sender)
{
    // A null and an empty sender both give 0, so removing by either one takes every message that
    // was pushed without a sender.
    return sender != nullptr && sender[0] != 0 ? StringCrc32(sender) : 0;
}
} // namespace

int32_t NextUIMessageHandle()
{
    ++g_messageHandle;
    // From 0x7ffffffe the increment lands on kNoHandle, which must stay reserved, so 0 is returned
    // and the next call gives 1. The negative test covers a counter set below zero: -5 becomes -4
    // and is then replaced by 0.
    if (g_messageHandle == UIMessageQueue::kNoHandle || g_messageHandle < 0)
        g_messageHandle = 0;
    return g_messageHandle;
}

void ResetUIMessageHandles()
{
    g_messageHandle = 0;
}

void SetUIMessageHandleCounter(int32_t value)
{
    g_messageHandle = value;
}

// Every slot's texts are set up over its own storage once; the queue then starts empty.
void UIMessageQueue::Initialise(const char* queueName, uint8_t isSuspendable, void* logic,
                                const UIMessageServices* services)
{
    // Only the first queue restarts the counter. A restart for each queue would give out numbers
    // again that messages in earlier queues may still carry.
    if (!g_messageHandleStarted)
    {
        g_messageHandleStarted = true;
        ResetUIMessageHandles();
    }
    Reset();
    name = queueName != nullptr ? queueName : "";
    suspendable = isSuspendable;
    suspended = 0;
    paused = 0;
    hidden = 0;
    gameLogic = logic;
    owner = services;
    runningCameraShot = 0;
    cameraTake = 0;
    cameraRequest = 0;
    highlightId = 0;
    pathHandle = 0;
    pathDisplayId = 0;
    elementType = 0;
    elementHandle = kNoHandle;
    displayState = 0;
    elementTime = kElementTimeUnknown;
    // The count is 0 after Reset, so PushBack yields each slot in turn until the capacity is
    // reached.
    for (uint32_t i = 0; i < Capacity(); ++i)
        if (UIMessage* slot = PushBack())
        {
            slot->Text.Assign(u"");
            slot->SubText1.Assign(u"");
            slot->SubText2.Assign(u"");
        }
    ClearAll();
}

void UIMessageQueue::Push(int32_t& handle, uint32_t definitionId, const char* sender,
                          UIMessageParameter* const* parameters, uint32_t parameterCount, bool atFront,
                          const DovUI::UIMessageContext* context)
{
    uint32_t group = 0;
    const DovResource::THandle definition = owner != nullptr && owner->groups != nullptr
                                                ? owner->groups->FindMessageDefinition(definitionId, &group)
                                                : DovResource::THandle();
    // The front position makes the new message the head and moves the former head to index 1,
    // still queued with its remaining time.
    CreateMessage(handle, definition, group, sender, parameters, parameterCount, atFront ? 0 : Count(), context);
}

void UIMessageQueue::PushMessage(int32_t& handle, uint32_t definitionId, const char* sender,
                                 UIMessageParameter* const* parameters, uint32_t parameterCount,
                                 const DovUI::UIMessageContext* context)
{
    Push(handle, definitionId, sender, parameters, parameterCount, false, context);
}

void UIMessageQueue::PushMessageAtFront(int32_t& handle, uint32_t definitionId, const char* sender,
                                        UIMessageParameter* const* parameters, uint32_t parameterCount,
                                        const DovUI::UIMessageContext* context)
{
    Push(handle, definitionId, sender, parameters, parameterCount, true, context);
}

// The handle is taken first, so a push that queues nothing still uses one up. A full queue
// takes nothing: the message would not fit its inline storage.
void UIMessageQueue::CreateMessage(int32_t& handle, DovResource::THandle definition, uint32_t groupNumber,
                                   const char* sender, UIMessageParameter* const* parameters,
                                   uint32_t parameterCount, uint32_t position, const DovUI::UIMessageContext* context)
{
    handle = NextUIMessageHandle();
    // Outside data: only a whole message definition is queued (the presentation reads all of it).
    const uint8_t* record = UIRecord::Holding(definition, UIMessageDefinition::kDefinitionBytes);
    // Testing for a full queue here also avoids formatting three texts that InsertAt would then
    // refuse.
    if (record == nullptr || IsFull())
        return;
    // Built outside the storage, then copied into its slot by InsertAt, so the queue doesn't
    // change until the message is complete.
    UIMessage message;
    message.definition = definition;
    message.group = groupNumber;
    message.definitionId = UIRecord::U32(record, kDefinitionIdOffset);
    message.senderHash = SenderHash(sender);
    message.context = context != nullptr ? *context : DovUI::kDefaultUIMessageContext;
    message.handle = handle;
    const LocalisedTextFormatter* formatter = owner != nullptr ? owner->formatter : nullptr;
    const struct
    {
        uint32_t offset;
        FixedWideString* text;
    } texts[3] = {{kTextOffset, &message.Text}, {kSubText1Offset, &message.SubText1}, {kSubText2Offset, &message.SubText2}};
    // A text id of 0, or a missing formatter, leaves that text as the new message had it; the
    // message is queued all the same.
    for (const auto& t : texts)
        if (const uint32_t id = UIRecord::U32(record, t.offset); id != 0 && formatter != nullptr)
            formatter->Format(*t.text, id, parameters, parameterCount);
    const float displayTime = UIRecord::F32(record, kDisplayTimeOffset);
    // Either sign counts as timed: 2.5 gives 2500000 microseconds, while -1 is timed with nothing
    // remaining. Zero and not-a-number both fail the two comparisons and leave the message
    // untimed.
    message.IsTimed = displayTime > kUntimed || displayTime < -kUntimed ? 1 : 0;
    message.remainingTime = Microseconds(displayTime);
    InsertAt(position, &message);
}

uint64_t UIMessageQueue::Microseconds(float seconds)
{
    // A time past what the count holds (or infinite) holds for ever; not a number is none.
    constexpr double kLongest = 18446744073709549568.0; // the largest double below 2^64
    const double us = double(seconds) * 1000000.0;
    // Written as a negated comparison because not-a-number fails every ordering test; us <= 0.0
    // would let it through to the conversion below.
    if (!(us > 0.0))
        return 0;
    // The limit is tested before the conversion, as converting a double outside the range of
    // uint64_t is undefined.
    return us >= kLongest ? UINT64_MAX : uint64_t(us);
}

int32_t UIMessageQueue::FindIndex(int32_t handle) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (At(i)->handle == handle)
            return int32_t(i);
    return -1;
}

UIMessage* UIMessageQueue::FindMessage(int32_t handle)
{
    const int32_t i = FindIndex(handle);
    return i >= 0 ? At(uint32_t(i)) : nullptr;
}

bool UIMessageQueue::ContainsDefinition(uint32_t definitionId) const
{
    for (uint32_t i = 0; i < Count(); ++i)
        if (At(i)->definitionId == definitionId)
            return true;
    return false;
}

bool UIMessageQueue::IsWithheld() const
{
    const UIMessageManager* manager = owner != nullptr ? owner->messages : nullptr;
    return suspended != 0 || paused != 0 || hidden != 0 || (manager != nullptr && manager->messagesPaused != 0);
}

bool UIMessageQueue::IsShowingDefinition(uint32_t definitionId) const
{
    return !IsWithheld() && Count() > 0 && At(0)->definitionId == definitionId;
}

void UIMessageQueue::ReleaseAndRemove(uint32_t index)
{
    if (UIMessage* message = At(index))
    {
        // Release comes first because RemoveAt copies the later messages down over this slot, and
        // the message's own state would be lost.
        Release(*message, false);
        RemoveAt(index);
    }
}

void UIMessageQueue::RemoveMessage(int32_t handle)
{
    const int32_t i = FindIndex(handle);
    if (i >= 0)
        ReleaseAndRemove(uint32_t(i));
}

void UIMessageQueue::RemoveMessagesFromSender(const char* sender)
{
    const uint32_t hash = SenderHash(sender);
    // The index is signed because RemoveAt returns index - 1, which is -1 for the head. The loop's
    // increment then returns to the same index, now holding the following message, so neighbouring
    // matches aren't skipped.
    for (int32_t i = 0; i < int32_t(Count()); ++i)
        if (At(uint32_t(i))->senderHash == hash)
        {
            Release(*At(uint32_t(i)), false);
            i = RemoveAt(uint32_t(i));
        }
}

void UIMessageQueue::RemoveMessagesWithDefinition(uint32_t definitionId)
{
    for (int32_t i = 0; i < int32_t(Count()); ++i)
        if (At(uint32_t(i))->definitionId == definitionId)
        {
            Release(*At(uint32_t(i)), false);
            i = RemoveAt(uint32_t(i));
        }
}

void UIMessageQueue::RemoveHead()
{
    if (Count() > 0)
        ReleaseAndRemove(0);
}

void UIMessageQueue::RemoveTail()
{
    // Without this test Count() - 1 would wrap to the largest unsigned value on an empty queue.
    if (Count() > 0)
        ReleaseAndRemove(Count() - 1);
}

void UIMessageQueue::ReleaseAll(bool fade)
{
    // Nothing is removed during the loop, so the indices stay valid; the count is dropped once at
    // the end.
    for (uint32_t i = 0; i < Count(); ++i)
        Release(*At(i), fade);
    ClearAll();
}

void UIMessageQueue::Clear()
{
    ReleaseAll(false);
}

void UIMessageQueue::ClearWithFade()
{
    ReleaseAll(true);
}

void UIMessageQueue::ExpireMessage(int32_t handle)
{
    if (UIMessage* message = FindMessage(handle))
    {
        // The message stays queued with 10 ms left instead of being removed here, so it can end
        // through the normal timing. Marking it timed makes this work for an untimed message too.
        message->remainingTime = kExpireMicroseconds;
        message->IsTimed = 1;
    }
}

void UIMessageQueue::ExtendHeadTime(uint64_t microseconds)
{
    if (UIMessage* head = At(0))
    {
        // An untimed head has 0 remaining, so it becomes a timed one lasting just the added
        // amount.
        head->remainingTime += microseconds;
        head->IsTimed = 1;
    }
}

bool UIMessageQueue::HeadIsExclusive() const
{
    const UIMessage* head = At(0);
    return head != nullptr && UIRecord::U8(head->definition.GetData(), kExclusiveOffset) != 0;
}

// While the element's intro runs the phase is 1, during its outro 3, in between 2; with the
// time-includes-animation flag the display time does not contain the intro, so the intro ends
// when the remaining time falls to the display time plus the outro.
uint32_t UIMessageQueue::GetDisplayPhase() const
{
    const UIMessage* head = At(0);
    if (head == nullptr || IsWithheld())
        return 0;
    // Without an element there are no intro or outro durations to measure against.
    if (elementHandle == kNoHandle)
        return 2;
    const uint8_t* definition = head->definition.GetData();
    const double intro = elementIntro;
    const double outro = elementOutro;
    const double display = UIRecord::F32(definition, kDisplayTimeOffset);
    const double remaining = double(head->remainingTime) / 1000000.0;
    // The outro is tested first, so it wins when a short display time makes the two ranges
    // overlap.
    if (remaining < outro)
        return 3;
    const bool includesAnimation = UIRecord::U8(definition, kTimeIncludesAnimationOffset) != 0;
    // With a display time of 5 s and an intro and outro of 0.5 s each, the intro lasts while more
    // than 5.5 s remain with the flag set, or more than 4.5 s without it. In both cases phase 3
    // begins below 0.5 s.
    if (includesAnimation ? remaining > display + outro : remaining > display - intro)
        return 1;
    return 2;
}
