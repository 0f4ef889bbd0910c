/*
 * Plays timed sequences of feedback messages in a fixed set of named slots. Starting a slot only
 * records a definition in requested; the per-frame Update makes it current, builds a timeline from
 * it and lets each track push messages into a message queue. The pair requested and current steers
 * a slot's life: stopping or replacing a sequence means changing requested, and the next Update
 * sees the difference and cleans up. A skip gate can move the timeline forward once a skip has
 * been requested and the competitor slots count as ready. The manager owns the slots and the
 * services they share, pauses the weapon slots while the first slot is busy, and exposes skip
 * state to data bindings.
 */
#include "ui/managers/ui_message_sequence_manager.h"

#include <cfloat>
#include <cstring>
#include <strings.h>

#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/feedback_message_presentation.h"
#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_record_reader.h"

namespace S = UISequenceDefinition;

// The order is the slot index. The weapon methods and the pause rule use indices 1 to 3, and
// StopSequences uses the index as a bit number, so reordering the names changes which slots they
// act on.
const char* const kUIMessageSequenceSlotNames[UIMessageSequenceManager::kSlots] = {
    "NONINTERACTIVE", "WEAPONS", "WEAPONS_REMOTE", "HELICOPTERS", "BACKGROUND"};

namespace SequenceTimeline
{
// Zero, negative and NaN input all give 0, so the unsigned cast never sees a negative value. The
// product is formed in double to keep microsecond precision for long times; 2.5 seconds gives
// 2500000.
uint64_t Microseconds(float seconds)
{
    return seconds > 0.0f ? uint64_t(double(seconds) * 1000000.0) : 0;
}

// A missing clock or a step that is not positive counts as no time passed, so elapsed time can
// never run backwards.
uint64_t FrameMicroseconds(const GameClock* clock)
{
    const int64_t step = clock != nullptr ? clock->StepMicroseconds() : 0;
    return step > 0 ? uint64_t(step) : 0;
}

// A timed head's time shortened, never below zero; an untimed head has no time to shorten.
void ShortenHeadTime(UIMessageQueue* queue, uint64_t microseconds)
{
    UIMessage* head = queue != nullptr ? queue->At(0) : nullptr;
    if (head != nullptr && head->IsTimed != 0)
    {
        // Compared before subtracting because the times are unsigned: taking 500 from 300 must
        // give 0, not wrap to a huge value.
        head->remainingTime = microseconds < head->remainingTime ? head->remainingTime - microseconds : 0;
        head->IsTimed = 1;
    }
}

KoMathVPU::Vector4 ContextPosition(const DovUI::UIMessageContext& context)
{
    float v[4];
    std::memcpy(v, context.first, sizeof v);
    return {v[0], v[1], v[2], v[3]};
}

KoMathVPU::Vector4 ContextDirection(const DovUI::UIMessageContext& context)
{
    float v[4];
    std::memcpy(v, context.second, sizeof v);
    return {v[0], v[1], v[2], v[3]};
}

// The three skip getters write exactly one byte, matching the size of 1 they are registered with,
// and report success even when the answer is no.
bool CanSkipGetter(void* object, void* out, uint32_t)
{
    const uint8_t v = static_cast<const UIMessageSequenceInstance*>(object)->CanSkip() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
bool IsSkippingGetter(void* object, void* out, uint32_t)
{
    const uint8_t v = static_cast<const UIMessageSequenceInstance*>(object)->IsSkipping() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
bool HasSkippedGetter(void* object, void* out, uint32_t)
{
    const uint8_t v = static_cast<const UIMessageSequenceInstance*>(object)->HasSkipped() ? 1 : 0;
    std::memcpy(out, &v, 1);
    return true;
}
// The key is the slot name's hash; the getter is handed it less one.
bool SequenceGetter(void* object, void* out, uint32_t index)
{
    UIMessageSequenceInstance* slot = static_cast<UIMessageSequenceManager*>(object)->FindSlotByNameHash(index + 1);
    if (slot == nullptr)
        return false;
    // Hands out the address of the slot itself, so a binding reads live state from the manager's
    // own array.
    std::memcpy(out, &slot, sizeof slot);
    return true;
}
} // namespace SequenceTimeline
using namespace SequenceTimeline;

// ---- one slot ------------------------------------------------------------------------------------

void UIMessageSequenceInstance::Initialise(void* logic, const UISequenceServices* services)
{
    // The services pointer is kept, not the services, so they must outlive the slot. Clearing
    // queuesClaimed makes the next Update claim queues again.
    gameLogic = logic;
    owner = services;
    queueCount = 0;
    queuesClaimed = 0;
    state = Idle;
    requested = DovResource::THandle();
    current = DovResource::THandle();
    handle = 0;
    parameterCount = 0;
    pathDisplay = 0;
    pendingPathDisplay = 0;
    StopRunner();
}

// Reads the sequence that is running, not one that is only requested, so it does not change until
// Update has taken the request over.
uint32_t UIMessageSequenceInstance::DefinitionId() const
{
    return UIRecord::U32(current.GetData(), S::kId);
}

// Empty text and text that does not parse to a valid path both leave present at 0. HoldsCondition
// then treats the condition as met, while ReadInteger gives 0 for it.
void UIMessageSequenceInstance::ParseCondition(Condition& condition, const uint8_t* record, uint32_t offset) const
{
    condition = Condition();
    const char* text = UIRecord::Text(record, offset);
    if (text == nullptr || text[0] == 0)
        return;
    condition.path.Parse(text, owner != nullptr ? owner->bindings : nullptr);
    condition.present = condition.path.IsValid() ? 1 : 0;
}

bool UIMessageSequenceInstance::HoldsCondition(const Condition& condition) const
{
    // No condition means no restriction, but a condition that is present and cannot be read counts
    // as not met.
    if (condition.present == 0)
        return true;
    DovBinding::BindingPath copy;
    // This method is const, so the reader is given a local copy of the path and not the stored
    // one.
    DovBinding::BindingPath::Copy(copy, condition.path);
    DovBinding::BoolBindingReader reader(&copy, owner != nullptr ? owner->bindings : nullptr);
    uint8_t value = 0;
    reader.Read(&value);
    return !reader.HasFailed() && value != 0;
}

int32_t UIMessageSequenceInstance::ReadInteger(const Condition& condition) const
{
    if (condition.present == 0)
        return 0;
    DovBinding::BindingPath copy;
    DovBinding::BindingPath::Copy(copy, condition.path);
    DovBinding::IntBindingReader reader(&copy, owner != nullptr ? owner->bindings : nullptr);
    int32_t value = 0;
    reader.Read(&value);
    return reader.HasFailed() ? 0 : value;
}

// Fills in the request and its context but leaves the timeline alone. If another definition is
// running, the next Update leaves it and the one after that begins this one. If the same
// definition is already running, Update sees no difference and the timeline carries on from where
// it is.
int32_t UIMessageSequenceInstance::Start(uint32_t definitionId, UIMessageParameter* const* given, uint32_t count,
                                         int32_t competitor, uint8_t flag, uint8_t withTime,
                                         const KoMathVPU::Vector4* position, const KoMathVPU::Vector4* direction,
                                         const int32_t* slotValues)
{
    uint32_t groupNumber = 0;
    requested = owner != nullptr && owner->groups != nullptr
                    ? owner->groups->FindMessageDefinition(definitionId, &groupNumber)
                    : DovResource::THandle();
    group = groupNumber;
    const uint8_t* def = requested.GetData();
    parameterCount = 0;
    context = DovUI::kDefaultUIMessageContext;
    // Without both a position and a direction the two vectors stay zero and the flag stays 1. The
    // skip gate relies on this: a position of zero makes it pass over the area test.
    std::memset(context.first, 0, sizeof context.first);
    std::memset(context.second, 0, sizeof context.second);
    context.signedValue = competitor;
    context.flag = 1;
    context.spare = UIRecord::F32(def, S::kAlternativeSound) > 0.0f ? 1 : 0;
    if (position != nullptr && direction != nullptr)
    {
        std::memcpy(context.first, position, sizeof context.first);
        std::memcpy(context.second, direction, sizeof context.second);
        context.flag = 0;
    }
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    // Values from the caller win, then the starting grid from the effects service; with neither,
    // each entry is -1 stored as unsigned.
    for (uint32_t i = 0; i < 8; ++i)
        context.slots[i] = slotValues != nullptr    ? uint32_t(slotValues[i])
                           : effects != nullptr ? uint32_t(effects->GetStartingGridIndex(int32_t(i)))
                                                : uint32_t(-1);
    const uint32_t kept = count < kParameters ? count : kParameters;
    const UIMessageFormatContext formatContext =
        owner != nullptr && owner->formatter != nullptr ? owner->formatter->GetContext() : UIMessageFormatContext();
    // Null entries are skipped and the rest packed together, so given {A, null, B} the result is
    // two parameters with B at index 1. Input beyond kParameters is ignored.
    for (uint32_t i = 0; i < kept && given != nullptr; ++i)
    {
        if (given[i] == nullptr)
            continue;
        char16_t buffer[TextMessageParameter::kCapacity] = {};
        FixedWideString text(buffer, TextMessageParameter::kCapacity);
        given[i]->AppendValue(formatContext, nullptr, text);
        parameters[parameterCount].SetWithNameId(given[i]->nameHash, text.GetText());
        parameterList[parameterCount] = &parameters[parameterCount];
        ++parameterCount;
    }
    // Counted up even when the definition was not found, so a returned handle alone does not prove
    // that anything will play.
    ++handle;
    startFlag = flag;
    runWithTime = withTime;

    // The path display of the earliest item of all tracks.
    pendingPathDisplay = 0;
    const uint8_t* earliest = nullptr;
    float earliestStart = FLT_MAX;
    const UIRecord::List tracks = UIRecord::ListAt(def, S::kTracks);
    for (uint32_t t = 0; t < tracks.count && t < kTracks; ++t)
    {
        const uint8_t* track = UIRecord::Handle(tracks.items, t * 8).GetData();
        const UIRecord::List items = UIRecord::ListAt(track, S::kTrackItems);
        for (uint32_t i = 0; i < items.count; ++i)
        {
            const uint8_t* item = UIRecord::PointerAt(items, i);
            const float start = UIRecord::F32(item, S::kItemStart);
            // The strict comparison makes ties go to the first item met: with starts of 2.0, 0.5
            // and 0.5 the second one is chosen.
            if (item != nullptr && start < earliestStart)
            {
                earliestStart = start;
                earliest = UIRecord::Handle(item, S::kItemDefinition).GetData();
            }
        }
    }
    const uint8_t* path = UIRecord::Pointer(earliest, UIMessageDefinition::kPathRecord);
    const uint64_t pathHandle = UIRecord::U64(path, UIMessageDefinition::kPathHandle);
    // The path display starts now, before the slot runs. Its number waits in pendingPathDisplay
    // until Update moves it to pathDisplay, where Leave can end it.
    if (uint32_t(pathHandle) != 0 && effects != nullptr)
        pendingPathDisplay =
            effects->StartPathDisplay(pathHandle, ContextPosition(context), ContextDirection(context), context.slots,
                                      0, UIRecord::F32(path, UIMessageDefinition::kPathValue));

    gate.skippable = UIRecord::F32(def, S::kSkippableTime) > 0.0f ? 1 : 0;
    gate.position = ContextPosition(context);
    gate.check.count = kSkipCheckMicroseconds;
    gate.delay.count = kSkipDelayMicroseconds;
    // Clearing this here matters because ArmGate does not do it; a skip left over from the
    // previous sequence would otherwise carry into this one.
    gate.skipping = 0;
    return handle;
}

// Looks one frame ahead, so it turns true before the sequence stops. With a display time of 5 s,
// 4990000 elapsed and a frame of 16667, the sum 5006667 is past 5000000 and the answer is true.
bool UIMessageSequenceInstance::IsEnding(const GameClock* clock) const
{
    const uint64_t frame = FrameMicroseconds(clock);
    const float display = UIRecord::F32(current.GetData(), S::kDisplayTime);
    if (current.GetData() != nullptr && display > 0.0f && timeline.elapsed + frame > Microseconds(display))
        return true;
    return timeline.state == RunnerWaiting && timeline.wait <= frame;
}

// Offered only until the skippable time is reached, after the delay has run out, and not again
// once a skip has been requested.
bool UIMessageSequenceInstance::CanSkip() const
{
    return current.GetData() != nullptr && gate.skippable != 0 && gate.delay.IsExpired() && gate.skipping == 0 &&
           timeline.elapsed < Microseconds(UIRecord::F32(current.GetData(), S::kSkippableTime));
}

bool UIMessageSequenceInstance::IsSkipping() const
{
    // Turns false when the timeline reaches the skippable time, which is where a granted skip
    // lands. HasSkipped stays true beyond that point, until the slot leaves the sequence.
    return gate.skipping != 0 && timeline.elapsed < Microseconds(UIRecord::F32(current.GetData(), S::kSkippableTime));
}

bool UIMessageSequenceInstance::HasSkipped() const
{
    return current.GetData() != nullptr && gate.skipping != 0;
}

// The id must match the running sequence, which lets the manager offer the request to every slot.
// A request after the skippable time still sets skipping, but RunTimeline then finds no target
// ahead and does not jump.
void UIMessageSequenceInstance::RequestSkip(uint32_t definitionId)
{
    if (current.GetData() != nullptr && DefinitionId() == definitionId && gate.skippable != 0 &&
        gate.delay.IsExpired())
        gate.skipping = 1;
}

bool UIMessageSequenceInstance::IsTriggerActive(uint32_t hash) const
{
    // Tests requested, so triggers go quiet as soon as a stop is asked for, though the list itself
    // is cleared later by StopRunner.
    if (requested.GetData() == nullptr)
        return false;
    for (uint32_t i = 0; i < timeline.triggerCount; ++i)
        if (timeline.triggers[i] == hash)
            return true;
    return false;
}

// Ends the running sequence but leaves requested untouched, so a replacement that is already
// waiting can start on the next Update. Empty clears the request first for a full stop.
void UIMessageSequenceInstance::Leave()
{
    state = Idle;
    StopRunner();
    current = DovResource::THandle();
    UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
    // Ends the path display only if it is still the one being shown; a newer display started
    // elsewhere must not be cut off.
    if (pathDisplay != 0 && effects != nullptr && effects->CurrentPathDisplay() == pathDisplay)
        effects->EndPathDisplay(pathDisplay);
    pathDisplay = 0;
    ClearQueues();
}

void UIMessageSequenceInstance::Empty()
{
    requested = DovResource::THandle();
    pendingPathDisplay = 0;
    parameterCount = 0;
    Leave();
}

void UIMessageSequenceInstance::StopRunner()
{
    for (Track& t : timeline.tracks)
        t = Track();
    timeline.trackCount = 0;
    timeline.jumpCount = 0;
    timeline.triggerCount = 0;
    // Finished is the resting state: RunTimeline returns at once on it, so a stopped slot does no
    // timeline work until Prepare sets it running.
    timeline.state = RunnerFinished;
    timeline.wait = 0;
    timeline.sequence = DovResource::THandle();
}

void UIMessageSequenceInstance::Prepare()
{
    StopRunner();
    timeline.sequence = current;
    timeline.elapsed = 0;
    const uint8_t* def = current.GetData();
    const UIRecord::List tracks = UIRecord::ListAt(def, S::kTracks);
    timeline.trackCount = tracks.count < kTracks ? tracks.count : kTracks;
    for (uint32_t i = 0; i < timeline.trackCount; ++i)
    {
        Track& t = timeline.tracks[i];
        t.record = UIRecord::Handle(tracks.items, i * 8).GetData();
        // The cursor is the last item passed, so -1 means none yet and cursor + 1 is the next one
        // to look at.
        t.cursor = -1;
        t.enabled = 1;
        t.state = TrackRunning;
        t.wait = 0;
        ParseCondition(t.enabledCondition, t.record, S::kTrackCondition);
        t.context = context;
        t.group = group;
    }
    const UIRecord::List jumps = UIRecord::ListAt(def, S::kJumpPoints);
    timeline.jumpCount = jumps.count < kJumpPoints ? jumps.count : kJumpPoints;
    for (uint32_t i = 0; i < timeline.jumpCount; ++i)
    {
        JumpPoint& j = timeline.jumps[i];
        j.record = UIRecord::PointerAt(jumps, i);
        ParseCondition(j.condition, j.record, S::kJumpCondition);
        // Mode 1 reacts to a change in a number, so the value at the start is kept as the
        // baseline. If it reads 3 now, the jump waits until it reads something else.
        j.state = UIRecord::U32(j.record, S::kJumpMode) == 1 ? ReadInteger(j.condition) : 0;
    }
    timeline.triggerCount = 0;
    timeline.state = RunnerRunning;
}

void UIMessageSequenceInstance::ArmGate()
{
    const uint8_t* def = current.GetData();
    gate.skippable = UIRecord::F32(def, S::kSkippableTime) > 0.0f ? 1 : 0;
    gate.position = ContextPosition(context);
    const float area = UIRecord::F32(def, S::kSkipArea);
    gate.area = {area, area, area, area};
    std::memset(gate.ready, 0, sizeof gate.ready);
    gate.delay.count = kSkipDelayMicroseconds;
    gate.check.count = kSkipCheckMicroseconds;
    gate.armed = 1;
}

// Returns true once a skip was requested, the delay is over and every ready entry is set. Ready
// marks are polled at intervals, not each frame, and they stay set until ArmGate clears them, so
// competitors need not be ready at the same moment.
bool UIMessageSequenceInstance::TickGate(const UIMessageFrame& frame)
{
    const GameClock* clock = frame.gameClock;
    if (clock != nullptr && clock->running != 0)
        gate.delay.Tick(*clock);
    if (gate.delay.IsExpired() && gate.skipping != 0 && clock != nullptr)
    {
        gate.check.Tick(*clock);
        if (gate.check.IsExpired())
        {
            gate.check.count = kSkipCheckMicroseconds;
            UIFeedbackEffects* effects = owner != nullptr ? owner->effects : nullptr;
            // A position of exactly zero stands for no place given, so the area test is passed
            // over.
            const bool atZero = gate.position.x == 0.0f && gate.position.y == 0.0f && gate.position.z == 0.0f;
            if (effects != nullptr && (atZero || effects->IsInSkipArea(gate.position, gate.area)))
            {
                const int32_t local = effects->LocalCompetitorSlot();
                // The slot number is checked before use as an index because it may lie outside the
                // array, for instance when negative.
                if (local >= 0 && local < int32_t(kCompetitorSlots))
                    gate.ready[local] = 1;
                for (uint32_t i = 0; i < kCompetitorSlots; ++i)
                    if (effects->CountsAsReadyToSkip(int32_t(i)))
                        gate.ready[i] = 1;
            }
        }
    }
    if (gate.skipping == 0 || !gate.delay.IsExpired())
        return false;
    for (uint8_t r : gate.ready)
        if (r == 0)
            return false;
    return true;
}

void UIMessageSequenceInstance::ClearQueues()
{
    // Only the messages go; the queues stay claimed by this slot for the next sequence.
    for (uint32_t i = 0; i < queueCount; ++i)
        queues[i]->ClearWithFade();
}

void UIMessageSequenceInstance::PushDefinition(Track& track, UIMessageQueue* queue, DovResource::THandle definition)
{
    if (queue == nullptr)
        return;
    int32_t pushed = UIMessageQueue::kNoHandle;
    queue->CreateMessage(pushed, definition, track.group, kSender, parameterCount != 0 ? parameterList : nullptr,
                         parameterCount, queue->Count(), &track.context);
    const char* trigger = UIRecord::Text(definition.GetData(), UIMessageDefinition::kTriggerName);
    // A trigger is recorded once by its hash and stays active for the rest of the sequence, even
    // after its message has gone. When the list is full, further triggers are dropped.
    if (trigger == nullptr || trigger[0] == 0)
        return;
    const uint32_t hash = StringCrc32(trigger);
    for (uint32_t i = 0; i < timeline.triggerCount; ++i)
        if (timeline.triggers[i] == hash)
            return;
    if (timeline.triggerCount < kTriggers)
        timeline.triggers[timeline.triggerCount++] = hash;
}

// Decides what the track reports to RunTimeline. Items still to come keep it from finishing; after
// the last item it waits while its queue still shows something, and then finishes.
void UIMessageSequenceInstance::SetTrackState(Track& track, UIMessageQueue* queue, const UIMessageFrame& frame)
{
    const UIRecord::List items = UIRecord::ListAt(track.record, S::kTrackItems);
    if (track.cursor + 1 < int32_t(items.count))
    {
        track.state = track.enabled == 0 && track.state != TrackRunning ? TrackDisabled : TrackRunning;
        return;
    }
    const uint32_t count = queue != nullptr ? queue->Count() : 0;
    const UIMessage* head = count > 0 ? queue->At(0) : nullptr;
    const double frameSeconds = double(FrameMicroseconds(frame.gameClock)) / 1000000.0;
    const double remaining = head != nullptr && head->IsTimed != 0 ? double(head->remainingTime) / 1000000.0
                                                                   : double(FLT_MAX);
    // A single timed message that runs out within this frame already counts as gone: with 10 ms
    // left and a 16 ms frame the track finishes now instead of one frame later.
    const bool endsThisFrame = count == 1 && frameSeconds >= remaining;
    if (count > 0 && !queue->IsWithheld() && !endsThisFrame)
    {
        track.state = TrackWaiting;
        // A time is reported only for a single timed message. With several queued, or an untimed
        // one, the wait is 0.
        track.wait = count == 1 && head->IsTimed != 0 ? head->remainingTime : 0;
    }
    else
        track.state = TrackFinished;
}

void UIMessageSequenceInstance::StepTrack(Track& track, UIMessageQueue* queue, const UIMessageFrame& frame)
{
    const uint64_t elapsed = timeline.elapsed;
    const uint8_t was = track.enabled;
    if (track.enabledCondition.present != 0)
        track.enabled = HoldsCondition(track.enabledCondition) ? 1 : 0;
    const UIRecord::List items = UIRecord::ListAt(track.record, S::kTrackItems);
    // The cursor stands still while a track is disabled, so on enabling it catches up. Only the
    // last missed item is pushed, and its age is taken off the head's time. With items at 2 s and
    // 6 s and enabling at 7.5 s, the 6 s item is used and 1.5 s is removed.
    if (was == 0 && track.enabled != 0)
    {
        const uint8_t* last = nullptr;
        while (track.cursor + 1 < int32_t(items.count))
        {
            const uint8_t* item = UIRecord::PointerAt(items, uint32_t(track.cursor + 1));
            if (Microseconds(UIRecord::F32(item, S::kItemStart)) > elapsed)
                break;
            ++track.cursor;
            last = item;
        }
        const uint64_t start = Microseconds(UIRecord::F32(last, S::kItemStart));
        if (last != nullptr && start < elapsed && queue != nullptr)
        {
            if (const UIMessage* head = queue->At(0))
                queue->ExpireMessage(head->handle);
            PushDefinition(track, queue, UIRecord::Handle(last, S::kItemDefinition));
            ShortenHeadTime(queue, elapsed - start);
        }
    }
    // While paused the head is held and no item is taken, but the timeline's elapsed time is not
    // stopped here. Items that fall due in the meantime are passed together on the first step
    // after the pause.
    if (paused != 0)
    {
        if (queue != nullptr && queue->Count() > 0)
            queue->At(0)->held = 1;
        SetTrackState(track, queue, frame);
        return;
    }
    if (track.enabled == 0)
    {
        if (queue != nullptr && queue->Count() > 0)
            queue->ClearWithFade();
        SetTrackState(track, queue, frame);
        return;
    }
    DovResource::THandle due;
    // Passes every item now due, and the last one whose condition holds wins. An item whose
    // condition fails at this moment is passed for good, since the cursor has already moved on.
    while (track.cursor + 1 < int32_t(items.count))
    {
        const uint8_t* item = UIRecord::PointerAt(items, uint32_t(track.cursor + 1));
        if (Microseconds(UIRecord::F32(item, S::kItemStart)) > elapsed)
            break;
        ++track.cursor;
        Condition condition;
        ParseCondition(condition, item, S::kItemCondition);
        if (HoldsCondition(condition))
            due = UIRecord::Handle(item, S::kItemDefinition);
    }
    // The first override whose condition holds replaces the due item. Overrides are tested each
    // frame, due item or not, so one can take over in the middle of a message. When it stops
    // holding, nothing brings the earlier message back, because due lasts only for this frame.
    DovResource::THandle shown = due;
    const UIRecord::List overrides = UIRecord::ListAt(track.record, S::kTrackOverrides);
    for (uint32_t i = 0; i < overrides.count; ++i)
    {
        const uint8_t* record = UIRecord::PointerAt(overrides, i);
        Condition condition;
        ParseCondition(condition, record, S::kOverrideCondition);
        if (record != nullptr && HoldsCondition(condition))
        {
            shown = UIRecord::Handle(record, S::kOverrideDefinition);
            break;
        }
    }
    const uint8_t* headDefinition = nullptr;
    UIMessage* head = queue != nullptr ? queue->At(0) : nullptr;
    if (head != nullptr && !queue->IsWithheld())
    {
        // Undoes the hold that a pause put on the head.
        head->held = 0;
        headDefinition = head->definition.GetData();
    }
    // Comparing with the head's definition stops an override that keeps holding from restarting
    // its own message every frame.
    if (shown.GetData() != nullptr && shown.GetData() != headDefinition)
    {
        if (head != nullptr)
            queue->ExpireMessage(head->handle);
        PushDefinition(track, queue, shown);
    }
    SetTrackState(track, queue, frame);
}

// The order matters: a jump is chosen and applied first, then the frame's time is added, then the
// tracks step at the new time, and last their states are combined into the timeline's state.
void UIMessageSequenceInstance::RunTimeline(const UIMessageFrame& frame, bool ready)
{
    if (timeline.state == RunnerFinished)
        return;
    const uint8_t* def = current.GetData();
    uint64_t target = 0;
    // A granted skip takes precedence, and jump points are not looked at in that frame.
    if (ready)
        target = Microseconds(UIRecord::F32(def, S::kSkippableTime));
    else
        for (uint32_t i = 0; i < timeline.jumpCount; ++i)
        {
            JumpPoint& j = timeline.jumps[i];
            const uint32_t mode = UIRecord::U32(j.record, S::kJumpMode);
            if (mode > 1)
                continue;
            // Mode 1 compares the number with the last one seen. Mode 0 needs a condition that is
            // really present, since HoldsCondition answers true for a missing one and would fire
            // the jump unasked.
            const int32_t value = mode == 1 ? ReadInteger(j.condition)
                                  : j.state == 0 ? (HoldsCondition(j.condition) && j.condition.present != 0 ? 1 : 0)
                                                 : 0;
            // A change before the jump time is not recorded, so it still counts later. If the jump
            // time is 10 s and the condition holds from 4 s on, the jump comes at 10 s.
            if (value == j.state || Microseconds(UIRecord::F32(j.record, S::kJumpTime)) > timeline.elapsed)
                continue;
            j.state = value;
            const uint64_t to = Microseconds(UIRecord::F32(j.record, S::kJumpTarget));
            // Jumps only go forward. A target already behind uses up the change without moving,
            // and the search goes on to the next point; the first target ahead ends it.
            if (to > timeline.elapsed)
            {
                target = to;
                break;
            }
        }
    if (target > timeline.elapsed)
    {
        // Messages already showing lose the time that is jumped over, so they end where they would
        // have on the timeline. Going from 3 s to 8 s leaves a head that had 7 s with 2 s.
        const uint64_t distance = target - timeline.elapsed;
        for (uint32_t i = 0; i < queueCount; ++i)
            if (queues[i]->Count() > 0)
                ShortenHeadTime(queues[i], distance);
        timeline.elapsed = target;
    }

    // The timeline stands still while any track's visible head waits for a video, so that later
    // items do not run ahead of it.
    bool waitsForVideo = false;
    for (uint32_t i = 0; i < queueCount && i < timeline.trackCount; ++i)
    {
        const UIMessage* head = queues[i]->At(0);
        if (head != nullptr && !queues[i]->IsWithheld() && head->waitsForVideo != 0)
            waitsForVideo = true;
    }
    if (!waitsForVideo && frame.simulationClockRunning != 0)
        timeline.elapsed += FrameMicroseconds(frame.gameClock);

    const float display = UIRecord::F32(def, S::kDisplayTime);
    // Past the display time all tracks are finished by force, which makes the summary below clear
    // the queues even if messages remain. A display time of 0 means no such limit.
    if (display > 0.0f && double(timeline.elapsed) / 1000000.0 > double(display))
        for (uint32_t i = 0; i < timeline.trackCount; ++i)
            timeline.tracks[i].state = TrackFinished;
    else
        for (uint32_t i = 0; i < timeline.trackCount; ++i)
            StepTrack(timeline.tracks[i], i < queueCount ? queues[i] : nullptr, frame);

    // Disabled and finished tracks do not keep the sequence alive, and a definition without tracks
    // finishes at once. The wait is the longest of the waiting tracks: 400000 and 900000 give
    // 900000. One running track keeps the whole timeline running with a wait of 0.
    bool allDone = true;
    bool allWaiting = true;
    uint64_t wait = 0;
    for (uint32_t i = 0; i < timeline.trackCount; ++i)
    {
        const Track& t = timeline.tracks[i];
        if (t.state == TrackDisabled || t.state == TrackFinished)
            continue;
        allDone = false;
        if (t.state != TrackWaiting)
            allWaiting = false;
        else if (t.wait > wait)
            wait = t.wait;
    }
    if (allDone)
    {
        ClearQueues();
        timeline.state = RunnerFinished;
        timeline.wait = 0;
    }
    else if (allWaiting)
    {
        timeline.state = RunnerWaiting;
        timeline.wait = wait;
    }
    else
    {
        timeline.state = RunnerRunning;
        timeline.wait = 0;
    }
}

void UIMessageSequenceInstance::Update(const UIMessageFrame& frame)
{
    if (queuesClaimed == 0 && owner != nullptr && owner->messages != nullptr)
    {
        // Set before claiming, so a short supply is not retried. The queues obtained are packed
        // from index 0, and tracks beyond queueCount step with a null queue and show nothing.
        queuesClaimed = 1;
        queueCount = 0;
        for (uint32_t i = 0; i < kTracks; ++i)
            if (UIMessageQueue* q = owner->messages->ClaimSequenceQueue())
                queues[queueCount++] = q;
    }
    if (state == Idle)
    {
        if (requested.GetData() == nullptr)
            return;
        current = requested;
        pathDisplay = pendingPathDisplay;
        Prepare();
        paused = 0;
        ArmGate();
        state = Running;
    }
    const UIFeedbackGroups::Slot* slot =
        owner != nullptr && owner->groups != nullptr ? owner->groups->FindLoadedGroup(group) : nullptr;
    // When the group of the definition is no longer loaded the request is dropped, and the
    // comparison below then makes the slot leave in this same frame.
    if (slot == nullptr || slot->state != UIFeedbackGroups::Loaded)
    {
        requested = DovResource::THandle();
        pendingPathDisplay = 0;
    }
    if (requested.GetData() != current.GetData())
    {
        // Returns as Idle, so a replacement begins on the next Update and not in this one.
        Leave();
        return;
    }
    // A sequence started without time stays current, but its gate and timeline do not advance.
    if (runWithTime == 0)
        return;
    const bool ready = TickGate(frame);
    RunTimeline(frame, ready);
    // Finishing only withdraws the request. The next Update finds it different from current and
    // calls Leave, so the finished sequence stays readable until then.
    if (timeline.state == RunnerFinished)
    {
        requested = DovResource::THandle();
        pendingPathDisplay = 0;
        parameterCount = 0;
    }
}

// ---- the manager ---------------------------------------------------------------------------------

void UIMessageSequenceManager::Initialise(void* logic, const UISequenceServices& shared)
{
    // Copied first because the slots keep a pointer to this member and not to the caller's object.
    services = shared;
    for (UIMessageSequenceInstance& s : slots)
        s.Initialise(logic, &services);
    RegisterBindings(services.bindings);
}

void UIMessageSequenceManager::RegisterBindings(DovBinding::BindingManager* b)
{
    if (b == nullptr)
        return;
    const char* slotType = "UIMessageSequenceInstance";
    b->RegisterType(slotType, sizeof(UIMessageSequenceInstance), "The feedback message sequencer");
    b->RegisterMethod(slotType, "CanSkip", nullptr, CanSkipGetter, 1, EBindingValueType::Bool, 1,
                      "If you can now skip the current cutscene");
    b->RegisterMethod(slotType, "IsSkipping", nullptr, IsSkippingGetter, 1, EBindingValueType::Bool, 1,
                      "If the cutscene is currently skipping");
    b->RegisterMethod(slotType, "HasSkipped", nullptr, HasSkippedGetter, 1, EBindingValueType::Bool, 1,
                      "If the sequence has skipped.");
    b->RegisterType("UIMessageSequenceManager", sizeof(UIMessageSequenceManager), "The feedback message sequencer");
    // Keyed by a hash: any index reaches the getter.
    b->RegisterMethod("UIMessageSequenceManager", "Sequence", slotType, SequenceGetter, -1,
                      EBindingValueType::ObjectReference, 2, "Get the specified sequence");
    // Registers this very object, so the manager must stay at its address for as long as the
    // bindings can reach it.
    b->RegisterObject("MessageSequence", "UIMessageSequenceManager", this, "The current message sequence");
}

// Ignores case and falls back to slot 0 for a null or unknown name, so the result is always a
// valid index. The lookup by hash returns null instead.
uint32_t UIMessageSequenceManager::FindSlotByName(const char* name) const
{
    if (name != nullptr)
        for (uint32_t i = 0; i < kSlots; ++i)
            if (strcasecmp(name, kUIMessageSequenceSlotNames[i]) == 0)
                return i;
    return 0;
}

UIMessageSequenceInstance* UIMessageSequenceManager::FindSlotByNameHash(uint32_t hash)
{
    for (uint32_t i = 0; i < kSlots; ++i)
        if (StringCrc32(kUIMessageSequenceSlotNames[i]) == hash)
            return &slots[i];
    return nullptr;
}

// A slot is free once its request is gone, even if it has not yet left its old sequence; its own
// Update clears up before the new one begins.
UIMessageSequenceInstance* UIMessageSequenceManager::FindFreeWeaponSlot()
{
    for (uint32_t i = 1; i <= 3; ++i)
        if (slots[i].requested.GetData() == nullptr)
            return &slots[i];
    return nullptr;
}

bool UIMessageSequenceManager::IsRunningInWeaponSlots(int32_t handle) const
{
    for (uint32_t i = 1; i <= 3; ++i)
        if (slots[i].IsRunning(handle))
            return true;
    return false;
}

// Looks at requested, so a sequence counts from the moment it is started and no longer counts once
// it is told to stop.
bool UIMessageSequenceManager::IsDefinitionRunningInWeaponSlots(uint32_t definitionId) const
{
    for (uint32_t i = 1; i <= 3; ++i)
        if (slots[i].requested.GetData() != nullptr &&
            UIRecord::U32(slots[i].requested.GetData(), UISequenceDefinition::kId) == definitionId)
            return true;
    return false;
}

// Bit i stands for slot i, so a mask of 10 (binary 1010) stops WEAPONS and HELICOPTERS. Only the
// request is dropped here; messages and path display go when the slot next updates.
void UIMessageSequenceManager::StopSequences(uint64_t mask)
{
    for (uint32_t i = 0; i < kSlots; ++i)
        if ((mask >> i) & 1u)
            slots[i].requested = DovResource::THandle();
}

void UIMessageSequenceManager::StopWeaponSequence(int32_t handle)
{
    for (uint32_t i = 1; i <= 3; ++i)
        if (slots[i].handle == handle)
            slots[i].requested = DovResource::THandle();
}

void UIMessageSequenceManager::RequestSkip(uint32_t definitionId)
{
    for (UIMessageSequenceInstance& s : slots)
        s.RequestSkip(definitionId);
}

bool UIMessageSequenceManager::IsTriggerActive(uint32_t hash) const
{
    for (const UIMessageSequenceInstance& s : slots)
        if (s.IsTriggerActive(hash))
            return true;
    return false;
}

void UIMessageSequenceManager::Update(const UIMessageFrame& frame)
{
    for (UIMessageSequenceInstance& s : slots)
        s.Update(frame);
    // Read after the slots have updated, so a first slot that finished in this frame no longer
    // holds the others. The pause flags take effect in the next frame's steps, and slot 4 is never
    // paused.
    const bool interactiveHeld = slots[0].requested.GetData() != nullptr;
    for (uint32_t i = 0; i < kSlots; ++i)
        slots[i].paused = interactiveHeld && i >= 1 && i <= 3 ? 1 : 0;
}

// Drops the handles directly instead of going through Leave, so this neither fades messages nor
// ends a path display. Numbering begins again, so the next Start in each slot returns 1 and
// handles from before must not be kept.
void UIMessageSequenceManager::Reset()
{
    for (UIMessageSequenceInstance& s : slots)
    {
        s.StopRunner();
        s.requested = DovResource::THandle();
        s.current = DovResource::THandle();
        s.handle = 0;
    }
}
