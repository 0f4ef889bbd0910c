#pragma once
// Time penalties during an event: the script asks for one to be shown with its type and time, the
// model puts it on the penalty feedback queue (ending the one before), and tells the HUD each
// frame whether a penalty message is showing. Main thread only.
#include <cstdint>

class UIMessageQueue;

namespace DovBinding
{
class BindingManager;
}

namespace DovViewModels
{
struct PenaltiesViewModel
{
    static constexpr int32_t kNoHandle = 0x7fffffff;
    static constexpr uint32_t kPenaltyMessage = 618430;
    static constexpr uint32_t kTypeCount = 9;
    // The text id of each penalty type, 0 for a type without text.
    static constexpr uint32_t kTypeTexts[kTypeCount] = {618433, 618432, 0, 0, 618434, 0, 0, 0, 0};
    // The front message's display phase while it plays its way out.
    static constexpr uint32_t kEnding = 3;

    // Owner stored, nothing showing; the type and the "Penalties" root registered with the
    // manager. False when the manager refused a registration.
    bool Initialise(void* owner, DovBinding::BindingManager& manager, UIMessageQueue* penaltyQueue);
    // Every frame: a penalty is active while the queue's front is a penalty message not yet ending.
    void Update();
    // Ends the message shown before, drops the queue's front, then queues the penalty message.
    // A type outside the table shows no type text.
    void ShowPenalty(int32_t type, float seconds);

    static uint32_t TypeText(int32_t type);

    void* module = nullptr;
    uint8_t active = 0;
    int32_t messageHandle = kNoHandle;
    UIMessageQueue* queue = nullptr;
};
} // namespace DovViewModels
