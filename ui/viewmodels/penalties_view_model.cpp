/*
 * Turns a penalty request into a message on the feedback queue and reports through a bound flag
 * whether such a message is showing. Initialise comes first, since it supplies the queue and
 * registers the model; without a queue ShowPenalty returns at once and Update clears the flag.
 * ShowPenalty keeps the handle of the message it pushed so the next call can end it, while Update
 * judges by the queue's front alone.
 */
#include "ui/viewmodels/penalties_view_model.h"

#include <cmath>
#include <cstddef>

#include "ui/managers/feedback_message_queue.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/viewmodels/view_model_binding.h"

namespace DovViewModels
{
namespace
{
const ViewModelPropertyRow kRows[] = {
    {"IsPenaltyActive", nullptr, offsetof(PenaltiesViewModel, active), nullptr, 1, EBindingValueType::Bool, 0,
     "Are we getting a penalty right now frame"},
};
const ViewModelTypeTable kTable = {"PenaltiesViewModel", sizeof(PenaltiesViewModel), "PenaltiesViewModel",
                                   nullptr, 0, kRows, 1, "Penalties", "A View Model Used For Penalties"};
} // namespace

uint32_t PenaltiesViewModel::TypeText(int32_t type)
{
    // Scripts hand the index over: one past the table reads no text rather than the next word.
    return type >= 0 && uint32_t(type) < kTypeCount ? kTypeTexts[type] : 0;
}

bool PenaltiesViewModel::Initialise(void* owner, DovBinding::BindingManager& manager, UIMessageQueue* penaltyQueue)
{
    module = owner;
    active = 0;
    messageHandle = kNoHandle;
    queue = penaltyQueue;
    return RegisterViewModelType(manager, kTable, this);
}

void PenaltiesViewModel::Update()
{
    const UIMessage* front = queue != nullptr ? queue->At(0) : nullptr;
    // Recomputed from scratch each frame, so a penalty waiting behind another message counts as
    // inactive.
    active = front != nullptr && front->definitionId == kPenaltyMessage && queue->GetDisplayPhase() != kEnding;
}

void PenaltiesViewModel::ShowPenalty(int32_t type, float seconds)
{
    if (queue == nullptr)
        return;
    NumberMessageParameter time;
    // Shown with no decimals: rounded to the nearest second, a time no number can hold shows 0.
    const float rounded = std::nearbyint(seconds);
    // The comparison is false for NaN and infinity too, so the cast never meets a value outside
    // int32_t.
    time.SetInteger("time", std::fabs(rounded) < 2.0e9f ? int32_t(rounded) : 0, 0);
    StringIdMessageParameter text;
    text.Set("type", TypeText(type));
    UIMessageParameter* parameters[2] = {&time, &text};
    // Expire before removing the head: the earlier penalty may sit behind another message, where
    // RemoveHead would not reach it.
    if (messageHandle != kNoHandle && messageHandle >= 0)
        queue->ExpireMessage(messageHandle);
    if (queue->Count() != 0)
        queue->RemoveHead();
    queue->PushMessage(messageHandle, kPenaltyMessage, "Penalties", parameters, 2, nullptr);
}
} // namespace DovViewModels
