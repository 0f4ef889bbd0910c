#include "app/application/system_links.h"

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "gamelogic/game_logic_module.h"
#include "player/system/system_module_links.h"

namespace
{
const GameLogicModuleState* PublishedGameLogic()
{
    return static_cast<const GameLogicModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

float GameLogicTimeScale()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr ? state->GetTimeScale() : 1.0f;
}

bool GameLogicHoldsTextEntry()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr && state->GetStateFlag(2) != 0;
}

// The speaker setup the audio module plays to (0 stereo, 1 5.1, 2 7.1); stereo before it is
// published.
uint32_t AudioSpeakerMode()
{
    ModuleHandle* h = GetModuleDirectory().GetHandle(HandleSlot::Audio);
    const AudioModule* audio = h != nullptr ? h->Module<AudioModule>() : nullptr;
    return audio != nullptr ? audio->GetSpeakerSetup() : 0;
}
} // namespace

void InstallSystemLinks(SystemModuleLinks& links)
{
    links = SystemModuleLinks();
    links.timeScale = GameLogicTimeScale;
    links.speakerMode = AudioSpeakerMode;
    links.localPlayerIndex = GameLogicLocalPlayerIndex;
    links.keyboardInputHeld = GameLogicHoldsTextEntry;
}

int32_t GameLogicLocalPlayerIndex()
{
    const GameLogicModuleState* state = PublishedGameLogic();
    return state != nullptr ? state->GetLocalPlayerIndex() : -1;
}
