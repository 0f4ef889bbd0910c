/*
 * Builds the force-feedback record and sends it to the device that local player 0 is using. Step
 * first needs an active player, a configuration with devices and an active device found in it; if
 * one is missing, nothing is built or sent.
 */
#include "player/peripherals/force_feedback_output.h"

#include <cmath>

#include "app/input/force_feedback_player.h"
#include "app/modules/module_directory.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"

namespace
{
// Only local player 0 drives the output, and only while the players module has it active.
bool LocalPlayerActive()
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const VX::Player::PlayerModule* players = h != nullptr ? h->Module<VX::Player::PlayerModule>() : nullptr;
    const VX::Player::LocalPlayer* local = players != nullptr ? players->GetLocalPlayer(0) : nullptr;
    return local != nullptr && local->active != 0;
}
} // namespace

ForceFeedbackRecord ForceFeedbackOutput::Neutral()
{
    ForceFeedbackRecord r = {};
    r.carFeedback0 = 1.0f;
    r.active = false;
    return r;
}

ForceFeedbackRecord ForceFeedbackOutput::Build() const
{
    ForceFeedbackRecord r = Neutral();
    // With zero gain or while suppressed the neutral record is still returned, and Step sends it,
    // which stops effects already playing.
    if (gain > 0.0f && !suppressed)
    {
        if (sources.getPlayer != nullptr)
            for (uint32_t n = 0; n < kPlayers; ++n)
                if (ForceFeedbackPlayer* p = sources.getPlayer(sources.context, n))
                    p->Evaluate(r);
        if (sources.copyCarFeedback != nullptr)
            sources.copyCarFeedback(sources.context, r);
        // Gain is applied after the sources have written the record, and only to the strengths;
        // the carFeedback values keep their size.
        r.strengthA *= gain;
        r.strengthB *= gain;
        r.strengthC *= gain;
        r.strengthD *= gain;
        // Catches a gain that is positive but negligible, such as 1e-8.
        if (std::fabs(gain) <= kEpsilon)
            r.active = false;
    }
    if (inverted)
    {
        r.carFeedback1 = -r.carFeedback1;
        r.carFeedback3 = -r.carFeedback3;
    }
    return r;
}

void ForceFeedbackOutput::Step()
{
    // Cleared first so that each early return reports no send; lastRecord then still holds an
    // older record.
    lastSent = false;
    if (module == nullptr || !LocalPlayerActive())
        return;
    const ControllerConfiguration* c = module->GetConfiguration(0);
    if (c == nullptr || c->GetDeviceCount() == 0)
        return;
    const ControllerState* slot = module->GetControllerState(0);
    // A negative id means no device and must be ruled out before the unsigned cast below.
    if (slot == nullptr || slot->activeDeviceId < 0)
        return;
    const ControllerDeviceEntry* entry = c->FindDeviceById(uint32_t(slot->activeDeviceId));
    if (entry == nullptr)
        return;
    lastRecord = Build();
    lastSent = module->GetControllerInput().SetDeviceOutput(entry->instance, lastRecord);
}
