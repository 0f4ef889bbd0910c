#pragma once
// The states that bracket the rivalry screens for sound and for the page runner: the UI music
// kept audible, a rivalry song played, the rivalry pages paused.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

// PLAYVANTIXS: the UI music kept audible (unless the game suppresses music) until leaving.
class HSMBehaviourPlayVantix : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    void OnStarted() override;
};

// PLAYSVANTXS: the "Song" track asked for while the state runs, stopped as it leaves.
class HSMBehaviourPlayVantixSong : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    void OnStarted() override;
};

// PAUSEVANTIX: the page runner's rivalry pages paused for the length of the state.
class HSMBehaviourPauseVantix : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t IsReadyToEnter() override;
    uint32_t ChooseExit() override { return 0; }
    void OnFinish() override;
};
