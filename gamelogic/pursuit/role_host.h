#pragma once
// The module and competitor values the pursuit roles write - the local-control factor, the
// control-return countdowns, the "busted" and "bust sequence" bytes and the local controller -
// until the module and the competitors keep them themselves, and the AI cops' turn counter.
#include <cstdint>

#include "gamelogic/ai_drive_request.h"

// The module and competitor values the roles write, until the module keeps them itself.
struct RoleHost
{
    static constexpr int32_t kSlots = 8;
    static constexpr float kCountdownOff = -1.0f;

    // The local-control factor the competitor update reads.
    float localControlFactor = 0.0f;
    // Seconds until an AI-driven local car returns to the player, -1 off.
    float controlReturnCountdown[kSlots] = {kCountdownOff, kCountdownOff, kCountdownOff, kCountdownOff,
                                            kCountdownOff, kCountdownOff, kCountdownOff, kCountdownOff};
    uint8_t busted[kSlots] = {};
    // The competitor record's hard-stop flag.
    uint8_t hardStop[kSlots] = {};
    uint8_t inBustSequence[kSlots] = {};
    // The last SetLocalCompetitorController: the controller kind, the drive-request kind and the
    // request when one was given.
    int32_t localControllerKind = -1;
    uint32_t localControllerRequestKind = 0;
    uint8_t localControllerHasRequest = 0;
    AIDriveRequest localControllerRequest = DefaultAIDriveRequest();
    // The AI cops' shared turn counter (0..7).
    int32_t aiCopTurn = 0;

    void SetLocalCompetitorController(int32_t kind, uint32_t requestKind, const AIDriveRequest* request);
    static bool IsSlot(int32_t c) { return c >= 0 && c < kSlots; }
    void SetBusted(int32_t c, bool on)
    {
        if (IsSlot(c))
            busted[c] = on ? 1 : 0;
    }
    void SetInBustSequence(int32_t c, bool on)
    {
        if (IsSlot(c))
            inBustSequence[c] = on ? 1 : 0;
    }
    void SetControlReturn(int32_t c, float seconds)
    {
        if (IsSlot(c))
            controlReturnCountdown[c] = seconds;
    }
};
